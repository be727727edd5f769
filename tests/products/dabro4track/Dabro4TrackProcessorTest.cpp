/*
 * Pins down what a host and the preset browser can observe of the processor: parameter list,
 * layouts, presets, tempo and sidechain behaviour, bypass, latency reports and tail. Most audio
 * tests build a processor, set layout, parameters and play head, prepare it, and only then read
 * the latency and feed blocks in place. Expected levels come from a small formula for the tempo
 * envelope, compared with the output one latency later. Some tests reach into the public engine
 * member to read its state or to seed its random generators. Play heads are local objects, so they
 * are detached before they go out of scope.
 */
#include "AllocationCounter.h"
#include "ApplyPreset.h"
#include "Dabro4TrackProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{

// Chosen sizes depend on this: a 1 kHz tone has exactly 48 samples per period, and a beat at 120
// BPM has 24000.
constexpr double rate = 48000.0;

// Takes the value in the parameter's own units and normalises it, as a host would send it. The
// assertion leaves only this helper, so a wrong id marks the test as failed but does not stop it.
void setParameter (Dabro4TrackProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (id));
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float rawValue (Dabro4TrackProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// Every amount at 0 and "hit" off, so only the fixed part of the chain runs.
void silenceEveryStage (Dabro4TrackProcessor& processor)
{
    // Needed because a new processor starts on a preset with "knock" at 70 and other stages
    // active. A test that wants one stage calls this first and raises its own amount afterwards.
    for (const auto* id : { "knock", "bounce", "dirt", "space", "weight", "width", "clip", "sdrive", "e808tune", "feel" })
        setParameter (processor, id, 0.0f);
    setParameter (processor, "hit", 0.0f);
}

// Reports a tempo but no beat position, so the beat phase cannot come from the host here. An empty
// bpm gives a position without a tempo, which differs from having no play head at all.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

// The output takes the main input's width. A disabled sidechain set keeps the second bus in the
// layout with zero channels.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& main, const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return layout;
}

// ---------------------------------------------------------------------------------------------
// Identity

TEST (Dabro4TrackIdentity, ParametersInHostOrderWithRangesAndDefaults)
{
    struct Expected { const char* id; const char* name; float low, high, defaultValue; };
    const Expected expected[] {
        { "inGain", "Input", -24, 24, 0 },      { "outGain", "Output", -24, 24, 0 },
        { "knock", "Knock", 0, 100, 35 },       { "bounce", "Bounce", 0, 100, 18 },
        { "dirt", "Dirt", 0, 100, 12 },         { "space", "Space", 0, 100, 15 },
        { "weight", "808", 0, 100, 30 },        { "width", "Width", 0, 100, 25 },
        { "clip", "Clip", 0, 100, 25 },         { "sdrive", "Drive", 0, 100, 0 },
        { "e808tune", "808 Tune", -12, 12, 0 }, { "hit", "Make It Hit", 0, 1, 0 },
        { "satchar", "Saturation", 0, 2, 0 },   { "feel", "Feel", 0, 100, 0 },
        { "sync", "Delay Sync", 0, 8, 3 },      { "bypass", "Bypass (A/B)", 0, 1, 0 },
        { "match", "Loudness Match", 0, 1, 0 }, { "monitor", "Monitor", 0, 3, 0 },
        { "simple", "Simple View", 0, 1, 1 },   { "hq", "HQ", 0, 1, 1 },
        { "subsolo", "Sub Solo", 0, 1, 0 },
    };
    Dabro4TrackProcessor processor;
    const auto& list = processor.getParameters();
    // An assertion and not an expectation, because the loop indexes the 21 expected rows by the
    // processor's own count.
    ASSERT_EQ (list.size(), 21);
    for (int i = 0; i < list.size(); ++i)
    {
        const auto& e = expected[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (e.id);
        EXPECT_EQ (parameter->getParameterID(), e.id);
        EXPECT_EQ (parameter->getName (64), e.name);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, e.low);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, e.high);
        // Reads the parameter's default, not its current value: "knock" has a default of 35
        // although a new processor starts with it at 70.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue);
        // Picks out the continuous controls by their span. The narrowest of them spans 24, while
        // the widest stepped one, "sync", spans 8.
        if (e.high - e.low > 10.0f)
        {
            EXPECT_FLOAT_EQ (parameter->getNormalisableRange().interval, 0.1f);
        }
    }
    auto* sync = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("sync"));
    ASSERT_NE (sync, nullptr);
    EXPECT_EQ (sync->choices, makeSyncDivisionNames());
    EXPECT_EQ (processor.getName(), "Dabro4Track");
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi() || processor.isMidiEffect());
    // Hosts that check conformance refuse an empty program name.
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
}

