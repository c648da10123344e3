// Launches the built application from a new home on a real-time audio device (a JACK
// server on its dummy back end, reached through ALSA's JACK plug-in), plays it as a
// musician would (chords typed on the on-screen keyboard's computer keys, clicks on the
// main window's controls, the rest through the remote-control API) and measures what it
// played, recorded by a JACK client of the test: tempo, level, pitch classes, the level
// after each chord change against a bar without one, the time from a chord's key to its
// sound, the metronome's clicks, xruns.

#include "LiveAnalysis.h"
#include "LiveRig.h"
#include "support/BuildPaths.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/net/WsClient.h"
#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/app/Application.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/MidiFile.h"
#include "vapi/Server.h"

#include <gtest/gtest.h>

// Xlib last: its macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "SmokeProcess.h"
#include "SmokeWindows.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// A sanitized application takes several times its real cost per block: the device's
// xruns are then reported, not judged.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif
#else
constexpr bool SANITIZED_BUILD = false;
#endif

using live_rig::Clock;
namespace la = live_analysis;

/** A remote-API frame's JSON, read as the application's other peers' text is: void when
    it is not JSON. */
juce::var parseFrame(std::string const& payload)
{
    juce::var doc;
    if (kormi::parseJSON(kormi::textFromBytes(payload.data(), payload.size()), doc).failed())
        return {};
    return doc;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/** A port on the loopback interface that nobody listens on (the system's pick). */
int freePort()
{
    int const s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

/** One launch of the application, its output (standard and error) collected in a file. */
class Launch
{
public:
    Launch(std::vector<std::string> const& environment, juce::File const& output) : m_output(output)
    {
        auto entries = smoke_process::environmentWith(environment);
        auto envp = smoke_process::pointersTo(entries);
        auto const path = output.getFullPathName().toStdString();
        m_pid = fork();
        if (m_pid == 0)
        {
            int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            char* const argv[] = { const_cast<char*>(testing_support::build::vanteloExecutable()), nullptr };
            execve(testing_support::build::vanteloExecutable(), argv, envp.data());
            _exit(127);
        }
    }

    ~Launch()
    {
        if (!m_ended)
        {
            kill(m_pid, SIGKILL);
            wait(30.0);
        }
    }

    bool wait(double timeoutSeconds)
    {
        auto const start = Clock::now();
        while (!m_ended && secondsSince(start) < timeoutSeconds)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_ended = true;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_ended;
    }

    std::string out() const { return m_output.loadFileAsString().toStdString(); }

    bool waitForOutput(std::string const& text, double timeoutSeconds)
    {
        auto const start = Clock::now();
        while (secondsSince(start) < timeoutSeconds)
        {
            if (out().find(text) != std::string::npos)
                return true;
            if (wait(0.0))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return out().find(text) != std::string::npos;
    }

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;

private:
    juce::File m_output;
};

using smoke_windows::ignoreXError;

/** The launch's main window, once it is shown (the start-up's progress worker shows one of the same title). */
Window findMainWindow(Display* display, pid_t pid)
{
    return smoke_windows::findWindow(display, DefaultRootWindow(display), "Vantelo", true, pid);
}

bool xdotool(std::string const& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

/** A chord typed on the on-screen keyboard's computer keys: its keys, its pitch classes. */
struct Chord
{
    char const* name;
    char const* keys; // JUCE's default map: a = C, w = C#, s = D ... j = B, k = C an octave up
    std::vector<int> pitchClasses;
};

/** Presses the chord's keys together, holds them, lets them go. */
Clock::time_point type(Chord const& chord)
{
    std::string keys = chord.keys;
    std::string spaced;
    for (auto const c : keys)
        spaced += std::string(spaced.empty() ? "" : " ") + c;
    auto const pressed = Clock::now();
    xdotool("keydown " + spaced);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    xdotool("keyup " + spaced);
    return pressed;
}

/** The energy of the pitch classes in set over those of other, per pitch class, in dB. */
double dominanceDb(std::array<double, 12> const& c, std::vector<int> const& set, std::vector<int> const& other)
{
    auto const mean = [&c](std::vector<int> const& pcs) {
        double sum = 0.0;
        for (auto const pc : pcs)
            sum += c[(size_t) pc];
        return pcs.empty() ? 0.0 : sum / (double) pcs.size();
    };
    return 10.0 * std::log10((mean(set) + 1e-12) / (mean(other) + 1e-12));
}

std::vector<int> without(std::vector<int> const& a, std::vector<int> const& b)
{
    std::vector<int> out;
    for (auto const x : a)
        if (std::find(b.begin(), b.end(), x) == b.end())
            out.push_back(x);
    return out;
}

constexpr char const* PLAY = R"({"id":11215,"value":{"id":28,"value":true}})";
constexpr char const* STOP = R"({"id":11215,"value":{"id":28,"value":false}})";
constexpr char const* SPLIT_ABOVE_THE_KEY_MAP = R"({"id":11215,"value":{"id":47,"value":96}})";

/** The remote API's command that makes the style's section index the active one. */
std::string sectionCommand(int index)
{
    return "{\"id\":131519,\"value\":{\"id\":19874,\"value\":{\"id\":428,\"value\":" + std::to_string(index) + "}}}";
}

// Places on the screen of the main window filling the test run's 1280 x 1024 screen.
/** The menu bar and the main tabs: painted once the window is. */
constexpr smoke_windows::Region MENU_BAR { 0, 0, 400, 56 };
/** The console's chord cell (the chord's name), above its label and the engine's load. */
constexpr smoke_windows::Region CONSOLE_CHORD { 420, 75, 190, 80 };

/*  What every live test shares: a JACK server of its own, a new home whose default ALSA
    device plays into the test's recorder, settings that turn the remote-control server
    on (on a port of the test's) and give the on-screen keyboard its computer keys, and
    the application launched there.
*/
class Live : public ::testing::Test
{
protected:
    testing_support::PrivateDisplay m_privateDisplay;

    void SetUp() override
    {
        testing_support::prepareBareXServer();
        m_display = XOpenDisplay(nullptr);
        XSetErrorHandler(ignoreXError);
        ASSERT_NE(m_display, nullptr) << "needs an X server (run under xvfb-run)";
        ASSERT_TRUE(m_server.ready()) << "jackd -d dummy did not start:\n" << m_server.log();
        m_reports.createDirectory();
        ASSERT_TRUE(m_home.folder().getChildFile(".asoundrc").replaceWithText(live_rig::asoundrc(m_server.name())));
        {
            auto settings = vantelo::Settings::Manager::create();
            settings->setValue(vantelo::Settings::Id::vapi_enabled, 1);
            settings->setValue(vantelo::Settings::Id::plugins_startup_scan, 0);
            settings->getProperties().setValue("ul::virtual_keyboard_allow_key_mapping", true);
            settings->getProperties().setValue("ui::message_box_version_update", false);
            ASSERT_TRUE(settings->save());
        }
        vantelo::Settings::resetToDefaults();
        m_port = freePort();
        ASSERT_GT(m_port, 0);
    }

    void TearDown() override
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    std::vector<std::string> environment() const
    {
        auto const withLogPath = [this](char const* name, char const* prefix) {
            std::string options = std::getenv(name) != nullptr ? std::getenv(name) : "";
            if (!options.empty())
                options += ":";
            return std::string(name) + "=" + options
                   + "log_path=" + m_reports.getChildFile(prefix).getFullPathName().toStdString();
        };
        return { withLogPath("ASAN_OPTIONS", "asan"),
                 withLogPath("UBSAN_OPTIONS", "ubsan"),
                 withLogPath("LSAN_OPTIONS", "lsan"),
                 "http_proxy=http://127.0.0.1:9",
                 "https_proxy=http://127.0.0.1:9",
                 "no_proxy=",
                 "JACK_DEFAULT_SERVER=" + m_server.name(),
                 "JACK_NO_START_SERVER=1",
                 std::string(vapi::server::PORT_ENV) + "=" + std::to_string(m_port),
                 std::string(vanteloApplication::INSTANCE_LOCK_FOLDER_ENV) + "="
                     + m_home.folder().getFullPathName().toStdString() };
    }

    /** Launches; true once the main window is up, the device plays into the recorder and the remote API answers. */
    bool launch()
    {
        m_launch = std::make_unique<Launch>(environment(), m_home.folder().getChildFile("output.txt"));
        if (!m_launch->waitForOutput("Arranger has been created successfully", 120.0))
        {
            ADD_FAILURE() << "not ready:\n" << m_launch->out();
            return false;
        }
        auto const start = Clock::now();
        while ((m_window = findMainWindow(m_display, m_launch->m_pid)) == 0 && secondsSince(start) < 60.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!m_recorder.connected() && secondsSince(start) < 60.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_window == 0 || !m_recorder.connected())
        {
            ADD_FAILURE() << "window " << m_window << ", device connected " << m_recorder.connected() << "\n"
                          << m_launch->out();
            return false;
        }
        for (int i = 0; i < 100 && m_client.connect((uint16_t) m_port) != 101; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto const tree = testing_support::nextText(m_client, 5000);
        if (tree.rfind("{\"arranger\":", 0) != 0)
        {
            ADD_FAILURE() << "no tree from the remote API: " << tree << "\n" << m_launch->out();
            return false;
        }
        std::printf("ready after %.1f s\n", secondsSince(start));
        return true;
    }

    void send(std::string const& command) { EXPECT_TRUE(m_client.send(command)) << command; }

    /*  Waits for the main window's first paint (it is mapped, and found, before it is drawn)
        and gives the window drawn the keyboard focus: true once its menu bar shows and it has
        the focus. The window launch() found may be gone by then: the start maps the main
        window when it sets its full-screen state and replaces it, in the same step, when it
        sets its title bar; the one replaced is never drawn. */
    bool showWindow()
    {
        if (!smoke_windows::waitForPainted(m_display, MENU_BAR, 10.0))
            return false;
        m_window = findMainWindow(m_display, m_launch->m_pid);
        if (m_window == 0 || !smoke_windows::focus(m_window))
        {
            ADD_FAILURE() << "the main window did not take the focus\n" << m_launch->out();
            return false;
        }
        return true;
    }

    /** The style's active section as the remote API last reported it (-1 before any report). */
    int activeSection() const
    {
        static std::string const key = "\"id\":428,\"value\":";
        for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame)
            if (auto const at = frame->rfind(key); at != std::string::npos)
                return std::atoi(frame->c_str() + at + key.size());
        return -1;
    }

    /*  Selects the section index while stopped and waits until the remote API reports it
        active (at once when it already was: no report comes then). */
    bool selectSection(int index)
    {
        bool const already = activeSection() == index;
        auto const mark = m_frames.size();
        send(sectionCommand(index));
        return already || waitForFrame("\"id\":428,\"value\":" + std::to_string(index) + "}", 5.0, mark);
    }

    /*  Types the first chord, waits until the console shows that the arranger took it and
        starts: the device's xruns until then in xrunsBefore, and when the first bar line
        was reported (none when the chord was not shown or the bar line not reported within
        20 s). */
    std::optional<Clock::time_point> typeAndStart(Chord const& chord, int& xrunsBefore)
    {
        auto const before = smoke_windows::pixels(m_display, CONSOLE_CHORD);
        type(chord);
        if (!smoke_windows::waitForRepaint(m_display, CONSOLE_CHORD, before, 10.0))
        {
            ADD_FAILURE() << "the console never showed the chord " << chord.name << "\n" << m_launch->out();
            return std::nullopt;
        }
        xrunsBefore = m_recorder.xruns();
        send(PLAY);
        return waitForBar(1, 20.0);
    }

    /** What the recorder took of a run, from its first bar line to its end. */
    struct Take
    {
        std::vector<float> x;
        int rate = 0;
        int64_t from = 0, to = 0;
        double bpm = 0.0;
        int xruns = 0;
    };

    /*  The longest run of exact zeros in [from, to) of the recording that the device's own
        drop-outs do not explain (a run starting within a tenth of a second of an xrun the
        server reported). A waveform may meet 0.0 exactly on a sample or two; a block the
        application failed to fill is hundreds long. Where it starts in start.
    */
    int64_t silenceOfTheApplication(live_analysis::Samples const& x, int64_t from, int64_t to,
                                    int64_t* start = nullptr) const
    {
        auto const xruns = m_recorder.xrunFrames();
        for (auto const frame : xruns)
            std::printf("xrun at %.3f s of the recording\n", (double) frame / m_recorder.sampleRate());
        return live_analysis::longestZeroRunApartFrom(x, from, to, xruns, m_recorder.sampleRate() / 10, start);
    }

    /*  Stops and waits until the application reports it stopped and the recorder holds
        the run up to end (what any measure of the run reads). */
    void stopAfter(Clock::time_point end)
    {
        auto const mark = m_frames.size();
        send(STOP);
        EXPECT_TRUE(waitForFrame(STOP, 5.0, mark)) << "no report of the stop\n" << m_launch->out();
        EXPECT_TRUE(m_recorder.waitForFrames((int64_t) std::ceil(m_recorder.frameAt(end)), 5.0))
            << "the recording stopped before the run's end";
    }

    /*  Stops once the recorder holds the run up to end, ends the launch (quit) and measures
        the run from firstBar to end: the device's xruns since xrunsBefore, and the tempo
        from firstBar to tempoUntil (the end when not given), which must be the file's
        within 1 BPM.
    */
    Take stopAndMeasure(Clock::time_point firstBar, Clock::time_point end, int xrunsBefore, int fileBpm,
                        std::optional<Clock::time_point> tempoUntil = std::nullopt)
    {
        stopAfter(end);
        Take take;
        take.xruns = m_recorder.xruns() - xrunsBefore;
        quit();
        take.x = m_recorder.mono();
        take.rate = m_recorder.sampleRate();
        take.from = (int64_t) m_recorder.frameAt(firstBar);
        take.to = (int64_t) m_recorder.frameAt(end);
        take.bpm = la::tempoBpm(take.x, take.rate, take.from, (int64_t) m_recorder.frameAt(tempoUntil.value_or(end)));
        std::printf("tempo %.2f BPM (file %d), xruns: %d before the start, %d while playing\n", take.bpm, fileBpm,
                    xrunsBefore, take.xruns);
        EXPECT_NEAR(take.bpm, (double) fileBpm, 1.0);
        return take;
    }

    /*  Takes the remote API's next frame, waiting up to timeoutMs: every frame is kept in
        m_frames (so a wait may look back at frames that came while another waited), and
        the cursor's bar lines while playing are counted with the time each arrived. False
        when none came. */
    bool receiveFrame(int timeoutMs)
    {
        auto const frame = m_client.receive(timeoutMs);
        if (!frame)
            return false;
        auto const arrived = Clock::now();
        auto const doc = parseFrame(frame->payload);
        if ((int) doc["id"] == 74172 && (int) doc["value"]["beat"] == 1 && m_playing)
            m_barTimes.push_back(arrived);
        if ((int) doc["id"] == 11215 && (int) doc["value"]["id"] == 28)
            m_playing = (bool) doc["value"]["value"];
        m_frames.push_back(frame->payload);
        return true;
    }

    /*  Waits for a frame of the remote API that holds text, among those taken from the
        since-th on (those still to come when not given); true when it came in time. */
    bool waitForFrame(std::string const& text, double timeoutSeconds, std::optional<size_t> since = std::nullopt)
    {
        auto const start = Clock::now();
        for (auto next = since.value_or(m_frames.size());; ++next)
        {
            while (next >= m_frames.size())
            {
                if (secondsSince(start) >= timeoutSeconds)
                    return false;
                receiveFrame(100);
            }
            if (m_frames[next].find(text) != std::string::npos)
                return true;
        }
    }

    /*  Loads the factory style name once the first start has installed it and returns
        the index of its section named section (-1 when the style or the section did not
        come). */
    int loadFactoryStyle(std::string const& name, std::string const& section);

    /*  Waits for the remote API's frame that names the loaded style (among those taken
        from the since-th on, those still to come when not given) and returns the index of
        its section named section (-1 when it has none, or no frame came). */
    int waitForStyle(std::string const& name, std::string const& section, double timeoutSeconds,
                     std::optional<size_t> since = std::nullopt)
    {
        auto const start = Clock::now();
        for (auto next = since.value_or(m_frames.size());; ++next)
        {
            while (next >= m_frames.size())
            {
                if (secondsSince(start) >= timeoutSeconds)
                    return -1;
                receiveFrame(200);
            }
            auto const& payload = m_frames[next];
            if (payload.find("\"sections\"") == std::string::npos || payload.find(name) == std::string::npos)
                continue;
            auto const sections = parseFrame(payload)["value"]["value"]["sections"]["value"];
            for (int i = 0; i < sections.size(); ++i)
                if (sections[i]["name"].toString().toStdString() == section)
                    return i;
            return -1;
        }
    }

    /*  Waits until the cursor has reported the count-th bar line since the start (a cursor
        frame of beat 1, counted across sections and loops); its arrival, or none. */
    std::optional<Clock::time_point> waitForBar(int count, double timeoutSeconds)
    {
        auto const start = Clock::now();
        while ((int) m_barTimes.size() < count && secondsSince(start) < timeoutSeconds)
            receiveFrame(100);
        if ((int) m_barTimes.size() < count)
            return std::nullopt;
        return m_barTimes[(size_t) count - 1];
    }

    /** Ends the launch as a window manager's close does, expecting a clean exit. */
    void quit()
    {
        kill(m_launch->m_pid, SIGTERM);
        ASSERT_TRUE(m_launch->wait(30.0)) << "still running 30 s after SIGTERM";
        EXPECT_EQ(m_launch->m_exitCode, 0) << m_launch->out();
        for (auto const& report : m_reports.findChildFiles(juce::File::findFiles, false))
            ADD_FAILURE() << report.getFileName() << ":\n" << report.loadFileAsString().toStdString();
    }

    testing_support::TempHome m_home;
    juce::File m_reports = m_home.folder().getChildFile("sanitizer-reports");
    live_rig::JackServer m_server { 48000, 256 };
    live_rig::JackRecorder m_recorder { m_server.name(), 120.0 };
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_port = 0;
    std::unique_ptr<Launch> m_launch;
    testing_support::WsClient m_client;
    std::vector<std::string> m_frames;
    std::vector<Clock::time_point> m_barTimes;
    bool m_playing = false;
};

/** Waits for a file to exist (the content the first start installs). */
bool waitForFile(juce::File const& file, double timeoutSeconds)
{
    auto const start = Clock::now();
    while (!file.existsAsFile() && secondsSince(start) < timeoutSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return file.existsAsFile();
}

/** How many times text occurs in a launch's output. */
int countOf(std::string const& output, std::string const& text)
{
    int count = 0;
    for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size()))
        ++count;
    return count;
}

/** The remote API's command that loads a style file (named by its path in the styles folder). */
std::string styleCommand(juce::File const& file)
{
    auto const stored = file.getRelativePathFrom(vantelo::getAppUserDirectory().getChildFile("styles"));
    return "{\"id\":131519,\"value\":{\"id\":19874,\"value\":{\"id\":26,\"value\":"
           + juce::JSON::toString(stored).toStdString() + "}}}";
}

/** A factory style as the first start installs it. */
juce::File factoryStyle(char const* name)
{
    return vantelo::getAppUserDirectory().getChildFile("styles/factory").getChildFile(juce::String(name) + ".sty");
}

int Live::loadFactoryStyle(std::string const& name, std::string const& section)
{
    if (!waitForFile(factoryStyle(name.c_str()), 60.0))
        return -1;
    send(styleCommand(factoryStyle(name.c_str())));
    return waitForStyle(name, section, 20.0);
}

/*  A style file in the standard arranger format, written byte by byte from the format's
    public description: a Standard MIDI File (format 0, 480 ticks a quarter) whose
    one track opens with the markers "SFF1" and "SInt" and the set-up of a bar (tempo, 4/4,
    programs), then the section "Main A", two bars: drums on channel 10 (kick on 1 and 3,
    snare on 2 and 4, closed hi-hat on every beat), the bass on channel 11 (the root, C2, on
    1 and 3), the chord on channel 12 (C E G on every beat). No channel table: the
    accompaniment is written in C major, as the format assumes without one. Without notes
    the section holds the set-up alone and plays nothing (a silent bed for the metronome).
    The chord plays chordProgram (0, the piano, unless asked).
*/
std::string standardStyleBytes(int bpm, bool notes = true, int chordProgram = 0)
{
    std::string track;
    auto const varLen = [&track](uint32_t v) {
        char bytes[5];
        int n = 0;
        bytes[n++] = (char) (v & 0x7F);
        while ((v >>= 7) != 0)
            bytes[n++] = (char) ((v & 0x7F) | 0x80);
        while (n > 0)
            track += bytes[--n];
    };
    struct Event
    {
        uint32_t tick;
        int order; // offs before ons at one tick
        std::string bytes;
    };
    std::vector<Event> events;
    auto const meta = [&events](uint32_t tick, int type, std::string const& data) {
        events.push_back({ tick, 0, std::string { '\xFF', (char) type, (char) data.size() } + data });
    };
    auto const note = [&events](uint32_t tick, uint32_t length, int channel, int key, int velocity) {
        events.push_back({ tick, 1, std::string { (char) (0x90 | channel), (char) key, (char) velocity } });
        events.push_back({ tick + length, 0, std::string { (char) (0x80 | channel), (char) key, (char) 0 } });
    };
    auto const microseconds = (uint32_t) (60000000 / bpm);
    meta(0, 0x58, std::string { 4, 2, 24, 8 });
    meta(0, 0x51, std::string { (char) (microseconds >> 16), (char) (microseconds >> 8), (char) microseconds });
    meta(0, 0x06, "SFF1");
    meta(0, 0x06, "SInt");
    for (auto const& [channel, program] : { std::pair { 9, 0 }, std::pair { 10, 33 }, std::pair { 11, chordProgram } })
        events.push_back({ 0, 1, std::string { (char) (0xC0 | channel), (char) program } });
    constexpr uint32_t Q = 480, BAR = 4 * Q, START = BAR;
    meta(START, 0x06, "Main A");
    for (uint32_t beat = 0; notes && beat < 8; ++beat)
    {
        auto const at = START + beat * Q;
        note(at, Q / 4, 9, beat % 2 == 0 ? 36 : 38, 110);
        note(at, Q / 4, 9, 42, 80);
        if (beat % 2 == 0)
            note(at, 2 * Q - 40, 10, 36, 100);
        for (auto const key : { 60, 64, 67 })
            note(at, Q - 40, 11, key, 90);
    }
    std::stable_sort(events.begin(), events.end(), [](Event const& a, Event const& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    uint32_t now = 0;
    for (auto const& e : events)
    {
        varLen(e.tick - now);
        now = e.tick;
        track += e.bytes;
    }
    varLen(START + 2 * BAR - now);
    track += std::string { '\xFF', 0x2F, 0 };
    auto const be32 = [](uint32_t v) {
        return std::string { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v };
    };
    return std::string("MThd") + be32(6) + std::string { 0, 0, 0, 1, (char) (Q >> 8), (char) (Q & 0xFF) } + "MTrk"
           + be32((uint32_t) track.size()) + track;
}

} // namespace

/*  A factory style (100 BPM in its file) loaded through the remote API and started, C
    typed before the start, then Am, F, G7 and C typed a fifth of a second after the bar
    lines of bars 3, 5, 7 and 9: it plays at its file's tempo, each chord's pitch classes
    lead its bars, no change silences the accompaniment (each 50 ms from 0.1 s to 1 s
    after the key within 12 dB of the same place a bar earlier), the new chord is heard
    within 250 ms of its key, and the device ran with at most one xrun. Its kits (bank
    select 127) are asked in the SoundFont's drum bank: the library never logs a missing
    bank 127.
*/
TEST_F(Live, AFactoryStyleFollowsFourChordChangesTypedOnTheOnScreenKeyboard)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    send(SPLIT_ABOVE_THE_KEY_MAP);
    auto const main = loadFactoryStyle("Pop 8 Beat", "Main A");
    ASSERT_GE(main, 0) << m_launch->out();
    ASSERT_TRUE(selectSection(main)) << m_launch->out();
    ASSERT_TRUE(showWindow());

    std::vector<Chord> const chords = {
        { "C", "adg", { 0, 4, 7 } },       { "Am", "adh", { 9, 0, 4 } }, { "F", "afh", { 5, 9, 0 } },
        { "G7", "sfgj", { 7, 11, 2, 5 } }, { "C", "adg", { 0, 4, 7 } },
    };
    int xrunsBefore = 0;
    auto const firstBar = typeAndStart(chords[0], xrunsBefore);
    ASSERT_TRUE(firstBar.has_value()) << m_launch->out();
    std::vector<Clock::time_point> keys;
    for (size_t i = 1; i < chords.size(); ++i)
    {
        auto const bar = waitForBar(1 + 2 * (int) i, 20.0);
        ASSERT_TRUE(bar.has_value()) << "bar " << 1 + 2 * i << "\n" << m_launch->out();
        std::this_thread::sleep_until(*bar + std::chrono::milliseconds(200));
        keys.push_back(type(chords[i]));
    }
    ASSERT_TRUE(waitForBar(11, 20.0).has_value());
    auto const take = stopAndMeasure(*firstBar, Clock::now(), xrunsBefore, 100);
    auto const& [x, rate, from, to, bpm, xruns] = take;
    if (!SANITIZED_BUILD)
    {
        EXPECT_LE(xruns, 1) << "the device's timing is the product's only in an optimised build";
    }
    EXPECT_LT(silenceOfTheApplication(x, from + rate, to), 64) << "a block of silence while playing";

    // Bars from the measured tempo, the first taken at its cursor frame.
    auto const bar = 4 * 60.0 / (bpm > 0 ? bpm : 100.0) * rate;
    for (int b = 0; b < 11; ++b)
    {
        auto const at = from + (int64_t) (b * bar);
        auto const c = la::chroma(x, rate, at, (int64_t) bar);
        std::printf("bar %2d: %6.1f dB, strongest %s\n", b + 1, la::levelDb(x, at, (int64_t) bar),
                    la::names(la::strongest(c, 4)).c_str());
    }

    for (size_t i = 0; i < keys.size(); ++i)
    {
        auto const& chord = chords[i + 1];
        auto const& before = chords[i];
        auto const key = m_recorder.frameAt(keys[i]);
        // The level: 50 ms windows from 0.1 s to 1 s after the key against the bar before.
        double worst = 100.0;
        for (double t = 0.1; t < 1.0 - 1e-9; t += 0.05)
        {
            auto const at = (int64_t) (key + t * rate);
            auto const drop = la::levelDb(x, at, rate / 20) - la::levelDb(x, at - (int64_t) bar, rate / 20);
            worst = std::min(worst, drop);
        }
        // The key to the sound: the first 10 ms step at which the 85 ms up to it hold more
        // of the new chord's own tones than of the old one's, with the new chord's tones
        // at most 6 dB below the old chord's at the same place a bar before (drums alone
        // would otherwise decide).
        auto const added = without(chord.pitchClasses, before.pitchClasses);
        auto const dropped = without(before.pitchClasses, chord.pitchClasses);
        auto const energyOf = [](std::array<double, 12> const& c, std::vector<int> const& pcs) {
            double sum = 0.0;
            for (auto const pc : pcs)
                sum += c[(size_t) pc];
            return sum;
        };
        double heard = -1.0;
        for (double t = 0.0; t < 1.5 && heard < 0.0; t += 0.01)
        {
            auto const endAt = (int64_t) (key + t * rate);
            auto const now = la::chroma(x, rate, endAt - 4096, 4096, 12);
            auto const barBefore = la::chroma(x, rate, endAt - (int64_t) bar - 4096, 4096, 12);
            if (dominanceDb(now, added, dropped) > 0.0
                && energyOf(now, chord.pitchClasses) >= 0.25 * energyOf(barBefore, before.pitchClasses))
                heard = t;
        }
        // The chord's span: from half a second after its key to the next key (or two bars).
        auto const spanEnd = i + 1 < keys.size() ? m_recorder.frameAt(keys[i + 1]) : key + 2 * bar;
        auto const span = la::chroma(x, rate, (int64_t) (key + 0.5 * rate), (int64_t) (spanEnd - key - 0.5 * rate));
        auto const lead = la::strongest(span, 4);
        double total = 0.0;
        for (auto const e : span)
            total += e;
        auto const share = total > 0.0 ? energyOf(span, chord.pitchClasses) / total : 0.0;
        std::printf("%s -> %s: worst window %+.1f dB against the bar before, heard after %.0f ms, strongest %s, "
                    "chord tones %.0f %%\n",
                    before.name, chord.name, worst, heard * 1000.0, la::names(lead).c_str(), share * 100.0);
        EXPECT_GE(worst, -12.0) << before.name << " -> " << chord.name;
        EXPECT_GE(heard, 0.0) << chord.name << " never heard";
        EXPECT_LE(heard, 0.25) << before.name << " -> " << chord.name;
        // The chord's tones lead (a tension the style adds, as G7's ninth, may come third).
        for (size_t k = 0; k < 2; ++k)
            EXPECT_NE(std::find(chord.pitchClasses.begin(), chord.pitchClasses.end(), lead[k]),
                      chord.pitchClasses.end())
                << chord.name << " led by " << la::names(lead);
        EXPECT_GE(share, 0.5) << chord.name << ": its tones hold too little of the sound";
    }
    // The style's kits are chosen by bank select 127, at every section start.
    auto const asked = countOf(m_launch->out(), "bank number 127");
    std::printf("library lines about a bank 127: %d\n", asked);
    EXPECT_EQ(0, asked) << "a kit was asked in a bank the SoundFont lacks";
}

/*  A style file in the standard format at 90 BPM, written by the test, loaded through the
    remote API: it plays at 90 BPM (the tempo lock off while stopped, as at first start).
    Then a factory style is loaded while it plays and takes over at a bar line, and the
    device never gets a block of silence (no run of exact zeros from the first bar on).
*/
TEST_F(Live, AStandardStyleFilePlaysAtItsTempoAndAStyleLoadedWhilePlayingTakesOverWithoutABlockOfSilence)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitForFile(factoryStyle("Swing Band"), 60.0));
    auto const file = vantelo::getAppUserDirectory().getChildFile("styles").getChildFile("Live Ninety.sty");
    auto const bytes = standardStyleBytes(90);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    send(SPLIT_ABOVE_THE_KEY_MAP);
    send(styleCommand(file));
    auto const main = waitForStyle("Live Ninety", "Main A", 20.0);
    ASSERT_GE(main, 0) << m_launch->out();
    auto const mark = m_frames.size();
    ASSERT_TRUE(selectSection(main)) << m_launch->out();
    EXPECT_TRUE(waitForFrame(R"({"id":11215,"value":{"id":58,"value":90}})", 5.0, mark)) << "the file's tempo\n"
                                                                                         << m_launch->out();
    ASSERT_TRUE(showWindow());
    int xrunsBefore = 0;
    auto const firstBar = typeAndStart({ "C", "adg", { 0, 4, 7 } }, xrunsBefore);
    ASSERT_TRUE(firstBar.has_value()) << m_launch->out();
    auto const fifth = waitForBar(5, 30.0);
    ASSERT_TRUE(fifth.has_value());
    send(styleCommand(factoryStyle("Swing Band")));
    auto const loaded = Clock::now();
    ASSERT_TRUE(waitForBar(9, 30.0).has_value());
    // The tempo of the ninety alone, up to the load.
    auto const take = stopAndMeasure(*firstBar, Clock::now(), xrunsBefore, 90, *fifth);
    auto const& [x, rate, from, to, bpm, xruns] = take;

    int64_t zeroStart = 0;
    auto const zeros = silenceOfTheApplication(x, from, to, &zeroStart);
    std::printf("longest run of exact zeros while playing: %lld samples, %.3f s after the load was asked for\n",
                (long long) zeros, (double) (zeroStart - (int64_t) m_recorder.frameAt(loaded)) / rate);
    EXPECT_LT(zeros, 64) << "a block of silence";
    // The factory style sounds after its load: each half second from one bar after the
    // load to the end stays within 20 dB of the ninety's level.
    auto const before = la::levelDb(x, from, (int64_t) m_recorder.frameAt(loaded) - from);
    for (auto at = (int64_t) m_recorder.frameAt(loaded) + 3 * rate; at + rate / 2 < to; at += rate / 2)
        EXPECT_GT(la::levelDb(x, at, rate / 2), before - 20.0) << "at " << (double) at / rate << " s";
}

/*  The standard-format style at 90 BPM plays; at the third bar line its twin, whose chord
    plays a program no channel has played yet (the church organ), is loaded: the chord's
    track changes program while the style plays and the SoundFont reads that preset then.
    The device never gets a block of silence (no run of exact zeros from the first bar
    on), and the accompaniment sounds on after the change.
*/
TEST_F(Live, AProgramChangeToAPresetNotLoadedYetWhilePlayingLeavesNoBlockOfSilence)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    auto const styles = vantelo::getAppUserDirectory().getChildFile("styles");
    auto const piano = styles.getChildFile("Live Piano.sty");
    auto const organ = styles.getChildFile("Live Organ.sty");
    for (auto const& [file, program] : { std::pair { piano, 0 }, std::pair { organ, 19 } })
    {
        auto const bytes = standardStyleBytes(90, true, program);
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    }
    send(SPLIT_ABOVE_THE_KEY_MAP);
    send(styleCommand(piano));
    auto const main = waitForStyle("Live Piano", "Main A", 20.0);
    ASSERT_GE(main, 0) << m_launch->out();
    ASSERT_TRUE(selectSection(main)) << m_launch->out();
    ASSERT_TRUE(showWindow());
    int xrunsBefore = 0;
    auto const firstBar = typeAndStart({ "C", "adg", { 0, 4, 7 } }, xrunsBefore);
    ASSERT_TRUE(firstBar.has_value()) << m_launch->out();
    ASSERT_TRUE(waitForBar(3, 30.0).has_value());
    send(styleCommand(organ));
    auto const changed = Clock::now();
    ASSERT_TRUE(waitForBar(6, 30.0).has_value());
    auto const take = stopAndMeasure(*firstBar, Clock::now(), xrunsBefore, 90);
    auto const& [x, rate, from, to, bpm, xruns] = take;

    int64_t zeroStart = 0;
    auto const zeros = silenceOfTheApplication(x, from, to, &zeroStart);
    std::printf("longest run of exact zeros while playing: %lld samples, %.3f s after the change was asked for\n",
                (long long) zeros, (double) (zeroStart - (int64_t) m_recorder.frameAt(changed)) / rate);
    EXPECT_LT(zeros, 64) << "a block of silence";
    if (!SANITIZED_BUILD)
    {
        EXPECT_LE(xruns, 1) << "the device ran late";
    }
    auto const before = la::levelDb(x, from, (int64_t) m_recorder.frameAt(changed) - from);
    for (auto at = (int64_t) m_recorder.frameAt(changed) + 3 * rate; at + rate / 2 < to; at += rate / 2)
        EXPECT_GT(la::levelDb(x, at, rate / 2), before - 20.0) << "at " << (double) at / rate << " s";
}

