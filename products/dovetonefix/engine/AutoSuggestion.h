#pragma once

#include "InputAnalyser.h"

#include <array>

namespace dovetone
{

/** What the AUTO button proposes, in the units of the parameters of the same ids (0..100). */
struct AutoSuggestion
{
    bool ok = false;   // false: there was no signal to judge, nothing else is set
    float fix = 0.0f;
    float room = 0.0f;
    float boxy = 0.0f;
    float harsh = 0.0f;
    float body = 0.0f;
    float air = 0.0f;
    float width = 0.0f;
    float nr = 0.0f;
    float declick = 0.0f;
    float declip = 0.0f;
    float hum = 0.0f;
};

/** The published measurements of the repair stages that AUTO reads. */
struct StageMeasurements
{
    float noiseFloorDb = -100.0f;   // SpectralDenoiser::getNoiseFloorDb
    float clickRate = 0.0f;         // ClickClipRepair::getClickRate, clicks per second
    float clipFraction = 0.0f;      // ClickClipRepair::getClipFraction, 0..1
    float humLevel = 0.0f;          // HumRemover::getHumLevel, 0..1
};

/** The AUTO mapping: the input analyser's six levels (bands 0..4, then the wide band) and the
    stages' measurements to one value per repair parameter. Pure, so the message thread can call
    it on values it loaded from the audio thread's atomics. Every value lands inside its range
    whatever the inputs; a wide-band level below 0.0001 gives ok = false. */
AutoSuggestion suggestAuto (const std::array<float, InputAnalyser::numLevels>& levels,
                            const StageMeasurements& measured) noexcept;

} // namespace dovetone
