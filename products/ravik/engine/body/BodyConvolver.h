#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ravik
{

/** The convolver that adds the PLUCK body or HAMMER soundboard to the voice mix.

    Responses are built on other threads, but only the audio thread ever calls into the
    `juce::dsp::Convolution`: a finished response is offered through a one-place mailbox and the
    audio thread loads it at the start of its next block. A builder therefore never holds a
    pointer to a convolver, so `prepare` may replace the convolver while a build is running; an
    offer made for an earlier `prepare` is refused (or, if it slipped in, dropped unheard), and
    the caller rebuilds. Replaced mail is freed off the audio thread. */
class BodyConvolver
{
public:
    BodyConvolver();
    ~BodyConvolver();

    /** Message thread, audio stopped: a new zero-latency convolver for this rate and block size. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Audio thread: clears the convolution state, keeping the loaded response. */
    void reset() noexcept;

    /** Any thread but the audio thread. A token for `offer` that names the current preparation;
        0 while never prepared. */
    std::uint64_t preparation() const noexcept { return preparationCount.load(); }
    double preparedSampleRate() const noexcept { return sampleRate.load(); }

    /** Any thread but the audio thread: hands a finished mono response, built at responseRate, to
        the audio side. Returns false (and drops the response) when the convolver was never
        prepared or was prepared again since `forPreparation` was read. Read the token before the
        rate: a current token then always comes with the rate of its preparation. */
    bool offer (juce::AudioBuffer<float>&& response, double responseRate, std::uint64_t forPreparation);

    /** Audio thread: loads mail that arrived since the last block, then convolves the first
        numSamples of both channels of mix in place. Convolves only when `apply` is true. */
    void process (juce::AudioBuffer<float>& mix, int numSamples, bool apply) noexcept;

    /** Audio thread: loads waiting mail without processing. */
    void collectMail() noexcept;

    /** A response has reached the convolver since the last prepare. */
    bool isReady() const noexcept { return ready.load(); }
    bool isPrepared() const noexcept { return convolver != nullptr; }

    BodyConvolver (const BodyConvolver&) = delete;
    BodyConvolver& operator= (const BodyConvolver&) = delete;

private:
    struct Mail
    {
        juce::AudioBuffer<float> response;
        double sampleRate = 48000.0;
        std::uint64_t preparation = 0;
        Mail* nextSpent = nullptr;
    };

    void freeSpentMail() noexcept;
    void retire (Mail* mail) noexcept;

    std::unique_ptr<juce::dsp::Convolution> convolver;
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<std::uint64_t> preparationCount { 0 };
    std::atomic<bool> ready { false };

    std::atomic<Mail*> pending { nullptr };  // written by builders, taken by the audio thread
    std::atomic<Mail*> spent { nullptr };    // emptied mail pushed back by the audio thread
};

} // namespace ravik
