/*
 * Gives a test its own folder and points environment variables at it for the life of an object.
 * Both constructors make the folder first, note the old values, then set the new ones; the
 * destructors put the variables back before deleting the folder.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <sys/stat.h>
#include <stdexcept>
#include <string>

namespace testing_support
{
juce::File makeTempFolder(juce::String const& prefix)
{
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile(prefix + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp overwrites the six X characters in the buffer itself, so pattern holds the real path
    // only after this call.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(juce::String(pattern));
}

TempHome::TempHome()
{
    m_folder = makeTempFolder("vantelo-home");
    // Throwing here leaves the environment untouched, which matters because the destructor does
    // not run for a constructor that throws.
    if (m_folder == juce::File())
        throw std::runtime_error("Failed to create a temporary home folder");
    m_oldHome = juce::String(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "");
    // The flag keeps a variable that was unset apart from one set to an empty string; restore()
    // removes the first and sets the second.
    m_hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    if (m_hadXdg)
        m_oldXdg = std::getenv("XDG_CONFIG_HOME");
    m_hadRuntime = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    if (m_hadRuntime)
        m_oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    setenv("HOME", m_folder.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", m_folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    // The base-directory rules ask for a runtime folder that its owner alone may enter.
    auto const runtime = m_folder.getChildFile(".runtime");
    // The variable moves only when the folder was made; otherwise the earlier value stays.
    if (::mkdir(runtime.getFullPathName().toRawUTF8(), 0700) == 0)
        setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
}

namespace
{
void restore(char const* name, bool had, juce::String const& value)
{
    if (had)
        setenv(name, value.toRawUTF8(), 1);
    else
        unsetenv(name);
}
} // namespace

TempHome::~TempHome()
{
    setenv("HOME", m_oldHome.toRawUTF8(), 1);
    restore("XDG_CONFIG_HOME", m_hadXdg, m_oldXdg);
    restore("XDG_RUNTIME_DIR", m_hadRuntime, m_oldRuntime);
    m_folder.deleteRecursively();
}

TempDirectory::TempDirectory()
{
    m_folder = makeTempFolder("vantelo-tmp");
    if (m_folder == juce::File())
        throw std::runtime_error("Failed to create a temporary folder");
    m_had = std::getenv("TMPDIR") != nullptr;
    if (m_had)
        m_old = std::getenv("TMPDIR");
    setenv("TMPDIR", m_folder.getFullPathName().toRawUTF8(), 1);
}

TempDirectory::~TempDirectory()
{
    restore("TMPDIR", m_had, m_old);
    m_folder.deleteRecursively();
}
} // namespace testing_support
