// The capture's song reading on arbitrary bytes: open, then read every frame in blocks as the
// capture does (two channels, bounded), checking what the reader promises.

#include "FuzzSeeds.h"
#include "SongFileReading.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzseeds::writeSeedsIfAsked (fuzzseeds::writeAudioSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using ravik::audioio::SongFileReader;

    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    auto reader = SongFileReader::open (std::move (stream));
    if (reader == nullptr)
        return 0;

    if (! (reader->sampleRate() >= 1.0 && reader->sampleRate() <= 1.0e6) || reader->numChannels() < 1 || reader->numChannels() > 64)
        __builtin_trap();

    // At most ten seconds at the file's rate, as two channels; what comes back must be finite.
    auto read = ravik::audioio::readFrames (*reader, (juce::int64) std::min (reader->sampleRate() * 10.0, 2.0e6), 2);
    for (int c = 0; c < read.audio.getNumChannels(); ++c)
        for (int i = 0; i < read.audio.getNumSamples(); ++i)
            if (! std::isfinite (read.audio.getSample (c, i)))
                __builtin_trap();
    return 0;
}
