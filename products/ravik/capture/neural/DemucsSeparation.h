#pragma once

#include "CaptureTypes.h"
#include "NeuralSink.h"
#include "OnnxModel.h"

#include <vector>

namespace ravik::capture
{

/** The six-stem waveform separator's fixed segment, the hop between segment starts and the
    length of the cross-fade ramps at either end of a segment. */
constexpr int demucsSegmentLength = 343980;
constexpr int demucsSegmentHop = 257985;
constexpr int demucsFadeLength = demucsSegmentLength - demucsSegmentHop;
constexpr int demucsStemCount = 6;

/** The segment weight: rises linearly from 0 to 1 over the first fade, falls back to 0 over the
    last one, 1 in between. */
std::vector<float> demucsRamp();

/** A stretch of the working song handed to one model run. */
struct DemucsSegment
{
    int start = 0;
    int length = 0;
};

/** The segments covering n samples (none for n <= 0). */
std::vector<DemucsSegment> planDemucsSegments (int n);

/** Whether the declared shapes are those of the six-stem separator (dynamic dimensions match). */
bool demucsGraphFits (const OnnxModel::Shape& input, const OnnxModel::Shape& output);

/** The output that holds the six stems: of the outputs with exactly 6 x 2 x segment values, the
    first whose name mentions "stem", else the last of them; null when none has that size. */
const OnnxTensor* chooseDemucsOutput (const OnnxOutputs& outputs);

/** The stem names in output order. */
const std::vector<juce::String>& demucsStemNames();

/** Runs the separator over the song in cross-faded segments at 44100 Hz and returns six stems at
    the song's rate and length. False, with `stems` untouched, on another graph, an empty song, a
    failed run, no output of the right size or a stop request (checked before every run). */
bool separateWithDemucs (OnnxModel& model, const juce::AudioBuffer<float>& song, double songRate,
                         const NeuralSink& sink, std::vector<CaptureStem>& stems);

} // namespace ravik::capture
