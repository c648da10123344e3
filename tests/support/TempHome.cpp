#include "support/TempHome.h"

#include <cstdlib>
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
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(juce::String(pattern));
}

TempHome::TempHome()
{
    m_folder = makeTempFolder("vantelo-home");
    if (m_folder == juce::File())
        throw std::runtime_error("Failed to create a temporary home folder");
    m_oldHome = juce::String(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "");
    m_hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    if (m_hadXdg)
        m_oldXdg = std::getenv("XDG_CONFIG_HOME");
    setenv("HOME", m_folder.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", m_folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
}

TempHome::~TempHome()
{
    setenv("HOME", m_oldHome.toRawUTF8(), 1);
    if (m_hadXdg)
        setenv("XDG_CONFIG_HOME", m_oldXdg.toRawUTF8(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    m_folder.deleteRecursively();
}
} // namespace testing_support
