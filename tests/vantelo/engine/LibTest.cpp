#include "kormi/InMemory.h"
#include "support/TempHome.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/engine/ChildProcessThread.h"
#include "kormi/GC.h"
#include "vantelo/engine/Lib.h"
#include "vapi/Server.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/js/Js.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/music/Scale.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/main/MainViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace vantelo;

namespace
{
/** Names of the threads of this process, as the kernel keeps them (15 characters). */
juce::StringArray threadNames()
{
    juce::StringArray names;
    for (auto const& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
        names.add(task.getChildFile("comm").loadFileAsString().trim());
    return names;
}

bool hasThread(juce::String const& name)
{
    return threadNames().contains(name);
}

/** Waits until the process runs no more than count threads. An ended thread leaves
    the task list on its own schedule (a loaded machine can take seconds), so the wait
    is bounded only against a hang. */
bool threadsDropTo(int count)
{
    for (int i = 0; i < 2000 && threadNames().size() > count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return threadNames().size() <= count;
}

/*  A temporary home whose settings open no audio device and one loopback MIDI input
    and output, then the engine singleton built over those ports.
*/
class LibFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_input = m_ports.addInput("Keys");
        m_output = m_ports.addOutput("Synth");
        {
            auto settings = Settings::Manager::create();
            settings->setValue(AudioEngine::kOptionState, "null");
            juce::XmlElement inputs("lib::midi_input_devices");
            auto* device = inputs.createNewChildElement("device");
            device->setAttribute("id", m_input);
            device->setAttribute("name", "Keys");
            device->setAttribute("role", MidiInputDevices::ROLE_MAIN);
            settings->setValue(MidiInputDevices::OPTION_ID, &inputs);
            juce::XmlElement outputs("lib::midi_engine_state");
            outputs.createNewChildElement("device")->setAttribute("id", m_output);
            settings->setValue(MidiEngine::OPTION_ID, &outputs);
            ASSERT_TRUE(settings->save());
        }
        Settings::resetToDefaults();
        m_threadsBefore = threadNames().size();
        lib::initialise(nullptr, m_ports);
        ASSERT_NE(Highlander<lib>::instance(), nullptr);
    }

    void TearDown() override
    {
        lib::shutdown();
        Settings::resetToDefaults();
    }

    testing_support::TempHome m_home;
    LoopbackMidiPorts m_ports;
    juce::String m_input, m_output;
    int m_threadsBefore = 0;
};

TEST_F(LibFixture, BuildRegistersEveryEngineAndStartsItsThreads)
{
    auto* built = Highlander<lib>::instance();
    EXPECT_EQ(Highlander<Settings::Manager>::instance(), built->m_pSettings.get());
    EXPECT_EQ(Highlander<Arranger>::instance(), built->m_pArranger.get());
    EXPECT_EQ(Highlander<MidiEngine>::instance(), built->m_pMidiEngine.get());
    EXPECT_EQ(Highlander<AudioEngine>::instance(), built->m_pAudioEngine.get());
    EXPECT_EQ(Highlander<MidiInputDevices>::instance(), built->m_pMidiInputDevices.get());
    EXPECT_EQ(Highlander<PluginsManager>::instance(), built->m_pPluginsManager.get());
    EXPECT_EQ(Highlander<MemoryPool::Shared>::instance(), built->m_spSharedPool.get());
    EXPECT_EQ(Highlander<MemoryPool::Exclusive>::instance(), built->m_spExclusivePool.get());
    EXPECT_EQ(Highlander<ChordSeeker>::instance(), built->m_pChordSeeker.get());
    EXPECT_EQ(Highlander<kormi::GC>::instance(), built->m_pGC.get());
    EXPECT_EQ(Highlander<Debug>::instance(), built->m_pDebug.get());
    EXPECT_EQ(Highlander<kormi::InMemory>::instance(), built->m_pInMemory.get());
    EXPECT_EQ(Highlander<js>::instance(), built->m_pJs.get());
    EXPECT_EQ(Highlander<MidiRecorder>::instance(), built->m_spMidiRecorder.get());
    EXPECT_EQ(Highlander<MidiControllers>::instance(), built->m_pMidiControllers.get());
    EXPECT_EQ(Highlander<Banks>::instance(), built->m_pBanks.get());
    EXPECT_EQ(Highlander<MemoryPool::Shared>::instance(), built->m_spSharedPool.get());
    EXPECT_EQ(Highlander<MemoryPool::Exclusive>::instance(), built->m_spExclusivePool.get());
    EXPECT_NE(Highlander<Bundles>::instance(), nullptr);
    EXPECT_NE(Highlander<MidiClock>::instance(), nullptr);
    EXPECT_NE(Highlander<PlaybackAudioSource>::instance(), nullptr);
    EXPECT_NE(Scale::m_pScales, nullptr);
    EXPECT_NE(built->m_pArranger->preset(), nullptr);
    EXPECT_NE(ombrix::ipc::processToken(), 0u) << "the sampler's link token";
    EXPECT_TRUE(OmbrixInstrument::isPercussionCallback) << "the sampler asks the arranger about drum parts";
    EXPECT_NE(built->m_pMidiEngine->findDevice(m_output), nullptr);
    EXPECT_NE(built->m_pMidiInputDevices->findInput(m_input), nullptr);

    // The kernel keeps 15 characters of a name and JUCE gives up on longer ones, so
    // the clock's "HighResolutionTimerThread" is counted rather than named.
    // The thread names itself once it runs: wait for its start, not for luck.
    ASSERT_TRUE(built->m_pChordSeeker->waitForThreadStart(10000));
    EXPECT_TRUE(hasThread("ChordSeekThread"));
    EXPECT_GE(threadNames().size(), m_threadsBefore + 2);
    EXPECT_FALSE(built->m_childProcessThread.isThreadRunning());

    // An empty banks folder ends with eight banks, the first one current.
    auto const banks = juce::File(Settings::getString(Settings::Id::banks_directory));
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(banks.getChildFile("Bank " + juce::String(n) + ".json").existsAsFile()) << n;
    ASSERT_NE(built->m_pBanks->getBank(), nullptr);
    EXPECT_EQ(built->m_pBanks->getBank()->getFile(), banks.getChildFile("Bank 1.json"));

    // A second build changes nothing.
    auto* arranger = built->m_pArranger.get();
    lib::initialise(nullptr, m_ports);
    EXPECT_EQ(Highlander<lib>::instance(), built);
    EXPECT_EQ(built->m_pArranger.get(), arranger);
    EXPECT_EQ(Highlander<Arranger>::instance(), arranger);
}

TEST_F(LibFixture, IsFoundThroughItsOneRegistry)
{
    // No pointer of its own beside its base's: the name lib::m_pInstance is the base's,
    // so no caller can find an object the other way does not (or a stale one).
    EXPECT_EQ(static_cast<void const*>(&lib::m_pInstance), static_cast<void const*>(&Highlander<lib>::m_pInstance));

    // The views find the engines' pools through it: shared with the singleton, not the
    // unowned instances they fall back on without one.
    auto* built = Highlander<lib>::instance();
    ASSERT_NE(built, nullptr);
    auto const sameOwner = [](auto const& a, auto const& b) { return !a.owner_before(b) && !b.owner_before(a); };
    EXPECT_TRUE(sameOwner(ui::MainViews::memoryPool(true), built->m_spExclusivePool));
    EXPECT_TRUE(sameOwner(ui::MainViews::memoryPool(false), built->m_spSharedPool));

    // Gone with its shutdown, and the next one found in its place.
    lib::shutdown();
    EXPECT_EQ(Highlander<lib>::instance(), nullptr);
    EXPECT_EQ(ui::MainViews::memoryPool(true), nullptr);
    lib::initialise(nullptr, m_ports);
    auto* again = Highlander<lib>::instance();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(sameOwner(ui::MainViews::memoryPool(true), again->m_spExclusivePool));
}

TEST_F(LibFixture, TheRemoteServerIsMadeLastAndStaysOffByDefault)
{
    auto* server = Highlander<vapi::server>::instance();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server, Highlander<lib>::instance()->m_pServer.get());
    EXPECT_FALSE(server->isRunning());
    lib::shutdown();
    EXPECT_EQ(Highlander<vapi::server>::instance(), nullptr);
    // TearDown's shutdown finds nothing left to do.
}

