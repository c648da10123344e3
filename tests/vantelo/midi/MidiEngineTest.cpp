/*
 * Checks how MidiEngine routes and times outgoing messages, and how it opens, closes and finds its
 * output devices. A send at position 0 goes out at once, while a later position waits in a shared
 * queue or the device's own until endFrame() turns positions into timestamps. The tests read the
 * results from loopback outputs on a manual clock, so the timestamps are exact. Other tests cover
 * the remembered volume and pan values, the listener calls around opening and closing, and a frame
 * that runs while one driver is blocked.
 */
#include "vantelo/midi/MidiEngine.h"

#include "support/LogCapture.h"
#include "support/Watchdog.h"
#include "support/audio/AllocationHook.h"
#include "support/midi/ManualMidiTime.h"
#include "support/midi/SlowMidiPorts.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/settings/AutoReinstate.h"

#include "MidiTestMessages.h"

#include <gtest/gtest.h>

namespace
{
using vantelo::LoopbackMidiPorts;
using vantelo::MidiClock;
using vantelo::MidiEngine;
using MidiEngineBytes = std::vector<std::vector<uint8_t>>;

using midi_testing::noteOff;
using midi_testing::noteOn;

/** An engine over loopback outputs "Synth" and "Drums" on a clock that moves only when told. */
class MidiEngineFixture : public ::testing::Test
{
protected:
    MidiEngineFixture()
    {
        m_synthId = m_ports.addOutput("Synth");
        m_drumsId = m_ports.addOutput("Drums");
        m_synth = m_engine.openDevice(m_synthId);
        m_drums = m_engine.openDevice(m_drumsId);
    }

    // Goes from an engine device to the loopback output with the same identifier, which is where
    // the sent messages are recorded.
    LoopbackMidiPorts::Output& out(MidiEngine::Device* device)
    {
        return *m_ports.output(device->output->getIdentifier());
    }

    // The engine uses the ports and the ports use the time source, so this order makes each exist
    // before its user and outlive it.
    testing_support::ManualMidiTime m_time { 1000.0 };
    LoopbackMidiPorts m_ports { m_time };
    MidiEngine m_engine { m_ports };
    juce::String m_synthId, m_drumsId;
    MidiEngine::Device* m_synth = nullptr;
    MidiEngine::Device* m_drums = nullptr;
};

/** Records the engine's notifications and checks each closed device is still alive. */
class Watcher : public MidiEngine::Listener
{
public:
    // Entries read "open name/identifier". Both parts are needed, since two ports can share a name
    // and differ only in identifier.
    void onMidiOutputDeviceOpened(juce::MidiDeviceInfo const& info) override
    {
        m_journal.push_back("open " + info.name.toStdString() + "/" + info.identifier.toStdString());
    }
    void onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info) override
    {
        m_journal.push_back("close " + info.name.toStdString() + "/" + info.identifier.toStdString());
        // Holders drop their device here; it must still be whole.
        for (auto*& held : m_held)
            if (held != nullptr && held->output->getIdentifier() == info.identifier)
            {
                // Reading the name goes through the device and its port, so the count rises only
                // if both can still be used during the callback. The slot is then cleared through
                // the reference, leaving no pointer to a device about to be deleted.
                m_aliveAtClose += held->output->getName().isNotEmpty() ? 1 : 0;
                held = nullptr;
            }
    }
    std::vector<std::string> m_journal;
    std::vector<MidiEngine::Device*> m_held;
    int m_aliveAtClose = 0;
};
} // namespace

