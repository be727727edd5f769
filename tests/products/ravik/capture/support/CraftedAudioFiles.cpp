/*
 * Builds WAV and AIFC images in memory, giving the caller control of chunk order and declared
 * sizes. For a WAV, the chunks come from the two chunk builders or from the caller, and riffWave
 * frames them in the order given; aifcFloat assembles its whole file alone. writeScratch puts
 * finished bytes into a temporary folder that scratchDirectory creates on first use.
 */
#include "CraftedAudioFiles.h"

#include <cmath>
#include <cstdlib>

namespace qrltest
{

RiffChunk wavFormatChunk (int formatTag, int channels, int rate, int bits)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    // Byte rate, then bytes per frame: 48000 Hz stereo at 16 bits gives 192000 and 4.
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    return { "fmt ", out.getMemoryBlock() };
}

RiffChunk wavDataChunk (const juce::AudioBuffer<float>& audio, bool asFloat)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            // In 16-bit form full scale is 32768, so 1.0 is clamped to 32767 while -1.0 fits
            // exactly as -32768.
            const float v = audio.getSample (c, i);
            if (asFloat)
                out.writeFloat (v);
            else
                out.writeShort ((short) juce::jlimit (-32768, 32767, (int) std::lrint (v * 32768.0f)));
        }
    return { "data", out.getMemoryBlock() };
}

juce::MemoryBlock riffWave (std::initializer_list<RiffChunk> chunks)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    for (const auto& chunk : chunks)
    {
        body.write (chunk.id, 4);
        // A declared size of zero or more changes this header field only; the body is still
        // written whole and padded by its real length. Going through uint32 keeps the bit pattern
        // of sizes from 2^31 to 2^32 - 1.
        body.writeInt ((int) (juce::uint32) (chunk.declaredSize >= 0 ? chunk.declaredSize : (juce::int64) chunk.body.getSize()));
        body.write (chunk.body.getData(), chunk.body.getSize());
        if (chunk.body.getSize() % 2 != 0)
            body.writeByte (0);
    }

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt ((int) body.getDataSize());
    file.write (body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}

juce::MemoryBlock aifcFloat (const juce::AudioBuffer<float>& audio, double rate)
{
    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) audio.getNumChannels());
    comm.writeIntBigEndian (audio.getNumSamples());
    comm.writeShortBigEndian (32);
    // 80-bit extended rate: exponent and a 64-bit mantissa with its top bit set.
    int exponent = 0;
    // frexp returns a mantissa in [0.5, 1), so scaling by 2^64 sets the top bit and the exponent
    // drops by one to match. 48000 is 0.732421875 x 2^16, stored with exponent 16398. The rate
    // must be positive.
    const double mantissa = std::frexp (rate, &exponent);
    comm.writeShortBigEndian ((short) (16383 + exponent - 1));
    comm.writeInt64BigEndian ((juce::int64) (juce::uint64) std::ldexp (mantissa, 64));
    comm.write ("fl32", 4);
    // An empty compression name: a zero length byte and a pad byte, which keep COMM at an even 24
    // bytes.
    comm.writeByte (0);
    comm.writeByte (0);

    juce::MemoryOutputStream ssnd;
    ssnd.writeIntBigEndian (0);
    ssnd.writeIntBigEndian (0);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            ssnd.writeFloatBigEndian (audio.getSample (c, i));

    juce::MemoryOutputStream body;
    body.write ("AIFC", 4);
    body.write ("COMM", 4);
    body.writeIntBigEndian ((int) comm.getDataSize());
    body.write (comm.getData(), comm.getDataSize());
    body.write ("SSND", 4);
    body.writeIntBigEndian ((int) ssnd.getDataSize());
    body.write (ssnd.getData(), ssnd.getDataSize());

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    file.writeIntBigEndian ((int) body.getDataSize());
    file.write (body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}

juce::AudioBuffer<float> tone (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (c + 1) * i / rate)));
    return b;
}

juce::File scratchDirectory()
{
    // One folder per test process, removed when the process ends.
    struct Folder
    {
        Folder() { file.createDirectory(); }
        ~Folder() { file.deleteRecursively(); }
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ravik-song-files-" + juce::Uuid().toString());
    };
    // Built on the first call and destroyed at normal process exit, so every caller shares one
    // folder.
    static const Folder folder;
    return folder.file;
}

juce::File writeScratch (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = scratchDirectory().getChildFile (name);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

bool run (const juce::String& command)
{
    // The redirection covers only the last command of a compound line, and the caller must quote
    // paths that contain spaces.
    return std::system ((command + " >/dev/null 2>&1").toRawUTF8()) == 0;
}

} // namespace qrltest
