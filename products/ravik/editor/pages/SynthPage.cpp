/*
 * Builds, arranges and paints the synth page: two oscillator panels above a row of sub and noise,
 * filter, and envelope and voice panels. The constructor ties the widgets to the processor's
 * parameters, resized() works out the panel rectangles and places the widgets in them, and paint()
 * draws art and captions from those stored rectangles. setEngine() switches between the wavetable
 * controls and a notice about another engine, hiding widgets without moving them. updateSubLine()
 * reads the engine's current note on each call and turns it into text through subLineText().
 */
#include "SynthPage.h"

#include "ParameterGesture.h"
#include "ParameterIds.h"
#include "RavikPalette.h"

#include <cmath>

using namespace ravik_editor;

namespace
{
using Palette = RavikPalette;

const juce::Colour voiceColour { 0xFF6A90FF };

juce::Colour oscillatorColour (int index)
{
    return index == 0 ? Palette::accent : Palette::cyan;
}

juce::String oscId (int index, const char* suffix)
{
    return ravik::oscillatorIdPrefix (index) + suffix;
}
} // namespace

//==============================================================================
SynthPage::Oscillator::Oscillator (RavikProcessor& processor, PageAttachments& attachments, int index)
    : position (processor, oscId (index, "Pos"), "POSITION", oscillatorColour (index), index == 0 ? 1 : 2),
      level (processor, oscId (index, "Level"), "LEVEL", oscillatorColour (index), index == 0 ? 3 : 4),
      pan (processor, oscId (index, "Pan"), "PAN", oscillatorColour (index), 10),
      warpAmount (processor.apvts, oscId (index, "WarpAmt"), "WARP", oscillatorColour (index)),
      unison (processor.apvts, oscId (index, "Uni"), "UNISON", oscillatorColour (index)),
      detune (processor.apvts, oscId (index, "Detune"), "DETUNE", oscillatorColour (index)),
      width (processor.apvts, oscId (index, "Width"), "WIDE", oscillatorColour (index)),
      octave (processor.apvts, oscId (index, "Oct"), "OCT", oscillatorColour (index)),
      semitone (processor.apvts, oscId (index, "Semi"), "SEMI", oscillatorColour (index)),
      fine (processor.apvts, oscId (index, "Fine"), "FINE", oscillatorColour (index)),
      view (processor, index, oscillatorColour (index))
{
    const auto colour = oscillatorColour (index);
    styleSectionLabel (title, index == 0 ? "OSC A" : "OSC B", colour, 11.0f);
    styleChoice (table, ravik::tableBankNames(), colour,
                 "Wavetable for this oscillator. CAPTURED holds imports and Capture results.");
    attachments.attach (table, oscId (index, "Table"));
    styleChoice (warp, ravik::warpModeNames(), colour,
                 "Phase warp: SYNC/BEND/PWM reshape the cycle, FM phase-modulates A from B.");
    attachments.attach (warp, oscId (index, "Warp"));
    styleToggle (on, colour, "Oscillator on/off.");
    attachments.attach (on, oscId (index, "On"));
}

// The constructor adds the controls from this list, and setEngine() shows or hides them through
// getWavetableOnly(). title stays out, since setEngine (0) would otherwise make the label visible
// along with the painted caption.
std::vector<juce::Component*> SynthPage::Oscillator::all()
{
    return { &table, &warp, &position, &warpAmount, &level, &pan, &unison, &detune, &width,
             &octave, &semitone, &fine, &on, &view };
}

