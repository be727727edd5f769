#include "WavetableStack.h"

namespace wavetable_import
{

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // A crafted header can declare absurd channel counts; reading such a file can exhaust memory
    // or stall the reader, so it is refused before any sample is read.
    if (reader != nullptr && (reader->numChannels < 1 || reader->numChannels > (unsigned int) maxChannels))
        reader.reset();
    return reader;
}

juce::String tableNameFor (const juce::File& file)
{
    return file.getFileNameWithoutExtension().toUpperCase();
}

} // namespace wavetable_import

std::shared_ptr<ravik::Wavetable> loadWavetableStack (const juce::File& file)
{
    constexpr int frameLength = ravik::Wavetable::frameLength;
    constexpr juce::int64 longestStack = (juce::int64) ravik::Wavetable::maxFrames * frameLength;

    auto reader = wavetable_import::openReader (file);
    if (reader == nullptr)
        return {};

    // The whole length decides: a long recording that is not a clean multiple of the frame
    // length is a note, not a stack, even though its first 256 frames would fit.
    const juce::int64 length = reader->lengthInSamples;
    if (length < frameLength || length % frameLength != 0)
        return {};

    const int count = (int) juce::jmin (length, longestStack);
    juce::AudioBuffer<float> samples (1, count);
    samples.clear();
    if (! reader->read (&samples, 0, count, 0, true, false))
        return {};

    std::vector<ravik::Wavetable::Frame> frames ((size_t) (count / frameLength));
    const float* source = samples.getReadPointer (0);
    for (size_t f = 0; f < frames.size(); ++f)
        std::copy (source + f * frameLength, source + (f + 1) * frameLength, frames[f].begin());

    auto table = std::make_shared<ravik::Wavetable>();
    table->build (frames);
    table->name = wavetable_import::tableNameFor (file);
    return table;
}
