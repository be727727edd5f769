/*
 * Builds the editor window, lays it out for a simple or a PRO view, and keeps its display in step
 * with the engine. Controls bind to the parameter tree, while a timer polls the engine's readings
 * and the freeze parameter. The throw's open level also drives the background: tick stores it in
 * paintedOpenLevel and asks for a repaint, and paint decides whether the cached backdrop image can
 * be reused, refreshed in part or must be drawn anew. The simpleView flag steers visibility,
 * layout and background alike, so a mode change has to update the three together.
 */
#include "KindoraLabEditor.h"

#include "EffectEditorLayout.h"
#include "SpaceReadouts.h"

#include "ArtColours.h"
#include "BypassKey.h"
#include "HeroArt.h"
#include "NeonPainters.h"
#include "PanelPainters.h"
#include "ProductLogo.h"

namespace
{
const juce::Colour accent (0xffa066ff);
const juce::Colour pink (0xffff5aa3);
const juce::Colour blue (0xff6a90ff);
const juce::Colour knobEnd (0xffff2e9a);
const juce::Colour tagGrey (0xff8a8aa6);

// Shown in place of the live readings while the input is near silence.
constexpr const char* idleReceipt = "PLAY VOCAL / THROW HIDES ADLIBS";

struct KnobSpec
{
    const char* id;
    const char* label;
};

// The order sets each knob's place and colour, and decayKnobIndex and sizeKnobIndex below point
// into it. Inserting a knob before SIZE means moving those indices as well.
constexpr KnobSpec knobSpecs[] = {
    { "throw", "THROW" },     { "demon", "DEMON" }, { "width", "WIDTH" }, { "phone", "PHONE" },
    { "reverse", "REVERSE" }, { "stutter", "STUTTER" }, { "space", "SPACE" }, { "decay", "DECAY" },
    { "size", "SIZE" },       { "duck", "DUCK" },   { "mix", "MIX" },
};

constexpr int numKnobs = (int) std::size (knobSpecs);
constexpr int decayKnobIndex = 7, sizeKnobIndex = 8;

/** Knob k's colour: blue moved toward the end colour in tenths. */
juce::Colour knobColour (int k)
{
    // With eleven knobs k runs from 0 to 10: THROW is pure blue, DECAY at 7 sits at 0.7, and MIX
    // at 10 lands on the end colour.
    return blue.interpolatedWith (knobEnd, (float) k / 10.0f);
}
} // namespace

