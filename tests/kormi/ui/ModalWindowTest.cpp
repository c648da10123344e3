/*
 * Checks modal windows, input prompts and pop-ups, from pixel layout to how they close. Clicks and
 * closings take effect through the message loop, so the tests trigger an action, pump messages
 * until a result changes or a SafePointer turns null, and only then compare. Tests that need focus
 * or real windows run inside a display helper. Some state is shared by the whole process, namely
 * the createAsComponent flag, the pop-up and pseudo-modal registrations and the stack of modal
 * components, so each step has to put it back before the next.
 */
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace modal_window_test
{
using kormi::ui::ModalWindow;

// A 300 x 200 window whose cancel can be refused and whose OK caption can be changed while it
// exists. The fields are public so that a test can alter them between steps.
struct Dialog : ModalWindow
{
    explicit Dialog(bool withEditor = false)
    {
        setName("Dialog");
        if (withEditor)
            addAndMakeVisible(m_editor);
        setSize(300, 200);
        // Called from this constructor, where the overrides below are already in effect. From the
        // base constructor a virtual call would not reach them, and m_okText would not exist yet.
        finaliseWindow();
    }
    // False keeps the window open. The request is counted either way, so a refused cancel can be
    // told from one that was not asked for.
    bool onCancel() override
    {
        ++m_cancelAsked;
        return m_allowCancel;
    }
    juce::String okText() const override { return m_okText; }

    juce::TextEditor m_editor;
    bool m_allowCancel = true;
    int m_cancelAsked = 0;
    juce::String m_okText { "OK" };
};

// Made on the heap because the pop-ups that receive it are told to own their content.
juce::Component* sized(juce::String const& name)
{
    auto* c = new juce::Component(name);
    c->setSize(120, 80);
    return c;
}

TEST(ModalLayout, ButtonsStripAndChildren)
{
    Dialog dialog;
    // Margins and gaps are 7 pixels: Cancel starts at 300 - 7 - 100 = 193, OK at 193 - 7 - 100 =
    // 86, and both at 200 - 7 - 26 = 167 from the top.
    EXPECT_EQ(dialog.m_ok.getBounds(), juce::Rectangle<int>(86, 167, 100, 26));
    EXPECT_EQ(dialog.m_cancel.getBounds(), juce::Rectangle<int>(193, 167, 100, 26));
    EXPECT_EQ(dialog.getIndexOfChildComponent(&dialog.m_cancel), dialog.getNumChildComponents() - 1);

    // A caption that changes at run time shows at the next paint.
    dialog.m_okText = "Apply";
    juce::Image image(juce::Image::ARGB, 300, 200, true);
    juce::Graphics g(image);
    // The new caption is picked up during painting, so the button's text is compared only after
    // this call.
    dialog.paintEntireComponent(g, false);
    EXPECT_EQ(dialog.m_ok.getButtonText(), "Apply");
    EXPECT_EQ(image.getPixelAt(5, 170), kormi::ui::Constants::Color::BACKGROUND_TRACK) << "bottom strip";

    kormi::ui::ModalWindowOfComponent low(new juce::Component("inner"), 200, 30);
    EXPECT_EQ(low.getName(), "inner");
    // A button with its margins needs 7 + 26 + 7 = 40 pixels, more than the 30 there are. The
    // content's height stops at 0 instead of going negative; its width is 200 - 14 = 186.
    EXPECT_EQ(low.m_component->getBounds(), juce::Rectangle<int>(7, 7, 186, 0)) << "strip takes all 30";

    // The input window writes its result back into this string, so the string must outlive the
    // window.
    juce::String value("Grand Piano");
    kormi::ui::InputWindow input("Name", value);
    EXPECT_EQ(input.getBounds(), juce::Rectangle<int>(0, 0, 400, 110));
    EXPECT_EQ(input.m_label.getBounds(), juce::Rectangle<int>(7, 7, 386, 26));
    EXPECT_EQ(input.m_editor.getBounds(), juce::Rectangle<int>(7, 33, 386, 26));
    // The old value starts fully selected, so typing replaces it.
    EXPECT_EQ(input.m_editor.getHighlightedText(), "Grand Piano");

    // Embedded as a plain child: no buttons, no keys, clicks do nothing.
    ModalWindow::createAsComponent = true;
    Dialog embedded;
    // The flag is static and matters while a window is constructed: embedded stays a plain child
    // after the reset. Left on, it would affect the windows of later tests.
    ModalWindow::createAsComponent = false;
    EXPECT_EQ(embedded.m_ok.getParentComponent(), nullptr);
    // False means the key was not used, so it can go on to the component that embeds this one.
    EXPECT_FALSE(embedded.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(embedded.m_cancelAsked, 0);
    testing_support::pumpMessages(150); // the focus requests end themselves
}

TEST(ModalWindow, EscapeVetoReturnWritesTheValueCancelLeavesIt)
{
    testing_support::withPrivateDisplay([] {
        int result = -1;
        auto* dialog = new Dialog();
        dialog->m_allowCancel = false;
        // The SafePointer turns null when the host is deleted. The plain dialog pointer does not,
        // so it is used only while the host is known to be open.
        juce::Component::SafePointer<juce::Component> host = ModalWindow::show(
            dialog, [&result](int r) { result = r; }, false);
        ASSERT_NE(host.getComponent(), nullptr);
        EXPECT_TRUE(host->isCurrentlyModal());
        // The key counts as used even when the cancel is refused.
        EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        // Closing is asynchronous: without this pause the window would still be there even if the
        // veto had no effect.
        testing_support::pumpMessages(50);
        EXPECT_EQ(dialog->m_cancelAsked, 1);
        EXPECT_NE(host.getComponent(), nullptr) << "vetoed: still open";
        dialog->m_allowCancel = true;
        dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return host == nullptr; }, 1000));
        EXPECT_EQ(result, 0);

        // Return in the editor of an input window: the value is written, result 1.
        juce::String value("Old");
        // Neither button answers -1, so the wait below cannot end on the previous result.
        result = -1;
        kormi::ui::InputWindow::show("Rename", "Name", value, [&result](int r) { result = r; });
        // The window is not handed out here, so it is found as the first child of the component
        // now modal.
        auto* input =
            dynamic_cast<kormi::ui::InputWindow*>(juce::Component::getCurrentlyModalComponent()->getChildComponent(0));
        ASSERT_NE(input, nullptr);
        EXPECT_TRUE(input->m_pParent->isResizable());
        // The key sent below goes to whatever has the focus, so the editor must have it first.
        // Otherwise the test would not show that Return gets past the editor.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return input->m_editor.hasKeyboardFocus(false); }, 1000))
            << "the editor is the first focusable child";
        input->m_editor.setText("New", false);
        auto* peer = input->getPeer();
        ASSERT_NE(peer, nullptr);
        EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey)))
            << "Return passes the editor and reaches the dialog";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return result != -1; }, 1000));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(value, "New");

        result = -1;
        kormi::ui::InputWindow::show("Rename", "Name", value, [&result](int r) { result = r; });
        // The first window has been answered, so the pointer must be fetched again for the new
        // one.
        input =
            dynamic_cast<kormi::ui::InputWindow*>(juce::Component::getCurrentlyModalComponent()->getChildComponent(0));
        ASSERT_NE(input, nullptr);
        input->m_editor.setText("Discarded", false);
        input->m_cancel.triggerClick();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return result != -1; }, 1000));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(value, "New") << "Cancel leaves it";
    });
}

