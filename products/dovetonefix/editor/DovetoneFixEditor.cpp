/*
 * Builds the plug-in window and keeps it in step with the processor, in a simple view around one
 * large dial and a PRO view with a row of knobs. Three flags steer it: simpleView, toolsVisible
 * and proof. A change of view or tools sets its flag, then runs applyViewMode for visibility,
 * resized for positions and repaint, in that order, because the layout depends on what is visible.
 * The areas stored by resized are what paintBackdrop draws into, and a timer refreshes the text
 * under the dial.
 */
#include "DovetoneFixEditor.h"

#include "HeroOverlay.h"

#include "DovetoneFixChoices.h"
#include "DovetoneFixStatus.h"

#include "BypassKey.h"
#include "HeroArt.h"
#include "NeonPainters.h"
#include "PanelPainters.h"
#include "ProductLogo.h"

namespace
{

// Pairs a parameter with its caption; the position in the table below is the knob's index
// throughout the editor.
struct KnobSpec
{
    const char* parameterId;
    const char* label;
};

// Positions 1 to 4 must hold the four repair tools, because isToolIndex recognises them by number
// alone. A table shorter than numKnobs would leave null ids at its end.
constexpr KnobSpec knobSpecs[DovetoneFixEditor::numKnobs] = {
    { "fix", "FIX" },       { "nr", "DENOISE" }, { "declick", "DECLICK" }, { "declip", "DECLIP" },
    { "hum", "DEHUM" },     { "room", "ROOM" },  { "boxy", "BOXY" },       { "harsh", "HARSH" },
    { "level", "LEVEL" },   { "body", "BODY" },  { "air", "AIR" },         { "width", "WIDTH" },
    { "output", "OUTPUT" },
};

// The same four parameters as knob positions 1 to 4, named by id for the check in the constructor.
constexpr const char* toolIds[] = { "nr", "declick", "declip", "hum" };

// The parameters AUTO writes, in the order it writes them.
constexpr const char* autoIds[] = { "fix", "nr", "declick", "declip", "hum", "room",
                                    "boxy", "harsh", "body", "air", "width" };

bool isToolIndex (int index) noexcept { return index >= 1 && index <= 4; }

float percentValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    // The stored value is normalised to 0..1, so it is converted back to the parameter's own
    // units. An unknown id gives 0, which callers treat as a tool that is off.
    if (auto* p = state.getParameter (id))
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

/** Sets a parameter from a value in its own units as one host gesture. */
void setPlainValue (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    if (auto* p = state.getParameter (id))
    {
        // Begin and end must enclose the write, so that a host recording automation sees one
        // complete touch. AUTO calls this once per parameter and so produces eleven separate
        // gestures.
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
}

} // namespace

//==============================================================================
DovetoneFixEditor::DovetoneFixEditor (DovetoneFixProcessor& processorToEdit)
    : nui::FittedEditor (processorToEdit), processor (processorToEdit)
{
    auto& state = processor.apvts;
    auto& engine = processor.engine;

    setLookAndFeel (&lookAndFeel);
    logo = nui::productLogo();

    // The sources keep a reference to the engine, which lives in the processor; the host deletes
    // the editor before the processor, so the reference outlasts the meters.
    inMeter.setSource ([&engine] { return engine.getInputPeak(); });
    outMeter.setSource ([&engine] { return engine.getOutputPeak(); });
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);

    const auto captionFont = juce::Font (10.5f, juce::Font::bold);

