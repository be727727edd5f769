#pragma once

#include <atomic>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace htune
{

/** The raw (unnormalised) parameter values the engine reads on the audio thread, as fixed
    pointers so that no lookup happens per block. A pointer is null when the tree lacks its id;
    the engine then falls back to a documented default. The order of the members is fixed. */
struct TuneEngineParams
{
    using Value = const std::atomic<float>*;

    Value flavor = nullptr;
    Value formant = nullptr;
    Value robot = nullptr;
    Value doubleAmount = nullptr;   // id "double"
    Value width = nullptr;
    Value smooth = nullptr;
    Value mix = nullptr;
    Value bypass = nullptr;
    Value match = nullptr;
    Value monitor = nullptr;
    Value feel = nullptr;
    Value correct = nullptr;
    Value rspeed = nullptr;
    Value humanize = nullptr;
    Value key = nullptr;
    Value scale = nullptr;
    Value hq = nullptr;
    Value live = nullptr;
    Value midi = nullptr;
    Value snapOff = nullptr;
    Value notes[12] {};

    static constexpr int numPointers = 32;

    /** Looks every id up once in the tree (message thread, at construction). Defined with the
        parameter layout, above the engine. */
    void bind (juce::AudioProcessorValueTreeState& tree);
};

} // namespace htune
