/*
 * Runs the audio processor through processBlock as a host would and checks graph points, held
 * notes, reported latency, heap allocations and output samples. PreparedProcessor plays the host:
 * it attaches a play head and prepares the processor before audio runs. Tests then change the play
 * head, MIDI or parameters, run blocks, and read the result from the engine, often by draining its
 * graph fifo or looking at the corrector's fields. A latency change takes one more step after the
 * blocks, deliverPendingLatency, before the listener hears of it.
 */
#include "GraphOverrideState.h"
#include "HalvioTuneTestSupport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
    // The processor keeps a raw pointer to head, so both live in one object and share its
    // lifetime.
    struct PreparedProcessor
    {
        HalvioTuneLiteProcessor processor;
        TestPlayHead head;

        explicit PreparedProcessor (double rate = 48000.0, int block = 512)
        {
            processor.setPlayHead (&head);
            // prepareToPlay does not store the rate and block size that getSampleRate and
            // getBlockSize return, so both calls are needed, in this order.
            processor.setRateAndBufferSizeDetails (rate, block);
            processor.prepareToPlay (rate, block);
        }

        void run (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processor.processBlock (buffer, midi); }

        // Runs one stereo block of tone whose phase starts at zero on each call. The tone is
        // computed for 48 kHz whatever rate was prepared, which is enough for tests that count
        // points or latency reports.
        void run (int samples)
        {
            juce::AudioBuffer<float> buffer (2, samples);
            fillTone (buffer, 48000.0, 220.0);
            juce::MidiBuffer midi;
            run (buffer, midi);
        }

        // Empties the graph fifo, so the next call counts just the points of the blocks run in
        // between.
        int drainPoints (std::vector<htune::GraphPoint>* into = nullptr)
        {
            auto& fifo = processor.getEngine().getGraphFifo();
            std::vector<htune::GraphPoint> points ((size_t) fifo.getNumReady());
            const int n = fifo.pop (points.data(), (int) points.size());
            if (into != nullptr)
                *into = points;
            return n;
        }
    };

    // heldNotes packs the notes into 64-bit words: note >> 6 picks the word and note & 63 the bit.
    // Note 60 is word 0, bit 60; note 100 is word 1, bit 36.
    bool isHeld (HalvioTuneLiteProcessor& p, int note)
    {
        return ((p.getEngine().getCorrector().heldNotes[note >> 6] >> (note & 63)) & 1u) != 0;
    }
}

// Expects one point per slice of up to 512 samples: 1000 samples run as 512 + 488 and give two
// points, while 100 samples give one.
TEST (HalvioTuneProcessor, LongBlocksRunAsPreparedSlicesWithOnePositionEach)
{
    struct Case
    {
        int samples, expectedPoints;
    };
    for (const Case c : { Case { 2048, 4 }, Case { 1000, 2 }, Case { 512, 1 }, Case { 100, 1 } })
    {
        PreparedProcessor p;
        p.head.playing = true;
        // 3.25 is exact in binary, so the double set here and the float in each point can be
        // compared for equality.
        p.head.ppq = 3.25;
        p.run (c.samples);

        std::vector<htune::GraphPoint> points;
        EXPECT_EQ (p.drainPoints (&points), c.expectedPoints) << c.samples;
        for (const auto& point : points)
            EXPECT_EQ (point.position, 3.25f);
    }

    // Never prepared: the whole block goes to the engine, which passes it through.
    HalvioTuneLiteProcessor unprepared;
    juce::AudioBuffer<float> buffer (2, 700);
    fillTone (buffer, 48000.0, 220.0);
    // Processing works in place, so the input must be copied before the call.
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    unprepared.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 123), original.getSample (0, 123));
}

TEST (HalvioTuneProcessor, TransportWithoutPlayHeadKeepsPositionAndStopsPoints)
{
    PreparedProcessor p;
    p.head.playing = true;
    p.head.ppq = 8.0;
    p.run (512);
    EXPECT_EQ (p.drainPoints(), 1);

    // From here getPosition returns an empty Optional, so the block has no position to plot a
    // point at.
    p.head.hasPosition = false;
    p.run (512);
    EXPECT_EQ (p.drainPoints(), 0);

    // The last known position still picks the override.
    p.processor.setGraphOverrides ({ { 7.5, 8.5, 64 } });
    p.run (512);
    // The 8.0 from the first block lies between 7.5 and 8.5, so this override's note is forced.
    EXPECT_EQ (p.processor.getEngine().getCorrector().forcedNote, 64.0f);
}

