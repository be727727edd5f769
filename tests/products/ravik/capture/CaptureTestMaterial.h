#pragma once

#include "LaneInstrument.h"
#include "SampleSet.h"
#include "Song.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** Known musical material for capture tests: songs of lanes with known notes and instruments of
    every engine kind, rendered through the real synthesiser, so a test can check what capture
    finds against what was played. Everything is deterministic. */
namespace capturetest
{

constexpr double materialRate = 48000.0;

/** Drum notes of the material (and of captured drum lanes). */
constexpr int kickNote = 36;
constexpr int snareNote = 38;
constexpr int hatNote = 42;

/** Lanes of the known song, in order. */
enum KnownLane
{
    bassLane = 0,   // PLUCK, a note per beat and a pitch per bar, notes 33 to 40 (55 to 82 Hz), low-passed at 100 Hz: nearly all under 200 Hz
    keysLane = 1,   // HAMMER, notes 67 to 76 (392 to 659 Hz), low-passed at 1200 Hz
    leadLane = 2,   // WAVETABLE (factory BASICS table), notes 98 to 103 (2349 to 3136 Hz)
    drumsLane = 3,  // SAMPLE, the drum kit below
    numKnownLanes = 4
};

/** A three-zone kit from closed formulas: a pitch-dropping sine kick (root 36), a noise-and-tone
    snare (root 38) and a short bright noise hat (root 42), 2 channels at 48 kHz each. */
std::shared_ptr<ravik::SampleSet> makeDrumKit();

/** Lane instruments of each kind as the known song uses them. */
std::shared_ptr<ravik::LaneInstrument> makePluckBass();
std::shared_ptr<ravik::LaneInstrument> makeHammerKeys();
std::shared_ptr<ravik::LaneInstrument> makeWavetableLead();
std::shared_ptr<ravik::LaneInstrument> makeKitInstrument();

/** count notes of the given pitch and velocity, one every spacing seconds from first, each
    length seconds long. All four fields are set. */
std::vector<ravik::SongNote> noteRow (int note, double first, double spacing, double length, int count,
                                      float velocity = 0.8f);

/** A rock beat for bars 4/4 bars at bpm: kicks on beats 1 and 3, snares on 2 and 4, closed hats
    on every eighth, starting at first seconds. Sorted by start. */
std::vector<ravik::SongNote> drumPattern (double bpm, int bars, double first = 0.0);

/** The known song, seconds long at 120 BPM: the four lanes above, each with its own
    instrument, notes in ascending start. Lanes not in the mask (bit = KnownLane) are left out,
    so a lane can also be rendered on its own. */
std::shared_ptr<ravik::Song> makeKnownSong (double seconds = 8.0, unsigned laneMask = 0xf);

/** The song's lanes listed, as a new song with the same tempo (no stems). */
std::shared_ptr<ravik::Song> lanesOf (const ravik::Song& song, const std::vector<int>& lanes);

/** Plays the song through a SynthEngine (parameters at the layout's defaults, effects off) from
    its start and returns seconds of 48 kHz stereo output. The synthesiser starts oscillator
    phases and pluck excitations at random, so two renders of one song are not sample-equal. */
juce::AudioBuffer<float> renderSong (const ravik::Song& song, double seconds);

/** Each lane rendered alone and scaled by its mix gain, and their sum as the mix: material whose
    parts are known exactly, for comparing separated stems with their sources. */
struct RenderedLanes
{
    juce::AudioBuffer<float> mix;
    std::vector<juce::AudioBuffer<float>> lanes;
};

RenderedLanes renderLanes (const ravik::Song& song, double seconds, const std::vector<float>& mixGains = {});

/** Mix gains that balance the known song's lanes as a mix engineer would: the soft pluck bass
    sits far under the other lanes when rendered, so it is lifted by 18 dB. */
const std::vector<float>& knownLaneGains();

/** Share of the buffer's energy in bins from lowHz up to highHz (a 4096-point Hann analysis). */
double bandEnergyShare (const juce::AudioBuffer<float>& audio, double sampleRate, double lowHz, double highHz);

/** Writes the buffer as a 24-bit WAV file; false when the file could not be written. */
bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file);

/** renderSong into a WAV file; false when the file could not be written. */
bool renderSongToWav (const ravik::Song& song, double seconds, const juce::File& file);

/** Pearson correlation of two buffers over their common channels and samples, from offset on. */
double correlation (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offset = 0);

/** Sum of squares over every channel and sample. */
double energy (const juce::AudioBuffer<float>& audio);

} // namespace capturetest
