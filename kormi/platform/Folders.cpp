/*
 * Builds paths from fixed strings, JUCE's special locations and, off macOS, the XDG_CONFIG_HOME
 * variable. An empty juce::File is how folderFromEnvironment says "no usable value", and
 * applicationSupportFolder takes it as the cue to fall back. Whether a returned folder exists is
 * left for the caller to test.
 */
#include "kormi/platform/Folders.h"
#include "kormi/Strings.h"

#include <cstring>

#include <cstdlib>

namespace kormi::platform
{
juce::File folderFromEnvironment(char const* variable)
{
    char const* value = std::getenv(variable);
    if (value == nullptr)
        return {};
    // Trimmed before the tests, so a value of blanks counts as empty and " /cfg " gives /cfg. A
    // relative value such as "cfg" is turned down, as juce::File takes absolute paths only.
    juce::String const text = textFromBytes(value, std::strlen(value)).trim();
    if (text.isEmpty() || !juce::File::isAbsolutePath(text))
        return {};
    return juce::File(text);
}

juce::File applicationSupportFolder(juce::String const& name)
{
#if JUCE_MAC
    return juce::File("~/Library/Application Support").getChildFile(name);
#else
    // With XDG_CONFIG_HOME set to /cfg, the name "App" gives /cfg/App; with it unset,
    // ~/.config/App.
    auto base = folderFromEnvironment("XDG_CONFIG_HOME");
    if (base == juce::File())
        base = juce::File("~/.config");
    return base.getChildFile(name);
#endif
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

juce::File executableFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

std::vector<juce::String> defaultVST3Folders()
{
#if JUCE_MAC
    return { "/Library/Audio/Plug-Ins/VST3", "~/Library/Audio/Plug-Ins/VST3" };
#else
    return { "~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3" };
#endif
}

std::vector<juce::String> defaultVSTFolders()
{
#if JUCE_MAC
    return { "/Library/Audio/Plug-Ins/VST", "~/Library/Audio/Plug-Ins/VST" };
#else
    return { "~/.vst", "/usr/lib/vst", "/usr/local/lib/vst" };
#endif
}

std::vector<juce::String> defaultAudioUnitFolders()
{
#if JUCE_MAC
    return { "/Library/Audio/Plug-Ins/Components", "~/Library/Audio/Plug-Ins/Components" };
#else
    return {};
#endif
}
} // namespace kormi::platform