TEST(ModalWindow, DialogWithoutFocusableChildrenFocusesOK)
{
    testing_support::withPrivateDisplay([] {
        auto* dialog = new Dialog();
        // Both buttons are made focusable, so the test shows that OK is preferred and not merely
        // the only candidate.
        dialog->m_ok.setWantsKeyboardFocus(true);
        dialog->m_cancel.setWantsKeyboardFocus(true);
        juce::Component::SafePointer<juce::Component> host = ModalWindow::show(dialog, {}, false);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return dialog->m_ok.hasKeyboardFocus(false); }, 1000));
        dialog->m_ok.triggerClick();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return host == nullptr; }, 1000));
    });
}

TEST(ModalWindow, AcceptedInADialogWindowEndsThatDialogAndOutsideOneDoesNothing)
{
    // The nearest dialog window around the accepted window leaves its modal state, also
    // while another dialog opened after it is the one in front.
    struct Case
    {
        bool ok;
        int result;
    };
    for (auto const c : { Case { true, 1 }, Case { false, 0 } })
    {
        SCOPED_TRACE(c.ok ? "OK" : "Cancel");
        // The host lives on the stack, so it is entered below with deletion on dismissal turned
        // off. Its end shows as a changed result, not as a null pointer.
        juce::DialogWindow host("host", juce::Colours::black, true, false);
        auto* dialog = new Dialog();
        // The host takes ownership of the dialog and resizes itself to fit it.
        host.setContentOwned(dialog, true);
        int result = -1;
        host.enterModalState(false, juce::ModalCallbackFunction::create([&result](int r) { result = r; }), false);
        // Entered last, so this is the front modal component. Ending whichever one is in front
        // would end the wrong dialog.
        juce::DialogWindow other("other", juce::Colours::black, true, false);
        other.enterModalState(false, nullptr, false);

        (c.ok ? dialog->m_ok : dialog->m_cancel).triggerClick();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return result != -1; }, 1000));
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(host.isCurrentlyModal(false));
        EXPECT_TRUE(other.isCurrentlyModal(false)) << "the other dialog stays";
        other.exitModalState(0);
        // Lets the ended modal states be processed before the next round puts new ones up.
        testing_support::pumpMessages(10);
    }

    // Accepted where no dialog window holds it: nothing ends, nothing fails.
    Dialog loose;
    loose.m_ok.triggerClick();
    loose.m_cancel.triggerClick();
    testing_support::pumpMessages(20);
    // Both buttons were clicked, but only Cancel asks onCancel.
    EXPECT_EQ(loose.m_cancelAsked, 1);
    testing_support::pumpMessages(150); // the focus requests end themselves
}

