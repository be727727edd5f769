/*
 * Checks how an audio file ends up in the captured wavetable slot, by the two routes an import can
 * take. A file whose length is a whole multiple of 2048 samples is read as a stack of ready-made
 * frames; other lengths go through pitch capture as a recorded note. The tests write real files
 * into a temporary folder, hand them to the editor's drop zone, then compare the zone's message,
 * table slot 5 and the aTable parameter with what was expected. Refused files must leave both slot
 * and parameter as they were, so those tests record the slot and move aTable away from 5 first.
 */
#include "CraftedAudioFiles.h"
#include "SoundPageTestSupport.h"
#include "WavetableCapture.h"
#include "WavetableStack.h"

#include <cmath>

using namespace ravik_test;

namespace
{
// Members are initialised in declaration order: processor and zone are references into editor, so
// editor has to stay above them. The destructor body removes the folder while the editor still
// exists; the members go afterwards.
struct ImportRig
{
    ImportRig() { folder.createDirectory(); }
    ~ImportRig() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Writes a 16-bit WAV; channel c holds fill (c, i). */
    juce::File writeWav (const juce::String& name, int channels, int length, double rate,
                         const std::function<float (int, int)>& fill) const
    {
        // The buffer starts with undefined contents, so the loop below has to set each sample of
        // each channel.
        juce::AudioBuffer<float> audio (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, fill (c, i));
        auto target = file (name);
        // JUCE's FileOutputStream appends to a file that already exists. Tests reuse names such as
        // stack.wav, and without the delete a second WAV would land behind the first.
        target.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the stream. Its destructor, run as this function returns,
        // completes the header and closes the file, so callers get a file that can be read at
        // once.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (target), rate, (unsigned) channels, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, length);
        return target;
    }

    // A fundamental plus a quieter second harmonic, which gives the capture a clear pitch. The
    // peaks sum to at most 0.7, so the 16-bit file does not clip.
    juce::File writeNote (const juce::String& name, int length, double rate, double hz) const
    {
        return writeWav (name, 1, length, rate, [rate, hz] (int, int i) {
            const double t = (double) i / rate;
            return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * t)
                            + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * hz * t));
        });
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        auto target = file (name);
        target.replaceWithData (bytes.getData(), bytes.getSize());
        return target;
    }

    /** What the capture makes of the first `count` samples of a mono note file. */
    static std::shared_ptr<ravik::Wavetable> directCapture (const juce::File& f, int count)
    {
        // Reads the file without going through the drop zone, as an independent reference. The
        // result can be compared sample for sample with the imported table, because both start
        // from the same 16-bit data.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        juce::AudioBuffer<float> audio (1, count);
        audio.clear();
        // The arguments after the buffer are the destination start, the count, the reader start,
        // and the flags for left and right. One channel is enough for the mono files given here.
        reader->read (&audio, 0, count, 0, true, false);
        return ravik::capture::captureWavetable (audio, reader->sampleRate, f.getFileNameWithoutExtension().toUpperCase());
    }

    // The random number in the name keeps test processes running at the same time from deleting
    // each other's files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("ravik-import-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    EditorRig editor { false };
    RavikProcessor& processor = editor.processor;
    WavetableDropZone& zone = editor.editor->getInstrumentPage().getDropZone();
};

// A sine with 1 + frame % 5 whole cycles in 2048 samples: frame 0 has one cycle, frame 4 has five
// and frame 5 is like frame 0 again. Neighbouring frames therefore differ, and whole cycles make
// each frame loop without a step.
float frameShape (int frame, int i)
{
    return std::sin (juce::MathConstants<float>::twoPi * (float) i / 2048.0f * (float) (1 + frame % 5)) * 0.7f;
}

// dataBytes is what the header claims and payloadBytes is what is really written, so a test can
// make the two disagree. The fields are unsigned and may wrap: with dataBytes 0xFFFFFFF0 the RIFF
// size 36 + dataBytes becomes 20.
juce::MemoryBlock wavHeader (int channels, juce::uint32 rate, juce::uint32 dataBytes, int payloadBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The 36 bytes are the WAVE id (4), the fmt chunk with its header (24) and the header of the
    // data chunk (8).
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) (juce::uint16) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * (juce::uint32) channels * 2u));
    out.writeShort ((short) (juce::uint16) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < payloadBytes; ++i)
        out.writeByte ((char) (i * 37));
    return out.getMemoryBlock();
}

