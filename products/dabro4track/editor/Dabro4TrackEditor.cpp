/*
 * Builds and draws the plug-in window, which has a simple view around one large dial and a full
 * view with ten knobs. The constructor ties controls to the parameter tree by id and gives the
 * meters lambdas that read the engine's atomics. A timer then refreshes two text readouts, and a
 * mode change updates visibility first, positions second and the picture last, because the layout
 * tests what is visible. resized() also stores the areas that paintBackdrop() fills, and paint()
 * keeps that picture as an image. The hit-pack menu writes a preset's values straight into the
 * parameters.
 */
#include "Dabro4TrackEditor.h"

#include "BypassKey.h"
#include "Dabro4TrackHeroArt.h"
#include "HeroOverlay.h"
#include "NeonPainters.h"
#include "ProductLogo.h"

#include <algorithm>
#include <cmath>

namespace
{

const juce::Colour accentColour (Dabro4TrackEditor::accent);
const juce::Colour secondaryColour (Dabro4TrackEditor::secondary);
const juce::Colour rainGrey (0xff9aa6c8);
const juce::Colour captionGrey (0xff8a8aa6);

struct KnobSpec
{
    const char* id;
    const char* label;
};

// One row per knob, in screen order from left to right. The count of ten is also written out
// elsewhere: the colour ramp divides by 9, resized() divides the panel by 10, and paintBackdrop()
// passes 10 for the grooves. A knob added here needs those numbers changed too.
constexpr KnobSpec knobSpecs[] = {
    { "knock", "KNOCK" },  { "bounce", "BOUNCE" },    { "dirt", "DIRT" },   { "space", "SPACE" },
    { "weight", "808" },   { "e808tune", "808 TUNE" }, { "width", "WIDTH" }, { "clip", "CLIP" },
    { "sdrive", "DRIVE" }, { "feel", "FEEL" },
};

// Position of "weight" in knobSpecs, counting from zero; it must follow if the rows are reordered.
constexpr int subKnobIndex = 4;

/** One decimal place, with exact decimal halves going away from zero. */
juce::String oneDecimal (double value)
{
    return juce::String (std::round (value * 10.0) / 10.0, 1);
}

const juce::StringArray& featuredPackNames()
{
    static const juce::StringArray names { "Hit Pocket", "808 Pocket", "Trap Snap", "Indie Kick",
                                           "Dabro Drums", "Rage Drums", "Transformer Punch" };
    return names;
}

// Built once on first use and kept until the program ends, because makeHitPackList() hands out
// pointers to its elements. A list built afresh on each call would leave those pointers dangling.
const std::vector<Preset>& packSource()
{
    static const std::vector<Preset> presets = Dabro4TrackProcessor::makeFactoryPresets();
    return presets;
}

const juce::String tagline ("MAKE YOUR BEATS HIT");

juce::Font taglineFont()
{
    return juce::Font (12.0f, juce::Font::bold);
}

constexpr float taglineTracking = 1.0f;

juce::Rectangle<int> centredIn (juce::Rectangle<int> slot, int w, int h)
{
    return juce::Rectangle<int> (w, h).withCentre (slot.getCentre());
}

} // namespace