TEST(PopUpWindow, PlacementTable)
{
    using kormi::ui::PopUpWindow;
    struct Case
    {
        // Pointer position, pop-up size, lower right limit, and the expected top left corner.
        juce::Point<int> mouse, size, limit, expected;
    };
    // An axis that would pass the limit flips to the other side of the pointer: 1800 + 300 is over
    // 1920, so x becomes 1500. Ending exactly on the limit still fits (1620 + 300 = 1920, 880 +
    // 200 = 1080); one pixel more flips both axes. Each axis is decided by itself.
    for (auto const& c : { Case { { 1800, 100 }, { 300, 200 }, { 1920, 1080 }, { 1500, 100 } },
                           Case { { 100, 1000 }, { 300, 200 }, { 1920, 1080 }, { 100, 800 } },
                           Case { { 1620, 880 }, { 300, 200 }, { 1920, 1080 }, { 1620, 880 } },
                           Case { { 1621, 881 }, { 300, 200 }, { 1920, 1080 }, { 1321, 681 } } })
        EXPECT_EQ(PopUpWindow::placeAtMouse(c.mouse, c.size, c.limit), c.expected);
    // Centred on the parent: x is 100 + (200 - 300) / 2 = 50. The height differs by 51, an odd
    // number, and the half pixel resolves to 75.
    EXPECT_EQ(PopUpWindow::placeOnParent({ 100, 100, 200, 100 }, { 300, 151 }), juce::Point<int>(50, 75))
        << "overlaps a smaller parent evenly";
}

