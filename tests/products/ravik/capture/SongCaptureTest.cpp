/*
 * Tests that feed the capture engine real and doctored audio files from a scratch folder, then
 * compare its song buffer, status text and progress with what the file really holds. The first
 * three tests call naming, stem choice and chord merging as plain functions, without an engine.
 * The others use a fixture that owns a fresh engine for each test and reads the engine's own
 * fields, taking its lock around the ones that are not atomic. Files are built either through a
 * JUCE writer or byte by byte when the header has to disagree with the contents. Allocation size
 * and elapsed time are checked too, because a header must not decide how much memory or time a
 * read costs.
 */
#include "AllocationCounter.h"
#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "ModelManager.h"
#include "StemChoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::ModelManager;
namespace rc = ravik::capture;

// The folder is made once, on the first call, and shared by every test in the process, so a file
// name reused by two tests means the same file. The Uuid keeps two runs on one machine apart.
juce::File scratchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-song-capture-" + juce::Uuid().toString());
        f.createDirectory();
        return f;
    }();
    return folder;
}

/** A stereo test tone with a quiet second partial in the right channel only, so a read that mixes
    up the channels shows. */
juce::AudioBuffer<float> testTone (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        b.setSample (0, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
        if (channels > 1)
            b.setSample (1, i, (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t)));
    }
    return b;
}

// Returns false if the file can't be opened, the format refuses the settings or the samples can't
// be written. The writer is destroyed on return, which completes the header and closes the file,
// so callers may read it straight away.
bool writeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, const juce::File& file,
                int bits = 16, int quality = 0)
{
    // A JUCE output stream on an existing file starts at its end, so an old file of this name
    // would otherwise stay in front of the new audio.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it exists. Releasing earlier would leak the stream when
    // no writer is made; not releasing at all would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** A hand-made 16-bit PCM WAV whose header may lie: its rate, channel count and data size are
    written as given, followed by `frames` real frames. */
juce::File craftedWav (const juce::String& name, uint32_t rate, uint16_t channels, uint32_t declaredDataBytes, int frames)
{
    juce::MemoryOutputStream out;
    // The real size, kept apart from declaredDataBytes: the RIFF size follows the real bytes and
    // only the data chunk repeats the claim. The casts make the products unsigned, so 65535
    // channels and 4 frames give 524280 bytes without signed overflow.
    const uint32_t dataBytes = (uint32_t) frames * channels * 2u;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * channels * 2u));
    // The field has 16 bits, so large channel counts wrap: 65535 channels give 131070, stored as
    // 65534.
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) declaredDataBytes);
    // A repeating ramp from -1000 to 999, so the frames are not silence. The subtraction is
    // unsigned and wraps, and the cast to short brings the negative value back: i = 0 gives -1000.
    for (uint32_t i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) ((i * 37) % 2000 - 1000));

    auto file = scratchFolder().getChildFile (name);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

struct Recorded
{
    juce::String text;
    float progress;
};

// The manager is declared before the engine because the engine is constructed from it; members are
// destroyed in reverse, so the engine also goes first.
class SongCapture : public ::testing::Test
{
protected:
    ModelManager manager;
    CaptureEngine engine { manager };
    std::vector<Recorded> seen;

    // Call this before captureSong, as seen is filled only from the observer. Each report is
    // stored before onText runs, so a callback that looks at seen already finds the current one.
    void record (std::function<void (const juce::String&)> onText = {})
    {
        engine.setStatusObserver ([this, onText] (const juce::String& t, float p)
                                  {
                                      seen.push_back ({ t, p });
                                      if (onText)
                                          onText (t);
                                  });
    }

    // The returned copy is made while the lock is still held, so the text can't change halfway
    // through.
    juce::String status() const
    {
        const juce::ScopedLock sl (engine.lock);
        return engine.status;
    }

    int songSamples() const
    {
        const juce::ScopedLock sl (engine.lock);
        return engine.song.getNumSamples();
    }
};

