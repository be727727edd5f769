/*
 * Support for accuracy tests: it builds one-lane songs, renders them offline through the synth
 * engine, and scores notes or audio against a reference. Note scoring pairs played with found
 * notes and keeps their timing errors, which maxAbs and meanOf condense. Audio scoring mixes both
 * buffers to mono, turns them into decibel levels per frame and averages the differences. Every
 * function works on its arguments alone and keeps no state between calls. Rates come from the
 * shared materialRate, so buffers made at another rate would be measured wrongly.
 */
#include "AccuracySupport.h"

#include "FactoryWavetables.h"
#include "SynthEngine.h"

#include "../../engine/EngineTestParams.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace accuracy
{

// Notes may arrive in any order, since they are sorted by start here. The instrument is shared
// with the caller rather than copied.
std::shared_ptr<ravik::Song> oneLane (std::vector<ravik::SongNote> notes, std::shared_ptr<ravik::LaneInstrument> instrument)
{
    auto song = std::make_shared<ravik::Song>();
    song->sampleRate = capturetest::materialRate;
    std::sort (notes.begin(), notes.end(), [] (const auto& x, const auto& y) { return x.start < y.start; });
    ravik::SongLane lane;
    lane.name = "TEST";
    lane.notes = std::move (notes);
    lane.instrument = std::move (instrument);
    song->lanes.push_back (std::move (lane));
    return song;
}

juce::AudioBuffer<float> renderWithPatch (const ravik::Song& song, double seconds,
                                          const std::vector<std::pair<juce::String, float>>& params,
                                          std::shared_ptr<ravik::Wavetable> tableA)
{
    constexpr int block = 512;
    const double rate = capturetest::materialRate;
    const int total = (int) std::ceil (seconds * rate);

    enginetest::TestParams patch;
    // Ids that begin with two underscores are held back and never reach the patch.
    for (const auto& [id, value] : params)
        if (! id.startsWith ("__"))
            patch.set (id, value);

    auto engine = std::make_unique<ravik::SynthEngine>();
    engine->prepare (rate, block, 2);
    engine->setOscTables (tableA != nullptr ? tableA : ravik::makeBasicsTable(), ravik::makeBasicsTable());
    engine->rebuildBodyImpulse (patch.block());
    engine->setLooping (false);
    // The engine takes shared ownership while the caller only lends a reference, so it gets its
    // own copy. The song is in place before playing starts, so the first block can already contain
    // notes.
    engine->publishSong (std::make_shared<ravik::Song> (song));
    engine->setPlaying (true);

    juce::AudioBuffer<float> out (2, total), host (2, block);
    const juce::MidiBuffer noMidi;
    for (int done = 0; done < total; done += block)
    {
        const int n = std::min (block, total - done);
        // The last block may be short: 1000 samples run as 512 and 488. The buffer shrinks without
        // reallocating and keeps old samples, hence the clear before each render.
        host.setSize (2, n, false, false, true);
        host.clear();
        engine->render (host, noMidi, patch.block());
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, done, host, c, 0, n);
    }
    return out;
}

std::shared_ptr<ravik::Wavetable> softTable()
{
    std::vector<ravik::Wavetable::Frame> frames (1);
    for (int k = 0; k < ravik::Wavetable::frameLength; ++k)
    {
        // Six sine harmonics weighted by 1 / h², so the second has a quarter of the first's
        // amplitude. The sum is not normalised; its size stays below 1.5.
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (6.283185307179586 * h * k / ravik::Wavetable::frameLength) / (h * h);
        frames[0][(size_t) k] = (float) v;
    }
    auto table = std::make_shared<ravik::Wavetable>();
    table->build (frames);
    return table;
}

