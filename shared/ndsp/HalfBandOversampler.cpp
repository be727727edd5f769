#include "HalfBandOversampler.h"

#include <algorithm>
#include <cmath>

namespace ndsp
{

void HalfBandOversampler::prepare (int numChannels, int factorExponent, int maxBlockSize)
{
    channels = std::clamp (numChannels, 1, 2);
    stageCount = std::clamp (factorExponent, 1, maxFactorExponent);
    maxBlock = std::max (1, maxBlockSize);

    filterDelay = 0.0;
    for (int s = 0; s < stageCount; ++s)
    {
        // Transition widths are normalised to the stage's higher rate; the first stage's band is
        // half as wide as the later ones'. Interpolation gets more attenuation than decimation,
        // whose images fall where the stage in between has already filtered.
        const double widthScale = s == 0 ? 0.5 : 1.0;
        const auto upDesign = HalfBandStage::design (0.10 * widthScale, -90.0 + 10.0 * s);
        const auto downDesign = HalfBandStage::design (0.12 * widthScale, -75.0 + 10.0 * s);
        stages[(size_t) s].prepare (upDesign, downDesign);

        const double stageRate = static_cast<double> (2 << s);   // higher rate / base rate
        filterDelay += (stages[(size_t) s].getUpDelay() + stages[(size_t) s].getDownDelay()) / stageRate;

        levels[s].setSize (2, maxBlock * (2 << s), false, true, false);
        for (int ch = 0; ch < 2; ++ch)
            levelPointers[s][ch] = levels[s].getWritePointer (ch);
    }

    // Top up to whole samples with a first-order allpass of delay d at low frequencies, kept in
    // 0.618..1.618 where such an allpass is accurate and its pole well inside the unit circle.
    double topUp = std::ceil (filterDelay) - filterDelay;
    if (topUp < 1.0e-9)
        topUp = 0.0;
    else if (topUp < 0.618)
        topUp += 1.0;
    topUpActive = topUp > 0.0;
    topUpCoefficient = static_cast<float> ((1.0 - topUp) / (1.0 + topUp));
    latency = static_cast<int> (std::lround (filterDelay + topUp));
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    topUpState[0] = topUpState[1] = 0.0f;
}

juce::AudioBuffer<float> HalfBandOversampler::processUp (const float* const* input, int numInputChannels, int n) noexcept
{
    const int used = std::min (numInputChannels, channels);
    n = std::clamp (n, 0, maxBlock);
    if (used <= 0 || maxBlock <= 0)
        return {};

    const float* left = input[0];
    const float* right = used > 1 ? input[1] : nullptr;
    int count = n;
    for (int s = 0; s < stageCount; ++s)
    {
        float* outLeft = levelPointers[s][0];
        float* outRight = right != nullptr ? levelPointers[s][1] : nullptr;
        stages[(size_t) s].up (left, right, outLeft, outRight, count);
        left = outLeft;
        right = outRight;
        count *= 2;
    }
    return juce::AudioBuffer<float> (levelPointers[stageCount - 1], used, count);
}

void HalfBandOversampler::processDown (float* const* output, int numOutputChannels, int n) noexcept
{
    const int used = std::min (numOutputChannels, channels);
    n = std::clamp (n, 0, maxBlock);
    if (used <= 0 || maxBlock <= 0)
        return;

    for (int s = stageCount - 1; s >= 0; --s)
    {
        const int lowCount = n << s;
        const float* inLeft = levelPointers[s][0];
        const float* inRight = used > 1 ? levelPointers[s][1] : nullptr;
        float* outLeft = s > 0 ? levelPointers[s - 1][0] : output[0];
        float* outRight = used > 1 ? (s > 0 ? levelPointers[s - 1][1] : output[1]) : nullptr;
        stages[(size_t) s].down (inLeft, inRight, outLeft, outRight, lowCount);
    }

    if (! topUpActive)
        return;

    const float a = topUpCoefficient;
    if (used == 2)
    {
        // Both channels' allpasses in two lanes of one register, each with the one-channel
        // arithmetic, so the serial chain is walked once for the pair.
        const __m128 va = _mm_set1_ps (a);
        __m128 state = _mm_setr_ps (topUpState[0], topUpState[1], 0.0f, 0.0f);
        float* left = output[0];
        float* right = output[1];
        for (int i = 0; i < n; ++i)
        {
            const __m128 x = _mm_setr_ps (left[i], right[i], 0.0f, 0.0f);
            const __m128 y = _mm_add_ps (_mm_mul_ps (va, x), state);
            state = _mm_sub_ps (x, _mm_mul_ps (va, y));
            left[i] = _mm_cvtss_f32 (y);
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        alignas (16) float states[4];
        _mm_store_ps (states, state);
        topUpState[0] = states[0];
        topUpState[1] = states[1];
        return;
    }

    for (int ch = 0; ch < used; ++ch)
    {
        float* data = output[ch];
        float state = topUpState[ch];
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            const float y = a * x + state;
            state = x - a * y;
            data[i] = y;
        }
        topUpState[ch] = state;
    }
}

} // namespace ndsp
