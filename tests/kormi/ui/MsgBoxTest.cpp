/*
 * Checks message boxes: the layout for each set of flags, the queue that lets one box open at a
 * time, the keys, the blocking form, the "show once" setting and the painted look. Boxes delete
 * themselves after they are answered, so tests hold them in SafePointers and pump the message loop
 * until a pointer turns null or the next box becomes modal. Answers are gathered as "title=result"
 * strings, which shows both the results and their order. The queue and the instance count are
 * shared by all boxes, so each test has to close what it opened.
 */
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "kormi/TimerCallback.h"
#include "kormi/ui/ModalWindow.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace msgbox_test
{
using kormi::ui::MsgBox;
using Options = MsgBox::Options;

// Counts the saves and reports success without writing anything.
struct FakeSettings : kormi::PropertySetEx
{
    bool save() override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

// The callbacks keep a pointer to this object, so it must outlive the boxes that use them. The
// tests declare it before the boxes.
struct Answers
{
    std::vector<juce::String> log;
    juce::ModalComponentManager::Callback* callback(juce::String name)
    {
        // The callback is a heap object that belongs to whoever receives it. The name is captured
        // by value, so it remains valid after this call.
        return juce::ModalCallbackFunction::create(
            [this, name](int r) { log.push_back(name + "=" + juce::String(r)); });
    }
};

/** The box now modal, or null. */
MsgBox* openBox()
{
    return dynamic_cast<MsgBox*>(juce::Component::getCurrentlyModalComponent());
}

// The title doubles as the name in the answer log. The returned pointer is borrowed and dangles
// once the box has been answered, so callers that wait put it in a SafePointer.
MsgBox* showBox(juce::String const& title, Answers& answers, int flags = Options::OK | Options::MEDIUM)
{
    Options options;
    options.flags = flags;
    auto* box = new MsgBox(options);
    box->m_child->m_title.setText(title, juce::dontSendNotification);
    box->show(answers.callback(title));
    return box;
}

TEST(MsgBoxLayout, SizesButtonsAndCaptions)
{
    struct Case
    {
        int flags;
        int w, h;
    };
    // The high bits choose the size, and the low digit does not change it. With both 0x10000 and
    // 0x20000 set (the last case), the smaller 372 x 200 is taken.
    for (auto const& c : { Case { 0x10001, 372, 200 }, Case { 0x20002, 400, 250 }, Case { 0x40001, 550, 400 },
                           Case { 0x80002, 640, 480 }, Case { 0x30001, 372, 200 } })
    {
        Options o;
        o.flags = c.flags;
        EXPECT_EQ(o.size(), juce::Point<int>(c.w, c.h)) << c.flags;
    }
    Options none;
    none.flags = Options::OK;
    // Without a size bit there is no fixed size, and the optional is empty.
    EXPECT_FALSE(none.size().has_value());

    Options o;
    o.flags = 0x20002;
    // Only the second caption is replaced; the first and third keep their defaults, "Yes" and
    // "Cancel".
    o.caption2 = "Keep";
    MsgBox::Child child(o);
    child.setSize(368, 218);
    EXPECT_EQ(child.m_title.getBounds(), juce::Rectangle<int>(0, 0, 368, 52));
    EXPECT_EQ(child.m_text.getBounds(), juce::Rectangle<int>(16, 68, 336, 94));
    // Laid out from the right with a margin of 16 and gaps of 7: 368 - 16 - 100 = 252, then 252 -
    // 107 = 145, then 145 - 107 = 38.
    EXPECT_EQ(child.m_button3.getBounds(), juce::Rectangle<int>(252, 185, 100, 26));
    EXPECT_EQ(child.m_button2.getBounds(), juce::Rectangle<int>(145, 185, 100, 26));
    EXPECT_EQ(child.m_button1.getBounds(), juce::Rectangle<int>(38, 185, 100, 26));
    EXPECT_EQ(child.m_button1.getButtonText() + "/" + child.m_button2.getButtonText() + "/"
                  + child.m_button3.getButtonText(),
              "Yes/Keep/Cancel");

    // An empty third caption asks for Yes and No only, right-aligned: no blank button.
    Options yesNo;
    yesNo.flags = 0x20002;
    // Empty is not the same as unset: in the box above the third caption was left alone and its
    // button said "Cancel".
    yesNo.caption3 = juce::String();
    MsgBox::Child two(yesNo);
    two.setSize(368, 218);
    EXPECT_FALSE(two.m_button3.isVisible());
    EXPECT_TRUE(two.m_button2.isVisible());
    // With the third button gone, each of the others moves one place to the right.
    EXPECT_EQ(two.m_button2.getBounds(), juce::Rectangle<int>(252, 185, 100, 26));
    EXPECT_EQ(two.m_button1.getBounds(), juce::Rectangle<int>(145, 185, 100, 26));
    EXPECT_EQ(two.m_button1.getButtonText() + "/" + two.m_button2.getButtonText(), "Yes/No");

    // The options still carry the caption "Keep" from above, but a box with one button hides the
    // second, so it does not appear.
    o.flags = 0x20001 | Options::SHOW_ONCE;
    MsgBox::Child once(o);
    once.setSize(368, 218);
    // The text gives up 24 pixels of height (94 to 70) for the toggle: it ends at 138, and after a
    // gap of 7 the toggle starts at 145.
    EXPECT_EQ(once.m_text.getBounds(), juce::Rectangle<int>(16, 68, 336, 70));
    EXPECT_EQ(once.m_toggle.getBounds(), juce::Rectangle<int>(16, 145, 336, 26));
    EXPECT_EQ(once.m_button1.getBounds(), juce::Rectangle<int>(133, 185, 100, 26)) << "centred";
    EXPECT_EQ(once.m_toggle.getButtonText(), "Got it! Don't show again");
    EXPECT_FALSE(once.m_button2.isVisible());

    // One "Cancel" button, centred and 13 pixels lower; with three buttons the flag is ignored.
    o.flags = 0x20000 | Options::CANCEL_ONLY;
    // Ignored while the box has only its Cancel button. The three-button box below, built from the
    // same options, does use it.
    o.caption1 = "Not used";
    MsgBox::Child cancel(o);
    cancel.setSize(368, 218);
    EXPECT_EQ(cancel.m_button1.getButtonText(), "Cancel");
    EXPECT_EQ(cancel.m_button1.getBounds(), juce::Rectangle<int>(133, 185 + 13, 100, 26));
    EXPECT_FALSE(cancel.m_button2.isVisible());
    o.flags = 0x20002 | Options::CANCEL_ONLY;
    MsgBox::Child three(o);
    three.setSize(368, 218);
    EXPECT_EQ(three.m_button1.getButtonText(), "Not used");
    EXPECT_EQ(three.m_button1.getBounds(), juce::Rectangle<int>(38, 185, 100, 26));
}

// Boxes wait in order: A open, B then C shown: B opens when A closes, C after B.
TEST(MsgBoxQueue, WaitingBoxesOpenOldestFirst)
{
    testing_support::withDesktopWindows([] {
        Answers answers;
        juce::Component::SafePointer<MsgBox> a = showBox("A", answers);
        juce::Component::SafePointer<MsgBox> b = showBox("B", answers);
        juce::Component::SafePointer<MsgBox> c = showBox("C", answers);
        EXPECT_EQ(openBox(), a.getComponent());
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(b->isVisible());
        EXPECT_FALSE(c->isVisible());
        // The open box is not counted, only B and C.
        EXPECT_EQ(MsgBox::waitingCount(), 2);

        // The three boxes are closed in three ways: directly, by the button and by Escape, which
        // answers 0.
        a->exitModalState(1);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return b != nullptr && b->isCurrentlyModal(); }, 1500));
        EXPECT_FALSE(c->isVisible()) << "C waits behind B";
        b->m_child->m_button1.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return c != nullptr && c->isCurrentlyModal(); }, 1500));
        c->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return c == nullptr; }, 1500));
        EXPECT_EQ(answers.log, (std::vector<juce::String> { "A=1", "B=1", "C=0" }));
        // Each box shown has been deleted again.
        EXPECT_EQ(MsgBox::m_instances, 0);
    });
}

