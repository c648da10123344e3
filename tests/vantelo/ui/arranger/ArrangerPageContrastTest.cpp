#include "vantelo/ui/MainComponent.h"

#include "kormi/InMemory.h"
#include "kormi/ui/NetGroupComponent.h"
#include "support/Contrast.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/ui/CommandTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{
namespace arranger_page_contrast_test
{
using vantelo::ui::MainComponent;

/** One text of the page: what draws it, its ink and the background it is drawn on. */
struct Text
{
    juce::String what;
    juce::Colour ink;
    juce::Colour background;
};

/** The colour most pixels of area have: the background a text of that area is drawn on. */
juce::Colour dominantColour(juce::Image const& image, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt(x, y).withAlpha(1.0f).getARGB()];
    juce::uint32 best = 0;
    int most = -1;
    for (auto const& [argb, n] : counts)
        if (n > most)
        {
            best = argb;
            most = n;
        }
    return juce::Colour(best);
}

/** The ink a component's look-and-feel draws its text with; transparent when it shows no text. */
juce::Colour inkOf(juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*>(&c))
        return label->getText().isNotEmpty() && label->getCurrentTextEditor() == nullptr
                   ? label->findColour(juce::Label::textColourId)
                   : juce::Colours::transparentBlack;
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&c))
        return editor->getText().isNotEmpty() ? editor->findColour(juce::TextEditor::textColourId) : juce::Colours::transparentBlack;
    if (auto* toggle = dynamic_cast<juce::ToggleButton*>(&c))
        return toggle->getButtonText().isNotEmpty() ? toggle->findColour(juce::ToggleButton::textColourId)
                                                     : juce::Colours::transparentBlack;
    // The panels' and groups' titles, in the colour the group holds for them.
    if (auto* group = dynamic_cast<kormi::ui::NetGroupComponent*>(&c))
        return group->m_title.isNotEmpty() ? group->m_colour : juce::Colours::transparentBlack;
    if (auto* button = dynamic_cast<juce::TextButton*>(&c))
        return button->getButtonText().isNotEmpty()
                   ? button->findColour(button->getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                   : juce::Colours::transparentBlack;
    return juce::Colours::transparentBlack;
}

/** The part of c that shows inside root (every ancestor clips it), in root's coordinates. */
juce::Rectangle<int> shownArea(juce::Component& root, juce::Component& c)
{
    auto area = root.getLocalArea(&c, c.getLocalBounds());
    for (auto* p = c.getParentComponent(); p != nullptr && p != &root; p = p->getParentComponent())
        area = area.getIntersection(root.getLocalArea(p, p->getLocalBounds()));
    return area.getIntersection(root.getLocalBounds());
}

juce::String describe(juce::Component& c)
{
    juce::String text;
    if (auto* label = dynamic_cast<juce::Label*>(&c))
        text = label->getText();
    else if (auto* button = dynamic_cast<juce::Button*>(&c))
        text = button->getButtonText();
    else if (auto* editor = dynamic_cast<juce::TextEditor*>(&c))
        text = editor->getText();
    else if (auto* group = dynamic_cast<kormi::ui::NetGroupComponent*>(&c))
        text = group->m_title;
    auto const* parent = c.getParentComponent();
    return juce::String(typeid(c).name()) + " \"" + text.substring(0, 24) + "\" in "
           + (parent != nullptr ? juce::String(typeid(*parent).name()) : juce::String("-"));
}

/** Every enabled text that shows on root: its look-and-feel ink on the background painted under it. */
void collectTexts(juce::Component& root, juce::Component& c, juce::Image const& image, std::vector<Text>& texts)
{
    if (&c != &root && ! c.isVisible())
        return;
    auto const area = shownArea(root, c);
    if (area.isEmpty())
        return;
    if (auto ink = inkOf(c); ink.getAlpha() > 0 && c.isEnabled())
    {
        // A group's title is drawn on its top band, over the rule and the panel's top.
        auto textArea = area;
        if (auto* group = dynamic_cast<kormi::ui::NetGroupComponent*>(&c))
            textArea = area.withHeight((int) std::ceil(group->m_fontHeight));
        auto const background = dominantColour(image, textArea);
        texts.push_back({ describe(c), background.overlaidWith(ink), background });
    }
    for (auto* child : c.getChildren())
        collectTexts(root, *child, image, texts);
}

/*  The application's main window at its default size over the real arranger, the arranger
    page in front, offline.
*/
struct Application : testing_support::ArrangerAtHome
{
    Application() : ArrangerAtHome(2)
    {
        MainComponent::m_setScreenSaverEnabled_S = [](bool) {};
        m_main = std::make_unique<MainComponent>();
    }
    ~Application()
    {
        m_main.reset();
        // The main component's focus request is a one-shot timer that frees itself when it fires.
        testing_support::pumpMessages(100);
        m_playback.setAudioParent(nullptr, -1);
        MainComponent::m_setScreenSaverEnabled_S = [](bool on) { juce::Desktop::setScreenSaverEnabled(on); };
    }

    kormi::InMemory m_cache;
    vantelo::PlaybackAudioSource m_playback;
    std::unique_ptr<MainComponent> m_main;
};

// Every text a look-and-feel draws on the arranger page with its colour ids (labels, text
// and toggle buttons, boxes, fields, the mixers' strip names, the toolbar) and every panel's
// and group's title in the colour the group holds reads on stage:
// 4.5:1 at least against the background painted under it, measured on the page's own
// components at the default size. The custom-drawn texts of the console and the navigation
// are measured in the palette's own table (PaletteContrast.TextAndControlStatesReadOnStage).
// Printed as a table for the record.
TEST(PaletteContrast, EveryTextOnTheArrangerPageReadsOnStage)
{
    Application app;
    auto& main = *app.m_main;
    main.m_tabs.setSelected(main.m_tabs.getTabs()[0]);
    main.setSize(1280, 750);
    testing_support::pumpMessages(50);
    ASSERT_NE(dynamic_cast<vantelo::ui::ArrangerComponent*>(MainComponent::selected()), nullptr);
    auto const image = testing_support::snapshotOf(main, "vantelo/ui/arranger_page_contrast.png");

    std::vector<Text> texts;
    collectTexts(main, main, image, texts);
    // The walk reaches the page's widgets: the mixers' strip names, the toolbar's caption,
    // the panels' titles.
    auto const found = [&](juce::String const& text)
    { return std::any_of(texts.begin(), texts.end(), [&](Text const& t) { return t.what.contains("\"" + text + "\""); }); };
    for (auto const* text : { "Right 1", "Master", "Key:", "TEMPO", "BANK MEMORIES", "PLAYER" })
        EXPECT_TRUE(found(text)) << text;
    for (auto const& t : texts)
    {
        double const ratio = testing_support::contrast(t.ink, t.background);
        std::printf("  %5.2f:1  %s on %s  %s\n", ratio, t.ink.toDisplayString(false).toRawUTF8(),
            t.background.toDisplayString(false).toRawUTF8(), t.what.toRawUTF8());
        EXPECT_GE(ratio, 4.5) << t.what << ": " << t.ink.toDisplayString(false) << " on " << t.background.toDisplayString(false);
    }
}
} // namespace arranger_page_contrast_test
} // namespace
