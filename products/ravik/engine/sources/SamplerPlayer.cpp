/*
 * Plays one zone of a shared sample set as a one-shot, resampled to the pitch of a note. prepare
 * must come before start, because start folds the output rate into the read step. start chooses
 * the zone; render then moves pos by that step and mixes into the outputs until pos comes within
 * four samples of the end. zone points into sampleSet, so the player has to hold its share of the
 * set for as long as zone is in use.
 */
#include "SamplerPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ravik
{

namespace
{
    constexpr int guardSamples = 4;   // a read needs one sample before and two after its index
}

void SamplerPlayer::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void SamplerPlayer::reset() noexcept
{
    sampleSet.reset();
    zone = nullptr;
    pos = 0.0;
    step = 1.0;
    gain = 1.0f;
}

void SamplerPlayer::start (std::shared_ptr<SampleSet> set, int note) noexcept
{
    sampleSet = std::move (set);
    zone = nullptr;
    pos = 0.0;

    if (sampleSet == nullptr || sampleSet->zones.empty())
        return;

    const SampleZone* nearest = nullptr;
    int bestDistance = 0;

    for (const auto& z : sampleSet->zones)
    {
        const int distance = std::abs (note - (int) z.rootNote);
        // The strict comparison lets the earlier zone win a tie: with roots 48 and 60, note 54 is
        // 6 away from both and takes whichever is listed first.
        if (nearest == nullptr || distance < bestDistance)
        {
            nearest = &z;
            bestDistance = distance;
        }
    }

    if (nearest == nullptr || nearest->audio.getNumSamples() <= 7 || nearest->audio.getNumChannels() < 1)
        return;

    // An octave up from a 44100 Hz zone at a 48000 Hz output gives 2 * 44100 / 48000 = 1.8375 zone
    // samples per output sample.
    const double newStep = std::exp2 ((double) (note - (int) nearest->rootNote) / 12.0) * nearest->sampleRate / sampleRate;

    // A zone rate of zero, below zero or not a number would freeze or scramble the read position.
    if (! (std::isfinite (newStep) && newStep > 0.0))
        return;

    zone = nearest;
    step = newStep;
    gain = nearest->gain;
}

bool SamplerPlayer::isPlaying() const noexcept
{
    return zone != nullptr && pos < (double) (zone->audio.getNumSamples() - guardSamples);
}

void SamplerPlayer::render (float* outL, float* outR, int numSamples) noexcept
{
    if (zone == nullptr)
        return;

    const int length = zone->audio.getNumSamples();
    const double end = (double) (length - guardSamples);
    const float* left = zone->audio.getReadPointer (0);
    const float* right = zone->audio.getNumChannels() >= 2 ? zone->audio.getReadPointer (1) : left;
    const int lastStart = length - guardSamples - 1;   // k + 2 stays inside the buffer

    for (int i = 0; i < numSamples && pos < end; ++i)
    {
        const int k = std::clamp ((int) pos, 0, lastStart);
        const float t = (float) (pos - (double) k);
        // The first sample has no predecessor, so it stands in for its own.
        const int km1 = k > 0 ? k - 1 : 0;

        auto interpolate = [&] (const float* x) noexcept
        {
            const float p0 = x[km1], p1 = x[k], p2 = x[k + 1], p3 = x[k + 2];
            const float a3 = 1.5f * p1 - 0.5f * p0 - 1.5f * p2 + 0.5f * p3;
            const float a2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
            const float a1 = 0.5f * (p2 - p0);
            return ((a3 * t + a2) * t + a1) * t + p1;
        };

        outL[i] += interpolate (left) * gain;
        outR[i] += interpolate (right) * gain;
        pos += step;
    }
}

} // namespace ravik