//==============================================================================
Dabro4TrackEditor::Dabro4TrackEditor (Dabro4TrackProcessor& p)
    : nui::FittedEditor (p),
      processor (p),
      lookAndFeel (accentColour, secondaryColour),
      inMeter (accentColour, "IN"),
      outMeter (secondaryColour, "OUT")
{
    auto& tree = processor.apvts;
    auto& engine = processor.engine;

    setLookAndFeel (&lookAndFeel);
    logo = nui::productLogo();

    inKnob = std::make_unique<nui::NeonKnob> (tree, "inGain", "INPUT", accentColour);
    outKnob = std::make_unique<nui::NeonKnob> (tree, "outGain", "OUTPUT", secondaryColour);
    addAndMakeVisible (*inKnob);
    addAndMakeVisible (*outKnob);
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);
    inMeter.setSource ([&engine] { return engine.inputPeak.load (std::memory_order_relaxed); });
    outMeter.setSource ([&engine] { return engine.outputPeak.load (std::memory_order_relaxed); });

    presetBrowser = std::make_unique<nui::PresetBrowser> (tree, "Dabro4Track", accentColour,
                                                          Dabro4TrackProcessor::makeFactoryPresets(),
                                                          &processor.getStateLock());
    // The dial is created further down, so the callback checks for it. It rebases after a preset
    // change because the preset may have moved the parameters listed in its targets.
    presetBrowser->onPresetChanged = [this]
    {
        if (heroDial != nullptr)
            heroDial->rebaseTargets();
    };
    addAndMakeVisible (*presetBrowser);

    std::vector<juce::Colour> knobColours;
    for (int i = 0; i < (int) std::size (knobSpecs); ++i)
    {
        const auto colour = accentColour.interpolatedWith (secondaryColour, juce::jlimit (0.0f, 1.0f, (float) i / 9.0f));
        auto* knob = knobs.add (new nui::NeonKnob (tree, knobSpecs[i].id, knobSpecs[i].label, colour));
        addAndMakeVisible (*knob);
        knobColours.push_back (colour);
    }
    knobs[subKnobIndex]->setActivitySource ([&engine] { return engine.subLevel.load (std::memory_order_relaxed); });

    tubes.setColours (knobColours);
    std::fill (tubes.levels.begin(), tubes.levels.end(), 0.95f);
    std::fill (tubes.targets.begin(), tubes.targets.end(), 0.95f);
    tubes.repaint();
    addAndMakeVisible (tubes);

    hitButton = std::make_unique<nui::MacroButton> ("MAKE IT HIT", accentColour);
    hitButton->setText ("PUNCH");
    hitButton->bindParameter (tree, "hit");
    addAndMakeVisible (*hitButton);

    hitPackButton = std::make_unique<nui::MacroButton> ("HIT PACK", secondaryColour);
    hitPackButton->setText ("LOAD");
    hitPackButton->onClick = [this] { showHitPackMenu(); };
    addAndMakeVisible (*hitPackButton);

    subButton = std::make_unique<nui::MacroButton> ("808", secondaryColour);
    subButton->setText ("SOLO");
    subButton->bindParameter (tree, "subsolo");
    addAndMakeVisible (*subButton);

    const auto pickerInk = accentColour.brighter (0.1f);
    saturationLabel.setText ("SATURATION", juce::dontSendNotification);
    saturationLabel.setFont (juce::Font (9.5f, juce::Font::bold));
    saturationLabel.setColour (juce::Label::textColourId, pickerInk);
    saturationLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (saturationLabel);
    // Item ids start at 1 because a combo box uses 0 for nothing selected. The items must be in
    // place before the attachment is made, since it selects the current one at once, and their
    // order must match the parameter's choices.
    saturationBox.addItemList ({ "Tube", "Tape", "Transformer" }, 1);
    saturationBox.setColour (juce::ComboBox::textColourId, pickerInk);
    addAndMakeVisible (saturationBox);
    saturationAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "satchar", saturationBox);

    syncLabel.setText ("SYNC", juce::dontSendNotification);
    syncLabel.setFont (juce::Font (9.5f, juce::Font::bold));
    syncLabel.setColour (juce::Label::textColourId, pickerInk);
    syncLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (syncLabel);
    syncBox.addItemList (makeSyncDivisionNames(), 1);
    syncBox.setColour (juce::ComboBox::textColourId, accentColour.brighter (0.2f));
    syncBox.setTooltip ("Note value for BOUNCE and SPACE timing.");
    addAndMakeVisible (syncBox);
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "sync", syncBox);

    abControls = std::make_unique<nui::AbControls> (tree, "bypass", "match", accentColour);
    abControls->addMonitorSelector (tree, "monitor", { "OFF", "PHONE", "LAPTOP", "CLUB" });
    abControls->addHqToggle (tree, "hq");
    abControls->readout.setSources ([&engine] { return engine.loudness.shortTermLufs.load (std::memory_order_relaxed); },
                                    [&engine] { return engine.truePeak.truePeakDb.load (std::memory_order_relaxed); },
                                    [&engine] { return engine.correlation.correlation.load (std::memory_order_relaxed); });
    addAndMakeVisible (*abControls);

    heroDial = std::make_unique<nui::HeroDial> (tree, "SAUCE", "PRODUCER TONE", accentColour,
                                                std::vector<nui::HeroDial::Target> {
                                                    { "knock", 30.0f, 85.0f },
                                                    { "weight", 25.0f, 70.0f },
                                                    { "dirt", 8.0f, 45.0f },
                                                    { "space", 12.0f, 45.0f },
                                                    { "clip", 15.0f, 55.0f },
                                                    { "width", 20.0f, 55.0f },
                                                });
    addAndMakeVisible (*heroDial);

    modeToggle = std::make_unique<nui::ModeToggle> (tree, "simple", accentColour);
    modeToggle->onModeChanged = [this] (bool isSimple) { handleModeChanged (isSimple); };
    addAndMakeVisible (*modeToggle);
    simpleView = modeToggle->isSimple();

    vuMeter = std::make_unique<nui::VuMeter> (accentColour);
    vuMeter->source = [&engine] { return engine.outputPeak.load (std::memory_order_relaxed); };
    addAndMakeVisible (*vuMeter);

    grTrace = std::make_unique<nui::GrTraceView> (accentColour);
    grTrace->title = "HIT SHAPE";
    grTrace->addTrace ("PUNCH", [&engine] { return engine.knockShaper.knockBoostDb.load (std::memory_order_relaxed); },
                       accentColour);
    // Applies to the trace added last, so it has to stay between the two addTrace() calls.
    grTrace->traces.back().inverted = true;
    grTrace->addTrace ("LIMIT", [&engine] { return limiterReductionDb (engine.limiter.minGain.load (std::memory_order_relaxed)); },
                       secondaryColour);
    addAndMakeVisible (*grTrace);

    veil = std::make_unique<nui::BypassVeil> (tree, "bypass");
    addChildComponent (*veil);

    setWantsKeyboardFocus (true);
    // The backdrop covers every pixel, so nothing behind the editor needs painting.
    setOpaque (true);

    // Comes after the controls are built, because it uses their pointers without checking them.
    updateSimpleView();
    heroDial->rebaseTargets();
    startTimer (timerIntervalMs);

    // The first setSize() runs resized(), which places the controls through their pointers, so
    // they must exist by now.
    setSize (designWidth, designHeight);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    baseBounds = { 0, 0, designWidth, designHeight };
    applyFitScale();
}

