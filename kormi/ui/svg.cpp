#include "kormi/ui/svg.h"

#include "kormi/EmbeddedFile.h"
#include "kormi/XmlHelpers.h"

namespace kormi::ui
{
namespace embedded_icons
{
extern kormi::EmbeddedFile const files[];
extern std::size_t const fileCount;
} // namespace embedded_icons

namespace
{
// Icon numbers whose slot is filled from another icon's file.
constexpr int EMPTY_SLOT = 42;
constexpr int SAME_AS_62 = 65;
constexpr int BANK_ICON = 62;

/** The embedded file NN.svg for icon number, or null. */
kormi::EmbeddedFile const* findIconFile(int number)
{
    auto const name = juce::String(number).paddedLeft('0', 2) + ".svg";
    for (std::size_t i = 0; i < embedded_icons::fileCount; ++i)
        if (name == embedded_icons::files[i].name)
            return &embedded_icons::files[i];
    return nullptr;
}

std::unique_ptr<juce::XmlElement> parseIcon(kormi::EmbeddedFile const* file)
{
    if (file == nullptr)
        return {};
    juce::String const text =
        juce::String::fromUTF8(reinterpret_cast<char const*>(file->data), static_cast<int>(file->size));
    return kormi::parseXml(text); // a whole-document parse, through the project's guard
}
} // namespace

SVG::SVG()
{
    for (int i = 0; i < COUNT; ++i)
    {
        if (i == EMPTY_SLOT)
            continue;
        // A separate parse: the two slots hold equal but distinct elements.
        m_icons[static_cast<size_t>(i)] = parseIcon(findIconFile(i == SAME_AS_62 ? BANK_ICON : i));
    }
}

SVG::~SVG()
{
    for (int i = COUNT; --i >= 0;)
        m_icons[static_cast<size_t>(i)].reset();
}

juce::XmlElement* SVG::get(int index)
{
    static SVG instance;
    if (index < 0 || index >= COUNT)
        return nullptr;
    return instance.m_icons[static_cast<size_t>(index)].get();
}

std::unique_ptr<juce::Drawable> SVG::createTinted(int index, juce::Colour colour)
{
    auto const* svg = get(index);
    if (svg == nullptr)
        return {};
    auto drawable = juce::Drawable::createFromSVG(*svg);
    if (drawable != nullptr)
        drawable->replaceColour(juce::Colours::black, colour);
    return drawable;
}
} // namespace kormi::ui
