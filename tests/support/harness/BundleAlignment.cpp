/*
 * Measures whether a plug-in's output lines up with the latency it reports, and on which thread it
 * reports a change. The alignment check keeps its instances for a whole mode, takes them through
 * the sample rates and block layouts, renders impulses and noise, and compares arrivals with
 * getLatencySamples. The thread check runs processBlock on threads of its own while a listener
 * notes where notifications come from. Settings go in before preparing, and the message loop turns
 * before a new latency is relied on. Mismatches gather in a HarnessResult, so one run can report
 * several. Both checks turn JUCE's message loop and so belong on the message thread.
 */
#include "BundleAlignment.h"

#include <cmath>
#include <mutex>
#include <thread>

namespace qrltest
{

namespace
{
    constexpr float impulseLevel = 0.5f;

    juce::String where (double rate, const HostBlocks& blocks, size_t mode)
    {
        return juce::String (rate, 0) + " Hz, blocks of " + juce::String (blocks.blockSize) + " prepared for "
               + juce::String (blocks.preparedSize > 0 ? blocks.preparedSize : blocks.blockSize) + ", mode "
               + juce::String ((int) mode) + ": ";
    }

    // Returns null only when the bundle fails to load; a missing bypass parameter is recorded as a
    // failure but the instance still comes back. The bypass settings go in after the mode's own,
    // and bypass itself is switched on last through its normalised value of 1.
    std::unique_ptr<juce::AudioPluginInstance> instanceIn (Vst3Bundle& bundle, const Settings& settings, bool bypassed,
                                                          const Settings& bypassSettings, HarnessResult& result)
    {
        auto instance = bundle.load();
        if (instance == nullptr)
        {
            result.fail (bundle.error());
            return {};
        }
        applySettings (*instance, settings, result);
        if (bypassed)
        {
            applySettings (*instance, bypassSettings, result);
            if (auto* bypass = instance->getBypassParameter())
                bypass->setValueNotifyingHost (1.0f);
            else
                result.fail ("no bypass parameter");
        }
        return instance;
    }

    // Releases first, so one instance can be prepared again and again for different rates and
    // sizes. A preparedSize of 0 or less means the host prepares for exactly the block size it
    // plays.
    int prepare (juce::AudioPluginInstance& instance, double rate, const HostBlocks& blocks)
    {
        const int prepared = blocks.preparedSize > 0 ? blocks.preparedSize : blocks.blockSize;
        instance.releaseResources();
        instance.setRateAndBufferSizeDetails (rate, prepared);
        // The host learns the latency inside prepare (the plug-in reports it there), so no
        // message needs to arrive before playing.
        instance.prepareToPlay (rate, prepared);
        // processBlock shares one buffer between inputs and outputs, so the buffer needs the
        // larger of the two totals: 2 in and 6 out gives 6, while 1 in and 1 out is raised to 2.
        return juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }

    /** Where the impulse arrives in a processed output: the first local peak of |output| that
        reaches half its largest magnitude, so echoes and reverberation that follow the direct
        sound (however loud) do not count as its arrival. -1 for a silent output. */
    int arrivalIndex (const juce::AudioBuffer<float>& output, int channel)
    {
        const float* x = output.getReadPointer (channel);
        const int total = output.getNumSamples();
        const float largest = output.getMagnitude (channel, 0, total);
        // The negated comparison treats a NaN magnitude as silence too.
        if (! (largest > 0.0f))
            return -1;
        int i = 0;
        // The first loop finds the threshold, the second climbs to the top of that peak. For
        // magnitudes 0, 0.1, 0.4, 0.5, 0.2, 0.6 the threshold is 0.3, so the first stops at index
        // 2 and the second at 3; the louder 0.6 afterwards is ignored.
        while (i < total && std::abs (x[i]) < 0.5f * largest)
            ++i;
        while (i + 1 < total && std::abs (x[i + 1]) > std::abs (x[i]))
            ++i;
        return i;
    }

