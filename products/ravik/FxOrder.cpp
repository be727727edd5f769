/*
 * Converts between a packed order, four bits per position with the first position lowest, and its
 * comma-separated text. Parsing ends in a permutation of 0 to 7 whatever the input; formatting
 * does not check, so it prints any nibble from 0 to 15.
 */
#include "FxOrder.h"

namespace ravik
{

namespace
{
    constexpr int numEffects = 8;

    bool isCSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    /** atoi's reading of a token, saturated instead of overflowing. */
    int64_t readLikeAtoi (const juce::String& token)
    {
        auto p = token.getCharPointer();

        while (isCSpace (*p))
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        int64_t value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // The cap leaves room for the next multiplication and stays far above 7, so a huge
            // number is rejected instead of wrapping into an id.
            value = juce::jmin<int64_t> (value * 10 + (int64_t) (p.getAndAdvance() - '0'), (int64_t) 1 << 40);
        }

        return negative ? -value : value;
    }
}

juce::String fxOrderToString (uint32_t order)
{
    juce::String text;

    for (int position = 0; position < numEffects; ++position)
    {
        if (position > 0)
            text << ",";
        text << (int) ((order >> (4 * position)) & 15u);
    }

    return text;
}

uint32_t parseFxOrder (const juce::String& text)
{
    int ids[numEffects] {};
    int kept = 0;
    bool used[numEffects] {};

    const auto keep = [&] (int64_t id)
    {
        // The range test must precede used[id].
        if (id >= 0 && id < numEffects && ! used[id] && kept < numEffects)
        {
            used[id] = true;
            ids[kept++] = (int) id;
        }
    };

    // Split at every comma by hand: an empty text has no tokens and ",," has an empty one.
    if (text.isNotEmpty())
    {
        int start = 0;
        for (;;)
        {
            const int comma = text.indexOfChar (start, ',');
            // An empty token reads as 0: "3,,1" starts 3,0,1.
            keep (readLikeAtoi (text.substring (start, comma < 0 ? text.length() : comma)));

            if (comma < 0)
                break;
            start = comma + 1;
        }
    }

    for (int id = 0; id < numEffects; ++id)
        if (! used[id])
            ids[kept++] = id;

    // 3,1,0,2,4,5,6,7 packs to 0x76542013.
    uint32_t order = 0;
    for (int position = 0; position < numEffects; ++position)
        order |= (uint32_t) ids[position] << (4 * position);

    return order;
}

} // namespace ravik
