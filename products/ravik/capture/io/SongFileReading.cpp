#include "SongFileReading.h"

namespace ravik::audioio
{

ReadFrames readFrames (SongFileReader& reader, juce::int64 maxFrames, int channels)
{
    ReadFrames result;
    const int limit = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max() - SongFileReader::blockFrames, maxFrames);
    channels = std::max (1, channels);

    // Sized by the declared length when the file's bytes back it (WAV, AIFF); a compressed
    // file's claim only sets a bounded first guess. The buffer then grows with what is decoded.
    constexpr juce::int64 firstGuessLimit = 1 << 20;
    const auto declared = reader.declaredLength();
    const auto firstSize = declared > 0 ? (reader.lengthIsBackedByFile() ? declared : std::min (declared, firstGuessLimit))
                                        : (juce::int64) SongFileReader::blockFrames;
    auto& audio = result.audio;
    audio.setSize (channels, (int) std::max<juce::int64> (1, std::min<juce::int64> (limit, firstSize)));
    juce::AudioBuffer<float> probe (reader.numChannels(), 1);
    const int shared = std::min (channels, reader.numChannels());

    int done = 0;
    while (done < limit)
    {
        if (done == audio.getNumSamples())
        {
            // Full: look one frame ahead before growing, so audio that ends here costs nothing.
            const int past = reader.readNext (probe, 0, 1);
            if (past < 0)
                return { {}, false, reader.error() };
            if (past == 0)
                break;
            audio.setSize (channels, (int) std::min<juce::int64> (limit, (juce::int64) done * 2), true, false, false);
            for (int c = 0; c < shared; ++c)
                audio.setSample (c, done, probe.getSample (c, 0));
            ++done;
            continue;
        }

        const int got = reader.readNext (audio, done, std::min (limit - done, audio.getNumSamples() - done));
        if (got < 0)
            return { {}, false, reader.error() };
        if (got == 0)
            break;
        done += got;
    }

    if (done == limit)
    {
        const int past = reader.readNext (probe, 0, 1);
        if (past < 0)
            return { {}, false, reader.error() };
        result.moreAfter = past > 0;
    }

    audio.setSize (channels, done, true, false, false);
    for (int c = reader.numChannels(); c < channels; ++c)
        audio.copyFrom (c, 0, audio, 0, 0, done);
    return result;
}

} // namespace ravik::audioio
