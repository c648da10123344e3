#include "kormi/ui/uiAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Also built alone as kormi_threads_tests for the ThreadSanitizer tree: it needs kormi
// only (not even the test kit).

namespace
{
namespace leds_threads_test
{
class MeterStrip : public kormi::ui::Leds
{
public:
    explicit MeterStrip(kormi::audio::LevelMeter& meter) : m_meter(meter) {}
    bool bypassPainting() override { return false; }
    kormi::audio::LevelMeter* levelMeter() override { return &m_meter; }
    kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>* eventsStateHost() override
    {
        return nullptr;
    }

    kormi::audio::LevelMeter& m_meter;
};

struct NoLock : kormi::ui::Leds::Repainter::ILocker
{
    double enter() override { return -1.0; }
    void exit(double const&) override {}
};

// The audio thread computes the meter block after block while the Repainter copies its
// levels and flags on the message thread: no lock, no data race.
TEST(LedStripsThreads, MeterWrittenAtAudioRateWhileTheRepainterTicks)
{
    kormi::audio::LevelMeter meter;
    meter.setNumChannels(2);
    NoLock locker;
    kormi::ui::Leds::Repainter repainter(&locker);
    MeterStrip strip(meter);
    strip.setSize(10, 181);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        while (!stop.load())
        {
            float const peak = (blocks.load() % 2 == 0) ? 0.5f : 5.0f; // every other block over +12 dB
            for (int c = 0; c < 2; ++c)
                buffer.getWritePointer(c)[17] = peak;
            meter.compute(&buffer);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    repainter.startTimer(5);
    int ticksSeen = 0;
    bool done = false;
    auto const end = juce::Time::getMillisecondCounter() + 5000;
    while (!done && juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (!strip.m_levels.empty() && strip.m_levels[0] > 0.0f)
            ++ticksSeen;
        done = ticksSeen >= 5 && blocks.load() > 50;
    }
    repainter.stopTimer();
    stop.store(true);
    audio.join();

    EXPECT_TRUE(done);
    ASSERT_EQ(strip.m_levels.size(), 2u);
    EXPECT_TRUE(strip.m_forceMuted);
}
} // namespace leds_threads_test
} // namespace
