/*
 * Builds the A/B and MATCH toggles in the constructor, and an HQ toggle and a monitor selector on
 * request, and ties each to a parameter through an attachment that carries changes both ways. The
 * two add methods set a flag that setCompact() and resized() consult before touching the optional
 * widget. They do not lay the strip out, so a new widget gets its bounds at the next resized().
 */
#include "AbControls.h"

#include "NeonLookAndFeel.h"

namespace nui
{

namespace
{
// A control whose id the tree lacks stays a plain control: no attachment (the framework's would
// attach nothing and complain in debug builds).
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> makeAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& id, Control& control)
{
    if (state.getParameter (id) == nullptr)
        return nullptr;

    return std::make_unique<Attachment> (state, id, control);
}
} // namespace

void styleToggleButton (juce::TextButton& button, juce::Colour accent)
{
    // The attachment reads the toggle state after a click, so the button has to flip that state
    // itself; without this a click would change nothing.
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, palette::dark);
    button.setColour (juce::TextButton::buttonOnColourId, accent.withAlpha ((juce::uint8) 235));
    button.setColour (juce::TextButton::textColourOffId, palette::muted);
    button.setColour (juce::TextButton::textColourOnId, palette::ink);
}

AbControls::AbControls (juce::AudioProcessorValueTreeState& state, const juce::String& bypassId,
                        const juce::String& matchId, juce::Colour accentColour)
    : readout (accentColour), accent (accentColour)
{
    styleButton (abButton);
    styleButton (matchButton);
    abButton.setTooltip ("Bypass for a loudness-matched A/B against your processed sound.");
    matchButton.setTooltip ("Match output loudness to input so you judge tone, not level.");
    addAndMakeVisible (abButton);
    addAndMakeVisible (matchButton);

    // An attachment copies the parameter's present value into its button as it is made, so the
    // toggles show the right state from the start. With an unknown id the pointer stays null and
    // the button still toggles, tied to nothing.
    abAttachment = makeAttachment<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, bypassId, abButton);
    matchAttachment = makeAttachment<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, matchId, matchButton);

    addAndMakeVisible (readout);
}

AbControls::~AbControls()
{
    // Attachments listen to their widgets, so they go before them.
    monitorAttachment.reset();
    hqAttachment.reset();
    matchAttachment.reset();
    abAttachment.reset();
}

void AbControls::styleButton (juce::TextButton& button) const
{
    styleToggleButton (button, accent);
}

void AbControls::addMonitorSelector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                     const juce::StringArray& choices)
{
    hasMonitor = true;
    // On a repeated call the old attachment has to let go of the old combo box before the next
    // line deletes it.
    monitorAttachment.reset();
    monitorCombo = std::make_unique<juce::ComboBox>();

    for (int i = 0; i < choices.size(); ++i)
    {
        const auto text = choices[i] == "OFF" ? juce::String ("MON OFF") : choices[i];

        // JUCE keeps item id 0 for "nothing selected", hence index plus one: the first choice gets
        // id 1. Empty texts are left out because addItem() does not accept them.
        if (text.isNotEmpty())
            monitorCombo->addItem (text, i + 1);
    }

    monitorCombo->setColour (juce::ComboBox::textColourId, accent.brighter (0.1f));
    monitorCombo->setTooltip ("Audition translation on phone/laptop/club. Turn OFF before bouncing - it changes "
                              "only what you hear, not the printed meters.");
    addAndMakeVisible (*monitorCombo);
    // Made after the items are in, because the attachment selects the item for the parameter's
    // current value straight away and needs the list to find it.
    monitorAttachment = makeAttachment<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, *monitorCombo);
}

void AbControls::addHqToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    showHq = true;
    styleButton (hqButton);
    hqButton.setTooltip ("HQ = oversampled (cleaner, more CPU). Off = Eco (lighter CPU).");
    addAndMakeVisible (hqButton);
    hqAttachment = makeAttachment<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterId, hqButton);
}

void AbControls::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    abButton.setVisible (true);
    matchButton.setVisible (! compact);

    if (showHq)
        hqButton.setVisible (! compact);

    if (hasMonitor && monitorCombo != nullptr)
        monitorCombo->setVisible (! compact);

    readout.setVisible (! compact);
    // Showing or hiding a child does not trigger a layout, so the strip is laid out again here to
    // close or reopen the gaps.
    resized();
}

void AbControls::resized()
{
    const int height = getHeight();
    // Centres a 26 px row: a height of 44 gives rowY 9 and rowHeight 26. Below 26 px rowY stops at
    // 0 and the row takes the whole height.
    const int rowY = juce::jmax (0, (height - 26) / 2);
    const int rowHeight = juce::jmax (0, height - 2 * rowY);

    int x = 0;
    int remaining = getWidth();

    // Hands out widths from left to right. Width and gap are both cut to what remains, so
    // remaining never drops below zero and widgets that no longer fit get zero width.
    auto take = [&] (juce::Component& component, int wanted, int gap)
    {
        const int width = juce::jmin (wanted, remaining);
        component.setBounds (x, rowY, remaining < 1 ? 0 : width, rowHeight);
        x += width;
        remaining -= width;

        const int spacing = juce::jmin (gap, remaining);
        x += spacing;
        remaining -= spacing;
    };

    if (abButton.isVisible())
        take (abButton, 46, 6);

    if (matchButton.isVisible())
        take (matchButton, 66, 10);

    if (showHq && ! compact)
        take (hqButton, 40, 10);

    if (hasMonitor && ! compact && monitorCombo != nullptr)
        take (*monitorCombo, 96, 10);

    // The readout takes the full height, not the 26 px row. At 430 px with all four controls shown
    // they and their gaps use 284 px, leaving it 146.
    if (! compact)
        readout.setBounds (x, 0, remaining, height);
}

} // namespace nui
