/*
 * Decodes compressed audio from a juce::InputStream into planar float blocks with FFmpeg.
 * containerOf recognises the container from its leading bytes, and open builds the chain from
 * custom I/O through demuxer to decoder; it must succeed before read is called. read asks
 * decodeMore for frames until it has enough, and takeFrame converts each one into the per-channel
 * pending buffers. Once `ended` is set no more is decoded, but samples already pending are still
 * handed out.
 */
#include "CompressedFileSource.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstring>

namespace ravik::audioio
{
namespace
{
    constexpr int ioBufferBytes = 32768;

    /** The audio decoders a song may use; anything else in a file is not decoded. */
    constexpr const char* allowedDecoders = "mp3float,mp3,aac,aac_fixed,alac,vorbis,opus,flac";

    // For mp4 this is the demuxer's whole comma-separated name list, which is the form the format
    // whitelist compares against.
    const char* demuxerName (CompressedFileSource::Container c)
    {
        switch (c)
        {
            case CompressedFileSource::Container::mp3: return "mp3";
            case CompressedFileSource::Container::mp4: return "mov,mp4,m4a,3gp,3g2,mj2";
            case CompressedFileSource::Container::ogg: return "ogg";
            case CompressedFileSource::Container::flac: return "flac";
        }
        return "";
    }

    int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        auto* in = static_cast<juce::InputStream*> (opaque);
        const int got = in->read (buffer, size);
        // FFmpeg expects an error code, not 0, when no bytes are left, so the end of the stream
        // and a failed read both report the end of the file.
        return got > 0 ? got : AVERROR_EOF;
    }

    int64_t seekTo (void* opaque, int64_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (opaque);
        const auto total = in->getTotalLength();

        // With AVSEEK_SIZE FFmpeg asks for the total size and expects the position to stay where
        // it is.
        if ((whence & AVSEEK_SIZE) != 0)
            return total >= 0 ? total : -1;

        juce::int64 target = offset;
        // AVSEEK_FORCE is only a hint added to whence, so it is masked off before the comparison.
        // In a stream of 1000 bytes, SEEK_END with offset -100 gives 900.
        switch (whence & ~AVSEEK_FORCE)
        {
            case SEEK_SET: break;
            case SEEK_CUR: target = in->getPosition() + offset; break;
            case SEEK_END: target = total + offset; break;
            default: return -1;
        }

        if (target < 0 || (total >= 0 && target > total) || ! in->setPosition (target))
            return -1;
        return target;
    }

    /** A demuxer that asks to open another file (a playlist entry, a movie's data reference) is
        refused: only the bytes we were handed are read. */
    int refuseNestedOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR (EPERM);
    }

    bool quietLogs()
    {
        // A hostile file makes the decoders complain; that is not the host's console's business.
        av_log_set_level (AV_LOG_QUIET);
        return true;
    }
} // namespace

// Tells the container from the first bytes, checking the size before each comparison; `container`
// is left unchanged when nothing matches. The bare MPEG header comes last because it is the
// loosest test: FF FB passes since FB & 06 is 02, while FF F1, an AAC ADTS header, has zero layer
// bits and is refused.
bool CompressedFileSource::containerOf (const juce::uint8* p, size_t size, Container& container)
{
    if (size >= 4 && std::memcmp (p, "fLaC", 4) == 0)
        container = Container::flac;
    else if (size >= 4 && std::memcmp (p, "OggS", 4) == 0)
        container = Container::ogg;
    else if (size >= 8 && std::memcmp (p + 4, "ftyp", 4) == 0)
        container = Container::mp4;
    else if (size >= 3 && std::memcmp (p, "ID3", 3) == 0)
        container = Container::mp3;
    else if (size >= 2 && p[0] == 0xff && (p[1] & 0xe0) == 0xe0 && (p[1] & 0x06) != 0)
        container = Container::mp3; // an MPEG audio frame header (layer bits set)
    else
        return false;
    return true;
}

