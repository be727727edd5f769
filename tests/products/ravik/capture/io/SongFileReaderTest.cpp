/*
 * Checks the song reader against files whose contents are known from another source: JUCE's own
 * reader, the samples that were encoded, or deliberately broken headers. Test signals are written
 * to a scratch directory, in part through the ffmpeg and lame programs, then opened with
 * SongFileReader::open and pulled through readFrames. Refusal is tested at both stages, since a
 * file can fail to open or can open and then fail while its samples are read.
 */
#include "CraftedAudioFiles.h"
#include "SongFileReading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using ravik::audioio::SongFileReader;
using ravik::audioio::readFrames;

/** The whole file through our reader: every channel, every frame. */
ravik::audioio::ReadFrames readAll (const juce::File& file, int channels, juce::String* whyNot = nullptr)
{
    // A file that does not open comes back as empty audio with a non-empty error, so callers need
    // one check for both stages. The reason for the failed open goes to whyNot.
    auto reader = SongFileReader::open (file, whyNot);
    if (reader == nullptr)
        return { {}, false, "unopened" };
    return readFrames (*reader, (juce::int64) 1 << 30, channels);
}

// Writes the buffer at the given bit depth. The writer is destroyed on return, which completes the
// file's header before the caller opens it.
bool writeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, const juce::File& file, int bits)
{
    // JUCE's output stream continues at the end of an existing file, so a leftover from an earlier
    // run would end up in front of the new data.
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    // On failure the writer has not taken the stream, and the unique_ptr still frees it.
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and deletes it; without this release it would be deleted
    // twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The index of the largest magnitude in [from, to). */
int peakIndex (const float* samples, int from, int to)
{
    // The strict comparison keeps the earliest of equal peaks. An empty range returns from itself.
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (samples[i]) > std::abs (samples[best]))
            best = i;
    return best;
}

/** Largest difference between two equally long channels. */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    // Frames beyond the shorter buffer are not compared, so a length mismatch has to be caught by
    // the caller's own length check.
    float worst = 0.0f;
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return worst;
}

} // namespace

TEST (SongFileReader, ReadsUncompressedFilesAsTheFrameworksReaderDoes)
{
    // JUCE's writers make the files and its reader is the second opinion on what they hold.
    const auto source = qrltest::tone (2, 30011, 44100.0);
    // 30011 is odd, so a reader working in even-sized blocks has to finish on a partial one.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case
    {
        const char* name;
        juce::AudioFormat* format;
        int bits;
    };
    // 8 bits is tried in both containers because WAV stores such samples unsigned and AIFF signed.
    // The wider depths differ in byte order, little-endian in WAV and big-endian in AIFF.
    const Case cases[] = { { "8.wav", &wav, 8 },   { "16.wav", &wav, 16 },  { "24.wav", &wav, 24 },
                           { "32.wav", &wav, 32 }, { "16.aiff", &aiff, 16 }, { "24.aif", &aiff, 24 },
                           { "8.aiff", &aiff, 8 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = qrltest::scratchDirectory().getChildFile (c.name);
        ASSERT_TRUE (writeWith (*c.format, source, 44100.0, file, c.bits));

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reference (formats.createReaderFor (file));
        ASSERT_NE (reference, nullptr);
        juce::AudioBuffer<float> expected (2, (int) reference->lengthInSamples);
        reference->read (&expected, 0, expected.getNumSamples(), 0, true, true);

        auto reader = SongFileReader::open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate(), 44100.0);
        EXPECT_EQ (reader->numChannels(), 2);
        EXPECT_EQ (reader->declaredLength(), 30011);
        // The limit of 1048576 frames is well above the 30011 in the file, so it does not cut the
        // read short.
        auto read = readFrames (*reader, 1 << 20, 2);
        ASSERT_TRUE (read.error.isEmpty());
        ASSERT_EQ (read.audio.getNumSamples(), 30011);
        // Both sides decode the same stored integers, so rounding to 8 or 16 bits cancels out. The
        // tolerance is about 8 steps of a 24-bit sample (1.2e-7 each) and far below one 16-bit
        // step (3.1e-5).
        EXPECT_LT (largestDifference (read.audio, expected, 0), 1.0e-6f);
        EXPECT_LT (largestDifference (read.audio, expected, 1), 1.0e-6f);
    }

    // Float samples in both byte orders, written here: exact.
    const auto floatWav = qrltest::writeScratch ("float.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (3, 2, 48000, 32),
                                                                                  qrltest::wavDataChunk (source, true) }));
    // The tone was made for 44100 Hz but both headers say 48000. Sample values are compared, so
    // this also requires that reading does not resample.
    const auto floatAifc = qrltest::writeScratch ("float.aifc", qrltest::aifcFloat (source, 48000.0));
    for (const auto& file : { floatWav, floatAifc })
    {
        SCOPED_TRACE (file.getFileName());
        auto read = readAll (file, 2);
        ASSERT_TRUE (read.error.isEmpty()) << read.error;
        ASSERT_EQ (read.audio.getNumSamples(), 30011);
        EXPECT_EQ (largestDifference (read.audio, source, 0), 0.0f);
        EXPECT_EQ (largestDifference (read.audio, source, 1), 0.0f);
    }
}

