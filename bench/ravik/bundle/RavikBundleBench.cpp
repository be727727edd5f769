#include "BundleBench.h"

#include <cstdlib>
#include <utility>

/*  Ravik through its built VST3 bundle, 48 kHz, 512-sample blocks, stereo white noise at -6 dBFS
    on whatever audio inputs a plug-in has (Ravik has none; synthv1 has a pair), factory start.

    Beside it, in turns of blocks in the same loop, the distribution's LV2 synthesiser synthv1
    (package synthv1-lv2) at the patch it loads with. Both get the same eight held notes: a C minor
    ninth voicing over two octaves (C2 Eb2 G2 Bb2 D3 G3 Bb3 D4), velocity 100, all at the first
    sample of the run and never released, so after the warm-up both hold a sustained chord.
    Ravik's default sound is LEGATO, so its eight keys play one voice; synthv1 plays eight. */

namespace
{

constexpr int heldNotes[] = { 36, 39, 43, 46, 50, 55, 58, 62 };

/** The peer's library starts a toolkit application even without a window; without a display
    that needs the toolkit's off-screen platform. Set before any plug-in loads. */
const bool offscreenToolkit = ::setenv ("QT_QPA_PLATFORM", "offscreen", 0) == 0;

qrlbench::HostedPlugin ravik() { return qrlbench::HostedPlugin::vst3 (QRL_BUNDLE_MODULE, "Quorlane Ravik"); }

/** Note-ons for the given keys at the run's first sample. */
template <typename Keys>
std::function<void (juce::MidiBuffer&, juce::int64, double)> holdAtStart (Keys keys)
{
    return [keys] (juce::MidiBuffer& midi, juce::int64 start, double)
    {
        if (start == 0)
            for (int key : keys)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    };
}

qrlbench::BundleBenchInput defaultPatchInput()
{
    qrlbench::BundleBenchInput input;
    input.midi = holdAtStart (std::vector<int> (std::begin (heldNotes), std::end (heldNotes)));
    return input;
}

const bool defaultPatch = qrlbench::registerBundleBenchmark (
    "BM_RavikBundle_DefaultPatch_8Notes", ravik(),
    qrlbench::HostedPlugin::lv2 ("http://synthv1.sourceforge.net/lv2", "synthv1"), defaultPatchInput());

/** The heaviest sound: the default one in POLY with oscillators A and B at eight unison voices
    each, the ladder filter, every effect on (reverb shimmer at 50 %, both EQ shelves at +3 dB)
    and HQ oversampling, playing 32 held notes (whole tones up from C1), one voice each. The
    parameters are set through the host by name, as normalised values, before the first block. */
qrlbench::BundleBenchInput worstCaseInput()
{
    qrlbench::BundleBenchInput input;
    std::vector<int> keys;
    for (int k = 0; k < 32; ++k)
        keys.push_back (24 + 2 * k);
    input.midi = holdAtStart (keys);

    input.productSetup = [] (juce::AudioPluginInstance& plugin)
    {
        const std::pair<const char*, float> settings[] = {
            { "Voice Mode", 0.0f },                          // POLY
            { "Osc B On", 1.0f },
            { "Osc A Unison", 1.0f }, { "Osc B Unison", 1.0f },   // 8 of 1..8
            { "Filter", 0.25f },                             // LP LADDER, second of five
            { "HQ", 1.0f },
            { "Dist On", 1.0f }, { "Chorus On", 1.0f }, { "Phaser On", 1.0f }, { "Delay On", 1.0f },
            { "Reverb On", 1.0f }, { "Comp On", 1.0f }, { "Width On", 1.0f },
            { "Reverb Shimmer", 0.5f },
            { "EQ Low", 0.625f }, { "EQ High", 0.625f },     // +3 dB of -12..12
        };

        for (const auto& [name, value] : settings)
        {
            bool found = false;
            for (auto* parameter : plugin.getParameters())
            {
                if (parameter->getName (256) == name)
                {
                    parameter->setValueNotifyingHost (value);
                    found = true;
                }
            }
            jassert (found);
            juce::ignoreUnused (found);
        }
    };
    return input;
}

const bool worstCase = qrlbench::registerBundleBenchmark ("BM_RavikBundle_WorstCase_32Voices", ravik(), std::nullopt,
                                                          worstCaseInput());

} // namespace
