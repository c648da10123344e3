/*
 * Drives the editor window's toolbar through a real PluginEditor and reads the outcome from
 * bounds, toggle states, menu items, settings, the log and rendered pixels. The fixture's helpers
 * reach the buttons through the open editor, so openEditor() has to come before them. Clicks
 * travel through the message loop, while menus are built and their actions called directly,
 * without a popup on screen. The tests of TextButtonWithIcon need neither processor nor editor:
 * they paint a button straight into an image and compare its states pixel by pixel.
 */
#include "EditorKit.h"

#include "ombrix/Settings.h"
#include "ombrix/ui/TextButtonWithIcon.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace editor_toolbar_test
{
using ombrix::ui::PluginEditor;
using Toolbar = ombrix::ui::PluginEditor::Toolbar;

class EditorToolbar : public ombrix_testing::EditorFixture
{
protected:
    Toolbar& toolbar() { return *editor->m_pToolbar; }
    ombrix::ui::TextButtonWithIcon& button(int i) { return *toolbar().m_buttons[(size_t) i]; }

    // Clicks a button and waits until the click has been delivered. triggerClick() merely posts a
    // message, so the loop is pumped for up to a second. JUCE calls a button's listeners before
    // its onClick, so their work is done once the flag is set. onClick is then cleared because the
    // lambda refers to a local of this call.
    void click(int i)
    {
        bool clicked = false;
        auto& b = button(i);
        b.onClick = [&] { clicked = true; };
        b.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return clicked; }, 1000));
        b.onClick = nullptr;
    }

    struct Item
    {
        juce::String text;
        bool enabled, ticked;
        std::function<void()> action;
    };
    // Copies the entries out of the menu, actions included, so the result stays usable after a
    // temporary menu is gone. Separators are skipped: an index counts real entries, and adding a
    // separator to a menu does not shift the indices used in the tests.
    static std::vector<Item> itemsOf(juce::PopupMenu const& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto const& item = it.getItem();
            if (!item.isSeparator)
                items.push_back({ item.text, item.isEnabled, item.isTicked, item.action });
        }
        return items;
    }
};

TEST_F(EditorToolbar, ButtonsLayOutByTheirCaptions)
{
    auto instrument = playInstrument();
    // Set before the editor opens. The caption expected from this name drops the leading "(12) ",
    // the 32 hex digits between the dots and the extension.
    instrument->file = workingFolder().getChildFile("Library/(12) Grand Piano.0123456789abcdef0123456789abcdef.oinst");
    auto& e = openEditor();
    ASSERT_TRUE(toolbar().isVisible());
    EXPECT_EQ(button(Toolbar::LIBRARY).getButtonText(), "Grand Piano");

    int const H = toolbar().getHeight();
    juce::Font const font(13.0f, juce::Font::plain);
    // A button with a caption is as wide as the toolbar is high, plus the rounded text width and
    // 10; one without is 3 px wider than high. With H at 26, the latter would be 29 wide.
    std::vector<int> const widths {
        H + juce::roundToInt(font.getStringWidthFloat("Grand Piano")) + 10,
        H + 3,
        H + juce::roundToInt(font.getStringWidthFloat("Sampling")) + 10,
        H + 3,
        H + 3,
        H + 3,
        H + 3,
    };
    // Running left edge: the buttons stand in index order with a 3 px gap, so a wrong width also
    // fails the buttons to its right.
    int x = 0;
    for (size_t i = 0; i < widths.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(button((int) i).getBounds(), juce::Rectangle<int>(x, 0, widths[i], H));
        x += widths[i] + 3;
    }
    // Buttons 5 to 7 keep their names but show no caption.
    EXPECT_EQ(button(Toolbar::ZOOM).getName(), "Zoom");
    EXPECT_TRUE(button(Toolbar::ZOOM).getButtonText().isEmpty());

    // The separators after the save button and the split toggle, and nowhere else.
    auto const image = testing_support::snapshotOf(toolbar(), "ombrix/ui/editor-toolbar.png");
    auto const background = ombrix::ui::editorSkin().window_toolbar_background;
    // The separator is sampled in a button's last column, at mid-height, and told from the plain
    // background by its lighter shade.
    auto const separator = background.brighter(0.2f);
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        auto const at = image.getPixelAt(button(i).getRight() - 1, H / 2);
        EXPECT_EQ(at == separator, i == Toolbar::SAVE || i == Toolbar::SPLIT);
    }
    // Same column near the top edge: the separator line does not span the full height.
    EXPECT_EQ(image.getPixelAt(button(Toolbar::SAVE).getRight() - 1, 2), background);
    EXPECT_NE(e.getWidth(), 0);
}