// The application quitting with a box up and others waiting: all go; the waiting ones
// are never answered, the open one answers 0 (as Escape does) should the loop run on.
TEST(MsgBoxQueue, CloseAllDeletesTheOpenAndTheWaitingBoxesUnanswered)
{
    testing_support::withDesktopWindows([] {
        Answers answers;
        juce::Component::SafePointer<MsgBox> a = showBox("A", answers);
        juce::Component::SafePointer<MsgBox> b = showBox("B", answers);
        juce::Component::SafePointer<MsgBox> c = showBox("C", answers);
        ASSERT_EQ(openBox(), a.getComponent());
        MsgBox::closeAll();
        // Checked without pumping: the boxes are gone when closeAll returns, not at some later
        // message.
        EXPECT_EQ(a.getComponent(), nullptr);
        EXPECT_EQ(b.getComponent(), nullptr);
        EXPECT_EQ(c.getComponent(), nullptr);
        EXPECT_EQ(MsgBox::m_instances, 0);
        EXPECT_EQ(MsgBox::waitingCount(), 0);
        EXPECT_EQ(openBox(), nullptr);
        // A box shown afterwards opens at once.
        juce::Component::SafePointer<MsgBox> d = showBox("D", answers);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return d != nullptr && d->isCurrentlyModal(); }, 1500));
        d->exitModalState(1);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return d == nullptr; }, 1500));
        // A's answer comes from the message loop, as D's does, so the test does not depend on
        // which arrives first. B and C must be missing from the list.
        std::sort(answers.log.begin(), answers.log.end());
        EXPECT_EQ(answers.log, (std::vector<juce::String> { "A=0", "D=1" }));
    });
}

