#include "vantelo/engine/Lib.h"

#include "kormi/IDoubleClick.h"
#include "kormi/StaticGC.h"
#include "ombrix/ipc/ipc.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "kormi/GC.h"
#include "kormi/IProgress.h"
#include "vantelo/remote/RemoteModel.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/BanksConversion.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/js/Js.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/music/Scale.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vapi/Server.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vantelo
{
namespace
{
/** The marker beside the old banks file that says it has been converted. */
constexpr char const* kBanksConvertedMarker = "memory_banks_v4_converted";
/** Delay of the chord seeker's first pass and its note-off delay while the arranger is stopped (ms). */
constexpr int kStoppedReleaseDelayMs = 1000;

void say(IProgress* progress, juce::String const& text, bool pause = false)
{
    if (progress == nullptr)
        return;
    progress->message(text);
    if (pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
} // namespace

void lib::initialise(IProgress* progress)
{
    initialise(progress, MidiPorts::system());
}

void lib::initialise(IProgress* progress, MidiPorts& ports)
{
    if (instance() != nullptr)
        return;
    // Registered by its construction: a build that throws leaves it registered.
    auto* const self = new lib();
    self->build(progress, ports);
}

void lib::build(IProgress* progress, MidiPorts& ports)
{
    say(progress, "Loading Settings...");
    m_pSettings = Settings::Manager::create();
    m_pSettings->finalise();

    m_pDebug = std::make_unique<Debug>();

    if (!getAppSupportDirectory().getChildFile(kBanksConvertedMarker).existsAsFile())
        convertMemoryBanks(progress);

    say(progress, "Creating Scales");
    Scale::createScales();

    m_pGC = std::make_unique<kormi::GC>();

    m_pArranger = std::make_unique<Arranger>(ports.time());
    kormi::IDoubleClick::TIME_FRAME.store(Settings::getInt(Settings::Id::double_click_time_frame));

    say(progress, "Initialising midi engine...", true);
    m_pMidiEngine = std::make_unique<MidiEngine>(ports);
    m_spMidiRecorder = std::make_shared<MidiRecorder>();
    m_pMidiEngine->setRecorder(m_spMidiRecorder);
    m_pMidiEngine->initialise();

    say(progress, "Initialising audio engine...", true);
    m_pAudioEngine = std::make_unique<AudioEngine>();
    m_pAudioEngine->initialise();

    // The sampler's link token is in the environment before any plug-in loads, and the
    // sampler asks the arranger whether an instrument plays a drum part.
    ombrix::ipc::ensureProcessToken();
    OmbrixInstrument::isPercussionCallback = [](VInstrument* instrument) {
        auto* arranger = Highlander<Arranger>::instance();
        return arranger != nullptr && arranger->isPercussionCallback(instrument);
    };
    MidiTemplateProcessor::registerKind();
    m_pPluginsManager = std::make_unique<PluginsManager>();
    m_pPluginsManager->initialise(false);

    m_spSharedPool = std::make_shared<MemoryPool::Shared>();
    m_spSharedPool->setName("Memory Pool (Shared)");
    say(progress, "Creating plug-ins memory pool (shared)...");
    m_spSharedPool->create(progress);
    m_spExclusivePool = std::make_shared<MemoryPool::Exclusive>();
    m_spExclusivePool->setName("Memory Pool (Exclusive)");
    say(progress, "Creating plug-ins memory pool (exclusive)...");
    m_spExclusivePool->create(progress);

    m_pChordSeeker = std::make_unique<ChordSeeker>();

    say(progress, "Initialising midi input devices...");
    m_pMidiInputDevices = std::make_unique<MidiInputDevices>(ports);
    {
        auto const xml = Settings::getXml(MidiInputDevices::OPTION_ID);
        MidiInputDevices::infoFromXml(xml.get(), m_pMidiInputDevices->m_devicesInfo);
    }
    m_pMidiInputDevices->openAll();
    if (auto* clock = Highlander<MidiClock>::instance())
        clock->fromXml();

    // Arranger completion (the sampler's percussion test is bound above): the running
    // preset and its groups under the audio engine, the engine, the playback source,
    // the chord seeker's listener; logs its success.
    m_pArranger->initialise();
    // The chord seeker starts in the stopped-arranger state; its first pass comes a
    // second later.
    m_pChordSeeker->setReleaseDelayOverride(kStoppedReleaseDelayMs);
    m_pChordSeeker->trigger(kStoppedReleaseDelayMs);

    say(progress, "Initialising midi controllers...", true);
    m_pMidiControllers = std::make_unique<MidiControllers>();
    m_pMidiControllers->reset();

    (new Bundles())->reset();

    say(progress, "Initialising memory banks...");
    m_pBanks = std::make_unique<Banks>();

    m_pJs = std::make_unique<js>();
    m_pInMemory = std::make_unique<kormi::InMemory>();

    // Last: the remote-control server, listening only when the settings say so.
    m_pRemoteModel = std::make_unique<RemoteModel>();
    auto port = vapi::server::PORT;
    if (auto const* text = std::getenv(vapi::server::PORT_ENV); text != nullptr && *text != 0)
    {
        auto const asked = juce::String(text).getIntValue();
        if (asked > 0 && asked <= 65535 && juce::String(asked) == juce::String(text))
            port = (uint16_t) asked;
    }
    m_pServer = std::make_unique<vapi::server>(*m_pRemoteModel, port);
    m_pServer->adapt();
}

void lib::releaseServer()
{
    m_pServer.reset();
    m_pRemoteModel.reset();
}

bool lib::execute(juce::String const& command)
{
    return m_pJs != nullptr && m_pJs->execute(command);
}

//==============================================================================
// Tear-down

void lib::stopThreads()
{
    if (m_spMidiRecorder != nullptr)
        m_spMidiRecorder->enable(false);
    // No more input reaches the controllers, the clock or the chord seeker.
    if (m_pMidiInputDevices != nullptr)
        m_pMidiInputDevices->closeAll();
    if (auto* clock = Highlander<MidiClock>::instance())
        clock->setTempo(0);
    // Stops "ChordSeekThread" before anything it reports to or reads goes.
    m_pChordSeeker.reset();
    if (m_childProcessThread.isThreadRunning())
        m_childProcessThread.stopThread(2000);
    m_childProcessThread.releaseChildProcess();
    if (m_pAudioEngine != nullptr)
        m_pAudioEngine->dispose();
    releaseMidiOutputs();
}

void lib::releaseMidiOutputs()
{
    if (m_pMidiEngine == nullptr)
        return;
    auto const devices = m_pMidiEngine->devices();
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        m_pMidiEngine->closeDevice((*it)->info().identifier);
}

void lib::shutdown()
{
    auto* self = instance();
    if (self == nullptr)
        return;
    self->releaseServer();
    self->stopThreads();
    // The banks store the current bank in the settings as they go.
    self->m_pBanks.reset();
    delete Bundles::instance();
    if (self->m_pSettings != nullptr && self->m_pSettings->isModified())
        self->m_pSettings->save();
    self->m_pGC.reset();
    // Its registration ends with it.
    delete self;
    // Freed only once no engine can look a chord type up any more.
    if (Scale::m_pScales != nullptr)
        Scale::deleteScales();
    StaticGC::run();
}

lib::~lib()
{
    releaseServer();
    stopThreads();
    m_pBanks.reset();
    m_pJs.reset();
    m_pInMemory.reset();
    m_pDebug.reset();
    m_pGC.reset();
    // The controllers follow the inputs and the arranger; the arranger detaches its
    // sources from the audio engine, so both go before them.
    m_pMidiControllers.reset();
    OmbrixInstrument::isPercussionCallback = nullptr;
    m_pArranger.reset();
    // The pools leave the engine root and let their instances go while the factory exists.
    m_spExclusivePool.reset();
    m_spSharedPool.reset();
    m_pPluginsManager.reset();
    m_pMidiInputDevices.reset();
    m_pAudioEngine.reset();
    m_pMidiEngine.reset();
    m_spMidiRecorder.reset();
    m_pSettings.reset();
}
} // namespace vantelo
