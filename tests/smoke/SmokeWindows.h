#pragma once

// The application's windows as the launches find them on the X server: by title, as a
// window manager or xdotool would.

#include <X11/Xlib.h>

#include <string>

namespace smoke_windows
{
/** Windows come and go while they are searched: an error about a window that has just
    gone is no failure (Xlib's default handler would end the test). For XSetErrorHandler. */
int ignoreXError(Display*, XErrorEvent*);

/*  The X window titled name under window, or 0; with shownOnly, only one that is viewable
    (a hidden window's children are still searched: a box that has been answered may stay
    in the tree, unmapped, until it is deleted). */
Window findWindow(Display* display, Window window, std::string const& name, bool shownOnly = false);

/** findWindow from the root, asked every 50 ms until it finds one; 0 after timeoutSeconds. */
Window waitForWindow(Display* display, std::string const& name, double timeoutSeconds, bool shownOnly = false);
} // namespace smoke_windows
