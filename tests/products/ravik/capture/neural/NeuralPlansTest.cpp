/*
 * Checks the arithmetic around the neural models without loading one: how a song is cut into
 * chunks, segments or windows, how overlaps are weighted, and how graph outputs are picked and
 * decoded into notes. Expected values are literals or worked out beside the check, so a changed
 * chunk size, hop, ramp or threshold shows up here. The Basic Pitch tests cover the steps of one
 * path: plan the windows, collect frames from the output tensors, decode the frames into notes.
 * The tests share no state, and two helpers draw activations by hand so that the decoder can be
 * tried without tensors.
 */
#include "BasicPitchTranscription.h"
#include "DemucsSeparation.h"
#include "OpenUnmixSeparation.h"

#include <gtest/gtest.h>

namespace
{

namespace rc = ravik::capture;

TEST (NeuralPlans, SpectralChunksAndTheirWeights)
{
    struct Case
    {
        int frames;
        std::vector<std::pair<int, int>> chunks;   // start, length
    };
    // Chunks hold up to 64 frames and start 32 apart, and planning stops at the first chunk that
    // reaches the end. For 100 frames the starts are 0, 32 and 64, and the last chunk holds 100 -
    // 64 = 36. With 64 frames the first chunk already reaches the end, so none starts at 32.
    const Case cases[] { { 64, { { 0, 64 } } }, { 65, { { 0, 64 }, { 32, 33 } } }, { 100, { { 0, 64 }, { 32, 64 }, { 64, 36 } } },
                         { 10, { { 0, 10 } } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        std::vector<std::pair<int, int>> got;
        for (const auto& chunk : rc::planSpectralChunks (c.frames))
            got.emplace_back (chunk.start, chunk.length);
        EXPECT_EQ (got, c.chunks);
    }

    // One chunk: weight 1 everywhere. Overlapping chunks: Hann weights, 0 at the very first and
    // last frames of the song.
    EXPECT_EQ (rc::spectralChunkWeight (0, 64, 64), 1.0f);
    // The arguments are the frame within the chunk, the chunk's length and the song's length in
    // frames. A Hann curve over 33 frames is 0 at frames 0 and 32 and peaks at 16, where 0.5 - 0.5
    // cos (2 pi 16 / 32) = 1.
    EXPECT_EQ (rc::spectralChunkWeight (0, 64, 65), 0.0f);
    EXPECT_NEAR (rc::spectralChunkWeight (32, 33, 65), 0.0f, 1e-6f);
    EXPECT_NEAR (rc::spectralChunkWeight (16, 33, 65), 1.0f, 1e-6f);
    // A chunk of one frame has no Hann span, as the divisor length - 1 would be 0, so it weighs 1.
    EXPECT_EQ (rc::spectralChunkWeight (0, 1, 65), 1.0f);

    rc::SpectralLayout layout {};
    int bins = 0;
    // A dimension of -1 is one the graph leaves open. The place of the bin count tells the layout:
    // last when frames come first, third when the open frame count is last.
    ASSERT_TRUE (rc::recogniseSpectralLayout ({ -1, 1, 2, 2049 }, layout, bins));
    EXPECT_EQ (layout, rc::SpectralLayout::framesFirst);
    EXPECT_EQ (bins, 2049);
    ASSERT_TRUE (rc::recogniseSpectralLayout ({ 1, 2, 513, -1 }, layout, bins));
    EXPECT_EQ (layout, rc::SpectralLayout::binsThenFrames);
    EXPECT_EQ (bins, 513);
    // With both dimensions open there is no bin count to read, and 1024 is not one more than a
    // power of two, as 513 and 2049 are.
    EXPECT_FALSE (rc::recogniseSpectralLayout ({ 1, 2, -1, -1 }, layout, bins));
    EXPECT_FALSE (rc::recogniseSpectralLayout ({ 1, 2, 1024, 64 }, layout, bins));
}

TEST (NeuralPlans, DemucsSegmentsAndRamps)
{
    // Segments start 257985 samples apart, three quarters of the segment length of 343980. A song
    // shorter than one segment still gets a second once it runs past 257985, because the first
    // segment fades out from there. Here the second holds the remaining 42015 samples.
    const auto two = rc::planDemucsSegments (300000);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_EQ (two[0].start, 0);
    EXPECT_EQ (two[0].length, 300000);
    EXPECT_EQ (two[1].start, 257985);
    EXPECT_EQ (two[1].length, 300000 - 257985);

    const auto exact = rc::planDemucsSegments (343980);
    ASSERT_EQ (exact.size(), 2u);
    EXPECT_EQ (exact[1].length, 85995);
    EXPECT_EQ (rc::planDemucsSegments (1).size(), 1u);
    EXPECT_TRUE (rc::planDemucsSegments (0).empty());

    // The ramp climbs from 0 to 1 over the first 85995 samples (343980 - 257985, the overlap of
    // two segments), and ends at 0 on its last sample.
    const auto ramp = rc::demucsRamp();
    ASSERT_EQ (ramp.size(), 343980u);
    EXPECT_EQ (ramp.front(), 0.0f);
    EXPECT_EQ (ramp.back(), 0.0f);
    EXPECT_EQ (ramp[85994], 1.0f);
    EXPECT_EQ (ramp[200000], 1.0f);
    // Where two segments overlap their ramps add up to 1.
    for (int j = 0; j < rc::demucsFadeLength; j += 997)
        EXPECT_NEAR (ramp[(size_t) (rc::demucsSegmentHop + j)] + ramp[(size_t) j], 1.0f, 1e-6f) << j;

    // Input shape first, then output shape. Open dimensions fit; a fixed input of 44100 samples or
    // an output of 4 stems does not.
    EXPECT_TRUE (rc::demucsGraphFits ({ 1, 2, 343980 }, { 1, 6, 2, 343980 }));
    EXPECT_TRUE (rc::demucsGraphFits ({ -1, 2, -1 }, { 1, -1, 2, 343980 }));
    EXPECT_FALSE (rc::demucsGraphFits ({ 1, 2, 44100 }, { 1, 6, 2, 343980 }));
    EXPECT_FALSE (rc::demucsGraphFits ({ 1, 2, 343980 }, { 1, 4, 2, 343980 }));

    // The "stem" output wins over an equal one wherever it stands; else the last of the right size.
    rc::OnnxOutputs outputs;
    const size_t size = 6u * 2u * 343980u;
    outputs["a_stems"] = { std::vector<float> (size, 1.0f), { 1, 6, 2, 343980 } };
    outputs["b_other"] = { std::vector<float> (size, 2.0f), { 1, 6, 2, 343980 } };
    outputs["c_small"] = { std::vector<float> (10, 3.0f), { 10 } };
    // Compared by address: the choice points into outputs, so it is good only while that entry
    // exists.
    EXPECT_EQ (rc::chooseDemucsOutput (outputs), &outputs["a_stems"]);
    outputs.erase ("a_stems");
    EXPECT_EQ (rc::chooseDemucsOutput (outputs), &outputs["b_other"]);
    outputs.erase ("b_other");
    EXPECT_EQ (rc::chooseDemucsOutput (outputs), nullptr);
}

TEST (NeuralPlans, BasicPitchWindows)
{
    EXPECT_EQ (rc::basicPitchWindowLength ({ 1, 43844, 1 }), 43844);
    EXPECT_EQ (rc::basicPitchWindowLength ({ 1, -1, 1 }), 43844);
    EXPECT_EQ (rc::basicPitchWindowLength ({ 1, 22050, 1 }), 22050);

    rc::BasicPitchWindows plan;
    ASSERT_TRUE (rc::planBasicPitchWindows (22050, 30000, plan));
    // The hop is the window less 7680 samples. The count rounds up so that the tail gets a window:
    // (3840 + 30000 - 7680) / 14370 is 1.82, and the whole-number form, 40529 / 14370, gives 2.
    EXPECT_EQ (plan.hop, 14370);
    EXPECT_EQ (plan.count, (3840 + 30000 + 22050 - 15361) / 14370);
    ASSERT_TRUE (rc::planBasicPitchWindows (43844, 100, plan));
    // The same sum gives 32423 / 36164 = 0 here, but a short song still needs one window.
    EXPECT_EQ (plan.count, 1);

    // No hop, or a window past 60 s: refused rather than looped or allocated.
    EXPECT_FALSE (rc::planBasicPitchWindows (5000, 30000, plan));
    // 7680 is the boundary: it leaves a hop of exactly 0, where 5000 leaves a negative one.
    EXPECT_FALSE (rc::planBasicPitchWindows (7680, 30000, plan));
    EXPECT_FALSE (rc::planBasicPitchWindows (60 * 22050 + 1, 30000, plan));
    EXPECT_TRUE (rc::planBasicPitchWindows (60 * 22050, 30000, plan));

    // Edge frames: 15 dropped at each side of a window, but the last window keeps its tail; frames
    // timed before the audio (the lead-in) or after its end are dropped too.
    {
        rc::BasicPitchWindows two;
        ASSERT_TRUE (rc::planBasicPitchWindows (43844, 76000, two));
        ASSERT_EQ (two.count, 2);
        const rc::OnnxTensor frames40 { std::vector<float> (40 * 88, 0.5f), { 1, 40, 88 } };
        // Samples per frame: 43844 / 40 = 1096.1. Of the 40 frames in the first of two windows, 15
        // go at each side, which leaves frames 15 to 24, ten in all.
        const double h = 43844.0 / 40.0;

        rc::BasicPitchFrames kept;
        ASSERT_TRUE (rc::collectBasicPitchFrames (frames40, frames40, 0, two, 60000, kept));
        ASSERT_FALSE (kept.time.empty());
        EXPECT_NEAR (kept.time.front(), (15 * h - 3840) / 22050.0, 1e-12);   // frame 15 is past the lead-in
        EXPECT_NEAR (kept.time.back(), (24 * h - 3840) / 22050.0, 1e-12);    // 15 dropped at the end
        EXPECT_EQ (kept.time.size(), 10u);

        rc::BasicPitchFrames last;
        ASSERT_TRUE (rc::collectBasicPitchFrames (frames40, frames40, 1, two, 76000, last));
        // The last window starts one hop (36164 samples) later and keeps its tail, so frame 39
        // stays: 42747.9 + 36164 - 3840 = 75071.9 samples, inside the 76000 of audio.
        EXPECT_NEAR (last.time.back(), (39 * h + two.hop - 3840) / 22050.0, 1e-12);

        rc::BasicPitchFrames shortAudio;
        // With the audio ending at 50000 samples, frame 16 at 49861.6 is kept and frame 17 at
        // 50957.7 is dropped.
        ASSERT_TRUE (rc::collectBasicPitchFrames (frames40, frames40, 1, two, 50000, shortAudio));
        EXPECT_LE (shortAudio.time.back(), 50000 / 22050.0);
        EXPECT_LT (shortAudio.time.size(), last.time.size());

        rc::BasicPitchFrames leadIn;
        // At 219.22 samples a frame, frames 15 to 17 pass the edge rule but still lie in the
        // lead-in. Frame 18, about 106 samples into the audio, comes first, hence the bound of one
        // frame below.
        const rc::OnnxTensor frames200 { std::vector<float> (200 * 88, 0.5f), { 1, 200, 88 } };
        ASSERT_TRUE (rc::collectBasicPitchFrames (frames200, frames200, 0, two, 60000, leadIn));
        EXPECT_GE (leadIn.time.front(), 0.0);
        EXPECT_LT (leadIn.time.front(), 220.0 / 22050.0);
    }

    // A note output without one whole frame yields no frames.
    rc::BasicPitchFrames frames;
    const rc::OnnxTensor empty { {}, { 1, 0, 88 } };
    EXPECT_FALSE (rc::collectBasicPitchFrames (empty, empty, 0, plan, 30000, frames));
}

/** Frames 10 ms apart, all quiet, to draw activations into. */
rc::BasicPitchFrames quietFrames (int count)
{
    rc::BasicPitchFrames f;
    // One zeroed row of pitches per frame; note, onset and time are kept equal in length because
    // they are read by the same frame index.
    f.note.assign ((size_t) count, {});
    f.onset.assign ((size_t) count, {});
    for (int i = 0; i < count; ++i)
        f.time.push_back (0.01 * i);
    return f;
}

void hold (rc::BasicPitchFrames& f, int pitch, int from, int frames, float value = 0.8f, float onset = 0.9f)
{
    // The onset goes on the first frame alone, while the note value fills from to from + frames -
    // 1. That range must lie within the count given to quietFrames. A later call overwrites what
    // an earlier one drew.
    f.onset[(size_t) from][(size_t) pitch] = onset;
    for (int k = from; k < from + frames; ++k)
        f.note[(size_t) k][(size_t) pitch] = value;
}

TEST (NeuralPlans, BasicPitchDecoder)
{
    struct Case
    {
        const char* what;
        std::function<void (rc::BasicPitchFrames&)> draw;
        std::vector<std::pair<int, int>> notes;   // MIDI note, length in frames
    };

    // Pitch index 10 is MIDI note 21 + 10 = 31. In the bridging case the first hold covers frames
    // 5 to 8 and the second starts at 20, so frames 9 to 19 are low, eleven of them, and the note
    // runs from 5 to 23, which is 19 frames. A start at 21 makes the gap twelve. The second hold
    // has onset 0, so it cannot begin a note of its own.
    const std::vector<Case> cases {
        { "four frames make a note", [] (auto& f) { hold (f, 10, 5, 4); }, { { 31, 4 } } },
        { "three frames do not", [] (auto& f) { hold (f, 10, 5, 3); }, {} },
        { "eleven low frames bridge", [] (auto& f) { hold (f, 10, 5, 4); hold (f, 10, 20, 4, 0.8f, 0.0f); }, { { 31, 19 } } },
        { "twelve low frames end it", [] (auto& f) { hold (f, 10, 5, 4); hold (f, 10, 21, 4, 0.8f, 0.0f); }, { { 31, 4 } } },
        // The 0.5 onset after a 0.6 one starts nothing: the note runs from the stronger frame.
        { "an onset weaker than the one before",
          [] (auto& f) { hold (f, 10, 5, 6, 0.8f, 0.5f); f.onset[4][10] = 0.6f; }, { { 31, 7 } } },
        { "a weak onset starts nothing", [] (auto& f) { hold (f, 10, 5, 6, 0.8f, 0.39f); }, {} },
        { "a re-strike ends the earlier note", [] (auto& f) { hold (f, 10, 5, 10); hold (f, 10, 15, 6); }, { { 31, 10 }, { 31, 6 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto frames = quietFrames (60);
        c.draw (frames);
        const auto notes = rc::decodeBasicPitchNotes (frames, 43844);
        std::vector<std::pair<int, int>> got;
        for (const auto& n : notes)
            got.emplace_back (n.note, (int) std::lround (n.length / 0.01));
        EXPECT_EQ (got, c.notes);
    }

    // Velocity: the mean of the frames at or above 0.25, never below 0.1.
    auto frames = quietFrames (30);
    // Pitches 0, 1 and 2 are struck at frames 2, 10 and 20, so the notes come in the same order by
    // time as by pitch.
    hold (frames, 0, 2, 4, 0.3f);
    frames.note[2][0] = 0.26f;
    hold (frames, 1, 10, 4, 0.05f);
    frames.note[10][1] = 0.3f;
    frames.note[11][1] = 0.3f;
    frames.note[12][1] = 0.3f;
    frames.note[13][1] = 0.3f;
    hold (frames, 2, 20, 5, 0.2f);
    frames.note[20][2] = 0.0f;
    frames.note[23][2] = 0.3f;
    frames.note[24][2] = 0.3f;
    const auto notes = rc::decodeBasicPitchNotes (frames, 43844);
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_NEAR (notes[0].velocity, (0.26f + 0.9f) / 4.0f, 1e-5f);
    EXPECT_NEAR (notes[1].velocity, 0.3f, 1e-5f);
    // The sum takes in the frames at or above 0.25, but the divisor is the note's whole length.
    // The frames are 0, 0.2, 0.2, 0.3 and 0.3, so the velocity is 0.6 / 5 = 0.12.
    EXPECT_NEAR (notes[2].velocity, 0.6f / 5.0f, 1e-5f);
    EXPECT_NEAR (notes[0].start, 0.02, 1e-9);

    // A note running to the last frame gets the last frame's time plus one step.
    auto tail = quietFrames (10);
    hold (tail, 5, 5, 5);
    const auto last = rc::decodeBasicPitchNotes (tail, 43844);
    ASSERT_EQ (last.size(), 1u);
    // Frames 5 to 9 start at 0.05 s, and the end is 0.09 + 0.01 = 0.10 s.
    EXPECT_NEAR (last[0].length, 0.05, 1e-9);
}

TEST (NeuralPlans, BasicPitchOutputsByNameOrByMean)
{
    const auto tensor = [] (int frames, int width, float value)
    {
        return rc::OnnxTensor { std::vector<float> ((size_t) (frames * width), value), { 1, frames, width } };
    };

    rc::OnnxOutputs named;
    // The onset output has the higher mean here, the reverse of the rule for unnamed outputs, so
    // this passes only if names come first.
    named["frames_out"] = tensor (4, 88, 0.2f);
    named["onsets_out"] = tensor (4, 88, 0.7f);
    named["note_contour"] = tensor (4, 264, 0.5f);   // too wide: never a candidate
    const rc::OnnxTensor* note = nullptr;
    const rc::OnnxTensor* onset = nullptr;
    ASSERT_TRUE (rc::pickBasicPitchOutputs (named, note, onset));
    EXPECT_EQ (note, &named["frames_out"]);
    EXPECT_EQ (onset, &named["onsets_out"]);

    rc::OnnxOutputs generic;
    generic["out_a"] = tensor (4, 88, 0.6f);
    generic["out_b"] = tensor (4, 88, 0.1f);
    ASSERT_TRUE (rc::pickBasicPitchOutputs (generic, note, onset));
    // Without telling names, the output with the lower mean is taken as the onsets, since strikes
    // are sparser than held notes.
    EXPECT_EQ (onset, &generic["out_b"]);
    EXPECT_EQ (note, &generic["out_a"]);

    rc::OnnxOutputs unequal;
    unequal["note"] = tensor (4, 88, 0.6f);
    unequal["onset"] = tensor (3, 88, 0.6f);
    // Notes and onsets are paired frame by frame, so 4 frames against 3 cannot be used.
    EXPECT_FALSE (rc::pickBasicPitchOutputs (unequal, note, onset));

    rc::OnnxOutputs single;
    single["note"] = tensor (4, 88, 0.6f);
    single["contour"] = tensor (4, 264, 0.6f);
    // The contour is 264 wide, which leaves one candidate where two are needed.
    EXPECT_FALSE (rc::pickBasicPitchOutputs (single, note, onset));
}

} // namespace