// C arrives after A closed but before B opened: it waits behind B, both open.
TEST(MsgBoxQueue, BoxArrivingWhileTheNextIsAboutToOpen)
{
    testing_support::withDesktopWindows([] {
        Answers answers;
        juce::Component::SafePointer<MsgBox> a = showBox("A", answers);
        juce::Component::SafePointer<MsgBox> b = showBox("B", answers);
        a->exitModalState(1);
        // Waits only for A to go, which may fall before or after B has opened.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return a == nullptr; }, 1500));
        juce::Component::SafePointer<MsgBox> c;
        // Either order is accepted here. In both, C has to stay hidden until B has been answered.
        if (b->isCurrentlyModal())
            c = showBox("C", answers); // B opened already in the same pass
        else
        {
            c = showBox("C", answers);
            EXPECT_FALSE(c->isVisible()) << "not before B";
        }
        ASSERT_TRUE(testing_support::pumpUntil([&] { return b != nullptr && b->isCurrentlyModal(); }, 1500));
        EXPECT_FALSE(c->isVisible());
        b->exitModalState(2);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return c != nullptr && c->isCurrentlyModal(); }, 1500));
        c->exitModalState(1);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return c == nullptr; }, 1500));
        EXPECT_EQ(answers.log, (std::vector<juce::String> { "A=1", "B=2", "C=1" }));
    });
}

// This button answers 1 despite its caption; Escape is what answers 0.
TEST(MsgBoxKeys, TheCancelOnlyButtonAnswersAsOK)
{
    testing_support::withDesktopWindows([] {
        Answers answers;
        juce::Component::SafePointer<MsgBox> box = showBox("C", answers, Options::MEDIUM | Options::CANCEL_ONLY);
        box->m_child->m_button1.triggerClick();
        testing_support::pumpUntil([&] { return box == nullptr; }, 1500);
        EXPECT_EQ(answers.log, (std::vector<juce::String> { "C=1" }));
    });
}

TEST(MsgBoxKeys, AnswersPerFlags)
{
    testing_support::withDesktopWindows([] {
        struct Case
        {
            int flags;
            int key;
            bool consumed;
            int answer; // -1: still open
        };
        // With three buttons Y and N answer 1 and 2, and Return is passed on because it picks none
        // of them. With one button Return answers 1 and the letters are passed on. Escape answers
        // 0 in both.
        for (auto const& c : { Case { 0x20002, 'Y', true, 1 }, Case { 0x20002, 'N', true, 2 },
                               Case { 0x20002, juce::KeyPress::escapeKey, true, 0 },
                               Case { 0x20002, juce::KeyPress::returnKey, false, -1 },
                               Case { 0x20001, juce::KeyPress::returnKey, true, 1 }, Case { 0x20001, 'Y', false, -1 },
                               Case { 0x20001, 'N', false, -1 }, Case { 0x20001, juce::KeyPress::escapeKey, true, 0 } })
        {
            SCOPED_TRACE(testing::Message() << std::hex << c.flags << " key " << std::dec << c.key);
            Answers answers;
            juce::Component::SafePointer<MsgBox> box = showBox("K", answers, c.flags);
            EXPECT_EQ(box->keyPressed(juce::KeyPress(c.key)), c.consumed);
            // Where the box is expected to stay open, the wait is meant to run out, so it is kept
            // to 100 ms.
            testing_support::pumpUntil([&] { return box == nullptr; }, c.answer < 0 ? 100 : 1500);
            if (c.answer < 0)
            {
                EXPECT_TRUE(answers.log.empty());
                // The box must go before the next round, or the next one would wait behind it
                // instead of opening.
                box->exitModalState(0);
                testing_support::pumpUntil([&] { return box == nullptr; }, 1500);
            }
            else
                EXPECT_EQ(answers.log, (std::vector<juce::String> { "K=" + juce::String(c.answer) }));
        }
        // A disabled first button swallows every key.
        Answers answers;
        juce::Component::SafePointer<MsgBox> box = showBox("D", answers, 0x20002);
        // Disabling the child disables the buttons inside it as well. Y would otherwise answer 1,
        // as in the table above.
        box->m_child->setEnabled(false);
        EXPECT_TRUE(box->keyPressed(juce::KeyPress('Y')));
        testing_support::pumpMessages(50);
        EXPECT_TRUE(answers.log.empty());
        box->exitModalState(0);
        testing_support::pumpUntil([&] { return box == nullptr; }, 1500);
    });
}