TEST (SongFileReader, ReadsCompressedFilesFromIndependentEncoders)
{
    // Encoded by the ffmpeg and lame programs, compared with the WAV they came from.
    const double rate = 44100.0;
    const int frames = 88200;
    auto source = qrltest::tone (2, frames, rate);
    const auto wavFile = qrltest::writeScratch ("source.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (1, 2, 44100, 16),
                                                                                  qrltest::wavDataChunk (source, false) }));
    // The directory is quoted before the file name is appended; the shell joins the quoted part
    // and the bare "/song.flac" into one argument.
    const auto dir = qrltest::scratchDirectory().getFullPathName().quoted();
    const auto in = wavFile.getFullPathName().quoted();

    struct Case
    {
        const char* name;
        juce::String command;
        int lengthSlack; // frames the decoded length may differ by
    };
    // Zero slack holds for the lossy formats too. MP3 codes blocks of 1152 frames, and 88200 is
    // not a multiple of that (77 blocks make 88704), so the encoder's padding must have been
    // trimmed.
    const Case cases[] = {
        { "song.flac", "ffmpeg -y -loglevel error -i " + in + " " + dir + "/song.flac", 0 },
        { "song.ogg", "ffmpeg -y -loglevel error -i " + in + " -c:a libvorbis -q:a 6 " + dir + "/song.ogg", 0 },
        { "song.m4a", "ffmpeg -y -loglevel error -i " + in + " -c:a aac -b:a 192k " + dir + "/song.m4a", 0 },
        { "song.mp3", "lame --quiet -b 192 " + in + " " + dir + "/song.mp3", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (qrltest::run (c.command)) << c.command;
        const auto file = qrltest::scratchDirectory().getChildFile (c.name);

        auto reader = SongFileReader::open (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate(), rate);
        EXPECT_EQ (reader->numChannels(), 2);
        EXPECT_FALSE (reader->lengthIsBackedByFile());
        auto read = readFrames (*reader, 1 << 20, 2);
        ASSERT_TRUE (read.error.isEmpty()) << read.error;
        EXPECT_NEAR (read.audio.getNumSamples(), frames, c.lengthSlack);

        // Same waveform, sample for sample: a delay of even one frame at 440 Hz costs far more.
        for (int ch = 0; ch < 2; ++ch)
        {
            // Squared error is set against the signal's own energy. The first and last 1000
            // frames, about 23 ms each, are left out of the comparison.
            double error = 0.0, energy = 0.0;
            for (int i = 1000; i < frames - 1000; ++i)
            {
                const double d = read.audio.getSample (ch, i) - source.getSample (ch, i);
                error += d * d;
                energy += (double) source.getSample (ch, i) * source.getSample (ch, i);
            }
            // One frame of delay at 440 Hz is a phase error of 0.063 rad, which alone gives a
            // ratio of about 0.0039, nearly four times this limit.
            EXPECT_LT (error / energy, 1.0e-3) << "channel " << ch;
        }
    }
}

