/*
 * Paints components into images, writes those as PNG files, and measures them by testing pixels.
 * The snapshot functions return the image they saved, which callers can pass to boundsWhere or
 * countWhere with a test such as isInk. Both of these clip the area to the image first, so an area
 * reaching outside it is allowed.
 */
#include "support/Snapshot.h"

#include "support/BuildPaths.h"

#include <algorithm>
#include <cstdlib>

namespace testing_support
{
juce::File saveSnapshot(juce::Image const& image, juce::String const& relativeName)
{
    auto const file =
        juce::File(testing_support::build::buildFolder()).getChildFile("test-output").getChildFile(relativeName);
    file.getParentDirectory().createDirectory();
    // Written beside the target and then moved over it, so the final name never shows a
    // half-written PNG.
    auto const temporary = file.getSiblingFile(file.getFileName() + ".part");
    {
        // This scope closes the stream, flushing its buffer, before the move.
        juce::FileOutputStream out(temporary);
        if (out.openedOk())
        {
            // JUCE opens an existing file for appending, so a leftover temporary must be rewound
            // and cut first.
            out.setPosition(0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
    }
    temporary.moveFileTo(file);
    return file;
}

juce::Image snapshotOf(juce::Component& component, juce::String const& relativeName)
{
    auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    saveSnapshot(image, relativeName);
    return image;
}

juce::Image snapshotOn(juce::Component& component, juce::Colour background, juce::String const& relativeName)
{
    // At least 1 by 1, so a component without size still gives a valid image to paint on.
    juce::Image image(juce::Image::ARGB, std::max(1, component.getWidth()), std::max(1, component.getHeight()), true);
    {
        juce::Graphics g(image);
        g.fillAll(background);
        component.paintEntireComponent(g, true);
    }
    saveSnapshot(image, relativeName);
    return image;
}

bool isInk(juce::Colour pixel, juce::Colour background, int tolerance)
{
    // Strictly greater: with tolerance 48, a channel differing by 48 is still background and one
    // differing by 49 is ink.
    return std::abs(pixel.getRed() - background.getRed()) > tolerance
           || std::abs(pixel.getGreen() - background.getGreen()) > tolerance
           || std::abs(pixel.getBlue() - background.getBlue()) > tolerance;
}

juce::Rectangle<int> boundsWhere(juce::Image const& image, juce::Rectangle<int> area,
                                 std::function<bool(juce::Colour)> const& test)
{
    area = area.getIntersection(image.getBounds());
    // Starts inside out, so the first hit sets all four edges and no hit leaves right below left.
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test(image.getPixelAt(x, y)))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left)
        return {};
    // The edges are inclusive: hits at x 3 and x 5 give left 3 and width 3.
    return { left, top, right - left + 1, bottom - top + 1 };
}

int countWhere(juce::Image const& image, juce::Rectangle<int> area, std::function<bool(juce::Colour)> const& test)
{
    area = area.getIntersection(image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test(image.getPixelAt(x, y)))
                ++count;
    return count;
}
} // namespace testing_support
