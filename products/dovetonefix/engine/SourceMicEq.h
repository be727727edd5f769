#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace dovetone
{

/** The equaliser that follows the chosen recording source: a high-pass, a box cut, a room cut, a
    body boost, a presence boost and an air shelf. Each source row holds the corrections at full
    "fix" and three bases the engine hands to other stages (air exciter, de-harsh/de-ess, room
    reducer); "fix" scales the row, "room", "boxy", "body" and "air" add their own share.

    Needs: prepare (rate, block size, channels) off the audio thread; then per processed block
    update with the current controls (only filters whose value changed are recomputed, in
    place, without allocating) and process. reset clears the filter states and keeps the
    coefficients. Every corner is held below 0.45 x the rate, so low device rates stay stable. */
class SourceMicEq
{
public:
    static constexpr int numSources = 10;
    static constexpr int numColumns = 8;

    enum Column
    {
        highPassHz = 0,      // high-pass frequency at full fix
        boxCutHz = 1,
        boxCutDepthDb = 2,   // at full fix
        bodyBoostDb = 3,     // at full fix
        presenceBoostDb = 4, // at full fix
        airBaseDb = 5,       // air shelf at full fix; the air exciter's base
        harshnessBase = 6,   // 0..1, de-harsh and de-ess
        roomBase = 7         // 0..1, room reducer
    };

    using SourceRow = std::array<float, numColumns>;

    /** One row per "mode" choice, in choice order. */
    static const std::array<SourceRow, numSources> sourceTable;

    /** The row of a "mode" value: its integer part, limited to 0..9. */
    static const SourceRow& sourceRow (float modeValue) noexcept;

    /** The controls the equaliser reads, in parameter units: mode as its choice value, the
        amounts in percent (clamped to 0..100 here). */
    struct Controls
    {
        float mode = 0.0f;
        float fix = 0.0f;
        float boxy = 0.0f;
        float body = 0.0f;
        float air = 0.0f;
        float room = 0.0f;
    };

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Clears the filter states; coefficients and caches stay. */
    void reset() noexcept;

    /** Recomputes the coefficients whose inputs changed since the last call (all of them after
        prepare). Audio thread safe: writes into the existing coefficient objects. */
    void update (const Controls& controls) noexcept;

    /** Runs high-pass, room cut, box cut, body, presence and air shelf in that order, in place on
        min (buffer channels, prepared channels) channels. A filter that would not change the
        signal (a band at 0 dB, the high-pass while "fix" is at zero) is skipped, so the
        equaliser with nothing to do passes its input exactly; a filter that starts again
        starts from a cleared state. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** How many coefficient sets update has written since prepare (for the change checks). */
    int getCoefficientUpdates() const noexcept { return coefficientUpdates; }

private:
    using FilterSet = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    enum Filter
    {
        highPass = 0,
        boxCut,
        roomCut,
        body,
        presence,
        airShelf,
        numFilters
    };

    void setPeak (Filter filter, float hz, float q, float gainDb) noexcept;
    void setActive (Filter filter, bool shouldRun) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    float highestCornerHz = 19845.0f;
    std::array<FilterSet, numFilters> filters;
    std::array<bool, numFilters> active {};

    float cachedHighPassHz = -1.0f;
    float cachedBoxGainDb = -1.0e9f;
    float cachedBoxHz = -1.0f;
    float cachedRoomGainDb = -1.0e9f;
    float cachedBodyGainDb = -1.0e9f;
    float cachedPresenceGainDb = -1.0e9f;
    float cachedAirGainDb = -1.0e9f;
    int coefficientUpdates = 0;
};

} // namespace dovetone
