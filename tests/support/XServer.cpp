#include "support/XServer.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

namespace testing_support
{
namespace
{
namespace x_server
{
using Open = void* (*) (char const*);
using Intern = unsigned long (*)(void*, char const*, int);
using Close = int (*)(void*);

void* xlib()
{
    static void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    return lib;
}

/** Opens a connection to the display (null: DISPLAY) and interns the window-manager atoms on it. */
void* openAndIntern(char const* name)
{
    auto* lib = xlib();
    if (lib == nullptr)
        return nullptr;
    auto open = reinterpret_cast<Open>(dlsym(lib, "XOpenDisplay"));
    auto intern = reinterpret_cast<Intern>(dlsym(lib, "XInternAtom"));
    void* display = nullptr;
    if (open == nullptr || intern == nullptr || (display = open(name)) == nullptr)
        return nullptr;
    for (auto const* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern(display, atom, 0);
    return display;
}
} // namespace x_server
} // namespace

PrivateDisplay::PrivateDisplay(Paints paints)
{
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return; // the child: DISPLAY already names the parent's server
    int ready[2];
    if (pipe(ready) != 0)
        return;
    m_server = fork();
    if (m_server == 0)
    {
        dup2(ready[1], 3);
        if (paints == Paints::synchronous)
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  "-extension", "MIT-SHM", static_cast<char*>(nullptr));
        else
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd wait { ready[0], POLLIN, 0 };
    char c = 0;
    while (m_server > 0 && poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (m_server > 0 && !number.empty())
        m_connection = x_server::openAndIntern((":" + number).c_str());
    if (m_connection == nullptr)
    {
        if (m_server > 0)
        {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
        m_server = -1;
        return;
    }
    if (char const* previous = std::getenv("DISPLAY"))
    {
        m_previous = previous;
        m_hadPrevious = true;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (m_server <= 0)
        return;
    if (m_hadPrevious)
        setenv("DISPLAY", m_previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (auto close = reinterpret_cast<x_server::Close>(dlsym(x_server::xlib(), "XCloseDisplay")))
        close(m_connection);
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
}

void prepareBareXServer()
{
    static void* display = nullptr; // kept open on purpose, see the header
    if (display == nullptr)
        display = x_server::openAndIntern(nullptr);
    // JUCE silences X errors only in an application; a test program keeps Xlib's default
    // handler, which ends the process. Errors about windows of other programs on a shared
    // server (one gone between two requests that walk the window tree) are harmless here
    // too, so they are ignored as in the application.
    static bool const silenced = [] {
        using ErrorHandler = int (*)(void*, void*);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        auto* lib = x_server::xlib();
        auto set = lib != nullptr ? reinterpret_cast<SetErrorHandler>(dlsym(lib, "XSetErrorHandler")) : nullptr;
        if (set != nullptr)
            set([](void*, void*) { return 0; });
        return set != nullptr;
    }();
    (void) silenced;
}
} // namespace testing_support
