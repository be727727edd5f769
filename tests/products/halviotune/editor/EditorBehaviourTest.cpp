/*
 * Opens the plugin editor through a shared fixture and checks that widgets, display texts and
 * parameters stay in step. Tests set parameters, call the editor's handlers directly and read back
 * what it shows or writes. Where the display follows a parameter set from outside, they call
 * timerCallback by hand, so nothing depends on a running message loop. Key detection also needs
 * audio: the processor must be prepared and fed a melody before the editor is asked for the key.
 */
#include "EditorFixture.h"
#include "HalvioTuneTestSupport.h"
#include "KitPixels.h"
#include "VoiceSignals.h"

#include <map>

namespace
{
    // Two of these maps are equal only if no parameter moved, which lets a test show that an
    // action changed nothing. The values are normalised.
    std::map<juce::String, float> allValues (juce::AudioProcessor& p)
    {
        std::map<juce::String, float> values;
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    /** Plays a sung melody through the processor in blocks of 512. */
    void render (HalvioTuneLiteProcessor& p, const std::vector<int>& notes, double rate)
    {
        std::vector<float> melody;
        for (int note : notes)
        {
            const auto tone = voice_signals::sungTone (rate, 0.25, voice_signals::midiToHz (note), 0.0, (unsigned) note);
            melody.insert (melody.end(), tone.begin(), tone.end());
        }

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        // Plays whole blocks only and drops a shorter tail. Adding 512 to start, and not
        // subtracting it from the unsigned size, keeps a melody shorter than one block from
        // wrapping round to a huge limit.
        for (size_t start = 0; start + 512 <= melody.size(); start += 512)
        {
            // Both channels are filled again for each block, because processBlock has overwritten
            // them. The caller must have prepared the processor before.
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, melody.data() + start, 512);
            p.processBlock (block, midi);
        }
    }
}

using EditorBehaviour = EditorFixture;

