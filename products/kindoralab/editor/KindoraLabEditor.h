#pragma once

#include "KindoraLabProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The window of Kindora Lab. For now the framework's generic editor over every parameter, so
    both deliverables are usable before the product's own painted editor arrives. */
class KindoraLabEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit KindoraLabEditor (KindoraLabProcessor& processorToEdit);
    ~KindoraLabEditor() override;
};
