// Reading a 6-minute song, as the capture does: the whole file into a two-channel buffer. The
// framework's WAV reader (what the capture used before its own reader) is the reference; the
// song file reader walks the chunks itself and checks every sample for NaN and infinity.

#include "SongFileReading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

juce::File sixMinuteWav (int bits)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-bench-song-" + juce::String (bits) + ".wav");
    if (file.existsAsFile())
        return file;

    const int rate = 44100, frames = rate * 360;
    juce::AudioBuffer<float> block (2, rate);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, bits, {}, 0));
    for (int done = 0; done < frames; done += rate)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < rate; ++i)
                block.setSample (c, i, (float) (0.5 * std::sin (0.01 * (done + i) * (c + 1))));
        writer->writeFromAudioSampleBuffer (block, 0, rate);
    }
    return file;
}

void frameworkReader (benchmark::State& state)
{
    const auto file = sixMinuteWav ((int) state.range (0));
    for (auto _ : state)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        const int count = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> out (2, count);
        float* destinations[] = { out.getWritePointer (0), out.getWritePointer (1) };
        reader->read (destinations, 2, 0, count);
        benchmark::DoNotOptimize (out.getReadPointer (1)[count - 1]);
    }
}

void songFileReader (benchmark::State& state)
{
    const auto file = sixMinuteWav ((int) state.range (0));
    for (auto _ : state)
    {
        auto reader = ravik::audioio::SongFileReader::open (file);
        auto read = ravik::audioio::readFrames (*reader, (juce::int64) (reader->sampleRate() * 360.0), 2);
        benchmark::DoNotOptimize (read.audio.getReadPointer (1)[read.audio.getNumSamples() - 1]);
    }
}

} // namespace

BENCHMARK (frameworkReader)->Arg (16)->Arg (24)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (songFileReader)->Arg (16)->Arg (24)->Unit (benchmark::kMillisecond)->MinTime (2.0);