// A small mono AIFF whose structure is consistent apart from its sample rate. AIFF stores the rate
// as a 10-byte floating-point number, so it can hold infinity, which the integer rate of a WAV
// cannot.
juce::MemoryBlock aiffWithInfiniteRate()
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // The form size is the AIFF id (4), COMM with its header (26), the SSND header with its offset
    // and block size (16) and 2000 bytes of samples, which are 1000 frames of 16-bit mono.
    out.writeIntBigEndian (4 + 26 + 16 + 2000);
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);
    out.writeIntBigEndian (1000);
    out.writeShortBigEndian (16);
    const unsigned char infinity[10] = { 0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 };
    out.write (infinity, 10);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 2000);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    for (int i = 0; i < 2000; ++i)
        out.writeByte ((char) (i * 13));
    return out.getMemoryBlock();
}
} // namespace

TEST (WavetableImport, StacksAreWholeMultiplesOfTheFrameLength)
{
    ImportRig rig;

    struct Case { int length; int frames; };
    // One sample too many or too few rules a stack out. 1048576 samples are 512 frames and give
    // 256, so a longer stack is cut to that limit and not refused. 600000 is past the limit in
    // length too, but it is 292.97 frames and so no stack.
    for (const auto& c : { Case { 2048, 1 }, Case { 2049, 0 }, Case { 2047, 0 }, Case { 1048576, 256 },
                           Case { 1048576 + 2048, 256 }, Case { 600000, 0 } })
    {
        const auto f = rig.writeWav ("stack.wav", 1, c.length, 44100.0, [] (int, int i) { return frameShape (i / 2048, i % 2048); });
        const auto table = loadWavetableStack (f);
        if (c.frames == 0)
            EXPECT_EQ (table, nullptr) << c.length;
        else
        {
            ASSERT_NE (table, nullptr) << c.length;
            EXPECT_EQ (table->numFrames, c.frames) << c.length;
            EXPECT_EQ (table->name, "STACK");
        }
    }
    // A path without a file gives null, the same answer as a file of the wrong length.
    EXPECT_EQ (loadWavetableStack (rig.file ("missing.wav")), nullptr);
}

TEST (WavetableImport, StereoStackUsesTheLeftChannel)
{
    ImportRig rig;
    // 262144 samples are 128 frames. The right channel is a square wave, so a table made from it,
    // or from a mix of both channels, could not equal the expected one.
    const auto f = rig.writeWav ("Glass Pad.wav", 2, 262144, 48000.0, [] (int c, int i) {
        return c == 0 ? frameShape (i / 2048, i % 2048) : (i % 2048 < 1024 ? 0.9f : -0.9f);
    });

    rig.zone.importFile (f);
    EXPECT_EQ (rig.zone.getMessage(), "Imported wavetable stack: Glass Pad.wav");

    const auto table = rig.processor.tables.get (5);
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->numFrames, 128);
    EXPECT_EQ (table->name, "GLASS PAD");

    // The same frames built from the left channel alone, as 16-bit samples read them back.
    std::vector<ravik::Wavetable::Frame> frames (128);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
    juce::AudioBuffer<float> left (1, 262144);
    reader->read (&left, 0, 262144, 0, true, false);
    for (size_t k = 0; k < frames.size(); ++k)
        std::copy (left.getReadPointer (0) + k * 2048, left.getReadPointer (0) + (k + 1) * 2048, frames[k].begin());
    ravik::Wavetable expected;
    // Building from the samples read back, and not from frameShape directly, takes in the 16-bit
    // rounding. That is why the data can be compared exactly.
    expected.build (frames);
    EXPECT_EQ (table->data, expected.data);

    // A successful import also points oscillator A at slot 5, the slot the table was stored in.
    EXPECT_EQ (raw (rig.processor, "aTable"), 5.0f);
    EXPECT_EQ (rig.zone.capturedSlotLine(), "CAPTURED SLOT: GLASS PAD  (128 frames)");
}

