// The capture engine's job runner and teardown under AddressSanitizer: a job still writing into
// the engine after the destructor's stop allowance would show up here as a use after free.

#include "CaptureEngine.h"
#include "ModelManager.h"

#include "../../RavikTestHome.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::CaptureStem;
using ravik::capture::ModelManager;

void waitFor (const std::atomic<bool>& flag)
{
    while (! flag.load())
        juce::Thread::sleep (1);
}

TEST (RavikCaptureTeardownSanitized, AJobThatOutlivesTheAllowanceFinishesBeforeTheMembersGo)
{
    // The job outlasts both the engine's allowance and the few seconds the thread pool's own
    // destructor would wait before killing its thread.
    {
        ModelManager manager;
        auto engine = std::make_unique<CaptureEngine> (manager);
        engine->jobStopTimeoutMs.store (20);

        std::atomic<bool> started { false }, finished { false };
        auto* e = engine.get();

        engine->runJob ([&, e]
        {
            started = true;
            juce::Thread::sleep (6500);
            e->setStatus ("still here", 0.5f);
            {
                const juce::ScopedLock sl (e->lock);
                e->stems.push_back (CaptureStem { "late", juce::AudioBuffer<float> (2, 4096), 48000.0, false });
                e->notes.push_back ({ 0.0, 0.25, 60, 0.8f });
                e->song.setSize (2, 48000);
            }
            e->progress.store (1.0f);
            finished = true;
        });

        waitFor (started);
        engine.reset();
        EXPECT_TRUE (finished.load());
    }
}

TEST (RavikCaptureTeardownSanitized, CancelStopsACaptureAndThrowingJobsLeaveNothingBehind)
{
    ModelManager manager;
    auto engine = std::make_unique<CaptureEngine> (manager);
    auto* e = engine.get();

    engine->runJob ([e] { throw std::runtime_error ("boom"); });
    while (engine->busy.load())
        juce::Thread::sleep (1);

    auto token = std::make_shared<int> (1);
    std::atomic<bool> started { false };
    engine->runJob ([&, e]
    {
        started = true;
        while (! e->cancelRequested.load())
            juce::Thread::sleep (1);
        e->setStatus ("Capture cancelled.", 0.0f);
    });
    engine->runJob ([token] {}); // dropped while busy
    EXPECT_EQ (token.use_count(), 1);

    waitFor (started);
    engine.reset();
}

// The real song capture, stopped by destroying the engine at several points of its run: the
// reading, the register split and the listening all end before the members go.
TEST (RavikCaptureTeardownSanitized, DestroyingTheEngineMidCaptureIsSafe)
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, (int) rate * 4);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float beat = std::fmod (t, 0.5) < 0.05 ? 0.5f : 0.0f;
        const float v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)) + beat * (float) std::sin (i * 1.7);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-teardown-" + juce::Uuid().toString() + ".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    ModelManager manager;
    for (int delayMs : { 0, 20, 150, 600 })
    {
        SCOPED_TRACE (delayMs);
        auto engine = std::make_unique<CaptureEngine> (manager);
        auto* e = engine.get();
        engine->runJob ([e, path = file.getFullPathName()] { e->captureSong (path); });
        juce::Thread::sleep (delayMs);
        engine.reset();
    }
    file.deleteFile();
}

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
