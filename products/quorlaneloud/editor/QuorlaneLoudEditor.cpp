/*
 * Builds the plug-in window and keeps it in step with the engine. The constructor creates all
 * children, and resized() then places them by slicing one content rectangle for the Simple or the
 * Pro view. A mode change sets simpleView, switches visibility, lays out again and repaints. The
 * timer drives tick(), which refreshes the status texts and, once the air level has moved far
 * enough, stores it in paintedAirLevel and invalidates the level area. paint() compares the cached
 * backdrop with the current size, scale, view and level, and renders the whole image, only its
 * level area, or nothing before copying it to the screen.
 */
#include "QuorlaneLoudEditor.h"

#include "EffectEditorLayout.h"

#include "ArtColours.h"
#include "BypassKey.h"
#include "HeroArt.h"
#include "LoudPresets.h"
#include "NeonPainters.h"
#include "PanelPainters.h"
#include "ProductLogo.h"

namespace
{
const juce::Colour accent (0xff54e08a);
const juce::Colour lime (0xffbfff4a);
const juce::Colour teal (0xff2fdcc6);
const juce::Colour knobEnd (0xff20e6ff);
const juce::Colour captionGrey (0xff8a8aa6);

constexpr const char* idleReceipt = "PLAY VOCAL TO SEE AIR + BUS GR";
constexpr const char* idleBusText = "BUS GR";

struct KnobSpec
{
    const char* id;
    const char* label;
};

// The order matters: the position in this table sets the knob's index and its colour, and the tube
// colours are pushed in the same order.
constexpr KnobSpec knobSpecs[] = {
    { "loud", "PRESENCE" }, { "gas", "GAS" },           { "air", "AIR" },
    { "smooth", "SMOOTH" }, { "harsh", "HARSHNESS" },   { "sprotect", "S-PROTECT" },
    { "bus", "BUS GLUE" },  { "ceiling", "CEILING" },   { "mix", "MIX" },
};

/** Knob k's colour: the accent moved toward the end colour in eighths. */
juce::Colour knobColour (int k)
{
    // Knob 0 gets the plain accent, knob 4 the halfway mix (4 * 0.125 = 0.5) and knob 8, the last
    // in the table, exactly knobEnd. The limit holds any later knob at the end colour.
    return accent.interpolatedWith (knobEnd, juce::jlimit (0.0f, 1.0f, (float) k * 0.125f));
}

/** The factory presets, copied once and kept, so air-pack entries can point into them. */
const std::vector<Preset>& airPackSource()
{
    // Built on the first call and never changed afterwards, so the vector never reallocates and
    // pointers to its elements stay valid across calls.
    static const std::vector<Preset> presets = QuorlaneLoudProcessor::makeFactoryPresets();
    return presets;
}

// These must be spelled exactly like the factory preset names, case included, because
// makeAirPackList compares them with ==. A name without a preset is left out of the menu with no
// message.
const juce::StringArray& featuredPackNames()
{
    static const juce::StringArray names { "PRINT Pack", "STREAM Pack", "CLUB Pack",    "Shine Pack", "Studio Pack",
                                           "Radio Ready", "Zaza Air",   "Marvane Shine", "Angel Dust", "Chrome Halo" };
    return names;
}
} // namespace

