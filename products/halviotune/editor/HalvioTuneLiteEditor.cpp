/*
 * Builds the plug-in window, lays it out in a simple or a pro view and keeps its texts in step
 * with the parameters. The constructor creates the widgets and ties most of them to the parameter
 * tree; from then on a timer polls the tree for the status, latency and key texts. A change of
 * view runs updateVisibility first and resized second, because the layout asks which buttons are
 * visible. resized also stores the panel rectangles that paint uses to decide whether its cached
 * backdrop is still valid.
 */
#include "HalvioTuneLiteEditor.h"

#include "BypassKey.h"
#include "HalvioTuneFactoryPresets.h"
#include "HalvioTuneLiteProcessor.h"
#include "HeroArt.h"
#include "NoteNames.h"
#include "NeonPainters.h"
#include "PanelPainters.h"
#include "ProductLogo.h"

#include <cmath>

namespace
{
    const juce::Colour accent { 0xffe6192e };
    const juce::Colour secondary { 0xffff5560 };
    const juce::Colour deep { 0xff8f1020 };
    const juce::Colour ink { 0xff0a0418 };
    const juce::Colour muted { 0xff8a8aa6 };
    const juce::Colour dim { 0xff5b5b74 };
    const juce::Colour buttonFace { 0xff0d0d14 };

    juce::StringArray keyNames()
    {
        juce::StringArray names;
        for (int n = 0; n < 12; ++n)
            names.add (htune::pitchClassName (n));
        return names;
    }

    // Divides each channel's distance from 255 by the factor and keeps alpha. The accent's green
    // of 25 with 1.3 becomes 255 - 230 / 1.3, about 78. The factor must be at least 1, or a dark
    // channel would leave the 0 to 255 range.
    juce::Colour towardWhite (juce::Colour c, float factor)
    {
        const auto channel = [factor] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / factor); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    struct KnobSpec
    {
        const char* id;
        const char* caption;
    };

    // The order here is the order on screen from left to right. The same index selects a knob, its
    // colour and its tube.
    constexpr KnobSpec knobSpecs[HalvioTuneLiteEditor::numKnobs] {
        { "correct", "CORRECT" }, { "rspeed", "RETUNE" }, { "humanize", "HUMANIZE" }, { "flavor", "TUNE FLAVOR" },
        { "formant", "FORMANT" }, { "robot", "ROBOT" }, { "double", "DOUBLE" }, { "width", "WIDTH" },
        { "smooth", "SMOOTH" }, { "feel", "FEEL" }, { "mix", "MIX" }
    };
}