// When each queued message leaves, by the clock that drives the frame.
TEST_F(MidiEngineFixture, FrameTiming)
{
    // Declared before the audio engine, so the previous thread count is put back only after that
    // engine has been destroyed.
    vantelo::Settings::AutoReinstate oneThread(vantelo::AudioEngine::kOptionThreadsCount, 1);
    vantelo::AudioEngine audio;
    audio.prepareToPlay(480, 48000.0);

    struct Case
    {
        char const* what;
        uint32_t mode; // 0: no clock object
        int tempo;
        double increment;
        int position;
        double expectedMs;
    };
    // On the audio clock positions are samples: 480 at 48000 Hz is 10 ms. As master, 32 ticks last
    // one clock interval, so 16 of them at 120 bpm take half of 20.833 ms, or 125 / 12. At 100 bpm
    // the interval is 25 ms and position 32 falls at its end. A slave ignores the position and
    // sends at the frame start.
    Case const cases[] = {
        { "audio clock, no clock object", 0, 0, 480, 480, 1010.0 },
        { "audio clock 48 kHz", MidiClock::AUDIO_CLOCK, 0, 480, 480, 1010.0 },
        { "master 120 bpm, 16 of 32 ticks", MidiClock::MASTER, 120, 32, 16, 1000.0 + 125.0 / 12.0 },
        { "silent master 100 bpm", MidiClock::MASTER | MidiClock::SILENT, 100, 32, 32, 1025.0 },
        { "slave: frame start", MidiClock::SLAVE, 0, 32, 16, 1000.0 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MidiClock> clock;
        if (c.mode != 0)
        {
            clock = std::make_unique<MidiClock>(nullptr, m_time);
            // The mode is written directly, so this test needs no XML option, and the null
            // arranger is enough because the frame asks it nothing.
            clock->m_mode = c.mode;
            clock->setTempo(c.tempo);
        }
        // The time returns to 1000 in each case, since the expected values are absolute.
        m_time.set(1000.0);
        out(m_synth).clear();
        m_engine.send(m_synth, noteOn(60), c.position);
        EXPECT_TRUE(out(m_synth).sent().empty()) << "queued until the frame ends";
        m_engine.endFrame(c.increment);
        auto const sent = out(m_synth).sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NEAR(sent[0].timeMs, c.expectedMs, 1e-9);
        if (clock != nullptr)
            clock->setTempo(0);
    }
    audio.releaseResources();
}

TEST_F(MidiEngineFixture, SharedAndOwnQueues)
{
    // A null device stands for all open outputs, both for immediate sends and for queued ones.
    m_engine.send(nullptr, noteOn(1), 0);
    EXPECT_EQ(out(m_synth).bytes(), (MidiEngineBytes { { 0x90, 1, 100 } }))
        << "position 0 with no device: every output, now";
    EXPECT_EQ(out(m_drums).bytes(), (MidiEngineBytes { { 0x90, 1, 100 } }));
    out(m_synth).clear();
    out(m_drums).clear();

    m_engine.send(nullptr, noteOn(2), 5);
    m_engine.send(m_drums, noteOn(3), 5);
    m_engine.send(m_drums, noteOn(4), 5);
    // Queued last but with the lowest position, so it must overtake notes 3 and 4. Those two share
    // position 5 and keep the order in which they were sent.
    m_engine.send(m_drums, noteOn(5), 2);
    EXPECT_TRUE(out(m_synth).sent().empty());
    m_engine.endFrame(0);
    EXPECT_EQ(out(m_synth).bytes(), (MidiEngineBytes { { 0x90, 2, 100 } }));
    EXPECT_EQ(out(m_drums).bytes(),
              (MidiEngineBytes { { 0x90, 2, 100 }, { 0x90, 5, 100 }, { 0x90, 3, 100 }, { 0x90, 4, 100 } }))
        << "no sample rate: all at the frame start, the shared queue first, equal positions in order";

    out(m_drums).clear();
    // The time source counts its reads, so an unchanged count proves that the empty frame did not
    // consult it.
    int const reads = m_time.reads();
    m_engine.endFrame(480);
    EXPECT_TRUE(out(m_drums).sent().empty()) << "queues are emptied by the frame";
    EXPECT_EQ(m_time.reads(), reads) << "empty queues read no clock";
}

// A note-on queued late in one frame and the next frame's immediate note-off for it
// leave in that order, even though the note-off is sent first in real time.
TEST_F(MidiEngineFixture, ImmediateSendsLeaveBehindQueuedOnes)
{
    vantelo::Settings::AutoReinstate oneThread(vantelo::AudioEngine::kOptionThreadsCount, 1);
    vantelo::AudioEngine audio;
    audio.prepareToPlay(512, 48000.0);
    // Position 500 at 48000 Hz is due 10.417 ms into the frame, at 1010.417. The note-off is sent
    // at 1001, so sending it with the current time would put it ahead of its note-on and leave the
    // note sounding.
    m_engine.send(m_synth, noteOn(60), 500);
    m_engine.endFrame(512);
    m_time.advance(1.0);
    m_engine.send(m_synth, noteOff(60), 0);
    auto const sent = out(m_synth).sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].message.isNoteOn());
    EXPECT_TRUE(sent[1].message.isNoteOff());
    EXPECT_GE(sent[1].timeMs, sent[0].timeMs);

    // Now 1021, which is past the last queued timestamp, so the next immediate message has nothing
    // to wait behind.
    m_time.advance(20.0);
    m_engine.send(m_synth, noteOn(61), 0);
    EXPECT_DOUBLE_EQ(out(m_synth).sent().back().timeMs, 1021.0) << "nothing waiting: at once";
    audio.releaseResources();
}

