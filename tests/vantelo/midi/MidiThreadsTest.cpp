/*
 * Runs the input devices, the MIDI clock and the engines against loopback ports from several
 * threads at once, looking for lost messages, calls to removed objects and deadlocks. Each test
 * does its threaded part inside runWithin(), which ends the program if the threads block each
 * other. Background loops run until an atomic flag or counter tells them to stop, and the totals
 * are checked once the threads are joined.
 */
#include "vantelo/midi/MidiInputDevices.h"

#include "support/LogCapture.h"
#include "support/midi/MidiSpies.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{
using testing_support::bytes;
using vantelo::LoopbackMidiPorts;
using vantelo::MidiClock;
using vantelo::MidiInputDevices;
using vantelo::MidiInputPort;

/*  Runs the work on its own thread and waits for it. A deadlock cannot be undone:
    past the limit the program reports it and aborts.
*/
void runWithin(std::chrono::seconds limit, std::function<void()> work)
{
    // Fulfilled only after the work has returned, so a ready future means that the thread is about
    // to end and the join below is short.
    std::promise<void> finished;
    auto done = finished.get_future();
    std::thread thread([&] {
        work();
        finished.set_value();
    });
    if (done.wait_for(limit) != std::future_status::ready)
    {
        std::fprintf(stderr, "deadlock: the work did not finish within %lld s\n", (long long) limit.count());
        // Returning is no way out: the stuck thread still refers to locals of this function, and
        // destroying a joinable std::thread terminates the program anyway.
        std::abort();
    }
    thread.join();
}

// The count is atomic because several feeder threads deliver at the same time.
class Counter : public MidiInputDevices::Listener
{
public:
    bool onInputMidiMessage(MidiInputPort*, juce::MidiMessage const&) override
    {
        ++m_count;
        return true;
    }
    std::atomic<int> m_count { 0 };
};

/** Counts calls that arrive after its removal returned (it is deleted right after). */
class Transient : public MidiInputDevices::Listener
{
public:
    explicit Transient(std::atomic<int>& late) : m_late(late) {}
    bool onInputMidiMessage(MidiInputPort*, juce::MidiMessage const&) override
    {
        // The flag is set only after removeListener() has returned, so a call that sees it set has
        // come too late.
        if (m_gone.load())
            ++m_late;
        return true;
    }
    std::atomic<bool> m_gone { false };
    // Refers to a counter of the test, which outlives the many short-lived listeners that add to
    // it.
    std::atomic<int>& m_late;
};
} // namespace

// 100,000 messages from four threads while listeners are added and removed all the
// time: every message reaches the listener that stays, none reaches a removed one.
TEST(MidiThreads, ListenersComeAndGoUnderTraffic)
{
    constexpr int kFeeders = 4;
    constexpr int kPerFeeder = 25000;
    LoopbackMidiPorts ports;
    auto const keys = ports.addInput("Keys");
    MidiInputDevices devices(ports);
    ASSERT_NE(devices.open(keys, "Keys"), nullptr);
    Counter stays;
    // Added before the first feeder starts; otherwise it would miss messages and the exact count
    // at the end could not hold.
    devices.addListener(&stays);
    std::atomic<int> late { 0 };
    std::atomic<int> churned { 0 };

    runWithin(std::chrono::seconds(15), [&] {
        std::atomic<int> running { kFeeders };
        std::vector<std::thread> feeders;
        for (int f = 0; f < kFeeders; ++f)
            feeders.emplace_back([&, f] {
                // Every feeder has its own channel, 1 to 4, and the mask keeps the note number
                // within 0 to 127.
                for (int i = 0; i < kPerFeeder; ++i)
                    ports.feed(keys, juce::MidiMessage::noteOn(1 + f, i & 127, (juce::uint8) 1));
                --running;
            });
        std::thread churn([&] {
            for (int i = 0; running.load() > 0; ++i)
            {
                auto transient = std::make_unique<Transient>(late);
                // Even rounds add at the back and odd ones at the front, so the list changes on
                // both sides of the listener that stays.
                if (i % 2 == 0)
                    devices.addListener(transient.get());
                else
                    devices.addListenerAtFront(transient.get());
                std::this_thread::yield();
                // The order matters: remove, mark, delete. removeListener() must not return while
                // a call to this listener is still running, or that call would go on in a deleted
                // object.
                devices.removeListener(transient.get());
                transient->m_gone = true;
                transient.reset();
                ++churned;
            }
        });
        // The feeders are joined first because the churn loop ends only when the last of them has
        // counted itself out.
        for (auto& t : feeders)
            t.join();
        churn.join();
    });
    EXPECT_EQ(stays.m_count.load(), kFeeders * kPerFeeder);
    EXPECT_EQ(late.load(), 0);
    EXPECT_GT(churned.load(), 0);
    EXPECT_EQ(devices.listeners(), std::vector<MidiInputDevices::Listener*> { &stays });
    devices.closeAll();
}

