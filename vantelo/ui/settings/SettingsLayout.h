#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantelo::ui::settings_layout
{
/** The geometry every settings page shares: inset, group headers, control rows. */
inline constexpr int kInset = 7;
inline constexpr int kHeaderHeight = 20;
inline constexpr int kRowHeight = 26;

/** A row at (x, y) of a page pageHeight high, cut to the height that remains: rows below
    the bottom edge stack there with no height. */
inline juce::Rectangle<int> cutRow(int pageHeight, int x, int y, int width, int height)
{
    int const top = juce::jmax(0, juce::jmin(y, pageHeight));
    return { x, top, juce::jmax(0, width), juce::jmax(0, juce::jmin(height, pageHeight - top)) };
}
} // namespace vantelo::ui::settings_layout
