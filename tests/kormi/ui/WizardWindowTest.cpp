/*
 * Checks the wizard's layout, paging and modal life, and then the frame and painting of the logo
 * window. The Impl below stands for a wizard's content and writes each question, finish and its
 * own deletion to a log, so a test can compare the exact order of calls. Some tests drive a
 * WizardWindow directly through keyPressed() and buttonClicked(), others open it with show() and
 * pump messages until its host is gone. The wizard deletes the Impl it is given, so raw Impl
 * pointers are good only while that wizard lives.
 */
#include "kormi/ui/LogoWindow.h"
#include "kormi/ui/WizardWindow.h"
#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace wizard_test
{
using kormi::ui::WizardWindow;

// Owns its page labels and refers to a log owned by the test. The log must outlive the Impl,
// because the destructor still writes to it.
struct Impl : WizardWindow::Impl
{
    Impl(int pages, std::vector<juce::String>& log) : m_log(log)
    {
        for (int i = 0; i < pages; ++i)
            m_pages.push_back(std::make_unique<juce::Label>("page" + juce::String(i), "Page " + juce::String(i + 1)));
    }
    ~Impl() override { m_log.push_back("deleted"); }
    char const* wizardGetName() const override { return "Bundle Creator"; }
    int wizardGetWidth() const override { return 640; }
    int wizardGetHeight() const override { return 480; }
    juce::Component* wizardGetComponent(int page) override
    {
        // Null for an index outside the pages. This is the only place where the Impl gives away
        // how many pages it has: with three pages, index 3 yields null.
        return page >= 0 && page < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(page)].get()
                                                                    : nullptr;
    }
    bool wizardCanNext(int page) override
    {
        m_log.push_back("can next " + juce::String(page));
        return m_canNext;
    }
    bool wizardFinish() override
    {
        m_log.push_back("finish");
        return m_finish;
    }
    // Page 1 asks for no help panel so that the test can see the page take over that space.
    int wizardHelpHeight(int page) const override { return page == 1 ? 0 : 140; }
    void wizardGetHelp(int page, juce::String& title, juce::String& text) override
    {
        title = "Step " + juce::String(page + 1);
        text = "Choose the styles and presets that go into the bundle. Protected files stay protected.";
    }
    std::vector<std::unique_ptr<juce::Label>> m_pages;
    std::vector<juce::String>& m_log;
    // The tests flip these two answers to make the wizard meet a refusal.
    bool m_canNext = true;
    bool m_finish = true;
};

