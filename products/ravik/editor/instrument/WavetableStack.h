#pragma once

#include "Wavetable.h"

#include "SongFileReader.h"

#include <memory>

/** Reads an audio file as a wavetable stack: consecutive 2048-sample single-cycle frames. The file
    is one when it holds at least 2048 samples and its whole length is a multiple of 2048; up to
    the first 256 frames of the first channel are used. The table is named after the file (no
    extension, upper case). A null pointer for anything else, unreadable files included; a stack
    whose samples include NaN or infinity is refused and the reason put into failure when given. */
std::shared_ptr<ravik::Wavetable> loadWavetableStack (const juce::File& file, juce::String* failure = nullptr);

namespace wavetable_import
{
/** Largest channel count a file may declare before it is refused unread. */
constexpr int maxChannels = 64;
/** Sample rates a note recording may declare. */
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;
/** Seconds of a note recording handed to the capture. */
constexpr double captureSeconds = 20.0;

/** A reader for the file (the song file reader, which checks its structure first), or null when
    it cannot be read or declares more than maxChannels channels. */
std::unique_ptr<ravik::audioio::SongFileReader> openReader (const juce::File& file);

/** Why a table built from finite samples is still refused: samples so far beyond full scale that
    building the table overflowed. */
inline const char* const tableOverflowReason = "its samples lie far beyond full scale";

/** True when every value of the table is finite. */
bool isFinite (const ravik::Wavetable& table);

/** The file name without its extension, in upper case. */
juce::String tableNameFor (const juce::File& file);
} // namespace wavetable_import
