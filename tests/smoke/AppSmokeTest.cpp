// Starts the built application under the X server of the test run, with a temporary
// home and settings that open no audio device, scan nothing and check no updates.
// Prints the launch-to-ready and shutdown times.

#include "support/BuildPaths.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "kormi/JSON.h"
#include "kormi/XmlHelpers.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/app/Application.h"
#include "vantelo/plugins/PluginScanner.h"
#include "vantelo/ui/plugins/PluginWindow.h"
#include "vantelo/plugins/SoundfontList.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Options.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/song/SongEditorComponent.h"

#include <gtest/gtest.h>

// Xlib last: its macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include "SmokeProcess.h"
#include "SmokeWindows.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/** One launch of the application with its standard output and error collected.
    environment holds "NAME=value" entries that replace or add to this process's. */
class Launch
{
public:
    explicit Launch(std::vector<std::string> const& environment = {})
    {
        // Made before the fork: the child only execs.
        auto entries = smoke_process::environmentWith(environment);
        auto envp = smoke_process::pointersTo(entries);

        int out[2], err[2];
        EXPECT_EQ(pipe(out), 0);
        EXPECT_EQ(pipe(err), 0);
        m_start = Clock::now();
        m_pid = fork();
        if (m_pid == 0)
        {
            // A group of its own, so that what it starts (a scanning worker) goes with it.
            setpgid(0, 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            char* const argv[] = { const_cast<char*>(testing_support::build::vanteloExecutable()), nullptr };
            execve(testing_support::build::vanteloExecutable(), argv, envp.data());
            _exit(127);
        }
        setpgid(m_pid, m_pid);
        close(out[1]);
        close(err[1]);
        m_readers.emplace_back([this, fd = out[0]] { collect(fd, m_stdout); });
        m_readers.emplace_back([this, fd = err[0]] { collect(fd, m_stderr); });
    }

    ~Launch()
    {
        if (!m_ended)
        {
            kill(-m_pid, SIGKILL);
            wait(60.0);
        }
        // A child the application left behind holds the output pipes open (its test has
        // failed already): it goes with the group, so the readers see the end of the output.
        // The group is killed only while a reader waits, that is while a member is alive and
        // the group's number cannot have passed to another process.
        for (int i = 0; i < 250 && m_openReaders.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_openReaders.load() > 0)
            kill(-m_pid, SIGKILL);
        for (auto& reader : m_readers)
            reader.join();
    }

    /** Waits for the process to end; false when it still runs after timeout. */
    bool wait(double timeoutSeconds)
    {
        if (m_ended)
            return true;
        auto const start = Clock::now();
        while (secondsSince(start) < timeoutSeconds)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_ended = true;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool waitForOutput(std::string const& text, double timeoutSeconds)
    {
        auto const start = Clock::now();
        while (secondsSince(start) < timeoutSeconds && !m_ended)
        {
            if (out().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return out().find(text) != std::string::npos;
    }

    std::string out()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_stdout;
    }
    std::string err()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_stderr;
    }

    pid_t m_pid = -1;
    int m_exitCode = -1;
    bool m_ended = false;
    Clock::time_point m_start;

private:
    void collect(int fd, std::string& into)
    {
        char buffer[4096];
        for (;;)
        {
            auto const n = read(fd, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(m_lock);
            into.append(buffer, (size_t) n);
        }
        close(fd);
        --m_openReaders;
    }

    std::mutex m_lock;
    std::string m_stdout, m_stderr;
    std::vector<std::thread> m_readers;
    std::atomic<int> m_openReaders { 2 };
};

using smoke_windows::findWindow;
using smoke_windows::ignoreXError;
using smoke_windows::waitForWindow;

/** What a window manager sends when the user closes a window. */
void askToClose(Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

/*  A top-level window that is shown and is none of known (a pop-up that has just opened);
    asked every 50 ms, 0 after timeoutSeconds. */
Window waitForNewWindow(Display* display, std::vector<Window> const& known, double timeoutSeconds)
{
    auto const start = Clock::now();
    do
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                XWindowAttributes attributes {};
                if (std::find(known.begin(), known.end(), children[i]) == known.end()
                    && XGetWindowAttributes(display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable && !attributes.override_redirect && attributes.width > 50
                    && attributes.height > 50)
                    found = children[i];
            }
            if (children != nullptr)
                XFree(children);
        }
        if (found != 0)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (secondsSince(start) < timeoutSeconds);
    return 0;
}

/** Whether the X input focus is window or one of its descendants, asked every 50 ms until timeoutSeconds. */
bool waitForFocusIn(Display* display, Window window, double timeoutSeconds)
{
    auto const start = Clock::now();
    do
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        for (Window w = focus; w != 0 && w != PointerRoot;)
        {
            if (w == window)
                return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, w, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                XFree(children);
            w = parent == root ? 0 : parent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (secondsSince(start) < timeoutSeconds);
    return false;
}

/** The live (not zombie) children of pid whose command line holds text. */
std::vector<pid_t> children(pid_t pid, std::string const& text)
{
    std::vector<pid_t> found;
    for (auto const& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        auto const child = entry.getFileName().getIntValue();
        if (child <= 0)
            continue;
        auto const stat = entry.getChildFile("stat").loadFileAsString();
        auto const fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false).trim(), " ", "");
        if (fields.size() < 3 || fields[0] == "Z" || fields[1].getIntValue() != pid)
            continue;
        // /proc files report no size: read them to the end.
        juce::MemoryBlock cmdline;
        juce::FileInputStream(entry.getChildFile("cmdline")).readIntoMemoryBlock(cmdline);
        std::string args(static_cast<char const*>(cmdline.getData()), cmdline.getSize());
        std::replace(args.begin(), args.end(), '\0', ' ');
        if (args.find(text) != std::string::npos)
            found.push_back(child);
    }
    return found;
}

bool alive(pid_t pid)
{
    auto const stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    return stat.isNotEmpty() && !stat.fromLastOccurrenceOf(")", false, false).trim().startsWith("Z");
}

/** The named pipes (FIFOs in /tmp) the process holds open. */
juce::StringArray pipesOf(pid_t pid)
{
    juce::StringArray pipes;
    for (auto const& fd : juce::File("/proc/" + juce::String(pid) + "/fd").findChildFiles(juce::File::findFiles, false))
    {
        auto const target = fd.getLinkedTarget().getFullPathName();
        if (target.startsWith("/tmp/") && (target.endsWith("_in") || target.endsWith("_out")))
            pipes.addIfNotAlreadyThere(target);
    }
    return pipes;
}

void expectCleanOutput(Launch& launch)
{
    auto const all = launch.out() + launch.err();
    for (auto const* fault :
         { "LeakSanitizer", "AddressSanitizer", "runtime error", "Leaked objects", "JUCE Assertion failure" })
        EXPECT_EQ(all.find(fault), std::string::npos) << fault << "\n" << all;
}

/*  What every launch adds to its environment: the sanitizers write their reports into
    a folder (the application's and its worker processes' alike: a worker's output is
    piped to nobody), the update check reaches no server, and the single-instance lock is
    the test's own (in the folder that holds the reports' folder, the test's home), so a
    copy of the application running on the machine is not taken for a first instance.
*/
std::vector<std::string> launchEnvironment(juce::File const& reports)
{
    auto const withLogPath = [&reports](char const* name, char const* prefix) {
        std::string options = std::getenv(name) != nullptr ? std::getenv(name) : "";
        if (!options.empty())
            options += ":";
        return std::string(name) + "=" + options
               + "log_path=" + reports.getChildFile(prefix).getFullPathName().toStdString();
    };
    return { withLogPath("ASAN_OPTIONS", "asan"),
             withLogPath("UBSAN_OPTIONS", "ubsan"),
             withLogPath("LSAN_OPTIONS", "lsan"),
             "http_proxy=http://127.0.0.1:9",
             "https_proxy=http://127.0.0.1:9",
             "no_proxy=",
             std::string(vanteloApplication::INSTANCE_LOCK_FOLDER_ENV) + "="
                 + reports.getParentDirectory().getFullPathName().toStdString() };
}

/** No process of the launch (the application or a worker) wrote a sanitizer report. */
void expectNoSanitizerReports(juce::File const& reports)
{
    for (auto const& report : reports.findChildFiles(juce::File::findFiles, false))
        ADD_FAILURE() << report.getFileName() << ":\n" << report.loadFileAsString().toStdString();
}

class AppSmoke : public ::testing::Test
{
protected:
    // The launches are driven by keys, clicks and the focus, which the view tests of a
    // parallel run would take from them on a shared server: each test has a server of
    // its own, made before anything opens a display.
    testing_support::PrivateDisplay m_privateDisplay;

    void SetUp() override
    {
        testing_support::prepareBareXServer();
        m_reports.createDirectory();
        m_display = XOpenDisplay(nullptr);
        XSetErrorHandler(ignoreXError);
        ASSERT_NE(m_display, nullptr) << "needs an X server (run under xvfb-run)";

        // Settings of an earlier run: no audio device, no plug-in scan, no update check,
        // and neither a geometry record nor the console setting yet.
        {
            auto settings = vantelo::Settings::Manager::create();
            settings->setValue(35u, "null");
            settings->setValue(vantelo::Settings::Id::plugins_startup_scan, 0);
            settings->getProperties().setValue("ui::message_box_version_update", false);
            ASSERT_TRUE(settings->save());
        }
        vantelo::Settings::resetToDefaults();
        m_settingsFile = vantelo::Settings::Manager::getFile();
        auto xml = juce::parseXML(m_settingsFile);
        ASSERT_NE(xml, nullptr);
        for (auto const* key : { "ui::main_window", "ui::output_command_visible" })
            if (auto* value = xml->getChildByAttribute("name", key))
                xml->removeChildElement(value, true);
        ASSERT_TRUE(xml->writeTo(m_settingsFile));
    }

    void TearDown() override
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    /** Launches, waits until the engines are built and the window is up; returns the launch. */
    std::unique_ptr<Launch> launchReady()
    {
        auto launch = std::make_unique<Launch>(launchEnvironment(m_reports));
        EXPECT_TRUE(launch->waitForOutput("Arranger has been created successfully", 120.0))
            << launch->out() << launch->err();
        EXPECT_NE(waitForWindow(m_display, "Vantelo", 60.0), 0u);
        std::printf("launch to ready: %.2f s\n", secondsSince(launch->m_start));
        return launch;
    }

    /** Sends the signal, expects a clean exit in time and everything saved and gone. */
    void quitWith(Launch& launch, int signal)
    {
        auto const workers = children(launch.m_pid, "vantelo_progress");
        EXPECT_EQ(workers.size(), 1u);
        auto const pipes = pipesOf(launch.m_pid);
        EXPECT_FALSE(pipes.isEmpty());

        auto const start = Clock::now();
        kill(launch.m_pid, signal);
        ASSERT_TRUE(launch.wait(15.0)) << "still running 15 s after the signal";
        std::printf("shutdown after signal %d: %.2f s\n", signal, secondsSince(start));
        EXPECT_EQ(launch.m_exitCode, 0);
        for (auto const worker : workers)
        {
            // The worker notices the closed link on its own; a loaded machine can take seconds.
            for (int i = 0; i < 500 && alive(worker); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(alive(worker)) << "progress worker " << worker << " left running";
        }
        for (auto const& pipe : pipes)
            EXPECT_FALSE(juce::File(pipe).exists()) << pipe.toStdString();
        expectCleanOutput(launch);
        expectNoSanitizerReports(m_reports);

        auto const saved = juce::parseXML(m_settingsFile);
        ASSERT_NE(saved, nullptr);
        auto const* geometry = saved->getChildByAttribute("name", "ui::main_window");
        ASSERT_NE(geometry, nullptr);
        // An option holding XML is stored as the value's child element.
        auto const* record = geometry->getFirstChildElement();
        ASSERT_NE(record, nullptr) << saved->toString().toStdString();
        EXPECT_TRUE(record->hasAttribute("full_screen"));
        if (!record->getBoolAttribute("full_screen"))
        {
            EXPECT_GT(record->getIntAttribute("width"), 0);
        }
        EXPECT_NE(saved->getChildByAttribute("name", "ui::output_command_visible"), nullptr);
    }

    testing_support::TempHome m_home;
    Display* m_display = nullptr;
    juce::File m_settingsFile;
    juce::File m_reports = m_home.folder().getChildFile("sanitizer-reports");
};

TEST_F(AppSmoke, StartsRefusesASecondInstanceAndQuitsOnSigint)
{
    auto first = launchReady();
    {
        Launch second(launchEnvironment(m_reports));
        // Asked to close once it is on screen, as a user can.
        auto const box = waitForWindow(m_display, "Vantelo is running", 60.0, true, second.m_pid);
        ASSERT_NE(box, 0u) << second.out() << second.err();
        askToClose(m_display, box);
        ASSERT_TRUE(second.wait(30.0)) << second.out() << second.err();
        EXPECT_EQ(second.m_exitCode, 0);
        EXPECT_EQ(second.out().find("Arranger has been created"), std::string::npos);
        expectCleanOutput(second);
    }
    quitWith(*first, SIGINT);
}

// The main window is put on the screen once, as it stays: no window of the application
// flashes up before it and goes (a desktop window made again for a change of its title bar
// or its resizing once shown). Placed without a record, it takes the whole display.
TEST_F(AppSmoke, TheMainWindowIsShownOnceAsItStays)
{
    // Every window the launch maps on the root is heard, whatever lives only a moment.
    Window const root = DefaultRootWindow(m_display);
    XSelectInput(m_display, root, SubstructureNotifyMask);
    XSync(m_display, False);
    auto launch = launchReady();
    Window const main = waitForWindow(m_display, "Vantelo", 60.0, true, launch->m_pid);
    ASSERT_NE(main, 0u);

    // The server numbers each connection's windows in a block of its own, the same size
    // for every connection (the mask its set-up gives): the main window's block is the
    // application's own (its progress worker, another process, has another).
    xcb_connection_t* setup = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(setup), 0);
    XID const mask = xcb_get_setup(setup)->resource_id_mask;
    xcb_disconnect(setup);
    std::vector<Window> mapped;
    XSync(m_display, False);
    while (XPending(m_display) > 0)
    {
        XEvent event {};
        XNextEvent(m_display, &event);
        if (event.type == MapNotify && (event.xmap.window & ~mask) == (main & ~mask))
            mapped.push_back(event.xmap.window);
    }
    ASSERT_FALSE(mapped.empty());
    EXPECT_EQ(mapped.front(), main) << mapped.size() << " windows of the application were mapped";

    XWindowAttributes window {}, display {};
    ASSERT_NE(XGetWindowAttributes(m_display, main, &window), 0);
    ASSERT_NE(XGetWindowAttributes(m_display, root, &display), 0);
    EXPECT_EQ(window.width, display.width);
    EXPECT_EQ(window.height, display.height);
    quitWith(*launch, SIGTERM);
}

// The machine-wide lock held (here, or by a copy of the application running on the
// machine) does not stop a launch that has a lock of its own.
TEST_F(AppSmoke, QuitsOnSigterm)
{
    juce::InterProcessLock machineWide(juce::String("juceAppLock_") + vanteloApplication::NAME);
    machineWide.enter(0); // held either by this process or by another one
    auto launch = launchReady();
    quitWith(*launch, SIGTERM);
}

// A bank write killed before its move left its copy beside the bank, as it does: the next
// start removes the copy before the banks are read, and the bank is the one it was.
TEST_F(AppSmoke, AStartRemovesTheCopyAKilledBankWriteLeft)
{
    auto const banks = m_home.folder().getChildFile("banks");
    {
        auto settings = vantelo::Settings::Manager::create();
        settings->setValue(vantelo::Settings::Id::banks_directory, banks.getFullPathName());
        ASSERT_TRUE(settings->save());
    }
    vantelo::Settings::resetToDefaults();
    auto const bank = banks.getChildFile("First Bank.json");
    ASSERT_TRUE(vantelo::Bank(bank).write());
    juce::File left;
    {
        juce::TemporaryFile temp(bank);
        left = temp.getFile();
    }
    ASSERT_TRUE(left.replaceWithText("{\"memories\": ["));
    auto const before = bank.loadFileAsString();

    auto launch = launchReady();
    EXPECT_FALSE(left.exists()) << left.getFileName();
    EXPECT_EQ(bank.loadFileAsString(), before);
    EXPECT_NE(launch->out().find("left by a write that did not finish"), std::string::npos) << launch->out();
    quitWith(*launch, SIGINT);
}

namespace recovery_smoke
{
constexpr char const* BOX_TITLE = "Vantelo has something to say";

/** Runs xdotool with the arguments; true when it succeeded. */
bool xdotool(std::string const& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

/** The shown (mapped) window titled name under window, or 0: a box that has been
    answered may stay in the tree, unmapped, until it is deleted. */
Window findShownWindow(Display* display, Window window, std::string const& name)
{
    return findWindow(display, window, name, true);
}

Window waitForShownBox(Display* display, double timeoutSeconds)
{
    auto const start = Clock::now();
    while (secondsSince(start) < timeoutSeconds)
    {
        if (auto const box = findShownWindow(display, DefaultRootWindow(display), BOX_TITLE))
            return box;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

/*  Asks the window to close once, as a window manager does for a click on its close
    button, and waits for a message box to be shown (true) or the process to end (false). */
bool closeAndWaitForBox(Display* display, Window window, std::function<bool()> const& ended)
{
    auto const asked = Clock::now();
    askToClose(display, window);
    while (secondsSince(asked) < 60.0)
    {
        if (findShownWindow(display, DefaultRootWindow(display), BOX_TITLE) != 0)
        {
            std::printf("box up %.2f s after the close\n", secondsSince(asked));
            return true;
        }
        if (ended())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/*  Waits for a shown message box, gives it the focus (a window manager's part: the test's
    server has none) and, once the display says it has it, answers it with one key ("y",
    "n", "Escape"); true once the box is no longer shown. */
bool answerBox(Display* display, char const* key)
{
    auto const asked = Clock::now();
    auto const box = waitForShownBox(display, 60.0);
    if (box == 0)
        return false;
    std::printf("box up after %.2f s\n", secondsSince(asked));
    if (!smoke_windows::focus(box))
    {
        ADD_FAILURE() << "the box did not take the focus";
        return false;
    }
    auto const shown = [display, box] {
        XWindowAttributes attributes {};
        return XGetWindowAttributes(display, box, &attributes) != 0 && attributes.map_state == IsViewable;
    };
    auto const pressed = Clock::now();
    if (!xdotool(std::string("key ") + key))
        return false;
    while (shown())
    {
        if (secondsSince(pressed) > 60.0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("box answered \"%s\" %.2f s after the key\n", key, secondsSince(pressed));
    return true;
}

/** Where the main tab "STYLE EDITOR" is drawn: the main window fills the screen of the test's
    X server, which has no window manager. */
constexpr smoke_windows::Region STYLE_EDITOR_TAB { 110, 33, 80, 20 };

/*  Clicks the main tab "STYLE EDITOR" of the launch's main window once it is on screen and
    the tab is drawn (what a user clicks on), and waits for a message box (the backup offer). */
bool openStyleEditor(Display* display, pid_t pid)
{
    auto const start = Clock::now();
    if (waitForWindow(display, "Vantelo", 60.0, true, pid) == 0)
        return false;
    if (!smoke_windows::waitForPainted(display, STYLE_EDITOR_TAB, 60.0))
    {
        ADD_FAILURE() << "the tab is not drawn";
        return false;
    }
    // Not "--sync": a pointer already there sends no motion, and xdotool then waits
    // its own 15 s for one.
    auto const clicked = Clock::now();
    if (!xdotool("mousemove 149 43 click 1"))
        return false;
    if (waitForShownBox(display, 60.0) == 0)
        return false;
    std::printf("style editor's box %.2f s after the click, %.2f s after the window was looked for\n",
                secondsSince(clicked), secondsSince(start));
    return true;
}

/** The style file the backup was made from ("Main A") and a backup of it edited ("Recovered A"),
    left as a run that was killed in the style editor leaves them. */
juce::File leaveBackup()
{
    // No content question at start: the first box is the backup offer.
    {
        auto settings = vantelo::Settings::Manager::create();
        settings->getProperties().setValue(vantelo::Settings::FreeKey::check_missing_content, false);
        EXPECT_TRUE(settings->save());
    }
    vantelo::Settings::resetToDefaults();
    auto const styles = vantelo::getAppUserDirectory().getChildFile("styles");
    if (!styles.getFullPathName().startsWith(juce::File("~").getFullPathName()))
    {
        ADD_FAILURE() << "the styles folder lies outside the test's home: " << styles.getFullPathName();
        return {};
    }
    styles.createDirectory();
    auto const original = styles.getChildFile("Smoke.mid");
    auto const backups = vantelo::getAppSupportDirectory().getChildFile("backup");
    backups.createDirectory();
    auto const backup = backups.getChildFile("bk1.mid");
    for (auto const* name : { "Main A", "Recovered A" })
    {
        testing_support::StyleBuilder builder;
        builder.section(name, 100, 1);
        builder.note(builder.track("Bass"), 0, 384, 40);
        auto style = builder.build();
        EXPECT_TRUE(style->write(juce::String(name) == "Main A" ? original : backup));
    }
    juce::String json = "[ { \"type\": 0, \"active\": true, \"selected\": true, \"src\": "
                        + juce::JSON::toString(original.getFullPathName())
                        + ", \"bk\": " + juce::JSON::toString(backup.getFullPathName()) + " }";
    for (int pad = 0; pad < 4; ++pad)
        json << ", { \"type\": 1, \"src\": \"null\" }";
    EXPECT_TRUE(backups.getChildFile("info.json").replaceWithText(json + " ]"));
    return original;
}

juce::String firstSection(juce::File const& file)
{
    vantelo::Style style;
    return style.read(file, nullptr) && !style.m_sections.empty() ? style.m_sections.front()->m_name : juce::String();
}

juce::File infoFile()
{
    return vantelo::getAppSupportDirectory().getChildFile("backup").getChildFile("info.json");
}

/*  The offer's Yes restores the backup in the box's callback, which runs after the box has
    gone and ends by starting a new backup, whose first act is to delete the record: once
    it has gone, the restored style is open and changed. (A close asked for before that
    would find nothing changed and quit without a question.) */
bool waitForRestore(double timeoutSeconds)
{
    auto const start = Clock::now();
    while (infoFile().existsAsFile())
    {
        if (secondsSince(start) > timeoutSeconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("restored after %.2f s\n", secondsSince(start));
    return true;
}
} // namespace recovery_smoke

// Quit with a changed style: the close asks; Cancel keeps the application and the style,
// Yes writes the style and the application ends; a fresh start reads what was written
// and offers no backup.
TEST_F(AppSmoke, QuitAsksAboutAChangedStyleAndCancelKeepsItOpen)
{
    using namespace recovery_smoke;
    auto const style = leaveBackup();
    auto launch = launchReady();
    ASSERT_TRUE(openStyleEditor(m_display, launch->m_pid)) << "the backup offer";
    ASSERT_TRUE(answerBox(m_display, "y")) << "Yes: the edited style comes back, changed";
    ASSERT_TRUE(waitForRestore(60.0)) << "the backup restored";
    auto const main = findWindow(m_display, DefaultRootWindow(m_display), "Vantelo", true, launch->m_pid);
    ASSERT_NE(main, 0u);

    ASSERT_TRUE(closeAndWaitForBox(m_display, main, [&] { return launch->wait(0.0); }))
        << "the save question; the application " << (launch->wait(0.5) ? "ended" : "still runs") << " and said:\n"
        << launch->out() << launch->err();
    ASSERT_TRUE(answerBox(m_display, "Escape"));
    EXPECT_FALSE(launch->wait(2.0)) << "Cancel keeps the application open";
    EXPECT_EQ(firstSection(style), "Main A");

    ASSERT_TRUE(closeAndWaitForBox(m_display, main, [&] { return launch->wait(0.0); }));
    ASSERT_TRUE(answerBox(m_display, "y"));
    ASSERT_TRUE(launch->wait(60.0)) << "Yes saves and the application ends";
    EXPECT_EQ(launch->m_exitCode, 0);
    expectCleanOutput(*launch);
    EXPECT_EQ(firstSection(style), "Recovered A") << "written where it came from";
    EXPECT_FALSE(infoFile().existsAsFile()) << "a quit that asked leaves no backup to offer";

    // The next start comes up over the saved style.
    auto again = launchReady();
    quitWith(*again, SIGINT);
}

// SIGTERM with a changed style asks nothing: the style is kept as the style editor's
// backup, and the next start offers it.
TEST_F(AppSmoke, SigtermKeepsTheChangedStyleForTheNextStart)
{
    using namespace recovery_smoke;
    auto const style = leaveBackup();
    {
        auto launch = launchReady();
        ASSERT_TRUE(openStyleEditor(m_display, launch->m_pid));
        ASSERT_TRUE(answerBox(m_display, "y"));
        ASSERT_TRUE(waitForRestore(60.0)) << "the backup restored";
        kill(launch->m_pid, SIGTERM);
        ASSERT_TRUE(launch->wait(60.0));
        EXPECT_EQ(launch->m_exitCode, 0);
        expectCleanOutput(*launch);
    }
    EXPECT_EQ(firstSection(style), "Main A") << "nothing written over the style";
    ASSERT_TRUE(infoFile().existsAsFile()) << "the recovery copy";
    EXPECT_EQ(firstSection(vantelo::getAppSupportDirectory().getChildFile("backup").getChildFile("bk1.mid")),
              "Recovered A");

    auto next = launchReady();
    EXPECT_TRUE(openStyleEditor(m_display, next->m_pid)) << "the next start offers it";
    EXPECT_TRUE(answerBox(m_display, "n"));
    quitWith(*next, SIGINT);
}
} // namespace

namespace
{
namespace hostile_smoke
{
/** The folder of the broken bundle of the given kind: "<name>.vst3/Contents/<machine>-linux/<name>.so". */
juce::File addBrokenBundle(juce::File const& folder, char const* kind)
{
    struct utsname machine
    {};
    uname(&machine);
    auto const bundle = folder.getChildFile(juce::String(kind) + ".vst3");
    auto const binaryFolder = bundle.getChildFile("Contents").getChildFile(juce::String(machine.machine) + "-linux");
    binaryFolder.createDirectory();
    auto const object = juce::File(testing_support::build::brokenVst3Folder()).getChildFile(juce::String(kind) + ".so");
    EXPECT_TRUE(object.createSymbolicLink(binaryFolder.getChildFile(juce::String(kind) + ".so"), true));
    return bundle;
}

/** Settings of an earlier run in the current home: no audio device, no update check,
    plug-ins looked for only in the home's "vst3" folder, a scan at start when asked. */
void writeSettings(bool scanAtStart)
{
    auto settings = vantelo::Settings::Manager::create();
    settings->setValue(35u, "null");
    settings->setValue(vantelo::Settings::Id::plugins_startup_scan, scanAtStart ? 1 : 0);
    auto const vst3 = juce::File("~/vst3");
    vst3.createDirectory();
    auto folders = kormi::toXmlElement(vantelo::Settings::gSettingsOptions[vantelo::Settings::Id::vst3_directories].key,
                                       "directory", { vst3.getFullPathName() });
    settings->setValue(vantelo::Settings::Id::vst3_directories, folders.get());
    settings->getProperties().setValue("ui::message_box_version_update", false);
    ASSERT_TRUE(settings->save());
    settings.reset();
    vantelo::Settings::resetToDefaults();
}

/** Writes bytes over a file, making its folder. */
void writeBytes(juce::File const& file, std::string const& bytes)
{
    file.getParentDirectory().createDirectory();
    // JUCE deletes the file when asked to write no bytes.
    if (bytes.empty())
    {
        file.deleteFile();
        ASSERT_TRUE(file.create().wasOk());
        return;
    }
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

/** What a case leaves of its bad file once the application has read it. */
enum class Kept
{
    aside, // moved (or copied) to "<name>.unreadable", byte for byte
    besideCopy, // the settings: a copy aside, the original left as it was
    blacklisted, // a plug-in bundle: listed as blacklisted in the plug-ins list
    skipped, // a SoundFont: left where it is, and not listed
};

struct Case
{
    char const* name; // the test's name
    char const* what;
    bool scanAtStart;
    Kept kept;
    /** Writes the bad file into the fresh home and returns it. */
    std::function<juce::File()> prepare;
};

/** How a case shows in test names and failures. */
void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.what;
}

// About 100 bytes on which JUCE 7's own XML reader never returns.
constexpr char const* hangingList =
    "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"Plugins\"><S>a<?x?> b/></VALUE></PROPERTIES>\n";
} // namespace hostile_smoke
} // namespace

namespace
{
namespace hostile_smoke
{
juce::File appSupport()
{
    return vantelo::getAppSupportDirectory();
}

std::vector<Case> hostileCases()
{
    return {
        { "HangingPluginsList", "a plug-ins list JUCE's reader hangs on", false, Kept::aside,
          [] {
              auto const file = vantelo::PluginScanner::getFile();
              writeBytes(file, hangingList);
              return file;
          } },
        { "EmptySoundFontList", "an empty SoundFont list", false, Kept::aside,
          [] {
              auto const file = vantelo::SoundfontList::soundfontsFile();
              writeBytes(file, "");
              return file;
          } },
        { "GarbageSoundFontList", "a garbage SoundFont list", false, Kept::aside,
          [] {
              auto const file = vantelo::SoundfontList::soundfontsFile();
              writeBytes(file, std::string("\x89\x00\x01<<garbage", 12));
              return file;
          } },
        { "ZeroByteSoundFont", "a zero-byte SoundFont", true, Kept::skipped,
          [] {
              auto const file = vantelo::getAppUserDirectory().getChildFile("soundfonts").getChildFile("empty.sf2");
              writeBytes(file, "");
              return file;
          } },
        { "TruncatedSettings", "a truncated settings file", false, Kept::besideCopy,
          [] {
              auto const file = vantelo::Settings::Manager::getFile();
              auto const whole = file.loadFileAsString().toStdString();
              writeBytes(file, whole.substr(0, whole.size() / 2));
              return file;
          } },
        { "GarbageSharedMemoryPool", "a garbage shared memory-pool file", false, Kept::aside,
          [] {
              auto const file = appSupport().getChildFile("memory_pool.json");
              writeBytes(file, "{ \"prototypes\": [ \x01 garbage");
              return file;
          } },
        { "GarbageExclusiveMemoryPool", "a garbage exclusive memory-pool file", false, Kept::aside,
          [] {
              auto const file = appSupport().getChildFile("memory_pool_exclusive.json");
              writeBytes(file, std::string(133, '['));
              return file;
          } },
        // A '-' before a quote, then nesting far past the reader's limit: once a stack
        // overflow at every start.
        { "CraftedBank", "a bank nested 200,000 levels after -'", false, Kept::aside,
          [] {
              auto const file = vantelo::getAppUserDirectory().getChildFile("banks").getChildFile("Bank 1.json");
              writeBytes(file, "{\"memories\": [-'," + std::string(200000, '[') + "]}");
              return file;
          } },
        { "Vst3FactoryCallsAbort", "a VST3 whose factory calls abort()", true, Kept::blacklisted,
          [] { return addBrokenBundle(juce::File("~/vst3"), "abort"); } },
    };
}

} // namespace hostile_smoke

/** One launch per hostile file, each in a fresh home. */
class HostileFiles : public AppSmoke, public ::testing::WithParamInterface<hostile_smoke::Case>
{};
} // namespace

TEST_P(HostileFiles, AreLoggedKeptAsideAndTheWindowStillComesUp)
{
    using namespace hostile_smoke;
    auto const& c = GetParam();
    testing_support::TempHome home;
    auto const reports = home.folder().getChildFile("sanitizer-reports");
    reports.createDirectory();
    writeSettings(c.scanAtStart);
    auto const bad = c.prepare();
    auto const badBytes = bad.existsAsFile() ? bad.loadFileAsString() : juce::String();
    std::printf("%s: %s\n", c.what, bad.getFullPathName().toRawUTF8());

    Launch launch(launchEnvironment(reports));
    EXPECT_TRUE(launch.waitForOutput("Arranger has been created successfully", 120.0)) << launch.out() << launch.err();
    EXPECT_NE(waitForWindow(m_display, "Vantelo", 60.0), 0u) << launch.out() << launch.err();

    // One clear line names the file.
    auto const path = bad.getFullPathName().toStdString();
    EXPECT_NE((launch.out() + launch.err()).find(path), std::string::npos) << launch.out() << launch.err();

    auto const start = Clock::now();
    kill(launch.m_pid, SIGTERM);
    ASSERT_TRUE(launch.wait(15.0)) << "still running 15 s after SIGTERM";
    std::printf("  shutdown after SIGTERM: %.2f s\n", secondsSince(start));
    EXPECT_EQ(launch.m_exitCode, 0);
    expectCleanOutput(launch);
    expectNoSanitizerReports(reports);

    auto const aside = bad.getSiblingFile(bad.getFileName() + ".unreadable");
    switch (c.kept)
    {
        case Kept::aside: EXPECT_EQ(aside.loadFileAsString(), badBytes); break;
        case Kept::besideCopy:
            EXPECT_EQ(aside.loadFileAsString(), badBytes);
            EXPECT_EQ(bad.loadFileAsString(), badBytes) << "left in place: nobody changed a setting";
            break;
        case Kept::blacklisted:
        {
            auto const list = vantelo::PluginScanner::getFile().loadFileAsString();
            EXPECT_TRUE(list.contains("BLACKLISTED")) << list;
            EXPECT_TRUE(list.contains(bad.getFullPathName())) << list;
            break;
        }
        case Kept::skipped:
            EXPECT_TRUE(bad.existsAsFile());
            EXPECT_FALSE(vantelo::SoundfontList::soundfontsFile().loadFileAsString().contains(bad.getFileName()));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(AppSmoke, HostileFiles, ::testing::ValuesIn(hostile_smoke::hostileCases()),
                         [](::testing::TestParamInfo<hostile_smoke::Case> const& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(AppSmoke, SigtermDuringAHangingScanEndsItsWorkerAndQuits)
{
    using namespace hostile_smoke;
    hostile_smoke::writeSettings(true);
    addBrokenBundle(juce::File("~/vst3"), "hang");

    Launch launch(launchEnvironment(m_reports));
    // The scan is under way once its worker runs.
    std::vector<pid_t> workers;
    for (int i = 0; i < 3000 && workers.empty() && !launch.m_ended; ++i)
    {
        workers = children(launch.m_pid, vantelo::PluginScanner::workerId);
        if (workers.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(workers.empty()) << launch.out() << launch.err();

    auto const start = Clock::now();
    kill(launch.m_pid, SIGTERM);
    // Without the quit request the worker's 60 s time-out would run out first.
    ASSERT_TRUE(launch.wait(15.0)) << "still running 15 s after SIGTERM";
    std::printf("shutdown after SIGTERM during the scan: %.2f s\n", secondsSince(start));
    EXPECT_EQ(launch.m_exitCode, 0);
    for (auto const worker : workers)
        EXPECT_FALSE(alive(worker)) << "scanning worker " << worker << " left running";
    expectCleanOutput(launch);
    expectNoSanitizerReports(m_reports);
}

namespace
{
namespace first_start
{
/** A factory style the build's content carries, or none (the styles come from their own target). */
juce::File factoryStyle()
{
    auto const folder =
        juce::File(testing_support::build::buildFolder()).getChildFile("Resources/Content/styles/factory");
    auto styles = folder.findChildFiles(juce::File::findFiles, false, "*.sty");
    styles.sort();
    return styles.isEmpty() ? juce::File() : styles.getFirst();
}

/** The named top-level windows that are on screen. */
juce::StringArray visibleWindows(Display* display)
{
    juce::StringArray names;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return names;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        XTextProperty title {};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && XGetWMName(display, children[i], &title) != 0 && title.value != nullptr)
        {
            names.add(juce::String(reinterpret_cast<char const*>(title.value), (size_t) title.nitems));
            XFree(title.value);
        }
    }
    if (children != nullptr)
        XFree(children);
    return names;
}

/** Runs xdotool with the arguments (the pointer and the keyboard of the test's X server). */
bool xdotool(juce::StringArray arguments)
{
    arguments.insert(0, "xdotool");
    juce::ChildProcess process;
    return process.start(arguments) && process.waitForProcessToFinish(10000) && process.getExitCode() == 0;
}

bool click(int x, int y, int count = 1)
{
    return xdotool({ "mousemove", juce::String(x), juce::String(y), "click", "--repeat", juce::String(count), "--delay",
                     "150", "1" });
}

/*  Waits for the pop-up menus on screen to be count, asked every 50 ms; then past the
    first 250 ms of the newest, in which a JUCE pop-up menu takes no click on its items. */
bool waitForMenus(Display* display, int count, double timeoutSeconds)
{
    auto const start = Clock::now();
    for (;;)
    {
        int menus = 0;
        for (auto const& name : visibleWindows(display))
            menus += name == "menu" ? 1 : 0;
        if (menus == count)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return true;
        }
        if (secondsSince(start) > timeoutSeconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
} // namespace first_start
} // namespace

/*  A new user's start: an empty home (only a sound device that takes the output, so the
    engine runs), the main window alone on screen; then, with the chord lines on and the
    chords detected from one key, a factory style chosen in the styles panel, Start, and
    one key left of the split on the on-screen keyboard: the arranger plays and the
    console names the chord. The pointer positions are those of the main window filling
    the test run's 1280 x 1024 screen.
*/
TEST(FirstStart, PlaysAFactoryStyleFromTheOnScreenKeyboard)
{
    using namespace first_start;
    auto const style = factoryStyle();
    if (style == juce::File())
        GTEST_SKIP() << "the build's content holds no factory style";
    testing_support::PrivateDisplay privateDisplay; // keys and clicks of its own, as AppSmoke's
    testing_support::prepareBareXServer();
    auto* display = XOpenDisplay(nullptr);
    XSetErrorHandler(ignoreXError);
    ASSERT_NE(display, nullptr) << "needs an X server (run under xvfb-run)";
    ASSERT_EQ(DisplayWidth(display, DefaultScreen(display)), 1280);
    ASSERT_EQ(DisplayHeight(display, DefaultScreen(display)), 1024);

    testing_support::TempHome home;
    auto const reports = home.folder().getChildFile("sanitizer-reports");
    reports.createDirectory();
    ASSERT_TRUE(home.folder().getChildFile(".asoundrc").replaceWithText("pcm.!default { type null }\n"));
    {
        Launch first(launchEnvironment(reports));
        EXPECT_TRUE(first.waitForOutput("Arranger has been created successfully", 180.0)) << first.out() << first.err();
        ASSERT_NE(waitForWindow(display, "Vantelo", 120.0), 0u) << first.out() << first.err();
        // The start has run its whole chain once the main window is up: nothing else is on screen.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(visibleWindows(display), juce::StringArray { "Vantelo" });
        EXPECT_TRUE(vantelo::getAppUserDirectory().getChildFile("soundfonts/FluidR3 GM.sf2").existsAsFile());
        EXPECT_TRUE(vantelo::getAppUserDirectory()
                        .getChildFile("styles/factory")
                        .getChildFile(style.getFileName())
                        .existsAsFile());
        // The sampler's factory library, imported by the sampler into its own folders.
        auto const samplerFactory = home.folder().getChildFile(".ombrix/Library/(0) Polvane Audio/(0) Factory");
        EXPECT_TRUE(samplerFactory.getChildFile("(1) Pianos/Grand Piano.oinst").existsAsFile());
        EXPECT_TRUE(samplerFactory.getChildFile("version.txt").existsAsFile());
        kill(first.m_pid, SIGTERM);
        ASSERT_TRUE(first.wait(30.0));
        expectCleanOutput(first);
    }

    // What the user sets in Tools > Settings: one-key chords; and the console's chord lines.
    {
        auto settings = vantelo::Settings::Manager::create();
        settings->setValue(vantelo::Settings::Id::chord_seek_mode, 0);
        settings->setValue(0u, 1);
        ASSERT_TRUE(settings->save());
    }
    vantelo::Settings::resetToDefaults();

    Launch launch(launchEnvironment(reports));
    EXPECT_TRUE(launch.waitForOutput("Arranger has been created successfully", 180.0)) << launch.out() << launch.err();
    ASSERT_NE(waitForWindow(display, "Vantelo", 120.0), 0u);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(click(120, 118, 2)) << "the factory folder of the styles panel";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(click(120, 118)) << "its first style";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(click(704, 470)) << "Start";
    EXPECT_TRUE(launch.waitForOutput("Start playing", 30.0)) << launch.out();
    ASSERT_TRUE(xdotool({ "mousemove", "500", "745", "mousedown", "1" })) << "a key left of the split";
    EXPECT_TRUE(launch.waitForOutput("Chord set to", 30.0)) << launch.out();
    auto const out = launch.out();
    auto const at = out.find("Chord set to ");
    if (at != std::string::npos)
    {
        auto const chord = out.substr(at + 13, out.find('\n', at) - at - 13);
        std::printf("chord from one key: %s\n", chord.c_str());
        EXPECT_EQ(chord.find("nothing"), std::string::npos) << chord;
    }
    xdotool({ "mouseup", "1" });
    kill(launch.m_pid, SIGTERM);
    ASSERT_TRUE(launch.wait(30.0));
    EXPECT_EQ(launch.m_exitCode, 0);
    expectCleanOutput(launch);
    expectNoSanitizerReports(reports);
    XCloseDisplay(display);
}

/*  A new song made through File > New > Song..., then one click on the song editor's empty
    line and typing: the letters and the Space go into the song (the copy a quit by signal
    keeps holds them), and the Space starts no playback. The first click after the dialog
    has gone finds the window without the keyboard focus of the display. Positions as above.
*/
TEST(FirstStart, TypingAfterAClickOnANewSongGoesIntoTheSong)
{
    using namespace first_start;
    testing_support::PrivateDisplay privateDisplay;
    testing_support::prepareBareXServer();
    auto* display = XOpenDisplay(nullptr);
    XSetErrorHandler(ignoreXError);
    ASSERT_NE(display, nullptr) << "needs an X server (run under xvfb-run)";
    ASSERT_EQ(DisplayWidth(display, DefaultScreen(display)), 1280);
    testing_support::TempHome home;
    auto const reports = home.folder().getChildFile("sanitizer-reports");
    reports.createDirectory();
    Launch launch(launchEnvironment(reports));
    EXPECT_TRUE(launch.waitForOutput("Arranger has been created successfully", 180.0)) << launch.out() << launch.err();
    ASSERT_NE(waitForWindow(display, "Vantelo", 120.0, true), 0u);
    auto const pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // A click before the tab is drawn is lost; the page below it changes once it is shown.
    constexpr smoke_windows::Region songEditorTab { 210, 33, 80, 20 };
    constexpr smoke_windows::Region page { 10, 70, 1260, 500 };
    ASSERT_TRUE(smoke_windows::waitForPainted(display, songEditorTab, 60.0)) << "the main window's tabs";
    auto const arrangerPage = smoke_windows::pixels(display, page);
    ASSERT_TRUE(click(249, 43)) << "the SONG EDITOR tab";
    ASSERT_TRUE(smoke_windows::waitForRepaint(display, page, arrangerPage, 30.0)) << "the song editor's page";
    ASSERT_TRUE(click(23, 11)) << "File";
    ASSERT_TRUE(waitForMenus(display, 1, 30.0)) << "the File menu";
    ASSERT_TRUE(click(40, 37)) << "New";
    ASSERT_TRUE(waitForMenus(display, 2, 30.0)) << "its New submenu";
    ASSERT_TRUE(click(255, 147)) << "Song...";
    auto const dialog = waitForWindow(display, "Song Definition", 30.0, true);
    ASSERT_NE(dialog, 0u) << "the new song's dialog";
    ASSERT_TRUE(waitForFocusIn(display, dialog, 30.0)) << "the dialog takes the keys";
    // The click, the letters and OK reach the dialog in the order they were sent.
    ASSERT_TRUE(click(728, 456)) << "the dialog's name";
    ASSERT_TRUE(xdotool({ "type", "--delay", "50", "gig" }));
    ASSERT_TRUE(click(775, 566)) << "OK";
    auto const song = vantelo::getAppUserDirectory().getChildFile("songs/gig.yaml");
    for (int i = 0; i < 300 && !song.existsAsFile(); ++i)
        pause(100);
    EXPECT_TRUE(song.existsAsFile()) << launch.out();
    for (int i = 0; i < 300 && findWindow(display, DefaultRootWindow(display), "Song Definition", true) != 0; ++i)
        pause(100);
    ASSERT_TRUE(click(400, 200)) << "the editor below its only line";
    pause(1000);
    ASSERT_TRUE(xdotool({ "type", "--delay", "80", "ab c" }));
    pause(1500);
    kill(launch.m_pid, SIGTERM);
    ASSERT_TRUE(launch.wait(30.0));
    EXPECT_EQ(launch.m_exitCode, 0);
    auto const copy = kormi::readJSON(vantelo::ui::SongEditorComponent::recoveryFile());
    EXPECT_TRUE(copy["text"].toString().contains("ab c")) << "the song holds: \"" << copy["text"].toString() << "\"";
    EXPECT_EQ(launch.out().find("Song segment does not exist"), std::string::npos) << "Space went to the page's keys";
    expectCleanOutput(launch);
    expectNoSanitizerReports(reports);
    XCloseDisplay(display);
}

namespace
{
namespace sampler_quit
{
/** Where the focus is when Ctrl+Q is pressed. */
enum class Focus
{
    mainWindow, // the sampler's window open, the main window focused
    samplerWindow, // the sampler's window open and focused
    afterClosing, // the sampler's window closed, nothing focused again
    stripPopUp // no sampler, a strip's pop-up open and focused
};

struct Case
{
    char const* name;
    bool device; // a sound device that takes the output, or none
    Focus focus;
};

void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.name;
}

/*  The instrument browser of the first melody strip ("Left"), then VST3, Kormion and a
    double click on the sampler: the sampler becomes the strip's instrument and its window
    opens. The positions are those of the main window filling the test run's 1280 x 1024
    screen. */
bool chooseSampler()
{
    using first_start::click;
    return click(872, 143) && (std::this_thread::sleep_for(std::chrono::milliseconds(1500)), click(849, 121))
           && (std::this_thread::sleep_for(std::chrono::seconds(1)), click(868, 141))
           && (std::this_thread::sleep_for(std::chrono::seconds(1)), click(950, 162, 2));
}
} // namespace sampler_quit

class SamplerQuit : public AppSmoke, public ::testing::WithParamInterface<sampler_quit::Case>
{};
} // namespace

/*  Ctrl+Q (File > Exit) pressed once: the application ends with status 0 and nothing
    reported, with a device or none, whichever of its windows has the focus: the main
    window or the sampler's (the sampler chosen on a melody strip), none once the
    sampler's window has closed, or a mixer strip's pop-up. */
TEST_P(SamplerQuit, ExitsCleanly)
{
    using namespace sampler_quit;
    auto const& c = GetParam();
    {
        // The scan at start lists the sampler the build carries.
        auto settings = vantelo::Settings::Manager::create();
        settings->setValue(vantelo::Settings::Id::plugins_startup_scan, 1);
        ASSERT_TRUE(settings->save());
    }
    vantelo::Settings::resetToDefaults();
    if (c.device)
    {
        // The start opens the default device: ALSA's null device takes the output.
        ASSERT_TRUE(m_home.folder().getChildFile(".asoundrc").replaceWithText("pcm.!default { type null }\n"));
        auto xml = juce::parseXML(m_settingsFile);
        ASSERT_NE(xml, nullptr);
        if (auto* value = xml->getChildByAttribute("name", vantelo::Settings::gSettingsOptions[35].key))
            xml->removeChildElement(value, true);
        ASSERT_TRUE(xml->writeTo(m_settingsFile));
    }
    auto launch = launchReady();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(launch->out().find("has been opened successfully") != std::string::npos, c.device) << launch->out();
    Window sampler = 0;
    if (c.focus != Focus::stripPopUp)
    {
        ASSERT_TRUE(chooseSampler());
        sampler = waitForWindow(m_display, vantelo::PluginWindow::samplerTitle, 60.0);
        ASSERT_NE(sampler, 0u) << "the sampler's window\n" << launch->out() << launch->err();
    }
    if (c.focus == Focus::afterClosing)
    {
        askToClose(m_display, sampler);
        for (int i = 0;
             i < 100
             && findWindow(m_display, DefaultRootWindow(m_display), vantelo::PluginWindow::samplerTitle, true) != 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(findWindow(m_display, DefaultRootWindow(m_display), vantelo::PluginWindow::samplerTitle, true), 0u)
            << "closed";
    }
    auto const main = findWindow(m_display, DefaultRootWindow(m_display), "Vantelo", true);
    ASSERT_NE(main, 0u);
    // Ctrl+Q goes to the window with the X focus, as a user's key does.
    juce::StringArray keys;
    switch (c.focus)
    {
        case Focus::mainWindow: keys = { "windowfocus", "--sync", juce::String((juce::int64) main) }; break;
        case Focus::samplerWindow: keys = { "windowfocus", "--sync", juce::String((juce::int64) sampler) }; break;
        case Focus::afterClosing:
            // Nothing is focused by the test: the main window has taken the focus back.
            ASSERT_TRUE(waitForFocusIn(m_display, main, 10.0)) << "the main window has the focus again";
            break;
        case Focus::stripPopUp:
        {
            // The pop-up of the mixer's first strip ("Left"), opened by its "More" arrow.
            ASSERT_TRUE(first_start::click(189, 863)) << "the strip's More";
            auto const popUp = waitForNewWindow(m_display, { main }, 10.0);
            ASSERT_NE(popUp, 0u) << "the strip's pop-up";
            keys = { "windowfocus", "--sync", juce::String((juce::int64) popUp) };
            break;
        }
    }
    keys.addArray({ "key", "ctrl+q" });
    auto const start = Clock::now();
    ASSERT_TRUE(first_start::xdotool(keys));
    ASSERT_TRUE(launch->wait(60.0)) << "still running 60 s after Ctrl+Q";
    std::printf("quit after Ctrl+Q: %.2f s\n", secondsSince(start));
    EXPECT_EQ(launch->m_exitCode, 0) << launch->out() << launch->err();
    expectCleanOutput(*launch);
    expectNoSanitizerReports(m_reports);
}

INSTANTIATE_TEST_SUITE_P(
    AppSmoke, SamplerQuit,
    ::testing::Values(sampler_quit::Case { "NoDeviceWindowOpen", false, sampler_quit::Focus::mainWindow },
                      sampler_quit::Case { "NoDeviceSamplerFocused", false, sampler_quit::Focus::samplerWindow },
                      sampler_quit::Case { "NoDeviceWindowClosed", false, sampler_quit::Focus::afterClosing },
                      sampler_quit::Case { "NoDeviceStripPopUp", false, sampler_quit::Focus::stripPopUp },
                      sampler_quit::Case { "DeviceWindowOpen", true, sampler_quit::Focus::mainWindow },
                      sampler_quit::Case { "DeviceSamplerFocused", true, sampler_quit::Focus::samplerWindow },
                      sampler_quit::Case { "DeviceWindowClosed", true, sampler_quit::Focus::afterClosing }),
    [](::testing::TestParamInfo<sampler_quit::Case> const& caseInfo) { return std::string(caseInfo.param.name); });

namespace
{
namespace library_install
{
/** The sampler's folders in a test's home. */
struct SamplerFolders
{
    explicit SamplerFolders(juce::File const& home) : root(home.getChildFile(".ombrix")) {}

    juce::File root;
    juce::File staging = root.getChildFile(".factory library import"); // the application's
    juce::File unpacking = root.getChildFile(".import Factory"); // the sampler's own
    juce::File factory = root.getChildFile("Library/(0) Polvane Audio/(0) Factory");

    /** The temporary files (as juce::TemporaryFile names them) below folder, of the given pattern. */
    static juce::StringArray temporaries(juce::File const& folder, juce::String const& pattern)
    {
        juce::StringArray found;
        for (auto const& f : folder.findChildFiles(juce::File::findFiles, true, pattern))
            if (f.getFileNameWithoutExtension().contains("_temp"))
                found.add(f.getFullPathName());
        return found;
    }

    static bool holdsTemporary(juce::File const& folder, juce::String const& pattern)
    {
        return !temporaries(folder, pattern).isEmpty();
    }

    /** A temporary file below folder that was not among before (their names are random). */
    static bool holdsNewTemporary(juce::File const& folder, juce::String const& pattern,
                                  juce::StringArray const& before)
    {
        for (auto const& path : temporaries(folder, pattern))
            if (!before.contains(path))
                return true;
        return false;
    }

    /** When a file's inode last changed (made, written, renamed or touched), in nanoseconds. */
    static std::int64_t changedAt(juce::File const& file)
    {
        struct stat info;
        if (stat(file.getFullPathName().toRawUTF8(), &info) != 0)
            return 0;
        return std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }

    /** The latest change of any file below folder; 0 when it holds none. */
    static std::int64_t latestChange(juce::File const& folder)
    {
        std::int64_t latest = 0;
        for (auto const& f : folder.findChildFiles(juce::File::findFiles, true, "*"))
            latest = std::max(latest, changedAt(f));
        return latest;
    }

    /** A file of the given pattern below folder, complete or temporary, changed after since.
        An unpacked file stays in the sampler's staging until the whole package is unpacked,
        so a look at any moment of that sees it; a temporary file lives a few microseconds. */
    static bool holdsChangedSince(juce::File const& folder, juce::String const& pattern, std::int64_t since)
    {
        for (auto const& f : folder.findChildFiles(juce::File::findFiles, true, pattern))
            if (changedAt(f) > since)
                return true;
        return false;
    }

    juce::String state() const
    {
        return juce::String("staging ") + (staging.exists() ? "left" : "gone") + ", sampler's staging "
               + (unpacking.exists() ? "left" : "gone") + ", factory folder " + (factory.exists() ? "there" : "absent")
               + ", version file " + (factory.getChildFile("version.txt").existsAsFile() ? "there" : "absent");
    }
};

/** Looks at the folders every millisecond until seen() holds; false when the process ended
    or timeout passed first. The steps it waits for last a few milliseconds. */
bool watchUntil(pid_t pid, std::function<bool()> const& seen, double timeoutSeconds)
{
    auto const start = Clock::now();
    while (secondsSince(start) < timeoutSeconds)
    {
        if (seen())
            return true;
        if (!alive(pid))
            return seen();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/** A file named name anywhere below folder. */
juce::File findBelow(juce::File const& folder, juce::String const& name)
{
    auto const found = folder.findChildFiles(juce::File::findFiles, true, name);
    return found.isEmpty() ? juce::File() : found.getFirst();
}

/*  The start that follows: it installs the whole library (every instrument the package
    holds, its notes and version file, no staging or temporary file left), and bank
    memory 01 of the first bank stores the sampler on its "Right 1" strip.
*/
void expectTheWholeLibraryAndTheFirstBankOnTheSampler(juce::File const& home, juce::File const& reports)
{
    SamplerFolders const folders(home);
    Launch launch(launchEnvironment(reports));
    EXPECT_TRUE(launch.waitForOutput("Arranger has been created successfully", 180.0)) << launch.out() << launch.err();
    // The first bank is written by the content installation that follows the library's.
    juce::File preset;
    EXPECT_TRUE(watchUntil(
        launch.m_pid,
        [&] {
            preset = findBelow(home, "01 Grand Piano Pop.json");
            return preset.existsAsFile() && findBelow(home, "First Bank.json").existsAsFile();
        },
        120.0))
        << launch.out();
    kill(launch.m_pid, SIGTERM);
    ASSERT_TRUE(launch.wait(30.0));
    EXPECT_EQ(launch.m_exitCode, 0);
    expectCleanOutput(launch);

    juce::ZipFile package(testing_support::build::factoryLibraryFolder() + juce::String("/Factory.onzp"));
    int instruments = 0;
    for (int i = 0; i < package.getNumEntries(); ++i)
        if (auto const name = package.getEntry(i)->filename; name.endsWith(".oinst"))
        {
            ++instruments;
            auto const file = folders.root.getChildFile("Library").getChildFile(name);
            EXPECT_EQ(file.getSize(), package.getEntry(i)->uncompressedSize) << name;
        }
    EXPECT_GT(instruments, 10);
    EXPECT_TRUE(folders.factory.getChildFile("version.txt").existsAsFile());
    EXPECT_TRUE(folders.factory.getChildFile("About.txt").existsAsFile());
    EXPECT_FALSE(folders.staging.exists());
    EXPECT_FALSE(folders.unpacking.exists());
    EXPECT_FALSE(SamplerFolders::holdsTemporary(folders.root, "*"));

    auto const stored = kormi::readJSON(preset);
    auto const right1 = stored["mixer"]["melody"]["sources"][1];
    EXPECT_EQ(right1["name"].toString(), "Right 1");
    EXPECT_EQ(right1["vinstrument"]["name"].toString(), "ombrix") << "bank memory 01 plays the sampler";
}
} // namespace library_install
} // namespace

/*  First starts killed at each step of the sampler library's import, each start from what
    the one before left: when the staging folder is made, at the first file the sampler
    unpacks (its instruments come first), while it unpacks samples, when the library moves
    into place, when its version file is written. The state each kill left is printed (a
    kill lands a moment after the step it waits for). The start after the last installs
    the whole library.
*/
TEST(FirstStart, AStartKilledAtEachStepOfTheSamplerLibraryImportIsFollowedByAWholeLibrary)
{
    using namespace first_start;
    using namespace library_install;
    testing_support::PrivateDisplay privateDisplay;
    testing_support::prepareBareXServer();
    testing_support::TempHome home;
    auto const reports = home.folder().getChildFile("sanitizer-reports");
    reports.createDirectory();
    ASSERT_TRUE(home.folder().getChildFile(".asoundrc").replaceWithText("pcm.!default { type null }\n"));
    SamplerFolders const folders(home.folder());

    // What a start found, left by the kill before: a step waits for files made after it.
    juce::StringArray left;
    std::int64_t lastChange = 0;
    struct Step
    {
        char const* name;
        std::function<bool()> reached;
    };
    Step const steps[] = {
        { "the staging folder is made", [&] { return folders.staging.isDirectory(); } },
        { "the sampler unpacks its first file",
          [&] { return SamplerFolders::holdsChangedSince(folders.unpacking, "*", lastChange); } },
        { "the sampler unpacks samples",
          [&] { return SamplerFolders::holdsChangedSince(folders.unpacking, "*.ospl", lastChange); } },
        { "the library moves into place", [&] { return folders.factory.isDirectory(); } },
        { "the version file is written",
          [&] {
              return SamplerFolders::holdsNewTemporary(folders.factory, "version*.txt", left)
                     || folders.factory.getChildFile("version.txt").exists();
          } },
    };
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.name);
        left = SamplerFolders::temporaries(folders.root, "*");
        lastChange = SamplerFolders::latestChange(folders.root);
        Launch launch(launchEnvironment(reports));
        auto const reached = watchUntil(launch.m_pid, step.reached, 180.0);
        kill(-launch.m_pid, SIGKILL);
        ASSERT_TRUE(launch.wait(30.0));
        EXPECT_TRUE(reached) << launch.out() << launch.err();
        std::printf("killed when %s: %s\n", step.name, folders.state().toRawUTF8());
    }
    expectTheWholeLibraryAndTheFirstBankOnTheSampler(home.folder(), reports);
    expectNoSanitizerReports(reports);
}

/*  A first start whose sampler folder is a small filesystem that fills during the import:
    nothing of the library is in place, no version file is written, and the first bank
    waits; the next start, with room, installs the whole library and the first bank
    plays the sampler.
*/
TEST(FirstStart, AStartOnAFullDiskLeavesNoLibraryAndTheNextWithRoomInstallsItWhole)
{
    using namespace first_start;
    using namespace library_install;
    testing_support::PrivateDisplay privateDisplay;
    testing_support::prepareBareXServer();
    testing_support::TempHome home;
    auto const reports = home.folder().getChildFile("sanitizer-reports");
    reports.createDirectory();
    ASSERT_TRUE(home.folder().getChildFile(".asoundrc").replaceWithText("pcm.!default { type null }\n"));
    SamplerFolders const folders(home.folder());
    ASSERT_TRUE(folders.root.createDirectory().wasOk());
    // The library unpacks to about 48 MB.
    if (mount("tmpfs", folders.root.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=12m") != 0)
        GTEST_SKIP() << "cannot mount a small filesystem here (needs root): " << std::strerror(errno);
    struct Unmount
    {
        juce::File folder;
        bool mounted = true;
        void now()
        {
            if (mounted)
            {
                EXPECT_EQ(umount(folder.getFullPathName().toRawUTF8()), 0) << std::strerror(errno);
            }
            mounted = false;
        }
        ~Unmount() { now(); }
    } unmount { folders.root };

    {
        Launch launch(launchEnvironment(reports));
        EXPECT_TRUE(launch.waitForOutput("Arranger has been created successfully", 180.0))
            << launch.out() << launch.err();
        EXPECT_TRUE(launch.waitForOutput("the first bank waits until the sampler's library is installed", 60.0))
            << launch.out();
        EXPECT_NE(launch.out().find("was not imported"), std::string::npos) << launch.out();
        kill(launch.m_pid, SIGTERM);
        ASSERT_TRUE(launch.wait(30.0));
        EXPECT_EQ(launch.m_exitCode, 0);
        expectCleanOutput(launch);
    }
    std::printf("after the full disk: %s\n", folders.state().toRawUTF8());
    EXPECT_FALSE(folders.factory.exists());
    EXPECT_FALSE(folders.staging.exists());
    EXPECT_FALSE(folders.unpacking.exists());
    EXPECT_FALSE(findBelow(home.folder(), "First Bank.json").exists());

    // The same folder on the disk with room, with what the sampler kept in it.
    auto const kept = home.folder().getChildFile("ombrix-kept");
    ASSERT_TRUE(folders.root.copyDirectoryTo(kept));
    unmount.now();
    ASSERT_TRUE(folders.root.deleteRecursively());
    ASSERT_TRUE(kept.moveFileTo(folders.root));
    expectTheWholeLibraryAndTheFirstBankOnTheSampler(home.folder(), reports);
    expectNoSanitizerReports(reports);
}