// The order in here is binding. resized() and updateSimpleView() dereference the children without
// null checks, so every child has to exist before updateSimpleView() and setSize() run. The
// lambdas handed to the meters and views hold references into the processor's engine, so the
// processor has to outlive the editor.
QuorlaneLoudEditor::QuorlaneLoudEditor (QuorlaneLoudProcessor& processorToEdit)
    : nui::FittedEditor (processorToEdit),
      processor (processorToEdit),
      lookAndFeel (accent, teal),
      tooltipWindow (this, 600),
      inMeter (accent, "IN"),
      outMeter (lime, "OUT")
{
    auto& apvts = processor.apvts;
    auto& engine = processor.engine;

    setLookAndFeel (&lookAndFeel);
    logo = nui::productLogo();
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);
    inMeter.setSource ([&engine] { return engine.getInputPeak(); });
    outMeter.setSource ([&engine] { return engine.getOutputPeak(); });

    presetBrowser = std::make_unique<nui::PresetBrowser> (apvts, "Quorlane Loud", accent,
                                                          QuorlaneLoudProcessor::makeFactoryPresets(),
                                                          &processor.getStateLock());
    // The test for null is needed because the callback is installed before heroDial is created
    // further down.
    presetBrowser->onPresetChanged = [this] {
        if (heroDial != nullptr)
            heroDial->rebaseTargets();
    };
    addAndMakeVisible (*presetBrowser);

    std::vector<juce::Colour> tubeColours;
    for (int k = 0; k < (int) std::size (knobSpecs); ++k)
    {
        auto* knob = knobs.add (std::make_unique<nui::NeonKnob> (apvts, knobSpecs[k].id, knobSpecs[k].label, knobColour (k)));
        addAndMakeVisible (*knob);
        tubeColours.push_back (knobColour (k));
    }
    tubes.style = nui::TubeBank::glassTubes;
    tubes.setColours (std::move (tubeColours));
    std::fill (tubes.levels.begin(), tubes.levels.end(), nui::TubeBank::restingLevel);
    std::fill (tubes.targets.begin(), tubes.targets.end(), nui::TubeBank::restingLevel);
    addAndMakeVisible (tubes);

    airPackButton = std::make_unique<nui::MacroButton> ("AIR PACK", accent);
    airPackButton->setText ("LOAD");
    airPackButton->onClick = [this] { showAirPackMenu(); };
    addAndMakeVisible (*airPackButton);

    const auto voicingText = lime.brighter (0.1f);
    voicingLabel.setText ("VOICING", juce::dontSendNotification);
    voicingLabel.setFont (juce::Font (9.5f, juce::Font::bold));
    voicingLabel.setColour (juce::Label::textColourId, voicingText);
    voicingLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (voicingLabel);
    // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected". The order has to
    // match the "satchar" choices: the engine adds one to that parameter's index to pick its
    // saturator curve, so Tube, Tape and Transformer become curves 1, 2 and 3.
    voicingBox.addItemList ({ "Tube", "Tape", "Transformer" }, 1);
    voicingBox.setColour (juce::ComboBox::textColourId, voicingText);
    addAndMakeVisible (voicingBox);
    // The items are already in the box at this point, because the attachment sets the box from the
    // parameter as soon as it is made. Without the parameter the box still shows but controls
    // nothing. voicingAttachment is declared after voicingBox in the class, so it is destroyed
    // first and never outlives the box it listens to.
    if (apvts.getParameter ("satchar") != nullptr)
        voicingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "satchar",
                                                                                                       voicingBox);

    abControls = std::make_unique<nui::AbControls> (apvts, "bypass", "match", accent);
    abControls->addMonitorSelector (apvts, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
    abControls->addHqToggle (apvts, "hq");
    abControls->readout.setSources ([&engine] { return engine.getMomentaryLufs(); },
                                    [&engine] { return engine.getTruePeakDb(); },
                                    [&engine] { return engine.getCorrelation(); });
    addAndMakeVisible (*abControls);

    heroDial = std::make_unique<nui::HeroDial> (apvts, "LOUD", "PHRASE-AWARE AIR", accent,
                                                std::vector<nui::HeroDial::Target> { { "loud", 30.0f, 75.0f },
                                                                                     { "gas", 15.0f, 55.0f },
                                                                                     { "air", 35.0f, 85.0f },
                                                                                     { "smooth", 30.0f, 60.0f },
                                                                                     { "bus", 15.0f, 50.0f } });
    addAndMakeVisible (*heroDial);

    busReadout = std::make_unique<nui::MacroButton> ("BUS", lime);
    busReadout->setText (idleBusText);
    // A display only: clicks fall through to whatever lies behind it.
    busReadout->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*busReadout);

    modeToggle = std::make_unique<nui::ModeToggle> (apvts, "simple", accent);
    modeToggle->onModeChanged = [this] (bool isSimple) { handleModeChange (isSimple); };
    addAndMakeVisible (*modeToggle);
    // The raw value is a float even for a switch, hence the 0.5 threshold. getRawParameterValue
    // returns null for an unknown id, and the editor then opens in the Simple view.
    if (auto* simple = apvts.getRawParameterValue ("simple"))
        simpleView = simple->load() > 0.5f;
    else
        simpleView = true;

    spectrum = std::make_unique<nui::SpectrumView> (accent);
    // The engine writes its scope at the end of the processed path, before the monitor simulation,
    // so the spectrum shows the signal without the PHONE, LAPTOP or CLUB colouring.
    spectrum->setSources ([&engine] (float* destination, int n) { engine.getScope().readLatest (destination, n); },
                          [this] { return processor.getSampleRate(); });
    spectrum->addMarker ("ESS", [&engine] { return engine.getEssReductionDb(); });
    spectrum->addMarker ("HARSH", [&engine] { return engine.getHarshReductionDb(); });
    spectrum->addMarker ("BUS", [&engine] { return engine.getBusReductionDb(); });
    addAndMakeVisible (*spectrum);

    grTrace = std::make_unique<nui::GrTraceView> (lime);
    grTrace->title = "BUS GR SHAPE";
    grTrace->setInterceptsMouseClicks (false, false);
    grTrace->addTrace ("BUS", [&engine] { return engine.getBusReductionDb(); }, lime);
    grTrace->addTrace ("ESS", [&engine] { return engine.getEssReductionDb(); }, accent);
    addAndMakeVisible (*grTrace);

    vuMeter = std::make_unique<nui::VuMeter> (accent);
    vuMeter->source = [&engine] { return engine.getOutputPeak(); };
    addAndMakeVisible (*vuMeter);

    // Added after the controls so that it lies in front of them, and with addChildComponent so
    // that it starts hidden.
    veil = std::make_unique<nui::BypassVeil> (apvts, "bypass");
    addChildComponent (*veil);

    // Starting from the present level keeps the first tick from asking for a repaint when nothing
    // has moved.
    paintedAirLevel = juce::jlimit (0.0f, 1.0f, currentReadings().airLevel);

    // The backdrop covers every pixel, so nothing behind the editor needs painting.
    setOpaque (true);
    // keyPressed() is reached only while the editor or one of its children has the keyboard focus.
    setWantsKeyboardFocus (true);
    updateSimpleView();
    heroDial->rebaseTargets();
    startTimer (timerIntervalMs);

    // setSize() calls resized() straight away, which is why it comes after the last child has been
    // made.
    setSize (designWidth, designHeight);
    setResizable (true, true);
    setResizeLimits (1000, 580, 1600, 980);
    baseBounds = { 0, 0, getWidth(), getHeight() };
    applyFitScale();
}

