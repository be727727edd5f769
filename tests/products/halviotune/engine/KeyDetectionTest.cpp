/*
 * Checks that the key guess finds the right root and scale from a histogram of twelve pitch
 * classes. Hand-made histograms test the guess and its correlation alone. Whole melodies then run
 * through the engine, which builds the histogram as audio passes, so the guess is read only after
 * the last block. Scale 1 is major and 2 is minor; a guess that found nothing has root and scale
 * 0.
 */
#include "TuneEngineTestParams.h"
#include "KeyDetection.h"
#include "TuneEngine.h"
#include "VoiceSignals.h"

#include <gtest/gtest.h>

namespace vs = voice_signals;

namespace
{
    // Any scale other than 1 is taken as minor, so the result means something only for a guess
    // that was found.
    float bestCorrelation (const float* histogram, const htune::KeyGuess& guess)
    {
        return htune::correlateKeyProfile (histogram, guess.scale == 1 ? htune::majorKeyProfile : htune::minorKeyProfile,
                                           guess.root);
    }
}

TEST (KeyDetection, HistogramCases)
{
    struct Case
    {
        const char* what;
        float bins[12];
        bool found;
        int root, scale;
        float correlation;   // checked when above -1.5
    };
    // Bin 0 is C, so bins 0, 4 and 7 hold C E G. A sum of 7.9 is too little for a key, while the
    // triads with 9 are enough. A flat histogram has no variance and correlates at -1 instead of
    // dividing by zero, so the candidates tie and the first one, C major, stands. The value -2
    // lies below any real correlation and skips that check.
    const Case cases[] = {
        { "empty", {}, false, 0, 0, -2.0f },
        { "sum 7.9", { 7.9f }, false, 0, 0, -2.0f },
        { "flat: no variance, first candidate", { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, true, 0, 1, -1.0f },
        { "C E G", { 3, 0, 0, 0, 3, 0, 0, 3, 0, 0, 0, 0 }, true, 0, 1, 0.83f },
        { "A C E", { 3, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0 }, true, 9, 2, 0.89f },
    };

    for (const auto& c : cases)
    {
        const auto guess = htune::guessKey (c.bins);
        EXPECT_EQ (guess.found, c.found) << c.what;
        EXPECT_EQ (guess.root, c.root) << c.what;
        EXPECT_EQ (guess.scale, c.scale) << c.what;
        if (c.correlation > -1.5f)
        {
            EXPECT_NEAR (bestCorrelation (c.bins, guess), c.correlation, 0.01f) << c.what;
        }
    }
}

// The correlation is Pearson's: it ignores scaling and offset of the histogram, and a rotated
// histogram correlates at the rotated root exactly as before.
TEST (KeyDetection, CorrelationIsInvariantToScaleOffsetAndRotation)
{
    const float bins[12] = { 5, 0.5f, 2, 0, 4, 3, 0, 6, 0, 1, 0, 2 };
    float scaled[12], rotated[12];
    for (int k = 0; k < 12; ++k)
    {
        scaled[k] = 3.0f * bins[k] + 7.0f;
        // The 6 in bin 7 moves to bin 0, and root 7 likewise becomes root 0 in the comparison
        // below.
        rotated[(k + 5) % 12] = bins[k];
    }
    for (int root = 0; root < 12; ++root)
    {
        const float c = htune::correlateKeyProfile (bins, htune::majorKeyProfile, root);
        EXPECT_NEAR (htune::correlateKeyProfile (scaled, htune::majorKeyProfile, root), c, 1.0e-5f);
        EXPECT_NEAR (htune::correlateKeyProfile (rotated, htune::majorKeyProfile, (root + 5) % 12), c, 1.0e-5f);
        EXPECT_LE (std::abs (c), 1.0f);
    }
}

// Melodies sung through the engine, 250 ms a note, give the key they are written in, with about
// the correlation their note counts have.
TEST (KeyDetection, SequencesRenderedThroughTheEngine)
{
    struct Case
    {
        const char* what;
        std::vector<int> notes;
        int root, scale;
        float correlation;
    };
    auto arpeggio = [] (std::initializer_list<std::initializer_list<int>> chords) {
        std::vector<int> notes;
        for (auto chord : chords)
            notes.insert (notes.end(), chord.begin(), chord.end());
        return notes;
    };
    // The first two melodies use the same seven pitch classes, so only the counts tell them apart:
    // C comes three times in the first and A three times in the second, the other notes twice.
    const Case cases[] = {
        { "C major scale up and down", { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60 }, 0, 1, 0.86f },
        { "A natural minor scale", { 57, 59, 60, 62, 64, 65, 67, 69, 67, 65, 64, 62, 60, 59, 57 }, 9, 2, 0.82f },
        { "G I-vi-IV-V-I", arpeggio ({ { 55, 59, 62 }, { 52, 55, 59 }, { 48, 52, 55 }, { 50, 54, 57 }, { 55, 59, 62 } }), 7, 1, 0.95f },
        { "D minor i-iv-v-i", arpeggio ({ { 50, 53, 57 }, { 55, 58, 62 }, { 57, 60, 64 }, { 50, 53, 57 } }), 2, 2, 0.93f },
        { "E minor i-VI-III-VII-i", arpeggio ({ { 52, 55, 59 }, { 48, 52, 55 }, { 55, 59, 62 }, { 50, 54, 57 }, { 52, 55, 59 } }), 4, 2, 0.89f },
    };

    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        // A new engine for each melody keeps the histograms apart.
        TuneEngineTestParams p;
        p.plainCorrection();
        htune::TuneEngine engine;
        engine.prepare (rate, 512, 1);

        std::vector<float> melody;
        for (int note : c.notes)
        {
            // Sung notes: a perfectly steady synthetic tone can repeat one detected value exactly,
            // which the histogram counts once.
            const auto tone = vs::sungTone (rate, 0.25, vs::midiToHz (note), 0.0, (unsigned) note);
            melody.insert (melody.end(), tone.begin(), tone.end());
        }
        juce::AudioBuffer<float> block (1, 512);
        for (size_t start = 0; start < melody.size(); start += 512)
        {
            // The last block is shorter: fifteen notes of 12000 samples make 180000, which leaves
            // 288 after 351 full blocks. The view takes just that length, so leftovers of the
            // block before are not analysed again.
            const int count = (int) std::min<size_t> (512, melody.size() - start);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 1, count);
            std::copy_n (melody.begin() + (long) start, count, view.getWritePointer (0));
            engine.process (view, p.params);
        }

        const auto guess = engine.detectKey();
        float bins[12];
        for (int k = 0; k < 12; ++k)
            bins[k] = engine.getHistogramBin (k);

        ASSERT_TRUE (guess.found) << c.what;
        EXPECT_EQ (guess.root, c.root) << c.what;
        EXPECT_EQ (guess.scale, c.scale) << c.what;
        EXPECT_NEAR (bestCorrelation (bins, guess), c.correlation, 0.03f) << c.what;
    }
}
