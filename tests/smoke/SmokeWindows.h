#pragma once

// The application's windows as the launches find them on the X server: by title, as a
// window manager or xdotool would.

#include <X11/Xlib.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace smoke_windows
{
/** Windows come and go while they are searched: an error about a window that has just
    gone is no failure (Xlib's default handler would end the test). For XSetErrorHandler. */
int ignoreXError(Display*, XErrorEvent*);

/*  The X window titled name under window, or 0; with shownOnly, only one that is viewable
    (a hidden window's children are still searched: a box that has been answered may stay
    in the tree, unmapped, until it is deleted); with a pid, only one of that process (its
    _NET_WM_PID: the start-up's progress worker shows a window of the same title). */
Window findWindow(Display* display, Window window, std::string const& name, bool shownOnly = false, pid_t pid = 0);

/** findWindow from the root, asked every 50 ms until it finds one; 0 after timeoutSeconds. */
Window waitForWindow(Display* display, std::string const& name, double timeoutSeconds, bool shownOnly = false,
                     pid_t pid = 0);

/** The process that made the window, as its _NET_WM_PID says; 0 when it says nothing. */
pid_t windowPid(Display* display, Window window);

/*  Gives the window the display's input focus once, as a window manager does when the
    user picks it, and waits until the display reports the focus there (xdotool's
    windowfocus --sync). The window must be viewable: the display refuses the focus to
    any other. False when it was refused or did not come. */
bool focus(Window window);

/** A rectangle of the screen, in pixels of the root window. */
struct Region
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** The pixels of a region of the screen as the X server holds them (empty when it cannot be read). */
std::vector<unsigned long> pixels(Display* display, Region const& region);

/*  Waits until the region shows something other than before and has been painted whole:
    the same pixels on two reads 50 ms apart. What a person sees change there (a list
    filled, a button lit); false after timeoutSeconds. */
bool waitForRepaint(Display* display, Region const& region, std::vector<unsigned long> const& before,
                    double timeoutSeconds);

/*  Waits until the region has been painted: more than one colour in it (a window just
    mapped shows the screen's plain background until its first paint), the same on two
    reads 50 ms apart; false after timeoutSeconds. */
bool waitForPainted(Display* display, Region const& region, double timeoutSeconds);
} // namespace smoke_windows
