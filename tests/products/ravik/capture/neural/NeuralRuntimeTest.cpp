/*
 * Runs the capture engine through real inference on tiny generated models whose effect is known, a
 * gain or a copy of the input, so that results can be predicted from the song. The fixture writes
 * a model where the manager looks for it and waits until it is ready, then hands the engine a
 * song. A separation or capture call leaves stems and progress messages to compare. The song, the
 * stems and the model rows are touched under their owner's lock. A test gets its own folder,
 * manager and engine, and the engine must go before the manager it refers to.
 */
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "ModelManager.h"
#include "OnnxRuntimeProbe.h"
#include "TinyOnnxModels.h"

#include "../../RavikTestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::ModelManager;
namespace rc = ravik::capture;
namespace onnx = ravik_test::onnx;

// The order sets the gains: installSeparators gives entry j the gain j + 1, so "sep-other" gets 4
// and the largest share of the mix.
const char* const separatorIds[] { "sep-vocals", "sep-drums", "sep-bass", "sep-other" };

/** Deterministic broadband stereo audio: a few partials and a little noise per channel. */
juce::AudioBuffer<float> testSong (int samples, double rate)
{
    juce::AudioBuffer<float> b (2, samples);
    // The fixed seed makes the noise the same on each run. Both channels draw from the one
    // generator in turn, so their noise differs while their tones differ just in level.
    juce::Random random (7);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const double tone = 0.3 * std::sin (2 * juce::MathConstants<double>::pi * 220.0 * t)
                            + 0.1 * std::sin (2 * juce::MathConstants<double>::pi * 1330.0 * t);
        b.setSample (0, i, (float) (tone + 0.05 * (random.nextFloat() - 0.5f)));
        b.setSample (1, i, (float) (0.8 * tone + 0.05 * (random.nextFloat() - 0.5f)));
    }
    return b;
}

class NeuralPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, but TearDown still runs and
        // must cope with null pointers.
        ASSERT_TRUE (rc::OnnxRuntimeProbe()) << "the inference library should sit beside this binary";
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-neural-" + juce::Uuid().toString());
        ASSERT_TRUE (root.getChildFile ("Models").createDirectory());
        ModelManager::Options o;
        o.modelsFolder = root.getChildFile ("Models");
        o.legacyFolder = root.getChildFile ("Legacy");
        // The manager comes first because the engine is built on a reference to it.
        manager = std::make_unique<ModelManager> (o);
        engine = std::make_unique<CaptureEngine> (*manager);
        engine->setStatusObserver ([this] (const juce::String& t, float p)
                                   {
                                       seen.emplace_back (t, p);
                                       // The empty check is needed because every string starts
                                       // with the empty one, which would cancel at the first
                                       // message. The flag is set from inside the status call, so
                                       // a cancel lands at a known step rather than at a moment
                                       // that depends on timing.
                                       if (cancelAt.isNotEmpty() && t.startsWith (cancelAt))
                                           engine->cancelRequested.store (true);
                                   });
    }

    void TearDown() override
    {
        // The engine goes first: it refers to the manager, and its observer writes to seen and
        // cancelAt. Those two are declared after it, so plain member destruction would end them
        // before the engine. The folder goes last, once neither object can be using the files.
        engine.reset();
        manager.reset();
        root.deleteRecursively();
    }

    /** Writes the model as the row's file, padded to the row's smallest size, and lets the
        manager check it. */
    void install (const juce::String& id, const std::string& model)
    {
        // The minimum stays 0 if no row has this id. The lock is held just for the lookup, so that
        // this thread does not keep it while it waits for the background check.
        int64_t minimum = 0;
        {
            const juce::ScopedLock sl (manager->lock);
            for (const auto& m : manager->models)
                if (m.id == id)
                    minimum = m.minBytes;
        }
        // An ASSERT leaves this helper but not the test that called it, so a failed install is
        // reported and the test carries on.
        ASSERT_TRUE (onnx::writeModel (manager->modelPath (id), model, minimum));
        manager->refresh();
        ASSERT_TRUE (manager->waitForBackgroundWork (60000));
        ASSERT_TRUE (manager->isReady (id)) << id;
    }

    void installSeparators (const onnx::Shape& shape, int count = 4)
    {
        // The same shape serves as input and output. A count of 3 leaves out "sep-other".
        for (int j = 0; j < count; ++j)
            install (separatorIds[j], onnx::gainSeparatorModel (shape, shape, (float) (j + 1)));
    }

    void setSong (const juce::AudioBuffer<float>& audio, double rate)
    {
        // Clearing the stems with the song keeps a later check from passing on stems of an earlier
        // run.
        const juce::ScopedLock sl (engine->lock);
        engine->song.makeCopyOf (audio);
        engine->songRate = rate;
        engine->stems.clear();
    }

    std::vector<rc::CaptureStem> stems() const
    {
        // Returns a copy, so the caller can compare samples without holding the lock.
        const juce::ScopedLock sl (engine->lock);
        return engine->stems;
    }

    juce::File root;
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<CaptureEngine> engine;
    std::vector<std::pair<juce::String, float>> seen;
    juce::String cancelAt;
};