KindoraLabEditor::KindoraLabEditor (KindoraLabProcessor& processorToEdit)
    : nui::FittedEditor (processorToEdit),
      processor (processorToEdit),
      lookAndFeel (accent, pink),
      tooltipWindow (this, 600),
      inMeter (blue, "IN"),
      outMeter (pink, "OUT")
{
    auto& apvts = processor.apvts;
    auto& engine = processor.engine;

    setLookAndFeel (&lookAndFeel);
    logo = nui::productLogo();
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);
    inMeter.setSource ([&engine] { return engine.getInputPeak(); });
    outMeter.setSource ([&engine] { return engine.getOutputPeak(); });

    presetBrowser = std::make_unique<nui::PresetBrowser> (apvts, "Kindora Lab", pink,
                                                          KindoraLabProcessor::makeFactoryPresets(),
                                                          &processor.getStateLock());
    // The browser exists before the hero dial is built further down, hence the null check.
    presetBrowser->onPresetChanged = [this] {
        if (heroDial != nullptr)
            heroDial->rebaseTargets();
    };
    addAndMakeVisible (*presetBrowser);

    std::vector<juce::Colour> tubeColours;
    for (int k = 0; k < numKnobs; ++k)
    {
        auto* knob = knobs.add (std::make_unique<nui::NeonKnob> (apvts, knobSpecs[k].id, knobSpecs[k].label, knobColour (k)));
        addAndMakeVisible (*knob);
        tubeColours.push_back (knobColour (k));
    }
    // Must follow the loop above, since it picks the DECAY and SIZE knobs out of the list by
    // index.
    setUpSpaceReadouts();
    tubes.style = nui::TubeBank::glassTubes;
    tubes.setColours (std::move (tubeColours));
    std::fill (tubes.levels.begin(), tubes.levels.end(), nui::TubeBank::restingLevel);
    std::fill (tubes.targets.begin(), tubes.targets.end(), nui::TubeBank::restingLevel);
    tubes.repaint();
    addAndMakeVisible (tubes);

    tagLabel.setText ("THROW HIDES ADLIBS BEHIND THE BEAT", juce::dontSendNotification);
    tagLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    tagLabel.setColour (juce::Label::textColourId, tagGrey);
    tagLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (tagLabel);

    // Kindora Lab has no oversampled mode, so the strip gets no HQ toggle.
    abControls = std::make_unique<nui::AbControls> (apvts, "bypass", "match", pink);
    abControls->addMonitorSelector (apvts, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
    abControls->readout.setSources ([&engine] { return engine.getMomentaryLufs(); },
                                    [&engine] { return engine.getTruePeakDb(); },
                                    [&engine] { return engine.getCorrelation(); });
    addAndMakeVisible (*abControls);

    heroDial = std::make_unique<nui::HeroDial> (apvts, "THROW", "", pink,
                                                std::vector<nui::HeroDial::Target> { { "throw", 15.0f, 55.0f },
                                                                                     { "reverse", 10.0f, 45.0f },
                                                                                     { "space", 20.0f, 60.0f },
                                                                                     { "width", 25.0f, 65.0f } });
    addAndMakeVisible (*heroDial);

    freezeButton = std::make_unique<nui::MacroButton> ("FREEZE", blue);
    freezeButton->setText ("HOLD TAIL");
    freezeButton->bindParameter (apvts, "freeze");
    freezeButton->onClick = [this] { onFreezeClicked(); };
    addAndMakeVisible (*freezeButton);

    syncLabel.setText ("SYNC", juce::dontSendNotification);
    syncLabel.setFont (juce::Font (9.5f, juce::Font::bold));
    syncLabel.setColour (juce::Label::textColourId, pink.brighter (0.1f));
    syncLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (syncLabel);
    // Item ids start at 1 because a combo box reserves id 0 for "nothing selected".
    syncBox.addItemList (makeSyncDivisionNames(), 1);
    syncBox.setColour (juce::ComboBox::textColourId, pink.brighter (0.2f));
    syncBox.setTooltip ("Note value for synced throws and stutter.");
    addAndMakeVisible (syncBox);
    // The attachment selects the parameter's current choice as soon as it is made, so the items
    // have to be in the box already. Without the parameter the box stays unattached.
    if (apvts.getParameter ("sync") != nullptr)
        syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "sync", syncBox);

    modeToggle = std::make_unique<nui::ModeToggle> (apvts, "simple", pink);
    modeToggle->onModeChanged = [this] (bool isSimple) { handleModeChange (isSimple); };
    addAndMakeVisible (*modeToggle);
    // The start view comes from the saved parameter, where a switch reads as 0 or 1. If the tree
    // lacks it, the simple view is used.
    if (auto* simple = apvts.getRawParameterValue ("simple"))
        simpleView = simple->load() > 0.5f;
    else
        simpleView = true;

    vuMeter = std::make_unique<nui::VuMeter> (accent);
    vuMeter->source = [&engine] { return engine.getOutputPeak(); };
    addAndMakeVisible (*vuMeter);

    grTrace = std::make_unique<nui::GrTraceView> (pink);
    grTrace->title = "THROW GR SHAPE";
    grTrace->setInterceptsMouseClicks (false, false);
    grTrace->addTrace ("THROW", [&engine] { return engine.getThrowDuckDb(); }, pink);
    addAndMakeVisible (*grTrace);

    // Added after the other controls so that it lies above them, and added without being made
    // visible.
    veil = std::make_unique<nui::BypassVeil> (apvts, "bypass");
    addChildComponent (*veil);

    // Primes the level with the present reading, so the first tick repaints only if the level has
    // moved since.
    paintedOpenLevel = juce::jlimit (0.0f, 1.0f, currentReadings().throwOpen);

    // The backdrop covers every pixel, so nothing behind the editor needs painting.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // Sets visibility and compact modes before the first layout, which setSize triggers below.
    updateSimpleView();
    heroDial->rebaseTargets();
    startTimer (timerIntervalMs);

    // Setting the size calls resized at once, and that dereferences the veil, dial, meters and
    // buttons without null checks. It therefore has to stay after their creation.
    setSize (designWidth, designHeight);
    setResizable (true, true);
    setResizeLimits (1080, 560, 1700, 920);
    // Read back after the resize limits are in place, so it holds the size the window really has.
    baseBounds = { 0, 0, getWidth(), getHeight() };
    applyFitScale();
}

