#include "kormi/StaticGC.h"
#include "kormi/log/Logging.h"
#include "vantelo/ApplicationVersion.h"
#include "vantelo/settings/Manager.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <spdlog/spdlog.h>

#include <csignal>

namespace
{
std::atomic<bool> quitRequested_S { false };

void onSignal(int)
{
    quitRequested_S.store(true);
}

/*  The application object. Its start-up sequence grows as the engines arrive; until
    then it starts the core services and runs until it is closed or interrupted.
*/
class VanteloApplication final : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Vantelo"; }
    const juce::String getApplicationVersion() override { return vantelo::kApplicationVersionText; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise(const juce::String&) override
    {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        kormi::logging::installDefaultLogger();
        m_settings = vantelo::Settings::Manager::create();
        m_settings->finalise();
        m_settings->save();
        startTimer(100);
        spdlog::info("Vantelo started; press Ctrl-C to quit.");
    }

    void shutdown() override
    {
        stopTimer();
        if (m_settings != nullptr && m_settings->isModified())
            m_settings->save();
        m_settings.reset();
        StaticGC::run();
        spdlog::shutdown();
    }

    void systemRequestedQuit() override { quit(); }

    void anotherInstanceStarted(const juce::String&) override {}

private:
    std::unique_ptr<vantelo::Settings::Manager> m_settings;

    void timerCallback() override
    {
        if (quitRequested_S.load())
        {
            stopTimer();
            systemRequestedQuit();
        }
    }
};
} // namespace

START_JUCE_APPLICATION(VanteloApplication)
