#include "SmokeWindows.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

std::vector<unsigned long> pixels(Display* display, Region const& region)
{
    std::vector<unsigned long> out;
    auto* image = XGetImage(display, DefaultRootWindow(display), region.x, region.y, (unsigned) region.width,
                            (unsigned) region.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return out;
    out.reserve((size_t) region.width * (size_t) region.height);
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
        if (!now.empty() && now != before && now == last)
            return true;
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace smoke_windows