QuorlaneLoudEditor::~QuorlaneLoudEditor()
{
    stopTimer();
    // lookAndFeel is a member and is destroyed before the Component base, so the base must stop
    // pointing at it first.
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Rectangle<int> QuorlaneLoudEditor::levelArea() const noexcept
{
    // At the design size of 1140 x 660 this is 1080 x 530 at (30, 34), leaving 96 pixels free at
    // the bottom. The jmax calls keep the size from going negative in a tiny window. tick()
    // repaints only this area and a level-only render redraws little more than it, so any backdrop
    // layer that depends on the air level has to stay inside, or stale pixels remain around it.
    return { 30, 34, juce::jmax (0, getWidth() - 60), juce::jmax (0, getHeight() - 130) };
}

void QuorlaneLoudEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    veil->setBounds (0, 0, W, H);

    // From here on each step cuts its strip off the rectangle, so the order of the calls is the
    // layout: header, control row, bottom strip, and the middle gets what is left.
    auto content = nui::effectlayout::contentArea (getLocalBounds());
    nui::effectlayout::placeHeader (content, simpleView, inMeter, outMeter, *abControls);

    presetBrowser->setBounds (nui::effectlayout::placeControlRow (content, *modeToggle));

    // Both views end up with a strip 56 pixels high: 80 less 12 above and below in Simple, 92 less
    // 18 above and below in Pro.
    auto bottom = content.removeFromBottom (simpleView ? 80 : 92).reduced (14, simpleView ? 12 : 18);

    if (! simpleView)
    {
        // The strip is filled from the right: meter, air-pack button, voicing. The spectrum and
        // the trace share the remainder, so they are the ones that shrink in a narrow window. The
        // width is taken before anything is cut: 700 gives a meter of 140, while 900 would give
        // 180 and is held at 150.
        const int w = bottom.getWidth();
        vuMeter->setBounds (bottom.removeFromRight (juce::jmin (w / 5, 150)));
        bottom.removeFromRight (14);
        auto packArea = bottom.removeFromRight (128);
        airPackButton->setBounds (packArea.withSizeKeepingCentre (packArea.getWidth(), juce::jmin (44, packArea.getHeight())));
        bottom.removeFromRight (14);

        auto voicing = bottom.removeFromRight (juce::jmin (bottom.getWidth() / 3, 132));
        // 45 is the height of the stack: a 15 pixel label, a gap of 2 and a 28 pixel box. In a
        // strip of 56 the stack starts 5 pixels down.
        const int labelY = voicing.getY() + (voicing.getHeight() - 45) / 2;
        voicingLabel.setBounds (voicing.getX(), labelY, voicing.getWidth(), 15);
        voicingBox.setBounds (voicing.getX(), labelY + 17, voicing.getWidth(), 28);
        bottom.removeFromRight (16);

        // Three fifths of what is left go to the spectrum; the trace takes the rest after a gap of
        // 10.
        spectrum->setBounds (bottom.removeFromLeft (bottom.getWidth() * 3 / 5));
        bottom.removeFromLeft (10);
        grTrace->setBounds (bottom.reduced (0, 4));
    }
    else
    {
        auto column = bottom.removeFromLeft (juce::jmin (bottom.getWidth() / 4, 200));
        const int captionW = juce::jmin (bottom.getWidth() / 4, 200);
        simpleCaptionArea = column.withSizeKeepingCentre (captionW, 22);
        bottom.removeFromLeft (12);
        busReadout->setBounds (bottom.removeFromLeft (juce::jmin (bottom.getWidth(), 120)).reduced (0, 2));
        bottom.removeFromLeft (8);
        grTrace->setBounds (bottom.removeFromLeft (juce::jmin (bottom.getWidth() / 2, 260)).reduced (0, 4));
        bottom.removeFromLeft (8);
        airPackButton->setBounds (bottom.removeFromLeft (juce::jmin (bottom.getWidth(), 160)).reduced (0, 2));
    }

    const auto middle = content;

    if (simpleView)
    {
        // paintBackdrop() hands both rectangles on in either view, so those of the last Pro layout
        // must not linger here.
        knobPanelArea = {};
        knobCaptionArea = {};
        heroDial->placeIn (middle.reduced (10, 6), getLocalBounds());
    }
    else
    {
        // An empty area is what tells paintBackdrop() to leave the Simple caption out.
        simpleCaptionArea = {};
        // Tubes and knobs are placed in one call. The two rectangles it returns are kept because
        // the panel and its caption are painted into the backdrop and are not components.
        const auto placed = nui::effectlayout::placeKnobPanel (middle, tubes, std::vector<juce::Component*> (knobs.begin(), knobs.end()));
        knobCaptionArea = placed.caption;
        knobPanelArea = placed.panel;
    }
}

