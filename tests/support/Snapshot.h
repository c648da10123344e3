#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace testing_support
{
/*  Snapshots of views for tests that check simple properties (ink in a cell, a colour at
    a computed point, bounds), never pixels one by one. Each snapshot is also written as
    PNG below <build>/test-output/ under the given relative name, for a person to look at.
*/

/** Writes image as PNG to test-output/relativeName (folders made); returns the file. */
juce::File saveSnapshot(juce::Image const& image, juce::String const& relativeName);

/** Paints component (unscaled) into an image and saves it as above. */
juce::Image snapshotOf(juce::Component& component, juce::String const& relativeName);

/** The same over an opaque background, as a component without a background of its own
    (a toolbar, a header, a strip) shows on the window behind it. */
juce::Image snapshotOn(juce::Component& component, juce::Colour background, juce::String const& relativeName);

/** True when pixel counts as ink against background: some channel differs by more than
    tolerance. */
bool isInk(juce::Colour pixel, juce::Colour background, int tolerance = 48);

/** Smallest rectangle of area holding every pixel for which test holds; empty if none. */
juce::Rectangle<int> boundsWhere(juce::Image const& image, juce::Rectangle<int> area,
                                 std::function<bool(juce::Colour)> const& test);

/** Number of pixels of area for which test holds. */
int countWhere(juce::Image const& image, juce::Rectangle<int> area, std::function<bool(juce::Colour)> const& test);
} // namespace testing_support
