/*
 * Tests the overlay that covers the editor and shows one panel at a time: messages with buttons,
 * text prompts and the progress of a background task. show() takes the panel and a callback; when
 * the panel closes, the callback runs while the panel still exists, and an owned panel is deleted
 * after it. After a button click, Return or Escape the tests pump the message loop until the
 * callback has recorded a result, while hide() and mouse presses on the overlay act at once. A
 * progress panel starts its task when constructed and closes only after the task has returned.
 */
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/Foreground.h"
#include "ombrix/ui/ForegroundProgress.h"

#include "kormi/ui/zsf.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
namespace foreground_test
{
using ombrix::ui::Foreground;
using Message = Foreground::Message;
using kormi::ui::zsf;

/** An editor-sized parent with a light fill, so the overlay's darkening shows. */
struct Editor : juce::Component
{
    Editor()
    {
        addAndMakeVisible(overlay);
        setSize(640, 480);
        // There is no resized() here, so the overlay is fitted once, after the editor has got its
        // size.
        overlay.setBounds(getLocalBounds());
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFFC0C0C0)); }

    Foreground overlay;
};

/** Each case starts unzoomed, with the skin made as an editor would make it. */
class ForegroundFixture : public ::testing::Test
{
protected:
    ForegroundFixture()
    {
        ombrix::ui::editorSkin();
        resetZoom();
    }
    ~ForegroundFixture() override { resetZoom(); }

    static void resetZoom()
    {
        // The zoom values are static and would carry over into the next test, hence the reset on
        // both sides of each case.
        zsf::m_user.reset();
        zsf::m_forced.reset();
        zsf::m_multiplier.reset();
    }

    /** Shows a message (owned) and records what the close callback saw. */
    Message* showMessage(unsigned flags, int width = 360, int height = 200, bool closable = false)
    {
        // The overlay owns the message, so the returned pointer is good only until the message is
        // closed. The callback notes the answer, or -1 for a panel that is no message, and whether
        // the message is still the overlay's child.
        auto* message = new Message("Title", "Text", juce::MessageBoxIconType::WarningIcon, flags, width, height);
        editor.overlay.show(message, true, closable, [this](juce::Component* c) {
            auto* m = dynamic_cast<Message*>(c);
            results.push_back(m != nullptr ? m->m_result : -1);
            contentAliveInCallback = m != nullptr && m->getParentComponent() == &editor.overlay;
        });
        return message;
    }

    /** The component a click at the message's local point lands on. */
    juce::Component* hitOnMessage(Message& message, juce::Point<int> local)
    {
        return editor.overlay.getComponentAt(local + message.getPosition());
    }

    static juce::MouseEvent pressAt(juce::Component& c, juce::Point<float> at)
    {
        // A single left press without movement, to be handed straight to mouseDown, so the tests
        // need no real pointer. The position is in the component's own coordinates.
        auto const now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1, false);
    }

    Editor editor;
    std::vector<int> results;
    bool contentAliveInCallback = false;
};

// One button layout: which flags go in, and which buttons should show, where, with which caption
// and answer. xs, captions and answers run in parallel, one entry for each shown button.
struct ButtonsCase
{
    unsigned flags;
    int width, height;
    std::vector<int> xs; // left edges of the buttons shown, in order
    std::vector<juce::String> captions;
    std::vector<int> answers; // what each answers
};