//==============================================================================
void QuorlaneLoudEditor::updateSimpleView()
{
    // This changes visibility and compactness only. Bounds also differ between the views, so a
    // switch needs resized() as well, as handleModeChange() does.
    const bool s = simpleView;

    heroDial->setVisible (s);
    for (auto* knob : knobs)
        knob->setVisible (! s);
    tubes.setVisible (! s);
    voicingLabel.setVisible (! s);
    voicingBox.setVisible (! s);
    // The button, the trace, the preset browser and the A/B strip belong to both views, the last
    // two in a compact form in Simple.
    airPackButton->setVisible (true);
    grTrace->setVisible (true);

    presetBrowser->setVisible (true);
    presetBrowser->setCompact (s);

    abControls->setVisible (true);
    abControls->setCompact (s);

    spectrum->setVisible (! s);
    inMeter.setVisible (! s);
    outMeter.setVisible (! s);
    vuMeter->setVisible (! s);
    busReadout->setVisible (s);

    // Fills the texts at once, so a switch to Simple doesn't show old ones until the next tick.
    updateStatusReadout();
}

void QuorlaneLoudEditor::handleModeChange (bool isSimple)
{
    // The flag goes first because the calls below all read it. resized() is called by hand since
    // the window keeps its size and JUCE would not call it. The repaint then finds backdropSimple
    // different from simpleView and renders the whole backdrop anew.
    simpleView = isSimple;
    updateSimpleView();
    resized();
    repaint();
}

