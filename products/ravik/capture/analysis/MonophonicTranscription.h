#pragma once

#include "Song.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace ravik::capture
{

/** One analysis frame of a melodic line: a fractional MIDI pitch (-1 unvoiced) and the frame's
    sum of squared samples. */
struct PitchFrame
{
    float pitch = -1.0f;
    float energy = 0.0f;
};

/** Turns a frame track into notes: a note runs while frames stay voiced, loud enough and within
    0.7 semitone of the note's running mean pitch, and splits where the level dips and rises
    again. */
class MelodySegmenter
{
public:
    /** framesPerSecond is the frame rate of the track; maxEnergy its loudest frame. */
    MelodySegmenter (double framesPerSecond, float maxEnergy);

    /** Walks the whole track and returns its notes in time order. */
    std::vector<SongNote> segment (const std::vector<PitchFrame>& track);

    /** Closes the note being built at endFrame: it becomes a note when it spans at least four
        frames; either way nothing is pending afterwards. */
    void emitPendingNote (int endFrame);

private:
    void startPending (int frame) noexcept;

    double fps;
    float maxEnergy;
    int pendingStart = -1;
    int pendingFrames = 0;
    float pitchSum = 0.0f;
    float energySum = 0.0f;
    std::vector<SongNote> notes;
};

/** Lags of the melody tracker at sample rate r: from 1800 Hz down to 45 Hz, the longest lag
    capped at 1022 so one frame of 2048 samples holds two of them. */
int melodyMinLag (double sampleRate) noexcept;
int melodyMaxLag (double sampleRate) noexcept;

/** The frame track of a mono signal: a pitch estimate and an energy every 512 samples.
    progress moves from 0.4 towards 0.9 while it runs. Empty as soon as `cancel` (when given)
    is seen set. */
std::vector<PitchFrame> trackMelodyFrames (const float* mono, int count, double sampleRate,
                                           std::atomic<float>& progress, const std::atomic<bool>* cancel = nullptr);

/** The stem as one melodic line of notes, in time order; none once `cancel` is seen set. */
std::vector<SongNote> transcribeMonophonic (const juce::AudioBuffer<float>& audio, double sampleRate,
                                            std::atomic<float>& progress, const std::atomic<bool>* cancel = nullptr);

} // namespace ravik::capture
