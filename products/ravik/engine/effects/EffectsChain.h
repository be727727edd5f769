#pragma once

#include "DelayEffect.h"
#include "DistortionEffect.h"
#include "EffectSwitch.h"
#include "EqEffect.h"
#include "ReverbEffect.h"

#include "OversamplerPair.h"
#include "StereoWidener.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace ravik
{

/** The values the eight effects read in one block: raw parameter values in their own units
    (switches 0 or 1, percent 0 to 100, Hz, dB, choice indices), the three block-rate modulation
    values (fractions added to the percent amounts) and the tempo. */
struct EffectSettings
{
    float dstOn = 0.0f, dstDrive = 35.0f, dstChar = 0.0f, dstMix = 100.0f;
    float choOn = 0.0f, choRate = 0.4f, choDepth = 40.0f, choMix = 50.0f;
    float phsOn = 0.0f, phsRate = 0.25f, phsDepth = 50.0f, phsMix = 40.0f;
    float dlyOn = 0.0f, dlySync = 0.0f, dlyFb = 35.0f, dlyMix = 25.0f;
    float rvbOn = 0.0f, rvbSize = 55.0f, rvbShim = 0.0f, rvbMix = 25.0f;
    float eqLow = 0.0f, eqHigh = 0.0f;
    float cmpOn = 0.0f, cmpAmt = 30.0f;
    float widOn = 0.0f, widAmt = 30.0f;

    float fxDriveModulation = 0.0f;
    float delayMixModulation = 0.0f;
    float verbMixModulation = 0.0f;

    double bpm = 120.0;
};

/** Ravik's eight effects on the two-channel voice mix, run once a block in a user-chosen order.
    The order packs eight effect ids into 4 bits each, the first effect in the lowest nibble.
    The oversampler pair always runs at the distortion's place, also with the distortion off, so
    its filtering and latency never come and go with the switch. Chorus, phaser, delay, reverb,
    compressor and width fade in and out when switched (EffectSwitch) and start from a cleared
    state when switched on after being fully off. */
class EffectsChain
{
public:
    enum EffectId : int { distortion = 0, chorus = 1, phaser = 2, delay = 3, reverb = 4, eq = 5, compressor = 6, width = 7 };

    static constexpr std::uint32_t defaultOrder = 0x76543210u;

    /** The effect at position 0 to 7 of a packed order (ids above 7 run nothing). */
    static int effectAt (std::uint32_t order, int position) noexcept { return static_cast<int> ((order >> (4 * position)) & 15u); }

    EffectsChain();

    /** Message thread, audio stopped: allocates every effect for the rate and block size. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Empties every unit that remembers audio (delay, chorus, phaser, reverb, the compressor's
        envelope, the widener, the two oversamplers, the saturator's DC filters). The EQ and the
        delay time are kept. On the next block each switch jumps straight to its position. */
    void reset() noexcept;

    /** Audio thread: the chain in place on channels 0 and 1 of mix (all of its samples, at most the
        prepared block size). */
    void process (juce::AudioBuffer<float>& mix, const EffectSettings& settings, std::uint32_t order) noexcept;

    /** High-quality oversampling (x4) or economy (x2) from the next block. */
    void setHighQuality (bool highQuality) noexcept { oversamplers.useHq.store (highQuality); }

    /** Latency of the active oversampler in whole samples. */
    int latencySamples() const noexcept { return oversamplers.getLatencySamples(); }

    const DelayEffect& delayEffect() const noexcept { return delayUnit; }

private:
    void runEffect (int id, juce::AudioBuffer<float>& mix, juce::dsp::AudioBlock<float>& block,
                    const EffectSettings& s) noexcept;

    enum SwitchIndex { chorusSwitch, phaserSwitch, delaySwitch, reverbSwitch, compressorSwitch, widthSwitch, numSwitches };

    ndsp::OversamplerPair oversamplers;
    DistortionEffect distortionUnit;
    juce::dsp::Chorus<float> chorusUnit;
    juce::dsp::Phaser<float> phaserUnit;
    DelayEffect delayUnit;
    ReverbEffect reverbUnit;
    EqEffect eqUnit;
    juce::dsp::Compressor<float> compressorUnit;
    ndsp::StereoWidener widener;

    EffectSwitch switches[numSwitches];
    juce::AudioBuffer<float> dryScratch;   // the input of an effect while its switch ramps
};

} // namespace ravik