TEST (Dabro4TrackIdentity, RawTableBindsTwentyIdsInEngineOrder)
{
    // Differs from the host order, for example "hit" is at index 9 here and 11 there. "simple" is
    // absent, which accounts for 20 entries against 21 parameters.
    const char* order[] { "inGain", "outGain", "knock", "bounce", "dirt", "space", "weight", "width", "clip", "hit",
                          "satchar", "sdrive", "e808tune", "sync", "bypass", "match", "monitor", "feel", "hq", "subsolo" };
    Dabro4TrackProcessor processor;
    dabro::RawParamTable table {};
    Dabro4TrackProcessor::bindRawParams (table, processor.apvts);
    ASSERT_EQ (table.size(), 20u);
    // Compares addresses, not values, so the table must point at the live atomics; two parameters
    // that happen to hold the same number cannot be confused.
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i], processor.apvts.getRawParameterValue (order[i])) << order[i];
}

TEST (Dabro4TrackIdentity, StartsOnDabroDrums)
{
    Dabro4TrackProcessor processor;
    EXPECT_EQ (processor.apvts.state.getProperty (presetName).toString(), "Dabro Drums");
    // The start values are the preset's and not the parameter defaults: "dirt" is 20 here against
    // a default of 12.
    const std::map<juce::String, float> expected { { "knock", 70 }, { "bounce", 25 }, { "dirt", 20 }, { "space", 10 },
                                                   { "weight", 35 }, { "width", 30 }, { "clip", 50 }, { "hit", 0 },
                                                   { "satchar", 0 }, { "sdrive", 15 }, { "e808tune", 0 }, { "sync", 3 },
                                                   { "feel", 8 }, { "hq", 1 }, { "simple", 1 } };
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (rawValue (processor, id), value) << id;
}

TEST (Dabro4TrackIdentity, LayoutRule)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    // The flag separates a layout with no second input bus from one where that bus exists but is
    // disabled; both must be accepted.
    struct Case { juce::AudioChannelSet in, out, sidechain; bool withSidechainBus, accepted; };
    // Accepted rows have equal main input and output, mono or stereo, with a sidechain that is
    // missing, off, mono or stereo. The sidechain may be wider or narrower than the main bus. The
    // refused rows each break one part of that.
    const Case cases[] {
        { mono, mono, off, true, true },       { mono, mono, mono, true, true },
        { mono, mono, stereo, true, true },    { stereo, stereo, off, true, true },
        { stereo, stereo, mono, true, true },  { stereo, stereo, stereo, true, true },
        { stereo, stereo, off, false, true },  { mono, stereo, off, true, false },
        { stereo, mono, off, true, false },    { stereo, stereo, juce::AudioChannelSet::create5point1(), true, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), off, true, false },
        { off, off, off, true, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        if (c.withSidechainBus)
            layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (Dabro4TrackProcessor::isLayoutAccepted (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << ", sidechain " << c.sidechain.getDescription();
    }
}

// ---------------------------------------------------------------------------------------------
// Presets

TEST (Dabro4TrackPresets, ThirtySixInOrderWithThirteenValuesEach)
{
    const auto presets = Dabro4TrackProcessor::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 36u);
    const juce::StringArray order { "knock", "bounce", "dirt", "space", "weight", "width", "clip",
                                    "hit", "satchar", "sdrive", "e808tune", "sync", "feel" };
    // A vector of pairs keeps the tags in the order they first appear, which a map would lose by
    // sorting them.
    std::vector<std::pair<juce::String, int>> categories;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (preset.factory);
        ASSERT_EQ (preset.values.size(), 13u);
        for (int i = 0; i < order.size(); ++i)
            EXPECT_EQ (preset.values[static_cast<size_t> (i)].id, order[i]);
        // A tag is added the first time it is met. If it turns up again after another tag, the
        // search finds its old entry and the count goes on there.
        if (categories.empty() || categories.back().first != preset.tag)
        {
            auto found = std::find_if (categories.begin(), categories.end(), [&] (auto& c) { return c.first == preset.tag; });
            if (found == categories.end())
                categories.emplace_back (preset.tag, 0);
        }
        std::find_if (categories.begin(), categories.end(), [&] (auto& c) { return c.first == preset.tag; })->second++;
    }
    // The counts add up to 36, the number of presets asserted above.
    const std::vector<std::pair<juce::String, int>> expected { { "Subtle", 4 }, { "Drums", 6 }, { "808", 5 },
                                                               { "Loops", 4 }, { "Melody", 4 }, { "Lo-Fi", 3 },
                                                               { "Modern", 3 }, { "Rage", 3 }, { "Hit", 4 } };
    EXPECT_EQ (categories, expected);

    EXPECT_EQ (presets.front().name, "First Touch");
    EXPECT_EQ (presets[4].name, "Dabro Drums");
    EXPECT_EQ (presets[26].name, "TikTok Snippet");
    EXPECT_EQ (presets[27].name, "YT Type Beat");
    EXPECT_EQ (presets.back().name, "Hit Pocket");

    // Index 10 is "e808tune" in the order checked above. An unknown name gives 1000, far outside
    // the -12 to 12 range, so a renamed preset fails instead of matching by chance.
    const auto tuneOf = [&] (const char* name) {
        for (const auto& p : presets)
            if (p.name == name)
                return p.values[10].value;
        return 1000.0f;
    };
    EXPECT_EQ (tuneOf ("808 Dark Fifth"), -5.0f);
    EXPECT_EQ (tuneOf ("808 Octave Up"), 12.0f);
    EXPECT_EQ (tuneOf ("Rage Fifth Sub"), 7.0f);
}

