/*
 * Puts the processor through hostile use: parameters at their extremes, odd signals and block
 * lengths, damaged saved states and a bypass round trip. The parameter test relies on play, which
 * generates one kind of input, runs it in blocks of changing length and gathers allocations and
 * bounds in a Playback that the caller checks at the end. The state tests save one processor,
 * usually alter the bytes, load them into another and compare what that one holds afterwards.
 * Random generators have fixed seeds, so a failing run can be repeated.
 */
#include "HalvioTuneTestSupport.h"

#include "AllocationCounter.h"
#include "Preset.h"
#include "ProcessorState.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
    // Tests compare these blocks byte for byte to detect a change, which relies on equal state
    // being saved as equal bytes.
    juce::MemoryBlock saveState (HalvioTuneLiteProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Every parameter finite and inside its range (normalised 0..1).
    bool parametersSane (HalvioTuneLiteProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            // A NaN is neither below 0 nor above 1, so the range test alone would let it through.
            const float v = parameter->getValue();
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                return false;
        }
        // The second pass reads the values in real units, which the value tree state keeps in
        // atomics of its own beside the normalised ones.
        for (auto* parameter : p.getValueTreeState().processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! std::isfinite (p.getValueTreeState().getRawParameterValue (ranged->getParameterID())->load()))
                    return false;
        return true;
    }

    // Failure messages print the kind as its number, from 0 for silence to 6 for nonFinite, so the
    // order matters when reading them.
    enum class Input { silence, noise, square, dc, denormal, impulse, nonFinite };

    // The index i counts from the start of the play call and not of the block, so periodic shapes
    // carry on across block borders. Noise alone draws from the generator.
    float inputSample (Input kind, int i, std::mt19937& generator)
    {
        switch (kind)
        {
            case Input::silence:   return 0.0f;
            case Input::noise:     return std::uniform_real_distribution<float> (-1.0f, 1.0f) (generator);
            // The sign changes every 100 samples, which makes 240 Hz at 48 kHz.
            case Input::square:    return (i / 100) % 2 == 0 ? 0.9f : -0.9f;
            case Input::dc:        return 0.7f;
            // 1e-38 is just under the smallest normal float, about 1.18e-38, so these samples are
            // subnormal, with alternating sign.
            case Input::denormal:  return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-38f;
            // A call shorter than 4000 samples gets a single impulse, on its very first sample,
            // and silence after it.
            case Input::impulse:   return i % 4000 == 0 ? 1.0f : 0.0f;
            // Repeats NaN, infinity and 0.3, so ordinary samples are mixed in with the bad ones.
            case Input::nonFinite: return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                     : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.3f);
        }
        return 0.0f;
    }

    // Collects results over many play calls. withinBounds only goes from true to false, which also
    // limits the report to the first bad sample.
    struct Playback
    {
        size_t allocations = 0;
        bool withinBounds = true;
    };

    // Plays `samples` of one input kind in blocks cycling through a set of lengths.
    void play (HalvioTuneLiteProcessor& p, Input kind, int samples, Playback& result, std::mt19937& generator)
    {
        static constexpr int lengths[] = { 1, 17, 64, 512, 5000 };
        juce::AudioBuffer<float> buffer (2, 5000);
        juce::MidiBuffer midi;
        int done = 0;
        for (int b = 0; done < samples; ++b)
        {
            // The last block is cut to what remains: 1200 samples run as 1, 17, 64, 512 and then
            // 606 instead of 5000.
            const int n = std::min (lengths[b % 5], samples - done);
            // This view borrows the big buffer's channel pointers, so its length can change per
            // block without new sample storage. The buffer must hold the longest length, 5000.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            // The channel loop is the inner one, so with noise each channel draws a value of its
            // own and left and right differ.
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    view.setSample (ch, i, inputSample (kind, done + i, generator));
            {
                // The extra scope ends the counter right after processBlock, so neither the input
                // loop nor the text of a failure message is counted.
                qrltest::AllocationCounter counter;
                p.processBlock (view, midi);
                result.allocations += counter.count();
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = view.getSample (ch, i);
                    // 4.0 is about 12 dB above full scale. The limit holds for nonFinite input
                    // too, so NaN and infinity going in must not come out.
                    if (! (std::isfinite (y) && std::abs (y) <= 4.0f) && result.withinBounds)
                    {
                        result.withinBounds = false;
                        juce::String settings;
                        // The settings are often random, so they are printed with the sample that
                        // broke the limit.
                        for (const char* id : { "bypass", "match", "monitor", "live", "hq", "flavor", "mix", "robot", "double" })
                            settings << id << "=" << p.getValueTreeState().getRawParameterValue (id)->load() << " ";
                        ADD_FAILURE() << "sample " << y << " (input " << (int) kind << ", block of " << n << ") " << settings;
                    }
                }
            done += n;
        }
    }
}