TEST_F (EditorBehaviour, VisibilityFollowsViewGraphScaleAndLive)
{
    // Expected visibility as a function of three flags. Live is not among them, yet the loop below
    // opens the editor with it on and off, so a widget that followed live would fail.
    struct Rule
    {
        const char* what;
        // Looks the component up in whichever editor is passed in, so the table can be built
        // before one is open.
        std::function<juce::Component& (HalvioTuneLiteEditor&)> widget;
        std::function<bool (bool simple, bool graph, bool custom)> visible;
    };
    const auto always = [] (bool, bool, bool) { return true; };
    const auto proOnly = [] (bool simple, bool, bool) { return ! simple; };
    const auto simpleOnly = [] (bool simple, bool, bool) { return simple; };

    // The explicit juce::Component& return type is needed: without it each lambda would deduce a
    // return by value, and components cannot be copied.
    const std::vector<Rule> rules {
        { "heroDial", [] (auto& e) -> juce::Component& { return e.getHeroDial(); }, simpleOnly },
        { "knob 0", [] (auto& e) -> juce::Component& { return e.getKnob (0); }, [] (bool s, bool g, bool) { return ! s && ! g; } },
        { "knob 10", [] (auto& e) -> juce::Component& { return e.getKnob (10); }, [] (bool s, bool g, bool) { return ! s && ! g; } },
        { "tubeBank", [] (auto& e) -> juce::Component& { return e.getTubeBank(); }, [] (bool s, bool g, bool) { return ! s && ! g; } },
        { "pitchGraph", [] (auto& e) -> juce::Component& { return e.getPitchGraph(); }, [] (bool s, bool g, bool) { return s || g; } },
        { "graphButton", [] (auto& e) -> juce::Component& { return e.getGraphButton(); }, proOnly },
        { "midiButton", [] (auto& e) -> juce::Component& { return e.getMidiButton(); }, proOnly },
        { "noirButton", [] (auto& e) -> juce::Component& { return e.getNoirButton(); }, proOnly },
        { "drySpectrum", [] (auto& e) -> juce::Component& { return e.getDrySpectrum(); }, simpleOnly },
        { "tunedSpectrum", [] (auto& e) -> juce::Component& { return e.getTunedSpectrum(); }, simpleOnly },
        { "keyLabel", [] (auto& e) -> juce::Component& { return e.getKeyLabel(); }, proOnly },
        { "keyBox", [] (auto& e) -> juce::Component& { return e.getKeyBox(); }, proOnly },
        { "scaleLabel", [] (auto& e) -> juce::Component& { return e.getScaleLabel(); }, proOnly },
        { "scaleBox", [] (auto& e) -> juce::Component& { return e.getScaleBox(); }, proOnly },
        { "presetBrowser", [] (auto& e) -> juce::Component& { return e.getPresetBrowser(); }, always },
        { "preset search", [] (auto& e) -> juce::Component& { return e.getPresetBrowser().searchBox; }, proOnly },
        { "abControls", [] (auto& e) -> juce::Component& { return e.getAbControls(); }, always },
        { "MATCH", [] (auto& e) -> juce::Component& { return e.getAbControls().matchButton; }, proOnly },
        { "HQ", [] (auto& e) -> juce::Component& { return e.getAbControls().hqButton; }, proOnly },
        { "snapButton", [] (auto& e) -> juce::Component& { return e.getSnapButton(); }, [] (bool s, bool g, bool) { return ! s && g; } },
        { "liveButton", [] (auto& e) -> juce::Component& { return e.getLiveButton(); }, always },
        { "inputMeter", [] (auto& e) -> juce::Component& { return e.getInputMeter(); }, proOnly },
        { "outputMeter", [] (auto& e) -> juce::Component& { return e.getOutputMeter(); }, proOnly },
        { "vuMeter", [] (auto& e) -> juce::Component& { return e.getVuMeter(); }, proOnly },
        { "tunerReadout", [] (auto& e) -> juce::Component& { return e.getTunerReadout(); }, always },
        { "note toggle", [] (auto& e) -> juce::Component& { return e.getNoteToggle (5); }, [] (bool, bool, bool c) { return c; } },
        { "taglineLabel", [] (auto& e) -> juce::Component& { return e.getTaglineLabel(); }, [] (bool s, bool, bool c) { return ! s && ! c; } },
    };

    // Each of the four low bits is one flag, so 0 to 15 covers every combination. Mask 5 is simple
    // plus custom, with graph and live off.
    for (int mask = 0; mask < 16; ++mask)
    {
        const bool simple = mask & 1, graph = mask & 2, custom = mask & 4, live = mask & 8;
        // Scale index 3 is the custom scale; 2 is minor and stands for the others.
        auto& e = open (simple, graph, live, custom ? 3 : 2);

        for (const auto& rule : rules)
            EXPECT_EQ (rule.widget (e).isVisible(), rule.visible (simple, graph, custom))
                << rule.what << " simple " << simple << " graph " << graph << " custom " << custom << " live " << live;
    }
}

TEST_F (EditorBehaviour, ScaleBoxShowsAndHidesTheNoteTogglesAtOnce)
{
    auto& e = open (false, false, false, 1);
    // The synchronous notification runs the box's handler before returning, so the toggles can be
    // checked with no timer tick in between.
    e.getScaleBox().setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_TRUE (e.getNoteToggle (0).isVisible());
    EXPECT_FALSE (e.getTaglineLabel().isVisible());
    EXPECT_EQ (e.getNoteToggle (0).getBounds(), juce::Rectangle<int> (517, 495, 19, 26));
    EXPECT_FLOAT_EQ (value ("scale"), 3.0f) << "the box writes the parameter";

    // Going back to index 0 must undo both changes, as the toggles and the tagline are never shown
    // together.
    e.getScaleBox().setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_FALSE (e.getNoteToggle (0).isVisible());
    EXPECT_TRUE (e.getTaglineLabel().isVisible());
}

TEST_F (EditorBehaviour, StatusLineNamesTheClassAndCutsSnapInTheSimpleView)
{
    struct Case { float correct, rspeed, humanize; int snap; bool simple; const char* expected; };
    // The percentage follows rspeed and not correct: 39 and 90 read LIGHT 90%. A humanize of 25
    // turns the first case from HARD to MELODIC, and 59.9 shows as 59, so the number is cut and
    // not rounded.
    const Case cases[] {
        { 90, 100, 0, 10, false, "HARD 100% / 0ms / SNAP +10ms" },
        { 90, 100, 0, 10, true, "HARD 100% / 0ms" },
        { 90, 100, 25, -10, false, "MELODIC 100% / 0ms / SNAP -10ms" },
        { 60, 60, 0, 0, false, "MELODIC 60% / 0ms / SNAP 0ms" },
        { 39, 90, 0, 20, false, "LIGHT 90% / 0ms / SNAP +20ms" },
        { 50, 59.9f, 0, 0, true, "RETUNE 59% / 0ms" },
    };

    for (const auto& c : cases)
    {
        auto& e = open (c.simple);
        set ("correct", c.correct);
        set ("rspeed", c.rspeed);
        set ("humanize", c.humanize);
        set ("snapOff", (float) c.snap);
        // The parameters were set behind the editor's back, so one tick is needed to rebuild the
        // line.
        e.timerCallback();
        EXPECT_EQ (e.getHeroDial().getReceipt(), juce::String (c.expected));
    }
}

