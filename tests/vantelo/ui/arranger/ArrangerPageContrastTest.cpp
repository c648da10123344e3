#include "vantelo/ui/main/MainComponent.h"

#include "kormi/InMemory.h"
#include "kormi/ui/NetGroupComponent.h"
#include "support/Contrast.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "kormi/ui/uidef.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/ui/main/MainAtHome.h"
#include "vantelo/ui/arranger/ArrangerMemories.h"
#include "vantelo/ui/browsers/FileTreeComponentBase.h"
#include "vantelo/ui/mixer/MixerComponent.h"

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
using PageButton = vantelo::ui::ArrangerComponent::Button;
using ChooserText = vantelo::ui::MixerComponent::AltController::ClickableText;
namespace C = kormi::ui::Constants::Color;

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

/*  The colour of a vertical gradient under box that ink reads worst on, sampled every
    half pixel down the box (both in the gradient's coordinates).
*/
juce::Colour worstUnder(juce::ColourGradient const& gradient, juce::Rectangle<float> box, juce::Colour ink)
{
    auto const span = gradient.point2.y - gradient.point1.y;
    auto worst = gradient.getColourAtPosition(0.0);
    double least = 100.0;
    for (float y = box.getY(); y <= box.getBottom(); y += 0.5f)
    {
        auto const at = span > 0.0f ? juce::jlimit(0.0, 1.0, (double) ((y - gradient.point1.y) / span)) : 0.0;
        auto const colour = gradient.getColourAtPosition(at);
        if (auto const ratio = testing_support::contrast(ink, colour); ratio < least)
        {
            least = ratio;
            worst = colour;
        }
    }
    return worst;
}

/** The ink a component's look-and-feel draws its text with; transparent when it shows no text. */
juce::Colour inkOf(juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*>(&c))
        return label->getText().isNotEmpty() && label->getCurrentTextEditor() == nullptr
                   ? label->findColour(juce::Label::textColourId)
                   : juce::Colours::transparentBlack;
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&c))
        return editor->getText().isNotEmpty() ? editor->findColour(juce::TextEditor::textColourId)
                                              : juce::Colours::transparentBlack;
    if (auto* toggle = dynamic_cast<juce::ToggleButton*>(&c))
        return toggle->getButtonText().isNotEmpty() ? toggle->findColour(juce::ToggleButton::textColourId)
                                                    : juce::Colours::transparentBlack;
    // The panels' and groups' titles, in the colour the group holds for them.
    if (auto* group = dynamic_cast<kormi::ui::NetGroupComponent*>(&c))
        return group->m_title.isNotEmpty() ? group->m_colour : juce::Colours::transparentBlack;
    // A mixer strip's instrument, in the colour its chooser gives (not hovered).
    if (auto* chooser = dynamic_cast<ChooserText*>(&c))
    {
        auto colour = C::STD_OUTLINE;
        return chooser->m_chooser.getText(colour).isNotEmpty() ? colour : juce::Colours::transparentBlack;
    }
    if (auto* button = dynamic_cast<juce::TextButton*>(&c))
        return button->getButtonText().isNotEmpty() ? button->findColour(
                   button->getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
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
    else if (auto* pageButton = dynamic_cast<PageButton*>(&c))
        text = pageButton->getText() + (pageButton->isStripVisible() ? " (strip)" : " (inside)");
    auto const* parent = c.getParentComponent();
    return juce::String(typeid(c).name()) + " \"" + text.substring(0, 24) + "\" in "
           + (parent != nullptr ? juce::String(typeid(*parent).name()) : juce::String("-"));
}

/** Every enabled text that shows on root: its look-and-feel ink on the background painted under it. */
void collectTexts(juce::Component& root, juce::Component& c, juce::Image const& image, std::vector<Text>& texts)
{
    if (&c != &root && !c.isVisible())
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
    // The page's own buttons: the caption on the strip above the body is drawn on what
    // is under the strip, one inside on the body's gradient, measured at its worst point
    // under the text box.
    if (auto* button = dynamic_cast<PageButton*>(&c);
        button != nullptr && c.isEnabled() && button->getText().isNotEmpty())
    {
        if (button->isStripVisible())
        {
            auto const background = dominantColour(image, area.withHeight(PageButton::STRIP_HEIGHT));
            texts.push_back({ describe(c), C::BUTTON_CAPTION, background });
        }
        else if (!button->m_lastTextBox.isEmpty())
            texts.push_back(
                { describe(c), C::BUTTON_CAPTION,
                  worstUnder(button->bodyGradient(button->m_lastBody), button->m_lastTextBox, C::BUTTON_CAPTION) });
    }
    for (auto* child : c.getChildren())
        collectTexts(root, *child, image, texts);
}

/*  The application's main window at its default size over the real arranger, the arranger
    page in front, offline.
*/
struct Application : testing_support::MainAtHome
{
    Application() { makeMain(); }
};

/** Every captions' layout of the page's buttons from now on (as the settings apply it); puts the old one back. */
struct CaptionsInside
{
    explicit CaptionsInside(bool inside) : m_old(PageButton::m_forceTextInside) { apply(inside); }
    ~CaptionsInside() { apply(m_old); }
    static void apply(bool inside)
    {
        PageButton::m_forceTextInside = inside;
        using Registry = InstancesContainer<PageButton, juce::DummyCriticalSection>;
        Registry::ScopedLockType const lock(Registry::m_lock);
        for (auto* button : Registry::m_instances)
        {
            button->resized();
            button->repaint();
        }
    }
    bool const m_old;
};

