#include "kormi/audio/TickCalibration.h"
#include "kormi/audio/LoadMeasurement.h"

#include <atomic>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace kormi
{
namespace audio
{
namespace
{
namespace tick_calibration
{
int64_t clockNanos() noexcept
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1000000000LL + (int64_t) ts.tv_nsec;
}

/** Up to `capacity` bytes from the start of a file (a /proc or /sys text); empty when unreadable. */
std::string_view readStart(char const* path, char* buffer, size_t capacity) noexcept
{
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    size_t size = 0;
    while (size < capacity)
    {
        ssize_t const got = ::read(fd, buffer + size, capacity - size);
        if (got <= 0)
            break;
        size += (size_t) got;
    }
    ::close(fd);
    return { buffer, size };
}

bool isWordChar(char c) noexcept
{
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ':';
}

/** Whether a line holds the word as a whole, space-separated word. */
bool hasWord(std::string_view line, std::string_view word) noexcept
{
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1))
    {
        size_t const end = at + word.size();
        if ((at == 0 || !isWordChar(line[at - 1])) && (end == line.size() || !isWordChar(line[end])))
            return true;
    }
    return false;
}

enum State
{
    stateUnused,
    stateAnchored,
    stateCalibrating,
};

std::atomic<int> s_state { stateUnused };
TickCalibration::Reading s_anchor;

/*  The first reading, while the program starts: static initialisation runs before any
    audio thread exists, so the files are read off them. A reading asked for earlier (by
    another file's static initialisation) comes from CLOCK_MONOTONIC.
*/
[[maybe_unused]] bool const s_anchorTaken = [] {
    if (TickCalibration::counterUsable() && TickCalibration::read(s_anchor))
        s_state.store(stateAnchored, std::memory_order_relaxed);
    return true;
}();

/** Sets the counter's rate from the anchor to a reading now; one thread does it. */
void calibrate() noexcept
{
    int expected = stateAnchored;
    if (!s_state.compare_exchange_strong(expected, stateCalibrating, std::memory_order_acquire))
        return;
    TickCalibration::Reading now;
    if (!TickCalibration::read(now))
    {
        // Held up between the reads: try again on a later reading.
        s_state.store(stateAnchored, std::memory_order_release);
        return;
    }
    int64_t const rate = TickCalibration::rateBetween(s_anchor, now);
    if (rate > 0)
    {
        auto& counter = detail::g_tickCounter;
        counter.countBase = now.count;
        counter.nanosBase = now.nanos;
        counter.nanosPerCountQ32 = rate;
        counter.ready.store(true, std::memory_order_release);
    }
    // Calibrated or not to be used: CLOCK_MONOTONIC is not asked about it again.
    s_state.store(stateUnused, std::memory_order_release);
}
} // namespace tick_calibration
} // namespace

int64_t detail::monotonicNow() noexcept
{
    using namespace tick_calibration;
    int64_t const nanos = clockNanos();
    if (s_state.load(std::memory_order_relaxed) == stateAnchored
        && nanos - s_anchor.nanos >= TickCalibration::calibrationSpan)
        calibrate();
    return nanos;
}

bool TickCalibration::flagsShowSteadyCounter(std::string_view cpuinfo) noexcept
{
    for (size_t start = 0; start < cpuinfo.size();)
    {
        size_t end = cpuinfo.find('\n', start);
        if (end == std::string_view::npos)
            end = cpuinfo.size();
        auto const line = cpuinfo.substr(start, end - start);
        auto const colon = line.find(':');
        if (colon != std::string_view::npos && line.substr(0, line.find_first_of(" \t:")) == "flags")
        {
            auto const flags = line.substr(colon + 1);
            return tick_calibration::hasWord(flags, "constant_tsc") && tick_calibration::hasWord(flags, "nonstop_tsc");
        }
        start = end + 1;
    }
    return false;
}

bool TickCalibration::isCounterClockSource(std::string_view name) noexcept
{
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.remove_suffix(1);
    return name == "tsc";
}

bool TickCalibration::counterUsable() noexcept
{
#if KORMI_TICK_COUNTER
    // The flags of the first processor come within its first few kilobytes.
    char text[16384];
    if (!flagsShowSteadyCounter(tick_calibration::readStart("/proc/cpuinfo", text, sizeof text)))
        return false;
    char source[64];
    return isCounterClockSource(tick_calibration::readStart(
        "/sys/devices/system/clocksource/clocksource0/current_clocksource", source, sizeof source));
#else
    return false;
#endif
}

bool TickCalibration::read(Reading& out) noexcept
{
#if KORMI_TICK_COUNTER
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        int64_t const before = tick_calibration::clockNanos();
        uint64_t const count = __builtin_ia32_rdtsc();
        int64_t const after = tick_calibration::clockNanos();
        if (after - before <= maxReadingSpread)
        {
            out.count = count;
            out.nanos = before + (after - before) / 2;
            return true;
        }
    }
#else
    (void) out;
#endif
    return false;
}

int64_t TickCalibration::rateBetween(Reading const& first, Reading const& second) noexcept
{
    if (second.count <= first.count || second.nanos <= first.nanos)
        return 0;
    auto const counts = (Int128) (second.count - first.count);
    auto const nanos = (Int128) (second.nanos - first.nanos);
    Int128 const rate = (nanos << 32) / counts;
    // 0.01 to 10 nanoseconds per count.
    Int128 const lowest = ((Int128) 1 << 32) / 100, highest = (Int128) 10 << 32;
    return rate >= lowest && rate <= highest ? (int64_t) rate : 0;
}
} // namespace audio
} // namespace kormi
