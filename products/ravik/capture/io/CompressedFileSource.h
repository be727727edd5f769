#pragma once

#include "AudioBlockSource.h"

#include <memory>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;
struct AVPacket;
struct AVFrame;

namespace ravik::audioio
{

/** MP3, M4A (AAC or ALAC), Ogg (Vorbis, Opus, FLAC) and FLAC files through FFmpeg's demuxers and
    decoders, which are fuzzed continuously where they are made.

    The stream is handed to FFmpeg through our own I/O callbacks, so no file name, protocol or
    external reference of a file is ever opened by it, and only the one demuxer the contents call
    for and the audio decoders listed here may run; probing is bounded. Encoder delay and padding
    that the file declares (the LAME header of an MP3, an M4A's edit list) are removed by FFmpeg.
    A decoding error, or a change of rate or channel count in mid-stream, ends the audio there. */
class CompressedFileSource final : public AudioBlockSource
{
public:
    enum class Container
    {
        mp3,
        mp4,
        ogg,
        flac
    };

    /** The container the first bytes announce, if any of these (16 bytes are enough). */
    static bool containerOf (const juce::uint8* firstBytes, size_t size, Container& container);

    /** Null, with the reason in error, when FFmpeg cannot open the stream as that container with an
        audio stream it may decode. */
    static std::unique_ptr<CompressedFileSource> open (std::unique_ptr<juce::InputStream> stream, Container container,
                                                       juce::String& error);

    ~CompressedFileSource() override;

    double sampleRate() const override { return rate; }
    int numChannels() const override { return channels; }
    juce::int64 declaredLength() const override { return length; }
    bool lengthIsBackedByFile() const override { return false; }
    int read (float* const* destinations, int maxFrames) override;

    static constexpr int maxChannels = 64;

    CompressedFileSource() = default;

private:
    bool decodeMore();
    void takeFrame();

    std::unique_ptr<juce::InputStream> input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;

    double rate = 0.0;
    int channels = 0;
    juce::int64 length = -1;

    bool flushed = false, ended = false;
    juce::int64 framesLeft = -1; // frames still handed out when the container gives an exact end

    // Decoded frames not yet handed out, one vector per channel, from pendingStart on.
    std::vector<std::vector<float>> pending;
    size_t pendingStart = 0;
};

} // namespace ravik::audioio
