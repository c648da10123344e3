#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace testing_support
{
/** Relative luminance of an opaque colour, as the WCAG 2 contrast formula defines it. */
inline double luminance(juce::Colour c)
{
    auto const channel = [](juce::uint8 v) {
        double const s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

/** The WCAG contrast ratio of two opaque colours, 1 to 21. */
inline double contrast(juce::Colour a, juce::Colour b)
{
    double const la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace testing_support
