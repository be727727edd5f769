/*
 * Presents the engine choice, the string and piano controls and the wavetable drop zone, and ties
 * them to the processor's parameters. A click on an engine button writes the "engine" parameter,
 * while setEngine goes the other way and lights a button without writing anything. Knobs are bound
 * to their parameters as they are constructed; the wood choice and the two pedals are bound
 * through attachments, which the destructor clears first. The layout stores the panel rectangles
 * that paint later fills in, so painting relies on an earlier resized.
 */
#include "InstrumentPage.h"

#include "ParameterGesture.h"
#include "ParameterIds.h"
#include "RavikPalette.h"

using namespace ravik_editor;

namespace
{
using Palette = RavikPalette;
}

// The knobs take their parameter tree from processor, which is declared ahead of them and so is
// already set when they are built.
InstrumentPage::InstrumentPage (RavikProcessor& processorToEdit)
    : processor (processorToEdit),
      pickPosition (processor.apvts, "pkPos", "PICK POS", Palette::luthier),
      pickHardness (processor.apvts, "pkHard", "PICK HARD", Palette::luthier),
      stringAge (processor.apvts, "pkDamp", "STRING AGE", Palette::luthier),
      bodySize (processor.apvts, "pkBody", "BODY SIZE", Palette::luthier),
      palmMute (processor.apvts, "pkMute", "PALM MUTE", Palette::luthier),
      strum (processor.apvts, "pkStrum", "STRUM", Palette::luthier),
      felt (processor.apvts, "hmHard", "FELT", Palette::orange),
      threeString (processor.apvts, "hmDetune", "3-STRING", Palette::orange),
      stiffness (processor.apvts, "hmInharm", "STIFFNESS", Palette::orange),
      soundboard (processor.apvts, "hmBoard", "SOUNDBOARD", Palette::orange),
      sympathy (processor.apvts, "hmSym", "SYMPATHY", Palette::orange),
      dropZone (processor)
{
    // Clicks on bare page area pass through; the child controls still get theirs.
    setInterceptsMouseClicks (false, true);

    styleSectionLabel (engineTitle, "ENGINE - what the voice is made of", Palette::accent, 11.0f);
    addAndMakeVisible (engineTitle);

    const char* const buttonTexts[] = { "WAVETABLE", "PLUCK (GUITAR)", "HAMMER (PIANO)", "SAMPLE (CAPTURED)" };
    const char* const tooltips[] = {
        "Two mip-mapped wavetable oscillators + sub + noise.",
        "Extended Karplus-Strong string with a real body IR - build the guitar from string, pick and body.",
        "Commuted-synthesis piano: detuned string pairs, inharmonicity, soundboard IR.",
        "Multisampled zones built by Capture - the closest-match option.",
    };
    // The index is also the value written to the engine parameter, so the texts and tooltips must
    // stay in the engines' numeric order.
    for (int i = 0; i < 4; ++i)
    {
        auto& button = engineButtons[(size_t) i];
        button.setButtonText (buttonTexts[i]);
        button.setClickingTogglesState (true);
        // The shared group id makes the four buttons exclusive. Clicking the lit one leaves it on,
        // so the user cannot switch all of them off.
        button.setRadioGroupId (7801);
        button.setColour (juce::TextButton::buttonColourId, Palette::background);
        button.setColour (juce::TextButton::buttonOnColourId, withAlpha (Palette::accent, 0.85f));
        button.setColour (juce::TextButton::textColourOffId, Palette::dimText);
        button.setTooltip (tooltips[i]);
        // The radio group switches the previous button off with a click notification of its
        // own; only the button that ends up on writes the engine.
        button.onClick = [this, i] {
            if (engineButtons[(size_t) i].getToggleState())
                writeParameterGesture (processor.apvts, "engine", (float) i);
        };
        addAndMakeVisible (button);
    }

    styleSectionLabel (pluckTitle, "LUTHIER - PLUCK", Palette::luthier, 11.0f);
    styleChoice (bodyWood, ravik::bodyWoodNames(), Palette::luthier,
                 "Body wood: each renders a different modal IR into the convolver.");
    attachments.attach (bodyWood, "pkWood");
    for (auto* c : std::initializer_list<juce::Component*> { &pluckTitle, &pickPosition, &pickHardness, &stringAge, &bodySize,
                                                             &bodyWood, &palmMute, &strum })
        addAndMakeVisible (c);

    styleSectionLabel (hammerTitle, "PIANO BENCH - HAMMER", Palette::orange, 11.0f);
    for (auto* c : std::initializer_list<juce::Component*> { &hammerTitle, &felt, &threeString, &stiffness, &soundboard, &sympathy })
        addAndMakeVisible (c);

    styleToggle (pedal, Palette::orange, "Sustain pedal: dampers stay off after note-off.");
    attachments.attach (pedal, "hmPedal");
    addAndMakeVisible (pedal);
    styleToggle (unaCorda, Palette::orange, "Soft pedal: wider, softer hammer contact.");
    attachments.attach (unaCorda, "hmUna");
    addAndMakeVisible (unaCorda);

    styleSectionLabel (captureLiteTitle, "CAPTURE-LITE - drop a note, get a wavetable", Palette::accent, 11.0f);
    // Added without being made visible: the caption seen on the page is the one paint passes to
    // drawPanel.
    addChildComponent (captureLiteTitle);
    addAndMakeVisible (dropZone);
}

