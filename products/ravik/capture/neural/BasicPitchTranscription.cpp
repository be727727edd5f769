/*
 * Turns one stem into a list of notes by running a model over overlapping windows of mono audio at
 * 22050 Hz. transcribeWithBasicPitch drives the rest: it plans the windows, then for each one
 * fills the shared input, runs the model, picks the two activation outputs and appends their
 * usable frames to one BasicPitchFrames. The note search starts only after the last window,
 * because a note may cross window borders. Frames must therefore be collected in window order, and
 * the decoder relies on the note, onset and time lists growing together.
 */
#include "BasicPitchTranscription.h"

#include "MonoMix.h"
#include "ResampleLinear.h"

#include <algorithm>

namespace ravik::capture
{

namespace
{
    // Limits each value to 0..1 before averaging, so a few outliers cannot decide which output is
    // taken for the onsets. An empty tensor counts as 0, which avoids dividing by zero.
    float clampedMean (const OnnxTensor& t)
    {
        if (t.data.empty())
            return 0.0f;
        double sum = 0.0;
        for (float v : t.data)
            sum += juce::jlimit (0.0f, 1.0f, v);
        return (float) (sum / (double) t.data.size());
    }
} // namespace

int basicPitchWindowLength (const OnnxModel::Shape& inputShape)
{
    // Batch and channel sizes such as 1, and dynamic dimensions given as zero or less, fall below
    // the threshold and are passed over. An oversized dimension is capped to the int range, which
    // planBasicPitchWindows then refuses.
    for (auto d : inputShape)
        if (d > 1000)
            return d > (int64_t) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) d;
    return basicPitchDefaultWindow;
}

bool planBasicPitchWindows (int window, int resampledLength, BasicPitchWindows& plan)
{
    // A window no longer than the overlap has no hop (an endless loop), and a huge declared one
    // would be allocated as asked: both are refused and the caller falls back.
    if (window - basicPitchOverlap <= 0 || window > basicPitchMaxWindow || resampledLength < 0)
        return false;

    plan.window = window;
    plan.hop = window - basicPitchOverlap;
    const int64_t padded = (int64_t) basicPitchLeadIn + resampledLength;
    // Rounds (padded - overlap) / hop up, so the last window reaches the end of the padded signal.
    // Ten seconds are 220500 samples, 224340 with the lead-in: 252823 / 36164 gives 6 windows, the
    // last covering 180820 to 224664. A very short signal still gets one window.
    plan.count = (int) std::max<int64_t> (1, (padded + window - 2 * basicPitchOverlap - 1) / plan.hop);
    return true;
}

bool pickBasicPitchOutputs (const OnnxOutputs& outputs, const OnnxTensor*& note, const OnnxTensor*& onset)
{
    note = onset = nullptr;
    std::vector<const OnnxTensor*> wide;

    for (const auto& [name, tensor] : outputs)
    {
        if (tensor.shape.empty() || tensor.shape.back() != basicPitchKeys)
            continue;

        wide.push_back (&tensor);
        const auto lower = juce::String (name).toLowerCase();

        // The onset test comes first, so a name holding both words counts as the onset output.
        if (lower.contains ("onset"))
            onset = &tensor;
        else if (lower.contains ("note") || lower.contains ("frame"))
            note = &tensor;
    }

    if (wide.size() < 2)
        return false;

    // If either name is missing, both roles are decided again from the first two wide outputs in
    // name order. Onsets are brief, so their mean activation is expected to be the lower one; on a
    // tie the first output becomes the note output.
    if (note == nullptr || onset == nullptr)
    {
        const bool firstIsOnset = clampedMean (*wide[0]) < clampedMean (*wide[1]);
        onset = firstIsOnset ? wide[0] : wide[1];
        note = firstIsOnset ? wide[1] : wide[0];
    }

    // collectBasicPitchFrames takes its frame count from the note output alone and reads the onset
    // output at the same offsets, so the sizes must be equal.
    return ! note->data.empty() && note->data.size() == onset->data.size();
}

bool collectBasicPitchFrames (const OnnxTensor& note, const OnnxTensor& onset, int w, const BasicPitchWindows& plan,
                              int resampledLength, BasicPitchFrames& frames)
{
    const int t = (int) (note.data.size() / basicPitchKeys);
    if (t < 1)
        return false;

    // Samples per output frame, taken from the actual frame count: 43844 samples and 172 frames
    // give about 254.9.
    const double h = (double) plan.window / t;
    const bool lastWindow = w == plan.count - 1;
    // Neighbouring windows overlap, so frames dropped at one window's end are supplied by the
    // next. The last window has no successor and keeps its tail.
    const int end = lastWindow ? t : t - basicPitchEdgeFrames;
    const double audioEnd = resampledLength / basicPitchRate;

    for (int k = basicPitchEdgeFrames; k < end; ++k)
    {
        // Converts a frame's place in its window to seconds in the audio, taking off the lead-in.
        // At 254.9 samples per frame, frame 16 of window 0 lies at 4078.5 - 3840 = 238.5 samples,
        // about 0.011 s. Frame 15 is still just before zero, so the frames dropped at the start
        // cost no audio.
        const double time = (k * h + (double) w * plan.hop - basicPitchLeadIn) / basicPitchRate;
        if (time < 0.0 || time > audioEnd)
            continue;

        std::array<float, basicPitchKeys> n {}, o {};
        std::copy_n (note.data.data() + (size_t) k * basicPitchKeys, basicPitchKeys, n.data());
        std::copy_n (onset.data.data() + (size_t) k * basicPitchKeys, basicPitchKeys, o.data());
        frames.note.push_back (n);
        frames.onset.push_back (o);
        frames.time.push_back (time);
    }

    return true;
}

