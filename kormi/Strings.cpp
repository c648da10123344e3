#include "kormi/Strings.h"

namespace kormi
{
juce::String toSignedString(int value)
{
    return value > 0 ? "+" + juce::String(value) : juce::String(value);
}
} // namespace kormi