// The browser's preset application leaves the delay note value alone, whatever the preset says.
TEST (Dabro4TrackPresets, ApplyingAPresetLeavesSyncAlone)
{
    Dabro4TrackProcessor processor;
    // Set to 7, away from the start value of 3, so a preset that did write "sync" would be
    // noticed.
    setParameter (processor, "sync", 7.0f);
    for (const auto& preset : Dabro4TrackProcessor::makeFactoryPresets())
    {
        applyPreset (processor.apvts, preset);
        EXPECT_FLOAT_EQ (rawValue (processor, "sync"), 7.0f) << preset.name;
        // Shows that the preset was really applied; without this, an applyPreset that did nothing
        // would pass the "sync" check.
        EXPECT_FLOAT_EQ (rawValue (processor, "knock"), preset.values[0].value) << preset.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Processing through the processor

// Runs `seconds` of a 1 kHz tone at 0.5 on the main channels (sidechain channels from `sidechain`,
// called per sample) in host blocks; returns the whole buffer after processing.
template <typename Sidechain>
juce::AudioBuffer<float> playTone (Dabro4TrackProcessor& processor, int mainChannels, int sidechainChannels,
                                   double seconds, int blockSize, Sidechain&& sidechain)
{
    const int total = static_cast<int> (seconds * rate);
    const int channels = std::max (mainChannels + sidechainChannels, mainChannels);
    juce::AudioBuffer<float> audio (channels, total);
    for (int i = 0; i < total; ++i)
    {
        // Taking i modulo 48 makes every period identical and puts a positive peak on each
        // multiple of 48, which is where toneGainAt reads.
        const float tone = 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> ((i % 48) / 48.0));
        for (int ch = 0; ch < mainChannels; ++ch)
            audio.setSample (ch, i, tone);
        for (int ch = 0; ch < sidechainChannels; ++ch)
            audio.setSample (mainChannels + ch, i, sidechain (i));
    }
    juce::MidiBuffer midi;
    // The view shares memory with audio, so each block is processed in place. The last may be
    // shorter: 100800 samples in blocks of 512 leave 448.
    for (int start = 0; start < total; start += blockSize)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), channels, start, std::min (blockSize, total - start));
        processor.processBlock (view, midi);
    }
    return audio;
}

// The level of the tone (channels folded by power, so the pan does not count) at the tone peak
// nearest input sample n, read from the output one latency later.
float toneGainAt (const juce::AudioBuffer<float>& out, int mainChannels, int latency, int n)
{
    // Rounds down to a multiple of 48 and then adds the latency. For n = 24245 that is input
    // sample 24240, read at 24240 + latency.
    const int peak = (n / 48) * 48 + latency;
    float power = 0.0f;
    for (int ch = 0; ch < mainChannels; ++ch)
        power += out.getSample (ch, peak) * out.getSample (ch, peak);
    // Averaging power over the channels and dividing by the tone's 0.5 gives 1 for an unchanged
    // signal, whether the bus is mono or stereo.
    return std::sqrt (power / static_cast<float> (mainChannels)) / 0.5f;
}