// Every parameter at its minimum, maximum and default, then random settings with switches
// flipped while audio runs, over hostile inputs and block lengths, prepared for 1 and 4096.
TEST (HalvioTuneRobustness, EveryParameterSettingIsRealTimeSafeAndBounded)
{
    // Parameter settings and noise draw from the same generator, and it is not reseeded for the
    // second prepared size. An added or dropped draw therefore shifts every later setting.
    std::mt19937 generator (2024);
    const Input inputs[] = { Input::silence, Input::noise, Input::square, Input::dc, Input::denormal, Input::impulse, Input::nonFinite };

    for (const int prepared : { 1, 4096 })
    {
        HalvioTuneLiteProcessor p;
        TestPlayHead head;
        head.playing = true;
        p.setPlayHead (&head);
        p.setRateAndBufferSizeDetails (48000.0, prepared);
        p.prepareToPlay (48000.0, prepared);
        Playback result;
        int step = 0;

        auto& parameters = p.getParameters();
        for (auto* parameter : parameters)
        {
            const float original = parameter->getValue();
            // All three values are normalised, as setValueNotifyingHost expects. The starting
            // value is put back afterwards, so each parameter is varied while the others stay
            // where they began.
            for (const float value : { 0.0f, 1.0f, parameter->getDefaultValue() })
            {
                parameter->setValueNotifyingHost (value);
                // step runs on from parameter to parameter. The first gets inputs 0, 1 and 2, the
                // second 3, 4 and 5, the third 6, 0 and 1, so the pairing of value and input keeps
                // shifting.
                play (p, inputs[step++ % 7], 1200, result, generator);
            }
            parameter->setValueNotifyingHost (original);
        }

        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
        for (int combination = 0; combination < 50; ++combination)
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (uniform (generator));
            play (p, inputs[combination % 7], 1500, result, generator);
            // Switches flipped mid-stream.
            for (const char* id : { "bypass", "live", "hq", "midi" })
                setParameter (p, id, uniform (generator) > 0.5f ? 1.0f : 0.0f);
            // The play head stands still within a play call and moves on by one quarter note per
            // combination.
            head.ppq += 1.0;
            // The offset of 3 gives the second half another signal than the first: combination 0
            // goes from silence to dc with no new prepareToPlay between them.
            play (p, inputs[(combination + 3) % 7], 1500, result, generator);
        }

        EXPECT_EQ (result.allocations, 0u) << prepared;
        EXPECT_TRUE (result.withinBounds) << prepared;
    }
}

