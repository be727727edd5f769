#pragma once

#include "SampleSet.h"
#include "Song.h"
#include "Wavetable.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace ravik
{

/** The "CRVK" asset bundle: what capture produced (the captured table, the sample set and the
    song with its lane instruments). The plug-in state embeds it; states written by earlier
    versions point to a cache file holding it instead. Layout: "CRVK", Int32 version (4 written, 1 to 4 read alike), then for the
    table, the sample set and the song in that order a Bool and, when set, its stream. */
namespace assetBundle
{
    constexpr int32_t currentVersion = 4;
    constexpr int32_t oldestVersion = 1;

    /** Writes the bundle. A part is carried only when it can be read back: a table with at least
        one frame, a sample set with at least one zone, any song. Null parts are left out. */
    juce::MemoryBlock write (const std::shared_ptr<Wavetable>& table,
                             const std::shared_ptr<SampleSet>& sampleSet,
                             const std::shared_ptr<Song>& song);

    /** Reads a bundle. On success the parts it carries replace the out values and the others
        keep theirs; on failure (wrong magic or version, an unreadable part) returns false and
        leaves all three out values as they were. */
    bool read (const void* data, size_t size,
               std::shared_ptr<Wavetable>& table,
               std::shared_ptr<SampleSet>& sampleSet,
               std::shared_ptr<Song>& song);

    /** True when a state's assets are worth carrying: a table with a frame, a sample set with a
        zone or a song with a lane. */
    bool hasContent (const std::shared_ptr<Wavetable>& table,
                     const std::shared_ptr<SampleSet>& sampleSet,
                     const std::shared_ptr<Song>& song);
} // namespace assetBundle

/** Read-only cache files of older states, which named a bundle by a 32-digit hexadecimal id. */
namespace legacyAssetCache
{
    /** "Quorlane/Ravik/Cache" in the user's application-data folder; created when missing. */
    juce::File folder();

    /** Whether an "assetId" names a cache file: exactly 32 lower-case hexadecimal digits, not all
        zero. */
    bool isValidId (const juce::String& assetId);

    /** The bytes of the cache file an id names, or an empty block when the id is not valid or the
        file does not exist (or is a folder or cannot be read). */
    juce::MemoryBlock load (const juce::String& assetId, const juce::File& cacheFolder);
} // namespace legacyAssetCache

} // namespace ravik
