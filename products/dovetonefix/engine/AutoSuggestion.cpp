#include "AutoSuggestion.h"

#include "ControlValues.h"

#include <algorithm>

namespace dovetone
{

AutoSuggestion suggestAuto (const std::array<float, InputAnalyser::numLevels>& levels,
                            const StageMeasurements& measured) noexcept
{
    AutoSuggestion s;

    const float wide = levels[InputAnalyser::wideBand];
    if (! (wide >= 0.0001f))   // silence, or a broken level
        return s;

    const auto share = [&] (int band) { return levels[static_cast<size_t> (band)] / wide; };

    // Strong lows ask for room reduction, a heavy low-mid for the box cut, a loud presence band
    // for de-harshing; a thin low-mid or a dull top ask for more body or air.
    s.room = 10.0f + 60.0f * clamp01 ((share (0) - 0.2f) / 0.7f);
    s.boxy = 5.0f + 75.0f * clamp01 ((share (2) - 0.3f) / 0.8f);
    s.harsh = 5.0f + 75.0f * clamp01 ((share (3) - 0.08f) / 0.37f);
    s.body = 20.0f + 50.0f * clamp01 ((0.55f - share (1)) / 0.4f);
    s.air = 20.0f + 55.0f * clamp01 ((0.18f - share (4)) / 0.16f);
    s.width = 25.0f;
    s.fix = std::clamp ((s.room + s.boxy + s.harsh) / 6.0f + 45.0f, 40.0f, 85.0f);

    s.nr = 65.0f * clamp01 ((measured.noiseFloorDb + 80.0f) / 38.0f);
    s.declick = 60.0f * clamp01 ((measured.clickRate - 0.2f) / 5.8f);
    s.declip = 70.0f * clamp01 ((measured.clipFraction - 0.0005f) / 0.0195f);
    s.hum = 70.0f * clamp01 ((measured.humLevel - 0.04f) / 0.26f);

    s.ok = true;
    return s;
}

} // namespace dovetone
