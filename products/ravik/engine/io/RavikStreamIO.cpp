/*
 * Reads and writes the primitive values the stream formats are built from, in little-endian order.
 * Nearly all reads go through readExact, which clears the good flag on a short read; readString
 * fetches its own bytes but sets the same flag. Once the flag is cleared nothing sets it again, so
 * a caller can read several fields in a row and test ok() once, before using the values. The
 * writers in streamwrite mirror the readers byte for byte.
 */
#include "RavikStreamIO.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ravik
{

namespace
{
    // Unknown-length streams are read in blocks of this many floats.
    constexpr int chunkFloats = 1 << 13;

    // Swaps the bytes of each float through an integer, since a swapped pattern held in a float
    // could be altered on the way. On little-endian machines the data is already right.
    inline void toHostOrder (float* values, int count) noexcept
    {
       #if JUCE_BIG_ENDIAN
        for (int i = 0; i < count; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, values + i, 4);
            bits = juce::ByteOrder::swap (bits);
            std::memcpy (values + i, &bits, 4);
        }
       #else
        juce::ignoreUnused (values, count);
       #endif
    }
} // namespace

bool allFinite (const float* values, size_t count) noexcept
{
    // Exponent bits all set is infinity or NaN; the bit test lets the loop vectorise.
    uint32_t bad = 0;
    // The loop has no early exit, so the outcome is gathered in bad. An empty range counts as
    // finite.
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, values + i, 4);
        bad |= (uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad == 0;
}