//==============================================================================
HalvioTuneLiteEditor::HalvioTuneLiteEditor (HalvioTuneLiteProcessor& p)
    : nui::FittedEditor (p),
      processor (p),
      state (p.getValueTreeState()),
      lookAndFeel (accent, secondary),
      tooltipWindow (this),
      inputMeter (accent, "IN"),
      outputMeter (secondary, "OUT")
{
    setLookAndFeel (&lookAndFeel);
    logoImage = nui::productLogo();

    auto& engine = processor.getEngine();
    // The meter callbacks hold a reference to the engine, which is reached through the processor;
    // JUCE destroys an editor before its processor, so the reference outlasts the widgets.
    inputMeter.setSource ([&engine] { return engine.getInputPeak(); });
    outputMeter.setSource ([&engine] { return engine.getOutputPeak(); });
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    presetBrowser = std::make_unique<nui::PresetBrowser> (state, "HalvioTune", secondary, htune::makeFactoryPresets(),
                                                          &processor.getStateLock());
    presetBrowser->onPresetChanged = [this]
    {
        // A loaded preset moves the parameters behind the dial, so its targets are taken afresh.
        // The dial is created further down, hence the null check.
        if (heroDial != nullptr)
            heroDial->rebaseTargets();
    };
    addAndMakeVisible (*presetBrowser);

    std::vector<juce::Colour> knobColours;
    for (int i = 0; i < numKnobs; ++i)
    {
        // The eleven knobs run from pure accent at index 0 to pure secondary at index 10, with an
        // even mix at 5. A different knob count needs a different divisor.
        const auto colour = accent.interpolatedWith (secondary, (float) i / 10.0f);
        knobColours.push_back (colour);
        knobs[(size_t) i] = std::make_unique<nui::NeonKnob> (state, knobSpecs[i].id, knobSpecs[i].caption, colour);
        addAndMakeVisible (*knobs[(size_t) i]);
    }

    tubeBank.setColours (knobColours);
    tubeBank.levels.assign ((size_t) numKnobs, 0.95f);
    tubeBank.targets.assign ((size_t) numKnobs, 0.95f);
    tubeBank.style = nui::TubeBank::glassBulbs;
    tubeBank.repaint();
    addAndMakeVisible (tubeBank);

    taglineLabel.setText (tagline, juce::dontSendNotification);
    taglineLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    taglineLabel.setColour (juce::Label::textColourId, muted);
    taglineLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (taglineLabel);

    abControls = std::make_unique<nui::AbControls> (state, "bypass", "match", accent);
    abControls->addMonitorSelector (state, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
    abControls->addHqToggle (state, "hq");
    abControls->readout.setSources ([&engine] { return engine.getLoudnessMeter().shortTermLufs.load (std::memory_order_relaxed); },
                                    [&engine] { return engine.getTruePeakMeter().truePeakDb.load (std::memory_order_relaxed); },
                                    [&engine] { return engine.getCorrelationMeter().correlation.load (std::memory_order_relaxed); });
    addAndMakeVisible (*abControls);

    styleCaptionLabel (keyLabel, "KEY", accent);
    styleCaptionLabel (scaleLabel, "SCALE", accent);
    addAndMakeVisible (keyLabel);
    addAndMakeVisible (scaleLabel);

    const auto boxText = towardWhite (accent, 1.3f);
    // Item ids start at 1 because JUCE reserves 0 for no selection. The list must be filled before
    // the attachment is made, since the attachment selects the current parameter's item at once
    // and maps items to choices by position.
    keyBox.addItemList (keyNames(), 1);
    keyBox.setColour (juce::ComboBox::textColourId, boxText);
    keyBox.setTooltip ("Musical key the pitch corrector snaps to.");
    addAndMakeVisible (keyBox);
    keyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "key", keyBox);

    scaleBox.addItemList ({ "Chromatic", "Major", "Minor", "Custom" }, 1);
    scaleBox.setColour (juce::ComboBox::textColourId, boxText);
    scaleBox.setTooltip ("Scale the pitch corrector snaps notes to. Custom unlocks per-note toggles.");
    addAndMakeVisible (scaleBox);
    scaleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "scale", scaleBox);
    // Assigned only after the attachment has selected the stored scale: the handler walks the note
    // toggles, which do not exist yet at that moment. Showing or hiding them changes the space
    // left in the bottom bar, so a layout follows.
    scaleBox.onChange = [this]
    {
        updateNoteToggles();
        resized();
    };

    static const char* const degreeNames[12] { "R", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7" };
    for (int n = 0; n < 12; ++n)
    {
        auto toggle = std::make_unique<juce::TextButton> (degreeNames[n]);
        toggle->setClickingTogglesState (true);
        toggle->setColour (juce::TextButton::buttonColourId, buttonFace);
        toggle->setColour (juce::TextButton::buttonOnColourId, accent.withAlpha ((juce::uint8) 230));
        toggle->setColour (juce::TextButton::textColourOffId, dim);
        toggle->setColour (juce::TextButton::textColourOnId, ink);
        toggle->setTooltip ("Allow the corrector to land on this scale degree (Custom scale).");
        addAndMakeVisible (*toggle);
        // The attachment refers to the button itself, not to the local pointer, so moving the
        // ownership on the next line leaves it valid.
        noteAttachments[(size_t) n] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "note" + juce::String (n), *toggle);
        noteToggles[(size_t) n] = std::move (toggle);
    }

    tunerReadout = std::make_unique<TunerReadout> (&processor, accent);
    addAndMakeVisible (*tunerReadout);

    heroDial = std::make_unique<nui::HeroDial> (state, "TUNE", "PITCH + SAUCE", accent,
                                                std::vector<nui::HeroDial::Target> { { "correct", 40.0f, 85.0f },
                                                                                     { "flavor", 25.0f, 70.0f },
                                                                                     { "double", 25.0f, 60.0f },
                                                                                     { "smooth", 30.0f, 55.0f } });
    heroDial->setAccent (juce::Colours::white);
    addAndMakeVisible (*heroDial);

    // These three get an empty parameter id and act only through their click handlers; the mode
    // buttons further down are bound to a switch parameter.
    autoButton = makeMacroButton ("AUTO", "KEY", accent, {}, [this] { autoDetectKey(); });
    hardButton = makeMacroButton ("HARD", "TUNE", secondary, {}, [this] { applyHardTune(); });
    snapButton = makeMacroButton ("SNAP", "ms", accent, {}, [this] { cycleSnapOffset(); });
    updateSnapLabel();

    modeToggle = std::make_unique<nui::ModeToggle> (state, "simple", accent);
    modeToggle->onModeChanged = [this] (bool simple)
    {
        // The order matters: resized reads simpleView and the visibility flags set by
        // updateVisibility, and the backdrop painted last uses the rectangles resized has stored.
        simpleView = simple;
        updateVisibility();
        resized();
        repaint();
    };
    addAndMakeVisible (*modeToggle);
    // Starts from the stored view, which the calls at the end of the constructor rely on.
    simpleView = modeToggle->isSimple();

    noirButton = makeMacroButton ("NOIR", "MIDNIGHT", accent, "noir", [this] { repaint(); });
    liveButton = makeMacroButton ("LIVE", "LOW LAT", secondary, "live", [this] { updateVisibility(); resized(); });
    midiButton = makeMacroButton ("MIDI", "NOTES", secondary, "midi", {});
    graphButton = makeMacroButton ("GRAPH", "EDITOR", accent, "graph", [this] { updateVisibility(); resized(); repaint(); });

    pitchGraph = std::make_unique<htune::PitchGraph> (processor, accent);
    // Added hidden; updateVisibility decides when it shows.
    addChildComponent (*pitchGraph);

    drySpectrum = std::make_unique<nui::SpectrumView> (muted);
    drySpectrum->setName ("DRY");
    drySpectrum->setSources ([&engine] (float* dest, int count) { engine.getTunedScope().readLatest (dest, count); },
                             [this] { return processor.getSampleRate(); });
    tunedSpectrum = std::make_unique<nui::SpectrumView> (accent);
    tunedSpectrum->setName ("TUNED");
    tunedSpectrum->setSources ([&engine] (float* dest, int count) { engine.getOutputScope().readLatest (dest, count); },
                               [this] { return processor.getSampleRate(); });
    addAndMakeVisible (*drySpectrum);
    addAndMakeVisible (*tunedSpectrum);

    vuMeter = std::make_unique<nui::VuMeter> (accent);
    vuMeter->source = [&engine] { return engine.getOutputPeak(); };
    addAndMakeVisible (*vuMeter);

    // Added as the last child so that it lies above the other widgets; resized stretches it over
    // the whole window.
    bypassVeil = std::make_unique<nui::BypassVeil> (state, "bypass");
    addChildComponent (*bypassVeil);

    // Tells JUCE not to paint what lies behind, so paint has to cover the full area; the backdrop
    // image does.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    updateVisibility();
    updateNoteToggles();
    heroDial->rebaseTargets();
    startTimer (timerIntervalMs);

    // setSize calls resized, which uses most widgets without null checks and skips hidden buttons.
    // It therefore has to come after every widget is built and after updateVisibility.
    setSize (designWidth, designHeight);
    setResizable (true, true);
    setResizeLimits (1120, 560, 1800, 920);
    baseBounds = { 0, 0, designWidth, designHeight };
    applyFitScale();
}