TEST_F(ForegroundFixture, MessageButtonsByFlagsAnswerWhereTheyStand)
{
    // Flag 1 gives OK alone and wins over 2, as 3 shows; 2 gives Yes and No; 4 and 8 each add a
    // further button, but only along with 2, so 12 shows none. Buttons are 90 wide with gaps of 7
    // and centred as a group: two take 187 of 360, which leaves (360 - 187) / 2 = 86.5, cut to 86,
    // and the second starts at 86 + 97 = 183.
    ButtonsCase const cases[] = {
        { 1, 360, 200, { 135 }, { "OK" }, { 0 } },
        { 2, 360, 200, { 86, 183 }, { "Yes", "No" }, { 1, 2 } },
        { 10, 360, 200, { 38, 135, 232 }, { "Yes", "No", "" }, { 1, 2, 4 } },
        { 3, 360, 200, { 135 }, { "OK" }, { 0 } },
        { 12, 360, 200, {}, {}, {} },
        { 0, 360, 200, {}, {}, {} },
        { 14, 480, 360, { 49, 146, 243, 340 }, { "Yes", "No", "", "" }, { 1, 2, 3, 4 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        // One round more than there are buttons: each round opens a new message and presses button
        // b, and the last closes it with hide(), which is the only round for flags that show no
        // button.
        for (size_t b = 0; b <= c.xs.size(); ++b)
        {
            results.clear();
            auto* message = showMessage(c.flags, c.width, c.height);
            std::vector<juce::TextButton*> shown;
            for (auto& button : message->m_buttons)
                if (button.getParentComponent() == message)
                    shown.push_back(&button);
            ASSERT_EQ(shown.size(), c.xs.size());
            for (size_t i = 0; i < shown.size(); ++i)
            {
                EXPECT_EQ(shown[i]->getBounds(), juce::Rectangle<int>(c.xs[i], c.height - 33, 90, 26));
                EXPECT_EQ(shown[i]->getButtonText(), c.captions[i]);
                EXPECT_EQ(hitOnMessage(*message, shown[i]->getBounds().getCentre()), shown[i]);
            }
            if (b == shown.size())
            {
                editor.overlay.hide(); // closed by the program: no button answered
                EXPECT_EQ(results, std::vector<int> { Message::NO_BUTTON });
                continue;
            }
            shown[b]->triggerClick();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return !results.empty(); }, 1000));
            EXPECT_EQ(results, std::vector<int> { c.answers[b] });
            // The callback reads m_result from the message, so it has to run before the message is
            // deleted.
            EXPECT_TRUE(contentAliveInCallback) << "called back before the message goes";
            EXPECT_EQ(editor.overlay.getNumChildComponents(), 0);
            EXPECT_FALSE(editor.overlay.isVisible());
        }
    }

    // The logs link stands above the buttons.
    auto* withLink = showMessage(Message::OK | Message::LOGS_LINK);
    // 346 is the width of 360 less 7 on either side; the link ends at 135 + 18 = 153, 14 above the
    // buttons at 167.
    EXPECT_EQ(withLink->m_logsLink.getBounds(), juce::Rectangle<int>(7, 135, 346, 18));
    EXPECT_EQ(withLink->m_logsLink.getButtonText(), "Reveal Logs in Finder");
    EXPECT_EQ(withLink->m_buttons[0].getY(), 167);
    editor.overlay.hide();
}

TEST_F(ForegroundFixture, ClosingByClickCloseButtonAndAPostedCloseAfterTheMessageWent)
{
    // Closable: a click on the overlay outside the message, or on the message, closes it
    // with no answer.
    juce::Component::SafePointer<juce::Component> first = showMessage(Message::OK, 360, 200, true);
    EXPECT_EQ(editor.overlay.getComponentAt(20, 20), &editor.overlay);
    editor.overlay.mouseDown(pressAt(editor.overlay, { 20.0f, 20.0f }));
    EXPECT_EQ(results, std::vector<int> { Message::NO_BUTTON });
    // A SafePointer becomes null when its component is deleted, which makes the deletion visible
    // here without touching the message.
    EXPECT_EQ(first, nullptr) << "the closed message is gone";
    auto* second = showMessage(Message::OK, 360, 200, true);
    second->mouseDown(pressAt(*second, { 200.0f, 100.0f }));
    EXPECT_EQ(results, (std::vector<int> { Message::NO_BUTTON, Message::NO_BUTTON }));

    // Not closable: clicks are ignored and no close button shows.
    auto* fixed = showMessage(Message::OK);
    EXPECT_EQ(editor.overlay.m_closeButton.getParentComponent(), nullptr);
    editor.overlay.mouseDown(pressAt(editor.overlay, { 20.0f, 20.0f }));
    fixed->mouseDown(pressAt(*fixed, { 200.0f, 100.0f }));
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(editor.overlay.isVisible());

    // A button's close is posted; the message closed meanwhile leaves it nothing to do.
    juce::Component::SafePointer<Message> watched(fixed);
    // onClick sets the answer and posts the close. hide() closes the message first and reports
    // that answer, 0; the posted close then finds it gone and must not run the callback again.
    fixed->m_buttons[0].onClick();
    editor.overlay.hide();
    EXPECT_EQ(watched, nullptr);
    testing_support::pumpMessages(30);
    EXPECT_EQ(results, (std::vector<int> { Message::NO_BUTTON, Message::NO_BUTTON, 0 }));

    // The close button sits in the panel's top right corner, zoomed.
    zsf::setUser(1.5f);
    auto* zoomed = showMessage(Message::OK, 360, 200, true);
    EXPECT_EQ(editor.overlay.m_closeButton.getParentComponent(), zoomed);
    // At zoom 1.5 the button is 18 wide and ends at 332 + 18 = 350, 10 from the right edge. The
    // message keeps the size it was given and is centred: (640 - 360) / 2 = 140 and (480 - 200) /
    // 2 = 140.
    EXPECT_EQ(editor.overlay.m_closeButton.getBounds(), juce::Rectangle<int>(332, 10, 18, 18));
    EXPECT_EQ(zoomed->getBounds(), juce::Rectangle<int>(140, 140, 360, 200));
    editor.overlay.m_closeButton.triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return results.size() == 4; }, 1000));
    EXPECT_EQ(results.back(), Message::NO_BUTTON);
    // The button is a member of the overlay and only lent to the panel, so it has to be out of the
    // panel once that one is closed.
    EXPECT_EQ(editor.overlay.m_closeButton.getParentComponent(), nullptr);
}

