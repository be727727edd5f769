/*
 * Binds and looks up parameter fields through the one forEachField() walk, so binding, place
 * numbers and ids share a single order.
 */
#include "EngineParams.h"

namespace ravik
{

static_assert (sizeof (EngineParams) == EngineParams::numFields * sizeof (EngineParams::Field),
               "EngineParams holds exactly one pointer per bound parameter");

void EngineParams::bind (const Lookup& rawValueOf)
{
    forEachField (*this, [&rawValueOf] (const juce::String& id, Field& f) { f = rawValueOf (id); });
}

EngineParams::Field EngineParams::field (int index) const noexcept
{
    Field found = nullptr;
    int place = 0;
    forEachField (*this, [&] (const juce::String&, const Field& f)
    {
        // The walk cannot stop early; an index outside it matches nothing and leaves null.
        if (place++ == index)
            found = f;
    });
    return found;
}

juce::String EngineParams::fieldId (int index)
{
    juce::String found;
    int place = 0;
    // Only the ids are needed, so an instance with null fields will do.
    const EngineParams unbound;
    forEachField (unbound, [&] (const juce::String& id, const Field&)
    {
        if (place++ == index)
            found = id;
    });
    return found;
}

} // namespace ravik