HalvioTuneLiteEditor::~HalvioTuneLiteEditor()
{
    // No tick may arrive while members are being destroyed, and JUCE requires that no component
    // still points to a look-and-feel when that object goes away.
    stopTimer();
    setLookAndFeel (nullptr);
}

// Creates a button, shows it and returns ownership to the caller. A non-empty boundParameter ties
// it to that parameter; onClick may be empty, as it is for MIDI, where the binding does the work.
std::unique_ptr<nui::MacroButton> HalvioTuneLiteEditor::makeMacroButton (const juce::String& caption, const juce::String& second,
                                                                         juce::Colour colour, const juce::String& boundParameter,
                                                                         std::function<void()> onClick)
{
    auto button = std::make_unique<nui::MacroButton> (caption, colour);
    button->setText (second);
    if (boundParameter.isNotEmpty())
        button->bindParameter (state, boundParameter);
    button->onClick = std::move (onClick);
    addAndMakeVisible (*button);
    return button;
}

void HalvioTuneLiteEditor::styleCaptionLabel (juce::Label& label, const juce::String& text, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (9.5f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, towardWhite (colour, 1.1f));
    if (label.getJustificationType() != juce::Justification::centredRight)
        label.setJustificationType (juce::Justification::centredRight);
}

//==============================================================================
float HalvioTuneLiteEditor::realValue (const juce::String& id, float fallback) const
{
    // The parameter holds a value from 0 to 1, converted here to its own unit: 0.75 for snapOff
    // reads as 10 ms. Choices give their index and switches 0 or 1. An unknown id gives the
    // fallback.
    if (auto* param = state.getParameter (id))
        return param->convertFrom0to1 (param->getValue());
    return fallback;
}

void HalvioTuneLiteEditor::setRealValue (const juce::String& id, float value)
{
    // Takes the value in the parameter's own unit, the reverse of realValue. The gesture calls let
    // the host record the change as one complete edit; an unknown id is ignored.
    if (auto* param = state.getParameter (id))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
    }
}

int HalvioTuneLiteEditor::latencyMs (int samples, double sampleRate)
{
    // The sample rate can be zero before the host has prepared the processor; 48000 then avoids a
    // division by zero. For example, 480 samples at 48000 give 10 ms and 2048 at 44100 give 46.
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return (int) std::lround ((double) samples * 1000.0 / rate);
}

int HalvioTuneLiteEditor::currentLatencyMs() const
{
    // The framework's own latency field is written by the audio thread without a fence; the
    // report keeps an atomic copy.
    return latencyMs (processor.getReportedLatency(), processor.getSampleRate());
}

