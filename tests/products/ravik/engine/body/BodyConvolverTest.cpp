/*
 * Tests how a body response travels from a building thread to the audio side. offer() leaves a
 * response as mail under a token from preparation(), and the next process() call collects it,
 * whether or not that block convolves. The framework then loads it in the background, so tests
 * that need to hear it render in a loop. Their responses are single delayed impulses, which makes
 * the active one recognisable by its delay. A new prepare() voids older tokens and uncollected
 * mail.
 */
#include "BodyConvolver.h"
#include "BodyImpulseResponses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using ravik::BodyConvolver;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Convolving with this response moves the input later by delaySamples, which must be below length.
juce::AudioBuffer<float> delayedImpulse (int delaySamples, int length = 64)
{
    juce::AudioBuffer<float> response (1, length);
    response.clear();
    response.setSample (0, delaySamples, 1.0f);
    return response;
}

void fillImpulse (juce::AudioBuffer<float>& block)
{
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, 1.0f);
}

/** The framework builds a loaded response on its own loader thread and then crossfades to it, so
    the test renders blocks (with a short pause between them) until the response is heard. */
bool renderUntilDelayedBy (BodyConvolver& body, int delaySamples)
{
    juce::AudioBuffer<float> block (2, blockSize);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (std::chrono::steady_clock::now() < deadline)
    {
        fillImpulse (block);
        body.process (block, blockSize, true);

        // During the crossfade the undelayed impulse still shows at sample 0 and the delayed one
        // is below 1, so this passes once the fade is over. The delay must stay under blockSize,
        // because the impulse is looked for in the block that caused it.
        if (std::abs (block.getSample (0, 0)) < 1.0e-4f && std::abs (block.getSample (0, delaySamples) - 1.0f) < 1.0e-4f
            && std::abs (block.getSample (1, delaySamples) - 1.0f) < 1.0e-4f)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return false;
}

TEST (BodyConvolver, ResponseOfferedFromAnotherThreadReachesTheAudioSide)
{
    BodyConvolver body;
    body.prepare (rate, blockSize);
    EXPECT_FALSE (body.isReady());

    bool accepted = false;
    std::thread builder ([&] { accepted = body.offer (delayedImpulse (10), rate, body.preparation()); });
    builder.join();
    ASSERT_TRUE (accepted);

    // Mail is taken even on a block that does not convolve, and that block is left alone.
    juce::AudioBuffer<float> block (2, blockSize);
    fillImpulse (block);
    body.process (block, blockSize, false);
    EXPECT_TRUE (body.isReady());
    EXPECT_EQ (block.getSample (0, 0), 1.0f);

    EXPECT_TRUE (renderUntilDelayedBy (body, 10));
}

TEST (BodyConvolver, OffersForAnEarlierPreparationAreRefusedOrDropped)
{
    BodyConvolver body;
    EXPECT_FALSE (body.offer (delayedImpulse (3), rate, body.preparation())) << "never prepared";

    body.prepare (rate, blockSize);
    // Kept across the second prepare() to act as a builder that started before it.
    const auto before = body.preparation();
    body.prepare (44100.0, blockSize);
    EXPECT_FALSE (body.offer (delayedImpulse (3), rate, before));

    // Mail that arrived before a new preparation is not heard after it.
    ASSERT_TRUE (body.offer (delayedImpulse (3), rate, body.preparation()));
    body.prepare (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    fillImpulse (block);
    body.process (block, blockSize, true);
    EXPECT_FALSE (body.isReady());
    // With no response collected, process() leaves the block as it was even when asked to
    // convolve.
    EXPECT_EQ (block.getSample (0, 0), 1.0f);
}

TEST (BodyConvolver, NewerMailReplacesMailNotYetCollected)
{
    BodyConvolver body;
    body.prepare (rate, blockSize);

    // Nothing calls process() between the two offers, so the second one finds the first still
    // waiting.
    ASSERT_TRUE (body.offer (delayedImpulse (5), rate, body.preparation()));
    ASSERT_TRUE (body.offer (delayedImpulse (20), rate, body.preparation()));

    EXPECT_TRUE (renderUntilDelayedBy (body, 20));
}

TEST (BodyConvolver, BuildersRacingWithRepeatedPreparesNeverTouchAFreedConvolver)
{
    BodyConvolver body;
    body.prepare (rate, blockSize);

    std::atomic<bool> stop { false };
    std::atomic<int> offers { 0 };

    std::thread builder ([&]
    {
        while (! stop.load())
        {
            // The token is read before the rate and the build. If prepare() runs in between, the
            // token is out of date and the offer is refused. Read in the other order, a response
            // built for the old rate could carry a current token.
            const auto token = body.preparation();
            const double builtAt = body.preparedSampleRate();
            auto response = ravik::makePluckBodyImpulse (builtAt, 0.5f, offers.load() % 4);
            // The result is ignored because refusals are expected while prepare() keeps running.
            body.offer (std::move (response), builtAt, token);
            offers.fetch_add (1);
        }
    });

    juce::AudioBuffer<float> block (2, blockSize);

    for (int round = 0; round < 40; ++round)
    {
        // Prepare never overlaps a block, as with a host; the builder runs on regardless.
        body.prepare (round % 2 == 0 ? 44100.0 : rate, blockSize);

        for (int b = 0; b < 4; ++b)
        {
            fillImpulse (block);
            body.process (block, blockSize, true);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
        }
    }

    stop.store (true);
    builder.join();
    EXPECT_GT (offers.load(), 0);
}

} // namespace