// The pump times the tremolo at BOUNCE 100 %, d samples into a beat of the given length: the
// pump swells from 0.4, the tremolo (twice per beat) starts at 0.875.
float tempoGain (int d, int beatLength)
{
    // Example: 6000 samples into a 24000-sample beat, p is 0.25. The pump is 0.4 + 0.6 * 0.5 =
    // 0.7, the tremolo's sine is at zero and gives 0.875, and the product is 0.6125.
    const double p = static_cast<double> (d % beatLength) / beatLength;
    const double pump = 0.4 + 0.6 * std::sqrt (p);
    const double tremolo = 1.0 - 0.125 * (1.0 - std::sin (juce::MathConstants<double>::twoPi * 2.0 * p));
    return static_cast<float> (pump * tremolo);
}

// On a mono bus at 120 BPM the envelope is the pump times the tremolo, one beat every 24000
// samples. (The step back to 0.35 at the beat itself is smeared over a few samples by the
// oversampler's filters, so the dip is read one tone period on.)
TEST (Dabro4TrackProcessing, HostTempoDrivesThePumpOnAMonoBus)
{
    Dabro4TrackProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled())));
    silenceEveryStage (processor);
    setParameter (processor, "bounce", 100.0f);
    FixedTempoPlayHead playHead;
    playHead.bpm = 120.0;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (rate, 512);
    // Read after prepareToPlay, since the latency is settled there for the given rate and block
    // size.
    const int latency = processor.getLatencySamples();

    // A little past two seconds, so the last beat's end is heard through the latency too.
    const auto out = playTone (processor, 1, 0, 2.1, 512, [] (int) { return 0.0f; });
    EXPECT_EQ (processor.engine.bpm, 120.0);
    // Checks the test's own formula at the beat, 0.4 * 0.875, before the audio is measured against
    // it.
    EXPECT_FLOAT_EQ (tempoGain (0, 24000), 0.35f);
    // The first beat is skipped as start-up. Each offset is a multiple of 48 and so falls on a
    // tone peak, from one period after the beat (48) to one period before the next (23952).
    for (int beat = 1; beat <= 3; ++beat)
        for (const int d : { 48, 240, 480, 960, 6000, 12000, 18000, 23952 })
            EXPECT_NEAR (toneGainAt (out, 1, latency, beat * 24000 + d), tempoGain (d, 24000), 0.003f) << beat << " " << d;
    // One beat holds exactly 500 tone periods, so both tone and envelope must repeat after 24000
    // samples. This covers every sample, where the loop above only looks at peaks.
    for (int i = 24000; i < 48000; ++i)
        ASSERT_NEAR (out.getSample (0, i + latency), out.getSample (0, i + latency + 24000), 1.0e-3f) << i;
    // The play head is declared after the processor and is destroyed first, so the processor must
    // not keep pointing at it.
    processor.setPlayHead (nullptr);
}

/** A playing host's transport that the test moves on after every block. */
struct RunningPlayHead : juce::AudioPlayHead
{
    // The beat position does not move by itself: whoever feeds the blocks has to add each block's
    // length in beats.
    double bpm = 120.0, ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
};

/** The tone through BOUNCE alone with the transport started at `startBeat`, in host blocks of 333. */
juce::AudioBuffer<float> bounceFrom (double startBeat)
{
    // A new processor for each call, so two runs differ in nothing but the start beat.
    Dabro4TrackProcessor processor;
    silenceEveryStage (processor);
    setParameter (processor, "bounce", 100.0f);
    RunningPlayHead head;
    head.ppq = startBeat;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, 333);

    const int total = static_cast<int> (1.5 * rate);
    juce::AudioBuffer<float> audio (2, total);
    for (int i = 0; i < total; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> ((i % 48) / 48.0)));
    juce::MidiBuffer midi;
    // 333 does not divide the 24000-sample beat, so beats fall at changing places inside the
    // blocks.
    for (int start = 0; start < total; start += 333)
    {
        const int n = std::min (333, total - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (view, midi);
        // Advanced after the block because the host reports the position of a block's first
        // sample. At 120 BPM, 333 samples are 0.013875 beats.
        head.ppq += n * head.bpm / (60.0 * rate);
    }
    processor.setPlayHead (nullptr);
    return audio;
}

