#pragma once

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
} // namespace kormi
