#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace ravik
{

/** Audio held by a shared pointer, which others may share to read it in place. A buffer that is
    shared is never changed: a write (setSize, makeCopyOf, clear, assignment) while another holder
    reads it gives this object a new buffer and leaves the shared one as it was. Not thread-safe by
    itself: the owner guards writes and share() with its own lock. */
class SharedAudioBuffer
{
public:
    SharedAudioBuffer() = default;

    SharedAudioBuffer& operator= (juce::AudioBuffer<float>&& audio)
    {
        data = std::make_shared<juce::AudioBuffer<float>> (std::move (audio));
        return *this;
    }

    SharedAudioBuffer& operator= (const juce::AudioBuffer<float>& audio)
    {
        data = std::make_shared<juce::AudioBuffer<float>> (audio);
        return *this;
    }

    const juce::AudioBuffer<float>& get() const noexcept { return data != nullptr ? *data : none(); }
    operator const juce::AudioBuffer<float>&() const noexcept { return get(); }

    /** The audio for a reader that keeps it beyond the owner's lock; never null. */
    std::shared_ptr<const juce::AudioBuffer<float>> share() const
    {
        return data != nullptr ? std::shared_ptr<const juce::AudioBuffer<float>> (data)
                               : std::make_shared<const juce::AudioBuffer<float>>();
    }

    int getNumChannels() const noexcept { return get().getNumChannels(); }
    int getNumSamples() const noexcept { return get().getNumSamples(); }
    float getSample (int channel, int index) const noexcept { return get().getSample (channel, index); }
    const float* getReadPointer (int channel, int index = 0) const noexcept { return get().getReadPointer (channel, index); }

    void setSize (int channels, int samples) { unshared (false).setSize (channels, samples); }
    void makeCopyOf (const juce::AudioBuffer<float>& other) { unshared (false).makeCopyOf (other); }
    void clear() { unshared (true).clear(); }

    /** For filling the buffer before anyone shares it; the pointer is not for after a share(). */
    float* getWritePointer (int channel) { return unshared (true).getWritePointer (channel); }

private:
    static const juce::AudioBuffer<float>& none() noexcept
    {
        static const juce::AudioBuffer<float> empty;
        return empty;
    }

    // The buffer to write into: this object's own, a new one when another holder shares it (a
    // copy of it when the write keeps its shape).
    juce::AudioBuffer<float>& unshared (bool keepShape)
    {
        if (data == nullptr || data.use_count() > 1)
            data = keepShape && data != nullptr ? std::make_shared<juce::AudioBuffer<float>> (*data)
                                                : std::make_shared<juce::AudioBuffer<float>>();
        return *data;
    }

    std::shared_ptr<juce::AudioBuffer<float>> data;
};

} // namespace ravik
