#include "RepairSignals.h"
#include "SpectralDenoiser.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <string>

using namespace repair_signals;
using dovetone::SpectralDenoiser;

namespace
{

constexpr int latency = SpectralDenoiser::latencySamples;

Signal denoise (const Signal& input, float nrFraction, int channels = 1, int blockSize = 512)
{
    SpectralDenoiser denoiser;
    denoiser.prepare (channels);
    denoiser.setReduction (nrFraction);
    return runBlocks (input, channels, blockSize, [&] (auto& block) { denoiser.process (block); });
}

/** Fourth-order Butterworth high-pass at 150 Hz: what lies above the hum region. */
Signal above150Hz (const Signal& x)
{
    juce::dsp::IIR::Filter<float> a (juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 150.0f, 0.5412f));
    juce::dsp::IIR::Filter<float> b (juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 150.0f, 1.3066f));
    Signal y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = b.processSample (a.processSample (x[i]));
    return y;
}

/** Energy of x inside the gaps that start after fromSample, each trimmed at both ends so the
    fades of the neighbouring syllables and the gain recovery stay out. */
double gapEnergy (const Signal& x, const SpeechLike& speech, int fromSample)
{
    const int head = static_cast<int> (0.03 * rate), tail = static_cast<int> (0.01 * rate);
    double e = 0.0;
    for (const auto& g : speech.gaps)
        if (g.start >= fromSample && g.end - g.start > head + tail)
            e += energy (x, g.start + head, g.end - tail);
    return e;
}

enum class Colour
{
    white,
    pink
};

struct NoisyTake
{
    Signal clean, noise, input;
};

/** The shared speech plus noise of the given colour, the SNR taken against the level of the voice
    while it sounds (its syllables). */
NoisyTake noisyTake (Colour colour, double snrDb)
{
    const auto& speech = sharedSpeech();
    const int n = static_cast<int> (speech.clean.size());
    double syllableEnergy = 0.0;
    int syllableSamples = 0;
    for (const auto& syl : speech.syllables)
    {
        syllableEnergy += energy (speech.clean, syl.start, syl.end);
        syllableSamples += syl.end - syl.start;
    }
    const double noiseRms = std::sqrt (syllableEnergy / syllableSamples) / std::pow (10.0, snrDb / 20.0);
    NoisyTake t;
    t.clean = speech.clean;
    t.noise = colour == Colour::white ? whiteNoise (n, noiseRms, 11u) : pinkNoise (n, noiseRms, 12u);
    t.input = sum (t.clean, t.noise);
    return t;
}

/** How the processed take compares with the input: the noise drop in the gaps above 150 Hz and
    the SNR against the clean reference, both after 4 s, with the output aligned by delay. */
struct Outcome
{
    double gapReductionDb;
    double snrInDb;
    double snrOutDb;
};

Outcome judge (const NoisyTake& take, const Signal& output, int delay)
{
    const auto& speech = sharedSpeech();
    const int from = static_cast<int> (4.0 * rate);
    const int n = static_cast<int> (take.clean.size()) - 4096;   // the end of a sox run is missing

    Signal aligned (take.clean.size(), 0.0f);
    for (int i = 0; i + delay < n; ++i)
        aligned[static_cast<size_t> (i)] = output[static_cast<size_t> (i + delay)];
    const int end = n - delay;

    Signal inError (take.clean.size()), outError (take.clean.size());
    for (size_t i = 0; i < take.clean.size(); ++i)
    {
        inError[i] = take.input[i] - take.clean[i];
        outError[i] = aligned[i] - take.clean[i];
    }

    const double inGap = gapEnergy (above150Hz (take.input), speech, from);
    const double outGap = gapEnergy (above150Hz (aligned), speech, from);
    const double clean = energy (take.clean, from, end);

    return { decibels (inGap / outGap),
             decibels (clean / energy (inError, from, end)),
             decibels (clean / energy (outError, from, end)) };
}

const char* colourName (Colour c) { return c == Colour::white ? "white" : "pink"; }

} // namespace