TEST_F(ForegroundFixture, ShowingOverAShownPanelClosesItFirst)
{
    juce::Component::SafePointer<Message> first(showMessage(Message::OK));
    auto* next = new juce::Component("next");
    next->setSize(100, 50);
    juce::Component* closedLater = nullptr;
    editor.overlay.show(next, true, false, [&](juce::Component* c) { closedLater = c; });
    EXPECT_EQ(results, std::vector<int> { Message::NO_BUTTON }) << "the first panel's callback ran";
    EXPECT_EQ(first, nullptr) << "and the owned panel was deleted";
    EXPECT_EQ(editor.overlay.getNumChildComponents(), 1);
    EXPECT_EQ(next->getBounds(), juce::Rectangle<int>(270, 215, 100, 50));

    // A callback that shows the next panel itself keeps that one shown.
    editor.overlay.m_onClose = [&](juce::Component* c) {
        closedLater = c;
        auto* follow = new juce::Component("follow");
        follow->setSize(10, 10);
        editor.overlay.show(follow, true, false, {});
    };
    // The callback calls show() while hide() is still at work. hide() must therefore not clear the
    // content or the visibility once the callback has run, or the new panel would vanish with the
    // old.
    editor.overlay.hide();
    EXPECT_EQ(closedLater, next);
    ASSERT_NE(editor.overlay.m_content, nullptr);
    EXPECT_EQ(editor.overlay.m_content->getName(), "follow");
    EXPECT_TRUE(editor.overlay.isVisible());
    EXPECT_EQ(editor.overlay.getNumChildComponents(), 1);
}

TEST_F(ForegroundFixture, PromptsAnswerOnReturnOnly)
{
    std::vector<juce::String> answers;
    auto* prompt = new Foreground::TextInput("Grand Piano", [&](juce::String const& t) { answers.push_back(t); });
    EXPECT_EQ(prompt->getBounds().getWidth(), 400);
    EXPECT_EQ(prompt->m_editor.getBounds(), juce::Rectangle<int>(7, 20, 386, 24));
    // The given text starts out selected, so typing replaces it.
    EXPECT_EQ(prompt->m_editor.getHighlightedText(), "Grand Piano");
    editor.overlay.show(prompt, true, true, [&](juce::Component*) { results.push_back(0); });
    prompt->m_editor.setText("", false);
    prompt->m_editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !results.empty(); }, 1000));
    EXPECT_EQ(answers, std::vector<juce::String> { "" }) << "an empty text is an answer too";

    auto* dismissed = new Foreground::TextInput("Strings", [&](juce::String const& t) { answers.push_back(t); });
    // The close callback still runs on Escape; the 1 only marks that this second prompt has
    // closed.
    editor.overlay.show(dismissed, true, true, [&](juce::Component*) { results.push_back(1); });
    dismissed->m_editor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return results.size() == 2; }, 1000));
    EXPECT_EQ(answers.size(), 1u) << "Escape does not answer";

    // The tiny field: Return answers and hides; Escape and a lost focus hide silently.
    Foreground::TinyTextInput tiny;
    editor.addChildComponent(tiny);
    tiny.m_onReturn = [&](juce::String const& t) { answers.push_back(t); };
    EXPECT_EQ(tiny.getBounds().getWidth(), 400);
    EXPECT_EQ(tiny.m_editor.getBounds(), juce::Rectangle<int>(7, 6, 386, 24));
    struct Step
    {
        char const* what;
        std::function<void()> act;
        size_t answersAfter;
    };
    // Return raises the count from 1 to 2, and the two other steps must leave it there.
    Step const steps[] = {
        { "return", [&] { tiny.m_editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); }, 2 },
        { "escape", [&] { tiny.m_editor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }, 2 },
        { "focus lost", [&] { tiny.m_editor.focusLost(juce::Component::focusChangedByMouseClick); }, 2 },
    };
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.what);
        tiny.m_editor.setText("0.25", false);
        tiny.setVisible(true);
        step.act();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !tiny.isVisible(); }, 1000));
        // A little more pumping, so an answer sent after the hiding would be counted too.
        testing_support::pumpMessages(10);
        EXPECT_EQ(answers.size(), step.answersAfter);
    }
    EXPECT_EQ(answers.back(), "0.25");
    editor.removeChildComponent(&tiny);
}