    micLabel.setText ("RECORDED ON", juce::dontSendNotification);
    micLabel.setFont (captionFont);
    micLabel.setColour (juce::Label::textColourId, juce::Colour (accent).brighter (0.1f));
    micLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (micLabel);
    // Item ids start at 1 because JUCE reserves 0 for "nothing selected". The attachment works by
    // position in the list, so the items must match the parameter's choices in number and order.
    micBox.addItemList (micSourceChoices(), 1);
    micBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (accent));
    addAndMakeVisible (micBox);
    // Made after the items are added: an attachment applies the current parameter value at once,
    // and an empty box would have nothing to select.
    micAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "mode", micBox);

    targetLabel.setText ("EMULATE MIC", juce::dontSendNotification);
    targetLabel.setFont (captionFont);
    targetLabel.setColour (juce::Label::textColourId, juce::Colour (signalGreen).brighter (0.1f));
    targetLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (targetLabel);
    targetBox.addItemList (targetMicChoices(), 1);
    targetBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (signalGreen));
    addAndMakeVisible (targetBox);
    targetAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "target", targetBox);

    for (int i = 0; i < numKnobs; ++i)
    {
        // The colour moves in even steps along the row: knob 0 is pure accent, knob 6 lies halfway
        // and knob 12 reaches the blue end.
        const auto colour = juce::Colour (accent).interpolatedWith (juce::Colour (0xff6a90ff),
                                                                     juce::jlimit (0.0f, 1.0f, (float) i / 12.0f));
        auto* knob = knobs.add (new nui::NeonKnob (state, knobSpecs[i].parameterId, knobSpecs[i].label, colour));
        addAndMakeVisible (knob);
        // Kept by knob index, so that updateToolKnobs can pick the colours of the knobs on show.
        knobColours.push_back (colour);
    }

    tubes.style = nui::TubeBank::segmentStacks;
    tubes.repaint();
    addAndMakeVisible (tubes);

    tagline.setText ("BAD MIC DOESN'T HAVE TO MEAN BAD VOCAL", juce::dontSendNotification);
    tagline.setFont (juce::Font (13.0f, juce::Font::bold));
    tagline.setColour (juce::Label::textColourId, juce::Colour (0xff8a8aa6));
    tagline.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (tagline);

    abControls = std::make_unique<nui::AbControls> (state, "bypass", "match", juce::Colour (accent));
    abControls->addMonitorSelector (state, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
    abControls->addHqToggle (state, "hq");
    abControls->readout.setSources ([&engine] { return engine.getMomentaryLufs(); },
                                    [&engine] { return engine.getTruePeakDb(); },
                                    [&engine] { return engine.getCorrelation(); });
    addAndMakeVisible (*abControls);

    // The browser works with its own copy of the presets but shares the processor's state lock,
    // which also guards the preset name in the state tree.
    presetBrowser = std::make_unique<nui::PresetBrowser> (state, "Dovetone Fix", juce::Colour (accent),
                                                          DovetoneFixProcessor::makeFactoryPresets(),
                                                          &processor.getStateLock());
    presetBrowser->onPresetChanged = [safe = juce::Component::SafePointer<DovetoneFixEditor> (this)] {
        if (safe != nullptr)
            safe->onPresetSelected();
    };
    addAndMakeVisible (*presetBrowser);

    // The dial is given nine of the thirteen knob parameters; declip, hum, width and output are
    // not among them.
    heroDial = std::make_unique<nui::HeroDial> (state, "FIX", "MIC REPAIR", juce::Colour (accent),
                                                std::vector<nui::HeroDial::Target> {
                                                    { "fix", 40.0f, 85.0f },   { "nr", 5.0f, 40.0f },
                                                    { "declick", 0.0f, 30.0f }, { "room", 15.0f, 50.0f },
                                                    { "boxy", 20.0f, 60.0f },  { "harsh", 20.0f, 60.0f },
                                                    { "level", 20.0f, 55.0f }, { "body", 30.0f, 60.0f },
                                                    { "air", 25.0f, 65.0f } });
    addAndMakeVisible (*heroDial);

    // The buttons' callbacks run synchronously from their own clicks, but a click may arrive
    // from a queued mouse event after the host started tearing the window down: check first.
    const juce::Component::SafePointer<DovetoneFixEditor> safeThis (this);

    autoButton = std::make_unique<nui::MacroButton> ("AUTO", juce::Colour (signalGreen));
    autoButton->setText ("REPAIR");
    autoButton->onClick = [safeThis] { if (safeThis != nullptr) safeThis->applyAutoSuggest(); };
    addAndMakeVisible (*autoButton);

    proofButton = std::make_unique<nui::MacroButton> ("PROOF", juce::Colour (secondary));
    proofButton->setText ("DETAIL");
    proofButton->onClick = [safeThis] { if (safeThis != nullptr) safeThis->toggleProof(); };
    addAndMakeVisible (*proofButton);

    cellButton = std::make_unique<nui::MacroButton> ("CELL FX", juce::Colour (secondary));
    cellButton->setText ("OLD PHONE CALL");
    cellButton->bindParameter (state, "cell");
    addAndMakeVisible (*cellButton);

    toolsButton = std::make_unique<nui::MacroButton> ("REPAIR", juce::Colour (signalGreen));
    toolsButton->onClick = [safeThis] { if (safeThis != nullptr) safeThis->setToolsVisible (! safeThis->toolsVisible); };
    addAndMakeVisible (*toolsButton);

    // The tools start open if one of them is already at work, so that an active repair is not
    // hidden. The start-up preset has nr at 40, declick at 15 and declip at 25, so with its values
    // the tools open at once.
    toolsVisible = false;
    for (const auto* id : toolIds)
        if (state.getParameter (id) != nullptr && percentValue (state, id) > 0.5f)
            toolsVisible = true;
    toolsButton->setText (toolsVisible ? "HIDE TOOLS" : "SHOW TOOLS");

    modeToggle = std::make_unique<nui::ModeToggle> (state, "simple", juce::Colour (accent));
    modeToggle->onModeChanged = [safeThis] (bool nowSimple) {
        if (safeThis != nullptr)
            safeThis->handleModeChange (nowSimple);
    };
    addAndMakeVisible (*modeToggle);
    // Read before setupGrTraces and applyViewMode run below, since both branch on it. Without the
    // parameter the editor opens in the simple view.
    if (auto* simpleParam = state.getParameter ("simple"))
        simpleView = simpleParam->getValue() > 0.5f;
    else
        simpleView = true;

    spectrum = std::make_unique<nui::SpectrumView> (juce::Colour (accent));
    spectrum->setSources ([&engine] (float* destination, int count) {
                              // The ring hands out whole samples through atomics; a frame torn
                              // by a concurrent write only disturbs one picture.
                              const int copied = engine.getScope().readLatest (destination, count);
                              // If the ring delivers fewer samples than asked for, the rest is
                              // silenced: 500 of 2048 leaves zeros from 500 on. The jmax keeps the
                              // range from running backwards.
                              std::fill (destination + copied, destination + juce::jmax (copied, count), 0.0f);
                          },
                          [this] { return processor.getSampleRate(); });
    // The flag is read on each call, so toggling PROOF needs no new marker. ESS and HARSH show 0
    // while it is off; COMP is live in both states.
    spectrum->addMarker ("ESS", [this, &engine] { return proof ? engine.getEssReductionDb() : 0.0f; });
    spectrum->addMarker ("HARSH", [this, &engine] { return proof ? engine.getHarshReductionDb() : 0.0f; });
    spectrum->addMarker ("COMP", [&engine] { return engine.getLevelerReductionDb(); });
    addAndMakeVisible (*spectrum);

    grTraces = std::make_unique<nui::GrTraceView> (juce::Colour (accent));
    grTraces->title = "GR SHAPE";
    grTraces->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*grTraces);
    // Needs the spectrum and the trace view to exist, as it touches both. The resized call inside
    // it returns early, because the veil is not built yet.
    setupGrTraces();

    vuMeter = std::make_unique<nui::VuMeter> (juce::Colour (accent));
    vuMeter->source = [&engine] { return engine.getOutputPeak(); };
    addAndMakeVisible (*vuMeter);

    // Created last among the children, for two reasons: it lies above them in drawing order, and
    // resized takes its existence as the sign that the other widgets can be placed.
    bypassVeil = std::make_unique<nui::BypassVeil> (state, "bypass");
    addChildComponent (*bypassVeil);

    // Without keyboard focus, keyPressed would not receive the bypass key.
    setWantsKeyboardFocus (true);

    applyViewMode();
    // The dial takes its reference from the parameters as they stand. The same call follows each
    // preset change and AUTO run, where values move without the dial.
    heroDial->rebaseTargets();
    // The backdrop covers every pixel opaquely, so nothing behind the editor is painted for it.
    setOpaque (true);
    // 83 ms gives about twelve updates a second, enough for a line of text.
    startTimer (83);

    // With all children in place, this is the call that brings about the first full layout.
    setSize (designWidth, designHeight);
    setResizable (true, true);
    setResizeLimits (1060, 640, 1700, 1000);
    baseBounds = { 0, 0, designWidth, designHeight };
    applyFitScale();
}

