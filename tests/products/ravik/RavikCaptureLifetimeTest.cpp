#include "RavikProcessorTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

/** A 4 s song: a bass tone and a click every half second, enough for every capture stage. */
juce::File writeSong()
{
    const double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, (int) rate * 4);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float click = std::fmod (t, 0.5) < 0.01 ? 0.6f * (float) std::sin (i * 2.3) : 0.0f;
        const float v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 98.0 * t)) + click;
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("ravik-lifetime-" + juce::Uuid().toString() + ".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// The processor goes while its capture engine reads, splits or listens: its destructor returns
// once the job stopped, and nothing runs on freed members.
TEST (RavikCaptureLifetime, DestroyingTheProcessorMidCaptureIsSafe)
{
    const auto file = writeSong();
    ASSERT_TRUE (file.existsAsFile());

    for (int delayMs : { 0, 25, 120, 400 })
    {
        SCOPED_TRACE (delayMs);
        auto processor = std::make_unique<RavikProcessor>();
        auto& engine = processor->captureEngine;
        engine.runJob ([&engine, path = file.getFullPathName()] { engine.captureSong (path); });
        juce::Thread::sleep (delayMs);
        processor.reset();
    }

    file.deleteFile();
}

} // namespace