KindoraLabEditor::~KindoraLabEditor()
{
    // Stops ticks before the members they use go away. The look and feel is a member too, so the
    // editor lets go of it before it is destroyed.
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> KindoraLabEditor::levelArea() const noexcept
{
    // The part of the window that follows the throw's level: 30 pixels in from each side, from 34
    // down to 96 above the bottom edge (130 less 34). At 1080 by 560 that is 1020 by 430. A level
    // change redraws just this area, so anything in the backdrop that depends on the level must
    // stay inside it. The clamps keep the size from going negative in a tiny window.
    return { 30, 34, juce::jmax (0, getWidth() - 60), juce::jmax (0, getHeight() - 130) };
}

// Works by cutting strips off a shrinking rectangle: each removeFrom call takes its piece and
// leaves the rest, so the order of the calls is the order on screen, starting at the right. Both
// views share this code, and the freeze button changes rows between them.
void KindoraLabEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    veil->setBounds (0, 0, W, H);

    auto content = nui::effectlayout::contentArea (getLocalBounds());
    nui::effectlayout::placeHeader (content, simpleView, inMeter, outMeter, *abControls);

    // Row two, filled from the right after the mode switch.
    auto row = nui::effectlayout::placeControlRow (content, *modeToggle);
    // Takes a slot of the row's full height, then shrinks it about its centre to the wanted
    // height, or to the row's height if that is less.
    const auto centredAtRight = [&row] (int width, int height) {
        auto slot = row.removeFromRight (width);
        return slot.withSizeKeepingCentre (slot.getWidth(), juce::jmin (height, slot.getHeight()));
    };
    if (! simpleView)
    {
        freezeButton->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 118)));
        row.removeFromRight (12);
    }
    syncBox.setBounds (centredAtRight (88, 28));
    row.removeFromRight (6);
    syncLabel.setBounds (centredAtRight (40, 24));
    row.removeFromRight (10);
    // The preset browser gets whatever width the fixed controls have left over.
    presetBrowser->setBounds (row);

    // Bottom row, filled from the right. The VU meter takes the row's full height, so its
    // face keeps a readable shape in the low PRO row.
    auto bottomRow = content.removeFromBottom (simpleView ? 80 : 72).reduced (14, 0);
    // The width is at most a third of the row and at most 150. The height comes to 56 in the
    // simple view (80 less 12 twice) and 60 in PRO (72 less 6 twice).
    vuMeter->setBounds (bottomRow.removeFromRight (juce::jmin (bottomRow.getWidth() / 3, 150)).reduced (0, simpleView ? 12 : 6));
    bottomRow.removeFromRight (14);
    auto bottom = bottomRow.reduced (0, 12);
    if (simpleView)
    {
        freezeButton->setBounds (bottom.removeFromRight (juce::jmin (bottom.getWidth(), 118)).reduced (0, 8));
        bottom.removeFromRight (10);
    }
    // Half of what remains, capped at 260, so the tag line keeps some room in a narrow window.
    grTrace->setBounds (bottom.removeFromRight (juce::jmin (bottom.getWidth() / 2, 260)).reduced (0, 4));
    bottom.removeFromRight (12);
    tagLabel.setBounds (bottom);

    const auto middle = content;

    if (simpleView)
    {
        // Clears the areas left from an earlier PRO layout, because paintBackdrop hands them on in
        // both views.
        knobPanelArea = {};
        knobCaptionArea = {};
        heroDial->placeIn (middle.reduced (10, 4), getLocalBounds());
    }
    else
    {
        // Places the tubes and knobs, and returns the areas that paintBackdrop later draws the
        // panel into.
        const auto placed = nui::effectlayout::placeKnobPanel (middle, tubes, std::vector<juce::Component*> (knobs.begin(), knobs.end()));
        knobCaptionArea = placed.caption;
        knobPanelArea = placed.panel;
    }
}

