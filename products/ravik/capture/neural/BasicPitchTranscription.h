#pragma once

#include "NeuralSink.h"
#include "OnnxModel.h"
#include "Song.h"

#include <array>
#include <vector>

namespace ravik::capture
{

/** The note transcriber's fixed numbers: its input rate, the overlap between windows, the lead-in
    of silence before the audio, the frames dropped at window edges and the key range. */
constexpr double basicPitchRate = 22050.0;
constexpr int basicPitchOverlap = 7680;
constexpr int basicPitchLeadIn = 3840;
constexpr int basicPitchEdgeFrames = 15;
constexpr int basicPitchKeys = 88;
constexpr int basicPitchLowestNote = 21;
constexpr int basicPitchDefaultWindow = 43844;
/** Longest window accepted: 60 s at the input rate. A larger declared one is refused, not
    allocated. */
constexpr int basicPitchMaxWindow = 60 * 22050;

/** The window length a model's first input asks for: its first dimension above 1000, else the
    default. */
int basicPitchWindowLength (const OnnxModel::Shape& inputShape);

/** How the padded signal is cut: window length, hop between window starts and window count. */
struct BasicPitchWindows
{
    int window = basicPitchDefaultWindow;
    int hop = basicPitchDefaultWindow - basicPitchOverlap;
    int count = 1;
};

/** The windows over `resampledLength` samples at the input rate; false when the window leaves no
    hop or is longer than the limit. */
bool planBasicPitchWindows (int window, int resampledLength, BasicPitchWindows& plan);

/** The per-frame activations kept from every window, in time order. */
struct BasicPitchFrames
{
    std::vector<std::array<float, basicPitchKeys>> note, onset;
    std::vector<double> time;   // seconds
};

/** Picks the note and onset outputs from one run: the 88-wide outputs, named "onset" and "note"
    (or "frame"), else told apart by their mean activation. False when fewer than two are 88 wide,
    the note output is empty or the two differ in size. */
bool pickBasicPitchOutputs (const OnnxOutputs& outputs, const OnnxTensor*& note, const OnnxTensor*& onset);

/** Appends the frames of window w that are kept (edge frames dropped, times outside the audio
    dropped). False when the output holds no whole frame. */
bool collectBasicPitchFrames (const OnnxTensor& note, const OnnxTensor& onset, int w, const BasicPitchWindows& plan,
                              int resampledLength, BasicPitchFrames& frames);

/** Notes from the collected activations, sorted by start; `window` is the model's window length,
    used for the length of a note that runs to the last frame. */
std::vector<SongNote> decodeBasicPitchNotes (const BasicPitchFrames& frames, int window);

/** The whole transcription of one stem: mono mix, resampling, windowed runs and decoding. Empty
    on any failure or stop request. Progress runs from 0.2 towards 0.8. */
std::vector<SongNote> transcribeWithBasicPitch (OnnxModel& model, const juce::AudioBuffer<float>& audio,
                                                double sampleRate, const NeuralSink& sink);

} // namespace ravik::capture
