/*
 * Opens a song file by its contents and hands out its audio in blocks. open() reads the first
 * bytes, picks the PCM or the compressed source from them and wraps it in a reader, which owns it
 * from then on. readNext() pulls blocks from that source into the caller's buffer and checks the
 * samples on the way when the source cannot vouch for them. Failures end up as text, in whyNot
 * while opening and in failure while reading.
 */
#include "SongFileReader.h"

#include "CompressedFileSource.h"
#include "PcmFileSource.h"

#include <cstring>

namespace ravik::audioio
{
namespace
{
    bool allFinite (const float* samples, int count)
    {
        // A NaN or an infinity has every exponent bit set. Testing the bits rather than the
        // values keeps the loop free of branches and of floating-point ordering, so it vectorises.
        juce::uint32 nonFinite = 0;
        // The mask drops the sign, so both infinities match. The largest finite float, 0x7f7fffff,
        // masks to 0x7f000000 and passes.
        for (int i = 0; i < count; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            nonFinite |= (juce::uint32) ((bits & 0x7f800000u) == 0x7f800000u);
        }
        return nonFinite == 0;
    }
} // namespace

const juce::String SongFileReader::invalidSamplesReason ("its audio holds invalid samples (NaN or infinity)");

SongFileReader::SongFileReader (std::unique_ptr<AudioBlockSource> s) : source (std::move (s))
{
}

const juce::StringArray& SongFileReader::fileExtensions()
{
    static const juce::StringArray extensions { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3", ".m4a" };
    return extensions;
}

juce::String SongFileReader::fileChooserPatterns()
{
    juce::StringArray patterns;
    for (const auto& extension : fileExtensions())
        patterns.add ("*" + extension);
    return patterns.joinIntoString (";");
}

// Judges the name alone, ignoring case. open() never looks at the name, so an AIFC file called
// "x.aifc" is turned down here although its contents can be opened.
bool SongFileReader::hasReadableExtension (const juce::String& fileName)
{
    for (const auto& extension : fileExtensions())
        if (fileName.endsWithIgnoreCase (extension))
            return true;
    return false;
}

std::unique_ptr<SongFileReader> SongFileReader::open (const juce::File& file, juce::String* whyNot)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        if (whyNot != nullptr)
            *whyNot = "the file cannot be opened";
        return {};
    }
    // Unbuffered: the WAV and AIFF reader reads its samples in large blocks, FFmpeg through a
    // buffer of its own.
    return open (std::move (stream), whyNot);
}

std::unique_ptr<SongFileReader> SongFileReader::open (std::unique_ptr<juce::InputStream> stream, juce::String* whyNot)
{
    juce::String error;
    std::unique_ptr<AudioBlockSource> source;

    juce::uint8 head[16] = {};
    // A null stream, an empty one and a failed read all end in the same "not an audio file"
    // message.
    const int got = stream != nullptr ? stream->read (head, (int) sizeof (head)) : 0;
    CompressedFileSource::Container container;

    // The first bytes settle which source is tried. The stream is moved into it, so when that
    // source refuses the file there is no second attempt with the other.
    if (got > 0 && PcmFileSource::looksLikePcmFile (head, (size_t) got))
        source = PcmFileSource::open (std::move (stream), error);
    else if (got > 0 && CompressedFileSource::containerOf (head, (size_t) got, container))
        source = CompressedFileSource::open (std::move (stream), container, error);
    else
        error = "not an audio file this reads";

    if (source == nullptr)
    {
        if (whyNot != nullptr)
            *whyNot = error.isNotEmpty() ? error : juce::String ("the file cannot be read");
        return {};
    }

    return std::make_unique<SongFileReader> (std::move (source));
}

int SongFileReader::readNext (juce::AudioBuffer<float>& destination, int startSample, int maxFrames)
{
    if (failed())
        return -1;

    // The blockFrames cap matters for scratch, which holds no more than that. A caller asking for
    // more has to call again.
    const int frames = std::min ({ maxFrames, blockFrames, destination.getNumSamples() - startSample });
    if (frames <= 0 || startSample < 0)
        return 0;
    // Allocated only once, on the first read into a buffer with fewer channels than the file.
    if (destination.getNumChannels() < source->numChannels() && scratch.getNumChannels() == 0)
        scratch.setSize (source->numChannels(), blockFrames);

    // Straight into the destination when it has room for every channel; through the scratch
    // buffer when the file has more channels than it.
    const int channels = source->numChannels();
    const bool direct = destination.getNumChannels() >= channels;
    // Needs a slot for every source channel. CompressedFileSource has its own maxChannels, also
    // 64; raising that one alone would outgrow this array.
    float* targets[PcmFileSource::maxChannels];
    for (int c = 0; c < channels; ++c)
        targets[c] = direct ? destination.getWritePointer (c, startSample) : scratch.getWritePointer (c);

    const int got = source->read (targets, frames);
    if (got < 0)
    {
        failure = source->error().isNotEmpty() ? source->error() : juce::String ("the file cannot be read");
        return -1;
    }

    // Integer PCM cannot produce NaN or infinity, so it skips the scan. All source channels are
    // scanned, including those the destination has no room for. After a direct read the rejected
    // block is already in destination, so on -1 its contents must not be used.
    for (int c = 0; c < channels && ! source->yieldsOnlyFiniteSamples(); ++c)
        if (! allFinite (targets[c], got))
        {
            failure = invalidSamplesReason;
            return -1;
        }

    // Channels beyond the destination's count are dropped, not mixed in: a 6-channel file read
    // into a stereo buffer yields its first two.
    if (! direct)
        for (int c = 0; c < destination.getNumChannels(); ++c)
            destination.copyFrom (c, startSample, scratch, c, 0, got);
    return got;
}

} // namespace ravik::audioio
