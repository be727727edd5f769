// CaptureEngine's work on one stem at a time (transcribe, fit) and the refinement passes over
// the instrument list that follow a capture or a fit.

#include "BasicPitchTranscription.h"
#include "CaptureEngine.h"
#include "ChordNotes.h"
#include "DrumHits.h"
#include "DrumKit.h"
#include "HarmonicIntervals.h"
#include "OnnxRuntimeProbe.h"
#include "StemChoice.h"
#include "StemLevel.h"

#include <algorithm>
#include <cstdlib>

namespace ravik::capture
{

namespace
{
    /** How far apart two notes may start for one to count as the other's overtone. */
    constexpr double overtoneOnsetSeconds = 0.06;

    // The interval counts upward from `lower`, so swapping the arguments asks a different
    // question. One semitone either way is forgiven: for an interval of 12, a lower note of 60
    // matches 71, 72 and 73.
    bool nearHarmonicOf (int upper, int lower)
    {
        for (int h : harmonicIntervals)
            if (std::abs (upper - (lower + h)) <= 1)
                return true;
        return false;
    }

    // Note numbers a register may hold, both ends included. Neighbouring ranges overlap (54 to 60,
    // 88 to 94), and `centre` settles who keeps a note found in two registers. It need not be the
    // midpoint: 0 to 60 has 45.
    struct RegisterRange
    {
        int lowest, highest, centre;
    };

    bool registerRangeOf (const CaptureInstrument& instrument, RegisterRange& range)
    {
        if (instrument.isDrum)
            return false;
        if (instrument.name.containsIgnoreCase ("bass register"))
            range = { 0, 60, 45 };
        else if (instrument.name.containsIgnoreCase ("mid register"))
            range = { 54, 94, 74 };
        else if (instrument.name.containsIgnoreCase ("high register"))
            range = { 88, 127, 100 };
        else
            return false;
        return true;
    }