// With sampling off the mode is 1, whatever the split toggle shows. With sampling on it is 2
// without the split and 3 with it. The clicks walk through 1, 1, 2, 3 and back to 1, where the
// split toggle is still on.
TEST_F(EditorToolbar, ViewTogglesSetTheMode)
{
    playInstrument();
    auto& e = openEditor();
    ASSERT_EQ(e.viewMode(), 1);
    ASSERT_TRUE(button(Toolbar::SPLIT).getToggleState());

    click(Toolbar::SPLIT); // sampling off: the split toggle only flips itself
    EXPECT_FALSE(button(Toolbar::SPLIT).getToggleState());
    EXPECT_EQ(e.viewMode(), 1);
    click(Toolbar::SAMPLING);
    EXPECT_EQ(e.viewMode(), 2);
    click(Toolbar::SPLIT);
    EXPECT_EQ(e.viewMode(), 3);
    click(Toolbar::SAMPLING);
    EXPECT_EQ(e.viewMode(), 1);
    EXPECT_TRUE(e.m_instrumentView.isVisible());
    EXPECT_FALSE(e.m_samplingView.isVisible());
}

TEST_F(EditorToolbar, ZoomMenuStoresTheChoiceAndResizes)
{
    playInstrument();
    auto& e = openEditor();
    auto const items = itemsOf(toolbar().zoomMenu());
    std::vector<juce::String> texts;
    int ticks = 0;
    for (auto const& item : items)
    {
        texts.push_back(item.text);
        ticks += item.ticked ? 1 : 0;
        EXPECT_TRUE(item.enabled);
    }
    EXPECT_EQ(texts, (std::vector<juce::String> { "75%", "80%", "90%", "100%", "110%", "120%", "125%", "150%" }));
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(items[3].ticked);
    EXPECT_EQ(toolbar().menuOptions().getStandardItemHeight(), 22);

    // The menu this entry came from is already gone; the copied action still works on the toolbar.
    items.back().action();
    EXPECT_EQ((int) ombrix::Settings::getValue(ombrix::Settings::ui_zsf), 150);
    EXPECT_FALSE(ombrix::Settings::gSettingsOptions[ombrix::Settings::ui_zsf].isDefault);
    auto const file = juce::File(ombrix::Settings::getOptions().getDefaultFile());
    EXPECT_TRUE(file.loadFileAsString().contains("150"));
    // 1.5 times the base size of 1400 x 940.
    EXPECT_EQ(e.getWidth(), 2100);
    EXPECT_EQ(e.getHeight(), 1410);
    // The row height grows more slowly than the window: 27 rather than the 33 that 22 times 1.5
    // would give.
    EXPECT_EQ(toolbar().menuOptions().getStandardItemHeight(), 27);
    // A new menu is built to see the tick move, as the entries read earlier keep their old state.
    EXPECT_TRUE(itemsOf(toolbar().zoomMenu()).back().ticked);

    itemsOf(toolbar().zoomMenu())[3].action(); // 100 % returns to the base size
    EXPECT_EQ(e.getBounds().getWidth(), 1400);
    EXPECT_EQ(e.getBounds().getHeight(), 940);
}

TEST_F(EditorToolbar, SaveMenuIsEnabledByWhatThereIsToSave)
{
    auto& e = openEditor();
    // No instrument is loaded yet, so there is nothing to save. The same editor is used below,
    // with a new menu built after each change.
    for (auto const& item : itemsOf(toolbar().saveMenu()))
        EXPECT_FALSE(item.enabled) << item.text;
    playInstrument();
    auto const items = itemsOf(toolbar().saveMenu());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].enabled);
    EXPECT_TRUE(items[1].enabled);
    EXPECT_FALSE(items[2].enabled); // no samples map shown
    auto map = std::make_shared<ombrix::Sounds::Map>();
    e.m_samplingView.m_samplesMap = map;
    EXPECT_FALSE(itemsOf(toolbar().saveMenu())[2].enabled); // never saved
    map->file = "SampleMaps/a.osamp";
    EXPECT_TRUE(itemsOf(toolbar().saveMenu())[3].enabled);
}

