// Builders of the SYNTH, MOD, FX rack and INSTRUMENT pages. Each page files its widgets in the
// editor's page lists in a fixed order, which the page layouts address by position.
#include "RavikEditor.h"

#include "ArtColours.h"
#include "ParameterGesture.h"
#include "ParameterIds.h"

#include <cmath>

namespace
{
using Palette = RavikEditor::Palette;

const juce::Colour voiceColour { 0xFF6A90FF };

juce::Colour alpha (juce::Colour colour, float fraction)
{
    return art::withAlphaFraction (colour, fraction);
}
} // namespace

// Files the knob in synthRingKnobs rather than synthMain, so the order of calls to this method
// fixes the ring positions used by layoutSynthPage. The list owns the knob and the returned
// pointer is borrowed. addChildComponent leaves the knob hidden until something shows it, and the
// other widgets created here are added the same way.
ModRingKnob* RavikEditor::addModKnob (const juce::String& parameterId, const juce::String& label, juce::Colour colour,
                                      int destination)
{
    auto knob = std::make_unique<ModRingKnob> (processor, parameterId, label, colour, destination);
    auto* raw = knob.get();
    addChildComponent (*raw);
    synthRingKnobs.push_back (std::move (knob));
    return raw;
}

//==============================================================================
void RavikEditor::buildSynthPage()
{
    auto& state = processor.apvts;
    const auto tableItems = ravik::tableBankNames();
    const auto warpItems = ravik::warpModeNames();

    // Records borrowed pointers to the widgets that belong to the wavetable engine alone. The
    // filter, envelope and voice widgets below are deliberately not passed through it. Ownership
    // stays with the page lists and members.
    const auto wavetableOnly = [this] (juce::Component* c) { synthWavetableOnly.push_back (c); };

    // Each pass must file exactly 11 entries in synthMain and 3 ring knobs, because the layout
    // finds oscillator B by adding those strides. Oscillator A fills main 0 to 10 and rings 0 to
    // 2, oscillator B main 11 to 21 and rings 3 to 5.
    for (int osc = 0; osc < ravik::numOscillators; ++osc)
    {
        const auto p = ravik::oscillatorIdPrefix (osc);
        const auto colour = osc == 0 ? Palette::accent : Palette::cyan;

        wavetableOnly (addSectionLabel (synthMain, osc == 0 ? "OSC A" : "OSC B", colour, 11.0f));
        wavetableOnly (addChoice (synthMain, p + "Table", tableItems, colour,
                                  "Wavetable for this oscillator. CAPTURED holds imports and Capture results."));
        wavetableOnly (addChoice (synthMain, p + "Warp", warpItems, colour,
                                  "Phase warp: SYNC/BEND/PWM reshape the cycle, FM phase-modulates A from B."));
        // Ring knobs do not use up a synthMain position, so WARP below is entry 3 of the
        // oscillator although it is the fifth widget created.
        wavetableOnly (addModKnob (p + "Pos", "POSITION", colour, osc == 0 ? 1 : 2));
        wavetableOnly (addKnob (synthMain, p + "WarpAmt", "WARP", colour));
        wavetableOnly (addModKnob (p + "Level", "LEVEL", colour, osc == 0 ? 3 : 4));
        // Both oscillators pass destination 10 for pan, while position and level have a separate
        // destination for each oscillator.
        wavetableOnly (addModKnob (p + "Pan", "PAN", colour, 10));
        wavetableOnly (addKnob (synthMain, p + "Uni", "UNISON", colour));
        wavetableOnly (addKnob (synthMain, p + "Detune", "DETUNE", colour));
        wavetableOnly (addKnob (synthMain, p + "Width", "WIDE", colour));
        wavetableOnly (addKnob (synthMain, p + "Oct", "OCT", colour));
        wavetableOnly (addKnob (synthMain, p + "Semi", "SEMI", colour));
        wavetableOnly (addKnob (synthMain, p + "Fine", "FINE", colour));

        auto toggle = std::make_unique<juce::TextButton> ("ON");
        toggle->setClickingTogglesState (true);
        toggle->setColour (juce::TextButton::buttonOnColourId, alpha (colour, 0.85f));
        toggle->setTooltip ("Oscillator on/off.");
        addChildComponent (*toggle);
        // If the parameter is not found the button is still created and filed, merely unattached,
        // so the positions after it do not shift. An attachment refers to its button and has to be
        // destroyed before it.
        if (auto* parameter = state.getParameter (p + "On"))
            buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, *toggle));
        // The raw pointer must be taken before the next statement, since the move leaves toggle
        // null. Filing the button last makes it entry 10 of its oscillator, though it is shown
        // first in the header.
        wavetableOnly (toggle.get());
        synthMain.push_back (std::move (toggle));
    }

    // The wave views are members of their own and take no position in synthMain, so the section
    // that follows starts at entry 22.
    waveViewA = std::make_unique<WaveView> (processor, 0, Palette::accent);
    waveViewB = std::make_unique<WaveView> (processor, 1, Palette::cyan);
    addChildComponent (*waveViewA);
    addChildComponent (*waveViewB);
    wavetableOnly (waveViewA.get());
    wavetableOnly (waveViewB.get());

    // Fills main 22 to 25 and ring knobs 6 and 7. The two choices come directly after the label,
    // which is where the layout looks for them.
    wavetableOnly (addSectionLabel (synthMain, "SUB + NOISE", Palette::green, 11.0f));
    wavetableOnly (addModKnob ("subLevel", "SUB", Palette::green, 11));
    wavetableOnly (addChoice (synthMain, "subOct", ravik::subOctaveNames(), Palette::green, "Sub oscillator octave."));
    wavetableOnly (addChoice (synthMain, "subShape", ravik::subShapeNames(), Palette::green, "Sub oscillator shape."));
    wavetableOnly (addModKnob ("noiseLevel", "NOISE", Palette::green, 12));
    wavetableOnly (addKnob (synthMain, "noiseColor", "COLOR", Palette::green));

    // Fills main 26 to 30 and ring knobs 8 and 9. From here on the widgets are not marked as
    // wavetable-only, apart from the sub readout at the end.
    addSectionLabel (synthMain, "FILTER", Palette::violet, 11.0f);
    addChoice (synthMain, "fltMode", ravik::filterModeNames(), Palette::violet,
               "Per-voice filter type. LADDER is the 4-pole tanh ladder-style filter.");
    addModKnob ("cutoff", "CUTOFF", Palette::violet, 8);
    addModKnob ("res", "RESO", Palette::violet, 9);
    addKnob (synthMain, "fltDrive", "DRIVE", Palette::violet);
    addKnob (synthMain, "fltEnv", "ENV 2", Palette::violet);
    addKnob (synthMain, "fltKey", "KEYTRK", Palette::violet);

    const char* const stageLabels[] = { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    // Adds four consecutive entries in attack, decay, sustain, release order. The layout addresses
    // them as first to first + 3, so neither the order nor the count may change on its own.
    const auto addEnvelopeKnobs = [this, &stageLabels] (PageList& list, int n) {
        const juce::String ids[] = { ravik::envAttackId (n), ravik::envDecayId (n), ravik::envSustainId (n),
                                     ravik::envReleaseId (n) };
        for (int i = 0; i < 4; ++i)
            addKnob (list, ids[i], stageLabels[i], Palette::magenta);
    };

    // The label is entry 31 and the knobs 32 to 35; the second envelope follows with its label at
    // 36 and knobs at 37 to 40.
    addSectionLabel (synthMain, "ENV 1 - AMP", Palette::magenta, 11.0f);
    addEnvelopeKnobs (synthMain, 1);
    addSectionLabel (synthMain, "ENV 2 - FILTER", Palette::magenta, 11.0f);
    addEnvelopeKnobs (synthMain, 2);

    addSectionLabel (synthMain, "VOICE", voiceColour, 11.0f);
    addChoice (synthMain, "poly", ravik::voiceModeNames(), voiceColour,
               "POLY = chords - MONO = retrigger - LEGATO = held notes glide.");
    addKnob (synthMain, "glide", "GLIDE", voiceColour);
    addKnob (synthMain, "outGain", "OUTPUT", voiceColour);
    // The macro knobs are entries 45 and 46, and are also remembered in members. The MOD page
    // makes a second pair for the same two parameters, which is not stored there.
    macroKnob1 = addKnob (synthMain, "macro1", "MACRO 1", Palette::amber);
    macroKnob2 = addKnob (synthMain, "macro2", "MACRO 2", Palette::amber);

    // Envelopes are numbered from 1 but stored from 0, so envelope 1 is curve 0. The MOD page does
    // the same in its own list, where envelope 3 is curve 0.
    for (int n = 1; n <= 2; ++n)
    {
        auto curve = std::make_unique<AdsrCurve> (processor, n);
        addChildComponent (*curve);
        synthEnvelopeCurves.push_back (std::move (curve));
    }

    // Created last so that it takes entry 47 without moving the others. It starts without text,
    // and updateSubLine fills it in while it is visible.
    subLine = addSectionLabel (synthMain, {}, alpha (Palette::green, 0.85f), 9.5f);
    subLine->setJustificationType (juce::Justification::centredRight);
    wavetableOnly (subLine);

    // The numbers are the source ids handed to the chips, and they are not consecutive: they jump
    // from 8 to 11. The order here is the order on screen, and the layout sizes the cells from the
    // number of chips.
    const std::pair<int, const char*> chips[] = { { 3, "ENV3" }, { 4, "ENV4" }, { 5, "LFO1" }, { 6, "LFO2" },
                                                  { 7, "LFO3" }, { 8, "LFO4" }, { 11, "M1" },  { 12, "M2" } };
    for (const auto& [source, name] : chips)
    {
        auto chip = std::make_unique<ModSourceChip> (source, name, Palette::amber);
        addChildComponent (*chip);
        synthChips.push_back (std::move (chip));
    }
}

