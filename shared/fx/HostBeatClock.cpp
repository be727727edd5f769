#include "HostBeatClock.h"

#include <cmath>

namespace fx
{

void HostBeatClock::reset() noexcept
{
    bpm = 120.0;
    beat = nextBeat = beatsPerSample = 0.0;
    playing = known = false;
}

void HostBeatClock::read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (playHead != nullptr)
        position = playHead->getPosition();

    if (playHead == nullptr)
        playing = false;
    else if (position.hasValue())
        playing = position->getIsPlaying();
    // A host that answers nothing for a block keeps its last transport state.

    // A tempo of 1 BPM or less (or not a number) counts as 120; a block without one keeps the last.
    if (position.hasValue())
        if (const auto hostBpm = position->getBpm())
            bpm = std::isfinite (*hostBpm) && *hostBpm > 1.0 ? *hostBpm : 120.0;

    const auto ppq = position.hasValue() ? position->getPpqPosition() : juce::Optional<double>();
    if (ppq.hasValue() && std::isfinite (*ppq))
    {
        beat = *ppq;
        known = true;
    }
    else
    {
        beat = nextBeat;
    }

    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    beatsPerSample = playing ? bpm / (60.0 * rate) : 0.0;
    nextBeat = beat + juce::jmax (0, numSamples) * beatsPerSample;
}

} // namespace fx