// The pump, tremolo and auto-pan take their phase from the host's beat: a transport started half
// a beat later is the same groove half a beat (12000 samples at 120 BPM) further on, not the
// same output.
TEST (Dabro4TrackProcessing, BounceFollowsTheHostsBeatPosition)
{
    const auto fromZero = bounceFrom (0.0);
    const auto fromHalf = bounceFrom (0.5);
    float largestDifference = 0.0f, largestShiftedDifference = 0.0f;
    // Starts one beat in, past the settling, and stops where the shifted index would leave the
    // 72000 samples. A shift of 12000 is 250 whole tone periods, so the tone itself lines up and
    // only the groove is compared.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 24000; i + 12000 < fromZero.getNumSamples(); ++i)
        {
            largestDifference = std::max (largestDifference, std::abs (fromHalf.getSample (ch, i) - fromZero.getSample (ch, i)));
            largestShiftedDifference = std::max (largestShiftedDifference,
                                                 std::abs (fromHalf.getSample (ch, i) - fromZero.getSample (ch, i + 12000)));
        }
    // The two limits work together. Output that ignored the beat position would be the same in
    // both runs and fail the first; output with the wrong phase would fail the second.
    EXPECT_GT (largestDifference, 0.1f);
    EXPECT_LT (largestShiftedDifference, 2.0e-3f);
}

TEST (Dabro4TrackProcessing, HostTempoOfOneOrLessCountsAs120AndAMissingOneKeepsTheLast)
{
    Dabro4TrackProcessor processor;
    processor.prepareToPlay (rate, 256);
    FixedTempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    // The second 90 stands between the two values that count as 120, so the later 120 cannot
    // simply be left over from the earlier one. The last step sends no tempo, and the 140 before
    // it must remain.
    const std::pair<std::optional<double>, double> steps[] { { 90.0, 90.0 }, { 0.0, 120.0 }, { 90.0, 90.0 },
                                                             { 1.0, 120.0 }, { 140.0, 140.0 }, { std::nullopt, 140.0 } };
    for (const auto& [host, expected] : steps)
    {
        playHead.bpm = host;
        block.clear();
        processor.processBlock (block, midi);
        EXPECT_EQ (processor.engine.bpm, expected);
    }
    // Having no play head at all is a separate path from one without a tempo, and it must keep the
    // last tempo too.
    processor.setPlayHead (nullptr);
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.engine.bpm, 140.0);
}

// Sidechain kicks off the beat grid: the bus dips right after each kick and not on the beats.
// A sidechain that is all but silent, or switched off, hands the pump back to the tempo.
TEST (Dabro4TrackProcessing, SidechainDucksOnItsHitsAndFallsBackToTheTempo)
{
    constexpr int beat = 48000;        // 60 BPM
    constexpr int offset = 14400;      // 0.3 s past each beat
    // Each kick is a 60 Hz burst of 960 samples, 20 ms, that starts at full level. The first beat
    // has none, so the follower starts from silence.
    const auto kicks = [] (int i) {
        const int intoBeat = i % beat;
        const bool hit = i >= beat && intoBeat >= offset && intoBeat < offset + 960;
        return hit ? std::cos (juce::MathConstants<float>::twoPi * 60.0f * static_cast<float> ((intoBeat - offset) / rate)) : 0.0f;
    };

    struct Case { const char* name; bool sidechainOn; float level; bool ducks; };
    // The second case has the bus on but a signal around -100 dB, so an enabled sidechain alone
    // must not take over the pump. The third has no sidechain channels to listen to.
    const Case cases[] { { "kicks", true, 1.0f, true }, { "near silence", true, 1.0e-5f, false }, { "bus off", false, 1.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Dabro4TrackProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(),
                                                         c.sidechainOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled())));
        silenceEveryStage (processor);
        setParameter (processor, "bounce", 100.0f);
        FixedTempoPlayHead playHead;
        playHead.bpm = 60.0;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, 512);
        const int latency = processor.getLatencySamples();
        const int sidechainChannels = c.sidechainOn ? 2 : 0;
        // With the bus off the buffer has no sidechain channels at all.
        const auto out = playTone (processor, 2, sidechainChannels, 4.5, 512,
                                   [&] (int i) { return c.level * kicks (i) * (c.level < 1.0f ? (i % 2 == 0 ? 1.0f : -1.0f) : 1.0f); });
        // The last reading is taken just after the fourth beat, at sample 192048 plus latency,
        // inside the 216000 samples played.
        for (int b = 1; b <= 3; ++b)
        {
            // Read 5 ms into the kick, when a following pump must already be down.
            const float atHit = toneGainAt (out, 2, latency, b * beat + offset + 240);
            // Just after the next beat the tempo pump would be near its lowest, about 0.37. A
            // level above 0.8 there therefore shows that the sidechain, and not the tempo, is in
            // charge.
            const float onBeat = toneGainAt (out, 2, latency, (b + 1) * beat + 48);
            if (c.ducks)
            {
                EXPECT_LT (atHit, 0.42f) << b;
                EXPECT_GT (onBeat, 0.8f) << b;
            }
            else
            {
                EXPECT_NEAR (onBeat, tempoGain (48, beat), 0.005f) << b;
                // The tempo envelope is at about 0.58 at this point, so 0.5 leaves room for
                // tolerance but not for a duck.
                EXPECT_GT (atHit, 0.5f) << b;
            }
        }
        processor.setPlayHead (nullptr);
    }
}

