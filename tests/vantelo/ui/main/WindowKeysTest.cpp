#include "vantelo/ui/main/WindowKeys.h"

#include "kormi/InMemory.h"
#include "kormi/ui/ModalWindow.h"
#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/ui/main/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace window_keys_test
{
using vantelo::ui::MainComponent;

// The engines a main component registers with, offline: no device, loopback MIDI.
struct Engines
{
    ~Engines() { testing_support::pumpMessages(150); }

    vantelo::Settings::AutoReinstate m_threads { vantelo::AudioEngine::kOptionThreadsCount, 1 };
    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiEngine m_midi { m_ports };
    vantelo::AudioEngine m_audio;
    kormi::InMemory m_cache;
    // The main component's views: the desktop's services, the screen saver left alone.
    testing_support::QuietDesktop m_desktop;
    testing_support::ServicesViews m_views { m_desktop };
};

/** A pop-up's content that wants the focus and keeps Ctrl+F for itself when told to. */
struct Content : juce::Component
{
    Content()
    {
        setSize(200, 120);
        setWantsKeyboardFocus(true);
    }
    bool keyPressed(juce::KeyPress const& key) override
    {
        if (m_keepsCtrlF && key == juce::KeyPress('f', juce::ModifierKeys::commandModifier, 0))
        {
            ++m_taken;
            return true;
        }
        return false;
    }
    bool m_keepsCtrlF = false;
    int m_taken = 0;
};

/*  A strip's pop-up as the mixer opens one (a PopUpWindow on the desktop), over the real
    main component and its command manager: a shortcut typed in the pop-up reaches the
    main window's command (Ctrl+F opens the search, through the handler the main window
    fills, counted here); a plain key does not; a key the pop-up's own content takes stays
    its own; and once the main component has gone a key in the pop-up reaches nothing.
*/
TEST(WindowKeysTest, ShortcutsFromAPopUpReachTheMainWindowsCommands)
{
    // A display of its own: a key goes to the component with the keyboard focus, which a
    // window of another test of a parallel run on a shared server can take away.
    testing_support::withPrivateDisplay([] {
        Engines engines;
        auto main = std::make_unique<MainComponent>(&engines.m_views);
        int searches = 0;
        main->m_handlers.search = [&searches] { ++searches; };

        auto* content = new Content();
        auto* popUp = new kormi::ui::PopUpWindow(content, nullptr, true);
        juce::Component::SafePointer<juce::Component> window(popUp);
        ASSERT_TRUE(popUp->isOnDesktop());
        content->grabKeyboardFocus();
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] {
                auto const listened = main->m_windowKeys->listenedOn();
                return std::find(listened.begin(), listened.end(), popUp) != listened.end();
            },
            2000))
            << "the pop-up is listened on once it has the focus";
        auto* peer = popUp->getPeer();
        ASSERT_NE(peer, nullptr);

        struct Case
        {
            char const* name;
            juce::KeyPress key;
            bool contentKeeps;
            bool used;
            int searches;
            int taken;
        };
        juce::KeyPress const ctrlF('f', juce::ModifierKeys::commandModifier, 0);
        for (auto const& c : { Case { "Ctrl+F opens the search", ctrlF, false, true, 1, 0 },
                               Case { "a plain F is not a shortcut here", juce::KeyPress('f'), false, false, 1, 0 },
                               Case { "a key the content takes stays its own", ctrlF, true, true, 1, 1 },
                               Case { "and then reaches the commands again", ctrlF, false, true, 2, 1 } })
        {
            content->m_keepsCtrlF = c.contentKeeps;
            EXPECT_EQ(peer->handleKeyPress(c.key), c.used) << c.name;
            testing_support::pumpMessages(20);
            EXPECT_EQ(searches, c.searches) << c.name;
            EXPECT_EQ(content->m_taken, c.taken) << c.name;
        }

        main.reset();
        ASSERT_NE(window.getComponent(), nullptr);
        EXPECT_FALSE(peer->handleKeyPress(ctrlF)) << "nothing listens once the main window has gone";
        EXPECT_EQ(searches, 2);
        delete window.getComponent();
    });
}
} // namespace window_keys_test
} // namespace