namespace
{
/*  A style in the standard arranger-keyboard format, written here from the format's
    published layout: 90 BPM, markers "Main A" to "Main D" of two bars each, drums on
    channel 10, a bass playing its root C3 on every beat on channel 11 and a C major
    triad on channel 12, each note held to the next. Its CASM table sends 10 to rhythm, 11 to bass (root
    transposition, bass table, high key F, limits A2-G#3) and 12 to chord 1 (root
    transposition, chord table, high key F, limits C4-C6, pitch shift), each playing
    under every root and chord type.
*/
bool writeForeignStyle(juce::File const& file)
{
    constexpr int ppq = 480, bar = 4 * ppq, bars = 8;
    vantelo::MidiFile f;
    f.m_format = 1;
    f.m_ppq = ppq;
    f.m_tracks.resize(4);
    f.m_tracks[0].addEvent(juce::MidiMessage::tempoMetaEvent(60000000 / 90));
    f.m_tracks[0].addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    char const* markers[] = { "SFF1", "Main A", "Main B", "Main C", "Main D" };
    double const at[] = { 0, 0, 2 * bar, 4 * bar, 6 * bar };
    for (int i = 0; i < 5; ++i)
        f.m_tracks[0].addEvent(juce::MidiMessage::textMetaEvent(6, markers[i]).withTimeStamp(at[i]));
    auto note = [&f](int track, int channel, int key, int velocity, double tick, double length) {
        f.m_tracks[(size_t) track].addEvent(
            juce::MidiMessage::noteOn(channel, key, (juce::uint8) velocity).withTimeStamp(tick));
        f.m_tracks[(size_t) track].addEvent(juce::MidiMessage::noteOff(channel, key).withTimeStamp(tick + length));
    };
    f.m_tracks[1].addEvent(juce::MidiMessage::programChange(10, 0));
    f.m_tracks[2].addEvent(juce::MidiMessage::programChange(11, 33));
    f.m_tracks[3].addEvent(juce::MidiMessage::programChange(12, 0));
    for (int b = 0; b < bars; ++b)
        for (int beat = 0; beat < 4; ++beat)
        {
            double const t = b * bar + beat * ppq;
            note(1, 10, beat % 2 == 0 ? 36 : 38, 100, t, ppq / 4);
            note(1, 10, 42, 70, t + ppq / 2, ppq / 4);
            note(2, 11, 48, 115, t, ppq - 10);
            if (beat % 2 == 0)
                for (int key : { 60, 64, 67 })
                    note(3, 12, key, 80, t, ppq * 2 - 10);
        }
    f.m_trackEnds.assign(4, double(bars * bar));

    // Ctab: source, name (8), destination, editable, note mask (2), chord mask (5),
    // source root, source type, NTR, NTT, high key, low and high limit, RTR, special.
    auto entry = [](uint8_t source, char const* name, uint8_t destination, uint8_t ntt, uint8_t low, uint8_t high,
                    uint8_t rtr) {
        std::vector<uint8_t> b { source };
        for (size_t i = 0; i < 8; ++i)
            b.push_back(i < std::strlen(name) ? (uint8_t) name[i] : (uint8_t) ' ');
        for (uint8_t v : { destination, (uint8_t) 1, (uint8_t) 0x0F, (uint8_t) 0xFF, (uint8_t) 0x03, (uint8_t) 0xFF,
                           (uint8_t) 0xFF, (uint8_t) 0xFF, (uint8_t) 0xFF, (uint8_t) 0, (uint8_t) 0, (uint8_t) 0, ntt,
                           (uint8_t) 5, low, high, rtr, (uint8_t) 0 })
            b.push_back(v);
        return b;
    };
    auto record = [](std::vector<uint8_t>& out, char const* tag, std::vector<uint8_t> const& body) {
        out.insert(out.end(), tag, tag + 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((uint8_t) (body.size() >> shift));
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> cseg, casm;
    std::string const sections = "Main A,Main B,Main C,Main D";
    record(cseg, "Sdec", std::vector<uint8_t>(sections.begin(), sections.end()));
    record(cseg, "Ctab", entry(9, "Drums", 9, 2, 0, 127, 0));
    record(cseg, "Ctab", entry(10, "Bass", 10, 3, 45, 56, 3));
    record(cseg, "Ctab", entry(11, "Chord", 11, 2, 60, 84, 1));
    record(casm, "CSEG", cseg);
    f.m_chunks.push_back({ "CASM", juce::MemoryBlock(casm.data(), casm.size()) });
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && f.write(out);
}
} // namespace

/*  A foreign style (90 BPM in its file) loaded through the remote API: Main A, B, C and D
    are selected in turn, a bar each, with C, F, G7 and Am; it plays at its file's tempo, is
    heard in every Main, and in each its bass band (100-255 Hz) is led by the chord's root.
*/
TEST_F(Live, AForeignStyleSoundsInEveryMainWithItsTempoAndItsBassOnTheRoots)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    send(SPLIT_ABOVE_THE_KEY_MAP);
    ASSERT_TRUE(waitForFile(factoryStyle("Pop 8 Beat"), 60.0));
    auto const file = vantelo::getAppUserDirectory().getChildFile("styles/foreign/Foreign 90.sty");
    ASSERT_TRUE(writeForeignStyle(file));
    send(styleCommand(file));
    std::vector<int> mains;
    for (auto const* name : { "Main A", "Main B", "Main C", "Main D" })
    {
        auto const index = mains.empty() ? waitForStyle("Foreign 90", name, 20.0) : mains.front() + (int) mains.size();
        ASSERT_GE(index, 0) << name << "\n" << m_launch->out();
        mains.push_back(index);
    }
    ASSERT_TRUE(selectSection(mains[0])) << m_launch->out();
    ASSERT_TRUE(showWindow());

    std::vector<Chord> const chords = { { "C", "adg", { 0, 4, 7 } },
                                        { "F", "afh", { 5, 9, 0 } },
                                        { "G7", "sfgj", { 7, 11, 2, 5 } },
                                        { "Am", "adh", { 9, 0, 4 } } };
    int xrunsBefore = 0;
    auto const firstBar = typeAndStart(chords[0], xrunsBefore);
    ASSERT_TRUE(firstBar.has_value()) << m_launch->out();
    // Main A plays bar 1 under the first chord. Each later Main is asked for, and its chord
    // typed, just after an even bar line (2, 4, 6): it plays the bar from the next line on,
    // which is the bar heard for it.
    std::vector<Clock::time_point> heardFrom { *firstBar };
    for (size_t m = 1; m < mains.size(); ++m)
    {
        auto const asked = 2 * (int) m;
        ASSERT_TRUE(waitForBar(asked, 20.0).has_value()) << "bar " << asked << "\n" << m_launch->out();
        send(sectionCommand(mains[m]));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        type(chords[m]);
        auto const line = waitForBar(asked + 1, 20.0);
        ASSERT_TRUE(line.has_value()) << "bar " << asked + 1 << "\n" << m_launch->out();
        heardFrom.push_back(*line);
    }
    ASSERT_TRUE(waitForBar(8, 20.0).has_value());
    auto const take = stopAndMeasure(*firstBar, Clock::now(), xrunsBefore, 90);
    auto const& [x, rate, from, to, bpm, xruns] = take;
    auto const zeros = silenceOfTheApplication(x, from + rate, to);
    std::printf("xruns while playing: %d, longest exact silence apart from them: %lld samples\n", xruns,
                (long long) zeros);
    EXPECT_LT(zeros, 64) << "a block of exact silence while playing";
    // Each Main's bar, less 0.3 s at either end for the reports' delay.
    auto const bar = 4 * 60.0 / 90.0 * rate;
    auto const heard = (int64_t) (bar - 0.6 * rate);
    for (size_t m = 0; m < heardFrom.size(); ++m)
    {
        auto const at = (int64_t) (m_recorder.frameAt(heardFrom[m]) + 0.3 * rate);
        auto const level = la::levelDb(x, at, heard);
        auto const bass = la::strongest(la::chroma(x, rate, at, heard, 15, 255.0), 2);
        auto const all = la::strongest(la::chroma(x, rate, at, heard), 3);
        std::printf("Main %c under %s: %6.1f dB, bass band led by %s, all by %s\n", 'A' + (int) m, chords[m].name,
                    level, la::names(bass).c_str(), la::names(all).c_str());
        EXPECT_GT(level, -40.0) << "Main " << (char) ('A' + m);
        EXPECT_EQ(bass.front(), chords[m].pitchClasses.front())
            << "Main " << (char) ('A' + m) << " under " << chords[m].name;
    }
}

namespace
{
/*  The starts of the sounds of [from, to): the first sample above threshold after at least
    gap seconds below it. */
std::vector<int64_t> onsets(std::vector<float> const& x, int rate, int64_t from, int64_t to, float threshold,
                            double gap)
{
    std::vector<int64_t> out;
    int64_t quietSince = from;
    for (auto i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, (int64_t) x.size()); ++i)
    {
        if (std::abs(x[(size_t) i]) < threshold)
            continue;
        if (i - quietSince >= (int64_t) (gap * rate))
            out.push_back(i);
        quietSince = i;
    }
    return out;
}

bool clickAt(int x, int y, int count = 1)
{
    // Not "--sync": a pointer already there sends no motion, and xdotool then waits for one.
    return xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat "
                   + std::to_string(count) + " --delay 150 1");
}
} // namespace