// The sidechain copy is sized when preparing: a stereo sidechain on a mono bus, and a mono one
// on a stereo bus, coming and going, never allocate on the audio thread; nor does automating
// KNOCK (the bell is recomputed every block) or switching HQ, with every stage on.
TEST (Dabro4TrackProcessing, EitherSidechainWidthRunsWithoutAllocating)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Both pairs give three channels in total, but the main bus ends after one in the first and
    // after two in the second.
    for (const auto& [main, sidechain] : { std::pair { mono, stereo }, std::pair { stereo, mono } })
    {
        Dabro4TrackProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (layoutOf (main, sidechain)));
        for (const auto* id : { "bounce", "space", "dirt", "weight", "width", "clip", "feel", "sdrive" })
            setParameter (processor, id, 60.0f);
        setParameter (processor, "e808tune", 5.0f);
        setParameter (processor, "monitor", 2.0f);
        processor.prepareToPlay (rate, 512);
        const int channels = main.size() + sidechain.size();
        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;
        juce::Random random (5);
        std::size_t operations = 0;
        for (int b = 0; b < 200; ++b)
        {
            // The sidechain alternates between ten silent blocks and ten with noise, so the pump's
            // source changes during the run.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, ch >= main.size() && (b / 10) % 2 == 0 ? 0.0f : random.nextFloat() - 0.5f);
            // "knock" takes a new value on each block, while the switches flip every 5, 7 and 11
            // blocks. These steps do not line up, so the switches meet in many combinations.
            setParameter (processor, "knock", static_cast<float> ((b * 7) % 100));
            setParameter (processor, "hit", (b / 5) % 2 == 0 ? 1.0f : 0.0f);
            setParameter (processor, "hq", (b / 7) % 2 == 0 ? 1.0f : 0.0f);
            setParameter (processor, "subsolo", (b / 11) % 2 == 0 ? 0.0f : 1.0f);
            // Created after the parameter changes and the noise filling, so that only the work of
            // processBlock is counted.
            const qrltest::AllocationCounter counter;
            processor.processBlock (block, midi);
            operations += counter.count();
        }
        EXPECT_EQ (operations, 0u) << main.getDescription() << " with " << sidechain.getDescription();
    }
}

