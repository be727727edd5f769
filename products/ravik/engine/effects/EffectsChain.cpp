/*
 * Runs eight effects in turn over one stereo buffer, in place, in an order packed into an integer.
 * prepare has to size the units before audio arrives; process then takes one id per position and
 * runEffect hands the block's values to the matching unit. Six units go through an EffectSwitch,
 * which fades them and resets them when they start from off, while distortion and EQ decide from
 * their own settings. The switches share one scratch buffer, which works because the effects run
 * strictly one after another.
 */
#include "EffectsChain.h"

namespace ravik
{

namespace
{
    bool isOn (float switchValue) noexcept { return switchValue >= 0.5f; }

    /** Chorus and phaser: the same three block controls (percent amounts clamped to 0..1), then
        the unit in place. Their fixed settings are made once, in the chain's constructor. */
    template <typename ModulationUnit>
    void runModulation (ModulationUnit& unit, float rateHz, float depthPercent, float mixPercent,
                        juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        unit.setRate (rateHz);
        // A depth of 40 percent becomes 0.4; 130 percent is held at 1.
        unit.setDepth (juce::jlimit (0.0f, 1.0f, depthPercent * 0.01f));
        unit.setMix (juce::jlimit (0.0f, 1.0f, mixPercent * 0.01f));
        unit.process (context);
    }
}

EffectsChain::EffectsChain()
{
    chorusUnit.setCentreDelay (7.0f);
    chorusUnit.setFeedback (0.15f);
    phaserUnit.setCentreFrequency (900.0f);
    phaserUnit.setFeedback (0.2f);
    compressorUnit.setAttack (8.0f);
    compressorUnit.setRelease (120.0f);
}

void EffectsChain::prepare (double sampleRate, int maximumBlockSize)
{
    // A block size of zero or less still yields one-sample buffers rather than empty ones.
    const int block = std::max (1, maximumBlockSize);
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (block), 2 };

    oversamplers.prepare (sampleRate, block);
    // Four times the block covers the higher of the two oversampling factors, so changing the
    // quality later needs no more room: 512 samples become at most 2048.
    distortionUnit.prepare (4 * block);
    chorusUnit.prepare (spec);
    phaserUnit.prepare (spec);
    delayUnit.prepare (sampleRate, block);
    reverbUnit.prepare (sampleRate, block);
    eqUnit.prepare (sampleRate, block);
    compressorUnit.prepare (spec);
    widener.prepare (sampleRate, 2);

    dryScratch.setSize (2, block);
    dryScratch.clear();
    for (auto& s : switches)
        s.prepare (sampleRate);
}

void EffectsChain::reset() noexcept
{
    delayUnit.reset();
    chorusUnit.reset();
    phaserUnit.reset();
    reverbUnit.reset();
    compressorUnit.reset();
    widener.reset();
    oversamplers.reset();
    distortionUnit.reset();

    for (auto& s : switches)
        s.reset();
}

void EffectsChain::process (juce::AudioBuffer<float>& mix, const EffectSettings& settings, std::uint32_t order) noexcept
{
    // The effects work on channels 0 and 1, so a mono or empty buffer is left as it is.
    if (mix.getNumChannels() < 2 || mix.getNumSamples() <= 0)
        return;

    // A view of mix's own samples, not a copy: units given the block and units given mix work on
    // the same audio.
    juce::dsp::AudioBlock<float> block (mix.getArrayOfWritePointers(), 2, static_cast<size_t> (mix.getNumSamples()));

    // With the default order, position 2 reads (0x76543210 >> 8) & 15 = 2, the phaser.
    for (int position = 0; position < 8; ++position)
        runEffect (effectAt (order, position), mix, block, settings);
}

void EffectsChain::runEffect (int id, juce::AudioBuffer<float>& mix, juce::dsp::AudioBlock<float>& block,
                              const EffectSettings& s) noexcept
{
    const int numSamples = mix.getNumSamples();
    juce::dsp::ProcessContextReplacing<float> context (block);

    switch (id)
    {
        case distortion:
        {
            const auto d = DistortionEffect::settingsFor (s.dstOn, s.dstDrive, s.dstChar, s.dstMix, s.fxDriveModulation);
            oversamplers.process (mix, [this, &d] (juce::AudioBuffer<float>& up, double rate)
                                  { distortionUnit.process (up, rate, d); });
            break;
        }

        case chorus:
            switches[chorusSwitch].process (mix, dryScratch, isOn (s.choOn), [this] { chorusUnit.reset(); },
                                            [&] { runModulation (chorusUnit, s.choRate, s.choDepth, s.choMix, context); });
            break;

        case phaser:
            switches[phaserSwitch].process (mix, dryScratch, isOn (s.phsOn), [this] { phaserUnit.reset(); },
                                            [&] { runModulation (phaserUnit, s.phsRate, s.phsDepth, s.phsMix, context); });
            break;

        case delay:
            switches[delaySwitch].process (mix, dryScratch, isOn (s.dlyOn), [this] { delayUnit.reset(); }, [&]
            {
                delayUnit.process (mix, numSamples, s.dlyMix * 0.01f + s.delayMixModulation, s.dlyFb * 0.01f,
                                   static_cast<int> (s.dlySync), s.bpm);
            });
            break;

        case reverb:
            switches[reverbSwitch].process (mix, dryScratch, isOn (s.rvbOn), [this] { reverbUnit.reset(); }, [&]
            {
                // ReverbEffect::process limits the sum itself: 25 percent with a modulation of 0.9
                // makes 1.15, which it cuts to 1.
                reverbUnit.process (mix, numSamples, s.rvbMix * 0.01f + s.verbMixModulation,
                                    juce::jlimit (0.0f, 1.0f, s.rvbSize * 0.01f), juce::jlimit (0.0f, 1.0f, s.rvbShim * 0.01f));
            });
            break;

        case eq:
            eqUnit.process (mix, numSamples, s.eqLow, s.eqHigh);
            break;

        case compressor:
            switches[compressorSwitch].process (mix, dryScratch, isOn (s.cmpOn), [this] { compressorUnit.reset(); }, [&]
            {
                const float amount = juce::jlimit (0.0f, 1.0f, s.cmpAmt * 0.01f);

                // At a negligible amount the audio passes unchanged, even with the switch on.
                if (amount > 0.001f)
                {
                    // One amount moves three values together. At 30 percent the threshold is -12.6
                    // dB, the ratio 2.85 and the gain added afterwards 2.4 dB; at 100 percent they
                    // are -28 dB, 6 and 8 dB.
                    compressorUnit.setThreshold (-6.0f - 22.0f * amount);
                    compressorUnit.setRatio (1.5f + 4.5f * amount);
                    compressorUnit.process (context);
                    block.multiplyBy (juce::Decibels::decibelsToGain (8.0f * amount));
                }
            });
            break;

        case width:
            switches[widthSwitch].process (mix, dryScratch, isOn (s.widOn), [this] { widener.reset(); }, [&]
            {
                widener.amount = juce::jlimit (0.0f, 1.0f, s.widAmt * 0.01f);
                widener.process (mix);
            });
            break;

        default:
            break;
    }
}

} // namespace ravik