// Only the last extension goes, both slash styles separate folders on any platform, and a leading
// dot is part of the name rather than the start of an extension.
TEST (SongCaptureNames, SongNamesAndSummaries)
{
    EXPECT_EQ (CaptureEngine::songNameFromPath ("C:\\music\\my.song.wav"), "my.song");
    EXPECT_EQ (CaptureEngine::songNameFromPath ("/home/me/music/take 2.flac"), "take 2");
    EXPECT_EQ (CaptureEngine::songNameFromPath ("/home/me/.hidden"), ".hidden");
    EXPECT_EQ (CaptureEngine::songNameFromPath ("noextension"), "noextension");

    EXPECT_EQ (CaptureEngine::captureSummary ({ "Bass" }, false), "1 instrument ready: Bass.");
    EXPECT_EQ (CaptureEngine::captureSummary ({ "Bass", "Drums" }, true),
               "2 instruments ready: Bass, Drums. Used the first 6 minutes.");
    EXPECT_EQ (CaptureEngine::captureSummary ({}, false), "Couldn't find playable notes. Try another song or a clearer mix.");
    EXPECT_EQ (CaptureEngine::shortStemName ("Vocals (neural)"), "Vocals");
}

TEST (SongCaptureStemChoice, LevelsSharesAndOrder)
{
    // Entry k of names belongs with entry k of levels. songLevel is given separately and need not
    // equal the full mix's level: the vocals rows use 0.2 beside a mix at 1.0.
    struct Case
    {
        const char* what;
        std::vector<juce::String> names;
        std::vector<float> levels;
        float songLevel;
        std::vector<int> expected;   // stem indexes in processing order
    };

    // Shares are taken over the stems without the full mix: 0.11 / (0.11 + 0.89) = 0.11, where
    // counting the mix would halve it. The two vocals rows place the limit between 0.11 and 0.13.
    // In the drums row the share is 0.03 / 0.15 = 0.2, so only the comparison with songLevel can
    // reject it. The last row shows that drum stems keep their own order behind the pitched ones.
    const std::vector<Case> cases {
        { "the full mix alone is eligible", { "FULL MIX" }, { 0.5f }, 0.5f, { 0 } },
        { "beside stems the full mix is never chosen", { "FULL MIX", "Bass", "Other" }, { 1.0f, 0.3f, 0.3f }, 1.0f, { 1, 2 } },
        // Vocals share 0.11 of the sum: skipped however loud.
        { "vocals at share 0.11", { "FULL MIX", "Vocals", "Other" }, { 1.0f, 0.11f, 0.89f }, 0.2f, { 2 } },
        { "vocals at share 0.13", { "FULL MIX", "Vocals", "Other" }, { 1.0f, 0.13f, 0.87f }, 0.2f, { 1, 2 } },
        // Drums at share 0.2 but only 3 % of the song's level.
        { "drums too quiet against the song", { "FULL MIX", "Drums", "Bass" }, { 1.0f, 0.03f, 0.12f }, 1.0f, { 2 } },
        { "pitched before drums", { "FULL MIX", "Drums", "Bass" }, { 1.0f, 0.5f, 0.5f }, 1.0f, { 2, 1 } },
        { "silent stems are skipped", { "FULL MIX", "Bass", "Other" }, { 1.0f, 0.00005f, 0.5f }, 1.0f, { 2 } },
        { "percussion is a drum stem", { "FULL MIX", "Percussion", "Piano", "Drums" }, { 1.0f, 0.3f, 0.3f, 0.3f }, 1.0f, { 2, 1, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The drum test accepts everything here, so the rows depend on names and levels alone.
        const auto chosen = rc::chooseStems (c.names, c.levels, c.songLevel, [] (int) { return true; });
        std::vector<int> order;
        for (const auto& s : chosen)
            order.push_back (s.index);
        EXPECT_EQ (order, c.expected);
    }

    // The drum-content test decides last, and only for drum stems.
    std::vector<int> asked;
    // This callback rejects whatever it is asked about, so Bass survives only because it is never
    // asked; the recorded indexes confirm that.
    const auto chosen = rc::chooseStems ({ "FULL MIX", "Drums", "Bass" }, { 1.0f, 0.5f, 0.5f }, 1.0f,
                                         [&asked] (int k) { asked.push_back (k); return false; });
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0].index, 2);
    EXPECT_EQ (asked, std::vector<int> { 1 });
}

