/*
 * Runs the tune engine inside the shared effect base and feeds it, once per block, the transport,
 * a note forced by the pitch graph and the held MIDI keys. Override lists start on the message
 * thread, from an edit or a restored state, and pass through a staging slot under a spin lock to
 * the audio thread's own list. The state tree has a separate lock. prepareEffect sets the
 * sub-block size that processEffect uses, so it has to come first.
 */
#include "HalvioTuneLiteProcessor.h"

#include "GraphOverrideState.h"
#include "HalvioTuneFactoryPresets.h"
#include "HalvioTuneParameters.h"
#include "ApplyPreset.h"
#include "Preset.h"
#include "ProcessorSlots.h"
#include "ProcessorState.h"
#include "SubBlocks.h"

#include <algorithm>
#include <cmath>

HalvioTuneLiteProcessor::HalvioTuneLiteProcessor()
    : fx::EffectProcessor ("HalvioTune", 1.0, htune::createParameterLayout())
{
    engineParams.bind (apvts);

    const auto presets = htune::makeFactoryPresets();
    // With no match the parameters keep their defaults and no preset name is stored.
    const auto found = std::find_if (presets.begin(), presets.end(),
                                     [] (const Preset& p) { return p.name == htune::defaultPresetName; });
    if (found != presets.end())
    {
        applyPreset (apvts, *found);
        const juce::ScopedLock sl (getStateLock());
        apvts.state.setProperty (presetName, found->name, nullptr);
    }

    loadGraphOverrides();
}

HalvioTuneLiteProcessor::~HalvioTuneLiteProcessor() = default;

void HalvioTuneLiteProcessor::prepareEffect (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = samplesPerBlock;
    engine.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    // The host learns the latency of the modes already chosen, not that of the defaults.
    engine.applyLatencyModes (engineParams);
}

void HalvioTuneLiteProcessor::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    // Raw bytes, so that no message object (which may allocate for long events) is built.
    for (const auto event : midi)
    {
        if (event.numBytes < 1)
            continue;

        const auto* bytes = event.data;
        // The masked-off low four bits are the channel, so notes from all channels share one set
        // of held keys.
        const int status = bytes[0] & 0xF0;
        if ((status == 0x90 || status == 0x80) && event.numBytes >= 3)
        {
            const int note = bytes[1] & 0x7F;
            // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
            const bool on = status == 0x90 && (bytes[2] & 0x7F) > 0;
            // Two 64-bit words cover the 128 notes: note 69 is bit 5 of word 1. The one being
            // shifted has to be 64 bits wide, since shifts go up to 63.
            const uint64_t bit = uint64_t { 1 } << (note & 63);
            if (on)
                heldNotes[note >> 6] |= bit;
            else
                heldNotes[note >> 6] &= ~bit;
        }
        else if (status == 0xB0 && event.numBytes >= 3)
        {
            const int controller = bytes[1] & 0x7F;
            // All notes off (123) and all sound off (120) both release every key at once.
            if (controller == 123 || controller == 120)
                heldNotes[0] = heldNotes[1] = 0;
        }
    }
}

void HalvioTuneLiteProcessor::takeStagedOverrides() noexcept
{
    // A busy lock keeps the list of the last block; a new one is swapped in whole, and the list
    // it replaces waits in the staging slot for the message thread to free.
    if (! graphOverrideLock.tryEnter())
        return;
    // After a swap the slot holds the replaced list; without the flag the next block would swap
    // that old list back in.
    if (overridesStaged)
    {
        std::swap (audioOverrides, stagedOverrides);
        overridesStaged = false;
    }
    graphOverrideLock.exit();
}

