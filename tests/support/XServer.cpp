#include "support/XServer.h"

#include <dlfcn.h>
#include <initializer_list>

namespace testing_support
{
void prepareBareXServer()
{
    static void* display = nullptr; // kept open on purpose, see the header
    if (display != nullptr)
        return;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        return;
    using Open = void* (*) (char const*);
    using Intern = unsigned long (*)(void*, char const*, int);
    auto open = reinterpret_cast<Open>(dlsym(lib, "XOpenDisplay"));
    auto intern = reinterpret_cast<Intern>(dlsym(lib, "XInternAtom"));
    if (open == nullptr || intern == nullptr || (display = open(nullptr)) == nullptr)
        return;
    for (auto const* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern(display, name, 0);
}
} // namespace testing_support