TEST (SongCaptureChordMerge, OvertonesOfTranscribedNotesAreDropped)
{
    // The notes end at 0.4, 1.4 and 2.4 s. The gaps between them let each chord note below meet
    // one of them at most.
    const std::vector<ravik::SongNote> transcribed { { 0.0, 0.4, 48, 0.8f }, { 1.0, 0.4, 52, 0.8f }, { 2.0, 0.4, 55, 0.8f } };

    struct Case
    {
        ravik::SongNote chord;
        bool kept;
    };
    // Both time and pitch must agree before a chord note is dropped. The last two rows bracket the
    // tail after the note ending at 2.4 s: 2.44 is 40 ms late and still counts as overlapping,
    // 2.46 is 60 ms late and does not.
    const Case cases[] {
        { { 0.95, 0.5, 64, 0.5f }, false },   // 12 above the note at 1.0, starting 0.05 s before it
        { { 0.95, 0.5, 57, 0.5f }, true },    // 5 above it: a chord tone
        { { 0.95, 0.5, 53, 0.5f }, false },   // within 1 of the same pitch
        { { 0.90, 0.5, 64, 0.5f }, true },    // 0.1 s before: not overlapping
        { { 2.44, 0.5, 74, 0.5f }, false },   // 19 above 55, within the 50 ms after it ends
        { { 2.46, 0.5, 74, 0.5f }, true },    // just past it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chord.note);
        // One chord note is merged at a time, so a size of 4 means it was kept and 3 means it was
        // dropped while the transcribed notes stayed.
        const auto merged = rc::mergeChordNotes (transcribed, { c.chord });
        EXPECT_EQ (merged.size(), c.kept ? 4u : 3u);
    }
}

TEST_F (SongCapture, ReadingRefusesShortAndImplausibleFiles)
{
    juce::WavAudioFormat wav;
    const auto half = scratchFolder().getChildFile ("half.wav");
    ASSERT_TRUE (writeWith (wav, testTone (2, 22050, 44100.0), 44100.0, half));
    EXPECT_TRUE (engine.readSong (half.getFullPathName()));
    EXPECT_EQ (songSamples(), 22050);

    const auto tooShort = scratchFolder().getChildFile ("short.wav");
    ASSERT_TRUE (writeWith (wav, testTone (2, 1023, 44100.0), 44100.0, tooShort));
    EXPECT_FALSE (engine.readSong (tooShort.getFullPathName()));
    // The half-second song read just before must be gone: a refused read empties the buffer
    // instead of leaving the previous song under the new file's name.
    EXPECT_EQ (songSamples(), 0);
    {
        const juce::ScopedLock sl (engine.lock);
        EXPECT_EQ (engine.songName, "short");
    }

    engine.captureSong (tooShort.getFullPathName());
    EXPECT_EQ (status(), "Couldn't read that file.");
    EXPECT_EQ (engine.progress.load(), 0.0f);

    // Headers that would size the buffers, divide by zero or never finish reading.
    struct Crafted
    {
        const char* what;
        uint32_t rate;
        uint16_t channels;
        uint32_t declaredBytes;
        int frames;
    };
    // The first two rows and the last declare their true data size, 10000 mono frames of 2 bytes,
    // so the rate alone must get them refused. The third file is 244 bytes long and can hold at
    // most 122 frames, fewer than the 1023 refused above; lying.wav further down makes the same
    // claim over 5000 frames and is accepted.
    const Crafted crafted[] {
        { "rate 0", 0, 1, 20000, 10000 },
        { "rate 4 GHz", 4000000000u, 1, 20000, 10000 },
        { "declared length 2^32 - 1 in a tiny file", 44100, 1, 0xffffffffu, 100 },
        { "65535 channels", 44100, 65535, 131070u * 4, 4 },
        { "rate below 1000 Hz", 999, 1, 20000, 10000 },
    };

    for (const auto& c : crafted)
    {
        SCOPED_TRACE (c.what);
        const auto file = craftedWav (juce::String (c.what).replaceCharacter (' ', '_') + ".wav", c.rate, c.channels,
                                      c.declaredBytes, c.frames);
        const auto began = std::chrono::steady_clock::now();
        qrltest::AllocationCounter counter;
        engine.captureSong (file.getFullPathName());
        // The limit is 4 MiB. A buffer sized by the claim of 2^32 - 1 bytes would need about 2^31
        // floats, or 8 GiB.
        EXPECT_LT (counter.largestAllocation(), (size_t) 4 << 20);
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count(), 2.0);
        EXPECT_EQ (status(), "Couldn't read that file.");
        EXPECT_EQ (songSamples(), 0);
    }

    // A compressed file whose header claims 2^36 - 1 frames: read block by block, it stops soon
    // after its real frames instead of sizing the song by the claim.
    {
        juce::FlacAudioFormat flac;
        const auto file = scratchFolder().getChildFile ("lying.flac");
        ASSERT_TRUE (writeWith (flac, testTone (2, 20000, 44100.0), 44100.0, file));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        auto* b = static_cast<uint8_t*> (bytes.getData());
        ASSERT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "fLaC");
        // The upper four bits of this byte belong to the sample size, so the count's top bits are
        // set with OR; overwriting the byte would change the format as well as the length.
        b[21] |= 0x0f;   // the low 36 bits of bytes 21..25 hold the frame count
        for (int i = 22; i < 26; ++i)
            b[i] = 0xff;
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        {
            std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (file.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr);
            EXPECT_GT (reader->lengthInSamples, (juce::int64) 1 << 30);   // the decoder believes the claim
        }

        qrltest::AllocationCounter counter;
        ASSERT_TRUE (engine.readSong (file.getFullPathName()));
        EXPECT_LT (counter.largestAllocation(), (size_t) 16 << 20);
        EXPECT_GE (songSamples(), 20000);
        // The read may overshoot by 2 * 2^18 = 524288 frames, giving 544288 at most, which is tiny
        // beside the claimed length.
        EXPECT_LE (songSamples(), 20000 + 2 * (1 << 18));
        const juce::ScopedLock sl (engine.lock);
        // The claim lies far beyond six minutes, yet the song ended because its frames ran out, so
        // it must not be reported as cut.
        EXPECT_FALSE (engine.truncated);
    }

    // The contents decide, not the name: a WAV named .m4a reads as the WAV it is, and a file of
    // text named .m4a is refused.
    const auto m4a = scratchFolder().getChildFile ("song.m4a");
    ASSERT_TRUE (half.copyFileTo (m4a));
    EXPECT_TRUE (engine.readSong (m4a.getFullPathName()));
    EXPECT_EQ (songSamples(), 22050);
    ASSERT_TRUE (m4a.replaceWithText ("not a song at all, only words"));
    engine.captureSong (m4a.getFullPathName());
    EXPECT_EQ (status(), "Couldn't read that file.");

    // A lying length over enough real frames reads no more than the file's bytes can hold (the
    // header's own bytes are the only slack).
    const auto lying = craftedWav ("lying.wav", 44100, 1, 0xffffffffu, 5000);
    qrltest::AllocationCounter counter;
    EXPECT_TRUE (engine.readSong (lying.getFullPathName()));
    EXPECT_GE (songSamples(), 5000);
    // The file has 10000 data bytes and 44 header bytes, and 10044 / 2 is 5022 frames.
    EXPECT_LE (songSamples(), 5000 + 44 / 2);
    EXPECT_LT (counter.largestAllocation(), (size_t) 4 << 20);
}