// Host data of every shape: truncations, byte mutations, bad length fields, another magic,
// case-varied or foreign roots, non-finite values. Nothing crashes, a rejected block changes
// nothing, and the parameters stay finite and in range.
TEST (HalvioTuneRobustness, StateFuzz)
{
    HalvioTuneLiteProcessor source;
    // Two overrides and a changed parameter give the saved block content that can be recognised
    // again after loading.
    source.setGraphOverrides ({ { 1.0, 2.0, 64 }, { 3.0, 4.0, 65 } });
    setParameter (source, "correct", 33.0f);
    const auto real = saveState (source);
    const auto* bytes = static_cast<const uint8_t*> (real.getData());
    const int size = (int) real.getSize();

    HalvioTuneLiteProcessor target;
    // Starts the target on a value other than the source's 33, so a load that took effect can be
    // told from one that did not.
    setParameter (target, "correct", 77.0f);

    // Feeds one block; when the reader turns it down, nothing may have changed.
    auto feed = [&target] (const void* data, int length) {
        // Taken anew for each block, because an earlier accepted block may have changed the
        // target.
        const auto before = saveState (target);
        // setStateInformation returns nothing, so the reader is asked separately whether it takes
        // this block. An accepted block may change the state; a rejected one may not.
        const bool accepted = fx::parseState (target.getValueTreeState(), data, length).isValid();
        target.setStateInformation (data, length);
        if (! accepted)
        {
            EXPECT_EQ (saveState (target), before) << "a rejected block of " << length << " bytes changed the state";
        }
        EXPECT_TRUE (parametersSane (target));
    };

    // Feeds every shorter prefix, from no bytes at all up to one byte short of the whole block.
    for (int length = 0; length < size; ++length)
        feed (bytes, length);

    // Length fields: zero, negative, top bit, past the end; and a wrong magic.
    for (const uint32_t length : { 0u, 0xFFFFFFFFu, 0x80000000u, (uint32_t) size * 4u })
    {
        juce::MemoryBlock bad (real);
        // The length is the 32-bit field after the four magic bytes. Read as signed numbers,
        // 0xFFFFFFFF is -1 and 0x80000000 is the most negative value. memcpy writes it without
        // needing an aligned address.
        std::memcpy (static_cast<uint8_t*> (bad.getData()) + 4, &length, 4);
        feed (bad.getData(), (int) bad.getSize());
    }
    juce::MemoryBlock wrongMagic (real);
    // Flipping all eight bits guarantees that the byte differs from the original.
    static_cast<uint8_t*> (wrongMagic.getData())[0] ^= 0xFF;
    // feed copes with accepted and rejected blocks alike, so the rejection itself has to be
    // checked here.
    ASSERT_FALSE (fx::parseState (target.getValueTreeState(), wrongMagic.getData(), (int) wrongMagic.getSize()).isValid());
    feed (wrongMagic.getData(), (int) wrongMagic.getSize());

    // Random byte mutations.
    std::mt19937 generator (99);
    // Each trial writes 1 to 4 bytes. A write may hit the same place twice or repeat the old
    // value, so a block can also come through unchanged.
    for (int trial = 0; trial < 2000; ++trial)
    {
        juce::MemoryBlock mutated (real);
        auto* data = static_cast<uint8_t*> (mutated.getData());
        for (int k = 0; k < 1 + trial % 4; ++k)
            data[std::uniform_int_distribution<int> (0, size - 1) (generator)] = (uint8_t) std::uniform_int_distribution<int> (0, 255) (generator);
        feed (data, size);
    }

    // Roots: lower-case "params" is ours, another tag is not.
    auto xml = juce::AudioProcessor::getXmlFromBinary (real.getData(), size);
    ASSERT_NE (xml, nullptr);
    xml->setTagName ("params");
    juce::MemoryBlock lower;
    juce::AudioProcessor::copyXmlToBinary (*xml, lower);
    target.setStateInformation (lower.getData(), (int) lower.getSize());
    // 33 and the two overrides come from the source and must replace whatever the mutated blocks
    // left in the target.
    EXPECT_FLOAT_EQ (parameterValue (target, "correct"), 33.0f);
    EXPECT_EQ (target.getGraphOverrides().size(), 2u);
    const auto accepted = saveState (target);

    xml->setTagName ("SOMETHING");
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*xml, foreign);
    target.setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_EQ (saveState (target), accepted);

    // Non-finite stored values leave the parameters finite.
    xml->setTagName ("PARAMS");
    for (auto* child : xml->getChildIterator())
        if (child->hasAttribute ("value"))
            child->setAttribute ("value", child->getIntAttribute ("id") % 2 == 0 ? "nan" : "inf");
    juce::MemoryBlock nonFinite;
    juce::AudioProcessor::copyXmlToBinary (*xml, nonFinite);
    target.setStateInformation (nonFinite.getData(), (int) nonFinite.getSize());
    EXPECT_TRUE (parametersSane (target));
}

// Round trip of a real state: every parameter and the preset name come back.
TEST (HalvioTuneRobustness, StateRoundTripsEveryParameterAndThePresetName)
{
    HalvioTuneLiteProcessor source;
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (uniform (generator));
    {
        // The property is written under the processor's state lock. The inner scope releases it
        // before saveState runs.
        const juce::ScopedLock sl (source.getStateLock());
        source.getValueTreeState().state.setProperty (presetName, "Wide Stack", nullptr);
    }
    const auto saved = saveState (source);

    HalvioTuneLiteProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    for (auto* parameter : source.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Compares the displayed text and not the floats: the tree stores real units, and
        // converting back to 0..1 can change the last bits. The lookup goes by ID, so parameter
        // order plays no part.
        EXPECT_EQ (restored.getValueTreeState().getParameter (ranged->getParameterID())->getCurrentValueAsText(),
                   ranged->getCurrentValueAsText())
            << ranged->getParameterID();
    }
    EXPECT_EQ (restored.getValueTreeState().state.getProperty (presetName).toString(), "Wide Stack");
}

// The host's bypass round trip: a burst right before bypass, silence while bypassed for longer
// than the latency, then bypass off in silence: nothing of the burst comes back.
TEST (HalvioTuneRobustness, BypassRoundTripReplaysNothing)
{
    HalvioTuneLiteProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    auto* bypass = p.getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 40 blocks are 20480 samples, about 427 ms of tone, so the delays in the chain are full when
    // bypass comes on.
    for (int b = 0; b < 40; ++b)
    {
        fillTone (buffer, 48000.0, 190.0, b * 512);
        p.processBlock (buffer, midi);
    }
    bypass->setValueNotifyingHost (1.0f);
    // 20 silent blocks last about 213 ms, the time the chain has to get rid of the tone while
    // bypassed.
    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    bypass->setValueNotifyingHost (0.0f);
    float peak = 0.0f;
    // Listens for about 1.07 seconds. The buffer is cleared each time because processBlock leaves
    // its output in it.
    for (int b = 0; b < 100; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    // A peak of exactly 0 becomes -200 dB instead of minus infinity, so full silence passes. The
    // limit of -80 dB is a gain of 0.0001.
    EXPECT_LT (juce::Decibels::gainToDecibels (peak, -200.0f), -80.0f);
}