TEST (WavetableImport, LongNotesAreCapturedNotSliced)
{
    ImportRig rig;

    // 20 s at 44.1 kHz is longer than 256 frames but no multiple of 2048: a note.
    const auto note = rig.writeNote ("Long Note.wav", 882000, 44100.0, 220.0);
    // Watches the parameter gestures on aTable: the import must open and close exactly one, so
    // that a host sees a single change.
    GestureCounter gestures (rig.processor.apvts, { "aTable" });
    rig.zone.importFile (note);
    EXPECT_EQ (rig.zone.getMessage(), "Captured note -> 64-frame table. POSITION replays its timbre.");
    const auto table = rig.processor.tables.get (5);
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->name, "LONG NOTE");
    const auto direct = ImportRig::directCapture (note, 882000);
    ASSERT_NE (direct, nullptr);
    EXPECT_EQ (table->data, direct->data); // the whole 20 s went to the capture
    EXPECT_EQ (raw (rig.processor, "aTable"), 5.0f);
    EXPECT_EQ (gestures.begins["aTable"], 1);
    EXPECT_EQ (gestures.ends["aTable"], 1);

    // 500,000 samples at 22,050 Hz: the capture gets the first 20 s, 441,000 samples.
    const auto slow = rig.writeNote ("Slow.wav", 500000, 22050.0, 196.0);
    rig.zone.importFile (slow);
    EXPECT_TRUE (rig.zone.getMessage().startsWith ("Captured note -> ")) << rig.zone.getMessage();
    const auto first20 = ImportRig::directCapture (slow, 441000);
    const auto all = ImportRig::directCapture (slow, 500000);
    ASSERT_NE (first20, nullptr);
    EXPECT_EQ (rig.processor.tables.get (5)->data, first20->data);
    // Shows that the comparison above means something: with the whole file the capture gives a
    // different table, so a missing limit would be noticed.
    EXPECT_NE (first20->data, all->data);
}

TEST (WavetableImport, UnreadableAndHostileFilesEndWithAMessageQuickly)
{
    ImportRig rig;
    const auto before = rig.processor.tables.get (5);
    // With aTable at 2, an import that wrongly selected slot 5 would show up in the check at the
    // end.
    setRaw (rig.processor, "aTable", 2.0f);

    struct Case { const char* name; juce::MemoryBlock bytes; const char* message; };
    // many.wav claims 65535 channels and holds four sample frames of them. fast.wav claims a rate
    // of 2 GHz and almost 4 GB of data but carries 4096 bytes. Sizing a buffer from either claim
    // could cost much memory and time, hence the one-second limit on each import.
    const Case cases[] = {
        { "many.wav", wavHeader (65535, 44100, 65535u * 2u * 4u, 65535 * 2 * 4), "Could not read many.wav" },
        { "fast.wav", wavHeader (1, 2000000000u, 0xFFFFFFF0u, 4096), "Could not read fast.wav" },
        { "inf.aiff", aiffWithInfiniteRate(), "Could not read inf.aiff" },
        { "text.wav", juce::MemoryBlock ("not audio at all", 16), "Could not read text.wav" },
    };
    for (const auto& c : cases)
    {
        const auto f = rig.writeBytes (c.name, c.bytes);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        rig.zone.importFile (f);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << c.name;
        EXPECT_EQ (rig.zone.getMessage(), c.message);
        EXPECT_EQ (loadWavetableStack (f), nullptr) << c.name;
    }

    // Silence has no pitch: the capture refuses and nothing changes.
    const auto quiet = rig.writeWav ("Quiet.wav", 1, 30000, 44100.0, [] (int, int) { return 0.0f; });
    rig.zone.importFile (quiet);
    EXPECT_EQ (rig.zone.getMessage(), "No stable pitch found in Quiet.wav - try a cleaner sustained note.");
    // Compared after the loop and the silent note, so this covers all five refused imports at
    // once.
    EXPECT_EQ (rig.processor.tables.get (5), before);
    EXPECT_EQ (raw (rig.processor, "aTable"), 2.0f);
}

