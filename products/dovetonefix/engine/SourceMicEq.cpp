#include "SourceMicEq.h"

#include "ControlValues.h"
#include "ndsp_Math.h"

#include <algorithm>
#include <cmath>

namespace dovetone
{

using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

namespace
{
// Linear gain of a dB value (0 at -100 dB or below), kept above 1e-15 because the peak and shelf
// formulas divide by its square root.
float shelfGain (float gainDb) noexcept
{
    return std::max (juce::Decibels::decibelsToGain (gainDb, -100.0f), 1.0e-15f);
}
} // namespace

const std::array<SourceMicEq::SourceRow, SourceMicEq::numSources> SourceMicEq::sourceTable { {
    //  HP Hz  box Hz  box dB  body  pres  air   harsh  room
    { 80.0f, 350.0f, 3.0f, 3.0f, 2.0f, 4.0f, 0.4f, 0.3f },     // iPhone Voice Memo
    { 90.0f, 500.0f, 5.0f, 1.0f, 4.0f, 6.0f, 0.3f, 0.35f },    // AirPods Mic
    { 75.0f, 400.0f, 2.0f, 2.0f, 1.0f, 3.0f, 0.5f, 0.3f },     // Cheap USB Mic
    { 100.0f, 450.0f, 5.0f, 2.0f, 3.0f, 4.0f, 0.35f, 0.45f },  // Laptop Mic
    { 120.0f, 250.0f, 3.0f, 0.0f, 3.0f, 3.0f, 0.3f, 0.5f },    // Car Recording
    { 70.0f, 400.0f, 2.0f, 1.0f, 4.0f, 6.0f, 0.25f, 0.2f },    // Closet Vocal
    { 90.0f, 350.0f, 3.0f, 1.0f, 3.0f, 3.0f, 0.3f, 0.65f },    // Echo Room
    { 110.0f, 300.0f, 4.0f, 0.0f, 3.0f, 4.0f, 0.35f, 0.7f },   // Bathroom Vocal
    { 95.0f, 450.0f, 3.0f, 2.0f, 2.0f, 5.0f, 0.45f, 0.3f },    // Discord Mic
    { 100.0f, 400.0f, 4.0f, 3.0f, 3.0f, 6.0f, 0.5f, 0.4f },    // Sent From Notes App
} };

const SourceMicEq::SourceRow& SourceMicEq::sourceRow (float modeValue) noexcept
{
    return sourceTable[static_cast<size_t> (choiceIndex (modeValue, numSources))];
}

void SourceMicEq::prepare (double newSampleRate, int maximumBlockSize, int channels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (channels, 1, 2);
    highestCornerHz = 0.45f * static_cast<float> (sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (std::max (1, maximumBlockSize)),
                                        static_cast<juce::uint32> (numChannels) };

    for (auto& set : filters)
    {
        // Give every shared coefficient object the biquad's size before the filters are
        // prepared: the filters size their state by it, and would otherwise reallocate on the
        // audio thread when the first real coefficients arrive.
        *set.state = std::array<float, 6> { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
        set.prepare (spec);
        set.reset();
    }

    cachedHighPassHz = -1.0f;
    cachedBoxGainDb = -1.0e9f;
    cachedBoxHz = -1.0f;
    cachedRoomGainDb = -1.0e9f;
    cachedBodyGainDb = -1.0e9f;
    cachedPresenceGainDb = -1.0e9f;
    cachedAirGainDb = -1.0e9f;
    coefficientUpdates = 0;
}

void SourceMicEq::reset() noexcept
{
    for (auto& set : filters)
        set.reset();
}

void SourceMicEq::setActive (Filter filter, bool shouldRun) noexcept
{
    if (shouldRun && ! active[filter])
        filters[filter].reset();
    active[filter] = shouldRun;
}

void SourceMicEq::setPeak (Filter filter, float hz, float q, float gainDb) noexcept
{
    *filters[filter].state = ArrayCoefficients::makePeakFilter (sampleRate, std::min (hz, highestCornerHz), q, shelfGain (gainDb));
    ++coefficientUpdates;
}

void SourceMicEq::update (const Controls& controls) noexcept
{
    const SourceRow& row = sourceRow (controls.mode);
    const float fix = percentToFraction (controls.fix);
    const float boxy = percentToFraction (controls.boxy);
    const float bodyAmount = percentToFraction (controls.body);
    const float air = percentToFraction (controls.air);
    const float room = percentToFraction (controls.room);

    // Gains this close to 0 dB leave the band unchanged; "fix" at its gate leaves no high-pass.
    constexpr float unityDb = 1.0e-4f;
    setActive (highPass, fix > 0.001f);
    const float cornerHz = 20.0f + (row[highPassHz] - 20.0f) * fix;
    if (! ndsp::approximatelyEqual (cornerHz, cachedHighPassHz))
    {
        const float hz = std::min (std::clamp (cornerHz, 20.0f, 300.0f), highestCornerHz);
        *filters[highPass].state = ArrayCoefficients::makeHighPass (sampleRate, hz, 0.707f);
        ++coefficientUpdates;
        cachedHighPassHz = cornerHz;
    }

    const float boxGainDb = -(fix * row[boxCutDepthDb] + 8.0f * boxy);
    setActive (boxCut, std::abs (boxGainDb) > unityDb);
    const float boxHz = row[boxCutHz];
    if (! ndsp::approximatelyEqual (boxGainDb, cachedBoxGainDb) || ! ndsp::approximatelyEqual (boxHz, cachedBoxHz))
    {
        setPeak (boxCut, boxHz, 1.2f, boxGainDb);
        cachedBoxGainDb = boxGainDb;
        cachedBoxHz = boxHz;
    }

    const float roomGainDb = -2.5f * room;
    setActive (roomCut, std::abs (roomGainDb) > unityDb);
    if (! ndsp::approximatelyEqual (roomGainDb, cachedRoomGainDb))
    {
        setPeak (roomCut, 260.0f, 1.0f, roomGainDb);
        cachedRoomGainDb = roomGainDb;
    }

    const float bodyGainDb = fix * row[bodyBoostDb] + 6.0f * bodyAmount;
    setActive (body, std::abs (bodyGainDb) > unityDb);
    if (! ndsp::approximatelyEqual (bodyGainDb, cachedBodyGainDb))
    {
        setPeak (body, 180.0f, 0.9f, bodyGainDb);
        cachedBodyGainDb = bodyGainDb;
    }

    const float presenceGainDb = fix * row[presenceBoostDb];
    setActive (presence, std::abs (presenceGainDb) > unityDb);
    if (! ndsp::approximatelyEqual (presenceGainDb, cachedPresenceGainDb))
    {
        setPeak (presence, 4200.0f, 0.8f, presenceGainDb);
        cachedPresenceGainDb = presenceGainDb;
    }

    const float airGainDb = fix * row[airBaseDb] + 8.0f * air;
    setActive (airShelf, std::abs (airGainDb) > unityDb);
    if (! ndsp::approximatelyEqual (airGainDb, cachedAirGainDb))
    {
        *filters[airShelf].state = ArrayCoefficients::makeHighShelf (sampleRate, std::min (11500.0f, highestCornerHz), 0.5f,
                                                                     shelfGain (airGainDb));
        ++coefficientUpdates;
        cachedAirGainDb = airGainDb;
    }
}

void SourceMicEq::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), numChannels);
    const int numSamples = buffer.getNumSamples();
    if (channels <= 0 || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    // A non-finite sample would stay in the recursive filter states for good.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            x[i] = ndsp::finiteOrZero (x[i]);
    }

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                        static_cast<size_t> (numSamples));
    juce::dsp::ProcessContextReplacing<float> context (block);

    for (Filter f : { highPass, roomCut, boxCut, body, presence, airShelf })
        if (active[f])
            filters[f].process (context);

    // Only input far beyond any signal can overflow the filters; start them afresh if it did.
    bool finite = true;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            finite = finite && std::isfinite (x[i]);
    }
    if (! finite)
    {
        reset();
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), numSamples);
    }
}

} // namespace dovetone
