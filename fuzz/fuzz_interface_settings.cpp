// The interface's keys of the settings file, each given the input as its stored text:
// the number and switch keys (the toast delay, "reinstate windows" and the like) read
// with the property readers, the stored sizes of a stretchable container laid out and
// written back, and the lyrics view's font element as the viewer applies it.
#include "FuzzSupport.h"

#include "kormi/PropertySetEx.h"
#include "kormi/XmlHelpers.h"
#include "kormi/ui/StretchableContainer.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/ui/viewers/FileViewer.h"

#include <cmath>

namespace
{
char const* const SIZES_KEY = vantelo::Settings::FreeKey::stretchable_arranger;
char const* const LYRICS_KEY = vantelo::Settings::FreeKey::lyrics_view_text;

/** The settings store as the views see it, in memory. */
struct Store : kormi::PropertySetEx
{
    bool save() override { return true; }
};

/** Three panes one above the other, as the arranger page stacks them. */
struct Panes
{
    juce::Component owner, top, middle, bottom;
};

void stack(kormi::ui::StretchableContainer& container, Panes& panes)
{
    container.push(&panes.owner, &panes.top, 40, 2000, 240);
    container.push(&panes.owner, &panes.middle, 40, 2000, -0.4);
    container.push(&panes.owner, &panes.bottom, 40, 2000, -0.3);
}

std::vector<double> preferredSizes(kormi::ui::StretchableContainer& container)
{
    std::vector<double> sizes;
    for (int i = 0; i < 5; ++i)
    {
        double minimum = 0, maximum = 0, preferred = 0;
        container.getLayout().getItemLayout(i, minimum, maximum, preferred);
        sizes.push_back(preferred);
    }
    return sizes;
}

void layOutStoredSizes(juce::String const& text)
{
    juce::Rectangle<int> const area { 0, 0, 800, 1000 };
    Store store;
    store.setValue(SIZES_KEY, text);
    std::vector<double> first;
    {
        Panes panes;
        kormi::ui::StretchableContainer container(&store, SIZES_KEY, false);
        stack(container, panes);
        container.resize(area);
        for (auto* pane : { &panes.top, &panes.middle, &panes.bottom })
            fuzz::check(area.contains(pane->getBounds()) && pane->getHeight() >= 0,
                        "a pane lies outside the laid-out area");
        first = preferredSizes(container);
        for (double size : first)
            fuzz::check(std::isfinite(size), "a size the layout cannot round was taken");
    } // writes the sizes back
    Panes panes;
    kormi::ui::StretchableContainer again(&store, SIZES_KEY, false);
    stack(again, panes);
    fuzz::check(preferredSizes(again) == first, "the written sizes read back different");
}

void readSwitchesAndNumbers(juce::String const& text)
{
    Store store;
    store.setValue(vantelo::Settings::FreeKey::toast_delay, text);
    auto const delay = kormi::intProperty(store, vantelo::Settings::FreeKey::toast_delay, 4000);
    auto const on = kormi::boolProperty(store, vantelo::Settings::FreeKey::toast_delay, true);
    fuzz::check(on == (kormi::toInt(text, 1) != 0), "the switch and the number disagree");
    if (delay != 4000)
        fuzz::check(kormi::toInt(text, 4000) == delay, "the number reads differently through the store");
}

void applyLyricsFont(juce::String const& text)
{
    Store store;
    store.setValue(LYRICS_KEY, text);
    // What the viewer applies to its editor (made without one: an editor needs the desktop).
    auto const height = vantelo::ui::FileViewer::readSettings(store, LYRICS_KEY).font.getHeight();
    fuzz::check(std::isfinite(height) && height > 0.0f && height <= vantelo::ui::FileViewer::MAX_FONT_SIZE,
                "the viewer took a font height no font has");
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    {
        Store store;
        Panes panes;
        kormi::ui::StretchableContainer container(&store, SIZES_KEY, false);
        stack(container, panes);
        container.resize({ 0, 0, 800, 1000 });
        if (auto const text = kormi::oneLineText(*container.createSizes()))
            seeds.add("sizes", *text);
    }
    seeds.add(
        "lyrics",
        juce::String(R"(<ui::lyrics_view_text justification="36" fontName="Sans" fontStyle="Bold" fontSize="28.5"/>)"));
    seeds.add("delay", juce::String("4000"));
    seeds.add("off", juce::String("0"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const text = textOf(data, size);
    readSwitchesAndNumbers(text);
    layOutStoredSizes(text);
    applyLyricsFont(text);
}