Dabro4TrackEditor::~Dabro4TrackEditor()
{
    stopTimer();
    // The look-and-feel object is a member of this editor, so it is detached before the members
    // are destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void Dabro4TrackEditor::updateSimpleView()
{
    const bool s = simpleView;

    heroDial->setVisible (s);
    for (auto* knob : knobs)
        knob->setVisible (! s);
    tubes.setVisible (! s);
    hitButton->setVisible (true);
    subButton->setVisible (true);
    saturationLabel.setVisible (! s);
    saturationBox.setVisible (! s);
    inKnob->setVisible (! s);
    outKnob->setVisible (! s);

    // The browser hides its own search, filter and menu, and shows the star and RND only when
    // it is wide enough at this moment.
    presetBrowser->setCompact (s);

    abControls->setCompact (s);

    syncLabel.setVisible (! s);
    syncBox.setVisible (! s);
    inMeter.setVisible (! s);
    outMeter.setVisible (! s);
    vuMeter->setVisible (! s);

    hitButton->setCaption (s ? "HIT" : "MAKE IT HIT");
    hitButton->repaint();
    grTrace->setVisible (true);

    subButton->setVisible (true);
    subButton->setCaption (s ? "808" : "SUB");
    subButton->repaint();
    // These are the same two texts that subReadoutText() returns when there is no pitch. soloText
    // has to mirror what the button shows, as updateSubReadout() compares against it to decide
    // whether to set the text.
    soloText = s ? "SOLO" : "<120 Hz";
    subButton->setText (soloText);

    hitPackButton->setVisible (! s);

    updateReadouts();

    // updateReadouts() does nothing in full view, so the fixed caption replaces the last status
    // line here.
    if (! s)
        heroDial->setReceipt ("PRODUCER TONE");
}

// The window size does not change with the mode, so no resize would follow by itself and resized()
// is called by hand. The flag is stored first, since the steps below read it, the last of them
// through paint().
void Dabro4TrackEditor::handleModeChanged (bool isSimple)
{
    simpleView = isSimple;
    updateSimpleView();
    resized();
    repaint();
}

//==============================================================================
void Dabro4TrackEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    veil->setBounds (getLocalBounds());

    // These margins recur in paintGlassBand() as 30, 34 and h - 130 (34 + 96), so both places have
    // to change together.
    auto content = getLocalBounds().withTrimmedLeft (30).withTrimmedRight (30).withTrimmedTop (34).withTrimmedBottom (96);

    auto header = content.removeFromTop (96).reduced (14, 10);
    // The header now starts at x = 30 + 14 = 44, where paintBackdrop() draws the logo badge and
    // then the title, so its first 380 pixels are kept free of controls.
    header.removeFromLeft (364);
    header.removeFromLeft (16);
    // A narrow window narrows the input and output knobs, so the A/B row keeps its width and
    // the output knob keeps a usable size beside it.
    const bool narrowHeader = header.getWidth() < 430 + 250;
    // With a header of 660 the narrow width leaves 660 - 212 = 448 for the A/B row, enough for its
    // full 430; the wide one would leave 410.
    const int ioWidth = narrowHeader ? 212 : 250;
    if (header.getWidth() > 40)
    {
        const int slotWidth = simpleView ? 52 : juce::jmax (0, juce::jmin (430, header.getWidth() - ioWidth));
        const auto slot = header.removeFromRight (juce::jmin (slotWidth, header.getWidth()));
        abControls->setBounds (juce::Rectangle<int> (slotWidth, simpleView ? 28 : 44).withCentre (slot.getCentre()));
    }

    if (! simpleView)
    {
        auto io = header.removeFromRight (ioWidth);
        inMeter.setBounds (io.removeFromLeft (30));
        io.removeFromLeft (8);
        inKnob->setBounds (io.removeFromLeft (narrowHeader ? 64 : 86));
        io.removeFromLeft (8);
        outMeter.setBounds (io.removeFromLeft (30));
        io.removeFromLeft (8);
        // removeFromLeft() gives no more than what is left, so the 86 asked for is cut to 64 in
        // the narrow layout (212 - 148) and to 80 in the wide one (250 - 170).
        outKnob->setBounds (io.removeFromLeft (86));
    }
    else
    {
        auto io = header.removeFromRight (72);
        inMeter.setBounds (io.removeFromLeft (30));
        io.removeFromLeft (8);
        outMeter.setBounds (io.removeFromLeft (30));
    }

    auto controlRow = content.removeFromTop (48).reduced (14, 2);
    modeToggle->setBounds (centredIn (controlRow.removeFromRight (140), 140, 30));
    controlRow.removeFromRight (12);
    if (! simpleView)
    {
        syncBox.setBounds (centredIn (controlRow.removeFromRight (88), 88, 28));
        controlRow.removeFromRight (4);
        syncLabel.setBounds (centredIn (controlRow.removeFromRight (40), 40, 24));
        controlRow.removeFromRight (12);
    }
    presetBrowser->setBounds (controlRow);

    // Takes its strip off the bottom of content by reference, so the knobs or the dial below get
    // only what is left.
    layoutAction (content);

    if (! simpleView)
    {
        auto middle = content;
        middle.removeFromBottom (16);
        knobCaptionArea = { 56, middle.getY() + 8, juce::jmax (0, w - 112), 24 };
        knobPanelArea = { 48, middle.getY() + 36, juce::jmax (0, w - 96), juce::jmax (0, middle.getHeight() - 28) };

        auto inside = knobPanelArea.withTrimmedLeft (16).withTrimmedRight (16).withTrimmedTop (18).withTrimmedBottom (18);
        const auto strip = inside.removeFromTop (56);
        inside.removeFromTop (10);
        // Whole pixels per knob: an inside width of 872 gives 87 each, and the tubes take 10 * 87
        // = 870 so that they line up with the knobs. The 2 left over stay empty on the right.
        const int cell = inside.getWidth() / 10;
        tubes.setBounds (inside.getX(), strip.getY(), 10 * cell, 56);
        for (int i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (inside.getX() + i * cell, inside.getY(), cell, inside.getHeight());
    }
    else
    {
        // Empty areas tell paintBackdrop() to leave out the panel and its caption in simple view.
        knobPanelArea = {};
        knobCaptionArea = {};
        const juce::Rectangle<int> dialArea (40, content.getY() + 4, juce::jmax (0, w - 80),
                                             juce::jmax (0, content.getHeight() - 8));
        heroDial->placeIn (dialArea, getLocalBounds());
    }

    juce::ignoreUnused (h);
}

void Dabro4TrackEditor::layoutAction (juce::Rectangle<int>& content)
{
    auto strip = simpleView ? content.removeFromBottom (80).reduced (14, 14)
                            : content.removeFromBottom (96).reduced (14, 18);

    vuMeter->setBounds (strip.removeFromRight (juce::jmin (strip.getWidth() / 3, 150)));
    strip.removeFromRight (16);

    if (! simpleView)
    {
        auto column = strip.removeFromLeft (juce::jmin (strip.getWidth() / 5, 140));
        saturationLabel.setBounds (column.removeFromTop (16));
        saturationBox.setBounds (column.removeFromTop (juce::jmin (30, column.getHeight())).reduced (0, 1));
        strip.removeFromLeft (10);

        // The slot is at least as wide as the tagline it shows.
        const int statusWidth = juce::jmax (148, taglineWidth());
        juce::Rectangle<int> statusSlot;
        // The tagline gets a slot of its own only if more than 80 pixels remain beside it.
        // Otherwise the buttons are placed first and it has to make do with the rest.
        if (strip.getWidth() > statusWidth + 80)
        {
            statusSlot = strip.removeFromLeft (statusWidth);
            strip.removeFromLeft (8);
        }

        hitButton->setBounds (strip.removeFromRight (juce::jmin (200, juce::jmax (130, strip.getWidth() / 4))).reduced (0, 2));
        strip.removeFromRight (6);
        if (hitPackButton->isVisible())
        {
            hitPackButton->setBounds (strip.removeFromRight (100).reduced (0, 2));
            strip.removeFromRight (6);
        }
        if (subButton->isVisible())
        {
            subButton->setBounds (strip.removeFromRight (108).reduced (0, 2));
            strip.removeFromRight (6);
        }
        if (grTrace->isVisible())
        {
            grTrace->setBounds (strip.removeFromRight (200).reduced (0, 4));
            strip.removeFromRight (6);
        }

        // Three outcomes: the reserved slot, the gap the buttons left if it is at least 72 wide,
        // or no tagline at all. In the second case paintBackdrop() clips the text to the gap.
        if (! statusSlot.isEmpty())
            statusArea = centredIn (statusSlot, statusWidth, 40);
        else if (strip.getWidth() >= 72)
            statusArea = centredIn (strip, strip.getWidth(), 28);
        else
            statusArea = {};
    }
    else
    {
        if (subButton->isVisible())
        {
            subButton->setBounds (strip.removeFromRight (92).reduced (0, 6));
            strip.removeFromRight (8);
        }
        hitButton->setBounds (strip.removeFromRight (128).reduced (0, 6));
        strip.removeFromRight (10);
        grTrace->setBounds (strip.removeFromRight (juce::jmin (strip.getWidth() / 2, 260)).reduced (0, 4));
        strip.removeFromRight (10);
        statusArea = centredIn (strip, strip.getWidth(), 28);
    }
}

// Lays the tagline out as a path in a 1000-pixel box and takes its right edge, plus 2 pixels to
// spare. Font and tracking have to be those paintBackdrop() draws with, or the reserved slot would
// not match the text.
int Dabro4TrackEditor::taglineWidth()
{
    const auto path = nui::makeTrackedTextPath (tagline, { 0.0f, 0.0f, 1000.0f, 40.0f }, taglineFont(),
                                                juce::Justification::centredLeft, taglineTracking);
    return (int) std::ceil (path.getBounds().getRight()) + 2;
}

//==============================================================================
float Dabro4TrackEditor::limiterReductionDb (float gain) noexcept
{
    // Written as a negated test so that NaN is caught along with zero and negative gains, none of
    // which has a usable logarithm. The floor of -60 dB equals a gain of 0.001; a gain of 0.5
    // gives about -6.0.
    if (! (gain > 0.0f))
        return -60.0f;
    return juce::jmax (-60.0f, 20.0f * std::log10 (gain));
}

// Turns the engine's levels into one line, part by part. With kick 0.5, snare 0.2, boost 3.2 dB,
// punch 42 ms and limiter gain 0.8 (about -1.94 dB) it reads "KICK PUNCH +3.2dB / 42ms / LIM
// -1.9".
juce::String Dabro4TrackEditor::statusLine (float kick, float snare, float balance, float boostDb, float punchMs,
                                            float limiterGain)
{
    if (kick <= 0.08f && snare <= 0.08f)
        return "PLAY BEAT FOR KICK / SNARE";

    // A balance above 0.12 names the kick even when the snare level is higher; on a tie the kick
    // wins too.
    juce::String text = (kick >= snare || balance > 0.12f) ? "KICK" : "SNARE";

    if (boostDb > 0.05f)
    {
        text << " PUNCH +" << oneDecimal (boostDb) << "dB";
        if (punchMs > 0.5f)
            text << " / " << juce::String ((int) std::lround ((double) punchMs)) << "ms";
    }
    else
    {
        text << " / KNOCK OFF";
    }

    const float limitDb = limiterReductionDb (limiterGain);
    if (limitDb < -0.3f)
        text << " / LIM " << oneDecimal (limitDb);

    return text;
}

// Converts the pitch to a MIDI note number, where 69 is A at 440 Hz, and spells it as letter,
// sharp and octave. For 55 Hz: 12 * log2(0.125) + 69 = 33, 33 % 12 = 9 is A, and 33 / 12 - 1 = 1,
// so the note is A1 and the simple text "SOLO A1".
juce::String Dabro4TrackEditor::subReadoutText (float hz, bool simple)
{
    juce::String text = simple ? "SOLO" : "<120 Hz";
    // The negated comparison also rejects NaN, and the second test rejects infinity. Past this
    // point the pitch is above 20 Hz, so n is at least 15 and the plain integer division below
    // gives the right octave.
    if (! (hz > 20.0f) || ! std::isfinite (hz))
        return text;

    // The letter of each pitch class, and a bit per class that is spelt with a sharp.
    static constexpr const char* letters = "CCDDEFFGGAAB";
    // 0x54a has bits 1, 3, 6, 8 and 10 set, which are C#, D#, F#, G# and A#. A pitch of 46.25 Hz
    // gives n = 30, class 6, and so F#1.
    constexpr int sharps = 0x54a;
    const int n = (int) std::round (12.0 * std::log2 ((double) hz / 440.0) + 69.0);
    const int pitchClass = ((n % 12) + 12) % 12;
    auto note = juce::String::charToString ((juce::juce_wchar) letters[pitchClass]);
    if (((sharps >> pitchClass) & 1) != 0)
        note << "#";
    note << juce::String (n / 12 - 1);

    return simple ? "SOLO " + note : oneDecimal (hz) + " Hz  " + note;
}

void Dabro4TrackEditor::updateReadouts()
{
    if (heroDial == nullptr || ! simpleView)
        return;

    auto& engine = processor.engine;
    heroDial->setReceipt (statusLine (engine.kickLevel.load (std::memory_order_relaxed),
                                      engine.snareLevel.load (std::memory_order_relaxed),
                                      engine.kickSnareBalance.load (std::memory_order_relaxed),
                                      engine.knockShaper.knockBoostDb.load (std::memory_order_relaxed),
                                      engine.knockShaper.punchMs.load (std::memory_order_relaxed),
                                      engine.limiter.minGain.load (std::memory_order_relaxed)));
}

void Dabro4TrackEditor::updateSubReadout()
{
    if (subButton == nullptr || ! subButton->isVisible())
        return;

    const auto text = subReadoutText (processor.engine.subPitchHz.load (std::memory_order_relaxed), simpleView);
    // Unchanged text is not set again, so the timer leaves the button alone while the pitch holds
    // steady.
    if (text == soloText)
        return;

    soloText = text;
    subButton->setText (text);
    ++subTextUpdates;
}

void Dabro4TrackEditor::timerCallback()
{
    updateReadouts();
    updateSubReadout();
}

bool Dabro4TrackEditor::keyPressed (const juce::KeyPress& key)
{
    return nui::handleBypassKey (processor.apvts, key);
}

//==============================================================================
std::vector<const Preset*> Dabro4TrackEditor::makeHitPackList()
{
    // The featured packs come first in their own order, with names that match no preset skipped;
    // then the other presets tagged Hit or Drums follow in factory order. The result is the same
    // on each call, and the menu relies on that, since loadHitPack() rebuilds the list to turn an
    // item number back into a pack.
    const auto& presets = packSource();
    std::vector<const Preset*> list;

    // Compares by name, so a featured pack is not listed a second time for its tag.
    const auto listed = [&list] (const juce::String& name)
    {
        return std::any_of (list.begin(), list.end(), [&name] (const Preset* p) { return p->name == name; });
    };

    for (const auto& name : featuredPackNames())
    {
        const auto found = std::find_if (presets.begin(), presets.end(), [&name] (const Preset& p) { return p.name == name; });
        if (found != presets.end())
            list.push_back (&*found);
    }

    for (const auto& p : presets)
        if ((p.tag == "Hit" || p.tag == "Drums") && ! listed (p.name))
            list.push_back (&p);

    return list;
}

juce::String Dabro4TrackEditor::hitPackItemText (const Preset& pack)
{
    return pack.name + "  /  " + pack.tag;
}

juce::PopupMenu Dabro4TrackEditor::makeHitPackMenu()
{
    const auto list = makeHitPackList();

    juce::PopupMenu menu;
    menu.addSectionHeader ("HIT PACKS");
    // Ids are index + 1 because a popup menu returns 0 when it is dismissed without a choice,
    // which loadHitPack() ignores.
    for (size_t i = 0; i < list.size(); ++i)
        menu.addItem ((int) i + 1, hitPackItemText (*list[i]), true, false);
    return menu;
}

std::function<void (int)> Dabro4TrackEditor::makeHitPackMenuHandler()
{
    // The menu's result arrives from the message loop, possibly after this editor is gone.
    return [safeThis = juce::Component::SafePointer<Dabro4TrackEditor> (this)] (int result)
    {
        if (safeThis != nullptr)
            safeThis->loadHitPack (result);
    };
}

void Dabro4TrackEditor::showHitPackMenu()
{
    auto menu = makeHitPackMenu();
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (hitPackButton.get()),
                                     makeHitPackMenuHandler());
}

