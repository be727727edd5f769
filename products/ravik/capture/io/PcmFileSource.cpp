/*
 * Turns WAV and AIFF bytes into blocks of float samples, one array per channel. open() checks the
 * first 12 bytes and lets walkWav() or walkAiff() fill in the layout fields. checkLayout() then
 * vets them and sizes the raw buffer, so it has to run before the first read(). From there read()
 * moves through the sample chunk from dataStart, with framesDone and totalFrames deciding how much
 * is left, and picks a conversion loop from encoding, byte order and sample width. The loops scale
 * integers by a power of two and pass 32-bit floats through unchanged.
 */
#include "PcmFileSource.h"

#include <cmath>
#include <cstring>

namespace ravik::audioio
{
namespace
{
    // The most frames one read() delivers. checkLayout() sizes raw from the same constant, so the
    // two have to stay in step or a read would overrun the buffer.
    constexpr int blockFrames = 65536;

    // Each byte is widened to unsigned before its shift: a plain byte promotes to int, and 0x80 or
    // more shifted left by 24 would not fit one.
    juce::uint32 le32 (const juce::uint8* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24); }
    juce::uint16 le16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }
    juce::uint32 be32 (const juce::uint8* p) { return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3]; }
    juce::uint16 be16 (const juce::uint8* p) { return (juce::uint16) ((p[0] << 8) | p[1]); }
    juce::uint64 le64 (const juce::uint8* p) { return (juce::uint64) le32 (p) | ((juce::uint64) le32 (p + 4) << 32); }

    // Compares exactly four bytes, so p needs four readable bytes and id at least four characters,
    // trailing spaces included, as in "fmt ".
    bool isId (const juce::uint8* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

    // A short read counts as failure, so callers never interpret a header that was only partly
    // filled.
    bool readExactly (juce::InputStream& in, void* destination, int bytes)
    {
        return in.read (destination, bytes) == bytes;
    }

    /** The 80-bit extended float of an AIFF header, without the undefined shifts a crafted
        exponent would cause. 0 when it is not a positive finite number. */
    double extendedToDouble (const juce::uint8* p)
    {
        // The exponent is the low 15 bits of the first two bytes; the top bit is the sign, tested
        // separately below.
        const int exponent = ((p[0] & 0x7f) << 8) | p[1];
        juce::uint64 mantissa = 0;
        for (int i = 0; i < 8; ++i)
            mantissa = (mantissa << 8) | p[2 + i];

        if ((p[0] & 0x80) != 0 || exponent == 0x7fff || mantissa == 0)
            return 0.0;

        // The mantissa is a 64-bit integer with 63 fraction bits, hence the extra 63. For 44100 Hz
        // the exponent is 16398 and the mantissa 0xAC44 followed by 48 zero bits: 16398 - 16383 -
        // 63 = -48, which leaves 0xAC44 = 44100.
        const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
        return std::isfinite (value) ? value : 0.0;
    }

    // Compared with the 14 bytes that follow the two-byte tag at offset 24 of the format chunk.
    // Only when they match does walkWav() take that tag as the encoding.
    const juce::uint8 wavSubFormatTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    template <bool little>
    juce::int32 sampleAsInt (const juce::uint8* p, int bytes)
    {
        // Built as the top bits of a 32-bit word, so every width scales the same way.
        juce::uint32 word = 0;
        for (int b = 0; b < bytes; ++b)
        {
            // Picks the most significant byte first in either order. The little-endian bytes 01 02
            // 03 give the word 0x03020100, and so do the big-endian bytes 03 02 01.
            const juce::uint8 byte = little ? p[bytes - 1 - b] : p[b];
            word |= (juce::uint32) byte << (24 - 8 * b);
        }
        return (juce::int32) word;
    }

    // The general integer loop, for layouts without one of their own. frame points at the first
    // sample of one channel and stride is the size of a whole frame, so the loop steps over the
    // other channels.
    template <bool little>
    void convertInt (const juce::uint8* frame, int frames, int stride, int bytes, bool isUnsigned, float* out)
    {
        constexpr float scale = 1.0f / 2147483648.0f;
        for (int i = 0; i < frames; ++i, frame += stride)
        {
            auto word = (juce::uint32) sampleAsInt<little> (frame, bytes);
            // Unsigned samples are centred on 0x80. Flipping the top bit moves that centre to
            // zero: 0x80 becomes 0.0, 0x00 becomes -1.0 and 0xff becomes 0.9921875.
            if (isUnsigned)
                word ^= 0x80000000u;
            // A float holds 24 significant bits, so 32-bit samples are rounded here; 0x7fffffff
            // comes out as exactly 1.0.
            out[i] = (float) (juce::int32) word * scale;
        }
    }

    // Assembles the bits in file order and copies them into a float or double. There is no range
    // check or clamping, so NaN and infinity pass through, which is why yieldsOnlyFiniteSamples()
    // is false for this encoding. Any width other than 4 is read as 8 bytes; the chunk walkers
    // admit no others.
    template <bool little>
    void convertFloat (const juce::uint8* frame, int frames, int stride, int bytes, float* out)
    {
        for (int i = 0; i < frames; ++i, frame += stride)
        {
            if (bytes == 4)
            {
                const juce::uint32 bits = little ? le32 (frame) : be32 (frame);
                float value;
                std::memcpy (&value, &bits, 4);
                out[i] = value;
            }
            else
            {
                juce::uint64 bits = 0;
                for (int b = 0; b < 8; ++b)
                    bits |= (juce::uint64) frame[little ? b : 7 - b] << (8 * b);
                double value;
                std::memcpy (&value, &bits, 8);
                out[i] = (float) value;
            }
        }
    }
    // For little-endian files only: swapIfBigEndian() changes nothing on a little-endian machine
    // and corrects the order on a big-endian one. The stride counts samples, not bytes, so it
    // equals the channel count.
    void convert16 (const juce::uint8* first, int frames, int strideInSamples, float* out)
    {
        constexpr float scale = 1.0f / 32768.0f;
        for (int i = 0; i < frames; ++i)
        {
            juce::uint16 bits;
            std::memcpy (&bits, first + 2 * (size_t) i * (size_t) strideInSamples, 2);
            out[i] = (float) (juce::int16) juce::ByteOrder::swapIfBigEndian (bits) * scale;
        }
    }

    // Splits both channels in one pass instead of running convert16() twice over the same frames.
    // A frame is 4 bytes, left sample first.
    void convertStereo16 (const juce::uint8* frames, int count, float* left, float* right)
    {
        constexpr float scale = 1.0f / 32768.0f;
        for (int i = 0; i < count; ++i)
        {
            juce::uint16 l, r;
            std::memcpy (&l, frames + 4 * (size_t) i, 2);
            std::memcpy (&r, frames + 4 * (size_t) i + 2, 2);
            left[i] = (float) (juce::int16) juce::ByteOrder::swapIfBigEndian (l) * scale;
            right[i] = (float) (juce::int16) juce::ByteOrder::swapIfBigEndian (r) * scale;
        }
    }

    void convert24 (const juce::uint8* first, int frames, int stride, float* out)
    {
        constexpr float scale = 1.0f / 8388608.0f;
        for (int i = 0; i < frames; ++i)
        {
            const auto* p = first + (size_t) i * (size_t) stride;
            // The three bytes go into the top of the word so that the sample's sign bit becomes
            // the word's. The shift by 8 below then extends the sign: ff ff ff becomes 0xffffff00,
            // then -1.
            const auto word = (juce::int32) (((juce::uint32) p[0] << 8) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 24));
            out[i] = (float) (word >> 8) * scale;
        }
    }

    // Copies bits rather than values, so NaN and infinity arrive unchanged, to be caught by
    // whoever checks the samples.
    void convertFloat32 (const juce::uint8* first, int frames, int strideInSamples, float* out)
    {
        for (int i = 0; i < frames; ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, first + 4 * (size_t) i * (size_t) strideInSamples, 4);
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (out + i, &bits, 4);
        }
    }
} // namespace

