#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/** The decimal text of value with "+" before a positive value: "+3", "0", "-3". */
juce::String toSignedString(int value);
} // namespace kormi