// Takes ownership of the stream and returns a source ready for read, or null. Each early return
// lets the destructor release whatever has been set up so far. `error` is set when the content is
// refused, but stays as the caller left it when an allocation fails.
std::unique_ptr<CompressedFileSource> CompressedFileSource::open (std::unique_ptr<juce::InputStream> stream,
                                                                  Container container, juce::String& error)
{
    // The log level is global to the process, and the static initialiser sets it only on the first
    // call.
    static const bool quiet = quietLogs();
    juce::ignoreUnused (quiet);

    auto source = std::make_unique<CompressedFileSource>();
    source->input = std::move (stream);
    source->input->setPosition (0);

    // The buffer must come from av_malloc because FFmpeg may free it and allocate another of a
    // different size.
    auto* buffer = static_cast<uint8_t*> (av_malloc (ioBufferBytes));
    if (buffer == nullptr)
        return {};
    source->io = avio_alloc_context (buffer, ioBufferBytes, 0, source->input.get(), &readPacket, nullptr, &seekTo);
    if (source->io == nullptr)
    {
        // Without a context nothing owns the buffer yet, so it is freed here.
        av_free (buffer);
        return {};
    }

    source->format = avformat_alloc_context();
    if (source->format == nullptr)
        return {};
    source->format->pb = source->io;
    // Marks the I/O context as ours, so closing the format leaves it for the destructor to free.
    source->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    source->format->io_open = &refuseNestedOpen;

    // The lookup takes a single short name, so mp4 is found as "mov" and not by the full list.
    const auto* demuxer = av_find_input_format (container == Container::mp4 ? "mov" : demuxerName (container));
    if (demuxer == nullptr)
    {
        error = "no demuxer for it";
        return {};
    }

    AVDictionary* options = nullptr;
    av_dict_set (&options, "format_whitelist", demuxerName (container), 0);
    av_dict_set (&options, "codec_whitelist", allowedDecoders, 0);
    av_dict_set (&options, "probesize", "1048576", 0);
    av_dict_set (&options, "analyzeduration", "5000000", 0);
    av_dict_set (&options, "max_streams", "64", 0);
    const int opened = avformat_open_input (&source->format, nullptr, demuxer, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free (&options);
    if (opened < 0)
    {
        source->format = nullptr; // freed by avformat_open_input on failure
        error = "not a file this reads";
        return {};
    }

    if (avformat_find_stream_info (source->format, nullptr) < 0)
    {
        error = "no audio stream found";
        return {};
    }

    const AVCodec* codec = nullptr;
    // Picks the audio stream FFmpeg rates best and the decoder for it; the decoder's exact name is
    // then checked against the allowed list.
    source->streamIndex = av_find_best_stream (source->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (source->streamIndex < 0 || codec == nullptr
        || ! juce::StringArray::fromTokens (allowedDecoders, ",", "").contains (codec->name))
    {
        error = "no audio stream this decodes";
        return {};
    }

    auto* stream_ = source->format->streams[source->streamIndex];
    // Lets the demuxer drop packets of the other streams, such as cover art, instead of returning
    // them.
    for (unsigned int s = 0; s < source->format->nb_streams; ++s)
        if ((int) s != source->streamIndex)
            source->format->streams[s]->discard = AVDISCARD_ALL;

    source->decoder = avcodec_alloc_context3 (codec);
    if (source->decoder == nullptr || avcodec_parameters_to_context (source->decoder, stream_->codecpar) < 0)
        return {};
    // Packet timestamps are counted in the stream's time base, which the decoder does not learn
    // from the codec parameters.
    source->decoder->pkt_timebase = stream_->time_base;

    AVDictionary* decoderOptions = nullptr;
    av_dict_set (&decoderOptions, "threads", "1", 0);
    const int decoderOpened = avcodec_open2 (source->decoder, codec, &decoderOptions);
    av_dict_free (&decoderOptions);
    if (decoderOpened < 0)
    {
        error = "an audio stream that cannot be decoded";
        return {};
    }

    source->rate = (double) source->decoder->sample_rate;
    source->channels = source->decoder->ch_layout.nb_channels;
    // These bounds also keep (int) rate at 1 or more for the rescaling below, and guarantee that
    // pending[0] exists for read.
    if (! (source->rate >= 1.0 && source->rate <= 1.0e6 /* as PcmFileSource::maxSampleRate */) || source->channels < 1 || source->channels > maxChannels)
    {
        error = "an unsupported rate or channel count";
        return {};
    }

    // Converts the stream's duration to sample frames: 90000 ticks of 1/30000 s are 3 s, or 132300
    // frames at 44100 Hz. Without a stream duration the container's is used, which counts in
    // AV_TIME_BASE units.
    if (stream_->duration > 0 && stream_->time_base.den > 0 && stream_->time_base.num > 0)
        source->length = av_rescale_q (stream_->duration, stream_->time_base, AVRational { 1, (int) source->rate });
    else if (source->format->duration > 0)
        source->length = av_rescale (source->format->duration, (int64_t) source->rate, AV_TIME_BASE);

    // An M4A's edit list gives its true length; the decoder's last frame runs past it with the
    // encoder's padding, which is cut here (the start's priming FFmpeg removes itself).
    if (container == Container::mp4 && source->length > 0)
        source->framesLeft = source->length;

    source->packet = av_packet_alloc();
    source->frame = av_frame_alloc();
    if (source->packet == nullptr || source->frame == nullptr)
        return {};

    source->pending.assign ((size_t) source->channels, {});
    return source;
}

// The decoder and format go before the I/O context, since the format still points to it. The input
// stream is a member, so it outlives this body and the callbacks never see a destroyed stream.
CompressedFileSource::~CompressedFileSource()
{
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&decoder);
    if (format != nullptr)
        avformat_close_input (&format);
    else
        avformat_free_context (format);
    if (io != nullptr)
    {
        // Frees the buffer the context holds now, which may not be the one allocated in open;
        // avio_context_free does not free it.
        av_freep (&io->buffer);
        avio_context_free (&io);
    }
}

// Appends one decoded frame to the pending buffers as float, whether its samples are planar or
// interleaved. An empty frame adds nothing and does not end the audio.
void CompressedFileSource::takeFrame()
{
    const int n = frame->nb_samples;
    if (n <= 0)
        return;

    // A chained stream that changes its rate or channel count ends the audio here.
    if (frame->sample_rate != (int) rate || frame->ch_layout.nb_channels != channels)
    {
        ended = true;
        return;
    }

    const auto fmt = (AVSampleFormat) frame->format;
    const bool planar = av_sample_fmt_is_planar (fmt) != 0;

    for (int c = 0; c < channels; ++c)
    {
        auto& out = pending[(size_t) c];
        const size_t at = out.size();
        out.resize (at + (size_t) n);
        // Planar formats keep each channel in its own plane; interleaved ones share the first. In
        // interleaved stereo, sample 3 of channel 1 is at index 1 + 3 * 2 = 7.
        const uint8_t* data = planar ? frame->extended_data[c] : frame->extended_data[0];
        const int step = planar ? 1 : channels;
        const int first = planar ? 0 : c;

        for (int i = 0; i < n; ++i)
        {
            const int k = first + i * step;
            float v = 0.0f;
            switch (av_get_packed_sample_fmt (fmt))
            {
                case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*> (data)[k]; break;
                case AV_SAMPLE_FMT_DBL: v = (float) reinterpret_cast<const double*> (data)[k]; break;
                // Integer formats are scaled by their negative full scale, so -32768 becomes
                // exactly -1 and 32767 stays just below 1.
                case AV_SAMPLE_FMT_S16: v = (float) reinterpret_cast<const int16_t*> (data)[k] * (1.0f / 32768.0f); break;
                case AV_SAMPLE_FMT_S32: v = (float) reinterpret_cast<const int32_t*> (data)[k] * (1.0f / 2147483648.0f); break;
                case AV_SAMPLE_FMT_U8: v = ((float) data[k] - 128.0f) * (1.0f / 128.0f); break;
                default: ended = true; return;
            }
            out[at + (size_t) i] = v;
        }
    }
}

// Runs the decoder until it gives one frame, feeding it packets whenever it asks for more. Returns
// true once a frame was taken, even if that frame added no samples, and false when the audio has
// ended.
bool CompressedFileSource::decodeMore()
{
    while (! ended)
    {
        const int received = avcodec_receive_frame (decoder, frame);
        if (received == 0)
        {
            takeFrame();
            av_frame_unref (frame);
            return true;
        }
        // AVERROR (EAGAIN) means the decoder needs another packet before it can give a frame.
        if (received != AVERROR (EAGAIN))
        {
            ended = true; // the end of the stream, or a decoding error: the audio ends here
            break;
        }

        // After the flush there is no more input to give, so a decoder still asking for some would
        // otherwise keep this loop running.
        if (flushed)
        {
            ended = true;
            break;
        }

        const int got = av_read_frame (format, packet);
        if (got < 0)
        {
            // A null packet switches the decoder to draining, so the frames it still holds come
            // out in the next rounds.
            avcodec_send_packet (decoder, nullptr);
            flushed = true;
            continue;
        }

        int sent = 0;
        if (packet->stream_index == streamIndex)
            sent = avcodec_send_packet (decoder, packet);
        // av_read_frame hands over a reference with each packet, so packets of other streams are
        // released as well.
        av_packet_unref (packet);
        if (sent < 0 && sent != AVERROR (EAGAIN))
            ended = true;
    }
    return false;
}

// Returns the frames written, or 0 at the end. A decoding error also ends the audio this way,
// after the samples already pending, and never gives -1 here.
int CompressedFileSource::read (float* const* destinations, int maxFrames)
{
    if (maxFrames <= 0)
        return 0;

    // One frame may hold fewer samples than requested, so this repeats until there are enough or
    // the audio ends.
    while (pending[0].size() - pendingStart < (size_t) maxFrames && ! ended)
        decodeMore();

    const auto available = pending[0].size() - pendingStart;
    int n = (int) std::min (available, (size_t) maxFrames);
    // A negative framesLeft means no limit. With 100 left and 512 available, 100 are returned and
    // the next call gives 0, which cuts the padding after the true end.
    if (framesLeft >= 0)
    {
        n = (int) std::min<juce::int64> (n, framesLeft);
        framesLeft -= n;
    }
    if (n <= 0)
        return 0;

    for (int c = 0; c < channels; ++c)
    {
        auto& buffer = pending[(size_t) c];
        std::memcpy (destinations[c], buffer.data() + pendingStart, (size_t) n * sizeof (float));
    }
    // With 4608 samples pending, a read of 2048 only moves the start, since 4096 is below 4608. A
    // second one brings it to 4096, so the used part is erased and 512 remain.
    pendingStart += (size_t) n;

    // Drop what was handed out once it is most of the buffer, so it stays small and copies rarely.
    if (pendingStart > 0 && pendingStart * 2 >= pending[0].size())
    {
        for (auto& buffer : pending)
            buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) pendingStart);
        pendingStart = 0;
    }

    return n;
}

} // namespace ravik::audioio