TEST_F (SongCapture, MonoFilesGiveEqualChannelsAndLongFilesAreCut)
{
    juce::WavAudioFormat wav;
    const auto mono = scratchFolder().getChildFile ("mono.wav");
    ASSERT_TRUE (writeWith (wav, testTone (1, 30000, 48000.0), 48000.0, mono));
    ASSERT_TRUE (engine.readSong (mono.getFullPathName()));
    {
        const juce::ScopedLock sl (engine.lock);
        ASSERT_EQ (engine.song.getNumChannels(), 2);
        for (int i = 0; i < engine.song.getNumSamples(); i += 97)
            ASSERT_EQ (engine.song.getSample (0, i), engine.song.getSample (1, i));
        EXPECT_FALSE (engine.truncated);
        EXPECT_EQ (engine.songRate, 48000.0);
    }

    // Seven minutes at 48 kHz: the first six are read.
    const int sevenMinutes = 48000 * 420;
    juce::AudioBuffer<float> longSong (1, sevenMinutes);
    // A new AudioBuffer holds undefined samples, so the silence has to be written.
    longSong.clear();
    const auto seven = scratchFolder().getChildFile ("seven.wav");
    ASSERT_TRUE (writeWith (wav, longSong, 48000.0, seven));
    // Gives back about 80 MB of floats before the engine allocates its own copy of the song.
    longSong.setSize (0, 0);
    ASSERT_TRUE (engine.readSong (seven.getFullPathName()));
    EXPECT_EQ (songSamples(), 17280000);
    {
        const juce::ScopedLock sl (engine.lock);
        EXPECT_TRUE (engine.truncated);
    }
    seven.deleteFile();
}

