// X events that Xlib has read from the connection while it waited for the answer to a
// request made outside JUCE's X handler: the run loop serves them before it sleeps
// (JUCE's run loop and X window system as mended in cmake/JucePatches.cmake).

#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace queued_x_events
{
/** A desktop window that notes the keys it is sent and its paints. */
struct KeyTaker : juce::Component
{
    KeyTaker()
    {
        setWantsKeyboardFocus(true);
        setBounds(0, 0, 200, 100);
        addToDesktop(0);
        setVisible(true);
    }
    ~KeyTaker() override { removeFromDesktop(); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        ++m_paints;
    }
    bool keyPressed(juce::KeyPress const& key) override
    {
        m_keys.push_back(key);
        return true;
    }

    int m_paints = 0;
    std::vector<juce::KeyPress> m_keys;
};
} // namespace queued_x_events
} // namespace

// Xlib after the names its macros clash with (KeyPress).
#include <X11/Xlib.h>
#include <X11/keysym.h>

// The key comes from another client (as xdotool's or a window manager's events do) and
// is on the application's connection when the application asks the server something
// from a message callback of its own (here whether its window has the focus): Xlib takes
// the key into its queue with the answer, and nothing more comes in. The key is heard
// at once; unmended, it waited for the next event (a mouse move), and the wait below
// would end on its limit.
TEST(QueuedXEvents, AKeyTakenInWithAnAnswerIsHeardWithoutAnotherEvent)
{
    testing_support::withPrivateDisplay(
        [] {
            using queued_x_events::KeyTaker;
            KeyTaker taker;
            ASSERT_TRUE(testing_support::pumpUntil([&] { return taker.m_paints > 0; }, 5000));
            auto* peer = taker.getPeer();
            ASSERT_NE(peer, nullptr);

            auto* sender = XOpenDisplay(nullptr);
            ASSERT_NE(sender, nullptr);
            auto const window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            XEvent event {};
            event.xkey.type = KeyPress;
            event.xkey.display = sender;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(sender);
            event.xkey.subwindow = None;
            event.xkey.time = CurrentTime;
            event.xkey.same_screen = True;
            event.xkey.keycode = XKeysymToKeycode(sender, XK_q);
            ASSERT_NE(XSendEvent(sender, window, True, KeyPressMask, &event), 0);
            // Once the sender's round trip is answered, the server has written the key to
            // the application's connection.
            XSync(sender, False);
            XCloseDisplay(sender);

            // A request of the application's with an answer, outside its X handler.
            (void) peer->isFocused();
            EXPECT_TRUE(testing_support::pumpUntil([&] { return !taker.m_keys.empty(); }, 3000))
                << "the key waits in Xlib's queue";
            ASSERT_EQ(taker.m_keys.size(), 1u);
            EXPECT_EQ(taker.m_keys[0].getTextCharacter(), (juce::juce_wchar) 'q');
        },
        testing_support::PrivateDisplay::Paints::synchronous);
}
