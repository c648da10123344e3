#pragma once

#include "vantelo/ui/browsers/ISongEditor.h"

#include <string>
#include <vector>

namespace testing_support
{
/*  The song editor page as the song browser sees it: an open file, and every call
    recorded as a line ("setFile <name>", "select", "newSong <folder name>",
    "promptForSave"). With m_unsaved the save question is asked and m_saveAnswer
    decides: 1 save, 0 do not save (both run the continuation), -1 cancel.
*/
class RecordingSongEditor : public vantelo::ui::ISongEditor
{
public:
    juce::File openFile() const override { return m_file; }
    void promptForSave(std::function<void()> then) override
    {
        if (m_unsaved)
        {
            add("promptForSave");
            if (m_saveAnswer < 0)
                return;
        }
        then();
    }
    void setFile(juce::File const& file) override
    {
        m_file = file;
        add("setFile " + file.getFileName());
    }
    void select() override { add("select"); }
    void newSong(juce::File const& folder) override { add("newSong " + folder.getFileName()); }

    std::vector<std::string> take()
    {
        auto calls = std::move(m_calls);
        m_calls.clear();
        return calls;
    }

    juce::File m_file;
    bool m_unsaved = false;
    int m_saveAnswer = 1;
    std::vector<std::string> m_calls;

private:
    void add(juce::String const& line) { m_calls.push_back(line.toStdString()); }
};
} // namespace testing_support