void Dabro4TrackEditor::loadHitPack (int result)
{
    const auto list = makeHitPackList();
    if (result <= 0 || result > (int) list.size())
        return;

    const auto& pack = *list[(size_t) result - 1];
    auto& tree = processor.apvts;

    // Only parameters the pack lists are written, and ids the tree does not know are passed over;
    // the rest keep their values.
    for (const auto& value : pack.values)
    {
        auto* parameter = tree.getParameter (value.id);
        if (parameter == nullptr)
            continue;

        // The host works in 0 to 1, so the plain value is first snapped to a legal step and then
        // converted: an Input of 6.0 dB becomes (6 + 24) / 48 = 0.625.
        const float normalised = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value.value));
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }

    if (presetBrowser != nullptr && pack.name.isNotEmpty())
    {
        // Showing all tags again keeps the tag filter from hiding the pack. The change sends no
        // notification, so the list is refreshed by hand below.
        if (presetBrowser->tagFilter.getNumItems() > 0)
            presetBrowser->tagFilter.setSelectedId (nui::PresetBrowser::allTagsId, juce::dontSendNotification);
        presetBrowser->refreshPresetList();

        int match = -1;
        for (size_t i = 0; i < presetBrowser->visiblePresets.size(); ++i)
        {
            if (presetBrowser->visiblePresets[i].name == pack.name)
            {
                match = (int) i;
                break;
            }
        }

        // A search text may hide the pack; its sound is loaded all the same, so the session
        // still has to carry its name.
        if (match >= 0)
            presetBrowser->selectPreset (match);
        else
            presetBrowser->storePresetName (pack);
    }

    hitPackButton->setText (pack.name.substring (0, 8).toUpperCase());
    hitPackButton->flash ("LOADED", 1800);

    // Has to follow the parameter writes above, so that the dial rebases on the pack's values and
    // not the old ones.
    if (heroDial != nullptr)
        heroDial->rebaseTargets();
}

