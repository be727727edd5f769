/*
 * Finds the notes sounding together in a stem by picking spectral peaks about four times a second.
 * Each analysed frame yields peaks that stand out from their surroundings, and the lowest strong
 * ones that are not harmonics of one already chosen become its chord. An energy test between
 * analysed frames decides whether the chord was struck again or is still ringing. Ringing notes
 * are lengthened in place through active, which holds indices into the result because the vector
 * may reallocate as it grows.
 */
#include "ChordNotes.h"

#include "HannSpectrum.h"
#include "MonoMix.h"
#include "HarmonicIntervals.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ravik::capture
{

namespace
{
    constexpr int fftOrder = 12;
    constexpr int frameSize = 1 << fftOrder;
    constexpr int frameHop = 2048;
    // These limits keep the median window of 12 bins either side within bins 0 to 2047. At 48 kHz
    // bin 12 is about 141 Hz, so the 40 Hz floor further down only takes effect at low sample
    // rates.
    constexpr int firstBin = 12, lastBin = 2035;
    constexpr int medianSpan = 12;          // bins either side of a candidate
    constexpr int maxChosen = 6;
    constexpr double maxHeld = 8.0;         // seconds a held note may grow to

    struct Peak
    {
        float magnitude;
        int bin;
        int note;
    };

    // The tolerance of one semitone absorbs rounding to the nearest note: with 60 chosen, 59 to 61
    // are refused, and likewise around each harmonic.
    bool isNearChosenOrItsHarmonic (int note, const std::vector<int>& chosen) noexcept
    {
        for (const int c : chosen)
        {
            if (std::abs (note - c) <= 1)
                return true;
            for (const int h : harmonicIntervals)
                if (std::abs (note - (c + h)) <= 1)
                    return true;
        }
        return false;
    }
} // namespace

std::vector<SongNote> findChordNotes (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    std::vector<SongNote> notes;
    const int n = audio.getNumSamples();
    // Guarantees that frame 0 fits in the mix, which the minimum of one frame relies on.
    if (n < frameSize || sampleRate < 1000.0)
        return notes;

    const auto mono = halfSumOfFirstTwoChannels (audio);
    const int frames = std::max (1, (n - frameSize) / frameHop);

    // Energy of the middle half of every frame, for the attack test.
    std::vector<double> energy ((size_t) frames);
    for (int k = 0; k < frames; ++k)
    {
        double sum = 0.0;
        // These 2048 samples equal one hop, so the ranges of successive frames meet without gap or
        // overlap.
        for (int i = frameHop * k + 1024; i <= frameHop * k + 3071; ++i)
            sum += (double) mono[(size_t) i] * (double) mono[(size_t) i];
        energy[(size_t) k] = sum;
    }

    // At 48 kHz this is 6 hops, a stepTime of 0.256 s.
    const int step = std::max (1, (int) std::lround (0.25 * sampleRate / frameHop));
    const double stepTime = step * frameHop / sampleRate;

    HannSpectrum spectrum (fftOrder);
    std::vector<Peak> peaks;
    std::vector<int> chosen, active, nextActive;
    std::array<float, 2 * medianSpan + 1> neighbours {};
    int previous = -1;

    for (int k = 0; k < frames; k += step)
    {
        const double t = k * frameHop / sampleRate;
        const float* x = spectrum.compute (mono.data() + (size_t) k * frameHop);

        peaks.clear();
        float loudest = 0.0f;
        for (int j = firstBin; j <= lastBin; ++j)
        {
            const float v = x[j];
            // Strict on the left and loose on the right, so two equal neighbouring bins give one
            // peak, the left one.
            if (! (v > x[j - 1] && v >= x[j + 1] && v > x[j - 2] && v >= x[j + 2]))
                continue;

            const double hz = j * sampleRate / frameSize;
            if (hz < 40.0 || hz > 5000.0)
                continue;

            std::copy (x + j - medianSpan, x + j + medianSpan + 1, neighbours.begin());
            std::nth_element (neighbours.begin(), neighbours.begin() + medianSpan, neighbours.end());
            if (v < 8.0f * std::max (neighbours[medianSpan], 1e-9f))
                continue;

            // At 48 kHz bin 38 is 445.3 Hz and becomes note 69. Peaks from about 4309 Hz up to the
            // 5 kHz limit all land on 108.
            const int note = std::clamp ((int) std::lround (12.0 * std::log2 (hz / 440.0) + 69.0), 24, 108);
            peaks.push_back ({ v, j, note });
            loudest = std::max (loudest, v);
        }

        if (peaks.empty() || loudest < 0.0001f)
        {
            active.clear();
            // Makes the next audible step count as struck, so nothing is held across silence.
            previous = -1;
            continue;
        }

        bool struck = previous < 0;
        if (! struck)
        {
            const double current = energy[(size_t) k];
            const double before = energy[(size_t) previous];
            const double dip = *std::min_element (energy.begin() + previous, energy.begin() + k + 1);
            // Energies 10, 2, 8 mean a new attack, as 2 is below 0.3 x 8; 10, 5, 8 mean the chord
            // still rings. The second test catches a jump in level without a dip.
            struck = dip < 0.3 * current || current > 2.0 * before;
        }

        chosen.clear();
        for (const auto& peak : peaks)
        {
            // Peaks come in rising frequency, so the limit keeps the lowest six, not the loudest,
            // and a fundamental is chosen before its overtones.
            if (peak.magnitude < 0.18f * loudest || (int) chosen.size() >= maxChosen)
                continue;
            if (isNearChosenOrItsHarmonic (peak.note, chosen))
                continue;
            chosen.push_back (peak.note);
        }

        nextActive.clear();
        for (const int note : chosen)
        {
            if (! struck)
            {
                int held = -1;
                for (const int index : active)
                    if (std::abs (notes[(size_t) index].note - note) <= 1)
                        held = index;

                if (held >= 0)
                {
                    auto& heldNote = notes[(size_t) held];
                    // Measured from the original start: a note begun at 0 and seen again at 0.256
                    // s becomes 0.486 s long. Its pitch and velocity stay as first found.
                    heldNote.length = std::min (t + 0.9 * stepTime - heldNote.start, maxHeld);
                    nextActive.push_back (held);
                    continue;
                }
            }

            // Several bins can round to the same note, so the velocity takes the strongest of
            // them.
            float strongest = 0.0f;
            for (const auto& peak : peaks)
                if (peak.note == note)
                    strongest = std::max (strongest, peak.magnitude);

            SongNote fresh;
            fresh.start = t;
            fresh.length = std::min (0.9 * stepTime, 1.6);
            fresh.note = note;
            fresh.velocity = std::clamp (strongest / loudest, 0.25f, 1.0f);
            nextActive.push_back ((int) notes.size());
            notes.push_back (fresh);
        }

        // A note missing from this step drops out of active; if it returns later it starts a new
        // entry.
        std::swap (active, nextActive);
        previous = k;
    }

    return notes;
}

} // namespace ravik::capture
