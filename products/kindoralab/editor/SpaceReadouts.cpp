/*
 * Turns the DECAY and SIZE percentages into seconds and metres and back again. The two directions
 * share meanLineSeconds and sizeFactor, but the inverses spell out 0.3, 0.7, 0.5 and 0.42
 * themselves, so a change to a forward formula has to be made in its inverse as well.
 */
#include "SpaceReadouts.h"

#include "SpaceUnit.h"
#include "TypedNumber.h"
#include "ValueText.h"

#include <cmath>
#include <numeric>

namespace kindora_space
{

namespace
{
constexpr double speedOfSound = 343.0; // m/s

double meanLineSeconds()
{
    const auto& lines = ndsp::SpaceUnit::lineSeconds;
    return std::accumulate (lines.begin(), lines.end(), 0.0) / (double) lines.size();
}

double sizeFactor (double sizePercent)
{
    return 0.3 + 0.7 * juce::jlimit (0.0, 1.0, sizePercent / 100.0);
}

double feedbackFor (double decayPercent)
{
    // The result lies between 0.5 and 0.92, so its logarithm is negative and not zero, and
    // tailSeconds can divide by it.
    return 0.5 + 0.42 * juce::jlimit (0.0, 1.0, decayPercent / 100.0);
}
} // namespace

double tailSeconds (double decayPercent, double sizePercent)
{
    return 3.0 * meanLineSeconds() * sizeFactor (sizePercent) / -std::log10 (feedbackFor (decayPercent));
}

double decayForTail (double seconds, double sizePercent)
{
    // Written as a negated test so that NaN is turned away together with zero and negative times.
    if (! (seconds > 0.0))
        return 0.0;
    const double feedback = std::pow (10.0, -3.0 * meanLineSeconds() * sizeFactor (sizePercent) / seconds);
    return juce::jlimit (0.0, 100.0, 100.0 * (feedback - 0.5) / 0.42);
}

double roomMetres (double sizePercent)
{
    return speedOfSound * meanLineSeconds() * sizeFactor (sizePercent);
}

double sizeForRoom (double metres)
{
    const double factor = metres / (speedOfSound * meanLineSeconds());
    return juce::jlimit (0.0, 100.0, 100.0 * (factor - 0.3) / 0.7);
}

juce::String secondsText (double seconds)
{
    return nui::valuetext::compact (seconds, "s", 2);
}

juce::String metresText (double metres)
{
    return nui::valuetext::compact (metres, "m", 1);
}

std::optional<double> readNumber (const juce::String& text)
{
    return nui::readTypedNumber (text, "0123456789.,-+eE", true);
}

} // namespace kindora_space