TEST (WavetableImport, CraftedChunksAndNonFiniteAudioNeverReachTheCapturedSlot)
{
    ImportRig rig;
    const auto before = rig.processor.tables.get (5);
    setRaw (rig.processor, "aTable", 2.0f);

    // Non-finite stacks and notes are refused with the reason; nothing changes.
    juce::AudioBuffer<float> nanStack (1, 4096), nanNote (1, 30000), hugeStack (1, 4096);
    juce::FloatVectorOperations::fill (nanStack.getWritePointer (0), std::numeric_limits<float>::quiet_NaN(), 4096);
    for (int i = 0; i < 4096; ++i)
        hugeStack.setSample (0, i, (i % 2 == 0 ? 3.0e38f : -3.0e38f)); // finite, but the table overflows
    for (int i = 0; i < 30000; ++i)
        nanNote.setSample (0, i, i == 12345 ? std::numeric_limits<float>::infinity() : 0.5f * std::sin (0.05f * (float) i));
    const juce::String invalid ("its audio holds invalid samples (NaN or infinity).");
    const struct
    {
        const char* name;
        juce::AudioBuffer<float>* audio;
        juce::String reason;
    } refused[] = { { "NaN Stack.wav", &nanStack, invalid }, { "Inf Note.wav", &nanNote, invalid },
                    { "Huge Stack.wav", &hugeStack, "its samples lie far beyond full scale." } };
    for (const auto& c : refused)
    {
        // Format 3 is 32-bit float. A 16-bit WAV could not carry NaN, infinity or values near
        // 3e38.
        const auto f = rig.writeBytes (c.name, qrltest::riffWave ({ qrltest::wavFormatChunk (3, 1, 44100, 32), qrltest::wavDataChunk (*c.audio, true) }));
        rig.zone.importFile (f);
        EXPECT_EQ (rig.zone.getMessage(), juce::String ("Could not import ") + c.name + ": " + c.reason);
        EXPECT_EQ (loadWavetableStack (f), nullptr) << c.name;
        EXPECT_EQ (rig.processor.tables.get (5), before);
        EXPECT_EQ (raw (rig.processor, "aTable"), 2.0f);
    }

    // A runaway cue-label list, a 60,000-level XML chunk and a 4 GB broadcast chunk after the
    // samples: the stack imports at once, none of them is parsed.
    juce::AudioBuffer<float> stack (1, 4096);
    for (int i = 0; i < 4096; ++i)
        stack.setSample (0, i, frameShape (i / 2048, i % 2048));
    juce::String deep;
    for (int i = 0; i < 60000; ++i)
        deep << "<a>";
    // The size is passed apart from the body, so a chunk can claim far more than it holds: LIST
    // has 4 bytes and claims 0x7ffffff0, bext has 1 byte and claims 0xffffffff.
    const auto text = [] (const char* id, const juce::String& body, juce::int64 size) {
        return qrltest::RiffChunk { id, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), size };
    };
    const qrltest::RiffChunk bad[] = { text ("LIST", "adtl", 0x7ffffff0), text ("axml", deep, -1), text ("bext", "x", 0xffffffff) };
    for (const auto& chunk : bad)
    {
        SCOPED_TRACE (chunk.id);
        // The odd chunk comes after the samples, so the format and audio are complete before a
        // reader gets to it.
        const auto f = rig.writeBytes ("Crafted.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (1, 1, 44100, 16),
                                                                           qrltest::wavDataChunk (stack, false), chunk }));
        const auto start = juce::Time::getMillisecondCounterHiRes();
        rig.zone.importFile (f);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        EXPECT_EQ (rig.zone.getMessage(), "Imported wavetable stack: Crafted.wav");
        ASSERT_NE (rig.processor.tables.get (5), nullptr);
        EXPECT_EQ (rig.processor.tables.get (5)->numFrames, 2);
    }
}

TEST (WavetableImport, DropsTakeOnlyTheFirstAudioFile)
{
    ImportRig rig;
    // One usable file among those dragged is enough, and the extension is matched without regard
    // to case, as pad.AIFF shows.
    EXPECT_FALSE (rig.zone.isInterestedInFileDrag ({ "/tmp/song.m4a" }));
    EXPECT_TRUE (rig.zone.isInterestedInFileDrag ({ "/tmp/song.m4a", "/tmp/pad.AIFF" }));
    for (const auto* name : { "a.wav", "a.aif", "a.flac", "a.mp3" })
        EXPECT_TRUE (rig.zone.isInterestedInFileDrag ({ name })) << name;

    // Two frames here against one in the second file, so the frame count below tells which of them
    // was loaded.
    const auto first = rig.writeWav ("First.wav", 1, 4096, 44100.0, [] (int, int i) { return frameShape (0, i % 2048); });
    const auto second = rig.writeWav ("Second.wav", 1, 2048, 44100.0, [] (int, int i) { return frameShape (1, i); });

    rig.zone.fileDragEnter ({ first.getFullPathName() }, 0, 0);
    EXPECT_TRUE (rig.zone.isDragOver());
    rig.zone.filesDropped ({ first.getFullPathName(), second.getFullPathName() }, 0, 0);
    EXPECT_FALSE (rig.zone.isDragOver());
    EXPECT_EQ (rig.zone.getMessage(), "Imported wavetable stack: First.wav");
    EXPECT_EQ (rig.processor.tables.get (5)->numFrames, 2);
    EXPECT_EQ (rig.zone.capturedSlotLine(), "CAPTURED SLOT: FIRST  (2 frames)");

    // The OSC A table choice shows CAPTURED.
    auto* tableChoice = &rig.editor.editor->getSynthPage().getOscillator (0).table;
    ASSERT_NE (tableChoice, nullptr);
    EXPECT_EQ (tableChoice->getText(), "CAPTURED");
}

TEST (WavetableImport, AnEmptyCapturedSlotSaysSo)
{
    ImportRig rig;
    // The slot's placeholder is no table a user put there: no name or frame count to show.
    EXPECT_EQ (rig.zone.capturedSlotLine(), "CAPTURED SLOT: empty");
}
