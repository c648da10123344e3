#pragma once

#include <juce_core/juce_core.h>

namespace kormi::platform
{
/*  Shows a file or folder in the desktop's file manager: a folder is opened, a file's
    folder is opened. Our layer in place of the macOS Finder's reveal.

    Starts "xdg-open" (found on PATH) with the folder's path as one argument, never
    through a shell, so no character of the path is interpreted; the call does not
    wait, and the finished process is reaped in the background. False when the folder
    does not exist or the program cannot be started. Message thread or any thread.
*/
bool revealInFileManager(juce::File const& file);
} // namespace kormi::platform