TEST_F(MidiEngineFixture, VolumeAndPan)
{
    struct Step
    {
        char const* what;
        bool pan;
        int channel, value;
        bool onlyIfChanged;
        MidiEngineBytes expected; // sent by this step to the synth
    };
    // The steps build on each other through the values remembered per device and channel. Channels
    // 1 to 16 map to the low four bits less one, so 3 gives 0xB2; numbers outside that range go to
    // the nearest end. Only 0 to 16 have a record, so 17 and -1 are resent even when unchanged.
    // 200 is sent as 200 & 0x7F = 72, yet 200 is remembered, so a later 72 counts as a change
    // although the bytes are the same.
    Step const steps[] = {
        { "volume", false, 3, 100, true, { { 0xB2, 7, 100 } } },
        { "same volume, only if changed", false, 3, 100, true, {} },
        { "same volume, always", false, 3, 100, false, { { 0xB2, 7, 100 } } },
        { "pan on channel 0", true, 0, 64, true, { { 0xB0, 10, 64 } } },
        { "pan on channel 16", true, 16, 1, true, { { 0xBF, 10, 1 } } },
        { "200 goes out masked", false, 5, 200, true, { { 0xB4, 7, 0x48 } } },
        { "and is kept unmasked", false, 5, 200, true, {} },
        { "72 differs from the kept 200", false, 5, 72, true, { { 0xB4, 7, 72 } } },
        { "channel 17: no record", false, 17, 9, true, { { 0xBF, 7, 9 } } },
        { "channel 17 again", false, 17, 9, true, { { 0xBF, 7, 9 } } },
        { "channel -1: no record", true, -1, 9, true, { { 0xB0, 10, 9 } } },
        { "channel -1 again", true, -1, 9, true, { { 0xB0, 10, 9 } } },
    };
    for (auto const& s : steps)
    {
        SCOPED_TRACE(s.what);
        out(m_synth).clear();
        if (s.pan)
            m_engine.sendPanChange(m_synth, s.channel, s.value, s.onlyIfChanged);
        else
            m_engine.sendVolumeChange(m_synth, s.channel, s.value, s.onlyIfChanged);
        EXPECT_EQ(out(m_synth).bytes(), s.expected);
    }
    // Records are indexed by the channel number as given, so channel 0 has its own entry although
    // it is sent on the same MIDI channel as 1.
    EXPECT_EQ(m_synth->channels[0][MidiEngine::Device::PAN], 64);
    EXPECT_EQ(m_synth->channels[16][MidiEngine::Device::PAN], 1);
    EXPECT_EQ(m_synth->channels[5][MidiEngine::Device::VOLUME], 72);
    EXPECT_EQ(m_drums->channels[3][MidiEngine::Device::VOLUME], 0) << "only the given device";

    out(m_synth).clear();
    // The synth already remembers 100 for channel 3 and stays silent; the drums still hold 0 and
    // send.
    m_engine.sendVolumeChange(nullptr, 3, 100, true);
    EXPECT_TRUE(out(m_synth).bytes().empty());
    EXPECT_EQ(out(m_drums).bytes(), (MidiEngineBytes { { 0xB2, 7, 100 } })) << "every device, each by its own record";
}

