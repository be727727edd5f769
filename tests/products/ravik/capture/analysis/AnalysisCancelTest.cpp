#include "DrumHits.h"
#include "MonophonicTranscription.h"

#include "AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{

using namespace ravik::capture;
using namespace analysistest;

/** Twelve seconds of a bass note every half second over clicks: every analyser finds something. */
juce::AudioBuffer<float> busyStem()
{
    const double rate = 48000.0;
    std::vector<float> x ((size_t) (12.0 * rate), 0.0f);
    for (int k = 0; k < 24; ++k)
    {
        addHarmonicTone (x, rate, 110.0 * (1 + k % 2), (int) (k * 0.5 * rate), (int) (0.4 * rate), 0.3f, 4);
        addNoise (x, (int) (k * 0.5 * rate), 400, 0.8f, (unsigned) k);
    }
    return stereo (x);
}

/** This thread's CPU time in seconds: what a run costs, whatever else a loaded machine runs
    meanwhile (wall time would count the waits too). */
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

} // namespace

// The long whole-stem analysers see a cancel between their frames: with the flag set they give
// nothing back, and at once, instead of finishing the stem.
TEST (AnalysisCancel, WholeStemAnalysersStopOnCancel)
{
    const auto audio = busyStem();
    CaptureStem stem;
    stem.name = "Drums";
    stem.audio.makeCopyOf (audio);
    stem.sampleRate = 48000.0;

    const std::atomic<bool> notCancelled { false }, cancelled { true };
    std::atomic<float> progress { 0.0f };

    struct Case
    {
        const char* name;
        std::function<size_t (const std::atomic<bool>*)> run;
    };
    const Case cases[] = {
        { "melody", [&] (const std::atomic<bool>* c) { return transcribeMonophonic (audio, 48000.0, progress, c).size(); } },
        { "drum hits", [&] (const std::atomic<bool>* c) { return detectDrumHits (stem, 0.0f, progress, c).size(); } },
        { "drum content", [&] (const std::atomic<bool>* c) { return (size_t) hasDrumContent (audio, 48000.0, c); } },
    };

    for (const auto& c : cases)
    {
        const auto t0 = threadSeconds();
        EXPECT_GT (c.run (&notCancelled), 0u) << c.name;
        const auto t1 = threadSeconds();
        EXPECT_EQ (c.run (&cancelled), 0u) << c.name;
        const auto t2 = threadSeconds();
        EXPECT_LT (t2 - t1, (t1 - t0) / 3) << c.name;   // only the stem's mono mix is made
    }
}