TEST_F(ForegroundFixture, WarningWithLogsLinkAtAGlance)
{
    auto* message = showMessage(Message::OK | Message::LOGS_LINK, 360, 200, true);
    message->m_title = "Failed to save the instrument";
    message->m_text = "The folder could not be written. The log tells what went wrong.";
    auto const image = testing_support::snapshotOf(editor, "ombrix/ui/overlay-warning.png");

    // Three steps of tolerance in each channel, for rounding when colours are blended.
    auto near = [](juce::Colour p, int r, int g, int b) {
        return std::abs(p.getRed() - r) <= 3 && std::abs(p.getGreen() - g) <= 3 && std::abs(p.getBlue() - b) <= 3;
    };
    // The overlay: C8151515 over the light editor.
    EXPECT_TRUE(near(image.getPixelAt(20, 20), 58, 58, 58)) << image.getPixelAt(20, 20).toDisplayString(true);
    // The warning triangle: 66FF2A00 over the panel's FF2B2D30, the "!" cut out of it.
    auto const origin = message->getPosition();
    // Alpha 0x66 is 0.4, so red is 255 * 0.4 + 43 * 0.6 = 127.8. The overlay's C8 is 200 / 255,
    // about 0.784, which gives the 58 above: 21 * 0.784 + 192 * 0.216.
    auto const triangle = image.getPixelAt(origin.x + 16, origin.y + 36);
    EXPECT_TRUE(near(triangle, 128, 44, 29)) << triangle.toDisplayString(true);
    // The close button's icon in the top right corner.
    auto const close = editor.overlay.m_closeButton.getBounds() + origin;
    EXPECT_GT(testing_support::countWhere(
                  image, close, [&](juce::Colour p) { return testing_support::isInk(p, juce::Colour(0xFF2B2D30)); }),
              5);
    // Title, text, link and button all put ink on the panel.
    auto const panel = juce::Colour(0xFF2B2D30);
    for (auto const& area : { juce::Rectangle<int>(48, 8, 304, 32), juce::Rectangle<int>(48, 50, 300, 40),
                              message->m_logsLink.getBounds(), message->m_buttons[0].getBounds() })
        EXPECT_GT(testing_support::countWhere(image, area + origin,
                                              [&](juce::Colour p) { return testing_support::isInk(p, panel); }),
                  10)
            << area.toString();
    editor.overlay.hide();
}

//==============================================================================
// Progress

using Progress = Foreground::Progress;

/** A task the test releases when it wants it to end. */
struct Gate
{
    // reported tells the test how far the task has come, and release lets the task end. returned
    // is set by the tasks that use it as their last act, and is atomic because two threads touch
    // it.
    juce::WaitableEvent reported, release;
    std::atomic<bool> returned { false };
};

