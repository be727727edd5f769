/*
 * Loads a built VST3 bundle through JUCE's hosting classes and checks it from the host's side.
 * Vst3Bundle scans the bundle once when constructed and makes a new instance for each load();
 * every check loads its own and gives up with the bundle's error when it gets none. Later
 * mismatches are mostly reported without stopping, so one run can show several. The checks cover
 * the description, playback, saved state and random parameter moves, and DefaultStimulus feeds the
 * playing ones unless the options bring a stimulus.
 */
#include "Vst3Host.h"

#include <cmath>

namespace qrltest
{

// Exactly one plug-in is accepted. With none or several, description stays null, so isLoaded() is
// false and load() returns null; getDescription() dereferences it and may be called only after
// isLoaded() said yes.
Vst3Bundle::Vst3Bundle (const juce::File& bundle) : file (bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, file.getFullPathName());

    if (found.size() == 1)
        description = std::make_unique<juce::PluginDescription> (*found[0]);
    else
        loadError = juce::String (found.size()) + " plug-ins found in " + file.getFullPathName();
}

juce::File Vst3Bundle::bundleOfModule (const juce::File& moduleFile)
{
    // Goes up past the architecture folder and Contents: Gain.vst3/Contents/x86_64-linux/Gain.so
    // gives Gain.vst3. This is path arithmetic only and does not look at the disk.
    return moduleFile.getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> Vst3Bundle::load (double sampleRate, int blockSize)
{
    // loadError still holds the reason the scan gave, so the caller can report it.
    if (description == nullptr)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    // A load that succeeds does not clear an earlier message, so error() answers for a load only
    // when that load returned null.
    if (instance == nullptr)
        loadError = error.isEmpty() ? juce::String ("the bundle made no instance") : error;
    return instance;
}

ProcessorFactory Vst3Bundle::factory (double sampleRate, int blockSize)
{
    // The lambda keeps a pointer to this bundle, which therefore has to outlive the factory and
    // every copy of it. The rate and block size are copied.
    return [this, sampleRate, blockSize]() -> std::unique_ptr<juce::AudioProcessor> { return load (sampleRate, blockSize); };
}

//==============================================================================
namespace
{
    // Both values must have the same type for Value to be deduced, which is why callers wrap a
    // literal in juce::String and turn flags into int; the int also prints as 0 or 1 in the
    // message.
    template <typename Value>
    void expectEqual (HarnessResult& result, const char* what, const Value& actual, const Value& expected)
    {
        if (! (actual == expected))
            result.fail (juce::String (what) + " is \"" + juce::String (actual) + "\", expected \"" + juce::String (expected) + "\"");
    }

    bool allFinite (const juce::AudioBuffer<float>& b, int channels, int numSamples)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    /** Low-passed noise on every main input channel, read as one long signal across blocks. */
    struct DefaultStimulus
    {
        // One mono signal, made on the first fill() and kept for later blocks and runs; every
        // input channel gets the same samples.
        juce::AudioBuffer<float> noise;

        void fill (juce::AudioBuffer<float>& block, int inputs, int start)
        {
            if (noise.getNumSamples() == 0)
                noise = lowPassedNoise (1, 1 << 16, 48000.0, 4000.0, 0.5f, 99);

            // The mask wraps the read position and works because the length is a power of two:
            // sample 65536 of a run reads index 0 again. Consecutive blocks join up as long as
            // start advances by the block length.
            for (int ch = 0; ch < juce::jmin (inputs, block.getNumChannels()); ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, noise.getSample (0, (start + i) & ((1 << 16) - 1)));
        }
    };
} // namespace

HarnessResult checkVst3Description (Vst3Bundle& bundle, const Vst3Expectations& expected)
{
    HarnessResult result;
    // Has to come before getDescription(), which has nothing to return after a failed scan.
    if (! bundle.isLoaded())
    {
        result.fail (bundle.error());
        return result;
    }

    const auto& d = bundle.getDescription();
    expectEqual (result, "name", d.name, expected.name);
    expectEqual (result, "descriptive name", d.descriptiveName, expected.name);
    expectEqual (result, "manufacturer", d.manufacturerName, expected.manufacturer);
    expectEqual (result, "version", d.version, expected.version);
    expectEqual (result, "format", d.pluginFormatName, juce::String ("VST3"));
    expectEqual (result, "instrument flag", (int) d.isInstrument, (int) expected.isInstrument);
    if (expected.category.isNotEmpty())
        expectEqual (result, "category", d.category, expected.category);
    expectEqual (result, "input channels", d.numInputChannels, expected.numInputChannels);
    expectEqual (result, "output channels", d.numOutputChannels, expected.numOutputChannels);

    // What follows asks a live instance, since the scanned description does not carry the MIDI
    // flags, the tail or the parameters.
    auto p = bundle.load();
    if (p == nullptr)
    {
        result.fail (bundle.error());
        return result;
    }

    expectEqual (result, "instance name", p->getName(), expected.name);
    expectEqual (result, "MIDI input", (int) p->acceptsMidi(), (int) expected.acceptsMidi);
    expectEqual (result, "MIDI output", (int) p->producesMidi(), (int) expected.producesMidi);
    if (expected.tailSeconds)
        expectEqual (result, "tail seconds", p->getTailLengthSeconds(), *expected.tailSeconds);

    const auto& parameters = p->getParameters();
    if (parameters.size() < expected.productParameters)
        result.fail ("only " + juce::String (parameters.size()) + " parameters, expected at least "
                     + juce::String (expected.productParameters));

    // The host's bypass: the product's own switch, or the one the wrapper adds after them.
    auto* bypass = p->getBypassParameter();
    // With 12 product parameters, indices 0 to 11 are the product's. A named bypass must be one of
    // those; without a name the host's bypass must be index 12 exactly.
    if (bypass == nullptr)
    {
        result.fail ("the host sees no bypass parameter");
    }
    else if (expected.bypassName.isNotEmpty())
    {
        expectEqual (result, "host bypass", bypass->getName (128), expected.bypassName);
        if (bypass->getParameterIndex() >= expected.productParameters)
            result.fail ("the host's bypass is not one of the product's parameters but index "
                         + juce::String (bypass->getParameterIndex()));
        // The size is tested first because the element at index productParameters exists only when
        // something follows the product's own parameters.
        if (parameters.size() > expected.productParameters
            && parameters[expected.productParameters]->getName (64) == "Bypass")
            result.fail ("the wrapper added a bypass of its own besides the product's");
    }
    else if (bypass->getParameterIndex() != expected.productParameters)
    {
        result.fail ("the host's bypass is index " + juce::String (bypass->getParameterIndex())
                     + ", expected the wrapper's, right after the product's parameters");
    }

    return result;
}

HarnessResult checkVst3Playback (Vst3Bundle& bundle, const Vst3PlayOptions& options)
{
    HarnessResult result;
    // One instance serves all the runs, so what setup changes on it holds for each combination,
    // and each run after the first also tests preparing again after playing.
    auto p = bundle.load();
    if (p == nullptr)
    {
        result.fail (bundle.error());
        return result;
    }

    if (options.setup)
        options.setup (*p);

    DefaultStimulus noise;
    const int inputs = p->getMainBusNumInputChannels();
    const int outputs = juce::jmax (1, p->getMainBusNumOutputChannels());
    // processBlock works in place, so the buffer needs as many channels as the wider of all inputs
    // and all outputs. The capture and the finite test look only at the main output's channels.
    const int channels = juce::jmax (2, p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());

    for (const double rate : options.sampleRates)
    {
        for (const int blockSize : options.blockSizes)
        {
            const int prepared = blockSize;
            // Resources are released before the rate or size changes. setRateAndBufferSizeDetails
            // sets what getSampleRate() and getBlockSize() report, so it precedes prepareToPlay,
            // which may read them.
            p->releaseResources();
            p->setRateAndBufferSizeDetails (rate, prepared);
            p->prepareToPlay (rate, prepared);

            const int total = (int) (options.seconds * rate);
            Vst3Capture capture;
            capture.sampleRate = rate;
            capture.blockSize = blockSize;
            capture.preparedSize = prepared;
            capture.output.setSize (outputs, total);

            juce::AudioBuffer<float> buffer (channels, blockSize);
            juce::MidiBuffer midi;

            for (int start = 0; start < total; start += blockSize)
            {
                // The last block may be shorter: 0.25 s at 44100 Hz is 11025 samples, so blocks of
                // 512 end with one of 273. The view shares buffer's memory and only reports the
                // smaller length, so nothing is allocated per block.
                const int n = juce::jmin (blockSize, total - start);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
                view.clear();
                midi.clear();

                if (options.stimulus)
                    options.stimulus (view, midi, start, rate);
                else
                    noise.fill (view, inputs, start);

                p->processBlock (view, midi);
                // Once false it stays false, and the scan is skipped for the rest of the run.
                capture.finite = capture.finite && allFinite (view, outputs, n);
                for (int ch = 0; ch < outputs; ++ch)
                    capture.output.copyFrom (ch, start, view, ch, 0, n);
            }

            const auto what = juce::String (rate, 0) + " Hz, blocks of " + juce::String (blockSize)
                              + " prepared for " + juce::String (prepared) + ": ";
            // A check from the options replaces both default tests, so it has to look at
            // capture.finite itself if that matters to it. The silence limit of 1.0e-4 is -80 dB
            // relative to full scale.
            juce::String problem;
            if (options.check)
                problem = options.check (capture);
            else if (! capture.finite)
                problem = "non-finite output";
            else if (capture.output.getMagnitude (0, total) < 1.0e-4f)
                problem = "silent output";

            if (problem.isNotEmpty())
                result.fail (what + problem);
        }
    }

    return result;
}

HarnessResult checkVst3StateRoundTrip (Vst3Bundle& bundle, const Vst3StateOptions& options)
{
    HarnessResult result;
    auto first = bundle.load();
    auto second = bundle.load();
    if (first == nullptr || second == nullptr)
    {
        result.fail (bundle.error());
        return result;
    }

    auto& parameters = first->getParameters();
    const int count = juce::jmin (options.productParameters, parameters.size());

    // A copy, because the options are const and an empty list is filled in below; the comparison
    // later walks the same list.
    auto changes = options.changes;
    if (changes.empty())
    {
        juce::Random random (options.seed);
        for (int i = 0; i < count; ++i)
        {
            // A parameter with 4 steps gets 0, 1/3, 2/3 or 1. More than one step is required so
            // the division is never by zero, and 0x7fffffff is what JUCE reports for a parameter
            // without steps; such parameters go to one end, 0 or 1.
            const int steps = parameters[i]->getNumSteps();
            const bool stepped = parameters[i]->isDiscrete() || parameters[i]->isBoolean();
            const float value = stepped && steps > 1 && steps < 0x7fffffff
                                    ? (float) random.nextInt (steps) / (float) (steps - 1)
                                    : (random.nextBool() ? 1.0f : 0.0f);
            changes.emplace_back (i, value);
        }
    }

    // Indices given by the caller may lie past the product's own parameters; those outside the
    // whole list are passed over without a message.
    for (const auto& [index, value] : changes)
        if (index >= 0 && index < parameters.size())
            parameters[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    if (state.getSize() <= 8)
    {
        result.fail ("the state is " + juce::String ((int) state.getSize()) + " bytes");
        return result;
    }

    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto& restored = second->getParameters();
    // Both lists are indexed alike from here on, so a different length ends the check.
    if (restored.size() != parameters.size())
    {
        result.fail ("the second instance has " + juce::String (restored.size()) + " parameters");
        return result;
    }

    // The expected value is read back from the first instance instead of taken from the list,
    // because a parameter may snap what it was given to a step.
    for (const auto& [index, value] : changes)
        if (index >= 0 && index < restored.size() && restored[index]->getValue() != parameters[index]->getValue())
            result.fail ("\"" + restored[index]->getName (64) + "\" came back as " + juce::String (restored[index]->getValue())
                         + " instead of " + juce::String (parameters[index]->getValue()));

    // Also covers product parameters that were not in the list, which a restore could have
    // disturbed.
    for (int i = 0; i < count; ++i)
        if (std::abs (restored[i]->getValue() - parameters[i]->getValue()) > 1.0e-6f)
            result.fail ("\"" + restored[i]->getName (64) + "\" came back as " + juce::String (restored[i]->getValue())
                         + " instead of " + juce::String (parameters[i]->getValue()));

    return result;
}

HarnessResult checkVst3RestoreOverRandomValues (Vst3Bundle& bundle, const Vst3SwitchRestoreOptions& options)
{
    HarnessResult result;
    auto instance = bundle.load();
    if (instance == nullptr)
    {
        result.fail (bundle.error());
        return result;
    }

    auto& parameters = instance->getParameters();
    const int count = juce::jmin (options.productParameters, parameters.size());

    for (const auto seed : options.seeds)
    {
        // Each seed starts its own sequence, so the seed named in a message is enough to produce
        // the same order and values again.
        juce::Random random (seed);
        std::vector<int> order ((size_t) count);
        for (int i = 0; i < count; ++i)
            order[(size_t) i] = i;

        // A Fisher-Yates shuffle, then one random value for each product parameter. The order and
        // the generator carry on from the previous call, so the second scramble differs from the
        // first in both.
        const auto scramble = [&]
        {
            for (int i = (int) order.size() - 1; i > 0; --i)
                std::swap (order[(size_t) i], order[(size_t) random.nextInt (i + 1)]);
            for (const int i : order)
                parameters[i]->setValueNotifyingHost (random.nextFloat());
        };

        scramble();
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        if (state.getSize() <= 8)
        {
            result.fail ("the state is " + juce::String ((int) state.getSize()) + " bytes");
            return result;
        }

        // The reference starts from default values while the instance under test starts from a
        // second scramble. A parameter that the restore leaves alone therefore shows up as a
        // difference between the two.
        auto fresh = bundle.load();
        if (fresh == nullptr)
        {
            result.fail (bundle.error());
            return result;
        }
        fresh->setStateInformation (state.getData(), (int) state.getSize());

        scramble();
        instance->setStateInformation (state.getData(), (int) state.getSize());

        for (int i = 0; i < count; ++i)
        {
            const float expected = fresh->getParameters()[i]->getValue();
            if (std::abs (parameters[i]->getValue() - expected) > 1.0e-6f)
                result.fail ("seed " + juce::String (seed) + ": \"" + parameters[i]->getName (64) + "\" reads "
                             + juce::String (parameters[i]->getValue()) + " instead of " + juce::String (expected));
        }
    }

    return result;
}

HarnessResult fuzzVst3Parameters (Vst3Bundle& bundle, const Vst3FuzzOptions& options)
{
    HarnessResult result;
    auto p = bundle.load (48000.0, options.blockSize);
    if (p == nullptr)
    {
        result.fail (bundle.error());
        return result;
    }

    p->prepareToPlay (48000.0, options.blockSize);

    juce::Random random (options.seed);
    auto& parameters = p->getParameters();
    const int count = juce::jmin (options.productParameters, parameters.size());
    const int inputs = p->getMainBusNumInputChannels();
    const int outputs = juce::jmax (1, p->getMainBusNumOutputChannels());
    juce::AudioBuffer<float> buffer (juce::jmax (2, p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), options.blockSize);
    juce::MidiBuffer midi;
    DefaultStimulus noise;
    float peak = 0.0f;

    for (int block = 0; block < options.blocks; ++block)
    {
        // nextInt needs a range above zero, so without product parameters nothing is moved. The
        // same parameter may be drawn twice in one block, and then the later value stands.
        for (int k = 0; k < options.changesPerBlock && count > 0; ++k)
            parameters[random.nextInt (count)]->setValueNotifyingHost (random.nextFloat());

        buffer.clear();
        midi.clear();
        // A custom stimulus draws from the same generator as the parameter moves, so the numbers
        // it takes shift the moves that follow. The run repeats for a seed as long as the stimulus
        // draws the same way.
        if (options.stimulus)
            options.stimulus (buffer, midi, block, random);
        else
            noise.fill (buffer, inputs, block * options.blockSize);

        p->processBlock (buffer, midi);

        // Tested before the peak is updated, so the peak is only ever taken from finite samples.
        // The first bad block ends the run.
        if (! allFinite (buffer, outputs, options.blockSize))
        {
            result.fail ("non-finite output in block " + juce::String (block));
            return result;
        }
        for (int ch = 0; ch < outputs; ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, options.blockSize));
    }

    // A peak equal to the limit fails as well.
    if (! (peak < options.largestOutput))
        result.fail ("output peaked at " + juce::String (peak));

    return result;
}

} // namespace qrltest