TEST (SpectralDenoiser, AtAmountZeroTheOutputIsTheInputDelayedByOneFrame)
{
    const int n = 20000;
    const Signal left = sum (whiteNoise (n, 0.1, 3u), sine (n, 440.0, 0.3));
    const Signal right = sum (whiteNoise (n, 0.05, 4u), sine (n, 3000.0, 0.4, 1.0));

    // Mono and stereo (the two channels differ, so neither can leak into the other), in odd
    // block sizes that put the hop boundaries everywhere inside the blocks.
    for (int channels : { 1, 2 })
        for (int blockSize : { 1, 100, 257, 2048 })
        {
            SpectralDenoiser denoiser;
            denoiser.prepare (channels);
            denoiser.setReduction (0.0f);
            juce::AudioBuffer<float> buffer (channels, n);
            buffer.copyFrom (0, 0, left.data(), n);
            if (channels == 2)
                buffer.copyFrom (1, 0, right.data(), n);
            for (int start = 0; start < n; start += blockSize)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, std::min (blockSize, n - start));
                denoiser.process (view);
            }

            for (int ch = 0; ch < channels; ++ch)
            {
                const Signal& in = ch == 0 ? left : right;
                const float* out = buffer.getReadPointer (ch);
                // Silence first (below -120 dB: the transforms' rounding is all there is).
                for (int i = 0; i < latency; ++i)
                    ASSERT_LT (std::abs (out[i]), 1.0e-6f) << i;

                double worst = 0.0;
                for (int i = latency; i < n; ++i)
                    worst = std::max (worst, static_cast<double> (std::abs (out[i] - in[static_cast<size_t> (i - latency)])));
                EXPECT_LT (worst, 2.0e-6) << channels << " channels, block size " << blockSize << ", channel " << ch;
            }
        }
}

TEST (SpectralDenoiser, StereoWithEqualChannelsMatchesMono)
{
    // Stereo hops share one transform between the channels; with both channels equal the gains
    // are those of the mono path, so the outputs must agree to rounding.
    const auto take = noisyTake (Colour::white, 0.0);
    const Signal mono = denoise (take.input, 1.0f, 1);
    const Signal stereo = denoise (take.input, 1.0f, 2);
    double worst = 0.0;
    for (size_t i = 0; i < mono.size(); ++i)
        worst = std::max (worst, static_cast<double> (std::abs (mono[i] - stereo[i])));
    EXPECT_LT (worst, 1.0e-5);
}

TEST (SpectralDenoiser, AChannelBackFromAMonoStretchReplaysNothingOld)
{
    SpectralDenoiser denoiser;
    denoiser.prepare (2);
    denoiser.setReduction (0.0f);
    juce::AudioBuffer<float> stereo (2, 4096), mono (1, 2048);

    // Loud stereo, a mono stretch, then stereo silence: the second channel must stay silent.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            stereo.setSample (ch, i, 0.5f);
    denoiser.process (stereo);
    mono.clear();
    denoiser.process (mono);
    stereo.clear();
    denoiser.process (stereo);

    EXPECT_LT (stereo.getMagnitude (1, 0, 4096), 1.0e-6f);
}

TEST (SpectralDenoiser, NoiseFloorFollowsTheNoiseLevelOneToOne)
{
    // Quieter noise first, then 10 dB louder: the estimate must rise the full 10 dB (it rises
    // slowly by design, hence 12 s per level) and then fall back when the level drops again.
    const int segment = static_cast<int> (12.0 * rate);
    const Signal quiet = whiteNoise (segment, 0.01 / std::sqrt (10.0), 21u);
    const Signal loud = whiteNoise (segment, 0.01, 22u);

    SpectralDenoiser denoiser;
    denoiser.prepare (1);
    denoiser.setReduction (0.5f);

    const auto settle = [&] (const Signal& x) {
        double sumDb = 0.0;
        int reads = 0;
        const int lastSecond = segment - static_cast<int> (rate);
        int pos = 0;
        runBlocks (x, 1, 512, [&] (auto& block) {
            denoiser.process (block);
            pos += block.getNumSamples();
            if (pos > lastSecond)
            {
                sumDb += denoiser.getNoiseFloorDb();
                ++reads;
            }
        });
        return sumDb / reads;
    };

    const double quietDb = settle (quiet);
    const double loudDb = settle (loud);
    const double quietAgainDb = settle (quiet);

    EXPECT_NEAR (loudDb - quietDb, 10.0, 0.5);
    EXPECT_NEAR (loudDb - quietAgainDb, 10.0, 0.5);
    // -40 dBFS white noise: the estimate sits low in the bins' magnitude distribution.
    EXPECT_NEAR (loudDb, -75.0, 2.0);
}

