#pragma once

#include "SampleSet.h"
#include "Song.h"
#include "Wavetable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace ravik::capture
{

/** One stem of the loaded song: the full mix, a separated stem or a register band. */
struct CaptureStem
{
    juce::String name;
    juce::AudioBuffer<float> audio;   // 2 channels
    double sampleRate = 48000.0;
    bool neural = false;              // made by a separation model
    std::shared_ptr<const juce::AudioBuffer<float>> sharedAudio;   // kept alive when `audio` is a view of it
};

/** What fitting one stem produced. Copies share the table and sample set, which never change. */
struct CaptureResult
{
    bool ok = false;
    int engine = 0;                   // 0 WAVETABLE, 1 PLUCK, 2 HAMMER, 3 SAMPLE
    std::shared_ptr<Wavetable> table;
    std::shared_ptr<SampleSet> sampleSet;
    std::vector<std::pair<juce::String, float>> params; // id and value in the parameter's own units
    juce::String message;
};

/** One instrument of a song capture. */
struct CaptureInstrument
{
    juce::String name;
    int stemIndex = 0;
    bool isDrum = false;
    std::vector<SongNote> notes;
    CaptureResult result;
};

} // namespace ravik::capture
