#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HalvioTuneLiteProcessor;

/** The product's window until its own editor exists: the framework's generic parameter editor. */
class HalvioTuneLiteEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit HalvioTuneLiteEditor (HalvioTuneLiteProcessor& processor);
    ~HalvioTuneLiteEditor() override;
};