bool PcmFileSource::looksLikePcmFile (const juce::uint8* p, size_t size)
{
    // The form type ends at byte 12, so anything shorter cannot be told apart.
    if (size < 12)
        return false;
    const bool riff = (isId (p, "RIFF") || isId (p, "RF64") || isId (p, "BW64")) && isId (p + 8, "WAVE");
    const bool form = isId (p, "FORM") && (isId (p + 8, "AIFF") || isId (p + 8, "AIFC"));
    return riff || form;
}

// Takes ownership of the stream whatever the outcome; on failure it is destroyed with the
// half-built source.
std::unique_ptr<PcmFileSource> PcmFileSource::open (std::unique_ptr<juce::InputStream> stream, juce::String& error)
{
    auto source = std::make_unique<PcmFileSource>();
    source->input = std::move (stream);
    source->fileSize = source->input->getTotalLength();

    juce::uint8 head[12];
    // The caller may have read from the stream already, so it is rewound first. A stream that
    // reports a negative, unknown length is refused here too, since the chunk walk depends on
    // fileSize.
    if (source->fileSize < 12 || ! source->input->setPosition (0) || ! readExactly (*source->input, head, 12)
        || ! looksLikePcmFile (head, 12))
    {
        error = "not a WAV or AIFF file";
        return {};
    }

    const bool ok = isId (head, "FORM") ? source->walkAiff (error) : source->walkWav (error);
    if (! ok || ! source->checkLayout (error))
        return {};

    // The walk leaves the stream just after the last header or chunk it looked at. read() never
    // seeks, so it has to start from the first sample.
    source->input->setPosition (source->dataStart);
    return source;
}