namespace
{
/*  A style in the standard arranger-keyboard format at PPQ 192 and 137 BPM: one section,
    "Main A" of eight bars, where the closed hat (key 42) plays every 16th on channel 10,
    each note one tick long, after the kit's bank select and program. Its CASM table sends
    channel 10 to rhythm.
*/
bool writeShortHatsStyle(juce::File const& file)
{
    constexpr int ppq = 192, bar = 4 * ppq, bars = 8;
    vantelo::MidiFile f;
    f.m_format = 1;
    f.m_ppq = ppq;
    f.m_tracks.resize(2);
    f.m_tracks[0].addEvent(juce::MidiMessage::tempoMetaEvent(60000000 / 137));
    f.m_tracks[0].addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    f.m_tracks[0].addEvent(juce::MidiMessage::textMetaEvent(6, "SFF1"));
    f.m_tracks[0].addEvent(juce::MidiMessage::textMetaEvent(6, "Main A"));
    f.m_tracks[1].addEvent(juce::MidiMessage::controllerEvent(10, 0, 127));
    f.m_tracks[1].addEvent(juce::MidiMessage::controllerEvent(10, 32, 0));
    f.m_tracks[1].addEvent(juce::MidiMessage::programChange(10, 0));
    for (int i = 0; i < bars * 16; ++i)
    {
        f.m_tracks[1].addEvent(juce::MidiMessage::noteOn(10, 42, (juce::uint8) 110).withTimeStamp(i * ppq / 4));
        f.m_tracks[1].addEvent(juce::MidiMessage::noteOff(10, 42).withTimeStamp(i * ppq / 4 + 1));
    }
    f.m_trackEnds.assign(2, double(bars * bar));

    // Ctab: source, name (8), destination, editable, note mask (2), chord mask (5),
    // source root, source type, NTR, NTT, high key, low and high limit, RTR, special.
    std::vector<uint8_t> entry { 9 };
    for (char c : std::string("Drums   "))
        entry.push_back((uint8_t) c);
    for (uint8_t v : { (uint8_t) 9, (uint8_t) 1, (uint8_t) 0x0F, (uint8_t) 0xFF, (uint8_t) 0x03, (uint8_t) 0xFF,
                       (uint8_t) 0xFF, (uint8_t) 0xFF, (uint8_t) 0xFF, (uint8_t) 0, (uint8_t) 0, (uint8_t) 0,
                       (uint8_t) 2, (uint8_t) 5, (uint8_t) 0, (uint8_t) 127, (uint8_t) 0, (uint8_t) 0 })
        entry.push_back(v);
    auto record = [](std::vector<uint8_t>& out, char const* tag, std::vector<uint8_t> const& body) {
        out.insert(out.end(), tag, tag + 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((uint8_t) (body.size() >> shift));
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> cseg, casm;
    std::string const sections = "Main A";
    record(cseg, "Sdec", std::vector<uint8_t>(sections.begin(), sections.end()));
    record(cseg, "Ctab", entry);
    record(casm, "CSEG", cseg);
    f.m_chunks.push_back({ "CASM", juce::MemoryBlock(casm.data(), casm.size()) });
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && f.write(out);
}
} // namespace

/*  The one-tick hats of a PPQ-192 style at 137 BPM, played in real time on a device of
    256-sample periods: every one of the eight bars' 128 hats is heard (counted from the
    recording's onsets).
*/
TEST_F(Live, OneTickHatsAt137BpmAreEachHeard)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitForFile(factoryStyle("Pop 8 Beat"), 60.0));
    auto const file = vantelo::getAppUserDirectory().getChildFile("styles/foreign/Short Hats.sty");
    ASSERT_TRUE(writeShortHatsStyle(file));
    send(styleCommand(file));
    auto const main = waitForStyle("Short Hats", "Main A", 20.0);
    ASSERT_GE(main, 0) << m_launch->out();
    ASSERT_TRUE(selectSection(main)) << m_launch->out();

