#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MeterReadout.h"

#include <memory>

namespace nui
{

/** The toggle look of the header strip: clicking toggles, dark off face, accent when on. */
void styleToggleButton (juce::TextButton& button, juce::Colour accent);

/** The header strip of every editor: an A/B toggle on the bypass parameter, a MATCH toggle on the
    loudness-match parameter, optionally an HQ toggle and a monitor selector, and the meter readout
    filling the rest. Compact (the Simple view) leaves only the A/B toggle. Message thread only.
    The widgets are public so editors can set up HQ, compact mode and the readout's sources. */
class AbControls : public juce::Component
{
public:
    AbControls (juce::AudioProcessorValueTreeState& state, const juce::String& bypassId,
                const juce::String& matchId, juce::Colour accent);
    ~AbControls() override;

    void styleButton (juce::TextButton& button) const;

    /** Adds the monitor selector; a choice "OFF" reads "MON OFF", item ids start at 1. */
    void addMonitorSelector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                             const juce::StringArray& choices);
    /** Sets up the HQ toggle on the oversampling parameter. */
    void addHqToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId = "hq");
    /** Simple view: only the A/B toggle stays visible. */
    void setCompact (bool shouldBeCompact);

    void resized() override;

    juce::Colour getAccent() const noexcept { return accent; }

    juce::TextButton abButton { "A/B" };
    juce::TextButton matchButton { "MATCH" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> abAttachment, matchAttachment;
    std::unique_ptr<juce::ComboBox> monitorCombo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> monitorAttachment;
    bool hasMonitor = false;
    juce::TextButton hqButton { "HQ" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> hqAttachment;
    bool showHq = false;
    MeterReadout readout;
    bool compact = false;

private:
    const juce::Colour accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbControls)
};

} // namespace nui