juce::String HalvioTuneLiteEditor::statusLine (float correct, float rspeed, float humanize, int snap, int latency, bool simple)
{
    juce::String line;
    // The first match wins, so the strictest test comes first. Correct 90 with retune 100 reads
    // HARD at humanize 0 but MELODIC at 30. Correct 50 with retune 80 fails all three tests and
    // reads RETUNE, while correct 30 reads LIGHT at any speed.
    if (correct >= 75.0f && rspeed >= 85.0f && humanize <= 20.0f)
        line = "HARD ";
    else if (correct >= 55.0f && rspeed >= 60.0f)
        line = "MELODIC ";
    else if (correct < 40.0f)
        line = "LIGHT ";
    else
        line = "RETUNE ";

    // Only positive offsets need a sign added, as negative ones bring their own and zero has none.
    // A full line looks like "RETUNE 80% / 10ms / SNAP +10ms"; the retune value is cut to a whole
    // number, so 99.9 shows as 99.
    line << (int) rspeed << "% / " << latency << "ms" << " / SNAP " << (snap >= 1 ? "+" : "") << snap << "ms";

    if (simple)
    {
        // The simple view drops the snap part, leaving "RETUNE 80% / 10ms". The search text must
        // match the separator written above.
        const int cut = line.indexOf (" / SNAP");
        if (cut >= 0)
            line = line.substring (0, cut);
    }
    return line;
}

juce::String HalvioTuneLiteEditor::keyText (float key, float scale)
{
    const int m = (int) scale;
    // Chromatic, index 0, has no root worth naming, so it and any index outside the list give
    // plain KEY.
    if (m < 1 || m > 3)
        return "KEY";

    // Indexed by the scale choice. The empty first entry is not reached after the check above and
    // only keeps the positions aligned, so scale 2 picks MIN.
    static const char* const suffixes[] { "", " MAJ", " MIN", " CUSTOM" };
    return htune::pitchClassName (juce::jlimit (0, 11, (int) key)) + suffixes[m];
}

int HalvioTuneLiteEditor::nextSnapOffset (int s)
{
    static constexpr int cycle[] { -20, -10, 0, 10, 20 };
    // A value outside the cycle is treated as 0, so the next step is 10. From 20, index 4, the
    // modulo wraps round to -20.
    int index = 2;
    for (int i = 0; i < 5; ++i)
        if (cycle[i] == s)
            index = i;
    return cycle[(index + 1) % 5];
}

void HalvioTuneLiteEditor::updateStatusLine()
{
    if (heroDial == nullptr)
        return;

    // Rounded rather than cut, because the conversion from the 0 to 1 range may land just below a
    // whole number and 9.99 would become 9.
    const int snap = state.getParameter ("snapOff") != nullptr ? (int) std::lroundf (realValue ("snapOff")) : 0;
    const auto line = statusLine (realValue ("correct"), realValue ("rspeed"), realValue ("humanize"), snap,
                                  currentLatencyMs(), simpleView);
    // Setting the receipt repaints the whole dial; on most ticks the line has not changed.
    if (line != heroDial->getReceipt())
        heroDial->setReceipt (line);
}

void HalvioTuneLiteEditor::updateLatencyLabel()
{
    if (liveButton == nullptr)
        return;

    juce::String text;
    // With live tracking on, the button shows the reported delay in place of its fixed caption.
    if (realValue ("live") > 0.5f)
        text = juce::String (currentLatencyMs()) + " ms LATENCY";
    else
        text = simpleView ? "OFF" : "LOW LAT";

    // The timer calls this on every tick, so the button is touched only when the text differs.
    // updateVisibility clears lastLiveText to force a fresh write.
    if (text != lastLiveText)
    {
        lastLiveText = text;
        liveButton->setText (text);
    }
}

void HalvioTuneLiteEditor::updateKeyLabel()
{
    if (autoButton == nullptr)
        return;

    // The key goes on the AUTO button's second line, for instance after a detection or when the
    // host changes the key. Like the latency text, it is written only on a change.
    const auto text = keyText (realValue ("key"), realValue ("scale"));
    if (text != lastKeyText)
    {
        lastKeyText = text;
        autoButton->setText (text);
    }
}

void HalvioTuneLiteEditor::updateSnapLabel()
{
    if (snapButton == nullptr)
        return;

    const int s = state.getParameter ("snapOff") != nullptr ? (int) std::lroundf (realValue ("snapOff")) : 0;
    snapButton->setText ((s >= 1 ? "+" : "") + juce::String (s) + "ms");
}

void HalvioTuneLiteEditor::cycleSnapOffset()
{
    // The new offset is written before both texts are refreshed, since each reads it back from the
    // parameter.
    setRealValue ("snapOff", (float) nextSnapOffset ((int) std::lroundf (realValue ("snapOff"))));
    updateSnapLabel();
    updateStatusLine();
}