    /** The main-output channel peak position of |output|. */
    int peakIndex (const juce::AudioBuffer<float>& output, int channel)
    {
        int best = 0;
        // Starting below zero makes a silent channel give index 0, and the strict comparison keeps
        // the earliest of equal peaks.
        float value = -1.0f;
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (std::abs (output.getSample (channel, i)) > value)
            {
                value = std::abs (output.getSample (channel, i));
                best = i;
            }
        return best;
    }

    /** A plug-in reports a new latency while it is prepared, but the host hears of it through a
        message on its own loop. Turns the loop until every instance's figure moved from what it
        was before (or a short while has passed, for a latency that did not move). */
    void letHostHear (const std::vector<juce::AudioPluginInstance*>& instances, const std::vector<int>& before)
    {
        // At most 30 turns of 5 ms, so one instance whose latency stays put costs about 150 ms.
        for (int waited = 0; waited < 150; waited += 5)
        {
            bool allMoved = true;
            for (size_t i = 0; i < instances.size(); ++i)
                allMoved = allMoved && instances[i]->getLatencySamples() != before[i];
            if (allMoved)
                break;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        // Runs even when the figures had already moved before the first turn, so messages still
        // queued get a chance to be delivered.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    /** processThrough without turning the message loop afterwards: nothing here waits for a
        notice, and the matrix stays fast. */
    juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize, int channels)
    {
        // The output is exactly as long as the input, so the caller must leave enough silence at
        // the end for the delayed sound to come out.
        const int total = input.getNumSamples();
        juce::AudioBuffer<float> output (channels, total);
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = juce::jmin (blockSize, total - start);
            // The view refers to the first n samples of block without copying, so a short last
            // piece reaches the plug-in at its true length: 1000 samples in blocks of 256 end with
            // one of 232.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
            // Processing is in place, so without this the channels that get no input would feed
            // the previous block's output back in.
            view.clear();
            for (int ch = 0; ch < juce::jmin (channels, input.getNumChannels()); ++ch)
                view.copyFrom (ch, 0, input, ch, start, n);
            midi.clear();
            processor.processBlock (view, midi);
            for (int ch = 0; ch < channels; ++ch)
                output.copyFrom (ch, start, view, ch, 0, n);
        }
        return output;
    }

    juce::AudioBuffer<float> impulseAt (int channels, int total, int at)
    {
        juce::AudioBuffer<float> b (channels, total);
        b.clear();
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, at, impulseLevel);
        return b;
    }
} // namespace

// Correlates channel 0 of the input with the output at every shift around the compensation and
// returns the shift that fits best: 0 is aligned, positive is late. An impulse at 100 that comes
// out at 166 with a compensation of 64 gives 2.
int compensatedLag (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int compensation, int maxLag)
{
    const float* in = input.getReadPointer (0);
    const float* out = output.getReadPointer (0);
    const int total = juce::jmin (input.getNumSamples(), output.getNumSamples());

    int best = 0;
    double bestValue = -1.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int n = 0; n < total; ++n)
        {
            const int m = n + compensation + lag;
            if (m >= 0 && m < total)
                sum += (double) in[n] * (double) out[m];
        }
        // The magnitude is compared, so inverted polarity still counts as aligned. Ties keep the
        // lowest lag, which means a silent output returns -maxLag rather than 0.
        if (std::abs (sum) > bestValue)
        {
            bestValue = std::abs (sum);
            best = lag;
        }
    }
    return best;
}

