#pragma once

#include "AudioBlockSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace ravik::audioio
{

/** Opens the audio files Ravik reads (songs for capture, wavetables and notes for import) and
    yields their samples in blocks at the file's own rate and channel count.

    The contents decide how a file is read, not its name: WAV and AIFF through PcmFileSource, MP3,
    M4A, Ogg and FLAC through CompressedFileSource; anything else is refused. Every block is
    checked: a NaN or infinite sample makes the read fail with invalidSamplesReason, so such audio
    never reaches an analysis or a voice. */
class SongFileReader
{
public:
    /** Null when the file cannot be read; whyNot (when given) says why in a few words. */
    static std::unique_ptr<SongFileReader> open (const juce::File& file, juce::String* whyNot = nullptr);
    static std::unique_ptr<SongFileReader> open (std::unique_ptr<juce::InputStream> stream, juce::String* whyNot = nullptr);

    /** The extensions of the files this reads, lower case with the dot: what choosers offer and
        drop targets accept. */
    static const juce::StringArray& fileExtensions();

    /** fileExtensions as a chooser's pattern list ("*.wav;*.aif;..."). */
    static juce::String fileChooserPatterns();

    /** True when the name ends, in any case, in one of fileExtensions. */
    static bool hasReadableExtension (const juce::String& fileName);

    double sampleRate() const noexcept { return source->sampleRate(); }
    int numChannels() const noexcept { return source->numChannels(); }

    /** The frame count the file declares, -1 when unknown; see AudioBlockSource::declaredLength. */
    juce::int64 declaredLength() const { return source->declaredLength(); }

    /** True when the declared length is backed by the file's bytes (uncompressed files), so it may
        size a buffer. */
    bool lengthIsBackedByFile() const { return source->lengthIsBackedByFile(); }

    /** Reads the next frames into destination from startSample on: the file's channels into the
        destination's first channels (a destination channel past the file's is left alone). Returns
        the frames written, 0 at the end of the audio, -1 when the read failed (error() says why;
        the reader is then done). */
    int readNext (juce::AudioBuffer<float>& destination, int startSample, int maxFrames);

    const juce::String& error() const noexcept { return failure; }
    bool failed() const noexcept { return failure.isNotEmpty(); }

    /** The reason a read fails when the audio holds a NaN or an infinity. */
    static const juce::String invalidSamplesReason;

    /** The frames of one block that readNext asks its source for. */
    static constexpr int blockFrames = 65536;

    explicit SongFileReader (std::unique_ptr<AudioBlockSource> s);

private:
    std::unique_ptr<AudioBlockSource> source;
    juce::AudioBuffer<float> scratch;
    juce::String failure;
};

} // namespace ravik::audioio