//==============================================================================
void RavikEditor::buildModPage()
{
    const char* const stageLabels[] = { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    // Each envelope files a label and four knobs, so envelope 3 takes modMain 0 to 4 and envelope
    // 4 takes 5 to 9.
    for (int n = 3; n <= 4; ++n)
    {
        addSectionLabel (modMain, "ENV " + juce::String (n), Palette::magenta, 11.0f);
        const juce::String ids[] = { ravik::envAttackId (n), ravik::envDecayId (n), ravik::envSustainId (n),
                                     ravik::envReleaseId (n) };
        for (int i = 0; i < 4; ++i)
            addKnob (modMain, ids[i], stageLabels[i], Palette::magenta);
    }

    // Each LFO files four entries starting at 10. The layout relies on that stride and on four
    // LFOs, which puts the macro label at 26.
    for (int n = 1; n <= ravik::numLfos; ++n)
    {
        addSectionLabel (modMain, "LFO " + juce::String (n), Palette::cyan, 11.0f);
        addKnob (modMain, ravik::lfoRateId (n), "RATE", Palette::cyan);
        addChoice (modMain, ravik::lfoSyncId (n), ravik::lfoSyncNames(), Palette::cyan,
                   "FREE runs at the rate knob - note values lock to host tempo.");
        addChoice (modMain, ravik::lfoShapeId (n), ravik::lfoShapeNames(), Palette::cyan, "LFO shape.");
    }

    addSectionLabel (modMain, "MACROS", Palette::amber, 11.0f);
    addKnob (modMain, "macro1", "MACRO 1", Palette::amber);
    addKnob (modMain, "macro2", "MACRO 2", Palette::amber);

    // This label is entry 29, so the first route starts at 30. It follows the macros in the list
    // even though it serves as the caption label of the whole matrix panel.
    addSectionLabel (modMain, "MOD MATRIX - 12 ROUTES (or drag chips onto ringed knobs)", Palette::accent, 11.0f);
    const auto sources = ravik::modSourceNames();
    const auto destinations = ravik::modDestNames();
    // Source, destination and amount are filed per route, so route n starts at entry 30 + 3 * (n -
    // 1): route 8 is at 51 to 53.
    for (int n = 1; n <= ravik::numModSlots; ++n)
    {
        addChoice (modMain, ravik::modSourceId (n), sources, Palette::accent, "Modulation source.");
        addChoice (modMain, ravik::modDestId (n), destinations, Palette::accent, "Modulation destination.");
        addKnob (modMain, ravik::modAmountId (n), "AMT", Palette::accent);
    }

    for (int n = 3; n <= 4; ++n)
    {
        auto curve = std::make_unique<AdsrCurve> (processor, n);
        addChildComponent (*curve);
        modEnvelopeCurves.push_back (std::move (curve));
    }
    // Curves and scopes have lists of their own and can therefore be created after the matrix
    // without affecting modMain positions.
    for (int n = 1; n <= ravik::numLfos; ++n)
    {
        auto scope = std::make_unique<LfoScope> (processor, n, Palette::cyan);
        addChildComponent (*scope);
        modLfoScopes.push_back (std::move (scope));
    }
}

//==============================================================================
void RavikEditor::buildFxPage()
{
    using Knobs = std::vector<std::pair<juce::String, juce::String>>;
    // The first argument is the effect id that appears in the processor's order string. It has to
    // be unique and must keep its meaning, since layoutFxPage and moveEffect both find effects by
    // it. The order of these calls does not decide the rack order; the string does.
    addFxSection (0, "DISTORT", "dstOn", Knobs { { "dstDrive", "DRIVE" }, { "dstMix", "MIX" } }, "dstChar",
                  ravik::distortionCharacterNames(), "Saturation character. All of them run oversampled (Eco 2x / HQ 4x).");
    addFxSection (1, "CHORUS", "choOn", Knobs { { "choRate", "RATE" }, { "choDepth", "DEPTH" }, { "choMix", "MIX" } }, {},
                  {}, {});
    addFxSection (2, "PHASER", "phsOn", Knobs { { "phsRate", "RATE" }, { "phsDepth", "DEPTH" }, { "phsMix", "MIX" } }, {},
                  {}, {});
    addFxSection (3, "DELAY", "dlyOn", Knobs { { "dlyFb", "FEEDBACK" }, { "dlyMix", "MIX" } }, "dlySync",
                  ravik::delayTimeNames(), "Delay time, locked to host tempo.");
    addFxSection (4, "REVERB", "rvbOn", Knobs { { "rvbSize", "SIZE" }, { "rvbShim", "SHIMMER" }, { "rvbMix", "MIX" } }, {},
                  {}, {});
    // The empty switch id means that EQ gets no ON button, so its strip holds two knobs and
    // nothing else.
    addFxSection (5, "EQ", {}, Knobs { { "eqLow", "LOW" }, { "eqHigh", "HIGH" } }, {}, {}, {});
    addFxSection (6, "COMP", "cmpOn", Knobs { { "cmpAmt", "AMOUNT" } }, {}, {}, {});
    addFxSection (7, "WIDTH", "widOn", Knobs { { "widAmt", "AMOUNT" } }, {}, {}, {});
}

// Builds one rack section. fxMain owns the widgets, while the section keeps borrowed pointers in
// display order: switch, choice, then knobs. DELAY, for example, ends up with four cells. The
// arrows are stored apart from the cell widgets because the layout gives them a fixed place.
void RavikEditor::addFxSection (int effectId, const juce::String& title, const juce::String& onParameterId,
                                const std::vector<std::pair<juce::String, juce::String>>& knobs,
                                const juce::String& choiceParameterId, const juce::StringArray& choiceItems,
                                const juce::String& choiceTooltip)
{
    FxSection section;
    section.id = effectId;
    section.title = title;

    const auto makeArrow = [this, effectId] (const char* utf8Text, const char* tooltip, int step) {
        // The escaped bytes are UTF-8 and need the explicit wrapper, because a juce::String made
        // from a plain char pointer expects ASCII.
        auto button = std::make_unique<juce::TextButton> (juce::String (juce::CharPointer_UTF8 (utf8Text)));
        button->setTooltip (tooltip);
        // The id and step are captured by value because the callback runs long after this method
        // has returned. It holds the id, not a position, so it stays right after the rack has been
        // reordered.
        button->onClick = [this, effectId, step] { moveEffect (effectId, step); };
        auto* raw = button.get();
        addChildComponent (*raw);
        fxMain.push_back (std::move (button));
        return raw;
    };
    section.upButton = makeArrow ("\xe2\x96\xb2", "Move this effect earlier in the rack.", -1);
    section.downButton = makeArrow ("\xe2\x96\xbc", "Move this effect later in the rack.", +1);

    if (onParameterId.isNotEmpty())
    {
        auto toggle = std::make_unique<juce::TextButton> ("ON");
        toggle->setClickingTogglesState (true);
        toggle->setColour (juce::TextButton::buttonOnColourId, alpha (Palette::accent, 0.85f));
        addChildComponent (*toggle);
        if (auto* parameter = processor.apvts.getParameter (onParameterId))
            buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, *toggle));
        // Taken before the move below, which empties toggle. The widget itself stays at the same
        // address when fxMain grows, so the section's pointer remains good.
        section.widgets.push_back (toggle.get());
        fxMain.push_back (std::move (toggle));
    }

    if (choiceParameterId.isNotEmpty())
        section.widgets.push_back (addChoice (fxMain, choiceParameterId, choiceItems, Palette::accent, choiceTooltip));

    for (const auto& [id, label] : knobs)
        section.widgets.push_back (addKnob (fxMain, id, label, Palette::accent));

    fxSections.push_back (std::move (section));
}