TEST_F (EditorBehaviour, LatencyIsRoundedMillisecondsAt48kHzWithoutARate)
{
    // 144 samples at 48 kHz are 3 ms. A rate of 0 falls back to 48 kHz, so 96 samples give 2 ms,
    // against 1 ms at a true 96 kHz.
    EXPECT_EQ (HalvioTuneLiteEditor::latencyMs (144, 48000.0), 3);
    EXPECT_EQ (HalvioTuneLiteEditor::latencyMs (96, 0.0), 2);
    EXPECT_EQ (HalvioTuneLiteEditor::latencyMs (96, 96000.0), 1);
    EXPECT_EQ (HalvioTuneLiteEditor::latencyMs (0, 44100.0), 0);

    // The LIVE line with the processor's own reported latency.
    set ("live", 1.0f);
    processor->prepareToPlay (48000.0, 512);
    auto& e = open (true, false, true);
    e.timerCallback();
    // The expected text is built from the reported latency and not from a fixed number, so the
    // check still holds if the chain's latency changes.
    const int ms = HalvioTuneLiteEditor::latencyMs (processor->getReportedLatency(), 48000.0);
    EXPECT_EQ (e.getLiveButton().getDisplayText(), juce::String (ms) + " ms LATENCY");

    set ("live", 0.0f);
    e.timerCallback();
    EXPECT_EQ (e.getLiveButton().getDisplayText(), "OFF");
    // Switching the view rewrites the text at once, without a tick. The same live-off state reads
    // OFF in the simple view and LOW LAT in the other.
    e.getModeToggle().setSimple (false);
    EXPECT_EQ (e.getLiveButton().getDisplayText(), "LOW LAT");
}

TEST_F (EditorBehaviour, KeyLabelNamesKeyAndScale)
{
    struct Case { float key, scale; const char* text; };
    auto& e = open (false);
    // Keys count semitones up from C, so 4 is E and 10 is A#. Scale 0 shows plain KEY whatever the
    // key is, as the second case has it with key 4.
    for (const auto& c : { Case { 4, 2, "E MIN" }, Case { 4, 0, "KEY" }, Case { 0, 1, "C MAJ" }, Case { 10, 3, "A# CUSTOM" }, Case { 11, 2, "B MIN" } })
    {
        set ("key", c.key);
        set ("scale", c.scale);
        e.timerCallback();
        EXPECT_EQ (e.getAutoButton().getDisplayText(), juce::String (c.text)) << c.key << " " << c.scale;
    }
}

TEST_F (EditorBehaviour, SnapCyclesThroughItsListAndWraps)
{
    struct Case { float from, to; const char* text; };
    auto& e = open (false, true);
    // The parameter keeps to steps of 10, so an off-list value only reaches the cycle directly.
    EXPECT_EQ (HalvioTuneLiteEditor::nextSnapOffset (5), 10);
    // An off-list value does not move to its nearest neighbour: -7 goes to 10, just as 5 does.
    EXPECT_EQ (HalvioTuneLiteEditor::nextSnapOffset (-7), 10);
    EXPECT_EQ (HalvioTuneLiteEditor::nextSnapOffset (20), -20);

    // The cases walk the whole ring, from 20 round to -20 and then up in tens to 20 again.
    for (const auto& c : { Case { 20, -20, "-20ms" }, Case { -20, -10, "-10ms" }, Case { -10, 0, "0ms" }, Case { 0, 10, "+10ms" }, Case { 10, 20, "+20ms" } })
    {
        set ("snapOff", c.from);
        // The cycle updates the button text itself, so no timer tick comes before the check below.
        e.cycleSnapOffset();
        EXPECT_FLOAT_EQ (value ("snapOff"), c.to) << "from " << c.from;
        EXPECT_EQ (e.getSnapButton().getDisplayText(), juce::String (c.text));
    }
}