TEST (HalvioTuneProcessor, MidiNotesAndAllNotesOffOnAnyChannel)
{
    PreparedProcessor p;
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    juce::MidiBuffer midi;
    // Notes 60 and 64 sit on either side of the word border in heldNotes: word 0, bit 60 and word
    // 1, bit 0.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (5, 64, (juce::uint8) 90), 1);
    midi.addEvent (juce::MidiMessage::noteOn (16, 100, (juce::uint8) 90), 2);
    p.run (buffer, midi);
    EXPECT_TRUE (isHeld (p.processor, 60));
    EXPECT_TRUE (isHeld (p.processor, 64));
    EXPECT_TRUE (isHeld (p.processor, 100));
    EXPECT_TRUE (midi.isEmpty()) << "MIDI is consumed";

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0);
    // Note 100 was started on channel 16 and is released here on channel 5, so the release has to
    // match by note number alone.
    midi.addEvent (juce::MidiMessage::noteOff (5, 100), 1);
    p.run (buffer, midi);
    EXPECT_FALSE (isHeld (p.processor, 60)) << "velocity 0 releases";
    EXPECT_FALSE (isHeld (p.processor, 100));
    EXPECT_TRUE (isHeld (p.processor, 64));

    // Controller 120 is all sound off and 123 is all notes off. They arrive on channel 9 while the
    // notes came in on others, and in the first pass note 64 is still held from above, so one
    // message must clear the whole set.
    for (const int controller : { 120, 123 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (2, 70, (juce::uint8) 80), 0);
        midi.addEvent (juce::MidiMessage::noteOn (3, 127, (juce::uint8) 80), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (9, controller, 0), 5);
        p.run (buffer, midi);
        EXPECT_EQ (p.processor.getEngine().getCorrector().heldNotes[0], 0u) << controller;
        EXPECT_EQ (p.processor.getEngine().getCorrector().heldNotes[1], 0u) << controller;
    }
}

TEST (HalvioTuneProcessor, LatencyFollowsLiveAndHqAndTheHostIsToldOnceFromTheMessageThread)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        PreparedProcessor p (rate, 512);
        LatencyListener listener;
        p.processor.addListener (&listener);
        const int hqLatency = p.processor.getLatencySamples();
        EXPECT_EQ (hqLatency, p.processor.getEngine().getLatencySamples());

        // From one pair to the next a single switch flips, and each step must lead to exactly one
        // report. A pair that left the latency as it was would break the count below.
        for (const auto& [live, hq] : { std::pair { 1.0f, 1.0f }, std::pair { 1.0f, 0.0f }, std::pair { 0.0f, 0.0f }, std::pair { 0.0f, 1.0f } })
        {
            setParameter (p.processor, "live", live);
            setParameter (p.processor, "hq", hq);
            const int before = listener.latencyChanges;
            p.run (512);
            // The second block shows that further processing with unchanged switches does not
            // queue a second report.
            p.run (512);
            EXPECT_EQ (listener.latencyChanges, before) << "the audio thread must not report";
            p.processor.deliverPendingLatency();
            EXPECT_EQ (listener.latencyChanges, before + 1) << rate << " live " << live << " hq " << hq;
            EXPECT_EQ (p.processor.getLatencySamples(), p.processor.getEngine().getLatencySamples());
            EXPECT_EQ (p.processor.getReportedLatency(), p.processor.getLatencySamples());
        }
        // The last pair, live off and hq on, has to bring back the latency read right after
        // prepareToPlay.
        EXPECT_EQ (p.processor.getLatencySamples(), hqLatency);
        // The listener is declared after p and so is destroyed first; removing it keeps the
        // processor from holding a dangling pointer.
        p.processor.removeListener (&listener);
    }
}