void HalvioTuneLiteEditor::applyHardTune()
{
    // Values are in percent. Formant and feel are absent, so they keep their settings. Correct 90,
    // retune 100 and humanize 0 also satisfy the HARD test in statusLine.
    static constexpr std::pair<const char*, float> values[] {
        { "correct", 90.0f }, { "rspeed", 100.0f }, { "humanize", 0.0f }, { "flavor", 70.0f }, { "robot", 20.0f },
        { "double", 40.0f }, { "width", 45.0f }, { "smooth", 25.0f }, { "mix", 100.0f }
    };
    for (const auto& [id, value] : values)
        setRealValue (id, value);

    // The parameters under the dial have just jumped, as after a preset load.
    if (heroDial != nullptr)
        heroDial->rebaseTargets();
    hardButton->flash ("HARD TUNE / ON", 2200);
    updateStatusLine();
}

void HalvioTuneLiteEditor::autoDetectKey()
{
    const auto guess = processor.getEngine().detectKey();

    // Without a result, no parameter changes; the button only shows a hint.
    if (! guess.found)
    {
        if (autoButton != nullptr)
            autoButton->flash ("PLAY VOCAL FIRST", 2400);
        return;
    }

    setRealValue ("key", (float) guess.root);
    setRealValue ("scale", (float) guess.scale);
    // The button message below spells out this 70%, so both have to change together. With retune
    // at 80 the status line reads MELODIC, because 70 is under the 75 that HARD needs.
    setRealValue ("correct", 70.0f);
    setRealValue ("rspeed", 80.0f);
    updateKeyLabel();

    // Clamped for the name and the box index, which both need a value from 0 to 11.
    const int root = juce::jlimit (0, 11, guess.root);
    if (autoButton != nullptr)
    {
        const char* scaleName = guess.scale == 1 ? "MAJOR" : guess.scale == 2 ? "MINOR" : "CHROMATIC";
        autoButton->flash (htune::pitchClassName (root) + " " + scaleName + " / CORRECT 70%", 2800);
    }

    // The attachments follow the parameters by themselves, so this only corrects a box that still
    // differs. It does so silently, which keeps the scale box from running its change handler and
    // another layout.
    if (keyBox.getSelectedItemIndex() != root)
        keyBox.setSelectedItemIndex (root, juce::dontSendNotification);
    if (scaleBox.getSelectedItemIndex() != guess.scale)
        scaleBox.setSelectedItemIndex (guess.scale, juce::dontSendNotification);
}

bool HalvioTuneLiteEditor::keyPressed (const juce::KeyPress& key)
{
    return nui::handleBypassKey (state, key);
}

void HalvioTuneLiteEditor::timerCallback()
{
    // Host automation and preset loads change parameters without calling the editor, so the texts
    // are polled. When nothing has changed, a tick leaves the widgets alone.
    updateStatusLine();
    updateLatencyLabel();
    updateKeyLabel();
}

void HalvioTuneLiteEditor::updateNoteToggles()
{
    // Index 3 is Custom in the scale list; reordering that list would break this test.
    const bool custom = scaleBox.getSelectedItemIndex() == 3;
    for (auto& toggle : noteToggles)
        toggle->setVisible (custom);
    // The toggles take the tagline's place in the bar, so the two are not shown together.
    taglineLabel.setVisible (! simpleView && ! custom);
}

void HalvioTuneLiteEditor::updateVisibility()
{
    // There are three arrangements. Simple shows the dial, both spectra and the graph as a strip;
    // pro shows knobs and tubes; pro with graph mode puts the large graph in their place. Callers
    // follow up with a layout, because bounds are not touched here.
    const bool graph = realValue ("graph") > 0.5f;
    const bool pro = ! simpleView;

    heroDial->setVisible (simpleView);
    for (auto& knob : knobs)
        knob->setVisible (pro && ! graph);
    tubeBank.setVisible (pro && ! graph);
    pitchGraph->setVisible (simpleView || graph);
    graphButton->setVisible (pro);
    midiButton->setVisible (pro);
    noirButton->setVisible (pro);
    drySpectrum->setVisible (simpleView);
    tunedSpectrum->setVisible (simpleView);
    keyLabel.setVisible (pro);
    keyBox.setVisible (pro);
    scaleLabel.setVisible (pro);
    scaleBox.setVisible (pro);

    presetBrowser->setVisible (true);
    presetBrowser->setCompact (simpleView);
    // JUCE calls resized by itself only when the size changes, so a switch to or from compact
    // inside unchanged bounds needs its own layout pass.
    presetBrowser->resized();
    abControls->setVisible (true);
    abControls->setCompact (simpleView);
    abControls->resized();

    snapButton->setVisible (pro && graph);
    liveButton->setVisible (true);
    inputMeter.setVisible (pro);
    outputMeter.setVisible (pro);
    vuMeter->setVisible (pro);
    tunerReadout->setVisible (true);

    pauseHiddenWidgets();

    // The idle caption differs between the views, OFF or LOW LAT. An empty cache never equals a
    // real text, so the button is sure to be written again.
    lastLiveText.clear();
    updateLatencyLabel();
    updateStatusLine();
    updateNoteToggles();
}