//==============================================================================
namespace
{

void paintGlassBand (juce::Graphics& g, int w, int h, bool simple)
{
    // Same margins as in resized(): 34 at the top and 96 at the bottom make h - 130. In a simple
    // view 700 high the band runs from 152 to 600.
    const juce::Rectangle<int> content (30, 34, w - 60, h - 130);
    const int top = simple ? 152 : 158;
    const int bottom = h - (simple ? 100 : 108);
    const auto band = content.getIntersection ({ 0, top, w, bottom - top });
    if (band.isEmpty())
        return;

    const juce::Colour ink (0xff080406);
    const float m = simple ? 0.9f : 0.82f;
    const auto b = band.toFloat();
    // Fades in between 8 % and 22 % of the band's height, holds at m, and fades out between 78 %
    // and 92 %, so there is no hard edge at the top or bottom.
    juce::ColourGradient gradient (ink.withAlpha (0.0f), 0.0f, b.getY(), ink.withAlpha (0.0f), 0.0f, b.getBottom(), false);
    gradient.addColour (0.08, ink.withAlpha (0.0f));
    gradient.addColour (0.22, ink.withAlpha (m));
    gradient.addColour (0.78, ink.withAlpha (m));
    gradient.addColour (0.92, ink.withAlpha (0.0f));
    g.setGradientFill (gradient);
    g.fillRect (band);
}

// Paints from back to front: shadow, body, streaks, edge lines, frame, screws and grooves. The
// count is the number of cells, so ten cells get nine grooves and a single one gets none.
void paintKnobPanel (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour accent, int count)
{
    const auto k = area.toFloat();
    const juce::Colour light (0xff4a4a5e), dark (0xff0d0d14);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRoundedRectangle (k.translated (0.0f, 7.0f).expanded (2.0f), 14.0f);

    juce::Path body;
    body.addRoundedRectangle (k, 14.0f);
    const auto top = juce::Colour ((juce::uint8) (light.getRed() / 1.15f), (juce::uint8) (light.getGreen() / 1.15f),
                                   (juce::uint8) (light.getBlue() / 1.15f));
    juce::ColourGradient fill (top, 0.0f, k.getY(), dark, 0.0f, k.getBottom(), false);
    fill.addColour (0.5, juce::Colour (0xff23232f));
    g.setGradientFill (fill);
    g.fillPath (body);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body);
        // A fixed seed draws the same streaks on every render, so the texture does not change when
        // the window is resized or the mode is switched.
        juce::Random rng (20970);
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const float alpha = 0.015f + 0.045f * rng.nextFloat();
            g.setColour ((rng.nextBool() ? light : dark).withAlpha (alpha));
            g.fillRect ((float) x, k.getY(), 1.0f, k.getHeight());
        }
    }

    g.setColour (light.withAlpha ((juce::uint8) 0x80));
    g.drawLine (k.getX() + 14.0f, k.getY() + 1.2f, k.getRight() - 14.0f, k.getY() + 1.2f, 1.4f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.drawLine (k.getX() + 14.0f, k.getBottom() - 1.2f, k.getRight() - 14.0f, k.getBottom() - 1.2f, 1.4f);

    g.setColour (accent.withAlpha ((juce::uint8) 0x59));
    g.drawRoundedRectangle (k.getX() + 7.0f, k.getY() + 7.0f, juce::jmax (0.0f, k.getWidth() - 14.0f),
                            juce::jmax (0.0f, k.getHeight() - 14.0f), 10.0f, 1.2f);

    nui::drawScrew (g, { k.getX() + 15.0f, k.getY() + 15.0f }, 5.0f, 0.6f);
    nui::drawScrew (g, { k.getRight() - 15.0f, k.getY() + 15.0f }, 5.0f, -0.5f);
    nui::drawScrew (g, { k.getX() + 15.0f, k.getBottom() - 15.0f }, 5.0f, 2.3f);
    nui::drawScrew (g, { k.getRight() - 15.0f, k.getBottom() - 15.0f }, 5.0f, 1.1f);

    if (count > 1)
    {
        // Uses the same 16-pixel side margins as resized(), so the grooves follow the knob cells.
        // Each groove is a dark line with a faint light one directly to its right.
        const float c = juce::jmax (0.0f, k.getWidth() - 32.0f) / (float) count;
        for (int i = 1; i < count; ++i)
        {
            const float x = k.getX() + 16.0f + (float) i * c;
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
            g.fillRect (x - 0.5f, k.getY() + 16.0f, 1.0f, juce::jmax (0.0f, k.getHeight() - 32.0f));
            g.setColour (light.withAlpha ((juce::uint8) 0x1f));
            g.fillRect (x + 0.5f, k.getY() + 16.0f, 1.0f, juce::jmax (0.0f, k.getHeight() - 32.0f));
        }
    }
}

} // namespace

