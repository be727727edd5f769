#pragma once

#include "CaptureTypes.h"
#include "HannSpectrum.h"
#include "Song.h"

#include <atomic>
#include <optional>
#include <vector>

namespace ravik::capture
{

/** What one note of a stem measures like; the defaults stand where a measure cannot be taken. */
struct NoteFeatures
{
    double attack = 0.01;         // seconds to the loudest block
    double decay = 0.5;           // seconds to fall 60 dB
    float sustain = 0.0f;         // level at 70 % of the note over its peak
    float centroid = 1000.0f;     // Hz
    float inharmonicity = 0.0f;   // stiff-string coefficient B
    float peak = 0.0f;            // loudest 256-sample block RMS
    int start = 0;                // first sample in the stem
    int length = 0;               // samples
    int note = 0;                 // MIDI note number
};

/** The medians of the per-note measures that the engine choice is made on. */
struct FitMedians
{
    float sustain = 0.0f;
    float centroid = 1000.0f;
    float inharmonicity = 0.0f;
    double decay = 0.5;
    double attack = 0.01;
};

/** Measures one note of the mono signal, or nothing when the note holds fewer than three whole
    256-sample blocks inside the signal or is silent. spectrum must be of order 13. */
std::optional<NoteFeatures> measureNote (const float* mono, int count, double sampleRate, const SongNote& note,
                                         HannSpectrum& spectrum);

/** Medians (upper middle value for an even count) of the measures; features must not be empty. */
FitMedians medianFeatures (const std::vector<NoteFeatures>& features);

/** Up to 12 zones, one per note number spread over the range played, each cut from that number's
    strongest note with a quarter second of tail; null when there is nothing to cut. */
std::shared_ptr<SampleSet> cutSampleZones (const CaptureStem& stem, const std::vector<NoteFeatures>& features);

/** Appends env1A, env1D, env1S and env1R (ms, ms, %, ms) to the result's params. */
void addEnvelopeParams (CaptureResult& result, float attackMs, float decayMs, float sustainPercent, float releaseMs);

/** Picks the engine that imitates the medians (the wavetable only when result.table is set) and
    fills engine, params and message. */
void chooseFitEngine (CaptureResult& result, const FitMedians& medians);

/** Measures the notes, cuts zones, captures a wavetable from the best sustained note and
    chooses an engine. progress is set to 0.55, 0.75 and 0.9 along the way. */
CaptureResult fitInstrument (const CaptureStem& stem, const std::vector<SongNote>& notes, std::atomic<float>& progress);

} // namespace ravik::capture