TEST (SongFileReader, Mp3ClicksLandWhereTheWavHasThem)
{
    // The decoder's start delay and the encoder's delay and padding (from the LAME header) are
    // removed: a click lands on the WAV's frame, not some 25 ms later.
    const double rate = 44100.0;
    juce::AudioBuffer<float> clicks (1, (int) rate * 3);
    clicks.clear();
    const int at[] = { 22050, 55125, 99225 };
    // Each click is 8 samples of alternating sign and equal size, k to k + 7. After lossy coding
    // any of them may come out largest, hence the comparison with the middle, k + 3.
    for (int k : at)
        for (int i = 0; i < 8; ++i)
            clicks.setSample (0, k + i, i % 2 == 0 ? 0.8f : -0.8f);

    const auto wavFile = qrltest::writeScratch ("clicks.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (1, 1, 44100, 16),
                                                                                  qrltest::wavDataChunk (clicks, false) }));
    const auto mp3File = qrltest::scratchDirectory().getChildFile ("clicks.mp3");
    ASSERT_TRUE (qrltest::run ("lame --quiet -b 192 " + wavFile.getFullPathName().quoted() + " " + mp3File.getFullPathName().quoted()));

    auto read = readAll (mp3File, 1);
    ASSERT_TRUE (read.error.isEmpty()) << read.error;
    EXPECT_EQ (read.audio.getNumSamples(), clicks.getNumSamples());

    for (int k : at)
    {
        // Clicks are at least 33075 frames apart, so a window of 4000 either side holds just one.
        // It is still wide enough to find a click that is 25 ms (about 1100 frames) late and
        // report by how much.
        const int found = peakIndex (read.audio.getReadPointer (0), k - 4000, k + 4000);
        // 5 ms is 220.5 frames. The next check is far tighter, at 8 frames or about 0.18 ms.
        EXPECT_NEAR (found, k + 3, 0.005 * rate) << "click at " << k;
        EXPECT_NEAR (found, k + 3, 8) << "click at " << k;
    }
}

TEST (SongFileReader, ExtensionListMatchesWhatItReads)
{
    const auto& extensions = SongFileReader::fileExtensions();
    for (const auto* e : { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3", ".m4a" })
        EXPECT_TRUE (extensions.contains (e)) << e;
    EXPECT_EQ (SongFileReader::fileChooserPatterns(), "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3;*.m4a");
    // Matching ignores case and needs a real extension: a file simply named "ogg" has none.
    EXPECT_TRUE (SongFileReader::hasReadableExtension ("/x/Song.OGG"));
    EXPECT_FALSE (SongFileReader::hasReadableExtension ("/x/notes.txt"));
    EXPECT_FALSE (SongFileReader::hasReadableExtension ("/x/ogg"));
}

TEST (SongFileReader, RefusesWhatItCannotReadAndNamesWhy)
{
    const auto source = qrltest::tone (1, 4000, 44100.0);
    // The NaN sits in the last of 4000 frames, so checking just the start of a file would miss it.
    auto nan = source;
    nan.setSample (0, 3999, std::numeric_limits<float>::quiet_NaN());
    auto inf = source;
    inf.setSample (0, 17, std::numeric_limits<float>::infinity());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        // False means open itself must return null with a reason. True means the header is valid
        // and the refusal has to come from readFrames.
        bool opens;
    };
    const Case cases[] = {
        { "text.wav", juce::MemoryBlock ("hello there, not audio", 22), false },
        { "empty.wav", {}, false },
        { "nofmt.wav", qrltest::riffWave ({ qrltest::wavDataChunk (source, false) }), false },
        { "nodata.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (1, 1, 44100, 16) }), false },
        { "zerochannels.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (1, 0, 44100, 16), qrltest::wavDataChunk (source, false) }), false },
        { "adpcm.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (2, 1, 44100, 4), qrltest::wavDataChunk (source, false) }), false },
        { "zerorate.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (1, 1, 0, 16), qrltest::wavDataChunk (source, false) }), false },
        { "nan.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (3, 1, 44100, 32), qrltest::wavDataChunk (nan, true) }), true },
        { "inf.aifc", qrltest::aifcFloat (inf, 44100.0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String why;
        auto reader = SongFileReader::open (qrltest::writeScratch (c.name, c.bytes), &why);
        ASSERT_EQ (reader != nullptr, c.opens) << why;
        if (reader == nullptr)
        {
            EXPECT_TRUE (why.isNotEmpty());
            continue;
        }
        // Refusal covers the whole file: the 3999 good frames ahead of the NaN are not handed back
        // either.
        auto read = readFrames (*reader, 1 << 20, 2);
        EXPECT_EQ (read.error, SongFileReader::invalidSamplesReason);
        EXPECT_EQ (read.audio.getNumSamples(), 0);
    }
}
