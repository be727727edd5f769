#pragma once

#include "CaptureTestMaterial.h"
#include "LaneInstrument.h"
#include "Song.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace accuracy
{

/** A song of one lane playing `notes` on `instrument` (null: the synth patch). */
std::shared_ptr<ravik::Song> oneLane (std::vector<ravik::SongNote> notes, std::shared_ptr<ravik::LaneInstrument> instrument);

/** Renders a song through the synthesiser with the layout's defaults changed by `params` (ids in
    their own units) and oscillator A playing tableA (the BASICS table when null). */
juce::AudioBuffer<float> renderWithPatch (const ravik::Song& song, double seconds,
                                          const std::vector<std::pair<juce::String, float>>& params,
                                          std::shared_ptr<ravik::Wavetable> tableA);

/** A one-frame table of harmonics 1..6 at 1 / h^2: a soft, steady tone for pads. */
std::shared_ptr<ravik::Wavetable> softTable();

/** How found notes compare with the notes played: one-to-one matches with the same pitch (or any
    pitch when anyPitch) and onsets within tolerance seconds, earliest first. */
struct NoteMatch
{
    int played = 0;
    int found = 0;
    int matched = 0;
    std::vector<double> onsetErrors;   // found minus played, seconds, per match
    std::vector<double> lengthErrors;  // found minus played, seconds, per match
    std::vector<std::pair<int, int>> pairs; // played index, found index

    double recall() const { return played > 0 ? (double) matched / played : 0.0; }
    double extraShare() const { return played > 0 ? (double) (found - matched) / played : 0.0; }
};

NoteMatch matchNotes (const std::vector<ravik::SongNote>& played, const std::vector<ravik::SongNote>& found,
                      double tolerance, bool anyPitch = false);

double maxAbs (const std::vector<double>& v);
double meanOf (const std::vector<double>& v);

/** Sound distances of b from a reference a: mean absolute difference of third-octave band levels
    (50 Hz to 12.5 kHz, 20 ms frames) and of 10 ms RMS levels, both in dB with levels floored
    60 dB under the reference's loudest. alignLevel removes the overall level offset first. */
struct SoundDistance
{
    double bands = 0.0;
    double envelope = 0.0;
    double levelOffset = 0.0; // dB, b minus a
};

SoundDistance soundDistance (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, bool alignLevel);

/** Highest normalised cross-correlation of `source` against `within`, over lags 0..maxLag of
    source's start into within and back, on the first channel. */
double bestCorrelation (const juce::AudioBuffer<float>& within, const std::vector<float>& source, int maxLag);

/** Prints a figure line that the closing note collects. */
template <typename... Args>
void figure (const char* format, Args... args)
{
    std::printf ("[figure] ");
    std::printf (format, args...);
    std::printf ("\n");
    std::fflush (stdout);
}

} // namespace accuracy