void Dabro4TrackEditor::paintBackdrop (juce::Graphics& g) const
{
    const int w = getWidth();
    const int h = getHeight();
    const auto area = getLocalBounds().toFloat();
    const float r = 0.13f * (float) w;
    // The artwork is placed from the window size: at 1000 by 700, r is 130 and the sun sits at x =
    // 500 and y = 420 - 41.6 = 378.4.
    const juce::Point<float> sun (0.5f * (float) w, 0.6f * (float) h - 0.32f * r);

    art::paintDabro4TrackHeroArt (g, area, accentColour, secondaryColour, rainGrey, 0.5f * (float) w, 0.6f * (float) h, r, sun);
    art::paintHeroVignette (g, area);
    art::paintDabro4TrackPanel (g, area, 100.0f, accentColour, r, sun, simpleView);
    art::paintDabro4TrackDevice (g, area, accentColour);

    paintGlassBand (g, w, h, simpleView);

    nui::drawLogoBadge (g, logo, { 44, 44, juce::jmin (w - 88, 56), 76 }, accentColour);
    nui::drawGlowTitle (g, { 44 + 56 + 16, 44, juce::jmin (w - 88 - 56 - 16, 360), 76 }, "DABRO4TRACK",
                        "PRODUCER SAUCEBOX", accentColour, secondaryColour, juce::Colour (0xff8f1020));

    if (! knobCaptionArea.isEmpty())
        nui::drawSectionHeader (g, knobCaptionArea, "BEAT SAUCE  /  ONE KNOB", accentColour);
    if (! knobPanelArea.isEmpty())
        paintKnobPanel (g, knobPanelArea, accentColour, 10);

    // Despite its name the area holds the fixed tagline, which is why it can be part of the cached
    // image; the live status line goes to the dial through updateReadouts().
    if (! statusArea.isEmpty())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (statusArea);
        g.setColour (captionGrey);
        nui::drawTrackedText (g, tagline, statusArea.toFloat(), taglineFont(), juce::Justification::centredLeft, taglineTracking);
    }
}

void Dabro4TrackEditor::paint (juce::Graphics& g)
{
    // The image is made in physical pixels, so it stays sharp on a dense display: 1000 by 700 at
    // scale 2 gives 2000 by 1400. At least 1 pixel is kept each way, as an image needs a size
    // above zero.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int iw = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const int ih = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));

    // The picture is rendered again only when size, scale or mode changes. Anything new that
    // paintBackdrop() reads must depend on these alone or be added to this test, or the old
    // picture would stay on screen.
    if (! backdrop.isValid() || backdrop.getWidth() != iw || backdrop.getHeight() != ih
        || ! juce::approximatelyEqual (backdropScale, scale) || backdropSimple != simpleView)
    {
        backdrop = juce::Image (juce::Image::ARGB, iw, ih, true);
        juce::Graphics imageGraphics (backdrop);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (imageGraphics);
        backdropScale = scale;
        backdropSimple = simpleView;
        ++backdropRenders;
    }

    if (juce::approximatelyEqual (scale, 1.0f))
        g.drawImageAt (backdrop, 0, 0);
    else
        g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / scale));
}