//==============================================================================
void HalvioTuneLiteEditor::pauseHiddenWidgets()
{
    // Hidden widgets that animate or analyse on their own timers have nothing to show; they
    // rest until their view returns (and has been laid out).
    nui::runWhileShown (*heroDial, *heroDial, nui::HeroDial::timerIntervalMs);
    nui::runWhileShown (*drySpectrum, *drySpectrum, nui::SpectrumView::refreshIntervalMs);
    nui::runWhileShown (*tunedSpectrum, *tunedSpectrum, nui::SpectrumView::refreshIntervalMs);
    nui::runWhileShown (tubeBank, tubeBank, nui::TubeBank::flickerIntervalMs);
}

void HalvioTuneLiteEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    // The content has a 44 px margin on both sides. A 1120 px wide window gives f = 1032 and a
    // right edge at 1076.
    const int f = juce::jmax (W - 88, 0);
    const int contentRight = 44 + f;
    const bool pro = ! simpleView;

    bypassVeil->setBounds (0, 0, W, H);

    // Header band: title area, then (pro) the two level meters at the right and the A/B strip.
    {
        int spaceRight = contentRight;
        if (pro)
        {
            const int meterX = contentRight - 90;
            inputMeter.setBounds (meterX, 44, 30, 76);
            outputMeter.setBounds (meterX + 40, 44, 30, 76);
            spaceRight = meterX;
        }

        // The strip stays clear of everything left of x = 424. In pro at 1120 px the meters start
        // at 986, which leaves 562 px, and the strip takes its maximum of 470.
        const int space = spaceRight - (44 + 364 + 16);
        if (space > 40)
        {
            const int width = pro ? juce::jmin (space, 470) : 52;
            const int height = pro ? 44 : 28;
            abControls->setBounds (spaceRight - width, 44 + (76 - height) / 2, width, height);
        }
    }

    // Preset row, filled from the right.
    {
        int right = contentRight;
        // Puts a component against the current right edge and moves that edge left by its width
        // plus the gap. The order of the calls is thus the order on screen, read from right to
        // left.
        const auto takeRight = [&right] (juce::Component& c, int width, int gap)
        {
            c.setBounds (right - width, 132, width, 44);
            right -= width + gap;
        };

        modeToggle->setBounds (right - 140, 139, 140, 30);
        right -= 148;
        takeRight (*autoButton, pro ? 76 : 68, 6);
        takeRight (*hardButton, pro ? 72 : 64, 6);
        // A hidden button takes no space, and the preset browser gets what remains. In the simple
        // view at 1120 px the edge ends at 784, so the browser is 740 px wide.
        if (graphButton->isVisible())
            takeRight (*graphButton, 78, 8);
        presetBrowser->setBounds (44, 132, juce::jmax (right - 44, 0), 44);
    }

    // Bottom bar: from the right the meters and mode buttons, from the left key, scale, tuner
    // and the note toggles; the tagline (or, in the simple view, the graph strip) gets the rest.
    // In the simple view the bar is taller, so the pitch graph strip in it has a plot worth
    // reading; the buttons keep their own height in the middle of it.
    const int barOuter = pro ? 72 : 124;
    // The lowest 96 px stay free below the bar. At a height of 560 the bar section starts at 392
    // in pro and at 340 in the simple view.
    const int barOuterTop = (H - 96) - barOuter;
    const juce::Rectangle<int> bar (44, barOuterTop + 12, f, juce::jmax (barOuter - 24, 0));
    juce::Rectangle<int> rest;
    {
        int right = contentRight;
        const auto takeRight = [&right, &bar] (juce::Component& c, int width, int gap, int maxHeight = 56)
        {
            const int height = juce::jmin (bar.getHeight(), maxHeight);
            c.setBounds (right - width, bar.getY() + (bar.getHeight() - height) / 2, width, height);
            right -= width + gap;
        };

        takeRight (*vuMeter, juce::jmin (f / 4, 140), 14, 72);
        if (noirButton->isVisible())
            takeRight (*noirButton, 104, 10);
        if (midiButton->isVisible())
            takeRight (*midiButton, 96, 8);
        // The simple view needs the wider button for the latency text, which is why a click on
        // LIVE runs the layout again.
        takeRight (*liveButton, (simpleView && realValue ("live") > 0.5f) ? 128 : 96, 8);
        if (snapButton->isVisible())
            takeRight (*snapButton, 72, 8);

        int left = 44;
        // Counterpart of takeRight that works from the left. The component is centred in its slot,
        // and the edge moves on by the slot rather than by the component's width.
        const auto takeLeft = [&left, &bar] (juce::Component& c, int slot, int width, int height, int gap)
        {
            const int w = juce::jmin (width, slot);
            c.setBounds (left + (slot - w) / 2, bar.getY() + (bar.getHeight() - height) / 2, w, height);
            left += slot + gap;
        };

        if (keyLabel.isVisible())
        {
            takeLeft (keyLabel, 34, 34, 24, 4);
            takeLeft (keyBox, 64, 64, 28, 12);
            takeLeft (scaleLabel, 46, 46, 24, 4);
            takeLeft (scaleBox, 110, 110, 28, 14);
        }
        takeLeft (*tunerReadout, simpleView ? 260 : 170, simpleView ? 260 : 170, 30, 14);

        // updateNoteToggles switches all toggles alike, so the first one speaks for the row.
        if (noteToggles[0]->isVisible())
        {
            // The toggles share whatever lies between the tuner and the buttons, up to 34 px each.
            // Being 3 px narrower than its cell leaves a small space between neighbours.
            const int cell = juce::jmin (juce::jmax (right - left, 0) / 12, 34);
            for (auto& toggle : noteToggles)
                takeLeft (*toggle, cell, cell - 3, 26, 0);
        }

        rest = { left, bar.getY(), juce::jmax (right - left, 0), bar.getHeight() };
        taglineLabel.setBounds (rest);
        // The tagline shows on one line or not at all; it never wraps into a column of words.
        const bool taglineFits = taglineLabel.getFont().getStringWidthFloat (tagline) + 12.0f <= (float) rest.getWidth();
        taglineLabel.setText (taglineFits ? tagline : juce::String(), juce::dontSendNotification);
    }

    // Middle area between the preset row and the bottom bar.
    const juce::Rectangle<int> middle (44, 178, f, juce::jmax (barOuterTop - 178, 0));

    if (simpleView)
    {
        // Empty rectangles tell paintBackdrop to leave out the section header and the faceplate.
        faceplateArea = {};
        sauceHeaderArea = {};
        // The strip fills the space left over in the bar, so the bar has to be laid out first.
        pitchGraph->setBounds (rest.getX(), rest.getY() - 4, rest.getWidth(), rest.getHeight() + 6);

        // A third of the content width, held between 340 and 440 px. At 1120 px the dial area is
        // 344 wide from x = 388, and each spectrum beside it gets 328 px after the 16 px gap.
        const int heroWidth = juce::jlimit (340, 440, f / 3);
        heroArea = { 44 + (f - heroWidth) / 2, 178, heroWidth, juce::jmax (middle.getHeight() - 8, 0) };
        heroDial->placeIn (heroArea, getLocalBounds());

        const int side = (f - heroWidth) / 2;
        const int spectrumHeight = juce::jmax (juce::jmin (heroArea.getHeight() - 24, 120), 0);
        const int spectrumY = heroArea.getY() + (heroArea.getHeight() - spectrumHeight) / 2;
        drySpectrum->setBounds (44, spectrumY, juce::jmax (side - 16, 0), spectrumHeight);
        const int tunedX = heroArea.getRight() + 16;
        tunedSpectrum->setBounds (tunedX, spectrumY, juce::jmax (contentRight - tunedX, 0), spectrumHeight);
    }
    else
    {
        heroArea = {};
        sauceHeaderArea = { 56, 186, juce::jmax (W - 112, 0), juce::jlimit (0, 24, middle.getHeight() - 16) };
        faceplateArea = { 48, 214, juce::jmax (W - 96, 0), juce::jmax (middle.getHeight() - 44, 0) };

        if (pitchGraph->isVisible())
        {
            // The graph takes over the faceplate's place; the rectangle is then emptied so that no
            // panel is painted behind it.
            pitchGraph->setBounds (faceplateArea);
            faceplateArea = {};
        }
        else
        {
            const auto inner = faceplateArea.withTrimmedTop (16).withHeight (juce::jmax (faceplateArea.getHeight() - 32, 0));
            // Whole pixels only, so a few may stay unused at the right: a faceplate 1024 px wide
            // gives 996 / 11 = 90 px per knob. Tubes use the same width and start, which keeps
            // each one above its knob.
            const int knobWidth = juce::jmax (faceplateArea.getWidth() - 28, 0) / numKnobs;
            // The tubes give way before the knobs do: in a low window they shrink (to 24 px) so
            // the knobs keep about 96 px of height.
            const int tubeHeight = juce::jlimit (juce::jmin (24, inner.getHeight()), juce::jmin (54, inner.getHeight()),
                                                 inner.getHeight() - 10 - 96);
            tubeBank.setBounds (62, inner.getY(), numKnobs * knobWidth, tubeHeight);

            // In a window 560 px high, inner starts at 230 and is 138 px tall. The tubes get 32
            // px, and the knobs run from 272 with exactly 96 px.
            const int knobY = inner.getY() + tubeHeight + 10;
            const int knobHeight = juce::jmax (inner.getBottom() - knobY, 0);
            for (int i = 0; i < numKnobs; ++i)
                knobs[(size_t) i]->setBounds (62 + i * knobWidth, knobY, knobWidth, knobHeight);
        }
    }

    // Repeated here because the call in updateVisibility runs while widgets still have their
    // previous bounds.
    pauseHiddenWidgets();
}