TEST_F (NeuralPaths, SpectralSeparationMasksTheMixInBothLayouts)
{
    struct Layout
    {
        onnx::Shape shape;
        int hop;
    };
    // The hop is a quarter of the transform: 2049 bins belong to 4096 points and a hop of 1024,
    // 513 bins to 1024 points and a hop of 256.
    const Layout layouts[] { { { -1, 1, 2, 2049 }, 1024 }, { { 1, 2, 513, -1 }, 256 } };
    const double rate = 48000.0;
    const auto song = testSong (100000, rate);
    // With gains 1, 2, 3 and 4 the squares add up to 30, so the stems should get 1, 4, 9 and 16
    // thirtieths of the mix.
    const float share[] { 1.0f / 30.0f, 4.0f / 30.0f, 9.0f / 30.0f, 16.0f / 30.0f };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.hop);
        // The second round writes over the first round's models under the same ids, so it also
        // shows that the engine takes up a replaced file.
        installSeparators (layout.shape);
        setSong (song, rate);
        seen.clear();
        ASSERT_TRUE (engine->separateNeural());

        const auto made = stems();
        ASSERT_EQ (made.size(), 4u);
        EXPECT_EQ (engine->stemNames(), (std::vector<juce::String> { "Vocals (neural)", "Drums (neural)", "Bass (neural)", "Other (neural)" }));
        EXPECT_EQ (seen.front().first, "Separating Vocals...");
        EXPECT_FLOAT_EQ (seen.front().second, 0.15f);
        EXPECT_EQ (seen.back().first, "Mixing the instruments...");

        // Away from the edge frames each stem is g^2 / sum g^2 of the four together, and the four
        // add up to the mix (up to the linear round trip through 44100 Hz).
        const int from = 6 * layout.hop * 4, to = song.getNumSamples() - 6 * layout.hop * 4;
        double sumError = 0.0, mixEnergy = 0.0;
        std::vector<double> shareError (4, 0.0), shareReference (4, 0.0);

        for (int c = 0; c < 2; ++c)
            for (int i = from; i < to; ++i)
            {
                double sum = 0.0;
                for (const auto& s : made)
                    sum += s.audio.getSample (c, i);
                for (size_t j = 0; j < 4; ++j)
                {
                    // Each stem is held against its share of the four stems' sum, not of the song.
                    // The round trip through 44100 Hz changes the stems alike, so it cancels out
                    // and the bound can be as tight as 1e-8. The sum against the song carries the
                    // resampling error and gets 5e-3.
                    shareError[j] += std::pow (made[j].audio.getSample (c, i) - share[j] * sum, 2.0);
                    shareReference[j] += std::pow (share[j] * sum, 2.0);
                }
                sumError += std::pow (sum - song.getSample (c, i), 2.0);
                mixEnergy += std::pow (song.getSample (c, i), 2.0);
            }

        for (size_t j = 0; j < 4; ++j)
        {
            EXPECT_EQ (made[j].sampleRate, rate);
            EXPECT_EQ (made[j].audio.getNumSamples(), song.getNumSamples());
            EXPECT_LT (shareError[j] / shareReference[j], 1e-8) << j;
        }
        EXPECT_LT (sumError / mixEnergy, 5e-3);
    }
}

