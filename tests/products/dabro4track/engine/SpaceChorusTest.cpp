/*
 * Runs two chorus implementations in lockstep and treats the JUCE one as the oracle. For each
 * sample rate and channel count both are prepared from one spec, then a block loop hands them the
 * same setter calls, resets and noise and compares the results. State carries over between blocks,
 * so the two call sequences must stay matched: a setter or reset given to one side alone could
 * upset later blocks too.
 */
#include "SpaceChorus.h"

#include <gtest/gtest.h>

// The chorus against the framework's juce::dsp::Chorus, both fed the same noise and the same
// settings: equal to the bit on one and two channels at 44.1 and 96 kHz, through blocks of odd
// lengths, settings that move between blocks (so every smoother glides: rate, depth, feedback,
// mix, and the centre delay that jumps) and a reset halfway.
TEST (SpaceChorus, EqualsTheFrameworkChorusToTheBit)
{
    struct Settings { float rate, depth, centre, feedback, mix; };
    const Settings settings[] { { 0.8f, 0.3f, 12.0f, 0.05f, 0.15f }, { 0.8f, 0.9f, 12.0f, 0.4f, 0.5f },
                                { 3.0f, 0.1f, 30.0f, -0.5f, 1.0f }, { 0.2f, 1.0f, 1.0f, 0.9f, 0.0f } };

    for (const double rate : { 44100.0, 96000.0 })
        for (const int channels : { 1, 2 })
        {
            const juce::dsp::ProcessSpec spec { rate, 512, static_cast<juce::uint32> (channels) };
            juce::dsp::Chorus<float> reference;
            reference.prepare (spec);
            dabro::SpaceChorus chorus;
            chorus.prepare (spec);

            juce::Random random (channels);
            juce::AudioBuffer<float> ours (channels, 512), theirs (channels, 512);
            for (int block = 0; block < 120; ++block)
            {
                // Lengths stay within 1 to 512, the prepared maximum: block 0 has 1 sample, block
                // 1 has 132 and block 4 wraps round to 13.
                const int n = 1 + (block * 131) % 512;
                if (block % 9 == 0)
                {
                    // Block 0 takes row 0, block 9 row 1, and block 36 comes back to row 0, so
                    // both sides have settings before their first process call.
                    const auto& s = settings[static_cast<size_t> (block / 9) % std::size (settings)];
                    reference.setRate (s.rate);
                    reference.setDepth (s.depth);
                    reference.setCentreDelay (s.centre);
                    reference.setFeedback (s.feedback);
                    reference.setMix (s.mix);
                    chorus.setRate (s.rate);
                    chorus.setDepth (s.depth);
                    chorus.setCentreDelay (s.centre);
                    chorus.setFeedback (s.feedback);
                    chorus.setMix (s.mix);
                }
                // Block 60 is not a multiple of 9, so the reset comes without new setter calls:
                // row 2, set at block 54, must still hold afterwards.
                if (block == 60)
                {
                    reference.reset();
                    chorus.reset();
                }
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float x = 2.0f * random.nextFloat() - 1.0f;
                        ours.setSample (ch, i, x);
                        theirs.setSample (ch, i, x);
                    }

                // This wraps the first n samples of the larger buffer without copying, so the
                // framework's result lands in theirs.
                juce::dsp::AudioBlock<float> audio (theirs.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                                    static_cast<size_t> (n));
                reference.process (juce::dsp::ProcessContextReplacing<float> (audio));
                chorus.process (ours.getArrayOfWritePointers(), channels, n);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (ours.getSample (ch, i), theirs.getSample (ch, i))
                            << rate << " Hz, " << channels << " channels, block " << block << " channel " << ch << " sample " << i;
            }
        }
}
