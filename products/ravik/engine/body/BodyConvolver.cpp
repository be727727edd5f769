#include "BodyConvolver.h"

namespace ravik
{

BodyConvolver::BodyConvolver() = default;

BodyConvolver::~BodyConvolver()
{
    delete pending.exchange (nullptr);
    freeSpentMail();
}

void BodyConvolver::prepare (double newSampleRate, int maximumBlockSize)
{
    // The rate is stored first, so a builder that reads the new token also reads the new rate.
    // Mail for the previous preparation is stale from here on; free what is waiting.
    sampleRate.store (newSampleRate);
    preparationCount.fetch_add (1);
    delete pending.exchange (nullptr);
    freeSpentMail();

    juce::dsp::ProcessSpec spec;
    spec.sampleRate = newSampleRate;
    spec.maximumBlockSize = static_cast<juce::uint32> (std::max (1, maximumBlockSize));
    spec.numChannels = 2;

    auto fresh = std::make_unique<juce::dsp::Convolution>();
    fresh->prepare (spec);
    convolver = std::move (fresh);
    ready.store (false);
}

void BodyConvolver::reset() noexcept
{
    if (convolver != nullptr)
        convolver->reset();
}

bool BodyConvolver::offer (juce::AudioBuffer<float>&& response, double responseRate, std::uint64_t forPreparation)
{
    freeSpentMail();

    if (forPreparation == 0 || forPreparation != preparationCount.load() || response.getNumSamples() == 0
        || ! (responseRate > 0.0))
        return false;

    auto mail = std::make_unique<Mail>();
    mail->response = std::move (response);
    mail->sampleRate = responseRate;
    mail->preparation = forPreparation;

    // A newer response replaces one the audio thread has not picked up yet.
    delete pending.exchange (mail.release());
    return true;
}

void BodyConvolver::collectMail() noexcept
{
    Mail* mail = pending.exchange (nullptr);

    if (mail == nullptr)
        return;

    if (convolver != nullptr && mail->preparation == preparationCount.load())
    {
        // Moving the buffer in does not allocate; the convolution builds its engine on its own
        // loader thread and crossfades to it.
        convolver->loadImpulseResponse (std::move (mail->response), mail->sampleRate,
                                        juce::dsp::Convolution::Stereo::no,
                                        juce::dsp::Convolution::Trim::no,
                                        juce::dsp::Convolution::Normalise::no);
        ready.store (true);
    }

    retire (mail);
}

void BodyConvolver::process (juce::AudioBuffer<float>& mix, int numSamples, bool apply) noexcept
{
    collectMail();

    if (! apply || convolver == nullptr || ! ready.load() || numSamples <= 0 || mix.getNumChannels() < 2)
        return;

    juce::dsp::AudioBlock<float> block (mix.getArrayOfWritePointers(), 2, 0, static_cast<size_t> (numSamples));
    convolver->process (juce::dsp::ProcessContextReplacing<float> (block));
}

void BodyConvolver::retire (Mail* mail) noexcept
{
    // Lock-free push; only the audio thread pushes, builders and prepare take the whole list.
    Mail* head = spent.load();

    do
        mail->nextSpent = head;
    while (! spent.compare_exchange_weak (head, mail));
}

void BodyConvolver::freeSpentMail() noexcept
{
    Mail* mail = spent.exchange (nullptr);

    while (mail != nullptr)
    {
        Mail* next = mail->nextSpent;
        delete mail;
        mail = next;
    }
}

} // namespace ravik