//==============================================================================
SynthPage::SynthPage (RavikProcessor& processorToEdit)
    : processor (processorToEdit),
      oscA (processor, attachments, 0),
      oscB (processor, attachments, 1),
      subLevel (processor, "subLevel", "SUB", Palette::green, 11),
      noiseLevel (processor, "noiseLevel", "NOISE", Palette::green, 12),
      noiseColour (processor.apvts, "noiseColor", "COLOR", Palette::green),
      cutoff (processor, "cutoff", "CUTOFF", Palette::violet, 8),
      resonance (processor, "res", "RESO", Palette::violet, 9),
      drive (processor.apvts, "fltDrive", "DRIVE", Palette::violet),
      filterEnvelope (processor.apvts, "fltEnv", "ENV 2", Palette::violet),
      keyTrack (processor.apvts, "fltKey", "KEYTRK", Palette::violet),
      glide (processor.apvts, "glide", "GLIDE", voiceColour),
      output (processor.apvts, "outGain", "OUTPUT", voiceColour),
      macro1 (processor.apvts, "macro1", "MACRO 1", Palette::amber),
      macro2 (processor.apvts, "macro2", "MACRO 2", Palette::amber),
      envelope1Curve (processor, 1),
      envelope2Curve (processor, 2)
{
    // The page itself lets clicks through while its children still receive them, so the empty
    // space between widgets does not take the mouse.
    setInterceptsMouseClicks (false, true);

    for (auto* osc : { &oscA, &oscB })
    {
        addChildComponent (osc->title);
        for (auto* c : osc->all())
            addAndMakeVisible (c);
    }

    styleSectionLabel (subNoiseTitle, "SUB + NOISE", Palette::green, 11.0f);
    styleChoice (subOctave, ravik::subOctaveNames(), Palette::green, "Sub oscillator octave.");
    attachments.attach (subOctave, "subOct");
    styleChoice (subShape, ravik::subShapeNames(), Palette::green, "Sub oscillator shape.");
    attachments.attach (subShape, "subShape");
    // subNoiseTitle goes in visible here, as filterTitle and envelope1Title do below;
    // captionedInner hides them at layout, which leaves the painted caption alone.
    for (auto* c : std::initializer_list<juce::Component*> { &subNoiseTitle, &subLevel, &subOctave, &subShape, &noiseLevel, &noiseColour })
        addAndMakeVisible (c);

    styleSectionLabel (filterTitle, "FILTER", Palette::violet, 11.0f);
    styleChoice (filterMode, ravik::filterModeNames(), Palette::violet,
                 "Per-voice filter type. LADDER is the 4-pole tanh ladder-style filter.");
    attachments.attach (filterMode, "fltMode");
    for (auto* c : std::initializer_list<juce::Component*> { &filterTitle, &filterMode, &cutoff, &resonance, &drive, &filterEnvelope, &keyTrack })
        addAndMakeVisible (c);

    const char* const stageLabels[] = { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    const auto makeEnvelope = [this, &stageLabels] (std::array<std::unique_ptr<nui::NeonKnob>, 4>& knobs, int n) {
        // The order matches stageLabels and fixes the stage numbers 0 to 3 that getEnvelopeKnob()
        // takes. n counts envelopes from 1.
        const juce::String ids[] = { ravik::envAttackId (n), ravik::envDecayId (n), ravik::envSustainId (n),
                                     ravik::envReleaseId (n) };
        for (int i = 0; i < 4; ++i)
        {
            knobs[(size_t) i] = std::make_unique<nui::NeonKnob> (processor.apvts, ids[i], stageLabels[i], Palette::magenta);
            addAndMakeVisible (*knobs[(size_t) i]);
        }
    };
    styleSectionLabel (envelope1Title, "ENV 1 - AMP", Palette::magenta, 11.0f);
    addAndMakeVisible (envelope1Title);
    makeEnvelope (envelope1, 1);
    styleSectionLabel (envelope2Title, "ENV 2 - FILTER", Palette::magenta, 11.0f);
    addChildComponent (envelope2Title);
    makeEnvelope (envelope2, 2);

    styleSectionLabel (voiceTitle, "VOICE", voiceColour, 11.0f);
    styleChoice (voiceMode, ravik::voiceModeNames(), voiceColour, "POLY = chords - MONO = retrigger - LEGATO = held notes glide.");
    attachments.attach (voiceMode, "poly");
    addChildComponent (voiceTitle);
    for (auto* c : std::initializer_list<juce::Component*> { &voiceMode, &glide, &output, &macro1, &macro2,
                                                             &envelope1Curve, &envelope2Curve })
        addAndMakeVisible (c);

    styleSectionLabel (subLine, {}, withAlpha (Palette::green, 0.85f), 9.5f);
    // Has to follow styleSectionLabel, which sets left alignment.
    subLine.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (subLine);

    const std::pair<int, const char*> chipSources[] = { { 3, "ENV3" }, { 4, "ENV4" }, { 5, "LFO1" }, { 6, "LFO2" },
                                                        { 7, "LFO3" }, { 8, "LFO4" }, { 11, "M1" },  { 12, "M2" } };
    // The loop runs over chips, so chipSources needs at least as many entries as chips has.
    for (size_t i = 0; i < chips.size(); ++i)
    {
        chips[i] = std::make_unique<ModSourceChip> (chipSources[i].first, chipSources[i].second, Palette::amber);
        addAndMakeVisible (*chips[i]);
    }

    editOnInstrumentButton.setColour (juce::TextButton::buttonColourId, Palette::background);
    editOnInstrumentButton.setColour (juce::TextButton::textColourOffId, Palette::accent.brighter (0.3f));
    editOnInstrumentButton.setColour (juce::TextButton::textColourOnId, Palette::accent.brighter (0.3f));
    editOnInstrumentButton.setTooltip ("The active engine's controls live on the INSTRUMENT tab.");
    editOnInstrumentButton.onClick = [this] {
        if (onEditOnInstrument)
            onEditOnInstrument();
    };
    addChildComponent (editOnInstrumentButton);
}

SynthPage::~SynthPage()
{
    // oscA and oscB are built with attachments, which therefore exists before them and would be
    // destroyed after them. Clearing it here detaches the listeners while the boxes and buttons
    // are still alive.
    attachments.clear();
}

nui::NeonKnob& SynthPage::getEnvelopeKnob (int envelope, int stage) noexcept
{
    // An envelope number other than 1 yields the second envelope, and stage is clamped, so -1
    // gives attack and 9 gives release.
    return *(envelope == 1 ? envelope1 : envelope2)[(size_t) juce::jlimit (0, 3, stage)];
}

std::vector<ModRingKnob*> SynthPage::getRingKnobs()
{
    return { &oscA.position, &oscA.level, &oscA.pan, &oscB.position, &oscB.level, &oscB.pan,
             &subLevel, &noiseLevel, &cutoff, &resonance };
}

std::vector<juce::Component*> SynthPage::getWavetableOnly()
{
    // A new wavetable control has to be added here or in Oscillator::all(), or it stays on screen
    // over the other engine's notice. subNoiseTitle is left out for the same reason as the
    // oscillator titles.
    auto list = oscA.all();
    for (auto* c : oscB.all())
        list.push_back (c);
    for (auto* c : std::initializer_list<juce::Component*> { &subLevel, &subOctave, &subShape, &noiseLevel, &noiseColour,
                                                             &subLine })
        list.push_back (c);
    return list;
}

void SynthPage::setEngine (int newEngine)
{
    // Engine 0 is the wavetable engine; other values hide its controls and show the button. Bounds
    // stay as they are, so no new layout is needed, but paint() picks its art by engine and must
    // run again.
    engine = newEngine;
    for (auto* c : getWavetableOnly())
        c->setVisible (engine == 0);
    editOnInstrumentButton.setVisible (engine != 0);
    repaint();
}

//==============================================================================
void SynthPage::layoutOscillator (Oscillator& osc, juce::Rectangle<int> panel)
{
    // At a panel height of 185 px the inner part is 185 - 35 = 150 px; the 26 px header and 2 px
    // gap leave B = 122, enough for two dial rows of 61 px.
    auto inner = captionedInner (panel, &osc.title);

    auto header = inner.removeFromTop (26);
    place (&osc.on, header.removeFromLeft (juce::jmin (44, header.getWidth())).reduced (0, 1));
    header.removeFromLeft (8);
    const int rest = header.getWidth();
    // The table gets half the rest less 40 px, but at least 90 where there is room. With rest =
    // 300 it takes 110 and warp 300 - 110 - 8 = 182; at 98 px or less warp has no width left.
    const int tableWidth = juce::jmin (rest, juce::jmax (90, rest / 2 - 40));
    place (&osc.table, { header.getX(), header.getY() + 1, tableWidth, 24 });
    place (&osc.warp, { header.getX() + tableWidth + 8, header.getY() + 1, juce::jmax (0, rest - tableWidth - 8), 24 });

    inner.removeFromTop (2);
    auto body = inner;
    const int B = body.getHeight();
    const int viewWidth = juce::jlimit (110, 210, percentOf (inner.getWidth(), 0.27f));
    place (&osc.view, { inner.getX(), body.getY() + 4, viewWidth, juce::jmax (0, B - 8) });
    body.removeFromLeft (viewWidth);
    body.removeFromLeft (10);

    const auto topRow = body.removeFromTop (B / 2);
    layoutRow (topRow, { &osc.position, &osc.warpAmount, &osc.level, &osc.pan, &osc.unison }, 8);
    layoutRow (body, { &osc.detune, &osc.width, &osc.octave, &osc.semitone, &osc.fine }, 8);
}

void SynthPage::resized()
{
    auto page = getLocalBounds();
    const int w = page.getWidth(), h = page.getHeight();

    // The lower panels hold one row of dials (two in the envelope panel) of at least 60 px; the
    // oscillators take what is left, but no less than their own two rows need.
    constexpr int gap = 8, lowerNeeds = 155, oscillatorsNeed = 185;
    // With h = 600 the lower panels ask for 45%, 270 px, and the strip gets 600 - 8 - 270 = 322.
    // With h = 300 they ask for 155, which would leave 137, so the strip keeps 185 and the lower
    // panels drop to 107. The outer jmin keeps the strip inside a page lower than 185 px.
    const int stripHeight = juce::jmin (h, juce::jmax (oscillatorsNeed, h - gap - juce::jmax (lowerNeeds, percentOf (h, 0.45f))));
    auto strip = page.removeFromTop (stripHeight);
    oscAPanel = strip.removeFromLeft ((w - 10) / 2);
    strip.removeFromLeft (10);
    oscBPanel = strip;
    layoutOscillator (oscA, oscAPanel);
    layoutOscillator (oscB, oscBPanel);

    const auto u = oscAPanel.isEmpty() ? oscBPanel : oscBPanel.isEmpty() ? oscAPanel : oscAPanel.getUnion (oscBPanel);
    editOnInstrumentButton.setBounds (u.getX() + u.getWidth() / 2 - 140, u.getY() + u.getHeight() / 2 + 13, 280, 34);

    page.removeFromTop (gap);
    auto bottom = page;
    // Wide enough for its two choices to show their longest items (a narrow page gives the
    // difference from the envelope panel).
    constexpr int subNoiseLeast = 206;
    // For w = 1000, 18% is 180, so this panel gets 206; the filter gets 290 and the envelopes the
    // remaining 1000 - 206 - 290 - 16 = 488.
    subNoisePanel = bottom.removeFromLeft (juce::jmin (bottom.getWidth(), juce::jmax (percentOf (w, 0.18f), subNoiseLeast)));
    bottom.removeFromLeft (8);
    filterPanel = bottom.removeFromLeft (percentOf (w, 0.29f));
    bottom.removeFromLeft (8);
    envelopePanel = bottom;

    {
        auto inner = captionedInner (subNoisePanel, &subNoiseTitle);
        auto row = inner.removeFromTop (24);
        const int half = inner.getWidth() / 2;
        place (&subOctave, { row.getX(), row.getY(), juce::jmax (0, half - 2), row.getHeight() });
        place (&subShape, { row.getX() + half + 2, row.getY(), juce::jmax (0, row.getWidth() - half - 2), row.getHeight() });
        inner.removeFromTop (4);
        layoutRow (inner, { &subLevel, &noiseLevel, &noiseColour }, 6);
        // Sits in the caption band and ends 12 px from the panel's right edge, matching the
        // caption's inset on the left.
        place (&subLine, { subNoisePanel.getRight() - 156, subNoisePanel.getY() + 7, 144, 14 });
    }

    {
        auto inner = captionedInner (filterPanel, &filterTitle);
        place (&filterMode, inner.removeFromTop (24).withWidth (juce::jmin (inner.getWidth(), juce::jmax (120, inner.getWidth() / 3))));
        inner.removeFromTop (4);
        layoutRow (inner, { &cutoff, &resonance, &drive, &filterEnvelope, &keyTrack }, 6);
    }

    {
        // The caption band holds the chips and the voice mode at its right end; below, ENV 1
        // over ENV 2, each a curve and four dials, with GLIDE and OUTPUT, then the macros.
        auto inner = captionedInner (envelopePanel, &envelope1Title);
        envelope2Title.setBounds ({});
        voiceTitle.setBounds ({});

        // Runs from 3 to 27 px below the panel's top, which is where captionedInner starts the
        // content, so the chips and the dial rows meet without overlap.
        auto band = juce::Rectangle<int> (inner.getX(), envelopePanel.getY() + 3, inner.getWidth(), 24);
        // The chips take up to half of what the voice mode leaves. Where that is too narrow for
        // their names, the voice mode gets shorter (to what its longest item needs) and the chips
        // take what the short caption leaves, up to their least width.
        const int chipCount = (int) chips.size();
        constexpr int chipLeast = 31, voiceModeLeast = 96; // a chip is 4 px narrower than its slot
        int voiceModeWidth = juce::jmin (120, band.getWidth() / 4);
        // With eight chips, a 700 px band gives the voice mode 120 and each chip slot (700 - 128)
        // / 16 = 35 px. The factor 2 leaves the other half of the room to the caption.
        int chipWidth = juce::jmin (44, (band.getWidth() - voiceModeWidth - 8) / (2 * chipCount));
        if (chipWidth < chipLeast)
        {
            voiceModeWidth = juce::jmin (voiceModeWidth, voiceModeLeast);
            const int captionRoom = captionWidth ("ENVELOPES + VOICE") + 12;
            // The outer jmax keeps the first estimate as a floor, so reserving room for the
            // caption cannot make the chips narrower than they already were.
            chipWidth = juce::jmax (chipWidth, juce::jmin (chipLeast, (band.getWidth() - voiceModeWidth - 8 - captionRoom) / chipCount));
        }
        place (&voiceMode, band.removeFromRight (voiceModeWidth));
        band.removeFromRight (8);
        // Slots are cut from the right, so walking backwards leaves the chips in array order from
        // left to right.
        for (auto it = chips.rbegin(); it != chips.rend(); ++it)
            (*it)->setBounds (band.removeFromRight (chipWidth).reduced (2, 0));
        chipsStart = band.getRight();

        auto rows = inner;
        const int curveWidth = juce::jmin (rows.getWidth() / 9, 80);
        for (int n = 0; n < 2; ++n)
        {
            auto row = n == 0 ? rows.removeFromTop (rows.getHeight() / 2) : rows;
            place (&getEnvelopeCurve (n), { row.getX(), row.getY() + 4, curveWidth, juce::jmax (0, row.getHeight() - 8) });
            row.removeFromLeft (curveWidth + 6);
            auto& knobs = n == 0 ? envelope1 : envelope2;
            auto& first = n == 0 ? glide : macro1;
            auto& second = n == 0 ? output : macro2;
            layoutRow (row, { knobs[0].get(), knobs[1].get(), knobs[2].get(), knobs[3].get(), nullptr, &first, &second }, 4);
        }
        // The empty slot above is a gap between the envelope and the voice dials.
        for (int n = 0; n < 2; ++n)
        {
            auto& first = n == 0 ? glide : macro1;
            auto& second = n == 0 ? output : macro2;
            // With 40 px cells and 4 px gaps, first sits at 220 and second at 264 from the first
            // cell's left. shift is 20, so first becomes 200 to 250 and second 254 to 304: both
            // gain 10 px, the 4 px between them stay and the right edge does not move. layoutRow
            // has just set these bounds, so repeated resizes do not add up.
            const auto shift = first.getWidth() / 2;
            first.setBounds (first.getBounds().translated (-shift, 0).withWidth (first.getWidth() + shift / 2));
            second.setBounds (second.getBounds().translated (-shift / 2, 0).withWidth (second.getWidth() + shift / 2));
        }
    }
}

void SynthPage::paint (juce::Graphics& g)
{
    // The hint on the chips goes where the panel is too narrow for it; each chip's tooltip says it too.
    const juce::String fullCaption ("ENVELOPES + VOICE     (chips: drag onto a ringed knob to modulate)");
    // chipsStart is the left edge of the first chip's slot. captionFits deducts 12 px at each end,
    // so adding 12 here lets the caption reach right up to that edge. The jmax keeps the right
    // edge from falling left of the panel.
    const auto roomForCaption = envelopePanel.withRight (juce::jmax (envelopePanel.getX(), chipsStart + 12));
    const auto envelopeCaption = captionFits (fullCaption, roomForCaption) ? fullCaption : juce::String ("ENVELOPES + VOICE");
    if (engine == 0)
    {
        drawPanel (g, oscAPanel, "OSC A", Palette::accent);
        drawPanel (g, oscBPanel, "OSC B", Palette::cyan);
        drawPanel (g, subNoisePanel, "SUB + NOISE", Palette::green);
    }
    else
    {
        const auto u = oscAPanel.isEmpty() ? oscBPanel : oscBPanel.isEmpty() ? oscAPanel : oscAPanel.getUnion (oscBPanel);
        drawPanel (g, u, {}, withAlpha (Palette::accent, 0.5f));
        if (u.getWidth() >= 1 && u.getHeight() >= 1)
        {
            // Margins of 24 px lie above and below. For a height of 288, H is 240 and T is 96, so
            // the name's box ends at 24 + 96 = 120, 24 px above the middle. In a low area T turns
            // negative, hence the jmax on the box height.
            const int H = juce::jmax (0, u.getHeight() - 48);
            const int T = juce::jmin (H, H / 2 - 24);
            const auto name = engine <= 1 ? "PLUCK (GUITAR)" : engine == 2 ? "HAMMER (PIANO)" : "SAMPLE (CAPTURED)";
            g.setColour (Palette::accent.brighter (0.2f));
            g.setFont (boldFont (22.0f));
            g.drawText (juce::String (name) + " ENGINE ACTIVE",
                        juce::Rectangle<int> (u.getX() + 30, u.getY() + 24, juce::jmax (0, u.getWidth() - 60), juce::jmax (0, T)),
                        juce::Justification::centredBottom, false);
            const int gap = juce::jmin (H - T, 10);
            g.setColour (Palette::dimText);
            g.setFont (juce::Font (12.5f));
            g.drawText ("The wavetable oscillators are bypassed. String, hammer and body controls live on the INSTRUMENT tab.",
                        juce::Rectangle<int> (u.getX() + 30, u.getY() + 24 + T + gap, juce::jmax (0, u.getWidth() - 60),
                                              juce::jmax (0, H - T - gap)),
                        juce::Justification::centredTop, false);
        }
        drawPanel (g, subNoisePanel, "SUB + NOISE - WAVETABLE ONLY", withAlpha (Palette::green, 0.4f));
    }
    drawPanel (g, filterPanel, "FILTER", Palette::violet);
    drawPanel (g, envelopePanel, envelopeCaption, Palette::magenta);
}

//==============================================================================
juce::String SynthPage::subLineText (float subLevel, float subOctave, float noteHz)
{
    // The negated comparison also catches NaN, as does the one below, so log2 further down gets
    // only positive frequencies.
    if (! (subLevel > 0.5f))
        return {};
    if (! (noteHz > 0.0f))
        return "SUB: play a note";

    // Octave index 0 halves the note's frequency and other indices quarter it. A 440 Hz note at
    // index 0 gives 220 Hz and 12 * log2 (0.5) + 69 = 57, which reads "SUB 220.0 Hz  A3" with
    // middle C as C4.
    const double s = (double) noteHz * ((int) subOctave != 0 ? 0.25 : 0.5);
    const int note = (int) std::lround (12.0 * std::log2 (s / 440.0) + 69.0);
    const auto name = note >= 0 && note <= 127 ? juce::MidiMessage::getMidiNoteName (note, true, true, 4) : juce::String();
    return "SUB " + juce::String (s, 1) + " Hz  " + name;
}

void SynthPage::updateSubLine()
{
    if (! subLine.isVisible() || ! isVisible())
        return;

    const auto& state = processor.apvts;
    const auto& engineState = processor.engine;
    // With no active voice the frequency is passed as 0, which subLineText() turns into the prompt
    // to play a note, so a finished note's pitch is not left on display.
    const float hz = engineState.activeVoiceCount() > 0 ? engineState.lastNoteFrequency() : 0.0f;
    const auto text = subLineText (rawParameterValue (state, "subLevel"), rawParameterValue (state, "subOct"), hz);
    if (text != subLine.getText())
        subLine.setText (text, juce::dontSendNotification);
}