// A host block longer than prepared is cut into prepared-size pieces, the sidechain at the same
// offsets: the result equals feeding those pieces one by one.
TEST (Dabro4TrackProcessing, LongHostBlocksEqualTheirPieces)
{
    // Both processors need the same settings and the same seeds, or their crackle and feel would
    // use different random numbers and the exact comparison could not hold. The layout uses
    // EXPECT_TRUE because an ASSERT cannot be used in a lambda that returns a value.
    auto makeProcessor = [] {
        auto p = std::make_unique<Dabro4TrackProcessor>();
        EXPECT_TRUE (p->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
        setParameter (*p, "bounce", 80.0f);
        setParameter (*p, "space", 40.0f);
        setParameter (*p, "dirt", 50.0f);
        setParameter (*p, "feel", 50.0f);
        p->prepareToPlay (rate, 128);
        p->engine.crackle.rng.setSeed (3);
        p->engine.feel.random.setSeed (4);
        return p;
    };
    auto whole = makeProcessor();
    auto pieces = makeProcessor();
    juce::AudioBuffer<float> input (4, 1000);
    juce::Random random (9);
    // The sidechain pulses last 40 samples and begin at 0, 300, 600 and 900. They fall in
    // different pieces at different offsets, so reading the sidechain from the wrong place would
    // change the pump.
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 1000; ++i)
            input.setSample (ch, i, ch >= 2 ? (i % 300 < 40 ? 0.9f : 0.0f) : random.nextFloat() - 0.5f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> a (input), b (input);
    // The processors keep their state between rounds while the input is restored, so a small drift
    // from one round would show in the next.
    for (int round = 0; round < 3; ++round)
    {
        a.makeCopyOf (input);
        b.makeCopyOf (input);
        whole->processBlock (a, midi);
        // Cuts 1000 samples into seven pieces of 128 and a last one of 104.
        for (int start = 0; start < 1000; start += 128)
        {
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 4, start, std::min (128, 1000 - start));
            pieces->processBlock (view, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << round << " " << ch << " " << i;
    }
}

// Bypassed, the output is the input one latency late times the loudness-match gain, in both
// quality modes: no monitor colouring and no sub solo reach it.
TEST (Dabro4TrackProcessing, BypassIsTheDelayedInputScaledByTheMatch)
{
    for (const float hq : { 1.0f, 0.0f })
    {
        Dabro4TrackProcessor processor;
        setParameter (processor, "hq", hq);
        // Moves the processed level well away from the dry one, so the loudness match has a real
        // difference to work on.
        setParameter (processor, "outGain", -12.0f);
        setParameter (processor, "match", 1.0f);
        processor.prepareToPlay (rate, 512);
        const int latency = processor.getLatencySamples();
        juce::Random random (21);
        juce::AudioBuffer<float> input (2, 512), block (2, 512);
        juce::MidiBuffer midi;
        // Processing overwrites the block, so the dry samples are kept in input for the later
        // comparison.
        const auto fill = [&] {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    input.setSample (ch, i, 0.4f * (random.nextFloat() - 0.5f));
            block.makeCopyOf (input);
        };
        for (int b = 0; b < 200; ++b)   // about 2 s for the match ratio to settle
        {
            fill();
            processor.processBlock (block, midi);
        }
        setParameter (processor, "bypass", 1.0f);
        // Switched on together with bypass: if either still coloured the output, the ratio of
        // output to input would no longer be the same from sample to sample.
        setParameter (processor, "monitor", 1.0f);
        setParameter (processor, "subsolo", 1.0f);
        juce::AudioBuffer<float> previous (input);
        // About a second of further blocks, so the switch into bypass is over before anything is
        // measured.
        for (int b = 0; b < 100; ++b)
        {
            previous.makeCopyOf (input);
            fill();
            processor.processBlock (block, midi);
        }
        // Output sample i is input sample i - latency; the gain is the same on both channels and
        // moves only slowly.
        float lastGain = 0.0f;
        // Starting at the latency keeps the matching input inside the same block. This needs a
        // latency below 512, or the loop would compare nothing.
        for (int i = latency; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float in = input.getSample (ch, i - latency);
                // Dividing by a very small sample would magnify rounding errors. The noise reaches
                // 0.2, so plenty of samples remain above 0.05.
                if (std::abs (in) < 0.05f)
                    continue;
                const float gain = block.getSample (ch, i) / in;
                EXPECT_GT (gain, 0.1f);
                EXPECT_LT (gain, 4.0f);
                // The first accepted sample has nothing to be compared with; from then on each
                // ratio is checked against the one before, across both channels.
                if (lastGain > 0.0f)
                {
                    EXPECT_NEAR (gain, lastGain, 1.0e-3f) << "hq " << hq << " at " << i;
                }
                lastGain = gain;
            }
        // A steady gain is not enough: it must also be the gain that the engine's loudness match
        // holds.
        EXPECT_NEAR (lastGain, processor.engine.loudnessMatch.gain, 1.0e-3f);
    }
}

TEST (Dabro4TrackProcessing, SwitchingHqChangesTheReportAfterTheBlock)
{
    Dabro4TrackProcessor processor;
    processor.prepareToPlay (rate, 256);
    const int hqLatency = processor.getLatencySamples();
    const int feelCentre = processor.engine.feel.latencySamples();
    // The report is the sum of two parts, the oversampler's latency for the chosen quality and a
    // feel latency that is the same in both.
    EXPECT_EQ (hqLatency, processor.engine.oversampler.hqLatency.load() + feelCentre);
    setParameter (processor, "hq", 0.0f);
    // Changing the parameter alone must not touch the report; the switch is taken up by the next
    // block.
    EXPECT_EQ (processor.getLatencySamples(), hqLatency);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.getLatencySamples(), hqLatency) << "the audio thread must not report";
    // Stands for the message thread's turn. Only after this call may the host see the latency that
    // the block left pending.
    processor.deliverPendingLatency();
    EXPECT_EQ (processor.getLatencySamples(), processor.engine.oversampler.ecoLatency.load() + feelCentre);
    // Makes sure the two modes really differ, since otherwise the checks above would hold without
    // any switch.
    EXPECT_NE (processor.getLatencySamples(), hqLatency);
    EXPECT_EQ (processor.reportedLatency(), processor.getLatencySamples());
}

TEST (Dabro4TrackProcessing, DemoLoopContinuesAcrossCalls)
{
    Dabro4TrackProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 480);
    processor.prepareToPlay (rate, 480);
    processor.renderDemoBlocks (50);    // 0.5 s: one kick and one snare
    const float firstKick = processor.engine.kickLevel.load();
    // Another 24000 samples. Starting over or carrying on must both produce a kick in this half
    // second, and its level has to be close to the first one.
    processor.renderDemoBlocks (50);
    EXPECT_GT (processor.engine.kickLevel.load(), 0.0f);
    EXPECT_NEAR (processor.engine.kickLevel.load(), firstKick, 0.25f);
    EXPECT_TRUE (std::isfinite (processor.engine.outputPeak.load()));
    EXPECT_GT (processor.engine.outputPeak.load(), 0.05f);
}

} // namespace

