/*
 * Checks the MIDI port layer at three levels: loopback ports that the tests feed and read, JUCE
 * driver ports on a machine without devices, and the output port that writes from a sender thread
 * of its own. Input runs from feed() to a callback, but only between start() and stop(). Output
 * runs from the send calls into a time-ordered queue and from there to the driver write. A
 * hand-set clock decides when a message is due, and the threaded tests use gates and holds to
 * reach a known state before they check it.
 */
#include "vantelo/midi/MidiPorts.h"

#include "support/LogCapture.h"
#include "support/midi/ManualMidiTime.h"
#include "support/Watchdog.h"
#include "support/audio/AllocationHook.h"
#include "support/midi/MidiSpies.h"
#include "support/midi/SlowMidiPorts.h"
#include "vantelo/midi/JuceMidiPorts.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
using testing_support::bytes;
using vantelo::LoopbackMidiPorts;
using vantelo::MidiInputPort;
using vantelo::MidiPorts;

// Keeps one line per message: the source's identifier, then the bytes in hex, so 90 3C 64 from the
// second "Keys" becomes "Keys #2 90 3c 64". The list has no lock, so it suits only callers that
// feed and read on one thread.
class Collect : public MidiInputPort::Callback
{
public:
    void handleIncomingMidiMessage(MidiInputPort* source, juce::MidiMessage const& message) override
    {
        m_got.push_back(source->getIdentifier().toStdString() + " "
                        + juce::String::toHexString(message.getRawData(), message.getRawDataSize()).toStdString());
    }
    std::vector<std::string> m_got;
};
} // namespace

TEST(MidiPorts, IdentifiersNumberRepeatedNames)
{
    // The count runs per name, not per position: the fourth entry is the third "Keys" and gets
    // "#3". The empty name is counted like the others, so its second use becomes the bare suffix "
    // #2".
    auto const ids = MidiPorts::identifiersFor({ "Keys", "Pads", "Keys", "Keys", "", "" });
    EXPECT_EQ(ids, juce::StringArray({ "Keys", "Pads", "Keys #2", "Keys #3", "", " #2" }));
}

TEST(MidiPorts, LoopbackListsOpensAndFeeds)
{
    LoopbackMidiPorts ports;
    ports.addInput("Keys");
    auto const second = ports.addInput("Keys");
    EXPECT_EQ(second, "Keys #2");
    auto const inputs = ports.getAvailableInputs();
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[1].name, "Keys");
    EXPECT_EQ(inputs[1].identifier, "Keys #2");

    Collect collect;
    // An identifier that no input has gives a null port.
    EXPECT_EQ(ports.openInput("Pads", collect), nullptr);
    auto port = ports.openInput(second, collect);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->getName(), "Keys");
    ports.feed(second, bytes({ 0x90, 0x3C, 0x64 }));
    EXPECT_TRUE(collect.m_got.empty()) << "delivers nothing before start";
    port->start();
    ports.feed(second, bytes({ 0x90, 0x3C, 0x64 }));
    // This goes to the other input named "Keys". The open port must not see it, which shows that
    // messages are routed by identifier and not by name.
    ports.feed("Keys", bytes({ 0xFE }));
    EXPECT_EQ(collect.m_got, std::vector<std::string> { "Keys #2 90 3c 64" });
    port->stop();
    ports.feed(second, bytes({ 0xFE }));
    EXPECT_EQ(collect.m_got.size(), 1u);

    // Identifiers follow from the current list, so they shift on unplugging: with the first "Keys"
    // gone, the input that was "Keys #2" is now "Keys". Don't hold on to one across a change of
    // devices.
    ports.removeInput("Keys");
    EXPECT_EQ(ports.getAvailableInputs().size(), 1) << "unplugged";
    EXPECT_EQ(ports.getAvailableInputs()[0].identifier, "Keys") << "the remaining one is first of its name now";
}

