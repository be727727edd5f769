/*
 * Turns a mono mix into a track of per-frame spectral measures, and reads drum hits or a
 * drums-or-not verdict from that track. For hits, peaks in the spectral flux mark the onsets, and
 * the low share, high share and flatness of the following frame choose the class. The verdict
 * instead totals the same track over the whole stem and weighs it against the crest of the
 * waveform. A cancelled analysis returns an empty track, which the callers turn into no hits or
 * false.
 */
#include "DrumHits.h"

#include "HannSpectrum.h"
#include "MonoMix.h"
#include "StemLevel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ravik::capture
{

namespace
{
    constexpr int fftOrder = 10;
    constexpr int frameSize = 1 << fftOrder;
    constexpr int frameHop = 512;
    constexpr int topBin = frameSize / 2 - 1; // bins 1..511 are summed
    constexpr int minSamples = 4096;
    constexpr double minSpacing = 0.09;       // seconds between accepted onsets

    // Needs at least frameSize samples, since the result is never under one frame. 4096 samples
    // give (4096 - 1024) / 512 = 6 frames, the last one covering samples 2560 to 3583, so no frame
    // reads past the end.
    int frameCount (int samples) noexcept
    {
        return std::max (1, (samples - frameSize) / frameHop);
    }

    /** The top of the band the signal holds: the highest bin whose long-term magnitude (over a
        sample of the frames) comes within 80 dB of the strongest bin's. Empty bins above a codec's
        low-pass lie far below that; a signal's own roll-off does not. Never under 12 kHz, so only
        a band a codec removed is left out. */
    int bandTopBin (const float* mono, int frames, double sampleRate, HannSpectrum& spectrum)
    {
        std::array<double, topBin + 1> longTerm {};
        // Integer division keeps the survey under 1024 transforms however long the stem is: 2000
        // frames give a step of 3 and 667 spectra.
        const int step = std::max (1, frames / 512);
        for (int i = 0; i < frames; i += step)
        {
            const float* x = spectrum.compute (mono + (size_t) i * frameHop);
            for (int k = 1; k <= topBin; ++k)
                longTerm[(size_t) k] += x[k];
        }

        const double strongest = *std::max_element (longTerm.begin() + 1, longTerm.end());
        const int lowestTop = std::min (topBin, (int) std::ceil (12000.0 * frameSize / sampleRate));
        // Written as a negation so that NaN lands here along with silence; neither offers a
        // reference level to search against.
        if (! (strongest > 0.0))
            return topBin;

        // The walk comes down from the top and stops at the first bin that is strong enough, so a
        // gap lower in the spectrum does not shorten the band.
        int top = topBin;
        while (top > lowestTop && longTerm[(size_t) top] < 1.0e-4 * strongest)
            --top;
        return top;
    }
} // namespace

int drumLowBin (double sampleRate) noexcept
{
    // At 48 kHz this is 200 * 1024 / 48000 = 4.27, cut to bin 4. The lower limit of 1 keeps one
    // bin in the low share at very high rates.
    return std::max (1, (int) (200.0 * frameSize / sampleRate));
}

int drumHighBin (double sampleRate) noexcept
{
    // At 48 kHz this gives bin 106. At low rates the cap leaves bin 511 as the only one in the
    // high share.
    return std::min ((int) (5000.0 * frameSize / sampleRate), topBin);
}

DrumFrameTrack analyseDrumFrames (const float* mono, int count, double sampleRate, std::atomic<float>* progress,
                                  const std::atomic<bool>* cancel)
{
    DrumFrameTrack track;
    track.sampleRate = sampleRate;
    if (mono == nullptr || count < frameSize || sampleRate <= 0.0)
        return track;

    const int frames = frameCount (count);
    const int kLow = drumLowBin (sampleRate);
    const int kHigh = drumHighBin (sampleRate);

    for (auto* v : { &track.energy, &track.low, &track.high, &track.flux, &track.flatness })
        v->resize ((size_t) frames);

    HannSpectrum spectrum (fftOrder);
    // A copy is needed because compute() overwrites its buffer on the next call. Starting from
    // zeros gives frame 0 a flux equal to its whole magnitude sum.
    std::array<float, frameSize / 2> previous {};
    if (cancel != nullptr && cancel->load())
        return {};
    const int flatTop = bandTopBin (mono, frames, sampleRate, spectrum);
    track.flatnessTopBin = flatTop;

    for (int i = 0; i < frames; ++i)
    {
        const float* x = spectrum.compute (mono + (size_t) i * frameHop);

        double sum = 0.0, low = 0.0, high = 0.0, flux = 0.0, logSum = 0.0, bandSum = 0.0;
        for (int k = 1; k <= topBin; ++k)
        {
            const double v = x[k];
            sum += v;
            if (k <= kLow)
                low += v;
            if (k >= kHigh)
                high += v;
            // Only rises count, so a sound that merely decays adds no flux.
            flux += std::max (0.0, v - (double) previous[(size_t) k]);
            if (k <= flatTop)
            {
                logSum += std::log (v + 1e-12);
                bandSum += v;
            }
            previous[(size_t) k] = x[k];
        }

        // The small offset keeps the share divisions defined on a silent frame, where both shares
        // come out as 0.
        const double e = 1e-9 + sum;
        track.energy[(size_t) i] = (float) e;
        track.low[(size_t) i] = (float) (low / e);
        track.high[(size_t) i] = (float) (high / e);
        track.flux[(size_t) i] = (float) flux;
        // Geometric mean over arithmetic mean: magnitudes 1 and 4 give 2 / 2.5 = 0.8. Even, noisy
        // spectra come near 1, a few strong partials near 0.
        track.flatness[(size_t) i] = (float) (std::exp (logSum / flatTop) / std::max ((1e-9 + bandSum) / flatTop, 1e-12));
        track.maxEnergy = std::max (track.maxEnergy, (float) e);

        // A partly filled track is dropped rather than returned, so callers can take a non-empty
        // track as complete.
        if (i % 128 == 0 && cancel != nullptr && cancel->load())
            return {};
        if (progress != nullptr && i % 128 == 0)
            progress->store (0.3f + 0.4f * (float) i / (float) frames);
    }
    return track;
}

std::vector<SongNote> pickDrumHits (const DrumFrameTrack& track, float songLevel)
{
    std::vector<SongNote> hits;
    const int frames = track.size();
    const int last = frames - 1;
    // A candidate needs a neighbour on both sides, so fewer than three frames cannot hold an
    // onset.
    if (last <= 1)
        return hits;

    const auto& E = track.energy;
    const auto& U = track.flux;
    const float emax = std::max (track.maxEnergy, 1e-9f);
    const float floorLevel = 12.0f * std::max (songLevel, 0.000001f);
    const double fps = track.sampleRate / frameHop;
    // At 48 kHz there are 93.75 frames per second, so 0.1 s rounds to 9 frames.
    const int decayFrames = std::max (1, (int) std::lround (0.1 * fps));

    std::array<float, 17> window {};
    bool haveLast = false;
    double lastOnset = 0.0;

    for (int c = 1; c <= last - 1; ++c)
    {
        // The median of 17 frames around the candidate is the local background. Clamping repeats
        // the edge frames near the ends, and nth_element places the ninth smallest value at index
        // 8 without a full sort.
        for (int d = 0; d < 17; ++d)
            window[(size_t) d] = U[(size_t) std::clamp (c - 8 + d, 0, last)];
        std::nth_element (window.begin(), window.begin() + 8, window.end());
        const float median = window[8];

        const float u = U[(size_t) c];
        // The uneven comparisons make a plateau of equal values yield one candidate, its last
        // frame.
        if (! (u > 3.0f * median + 0.0005f * emax + floorLevel && u >= U[(size_t) c - 1] && u > U[(size_t) c + 1]))
            continue;

        // The part of the frame's magnitude that is new since the frame before; a swell in a
        // sustained sound stays low here.
        const float sharpness = u / (E[(size_t) c] + 1e-9f);
        if (sharpness < 0.22f || u < 0.035f * emax)
            continue;

        const double t = c / fps;
        // At 48 kHz onsets 8 frames apart (0.085 s) are too close, while 9 frames (0.096 s) pass.
        if (haveLast && t - lastOnset < minSpacing)
            continue;

        // Every onset that got this far holds off the next one, whether it becomes a hit or not.
        haveLast = true;
        lastOnset = t;

        // The class is read one frame after the flux peak, a window that reaches 512 samples
        // further into the hit.
        const int g = std::min (c + 1, last);
        const float lo = track.low[(size_t) g];
        const float hi = track.high[(size_t) g];
        const float flat = track.flatness[(size_t) g];

        // Order matters, as a branch that is entered never falls through: a bright frame too tonal
        // for a hat is dropped, not tried as a snare. The first branch discards bass-heavy onsets
        // with a soft attack, and a kick must also lose energy by a factor of 1.85 in about 0.1 s,
        // which a held bass note does not. Low shares above 0.22 and up to 0.35 get no class.
        const DrumClass* kind = nullptr;
        if (lo > 0.5f && sharpness < 0.32f)
            kind = nullptr;
        else if (lo > 0.35f)
            kind = E[(size_t) c] / (E[(size_t) std::min (c + decayFrames, last)] + 1e-9f) >= 1.85f ? &kickDrum : nullptr;
        else if (hi > 0.3f && lo < 0.12f)
            kind = flat >= 0.15f ? &closedHat : nullptr;
        else if (lo <= 0.22f)
            kind = flat >= 0.15f ? &snareDrum : nullptr;

        if (kind == nullptr)
            continue;

        SongNote hit;
        hit.start = t;
        hit.length = kind->length;
        hit.note = kind->note;
        // The square root lifts quiet hits: a quarter of the top energy gives 1.4 * 0.5 = 0.7, and
        // about half of it already reaches 1.
        hit.velocity = std::clamp (1.4f * std::sqrt (E[(size_t) g] / emax), 0.2f, 1.0f);
        hits.push_back (hit);
    }
    return hits;
}

std::vector<SongNote> detectDrumHits (const CaptureStem& stem, float songLevel, std::atomic<float>& progress,
                                      const std::atomic<bool>* cancel)
{
    const int n = stem.audio.getNumSamples();
    if (n < minSamples || stem.sampleRate <= 0.0)
        return {};

    if (songLevel > 1e-9f && stemRms (stem.audio) / songLevel < 0.035f)
        return {};

    const auto mono = halfSumOfFirstTwoChannels (stem.audio);
    const auto track = analyseDrumFrames (mono.data(), n, stem.sampleRate, &progress, cancel);
    return track.size() > 0 ? pickDrumHits (track, songLevel) : std::vector<SongNote>();
}

bool hasDrumContent (const juce::AudioBuffer<float>& audio, double sampleRate, const std::atomic<bool>* cancel)
{
    const int n = audio.getNumSamples();
    if (n < minSamples || sampleRate < 1000.0)
        return false;

    const auto mono = halfSumOfFirstTwoChannels (audio);
    double peak = 0.0, absSum = 0.0;
    for (const float v : mono)
    {
        peak = std::max (peak, (double) std::abs (v));
        absSum += std::abs (v);
    }
    // Peak over mean absolute level: about 1.6 for a steady sine, far higher for short hits with
    // gaps between them. Silence gives 1 with no flux and is turned down by the last test below.
    const double crest = std::max (1e-9, peak) / std::max (absSum / n, 1e-9);

    const auto track = analyseDrumFrames (mono.data(), n, sampleRate, nullptr, cancel);
    if (track.size() == 0)
        return false;
    double lowTotal = 0.0, energyTotal = 0.0, fluxTotal = 0.0;
    for (int i = 0; i < track.size(); ++i)
    {
        // The low share times the frame's magnitude sum gives back its low sum.
        const double e = track.energy[(size_t) i];
        lowTotal += (double) track.low[(size_t) i] * e;
        energyTotal += e;
        fluxTotal += track.flux[(size_t) i];
    }

    // Dividing totals weights each frame by its energy, so near-silent frames hardly move either
    // figure.
    const double low = lowTotal / std::max (energyTotal, 1e-12);
    const double flux = fluxTotal / std::max (energyTotal, 1e-12);

    if (low > 0.55 && crest < 8.0)
        return false; // bass-heavy and smooth
    if (flux < 0.1 && low > 0.4)
        return false; // steady and bass-heavy
    if (crest < 4.5 && flux < 0.14)
        return false; // smooth and steady
    return true;
}

} // namespace ravik::capture