void HalvioTuneLiteProcessor::processEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    bool playing = false;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // playPosition is a member, so without a finite position from the host the last known
            // one stays in use.
            if (const auto ppq = position->getPpqPosition())
                if (std::isfinite (*ppq))
                    playPosition = *ppq;
            playing = position->getIsPlaying();
        }
    }
    engine.setTransport (playPosition, playing);

    // Taken before the lookup, so a fresh list already counts in this block. The note is found
    // once, at the block's start position, and holds for all its sub-blocks.
    takeStagedOverrides();
    engine.setForcedNote (htune::findForcedNote (audioOverrides.data(), (int) audioOverrides.size(), playPosition));

    // All events are handled before any audio, so the engine gets the keys still held after the
    // block's last event.
    handleMidi (midi);
    engine.setHeldNotes (heldNotes[0], heldNotes[1]);

    fx::processInSubBlocks (buffer, preparedBlockSize,
                            [this] (juce::AudioBuffer<float>& view, int) { engine.process (view, engineParams); });

    // The events end here and are not passed on as MIDI output.
    midi.clear();
}

void HalvioTuneLiteProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // When readState returns false the current overrides stay in place.
    if (fx::readState (apvts, getStateLock(), data, sizeInBytes))
        loadGraphOverrides();
}

void HalvioTuneLiteProcessor::installGraphOverrides (GraphOverrideList overrides)
{
    // Both copies are made here, on the message thread; what they replace is freed here too,
    // outside the lock.
    GraphOverrideList forAudio (overrides);
    {
        // A staged list the audio thread has not yet taken is replaced, so of two edits between
        // blocks only the second reaches it.
        const juce::SpinLock::ScopedLockType lock (graphOverrideLock);
        std::swap (graphOverrides, overrides);
        std::swap (stagedOverrides, forAudio);
        overridesStaged = true;
    }
}

void HalvioTuneLiteProcessor::setGraphOverrides (std::vector<htune::GraphOverride> overrides)
{
    // Sanitised before both uses, since neither saving nor installing checks the list; the move
    // comes last because it gives the list away.
    htune::sanitiseGraphOverrides (overrides);
    saveGraphOverrides (overrides);
    installGraphOverrides (std::move (overrides));
}

void HalvioTuneLiteProcessor::saveGraphOverrides (const std::vector<htune::GraphOverride>& overrides)
{
    const juce::ScopedLock sl (getStateLock());
    htune::writeGraphOverrides (apvts.state, overrides);
}

void HalvioTuneLiteProcessor::loadGraphOverrides()
{
    GraphOverrideList loaded;
    {
        const juce::ScopedLock sl (getStateLock());
        loaded = htune::readGraphOverrides (apvts.state);
    }

    // The state lock is already released here, so it is not held together with the spin lock.
    installGraphOverrides (std::move (loaded));
}

std::vector<htune::GraphOverride> HalvioTuneLiteProcessor::getGraphOverrides() const
{
    // A block that arrives during this copy fails its tryEnter and keeps its own list until a
    // later block.
    const juce::SpinLock::ScopedLockType lock (graphOverrideLock);
    return graphOverrides;
}

void HalvioTuneLiteProcessor::renderDemoBlocks (int blocks)
{
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int channels = std::max (1, getTotalNumOutputChannels());
    const int length = std::max (1, getBlockSize());
    juce::AudioBuffer<float> buffer (channels, length);

    for (int b = 0; b < blocks; ++b)
    {
        // Two quarter notes per second, which is 120 beats per minute.
        engine.setTransport (demoTime * 2.0, true);
        for (int i = 0; i < length; ++i)
        {
            demoTime += 1.0 / rate;
            // A slightly sharp middle C with a gentle vibrato.
            const double cents = 18.0 * std::sin (32.67256 * demoTime) + 35.0;
            // The cents run from 17 to 53, so the ratio stays between about 1.010 and 1.031.
            const double vibrato = std::exp2 (cents / 1200.0);
            demoPhase += (float) (vibrato * 261.63 / rate);
            // Keeping the phase within one cycle stops it growing until float steps become coarse.
            // As a member it also lets the tone continue across calls.
            demoPhase -= std::floor (demoPhase);
            const float p = juce::MathConstants<float>::twoPi * demoPhase;
            // The four weights add up to 0.98, so the sample stays below full scale.
            const float sample = 0.55f * std::sin (p) + 0.25f * std::sin (2.0f * p)
                                 + 0.12f * std::sin (3.0f * p) + 0.06f * std::sin (4.0f * p);
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, sample);
        }
        engine.process (buffer, engineParams);
    }
}
