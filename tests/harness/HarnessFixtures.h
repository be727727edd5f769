/*
 * Supplies a small stereo delay effect with known latency and faults that can be switched on
 * singly, so the harness checks can be tried on a processor that is sound and on ones broken in a
 * known way. Two rings per channel hold recent input, one for the wet and one for the bypassed
 * output; both channels share one write position that moves on after a whole block. prepareToPlay
 * empties the rings and reports the latency, and processBlock reads the parameters once per block.
 * factoryFor wraps a set of faults in a callable that builds a fresh processor each time.
 */
#pragma once

#include "LatencyReport.h"
#include "ProcessorSlots.h"
#include "ProcessorState.h"
#include "TestProcessorBase.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace harnesstest
{

/** Faults a fixture can be built with; none gives the sound processor. */
struct Faults
{
    int latencyReportOffset = 0;      // reports this many samples more than it delays
    bool wetLineStopsWhenBypassed = false; // the wet line keeps old input through a bypass
    bool allocatesInProcess = false;
    bool nanSticksInFilter = false;   // a filter state that keeps a NaN forever
    bool loudOnDc = false;            // a DC input comes out at +18 dB
    bool crashesOnAPrefix = false;    // the state reader trusts what it parses
    bool rejectedBlockResetsParameters = false;
    bool hasSidechain = false;        // not a fault: a second, optional stereo input bus
};

/** A stereo effect with a pure latency: the wet path is the input, inverted and scaled, L samples
    late; bypassed it is the input L samples late. "hq" selects the longer latency. It keeps its
    state with the shared slots unless a fault says otherwise. */
class DelayFixture : public qrltest::TestProcessorBase
{
public:
    // Both must stay below ringSize (8192), or the masked read position would wrap round to newer
    // input.
    static constexpr int shortLatency = 64, longLatency = 300;

    // The sidechain bus is declared but disabled by default, so a host layout has to switch it on.
    // The rings get their full size here, which leaves processBlock nothing to allocate unless the
    // fault asks for it.
    explicit DelayFixture (Faults f = {})
        : qrltest::TestProcessorBase ("DelayFixture", false,
                                      f.hasSidechain
                                          ? BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                             .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                          : BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          faults (f),
          apvts (*this, nullptr, "PARAMS", makeLayout())
    {
        for (auto& line : wet)
            line.assign (ringSize, 0.0f);
        for (auto& line : dry)
            line.assign (ringSize, 0.0f);
        // These atomics live in apvts and hold plain values, not normalised ones, so the audio
        // code can read them without a lookup by name.
        bypass = apvts.getRawParameterValue ("bypass");
        hq = apvts.getRawParameterValue ("hq");
        gain = apvts.getRawParameterValue ("gain");
    }

    // Static because it runs in the constructor's initialiser list, while apvts is still being
    // built.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using namespace juce;
        AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { "bypass", 1 }, "Bypass (A/B)", false));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { "hq", 1 }, "HQ", false));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "gain", 1 }, "Gain",
                                                           NormalisableRange<float> (0.1f, 1.0f), 0.8f));
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "colour", 1 }, "Colour",
                                                            StringArray { "Clean", "Warm", "Dark" }, 0));
        return layout;
    }

    int delaySamples() const { return hq->load() > 0.5f ? longLatency : shortLatency; }

    void prepareToPlay (double, int) override
    {
        for (auto& line : wet)
            std::fill (line.begin(), line.end(), 0.0f);
        for (auto& line : dry)
            std::fill (line.begin(), line.end(), 0.0f);
        filterState = 0.0f;
        // The one place where the latency is reported. With the offset fault at 1 and "hq" off
        // this gives 65 while the rings still delay by 64.
        latency.update (*this, delaySamples() + faults.latencyReportOffset);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const juce::ScopedNoDenormals noDenormals;
        // One allocation for the vector object and one for its samples; from the second call on,
        // the previous pair is freed as well.
        if (faults.allocatesInProcess)
            scratch = std::make_unique<std::vector<float>> ((size_t) buffer.getNumSamples());

        // Kept for tests, which can read afterwards how many channels really arrived.
        widestBuffer = juce::jmax (widestBuffer, buffer.getNumChannels());

        // The sidechain, when enabled, must arrive in the buffer after the main input.
        if (getTotalNumInputChannels() > 2 && buffer.getNumChannels() < getTotalNumInputChannels())
            sidechainMissing = true;

        const int delay = delaySamples();
        const bool bypassed = bypass->load() > 0.5f;
        const float g = gain->load();

        // Only the main pair is processed; sidechain channels behind it are left as they came.
        for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
        {
            float* data = buffer.getWritePointer (ch);
            auto& wetLine = wet[(size_t) ch];
            auto& dryLine = dry[(size_t) ch];
            // Each channel starts from the same position. Advancing the member inside this loop
            // would make the second channel write elsewhere than the first.
            int w = writeIndex;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                float x = data[i];
                if (! faults.nanSticksInFilter && ! std::isfinite (x))
                    x = 0.0f;

                // Written in bypass and out of it, so the dry output has the right history at the
                // moment of a switch.
                dryLine[(size_t) w] = x;
                if (! (bypassed && faults.wetLineStopsWhenBypassed))
                    wetLine[(size_t) w] = x;

                // The mask turns a negative position into one near the ring's end: w = 10 with a
                // delay of 64 gives -54, which becomes 8138.
                const size_t read = (size_t) ((w - delay) & (ringSize - 1));
                // A NaN survives this recursion because 0.99 times NaN is still NaN. The state is
                // updated in the sound fixture too, but reaches the output only through leak,
                // which is zero without the fault.
                filterState = 0.99f * filterState + 0.01f * (faults.nanSticksInFilter ? data[i] : x);
                const float leak = faults.nanSticksInFilter ? 1.0e-6f * filterState : 0.0f;
                // A factor of 8 is about 18 dB. It needs an input of exactly 1.0, so a steady
                // full-scale input at gain 0.8 leaves as -6.4 while other signals are unaffected.
                const float boost = faults.loudOnDc && x == 1.0f ? 8.0f : 1.0f;
                data[i] = bypassed ? dryLine[read] : boost * (-g * wetLine[read]) + leak;
                w = (w + 1) & (ringSize - 1);
            }
        }

        writeIndex = (writeIndex + buffer.getNumSamples()) & (ringSize - 1);
    }

    juce::AudioProcessorParameter* getBypassParameter() const override { return fx::bypassParameter (apvts); }
    const juce::String getProgramName (int) override { return fx::defaultProgramName(); }

    void getStateInformation (juce::MemoryBlock& dest) override { fx::writeState (apvts, stateLock, dest); }

    void setStateInformation (const void* data, int size) override
    {
        // Runs before the block is examined, so the parameters are lost even if readState then
        // refuses the data.
        if (faults.rejectedBlockResetsParameters)
            for (auto* p : getParameters())
                p->setValueNotifyingHost (p->getDefaultValue());

        if (faults.crashesOnAPrefix)
        {
            // Parses whatever the length word claims and dereferences the result unchecked.
            const auto* bytes = static_cast<const char*> (data);
            const auto length = size > 8 ? (int) juce::ByteOrder::littleEndianInt (bytes + 4) : 0;
            const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, juce::jmin (length, size - 8)));
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
            return;
        }

        fx::readState (apvts, stateLock, data, size);
    }

    const Faults faults;
    int widestBuffer = 0;
    bool sidechainMissing = false;
    juce::AudioProcessorValueTreeState apvts;
    juce::CriticalSection stateLock;

private:
    // Must remain a power of two, since positions wrap by masking with ringSize - 1.
    static constexpr int ringSize = 1 << 13;
    std::array<std::vector<float>, 2> wet, dry;
    int writeIndex = 0;
    float filterState = 0.0f;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* hq = nullptr;
    std::atomic<float>* gain = nullptr;
    std::unique_ptr<std::vector<float>> scratch;
    fx::LatencyReport latency;
};

// The faults are captured by value, so the callable stays valid after the caller's own copy has
// gone.
inline qrltest::ProcessorFactory factoryFor (Faults faults = {})
{
    return [faults] { return std::make_unique<DelayFixture> (faults); };
}

} // namespace harnesstest