std::pair<juce::String, juce::String> QuorlaneLoudEditor::statusTexts (const StatusReadings& r)
{
    // 0.004 is about -48 dBFS. Below it the other readings are ignored and both idle texts are
    // returned.
    if (r.inputPeak < 0.004f)
        return { idleReceipt, idleBusText };

    const int airPercent = juce::roundToInt (r.airLevel * 100.0f);
    // For example, an air level of 0.62, -11.3 LUFS, a true peak of -1.4 and a ceiling of -1.0
    // give "AIR 62% / -11.3 LUFS / TP -1.4 / RADIO PASS".
    const float L = r.shortTermLufs, T = r.truePeakDb, C = r.ceilingDb;

    juce::String receipt = "AIR " + juce::String (airPercent) + "%";
    // A loudness of -70 or lower counts as no reading and is left out, and the same goes for the
    // true peak below. The StatusReadings defaults of -100 therefore add no text.
    if (L > -70.0f)
        receipt << " / " << juce::String (L, 1) << " LUFS";
    if (T > -70.0f)
        receipt << " / TP " << juce::String (T, 1);

    // A verdict needs both readings. The ceiling is tested first, so a signal that is over it is
    // never called quiet or passing.
    if (T > -70.0f && L > -70.0f)
    {
        // The 0.1 dB of slack absorbs small overshoots: with a ceiling of -1.0, a peak of -0.95
        // still passes and -0.8 does not.
        if (T > C + 0.1f)
            receipt << " / OVER CEIL";
        else if (L < -14.0f)
            receipt << " / RADIO QUIET";
        else
            receipt << " / RADIO PASS";
    }

    return { receipt, "GR " + juce::String (r.busReductionDb, 1) + " dB" };
}

void QuorlaneLoudEditor::updateStatusReadout()
{
    // Both texts belong to the Simple view, so nothing is computed in Pro; updateSimpleView()
    // catches up on the way back.
    if (heroDial == nullptr || ! simpleView)
        return;

    const auto [receipt, busText] = statusTexts (currentReadings());

    // The rounded text is often the same from one tick to the next, so the dial is only touched
    // when it differs.
    if (heroDial->getReceipt() != receipt)
        heroDial->setReceipt (receipt);
    if (busReadout != nullptr)
        busReadout->setText (busText);
}

void QuorlaneLoudEditor::tick()
{
    updateStatusReadout();

    const float level = juce::jlimit (0.0f, 1.0f, currentReadings().airLevel);
    // The comparison is with the level last accepted for painting, not with the previous tick, so
    // a slow drift adds up: at 0.004 per tick the third tick reaches 0.012 and repaints.
    if (std::abs (level - paintedAirLevel) > 0.01f)
    {
        paintedAirLevel = level;
        // This only marks the area as dirty. The image itself is redrawn in paint(), which sees
        // that backdropLevel and paintedAirLevel differ.
        repaint (levelArea());
        ++levelRepaints;
    }
}

void QuorlaneLoudEditor::timerCallback()
{
    tick();
}

void QuorlaneLoudEditor::setReadingsSource (std::function<StatusReadings()> source)
{
    readingsSource = std::move (source);
    // Takes the new source's level as the baseline, so the next tick reacts only to movement
    // within that source. No repaint is requested; the next paint() picks the level up.
    paintedAirLevel = juce::jlimit (0.0f, 1.0f, currentReadings().airLevel);
}

QuorlaneLoudEditor::StatusReadings QuorlaneLoudEditor::currentReadings() const
{
    // An empty function means the engine is read, so passing one to setReadingsSource() goes back
    // to live values.
    if (readingsSource)
        return readingsSource();

    // The values are fetched one after another while audio may be running, so one set can span two
    // blocks. That is close enough for a display.
    const auto& engine = processor.engine;
    StatusReadings r;
    r.inputPeak = engine.getInputPeak();
    r.airLevel = engine.getAirLevel();
    r.busReductionDb = engine.getBusReductionDb();
    r.shortTermLufs = engine.getShortTermLufs();
    r.truePeakDb = engine.getTruePeakDb();
    r.ceilingDb = engine.getCeilingDb();
    return r;
}

bool QuorlaneLoudEditor::keyPressed (const juce::KeyPress& key)
{
    // Returning false for a key that was not used lets JUCE offer it to the parent component.
    return nui::handleBypassKey (processor.apvts, key);
}