//==============================================================================
void KindoraLabEditor::updateSimpleView()
{
    // Swaps the hero dial for the knobs, tubes and meters. It moves nothing, so a change of view
    // needs resized as well.
    const bool s = simpleView;

    heroDial->setVisible (s);
    for (auto* knob : knobs)
        knob->setVisible (! s);
    tubes.setVisible (! s);
    inMeter.setVisible (! s);
    outMeter.setVisible (! s);
    vuMeter->setVisible (! s);

    presetBrowser->setVisible (true);
    presetBrowser->setCompact (s);
    abControls->setVisible (true);
    abControls->setCompact (s);

    tagLabel.setVisible (true);
    syncLabel.setVisible (true);
    syncBox.setVisible (true);
    grTrace->setVisible (true);
    freezeButton->setVisible (true);

    // The status line is refreshed in the simple view alone, so it may be stale when that view
    // comes back.
    updateStatusReadout();
}

void KindoraLabEditor::handleModeChange (bool isSimple)
{
    // The flag goes first because the calls below read it. The window's size has not changed, so
    // resized must be called by hand; paint then sees that the cached backdrop belongs to the
    // other view and renders it whole.
    simpleView = isSimple;
    updateSimpleView();
    resized();
    repaint();
}

// Builds the line from one set of readings. An open level of 0.82, no gain reduction, a delay of
// 375 ms and a tempo of 120 give "OPEN 82% / GR 0.0 dB / DELAY 375 ms @ 120 BPM".
juce::String KindoraLabEditor::statusText (const StatusReadings& r)
{
    // A peak of 0.004 is about -48 dBFS.
    if (r.inputPeak < 0.004f)
        return idleReceipt;

    const float open = r.throwOpen;
    const int percent = juce::roundToInt (open * 100.0f);
    // Exactly 0.75 counts as OPEN and exactly 0.4 as DUCK. The test uses the unrounded level, so
    // 0.746 reads "GATE 75%".
    const char* state = open >= 0.75f ? "OPEN " : (open <= 0.4f ? "DUCK " : "GATE ");

    juce::String text = state + juce::String (percent) + "%";
    text << " / GR " << juce::String (r.throwDuckDb, 1) << " dB";

    const int bpm = juce::roundToInt (r.tempoBpm);
    // A delay of 1 ms or less is left out and the tempo stands alone.
    if (r.throwDelayMs > 1.0f)
        text << " / DELAY " << juce::roundToInt (r.throwDelayMs) << " ms @ " << bpm << " BPM";
    else
        text << " / " << bpm << " BPM";

    return text;
}

void KindoraLabEditor::updateStatusReadout()
{
    if (heroDial == nullptr || ! simpleView)
        return;

    const auto text = statusText (currentReadings());
    // The text is compared first because this runs on every tick and the line often stays the
    // same.
    if (heroDial->getReceipt() != text)
        heroDial->setReceipt (text);
}

bool KindoraLabEditor::freezeIsOn() const
{
    const auto* freeze = processor.apvts.getRawParameterValue ("freeze");
    return freeze != nullptr && freeze->load() > 0.5f;
}

// Text and freezeShown change together here, which lets tick compare the flag with the parameter
// instead of comparing strings.
void KindoraLabEditor::showFreezeState (bool on)
{
    freezeShown = on;
    freezeButton->setText (on ? "HELD" : "HOLD TAIL");
    ++freezeTextWrites;
}

void KindoraLabEditor::onFreezeClicked()
{
    // Reads the parameter back rather than flipping the shown state, so the button cannot drift
    // from it. A value that changes later is picked up by tick.
    showFreezeState (freezeIsOn());
}