TEST_F(MidiEngineFixture, MetronomeNoteOffReachesEveryOutputFirst)
{
    m_engine.send(nullptr, juce::MidiMessage::noteOn(10, 33, (juce::uint8) 127), 0);
    // Sets the flag directly to mark a metronome note-off as owed. The next send, though addressed
    // to the drums alone, first delivers that note-off to all outputs: 0x89 is channel 10 and 0x21
    // is note 33.
    m_engine.m_bMetronomeOff = true;
    out(m_synth).clear();
    out(m_drums).clear();
    m_engine.send(m_drums, noteOn(40), 0);
    EXPECT_EQ(out(m_drums).bytes(), (MidiEngineBytes { { 0x89, 0x21, 0x00 }, { 0x90, 40, 100 } }));
    EXPECT_EQ(out(m_synth).bytes(), (MidiEngineBytes { { 0x89, 0x21, 0x00 } }));
    EXPECT_FALSE(m_engine.m_bMetronomeOff.load());
    m_engine.send(m_drums, noteOn(41), 0);
    // Three is the two messages from before plus note 41; a second note-off would make it four.
    EXPECT_EQ(out(m_drums).bytes().size(), 3u) << "owed once";
}

TEST_F(MidiEngineFixture, FindDevices)
{
    EXPECT_EQ(m_engine.findDevice(m_drumsId), m_drums);
    EXPECT_EQ(m_engine.findDevice("Piano"), nullptr);
    // The braces hold name, then identifier. Here the two point to different devices, which shows
    // which one wins.
    EXPECT_EQ(m_engine.findDeviceByInputInfo({ "Drums", "Synth" }), m_synth) << "identifier before name";
    EXPECT_EQ(m_engine.findDeviceByInputInfo({ "Drums", "Drums USB" }), m_drums) << "then the name";
    EXPECT_EQ(m_engine.findDeviceByInputInfo({ "Piano", "Piano" }), nullptr);
}

