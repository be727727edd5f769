#include "CaptureTestMaterial.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// Tests of capture compare against this material, so each lane must sound on its own and in the
// register it claims.
TEST (RavikCaptureMaterial, EveryLaneSoundsInItsRegister)
{
    const auto song = capturetest::makeKnownSong (4.0);
    ASSERT_EQ (song->lanes.size(), (size_t) capturetest::numKnownLanes);

    const auto rendered = capturetest::renderLanes (*song, 4.0);
    ASSERT_EQ (rendered.mix.getNumChannels(), 2);
    ASSERT_EQ (rendered.mix.getNumSamples(), 192000);
    ASSERT_EQ (rendered.lanes.size(), (size_t) capturetest::numKnownLanes);
    EXPECT_TRUE (allFinite (rendered.mix));

    for (const auto& lane : rendered.lanes)
        EXPECT_GT (lane.getMagnitude (0, lane.getNumSamples()), 0.01f);

    const auto share = [&] (int lane, double low, double high)
    { return capturetest::bandEnergyShare (rendered.lanes[(size_t) lane], 48000.0, low, high); };

    EXPECT_GT (share (capturetest::bassLane, 0.0, 200.0), 0.9);
    EXPECT_GT (share (capturetest::keysLane, 250.0, 1600.0), 0.9);
    EXPECT_GT (share (capturetest::leadLane, 1600.0, 24000.0), 0.95);

    // The whole song through one engine sounds too (its voices draw other start phases than the
    // lanes' own engines, so it matches the sum of the lanes only in level).
    const auto whole = capturetest::renderSong (*song, 4.0);
    EXPECT_TRUE (allFinite (whole));
    EXPECT_NEAR (capturetest::energy (whole) / capturetest::energy (rendered.mix), 1.0, 0.2);
}

TEST (RavikCaptureMaterial, WritesAReadableWavFile)
{
    const auto file = juce::File::createTempFile (".wav");
    const auto song = capturetest::makeKnownSong (1.0);
    ASSERT_TRUE (capturetest::renderSongToWav (*song, 1.0, file));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 48000);
    reader.reset();
    file.deleteFile();
}

} // namespace