TEST (SpectralDenoiser, SteadySineDoesNotRaiseTheEstimate)
{
    SpectralDenoiser denoiser;
    denoiser.prepare (1);
    denoiser.setReduction (1.0f);
    const Signal tone = sine (static_cast<int> (3.0 * rate), 1000.0, 0.5);
    const Signal out = runBlocks (tone, 1, 512, [&] (auto& block) { denoiser.process (block); });

    EXPECT_EQ (denoiser.getNoiseFloorDb(), -100.0f);
    // Nothing learned, so the tone passes at full level.
    EXPECT_NEAR (rms (out, static_cast<int> (2.0 * rate), static_cast<int> (3.0 * rate)), 0.5 / std::sqrt (2.0), 0.005);
}

TEST (SpectralDenoiser, ReductionSetsOverSubtractionAndGainFloor)
{
    SpectralDenoiser denoiser;
    denoiser.prepare (2);
    denoiser.setReduction (1.0f);
    EXPECT_FLOAT_EQ (denoiser.getOverSubtraction(), 2.2f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (denoiser.getFloorGain()), -24.0f, 1.0e-4f);

    // Loud noise against an estimate that starts from nothing: after a while of noise alone,
    // no bin is below the floor.
    runBlocks (whiteNoise (static_cast<int> (6.0 * rate), 0.1, 5u), 2, 512, [&] (auto& block) { denoiser.process (block); });
    float lowest = 1.0f;
    for (int k = 0; k < SpectralDenoiser::numBins; ++k)
        lowest = std::min (lowest, denoiser.getAppliedGain (k));
    EXPECT_GE (lowest, denoiser.getFloorGain() - 1.0e-6f);
    EXPECT_LT (lowest, 0.2f);
}

struct GapCase
{
    Colour colour;
    float nr;
    double leastReductionDb;
};

class SpectralDenoiserGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P (SpectralDenoiserGaps, NoiseBetweenSyllablesFalls)
{
    const auto c = GetParam();
    const auto take = noisyTake (c.colour, 10.0);
    const Outcome o = judge (take, denoise (take.input, c.nr), latency);
    std::printf ("[ denoiser ] %s noise, 10 dB SNR, nr %.0f %%: gaps -%.1f dB, SNR %.1f -> %.1f dB\n",
                 colourName (c.colour), 100.0 * c.nr, o.gapReductionDb, o.snrInDb, o.snrOutDb);
    EXPECT_GE (o.gapReductionDb, c.leastReductionDb);
}

INSTANTIATE_TEST_SUITE_P (NoiseColours, SpectralDenoiserGaps,
                          ::testing::Values (GapCase { Colour::white, 0.5f, 10.0 }, GapCase { Colour::white, 1.0f, 18.0 },
                                             GapCase { Colour::pink, 0.5f, 10.0 }, GapCase { Colour::pink, 1.0f, 18.0 }),
                          [] (const auto& info) {
                              return std::string (colourName (info.param.colour)) + "_nr"
                                   + std::to_string (static_cast<int> (100.0f * info.param.nr));
                          });

class SpectralDenoiserSnr : public ::testing::TestWithParam<Colour> {};

TEST_P (SpectralDenoiserSnr, NoisyTakeGetsCleaner)
{
    const Colour colour = GetParam();
    const auto take = noisyTake (colour, 0.0);
    const Outcome o = judge (take, denoise (take.input, 0.5f), latency);
    std::printf ("[ denoiser ] %s noise, 0 dB SNR, nr 50 %%: SNR %.1f -> %.1f dB (%+.1f), gaps -%.1f dB\n",
                 colourName (colour), o.snrInDb, o.snrOutDb, o.snrOutDb - o.snrInDb, o.gapReductionDb);
    EXPECT_GE (o.snrOutDb - o.snrInDb, 3.0);

    // At 10 dB the strong over-subtraction also takes weak harmonics: reported, not asserted.
    const auto cleaner = noisyTake (colour, 10.0);
    const Outcome p = judge (cleaner, denoise (cleaner.input, 0.5f), latency);
    std::printf ("[ denoiser ] %s noise, 10 dB SNR, nr 50 %%: SNR %.1f -> %.1f dB (%+.1f)\n",
                 colourName (colour), p.snrInDb, p.snrOutDb, p.snrOutDb - p.snrInDb);
}

