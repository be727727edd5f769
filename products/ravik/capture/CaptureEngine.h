#pragma once

#include "CaptureTypes.h"
#include "ModelManager.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace ravik::capture
{

/** The shared state and job runner of capture: the loaded song, its stems, the notes and fit of
    the selected stem and a status line, with one background job at a time on its own pool.
    Listeners hear of every change through change messages. The processor owns one, built right
    after the model manager it refers to and destroyed before it. */
class CaptureEngine : public juce::ChangeBroadcaster
{
public:
    explicit CaptureEngine (ModelManager& modelManager);
    ~CaptureEngine() override;

    ModelManager& models;
    std::atomic<bool> lowFitOverride { false };
    std::atomic<int> fitScore { -1 };          // 0..100, -1: none
    std::atomic<int> songBuildState { 0 };
    std::atomic<bool> busy { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<float> progress { 0.0f };      // 0..1

    juce::CriticalSection lock;                // guards everything below but the pool
    juce::String status;
    juce::String songName;
    juce::AudioBuffer<float> song;
    double songRate = 48000.0;
    std::vector<CaptureStem> stems;
    std::vector<SongNote> notes;
    int selectedStem = -1;
    CaptureResult result;
    std::vector<CaptureInstrument> instruments;
    bool truncated = false;

    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE (CaptureEngine)
};

} // namespace ravik::capture