    // Started with no chord: the eight bars counted hold nothing but the hats, and the
    // play stops a quarter of a bar after them (the bar lines are reported after their
    // sound: the recording then holds the eight bars from the first hat heard).
    auto const xrunsBefore = m_recorder.xruns();
    send(PLAY);
    auto const firstBar = waitForBar(1, 20.0);
    ASSERT_TRUE(firstBar.has_value()) << m_launch->out();
    auto const ninth = waitForBar(9, 30.0);
    ASSERT_TRUE(ninth.has_value());
    auto const rate = m_recorder.sampleRate();
    auto const quarterBar = 60.0 / 137.0 * rate;
    ASSERT_TRUE(m_recorder.waitForFrames((int64_t) (m_recorder.frameAt(*ninth) + quarterBar), 5.0));
    auto const counted = m_recorder.timeOf(m_recorder.frameAt(*ninth) + quarterBar);
    stopAfter(counted);
    auto const xruns = m_recorder.xruns() - xrunsBefore;
    quit();

    auto const x = m_recorder.mono();
    auto const from = std::max<int64_t>(0, (int64_t) m_recorder.frameAt(*firstBar) - rate);
    auto const to = std::min<int64_t>((int64_t) x.size(), (int64_t) m_recorder.frameAt(counted));
    float peak = 0.0f;
    for (auto i = from; i < to; ++i)
        peak = std::max(peak, std::abs(x[(size_t) i]));
    ASSERT_GT(peak, 0.01f) << "no hat was heard";
    // From the first hat heard around the first bar line, eight bars less half a 16th.
    auto const sixteenth = 60.0 / 137.0 / 4.0;
    auto const all = onsets(x, rate, from, to, 0.3f * peak, 0.03);
    ASSERT_FALSE(all.empty());
    auto const start = all.front();
    auto const end = start + (int64_t) ((128 - 0.5) * sixteenth * rate);
    auto const heard = std::count_if(all.begin(), all.end(), [&](int64_t at) { return at >= start && at < end; });
    std::printf("hats heard in eight bars at 137 BPM: %d of 128 (xruns while playing: %d)\n", (int) heard, xruns);
    if (!SANITIZED_BUILD || xruns == 0)
    {
        EXPECT_EQ(128, heard);
    }
}

