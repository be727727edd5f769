/*
 * Checks how applying a preset changes a processor's parameters and what the host is told about
 * it, and that capturing the current sound is the reverse step. Tests set parameters in real
 * units, apply a preset and read the values back; some attach a recorder that counts notifications
 * per parameter index. Parameters fall into two groups: preset parameters, which are set or
 * returned to default, and excluded switches, which keep their value.
 */
#include "PresetTestSupport.h"

#include <map>

using presettest::TestProcessor;

namespace
{
/** Records what the host would hear: value changes and gestures per parameter index. */
struct HostRecorder : juce::AudioProcessorListener
{
    // The recorder registers itself for its whole lifetime, so it must be destroyed before the
    // processor. The tests ensure this by declaring it after the processor.
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    int totalChanges() const
    {
        int n = 0;
        for (auto& [index, count] : changes)
            n += count;
        return n;
    }

    juce::AudioProcessor& processor;
    // Looking up an index with [] adds a zero entry. That does not affect totalChanges(), but a
    // map can only be expected to be empty if it was cleared after such lookups.
    std::map<int, int> changes, begins, ends;
};

int indexOf (TestProcessor& p, const juce::String& id) { return p.parameter (id).getParameterIndex(); }

/** Every parameter away from its default, excluded switches included. */
void moveEverythingAway (TestProcessor& p)
{
    p.setValue ("cutoff", 5000.0f);
    p.setValue ("mix", 80.0f);
    p.setValue ("mode", 3.0f);
    p.setValue ("voices", 7.0f);
    // "bypass" and "Bypass" are two different parameters; only the lower-case one is excluded from
    // presets.
    for (auto* id : { "bypass", "hq", "simple", "sync", "Bypass" })
        p.setValue (id, 1.0f);
}
} // namespace

TEST (ApplyPreset, NamedValuesAreSetOthersReturnToDefaultExcludedKeepTheirs)
{
    TestProcessor p;
    moveEverythingAway (p);

    applyPreset (p.apvts, Preset { "Bright", "Lead", true, { { "cutoff", 12000 } } });

    EXPECT_NEAR (p.valueOf ("cutoff"), 12000.0f, 0.5f);
    // These three are not named in the preset, so they return to their defaults: 50, choice 0 and
    // 4 voices.
    EXPECT_FLOAT_EQ (p.valueOf ("mix"), 50.0f);
    EXPECT_FLOAT_EQ (p.valueOf ("mode"), 0.0f);
    EXPECT_FLOAT_EQ (p.valueOf ("voices"), 4.0f);

    for (auto* id : { "bypass", "hq", "simple", "sync" })
        EXPECT_FLOAT_EQ (p.valueOf (id), 1.0f) << id << " is excluded and keeps its value";

    EXPECT_FLOAT_EQ (p.valueOf ("Bypass"), 0.0f) << "exclusion is case-sensitive";
}

TEST (ApplyPreset, ValuesAreSnappedAndClampedToTheParameterRange)
{
    // Values are in real units and end on a legal step: 33.33 snaps to 33.3 and 5.4 voices to 5. A
    // choice index past the end, such as 9, becomes the last choice, 3.
    const struct { const char* id; float value; float expected; } cases[] = {
        { "mix", 150.0f, 100.0f },   // above the range
        { "mix", -3.0f, 0.0f },      // below it
        { "mix", 33.33f, 33.3f },    // between steps of 0.1
        { "mode", 2, 2.0f },         // choice index 2 is the third choice
        { "mode", 9, 3.0f },
        { "voices", 5.4f, 5.0f },
        { "cutoff", 5.0f, 20.0f },
    };

    for (auto& c : cases)
    {
        // A fresh processor per case keeps one case's result from hiding a failure in the next.
        TestProcessor p;
        applyPreset (p.apvts, Preset { "x", "y", true, { { c.id, c.value } } });
        EXPECT_NEAR (p.valueOf (c.id), c.expected, 1.0e-3f) << c.id << " = " << c.value;
    }
}

