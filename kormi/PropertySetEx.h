#pragma once

#include "kormi/Strings.h"

#include <juce_core/juce_core.h>

namespace kormi
{
/** A property set that can be told to save itself; the settings store implements save(). */
class PropertySetEx : public juce::PropertySet
{
public:
    using juce::PropertySet::PropertySet;

    virtual bool save() = 0;
};

/*  The number readers of stored text (the settings file) that juce::PropertySet's own
    stand for. They read as JUCE does, the fallback set included, but a number past int's
    range is not wrapped round (JUCE reads with atoi, undefined there).
*/
namespace stored_numbers
{
/** The set that holds the key, this one first and then its fallbacks; null when none does. */
inline juce::PropertySet const* holderOf(juce::PropertySet const& set, juce::StringRef key)
{
    for (auto const* s = &set; s != nullptr; s = s->getFallbackPropertySet())
        if (s->containsKey(key))
            return s;
    return nullptr;
}
} // namespace stored_numbers

/** getIntValue: kormi::toInt of the stored text; fallback when no set holds the key, or
    the number does not fit an int. */
inline int intProperty(juce::PropertySet const& set, juce::StringRef key, int fallback)
{
    auto const* holder = stored_numbers::holderOf(set, key);
    return holder != nullptr ? toInt(holder->getValue(key), fallback) : fallback;
}

/** getBoolValue: whether the stored text leads with a non-zero integer (any size: one past
    int's range is still not zero); fallback when no set holds the key. */
inline bool boolProperty(juce::PropertySet const& set, juce::StringRef key, bool fallback)
{
    auto const* holder = stored_numbers::holderOf(set, key);
    return holder != nullptr ? toInt(holder->getValue(key), 1) != 0 : fallback;
}
} // namespace kormi