    void sortByStart (std::vector<SongNote>& list)
    {
        std::stable_sort (list.begin(), list.end(), [] (const SongNote& a, const SongNote& b) { return a.start < b.start; });
    }
} // namespace

// An empty list can mean that the model did not load; the load error is dropped, and
// transcribePitched then turns to its model-free method. The sink copies the progress once but
// reads the cancel flag live through its callback.
std::vector<SongNote> CaptureEngine::runBasicPitch (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    OnnxModel model;
    juce::String error;
    if (! model.load (models.modelPath ("basicpitch"), error))
        return {};

    NeuralSink sink;
    sink.progress = workProgress.load();
    sink.cancelled = [this] { return cancelRequested.load(); };
    return transcribeWithBasicPitch (model, audio, sampleRate, sink);
}

// Tries the methods in turn: the neural model when it is usable, the monophonic one when that gave
// nothing, then extra chord notes for sparse accompaniment. It works on the caller's stem and
// takes no engine lock itself.
std::vector<SongNote> CaptureEngine::transcribePitched (const CaptureStem& stem)
{
    std::vector<SongNote> found;

    if (OnnxRuntimeProbe() && models.isReady ("basicpitch"))
        found = runBasicPitch (stem.audio, stem.sampleRate);

    // A cancelled model run is not followed by the model-free one.
    if (cancelRequested.load())
        return {};

    if (found.empty())
        found = transcribeMonophonic (stem.audio, stem.sampleRate);

    const auto& name = stem.name;
    const bool accompaniment = name.containsIgnoreCase ("other") || name.containsIgnoreCase ("guitar")
                               || name.containsIgnoreCase ("piano") || name.containsIgnoreCase ("register");

    // Fewer than 8 notes count as sparse: 7 get the chord pass, 8 do not. The level test (0.001 is
    // -60 dB of full scale) keeps near silence from being read as chords. Names with "register"
    // qualify, so a bass register is included while a plain bass stem is not.
    if (accompaniment && stemRms (stem.audio) > 0.001f && found.size() < 8 && ! cancelRequested.load())
    {
        found = mergeChordNotes (std::move (found), findChordNotes (stem.audio, stem.sampleRate));
    }

    sortByStart (found);
    return found;
}

void CaptureEngine::transcribeStem (int stemIndex)
{
    // A deep copy taken under the lock lets the slow transcription run without it, even if `stems`
    // is replaced meanwhile.
    CaptureStem stem;
    {
        const juce::ScopedLock sl (lock);
        if (stemIndex < 0 || stemIndex >= (int) stems.size())
            return;
        const auto& source = stems[(size_t) stemIndex];
        stem.name = source.name;
        stem.audio.makeCopyOf (source.audio);
        stem.sampleRate = source.sampleRate;
        stem.neural = source.neural;
    }

    const bool drum = isDrumStemName (stem.name);
    float songLevel = 0.0f;
    {
        const juce::ScopedLock sl (lock);
        songLevel = stemRms (song.get());
    }

    auto found = drum ? detectDrumHits (stem, songLevel) : transcribePitched (stem);

    // Notes, selection and result change under one lock, so a reader that locks sees them match.
    // The result is reset because a fit made from earlier notes says nothing about these. fitJob
    // later uses `selectedStem` to decide whether to transcribe again.
    const juce::ScopedLock sl (lock);
    notes = found;
    selectedStem = stemIndex;
    result = CaptureResult();

    for (auto& instrument : instruments)
        if (instrument.stemIndex == stemIndex)
        {
            instrument.name = stem.name;
            instrument.isDrum = drum;
            instrument.notes = found;
            instrument.result = CaptureResult();
            break;
        }
}

// Fits whatever is in `notes`, so edits made since the transcription count. The caller must have
// made sure that those notes belong to `stemIndex`, as fitJob does through `selectedStem`. With no
// notes or a bad index, nothing changes.
void CaptureEngine::fitStem (int stemIndex)
{
    CaptureStem stem;
    std::vector<SongNote> stemNotes;
    {
        const juce::ScopedLock sl (lock);
        if (stemIndex < 0 || stemIndex >= (int) stems.size() || notes.empty())
            return;
        const auto& source = stems[(size_t) stemIndex];
        stem.name = source.name;
        stem.audio.makeCopyOf (source.audio);
        stem.sampleRate = source.sampleRate;
        stem.neural = source.neural;
        stemNotes = notes;
    }

    const bool drum = isDrumStemName (stem.name);
    auto fitted = drum ? buildDrumKit (stem, stemNotes) : fitInstrument (stem, stemNotes);

    {
        const juce::ScopedLock sl (lock);
        result = fitted;
        // Removes every instrument of the stem, including parts made by an earlier split, or a
        // second fit would leave old and new side by side. A failed fit adds nothing back; its
        // outcome stays in `result`.
        instruments.erase (std::remove_if (instruments.begin(), instruments.end(),
                                           [stemIndex] (const CaptureInstrument& i) { return i.stemIndex == stemIndex; }),
                           instruments.end());

        if (fitted.ok)
        {
            CaptureInstrument instrument;
            instrument.name = stem.name;
            instrument.stemIndex = stemIndex;
            instrument.isDrum = drum;
            instrument.notes = stemNotes;
            instrument.result = fitted;
            instruments.push_back (std::move (instrument));
        }
    }

    splitByRange();

    {
        const juce::ScopedLock sl (lock);
        // After a split, `result` still describes the whole instrument. Taking result and notes
        // from the first fitted part keeps the two matching. Drums are not split, so theirs stay
        // as set above.
        for (const auto& instrument : instruments)
            if (instrument.stemIndex == stemIndex && instrument.result.ok && ! instrument.isDrum)
            {
                result = instrument.result;
                notes = instrument.notes;
                break;
            }
    }

    updateFitScore();
}

void CaptureEngine::transcribeJob (int stemIndex)
{
    state.store (CaptureState::listening);
    transcribeStem (stemIndex);

    size_t count = 0;
    {
        const juce::ScopedLock sl (lock);
        count = notes.size();
    }

    state.store (CaptureState::done);
    setStatus (juce::String ((int) count) + " notes transcribed. FIT INSTRUMENT or edit in SONG.", 1.0f);
}

void CaptureEngine::fitJob (int stemIndex)
{
    state.store (CaptureState::fitting);
    setStatus ("Fitting instrument...", 0.3f);

    int selected = -1;
    {
        const juce::ScopedLock sl (lock);
        selected = selectedStem;
    }

    // Transcribing again would overwrite edited notes, so it happens just when the current ones
    // belong to another stem.
    if (selected != stemIndex)
    {
        setStatus ("Transcribing the selected stem before fitting...", 0.15f);
        transcribeStem (stemIndex);
    }

    bool haveNotes = false;
    {
        const juce::ScopedLock sl (lock);
        haveNotes = ! notes.empty();
    }

    if (! haveNotes)
    {
        state.store (CaptureState::failed);
        return setStatus ("No notes found in the selected stem.", 1.0f);
    }

    fitStem (stemIndex);

    juce::String message;
    {
        const juce::ScopedLock sl (lock);
        message = result.message;
    }
    state.store (CaptureState::done);
    setStatus (message, 1.0f);
}

// Works in three passes: mark notes outside their register, mark duplicates and overtones between
// pairs of registers, then rebuild the list without them. Marking instead of erasing keeps the
// indices valid in the pair loops. Other instruments keep their notes, but one with no notes at
// all is dropped.
void CaptureEngine::cleanRegisterHarmonics()
{
    const juce::ScopedLock sl (lock);

    const size_t count = instruments.size();
    std::vector<RegisterRange> ranges (count);
    std::vector<bool> isRegister (count, false);
    std::vector<std::vector<bool>> marked (count);

    for (size_t i = 0; i < count; ++i)
    {
        const auto& instrument = instruments[i];
        marked[i].assign (instrument.notes.size(), false);
        isRegister[i] = registerRangeOf (instrument, ranges[i]);

        if (isRegister[i])
            for (size_t k = 0; k < instrument.notes.size(); ++k)
            {
                const int note = instrument.notes[k].note;
                marked[i][k] = note < ranges[i].lowest || note > ranges[i].highest;
            }
    }

    for (size_t a = 0; a < count; ++a)
    {
        if (! isRegister[a])
            continue;

        for (size_t b = a + 1; b < count; ++b)
        {
            if (! isRegister[b])
                continue;

            const auto& na = instruments[a].notes;
            const auto& nb = instruments[b].notes;

            // A marked note cannot remove others, and the inner loop ends once `x` is marked. The
            // outcome therefore depends on the order of instruments and notes.
            for (size_t xi = 0; xi < na.size(); ++xi)
                for (size_t yi = 0; yi < nb.size() && ! marked[a][xi]; ++yi)
                {
                    if (marked[b][yi])
                        continue;

                    const auto& x = na[xi];
                    const auto& y = nb[yi];
                    // Overlap with 0.05 seconds of slack: a note from 1.0 to 1.5 still meets one
                    // starting at 1.54, but not one starting at 1.56.
                    if (! (x.start + x.length + 0.05 > y.start && x.start < y.start + y.length + 0.05))
                        continue;

                    if (std::abs (x.note - y.note) <= 1)
                    {
                        // The same pitch in two registers stays where it lies nearer the centre.
                        // For a 57 in bass and mid the distances are 12 (from 45) and 17 (from
                        // 74), so the mid copy goes. On a tie, `b` loses its copy.
                        if (std::abs (ranges[b].centre - y.note) < std::abs (ranges[a].centre - x.note))
                            marked[a][xi] = true;
                        else
                            marked[b][yi] = true;
                    }
                    // An overtone that leaked into another register's stem starts with its
                    // fundamental; a note that starts on its own while the other sounds was
                    // played (a piano's line over its own held low notes), and stays.
                    else if (std::abs (x.start - y.start) > overtoneOnsetSeconds)
                    {
                        continue;
                    }
                    else if (nearHarmonicOf (y.note, x.note))
                    {
                        marked[b][yi] = true;
                    }
                    else if (nearHarmonicOf (x.note, y.note))
                    {
                        marked[a][xi] = true;
                    }
                }
        }
    }

    std::vector<CaptureInstrument> kept;
    for (size_t i = 0; i < count; ++i)
    {
        auto& instrument = instruments[i];
        std::vector<SongNote> remaining;
        for (size_t k = 0; k < instrument.notes.size(); ++k)
            if (! marked[i][k])
                remaining.push_back (instrument.notes[k]);

        if (remaining.empty())
            continue;

        // Just the notes change here; the fit result stays the one made from the fuller list.
        instrument.notes = std::move (remaining);
        kept.push_back (std::move (instrument));
    }

    instruments = std::move (kept);
}

// Replaces a wide pitched instrument by one per pitch range, each fitted anew to the same stem
// audio. It works on a copy of the list and swaps the rebuilt one in at the end, so the lock is
// free during the fits. Eight notes at 64 give one part, and the instrument stays whole; four at
// 48 and four at 64 can give two.
void CaptureEngine::splitByRange()
{
    struct PitchRange
    {
        const char* name;
        int lowest, highest;
    };
    static constexpr PitchRange ranges[] = { { "Low", 36, 59 }, { "Mid", 60, 71 }, { "High", 72, 108 } };

    std::vector<CaptureInstrument> copied;
    {
        const juce::ScopedLock sl (lock);
        copied = instruments;
    }

    std::vector<CaptureInstrument> rebuilt;

    for (auto& instrument : copied)
    {
        const auto& name = instrument.name;
        const bool splittable = name.containsIgnoreCase ("other") || name.containsIgnoreCase ("mid register")
                                || name.containsIgnoreCase ("high register");

        CaptureStem stem;
        bool haveStem = false;

        // Audio is copied just for instruments that will be fitted. Failing this test or the index
        // check leaves `haveStem` false, and the instrument passes on whole.
        if (! instrument.isDrum && splittable && instrument.notes.size() >= 8 && ! cancelRequested.load())
        {
            const juce::ScopedLock sl (lock);
            if (instrument.stemIndex >= 0 && instrument.stemIndex < (int) stems.size())
            {
                const auto& source = stems[(size_t) instrument.stemIndex];
                stem.name = source.name;
                stem.audio.makeCopyOf (source.audio);
                stem.sampleRate = source.sampleRate;
                stem.neural = source.neural;
                haveStem = true;
            }
        }

        if (! haveStem)
        {
            rebuilt.push_back (std::move (instrument));
            continue;
        }

        const auto base = shortStemName (name).trim();
        std::vector<CaptureInstrument> parts;

        for (const auto& range : ranges)
        {
            if (cancelRequested.load())
                break;

            std::vector<SongNote> inRange;
            for (const auto& n : instrument.notes)
                if (n.note >= range.lowest && n.note <= range.highest)
                    inRange.push_back (n);

            if (inRange.size() <= 3)
                continue;

            auto fitted = fitInstrument (stem, inRange);
            if (! fitted.ok)
                continue;

            CaptureInstrument part;
            part.name = base + " / " + range.name;
            part.stemIndex = instrument.stemIndex;
            part.isDrum = false;
            part.notes = std::move (inRange);
            fitted.message = part.name + " - " + fitted.message;
            part.result = std::move (fitted);
            parts.push_back (std::move (part));
        }

        // A single part would cover a portion of the notes, so with fewer than two, after failed
        // fits or a cancel, the whole instrument returns. It is still intact, as the loop above
        // only copied from it.
        if (parts.size() >= 2)
            for (auto& part : parts)
                rebuilt.push_back (std::move (part));
        else
            rebuilt.push_back (std::move (instrument));
    }

    const juce::ScopedLock sl (lock);
    instruments = std::move (rebuilt);
}

} // namespace ravik::capture