DovetoneFixEditor::~DovetoneFixEditor()
{
    // The timer stops first, so no callback can arrive while the members are being destroyed.
    stopTimer();
    // JUCE needs the look-and-feel detached before it dies, and this one is a member that goes
    // away together with the editor.
    setLookAndFeel (nullptr);
}

//==============================================================================
bool DovetoneFixEditor::isKnobIndexVisible (int index) const noexcept
{
    // Depends on the tools flag only, not on the view; updateToolKnobs adds the view condition
    // itself.
    return toolsVisible || ! isToolIndex (index);
}

int DovetoneFixEditor::visibleKnobCount() const noexcept
{
    // Must agree with isKnobIndexVisible, because resized divides the row by this number: 13
    // columns with the tools, 9 without.
    return toolsVisible ? numKnobs : numKnobs - 4;
}

void DovetoneFixEditor::applyViewMode()
{
    // Decides visibility and compactness only. Positions and widget timers follow in resized, so a
    // caller that changes a flag has to call that afterwards.
    heroDial->setVisible (simpleView);
    updateToolKnobs (! simpleView);

    // The star and RND need room; a bar not yet laid out (width 0) keeps them hidden.
    presetBrowser->setCompact (simpleView);
    presetBrowser->searchBox.setVisible (! simpleView);
    presetBrowser->tagFilter.setVisible (! simpleView);
    presetBrowser->moreButton.setVisible (! simpleView);
    const bool roomForExtras = ! simpleView && presetBrowser->getWidth() >= 720;
    presetBrowser->favButton.setVisible (roomForExtras);
    presetBrowser->rndButton.setVisible (roomForExtras);
    // These three stay hidden in both views.
    presetBrowser->saveButton.setVisible (false);
    presetBrowser->delButton.setVisible (false);
    presetBrowser->expButton.setVisible (false);
    // Called directly because showing or hiding buttons does not change the bar's bounds, and JUCE
    // lays a component out again only when its size changes.
    presetBrowser->resized();

    abControls->setCompact (simpleView);

    // Hidden only in the simple view with PROOF off. setupGrTraces repeats this condition, and the
    // two must stay the same.
    spectrum->setVisible (! simpleView || proof);
    grTraces->setVisible (true);
    inMeter.setVisible (! simpleView);
    outMeter.setVisible (! simpleView);
    vuMeter->setVisible (! simpleView);
    cellButton->setVisible (! simpleView);
    proofButton->setVisible (true);
    // Has to come after updateToolKnobs, which turns the target picker on in either view; these
    // two lines then hide it again in the simple view.
    targetLabel.setVisible (! simpleView);
    targetBox.setVisible (! simpleView);
}

