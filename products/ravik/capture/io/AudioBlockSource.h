#pragma once

#include <juce_core/juce_core.h>

namespace ravik::audioio
{

/** One decoded audio stream, read front to back in blocks of planar float frames. The song file
    reader picks the source that suits a file's contents and checks what it yields. */
class AudioBlockSource
{
public:
    virtual ~AudioBlockSource() = default;

    virtual double sampleRate() const = 0;
    virtual int numChannels() const = 0;

    /** The number of frames the file says it holds; -1 when it does not say. A guide for sizing,
        never a promise: readers stop where the audio really ends. */
    virtual juce::int64 declaredLength() const = 0;

    /** True when every sample this yields is finite by construction (integer samples), so the
        reader need not check them. */
    virtual bool yieldsOnlyFiniteSamples() const { return false; }

    /** True when declaredLength is backed by bytes that are really in the file. */
    virtual bool lengthIsBackedByFile() const = 0;

    /** Writes up to maxFrames frames of every channel into destinations[0 .. numChannels() - 1].
        Returns the frames written, 0 at the end of the audio, -1 when the file turned out to be
        unreadable (error() then says why). */
    virtual int read (float* const* destinations, int maxFrames) = 0;

    const juce::String& error() const noexcept { return failure; }

protected:
    int fail (const juce::String& why)
    {
        failure = why;
        return -1;
    }

private:
    juce::String failure;
};

} // namespace ravik::audioio