// The output lines up with the reported latency: the cross-correlation peak of noise through the
// plain chain (every colouring stage off) sits at the reported value in every mode and rate.
TEST (HalvioTuneProcessor, MeasuredLatencyEqualsTheReportedOne)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool live : { false, true })
            for (const bool hq : { false, true })
            {
                PreparedProcessor p (rate, 512);
                for (const char* id : { "flavor", "robot", "double", "width", "smooth", "feel", "correct" })
                    setParameter (p.processor, id, 0.0f);
                setParameter (p.processor, "formant", 50.0f);
                setParameter (p.processor, "live", live ? 1.0f : 0.0f);
                setParameter (p.processor, "hq", hq ? 1.0f : 0.0f);
                // One block lets the engine take on the new mode and the next call publishes its
                // latency, so the value read later belongs to the chain the noise runs through.
                p.run (512);
                p.processor.deliverPendingLatency();

                // Noise low-passed at 4 kHz, so the oversampler's group delay sits at its nominal value.
                const int total = (int) (0.3 * rate);
                std::vector<float> input ((size_t) total), output ((size_t) total);
                std::mt19937 generator (17);
                std::normal_distribution<float> normal (0.0f, 0.1f);
                // One-pole low-pass coefficient, exp(-2 pi fc / rate). At 48 kHz it is about
                // 0.592, so each step keeps 59% of the old state and takes in 41% of the new
                // noise.
                const float pole = std::exp (-6.2831853f * 4000.0f / (float) rate);
                float state = 0.0f;
                for (auto& x : input)
                {
                    state = pole * state + (1.0f - pole) * normal (generator);
                    x = state;
                }
                juce::AudioBuffer<float> block (2, 512);
                juce::MidiBuffer midi;
                for (int start = 0; start < total; start += 512)
                {
                    // At 48 kHz total is 14400 samples: 28 full blocks and a last one of 64.
                    const int n = std::min (512, total - start);
                    block.setSize (2, n, false, false, true);
                    for (int ch = 0; ch < 2; ++ch)
                        std::copy_n (input.data() + start, n, block.getWritePointer (ch));
                    p.run (block, midi);
                    std::copy_n (block.getReadPointer (0), n, output.data() + start);
                }

                const int reported = p.processor.getLatencySamples();
                // Multiplies each output sample by the input lag samples before it. Starting at i
                // = lag keeps the input index from going below zero; lag itself must not be
                // negative.
                auto correlationAt = [&] (int lag) {
                    double sum = 0.0;
                    for (int i = lag; i < total; ++i)
                        sum += (double) output[(size_t) i] * input[(size_t) (i - lag)];
                    return sum;
                };
                // The search starts at the reported value and moves only to a strictly larger sum,
                // so a tie keeps the earlier candidate.
                int best = reported;
                for (int lag = reported - 40; lag <= reported + 40; ++lag)
                    if (correlationAt (lag) > correlationAt (best))
                        best = lag;
                const double a = correlationAt (best - 1), b = correlationAt (best), c = correlationAt (best + 1);
                // A parabola through the peak and its two neighbours gives a fraction of a sample.
                // With a = 0.8, b = 1.0 and c = 0.9 the shift is 0.5 * -0.1 / -0.3, about +0.17,
                // towards the larger neighbour.
                const double peak = best + 0.5 * (a - c) / (a - 2.0 * b + c);
                EXPECT_NEAR (peak, reported, 0.5) << rate << (live ? " live" : "") << (hq ? " hq" : "");
            }
}

TEST (HalvioTuneProcessor, ProcessingAllocatesNothing)
{
    PreparedProcessor p;
    p.head.playing = true;
    p.processor.setGraphOverrides ({ { 0.0, 100.0, 62 } });
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    size_t allocations = 0;
    for (int b = 0; b < 40; ++b)
    {
        fillTone (buffer, 48000.0, 200.0, b * 2048);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 50 + b % 10, (juce::uint8) 100), 3);
        // These 13 bytes do not fit the few bytes a juce::MidiMessage can hold inline, so turning
        // the event into a message would allocate and be counted.
        const juce::uint8 sysex[] = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xF7 };
        midi.addEvent (sysex, (int) sizeof (sysex), 4);
        p.head.ppq = b * 0.1;
        // Created after the tone and the MIDI are ready, so the count covers the processing call
        // and not the test's own setup.
        qrltest::AllocationCounter counter;
        p.run (buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (HalvioTuneProcessor, DemoBlocksDriveTheEngineWithASharpMiddleC)
{
    PreparedProcessor p;
    for (const char* id : { "flavor", "robot", "double", "width", "smooth", "feel" })
        setParameter (p.processor, id, 0.0f);
    p.processor.renderDemoBlocks (200);

    std::vector<htune::GraphPoint> points;
    EXPECT_EQ (p.drainPoints (&points), 200);
    // 60.35 is 35 cents above middle C, near enough for the correction to aim at 60.
    EXPECT_NEAR (points.back().detectedNote, 60.35f, 0.25f);
    EXPECT_EQ (points.back().targetNote, 60.0f);
    // The test's play head stays stopped at 0, so the advancing position has to come from the demo
    // blocks themselves.
    EXPECT_GT (points.back().position, points.front().position);
    EXPECT_GT (p.processor.getEngine().getHistogramBin (0), 5.0f);
}

// Hosts prepare with anything from 1 sample up and then send blocks of any length.
TEST (HalvioTuneProcessor, AnyPreparedSizeAndBlockLengthStaysFinite)
{
    // The sizes fall below, on and above the block lengths used. Prepared for 4096, a block of
    // 5000 leaves a rest of 904; prepared for 1, even 17 samples exceed the prepared size.
    for (const int prepared : { 1, 17, 4096 })
    {
        PreparedProcessor p (44100.0, prepared);
        for (const int length : { 1, 17, 64, 512, 5000 })
        {
            juce::AudioBuffer<float> buffer (2, length);
            juce::MidiBuffer midi;
            for (int b = 0; b < 8; ++b)
            {
                fillTone (buffer, 44100.0, 180.0, b * length);
                p.run (buffer, midi);
                // ASSERT leaves the test at the first bad sample, so a broken block does not print
                // thousands of failures.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << prepared << " " << length;
            }
        }
        EXPECT_GT (p.processor.getLatencySamples(), 0);
    }
}