TEST_F(EditorToolbar, AFailingScriptIsLogged)
{
    openEditor();
    auto const script = workingFolder().getChildFile("bad.js");
    script.replaceWithText("var x = 1;\nnoSuchFunctionInScript(x);");
    // Stands in for the file chooser and answers at once, so the script has been handed over by
    // the time click() returns.
    toolbar().m_chooseScript = [&](std::function<void(juce::File const&)> done) { done(script); };
    click(Toolbar::JS);
    EXPECT_TRUE(logContains("Line 2, column 23 : This expression is not a function!"));
}

/** Draws the button into an image as its owner would: up or pressed. */
juce::Image paintButton(ombrix::ui::TextButtonWithIcon& b, bool down)
{
    juce::Image image(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g(image);
    // Black passes neither the icon nor the text test below, so whatever the button leaves
    // unpainted is not counted.
    g.fillAll(juce::Colours::black);
    b.paintButton(g, false, down);
    return image;
}

TEST(TextButtonWithIcon, PressedContentMovesOnePixelRightAndDown)
{
    ombrix::ui::editorSkin();
    struct LookCase
    {
        char const* what;
        std::function<std::unique_ptr<ombrix::ui::TextButtonWithIcon>()> make;
    };
    LookCase const cases[] = {
        { "toolbar look",
          [] {
              return std::make_unique<ombrix::ui::TextButtonWithIcon>("Library", 7, juce::Colour(0xFF99E6CD), false);
          } },
        { "framed look",
          [] { return std::make_unique<ombrix::ui::TextButtonWithIcon>("Library", 7, juce::Colour(0xFF99E6CD)); } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto b = c.make();
        b->m_iconMargin = 4;
        // Splits the button into a 26 px square for the icon and the remaining 94 px for the text;
        // the regions searched below follow from this size.
        b->setSize(120, 26);
        auto const up = paintButton(*b, false);
        auto const down = paintButton(*b, true);
        // The icon and the text move by one pixel each way.
        auto const isIcon = [](juce::Colour p) { return p.getGreen() > 200 && p.getRed() < 190 && p.getBlue() > 170; };
        auto const iconUp = testing_support::boundsWhere(up, { 0, 0, 26, 26 }, isIcon);
        auto const iconDown = testing_support::boundsWhere(down, { 0, 0, 26, 26 }, isIcon);
        ASSERT_FALSE(iconUp.isEmpty());
        EXPECT_EQ(iconDown.getPosition(), iconUp.getPosition() + juce::Point<int>(1, 1));
        auto const font = ombrix::ui::editorSkin().window_toolbar_font;
        // Compares red with the skin's font colour and asks for a bright pixel, which leaves out
        // the darker fringes of antialiased glyphs.
        auto const isText = [font](juce::Colour p) {
            return std::abs(p.getRed() - font.getRed()) < 40 && p.getBrightness() > 0.6f;
        };
        auto const textUp = testing_support::boundsWhere(up, { 26, 0, 94, 26 }, isText);
        auto const textDown = testing_support::boundsWhere(down, { 26, 0, 94, 26 }, isText);
        ASSERT_FALSE(textUp.isEmpty());
        EXPECT_EQ(textDown.getX(), textUp.getX() + 1);
        EXPECT_EQ(textDown.getY(), textUp.getY() + 1);
    }
}

TEST(TextButtonWithIcon, HoverAndToggleFillsLeaveTheRightStrip)
{
    auto const background = ombrix::ui::editorSkin().window_toolbar_background;
    ombrix::ui::TextButtonWithIcon b({}, 74, juce::Colour(0xFF796082), true);
    b.m_iconMargin = 6;
    b.setSize(29, 26);
    b.setToggleState(true, juce::dontSendNotification);
    // Starts fully transparent, so an alpha of 0 later proves that a pixel was not painted at all.
    juce::Image image(juce::Image::ARGB, 29, 26, true);
    {
        juce::Graphics g(image);
        b.paintButton(g, false, false);
    }
    EXPECT_EQ(image.getPixelAt(1, 1), background.brighter(0.1f));
    // Columns 27 and 28 are the last two of the 29.
    EXPECT_EQ(image.getPixelAt(27, 1).getAlpha(), 0); // 2 px left free
    {
        // Paints over the first result with the toggle still on; the exact colour expected below
        // shows that the hover fill replaces the toggle's shade.
        juce::Graphics g(image);
        b.paintButton(g, true, false); // hover wins over the toggle
    }
    EXPECT_EQ(image.getPixelAt(1, 1), background.brighter(0.15f));
}
} // namespace editor_toolbar_test
} // namespace
