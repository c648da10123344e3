/*
 * Exercises a MidiClock as master, sending clock bytes to outputs, and as slave, following one
 * input, together with the XML settings that choose between the two. Most tests apply settings
 * through configure(), then call hiResTimerCallback() or onInputMidiMessage() directly and read
 * the effect from the loopback outputs, the timer spies or the arranger's journal. Time comes from
 * a manual source shared by ports and clock, so expected intervals and timestamps can be worked
 * out by hand. One test waits for ticks from the timer's own thread, with the time source
 * advancing itself.
 */
#include "vantelo/midi/MidiClock.h"

#include "support/LogCapture.h"
#include "support/midi/ManualMidiTime.h"
#include "support/midi/MidiSpies.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
using testing_support::ArrangerSpy;
using testing_support::bytes;
using testing_support::TimerSpy;
using vantelo::LoopbackMidiPorts;
using vantelo::MidiClock;
using vantelo::MidiEngine;
using vantelo::MidiInputDevices;
using Bytes = std::vector<std::vector<uint8_t>>;

/*  A clock over loopback ports "Keys" and "Sync" (inputs, both open) and "Out A",
    "Out B" (outputs, both open; "Out C" is present but closed), on a manual clock.
*/
class ClockFixture : public ::testing::Test
{
protected:
    ClockFixture()
    {
        m_ports.addInput("Keys");
        m_ports.addInput("Sync");
        m_ports.addOutput("Out A");
        m_ports.addOutput("Out B");
        m_ports.addOutput("Out C");
        // These are borrowed pointers, kept so that tests can name the source port of a message
        // and compare it with the input the clock has chosen.
        m_keys = m_devices.open("Keys", "Keys").get();
        m_sync = m_devices.open("Sync", "Sync").get();
        m_engine.openDevice("Out A");
        m_engine.openDevice("Out B");
    }

    // A destructor's body runs before its members are destroyed, so the inputs close while the
    // clock, which may still be one of their listeners, is alive.
    ~ClockFixture() override { m_devices.closeAll(); }

    /** Applies option 38 with this text. */
    void configure(juce::String const& xml)
    {
        // The option has to hold the text while fromXml() reads it. It is put back when this
        // function returns, so the clock runs on what it has already read and the setting does not
        // leak into the next test.
        vantelo::Settings::AutoReinstate option(MidiClock::OPTION_ID, xml);
        m_clock.fromXml();
    }

    Bytes sent(char const* output) { return m_ports.output(output)->bytes(); }

    // The declaration order matters: ports take the time source, devices and engine take the
    // ports, and the clock takes the arranger and the time. Destruction runs in reverse, so the
    // clock goes before everything it refers to.
    testing_support::ManualMidiTime m_time { 1000.0 };
    LoopbackMidiPorts m_ports { m_time };
    MidiInputDevices m_devices { m_ports };
    MidiEngine m_engine { m_ports };
    std::vector<std::string> m_journal;
    ArrangerSpy m_arranger { m_journal };
    MidiClock m_clock { &m_arranger, m_time };
    vantelo::MidiInputPort* m_keys = nullptr;
    vantelo::MidiInputPort* m_sync = nullptr;
};

// MasterTicks swaps the mode by replacing the exact text mode="2" in this string, so that text
// must stay in it for the other modes to be tested.
constexpr char const* kMasterAB = R"(<lib::midi_clock mode="2"><output_device id="Out A" name="A"/>)"
                                  R"(<output_device id="Out B" name="B"/></lib::midi_clock>)";
} // namespace