void KindoraLabEditor::tick()
{
    updateStatusReadout();

    if (freezeButton != nullptr)
    {
        // Polling catches changes that come without a click, such as host automation or a recalled
        // state.
        const bool on = freezeIsOn();
        if (on != freezeShown)
            showFreezeState (on);
    }

    const float level = juce::jlimit (0.0f, 1.0f, currentReadings().throwOpen);
    // The comparison is with the level last accepted, not the last one read, so a slow drift still
    // adds up: from 0.500, a reading of 0.505 is ignored and 0.512 repaints.
    if (std::abs (level - paintedOpenLevel) > 0.01f)
    {
        paintedOpenLevel = level;
        repaint (levelArea());
        ++levelRepaints;
    }
}

void KindoraLabEditor::setUpSpaceReadouts()
{
    // DECAY and SIZE read as what they do to the SPACE tail: its decay time and the size of the
    // room, not as bare percentages. The decay time depends on the size too, so a move of SIZE
    // rewrites DECAY's reading.
    auto* decayKnob = knobs[decayKnobIndex];
    auto* sizeKnob = knobs[sizeKnobIndex];
    // The size knob's own slider is read (in percent, like the parameter): while it moves it is
    // ahead of the parameter it drives.
    const auto sizeNow = [sizeKnob] { return sizeKnob->getSlider().getValue(); };

    // Display and typed entry both use the current size, so a typed time is converted for the same
    // room that the shown time describes. Text without a readable number gives no value.
    decayKnob->setValueFormat ([sizeNow] (double decay) { return kindora_space::secondsText (kindora_space::tailSeconds (decay, sizeNow())); },
                               [sizeNow] (const juce::String& text) -> std::optional<double>
                               {
                                   if (const auto seconds = kindora_space::readNumber (text))
                                       return kindora_space::decayForTail (*seconds, sizeNow());
                                   return std::nullopt;
                               });
    sizeKnob->setValueFormat ([] (double size) { return kindora_space::metresText (kindora_space::roomMetres (size)); },
                              [] (const juce::String& text) -> std::optional<double>
                              {
                                  if (const auto metres = kindora_space::readNumber (text))
                                      return kindora_space::sizeForRoom (*metres);
                                  return std::nullopt;
                              });

    // The callback is in place before the slider can notify the follower. Without this link DECAY
    // would go on showing the time for the old size.
    sizeFollower.onChange = [decayKnob] { decayKnob->updateValueText(); };
    sizeKnob->getSlider().addListener (&sizeFollower);
}

void KindoraLabEditor::timerCallback()
{
    tick();
}

void KindoraLabEditor::setReadingsSource (std::function<StatusReadings()> source)
{
    // Once set, the source replaces the engine in currentReadings; an empty function brings the
    // engine back. The level is taken over at once but no repaint is requested, so the backdrop
    // follows at the next paint.
    readingsSource = std::move (source);
    paintedOpenLevel = juce::jlimit (0.0f, 1.0f, currentReadings().throwOpen);
}

KindoraLabEditor::StatusReadings KindoraLabEditor::currentReadings() const
{
    if (readingsSource)
        return readingsSource();

    const auto& engine = processor.engine;
    StatusReadings r;
    r.inputPeak = engine.getInputPeak();
    r.throwOpen = engine.getThrowOpen();
    r.throwDuckDb = engine.getThrowDuckDb();
    r.throwDelayMs = engine.getThrowDelayMs();
    r.tempoBpm = engine.getTempoBpm();
    return r;
}

bool KindoraLabEditor::keyPressed (const juce::KeyPress& key)
{
    return nui::handleBypassKey (processor.apvts, key);
}