std::vector<SongNote> decodeBasicPitchNotes (const BasicPitchFrames& frames, int window)
{
    constexpr float onsetFloor = 0.4f, noteFloor = 0.25f;
    constexpr int lowFramesToEnd = 12, minimumFrames = 4;

    const int count = (int) frames.time.size();
    std::vector<bool> used ((size_t) count * basicPitchKeys, false);
    const auto mark = [&] (int f, int p) { return used[(size_t) f * basicPitchKeys + (size_t) p]; };
    std::vector<SongNote> found;

    // Going backwards places later notes first. Their cells are then marked, so an earlier note on
    // the same key ends where the later one begins.
    for (int f = count - 1; f >= 0; --f)
        for (int p = 0; p < basicPitchKeys; ++p)
        {
            const float strength = frames.onset[(size_t) f][(size_t) p];
            // A start needs an onset no weaker than the one in the frame before, which skips the
            // falling side of a peak. On the rising side a frame may pass, but its run stops at
            // once at the marked peak and is dropped as too short.
            if (mark (f, p) || strength < onsetFloor || (f > 0 && frames.onset[(size_t) (f - 1)][(size_t) p] > strength))
                continue;

            used[(size_t) f * basicPitchKeys + (size_t) p] = true;
            double sum = frames.note[(size_t) f][(size_t) p];
            // `end` is one past the last frame at or above the floor and `low` counts the weak
            // frames since then. A dip of up to 11 weak frames stays inside the note if it
            // recovers; the twelfth ends the search, and trailing weak frames do not lengthen the
            // note.
            int low = 0, end = f + 1;

            for (int g = f + 1; g < count && ! mark (g, p); ++g)
            {
                const float v = frames.note[(size_t) g][(size_t) p];
                if (v >= noteFloor)
                {
                    sum += v;
                    low = 0;
                    end = g + 1;
                }
                else if (++low >= lowFramesToEnd)
                {
                    break;
                }
                used[(size_t) g * basicPitchKeys + (size_t) p] = true;
            }

            // The cells of a run dropped here stay marked, so an earlier note cannot grow through
            // them.
            if (end - f < minimumFrames)
                continue;

            const double start = frames.time[(size_t) f];
            const double step = f + 1 < count ? frames.time[(size_t) (f + 1)] - start : (double) window / 172.0 / basicPitchRate;
            const double endTime = end < count ? frames.time[(size_t) end] : frames.time[(size_t) (count - 1)] + step;

            SongNote n;
            n.start = start;
            n.length = std::max (endTime - start, step);
            n.note = basicPitchLowestNote + p;
            // Weak frames inside the note add nothing to the sum but count in the length, so dips
            // lower the velocity: a sum of 2.4 over 6 frames gives 0.4.
            n.velocity = juce::jlimit (0.1f, 1.0f, (float) (sum / (end - f)));
            found.push_back (n);
        }

    // Notes were found from last to first with keys ascending within a frame; the stable sort
    // keeps that key order for equal starts.
    std::stable_sort (found.begin(), found.end(), [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });
    return found;
}

std::vector<SongNote> transcribeWithBasicPitch (OnnxModel& model, const juce::AudioBuffer<float>& audio,
                                                double sampleRate, const NeuralSink& sink)
{
    // The negated comparison also refuses a NaN rate, which a plain test for zero or less would
    // let through.
    if (audio.getNumChannels() < 1 || ! (sampleRate > 0.0))
        return {};

    const auto mono = halfSumOfFirstTwoChannels (audio);
    const auto resampled = resampleLinear (mono.data(), (int) mono.size(), sampleRate, basicPitchRate);
    const int length = (int) resampled.size();

    BasicPitchWindows plan;
    if (! planBasicPitchWindows (basicPitchWindowLength (model.inputShape()), length, plan))
        return {};

    std::vector<float> padded ((size_t) basicPitchLeadIn, 0.0f);
    padded.insert (padded.end(), resampled.begin(), resampled.end());

    OnnxTensor input;
    input.shape = { 1, plan.window, 1 };
    input.data.assign ((size_t) plan.window, 0.0f);
    OnnxOutputs outputs;
    BasicPitchFrames frames;

    for (int w = 0; w < plan.count; ++w)
    {
        if (sink.shouldStop())
            return {};

        const int64_t from = (int64_t) w * plan.hop;
        // Clears the previous window's samples, which would otherwise remain behind a shorter last
        // one.
        std::fill (input.data.begin(), input.data.end(), 0.0f);
        if (from < (int64_t) padded.size())
            std::copy_n (padded.data() + from, std::min<int64_t> (plan.window, (int64_t) padded.size() - from), input.data.data());

        juce::String error;
        if (! model.run (input, outputs, error))
            return {};

        // These point into `outputs`, so they are used up before the next run refills it.
        const OnnxTensor* note = nullptr;
        const OnnxTensor* onset = nullptr;
        if (! pickBasicPitchOutputs (outputs, note, onset) || ! collectBasicPitchFrames (*note, *onset, w, plan, length, frames))
            return {};

        sink.step ((float) (0.2 + 0.6 * w / plan.count));
    }

    return decodeBasicPitchNotes (frames, plan.window);
}

} // namespace ravik::capture
