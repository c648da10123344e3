/*
 * Finds windows by walking the X tree, and watches the screen by reading root-window pixels. The
 * waits share one pattern: look, compare, sleep 50 ms, and give up at a steady-clock deadline that
 * changes to the wall clock don't move. The painting waits keep the previous read in last and
 * succeed only when two reads in a row agree, so they need at least two rounds.
 */
#include "SmokeWindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace smoke_windows
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

pid_t windowPid(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    // Xlib hands back format 32 items as unsigned long, 8 bytes each on 64-bit Linux, hence the
    // cast below. Type, format and count are checked first because a property of another type also
    // returns Success.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data)
            == Success
        && data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
        pid = (pid_t) * reinterpret_cast<unsigned long const*>(data);
    // The buffer can be set even when the checks above fail, so it is freed on its own condition.
    if (data != nullptr)
        XFree(data);
    return pid;
}

Window findWindow(Display* display, Window window, std::string const& name, bool shownOnly, pid_t pid)
{
    XTextProperty title {};
    XWindowAttributes attributes {};
    bool const shown =
        !shownOnly || (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable);
    // The title is asked for last, so its buffer exists only inside this block and is freed there
    // before either outcome.
    if (shown && (pid == 0 || windowPid(display, window) == pid) && XGetWMName(display, window, &title) != 0
        && title.value != nullptr)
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
        // Depth first: a match deep under one child wins over the siblings after it, and the loop
        // ends there so that the child list is still freed.
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow(display, children[i], name, shownOnly, pid);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

Window waitForWindow(Display* display, std::string const& name, double timeoutSeconds, bool shownOnly, pid_t pid)
{
    auto const start = std::chrono::steady_clock::now();
    auto const deadline = start + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        if (auto const window = findWindow(display, DefaultRootWindow(display), name, shownOnly, pid))
            return window;
        // Checked after the search, so even a timeout of 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool focus(Window window)
{
    return std::system(("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<unsigned long> pixels(Display* display, Region const& region)
{
    std::vector<unsigned long> out;
    auto* image = XGetImage(display, DefaultRootWindow(display), region.x, region.y, (unsigned) region.width,
                            (unsigned) region.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    out.reserve((size_t) region.width * (size_t) region.height);
    // Row by row, so pixel (x, y) lands at y * width + x; reads of the same region compare
    // position by position.
    for (int y = 0; y < region.height; ++y)
        for (int x = 0; x < region.width; ++x)
            out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
}

bool waitForPainted(Display* display, Region const& region, double timeoutSeconds)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::vector<unsigned long> last;
    while (std::chrono::steady_clock::now() < deadline)
    {
        auto now = pixels(display, region);
        // Looks for two neighbours that differ: {5, 5, 7} has ink, {5, 5, 5} has none, and neither
        // has an empty read.
        bool const inked = std::adjacent_find(now.begin(), now.end(), std::not_equal_to<>()) != now.end();
        if (inked && now == last)
            return true;
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool waitForRepaint(Display* display, Region const& region, std::vector<unsigned long> const& before,
                    double timeoutSeconds)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::vector<unsigned long> last;
    while (std::chrono::steady_clock::now() < deadline)
    {
        auto now = pixels(display, region);
        // Without the empty check, a failed first read would equal the still empty last and pass
        // as a repaint.
        if (!now.empty() && now != before && now == last)
            return true;
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace smoke_windows