// Fills in the WAV layout. The format and sample chunks may come in either order, and the walk
// stops once it has both. If one kind is repeated before the other turns up, the later chunk wins.
bool PcmFileSource::walkWav (juce::String& error)
{
    juce::uint8 head[12];
    input->setPosition (0);
    readExactly (*input, head, 12);
    // open() lets only three ids through to here, so this is true for both RF64 and BW64.
    const bool rf64 = ! isId (head, "RIFF");

    juce::int64 position = 12;
    juce::uint64 ds64DataSize = 0;
    bool haveFormat = false, haveData = false;
    juce::int64 dataBytes = 0;
    int formatTag = 0, bits = 0, blockAlign = 0;

    for (int chunk = 0; chunk < maxChunks && ! (haveFormat && haveData); ++chunk)
    {
        juce::uint8 header[8];
        if (position + 8 > fileSize || ! input->setPosition (position) || ! readExactly (*input, header, 8))
            break;

        // Held in 64 bits, so adding a size close to 4 GiB to the position cannot overflow.
        const juce::int64 size = le32 (header + 4);
        const juce::int64 body = position + 8;
        const bool fits = body + size <= fileSize;

        if (isId (header, "fmt "))
        {
            // Leaving the loop here without haveFormat makes the file fail below with the general
            // message.
            if (! fits || size < 16 || size > 4096)
                break;
            juce::uint8 fmt[40] = {};
            if (! readExactly (*input, fmt, (int) std::min<juce::int64> (size, 40)))
                break;

            formatTag = le16 (fmt);
            channels = le16 (fmt + 2);
            rate = (double) le32 (fmt + 4);
            blockAlign = le16 (fmt + 12);
            bits = le16 (fmt + 14);

            if (formatTag == 0xfffe)
            {
                if (size < 40 || std::memcmp (fmt + 26, wavSubFormatTail, 14) != 0)
                {
                    error = "an unsupported WAV encoding";
                    return false;
                }
                formatTag = le16 (fmt + 24);
            }
            haveFormat = true;
        }
        else if (isId (header, "data"))
        {
            dataStart = body;
            // In the 64-bit forms a size of 0xffffffff means that the real one is in the ds64
            // chunk. Capping it at fileSize while still unsigned keeps a huge value from turning
            // negative in the cast.
            dataBytes = (rf64 && size == 0xffffffff) ? (juce::int64) std::min<juce::uint64> (ds64DataSize, (juce::uint64) fileSize)
                                                     : size;
            // A recording cut short keeps the samples it has.
            dataBytes = std::min (dataBytes, fileSize - body);
            haveData = true;
        }
        else if (isId (header, "ds64") && rf64 && chunk == 0)
        {
            // Only the second 64-bit field, at offset 8, is used. The chunk counts only as the
            // first one, so its value is known before the sample chunk is reached.
            juce::uint8 ds64[16];
            if (! fits || size < 28 || ! readExactly (*input, ds64, 16))
                break;
            ds64DataSize = le64 (ds64 + 8);
        }

        if (! fits && ! isId (header, "data"))
            break;

        // Everything else (metadata, cue points, XML, padding) is skipped unread.
        position = body + size + (size & 1);
    }

    if (! haveFormat || ! haveData)
    {
        error = "no complete format and sample chunks";
        return false;
    }

    if (formatTag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        encoding = bits == 8 ? Encoding::unsignedInt : Encoding::signedInt;
    else if (formatTag == 3 && (bits == 32 || bits == 64))
        encoding = Encoding::floatingPoint;
    else
    {
        error = "an unsupported WAV encoding";
        return false;
    }

    bytesPerSample = bits / 8;
    littleEndian = true;
    bytesPerFrame = blockAlign;
    // With this equality kept, a sample's place in a frame is simply its channel times
    // bytesPerSample. Stereo 24-bit needs a blockAlign of 6; padded frames of 8 are refused. Zero
    // channels are left to checkLayout().
    if (channels > 0 && blockAlign != channels * bytesPerSample)
    {
        error = "an inconsistent WAV format chunk";
        return false;
    }
    // Division drops an incomplete last frame: 1003 bytes of 4-byte frames give 250.
    totalFrames = bytesPerFrame > 0 ? dataBytes / bytesPerFrame : 0;
    return true;
}

bool PcmFileSource::walkAiff (juce::String& error)
{
    juce::uint8 head[12];
    input->setPosition (0);
    readExactly (*input, head, 12);
    const bool aifc = isId (head + 8, "AIFC");

    juce::int64 position = 12;
    bool haveFormat = false, haveData = false;
    juce::int64 dataBytes = 0, declaredFrames = 0;
    int bits = 0;
    // Plain AIFF has no compression field, so it keeps this default and takes the integer path
    // below.
    char compression[4] = { 'N', 'O', 'N', 'E' };

    for (int chunk = 0; chunk < maxChunks && ! (haveFormat && haveData); ++chunk)
    {
        juce::uint8 header[8];
        if (position + 8 > fileSize || ! input->setPosition (position) || ! readExactly (*input, header, 8))
            break;

        const juce::int64 size = be32 (header + 4);
        const juce::int64 body = position + 8;
        const bool fits = body + size <= fileSize;

        if (isId (header, "COMM"))
        {
            if (! fits || size < 18 || size > 4096)
                break;
            juce::uint8 comm[22] = {};
            if (! readExactly (*input, comm, (int) std::min<juce::int64> (size, 22)))
                break;

            channels = be16 (comm);
            declaredFrames = be32 (comm + 2);
            bits = be16 (comm + 6);
            rate = extendedToDouble (comm + 8);
            if (aifc)
            {
                if (size < 22)
                    break;
                std::memcpy (compression, comm + 18, 4);
            }
            haveFormat = true;
        }
        else if (isId (header, "SSND"))
        {
            juce::uint8 ssnd[8];
            if (size < 8 || body + 8 > fileSize || ! readExactly (*input, ssnd, 8))
                break;
            const juce::int64 offset = be32 (ssnd);
            // The chunk starts with 8 bytes of its own, and offset skips further bytes before the
            // first sample. With body at 46 and offset 0, samples start at 54, and a size of 1008
            // leaves 1000 bytes.
            dataStart = body + 8 + offset;
            dataBytes = std::max<juce::int64> (0, std::min (size - 8 - offset, fileSize - dataStart));
            haveData = dataStart <= fileSize;
            if (! haveData)
                break;
        }

        if (! fits && ! isId (header, "SSND"))
            break;

        // Chunks are padded to an even length and the pad byte is not part of size. A body at 20
        // with size 5 puts the next header at 26.
        position = body + size + (size & 1);
    }

    if (! haveFormat || ! haveData)
    {
        error = "no complete format and sample chunks";
        return false;
    }

    const auto is = [&compression] (const char* id) { return std::memcmp (compression, id, 4) == 0; };
    // Odd widths are rounded up to whole bytes, so 12 bits take 2. Such samples sit in the top
    // bits of their bytes, so scaling by the full width is right for them too.
    bytesPerSample = (bits + 7) / 8;
    littleEndian = false;

    if (is ("NONE") || is ("twos") || is ("sowt"))
    {
        if (bits < 1 || bits > 32)
        {
            error = "an unsupported AIFF sample size";
            return false;
        }
        encoding = Encoding::signedInt;
        littleEndian = is ("sowt");
    }
    else if (is ("fl32") || is ("FL32"))
    {
        encoding = Encoding::floatingPoint;
        // The compression type fixes the width here, whatever the bit count in the header says.
        bytesPerSample = 4;
    }
    else if (is ("fl64") || is ("FL64"))
    {
        encoding = Encoding::floatingPoint;
        bytesPerSample = 8;
    }
    else
    {
        error = "an unsupported AIFF encoding";
        return false;
    }

    bytesPerFrame = channels * bytesPerSample;
    // The lower of the declared count and what the bytes can hold, so neither an overstated header
    // nor trailing bytes add frames.
    totalFrames = bytesPerFrame > 0 ? std::min (declaredFrames, dataBytes / bytesPerFrame) : 0;
    return true;
}

// The last gate before reading. It guarantees 1 to maxChannels channels, and with them a
// bytesPerFrame above zero, which read() divides by.
bool PcmFileSource::checkLayout (juce::String& error)
{
    if (channels < 1 || channels > maxChannels)
    {
        error = "an unsupported channel count";
        return false;
    }
    // Also refuses the 0 that extendedToDouble() returns for an unusable rate.
    if (! (rate >= 1.0 && rate <= maxSampleRate))
    {
        error = "no valid sample rate";
        return false;
    }
    raw.resize ((size_t) blockFrames * (size_t) bytesPerFrame);
    return true;
}

// Returns the frames delivered, at most blockFrames however many are asked for, and 0 at the end.
// Each of the numChannels() destinations needs room for that many.
int PcmFileSource::read (float* const* destinations, int maxFrames)
{
    const auto left = totalFrames - framesDone;
    const int frames = (int) std::min<juce::int64> ({ (juce::int64) maxFrames, (juce::int64) blockFrames, left });
    if (frames <= 0)
        return 0;

    // Fits an int at the limits: 65536 frames of 64 channels at 8 bytes are 33,554,432 bytes.
    const int bytes = frames * bytesPerFrame;
    const int got = input->read (raw.data(), bytes);
    const int whole = std::max (0, got) / bytesPerFrame;
    if (whole <= 0)
        return 0;

    const auto* base = reinterpret_cast<const juce::uint8*> (raw.data());
    if (littleEndian && encoding == Encoding::signedInt && bytesPerSample == 2 && channels == 2)
    {
        convertStereo16 (base, whole, destinations[0], destinations[1]);
        framesDone += whole;
        // A short read ends the audio, since the stream may now stand in the middle of a frame.
        // Lowering totalFrames makes the next call return 0 and also changes declaredLength().
        if (whole < frames)
            totalFrames = framesDone;
        return whole;
    }

    for (int c = 0; c < channels; ++c)
    {
        // The common layouts get loops of their own, which the compiler vectorises.
        if (littleEndian && encoding == Encoding::signedInt && bytesPerSample == 2)
        {
            convert16 (base + c * 2, whole, bytesPerFrame / 2, destinations[c]);
            continue;
        }
        if (littleEndian && encoding == Encoding::signedInt && bytesPerSample == 3)
        {
            convert24 (base + c * 3, whole, bytesPerFrame, destinations[c]);
            continue;
        }
        if (littleEndian && encoding == Encoding::floatingPoint && bytesPerSample == 4)
        {
            convertFloat32 (base + c * 4, whole, bytesPerFrame / 4, destinations[c]);
            continue;
        }

        // The general path, for 8-bit and 32-bit integers, 64-bit floats and everything
        // big-endian.
        const auto* first = base + c * bytesPerSample;
        if (encoding == Encoding::floatingPoint)
            littleEndian ? convertFloat<true> (first, whole, bytesPerFrame, bytesPerSample, destinations[c])
                         : convertFloat<false> (first, whole, bytesPerFrame, bytesPerSample, destinations[c]);
        else
            littleEndian ? convertInt<true> (first, whole, bytesPerFrame, bytesPerSample, encoding == Encoding::unsignedInt, destinations[c])
                         : convertInt<false> (first, whole, bytesPerFrame, bytesPerSample, encoding == Encoding::unsignedInt, destinations[c]);
    }

    framesDone += whole;
    if (whole < frames)
        totalFrames = framesDone;
    return whole;
}

} // namespace ravik::audioio
