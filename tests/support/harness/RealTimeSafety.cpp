/*
 * Drives a processor with a set of harsh input signals while its parameters are moved, and watches
 * each processBlock call for heap use and bad output. For each prepared size a new processor and a
 * Session are made; the Session owns the buffers, cycles the block sizes and writes into the
 * shared result. The run goes from the starting settings through single-parameter moves to random
 * combinations. The loops look at the result's passed flag, so the first failure stops the inputs
 * and combinations still to come.
 */
#include "RealTimeSafety.h"

#include "AllocationCounter.h"

#include <cmath>
#include <limits>

namespace qrltest
{

namespace
{
    // The last entry is not an input but the bound for the loops that cast an int to this type. A
    // new input belongs before it and needs a case in both nameOf and fill.
    enum class Input { silence, noise, square, dc, denormal, impulse, nonFinite, count };

    const char* nameOf (Input input)
    {
        switch (input)
        {
            case Input::silence:   return "silence";
            case Input::noise:     return "full-scale noise";
            case Input::square:    return "a square wave";
            case Input::dc:        return "DC";
            case Input::denormal:  return "1e-38 denormals";
            case Input::impulse:   return "an impulse";
            case Input::nonFinite: return "NaN and inf";
            case Input::count:     break;
        }
        return "";
    }

    // Discrete covers choices with several steps as well as on/off parameters, so both kinds take
    // part in the flipping between blocks.
    bool isSwitch (const juce::AudioProcessorParameter& p)
    {
        return p.isBoolean() || p.isDiscrete();
    }

    // Holds what must carry over from block to block: the position in the size cycle, the phase of
    // the square wave and the distance from the last NaN/inf block. It keeps references to the
    // processor, options and result, which must outlive it.
    class Session
    {
    public:
        Session (juce::AudioProcessor& processor, const RealTimeSafetyOptions& o, RealTimeSafetyResult& r,
                 int channels, int prepared)
            : p (processor), options (o), result (r), numChannels (channels), preparedSize (prepared)
        {
            sizes = options.blockSizes;
            // Adds the block that is longer than prepared: 5 samples after preparing for 1, and
            // 8195 after preparing for 4096. It has to be in the list before the largest size is
            // taken, because the buffers are sized from that.
            sizes.push_back (2 * prepared + 3);
            const int largest = *std::max_element (sizes.begin(), sizes.end());
            buffer.setSize (channels, largest);
            // One channel of noise is enough, since fill copies it to every channel.
            noise = whiteNoise (1, largest, 1.0f, options.seed);
            graceSamples = (int) (options.nonFiniteGraceSeconds * options.sampleRate);
        }

        /** One block of `input`; the size cycles through the block sizes. */
        void play (Input input, const juce::String& during)
        {
            // The index runs on across calls instead of restarting with each round of inputs. With
            // the four default sizes plus the added one, five sizes meet seven inputs, so each
            // input has met each size after 35 blocks.
            const int n = sizes[(size_t) (sizeIndex++ % sizes.size())];
            // Refers to the first n samples of the preallocated buffer, so the processor works in
            // place on that memory.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, n);
            fill (view, input);

            std::size_t allocated = 0, freed = 0;
            {
                // The counter lives only around processBlock, and its totals are copied out before
                // it goes. The strings built for a failure message below allocate, and would
                // otherwise be counted against the processor.
                const AllocationCounter counter;
                p.processBlock (view, midi);
                allocated = counter.allocations();
                freed = counter.deallocations();
            }

            ++result.blocks;
            // Frees count like allocations, so a block that only releases memory fails too.
            result.allocations += allocated + freed;
            if (allocated + freed > 0)
                result.fail (juce::String ((int) allocated) + " allocation(s) and " + juce::String ((int) freed)
                             + " free(s) in a block of " + juce::String (n)
                             + " samples of " + nameOf (input) + " (" + during + ", prepared for "
                             + juce::String (preparedSize) + ")");

            // Each NaN/inf block starts the count again, before its own output is checked.
            if (input == Input::nonFinite)
                sinceNonFinite = 0;

            const bool inGrace = sinceNonFinite >= 0 && sinceNonFinite < graceSamples + n;
            for (int ch = 0; ch < p.getTotalNumOutputChannels() && ch < numChannels; ++ch)
            {
                const float* out = view.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                {
                    const float v = out[i];
                    if (std::isfinite (v))
                    {
                        // Finite peaks are recorded even inside the grace window, so the reported
                        // largest output can exceed the limit in a run that passed.
                        result.largestOutput = juce::jmax (result.largestOutput, std::abs (v));
                        if (std::abs (v) > options.largestOutput && ! inGrace)
                        {
                            result.fail ("output " + juce::String (v) + " after " + nameOf (input) + " (" + during + ")");
                            return;
                        }
                    }
                    else if (! inGrace)
                    {
                        result.fail ("non-finite output after " + juce::String (nameOf (input)) + " (" + during + ")");
                        return;
                    }
                }
            }

            // Advanced after the check, so during a check the value is the distance from the start
            // of the last NaN/inf block to the start of this one.
            if (sinceNonFinite >= 0)
                sinceNonFinite += n;
        }

