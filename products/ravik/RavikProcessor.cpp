/*
 * Connects the host to the synth engine: it feeds audio blocks and MIDI to the engine, keeps its
 * tables, song and latency up to date, and saves and restores state. processBlock does only the
 * rendering, while a timer polls for slower work and hands body rebuilds to a thread pool.
 * Oscillator tables reach the engine through syncOscTables, which sends them only when a chosen
 * index has changed. The last sent indexes and the last latency are shared between callers and
 * guarded by bookkeepingLock. Whoever replaces a table's contents must call republishOscTables, as
 * the index alone doesn't show it.
 */
#include "RavikProcessor.h"

#include "AssetBundle.h"
#include "FactoryWavetables.h"
#include "FxOrder.h"
#include "ProcessorState.h"
#include "ProcessorSlots.h"
#include "SongRenderer.h"
#include "MidiSubBlocks.h"

namespace
{
    // These names are keys inside saved projects, so renaming one makes existing data unreadable.
    // assetId is only read and removed here; new states carry assetData.
    const juce::Identifier fxOrderProperty ("fxOrder");
    const juce::Identifier assetDataProperty ("assetData");
    const juce::Identifier assetIdProperty ("assetId");

    constexpr const char* defaultPresetName = "Solar Lead";
    // Used when a saved state has no effect order, so loading it resets the order instead of
    // keeping the current one.
    constexpr const char* defaultFxOrderText = "0,1,2,3,4,5,6,7";

    // Returning a filled bank lets the constructor initialise tables in one go, before its body
    // asks for the first oscillator tables.
    ravik::WavetableBank makeFactoryBank()
    {
        ravik::WavetableBank bank;
        ravik::installFactoryTables (bank);
        return bank;
    }

    int truncatedRaw (ravik::EngineParams::Field field) noexcept
    {
        // An unbound field counts as index 0. The cast drops any fraction, so 2.9 becomes 2.
        return field != nullptr ? static_cast<int> (ravik::EngineParams::read (field)) : 0;
    }
} // namespace

//==============================================================================
RavikProcessor::RavikProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createParameterLayout()),
      tables (makeFactoryBank()),
      captureEngine (modelManager)
{
    // The order matters: binding gives syncOscTables real fields to read, the preset then sets the
    // table choices, and the sync sends the matching tables. The timer starts last, once there is
    // a complete setup to poll.
    engineParams.bindTree (apvts);
    applyDefaultPreset (apvts, makeFactoryPresets());
    syncOscTables();
    startTimer (timerIntervalMs);
}

RavikProcessor::~RavikProcessor()
{
    // A running render sees the flag before its next block and stops; rebuilds finish on their own.
    shuttingDown.store (true);
    // The timer goes first because its callback adds jobs to the pool; stopped later, it could
    // queue one after the pool had been emptied. Jobs capture this, so they have to be gone before
    // the members are.
    stopTimer();
    pool.removeAllJobs (true, poolStopTimeoutMs);
}

bool RavikProcessor::applyDefaultPreset (juce::AudioProcessorValueTreeState& tree, const std::vector<Preset>& presets)
{
    // The first preset whose name matches, ignoring case, is used. Without a match the tree is
    // left untouched and the result is false.
    for (const auto& preset : presets)
    {
        if (preset.name.equalsIgnoreCase (defaultPresetName))
        {
            // This has to come before the copy below, which picks up the new values; a copy taken
            // earlier would bring the old ones back through replaceState.
            applyPreset (tree, preset);

            // The tree's own timer may be flushing parameter values on another thread (a plug-in
            // wrapper can construct us off its message thread), so the name goes in through
            // replaceState, the one change of the tree that is made under its lock.
            auto withName = tree.copyState();
            withName.setProperty (presetName, preset.name, nullptr);
            tree.replaceState (withName);
            return true;
        }
    }

    return false;
}

//==============================================================================
const juce::String RavikProcessor::getName() const { return "Quorlane Ravik"; }

void RavikProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // processBlock passes this on as the sub-block size, so it must equal the size given to
    // engine.prepare.
    preparedBlockSize = samplesPerBlock;

    // Storage is reserved here so that the audio thread needn't allocate it. ensureSize never
    // shrinks a buffer, hence the recorded capacities only go up as well.
    blockMidi.ensureSize ((size_t) reservedMidiBytes);
    blockMidiCapacity = juce::jmax (blockMidiCapacity, reservedMidiBytes);
    keyboardMidi.ensureSize ((size_t) reservedMidiBytes);
    keyboardMidiCapacity = juce::jmax (keyboardMidiCapacity, reservedMidiBytes);

    engine.prepare (sampleRate, samplesPerBlock, getTotalNumOutputChannels());

    {
        const juce::ScopedLock sl (bookkeepingLock);
        // Recording the value keeps the next timer tick from reporting it again. The report itself
        // is made outside the lock, since it can call into the host.
        lastLatency = engine.latencySamples();
    }
    reportLatency (engine.latencySamples());

    syncOscTables();
}