//==============================================================================
std::vector<const Preset*> QuorlaneLoudEditor::makeAirPackList()
{
    const auto& presets = airPackSource();
    std::vector<const Preset*> list;

    // Duplicates are judged by name, so a featured preset that also carries one of the tags
    // appears once, in its featured place.
    const auto listed = [&list] (const juce::String& name) {
        return std::any_of (list.begin(), list.end(), [&name] (const Preset* p) { return p->name == name; });
    };

    for (const auto& name : featuredPackNames())
    {
        const auto found = std::find_if (presets.begin(), presets.end(), [&name] (const Preset& p) { return p.name == name; });
        // &*found points into the vector kept by airPackSource(), not into a temporary, so it
        // remains valid after the return.
        if (found != presets.end() && ! listed (found->name))
            list.push_back (&*found);
    }

    // Tags are compared exactly, case included.
    for (const auto& p : presets)
        if ((p.tag == "Air" || p.tag == "Bright" || p.tag == "Pack") && ! listed (p.name))
            list.push_back (&p);

    return list;
}

void QuorlaneLoudEditor::showAirPackMenu()
{
    const auto list = makeAirPackList();
    if (list.empty())
    {
        airPackButton->flash ("EMPTY", 2200);
        return;
    }

    juce::PopupMenu menu;
    menu.addSectionHeader ("NAMED AIR PACKS");
    // Ids start at 1 because the menu reports 0 when it is dismissed without a choice.
    // loadAirPack() subtracts the one again.
    for (size_t i = 0; i < list.size(); ++i)
        menu.addItem ((int) i + 1, list[i]->name + "  /  " + list[i]->tag, true, false);

    // The menu may report its dismissal after this editor has gone: hold it weakly.
    juce::Component::SafePointer<QuorlaneLoudEditor> safeThis (this);
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (airPackButton.get()),
                        [safeThis] (int result) {
                            if (auto* editor = safeThis.getComponent())
                                editor->loadAirPack (result);
                        });
}

void QuorlaneLoudEditor::loadAirPack (int menuResult)
{
    // The list is built again instead of being carried through the menu callback. Its source never
    // changes, so the order is the one the menu showed and the id still fits.
    const auto list = makeAirPackList();
    if (menuResult <= 0 || menuResult > (int) list.size())
        return;

    // The menu id is one above the index: 3 loads list[2]. The 0 of a dismissed menu has been
    // turned away above.
    const auto name = list[(size_t) menuResult - 1]->name;
    loud::applyFactoryPreset (processor.apvts, airPackSource(), name, &processor.getStateLock());

    if (presetBrowser != nullptr && name.isNotEmpty())
    {
        auto& bar = *presetBrowser;
        // An active tag filter could keep the loaded preset out of visiblePresets. The change is
        // made without a notification, so the list has to be refreshed by hand before the search.
        if (bar.tagFilter.getNumItems() > 0)
            bar.tagFilter.setSelectedId (nui::PresetBrowser::allTagsId, juce::dontSendNotification);
        bar.refreshPresetList();

        for (size_t i = 0; i < bar.visiblePresets.size(); ++i)
        {
            if (bar.visiblePresets[i].name.equalsIgnoreCase (name))
            {
                // The first name that matches is selected, ignoring case. If none does, the
                // browser's selection is left alone although the parameters have been loaded.
                bar.selectPreset ((int) i);
                break;
            }
        }
    }

    // The button shows at most eight characters: "Angel Dust" becomes "ANGEL DU".
    airPackButton->setText (name.substring (0, 8).toUpperCase());
    airPackButton->flash ("LOADED", 1800);
    // The parameters have just changed underneath the hero dial. Calling this here covers the case
    // where no browser entry was selected above.
    heroDial->rebaseTargets();
}