TEST(WizardLayout, HelpPanelPageAndButtons)
{
    std::vector<juce::String> log;
    auto* impl = new Impl(3, log);
    {
        WizardWindow wizard(impl);
        wizard.setSize(640, 480);
        EXPECT_EQ(wizard.getName(), "Bundle Creator");
        // Margins are 7 pixels: the help panel is 640 - 14 = 626 wide, and the page starts at 7 +
        // 140 + 7 = 154. It ends at 440, leaving a 40 pixel strip for the buttons.
        EXPECT_EQ(wizard.m_help.getBounds(), juce::Rectangle<int>(7, 7, 626, 140));
        EXPECT_EQ(impl->m_pages[0]->getBounds(), juce::Rectangle<int>(0, 154, 640, 286));
        // Buttons are placed from the right: 640 - 7 - 100 = 533, then 107 further left each time,
        // giving 426 and 319. Their top is 480 - 7 - 26 = 447.
        EXPECT_EQ(wizard.m_previous.getBounds(), juce::Rectangle<int>(319, 447, 100, 26));
        EXPECT_EQ(wizard.m_next.getBounds(), juce::Rectangle<int>(426, 447, 100, 26));
        EXPECT_EQ(wizard.m_cancel.getBounds(), juce::Rectangle<int>(533, 447, 100, 26));
        EXPECT_FALSE(wizard.m_previous.isVisible());
        EXPECT_EQ(wizard.m_next.getButtonText(), "Next");
        EXPECT_EQ(wizard.m_help.m_title.m_title, "Step 1");

        // Return: Next, asked first; a refusal keeps the page.
        impl->m_canNext = false;
        // The key counts as handled even though the page refuses to change.
        EXPECT_TRUE(wizard.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_EQ(wizard.m_page, 0);
        impl->m_canNext = true;
        wizard.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_EQ(wizard.m_page, 1);
        EXPECT_EQ(impl->m_pages[0]->getParentComponent(), nullptr) << "one page at a time";
        EXPECT_EQ(impl->m_pages[1]->getBounds(), juce::Rectangle<int>(0, 0, 640, 440)) << "help height 0";
        EXPECT_EQ(wizard.m_help.getBounds(), juce::Rectangle<int>(7, 7, 626, 140)) << "keeps its last bounds";
        EXPECT_TRUE(wizard.m_previous.isVisible());
        // Goes from page 1 to page 2, the last of three, where the label of the same button
        // changes. Calling buttonClicked() directly gives the result at once, without a message
        // loop.
        wizard.buttonClicked(&wizard.m_next);
        EXPECT_EQ(wizard.m_next.getButtonText(), "Finish");
        wizard.buttonClicked(&wizard.m_previous);
        EXPECT_EQ(wizard.m_page, 1);
        EXPECT_EQ(wizard.m_next.getButtonText(), "Next");
        EXPECT_FALSE(wizard.keyPressed(juce::KeyPress('a')));
    }
    EXPECT_EQ(log.back(), "deleted");

    // One page: Finish from the start, Previous hidden; a refused finish stays.
    log.clear();
    auto* single = new Impl(1, log);
    WizardWindow one(single);
    one.setSize(640, 480);
    EXPECT_EQ(one.m_next.getButtonText(), "Finish");
    EXPECT_FALSE(one.m_previous.isVisible());
    single->m_finish = false;
    one.buttonClicked(&one.m_next);
    // The last page is asked as well before the finish. No "deleted" follows, so a refused finish
    // leaves the wizard and its Impl alive.
    EXPECT_EQ(log, (std::vector<juce::String> { "can next 0", "finish" }));
    testing_support::pumpMessages(150); // the focus requests end themselves
}

TEST(WizardWindow, ModalFinishAndCancel)
{
    testing_support::withDesktopWindows([] {
        std::vector<juce::String> log;
        // show() returns while the wizard is open, so the test has to find the host through JUCE's
        // current modal component.
        WizardWindow::show(new Impl(2, log));
        auto* host = dynamic_cast<WizardWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(host, nullptr);
        // A SafePointer turns null when its component is deleted, which lets the test watch for
        // the end of the host without touching a dangling pointer.
        juce::Component::SafePointer<juce::Component> safe(host);
        auto* wizard = host->m_pWizard;
        EXPECT_EQ(wizard->getBounds().getWidth(), 640);
        EXPECT_EQ(wizard->getBounds().getHeight(), 480);
        // The first Return moves from page 0 to page 1, the second one finishes.
        wizard->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        wizard->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        // The host goes away through the message loop. Waiting for it also ensures that the Impl
        // writes "deleted" while log still exists.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 1000));
        EXPECT_EQ(log, (std::vector<juce::String> { "can next 0", "can next 1", "finish", "deleted" }));

        log.clear();
        WizardWindow::show(new Impl(2, log));
        host = dynamic_cast<WizardWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
        safe = host;
        host->m_pWizard->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 1000));
        // Escape asks nothing: neither wizardCanNext() nor wizardFinish() is called, the Impl is
        // just deleted.
        EXPECT_EQ(log, (std::vector<juce::String> { "deleted" }));
    });
}

// The wizard with its help panel, as the performer sees it.
TEST(WizardSnapshot, HelpPanelAtAGlance)
{
    std::vector<juce::String> log;
    WizardWindow wizard(new Impl(2, log));
    wizard.setSize(640, 480);
    juce::Image image(juce::Image::ARGB, 640, 480, true);
    {
        // The block ends the Graphics before the image is saved and its pixels are read.
        juce::Graphics g(image);
        g.fillAll(kormi::ui::Constants::Color::BACKGROUND_WINDOW);
        wizard.paintEntireComponent(g, false);
    }
    testing_support::saveSnapshot(image, "kormi/ui/wizard.png");
    EXPECT_EQ(image.getPixelAt(320, 100), juce::Colour(0xFF283D57)) << "help panel fill";
    // Below the page's end at 440 and left of the buttons, so this pixel shows the bare strip.
    EXPECT_EQ(image.getPixelAt(5, 460), kormi::ui::Constants::Color::BACKGROUND_TRACK) << "button strip";
    auto const light = [](juce::Colour c) { return c.getBrightness() > 0.7f; };
    EXPECT_GT(testing_support::countWhere(image, { 20, 30, 600, 110 }, light), 50) << "help text";
    EXPECT_GT(testing_support::countWhere(image, { 10, 7, 300, 22 }, light), 20) << "help title";
    testing_support::pumpMessages(150);
}