// Moves an effect one place and writes the new order back to the processor. With "0,1,2,3", effect
// 2 and step -1, position is 2 and target 1, giving "0,2,1,3".
void RavikEditor::moveEffect (int effectId, int step)
{
    auto tokens = juce::StringArray::fromTokens (processor.fxOrderString(), ",", {});
    const int position = tokens.indexOf (juce::String (effectId));
    // An effect the order string does not list cannot be moved, and the string is left as it is.
    if (position < 0)
        return;

    const int target = position + step;
    // At either end the move is dropped rather than wrapped round, so the first effect stays first
    // when its up arrow is clicked.
    if (target < 0 || target >= tokens.size())
        return;

    tokens.move (position, target);
    processor.setFxOrderString (tokens.joinIntoString (","));
    // Must follow the write, because layoutFxPage reads the order back from the processor to place
    // the strips. The repaint covers what the editor draws itself, such as the section frames,
    // which moving child components would not fully refresh.
    resized();
    repaint();
}

//==============================================================================
void RavikEditor::buildInstrumentPage()
{
    addSectionLabel (instrumentMain, "ENGINE - what the voice is made of", Palette::accent, 11.0f);

    const char* const buttonTexts[] = { "WAVETABLE", "PLUCK (GUITAR)", "HAMMER (PIANO)", "SAMPLE (CAPTURED)" };
    const char* const tooltips[] = {
        "Two mip-mapped wavetable oscillators + sub + noise.",
        "Extended Karplus-Strong string with a real body IR - build the guitar from string, pick and body.",
        "Commuted-synthesis piano: detuned string pairs, inharmonicity, soundboard IR.",
        "Multisampled zones built by Capture - the closest-match option.",
    };
    // The index is also the value written to the engine parameter, so texts and tooltips must stay
    // in engine order. The buttons go into their own list and use no instrumentMain position.
    for (int i = 0; i < 4; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (buttonTexts[i]);
        button->setClickingTogglesState (true);
        // Sibling buttons with the same group id exclude each other. Another radio group in this
        // editor needs a different number, or its buttons would switch these off.
        button->setRadioGroupId (7801);
        button->setColour (juce::TextButton::buttonColourId, Palette::background);
        button->setColour (juce::TextButton::buttonOnColourId, alpha (Palette::accent, 0.85f));
        button->setColour (juce::TextButton::textColourOffId, Palette::dimText);
        button->setTooltip (tooltips[i]);
        // The radio group switches the previous button off with a click notification of its
        // own; only the button that ends up on writes the engine.
        button->onClick = [this, i, raw = button.get()] {
            // The raw pointer was captured before the button was moved into its list. It cannot
            // dangle here, since the button owns this callback.
            if (raw->getToggleState())
                ravik_editor::writeParameterGesture (processor.apvts, "engine", (float) i);
        };
        addChildComponent (*button);
        instrumentEngineButtons.push_back (std::move (button));
    }

    addSectionLabel (instrumentMain, "LUTHIER - PLUCK", Palette::luthier, 11.0f);
    addKnob (instrumentMain, "pkPos", "PICK POS", Palette::luthier);
    addKnob (instrumentMain, "pkHard", "PICK HARD", Palette::luthier);
    addKnob (instrumentMain, "pkDamp", "STRING AGE", Palette::luthier);
    addKnob (instrumentMain, "pkBody", "BODY SIZE", Palette::luthier);
    // The wood choice is entry 6, between the BODY SIZE and PALM MUTE knobs. The layout lifts it
    // out to the top of the panel, so moving this call would swap it with a knob.
    addChoice (instrumentMain, "pkWood", ravik::bodyWoodNames(), Palette::luthier,
               "Body wood: each renders a different modal IR into the convolver.");
    addKnob (instrumentMain, "pkMute", "PALM MUTE", Palette::luthier);
    addKnob (instrumentMain, "pkStrum", "STRUM", Palette::luthier);

    // The hammer label is entry 9 and its knobs 10 to 14. The pedals must follow directly as 15
    // and 16.
    addSectionLabel (instrumentMain, "PIANO BENCH - HAMMER", Palette::orange, 11.0f);
    addKnob (instrumentMain, "hmHard", "FELT", Palette::orange);
    addKnob (instrumentMain, "hmDetune", "3-STRING", Palette::orange);
    addKnob (instrumentMain, "hmInharm", "STIFFNESS", Palette::orange);
    addKnob (instrumentMain, "hmBoard", "SOUNDBOARD", Palette::orange);
    addKnob (instrumentMain, "hmSym", "SYMPATHY", Palette::orange);

    // Pedals are buttons made by hand, so the helper files them itself. As with the other
    // switches, an unknown parameter leaves the button in place but unattached.
    const auto addPedal = [this] (const char* parameterId, const char* text, const char* tooltip) {
        auto toggle = std::make_unique<juce::TextButton> (text);
        toggle->setClickingTogglesState (true);
        toggle->setColour (juce::TextButton::buttonOnColourId, alpha (Palette::orange, 0.85f));
        toggle->setTooltip (tooltip);
        addChildComponent (*toggle);
        if (auto* parameter = processor.apvts.getParameter (parameterId))
            buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, *toggle));
        instrumentMain.push_back (std::move (toggle));
    };
    addPedal ("hmPedal", "PEDAL", "Sustain pedal: dampers stay off after note-off.");
    addPedal ("hmUna", "UNA CORDA", "Soft pedal: wider, softer hammer contact.");

    // This label is entry 17 and completes the 18 entries that layoutInstrumentPage requires
    // before it places anything.
    addSectionLabel (instrumentMain, "CAPTURE-LITE - drop a note, get a wavetable", Palette::accent, 11.0f);

    dropZone = std::make_unique<WavetableDropZone> (processor);
    addChildComponent (*dropZone);
}