/*  The metronome switched on by its button in the style editor's toolbar (the main tab
    "STYLE EDITOR", then the button, at their places in the main window that fills the
    test run's 1280 x 1024 screen), then Start under a style of 90 BPM that plays no note:
    its clicks are on the recording, one a beat at that tempo, the accented click
    (1760 Hz, A) on the bar lines and the other (1320 Hz, E) on the beats between.
*/
TEST_F(Live, TheMetronomeSwitchedOnInTheStyleEditorClicksOnEveryBeat)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitForFile(factoryStyle("Swing Band"), 60.0));
    auto const file = vantelo::getAppUserDirectory().getChildFile("styles").getChildFile("Live Silent.sty");
    auto const bytes = standardStyleBytes(90, false);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    send(styleCommand(file));
    auto const main = waitForStyle("Live Silent", "Main A", 20.0);
    ASSERT_GE(main, 0) << m_launch->out();
    auto const mark = m_frames.size();
    ASSERT_TRUE(selectSection(main)) << m_launch->out();
    EXPECT_TRUE(waitForFrame(R"({"id":11215,"value":{"id":58,"value":90}})", 5.0, mark)) << "the file's tempo\n"
                                                                                         << m_launch->out();
    ASSERT_TRUE(showWindow());
    // The Metronome button's place: the arranger's toolbar has nothing there; the style
    // editor's shows the button, and a line under it while it is on.
    constexpr smoke_windows::Region METRONOME { 740, 28, 40, 34 };
    auto const arrangerPage = smoke_windows::pixels(m_display, METRONOME);
    ASSERT_TRUE(clickAt(149, 43)) << "the main tab STYLE EDITOR";
    ASSERT_TRUE(smoke_windows::waitForRepaint(m_display, METRONOME, arrangerPage, 10.0)) << "no style editor shown\n"
                                                                                         << m_launch->out();
    auto const off = smoke_windows::pixels(m_display, METRONOME);
    ASSERT_TRUE(clickAt(759, 42)) << "the style editor's Metronome";
    ASSERT_TRUE(smoke_windows::waitForRepaint(m_display, METRONOME, off, 10.0)) << "the Metronome button never lit\n"
                                                                                << m_launch->out();
    int const xrunsBefore = m_recorder.xruns();
    send(PLAY);
    auto const firstBar = waitForBar(1, 20.0);
    ASSERT_TRUE(firstBar.has_value()) << m_launch->out();
    ASSERT_TRUE(waitForBar(5, 30.0).has_value());
    auto const take = stopAndMeasure(*firstBar, Clock::now(), xrunsBefore, 90);
    auto const& [x, rate, from, to, bpm, xruns] = take;
    if (!SANITIZED_BUILD)
    {
        EXPECT_LE(xruns, 1) << "the device's timing is the product's only in an optimised build";
    }

    // The clicks from a little before the first bar line's frame (which reaches the test
    // after its sound) to the end; the first of them is the first bar line's.
    auto const clicks = onsets(x, rate, from - rate / 4, to, 0.05f, 0.2);
    auto const beat = 60.0 / 90.0 * rate;
    auto const expected = (int) ((double) (to - (from - rate / 4)) / beat) - 1;
    std::printf("%zu clicks from the first bar line (%d beats expected)\n", clicks.size(), expected);
    ASSERT_GE((int) clicks.size(), expected) << "the metronome is not heard on every beat";
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        // Clicks start at a block's start: a beat's click is late by less than a block.
        if (i > 0)
        {
            EXPECT_NEAR((double) (clicks[i] - clicks[i - 1]), beat, 0.03 * beat) << "click " << i;
        }
        auto const lead = la::strongest(la::chroma(x, rate, clicks[i], rate / 40, 11, 4000.0), 1);
        EXPECT_EQ(lead.front(), i % 4 == 0 ? 9 : 4)
            << "click " << i << " at " << (double) clicks[i] / rate << " s led by " << la::names(lead);
    }
}

