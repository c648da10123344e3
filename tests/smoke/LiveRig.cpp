/*
 * Runs a private jackd as a child process and records what is played into a JACK client of this
 * process. The server has to be ready before a recorder is made, as opening a client does not
 * start one. JACK's threads write samples, period marks and xrun frames into storage of fixed
 * size, then publish each through an atomic count; the test's thread reads the count first and
 * stays below it. The period marks tie steady-clock times to frames, which lets frameAt and timeOf
 * convert between the two.
 */
#include "LiveRig.h"

#include <algorithm>
#include <cmath>

#include <jack/jack.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace live_rig
{
namespace
{
int64_t nanosOf(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

/** A client on the named server, or null when none answers; never starts a server. */
jack_client_t* openClient(char const* clientName, std::string const& serverName)
{
    jack_status_t status {};
    // The exact name matters: otherwise JACK could rename a second "rec", and the port names
    // written by asoundrc would no longer lead to it.
    return jack_client_open(clientName, jack_options_t(JackNoStartServer | JackServerName | JackUseExactName), &status,
                            serverName.c_str());
}

/** libjack prints every failed attempt to reach a server: the polls below expect some. */
void quiet(char const*) {}
} // namespace

JackServer::JackServer(int sampleRate, int period)
{
    // The process id separates test processes and the counter separates servers within one: the
    // second server of process 4321 ends in 4321-1.
    static std::atomic<int> count { 0 };
    m_name = "vantelo-live-" + std::to_string(getpid()) + "-" + std::to_string(count++);
    m_logPath = "/tmp/" + m_name + ".log";
    auto const rate = std::to_string(sampleRate);
    auto const frames = std::to_string(period);
    m_pid = fork();
    if (m_pid == 0)
    {
        int const log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0)
        {
            dup2(log, 1);
            dup2(log, 2);
        }
        // Set in the child, so the test's own environment stays as it was.
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        // -t: a client of a sanitized build may be slow to answer its first periods.
        execlp("jackd", "jackd", "-n", m_name.c_str(), "-t", "5000", "-d", "dummy", "-r", rate.c_str(), "-p",
               frames.c_str(), static_cast<char*>(nullptr));
        // Reached when jackd could not be executed. _exit leaves without running the parent's exit
        // handlers or flushing its copied output buffers, and the poll below sees the child end
        // instead of waiting out its ten seconds.
        _exit(127);
    }
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    auto const start = Clock::now();
    // A failed fork leaves m_pid at -1, so the loop is skipped and ready() stays false. After a
    // timeout m_pid is still set, and the destructor ends the process.
    while (m_pid > 0 && Clock::now() - start < std::chrono::seconds(10))
    {
        if (auto* probe = openClient("probe", m_name))
        {
            jack_client_close(probe);
            m_ready = true;
            break;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            // The child has been reaped and its id may be reused, so the destructor must not
            // signal it.
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

JackServer::~JackServer()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Gives jackd about two seconds (100 polls of 20 ms) to end by itself.
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) != m_pid; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Zero means still running. If the loop already reaped the child, waitpid returns -1 here
        // and the kill is skipped.
        if (waitpid(m_pid, &status, WNOHANG) == 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    // The log goes with the server, so a failure message has to call log() before this.
    std::remove(m_logPath.c_str());
}

std::string JackServer::log() const
{
    // A log that cannot be opened reads as an empty string.
    std::ifstream in(m_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string asoundrc(std::string const& serverName)
{
    // The plug-in reads the server's name from the environment (JACK_DEFAULT_SERVER),
    // which the launch gives the application.
    (void) serverName;
    // Channels 0 and 1 go to rec:in_1 and rec:in_2, which must match the client and port names
    // JackRecorder registers.
    return "pcm.!default {\n"
           "    type plug\n"
           "    slave.pcm {\n"
           "        type jack\n"
           "        playback_ports { 0 rec:in_1 1 rec:in_2 }\n"
           "    }\n"
           "    hint { show on description \"JACK recorder\" }\n"
           "}\n";
}

JackRecorder::JackRecorder(std::string const& serverName, double seconds)
{
    auto* client = openClient("rec", serverName);
    if (client == nullptr)
        return;
    m_sampleRate = (int) jack_get_sample_rate(client);
    auto const capacity = (size_t) (seconds * m_sampleRate);
    m_left.assign(capacity, 0.0f);
    m_right.assign(capacity, 0.0f);
    // One mark per period, enough to cover the whole recording for periods of 16 frames or more:
    // 10 s at 48000 Hz is 480000 frames and 30016 marks.
    m_marks.resize(capacity / 16 + 16);
    for (int i = 0; i < 2; ++i)
        m_ports[i] = jack_port_register(client, i == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Callbacks have to be set before activation, and may run as soon as jack_activate is called,
    // so the buffers above are sized first.
    jack_set_process_callback(client, &JackRecorder::process, this);
    jack_set_xrun_callback(client, &JackRecorder::xrun, this);
    if (m_ports[0] == nullptr || m_ports[1] == nullptr || jack_activate(client) != 0)
    {
        jack_client_close(client);
        return;
    }
    // Set last: open() is true just for a client that runs, and the destructor does not close
    // again one that failed above.
    m_client = client;
}

JackRecorder::~JackRecorder()
{
    // Closing ends the callbacks before the buffers they write to are destroyed.
    if (m_client != nullptr)
        jack_client_close(static_cast<jack_client_t*>(m_client));
}

bool JackRecorder::waitForFrames(int64_t count, double timeoutSeconds) const
{
    auto const deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (frames() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Read again so that frames arriving during the last sleep count. A count beyond the
    // recorder's capacity waits out the full timeout and gives false.
    return frames() >= count;
}

bool JackRecorder::connected() const
{
    return m_ports[0] != nullptr && jack_port_connected(static_cast<jack_port_t*>(m_ports[0])) > 0;
}

// Runs on JACK's real-time thread, so it neither allocates nor locks. It is the sole writer of
// both counts, which is why it may load them relaxed.
int JackRecorder::process(uint32_t frames, void* self)
{
    auto& r = *static_cast<JackRecorder*>(self);
    auto const now = nanosOf(Clock::now());
    auto const at = r.m_frames.load(std::memory_order_relaxed);
    auto const marks = r.m_markCount.load(std::memory_order_relaxed);
    if (marks < r.m_marks.size())
    {
        r.m_marks[marks] = { at, now };
        r.m_markCount.store(marks + 1, std::memory_order_release);
    }
    auto const room = (int64_t) r.m_left.size() - at;
    // The last period is cut to fit: with room for 100 frames and a period of 256, 100 are copied.
    // Once full, the recording stays as it is while marks go on until their table is full.
    auto const n = std::min<int64_t>(room, frames);
    if (n <= 0)
        return 0;
    auto const* left = static_cast<float const*>(jack_port_get_buffer(static_cast<jack_port_t*>(r.m_ports[0]), frames));
    auto const* right =
        static_cast<float const*>(jack_port_get_buffer(static_cast<jack_port_t*>(r.m_ports[1]), frames));
    std::memcpy(r.m_left.data() + at, left, (size_t) n * sizeof(float));
    std::memcpy(r.m_right.data() + at, right, (size_t) n * sizeof(float));
    // Stored after the copies, so a reader that sees the new count also sees the samples below it.
    r.m_frames.store(at + n, std::memory_order_release);
    return 0;
}

int JackRecorder::xrun(void* self)
{
    // One notification thread calls this: the frame is noted before the count that shows it.
    auto& r = *static_cast<JackRecorder*>(self);
    auto const n = r.m_xruns.load(std::memory_order_relaxed);
    // Later xruns are still counted, but their frames are not kept.
    if (n < kXrunMarks)
        r.m_xrunFrames[(size_t) n].store(r.m_frames.load(std::memory_order_acquire), std::memory_order_relaxed);
    r.m_xruns.store(n + 1, std::memory_order_release);
    return 0;
}

std::vector<int64_t> JackRecorder::xrunFrames() const
{
    // The count can pass the table's size: 70 xruns give 64 frames.
    auto const n = std::min(xruns(), kXrunMarks);
    std::vector<int64_t> frames;
    for (int i = 0; i < n; ++i)
        frames.push_back(m_xrunFrames[(size_t) i].load(std::memory_order_relaxed));
    return frames;
}

double JackRecorder::frameAt(Clock::time_point t) const
{
    // The table is never resized while recording, so pointers below this count stay valid as marks
    // are added.
    auto const count = m_markCount.load(std::memory_order_acquire);
    if (count == 0)
        return 0.0;
    auto const nanos = nanosOf(t);
    auto const* begin = m_marks.data();
    auto const* end = begin + count;
    auto const* next = std::lower_bound(begin, end, nanos, [](Mark const& m, int64_t n) { return m.nanos < n; });
    // Before the first mark the nominal rate is run backwards, so the result can be negative: 10
    // ms before a first mark at frame 0 gives -480 at 48000 Hz.
    if (next == begin)
        return (double) begin->frame - (double) (begin->nanos - nanos) * 1e-9 * m_sampleRate;
    auto const* before = next - 1;
    // Past the last mark the result is extrapolated and may exceed frames().
    if (next == end)
        return (double) before->frame + (double) (nanos - before->nanos) * 1e-9 * m_sampleRate;
    auto const span = (double) (next->nanos - before->nanos);
    auto const part = span > 0.0 ? (double) (nanos - before->nanos) / span : 0.0;
    // Between marks (1024, 20 ms) and (2048, 40 ms), a time of 25 ms is a quarter of the way,
    // frame 1280.
    return (double) before->frame + part * (double) (next->frame - before->frame);
}

Clock::time_point JackRecorder::timeOf(double frame) const
{
    auto const count = m_markCount.load(std::memory_order_acquire);
    if (count == 0)
        return {};
    auto const* begin = m_marks.data();
    auto const* end = begin + count;
    auto const* next =
        std::lower_bound(begin, end, frame, [](Mark const& m, double f) { return (double) m.frame < f; });
    auto const* before = next == begin ? begin : next - 1;
    // Counts on from the earlier mark at the nominal rate, not between two marks as frameAt does,
    // so a round trip can differ by the callbacks' jitter. From mark (1024, 20 ms), frame 1280 at
    // 48000 Hz is 256 frames later, about 25.33 ms.
    auto const nanos = (double) before->nanos + (frame - (double) before->frame) / m_sampleRate * 1e9;
    return Clock::time_point(std::chrono::nanoseconds((int64_t) nanos));
}

std::vector<float> JackRecorder::mono() const
{
    // Read once: the callback writes at or beyond this count, so the samples below it no longer
    // change.
    auto const n = (size_t) frames();
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = 0.5f * (m_left[i] + m_right[i]);
    return out;
}

float JackRecorder::peak(int64_t from, int64_t to) const
{
    // An empty span, or one wholly beyond the recording, gives 0.
    to = std::min(to, frames());
    float largest = 0.0f;
    for (auto i = std::max<int64_t>(0, from); i < to; ++i)
        largest = std::max({ largest, std::fabs(m_left[(size_t) i]), std::fabs(m_right[(size_t) i]) });
    return largest;
}

int64_t JackRecorder::samplesAbove(float level, int64_t from, int64_t to) const
{
    to = std::min(to, frames());
    int64_t count = 0;
    // Channels count separately, so a frame loud in both adds 2; a sample exactly at level adds
    // nothing.
    for (auto i = std::max<int64_t>(0, from); i < to; ++i)
        count += (std::fabs(m_left[(size_t) i]) > level ? 1 : 0) + (std::fabs(m_right[(size_t) i]) > level ? 1 : 0);
    return count;
}
} // namespace live_rig
