#pragma once

#include <juce_core/juce_core.h>

namespace ravik_test
{

/** A memory stream that cannot tell its length, as a compressed or network stream cannot, so a
    reader must not size anything from the stream's total length. */
class UnknownLengthStream : public juce::InputStream
{
public:
    UnknownLengthStream (const void* data, size_t size) : source (data, size, false) {}
    explicit UnknownLengthStream (const juce::MemoryBlock& b) : source (b, false) {}

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return source.isExhausted(); }
    int read (void* dest, int n) override { return source.read (dest, n); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 p) override { return source.setPosition (p); }

private:
    juce::MemoryInputStream source;
};

} // namespace ravik_test