void DovetoneFixEditor::updateToolKnobs (bool proView)
{
    std::vector<juce::Colour> shown;
    // A knob is shown only in the PRO view, but its colour is collected in either view, so the
    // tube count always matches visibleKnobCount.
    for (int i = 0; i < numKnobs; ++i)
    {
        knobs[i]->setVisible (proView && isKnobIndexVisible (i));
        if (isKnobIndexVisible (i))
            shown.push_back (knobColours[(size_t) i]);
    }

    // Taken before the move below, after which the vector's size can no longer be relied on.
    const auto count = shown.size();
    tubes.setColours (std::move (shown));
    // Growing from 9 to 13 keeps the existing levels and starts the four new ones at 0.95;
    // shrinking drops the entries at the end.
    tubes.levels.resize (count, 0.95f);
    tubes.targets.resize (count, 0.95f);
    tubes.repaint();
    tubes.setVisible (proView);

    micLabel.setVisible (true);
    micBox.setVisible (true);
    targetLabel.setVisible (true);
    targetBox.setVisible (true);
    toolsButton->setVisible (proView);
}

void DovetoneFixEditor::layoutLabelAndCombo (juce::Rectangle<int> area, juce::Label& label, juce::ComboBox& box)
{
    // The picker keeps room for its longest choice ("Sent From Notes App"); the caption gives way.
    auto inner = area.reduced (16, 10);
    // A panel 302 px wide leaves 270 inside, so the caption gets 100 and the picker 170. With 170
    // or less inside, the caption shrinks to nothing.
    label.setBounds (inner.removeFromLeft (juce::jlimit (0, 110, inner.getWidth() - 170)));
    box.setBounds (inner.withSizeKeepingCentre (inner.getWidth(), 30));
}

void DovetoneFixEditor::pauseHiddenWidgets()
{
    // A widget the view hides (or has not placed yet) has nothing to show: its timer rests.
    nui::runWhileShown (*heroDial, *heroDial, nui::HeroDial::timerIntervalMs);
    nui::runWhileShown (*spectrum, *spectrum, nui::SpectrumView::refreshIntervalMs);
    nui::runWhileShown (*vuMeter, *vuMeter, nui::VuMeter::stepIntervalMs);
    nui::runWhileShown (tubes, tubes, nui::TubeBank::flickerIntervalMs);
    nui::runWhileShown (inMeter, inMeter, nui::LevelMeter::pollIntervalMs);
    nui::runWhileShown (outMeter, outMeter, nui::LevelMeter::pollIntervalMs);
    // Whether a widget is shown depends on its bounds as well as its visibility, so this runs at
    // the end of resized, when both are final.
    nui::runWhileShown (*cellButton, *cellButton, nui::MacroButton::timerIntervalMs);
}