// Greedy in played order: each played note takes the nearest free found note, and a taken one is
// not reconsidered. With tolerance 0.05, notes played at 1.00 and 1.04 and one found at 1.03, the
// first gets it and the second stays unmatched.
NoteMatch matchNotes (const std::vector<ravik::SongNote>& played, const std::vector<ravik::SongNote>& found,
                      double tolerance, bool anyPitch)
{
    NoteMatch m;
    m.played = (int) played.size();
    m.found = (int) found.size();
    std::vector<bool> used (found.size(), false);

    for (size_t p = 0; p < played.size(); ++p)
    {
        int best = -1;
        double bestError = tolerance;
        for (size_t f = 0; f < found.size(); ++f)
        {
            if (used[f] || (! anyPitch && found[f].note != played[p].note))
                continue;
            const double error = std::abs (found[f].start - played[p].start);
            // An error equal to the tolerance still matches, and of two equally near notes the
            // later in the list wins.
            if (error <= bestError)
            {
                bestError = error;
                best = (int) f;
            }
        }
        if (best >= 0)
        {
            used[(size_t) best] = true;
            ++m.matched;
            // Errors are found minus played, so positive means late, or too long for lengths.
            m.onsetErrors.push_back (found[(size_t) best].start - played[p].start);
            m.lengthErrors.push_back (found[(size_t) best].length - played[p].length);
            m.pairs.emplace_back ((int) p, best);
        }
    }
    return m;
}

// An empty list gives 0, the same as a perfect result, so the match count has to be checked as
// well.
double maxAbs (const std::vector<double>& v)
{
    double m = 0.0;
    for (const double x : v)
        m = std::max (m, std::abs (x));
    return m;
}

// Signs are kept, so errors of -0.01 and 0.01 average to 0: this shows a steady bias, not the
// spread.
double meanOf (const std::vector<double>& v)
{
    double s = 0.0;
    for (const double x : v)
        s += x;
    return v.empty() ? 0.0 : s / (double) v.size();
}

namespace
{
    constexpr int bandOrder = 12;
    constexpr int bandSize = 1 << bandOrder;

    // The channels are averaged, so content in opposite phase on left and right cancels.
    std::vector<float> monoOf (const juce::AudioBuffer<float>& b)
    {
        std::vector<float> m ((size_t) b.getNumSamples(), 0.0f);
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                m[(size_t) i] += b.getSample (c, i) / (float) b.getNumChannels();
        return m;
    }

    // Band powers in dB, frame-major: 20 ms hops, 4096-point Hann frames centred on the hop.
    std::vector<std::vector<double>> bandLevels (const std::vector<float>& x, double rate)
    {
        std::vector<double> centres;
        for (int k = -13; k <= 11; ++k) // 50 Hz .. 12.5 kHz around 1 kHz
            centres.push_back (1000.0 * std::pow (2.0, k / 3.0));

        juce::dsp::FFT fft (bandOrder);
        // JUCE's in-place transform needs room for twice the FFT size.
        std::vector<float> work ((size_t) bandSize * 2);
        const int hop = (int) (0.02 * rate);
        std::vector<std::vector<double>> levels;

        for (int centre = 0; centre < (int) x.size(); centre += hop)
        {
            // The last transform left its magnitudes here. Slots outside the signal must be zero,
            // as in the first frame, whose first half lies before sample 0.
            std::fill (work.begin(), work.end(), 0.0f);
            for (int j = 0; j < bandSize; ++j)
            {
                const int i = centre - bandSize / 2 + j;
                if (i >= 0 && i < (int) x.size())
                    work[(size_t) j] = x[(size_t) i] * (float) (0.5 - 0.5 * std::cos (6.283185307179586 * j / bandSize));
            }
            fft.performFrequencyOnlyForwardTransform (work.data(), true);

            std::vector<double> frame;
            for (const double fc : centres)
            {
                // Third-octave edges, lower included and upper excluded, so neighbours don't share
                // a bin. At 44100 Hz bins lie 10.8 Hz apart, and the lowest band, 44.2 to 55.7 Hz,
                // holds only bin 5 at 53.8 Hz.
                const double lo = fc / std::pow (2.0, 1.0 / 6.0), hi = fc * std::pow (2.0, 1.0 / 6.0);
                double p = 0.0;
                for (int k = 1; k <= bandSize / 2; ++k)
                {
                    const double f = k * rate / bandSize;
                    if (f >= lo && f < hi)
                        p += (double) work[(size_t) k] * work[(size_t) k];
                }
                // The small constant keeps the logarithm finite; an empty band reads -200 dB.
                frame.push_back (10.0 * std::log10 (p + 1e-20));
            }
            levels.push_back (std::move (frame));
        }
        return levels;
    }