bool isWellFormedUtf8 (const char* text, size_t bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < bytes)
    {
        const unsigned char lead = p[i];
        size_t extra = 0;
        // The lead byte fixes how many continuation bytes follow. C3 A9 has a lead in C2 to DF, so
        // one more byte is expected. A stray continuation byte, C0, C1 or anything above F4 cannot
        // start a character and is refused.
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3;
        else
            return false;

        // i is below bytes here, so the unsigned subtraction cannot wrap. The test comes before
        // the loop that looks ahead.
        if (extra > bytes - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

int64_t StreamReader::bytesRemaining() const
{
    const auto total = in.getTotalLength();
    if (total < 0)
        return -1;
    // A position beyond the reported end counts as nothing left, which keeps -1 free to mean an
    // unknown length.
    return std::max<int64_t> (0, total - in.getPosition());
}

bool StreamReader::canHold (int64_t count, int64_t elementBytes) const
{
    if (count < 0 || elementBytes < 0)
        return false;
    const auto remaining = bytesRemaining();
    // An unknown length passes, so callers must still limit what they allocate.
    if (remaining < 0)
        return true;
    // Dividing avoids the overflow that count * elementBytes could reach. With 100 bytes left and
    // 24-byte items, 4 fit and 5 do not.
    return elementBytes == 0 || count <= remaining / elementBytes;
}

bool StreamReader::readExact (void* destination, size_t bytes)
{
    if (! good)
        return false;

    auto* out = static_cast<char*> (destination);
    size_t done = 0;
    while (done < bytes)
    {
        // JUCE's read takes an int, so larger requests are split; the loop also copes with a
        // stream that delivers less than was asked for.
        const auto step = (int) std::min<size_t> (bytes - done, (size_t) std::numeric_limits<int>::max());
        const auto got = in.read (out + done, step);
        if (got <= 0)
        {
            good = false;
            return false;
        }
        done += (size_t) got;
    }
    return true;
}

int32_t StreamReader::readInt32()
{
    char bytes[4];
    // The 0 returned on failure looks like a stored zero; ok() tells them apart.
    if (! readExact (bytes, sizeof (bytes)))
        return 0;
    return (int32_t) juce::ByteOrder::littleEndianInt (bytes);
}

float StreamReader::readFloat()
{
    // readInt32 has already put the bytes in host order. The bits are copied, not converted, so
    // NaN and infinity come through for the caller to test.
    const auto bits = (uint32_t) readInt32();
    float value;
    std::memcpy (&value, &bits, 4);
    return good ? value : 0.0f;
}

double StreamReader::readDouble()
{
    char bytes[8];
    if (! readExact (bytes, sizeof (bytes)))
        return 0.0;
    const auto bits = juce::ByteOrder::littleEndianInt64 (bytes);
    double value;
    std::memcpy (&value, &bits, 8);
    return value;
}

bool StreamReader::readBool()
{
    char byte = 0;
    if (! readExact (&byte, 1))
        return false;
    return byte != 0;
}

juce::String StreamReader::readString()
{
    if (! good)
        return {};

    std::string bytes;
    for (;;)
    {
        char c = 0;
        // One byte at a time, so the stream stops right behind the terminator, where the next
        // field begins.
        if (in.read (&c, 1) != 1)
        {
            good = false; // no terminator: the stream was cut inside the text
            return {};
        }
        if (c == 0)
            break;
        bytes.push_back (c);
    }

    if (! isWellFormedUtf8 (bytes.data(), bytes.size()))
    {
        good = false;
        return {};
    }
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

bool StreamReader::readFiniteFloats (float* destination, int count)
{
    // The sign is tested first, because a negative count cast to size_t would become enormous.
    if (count < 0 || ! readExact (destination, (size_t) count * sizeof (float)))
    {
        good = false;
        return false;
    }
    toHostOrder (destination, count);
    if (! allFinite (destination, (size_t) count))
        good = false;
    return good;
}

bool StreamReader::readSamples (juce::AudioBuffer<float>& destination, int channels, int samples)
{
    // The product is formed in 64 bits, as two large int counts could overflow.
    if (! good || channels < 0 || samples < 0 || ! canHold ((int64_t) channels * samples, (int64_t) sizeof (float)))
    {
        good = false;
        return false;
    }

    // An empty block has no data to read, but its shape is kept, such as two channels of zero
    // samples.
    if (channels == 0 || samples == 0)
    {
        destination.setSize (channels, samples);
        return true;
    }

    if (bytesRemaining() >= 0)
    {
        // The stream has been shown to hold the whole block: read straight into the buffer.
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            if (! readFiniteFloats (buffer.getWritePointer (c), samples))
                return false;
        // Handed over only after all channels were read, so a failure leaves destination as it
        // was.
        destination = std::move (buffer);
        return true;
    }

    // Unknown length: grow with what actually arrives, then copy into the buffer.
    std::vector<std::vector<float>> read ((size_t) channels);
    for (auto& channel : read)
    {
        while ((int) channel.size() < samples)
        {
            // 10000 samples arrive as one step of 8192 and one of 1808, so a false count costs at
            // most one unfilled step.
            const int n = std::min (chunkFloats, samples - (int) channel.size());
            const auto start = channel.size();
            channel.resize (start + (size_t) n);
            if (! readFiniteFloats (channel.data() + start, n))
                return false;
        }
    }

    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, read[(size_t) c].data(), samples);
    destination = std::move (buffer);
    return true;
}

namespace streamwrite
{
    // JUCE writes these numbers little-endian on any machine, and ends a string with the zero byte
    // that readString looks for.
    void int32 (juce::OutputStream& out, int32_t value) { out.writeInt (value); }
    void float32 (juce::OutputStream& out, float value) { out.writeFloat (value); }
    void float64 (juce::OutputStream& out, double value) { out.writeDouble (value); }
    void boolean (juce::OutputStream& out, bool value) { out.writeBool (value); }
    void string (juce::OutputStream& out, const juce::String& text) { out.writeString (text); }

    void floats (juce::OutputStream& out, const float* values, int count)
    {
        if (count <= 0)
            return;
       #if JUCE_BIG_ENDIAN
        for (int i = 0; i < count; ++i)
            out.writeFloat (values[i]);
       #else
        // Memory order equals stream order here, so one write replaces the loop.
        out.write (values, (size_t) count * sizeof (float));
       #endif
    }
} // namespace streamwrite

} // namespace ravik