// What a host renders after the input stops is the tail the product reports: once that long has
// passed in silence, the output is exactly silent, with the factory start and with every stage
// that rings (space, 808, dirt, bounce, feel) turned up.
TEST (Dabro4TrackProcessor, OutputEndsWithinTheReportedTail)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const std::vector<std::pair<const char*, float>> loud { { "space", 100.0f }, { "weight", 100.0f }, { "dirt", 100.0f },
                                                           { "bounce", 100.0f }, { "feel", 100.0f }, { "knock", 100.0f } };

    for (const bool turnedUp : { false, true })
    {
        SCOPED_TRACE (turnedUp ? "rings turned up" : "factory start");
        Dabro4TrackProcessor processor;
        if (turnedUp)
            for (const auto& [id, value] : loud)
                setParameter (processor, id, value);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        // With the 3 second tail this plays 48000 samples, waits 144000 and then watches another
        // 48000 for leftovers, 240000 in all.
        const double tail = processor.getTailLengthSeconds();
        const int played = (int) rate, afterTail = (int) (tail * rate);
        const int total = played + afterTail + (int) rate;
        juce::Random random (77);
        // As wide as the processor's inputs. Channels past the first two are never filled and stay
        // at the zeros set by clear.
        juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        float tailPeak = 0.0f, afterPeak = 0.0f;
        int lastSound = -1;

        for (int start = 0; start < total; start += blockSize)
        {
            block.clear();
            for (int i = 0; i < blockSize; ++i)
            {
                // Hits every 125 ms while the input plays, then digital silence.
                const int n = start + i;
                // Each hit lasts 400 samples, starts at 0.8 and has fallen to about 0.015 at its
                // end. Multiplied by noise below, it excites a wide range of frequencies.
                const float hit = n < played && n % 6000 < 400 ? 0.8f * std::exp (-0.01f * (float) (n % 6000)) : 0.0f;
                const float v = hit * (2.0f * random.nextFloat() - 1.0f);
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
            processor.processBlock (block, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = start + i;
                const float m = std::max (std::abs (block.getSample (0, i)), std::abs (block.getSample (1, i)));
                // Used only in the failure message, to tell how long the sound really went on.
                if (m != 0.0f)
                    lastSound = n;
                // Counted from the end of the input with no allowance for latency, so the reported
                // tail has to cover the processing delay as well.
                if (n >= played && n < played + afterTail)
                    tailPeak = std::max (tailPeak, m);
                else if (n >= played + afterTail)
                    afterPeak = std::max (afterPeak, m);
            }
        }

        // Guards the next check: a processor that gave no output after the input would pass the
        // silence test without proving anything.
        EXPECT_GT (tailPeak, 1.0e-3f) << "there is a tail";
        // Compared with exactly zero, so a decay that has only become very quiet still fails.
        EXPECT_EQ (afterPeak, 0.0f) << "sound " << juce::Decibels::gainToDecibels (afterPeak) << " dBFS after the "
                                    << tail << " s tail; the last at " << (lastSound - played) / rate << " s after the input stopped";
    }
}