TEST_F(LibFixture, ShutdownStopsEveryThreadWhileInputKeepsArriving)
{
    std::atomic<bool> feeding { true };
    std::thread keys([&] {
        int note = 36;
        while (feeding.load())
        {
            m_ports.feed(m_input, juce::MidiMessage::noteOn(1, note, (juce::uint8) 100));
            m_ports.feed(m_input, juce::MidiMessage::noteOff(1, note));
            note = 36 + (note + 7) % 48;
            std::this_thread::yield();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lib::shutdown();
    feeding.store(false);
    keys.join();

    EXPECT_EQ(Highlander<lib>::instance(), nullptr);
    EXPECT_FALSE(OmbrixInstrument::isPercussionCallback);
    EXPECT_EQ(Highlander<Settings::Manager>::instance(), nullptr);
    EXPECT_EQ(Highlander<Arranger>::instance(), nullptr);
    EXPECT_EQ(Highlander<ChordSeeker>::instance(), nullptr);
    EXPECT_EQ(Highlander<Bundles>::instance(), nullptr);
    EXPECT_EQ(Highlander<Banks>::instance(), nullptr);
    EXPECT_EQ(Highlander<MidiControllers>::instance(), nullptr);
    EXPECT_EQ(Highlander<MemoryPool::Shared>::instance(), nullptr);
    EXPECT_EQ(Highlander<MemoryPool::Exclusive>::instance(), nullptr);
    EXPECT_EQ(Highlander<MidiClock>::instance(), nullptr);
    EXPECT_EQ(Scale::m_pScales, nullptr);
    EXPECT_FALSE(hasThread("ChordSeekThread"));
    EXPECT_TRUE(threadsDropTo(m_threadsBefore)) << threadNames().joinIntoString(", ").toStdString();
}

TEST_F(LibFixture, ShutdownSavesTheSettingsOnlyWhenTheyChanged)
{
    struct Case
    {
        char const* name;
        bool keepBanks; // the banks store the current bank as they go
        bool change;
        bool saved;
    };
    Case const cases[] = {
        { "nothing changed", false, false, false },
        { "an option changed", false, true, true },
        { "the banks stored their bank", true, false, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (Highlander<lib>::instance() == nullptr)
            lib::initialise(nullptr, m_ports);
        auto* built = Highlander<lib>::instance();
        auto const bank = built->m_pBanks->getBank()->getFile().getFullPathName();
        if (!c.keepBanks)
            built->m_pBanks.reset();
        auto const file = Settings::Manager::getFile();
        auto const past = juce::Time(2001, 0, 1, 0, 0);
        ASSERT_TRUE(file.setLastModificationTime(past));
        built->m_pSettings->setModified(false);
        if (c.change)
            built->m_pSettings->setValue(Settings::Id::output_command_visible, 1);
        lib::shutdown();
        EXPECT_EQ(file.getLastModificationTime() != past, c.saved);
        if (c.keepBanks)
        {
            EXPECT_TRUE(file.loadFileAsString().contains(bank));
        }
        Settings::resetToDefaults();
    }
}

} // namespace