TEST_F (EditorBehaviour, HardSetsItsNineValuesAndFlashes)
{
    auto& e = open (true);
    // Moved to a known value first, so that the check further down can tell whether HARD touched
    // it.
    set ("feel", 33.0f);
    // Calls the handler directly, with a position inside the button, in place of a real click.
    e.getHardButton().mouseUp (nuitest::mouseEventAt (e.getHardButton(), { 10.0f, 10.0f }));

    const std::pair<const char*, float> expected[] { { "correct", 90 }, { "rspeed", 100 }, { "humanize", 0 }, { "flavor", 70 },
                                                     { "robot", 20 }, { "double", 40 }, { "width", 45 }, { "smooth", 25 }, { "mix", 100 } };
    // The values pass through the 0..1 range and back, so they are compared with a small
    // tolerance.
    for (const auto& [id, v] : expected)
        EXPECT_NEAR (value (id), v, 1e-3f) << id;
    EXPECT_NEAR (value ("feel"), 33.0f, 1e-3f) << "left alone";
    EXPECT_EQ (e.getHardButton().getDisplayText(), "HARD TUNE / ON");
    EXPECT_TRUE (e.getHardButton().isFlashing());
    // With correct at 90, rspeed at 100 and humanize at 0, the status line must read HARD, and it
    // does so without a tick.
    EXPECT_TRUE (e.getHeroDial().getReceipt().startsWith ("HARD "));
}

TEST_F (EditorBehaviour, AutoWithoutMaterialOnlyFlashes)
{
    auto& e = open (false);
    // Nothing has been played, so there is no pitch material to find a key in.
    const auto before = allValues (*processor);
    e.autoDetectKey();
    EXPECT_EQ (allValues (*processor), before);
    EXPECT_EQ (e.getAutoButton().getDisplayText(), "PLAY VOCAL FIRST");
}

TEST_F (EditorBehaviour, AutoAfterACMajorScaleSetsTheKeyAndTheCorrection)
{
    // Key and scale start on values other than the expected ones, so the test cannot pass on
    // settings nobody changed.
    set ("scale", 0.0f);
    set ("key", 7.0f);
    processor->prepareToPlay (48000.0, 512);
    // One octave of C major up and down, starting and ending on C, with no note from outside the
    // scale.
    render (*processor, { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60 }, 48000.0);

    // The editor is opened only after the melody has run, so the detection has to draw on what the
    // processor gathered without it.
    auto& e = open (false, false, false, 0);
    e.autoDetectKey();
    EXPECT_FLOAT_EQ (value ("key"), 0.0f);
    EXPECT_FLOAT_EQ (value ("scale"), 1.0f);
    EXPECT_NEAR (value ("correct"), 70.0f, 1e-3f);
    EXPECT_NEAR (value ("rspeed"), 80.0f, 1e-3f);
    EXPECT_EQ (e.getAutoButton().getDisplayText(), "C MAJOR / CORRECT 70%");
    // The boxes must show the detected key and scale right after the call, as no tick is run here.
    EXPECT_EQ (e.getKeyBox().getSelectedItemIndex(), 0);
    EXPECT_EQ (e.getScaleBox().getSelectedItemIndex(), 1);
}

TEST_F (EditorBehaviour, KeyBTogglesBypassAndRaisesTheVeil)
{
    auto& e = open (true);
    // Returning false leaves the key unhandled, so others, such as a host that uses space for its
    // transport, can still get it.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FLOAT_EQ (value ("bypass"), 0.0f);

    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('b')));
    EXPECT_FLOAT_EQ (value ("bypass"), 1.0f);
    auto& veil = e.getBypassVeil();
    // The veil hears of the change through an async update. Running that by hand, followed by
    // fadeSteps timer ticks, takes the fade to its end without waiting.
    veil.handleAsyncUpdate();
    for (int i = 0; i < nui::BypassVeil::fadeSteps; ++i)
        veil.timerCallback();
    EXPECT_TRUE (veil.isVisible());
    EXPECT_GT (veil.getOpacity(), 0.9f);

    // The capital letter counts as the same key, and a second press switches bypass off again.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('B')));
    EXPECT_FLOAT_EQ (value ("bypass"), 0.0f);
}