TEST_F (NeuralPaths, SpectralSeparationAtTheWorkingRateIsExact)
{
    installSeparators ({ 1, 2, 513, -1 });
    const auto song = testSong (60000, 44100.0);
    setSong (song, 44100.0);
    ASSERT_TRUE (engine->separateNeural());
    const auto made = stems();
    ASSERT_EQ (made.size(), 4u);

    double error = 0.0, reference = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 8192; i < song.getNumSamples() - 8192; ++i)
        {
            // At 44100 Hz nothing is resampled, so the stem can be compared with the song itself.
            // Stem 3 has gain 4, so its share is 16 / 30.
            const double want = 16.0 / 30.0 * song.getSample (c, i);
            error += std::pow (made[3].audio.getSample (c, i) - want, 2.0);
            reference += want * want;
        }
    EXPECT_LT (error / reference, 1e-8);
}

TEST_F (NeuralPaths, FallbacksWhenSeparatorsAreMissingOrDisagree)
{
    const double rate = 44100.0;
    const auto song = testSong (30000, rate);

    // Three of four: the six-stem path decides, and without its model nothing is separated, so
    // the register split runs.
    installSeparators ({ 1, 2, 513, -1 }, 3);
    setSong (song, rate);
    engine->findInstruments();
    EXPECT_EQ (engine->stemNames(), (std::vector<juce::String> { "FULL MIX", "Bass register", "Mid register", "High register", "Drums" }));

    install ("demucs6", onnx::gainDemucsModel ({ "sources" }, { { 1, 2, 3, 4, 5, 6 } }));
    setSong (song, rate);
    engine->findInstruments();
    // FULL MIX and the six stems.
    EXPECT_EQ (engine->stemNames().size(), 7u);
    EXPECT_EQ (engine->stemNames()[1], "Drums (neural)");

    // Four models on two layouts: no separation and no six-stem attempt either.
    install ("sep-other", onnx::gainSeparatorModel ({ -1, 1, 2, 2049 }, { -1, 1, 2, 2049 }, 4.0f));
    setSong (song, rate);
    // "demucs6" is still installed and worked a moment ago, so the register split that follows
    // shows that mismatched separators rule out the six-stem path as well.
    EXPECT_FALSE (engine->separateNeural());
    engine->findInstruments();
    EXPECT_EQ (engine->stemNames()[1], "Bass register");
}

TEST_F (NeuralPaths, SixStemSeparationCrossFadesSegments)
{
    install ("demucs6", onnx::gainDemucsModel ({ "sources" }, { { 1, 2, 3, 4, 5, 6 } }));

    // 300000 samples run past the second segment's start at 257985, so two segments are run and
    // cross-faded.
    const auto song = testSong (300000, 44100.0);
    setSong (song, 44100.0);
    seen.clear();
    ASSERT_TRUE (engine->separateDemucs());
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].first, "Separating instruments...");
    // One message for each segment: the figure starts at 0.15 and spreads 0.55 over the run, so
    // the second of two stands at 0.425.
    EXPECT_FLOAT_EQ (seen[1].second, 0.55f / 2.0f + 0.15f);

    const auto made = stems();
    ASSERT_EQ (made.size(), 6u);
    EXPECT_EQ (made[3].name, "Vocals");
    for (size_t s = 0; s < 6; ++s)
    {
        // The ramp is 0 at the first sample, so no segment gives it any weight and it stays
        // silent. From sample 1 on the output is at full gain even inside the opening fade, which
        // needs the sum divided by the weights. That is why the comparison below starts at 1.
        EXPECT_EQ (made[s].audio.getSample (0, 0), 0.0f);
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 1; i < song.getNumSamples(); i += 7)
                worst = std::max (worst, (double) std::abs (made[s].audio.getSample (c, i) - (float) (s + 1) * song.getSample (c, i)));
        EXPECT_LT (worst, 1e-4) << s;
    }

    // A 22050 Hz song comes back at its own rate and length.
    const auto low = testSong (50001, 22050.0);
    setSong (low, 22050.0);
    ASSERT_TRUE (engine->separateDemucs());
    EXPECT_EQ (stems()[0].sampleRate, 22050.0);
    EXPECT_EQ (stems()[0].audio.getNumSamples(), 50001);
}