TEST_F(ForegroundFixture, ProgressLayoutAndTheLastTitleOfAQuickSeries)
{
    auto gate = std::make_shared<Gate>();
    // The task captures the gate by value, so the shared pointer keeps it alive for as long as the
    // task needs it. wait(-1) has no time limit: the task ends only once release is signalled.
    auto* progress = new Progress("Start", "Preparing", [gate](ombrix::IProgress* p) {
        p->title("a");
        p->title("b");
        p->title("c");
        p->message("file 3 of 3");
        p->value(0.5);
        gate->reported.signal();
        gate->release.wait(-1);
    });
    EXPECT_EQ(progress->getBounds(), juce::Rectangle<int>(0, 0, 420, 140));
    EXPECT_EQ(progress->m_titleLabel.getBounds(), juce::Rectangle<int>(7, 7, 406, 26));
    EXPECT_EQ(progress->m_messageLabel.getBounds(), juce::Rectangle<int>(7, 54, 406, 56));
    EXPECT_EQ(progress->m_bar.getBounds(), juce::Rectangle<int>(7, 117, 406, 16));
    editor.overlay.show(progress, true, false, [&](juce::Component*) { results.push_back(0); });

    // No tick can run before this returns: all three titles are in before the first one.
    ASSERT_TRUE(gate->reported.wait(2000));
    // Collects each change of the label seen while pumping. A tick takes over just the latest
    // title, so a and b must not turn up.
    std::vector<juce::String> seen { progress->m_titleLabel.getText() };
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] {
            if (progress->m_titleLabel.getText() != seen.back())
                seen.push_back(progress->m_titleLabel.getText());
            return seen.back() == "c";
        },
        1000));
    EXPECT_EQ(seen, (std::vector<juce::String> { "Start", "c" }));
    EXPECT_EQ(progress->m_messageLabel.getText(), "file 3 of 3");
    EXPECT_DOUBLE_EQ(progress->m_shown, 0.5);

    // The bar eases towards the value on its own timer: half full once it has caught up.
    auto const bar = progress->m_bar.getBounds();
    // Compares the colours at 48 % and 52 % of the bar's width, which differ once the edge of the
    // fill lies between them: x is 7 + 194 = 201 and 7 + 211 = 218, with the middle of the bar at
    // 210.
    auto halfFull = [&] {
        juce::Image shot(juce::Image::ARGB, 420, 140, true);
        juce::Graphics g(shot);
        progress->paintEntireComponent(g, false);
        return shot.getPixelAt(bar.getX() + bar.getWidth() * 12 / 25, bar.getY() + 3)
               != shot.getPixelAt(bar.getX() + bar.getWidth() * 13 / 25, bar.getY() + 3);
    };
    EXPECT_TRUE(testing_support::pumpUntil(halfFull, 1500));
    testing_support::pumpMessages(100); // the last two steps to 50 %
    auto const image = testing_support::snapshotOf(*progress, "ombrix/ui/overlay-progress.png");
    auto const separator = ombrix::ui::editorSkin().foreground_background.darker(0.4f);
    // The separator starts at y = 40, between the title, which ends at 33, and the message, which
    // begins at 54; the row above must be free of it.
    EXPECT_EQ(image.getPixelAt(200, 40), separator);
    EXPECT_NE(image.getPixelAt(200, 39), separator);

    gate->release.signal();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !results.empty(); }, 2000));
}

TEST_F(ForegroundFixture, TheCloseCallbackComesOnlyAfterTheTaskAndHearsOfItsFailure)
{
    auto gate = std::make_shared<Gate>();
    bool returnedBeforeCallback = false;
    editor.overlay.show(new Progress("Import", "",
                                     [gate](ombrix::IProgress*) {
                                         gate->release.wait(-1);
                                         // Set after the wait, as the task's last act, so a
                                         // callback that came too early would read false.
                                         gate->returned = true;
                                     }),
                        true, false, [&](juce::Component*) {
                            returnedBeforeCallback = gate->returned.load();
                            results.push_back(0);
                        });
    testing_support::pumpMessages(100);
    EXPECT_TRUE(results.empty()) << "closed while the task ran";
    gate->release.signal();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !results.empty(); }, 2000));
    EXPECT_TRUE(returnedBeforeCallback);
    EXPECT_FALSE(editor.overlay.isVisible());

    // A task that throws: logged, recorded for the callback, the process goes on.
    testing_support::LogCapture log;
    bool failed = false;
    juce::String failure;
    // The log capture is in place before this, as the task starts with the construction of the
    // panel and may throw at once.
    editor.overlay.show(new Progress("Export", "", [](ombrix::IProgress*) { throw std::runtime_error("disk full"); }),
                        true, false, [&](juce::Component* c) {
                            auto* p = dynamic_cast<Progress*>(c);
                            failed = p != nullptr && p->failed();
                            failure = p != nullptr ? p->failure() : juce::String();
                            results.push_back(1);
                        });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return results.size() == 2; }, 2000));
    EXPECT_TRUE(failed);
    EXPECT_EQ(failure, "disk full");
    EXPECT_TRUE(log.contains("Progress task Export failed: disk full", spdlog::level::critical));

    // Destroyed while its task runs (the editor closing): it waits for the task.
    auto waiting = std::make_shared<Gate>();
    // Not handed to the overlay, so the test owns it; the wait for reported below shows that the
    // task runs without show().
    auto* running = new Progress("Move", "", [waiting](ombrix::IProgress*) {
        waiting->reported.signal();
        waiting->release.wait(-1);
        waiting->returned = true;
    });
    ASSERT_TRUE(waiting->reported.wait(2000));
    // The delete blocks this thread until the task is done, so another thread has to release it;
    // the 50 ms give the delete time to begin first.
    std::thread releaser([waiting] {
        juce::Thread::sleep(50);
        waiting->release.signal();
    });
    delete running;
    EXPECT_TRUE(waiting->returned.load());
    releaser.join();
}
} // namespace foreground_test
} // namespace
