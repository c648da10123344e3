#pragma once

// A real-time audio device for launches of the application on a machine without a sound
// card: a JACK server on its dummy back end (paced by the system clock), reached by the
// application through ALSA's JACK plug-in, and a recorder client in the test's own
// process that takes what the application plays.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace live_rig
{
using Clock = std::chrono::steady_clock;

/*  jackd -d dummy at the given rate and period, under a server name of its own (so it
    runs beside any other JACK server of the machine, another test's included). The
    server is up once the constructor returns with ready() true; the destructor ends it.
*/
class JackServer
{
public:
    JackServer(int sampleRate, int period);
    ~JackServer();
    JackServer(JackServer const&) = delete;
    JackServer& operator=(JackServer const&) = delete;

    bool ready() const { return m_ready; }
    std::string const& name() const { return m_name; }
    /** What jackd wrote (for a failure's message). */
    std::string log() const;

private:
    std::string m_name, m_logPath;
    pid_t m_pid = -1;
    bool m_ready = false;
};

/*  The text of an ~/.asoundrc whose default PCM plays into the recorder's two inputs on
    the named server, with the hint that makes ALSA's device list (and so JUCE's) show it. */
std::string asoundrc(std::string const& serverName);

/*  A JACK client "rec" with the inputs in_1 and in_2 that records into memory made
    before it starts (its process callback only copies and counts). Each period also
    notes the steady-clock time at which it began, so a moment of the test (a key
    pressed) can be found in the recording. It must run before the application opens
    the device: the ALSA plug-in connects to its ports when the device opens.
*/
class JackRecorder
{
public:
    JackRecorder(std::string const& serverName, double seconds);
    ~JackRecorder();
    JackRecorder(JackRecorder const&) = delete;
    JackRecorder& operator=(JackRecorder const&) = delete;

    bool open() const { return m_client != nullptr; }
    int sampleRate() const { return m_sampleRate; }
    /** Frames recorded so far. */
    int64_t frames() const { return m_frames.load(std::memory_order_acquire); }
    /** Waits until count frames are recorded; false when they are not within timeoutSeconds. */
    bool waitForFrames(int64_t count, double timeoutSeconds) const;
    /** Whether something (the application's device) plays into the first input. */
    bool connected() const;
    /** The server's xruns since the recorder started. */
    int xruns() const { return m_xruns.load(std::memory_order_acquire); }
    /** The recording's frame at each of the server's first xruns (up to kXrunMarks). */
    std::vector<int64_t> xrunFrames() const;
    /** The recording's frame that was being taken at time t (interpolated between periods). */
    double frameAt(Clock::time_point t) const;
    /** The steady-clock time of a frame of the recording. */
    Clock::time_point timeOf(double frame) const;
    /** Left plus right halved, of the frames recorded so far. */
    std::vector<float> mono() const;
    /** The largest magnitude of either channel in frames [from, to) of the recording. */
    float peak(int64_t from, int64_t to) const;
    /** The samples of either channel in [from, to) whose magnitude is above level. */
    int64_t samplesAbove(float level, int64_t from, int64_t to) const;

private:
    static int process(uint32_t frames, void* self);
    static int xrun(void* self);

    void* m_client = nullptr;
    void* m_ports[2] {};
    int m_sampleRate = 0;
    std::vector<float> m_left, m_right;
    struct Mark
    {
        int64_t frame;
        int64_t nanos;
    };
    std::vector<Mark> m_marks;
    std::atomic<int64_t> m_frames { 0 };
    std::atomic<size_t> m_markCount { 0 };
    std::atomic<int> m_xruns { 0 };
    static constexpr int kXrunMarks = 64;
    std::array<std::atomic<int64_t>, kXrunMarks> m_xrunFrames {};
};
} // namespace live_rig
