// The wavetable drop zone's reading on arbitrary bytes: first as a stack of single-cycle frames,
// then, as the zone does for anything that is not one, as a note of up to 20 s.

#include "FuzzSeeds.h"
#include "SongFileReading.h"
#include "WavetableStack.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzseeds::writeSeedsIfAsked (fuzzseeds::writeAudioSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzzseeds::ScratchFile scratch (data, size);

    juce::String failure;
    if (auto table = loadWavetableStack (scratch.file, &failure))
    {
        if (table->numFrames < 1 || table->numFrames > ravik::Wavetable::maxFrames)
            __builtin_trap();
        for (float v : table->data)
            if (! std::isfinite (v))
                __builtin_trap();
        return 0;
    }

    auto reader = wavetable_import::openReader (scratch.file);
    if (reader == nullptr || reader->sampleRate() < wavetable_import::minSampleRate || reader->sampleRate() > wavetable_import::maxSampleRate)
        return 0;

    const auto wanted = (juce::int64) (std::min (reader->sampleRate(), 48000.0) * wavetable_import::captureSeconds);
    auto read = ravik::audioio::readFrames (*reader, wanted, std::min (reader->numChannels(), 2));
    if (read.audio.getNumSamples() > wanted)
        __builtin_trap();
    return 0;
}