HarnessResult checkVst3Alignment (Vst3Bundle& bundle, const AlignmentOptions& options)
{
    HarnessResult result;
    if (! bundle.isLoaded())
    {
        result.fail (bundle.error());
        return result;
    }

    // One index runs through both lists, the ordinary modes first: with 3 modes and 2 null modes,
    // index 4 is nullModes[1].
    for (size_t mode = 0; mode < options.modes.size() + options.nullModes.size(); ++mode)
    {
        const bool isNullMode = mode >= options.modes.size();
        const auto& settings = isNullMode ? options.nullModes[mode - options.modes.size()] : options.modes[mode];

        // An ordinary mode needs three instances: a bypassed one to compare with the input and two
        // processing ones to compare with each other. A null mode needs only the one that is
        // measured against the dry signal.
        auto bypassed = isNullMode ? nullptr : instanceIn (bundle, settings, true, options.bypassSettings, result);
        auto first = instanceIn (bundle, settings, false, {}, result);
        auto second = isNullMode ? nullptr : instanceIn (bundle, settings, false, {}, result);
        if (first == nullptr || (! isNullMode && (bypassed == nullptr || second == nullptr)))
            return result;

        for (const double rate : options.sampleRates)
        {
            // The swing is how many samples an arrival may wander at this rate. No function, or a
            // negative result, means 0, which selects the exact comparison of the two instances
            // further down.
            const int swing = options.swingSamples ? juce::jmax (0, options.swingSamples (rate)) : 0;
            bool firstAtThisRate = true;
            for (const auto& blocks : options.blocks)
            {
                const auto what = where (rate, blocks, mode);
                std::vector<juce::AudioPluginInstance*> instances { first.get() };
                if (! isNullMode)
                    instances.insert (instances.end(), { bypassed.get(), second.get() });
                // Has to be read before prepare, because letHostHear waits for the figures to move
                // away from these.
                std::vector<int> before;
                for (auto* instance : instances)
                    before.push_back (instance->getLatencySamples());

                int channels = 0;
                for (auto* instance : instances)
                    channels = prepare (*instance, rate, blocks);
                // The latency depends on the rate and the mode, not on the block size.
                if (firstAtThisRate)
                    letHostHear (instances, before);
                firstAtThisRate = false;

                const int latency = first->getLatencySamples();
                const int outputs = juce::jmax (1, first->getMainBusNumOutputChannels());
                const int lead = 100;   // the impulse sits inside the first host block, not on its edge
                // Leaves 20 ms after the expected arrival plus room for the swing: at 48000 Hz
                // with a swing of 10 that is 980 samples, and a latency of 64 makes the total
                // 1144.
                const int tail = (int) (0.02 * rate) + 2 * swing;
                const int total = lead + latency + tail;
                // At a lag of -(latency + lead) the first sound of the input already maps to
                // output sample 0, so searching further back gains nothing. The cap of 256 bounds
                // the cost for long latencies.
                const int maxLag = juce::jmin (256, latency + lead);

                if (isNullMode)
                {
                    const auto noise = lowPassedNoise (channels, total, rate, 4000.0, 0.25f, 808);
                    juce::AudioBuffer<float> input (channels, total);
                    input.clear();
                    // At most 10 ms of noise, with silence after it so the delayed copy fits into
                    // the render. Only main-bus inputs receive it; further channels stay silent.
                    const int burst = juce::jmin (total - lead, (int) (0.01 * rate));
                    for (int ch = 0; ch < juce::jmin (channels, first->getMainBusNumInputChannels()); ++ch)
                        input.copyFrom (ch, lead, noise, ch, 0, burst);
                    const auto out = render (*first, input, blocks.blockSize, channels);
                    const int lag = compensatedLag (input, out, first->getLatencySamples(), maxLag);
                    if (lag != 0)
                        result.fail (what + "null settings: compensated by the reported " + juce::String (latency)
                                     + " samples the output is " + juce::String (lag) + " samples off the dry track");
                    // Nothing below may run for a null mode, where bypassed and second are null.
                    continue;
                }

                // The comparisons below use the first instance's latency for all three, and a
                // bypass that changed the figure would make the host shift the track.
                if (bypassed->getLatencySamples() != latency || second->getLatencySamples() != latency)
                    result.fail (what + "instances report " + juce::String (bypassed->getLatencySamples()) + " (bypassed) and "
                                 + juce::String (second->getLatencySamples()) + " instead of " + juce::String (latency));

                // Bypassed: an impulse, then a noise burst, each exactly one reported latency late.
                auto input = impulseAt (channels, total + (int) (0.01 * rate), lead);
                // The burst begins at total, well after the impulse, and runs to the end of the
                // input. The output stops there too, so at 48000 Hz and a latency of 64 the first
                // 416 of its 480 samples are compared.
                const auto noise = lowPassedNoise (channels, (int) (0.01 * rate), rate, 4000.0, 0.25f, 77);
                for (int ch = 0; ch < juce::jmin (channels, bypassed->getMainBusNumInputChannels()); ++ch)
                    input.copyFrom (ch, total, noise, ch, 0, noise.getNumSamples());
                const auto dry = render (*bypassed, input, blocks.blockSize, channels);
                float worst = 0.0f;
                int worstAt = -1;
                for (int ch = 0; ch < outputs; ++ch)
                    for (int n = 0; n < dry.getNumSamples(); ++n)
                    {
                        // Silence is expected before the latency has passed and on outputs without
                        // a matching main input. With a latency of 64, the impulse put in at 100
                        // is expected at 164.
                        const float expected = n >= latency && ch < bypassed->getMainBusNumInputChannels() ? input.getSample (ch, n - latency) : 0.0f;
                        const float error = std::abs (dry.getSample (ch, n) - expected);
                        // Negated so that a NaN error gets in as well. It is stored as infinity,
                        // because a NaN in worst would make the tolerance test below false and let
                        // the case pass.
                        if (! (error <= worst))
                        {
                            worst = std::isfinite (error) ? error : std::numeric_limits<float>::infinity();
                            worstAt = n;
                        }
                    }
                if (worst > 1.0e-6f)
                    result.fail (what + "bypassed, the output is not the input " + juce::String (latency)
                                 + " samples late: off by " + juce::String (worst) + " at sample " + juce::String (worstAt)
                                 + " (impulse peak at " + juce::String (peakIndex (dry, 0) - lead) + ")");
                // The sample comparison tells how large the error is; this one tells how many
                // samples the signal is displaced.
                const int bypassLag = compensatedLag (input, dry, latency, maxLag);
                if (bypassLag != 0)
                    result.fail (what + "bypassed, compensated output is " + juce::String (bypassLag) + " samples off the dry track");

                // Processed: the impulse through two instances.
                const auto impulse = impulseAt (channels, total, lead);
                const auto a = render (*first, impulse, blocks.blockSize, channels);
                const auto b = render (*second, impulse, blocks.blockSize, channels);
                // Taking off the lead turns positions into delays: an arrival at 164 becomes 64,
                // and a silent output becomes -101.
                const int peakA = arrivalIndex (a, 0) - lead, peakB = arrivalIndex (b, 0) - lead;
                if (options.processedPeakAtLatency && std::abs (peakA - latency) > options.peakTolerance + swing)
                    result.fail (what + "a processed impulse arrives " + juce::String (peakA) + " samples late; "
                                 + juce::String (latency) + " reported");

                // Without a swing the two instances must agree sample for sample. With one, only
                // their arrivals are compared: for a swing of 10, delays of 64 and 72 pass and 64
                // and 76 fail.
                if (swing == 0)
                {
                    for (int ch = 0; ch < outputs; ++ch)
                        for (int n = 0; n < total; ++n)
                            if (a.getSample (ch, n) != b.getSample (ch, n))
                            {
                                result.fail (what + "two instances differ at sample " + juce::String (n) + " of channel "
                                             + juce::String (ch));
                                // Ends the outer loop along with the inner one, so a case reports
                                // its first difference only.
                                ch = outputs;
                                break;
                            }
                }
                else if (std::abs (peakA - peakB) > swing)
                {
                    result.fail (what + "two instances peak " + juce::String (peakA) + " and " + juce::String (peakB)
                                 + " samples late, further apart than the swing of " + juce::String (swing));
                }
            }
        }
    }

    return result;
}

