#include "kormi/audio/LoadMeasurement.h"
#include "kormi/audio/TickCalibration.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <time.h>

using kormi::audio::LoadMeasurement;
using kormi::audio::TickCalibration;

namespace
{
namespace tick_calibration_test
{
int64_t monotonicNanos()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1000000000LL + (int64_t) ts.tv_nsec;
}

/** Waits until a helper thread has seen CLOCK_MONOTONIC pass `from` + `span`; false on no signal. */
bool waitUntilMonotonicPasses(int64_t from, int64_t span)
{
    juce::WaitableEvent passed;
    std::thread helper([&] {
        while (monotonicNanos() < from + span)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        passed.signal();
    });
    bool const signalled = passed.wait(5000);
    helper.join();
    return signalled;
}

/** A counter reading with the clock's own time at that moment, taken between two clock
    readings that lie close together; a reading the scheduler cut into is taken again. */
struct BracketedReading
{
    int64_t counter = 0;
    int64_t clock = 0;
    int64_t spread = 0;
};

BracketedReading readBracketed()
{
    BracketedReading best;
    best.spread = INT64_MAX;
    for (int attempt = 0; attempt < 1000 && best.spread > TickCalibration::maxReadingSpread; ++attempt)
    {
        int64_t const before = monotonicNanos();
        int64_t const counter = LoadMeasurement::now();
        int64_t const after = monotonicNanos();
        if (after - before < best.spread)
            best = { counter, before + (after - before) / 2, after - before };
    }
    return best;
}
} // namespace tick_calibration_test
} // namespace

TEST(TickCalibrationTest, TheCounterIsTrustedOnlyWithBothFlagsAndAsTheKernelsClockSource)
{
    struct Case
    {
        const char* cpuinfo;
        bool steady;
    };
    for (auto const& c : {
             Case {
                 "processor\t: 0\nflags\t\t: fpu tsc constant_tsc rep_good nopl nonstop_tsc cpuid\nbogomips\t: 5200\n",
                 true },
             Case { "flags: nonstop_tsc constant_tsc", true },
             Case { "processor\t: 0\nflags\t\t: fpu tsc constant_tsc rep_good\n", false },
             Case { "flags\t\t: fpu tsc nonstop_tsc\n", false },
             Case { "flags\t\t: xconstant_tsc nonstop_tsc\n", false },
             Case { "flags\t\t: constant_tsc_x nonstop_tsc\n", false },
             // The first processor's flags decide; a "vmx flags" line is not the flags.
             Case { "flags\t\t: fpu\nflags\t\t: constant_tsc nonstop_tsc\n", false },
             Case { "vmx flags\t: constant_tsc nonstop_tsc\nflags\t\t: fpu constant_tsc nonstop_tsc\n", true },
             Case { "vmx flags\t: constant_tsc nonstop_tsc\n", false },
             Case { "processor\t: 0\nmodel name\t: x\n", false },
             // A text cut off inside the word.
             Case { "flags\t\t: constant_tsc nonst", false },
             Case { "", false },
         })
        EXPECT_EQ(TickCalibration::flagsShowSteadyCounter(c.cpuinfo), c.steady) << c.cpuinfo;

    struct Source
    {
        const char* name;
        bool counter;
    };
    for (auto const& c : { Source { "tsc\n", true }, Source { "tsc", true }, Source { "kvm-clock\n", false },
                           Source { "tsc-early\n", false }, Source { "hpet\n", false }, Source { "", false } })
        EXPECT_EQ(TickCalibration::isCounterClockSource(c.name), c.counter) << c.name;
}