void DovetoneFixEditor::resized()
{
    // The traces are set up (and relaid) while the editor is still being built.
    if (bypassVeil == nullptr)
        return;

    const int W = getWidth(), H = getHeight();
    bypassVeil->setBounds (getLocalBounds());

    // Leaves 96 px free below. paintBackdrop builds the same rectangle for its shading, so the
    // numbers must change in both places.
    auto content = juce::Rectangle<int> (30, 34, juce::jmax (0, W - 60), juce::jmax (0, H - 130));

    // Header: logo and wordmark on the left (painted), meters and A/B controls on the right.
    auto inner = content.removeFromTop (96).reduced (14, 10);
    // 364 is the painted header's width: a badge of 52, a gap of 12 and a title of 300. Widgets
    // placed further left would cover it.
    inner.removeFromLeft (364);
    if (! simpleView)
    {
        auto meters = inner.removeFromRight (90);
        inMeter.setBounds (meters.removeFromLeft (30));
        meters.removeFromLeft (10);
        outMeter.setBounds (meters.removeFromLeft (30));
    }
    inner.removeFromLeft (16);
    if (inner.getWidth() > 40)
    {
        // The compact form fits in 52 px; the full one takes what is left in the header, up to
        // 430.
        const int slotWidth = simpleView ? 52 : juce::jmin (430, inner.getWidth());
        const auto slot = inner.removeFromRight (slotWidth);
        abControls->setBounds (slot.withSizeKeepingCentre (slotWidth, simpleView ? 28 : 44));
    }

    // Control row: mode switch, AUTO, PROOF (PRO) from the right, the preset bar on the left.
    auto row = content.removeFromTop (48).reduced (14, 2);
    // Pieces are cut from the right, so the order of the calls is the order on screen from right
    // to left, and the preset bar takes the rest. At the minimum width of 1060 the PRO row is 972
    // wide and the bar gets 600.
    modeToggle->setBounds (row.removeFromRight (140).withSizeKeepingCentre (140, 30));
    row.removeFromRight (10);
    autoButton->setBounds (row.removeFromRight (simpleView ? 100 : 110).reduced (0, 2));
    row.removeFromRight (8);
    if (! simpleView)
    {
        proofButton->setBounds (row.removeFromRight (96));
        row.removeFromRight (8);
    }
    presetBrowser->setBounds (row);

    // Bottom strip: VU on the right, then spectrum, traces and the tag line from the left, all
    // above the handset's bezel (the glass ends a little above the screen opening).
    const auto glass = art::heroHandsetGlass (getLocalBounds().toFloat(), 96.0f).getSmallestIntegerContainer();
    // Comes before the bottom strip is cut off, so that the strip itself moves up above the bezel.
    // The jmin means the content can only shrink here.
    content.setBottom (juce::jmin (content.getBottom(), glass.getBottom() + 8));
    auto bottom = content.removeFromBottom (simpleView ? 80 : 88).reduced (24, 12);
    // The space is taken in both views, although the meter is shown only in PRO.
    vuMeter->setBounds (bottom.removeFromRight (juce::jmin (150, bottom.getWidth() / 4)));
    bottom.removeFromRight (14);
    if (simpleView)
    {
        proofButton->setBounds (bottom.removeFromRight (84).reduced (0, 8));
        bottom.removeFromRight (8);
    }
    if (spectrum->isVisible())
    {
        spectrum->setBounds (bottom.removeFromLeft (juce::jmin (bottom.getWidth(), juce::jmax (200, bottom.getWidth() / 3))));
        bottom.removeFromLeft (12);
    }
    auto traces = bottom.removeFromLeft (juce::jmin (bottom.getWidth() / 2, simpleView ? 220 : 260));
    grTraces->setBounds (simpleView ? traces.reduced (0, 4) : traces);
    bottom.removeFromLeft (12);
    tagline.setBounds (bottom);

    if (! simpleView)
    {
        auto strip = content.removeFromTop (64).reduced (24, 8);
        cellButton->setBounds (strip.removeFromRight (juce::jmin (160, strip.getWidth() / 5)).reduced (0, 4));
        strip.removeFromRight (16);
        toolsButton->setBounds (strip.removeFromRight (juce::jmin (140, strip.getWidth() / 5)).reduced (0, 4));
        strip.removeFromRight (16);
        // Half of what remains after the 16 px gap, so both panels come out equal: at 1060 wide,
        // 620 are left and each panel gets 302.
        micPanelArea = strip.removeFromLeft ((strip.getWidth() - 16) / 2);
        strip.removeFromLeft (16);
        targetPanelArea = strip;
        layoutLabelAndCombo (micPanelArea, micLabel, micBox);
        layoutLabelAndCombo (targetPanelArea, targetLabel, targetBox);

        auto knobArea = content.reduced (18, 8);
        knobCaptionArea = knobArea.removeFromTop (24).reduced (8, 0);
        knobArea.removeFromTop (4);
        knobPanelArea = knobArea;

        // The tubes give way before the knobs do: in a low window they shrink (to 24 px) so the
        // knobs keep about 96 px of height.
        auto insideArea = knobPanelArea.reduced (14, 16);
        // For an inside height of 140 this gives 34. From 158 up the tubes have their full 52, and
        // at 130 or below they stay at 24 while the knobs get less.
        const int tubeHeight = juce::jlimit (24, 52, insideArea.getHeight() - 10 - 96);
        const auto tubeStrip = insideArea.removeFromTop (tubeHeight);
        insideArea.removeFromTop (10);
        const int n = visibleKnobCount();
        // Whole pixels per column. The tube bank is made n * cell wide rather than the full width,
        // so each tube stands above its knob; at 1060 wide a column is 104 px for 9 knobs and 72
        // for 13.
        const int cell = insideArea.getWidth() / n;
        tubes.setBounds (insideArea.getX(), tubeStrip.getY(), n * cell, tubeHeight);

        // Counts only the knobs on show, so hidden tools leave no gap: with the tools closed, ROOM
        // has index 5 but stands in column 1.
        int column = 0;
        for (int i = 0; i < numKnobs; ++i)
            if (isKnobIndexVisible (i))
                knobs[i]->setBounds (insideArea.getX() + column++ * cell, insideArea.getY(), cell, insideArea.getHeight());
    }
    else
    {
        // Emptied because paintBackdrop skips empty areas; old PRO rectangles would leave a
        // faceplate painted behind the dial.
        knobPanelArea = {};
        knobCaptionArea = {};
        targetPanelArea = {};
        // 54 px less the margins is 46: 14 for the caption, 4 for the gap and the remaining 28 for
        // the picker, just under its limit of 30.
        micPanelArea = content.removeFromBottom (54).reduced (26, 4);
        auto pickerArea = micPanelArea;
        micLabel.setBounds (pickerArea.removeFromTop (14));
        pickerArea.removeFromTop (4);
        micBox.setBounds (pickerArea.removeFromTop (juce::jmin (30, pickerArea.getHeight())));
        // The dial comes last and gets what the other rows have left over.
        heroDial->placeIn (content.reduced (8, 4), getLocalBounds());
    }

    pauseHiddenWidgets();
}

