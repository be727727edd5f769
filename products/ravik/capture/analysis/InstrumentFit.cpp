/*
 * Works out how a stem's notes behave and turns that into sampled zones, an optional wavetable and
 * the settings of a synthesis engine. Each note is measured on its own for block levels and
 * spectrum, and notes that cannot be measured drop out. The medians of the rest decide the engine,
 * while the individual measures choose which notes to cut zones from and which one feeds the
 * wavetable. The engine choice has to come after the wavetable capture, because it depends on
 * whether a table exists.
 */
#include "InstrumentFit.h"

#include "MonoMix.h"
#include "WavetableCapture.h"
#include "ZoneCutting.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ravik::capture
{

namespace
{
    constexpr int blockSize = 256;
    constexpr int spectrumOrder = 13;
    constexpr int spectrumSize = 1 << spectrumOrder;
    constexpr int maxZones = 12;

    // Takes a copy because nth_element reorders it, and needs at least one value. For 1, 2, 3, 4
    // the middle index is 2 and the result is 3.
    template <typename T>
    T upperMedian (std::vector<T> values)
    {
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    // Least-squares slope of the decaying block levels in dB per second, turned into seconds
    // to fall 60 dB; blocks stop at the first one 60 dB under the peak.
    double decayTime (const std::vector<float>& levels, int peakBlock, float peak, double sampleRate)
    {
        // Running sums for a straight-line fit, so the levels need no second pass.
        double st = 0.0, sy = 0.0, sty = 0.0, stt = 0.0;
        int taken = 0;
        for (int b = peakBlock; b < (int) levels.size(); ++b)
        {
            const float level = levels[(size_t) b];
            if (level < 0.001f * peak)
                break;
            const double t = (b - peakBlock) * blockSize / sampleRate;
            const double y = 20.0 * std::log10 (std::max ((double) level, 0.000001));
            st += t;
            sy += y;
            sty += t * y;
            stt += t * t;
            ++taken;
        }

        // Fewer than four blocks say too little about a slope, so the same 0.5 s as the default in
        // NoteFeatures is returned.
        if (taken < 4)
            return 0.5;

        // A slope of -30 dB per second gives 2 s. Anything at -1 dB per second or flatter, rising
        // levels included, counts as 30 s, which also avoids dividing by a slope near zero.
        const double slope = (sty - st * sy / taken) / std::max (stt - st * st / taken, 1e-9);
        return slope < -1.0 ? -60.0 / slope : 30.0;
    }

    // Mean stretch of harmonics 2..8 against h f0, as the coefficient B of f_h = h f0 sqrt(1 + B h^2).
    float stiffness (const float* X, int note, double sampleRate)
    {
        const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const double binHz = sampleRate / spectrumSize;
        const int topBin = spectrumSize / 2 - 1;
        // The search reaches a quarter of the fundamental to each side, so it stays clear of the
        // neighbouring harmonics. Note 69 at 48 kHz has bins of 5.86 Hz and a reach of 18 bins;
        // very low notes still get 2.
        const int halfWidth = std::max (2, (int) (0.25 * f0 / binHz));

        double sum = 0.0;
        int counted = 0;
        for (int h = 2; h <= 8; ++h)
        {
            const double fh = h * f0;
            // Higher harmonics lie higher still, so the loop can end here.
            if (fh > 0.45 * sampleRate)
                break;

            const int expected = (int) (fh / binHz);
            int best = std::clamp (expected, 1, topBin);
            for (int k = std::max (1, expected - halfWidth); k <= std::min (expected + halfWidth, topBin); ++k)
                if (X[k] > X[best])
                    best = k;

            // Solves the stretch formula for B: harmonic 4 found at 1.008 times its place gives
            // (1.016 - 1) / 16, about 0.001.
            const double ratio = best * binHz / fh;
            const double estimate = (ratio * ratio - 1.0) / (h * h);
            // Estimates outside the range are taken as a wrong peak and skipped. Slightly flat
            // ones count as 0, so they still pull the mean down.
            if (estimate > -0.0005 && estimate < 0.02)
            {
                sum += std::max (estimate, 0.0);
                ++counted;
            }
        }
        return counted > 0 ? (float) (sum / counted) : 0.0f;
    }
} // namespace

std::optional<NoteFeatures> measureNote (const float* mono, int count, double sampleRate, const SongNote& note,
                                         HannSpectrum& spectrum)
{
    if (mono == nullptr || count <= 0 || sampleRate <= 0.0)
        return std::nullopt;

    NoteFeatures f;
    f.note = note.note;
    // The start is forced inside the signal, so the remaining length is at least one sample.
    f.start = std::clamp ((int) (sampleRate * note.start), 0, count - 1);
    const int wanted = (int) (sampleRate * note.length);
    f.length = wanted < blockSize ? blockSize : std::min (wanted, count - f.start);

    // A short note raised to one block may still run past the end: read only what is there.
    const int readable = std::min (f.length, count - f.start);
    // Samples after the last whole block are not measured.
    const int blocks = readable / blockSize;
    if (blocks < 3)
        return std::nullopt;

    std::vector<float> levels ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        const float* x = mono + f.start + b * blockSize;
        double sum = 0.0;
        for (int j = 0; j < blockSize; ++j)
            sum += (double) x[j] * (double) x[j];
        levels[(size_t) b] = (float) std::sqrt (sum / blockSize);
    }

    const auto loudest = std::max_element (levels.begin(), levels.end());
    f.peak = *loudest;
    const int q = (int) (loudest - levels.begin());
    // Near silence the ratios to the peak below would mean nothing.
    if (f.peak < 0.00001f)
        return std::nullopt;

    // Attack ends at the first block within 90 % of the peak, which may come before the loudest
    // one. Levels 0.2, 0.95, 1.0 give block 1, or 5.3 ms at 48 kHz; the time moves in steps of one
    // block.
    int attackBlock = q;
    for (int b = 0; b < q; ++b)
        if (levels[(size_t) b] >= 0.9f * f.peak)
        {
            attackBlock = b;
            break;
        }
    f.attack = attackBlock * blockSize / sampleRate;
    // With 12 blocks this reads block 8, counted from the note's start and not from its peak.
    f.sustain = levels[(size_t) std::min ((int) (0.7 * blocks), blocks - 1)] / f.peak;
    f.decay = decayTime (levels, q, f.peak, sampleRate);

    // Skips up to 50 ms of the attack, or a third of a shorter note, so the spectrum shows the
    // sounding tone more than its onset.
    const int offset = f.start + std::min (f.length / 3, (int) (0.05 * sampleRate));
    // The spectrum may run past the note but not past the signal. Close to the end of the stem the
    // centroid and inharmonicity keep their defaults of 1000 Hz and 0.
    if ((int64_t) offset + spectrumSize <= count && spectrum.size() == spectrumSize)
    {
        const float* X = spectrum.compute (mono + offset);
        double weighted = 0.0, total = 0.0;
        for (int k = 1; k < spectrumSize / 2; ++k)
        {
            // Sums frequency times magnitude, so the centroid is the magnitude-weighted mean
            // frequency.
            weighted += (k * sampleRate / spectrumSize) * X[k];
            total += X[k];
        }
        f.centroid = (float) (weighted / (1e-9 + total));
        f.inharmonicity = stiffness (X, f.note, sampleRate);
    }
    return f;
}

FitMedians medianFeatures (const std::vector<NoteFeatures>& features)
{
    // Each measure gets its own median, so the combination need not match any single note, and one
    // odd note cannot drag it far.
    std::vector<float> sustain, centroid, inharm;
    std::vector<double> decay, attack;
    for (const auto& f : features)
    {
        sustain.push_back (f.sustain);
        centroid.push_back (f.centroid);
        inharm.push_back (f.inharmonicity);
        decay.push_back (f.decay);
        attack.push_back (f.attack);
    }

    FitMedians m;
    // upperMedian cannot take an empty list, so the defaults are returned instead.
    if (features.empty())
        return m;
    m.sustain = upperMedian (sustain);
    m.centroid = upperMedian (centroid);
    m.inharmonicity = upperMedian (inharm);
    m.decay = upperMedian (decay);
    m.attack = upperMedian (attack);
    return m;
}

std::shared_ptr<SampleSet> cutSampleZones (const CaptureStem& stem, const std::vector<NoteFeatures>& features)
{
    const int n = stem.audio.getNumSamples();
    const double r = stem.sampleRate;
    if (features.empty() || n <= 0 || r <= 0.0)
        return nullptr;

    // The strongest occurrence of every note number; the map walks the numbers upwards.
    std::map<int, const NoteFeatures*> representative;
    for (const auto& f : features)
    {
        auto& slot = representative[f.note];
        // Strength is length times peak: 48000 samples at 0.2 (9600) beat 12000 at 0.5 (6000). The
        // stored pointers refer into features, which outlives the map.
        if (slot == nullptr || (double) f.length * f.peak > (double) slot->length * slot->peak)
            slot = &f;
    }

    auto set = std::make_shared<SampleSet>();
    set->name = stem.name;

    const int step = std::max (1, (int) representative.size() / maxZones);
    int i = 0;
    for (const auto& [number, f] : representative)
    {
        if (i++ % step != 0 || (int) set->zones.size() >= maxZones)
            continue;

        // Note plus a quarter second of tail, inside the stem and within what a saved sample
        // set may hold, so a long held note cannot make the kit unreadable on reload.
        const int L = std::min ({ f->length + (int) (0.25 * r), n - f->start, SampleZone::maxSamples });
        SampleZone zone = cutZone (stem.audio, f->start, L, std::min (64, L / 4), std::min (L / 3, (int) (0.05 * r)));
        zone.sampleRate = r;
        zone.rootNote = number;
        // The peak here is a block RMS, not a sample peak. At 0.175 the gain is 2; at 0.07 it
        // would be 5 and is held to 4.
        zone.gain = f->peak <= 0.0001f ? 1.0f : std::min (0.35f / f->peak, 4.0f);
        set->zones.push_back (std::move (zone));
    }

    return set->zones.empty() ? nullptr : set;
}

// Entries are appended without a look for existing ones, so a second call on the same result would
// repeat the names.
void addEnvelopeParams (CaptureResult& result, float attackMs, float decayMs, float sustainPercent, float releaseMs)
{
    result.params.emplace_back ("env1A", attackMs);
    result.params.emplace_back ("env1D", decayMs);
    result.params.emplace_back ("env1S", sustainPercent);
    result.params.emplace_back ("env1R", releaseMs);
}

// The first matching branch wins, so the order sets the priority: long sustained sounds, then
// stiff strings, then quickly fading ones, then the samples themselves. A sustained sound without
// a table goes on to the later tests.
void chooseFitEngine (CaptureResult& result, const FitMedians& m)
{
    const auto clampTo = [] (double v, double lo, double hi) { return (float) std::min (std::max (v, lo), hi); };

    if (m.sustain > 0.45f && m.decay > 4.0 && result.table != nullptr)
    {
        result.engine = 0;
        result.params.emplace_back ("engine", 0.0f);
        result.params.emplace_back ("aTable", 5.0f);
        result.params.emplace_back ("aOn", 1.0f);
        result.params.emplace_back ("bOn", 0.0f);
        // Seconds become milliseconds and the sustain a percentage: an attack of 0.05 s gives 50
        // ms, a sustain of 0.6 gives 60 %, and a decay of 10 s gives a release of 1200 ms.
        addEnvelopeParams (result, clampTo (1000.0 * m.attack, 1.0, 800.0), 400.0f,
                           clampTo (100.0 * m.sustain, 30.0, 95.0), clampTo (120.0 * m.decay, 40.0, 2000.0));
        result.params.emplace_back ("__posScan", clampTo (m.decay, 0.5, 6.0));
        result.message = "Modeled as a wavetable. Song uses sampled zones; Apply Fit loads the model.";
    }
    else if (m.inharmonicity > 0.0002f && m.decay > 1.2 && m.attack < 0.03)
    {
        result.engine = 2;
        result.params.emplace_back ("engine", 2.0f);
        // The branch starts at B = 0.0002, which maps to 12; 0.001 gives 60, and from about 0.0017
        // the value stays at 100.
        result.params.emplace_back ("hmInharm", clampTo (60000.0 * m.inharmonicity, 0.0, 100.0));
        result.params.emplace_back ("hmHard", clampTo (m.centroid / 40.0, 10.0, 95.0));
        result.params.emplace_back ("hmDetune", 30.0f);
        addEnvelopeParams (result, 1.0f, 4000.0f, 100.0f, 300.0f);
        result.message = "Sounds struck-string. Song uses sampled zones; Apply Fit loads the hammer model.";
    }
    else if (m.sustain < 0.35f && m.attack < 0.025)
    {
        result.engine = 1;
        result.params.emplace_back ("engine", 1.0f);
        // Damping falls as the decay grows: 0.2 s gives 85 and 5 s gives 10, with the floor of 5
        // reached a little beyond that.
        result.params.emplace_back ("pkDamp", clampTo (85.0 - (m.decay - 0.2) * 75.0 / 4.8, 5.0, 95.0));
        result.params.emplace_back ("pkHard", clampTo (m.centroid / 35.0, 10.0, 95.0));
        addEnvelopeParams (result, 1.0f, 3000.0f, 100.0f, 250.0f);
        result.message = "Sounds plucked. Song uses sampled zones; Apply Fit loads the pluck model.";
    }
    else
    {
        // Reached when no model fits, for example with a slow attack and a middling sustain.
        result.engine = 3;
        result.params.emplace_back ("engine", 3.0f);
        addEnvelopeParams (result, 1.0f, 5.0f, 100.0f, 50.0f);
        result.message = "Playing sampled zones from the source.";
    }
}

CaptureResult fitInstrument (const CaptureStem& stem, const std::vector<SongNote>& notes, std::atomic<float>& progress)
{
    CaptureResult result;
    const double r = stem.sampleRate;
    const auto mono = halfSumOfFirstTwoChannels (stem.audio);
    const int n = (int) mono.size();

    std::vector<NoteFeatures> measured;
    if (n > 0 && r > 0.0)
    {
        // One spectrum object serves all notes, so its window is computed once. Its order must
        // match the size measureNote checks for, or the spectral measures would stay at their
        // defaults.
        HannSpectrum spectrum (spectrumOrder);
        measured.reserve (notes.size());
        for (const auto& note : notes)
            if (auto f = measureNote (mono.data(), n, r, note, spectrum))
                measured.push_back (*f);
    }

    if (measured.empty())
    {
        result.message = "No usable notes to fit.";
        return result;
    }

    const FitMedians medians = medianFeatures (measured);
    progress.store (0.55f);

    if (auto set = cutSampleZones (stem, measured))
        result.sampleSet = std::move (set);
    progress.store (0.75f);

    const NoteFeatures* source = &measured.front();
    // Favours long, loud and sustained notes. The added 0.4 keeps a note with no sustain in the
    // running: full sustain scores 1.4 against 0.4, an advantage of 3.5 times. Ties keep the
    // earlier note.
    for (const auto& f : measured)
        if ((double) f.length * f.peak * (f.sustain + 0.4) > (double) source->length * source->peak * (source->sustain + 0.4))
            source = &f;

    const int copyLength = std::min (source->length, n - source->start);
    juce::AudioBuffer<float> sourceNote (1, copyLength);
    sourceNote.copyFrom (0, 0, mono.data() + source->start, copyLength);
    // A failed capture leaves result.table unset, which only rules out the wavetable engine and
    // does not fail the fit.
    if (auto table = captureWavetable (sourceNote, r, stem.name.toUpperCase()))
        result.table = std::move (table);
    progress.store (0.9f);

    // Fills engine, params and message on every path, so the result can be marked ok right after.
    chooseFitEngine (result, medians);
    result.ok = true;
    return result;
}

} // namespace ravik::capture
