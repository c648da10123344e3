/*
 * Checks the about window's layout, the message hidden behind repeated presses, and the ways to
 * close it. The first two tests keep the window as a local and call its handlers directly. The
 * closing test uses show(), whose window deletes itself and is therefore watched through a
 * SafePointer. The press count is shared between windows, so the test that counts sets it to 0
 * first.
 */
#include "vantelo/ui/main/AboutComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace about_window_test
{
using vantelo::ui::AudioStyleWindow;

// Hands a made-up event straight to mouseDown(), so neither the real pointer nor what lies on
// screen plays a part; x and y are the window's own coordinates.
void press(AudioStyleWindow& w, int x, int y)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    juce::MouseEvent e(source, { float(x), float(y) }, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f,
                       0.0f, &w, &w, juce::Time::getCurrentTime(), { float(x), float(y) }, juce::Time::getCurrentTime(),
                       1, false);
    w.mouseDown(e);
}

// Skips the about window itself, which is modal when opened by show(), so that a result means
// another box is on top.
juce::Component* modalBox()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && dynamic_cast<AudioStyleWindow*>(modal) == nullptr ? modal : nullptr;
}

// Geometry of the 720 x 660 window, headers filled at the first layout, rows 20 apart.
TEST(AboutWindowTest, LayoutAndSnapshot)
{
    testing_support::withDesktopWindows([] {
        AudioStyleWindow window;
        window.setVisible(true);
        EXPECT_EQ(window.getWidth(), 720);
        EXPECT_EQ(window.getHeight(), 660);
        EXPECT_EQ(window.m_product->getBounds(), juce::Rectangle<int>(49, 128, 670, 120));
        EXPECT_EQ(window.m_links->getBounds(), juce::Rectangle<int>(49, 374, 670, 240));
        EXPECT_EQ(window.m_close.getBounds(), juce::Rectangle<int>(334, 627, 100, 26));
        EXPECT_EQ(window.m_close.getButtonText(), "OK");
        EXPECT_TRUE(window.m_product->m_title.getText().isNotEmpty());
        EXPECT_TRUE(window.m_links->m_title.getText().isNotEmpty());
        EXPECT_TRUE(window.m_product->m_text.getText().contains("5.1.7"));
        ASSERT_EQ(window.m_links->m_entries.size(), 9u);
        EXPECT_EQ(window.m_links->m_entries[0]->m_link.getURL().toString(false), "https://juce.com");
        for (size_t i = 0; i < 9; ++i)
        {
            // Rows start 7 below the top: row 0 at 7, row 8 at 7 + 160 = 167.
            EXPECT_EQ(window.m_links->m_entries[i]->m_caption.getY(), 7 + 20 * static_cast<int>(i));
            EXPECT_EQ(window.m_links->m_entries[i]->m_link.getRight(), window.m_links->m_content.getWidth() - 7);
        }
        // Rows past the area's height stack on its bottom edge.
        window.m_links->setSize(670, 100);
        // With the height cut to 100, row 8 no longer fits at 167 and is held 7 above the lower
        // edge.
        auto const bottom = window.m_links->m_content.getHeight() - 7;
        EXPECT_EQ(window.m_links->m_entries[8]->m_caption.getY(), bottom);

        window.setSize(720, 660);
        // The window already has this size, so setSize() does not trigger a layout; the explicit
        // call gives the shrunken links panel its height back.
        window.resized();
        auto const image = testing_support::snapshotOf(window, "vantelo/ui/about_window.png");
        // Five pixels inside the product panel's corner is its header; 29 below the top the header
        // has ended.
        auto const header = image.getPixelAt(49 + 5, 128 + 5);
        EXPECT_EQ(header.getRed(), 0x25);
        EXPECT_EQ(header.getGreen(), 0x4E);
        EXPECT_EQ(image.getPixelAt(49 + 5, 128 + 29).getRed(), 0xFB);
    });
}

// The hidden message on the twentieth press on the logo; a press elsewhere starts again.
TEST(AboutWindowTest, PressesOnTheLogo)
{
    testing_support::withDesktopWindows([] {
        AudioStyleWindow::pressCount() = 0;
        {
            AudioStyleWindow window;
            for (int i = 0; i < 19; ++i)
                press(window, 10, 10);
            press(window, 300, 60);
            EXPECT_EQ(AudioStyleWindow::pressCount(), 0);
            for (int i = 0; i < 12; ++i)
                press(window, 95, 95);
        }
        // 12 presses on the closed window and 7 on this one make 19 and no message; the next is
        // the twentieth. The count outlives its window and returns to 0 with the message.
        AudioStyleWindow window;
        for (int i = 0; i < 7; ++i)
            press(window, 0, 0);
        EXPECT_EQ(modalBox(), nullptr);
        press(window, 50, 50);
        EXPECT_EQ(AudioStyleWindow::pressCount(), 0);
        EXPECT_TRUE(testing_support::pumpUntil([] { return modalBox() != nullptr; }, 1000));
        if (auto* box = modalBox())
            box->exitModalState(0);
        testing_support::pumpMessages(50);
    });
}

// OK, Escape and Return close a shown window, which deletes itself; other keys do nothing.
TEST(AboutWindowTest, OkEscapeAndReturnClose)
{
    testing_support::withDesktopWindows([] {
        for (int way = 0; way < 3; ++way)
        {
            AudioStyleWindow::show();
            // Turns null when the window is deleted, where a plain pointer would dangle; the wait
            // below relies on it.
            juce::Component::SafePointer<AudioStyleWindow> window(
                dynamic_cast<AudioStyleWindow*>(juce::Component::getCurrentlyModalComponent()));
            ASSERT_NE(window.getComponent(), nullptr);
            EXPECT_FALSE(window->keyPressed(juce::KeyPress('a')));
            if (way == 0)
                window->m_close.triggerClick();
            else
                window->keyPressed(juce::KeyPress(way == 1 ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
            EXPECT_TRUE(testing_support::pumpUntil([&] { return window == nullptr; }, 1000)) << way;
        }
    });
}
} // namespace about_window_test
} // namespace