//==============================================================================
void KindoraLabEditor::paintBackdrop (juce::Graphics& g, float openLevel) const
{
    // Draws the layers from back to front in unscaled editor coordinates. The level comes in as an
    // argument and shapes the scene and the throw arcs.
    const int W = getWidth(), H = getHeight();
    const auto area = getLocalBounds().toFloat();
    const float o = juce::jlimit (0.0f, 1.0f, openLevel);

    auto scene = art::HeroScene::make (area, blue, accent, pink, 96.0f, simpleView);
    scene.level = o;
    art::paintHeroBackdrop (g, scene, art::heroStyle::kindoraLab);

    art::paintKindoraLabPanel (g, area, 96.0f, blue, scene.hero, scene.s, simpleView);
    art::paintKindoraLabDevice (g, area, blue);
    art::paintKindoraLabThrowArcs (g, area, pink, accent, o);

    {
        const int top = simpleView ? 130 : 148;
        const int bottomInset = simpleView ? 90 : 100;
        const float depth = simpleView ? 0.78f : 0.72f;
        // The cut to levelArea matters in the simple view, where the band would end 90 pixels
        // above the bottom and is trimmed to 96. In PRO it ends at 100 and already fits.
        const auto band = levelArea().getIntersection ({ 0, top, W, juce::jmax (0, H - bottomInset - top) });

        if (! band.isEmpty())
        {
            const juce::Colour shade (0xff05040a);
            // The shade is clear at both ends and full from 22% to 78% of the band's height, so it
            // fades in and out without a hard edge.
            juce::ColourGradient gradient (shade.withAlpha (0.0f), 0.0f, (float) band.getY(), shade.withAlpha (0.0f), 0.0f,
                                           (float) band.getBottom(), false);
            gradient.addColour (0.08, shade.withAlpha (0.0f));
            gradient.addColour (0.22, art::withAlphaFraction (shade, depth));
            gradient.addColour (0.78, art::withAlphaFraction (shade, depth));
            gradient.addColour (0.92, shade.withAlpha (0.0f));
            g.setGradientFill (gradient);
            g.fillRect (band);
        }
    }

    // Title and knob panel come after the shade so that it does not darken them.
    nui::effectlayout::paintTitleBlock (g, W, logo, "KINDORA", "LAB", { accent, blue, accent, pink });
    nui::effectlayout::paintKnobPanel (g, { knobCaptionArea, knobPanelArea }, "THROW  /  SPACE  /  BEHIND THE BEAT", accent,
                                       knobs.size());
}

// With levelOnly set, the existing image must already match the window's pixel size, scale and
// view; paint checks this before it asks for a partial render.
void KindoraLabEditor::renderBackdrop (float scale, bool levelOnly)
{
    const int imageW = juce::roundToInt ((float) getWidth() * scale), imageH = juce::roundToInt ((float) getHeight() * scale);

    if (! levelOnly)
        backdrop = juce::Image (juce::Image::ARGB, juce::jmax (1, imageW), juce::jmax (1, imageH), true);

    {
        // The braces end this drawing context before the finished image is put to use.
        juce::Graphics rendered (backdrop);

        // Only the content area follows the level; the pixels outside it are kept, and the ones
        // inside are worked out afresh from every layer, the same as in a whole render.
        if (levelOnly)
        {
            // The region runs on to the image's right edge: the renderer's coverage of the last
            // column inside a clip can differ by one step from an unclipped render.
            const auto pixels = (levelArea().toFloat() * scale).getSmallestIntegerContainer().expanded (4)
                                    .withRight (backdrop.getWidth())
                                    .getIntersection (backdrop.getBounds());
            // The layers contain translucent colour, so painting over the old pixels would build
            // up. The clip is given in image pixels and must be set before the scale transform is
            // added.
            backdrop.clear (pixels);
            rendered.reduceClipRegion (pixels);
        }

        rendered.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (rendered, paintedOpenLevel);
    }

    // Records what the image now shows. paint compares these values to decide how much to redraw.
    backdropScale = scale;
    backdropSimple = simpleView;
    backdropLevel = paintedOpenLevel;
    ++backdropRenders;
}

void KindoraLabEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;

    // The cache is kept at physical resolution to stay sharp: at scale 2 a 1080 by 560 window
    // needs a 2160 by 1120 image. The floor also keeps the division by scale at the end away from
    // zero.
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int imageW = juce::roundToInt ((float) W * scale), imageH = juce::roundToInt ((float) H * scale);
    const bool sameFrame = backdrop.isValid() && backdrop.getWidth() == imageW && backdrop.getHeight() == imageH
                           && backdropScale == scale && backdropSimple == simpleView;

    // A new size, scale or view renders everything; a new level alone renders the level area;
    // otherwise the image is reused, as when a child control repaints.
    if (! sameFrame)
        renderBackdrop (scale, false);
    else if (backdropLevel != paintedOpenLevel)
        renderBackdrop (scale, true);

    // Undoes the render scale, so one image pixel lands on one physical pixel.
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / scale));
}
