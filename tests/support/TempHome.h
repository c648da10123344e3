#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
/*  Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the length of a
    scope and removes it afterwards. JUCE expands "~" from $HOME on every use, so
    settings, documents and application-support folders all land inside it.
*/
class TempHome
{
public:
    TempHome();
    ~TempHome();

    juce::File const& folder() const { return m_folder; }

private:
    juce::File m_folder;
    juce::String m_oldHome, m_oldXdg;
    bool m_hadXdg = false;
};
} // namespace testing_support
