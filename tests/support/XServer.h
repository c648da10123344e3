#pragma once

namespace testing_support
{
/*  Under a bare X server (xvfb-run, no window manager) the window-manager atoms
    ("WM_PROTOCOLS", "WM_STATE", ...) do not exist, and JUCE 7.0.5 then uses atom 0 on
    every desktop window, which makes Xlib end the process. This interns them and keeps
    its connection open for the life of the process (the server forgets its atoms when
    its last client leaves). JUCE looks them up once per process, so only processes
    started afterwards (a child, a worker) benefit. Does nothing without a display.
*/
void prepareBareXServer();
} // namespace testing_support
