#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace fx
{

/** Reading of a saved plug-in state: the framework's binary XML block ("VC2!", a little-endian
    Int32 length, UTF-8 XML). A host may hand back anything, so the reader takes only what a
    saved state can be and turns everything else down before the XML parser or the value tree
    see it: both are recursive and the tree's conversion is quadratic in nesting depth, internal
    entities expand without bound, and a binary attribute's size prefix is allocated unchecked. */
namespace stateBlock
{
    /** Limits no saved state comes near (a state is one root with one child per parameter). */
    constexpr int maxDepth = 32;
    constexpr int maxElements = 16384;
    constexpr int maxAttributes = 65536;

    /** The XML of a binary XML block, or null when the block is not one (8 bytes or less, another
        magic, a length that is not positive), when the text is not valid UTF-8 or does not end
        with a closed tag (a cut state), when the XML does not parse, declares a document type,
        or exceeds the limits above. A length beyond the block's end is cut to it. Binary
        attributes whose size prefix cannot match their text are removed. */
    std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

    /** Whether a "base64:" attribute value could be decoded without allocating more than its
        text can fill: a digits-only size prefix, a dot, and at most that many bytes of text. */
    bool isPlausibleBinaryAttribute (const juce::String& value);

    /** Removes the "value" of every child whose value is not a finite number, so that parameter
        returns to its default instead of taking NaN. */
    void dropNonFiniteValues (juce::ValueTree& state);
} // namespace stateBlock

} // namespace fx