// stop() returns only once a delivery in flight on another thread has returned.
TEST(MidiPorts, StopWaitsForADeliveryInFlight)
{
    LoopbackMidiPorts ports;
    auto const id = ports.addInput("Keys");
    class Blocking : public MidiInputPort::Callback
    {
    public:
        void handleIncomingMidiMessage(MidiInputPort*, juce::MidiMessage const&) override { m_gate.hold(); }
        testing_support::CallGate m_gate;
    } blocking;
    auto port = ports.openInput(id, blocking);
    port->start();
    std::thread feeder([&] { ports.feed(id, bytes({ 0xFE })); });
    // The stopper may start only when the delivery is inside the callback. Otherwise stop() could
    // return before there is anything to wait for, and the check below would fail.
    blocking.m_gate.waitEntered();
    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        port->stop();
        stopped = true;
        EXPECT_TRUE(blocking.m_gate.returned());
    });
    // Gives a stop() that does not wait enough time to return and set the flag, so that the next
    // check catches it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopped.load());
    // The gate has to open before the joins: the feeder sits in the callback and the stopper waits
    // for the feeder, so neither would end.
    blocking.m_gate.open();
    stopper.join();
    feeder.join();
    EXPECT_TRUE(stopped.load());
}

TEST(MidiPorts, LoopbackOutputTimes)
{
    testing_support::ManualMidiTime time(500.0);
    LoopbackMidiPorts ports(time);
    auto const id = ports.addOutput("Synth");
    auto out = ports.openOutput(id);
    ASSERT_NE(out, nullptr);
    juce::MidiBuffer block;
    // Added out of order on purpose. The buffer sorts by position and keeps insertion order for
    // equal ones, so the events leave as 2, 1, 3.
    block.addEvent(bytes({ 0x90, 1, 1 }), 96);
    block.addEvent(bytes({ 0x90, 2, 1 }), 0);
    block.addEvent(bytes({ 0x90, 3, 1 }), 96);
    // 96 samples at 48000 per second are 2 ms, so events 1 and 3 are due at 602.
    out->sendBlockOfMessages(block, 600.0, 48000.0);
    // A rate of zero cannot turn positions into time, so the whole block falls on its start, 700.
    out->sendBlockOfMessages(block, 700.0, 0.0);
    // The clock still reads 500, but the last queued message is due at 700. The immediate one
    // takes that time so that it cannot overtake it.
    out->sendMessageNow(bytes({ 0xFE }));
    auto const sent = ports.output(id)->sent();
    // Each message is reduced to its second byte and its time; the one-byte message has no second
    // byte and counts as 0.
    std::vector<std::pair<int, double>> got;
    for (auto const& s : sent)
        got.emplace_back(s.message.getRawDataSize() == 3 ? s.message.getRawData()[1] : 0, s.timeMs);
    EXPECT_EQ(got,
              (std::vector<std::pair<int, double>> {
                  { 2, 600.0 }, { 1, 602.0 }, { 3, 602.0 }, { 2, 700.0 }, { 1, 700.0 }, { 3, 700.0 }, { 0, 700.0 } }))
        << "by time, ties in arrival order; the immediate one behind the last queued";
    // The clock has now passed the last queued time, so the immediate message gets the clock's own
    // time.
    time.set(800.0);
    out->sendMessageNow(bytes({ 0xFE }));
    EXPECT_DOUBLE_EQ(ports.output(id)->sent().back().timeMs, 800.0);
}