TEST_F (NeuralPaths, SixStemOutputNamedStemsIsTheOneUsed)
{
    // Two equal outputs fail the import check (it wants one), so the row is forced Ready.
    onnx::writeModel (manager->modelPath ("demucs6"), onnx::gainDemucsModel ({ "stems", "zeta" }, { { 1, 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0, 0 } }));
    {
        // install is not used, because its refresh would run the check that this model fails.
        const juce::ScopedLock sl (manager->lock);
        for (auto& m : manager->models)
            if (m.id == "demucs6")
                m.status = rc::ModelStatus::Ready;
    }
    const auto song = testSong (50000, 44100.0);
    setSong (song, 44100.0);
    ASSERT_TRUE (engine->separateDemucs());
    // "stems" has gain 1 and "zeta" gain 0. Going by size alone would take the later "zeta" and
    // give silence.
    EXPECT_NEAR (stems()[0].audio.getSample (0, 20000), song.getSample (0, 20000), 1e-5f);
}

/** Audio at 22050 Hz that the pass-through model turns into chosen activations: the note value of
    frame k, pitch p is input sample k x 88 + p of its window, the onset value the one frames x 88
    further on. The window starts with 3840 samples of lead-in, so audio index = input - 3840. */
struct CraftedActivations
{
    int frames;
    juce::AudioBuffer<float> audio { 2, 30000 };

    explicit CraftedActivations (int f) : frames (f) { audio.clear(); }

    void set (int input, float value)
    {
        // The input index must lie between 3840 and 33839 to fall inside the audio. At pitch 40
        // the first frame that can be set is 44, since 44 x 88 + 40 = 3912. Equal values in both
        // channels survive an average to mono.
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, input - 3840, value);
    }

    void hold (int pitch, int from, int count, float note, float onset)
    {
        // Onsets sit after the whole block of note values. With 172 frames, frame 50 at pitch 40
        // has its note value at input 4440 and its onset at 15136 + 4440 = 19576.
        set (frames * 88 + from * 88 + pitch, onset);
        for (int k = from; k < from + count; ++k)
            set (k * 88 + pitch, note);
    }
};

