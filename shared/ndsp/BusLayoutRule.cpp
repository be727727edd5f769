/*
 * Compares the main output with mono and stereo and then requires an identical input, which
 * settles both buses at once.
 */
#include "BusLayoutRule.h"

namespace ndsp
{

bool isBusesLayoutSupported (const juce::AudioChannelSet& mainInput, const juce::AudioChannelSet& mainOutput)
{
    const bool outputIsMonoOrStereo = mainOutput == juce::AudioChannelSet::mono()
                                   || mainOutput == juce::AudioChannelSet::stereo();
    return outputIsMonoOrStereo && mainInput == mainOutput;
}

} // namespace ndsp