void RavikProcessor::releaseResources() {}

void RavikProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    if (auto* playHead = getPlayHead())
    {
        // Playhead, position and tempo can each be missing. Without a tempo no call is made, so no
        // default is forced on the engine; a missing beat position is passed as -1, and a missing
        // time as 0.
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                engine.setHostTempo (*bpm);

            engine.setHostTransport (position->getIsPlaying(), position->getTimeInSeconds().orFallback (0.0),
                                     position->getPpqPosition().orFallback (-1.0));
        }
    }

    // The on-screen keyboard's notes join the host's through a lock-free queue; the host's
    // buffer itself is never added to, as adding could make it grow here.
    const auto& midi = keyboardBridge.merge (midiMessages, keyboardMidi, keyboardMidiCapacity);

    ravik::renderInSubBlocks (buffer, midi, preparedBlockSize, blockMidi, blockMidiCapacity,
                              [this] (juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi)
                              {
                                  engine.render (block, midi, engineParams);
                              });

    // Cleared only after rendering, as midi may refer to this very buffer. The plug-in produces no
    // MIDI, so the host's notes must not pass through.
    midiMessages.clear();
}

double RavikProcessor::getTailLengthSeconds() const { return 6.0; }
bool RavikProcessor::acceptsMidi() const { return true; }
bool RavikProcessor::producesMidi() const { return false; }
bool RavikProcessor::supportsMPE() const { return false; }
bool RavikProcessor::isMidiEffect() const { return false; }
bool RavikProcessor::hasEditor() const { return true; }
// Hosts can cope badly with a count of zero, so one fixed program is reported and the program
// setters do nothing.
int RavikProcessor::getNumPrograms() { return 1; }
int RavikProcessor::getCurrentProgram() { return 0; }
void RavikProcessor::setCurrentProgram (int) {}

const juce::String RavikProcessor::getProgramName (int) { return fx::defaultProgramName(); }

void RavikProcessor::changeProgramName (int, const juce::String&) {}

bool RavikProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the output is checked, because the constructor declares no input bus. A disabled output
    // is refused, being neither mono nor stereo.
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

//==============================================================================
void RavikProcessor::timerCallback()
{
    if (shuttingDown.load())
        return;

    syncOscTables();
    engine.collectGarbage();
    keyboardBridge.showHostNotes();
    publishCapturedSong();

    // The exchange runs only when a rebuild is due. It returns the old flag, so the first tick
    // gets false and queues the job, and later ticks get true and skip until the job clears it.
    if (engine.isBodyRebuildDue (engineParams) && ! bodyRebuildQueued.exchange (true))
    {
        pool.addJob ([this]
                     {
                         engine.rebuildBodyImpulse (engineParams);
                         // Cleared after the rebuild has finished, so two rebuilds never run at
                         // once.
                         bodyRebuildQueued.store (false);
                     });
    }

    const int latency = engine.latencySamples();
    bool changed = false;
    {
        // Comparing and storing under one lock means each change is reported once: from 0 to 64
        // reports 64, and the next tick finds 64 equal to 64.
        const juce::ScopedLock sl (bookkeepingLock);
        changed = latency != lastLatency;
        lastLatency = latency;
    }

    if (changed)
        reportLatency (latency);
}

void RavikProcessor::reportLatency (int latency)
{
    // The framework tells the host only when the value really changes.
    setLatencySamples (latency);
}

//==============================================================================
void RavikProcessor::setCapturedTable (std::shared_ptr<ravik::Wavetable> table)
{
    // An oscillator already set to the captured slot keeps its index, so a plain sync would see no
    // change and leave the old table playing.
    tables.set (ravik::WavetableBank::captured, std::move (table));
    republishOscTables();
}

void RavikProcessor::republishOscTables()
{
    const juce::ScopedLock sl (bookkeepingLock);
    // No table index is negative, so -1 makes the comparison in syncOscTables fail and both tables
    // are sent again. That call takes the same lock a second time, which works because the lock is
    // re-entrant.
    lastTableA = -1;
    lastTableB = -1;
    syncOscTables();
}

void RavikProcessor::setSampleSet (std::shared_ptr<ravik::SampleSet> set)
{
    engine.setSampleSet (std::move (set));
}

void RavikProcessor::setSong (std::shared_ptr<ravik::Song> song)
{
    engine.publishSong (std::move (song));
}

bool RavikProcessor::publishCapturedSong()
{
    // A built song is handed over once; null means there is nothing new, and the current song
    // stays.
    auto song = captureEngine.takeBuiltSong();
    if (song == nullptr)
        return false;
    setSong (std::move (song));
    return true;
}

void RavikProcessor::renderSongToFile (int lane, const juce::File& target, RenderCallback onDone)
{
    ravik::SongRenderer::renderSongToFile (*this, lane, target, std::move (onDone));
}