TEST_F (NeuralPaths, NoteTranscriberWindowsTimesAndFallbacks)
{
    struct Case
    {
        const char* what;
        onnx::Shape input;
        int frames;
        double window;   // W as the transcriber should find it; 0: no notes expected
    };
    // The last case must be one that yields no notes: its model stays installed for the fallback
    // check after the loop.
    const Case cases[] {
        { "fixed window", { 1, 43844, 1 }, 172, 43844 },
        { "dynamic window", { 1, -1, 1 }, 172, 43844 },
        { "short window", { 1, 22050, 1 }, 100, 22050 },
        { "window without a hop", { 1, 5000, 1 }, 20, 0 },
        { "no frames", { 1, 43844, 1 }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        install ("basicpitch", onnx::passThroughNoteModel (c.input, c.frames, "note_frames", "onsets", "note_contour"));

        // The audio is already at 22050 Hz, so no resampling smears the single samples that carry
        // the values. The notes at frames 50 and 70 clear the lead-in and the 15 edge frames for
        // both 172 and 100 frames.
        CraftedActivations crafted (std::max (c.frames, 1));
        if (c.frames >= 100)
        {
            crafted.hold (40, 50, 10, 0.8f, 0.9f);   // a note of ten frames
            crafted.hold (50, 70, 3, 0.8f, 0.9f);    // too short to count
        }
        const auto notes = engine->runBasicPitch (crafted.audio, 22050.0);

        if (c.window == 0)
        {
            EXPECT_TRUE (notes.empty());
            continue;
        }

        ASSERT_EQ (notes.size(), 1u);
        // The expected times follow from samples per frame. For 43844 / 172 = 254.9, frame 50
        // starts at (12745.3 - 3840) / 22050, about 0.404 s.
        const double h = c.window / c.frames;
        EXPECT_EQ (notes[0].note, 21 + 40);
        EXPECT_NEAR (notes[0].start, (50 * h - 3840) / 22050.0, 1e-9);
        EXPECT_NEAR (notes[0].length, 10 * h / 22050.0, 1e-9);
        EXPECT_NEAR (notes[0].velocity, 0.8f, 1e-6f);
    }

    // With a model that yields nothing, the monophonic transcriber takes over.
    rc::CaptureStem stem;
    stem.name = "Bass";
    stem.sampleRate = 22050.0;
    stem.audio = testSong (22050, 22050.0);
    EXPECT_FALSE (engine->transcribePitched (stem).empty());
}

TEST_F (NeuralPaths, CaptureWithEveryModelAndCancelDuringSeparation)
{
    installSeparators ({ 1, 2, 513, -1 });
    install ("demucs6", onnx::gainDemucsModel ({ "sources" }, { { 1, 1, 1, 1, 1, 1 } }));
    install ("basicpitch", onnx::passThroughNoteModel ({ 1, 43844, 1 }, 172, "note", "onset"));

    const auto song = capturetest::makeKnownSong (6.0);
    const auto file = root.getChildFile ("song.wav");
    ASSERT_TRUE (capturetest::renderSongToWav (*song, 6.0, file));

    engine->captureSong (file.getFullPathName());
    // "demucs6" is ready too, but the four separators are complete and take precedence.
    EXPECT_EQ (engine->stemNames(),
               (std::vector<juce::String> { "FULL MIX", "Vocals (neural)", "Drums (neural)", "Bass (neural)", "Other (neural)" }));
    EXPECT_EQ (seen[1].first, "Finding instruments...");
    EXPECT_FLOAT_EQ (seen[1].second, 0.15f);
    const bool listened = std::any_of (seen.begin(), seen.end(), [] (const auto& r) { return r.first == "Listening for notes in Bass..."; });
    EXPECT_TRUE (listened);
    // This refers into seen and dies with the clear further down.
    const auto& last = seen.back().first;
    EXPECT_TRUE (last.contains (" ready: ") || last == "Couldn't find playable notes. Try another song or a clearer mix.") << last;
    EXPECT_EQ (engine->progress.load(), 1.0f);
    // After a neural separation's own steps too, the figure never goes backwards.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i].second, seen[i - 1].second) << seen[i].first;

    // Cancelled at a separator run: nothing separated, no register split, the mix stays.
    seen.clear();
    // The first separator's message triggers the cancel, when the mix is already stored but no
    // stem is.
    cancelAt = "Separating Vocals...";
    engine->captureSong (file.getFullPathName());
    EXPECT_EQ (seen.back().first, "Capture cancelled.");
    EXPECT_EQ (engine->progress.load(), 0.0f);
    EXPECT_EQ (engine->stemNames(), std::vector<juce::String> { "FULL MIX" });

    // Destroying the engine while a separation or a transcription runs returns once it stopped.
    cancelAt = {};
    for (int delayMs : { 5, 60 })
    {
        SCOPED_TRACE (delayMs);
        auto local = std::make_unique<CaptureEngine> (*manager);
        // The job holds a bare pointer to the engine, so the destructor has to wait for it to end.
        // There is nothing to compare: a hang or a crash is the failure. The two delays catch the
        // capture at different points.
        local->runJob ([e = local.get(), path = file.getFullPathName()] { e->captureSong (path); });
        std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
        local.reset();
    }
}

} // namespace