TEST(LogoWindow, FrameStripKeysAndSnapshot)
{
    testing_support::withDesktopWindows([] {
        kormi::ui::LogoWindow window(96, true, true);
        window.setSize(600, 400);
        EXPECT_EQ(window.getName(), "Vantelo");
        EXPECT_TRUE(window.isOnDesktop());
        EXPECT_FALSE(window.isVisible());
        // The frame begins at half the logo size, 96 / 2 = 48, and runs to the right and bottom
        // edges: 600 - 48 = 552 and 400 - 48 = 352. The logo therefore overhangs the frame's
        // corner.
        EXPECT_EQ(window.frame(), juce::Rectangle<int>(48, 48, 552, 352));
        // One pixel inside the frame on the left, right and bottom: 49 + 550 = 599 and 359 + 40 =
        // 399.
        EXPECT_EQ(window.strip(), juce::Rectangle<int>(49, 359, 550, 40));
        EXPECT_LE(kormi::ui::LogoWindow::tagline().length(), 30);

        // Under Xvfb no compositor runs: a transparent band would show black there.
        EXPECT_EQ(window.m_seeThrough, juce::Desktop::canUseSemiTransparentWindows());
        EXPECT_EQ(window.isOpaque(), !window.m_seeThrough);
        // Set by hand so that both ways of painting are covered, whatever the display supports.
        window.m_seeThrough = false;
        auto const opaque = testing_support::snapshotOf(window, "kormi/ui/logo-window-opaque.png");
        EXPECT_EQ(opaque.getPixelAt(10, 300), kormi::ui::Constants::Color::BACKGROUND_WINDOW)
            << "outside the frame, without a compositor";
        EXPECT_EQ(opaque.getPixelAt(300, 20), kormi::ui::Constants::Color::BACKGROUND_WINDOW) << "above the frame";
        EXPECT_EQ(opaque.getPixelAt(300, 380), kormi::ui::Constants::Color::BACKGROUND_TRACK);
        window.m_seeThrough = true; // as with a compositor
        // An opaque component promises JUCE to fill its whole area, which no longer holds once the
        // band outside the frame is transparent.
        window.setOpaque(false);
        auto const image = testing_support::snapshotOf(window, "kormi/ui/logo-window.png");
        EXPECT_EQ(image.getPixelAt(10, 300).getAlpha(), 0) << "outside the frame";
        EXPECT_EQ(image.getPixelAt(300, 380), kormi::ui::Constants::Color::BACKGROUND_TRACK);
        EXPECT_EQ(image.getPixelAt(300, 200), kormi::ui::Constants::Color::BACKGROUND_TAB);
        EXPECT_EQ(image.getPixelAt(590, 60), kormi::ui::Constants::Color::BACKGROUND_WINDOW) << "header band";
        // Exact equality, so the blended edge pixels of the letters do not count.
        auto const outline = [](juce::Colour c) { return c == kormi::ui::Constants::Color::STD_OUTLINE; };
        EXPECT_GT(testing_support::countWhere(image, { 110, 55, 200, 45 }, outline), 100) << "product name";
        EXPECT_GT(testing_support::countWhere(image, { 0, 0, 96, 96 },
                                              [](juce::Colour c) { return c.getGreen() > 220 && c.getBlue() < 100; }),
                  50)
            << "logo";

        // Both flags are off together, so this shows what disappears without telling which flag
        // controls the title and which the strip.
        kormi::ui::LogoWindow plain(96, false, false);
        plain.setSize(600, 400);
        auto const bare = testing_support::snapshotOf(plain, "kormi/ui/logo-window-plain.png");
        EXPECT_EQ(testing_support::countWhere(bare, { 110, 55, 200, 45 }, outline), 0) << "no title";
        EXPECT_EQ(bare.getPixelAt(300, 380), kormi::ui::Constants::Color::BACKGROUND_TAB) << "no strip";

        // -1 means that the callback has not run yet. The callback arrives through the message
        // loop and writes to this local, so the test waits for it before leaving the scope.
        int result = -1;
        window.setVisible(true);
        // The third argument is left at its default, so JUCE does not delete the window when the
        // modal state ends. That is required here, as the window lives on the stack.
        window.enterModalState(false, juce::ModalCallbackFunction::create([&result](int r) { result = r; }));
        EXPECT_FALSE(window.keyPressed(juce::KeyPress('x')));
        EXPECT_TRUE(window.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return result != -1; }, 1000));
        EXPECT_EQ(result, 0);
    });
}
} // namespace wizard_test
} // namespace
