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
    XDG_RUNTIME_DIR points at a private folder inside it too: without one, the sound
    server's client (ALSA's default device probes it) keeps its runtime folder in the
    temporary directory, linked from the home, and nothing would remove it.
*/
class TempHome
{
public:
    TempHome();
    ~TempHome();

    juce::File const& folder() const { return m_folder; }

private:
    juce::File m_folder;
    juce::String m_oldHome, m_oldXdg, m_oldRuntime;
    bool m_hadXdg = false, m_hadRuntime = false;
};

/*  Points TMPDIR (JUCE's temporary directory, and every library's) at a fresh folder
    for the length of a scope, then puts it back and removes the folder with whatever
    was made in it. For a child process that ends without running destructors (a
    death test's child ends with _exit): it inherits the folder, and what its fixtures
    make there goes with it.
*/
class TempDirectory
{
public:
    TempDirectory();
    ~TempDirectory();

    juce::File const& folder() const { return m_folder; }

private:
    juce::File m_folder;
    juce::String m_old;
    bool m_had = false;
};
} // namespace testing_support