// The blocking form opens at once even while a box is open; a box shown meanwhile waits
// for it. The loop is ended by a timer.
// On an X server of its own: the blocking box's modal loop and its focus changes met
// another program's windows on a shared server once (an X BadWindow error).
TEST(MsgBoxQueue, BlockingBoxOpensAtOnceAndOthersWaitForIt)
{
    testing_support::withPrivateDisplay([] {
        Answers answers;
        juce::Component::SafePointer<MsgBox> waiting;
        // showModal does not return until the box is answered, so the checks and the click that
        // ends it run from this timer, inside the box's own message loop.
        kormi::TimerCallback ender([&](juce::Timer* t) {
            // Stopped first, so the checks run once.
            t->stopTimer();
            auto* modal = openBox();
            ASSERT_NE(modal, nullptr);
            EXPECT_TRUE(modal->isVisible());
            waiting = showBox("W", answers);
            EXPECT_FALSE(waiting->isVisible()) << "waits for the blocking box";
            modal->m_child->m_button2.triggerClick();
        });
        // Started before the blocking call, since nothing after that call runs while the box is
        // open.
        ender.startTimer(100);
        Options o;
        o.flags = 0x20002;
        // The 2 comes from the second button, clicked by the timer.
        EXPECT_EQ(MsgBox::showModal("Blocking", "Text", o), 2);
        ASSERT_TRUE(
            testing_support::pumpUntil([&] { return waiting != nullptr && waiting->isCurrentlyModal(); }, 1500));
        waiting->exitModalState(1);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return waiting == nullptr; }, 1500));
        EXPECT_EQ(answers.log, (std::vector<juce::String> { "W=1" }));
    });
}

// Counts deletions apart from calls, so a callback that is dropped without being called can be
// told from one that leaks. The counters are held by reference and must outlive it.
struct CountingCallback : juce::ModalComponentManager::Callback
{
    explicit CountingCallback(int& deleted, int& called) : m_deleted(deleted), m_called(called) {}
    ~CountingCallback() override { ++m_deleted; }
    void modalStateFinished(int) override { ++m_called; }
    int& m_deleted;
    int& m_called;
};

TEST(MsgBoxShowOnce, TickedOKStoresAndSavesEscapeStoresNothing)
{
    testing_support::withDesktopWindows([] {
        FakeSettings settings;
        Options o;
        o.flags = 0x20001;
        int deleted = 0, called = 0;

        // Escape with the toggle ticked: nothing stored.
        ASSERT_TRUE(MsgBox::showOnce(settings, "intro", "Hello", "Text", o, new CountingCallback(deleted, called)));
        juce::Component::SafePointer<MsgBox> box = openBox();
        ASSERT_NE(box.getComponent(), nullptr);
        box->m_child->m_toggle.setToggleState(true, juce::dontSendNotification);
        box->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return box == nullptr; }, 1500));
        // The setting's key is "ui::message_box_" followed by the name given to showOnce.
        EXPECT_FALSE(settings.containsKey("ui::message_box_intro"));
        EXPECT_EQ(settings.saves, 0);

        // Ticked and OK: false stored and saved; the next call shows nothing.
        ASSERT_TRUE(MsgBox::showOnce(settings, "intro", "Hello", "Text", o, new CountingCallback(deleted, called)));
        box = openBox();
        box->m_child->m_toggle.setToggleState(true, juce::dontSendNotification);
        box->m_child->m_button1.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return box == nullptr; }, 1500));
        EXPECT_TRUE(settings.containsKey("ui::message_box_intro"));
        // The fallback is the opposite of the expected value, so a missing entry would not pass as
        // a stored false. The check for "other" below does the same with true.
        EXPECT_FALSE(settings.getBoolValue("ui::message_box_intro", true));
        EXPECT_EQ(settings.saves, 1);
        EXPECT_EQ(called, 2);
        // False means no box was shown. The callback was handed over all the same, so it must be
        // deleted: three deletions, two calls.
        EXPECT_FALSE(MsgBox::showOnce(settings, "intro", "Hello", "Text", o, new CountingCallback(deleted, called)));
        EXPECT_EQ(openBox(), nullptr);
        EXPECT_EQ(called, 2) << "not called";
        EXPECT_EQ(deleted, 3) << "but not leaked";

        // Unticked OK stores true (the box keeps showing).
        ASSERT_TRUE(MsgBox::showOnce(settings, "other", "Hello", "Text", o, nullptr));
        box = openBox();
        box->m_child->m_button1.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return box == nullptr; }, 1500));
        EXPECT_TRUE(settings.getBoolValue("ui::message_box_other", false));
    });
}