//==============================================================================
void DovetoneFixEditor::setBackdropCaching (bool shouldCache)
{
    cacheBackdrop = shouldCache;
    // Dropped whichever way the switch goes, which frees the image when caching ends and forces a
    // fresh one when it starts.
    backdropCache = {};
    repaint();
}

void DovetoneFixEditor::paint (juce::Graphics& g)
{
    if (! cacheBackdrop)
    {
        paintBackdrop (g);
        return;
    }

    // Everything the backdrop reads follows from the size, the view and the tools state (the
    // painted areas are laid out from them); the display scale sets the image's resolution.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // If paintBackdrop comes to depend on something that can change without changing one of these
    // five values, it has to join the key, or an outdated picture stays on screen.
    const BackdropKey key { getWidth(), getHeight(), scale, simpleView, toolsVisible };

    if (! backdropCache.isValid() || ! (key == backdropKey))
    {
        backdropKey = key;
        // Sized in physical pixels, so a width of 1060 at scale 1.5 makes an image 1590 wide. The
        // minimum of one pixel avoids an empty image, which would count as invalid and be rebuilt
        // on every paint.
        backdropCache = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) key.width * scale)),
                                     juce::jmax (1, juce::roundToInt ((float) key.height * scale)), true);
        juce::Graphics cacheGraphics (backdropCache);
        // Lets paintBackdrop draw in the editor's own units whether it paints to the screen or
        // into the image.
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (cacheGraphics);
    }

    if (juce::approximatelyEqual (scale, 1.0f))
    {
        g.drawImageAt (backdropCache, 0, 0);
        return;
    }

    // The image is at the display's resolution, so it lands about one image pixel per screen
    // pixel: the nearest pixel is as good as filtering and several times cheaper.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The context already enlarges by the display scale, so the image is reduced by the same
    // factor to end up at its own size.
    g.drawImageTransformed (backdropCache, juce::AffineTransform::scale (1.0f / scale));
}