/** Prints each text's ratio for the record and expects 4.5:1 at least; returns the lowest. */
double expectReadable(std::vector<Text> const& texts)
{
    double lowest = 21.0;
    for (auto const& t : texts)
    {
        double const ratio = testing_support::contrast(t.ink, t.background);
        lowest = std::min(lowest, ratio);
        std::printf("  %5.2f:1  %s on %s  %s\n", ratio, t.ink.toDisplayString(false).toRawUTF8(),
                    t.background.toDisplayString(false).toRawUTF8(), t.what.toRawUTF8());
        EXPECT_GE(ratio, 4.5) << t.what << ": " << t.ink.toDisplayString(false) << " on "
                              << t.background.toDisplayString(false);
    }
    return lowest;
}

bool anyDescribed(std::vector<Text> const& texts, juce::String const& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](Text const& t) { return t.what.contains(part); });
}

// Every text drawn on the arranger page reads on stage: 4.5:1 at least against the
// background painted under it, measured on the page's own components at the default size.
// Texts a look-and-feel draws with its colour ids (labels, text and toggle buttons, boxes,
// fields, the mixers' strip names, the toolbar), every panel's and group's title in the
// colour the group holds, the mixers' instrument choosers, and the page's own buttons'
// captions in the palette's caption colour, with the captions on the strips above the
// bodies and, as the settings can ask, inside the bodies. The custom-drawn texts of the
// console and the navigation are measured in the palette's own table
// (PaletteContrast.TextAndControlStatesReadOnStage). Printed as a table for the record.
TEST(PaletteContrast, EveryTextOnTheArrangerPageReadsOnStage)
{
    Application app;
    auto& main = *app.m_main;
    main.m_tabs.setSelected(main.m_tabs.getTabs()[0]);
    main.setSize(1280, 750);
    testing_support::pumpMessages(50);
    ASSERT_NE(dynamic_cast<vantelo::ui::ArrangerComponent*>(MainComponent::selected()), nullptr);

    for (bool const inside : { false, true })
    {
        SCOPED_TRACE(inside ? "captions inside the buttons" : "captions on the strips");
        CaptionsInside const layout(inside);
        auto const image = testing_support::snapshotOf(main, inside ? "vantelo/ui/arranger_page_contrast_inside.png"
                                                                    : "vantelo/ui/arranger_page_contrast.png");
        std::vector<Text> texts;
        collectTexts(main, main, image, texts);
        // The walk reaches the page's widgets: the mixers' strip names and instruments, the
        // toolbar's caption, the panels' titles, the buttons' captions where they are drawn.
        for (auto const* text :
             { "\"Right 1\"", "\"Master\"", "\"Key:\"", "\"TEMPO\"", "\"BANK MEMORIES\"", "\"PLAYER\"", "ClickableText",
               inside ? "\"LOCK (inside)\"" : "\"LOCK (strip)\"", inside ? "\"16 (inside)\"" : "\"16 (strip)\"" })
            EXPECT_TRUE(anyDescribed(texts, text)) << text;
        std::printf("lowest %.2f:1\n", expectReadable(texts));
    }
}

// A bank memory's button takes the colour of its resource's kind, a light one for some
// kinds (a preset's green, a pattern's sandy brown): its name inside the body still reads
// on the body's lightest point, for a file's gradient and a folder's longer one.
TEST(PaletteContrast, BankMemoryNamesReadOnEveryKindsColour)
{
    Application app;
    auto& main = *app.m_main;
    main.m_tabs.setSelected(main.m_tabs.getTabs()[0]);
    main.setSize(1280, 750);
    testing_support::pumpMessages(50);
    auto* memories = Highlander<vantelo::ui::ArrangerComponent::Memories>::instance();
    ASSERT_NE(memories, nullptr);
    CaptionsInside const layout(true);

    using Memories = vantelo::ui::ArrangerComponent::Memories;
    std::vector<Text> texts;
    for (float const factor : { 0.5f, 0.8f })
    {
        size_t slot = 0;
        for (auto const type : vantelo::Resource::Types)
            if (auto* browser = Memories::browserOf(type); browser != nullptr && slot < (size_t) Memories::COUNT)
            {
                // What the panel sets for a filled memory of the kind.
                auto& memory = memories->memory(slot++);
                memory.setText("Kind " + juce::String((int) type));
                memory.m_fillColour = browser->fileFilter().m_colour;
                memory.m_gradientFactor = factor;
            }
        ASSERT_GE(slot, 8u) << "the kinds with a browser";
        auto const image = testing_support::snapshotOf(main, "vantelo/ui/arranger_bank_memory_contrast.png");
        collectTexts(main, *memories, image, texts);
    }
    // Each kind's colour, shaded, keeps its hue.
    for (size_t i = 0; i < 4; ++i)
    {
        auto& memory = memories->memory(i);
        auto const shaded = memory.bodyGradient(memory.m_lastBody).getColourAtPosition(0.0);
        if (memory.m_fillColour.getSaturation() > 0.2f)
        {
            EXPECT_NEAR(shaded.getHue(), memory.m_fillColour.getHue(), 0.02f) << (int) i;
        }
    }
    EXPECT_TRUE(anyDescribed(texts, "\"Kind 1 (inside)\""));
    std::printf("lowest %.2f:1\n", expectReadable(texts));
}
} // namespace arranger_page_contrast_test
} // namespace
