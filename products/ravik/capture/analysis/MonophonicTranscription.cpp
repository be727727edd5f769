/*
 * Turns audio into a single line of notes in three stages: a mix to mono, a pitch and an energy
 * per overlapping frame, then a walk over those frames that groups them into notes. The silence
 * gate and the velocities are both relative to the loudest frame, so the whole track is finished
 * before segmentation starts. The segmenter holds one pending note as a start frame, a frame count
 * and two running sums. A cancel yields an empty track, which ends as an empty note list.
 */
#include "MonophonicTranscription.h"

#include "MonoMix.h"
#include "YinPitch.h"

#include <algorithm>
#include <cmath>

namespace ravik::capture
{

namespace
{
    constexpr int hop = 512;
    constexpr int window = 2048;
    constexpr float pitchJump = 0.7f;      // semitones from the running mean that start a new note
    constexpr int minFrames = 4;
    constexpr int dipLookBack = 6;
    // 10^-4.2 is about 0.000063, so a frame 42 dB below the loudest one already counts as silence.
    constexpr double gateBelowPeak = 4.2;  // powers of ten below the loudest frame's energy
} // namespace

MelodySegmenter::MelodySegmenter (double framesPerSecond, float loudest)
    : fps (framesPerSecond), maxEnergy (std::max (loudest, 1e-9f))
{
}

void MelodySegmenter::startPending (int frame) noexcept
{
    pendingStart = frame;
    pendingFrames = 0;
    pitchSum = 0.0f;
    energySum = 0.0f;
}

void MelodySegmenter::emitPendingNote (int endFrame)
{
    // A pendingStart of -1 means no note is open, which makes the repeated calls over unvoiced
    // frames harmless.
    if (pendingStart >= 0 && pendingFrames >= minFrames)
    {
        const float meanPitch = pitchSum / (float) pendingFrames;
        const float meanEnergy = energySum / (float) pendingFrames;

        SongNote note;
        note.start = pendingStart / fps;
        note.length = std::max ((endFrame - pendingStart) / fps, 0.05);
        note.note = std::clamp ((int) std::lround (meanPitch), 21, 108);
        // A mean energy of a quarter of the loudest gives 1.6 x 0.5 = 0.8; from about 39 percent
        // upwards the velocity is already 1.
        note.velocity = std::clamp (1.6f * std::sqrt (meanEnergy / maxEnergy), 0.15f, 1.0f);
        notes.push_back (note);
    }

    pendingStart = -1;
    pendingFrames = 0;
    pitchSum = 0.0f;
    energySum = 0.0f;
}

std::vector<SongNote> MelodySegmenter::segment (const std::vector<PitchFrame>& track)
{
    notes.clear();
    pendingStart = -1;
    pendingFrames = 0;
    pitchSum = energySum = 0.0f;

    const float gate = (float) (maxEnergy * std::pow (10.0, -gateBelowPeak));
    const int count = (int) track.size();

    for (int i = 0; i < count; ++i)
    {
        const float p = track[(size_t) i].pitch;
        const float w = track[(size_t) i].energy;

        // Negated as a whole so that a NaN pitch or energy also ends the note instead of entering
        // the sums.
        if (! (p > 0.0f && w > gate))
        {
            emitPendingNote (i);
            continue;
        }

        if (pendingStart < 0)
        {
            startPending (i);
        }
        else if (pendingFrames > 0 && std::abs (p - pitchSum / (float) pendingFrames) > pitchJump)
        {
            // The frame that jumped belongs to the new note: with a running mean of 60.0, a frame
            // at 60.8 closes the old note here and opens the next.
            emitPendingNote (i);
            startPending (i);
        }
        else if (pendingFrames >= minFrames)
        {
            // A re-attack on the same pitch: the level fell well below the note's mean within the
            // last few frames and this frame rises clearly out of that dip.
            float lowest = w;
            // Starting no earlier than pendingStart keeps the decay of a previous note from
            // counting as a dip.
            for (int k = std::max (pendingStart, i - dipLookBack); k <= i; ++k)
                lowest = std::min (lowest, track[(size_t) k].energy);

            // With a mean of 8, a dip to 1 and a current frame of 4, both tests hold (1 < 2 and 4
            // > 3) and the note splits.
            if (lowest < 0.25f * (energySum / (float) pendingFrames) && w > 3.0f * lowest)
            {
                emitPendingNote (i);
                startPending (i);
            }
        }

        pitchSum += p;
        energySum += w;
        ++pendingFrames;
    }

    emitPendingNote (count);
    return std::move (notes);
}

int melodyMinLag (double sampleRate) noexcept
{
    return std::max (2, (int) (sampleRate / 1800.0));
}

int melodyMaxLag (double sampleRate) noexcept
{
    // At 48 kHz the lag for 45 Hz would be 1066, so the cap applies and the lowest pitch is about
    // 47 Hz.
    return std::min ((int) (sampleRate / 45.0), 1022);
}

std::vector<PitchFrame> trackMelodyFrames (const float* mono, int count, double sampleRate,
                                           std::atomic<float>& progress, const std::atomic<bool>* cancel)
{
    std::vector<PitchFrame> track;
    const int a = melodyMinLag (sampleRate);
    const int b = melodyMaxLag (sampleRate);
    if (mono == nullptr || count <= 0 || b <= 0)
        return track;

    track.reserve ((size_t) (count / hop + 1));
    // A frame needs room for two of the longest lags: at 44.1 kHz b is 980, so 1964 samples or
    // fewer give no frame at all.
    for (int e = 0; (int64_t) e + 2 * b + 4 < count; e += hop)
    {
        const int end = std::min (e + window, count);
        double energy = 0.0;
        for (int j = e; j < end; ++j)
            energy += (double) mono[j] * (double) mono[j];

        const float period = yinPeriod (mono + e, std::min (count - e, window), a, b);

        PitchFrame frame;
        frame.energy = (float) energy;
        frame.pitch = period >= (float) a
                          ? (float) (69.0 + 12.0 * std::log2 (sampleRate / (double) period / 440.0))
                          : -1.0f;
        track.push_back (frame);

        if (track.size() % 256 == 0 && cancel != nullptr && cancel->load())
            return {};
        if (track.size() % 256 == 0)
            progress.store (0.4f + 0.5f * (float) e / (float) count);
    }
    return track;
}

std::vector<SongNote> transcribeMonophonic (const juce::AudioBuffer<float>& audio, double sampleRate,
                                            std::atomic<float>& progress, const std::atomic<bool>* cancel)
{
    if (sampleRate <= 0.0)
        return {};

    const auto mono = halfSumOfFirstTwoChannels (audio);
    const auto track = trackMelodyFrames (mono.data(), (int) mono.size(), sampleRate, progress, cancel);
    if (track.empty())
        return {};

    float loudest = 1e-9f;
    for (const auto& frame : track)
        loudest = std::max (loudest, frame.energy);

    MelodySegmenter segmenter (sampleRate / hop, loudest);
    return segmenter.segment (track);
}

} // namespace ravik::capture