//==============================================================================
namespace
{
    // Notes the calling thread of each latency notification. The callback runs on whichever thread
    // the processor notifies from, possibly the audio thread, hence the mutex around the list.
    struct ThreadRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (! details.latencyChanged)
                return;
            const std::lock_guard<std::mutex> lock (mutex);
            threads.push_back (std::this_thread::get_id());
        }

        std::mutex mutex;
        std::vector<std::thread::id> threads;
    };
} // namespace

// Applies the changes one after another to a single processor, so their settings build up. After
// each change it plays some blocks on a new thread, joins it and turns the message loop, then
// finally looks for any audio thread among those that delivered a report.
HarnessResult checkLatencyReportsOffTheAudioThread (const ProcessorFactory& factory, const LatencyThreadOptions& options)
{
    HarnessResult result;
    auto processor = factory();
    if (processor == nullptr)
    {
        result.fail ("the factory made no processor");
        return result;
    }

    ThreadRecorder recorder;
    processor->addListener (&recorder);
    const int channels = prepareForRun (*processor, options.setup, result);
    juce::AudioBuffer<float> block (channels, options.setup.blockSize);
    const auto noise = lowPassedNoise (channels, options.setup.blockSize, options.setup.sampleRate, 4000.0, 0.3f, 5);

    std::vector<std::thread::id> audioThreads;
    int heard = 0;
    for (const auto& change : options.changes)
    {
        applySettings (*processor, change, result);
        // Taken after the settings are applied, so only reports that come during playback or the
        // message loop count as heard.
        const size_t before = recorder.threads.size();

        std::thread audio ([&] {
            juce::MidiBuffer midi;
            for (int i = 0; i < options.blocksPerRun; ++i)
            {
                // processBlock overwrites the block, so the noise is copied in afresh each time;
                // true lets the copy reuse the memory already there.
                block.makeCopyOf (noise, true);
                processor->processBlock (block, midi);
            }
        });
        audioThreads.push_back (audio.get_id());
        audio.join();

        // A running host turns its message loop; the report arrives there.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        const std::lock_guard<std::mutex> lock (recorder.mutex);
        // Adds at most one per change, however many reports came, so the total can be held against
        // the number of changes.
        heard += recorder.threads.size() > before ? 1 : 0;
    }

    // The recorder is declared after the processor and so destroyed before it; left registered, it
    // would be a dangling listener.
    processor->removeListener (&recorder);

    for (const auto& id : recorder.threads)
        if (std::find (audioThreads.begin(), audioThreads.end(), id) != audioThreads.end())
        {
            result.fail ("a listener heard of a latency change on the audio thread");
            break;
        }
    // A change that brings no report leaves the count short, so each entry in options.changes has
    // to alter the latency.
    if (heard < (int) options.changes.size())
        result.fail ("the host heard of " + juce::String (heard) + " of " + juce::String ((int) options.changes.size())
                     + " latency changes");

    if (! options.changes.empty())
    {
        auto fresh = factory();
        RunSetup setup = options.setup;
        // Only the last change follows the setup's settings here. Earlier ones are not replayed,
        // so the last entry must itself set whatever decides the final latency.
        setup.settings.insert (setup.settings.end(), options.changes.back().begin(), options.changes.back().end());
        prepareForRun (*fresh, setup, result);
        if (fresh->getLatencySamples() != processor->getLatencySamples())
            result.fail ("after the last change the processor reports " + juce::String (processor->getLatencySamples())
                         + " samples; prepared in that mode it reports " + juce::String (fresh->getLatencySamples()));
    }

    return result;
}

} // namespace qrltest
