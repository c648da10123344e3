#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ombrix
{
/*  A Scala tuning file (".scl") as the tuning processor reads it: a description and
    the pitch values of the first twelve degrees in cents (the twelfth is the period).
*/
class Scala
{
public:
    /** Reads the text of a Scala file; fails, leaving this object as it was, when the
        note count is not 12 or fewer than twelve values follow. */
    juce::Result parse(juce::String const& text);

    /** The cents of one pitch line's first token: "x.y" cents, "a/b" or "a" a ratio. */
    static double centsOf(juce::String const& token);

    juce::String description;
    std::vector<double> cents;
};
} // namespace ombrix
