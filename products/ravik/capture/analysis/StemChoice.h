#pragma once

#include "Song.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace ravik::capture
{

/** A stem a song capture will transcribe: its index, whether it is handled as drums, its name. */
struct ChosenStem
{
    int index = 0;
    bool drum = false;
    juce::String name;
};

/** Whether a stem name marks drums ("drum" or "percuss", any case). */
bool isDrumStemName (const juce::String& name);

/** The stems worth transcribing, pitched ones first (stem order kept within each group).
    `levels` are the stems' stemRms; "FULL MIX" only counts when it is the sole stem; vocal and
    drum stems need a share of the summed level and a level relative to the song's, and a drum
    stem must also pass `hasDrums` (asked only for stems that passed everything else). */
std::vector<ChosenStem> chooseStems (const std::vector<juce::String>& names, const std::vector<float>& levels,
                                     float songLevel, const std::function<bool (int)>& hasDrums);

/** The transcribed notes with the chord notes added that neither repeat nor sit on an overtone
    of a transcribed note sounding at their start (from 80 ms before it to 50 ms after its end). */
std::vector<SongNote> mergeChordNotes (std::vector<SongNote> transcribed, const std::vector<SongNote>& chordNotes);

} // namespace ravik::capture