TEST_F (SongCapture, EveryBasicFormatReadsTheSameSong)
{
    const double rate = 44100.0;
    const auto tone = testTone (2, 20000, rate);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    const auto reference = scratchFolder().getChildFile ("same.wav");
    ASSERT_TRUE (writeWith (wav, tone, rate, reference));
    ASSERT_TRUE (engine.readSong (reference.getFullPathName()));
    juce::AudioBuffer<float> expected;
    {
        const juce::ScopedLock sl (engine.lock);
        // A deep copy, because the next readSong replaces the engine's buffer. The reference also
        // went through the engine, so the formats are compared on equal terms.
        expected.makeCopyOf (engine.song.get());
    }

    struct Format
    {
        juce::AudioFormat* format;
        const char* file;
        double minimumCorrelation;
    };
    // AIFF and FLAC store the 16-bit samples without loss and must match almost exactly; Ogg
    // Vorbis is lossy, so its correlation limit and its length tolerance are looser.
    const Format formats[] { { &aiff, "same.aiff", 0.999999 }, { &flac, "same.flac", 0.999999 }, { &ogg, "same.ogg", 0.99 } };

    for (const auto& f : formats)
    {
        SCOPED_TRACE (f.file);
        const auto file = scratchFolder().getChildFile (f.file);
        ASSERT_TRUE (writeWith (*f.format, tone, rate, file, 16, f.format == &ogg ? 8 : 0));
        ASSERT_TRUE (engine.readSong (file.getFullPathName()));
        const juce::ScopedLock sl (engine.lock);
        EXPECT_EQ (engine.songRate, rate);
        EXPECT_NEAR (engine.song.getNumSamples(), expected.getNumSamples(), f.format == &ogg ? 2048 : 0);
        EXPECT_GT (capturetest::correlation (engine.song, expected), f.minimumCorrelation);
        // The channels stay apart: the right one holds the 330 Hz tone, not the left one's.
        juce::AudioBuffer<float> left (1, expected.getNumSamples()), right (1, expected.getNumSamples());
        left.copyFrom (0, 0, expected, 0, 0, expected.getNumSamples());
        // The decoded Ogg length may differ from the reference, so the copy stops at the shorter
        // of the two.
        right.copyFrom (0, 0, engine.song, 1, 0, std::min (expected.getNumSamples(), engine.song.getNumSamples()));
        // 220 Hz and 330 Hz tones over about 0.45 s hardly correlate, whereas a left channel
        // copied into the right would come out near 1.
        EXPECT_LT (std::abs (capturetest::correlation (left, right)), 0.1);
    }
}

TEST_F (SongCapture, AShortSongKeepsOnlyTheFullMixAndTranscribesIt)
{
    // Under 8192 samples the register split appends nothing: the mix itself is the one stem.
    ravik::Song song;
    song.tempo = 120.0;
    song.sampleRate = capturetest::materialRate;
    ravik::SongLane lane;
    lane.name = "Bass";
    lane.instrument = capturetest::makePluckBass();
    lane.notes = { { 0.0, 0.15, 45, 0.9f } };
    song.lanes.push_back (lane);

    auto audio = capturetest::renderSong (song, 0.16);
    // The expected single stem depends on this length, so the test stops here if the render ever
    // grows past the limit.
    ASSERT_LT (audio.getNumSamples(), 8192);
    audio.applyGain (4.0f);
    const auto file = scratchFolder().getChildFile ("tiny.wav");
    ASSERT_TRUE (capturetest::writeWav (audio, capturetest::materialRate, file));

    record();
    engine.captureSong (file.getFullPathName());
    EXPECT_EQ (engine.stemNames(), std::vector<juce::String> { "FULL MIX" });
    // Other reports may come before and after this one, so it is searched for rather than expected
    // at a fixed place.
    const bool listened = std::any_of (seen.begin(), seen.end(), [] (const Recorded& r) { return r.text == "Listening for notes in FULL MIX..."; });
    EXPECT_TRUE (listened);
    EXPECT_EQ (engine.progress.load(), 1.0f);
}

} // namespace
