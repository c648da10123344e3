#pragma once

#include "kormi/InMemory.h"
#include "support/MessageLoop.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "vantelo/ui/main/MainComponent.h"

#include <memory>

namespace testing_support
{
/*  The application's main component over the real arranger (ArrangerAtHome), offline, with
    the playback source the audio browser plays through; the screen saver is left alone
    (views given to makeMain() see to it themselves).
    makeMain() makes the component, once the test's arranger is set up as it needs, over the
    views given (kept alive by the caller until the component goes; null: the application's
    over a QuietDesktop).
*/
struct MainAtHome : ArrangerAtHome
{
    MainAtHome() : ArrangerAtHome(2) {}
    ~MainAtHome()
    {
        m_main.reset();
        // What the component's going posted runs while the arranger is still there. Its
        // focus request, when still waiting, needs no wait: it goes with JUCE's shut-down objects.
        pumpPostedMessages();
        m_playback.setAudioParent(nullptr, -1);
    }
    void makeMain(vantelo::ui::MainViews* views = nullptr)
    {
        m_main = std::make_unique<vantelo::ui::MainComponent>(views != nullptr ? views : &m_views);
    }

    kormi::InMemory m_cache;
    vantelo::PlaybackAudioSource m_playback;
    QuietDesktop m_desktop;
    ServicesViews m_views { m_desktop };
    std::unique_ptr<vantelo::ui::MainComponent> m_main;
};
} // namespace testing_support
