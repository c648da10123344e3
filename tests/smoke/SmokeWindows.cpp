#include "SmokeWindows.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace smoke_windows
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

Window findWindow(Display* display, Window window, std::string const& name, bool shownOnly)
{
    XTextProperty title {};
    XWindowAttributes attributes {};
    bool const shown =
        !shownOnly || (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable);
    if (shown && XGetWMName(display, window, &title) != 0 && title.value != nullptr)
    {
        bool const match = name == std::string(reinterpret_cast<char const*>(title.value), title.nitems);
        XFree(title.value);
        if (match)
            return window;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow(display, children[i], name, shownOnly);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

Window waitForWindow(Display* display, std::string const& name, double timeoutSeconds, bool shownOnly)
{
    auto const start = std::chrono::steady_clock::now();
    auto const deadline = start + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        if (auto const window = findWindow(display, DefaultRootWindow(display), name, shownOnly))
            return window;
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
} // namespace smoke_windows
