#pragma once

#include "Preset.h"

#include <optional>

namespace nui::presetfile
{

/** The "format" member every preset file carries. */
inline constexpr const char* formatId = "quorlane-preset-1";

/** Extension of preset files, without the dot. */
inline constexpr const char* extension = "qrlpreset";

/** Files larger than this are not preset files: scans skip them and imports refuse them. */
inline constexpr juce::int64 maximumFileBytes = 1024 * 1024;

/** A float as the preset format writes it: widened to double, one decimal for whole numbers,
    up to 15 decimals otherwise, exponent form outside 1e-5..1e6, null when not finite. */
juce::String formatNumber (float value);

/** The contents of a JSON string literal (without the quotes) in the preset format's escaping. */
juce::String escapeString (const juce::String& text);

/** The whole file text: the five members in their fixed order, two-space indent, CR LF line ends
    and no line end after the final brace. Where an id occurs twice, the first position is kept
    with the last value. */
juce::String writeText (const juce::String& productName, const juce::String& name, const juce::String& tag,
                        const std::vector<PresetValue>& values);

/** What a preset file holds once read. */
struct Contents
{
    Preset preset;       ///< factory is false
    juce::String format; ///< the "format" member as a string
};

/** More values than a preset of any product has; a file with more is refused unparsed. */
inline constexpr int maximumValues = 4096;

/** Parses preset text leniently; nothing when it is not a JSON object, nests deeper than a
    preset does or holds more than maximumValues members (whyNot, when given, says which). A
    missing "tag" member gives defaultTag (a null one gives an empty tag). */
std::optional<Contents> parseText (const juce::String& text, const juce::String& defaultTag, juce::String* whyNot = nullptr);

/** Bytes as text: UTF-16 with either byte-order mark, or without one when one of the first two
    bytes is zero; else UTF-8 with or without its mark (Latin-1 when it is not valid UTF-8).
    Never reads outside data .. data + size. */
juce::String decodeText (const void* data, size_t size);

/** Reads a file as text (decodeText); nothing when it cannot be read or is larger than
    maximumFileBytes (whyNot, when given, says which). */
std::optional<juce::String> readFileText (const juce::File& file, juce::String* whyNot = nullptr);

/** Replaces the file's contents through a hidden temporary file in the same folder, so a failed
    write leaves any old file intact. False when anything failed. */
bool replaceFileContents (const juce::File& file, const juce::String& text);

} // namespace nui::presetfile