namespace
{
/*  The tempo a style file gives, read from its bytes: the first tempo event of the MIDI
    data (FF 51 03 and three bytes of microseconds a quarter note); 0 when it has none. */
double fileTempo(juce::File const& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return 0.0;
    auto const* b = static_cast<unsigned char const*>(bytes.getData());
    for (size_t i = 0; i + 6 <= bytes.getSize(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0x51 && b[i + 2] == 0x03)
        {
            auto const microseconds = (b[i + 3] << 16) | (b[i + 4] << 8) | b[i + 5];
            return microseconds > 0 ? 60000000.0 / microseconds : 0.0;
        }
    return 0.0;
}
} // namespace

/*  A factory style clicked in the STYLES browser ("Pop 8 Beat", 100 BPM in its file, while
    the tempo is the first start's 120), played, stopped; then the bank memory 02 ("Electric
    Piano", which recalls "Pop 16 Beat" at its file's 92 BPM), played: each plays at its
    file's tempo within 1 %, the tempo lock off as at first start. The places are those of
    the main window filling the test run's 1280 x 1024 screen: the factory folder at the
    styles panel's first place, its ninth style below it, the memories' first row.
*/
TEST_F(Live, AStyleClickedInTheBrowserAndOneRecalledByABankMemoryPlayAtTheirFilesTempo)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitForFile(factoryStyle("Pop 16 Beat"), 60.0));
    auto const clickedTempo = fileTempo(factoryStyle("Pop 8 Beat"));
    auto const recalledTempo = fileTempo(factoryStyle("Pop 16 Beat"));
    std::printf("file tempos: Pop 8 Beat %.2f, Pop 16 Beat %.2f BPM\n", clickedTempo, recalledTempo);
    ASSERT_GT(std::abs(clickedTempo - 120.0), 2.0) << "the clicked style's tempo must differ from the running one";
    ASSERT_GT(std::abs(recalledTempo - clickedTempo), 2.0)
        << "the recalled style's tempo must differ from the running one";
    ASSERT_TRUE(showWindow());

    // The ninth style's place in the styles panel: empty until the folder is open.
    constexpr smoke_windows::Region NINTH_STYLE { 20, 295, 180, 30 };
    auto const closed = smoke_windows::pixels(m_display, NINTH_STYLE);
    ASSERT_TRUE(clickAt(120, 118, 2)) << "the factory folder of the styles panel";
    ASSERT_TRUE(smoke_windows::waitForRepaint(m_display, NINTH_STYLE, closed, 10.0)) << "the folder never opened\n"
                                                                                     << m_launch->out();
    auto const beforeClick = m_frames.size();
    ASSERT_TRUE(clickAt(120, 310)) << "its ninth style";
    EXPECT_GE(waitForStyle("Pop 8 Beat", "Main A", 20.0, beforeClick), 0) << "no style loaded by the click\n"
                                                                          << m_launch->out();
    auto const tempoFrame = [](double bpm) { return "{\"id\":58,\"value\":" + std::to_string(std::lround(bpm)) + "}"; };
    EXPECT_TRUE(waitForFrame(tempoFrame(clickedTempo), 5.0, beforeClick)) << "the clicked style's tempo never set";
    int xrunsBefore = m_recorder.xruns();
    send(PLAY);
    auto const clickedFirstBar = waitForBar(1, 20.0);
    ASSERT_TRUE(clickedFirstBar.has_value()) << m_launch->out();
    ASSERT_TRUE(waitForBar(5, 30.0).has_value());
    auto const clickedEnd = Clock::now();
    stopAfter(clickedEnd);
    auto const xrunsClicked = m_recorder.xruns() - xrunsBefore;

    auto const beforeRecall = m_frames.size();
    ASSERT_TRUE(clickAt(852, 509)) << "the bank memory 02";
    EXPECT_GE(waitForStyle("Pop 16 Beat", "Main A", 20.0, beforeRecall), 0) << "no style recalled by the memory\n"
                                                                            << m_launch->out();
    EXPECT_TRUE(waitForFrame(tempoFrame(recalledTempo), 5.0, beforeRecall)) << "the recalled style's tempo never set";
    EXPECT_TRUE(waitForFrame(R"("id":1468,"value":1})", 5.0, beforeRecall)) << "the memory 02 never active";
    std::printf("xruns: %d while the clicked style played, %d in the recall\n", xrunsClicked,
                m_recorder.xruns() - xrunsBefore - xrunsClicked);
    send(PLAY);
    auto const recalledFirstBar = waitForBar(6, 20.0);
    ASSERT_TRUE(recalledFirstBar.has_value()) << m_launch->out();
    ASSERT_TRUE(waitForBar(10, 30.0).has_value());
    auto const take = stopAndMeasure(*recalledFirstBar, Clock::now(), xrunsBefore, (int) std::lround(recalledTempo));
    auto const clicked = la::tempoBpm(take.x, take.rate, (int64_t) m_recorder.frameAt(*clickedFirstBar),
                                      (int64_t) m_recorder.frameAt(clickedEnd));
    std::printf("clicked style: %.2f BPM (file %.2f); recalled: %.2f BPM (file %.2f); xruns %d\n", clicked,
                clickedTempo, take.bpm, recalledTempo, take.xruns);
    EXPECT_NEAR(clicked, clickedTempo, 0.01 * clickedTempo) << "the style clicked in the browser";
    EXPECT_NEAR(take.bpm, recalledTempo, 0.01 * recalledTempo) << "the style recalled by the bank memory";
    if (!SANITIZED_BUILD)
    {
        EXPECT_LE(take.xruns, 1) << "the device's timing is the product's only in an optimised build";
    }
}