//==============================================================================
void QuorlaneLoudEditor::paintBackdrop (juce::Graphics& g, float airLevel) const
{
    // Layers are painted back to front, so their order decides what covers what. The view and the
    // bounds come from the editor but the level comes from the argument, which lets a caller draw
    // any level without touching paintedAirLevel.
    const int W = getWidth(), H = getHeight();
    const auto area = getLocalBounds().toFloat();
    const float a = juce::jlimit (0.0f, 1.0f, airLevel);

    // Scene and vignette, clipped to what the card and the frame leave visible.
    auto scene = art::HeroScene::make (area, lime, teal, teal, 96.0f, simpleView);
    scene.level = a;
    art::paintHeroBackdrop (g, scene, art::heroStyle::quorlaneLoud);

    // The panel takes its geometry from the scene made above, so the two line up at any window
    // size.
    art::paintQuorlaneLoudPanel (g, area, 96.0f, accent, scene.hero, scene.s, scene.cy, simpleView);
    art::paintQuorlaneLoudDevice (g, area, accent);
    art::paintQuorlaneLoudAirGlow (g, area, lime, teal, a);

    // A dark band behind the controls, soft at both ends.
    {
        // In Simple at a height of 660 the band runs from 140 to 560, in Pro from 150 to 552. It
        // is cut to the level area, and in a very low window it comes out empty and is skipped.
        const int top = simpleView ? 140 : 150;
        const int bottomInset = simpleView ? 100 : 108;
        const float depth = simpleView ? 0.82f : 0.78f;
        const auto band = levelArea().getIntersection ({ 0, top, W, juce::jmax (0, H - bottomInset - top) });

        if (! band.isEmpty())
        {
            const juce::Colour shade (0xff040805);
            juce::ColourGradient gradient (shade.withAlpha (0.0f), 0.0f, (float) band.getY(), shade.withAlpha (0.0f), 0.0f,
                                           (float) band.getBottom(), false);
            // The stops are fractions of the band's height: clear up to 8%, full depth from 22% to
            // 78%, clear again from 92%. For a band 420 high that starts at 140, the full depth
            // lies between about y 232 and y 468.
            gradient.addColour (0.08, shade.withAlpha (0.0f));
            gradient.addColour (0.22, art::withAlphaFraction (shade, depth));
            gradient.addColour (0.78, art::withAlphaFraction (shade, depth));
            gradient.addColour (0.92, shade.withAlpha (0.0f));
            g.setGradientFill (gradient);
            g.fillRect (band);
        }
    }

    nui::effectlayout::paintTitleBlock (g, W, logo, "QUORLANE", "LOUD", { accent, accent, lime, teal });
    nui::effectlayout::paintKnobPanel (g, { knobCaptionArea, knobPanelArea }, "VOCAL AIR  /  NOT A MAXIMIZER", accent,
                                       knobs.size());

    if (! simpleCaptionArea.isEmpty())
    {
        g.setColour (captionGrey);
        nui::drawTrackedText (g, "PUT AIR ON THE VOCAL", simpleCaptionArea.toFloat(), juce::Font (13.0f, juce::Font::bold),
                              juce::Justification::centredLeft, 1.5f);
    }
}

void QuorlaneLoudEditor::renderBackdrop (float scale, bool levelOnly)
{
    const int imageW = juce::roundToInt ((float) getWidth() * scale), imageH = juce::roundToInt ((float) getHeight() * scale);

    // A new image is needed whenever the size, scale or view differs. A level-only call reuses the
    // existing one, so it is valid only when paint() has found the frame unchanged.
    if (! levelOnly)
        backdrop = juce::Image (juce::Image::ARGB, juce::jmax (1, imageW), juce::jmax (1, imageH), true);

    {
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
            // Translucent layers such as the dark band must land on empty pixels, as they do in a
            // whole render; over the old ones they would build up with every level change.
            backdrop.clear (pixels);
            rendered.reduceClipRegion (pixels);
        }

        // The clip above is given in image pixels, so it has to be set before this transform;
        // afterwards it would be scaled a second time.
        rendered.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (rendered, paintedAirLevel);
    }

    // Records what the image now stands for. paint() compares against these fields, so they must
    // describe exactly what has just been drawn.
    backdropScale = scale;
    backdropSimple = simpleView;
    backdropLevel = paintedAirLevel;
    ++backdropRenders;
}

void QuorlaneLoudEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;

    // The factor is 2 on a display with two physical pixels per logical one, which makes a 1140 x
    // 660 window a 2280 x 1320 image. The lower limit keeps the division at the end of paint()
    // finite.
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int imageW = juce::roundToInt ((float) W * scale), imageH = juce::roundToInt ((float) H * scale);
    // The expected size uses the same rounding as renderBackdrop(). If the two differed, the frame
    // would never match and every paint would render everything. The scale can be compared exactly
    // because the stored value is a plain copy.
    const bool sameFrame = backdrop.isValid() && backdrop.getWidth() == imageW && backdrop.getHeight() == imageH
                           && backdropScale == scale && backdropSimple == simpleView;

    if (! sameFrame)
        renderBackdrop (scale, false);
    else if (backdropLevel != paintedAirLevel)
        renderBackdrop (scale, true);

    // Undoes the render scale, so image pixels map one to one onto display pixels.
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / scale));
}
