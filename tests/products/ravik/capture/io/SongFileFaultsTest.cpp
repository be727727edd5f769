// Crafted files that used to crash, hang or exhaust the host through the capture's song reading,
// each read through the capture engine as a dropped song is.

#include "AllocationCounter.h"
#include "CaptureEngine.h"
#include "CraftedAudioFiles.h"
#include "ModelManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::ModelManager;

const auto song = qrltest::tone (2, 22050, 44100.0);

qrltest::RiffChunk chunk (const char* id, const juce::String& text, juce::int64 declaredSize = -1)
{
    return { id, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), declaredSize };
}

/** A LIST/adtl chunk whose size runs past the end of the file. */
qrltest::RiffChunk runawayAdtl() { return chunk ("LIST", "adtl", 0x7ffffff0); }

/** An axml chunk nesting 60,000 elements (180 KB). */
qrltest::RiffChunk deepAxml()
{
    juce::String xml;
    xml.preallocateBytes (200000);
    for (int i = 0; i < 60000; ++i)
        xml << "<a>";
    return chunk ("axml", xml);
}

/** A bext chunk that declares 4 GB and holds a few bytes, in a 10 KB file. */
qrltest::RiffChunk hugeBext() { return chunk ("bext", "description", 0xffffffff); }

struct Outcome
{
    bool read = false;
    juce::String status;
    int frames = 0;
    size_t largestAllocation = 0;
};

Outcome capture (const juce::File& file)
{
    ModelManager manager;
    CaptureEngine engine { manager };
    Outcome outcome;
    {
        qrltest::AllocationCounter counter;
        juce::String failure;
        outcome.read = engine.readSong (file.getFullPathName(), &failure);
        outcome.largestAllocation = counter.largestAllocation();
        outcome.status = failure;
    }
    const juce::ScopedLock sl (engine.lock);
    outcome.frames = engine.song.getNumSamples();
    return outcome;
}

/** Reads the file in a child process first, so a hang or a crash fails this test alone (and a
    hang within 20 s), then in this process for the outcome. */
Outcome captureSafely (const juce::File& file)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({
        alarm (20);
        capture (file);
        std::exit (0);
    }, ::testing::ExitedWithCode (0), "");

    if (::testing::Test::HasFailure())
        return {};
    return capture (file);
}

} // namespace

TEST (SongFileFaults, CraftedWavChunksNeitherHangNorCrashNorAllocateWhatTheyDeclare)
{
    const auto fmt = qrltest::wavFormatChunk (1, 2, 44100, 16);
    const auto data = qrltest::wavDataChunk (song, false);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool reads; // the samples come before the bad chunk, or the bad chunk is skipped
    };
    const Case cases[] = {
        { "adtl-after-data.wav", qrltest::riffWave ({ fmt, data, runawayAdtl() }), true },
        { "adtl-before-data.wav", qrltest::riffWave ({ fmt, runawayAdtl(), data }), false },
        { "axml-after-data.wav", qrltest::riffWave ({ fmt, data, deepAxml() }), true },
        { "axml-before-data.wav", qrltest::riffWave ({ fmt, deepAxml(), data }), true },
        { "bext-after-data.wav", qrltest::riffWave ({ fmt, qrltest::wavDataChunk (qrltest::tone (2, 2500, 44100.0), false), hugeBext() }), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = qrltest::writeScratch (c.name, c.bytes);
        const auto outcome = captureSafely (file);
        if (::testing::Test::HasFailure())
            return;

        EXPECT_EQ (outcome.read, c.reads);
        EXPECT_LT (outcome.largestAllocation, (size_t) 16 << 20);
        if (c.reads)
        {
            EXPECT_GE (outcome.frames, 2500);
        }
    }
}

TEST (SongFileFaults, AChainedOggWhoseSecondLinkHasFewerChannelsEndsThere)
{
    // Two Vorbis streams one after the other, as a concatenated download or a radio capture
    // leaves them: stereo at 44.1 kHz, then mono at 22.05 kHz. Reading the second link with the
    // first one's channel count read past the decoder's channels and crashed the host.
    const auto dir = qrltest::scratchDirectory();
    const auto first = dir.getChildFile ("link1.ogg"), second = dir.getChildFile ("link2.ogg");
    ASSERT_TRUE (qrltest::run ("ffmpeg -y -loglevel error -f lavfi -i sine=f=440:d=2:r=44100 -ac 2 -c:a libvorbis " + first.getFullPathName().quoted()));
    ASSERT_TRUE (qrltest::run ("ffmpeg -y -loglevel error -f lavfi -i sine=f=330:d=2:r=22050 -ac 1 -c:a libvorbis " + second.getFullPathName().quoted()));
    juce::MemoryBlock chained, tail;
    ASSERT_TRUE (first.loadFileAsData (chained));
    ASSERT_TRUE (second.loadFileAsData (tail));
    chained.append (tail.getData(), tail.getSize());
    const auto file = qrltest::writeScratch ("chained.ogg", chained);

    const auto outcome = captureSafely (file);
    if (::testing::Test::HasFailure())
        return;
    EXPECT_TRUE (outcome.read);
    EXPECT_EQ (outcome.frames, 88200); // the first link, whole
}

TEST (SongFileFaults, SongsOfNonFiniteSamplesAreRefusedWithAReason)
{
    auto nan = song;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (nan.getWritePointer (c), std::numeric_limits<float>::quiet_NaN(), nan.getNumSamples());
    auto oneInfinity = song;
    oneInfinity.setSample (1, 20000, -std::numeric_limits<float>::infinity());

    const juce::File files[] = {
        qrltest::writeScratch ("nan.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (3, 2, 44100, 32), qrltest::wavDataChunk (nan, true) })),
        qrltest::writeScratch ("nan.aifc", qrltest::aifcFloat (nan, 44100.0)),
        qrltest::writeScratch ("inf.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (3, 2, 44100, 32), qrltest::wavDataChunk (oneInfinity, true) })),
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        ModelManager manager;
        CaptureEngine engine { manager };
        engine.captureSong (file.getFullPathName());
        const juce::ScopedLock sl (engine.lock);
        EXPECT_EQ (engine.status, "Couldn't read that file: its audio holds invalid samples (NaN or infinity).");
        EXPECT_EQ (engine.progress.load(), 0.0f);
        EXPECT_EQ (engine.song.getNumSamples(), 0);
        EXPECT_TRUE (engine.instruments.empty());
    }
}