//==============================================================================
void RavikEditor::updateEngineButtons (int engine)
{
    // Shows the given engine without notifying, so that updating the display does not run the
    // click handler and write the parameter again. An engine number outside the list leaves all
    // the buttons off.
    for (int i = 0; i < (int) instrumentEngineButtons.size(); ++i)
        static_cast<juce::Button&> (*instrumentEngineButtons[(size_t) i])
            .setToggleState (i == engine, juce::dontSendNotification);
}

// Builds the readout from plain values, without touching the editor. A level of 0.5 or less gives
// no text, and a missing note frequency gives a prompt.
juce::String RavikEditor::subLineText (float subLevel, float subOctave, float noteHz)
{
    // Written as a negated comparison so that a NaN level also counts as off; the frequency test
    // below works the same way and keeps bad values away from the logarithm.
    if (! (subLevel > 0.5f))
        return {};
    if (! (noteHz > 0.0f))
        return "SUB: play a note";

    // Octave choice 0 halves the note frequency, one octave down; other values quarter it, two
    // octaves down.
    const double s = (double) noteHz * ((int) subOctave != 0 ? 0.25 : 0.5);
    // Converts to the nearest MIDI note, with 69 at 440 Hz. A 440 Hz note with octave choice 0
    // gives 220 Hz and note 57, shown as "SUB 220.0 Hz  A3". A 16 Hz note two octaves down is 4
    // Hz, note -12, which is out of range and shown without a name.
    const int note = (int) std::lround (12.0 * std::log2 (s / 440.0) + 69.0);
    const auto name = note >= 0 && note <= 127 ? juce::MidiMessage::getMidiNoteName (note, true, true, 4) : juce::String();
    return "SUB " + juce::String (s, 1) + " Hz  " + name;
}

// Does nothing while the label is hidden, so its text may be out of date until the next call after
// it is shown.
void RavikEditor::updateSubLine()
{
    if (subLine == nullptr || ! subLine->isVisible())
        return;

    const auto& state = processor.apvts;
    const auto& engine = processor.engine;
    // The last note's frequency is used only while a voice is sounding. Otherwise 0 is passed,
    // which subLineText turns into the prompt to play a note.
    const float hz = engine.activeVoiceCount() > 0 ? engine.lastNoteFrequency() : 0.0f;
    const auto text = subLineText (ravik_editor::rawParameterValue (state, "subLevel"),
                                   ravik_editor::rawParameterValue (state, "subOct"), hz);
    if (text != subLine->getText())
        subLine->setText (text, juce::dontSendNotification);
}