TEST (ApplyPreset, EachChangeIsOneGestureAndASecondApplySendsNothing)
{
    TestProcessor p;
    moveEverythingAway (p);
    const Preset preset { "x", "y", true, { { "mix", 10 }, { "mode", 1 } } };

    // Attached only after the parameters were moved, so those changes are not counted.
    HostRecorder host (p);
    applyPreset (p.apvts, preset);

    // cutoff, voices and "Bypass" return to default, mix and mode take the preset's.
    for (auto* id : { "cutoff", "mix", "mode", "voices", "Bypass" })
    {
        const auto index = indexOf (p, id);
        EXPECT_EQ (host.changes[index], 1) << id;
        EXPECT_EQ (host.begins[index], 1) << id;
        EXPECT_EQ (host.ends[index], 1) << id;
    }
    // The total shows that no other parameter sent anything, the excluded switches included.
    EXPECT_EQ (host.totalChanges(), 5);

    host.changes.clear();
    // The lookups above left entries in this map, so it has to be cleared before it can show that
    // no new gesture began.
    host.begins.clear();
    applyPreset (p.apvts, preset);
    EXPECT_EQ (host.totalChanges(), 0);
    EXPECT_TRUE (host.begins.empty());
}

TEST (ApplyPreset, IgnoresSyncAndUnknownIdsAndUsesTheFirstOfRepeatedIds)
{
    TestProcessor p;
    HostRecorder host (p);

    applyPreset (p.apvts, Preset { "x", "y", true, { { "sync", 1 }, { "noSuchId", 3 }, { "mix", 20 }, { "mix", 90 } } });

    EXPECT_FLOAT_EQ (p.valueOf ("sync"), 0.0f);
    EXPECT_FLOAT_EQ (p.valueOf ("mix"), 20.0f);
    // Only "mix" is reported, and once: the repeated id is not applied and then overwritten, and
    // parameters already at their default send nothing.
    EXPECT_EQ (host.totalChanges(), 1);
}

TEST (ApplyPreset, EmptyPresetReturnsEveryPresetParameterToDefault)
{
    TestProcessor p;
    moveEverythingAway (p);

    applyPreset (p.apvts, Preset {});

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        // getValue() is normalised to 0..1, so a switch that was moved away and then left alone
        // reads 1.0.
        if (isPresetParameter (ranged->getParameterID()))
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
        else
            EXPECT_FLOAT_EQ (ranged->getValue(), 1.0f) << ranged->getParameterID();
    }
}

TEST (CaptureCurrentSound, NamesEveryPresetParameterInOrderInRealUnits)
{
    TestProcessor p;
    p.setValue ("mix", 33.3f);
    p.setValue ("mode", 2.0f);
    // Moved away from its default to show that an excluded switch is left out of the capture
    // whatever its value.
    p.setValue ("bypass", 1.0f);

    const auto values = captureCurrentSound (p.apvts);

    const struct { const char* id; float value; } expected[] = {
        { "cutoff", 1000.0f }, { "mix", 33.3f }, { "mode", 2.0f }, { "voices", 4.0f }, { "Bypass", 0.0f },
    };
    // The loop indexes `expected` by the captured count, so a size mismatch has to stop the test
    // here.
    ASSERT_EQ (values.size(), std::size (expected));
    for (size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_EQ (values[i].id, expected[i].id);
        EXPECT_NEAR (values[i].value, expected[i].value, 1.0e-3f) << expected[i].id;
    }

    // Applying what was captured changes nothing.
    HostRecorder host (p);
    // The captured values must survive the way back through snapping and conversion exactly enough
    // to count as unchanged, or the host would see edits the user never made.
    applyPreset (p.apvts, Preset { "c", "c", false, values });
    EXPECT_EQ (host.totalChanges(), 0);
}
