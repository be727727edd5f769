#pragma once

#include "AudioBlockSource.h"

#include <memory>
#include <vector>

namespace ravik::audioio
{

/** WAV (RIFF, RF64) and AIFF/AIFC files, decoded here rather than by a general-purpose reader.

    Opening walks the top-level chunks and looks only at the format chunk ("fmt " or "COMM") and
    the sample chunk ("data" or "SSND"); every other chunk (metadata, cue lists, XML) is skipped by
    its size and never parsed. A chunk whose size runs past the end of the file ends the walk: the
    file opens when both chunks were found before it, and is refused otherwise. The sample chunk is
    cut to the bytes the file really has. Samples are 8-, 16-, 24- or 32-bit integers or 32- or
    64-bit floats, in either byte order. */
class PcmFileSource final : public AudioBlockSource
{
public:
    /** Null, with the reason in error, when the stream is not a WAV or AIFF file this reads. */
    static std::unique_ptr<PcmFileSource> open (std::unique_ptr<juce::InputStream> stream, juce::String& error);

    /** True when the first bytes look like a WAV or AIFF file (12 bytes are enough). */
    static bool looksLikePcmFile (const juce::uint8* firstBytes, size_t size);

    double sampleRate() const override { return rate; }
    int numChannels() const override { return channels; }
    juce::int64 declaredLength() const override { return totalFrames; }
    bool lengthIsBackedByFile() const override { return true; }
    bool yieldsOnlyFiniteSamples() const override { return encoding != Encoding::floatingPoint; }
    int read (float* const* destinations, int maxFrames) override;

    /** Most channels a file may have; wider ones are refused unread. */
    static constexpr int maxChannels = 64;
    /** Highest sample rate a file may declare; a higher one is a crafted header. */
    static constexpr double maxSampleRate = 1.0e6;
    /** Most chunks walked before the file is taken for a hostile one; real files have a dozen. */
    static constexpr int maxChunks = 4096;

    enum class Encoding
    {
        unsignedInt, // 8-bit WAV
        signedInt,
        floatingPoint
    };

    PcmFileSource() = default;

private:
    bool walkWav (juce::String& error);
    bool walkAiff (juce::String& error);
    bool checkLayout (juce::String& error);

    std::unique_ptr<juce::InputStream> input;
    juce::int64 fileSize = 0;

    double rate = 0.0;
    int channels = 0;
    int bytesPerSample = 0;
    int bytesPerFrame = 0;
    bool littleEndian = true;
    Encoding encoding = Encoding::signedInt;

    juce::int64 dataStart = 0;
    juce::int64 totalFrames = 0;
    juce::int64 framesDone = 0;
    std::vector<char> raw;
};

} // namespace ravik::audioio
