/*
 * Packs up to three optional parts, a table, a sample set and a song, into one block of bytes and
 * restores them all or not at all. Writer and reader must agree step by step: magic, version, then
 * a flag and a stream for each part in a fixed order, with no length at bundle level to skip by.
 * The cache functions below only turn an id into raw bytes; judging those bytes is left to read.
 */
#include "AssetBundle.h"

#include <cstring>

namespace ravik
{

namespace
{
    // Four characters with no terminating zero, so sizeof gives exactly the 4 bytes written and
    // compared.
    constexpr char magic[4] = { 'C', 'R', 'V', 'K' };

    bool canReadBack (const std::shared_ptr<Wavetable>& table) { return table != nullptr && table->numFrames > 0; }
    bool canReadBack (const std::shared_ptr<SampleSet>& set) { return set != nullptr && ! set->zones.empty(); }
}

namespace assetBundle
{
    bool hasContent (const std::shared_ptr<Wavetable>& table,
                     const std::shared_ptr<SampleSet>& sampleSet,
                     const std::shared_ptr<Song>& song)
    {
        // Stricter on songs than write, which stores a song without lanes; alone, such a song does
        // not count as content.
        return canReadBack (table) || canReadBack (sampleSet) || (song != nullptr && ! song->lanes.empty());
    }

    juce::MemoryBlock write (const std::shared_ptr<Wavetable>& table,
                             const std::shared_ptr<SampleSet>& sampleSet,
                             const std::shared_ptr<Song>& song)
    {
        juce::MemoryOutputStream out (256);
        out.write (magic, sizeof (magic));
        out.writeInt (currentVersion);

        // A part that could not be read back would make the reader refuse the whole bundle.
        out.writeBool (canReadBack (table));
        if (canReadBack (table))
            table->write (out);

        out.writeBool (canReadBack (sampleSet));
        if (canReadBack (sampleSet))
            SampleSet::write (out, *sampleSet);

        out.writeBool (song != nullptr);
        if (song != nullptr)
            Song::write (out, *song);

        return out.getMemoryBlock();
    }

    bool read (const void* data, size_t size,
               std::shared_ptr<Wavetable>& table,
               std::shared_ptr<SampleSet>& sampleSet,
               std::shared_ptr<Song>& song)
    {
        // The size test comes before memcmp, so a short block is not read past its end.
        if (data == nullptr || size < sizeof (magic) || std::memcmp (data, magic, sizeof (magic)) != 0)
            return false;

        // The stream refers to the caller's bytes without copying them.
        juce::MemoryInputStream in (data, size, false);
        in.skipNextBytes ((int64_t) sizeof (magic));

        if (in.getNumBytesRemaining() < 4)
            return false;

        const auto version = in.readInt();
        if (version < oldestVersion || version > currentVersion)
            return false;

        // Parts are built in locals: a good table followed by a bad sample set leaves the caller's
        // table alone.
        std::shared_ptr<Wavetable> newTable;
        std::shared_ptr<SampleSet> newSet;
        std::shared_ptr<Song> newSong;

        // A stream that ends before a flag reads the flag as 0: that part is absent.
        if (in.readBool())
        {
            newTable = std::make_shared<Wavetable>();
            if (! newTable->read (in))
                return false;
        }

        // This flag is found only if the table's reader stopped exactly where its writer did.
        if (in.readBool())
        {
            newSet = SampleSet::read (in);
            if (newSet == nullptr)
                return false;
        }

        if (in.readBool())
        {
            newSong = Song::read (in);
            if (newSong == nullptr)
                return false;
        }

        // Nothing can fail from here on, so the parts change hands together.
        if (newTable != nullptr)
            table = std::move (newTable);
        if (newSet != nullptr)
            sampleSet = std::move (newSet);
        if (newSong != nullptr)
            song = std::move (newSong);

        return true;
    }
} // namespace assetBundle

namespace legacyAssetCache
{
    juce::File folder()
    {
        auto f = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getChildFile ("Quorlane")
                     .getChildFile ("Ravik")
                     .getChildFile ("Cache");
        f.createDirectory();
        return f;
    }

    bool isValidId (const juce::String& assetId)
    {
        if (assetId.length() != 32)
            return false;

        bool anyNonZero = false;
        for (auto p = assetId.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // Separators and dots fail here too, so an id stays a plain file name inside the
            // folder.
            if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
            anyNonZero = anyNonZero || c != '0';
        }

        return anyNonZero;
    }

    juce::MemoryBlock load (const juce::String& assetId, const juce::File& cacheFolder)
    {
        juce::MemoryBlock bytes;

        if (! isValidId (assetId))
            return bytes;

        const auto file = cacheFolder.getChildFile (assetId + ".ravikdata");

        // A failed read may have left some bytes behind; reset keeps them from passing as a
        // bundle.
        if (file.existsAsFile() && ! file.loadFileAsData (bytes))
            bytes.reset();

        return bytes;
    }
} // namespace legacyAssetCache

} // namespace ravik