/*  The set that went over full scale at the default master protection: Swing Band's Main D
    at 148 BPM, transposed +2, its pad part and every other part on, C, F and G7 typed on
    the on-screen keyboard over eight bars. The recording (both channels, from the first bar
    to the end) holds no sample above the protection's threshold, -0.1 dBFS.
*/
TEST_F(Live, AHotSetNeverComesAboveTheProtectionsThreshold)
{
    ASSERT_TRUE(m_recorder.open());
    ASSERT_TRUE(launch());
    send(SPLIT_ABOVE_THE_KEY_MAP);
    auto const main = loadFactoryStyle("Swing Band", "Main D");
    ASSERT_GE(main, 0) << m_launch->out();
    ASSERT_TRUE(selectSection(main)) << m_launch->out();
    auto const mark = m_frames.size();
    send(R"({"id":11215,"value":{"id":58,"value":148}})");
    send(R"({"id":11215,"value":{"id":99,"value":2}})");
    ASSERT_TRUE(waitForFrame(R"("id":58,"value":148)", 5.0, mark)) << "the tempo";
    ASSERT_TRUE(waitForFrame(R"("id":99,"value":2)", 5.0, mark)) << "the transposition";
    ASSERT_TRUE(showWindow());

    std::vector<Chord> const chords = { { "C", "adg", { 0, 4, 7 } },
                                        { "F", "afh", { 5, 9, 0 } },
                                        { "G7", "sfgj", { 7, 11, 2, 5 } } };
    int xrunsBefore = 0;
    auto const firstBar = typeAndStart(chords[0], xrunsBefore);
    ASSERT_TRUE(firstBar.has_value()) << m_launch->out();
    for (size_t i = 1; i < chords.size(); ++i)
    {
        ASSERT_TRUE(waitForBar(1 + 3 * (int) i, 20.0).has_value()) << m_launch->out();
        type(chords[i]);
    }
    ASSERT_TRUE(waitForBar(9, 20.0).has_value());
    // The level is this test's subject, not the tempo (a swing main's beat reads at half).
    auto const end = Clock::now();
    stopAfter(end);
    quit();
    auto const from = (int64_t) m_recorder.frameAt(*firstBar);
    auto const to = (int64_t) m_recorder.frameAt(end);
    float const threshold = juce::Decibels::decibelsToGain(-0.1f);
    auto const peak = m_recorder.peak(from, to);
    auto const above = m_recorder.samplesAbove(threshold, from, to);
    std::printf("peak %.5f (%+.2f dBFS), %lld samples above -0.1 dBFS, %lld at or above -1 dBFS\n", peak,
                juce::Decibels::gainToDecibels(peak), (long long) above,
                (long long) m_recorder.samplesAbove(juce::Decibels::decibelsToGain(-1.0f) * 0.99999f, from, to));
    EXPECT_GT(peak, juce::Decibels::decibelsToGain(-12.0f)) << "the set sounds";
    EXPECT_EQ(above, 0) << "peak " << peak;
    EXPECT_LE(peak, threshold);
}