void DovetoneFixEditor::paintBackdrop (juce::Graphics& g) const
{
    const int W = getWidth(), H = getHeight();
    const auto bounds = getLocalBounds().toFloat();

    // Base scene, vignette, glass panel (with its ornament: the handset screen is always on)
    // and the handset around it.
    art::paintHeroArt (g, bounds, juce::Colour (accent), juce::Colour (secondary), juce::Colour (signalGreen),
                       96.0f, art::heroStyle::dovetoneFix, true);

    const auto content = juce::Rectangle<int> (30, 34, juce::jmax (0, W - 60), juce::jmax (0, H - 130));
    const int bandBottom = H - (simpleView ? 180 : 120);
    // The jmax turns a very low window into an empty band instead of a reversed one.
    const auto band = juce::Rectangle<int>::leftTopRightBottom (30, 168, W - 30, juce::jmax (168, bandBottom))
                          .getIntersection (content);
    if (! band.isEmpty())
    {
        const auto shade = juce::Colour (0xff040810).withAlpha (simpleView ? 0.72f : 0.82f);
        // The same colour at zero opacity rather than plain transparent, so the fade changes only
        // in strength and not in hue.
        const auto clear = shade.withAlpha (0.0f);
        const float midX = (float) band.getCentreX();
        juce::ColourGradient fade (clear, midX, (float) band.getY(), clear, midX, (float) band.getBottom(), false);
        // The band is fully dark between 22 and 78 percent of its height. In PRO at a height of
        // 640 it runs from 168 to 520, so the dark part lies between about 245 and 443.
        fade.addColour (0.08, clear);
        fade.addColour (0.22, shade);
        fade.addColour (0.78, shade);
        fade.addColour (0.92, clear);
        g.setGradientFill (fade);
        g.fillRect (band);
    }

    // Matches the header area in resized, with the same 14 px side and 10 px top margins inside
    // the content.
    auto headerRow = juce::Rectangle<int> (44, 44, juce::jmax (0, W - 88), 76);
    nui::drawLogoBadge (g, logo, headerRow.removeFromLeft (juce::jmin (52, headerRow.getWidth())), juce::Colour (accent));
    headerRow.removeFromLeft (12);
    nui::drawGlowTitle (g, headerRow.removeFromLeft (juce::jmin (300, headerRow.getWidth())), "DOVETONE", "FIX",
                        juce::Colour (accent), juce::Colour (secondary), juce::Colour (signalGreen));

    if (! simpleView)
    {
        paintPanelCard (g, micPanelArea);
        paintPanelCard (g, targetPanelArea);
    }

    if (knobCaptionArea.getWidth() > 0 && knobCaptionArea.getHeight() > 0)
        nui::drawSectionHeader (g, knobCaptionArea, "MIC REPAIR   /   PREMIUM VOICING", juce::Colour (accent));

    // The faceplate gets the same column count that resized used to place the knobs.
    if (knobPanelArea.getWidth() > 0 && knobPanelArea.getHeight() > 0)
        nui::paintFaceplate (g, knobPanelArea, juce::Colour (accent), visibleKnobCount());
}

void DovetoneFixEditor::paintPanelCard (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // An area not laid out yet is still empty and draws nothing.
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    const auto card = area.toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (panelBase).brighter (0.06f), card.getCentreX(), card.getY(),
                                             juce::Colour (0xff0a0a10), card.getCentreX(), card.getBottom(), false));
    g.fillRoundedRectangle (card, 12.0f);
}

//==============================================================================
void DovetoneFixEditor::timerCallback()
{
    // The text belongs to the dial, which the PRO view hides. Returning here leaves a recent AUTO
    // summary in place, so it can still appear if the user switches to the simple view within six
    // seconds.
    if (heroDial == nullptr || ! simpleView)
        return;

    // For six seconds after an AUTO run its summary takes the place of the live status line.
    if (autoText.isNotEmpty() && juce::Time::getMillisecondCounter() - autoTime < 6000u)
    {
        heroDial->setReceipt ("AUTO: " + autoText);
        return;
    }

    autoText.clear();
    const auto& engine = processor.engine;
    heroDial->setReceipt (dovetone::statusLineText ({ engine.getInputPeak(), engine.getLevelerReductionDb(),
                                                      engine.getEssReductionDb(), engine.getHarshReductionDb() },
                                                    proof));
}