TEST(MidiEngine, InitialiseFromTheSettings)
{
    testing_support::ManualMidiTime time;
    LoopbackMidiPorts ports(time);
    ports.addOutput("Synth");
    ports.addOutput("Synth");
    ports.addOutput("Drums");
    MidiEngine engine(ports);
    Watcher watcher;
    engine.addListener(&watcher);
    // Opened after the watcher is registered, so that initialise() has a device to close and the
    // watcher has a pointer to give up.
    watcher.m_held.push_back(engine.openDevice("Drums"));

    testing_support::LogCapture log;
    {
        // The second "Synth" port gets the identifier "Synth #2". Devices are opened in the order
        // of the XML, whatever the element is called, and the failure of "Gone" does not stop the
        // entry after it. The scope ends the option, so the later initialise() finds it empty.
        vantelo::Settings::AutoReinstate option(
            MidiEngine::OPTION_ID,
            R"(<lib::midi_engine_state><device id="Synth #2" name="Synth"/><x id="Gone" name="Old Synth"/>)"
            R"(<device id="Synth" name="Synth"/></lib::midi_engine_state>)");
        engine.initialise();
    }
    EXPECT_EQ(watcher.m_journal, (std::vector<std::string> { "open Drums/Drums", "close Drums/Drums",
                                                             "open Synth/Synth #2", "open Synth/Synth" }));
    EXPECT_EQ(watcher.m_aliveAtClose, 1) << "reported before deletion";
    EXPECT_EQ(log.texts(spdlog::level::critical), std::vector<std::string> { "Failed to open midi device Old Synth" });
    auto const devices = engine.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->output->getIdentifier(), "Synth #2");
    EXPECT_EQ(devices[1]->output->getIdentifier(), "Synth");

    watcher.m_journal.clear();
    log.clear();
    engine.closeDevice("Synth #2");
    EXPECT_EQ(watcher.m_journal, std::vector<std::string> { "close Synth/Synth #2" });
    EXPECT_EQ(log.texts(), std::vector<std::string> { "Midi output device Synth has been closed" });
    EXPECT_EQ(engine.openDevice("Gone"), nullptr);
    EXPECT_TRUE(log.texts(spdlog::level::warn).empty()) << "a failed open logs nothing itself";

    watcher.m_journal.clear();
    engine.initialise();
    EXPECT_EQ(watcher.m_journal, std::vector<std::string> { "close Synth/Synth" }) << "empty option: all closed";
    EXPECT_TRUE(engine.devices().empty());
    // The watcher was declared after the engine and is destroyed first, so it has to unregister
    // before the engine is left holding a dangling pointer.
    engine.removeListener(&watcher);
}

// An output frame on the clock thread, with four outputs open and one sender thread
// blocked in its driver: it waits for nothing and allocates and frees nothing.
TEST(MidiEngine, AnOutputFrameNeitherWaitsForADriverNorAllocates)
{
    testing_support::ManualMidiTime time(1000.0);
    testing_support::SlowMidiPorts ports(time, { "A", "B", "C", "D" });
    MidiEngine engine(ports);
    std::vector<MidiEngine::Device*> devices;
    for (auto const* name : { "A", "B", "C", "D" })
        devices.push_back(engine.openDevice(name));
    // The cast is valid because these ports create the outputs themselves, and it gives access to
    // the waiting and recording functions of the test type.
    auto output = [&](int i) -> testing_support::SlowMidiPorts::Output& {
        return static_cast<testing_support::SlowMidiPorts::Output&>(*devices[(size_t) i]->output);
    };
    ports.hold("A");
    // This message gets the sender of "A" stuck in its driver. Waiting until it is blocked ensures
    // that the frame below really overlaps the stalled write.
    engine.send(devices[0], noteOn(1), 0);
    output(0).waitUntilBlocked();

    // The counts are copied out so that the assertions run after the check has ended and cannot
    // add allocations of their own.
    size_t allocations = 0, frees = 0;
    {
        testing_support::Watchdog watchdog("an output frame while a driver is blocked", 5000);
        // Declared after the watchdog, so setting the watchdog up is not counted.
        testing_support::ScopedAllocationCheck check;
        for (int i = 0; i < 4; ++i)
            engine.send(devices[(size_t) i], noteOn(60 + i), 10 + i);
        engine.send(nullptr, noteOff(1), 20);
        engine.endFrame(512.0);
        engine.send(devices[1], noteOff(61), 0);
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(0u, allocations);
    EXPECT_EQ(0u, frees);
    // "A" has to be released before its output is awaited, since its two later messages are stuck
    // behind the held one.
    ports.release("A");
    // Without a clock every queued message leaves at the frame's start: the shared
    // queue first, then the output's own, then what was sent at once after them.
    output(1).waitForWritten(3);
    EXPECT_EQ(output(1).written(), (std::vector<std::pair<int, int>> { { 0x80, 1 }, { 0x90, 61 }, { 0x80, 61 } }));
    output(0).waitForWritten(3);
    EXPECT_EQ(output(0).written(), (std::vector<std::pair<int, int>> { { 0x90, 1 }, { 0x80, 1 }, { 0x90, 60 } }));
}
