#pragma once

#include "SongFileReader.h"

namespace ravik::audioio
{

/** What readFrames made of a file. */
struct ReadFrames
{
    juce::AudioBuffer<float> audio; ///< the frames read; empty when error is set
    bool moreAfter = false;         ///< the file holds audio past the frames read
    juce::String error;             ///< why the read failed; empty when it did not
};

/** Reads up to maxFrames frames from the reader's current position into `channels` channels: the
    file's first channels in order, and a mono file copied into every channel. The buffer grows
    with what the file really yields, never with what its header declares, so a crafted length
    cannot size it. A read that fails (invalid samples included) gives no audio and the reason. */
ReadFrames readFrames (SongFileReader& reader, juce::int64 maxFrames, int channels);

} // namespace ravik::audioio
