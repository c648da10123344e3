#pragma once

#include "kormi/Highlander.h"
#include "kormi/ICmdHandler.h"
#include "kormi/InMemory.h"
#include "vantelo/engine/ChildProcessThread.h"
#include "vantelo/arranger/Debug.h"

#include <memory>

namespace vapi
{
class server;
} // namespace vapi

namespace kormi
{
class GC;
} // namespace kormi

namespace vantelo
{
class Arranger;
class AudioEngine;
class Banks;
class ChordSeeker;
class IProgress;
class MidiEngine;
class MidiControllers;
class MidiInputDevices;
class MidiPorts;
class MidiRecorder;
class PluginsManager;
class RemoteModel;
namespace MemoryPool
{
class Exclusive;
class Shared;
} // namespace MemoryPool
class js;
namespace Settings
{
class Manager;
} // namespace Settings

/*  The engine singleton: builds, owns and releases the engines of the main process.

    initialise() builds them once, in an order that is a contract: several engines find
    their collaborators through Highlander while they are made (the audio engine
    registers with the settings, the arranger's sources hang under the audio engine,
    the arranger registers with the chord seeker), so each exists before the first
    step that looks it up.

    The bundle registry and the chord-type table are made by the build but not owned:
    shutdown() releases them.

    The one instance is registered as Highlander<lib>'s from its construction (in
    initialise()) until its destruction (in shutdown()); Highlander<lib>::instance()
    finds it.

    Message thread only: initialise(), shutdown() and the destructor.
*/
class lib : public Highlander<lib>, public kormi::ICmdHandler
{
public:
    /*  Builds every engine, sending its progress texts to progress when given (and
        pausing 10 ms after three of them so the window shows them); null sends nothing
        and makes no pause. A second call returns at once and changes nothing.
        Exceptions of the engines reach the caller; the object then stays registered
        with what was built so far.
    */
    static void initialise(IProgress* progress);
    /** The same with another MIDI driver for the inputs and outputs (tests). */
    static void initialise(IProgress* progress, MidiPorts& ports);

    /*  The engines' part of the application's shutdown; nothing without an instance.
        Every thread that calls into an engine is stopped before anything it uses is
        freed: MIDI recording off, MIDI inputs closed, MIDI clock stopped,
        "ChordSeekThread" stopped, the child-process reader stopped (2 s) and its child
        released, the audio engine disposed and the MIDI outputs released, last first.
        Then the banks and the bundle registry go, the settings are saved when they
        changed, the GC goes, the object is deleted (the rest of the engines, the
        settings last), and only then the chord-type table is freed and the static
        clean-up callbacks run.
    */
    static void shutdown();

    /** Frees whatever is still held, in the order shutdown() uses. */
    ~lib() override;

    /** Runs a command of the log console as script: false only for a ".js" file that
        does not exist, true otherwise, also when the script failed (logged). */
    bool execute(juce::String const& command) override;

    // Members in build-table order; the destructor releases them in its own order.
    std::unique_ptr<MidiEngine> m_pMidiEngine;
    std::unique_ptr<AudioEngine> m_pAudioEngine;
    std::unique_ptr<MidiInputDevices> m_pMidiInputDevices;
    std::unique_ptr<MidiControllers> m_pMidiControllers;
    std::unique_ptr<Banks> m_pBanks;
    std::unique_ptr<PluginsManager> m_pPluginsManager;
    std::shared_ptr<MemoryPool::Shared> m_spSharedPool;
    std::shared_ptr<MemoryPool::Exclusive> m_spExclusivePool;
    std::unique_ptr<Arranger> m_pArranger;
    std::unique_ptr<ChordSeeker> m_pChordSeeker;
    std::unique_ptr<Settings::Manager> m_pSettings;
    std::unique_ptr<kormi::GC> m_pGC;
    std::unique_ptr<Debug> m_pDebug;
    std::unique_ptr<kormi::InMemory> m_pInMemory;
    std::unique_ptr<js> m_pJs;
    ChildProcessThread m_childProcessThread;
    /** The remote-control server and what it sees of the engines: made last, released first. */
    std::unique_ptr<RemoteModel> m_pRemoteModel;
    std::unique_ptr<vapi::server> m_pServer;

    /** The MIDI engine's recorder; the engine holds it too. */
    std::shared_ptr<MidiRecorder> m_spMidiRecorder;

private:
    lib() = default;
    void build(IProgress* progress, MidiPorts& ports);
    /** Stops the threads that call into the engines, in the order shutdown() gives. */
    void stopThreads();
    void releaseMidiOutputs();

public:
    /** The remote-control server first (its threads joined, the bad-message counts it
        holds written), then its model. Called first at shutdown; harmless when done. */
    void releaseServer();
};
} // namespace vantelo