// These machines have no ALSA MIDI: the JUCE driver lists nothing and opens nothing,
// and a configured device logs its line.
TEST(JuceMidiPorts, NoDevicesOnThisMachine)
{
    if (juce::File("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    vantelo::JuceMidiPorts ports;
    EXPECT_TRUE(ports.getAvailableInputs().isEmpty());
    EXPECT_TRUE(ports.getAvailableOutputs().isEmpty());
    Collect collect;
    EXPECT_EQ(ports.openInput("Keys", collect), nullptr);
    EXPECT_EQ(ports.openOutput("Synth"), nullptr);

    testing_support::LogCapture log;
    {
        vantelo::MidiInputDevices devices(MidiPorts::system());
        // Entering the device directly makes openAll() try an input that the system does not have.
        devices.m_devicesInfo = { { "USB Keys", "USB Keys", 2, true } };
        devices.openAll();
        EXPECT_TRUE(devices.inputs().empty());
    }
    {
        vantelo::Settings::AutoReinstate option(
            vantelo::MidiEngine::OPTION_ID,
            R"(<lib::midi_engine_state><device id="Synth" name="USB Synth"/></lib::midi_engine_state>)");
        vantelo::MidiEngine engine(MidiPorts::system());
        engine.initialise();
        EXPECT_TRUE(engine.devices().empty());
    }
    // The input comes first because it was tried first. The output's line shows the name "USB
    // Synth", not the id "Synth".
    EXPECT_EQ(log.texts(spdlog::level::critical),
              (std::vector<std::string> { "Failed to open midi input device USB Keys",
                                          "Failed to open midi device USB Synth" }));
}

// The sender thread of a driver's output port: messages are written at their times,
// in time order, and an immediate send waits behind messages that are still queued.
TEST(MidiPorts, ThreadedOutputWritesInTimeOrder)
{
    testing_support::ManualMidiTime time(1000.0);
    // The sender thread calls the virtual write(), which uses this class's members. So sending
    // starts in this constructor's body, when they exist, and stops in this destructor, before
    // they are destroyed; the base class would be too late for that.
    class Recording final : public vantelo::ThreadedMidiOutputPort
    {
    public:
        explicit Recording(vantelo::MidiTime& t) : ThreadedMidiOutputPort("Synth", "Synth", t) { startSending(); }
        ~Recording() override { stopSending(); }

        std::vector<int> written() const
        {
            std::lock_guard<std::mutex> lock(m_lock);
            return m_written;
        }
        // Polls for about two seconds and then gives up, so a lost message fails the test instead
        // of hanging it.
        bool waitFor(size_t count) const
        {
            for (int i = 0; i < 2000; ++i)
            {
                if (written().size() >= count)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }

    private:
        void write(juce::MidiMessage const& message) override
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_written.push_back(message.getRawData()[1]);
        }
        mutable std::mutex m_lock;
        std::vector<int> m_written;
    } port(time);

    juce::MidiBuffer block; // positions in ms at a rate of 1000 per second
    block.addEvent(bytes({ 0x90, 1, 1 }), 0);
    block.addEvent(bytes({ 0x90, 2, 1 }), 10);
    block.addEvent(bytes({ 0x90, 3, 1 }), 5);
    // The clock reads 1000, so event 1 is due now, event 3 at 1005 and event 2 at 1010.
    port.sendBlockOfMessages(block, 1000.0, 1000.0);
    ASSERT_TRUE(port.waitFor(1));
    // Events 3 and 2 are still queued, so this one lines up behind the last of them and leaves at
    // 1010, not now.
    port.sendMessageNow(bytes({ 0x80, 4, 0 }));
    EXPECT_EQ(port.written(), std::vector<int> { 1 }) << "the rest waits for its time";
    time.set(1005.0);
    ASSERT_TRUE(port.waitFor(2));
    EXPECT_EQ(port.written(), (std::vector<int> { 1, 3 }));
    time.set(1010.0);
    ASSERT_TRUE(port.waitFor(4));
    EXPECT_EQ(port.written(), (std::vector<int> { 1, 3, 2, 4 })) << "the immediate one behind the queued one";
    port.sendMessageNow(bytes({ 0x80, 5, 0 }));
    ASSERT_TRUE(port.waitFor(5));
    EXPECT_EQ(port.written().back(), 5) << "nothing waiting: written at once";
}

// A sender thread blocked in its driver write holds up no one: the clock thread's block
// and an immediate send only append to the port's queue, allocating and freeing nothing.
TEST(MidiPorts, ADriverBlockedInAWriteHoldsUpNoSender)
{
    testing_support::ManualMidiTime time(1000.0);
    // The block below lies 5 and 10 ms ahead and the test does not move the clock itself, so the
    // clock must advance for those events to be written.
    time.setAutoAdvance(true);
    testing_support::SlowMidiPorts ports(time, { "Synth" });
    auto port = ports.openOutput("Synth");
    auto& synth = static_cast<testing_support::SlowMidiPorts::Output&>(*port);
    ports.hold("Synth");
    synth.sendMessageNow(bytes({ 0x90, 1, 1 }));
    // From here on the sender thread is stuck in the write of message 1, so whatever follows has
    // to stay in the queue.
    synth.waitUntilBlocked();

    juce::MidiBuffer block; // ms at a rate of 1000 per second
    block.addEvent(bytes({ 0x90, 4, 1 }), 10);
    block.addEvent(bytes({ 0x90, 3, 1 }), 5);
    // The message and the block are built before the check starts, so their own allocations are
    // not counted.
    auto const now = bytes({ 0x90, 2, 1 });
    size_t allocations = 0, frees = 0;
    {
        testing_support::Watchdog watchdog("a send to a port whose driver is blocked", 5000);
        testing_support::ScopedAllocationCheck check;
        synth.sendMessageNow(now);
        synth.sendBlockOfMessages(block, 1000.0, 1000.0);
        // Copied out so that the expectations, which may allocate, run after the check has ended.
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(0u, allocations);
    EXPECT_EQ(0u, frees);
    ports.release("Synth");
    synth.waitForWritten(4);
    EXPECT_EQ(synth.written(),
              (std::vector<std::pair<int, int>> { { 0x90, 1 }, { 0x90, 2 }, { 0x90, 3 }, { 0x90, 4 } }));
    EXPECT_EQ(0u, synth.droppedMessages());
}

// Messages that find the queue full are dropped and counted; the first drop of a port
// is reported once in the log by its sender thread, never by the thread that sends.
TEST(MidiPorts, AFullQueueDropsCountsAndReportsOnce)
{
    testing_support::LogCapture log;
    testing_support::ManualMidiTime time(1000.0);
    testing_support::SlowMidiPorts ports(time, { "Synth" });
    auto port = ports.openOutput("Synth");
    auto& synth = static_cast<testing_support::SlowMidiPorts::Output&>(*port);
    std::vector<uint8_t> const payload(1000, 0x11);
    auto const sysex = juce::MidiMessage::createSysExMessage(payload.data(), (int) payload.size());
    // Together these payloads come to twice the queue's size, so some must be dropped while the
    // driver is held. If QUEUE_BYTES were 64000, this would be 128 messages.
    constexpr int kSysex = 2 * vantelo::ThreadedMidiOutputPort::QUEUE_BYTES / 1000;
    size_t written = 0;
    // The second round shows that a drained queue accepts messages again and that further drops
    // add no second warning.
    for (int round = 1; round <= 2; ++round)
    {
        ports.hold("Synth");
        synth.sendMessageNow(bytes({ 0x90, round, 1 }));
        synth.waitUntilBlocked();
        // The port's count runs on across rounds, so the round's own drops are the difference.
        auto const droppedBefore = synth.droppedMessages();
        for (int i = 0; i < kSysex; ++i)
            synth.sendMessageNow(sysex);
        auto const dropped = synth.droppedMessages() - droppedBefore;
        EXPECT_GT(dropped, 0u) << "round " << round;
        EXPECT_LT(dropped, (uint64_t) kSysex) << "round " << round;
        ports.release("Synth");
        // The message that blocked the driver, plus the sysex messages that found room: of 128
        // sent with 70 dropped, 1 + 58 = 59 are written.
        written += 1 + (size_t) (kSysex - (int) dropped);
        synth.waitForWritten(written);
        EXPECT_EQ(written, synth.written().size()) << "round " << round;
        EXPECT_EQ(std::make_pair(0xF0, 0x11), synth.written().back());
    }
    // The report comes from the sender thread before the writes it precedes.
    auto const warnings = log.texts(spdlog::level::warn);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(warnings[0].find("Synth"), std::string::npos) << warnings[0];
}