// Yes/No/Cancel box at 400 x 250: logo at the top-left, frame, orange rule, title,
// three buttons in the grey band.
void checkSnapshot()
{
    Options o;
    o.flags = 0x20002;
    // On the stack and not shown: it is only painted into images, so no message loop is involved.
    MsgBox box(o);
    box.m_child->m_title.setText("Save changes?", juce::dontSendNotification);
    box.m_child->m_text.setText("The style \"Bossa Nova 2\" has unsaved changes. Save them before loading the "
                                "next style?",
                                false);
    box.setSize(400, 250);
    // Under Xvfb no compositor runs: a transparent band would show black there.
    EXPECT_EQ(box.m_seeThrough, juce::Desktop::canUseSemiTransparentWindows());
    EXPECT_EQ(box.isOpaque(), !box.m_seeThrough);
    // Both looks are forced in turn, so they are checked whatever the display supports. The flag
    // is consulted at paint time, so changing it between snapshots is enough for the painting.
    box.m_seeThrough = false;
    auto const opaque = testing_support::snapshotOf(box, "kormi/ui/msgbox-yes-no-cancel-opaque.png");
    // The frame's outline is at x = 32, so x = 10 lies in the band to its left.
    EXPECT_EQ(opaque.getPixelAt(10, 200), kormi::ui::Constants::Color::BACKGROUND_WINDOW)
        << "outside the frame, without a compositor";
    EXPECT_EQ(opaque.getPixelAt(200, 10), kormi::ui::Constants::Color::BACKGROUND_WINDOW);
    EXPECT_EQ(opaque.getPixelAt(32, 120), kormi::ui::Constants::Color::STD_OUTLINE);
    box.m_seeThrough = true; // as with a compositor
    // An opaque component promises to fill its whole area, which no longer holds once the band is
    // left transparent.
    box.setOpaque(false);
    auto const image = testing_support::snapshotOf(box, "kormi/ui/msgbox-yes-no-cancel.png");
    EXPECT_EQ(image.getPixelAt(10, 200).getAlpha(), 0) << "outside the frame: transparent";
    EXPECT_EQ(image.getPixelAt(32, 120), kormi::ui::Constants::Color::STD_OUTLINE) << "frame outline";
    auto const orange = [](juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 130 && c.getGreen() < 160; };
    // Searches a strip 10 pixels high for the rule and gets its exact extent: 3 pixels high from y
    // = 84, and from x = 64 to 64 + 335 = 399, one pixel short of the box's right edge.
    EXPECT_EQ(testing_support::boundsWhere(image, { 64, 80, 336, 10 }, orange), juce::Rectangle<int>(64, 84, 335, 3));
    auto const green = [](juce::Colour c) { return c.getGreen() > 220 && c.getRed() > 150 && c.getBlue() < 100; };
    EXPECT_GT(testing_support::countWhere(image, { 0, 0, 64, 64 }, green), 20) << "logo drawn";
    for (auto* b : { &box.m_child->m_button1, &box.m_child->m_button2, &box.m_child->m_button3 })
    {
        // The button's bounds are relative to the child, so the child's position is added to get
        // image coordinates.
        auto const r = b->getBounds() + box.m_child->getPosition();
        // Counts nearly white pixels inside the button, so one that was not painted fails under
        // its caption.
        EXPECT_GT(testing_support::countWhere(image, r, [](juce::Colour c) { return c.getBrightness() > 0.85f; }), 10)
            << b->getButtonText();
    }
}
TEST(MsgBoxSnapshot, YesNoCancelAtAGlance)
{
    testing_support::withDesktopWindows([] { checkSnapshot(); });
}

} // namespace msgbox_test
} // namespace
