// Songs captured from MP3 and M4A files land their notes where the same song's WAV has them.

#include "CaptureEngine.h"
#include "CaptureTestMaterial.h"
#include "CraftedAudioFiles.h"
#include "ModelManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using ravik::capture::CaptureEngine;
using ravik::capture::ModelManager;

// Copied out of the engine, so it stays valid after the engine is gone.
struct Captured
{
    juce::String status;
    std::vector<ravik::SongNote> notes;
};

// Runs one capture on a fresh engine, so no state carries over between files. The results are read
// straight after captureSong returns, which relies on the capture being finished by then. The
// manager is declared first because the engine refers to it and must be destroyed before it.
Captured captureFile (const juce::File& file)
{
    ModelManager manager;
    CaptureEngine engine { manager };
    engine.captureSong (file.getFullPathName());
    // Declared after the engine, so the lock is released before the engine that owns it is
    // destroyed.
    const juce::ScopedLock sl (engine.lock);
    Captured c { engine.status, {} };
    for (const auto& instrument : engine.instruments)
        c.notes.insert (c.notes.end(), instrument.notes.begin(), instrument.notes.end());
    return c;
}

/** For each note of `reference`, the signed onset difference to the nearest note of the same pitch
    in `other` (within 100 ms); the median of those. */
double medianOnsetShift (const std::vector<ravik::SongNote>& reference, const std::vector<ravik::SongNote>& other, int& matched)
{
    std::vector<double> shifts;
    for (const auto& r : reference)
    {
        // 1.0 s stands for "no match": it lies outside the 100 ms window, so a note without a
        // partner of its pitch is dropped below.
        double best = 1.0;
        for (const auto& o : other)
            if (o.note == r.note && std::abs (o.start - r.start) < std::abs (best))
                best = o.start - r.start;
        if (std::abs (best) < 0.1)
            shifts.push_back (best);
    }
    matched = (int) shifts.size();
    // With nothing matched, 1.0 makes the caller's 5 ms check fail, where 0.0 would look like
    // perfect timing.
    if (shifts.empty())
        return 1.0;
    // Only the middle element needs its sorted place. With an even count this is the upper middle:
    // of 4 shifts, the third smallest.
    std::nth_element (shifts.begin(), shifts.begin() + (std::ptrdiff_t) shifts.size() / 2, shifts.end());
    return shifts[shifts.size() / 2];
}

} // namespace

TEST (CompressedSongCapture, Mp3AndM4aNotesLandWithinFiveMillisecondsOfTheWavs)
{
    // The keys lane of the known song, at 44.1 kHz as most MP3s are.
    const auto song = capturetest::makeKnownSong (6.0, 1u << capturetest::keysLane);
    const auto rendered = capturetest::renderSong (*song, 6.0);
    juce::AudioBuffer<float> at44 (2, (int) (rendered.getNumSamples() * 44100.0 / 48000.0));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < at44.getNumSamples(); ++i)
        {
            // Linear interpolation from 48 kHz: output frame 100 sits at 108.84, so it mixes 16%
            // of frame 108 with 84% of frame 109. The index of the second frame is clamped for the
            // end of the buffer.
            const double x = i * 48000.0 / 44100.0;
            const int k = (int) x;
            const float f = (float) (x - k);
            const float a = rendered.getSample (c, k), b = rendered.getSample (c, std::min (k + 1, rendered.getNumSamples() - 1));
            at44.setSample (c, i, a + f * (b - a));
        }

    const auto wav = qrltest::writeScratch ("keys.wav", qrltest::riffWave ({ qrltest::wavFormatChunk (1, 2, 44100, 16),
                                                                            qrltest::wavDataChunk (at44, false) }));
    const auto dir = qrltest::scratchDirectory();
    const auto mp3 = dir.getChildFile ("keys.mp3"), m4a = dir.getChildFile ("keys.m4a");
    ASSERT_TRUE (qrltest::run ("lame --quiet -b 192 " + wav.getFullPathName().quoted() + " " + mp3.getFullPathName().quoted()));
    ASSERT_TRUE (qrltest::run ("ffmpeg -y -loglevel error -i " + wav.getFullPathName().quoted() + " -c:a aac -b:a 192k "
                               + m4a.getFullPathName().quoted()));

    const auto fromWav = captureFile (wav);
    ASSERT_TRUE (fromWav.status.contains ("ready")) << fromWav.status;
    ASSERT_GE (fromWav.notes.size(), 6u);

    for (const auto& file : { mp3, m4a })
    {
        SCOPED_TRACE (file.getFileName());
        const auto captured = captureFile (file);
        EXPECT_TRUE (captured.status.contains ("ready")) << captured.status;
        int matched = 0;
        const double shift = medianOnsetShift (fromWav.notes, captured.notes, matched);
        // Integer arithmetic rounds down: of 7 WAV notes, 21 / 4 = 5 must be matched.
        EXPECT_GE (matched, (int) fromWav.notes.size() * 3 / 4);
        // A codec delay left in the audio moves every onset alike. At 25 ms it still falls inside
        // the 100 ms matching window, so it shows up here as a shift and not as missing notes.
        EXPECT_LT (std::abs (shift), 0.005) << "median onset shift " << shift * 1000.0 << " ms";
    }
}
