#pragma once

#include "PageWidgets.h"
#include "RavikProcessor.h"

#include "AdsrCurve.h"
#include "LfoScope.h"
#include "NeonKnob.h"

#include <array>
#include <memory>

/** The MOD page: envelopes 3 and 4 with their curves and the two macros in one strip, the four
    LFOs with their scopes, and the twelve routes of the modulation matrix under the headings
    SOURCE, DESTINATION and AMOUNT. LFO rates and route amounts are bars: their rows are too low
    for dials. */
class ModPage : public juce::Component
{
public:
    explicit ModPage (RavikProcessor& processorToEdit);
    ~ModPage() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** One envelope's caption, stage knobs and curve. */
    struct Envelope
    {
        Envelope (RavikProcessor& processor, int number);
        juce::Label title;
        std::array<std::unique_ptr<nui::NeonKnob>, 4> stages;
        AdsrCurve curve;
    };

    /** One LFO row: caption, scope, rate, sync and shape. */
    struct Lfo
    {
        Lfo (RavikProcessor& processor, ravik_editor::PageAttachments& attachments, int number);
        juce::Label title;
        LfoScope scope;
        ravik_editor::ParameterBar rate;
        juce::ComboBox sync, shape;
    };

    /** One matrix route: source, destination and amount. */
    struct Route
    {
        Route (RavikProcessor& processor, ravik_editor::PageAttachments& attachments, int number);
        juce::ComboBox source, destination;
        ravik_editor::ParameterBar amount;
    };

    Envelope& getEnvelope (int number) noexcept { return number == 3 ? envelope3 : envelope4; }
    Lfo& getLfo (int number) noexcept { return *lfos[(size_t) juce::jlimit (1, 4, number) - 1]; }
    Route& getRoute (int number) noexcept { return *routes[(size_t) juce::jlimit (1, 12, number) - 1]; }
    nui::NeonKnob& getMacro (int n) noexcept { return n == 1 ? macro1 : macro2; }

    juce::Rectangle<int> getEnvelopeStrip() const noexcept { return envelopeStrip; }
    juce::Rectangle<int> getLfoPanel() const noexcept { return lfoPanel; }
    juce::Rectangle<int> getMatrixPanel() const noexcept { return matrixPanel; }

private:
    RavikProcessor& processor;
    ravik_editor::PageAttachments attachments { processor.apvts };

    Envelope envelope3, envelope4;
    std::array<std::unique_ptr<Lfo>, 4> lfos;
    juce::Label macrosTitle;
    nui::NeonKnob macro1, macro2;
    juce::Label matrixTitle;
    std::array<std::unique_ptr<Route>, 12> routes;

    juce::Rectangle<int> envelopeStrip, lfoPanel, matrixPanel;
    // Where the column headings are painted: the LFO columns and the two halves of the matrix.
    juce::Rectangle<int> rateHeading, syncHeading, shapeHeading;
    std::array<juce::Rectangle<int>, 2> sourceHeading, destinationHeading, amountHeading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModPage)
};