// The followed input's pulses run a frame that takes the audio-block lock, while the
// audio engine is prepared and released 100 times; each preparation makes the tracks
// register with the input devices under that lock.
TEST(MidiThreads, PulsesWhileTheEngineIsPrepared)
{
    testing_support::LogCapture quiet;
    vantelo::Settings::AutoReinstate oneThread(vantelo::AudioEngine::kOptionThreadsCount, 1);
    LoopbackMidiPorts ports;
    auto const sync = ports.addInput("Sync");
    MidiInputDevices devices(ports);
    ASSERT_NE(devices.open(sync, "Sync"), nullptr);
    vantelo::AudioEngine engine;
    std::vector<std::unique_ptr<vantelo::Track>> tracks;
    for (int i = 0; i < 4; ++i)
    {
        tracks.push_back(std::make_unique<vantelo::Track>());
        tracks.back()->setAudioParent(&engine, -1);
    }

    std::vector<std::string> journal;
    testing_support::ArrangerSpy arranger(journal);
    MidiClock clock(&arranger);
    {
        vantelo::Settings::AutoReinstate option(
            MidiClock::OPTION_ID,
            R"(<lib::midi_clock mode="4"><input_device id="Sync" name="Sync"/></lib::midi_clock>)");
        clock.fromXml();
    }
    testing_support::TimerSpy frame;
    // Each pulse takes the audio-block lock on the feeding thread, the same lock under which
    // preparing registers listeners. If the two sides took their locks in opposite order they
    // would block each other, and runWithin() would report it.
    frame.m_action = [](int) { vantelo::AudioSource::AudioBlock::Lock lock(true); };
    clock.addTimer(&frame);

    runWithin(std::chrono::seconds(15), [&] {
        std::atomic<bool> stop { false };
        std::thread pulses([&] {
            // Seven clock bytes, then one note, so ordinary messages pass among the pulses.
            for (int i = 0; !stop.load(); ++i)
                ports.feed(sync, i % 8 == 7 ? juce::MidiMessage::noteOn(1, 60, (juce::uint8) 1) : bytes({ 0xF8 }));
        });
        for (int i = 0; i < 100; ++i)
        {
            engine.prepareToPlay(256, 48000.0);
            // The clock and the four tracks make five listeners. Releasing takes the tracks off
            // again, so the number does not grow from round to round.
            EXPECT_EQ(devices.listeners().size(), 5u);
            engine.releaseResources();
        }
        stop = true;
        pulses.join();
    });
    // Without pulses reaching the frame there would have been no contest for the lock, and the
    // test would have shown nothing.
    EXPECT_GT(frame.m_pulses.load(), 0);
    EXPECT_EQ(devices.listeners(), std::vector<MidiInputDevices::Listener*> { &clock });
    // The frame was declared after the clock and so is destroyed before it; the clock must not
    // keep a pointer to it.
    clock.removeTimer(&frame);
    tracks.clear();
    devices.closeAll();
}

// Outputs open and close while one thread sends and ends frames and another ticks the
// master clock into them: neither ever reaches a deleted port (AddressSanitizer).
TEST(MidiThreads, OutputsOpenAndCloseUnderTraffic)
{
    testing_support::LogCapture quiet;
    LoopbackMidiPorts ports;
    ports.addOutput("Synth");
    ports.addOutput("Drums");
    vantelo::MidiEngine engine(ports);
    std::vector<std::string> journal;
    testing_support::ArrangerSpy arranger(journal);
    MidiClock clock(&arranger);
    // This device stays open for the whole test, so the frames thread can use the plain pointer.
    // Only "Drums" comes and goes.
    auto* synth = engine.openDevice("Synth");
    ASSERT_NE(synth, nullptr);
    vantelo::Settings::AutoReinstate option(
        MidiClock::OPTION_ID,
        R"(<lib::midi_clock mode="1"><output_device id="Drums" name="Drums"/></lib::midi_clock>)");
    clock.fromXml();

    runWithin(std::chrono::seconds(15), [&] {
        std::atomic<bool> stop { false };
        std::thread frames([&] {
            for (int i = 0; !stop.load(); ++i)
            {
                engine.send(nullptr, juce::MidiMessage::noteOn(1, i & 127, (juce::uint8) 1), i % 3);
                engine.send(synth, juce::MidiMessage::noteOff(1, i & 127), 1 + i % 5);
                engine.sendVolumeChange(nullptr, 1, i & 127, true);
                engine.endFrame(32);
            }
        });
        std::thread ticks([&] {
            while (!stop.load())
                clock.hiResTimerCallback();
        });
        for (int i = 0; i < 200; ++i)
        {
            // The frames thread sends without pause; clearing the record each round keeps it from
            // growing through the test.
            ports.output("Synth")->clear();
            engine.openDevice("Drums");
            vantelo::Settings::AutoReinstate master(
                MidiClock::OPTION_ID,
                R"(<lib::midi_clock mode="2"><output_device id="Drums" name="Drums"/></lib::midi_clock>)");
            clock.fromXml();
            std::this_thread::yield();
            // Closed while the clock still sends to it. Closing has to take the port out of the
            // clock's outputs before it is deleted, which is why m_outputs is empty at the end.
            engine.closeDevice("Drums");
        }
        // The flag must be set before the joins, as both loops run until they see it.
        stop = true;
        frames.join();
        ticks.join();
    });
    EXPECT_TRUE(clock.m_outputs.empty());
    EXPECT_EQ(engine.devices().size(), 1u);
}
