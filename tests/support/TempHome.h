#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
/*  A new, empty folder in the temporary directory named prefix + "-" and six random
    characters, picked and made in one step (tests run as parallel processes, and a name
    checked first and created after could go to two of them). An empty file when it
    cannot be made. The caller deletes it.
*/
juce::File makeTempFolder(juce::String const& prefix);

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