        // Plays one block per input, in the order of the enum, which puts the NaN/inf block last.
        // The next round's silence therefore directly follows it and shows whether bad values
        // stayed in the processor's memory.
        void playEveryInput (const juce::String& during)
        {
            for (int k = 0; k < (int) Input::count && result.passed; ++k)
                play ((Input) k, during);
        }

    private:
        void fill (juce::AudioBuffer<float>& view, Input input)
        {
            const int n = view.getNumSamples();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float* d = view.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                {
                    // The running phase keeps the square wave continuous across block edges,
                    // whatever the block sizes. The noise and the impulse use the index within the
                    // block and so start afresh each time.
                    const int t = phase + i;
                    switch (input)
                    {
                        case Input::silence:   d[i] = 0.0f; break;
                        case Input::noise:     d[i] = noise.getSample (0, i); break;
                        case Input::square:    d[i] = (t / 240) % 2 == 0 ? 1.0f : -1.0f; break; // 100 Hz at 48 kHz
                        case Input::dc:        d[i] = 1.0f; break;
                        // 1e-38 lies just below the smallest normal float, about 1.18e-38. The
                        // sign alternates from sample to sample.
                        case Input::denormal:  d[i] = (i % 2 == 0 ? 1.0e-38f : -1.0e-38f); break;
                        case Input::impulse:   d[i] = i == 0 ? 1.0f : 0.0f; break;
                        // The pattern repeats every four samples: NaN, +inf, NaN, -inf. A block of
                        // one sample is thus a single NaN.
                        case Input::nonFinite: d[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                 : (i % 4 == 1 ? std::numeric_limits<float>::infinity()
                                                                               : -std::numeric_limits<float>::infinity());
                                               break;
                        case Input::count:     break;
                    }
                }
            }
            phase += n;
            // Emptied before each block, so that events a processor leaves in the buffer are not
            // handed back to it.
            midi.clear();
        }

        juce::AudioProcessor& p;
        const RealTimeSafetyOptions& options;
        RealTimeSafetyResult& result;
        const int numChannels, preparedSize;
        std::vector<int> sizes;
        juce::AudioBuffer<float> buffer, noise;
        juce::MidiBuffer midi;
        size_t sizeIndex = 0;
        int phase = 0;
        // -1 until the first NaN/inf block has been played, which keeps the grace window closed up
        // to then.
        int sinceNonFinite = -1;
        int graceSamples = 0;
    };

    // Brackets the change in a gesture, as a host or editor does for a user's move. The value is
    // normalised, 0 to 1.
    void setNormalised (juce::AudioProcessorParameter& p, float value)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (value);
        p.endChangeGesture();
    }
} // namespace

RealTimeSafetyResult checkRealTimeSafety (const ProcessorFactory& factory, const RealTimeSafetyOptions& options)
{
    RealTimeSafetyResult result;

    for (const int prepared : options.preparedSizes)
    {
        auto processor = factory();
        if (processor == nullptr)
        {
            result.fail ("the factory made no processor");
            return result;
        }

        // Settings go in with the prepare, before the Session exists, so the parameter moves that
        // follow start from them.
        RunSetup setup { options.sampleRate, prepared, options.layout, options.settings };
        const int channels = prepareForRun (*processor, setup, result);
        Session session (*processor, options, result, channels, prepared);

        std::vector<juce::AudioProcessorParameter*> swept;
        for (auto* parameter : processor->getParameters())
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            // A parameter can be skipped by name or by ID, but only a hosted parameter has an ID
            // to look up.
            const bool skipped = options.skipParameters.contains (parameter->getName (256))
                                 || (hosted != nullptr && options.skipParameters.contains (hosted->getParameterID()));
            if (! skipped)
                swept.push_back (parameter);
        }

        session.playEveryInput ("defaults");

        // One parameter at a time at its ends and its default, the others where they were.
        for (auto* parameter : swept)
        {
            const auto name = parameter->getName (64);
            // The default comes last, so a swept parameter is left there before the next one
            // moves, even where the settings had given it another value.
            for (const float value : { 0.0f, 1.0f, parameter->getDefaultValue() })
            {
                setNormalised (*parameter, value);
                session.playEveryInput ("\"" + name + "\" at " + juce::String (value, 3));
                if (! result.passed)
                    return result;
            }
        }

        // Random combinations, with switches flipped between the blocks.
        juce::Random random (options.seed + prepared);
        std::vector<juce::AudioProcessorParameter*> switches;
        for (auto* parameter : swept)
            if (isSwitch (*parameter))
                switches.push_back (parameter);

        for (int combination = 0; combination < options.randomCombinations && result.passed; ++combination)
        {
            for (auto* parameter : swept)
                setNormalised (*parameter, random.nextFloat());

            const auto during = "random combination " + juce::String (combination);
            // The inputs are looped here rather than through playEveryInput, because a switch has
            // to be flipped after each block.
            for (int k = 0; k < (int) Input::count && result.passed; ++k)
            {
                session.play ((Input) k, during);
                if (! switches.empty())
                {
                    auto* flipped = switches[(size_t) random.nextInt ((int) switches.size())];
                    // Jumps to the opposite end: 0.3 goes to 1 and 0.7 to 0. A choice with several
                    // steps therefore lands on its first or last one.
                    setNormalised (*flipped, flipped->getValue() > 0.5f ? 0.0f : 1.0f);
                }
            }
        }

        processor->releaseResources();
    }

    return result;
}

} // namespace qrltest
