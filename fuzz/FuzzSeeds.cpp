/*
 * Gives the fuzz targets their starting inputs and a way to hand raw bytes to code that wants a
 * path. A target's initialiser passes a callback to writeSeedsIfAsked, which runs it only when the
 * environment names a folder and then ends the process. The callback stores its files through
 * save; writeAudioSeeds is such a callback and assembles its files with wav, aiff and chunk.
 * ScratchFile stands apart from this and serves the fuzzing runs, putting each input in a folder
 * that belongs to the process.
 */
#include "FuzzSeeds.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace fuzzseeds
{

void writeSeedsIfAsked (const std::function<void (const juce::File& folder)>& write)
{
    const char* folder = std::getenv ("QRL_FUZZ_WRITE_SEEDS");
    // A variable that is set but empty counts as not set.
    if (folder == nullptr || *folder == 0)
        return;
    // juce::File expects an absolute path here.
    const juce::File target (folder);
    target.createDirectory();
    write (target);
    // Ends at once, without static destructors or exit handlers, so the fuzzing loop never starts
    // in a seed-writing run.
    std::_Exit (0);
}

void save (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

// The size field is written as given and not derived from the body, so a seed can declare far more
// than it carries. The id must have at least four characters, as four bytes are read from it.
juce::MemoryBlock chunk (const char* id, juce::uint32 declaredSize, const juce::String& body)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) declaredSize);
    out << body;
    return out.getMemoryBlock();
}

juce::MemoryBlock wav (int formatTag, int bits, int channels, int frames, const juce::MemoryBlock& extraBefore,
                       const juce::MemoryBlock& extraAfter)
{
    juce::MemoryOutputStream body;
    body.write ("WAVEfmt ", 8);
    // The fmt body is 16 bytes: 2 for the tag, 2 for channels, 4 for the rate, 4 for bytes per
    // second, 2 for bytes per frame and 2 for bits.
    body.writeInt (16);
    body.writeShort ((short) formatTag);
    body.writeShort ((short) channels);
    body.writeInt (44100);
    body.writeInt (44100 * channels * bits / 8);
    body.writeShort ((short) (channels * bits / 8));
    body.writeShort ((short) bits);
    // Copied in verbatim, so it must bring its own chunk header, as the result of chunk() does.
    body << extraBefore;
    body.write ("data", 4);
    body.writeInt (frames * channels * bits / 8);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double v = 0.5 * std::sin (0.05 * i * (c + 1));
            if (formatTag == 3 && bits == 32)
                body.writeFloat ((float) v);
            else if (formatTag == 3)
                body.writeDouble (v);
            else if (bits == 8)
                body.writeByte ((char) (128 + (int) (v * 127)));
            else if (bits == 16)
                body.writeShort ((short) (v * 32767));
            else if (bits == 24)
            {
                // Low byte first, then the upper 16 bits as a little-endian short: 0x123456
                // becomes 56 34 12.
                const int s = (int) (v * 8388607);
                body.writeByte ((char) s);
                body.writeShort ((short) (s >> 8));
            }
            else
                body.writeInt ((int) (v * 2147483647.0));
        }
    body << extraAfter;

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    // The RIFF size leaves out its own eight header bytes but counts the "WAVE" that opens the
    // body.
    file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

juce::MemoryBlock aiff (bool floatSamples, int channels, int frames)
{
    juce::MemoryOutputStream body;
    body.write (floatSamples ? "AIFC" : "AIFF", 4);
    body.write ("COMM", 4);
    // COMM holds 2 bytes of channels, 4 of frame count, 2 of bits and 10 of rate, 18 in all. AIFC
    // adds a four-byte compression type and a two-byte empty name, making 24.
    body.writeIntBigEndian (floatSamples ? 24 : 18);
    body.writeShortBigEndian ((short) channels);
    body.writeIntBigEndian (frames);
    body.writeShortBigEndian (floatSamples ? 32 : 16);
    const juce::uint8 rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    body.write (rate44100, 10);
    if (floatSamples)
    {
        body.write ("fl32", 4);
        body.writeShort (0);
    }
    body.write ("SSND", 4);
    // The extra 8 covers the two zero words that follow, offset and block size. Two channels of
    // 2048 16-bit frames give 8 + 8192 = 8200.
    body.writeIntBigEndian (8 + frames * channels * (floatSamples ? 4 : 2));
    body.writeIntBigEndian (0);
    body.writeIntBigEndian (0);
    for (int i = 0; i < frames * channels; ++i)
    {
        const double v = 0.5 * std::sin (0.03 * i);
        if (floatSamples)
            body.writeFloatBigEndian ((float) v);
        else
            body.writeShortBigEndian ((short) (v * 32767));
    }

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    file.writeIntBigEndian ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

void writeAudioSeeds (const juce::File& folder)
{
    save (folder, "pcm8.wav", wav (1, 8, 1, 3000));
    save (folder, "pcm16.wav", wav (1, 16, 2, 4096));
    save (folder, "pcm24.wav", wav (1, 24, 2, 2048));
    save (folder, "pcm32.wav", wav (1, 32, 1, 2048));
    save (folder, "float32.wav", wav (3, 32, 2, 2048));
    save (folder, "float64.wav", wav (3, 64, 1, 2048));
    save (folder, "pcm16.aiff", aiff (false, 2, 2048));
    save (folder, "float.aifc", aiff (true, 1, 4096));

    // The crafted chunks of the faults found before: a runaway cue-label list, deeply nested XML
    // and a broadcast chunk declaring 4 GB, each before and after the samples.
    juce::String deep;
    for (int i = 0; i < 20000; ++i)
        deep << "<a>";
    // The second entry declares its true size, 20000 times 3 = 60000 bytes, and its difficulty is
    // the nesting. The other two declare sizes far beyond their few bytes.
    const juce::MemoryBlock crafted[] = { chunk ("LIST", 0x7ffffff0, "adtl"), chunk ("axml", (juce::uint32) deep.length(), deep),
                                          chunk ("bext", 0xffffffff, "description") };
    int k = 0;
    for (const auto& c : crafted)
    {
        save (folder, "crafted-before-" + juce::String (k) + ".wav", wav (1, 16, 1, 2048, c));
        save (folder, "crafted-after-" + juce::String (k) + ".wav", wav (1, 16, 1, 2048, {}, c));
        ++k;
    }
}

ScratchFile::ScratchFile (const uint8_t* data, size_t size)
{
    // Set up once per process. The process id in the name keeps parallel fuzzing processes from
    // overwriting each other's input, and /dev/shm is held in memory, so rewriting the file for
    // every input avoids the disk.
    static const auto folder = []
    {
        const juce::File shm ("/dev/shm");
        auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto f = base.getChildFile ("qrl-fuzz-" + juce::String ((int) getpid()));
        f.createDirectory();
        return f;
    }();
    file = folder.getChildFile ("input.wav");
    // The name is fixed, so only one ScratchFile may live at a time in a process. For empty input
    // replaceWithData deletes the file, leaving a path where nothing exists.
    file.replaceWithData (data, size);
}

ScratchFile::~ScratchFile() { file.deleteFile(); }

} // namespace fuzzseeds