InstrumentPage::~InstrumentPage()
{
    // The attachments member is declared before the choice and the pedals and would outlive them,
    // so their ties are released here while those controls still exist.
    attachments.clear();
}

// Changes the buttons without a notification, so no click handler runs and the engine is not
// written back to the parameter. A number outside 0 to 3 leaves all four unlit.
void InstrumentPage::setEngine (int engine)
{
    for (int i = 0; i < (int) engineButtons.size(); ++i)
        engineButtons[(size_t) i].setToggleState (i == engine, juce::dontSendNotification);
}

void InstrumentPage::resized()
{
    auto page = getLocalBounds();
    const int w = page.getWidth();

    place (&engineTitle, page.removeFromTop (16));
    auto engineRow = page.removeFromTop (40);
    // Whole-pixel division: up to 3 px can stay unused at the right end of the row.
    const int engineCell = w / 4;
    for (int i = 0; i < 4; ++i)
        engineButtons[(size_t) i].setBounds (
            juce::Rectangle<int> (engineRow.getX() + i * engineCell, engineRow.getY(), engineCell, engineRow.getHeight())
                .reduced (4, 3));

    // The two engine panels over CAPTURE-LITE, whose drop zone keeps about 40 px under its caption.
    page.removeFromTop (10);
    // The panels take 62 percent of the height left, but leave at least 81 px below them when
    // there is that much. With 500 px left they get 310; with 200 px the limit wins and they get
    // 119 instead of 124.
    auto panels = page.removeFromTop (juce::jmin (percentOf (page.getHeight(), 0.62f), juce::jmax (0, page.getHeight() - 81)));
    // The hammer panel takes what remains after the gap, so an odd pixel goes to it.
    pluckPanel = panels.removeFromLeft ((w - 10) / 2);
    panels.removeFromLeft (10);
    hammerPanel = panels;

    // Each panel: its choice or pedals at the right of the caption band, its dials in one row.
    {
        auto inner = captionedInner (pluckPanel, &pluckTitle);
        const int woodWidth = juce::jmin (inner.getWidth() / 3, 150);
        // Placed by the panel's top edge, not inner's, so it sits in the caption band and takes no
        // height from the dials.
        place (&bodyWood, { inner.getRight() - woodWidth, pluckPanel.getY() + 4, woodWidth, 24 });
        inner.removeFromTop (6);
        layoutRow (inner, { &pickPosition, &pickHardness, &stringAge, &bodySize, &palmMute, &strum }, 6);
    }

    {
        auto inner = captionedInner (hammerPanel, &hammerTitle);
        const int pedalWidth = juce::jmin (inner.getWidth() / 4, 120);
        // Placed from the right edge inwards: UNA CORDA outermost, then PEDAL 8 px to its left.
        place (&unaCorda, { inner.getRight() - pedalWidth, hammerPanel.getY() + 4, pedalWidth, 24 });
        place (&pedal, { inner.getRight() - 2 * pedalWidth - 8, hammerPanel.getY() + 4, pedalWidth, 24 });
        inner.removeFromTop (6);
        layoutRow (inner, { &felt, &threeString, &stiffness, &soundboard, &sympathy }, 6);
    }

    page.removeFromTop (10);
    captureLiteArea = page;
    captureLiteTitle.setBounds ({});
    // The bottom margin shrinks from 24 to 6 px as the area gets shorter. At the 71 px that the
    // panel limit leaves after the gap, it is 7, and 71 - 24 - 7 gives a 40 px drop zone.
    dropZone.setBounds (captureLiteArea.reduced (12, 0).withTrimmedTop (24).withTrimmedBottom (juce::jlimit (6, 24, captureLiteArea.getHeight() - 64)));
}

void InstrumentPage::paint (juce::Graphics& g)
{
    // These rectangles come from the last resized and are empty before the first one.
    drawPanel (g, pluckPanel, "LUTHIER - PLUCK (GUITAR)", Palette::luthier);
    drawPanel (g, hammerPanel, "PIANO BENCH - HAMMER", Palette::orange);
    drawPanel (g, captureLiteArea, "CAPTURE-LITE", Palette::accent);
}