void DovetoneFixEditor::applyAutoSuggest()
{
    // One snapshot serves the whole run, so the written values, the tools decision and the summary
    // all come from the same analysis.
    const auto suggestion = processor.engine.autoSuggest();

    // Without a usable analysis no parameter is touched; the button only says that it needs
    // signal.
    if (! suggestion.ok)
    {
        if (autoButton != nullptr)
            autoButton->flash ("NEED SIGNAL", 2400);
        return;
    }

    // Matched to autoIds by position, eleven entries each, so both lists must change together. The
    // microphone pickers, level and output are left as the user set them.
    const float values[] = { suggestion.fix,  suggestion.nr,   suggestion.declick, suggestion.declip,
                             suggestion.hum,  suggestion.room, suggestion.boxy,    suggestion.harsh,
                             suggestion.body, suggestion.air,  suggestion.width };
    for (size_t i = 0; i < std::size (autoIds); ++i)
        setPlainValue (processor.apvts, autoIds[i], values[i]);

    // Opens the tools when AUTO sets one of them above 5, so the user sees what was switched on:
    // nr at 12 opens them, exactly 5 does not. It never closes them.
    if (suggestion.nr > 5.0f || suggestion.declick > 5.0f || suggestion.declip > 5.0f || suggestion.hum > 5.0f)
        setToolsVisible (true);

    if (autoButton != nullptr)
    {
        const auto summary = dovetone::autoSummary (dovetone::autoProblems (suggestion));
        autoButton->flash (summary, 2800);
        // The text and its time are kept for timerCallback, whose next tick would otherwise
        // replace the summary with the status line.
        autoText = summary;
        autoTime = juce::Time::getMillisecondCounter();
        if (heroDial != nullptr)
            heroDial->setReceipt ("AUTO: " + summary);
    }

    // Runs after the writes above, so the dial starts from the new values and not the old ones.
    if (heroDial != nullptr)
        heroDial->rebaseTargets();
}

void DovetoneFixEditor::setToolsVisible (bool shouldShow)
{
    // A repeated request changes nothing, so AUTO may ask for open tools without causing another
    // layout.
    if (shouldShow == toolsVisible)
        return;

    // The flag is set first, because the label, the visibility and the column count below all read
    // it.
    toolsVisible = shouldShow;
    toolsButton->setText (toolsVisible ? "HIDE TOOLS" : "SHOW TOOLS");
    applyViewMode();
    resized();
    repaint();
}

void DovetoneFixEditor::toggleProof()
{
    proof = ! proof;
    // Enough to refresh the window without applyViewMode: visibility depends on the flag only
    // through the spectrum, which this call updates before it lays out again.
    setupGrTraces();
    proofButton->setText (proof ? "ON" : "DETAIL");
    proofButton->flash (proof ? "PROOF ON" : "PROOF OFF", 1400);
}

void DovetoneFixEditor::handleModeChange (bool nowSimple)
{
    simpleView = nowSimple;
    // Visibility comes before resized, which skips a hidden spectrum and rests the timers of
    // hidden widgets.
    applyViewMode();
    resized();
    repaint();
}

void DovetoneFixEditor::onPresetSelected()
{
    // A preset moves the parameters under the dial, so its reference has to be taken again.
    if (heroDial != nullptr)
        heroDial->rebaseTargets();
    repaint();
}

bool DovetoneFixEditor::keyPressed (const juce::KeyPress& key)
{
    // Returning the helper's result lets a key it did not handle travel on to the parent
    // component.
    return nui::handleBypassKey (processor.apvts, key);
}

void DovetoneFixEditor::setupGrTraces()
{
    // The traces below capture the engine in the processor through this reference, not a local
    // copy, so they remain valid after the method returns.
    auto& engine = processor.engine;
    spectrum->setVisible (! simpleView || proof);
    // Emptied first, as this method runs again on each PROOF toggle and would otherwise add the
    // same curves twice.
    grTraces->traces.clear();

    if (! simpleView || proof)
    {
        grTraces->title = "ESS / HARSH / COMP";
        grTraces->addTrace ("ESS", [&engine] { return engine.getEssReductionDb(); }, juce::Colour (accent));
        grTraces->addTrace ("HARSH", [&engine] { return engine.getHarshReductionDb(); }, juce::Colour (secondary));
    }
    else
    {
        grTraces->title = "COMP GR SHAPE";
    }

    // Added outside the branch, so the leveler's curve is present in both forms: alone, or as the
    // third after ESS and HARSH.
    grTraces->addTrace ("COMP", [&engine] { return engine.getLevelerReductionDb(); }, juce::Colour (signalGreen));
    grTraces->repaint();
    // The spectrum may have just appeared or gone, which changes the room left for the traces and
    // the tag line.
    resized();
    repaint();
}