juce::String RavikProcessor::fxOrderString() const
{
    return ravik::fxOrderToString (engine.effectOrder());
}

void RavikProcessor::setFxOrderString (const juce::String& text)
{
    engine.setEffectOrder (ravik::parseFxOrder (text));
}

void RavikProcessor::syncOscTables()
{
    const juce::ScopedLock sl (bookkeepingLock);
    const int a = truncatedRaw (engineParams.osc[0].table);
    const int b = truncatedRaw (engineParams.osc[1].table);

    if (a == lastTableA && b == lastTableB)
        return;

    lastTableA = a;
    lastTableB = b;
    // Sent while the lock is still held, so that the engine's tables and the recorded indexes
    // can't get out of step when two threads sync. A change to one oscillator sends both.
    engine.setOscTables (tables.get (a), tables.get (b));
}

//==============================================================================
juce::MemoryBlock RavikProcessor::writeAssetBundle (const std::shared_ptr<ravik::Wavetable>& table,
                                                    const std::shared_ptr<ravik::SampleSet>& sampleSet,
                                                    const std::shared_ptr<ravik::Song>& song)
{
    return ravik::assetBundle::write (table, sampleSet, song);
}

bool RavikProcessor::readAssetBundle (const juce::MemoryBlock& bytes,
                                      std::shared_ptr<ravik::Wavetable>& table,
                                      std::shared_ptr<ravik::SampleSet>& sampleSet,
                                      std::shared_ptr<ravik::Song>& song)
{
    return ravik::assetBundle::read (bytes.getData(), bytes.getSize(), table, sampleSet, song);
}

juce::File RavikProcessor::legacyCacheFolder()
{
    return ravik::legacyAssetCache::folder();
}

void RavikProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    fx::writeState (apvts, stateLock, destData, [this] (juce::ValueTree& state)
    {
        state.setProperty (fxOrderProperty, fxOrderString(), nullptr);

        const auto table = tables.get (ravik::WavetableBank::captured);
        const auto sampleSet = engine.sampleSetSnapshot();
        const auto song = engine.songSnapshot();

        // The property is removed when there is nothing to store, so a leftover bundle can't
        // return on the next load.
        if (ravik::assetBundle::hasContent (table, sampleSet, song))
            state.setProperty (assetDataProperty, writeAssetBundle (table, sampleSet, song), nullptr);
        else
            state.removeProperty (assetDataProperty, nullptr);

        // setStateInformation falls back to this id when a state has no bundle, so leaving it
        // would revive old cached assets in a project that now has none.
        state.removeProperty (assetIdProperty, nullptr);
    });
}

void RavikProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = fx::parseState (apvts, data, sizeInBytes);
    if (! tree.isValid())
        return;

    // The asset properties are read first and then stripped, which keeps the bundle's bytes out of
    // the live tree.
    const auto fxOrderText = tree.getProperty (fxOrderProperty, defaultFxOrderText).toString();
    const auto assetData = tree.getProperty (assetDataProperty);
    const auto assetId = tree.getProperty (assetIdProperty).toString();
    tree.removeProperty (assetDataProperty, nullptr);
    tree.removeProperty (assetIdProperty, nullptr);

    fx::installState (apvts, stateLock, tree);
    setFxOrderString (fxOrderText);

    // The assets the state refers to: its own bundle, or an older state's cache file.
    juce::MemoryBlock bundle;
    // Tells a state with no assets, which clears the sample set and song, from one whose assets
    // can't be read, which leaves them alone.
    bool refersToAssets = false;

    if (const auto* bytes = assetData.getBinaryData())
    {
        bundle = *bytes;
        refersToAssets = true;
    }
    else if (ravik::legacyAssetCache::isValidId (assetId))
    {
        bundle = ravik::legacyAssetCache::load (assetId, legacyCacheFolder());
        refersToAssets = true;
    }

    if (! refersToAssets)
    {
        // A state without assets: the project had no sample set or song.
        setSampleSet (nullptr);
        setSong (nullptr);
    }
    else
    {
        // Only a bundle that reads in full replaces anything; a bad one keeps what is loaded.
        std::shared_ptr<ravik::Wavetable> table;
        // Reading goes into locals, so a read that fails halfway touches nothing. On success all
        // three are installed, and one that is still null replaces its predecessor too.
        std::shared_ptr<ravik::SampleSet> sampleSet;
        std::shared_ptr<ravik::Song> song;

        if (readAssetBundle (bundle, table, sampleSet, song))
        {
            tables.set (ravik::WavetableBank::captured, std::move (table));
            setSampleSet (std::move (sampleSet));
            setSong (std::move (song));
        }
    }

    // Runs on every path after the parameters are installed: the table indexes may be new, or the
    // captured slot may hold another table under the same index.
    republishOscTables();
}