TEST(TickCalibrationTest, ARateComesOnlyFromReadingsThatMoveForwardAtAPlausibleRate)
{
    struct Case
    {
        TickCalibration::Reading first, second;
        double nanosPerCount; // 0: no rate
    };
    for (auto const& c : {
             Case { { 1000, 5000 }, { 1000 + 260000000, 5000 + 100000000 }, 100.0 / 260.0 },
             Case { { 0, 0 }, { 30000000, 10000000 }, 1.0 / 3.0 },
             Case { { 1u << 20, 1 }, { (1u << 20) + 1000000, 9000001 }, 9.0 },
             Case { { 5000, 1000 }, { 4000, 2000 }, 0.0 }, // the counter went back
             Case { { 5000, 1000 }, { 5000, 2000 }, 0.0 }, // it stood still
             Case { { 5000, 2000 }, { 6000, 2000 }, 0.0 }, // the clock stood still
             Case { { 0, 0 }, { 10, 1000000000 }, 0.0 }, // 10 counts a second
             Case { { 0, 0 }, { 1000000000000ull, 1000000 }, 0.0 }, // a million counts a nanosecond
         })
    {
        int64_t const rate = TickCalibration::rateBetween(c.first, c.second);
        if (c.nanosPerCount == 0.0)
        {
            EXPECT_EQ(rate, 0) << c.second.count << " counts, " << c.second.nanos << " ns";
            continue;
        }
        EXPECT_NEAR((double) rate / 4294967296.0, c.nanosPerCount, 1.0e-9);
        // The second reading's count converts back to its own time, to the nanosecond.
        EXPECT_NEAR((double) TickCalibration::nanosSince(c.first, rate, c.second.count),
                    (double) (c.second.nanos - c.first.nanos), 1.0);
        // A count a little before the base (another CPU's reading) is a little negative.
        EXPECT_LT(TickCalibration::nanosSince(c.second, rate, c.second.count - 100), 0);
    }
}

TEST(TickCalibrationTest, TheCalibratedCounterKeepsTimeWithTheMonotonicClock)
{
    using namespace tick_calibration_test;
    if (!TickCalibration::counterUsable())
        GTEST_SKIP() << "no steady time-stamp counter here";

    TickCalibration::Reading first, second, third;
    ASSERT_TRUE(TickCalibration::read(first));
    ASSERT_TRUE(waitUntilMonotonicPasses(first.nanos, 20'000'000));
    ASSERT_TRUE(TickCalibration::read(second));
    int64_t const rate = TickCalibration::rateBetween(first, second);
    ASSERT_GT(rate, 0);

    // Over a further interval, the counter at that rate and the clock agree to well
    // within a thousandth (the readings' own spread aside).
    ASSERT_TRUE(waitUntilMonotonicPasses(second.nanos, 20'000'000));
    ASSERT_TRUE(TickCalibration::read(third));
    int64_t const counted = TickCalibration::nanosSince(second, rate, third.count);
    int64_t const clocked = third.nanos - second.nanos;
    EXPECT_LE(std::llabs(counted - clocked), clocked / 1000 + 2 * TickCalibration::maxReadingSpread)
        << counted << " ns counted, " << clocked << " ns on the clock";
}

TEST(TickCalibrationTest, MeasurementsReadTheCounterOnceCalibratedWithoutAJump)
{
    using namespace tick_calibration_test;
    if (!TickCalibration::counterUsable())
        GTEST_SKIP() << "no steady time-stamp counter here";

    // The clock calibrates itself on a reading a calibration span after the program
    // started: read it until it says so.
    auto const& counter = kormi::audio::detail::g_tickCounter;
    for (int i = 0; i < 2000 && !counter.ready.load(std::memory_order_acquire); ++i)
    {
        LoadMeasurement::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(counter.ready.load(std::memory_order_acquire)) << "never calibrated";

    // It reads as the monotonic clock does, now and over an interval, and never goes back.
    // Each end is read between two clock readings, so a preemption between the two
    // clocks is not taken for the counter's error.
    auto const first = readBracketed();
    EXPECT_LE(std::llabs(first.counter - first.clock), 1'000'000) << "the counter's time runs beside the clock's";
    int64_t previous = first.counter;
    for (int i = 0; i < 10000; ++i)
    {
        int64_t const next = LoadMeasurement::now();
        ASSERT_GE(next, previous);
        previous = next;
    }
    ASSERT_TRUE(waitUntilMonotonicPasses(first.clock, 20'000'000));
    auto const last = readBracketed();
    int64_t const clocked = last.clock - first.clock;
    int64_t const counted = last.counter - first.counter;
    EXPECT_LE(std::llabs(counted - clocked), clocked / 1000 + 10'000 + first.spread + last.spread)
        << counted << " ns against " << clocked;
}