    // Levels of 10 ms stretches; a shorter remainder at the end is dropped. The mean square goes
    // straight into 10 log10, which equals 20 log10 of the RMS.
    std::vector<double> rmsLevels (const std::vector<float>& x, double rate)
    {
        const int hop = (int) (0.01 * rate);
        std::vector<double> levels;
        for (int s = 0; s + hop <= (int) x.size(); s += hop)
        {
            double sum = 0.0;
            for (int i = s; i < s + hop; ++i)
                sum += (double) x[(size_t) i] * x[(size_t) i];
            levels.push_back (10.0 * std::log10 (sum / hop + 1e-20));
        }
        return levels;
    }

    // Levels under the floor are raised to it, and pairs where both sit there are skipped so that
    // shared silence doesn't dilute the mean. With a floor of -60, -20 against -90 counts as 40
    // dB. Values beyond the shorter list are ignored.
    double meanAbsDifference (const std::vector<double>& a, const std::vector<double>& b, double floorDb, double offset)
    {
        double sum = 0.0;
        int count = 0;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        {
            const double x = std::max (a[i], floorDb), y = std::max (b[i] - offset, floorDb);
            if (x <= floorDb && y <= floorDb)
                continue;
            sum += std::abs (x - y);
            ++count;
        }
        return count > 0 ? sum / count : 0.0;
    }

    std::vector<double> flatten (const std::vector<std::vector<double>>& v)
    {
        std::vector<double> f;
        for (const auto& row : v)
            f.insert (f.end(), row.begin(), row.end());
        return f;
    }
} // namespace

// The first buffer is the reference: both floors lie 60 dB below its own peaks, so swapping the
// arguments can change the result. It must hold at least 10 ms, or there is no envelope peak to
// take. levelOffset is reported even when alignLevel is false and nothing is corrected by it.
SoundDistance soundDistance (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, bool alignLevel)
{
    const double rate = capturetest::materialRate;
    const auto ma = monoOf (a), mb = monoOf (b);

    SoundDistance d;
    const double ea = capturetest::energy (a), eb = capturetest::energy (b);
    d.levelOffset = 10.0 * std::log10 ((eb + 1e-20) / (ea + 1e-20));
    const double offset = alignLevel ? d.levelOffset : 0.0;

    const auto bandsA = flatten (bandLevels (ma, rate)), bandsB = flatten (bandLevels (mb, rate));
    const double bandPeak = *std::max_element (bandsA.begin(), bandsA.end());
    d.bands = meanAbsDifference (bandsA, bandsB, bandPeak - 60.0, offset);

    const auto envA = rmsLevels (ma, rate), envB = rmsLevels (mb, rate);
    const double envPeak = *std::max_element (envA.begin(), envA.end());
    d.envelope = meanAbsDifference (envA, envB, envPeak - 60.0, offset);
    return d;
}

// A positive lag means the source appears later in the first channel of within. Each lag is
// normalised over its overlap, so loudness doesn't matter but polarity does: an inverted copy
// scores -1 at its own lag. The result is also -1 if no lag overlaps with signal on both sides.
double bestCorrelation (const juce::AudioBuffer<float>& within, const std::vector<float>& source, int maxLag)
{
    const float* w = within.getReadPointer (0);
    const int n = within.getNumSamples();
    double best = -1.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int i = 0; i < (int) source.size(); ++i)
        {
            const int j = i + lag;
            if (j < 0 || j >= n)
                continue;
            ab += (double) w[j] * source[(size_t) i];
            aa += (double) w[j] * w[j];
            bb += (double) source[(size_t) i] * source[(size_t) i];
        }
        if (aa > 0.0 && bb > 0.0)
            best = std::max (best, ab / std::sqrt (aa * bb));
    }
    return best;
}

} // namespace accuracy
