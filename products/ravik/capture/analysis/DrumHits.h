#pragma once

#include "CaptureTypes.h"
#include "Song.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace ravik::capture
{

/** The drum classes as General MIDI notes, with the note lengths the detector writes. */
struct DrumClass
{
    int note;
    double length; // seconds
};

inline constexpr DrumClass kickDrum { 36, 0.3 };
inline constexpr DrumClass snareDrum { 38, 0.22 };
inline constexpr DrumClass closedHat { 42, 0.12 };

/** Per-frame measures of a mono signal on Hann-windowed 1024-point frames 512 samples apart,
    over bins 1..511: magnitude sum, low (up to 200 Hz) and high (from 5 kHz) shares of it,
    positive spectral flux and spectral flatness. The flatness spans the band the signal really
    has (bins 1..flatnessTopBin): above a codec's low-pass the bins are empty, and counting them
    would make every hat and snare look tonal. */
struct DrumFrameTrack
{
    std::vector<float> energy, low, high, flux, flatness;
    int flatnessTopBin = 511;
    float maxEnergy = 1e-9f;
    double sampleRate = 48000.0;

    int size() const noexcept { return (int) energy.size(); }
};

/** Bins that bound the low and the high share at a sample rate. */
int drumLowBin (double sampleRate) noexcept;
int drumHighBin (double sampleRate) noexcept;

/** Measures max(1, (count - 1024) / 512) frames (count must be at least 1024). progress moves from
    0.3 towards 0.7, updated every 128 frames. An empty track as soon as `cancel` (when given) is
    seen set. */
DrumFrameTrack analyseDrumFrames (const float* mono, int count, double sampleRate, std::atomic<float>* progress,
                                  const std::atomic<bool>* cancel = nullptr);

/** Onsets of the frame track, classified into kick, snare and hat hits (time order). songLevel
    raises the onset floor so a quiet stem in a loud song does not trigger on its own noise. */
std::vector<SongNote> pickDrumHits (const DrumFrameTrack& track, float songLevel);

/** The stem's drum hits; none when it is shorter than 4096 samples or its level is under 3.5 % of
    the song's (songLevel: stemRms of the whole song, 0 to skip that test). */
std::vector<SongNote> detectDrumHits (const CaptureStem& stem, float songLevel, std::atomic<float>& progress,
                                      const std::atomic<bool>* cancel = nullptr);

/** Whether a stem sounds like drums rather than a bass line, a pad or any other steady or smooth
    sound. False once `cancel` is seen set. */
bool hasDrumContent (const juce::AudioBuffer<float>& audio, double sampleRate, const std::atomic<bool>* cancel = nullptr);

} // namespace ravik::capture
