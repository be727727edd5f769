#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace ravik
{

/** Little-endian primitive reads for the Ravik stream formats, treating every byte as hostile.

    The first read that cannot be completed (a short number, a string without its terminator or
    with broken UTF-8, a short block) marks the reader failed; later reads then return zeros. The
    format readers check ok() and return nothing rather than a partly read object.

    Sizes read from a stream are never trusted for allocation: canHold() compares a count with the
    bytes that the stream says are left, and on a stream that cannot tell its length the data of a
    block is read in bounded chunks, so memory only grows with bytes actually read. */
class StreamReader
{
public:
    explicit StreamReader (juce::InputStream& source) noexcept : in (source) {}

    bool ok() const noexcept { return good; }
    void fail() noexcept { good = false; }

    /** Bytes left in the stream, or -1 when it cannot tell. */
    int64_t bytesRemaining() const;

    /** False when the stream is known to hold fewer than count * elementBytes more bytes. */
    bool canHold (int64_t count, int64_t elementBytes) const;

    int32_t readInt32();
    float readFloat();
    double readDouble();
    bool readBool();
    juce::String readString();

    /** Reads exactly count floats; fails on a short read or a value that is not finite. */
    bool readFiniteFloats (float* destination, int count);

    /** Reads channels x samples floats (channel after channel) into a new buffer; fails on a short
        read or a non-finite value. Never allocates more than the stream can back. */
    bool readSamples (juce::AudioBuffer<float>& destination, int channels, int samples);

private:
    bool readExact (void* destination, size_t bytes);

    juce::InputStream& in;
    bool good = true;
};

/** Little-endian primitive writes matching StreamReader. */
namespace streamwrite
{
    void int32 (juce::OutputStream& out, int32_t value);
    void float32 (juce::OutputStream& out, float value);
    void float64 (juce::OutputStream& out, double value);
    void boolean (juce::OutputStream& out, bool value);
    void string (juce::OutputStream& out, const juce::String& text);
    void floats (juce::OutputStream& out, const float* values, int count);
} // namespace streamwrite

/** True when every value is finite. */
bool allFinite (const float* values, size_t count) noexcept;

/** True when the bytes are well-formed UTF-8 (so decoding never runs past them). */
bool isWellFormedUtf8 (const char* text, size_t bytes) noexcept;

} // namespace ravik