INSTANTIATE_TEST_SUITE_P (NoiseColours, SpectralDenoiserSnr, ::testing::Values (Colour::white, Colour::pink),
                          [] (const auto& info) { return std::string (colourName (info.param)); });

namespace
{

bool writeRaw (const juce::File& file, const Signal& x)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (x.data(), x.size() * sizeof (float));
}

Signal readRaw (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    const auto* samples = static_cast<const float*> (data.getData());
    return Signal (samples, samples + data.getSize() / sizeof (float));
}

/** Runs sox with fixed arguments (no shell); true when it exited with 0. */
bool runSox (const juce::StringArray& args)
{
    juce::ChildProcess sox;
    if (! sox.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto output = sox.readAllProcessOutput();
    if (! sox.waitForProcessToFinish (60000) || sox.getExitCode() != 0)
    {
        std::printf ("sox failed: %s\n", output.toRawUTF8());
        return false;
    }
    return true;
}

juce::File findSox()
{
    for (const char* dir : { "/usr/bin", "/usr/local/bin", "/bin" })
    {
        const juce::File candidate (juce::String (dir) + "/sox");
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

} // namespace

// The same takes through sox's profile-based noise reduction: a reference beside our figures.
// sox is given the noise-only lead-in as its profile and has no gain floor, so it is expected to
// reduce more; nothing of ours is asserted against it.
TEST (SpectralDenoiser, SideBySideWithSoxNoiseReduction)
{
    const juce::File sox = findSox();
    if (! sox.existsAsFile())
        GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh installs it); no reference run";

    const juce::TemporaryFile inputFile (".f32"), profileFile (".prof"), outputFile (".f32");
    const juce::StringArray rawFormat { "-t", "f32", "-r", "48000", "-c", "1" };

    for (Colour colour : { Colour::white, Colour::pink })
        for (double snrDb : { 10.0, 0.0 })
        {
            const auto take = noisyTake (colour, snrDb);
            ASSERT_TRUE (writeRaw (inputFile.getFile(), take.input));

            juce::StringArray profile { sox.getFullPathName() };
            profile.addArray (rawFormat);
            profile.addArray ({ inputFile.getFile().getFullPathName(), "-n", "trim", "0", "1", "noiseprof",
                                profileFile.getFile().getFullPathName() });
            juce::StringArray reduce { sox.getFullPathName() };
            reduce.addArray (rawFormat);
            reduce.add (inputFile.getFile().getFullPathName());
            reduce.addArray (rawFormat);
            reduce.addArray ({ outputFile.getFile().getFullPathName(), "noisered", profileFile.getFile().getFullPathName(), "0.21" });
            ASSERT_TRUE (runSox (profile));
            ASSERT_TRUE (runSox (reduce));

            // sox keeps the timing but leaves off the last partial window.
            Signal soxOut = readRaw (outputFile.getFile());
            ASSERT_GT (soxOut.size(), take.input.size() - 4096);
            soxOut.resize (take.input.size(), 0.0f);

            const Outcome ours = judge (take, denoise (take.input, 0.5f), latency);
            const Outcome theirs = judge (take, soxOut, 0);
            std::printf ("[ reference ] %s noise, %.0f dB SNR: denoiser nr 50 %% gaps -%.1f dB, SNR %+.1f dB | "
                         "sox noisered 0.21 gaps -%.1f dB, SNR %+.1f dB\n",
                         colourName (colour), snrDb, ours.gapReductionDb, ours.snrOutDb - ours.snrInDb,
                         theirs.gapReductionDb, theirs.snrOutDb - theirs.snrInDb);
            EXPECT_GT (theirs.gapReductionDb, 3.0) << "the reference run did not reduce anything";
        }
}