void HalvioTuneLiteEditor::paint (juce::Graphics& g)
{
    // The backdrop changes only with the size, the view, noir and the display scale, while the
    // widgets above it repaint small areas many times a second; each of those would otherwise
    // redraw the whole artwork under its clip. So it is drawn once into an image at the
    // context's pixel scale and blitted from there.
    const bool noir = realValue ("noir") > 0.5f;
    const float scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.1f);
    const int pixelWidth = juce::roundToInt ((float) getWidth() * scale);
    const int pixelHeight = juce::roundToInt ((float) getHeight() * scale);

    // There is nothing to draw into at zero size, and the scale factors below divide by the width
    // and height.
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return;

    // The two rectangles also stand in for graph mode, which empties the faceplate without
    // changing size or view.
    if (backdrop.getWidth() != pixelWidth || backdrop.getHeight() != pixelHeight
        || backdropSimple != simpleView || backdropNoir != noir
        || backdropFaceplate != faceplateArea || backdropHeader != sauceHeaderArea)
    {
        backdrop = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, true);
        juce::Graphics cached (backdrop);
        // Taken from the rounded pixel size rather than from scale, so the artwork fills the image
        // to its edge. A width of 1125 at 1.25 rounds to 1406 pixels, a factor slightly under
        // 1.25.
        cached.addTransform (juce::AffineTransform::scale ((float) pixelWidth / (float) getWidth(),
                                                           (float) pixelHeight / (float) getHeight()));
        paintBackdrop (cached, noir);
        backdropSimple = simpleView;
        backdropNoir = noir;
        backdropFaceplate = faceplateArea;
        backdropHeader = sauceHeaderArea;
    }

    // At one pixel per unit a plain copy is enough. Otherwise the image is scaled back to logical
    // size, which the context's own scale then cancels out.
    if (pixelWidth == getWidth() && pixelHeight == getHeight())
        g.drawImageAt (backdrop, 0, 0);
    else
        g.drawImageTransformed (backdrop, juce::AffineTransform::scale ((float) getWidth() / (float) pixelWidth,
                                                                        (float) getHeight() / (float) pixelHeight));
}