// Destroying an older pop-up leaves the newer one registered; the posted deletion on the
// main window's activation never deletes a pop-up twice.
TEST(PopUpWindow, RegistrationAndPostedDeletion)
{
    testing_support::withDesktopWindows([] {
        using kormi::ui::PopUpWindow;
        juce::Component parent;
        parent.setBounds(100, 100, 400, 300);
        parent.addToDesktop(0);
        auto* first = new PopUpWindow(sized("picker"), &parent, true);
        EXPECT_EQ(PopUpWindow::instance(), first);
        // On the stack and declared before the pop-up that shows it, which is therefore told not
        // to own it.
        juce::Component content("search");
        content.setSize(200, 100);
        auto* second = new PopUpWindow(&content, &parent, false);
        // Centred on the parent: 100 + (400 - 200) / 2 = 200 across and 100 + (300 - 100) / 2 =
        // 200 down.
        EXPECT_EQ(second->getScreenBounds(), juce::Rectangle<int>(200, 200, 200, 100));
        // Without a compositor (Xvfb) a see-through pop-up would show black wherever its
        // content paints nothing: it is opaque in the window colour there.
        bool const seeThrough = juce::Desktop::canUseSemiTransparentWindows();
        EXPECT_EQ(second->isOpaque(), !seeThrough);
        auto const popUp = testing_support::snapshotOf(*second, "kormi/ui/pop-up-window.png");
        if (!seeThrough)
            EXPECT_EQ(popUp.getPixelAt(100, 50), kormi::ui::Constants::Color::BACKGROUND_WINDOW);
        else
            EXPECT_EQ(popUp.getPixelAt(100, 50).getAlpha(), 0);
        EXPECT_TRUE(second->isAlwaysOnTop());
        EXPECT_TRUE(second->isVisible());
        // The application loses the focus: the pop-up hides, floating windows stop floating.
        juce::Component floating;
        kormi::ui::setFloating(floating);
        floating.setSize(50, 50);
        floating.addToDesktop(0);
        kormi::ui::onApplicationActivityChanged(false);
        EXPECT_FALSE(second->isVisible());
        EXPECT_FALSE(floating.isAlwaysOnTop());
        kormi::ui::onApplicationActivityChanged(true);
        EXPECT_TRUE(floating.isAlwaysOnTop());
        EXPECT_FALSE(second->isVisible()) << "a pop-up hidden stays hidden";
        floating.removeFromDesktop();

        // A window that hides while the application is inactive comes back with it; one
        // already hidden stays hidden.
        juce::Component hiding, hidden;
        for (auto* c : { &hiding, &hidden })
        {
            // With true the window also hides while the application is inactive, instead of only
            // ceasing to float.
            kormi::ui::setFloating(*c, true);
            c->setSize(50, 50);
            c->addToDesktop(0);
        }
        // Only this one of the two is shown. Reactivation must bring back what it hid itself, not
        // every registered window.
        hiding.setVisible(true);
        kormi::ui::onApplicationActivityChanged(false);
        EXPECT_FALSE(hiding.isVisible());
        EXPECT_FALSE(hiding.isAlwaysOnTop());
        kormi::ui::onApplicationActivityChanged(true);
        EXPECT_TRUE(hiding.isVisible());
        EXPECT_TRUE(hiding.isAlwaysOnTop());
        EXPECT_FALSE(hidden.isVisible());
        for (auto* c : { &hiding, &hidden })
            c->removeFromDesktop();
        delete first;
        EXPECT_EQ(PopUpWindow::instance(), second) << "only its own registration is cleared";

        juce::Component::SafePointer<PopUpWindow> safe(second);
        kormi::ui::onMainWindowActivated();
        kormi::ui::onMainWindowActivated(); // two posts for the same window
        EXPECT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 1000));
        // The second post may still be queued when the window is gone, so it gets time to run and
        // find nothing.
        testing_support::pumpMessages(30);
        EXPECT_EQ(PopUpWindow::instance(), nullptr);
        EXPECT_EQ(content.getParentComponent(), nullptr) << "content not owned, not deleted";

        // Deleted before the posted deletion runs: nothing happens (ASan would tell).
        auto* third = new PopUpWindow(sized("x"), &parent, true);
        kormi::ui::onMainWindowActivated();
        delete third;
        testing_support::pumpMessages(30);

        // The pseudo-modal window: close button deletes it and its content without Cancel.
        auto* dialog = new Dialog();
        juce::Component::SafePointer<kormi::ui::PseudoModalWindow> pseudo =
            new kormi::ui::PseudoModalWindow(&parent, dialog);
        EXPECT_EQ(kormi::ui::PseudoModalWindow::instance(), pseudo.getComponent());
        EXPECT_FALSE(pseudo->isCurrentlyModal());
        // The main window active again: the pseudo-modal window comes to the front.
        struct Fronted : juce::ComponentListener
        {
            void componentBroughtToFront(juce::Component&) override { ++count; }
            int count = 0;
        } fronted;
        // Added after the window exists, so only what the activation does is counted. The count is
        // read without pumping: the window comes forward within the call.
        pseudo->addComponentListener(&fronted);
        kormi::ui::onMainWindowActivated();
        EXPECT_EQ(fronted.count, 1);
        pseudo->removeComponentListener(&fronted);
        // A modal dialog opened meanwhile ends alone.
        juce::Component::SafePointer<juce::Component> modal = ModalWindow::show(new Dialog(), {}, false);
        // The host's first child is the dialog. Its OK must end the modal host and not the
        // pseudo-modal window that is also open.
        dynamic_cast<Dialog*>(modal->getChildComponent(0))->m_ok.triggerClick();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return modal == nullptr; }, 1000));
        EXPECT_NE(pseudo.getComponent(), nullptr);
        pseudo->closeButtonPressed();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return pseudo == nullptr; }, 1000));
        EXPECT_EQ(kormi::ui::PseudoModalWindow::instance(), nullptr);

        // OK inside the pseudo-modal window deletes the window.
        auto* inner = new Dialog();
        pseudo = new kormi::ui::PseudoModalWindow(&parent, inner);
        // This window is not modal, so there is no modal state to end: OK has to delete the window
        // itself.
        inner->m_ok.triggerClick();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return pseudo == nullptr; }, 1000));
    });
}
} // namespace modal_window_test
} // namespace
