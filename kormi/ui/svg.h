#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace kormi::ui
{
/*  The toolkit's icon set: SVG documents compiled into the program, parsed all at once
    on the first request and kept until exit. Icons are named by number, 0 to 86:
    0 is the application logo in its own colours, 4 and 32 have grey and white parts,
    every other icon is plain black (or unfilled), so replacing black with a colour
    tints it. Slot 42 is empty; 62 and 65 hold the same picture; 86 is a folder.

    Callers make their own drawable from the element each time
    (juce::Drawable::createFromSVG) and tint that. After the first call the set is
    read-only, so any thread may read it.
*/
class SVG
{
public:
    static constexpr int COUNT = 87;
    static constexpr int FOLDER = 86;

    /** The parsed root element of icon index (0 to COUNT - 1; other numbers give null),
        or null for an empty slot. Owned by the set; never delete or change it. */
    static juce::XmlElement* get(int index);

    /** A new drawable of icon index with black replaced by colour; null for an empty
        slot or a number out of range. Message thread (drawables are view objects). */
    static std::unique_ptr<juce::Drawable> createTinted(int index, juce::Colour colour);

    ~SVG();

private:
    SVG();

    std::array<std::unique_ptr<juce::XmlElement>, COUNT> m_icons;

    JUCE_DECLARE_NON_COPYABLE(SVG)
};
} // namespace kormi::ui