// Runs only when paint rebuilds its cached image. Any further state read here must also join the
// comparison in paint, or the window would keep showing the old picture.
void HalvioTuneLiteEditor::paintBackdrop (juce::Graphics& g, bool noir) const
{
    const int W = getWidth(), H = getHeight();
    art::paintHeroArt (g, getLocalBounds().toFloat(), accent, deep, secondary, 96.0f, noir ? 6 : 5, simpleView);

    // A dark band behind the controls, faded in and out at its ends.
    {
        const float top = 120.0f;
        const float bottom = (float) juce::jmin (H - (simpleView ? 186 : 100), H - 96);
        if (bottom > top)
        {
            const float centreX = (float) W * 0.5f;
            const juce::Colour shade (0xff050506);
            juce::ColourGradient gradient (juce::Colours::transparentBlack, centreX, top, juce::Colours::transparentBlack, centreX, bottom, false);
            const auto body = shade.withAlpha ((juce::uint8) (simpleView ? 230 : 209));
            // The band is fully clear up to 8% and from 92% of its height, and at full strength
            // between 22% and 78%. In pro at a height of 560 it spans 120 to 460, so the solid
            // part runs from about 195 to 385.
            gradient.addColour (0.08, shade.withAlpha ((juce::uint8) 0));
            gradient.addColour (0.22, body);
            gradient.addColour (0.78, body);
            gradient.addColour (0.92, shade.withAlpha ((juce::uint8) 0));
            g.setGradientFill (gradient);
            g.fillRect (juce::Rectangle<float> (30.0f, top, juce::jmax ((float) W - 60.0f, 0.0f), bottom - top));
        }
    }

    // Badge, gap and title each take their width from what the previous ones left. At 1120 px that
    // is 56, 16 and 360, with the title starting at x = 116.
    const int badge = juce::jmin (W - 88, 56);
    nui::drawLogoBadge (g, logoImage, { 44, 44, badge, 76 }, accent);
    const int gap = juce::jmin (W - 88 - badge, 16);
    nui::drawGlowTitle (g, { 44 + badge + gap, 44, juce::jmin (W - 88 - badge - gap, 360), 76 },
                        "HALVIOTUNE", "THE TUNE + THE SAUCE", accent, secondary, deep);

    // An empty rectangle means the current arrangement has no such section: both are empty in the
    // simple view, and graph mode in pro keeps the header but drops the faceplate.
    if (! sauceHeaderArea.isEmpty())
        nui::drawSectionHeader (g, sauceHeaderArea, "THE SAUCE AFTER THE TUNE", accent);

    if (! faceplateArea.isEmpty())
        nui::paintFaceplate (g, faceplateArea, accent, numKnobs);
}