TEST_F(ClockFixture, MasterTicks)
{
    TimerSpy active, inactive(false);
    m_clock.addTimer(&active);
    m_clock.addTimer(&inactive);

    struct Case
    {
        char const* what;
        char const* mode;
        int position; // the arranger's answer
        Bytes perOutput;
    };
    // Modes are sums of bits: 2 is master, 8 silent and 16 song position, so 26 is all three.
    // Position 130 is sent as two 7-bit halves, low one first: 130 = 1 x 128 + 2 gives 0x02, 0x01.
    // An answer of -1 suppresses the position message but not the clock byte.
    Case const cases[] = {
        { "master", "2", 130, { { 0xF8 } } },
        { "master with SPP", "18", 130, { { 0xF8 }, { 0xF2, 0x02, 0x01 } } },
        { "master with SPP, no position", "18", -1, { { 0xF8 } } },
        { "silent master", "10", 130, {} },
        { "silent master with SPP", "26", 130, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        configure(juce::String(kMasterAB).replace("mode=\"2\"", juce::String("mode=\"") + c.mode + "\""));
        m_ports.output("Out A")->clear();
        m_ports.output("Out B")->clear();
        m_arranger.m_position = c.position;
        // The spy counts across all cases, so each case compares with the count just before its
        // own tick. Silent modes must still add one, because timers depend on the tick and not on
        // any output.
        int const before = active.m_pulses;
        m_clock.hiResTimerCallback();
        EXPECT_EQ(sent("Out A"), c.perOutput);
        EXPECT_EQ(sent("Out B"), c.perOutput);
        EXPECT_EQ(active.m_pulses, before + 1) << "the active timer runs on every tick";
        EXPECT_EQ(inactive.m_pulses, 0);
    }
    m_clock.removeTimer(&active);
    m_clock.removeTimer(&inactive);
}

// The timer on its own thread, with a clock that jumps to each deadline: ticks fall on
// exact multiples of the fractional period, so 10,000 of them at 120 bpm end at
// 10,000 x 60000 / 2880 ms after the start.
TEST_F(ClockFixture, TenThousandTicksAt120Bpm)
{
    configure(R"(<lib::midi_clock mode="2"><output_device id="Out A" name="A"/></lib::midi_clock>)");
    std::promise<double> done;
    // Atomic because the timer thread writes it while the test thread reads it.
    std::atomic<bool> onTimerThread { true };
    TimerSpy timer;
    timer.m_action = [&](int pulse) {
        auto* thread = juce::Thread::getCurrentThread();
        if (thread == nullptr || thread->getThreadName() != "HighResolutionTimerThread")
            onTimerThread = false;
        if (pulse == 10000)
        {
            // Stopping from inside the callback must work, and it comes before set_value() so that
            // the timer is already stopped when the waiting test wakes. Pulse 10000 occurs once,
            // which matters because a promise accepts only one value.
            m_clock.setTempo(0);
            done.set_value(m_time.now());
        }
    };
    m_clock.addTimer(&timer);
    // The start time and auto-advance are set before setTempo() starts the timer, so that the
    // deadlines count from 0.
    m_time.set(0.0);
    m_time.setAutoAdvance(true);
    m_clock.setTempo(120);
    EXPECT_DOUBLE_EQ(m_clock.getTimerInterval(), 60000.0 / 2880.0);

    // Taking the future after the timer has started is fine: the promise holds its shared state
    // from construction, so a value set earlier is kept.
    auto end = done.get_future();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NEAR(end.get(), 208333.33, 1.0);
    EXPECT_TRUE(onTimerThread.load());
    EXPECT_FALSE(m_clock.isTimerRunning()) << "setTempo(0) stops it";
    auto const clocks = m_ports.output("Out A")->sent();
    // An exact count shows that no further tick followed the one that stopped the timer. The first
    // lies one period after the start, at 20.83 ms, within the tolerance around 20.
    ASSERT_EQ(clocks.size(), 10000u);
    EXPECT_NEAR(clocks.front().timeMs, 20.0, 1.0);
    EXPECT_NEAR(clocks.back().timeMs, 208333.0, 1.0);
    m_clock.removeTimer(&timer);
}

TEST_F(ClockFixture, SetTempo)
{
    struct Case
    {
        int bpm;
        double interval;
    };
    // The interval is 60000 / (bpm x 24) ms, so 125 gives 60000 / 3000 = 20. The rows share one
    // clock and their order counts: 120 is set twice in a row, 90 follows a stop, and zero or a
    // negative tempo gives interval 0.
    Case const cases[] = { { 120, 60000.0 / 2880.0 },
                           { 120, 60000.0 / 2880.0 },
                           { 125, 20.0 },
                           { 100, 25.0 },
                           { 0, 0.0 },
                           { 90, 60000.0 / 2160.0 },
                           { -5, 0.0 } };
    for (auto const& c : cases)
    {
        m_clock.setTempo(c.bpm);
        EXPECT_DOUBLE_EQ(m_clock.getTimerInterval(), c.interval) << c.bpm;
    }
}

TEST_F(ClockFixture, FromXml)
{
    struct Case
    {
        char const* what;
        char const* xml;
        uint32_t mode;
        bool follows; // Sync
        std::vector<char const*> outputs;
        std::vector<std::string> critical;
    };
    // The rows run on one clock, so each also shows that the outputs and input of the row before
    // are replaced. Element names match in any letter case. A port that is not open is logged by
    // its name attribute, not its id, and the remaining outputs are still taken. With several
    // inputs just the last is looked up, which is why "Gone" before "Sync" logs nothing.
    Case const cases[] = {
        { "no mode: audio clock", "<lib::midi_clock/>", 1, false, {}, {} },
        { "master, outputs in order", kMasterAB, 2, false, { "Out A", "Out B" }, {} },
        { "master, one output not open",
          R"(<lib::midi_clock mode="18"><OUTPUT_DEVICE id="Out C" name="C"/><output_device id="Out B" name="B"/></lib::midi_clock>)",
          18,
          false,
          { "Out B" },
          { "MidiClock: Failed to open midi output device C" } },
        { "silent master looks up no output",
          R"(<lib::midi_clock mode="10"><output_device id="Out C" name="C"/></lib::midi_clock>)",
          10,
          false,
          {},
          {} },
        { "slave without input follows nothing, looks up nothing",
          R"(<lib::midi_clock mode="4"><output_device id="Out C" name="C"/></lib::midi_clock>)",
          4,
          false,
          {},
          {} },
        { "slave, the last input counts",
          R"(<lib::midi_clock mode="20"><input_device id="Gone" name="G"/><Input_Device id="Sync" name="S"/></lib::midi_clock>)",
          20,
          true,
          {},
          {} },
        { "slave, input not open",
          R"(<lib::midi_clock mode="4"><input_device id="Gone" name="Old Sync"/></lib::midi_clock>)",
          4,
          false,
          {},
          { "MidiClock: Failed to open midi input device Old Sync" } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each row keeps one row's messages out of the next comparison.
        testing_support::LogCapture log;
        configure(c.xml);
        EXPECT_EQ(m_clock.mode(), c.mode);
        EXPECT_EQ(m_clock.m_pInput.load(), c.follows ? m_sync : nullptr);
        auto const listeners = m_devices.listeners();
        bool const listening = std::find(listeners.begin(), listeners.end(), &m_clock) != listeners.end();
        EXPECT_EQ(listening, c.follows);
        if (c.follows)
        {
            // The clock has to be ahead of other listeners, so that it can consume a message
            // before they receive it.
            EXPECT_EQ(listeners.front(), &m_clock);
        }
        std::vector<vantelo::MidiOutputPort*> outputs;
        for (auto const* id : c.outputs)
            outputs.push_back(m_engine.findDevice(id)->output.get());
        // Compares port pointers in sequence, so both the choice of outputs and their order must
        // match the settings.
        EXPECT_EQ(m_clock.m_outputs, outputs);
        EXPECT_EQ(log.texts(spdlog::level::critical), c.critical);
    }

    // Unreadable settings change nothing.
    configure("not xml");
    // 4 is the mode left behind by the last row above.
    EXPECT_EQ(m_clock.mode(), 4u);
}

TEST_F(ClockFixture, ClosedOutputsLeaveTheClockFirst)
{
    configure(kMasterAB);
    m_engine.closeDevice("Out A");
    ASSERT_EQ(m_clock.m_outputs.size(), 1u);
    EXPECT_EQ(m_clock.m_outputs[0]->getIdentifier(), "Out B");
    m_clock.hiResTimerCallback();
    EXPECT_EQ(sent("Out B"), (Bytes { { 0xF8 } }));
    m_engine.initialise(); // closes everything; option 36 is empty
    EXPECT_TRUE(m_clock.m_outputs.empty());
    // A tick with no outputs left has nothing to check; it just has to return normally.
    m_clock.hiResTimerCallback();
}

// Following "Sync": pulses run the timers and measure the tempo; transport messages
// go to the arranger; everything from other inputs passes untouched.
TEST_F(ClockFixture, Following)
{
    configure(R"(<lib::midi_clock mode="4"><input_device id="Sync" name="Sync"/></lib::midi_clock>)");
    TimerSpy timer;
    m_clock.addTimer(&timer);

    auto pulse = [&](double atMs) {
        m_time.set(atMs);
        return m_clock.onInputMidiMessage(m_sync, bytes({ 0xF8 }));
    };
    // Pulses arrive at 1020, 1040 and so on up to 2020 ms. The first gives no interval, so 25
    // intervals are complete at the 26th pulse, index 25, and 25 more at index 50. Each group
    // yields 60000 / (20 x 24) = 125 bpm; other pulses report -1. The false result means that the
    // clock consumed the message.
    for (int i = 1; i <= 51; ++i)
        EXPECT_FALSE(pulse(1000.0 + 20.0 * i));
    std::vector<int> expected(51, -1);
    expected[25] = 125;
    expected[50] = 125;
    EXPECT_EQ(m_arranger.m_tempi, expected);
    EXPECT_EQ(timer.m_pulses, 51);

    EXPECT_TRUE(m_clock.onInputMidiMessage(m_keys, bytes({ 0xF8 }))) << "another input's clock passes";
    EXPECT_TRUE(m_clock.onInputMidiMessage(m_keys, bytes({ 0xFA })));
    EXPECT_EQ(timer.m_pulses, 51);
    EXPECT_EQ(m_arranger.m_tempi.size(), 51u);

    // The pulses above left tempo entries in the same journal, so it is emptied before the
    // transport messages are checked.
    m_journal.clear();
    EXPECT_FALSE(m_clock.onInputMidiMessage(m_sync, bytes({ 0xFA })));
    EXPECT_FALSE(m_clock.onInputMidiMessage(m_sync, bytes({ 0xFB })));
    EXPECT_FALSE(m_clock.onInputMidiMessage(m_sync, bytes({ 0xFC })));
    EXPECT_TRUE(m_clock.onInputMidiMessage(m_sync, bytes({ 0xF2, 0x10, 0x00 }))) << "no SPP bit: passes";
    EXPECT_TRUE(m_clock.onInputMidiMessage(m_sync, bytes({ 0x90, 0x3C, 0x64 })));
    EXPECT_EQ(m_journal, (std::vector<std::string> { "K:start", "K:continue", "K:stop" }));
    m_clock.removeTimer(&timer);
}

TEST_F(ClockFixture, TempoMeter)
{
    struct Case
    {
        char const* what;
        std::vector<double> pulses;
        std::vector<int> reported; // the non-negative results, in order
    };
    auto evenly = [](double start, double interval, int n) {
        std::vector<double> v;
        for (int i = 0; i < n; ++i)
            v.push_back(start + interval * i);
        return v;
    };
    // The third stamp appears twice, giving 27 stamps but 25 real intervals of 20 ms, and so one
    // report. If the repeat counted as an interval of zero, the first 25 would add up to 480 ms
    // instead of 500 and the tempo would come out too high.
    std::vector<double> withRepeat = evenly(1000.0, 20.0, 25);
    withRepeat.insert(withRepeat.begin() + 3, withRepeat[2]);
    withRepeat.push_back(withRepeat.back() + 20.0);
    Case const cases[] = {
        { "20 ms pulses", evenly(1000.0, 20.0, 51), { 125, 125 } },
        { "20.833 ms pulses", evenly(1000.0, 20.833, 26), { 120 } },
        { "a repeated stamp adds no interval", withRepeat, { 125 } },
    };
    for (auto const& c : cases)
    {
        MidiClock::TempoMeter meter;
        std::vector<int> reported;
        for (double t : c.pulses)
            if (int bpm = meter.measure(t); bpm != -1)
                reported.push_back(bpm);
        EXPECT_EQ(reported, c.reported) << c.what;
        // The stored samples stay within their fixed limit however many pulses are measured.
        EXPECT_LE(meter.samples.size(), MidiClock::TempoMeter::SAMPLES);
    }
}

TEST(MidiClock, DestructionLeavesTheListenersAndStopsTheTimer)
{
    testing_support::ManualMidiTime time;
    LoopbackMidiPorts ports(time);
    auto const sync = ports.addInput("Sync");
    MidiInputDevices devices(ports);
    ASSERT_NE(devices.open(sync, "Sync"), nullptr);
    MidiEngine engine(ports);
    std::vector<std::string> journal;
    ArrangerSpy arranger(journal);
    {
        // The inner scope destroys the clock while it is registered as a listener and its timer
        // has been started, with ports, devices and arranger still alive.
        MidiClock clock(&arranger, time);
        vantelo::Settings::AutoReinstate option(
            MidiClock::OPTION_ID,
            R"(<lib::midi_clock mode="4"><input_device id="Sync" name="Sync"/></lib::midi_clock>)");
        clock.fromXml();
        clock.setTempo(120);
        ASSERT_EQ(devices.listeners().size(), 1u);
    }
    EXPECT_TRUE(devices.listeners().empty());
    EXPECT_EQ(ports.feed(sync, bytes({ 0xF8 })), 1) << "reaches no destroyed clock";
    EXPECT_EQ(MidiClock::m_pInstance.load(), nullptr);
    devices.closeAll();
}
