#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/*  Where the system keeps its files on this platform.

    Our own layer in place of the macOS folder services the application code expects.
    Nothing here creates a folder; callers decide that. Every function reads the
    environment afresh ($HOME, $XDG_CONFIG_HOME), so tests can point them at a
    temporary home. Callable on any thread.
*/
namespace kormi::platform
{
/** The per-user folder of an application's own settings and state:
    "$XDG_CONFIG_HOME/<name>", or "~/.config/<name>" when that variable is unset,
    empty or not an absolute path. On macOS "~/Library/Application Support/<name>". */
juce::File applicationSupportFolder(juce::String const& name);

/** The user's documents folder (XDG "Documents" folder on Linux). */
juce::File documentsFolder();

/** The folder of the running executable. */
juce::File executableFolder();

/** The value of an environment variable as an absolute folder, or an empty file when
    the variable is unset, empty or not an absolute path. */
juce::File folderFromEnvironment(char const* variable);

/** Default search folders of plug-ins, in search order. The paths keep a leading "~"
    so they show as the user expects; juce::File expands it. */
std::vector<juce::String> defaultVST3Folders();
std::vector<juce::String> defaultVSTFolders();
/** Empty where the platform has no Audio Units. */
std::vector<juce::String> defaultAudioUnitFolders();
} // namespace kormi::platform
