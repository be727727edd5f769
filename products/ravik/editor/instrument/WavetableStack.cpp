#include "WavetableStack.h"

#include "SongFileReading.h"

#include <algorithm>
#include <cmath>

namespace wavetable_import
{

std::unique_ptr<ravik::audioio::SongFileReader> openReader (const juce::File& file)
{
    auto reader = ravik::audioio::SongFileReader::open (file);
    if (reader != nullptr && (reader->numChannels() < 1 || reader->numChannels() > maxChannels))
        reader.reset();
    return reader;
}

bool isFinite (const ravik::Wavetable& table)
{
    return std::all_of (table.data.begin(), table.data.end(), [] (float v) { return std::isfinite (v); });
}

juce::String tableNameFor (const juce::File& file)
{
    return file.getFileNameWithoutExtension().toUpperCase();
}

} // namespace wavetable_import

std::shared_ptr<ravik::Wavetable> loadWavetableStack (const juce::File& file, juce::String* failure)
{
    constexpr int frameLength = ravik::Wavetable::frameLength;
    constexpr juce::int64 longestStack = (juce::int64) ravik::Wavetable::maxFrames * frameLength;

    auto reader = wavetable_import::openReader (file);
    if (reader == nullptr)
        return {};

    // The whole length decides: a long recording that is not a clean multiple of the frame
    // length is a note, not a stack, even though its first 256 frames would fit.
    const juce::int64 length = reader->declaredLength();
    if (length < frameLength || length % frameLength != 0)
        return {};

    // A compressed file's declared length is the decoder's estimate: a stack must also decode to
    // every frame it declares.
    const int count = (int) juce::jmin (length, longestStack);
    auto read = ravik::audioio::readFrames (*reader, count, 1);
    if (read.error.isNotEmpty() && failure != nullptr && read.error == ravik::audioio::SongFileReader::invalidSamplesReason)
        *failure = read.error;
    if (read.audio.getNumSamples() != count)
        return {};
    const auto& samples = read.audio;

    std::vector<ravik::Wavetable::Frame> frames ((size_t) (count / frameLength));
    const float* source = samples.getReadPointer (0);
    for (size_t f = 0; f < frames.size(); ++f)
        std::copy (source + f * frameLength, source + (f + 1) * frameLength, frames[f].begin());

    auto table = std::make_shared<ravik::Wavetable>();
    table->build (frames);
    if (! wavetable_import::isFinite (*table))
    {
        if (failure != nullptr)
            *failure = wavetable_import::tableOverflowReason;
        return {};
    }
    table->name = wavetable_import::tableNameFor (file);
    return table;
}
