#pragma once

#include <cstdint>
#include <string_view>

namespace kormi
{
namespace audio
{
/*  The products and quotients of 64-bit tick figures with 32 fraction bits need 128 bits:
    GCC's and Clang's __int128, marked as the extension it is (ISO C++ has no such type).
*/
__extension__ typedef __int128 Int128;

/*  Measures the rate of the CPU's time-stamp counter against CLOCK_MONOTONIC, so that
    LoadMeasurement::now() can read the counter (one instruction) instead of calling
    clock_gettime.

    The counter is used only where it runs at one rate whatever the CPU does (the
    constant_tsc and nonstop_tsc flags of /proc/cpuinfo) and the kernel itself keeps
    time with it (its clock source is "tsc": it found the counters of all CPUs in step).
    The first reading is taken while the program starts, off any audio thread; the
    clock calibrates itself on its first reading at least calibrationSpan later, with
    no wait, and reads CLOCK_MONOTONIC until then and wherever the counter is not used.
*/
class TickCalibration
{
public:
    /** The counter and CLOCK_MONOTONIC read together. */
    struct Reading
    {
        uint64_t count = 0;
        /** CLOCK_MONOTONIC nanoseconds halfway between the reads before and after the count. */
        int64_t nanos = 0;
    };

    /** Nanoseconds between the two readings the rate is measured from. */
    static constexpr int64_t calibrationSpan = 50'000'000;
    /** The most CLOCK_MONOTONIC may move across one reading: more means the thread was held up. */
    static constexpr int64_t maxReadingSpread = 2'000;

    /** Whether the first "flags" line of a /proc/cpuinfo text names both constant_tsc and nonstop_tsc. */
    static bool flagsShowSteadyCounter(std::string_view cpuinfo) noexcept;
    /** Whether a clock source name (the kernel's current_clocksource) is the time-stamp counter. */
    static bool isCounterClockSource(std::string_view name) noexcept;
    /** Whether this machine's counter may be used (reads the two files; call off the audio threads). */
    static bool counterUsable() noexcept;

    /*  Reads the counter between two CLOCK_MONOTONIC reads. False (nothing stored) where
        there is no counter or the two reads lie more than maxReadingSpread apart.
    */
    static bool read(Reading& out) noexcept;

    /*  Nanoseconds per count, with 32 fraction bits, between two readings; 0 when the
        readings do not give a rate between 0.01 and 10 nanoseconds per count (100 GHz to
        100 MHz): the counter went backwards, stood still or the readings are too close.
    */
    static int64_t rateBetween(Reading const& first, Reading const& second) noexcept;

    /** Nanoseconds from `base` to `count` at a rate from rateBetween. */
    static int64_t nanosSince(Reading const& base, int64_t rate, uint64_t count) noexcept
    {
        auto const elapsed = (int64_t) (count - base.count);
        return (int64_t) (((Int128) elapsed * rate) >> 32);
    }
};
} // namespace audio
} // namespace kormi
