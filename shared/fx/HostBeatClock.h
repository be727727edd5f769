#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace fx
{

/** The host's transport as tempo-locked effects need it, read once per host block: the tempo,
    whether the host plays and the beat (quarter notes) at any sample of the block. A host that
    plays but leaves out the position in some blocks does not send the beat back to 0: the clock
    keeps counting from the last position it was given at the tempo. Audio thread only. */
class HostBeatClock
{
public:
    /** Reads the play head (which may be null) for a block of numSamples at sampleRate. */
    void read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept;

    /** Back to 120 BPM, stopped, no position. */
    void reset() noexcept;

    /** Beats per minute: the host's last tempo, where 1 BPM or less counts as 120; 120 until
        the host gives one. */
    double tempo() const noexcept { return bpm; }

    bool isPlaying() const noexcept { return playing; }

    /** The host has given a position since the clock was reset, so the beat is the host's. */
    bool hasPosition() const noexcept { return known; }

    /** The beat at `offset` samples into the block read last. */
    double beatAt (int offset) const noexcept { return beat + offset * beatsPerSample; }

private:
    double bpm = 120.0;
    double beat = 0.0;            // at the block's first sample
    double beatsPerSample = 0.0;  // while playing
    double nextBeat = 0.0;        // where the next block starts if the host says nothing
    bool playing = false;
    bool known = false;
};

} // namespace fx
