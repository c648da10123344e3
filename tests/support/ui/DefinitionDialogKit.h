#pragma once

#include "kormi/ui/MsgBox.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/definitions/DefinitionRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace testing_support
{
/*  A fresh home with its settings for a definition dialog: the folder chooser of the
    dialogs m_services holds answers m_chosen (and records its title and instructions), the overwrite question answers
    m_overwrite (and records its text). Everything is put back at the end. Without
    ownHome the home and settings are the caller's (an arranger's rig brings its own).
*/
struct DefinitionDialogHome
{
    explicit DefinitionDialogHome(bool ownHome = true)
    {
        if (ownHome)
        {
            m_home = std::make_unique<TempHome>();
            m_manager = vantelo::Settings::Manager::create();
        }
        m_services.onFolder = [this](RecordingServices::Folder const& asked) {
            m_chooserCalls.push_back(asked.title + " | " + asked.instructions);
            m_chooserStart = asked.start;
            return m_chosen;
        };
        vantelo::setOverwriteQuestion([this](juce::String const&, juce::String const& text) {
            m_questions.add(text);
            return m_overwrite;
        });
    }
    ~DefinitionDialogHome()
    {
        kormi::ui::MsgBox::closeAll();
        vantelo::setOverwriteQuestion(nullptr);
        if (m_manager != nullptr)
        {
            m_manager.reset();
            vantelo::Settings::resetToDefaults();
        }
    }

    /** The working folder of a kind, created. */
    static juce::File folderOf(vantelo::Resource::Type type)
    {
        auto folder = vantelo::Resource::workingDirectory(type);
        folder.createDirectory();
        return folder;
    }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager;
    /** The folder chooser of the dialogs it holds (or shows for real). */
    RecordingServices m_services;
    juce::File m_chosen;
    juce::File m_chooserStart;
    std::vector<juce::String> m_chooserCalls;
    bool m_overwrite = false;
    juce::StringArray m_questions;
};

/** The message box now open, or null. */
inline kormi::ui::MsgBox* openMessageBox()
{
    return dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
}

/*  Waits for a message box, closes it with result, lets its callback run (the modal
    manager calls it from the message loop) and returns "<title> | <text>"; empty when
    none came.
*/
inline juce::String takeMessageBox(int result = 0)
{
    if (!pumpUntil([] { return openMessageBox() != nullptr; }, 2000))
        return {};
    auto* box = openMessageBox();
    auto const seen = box->m_child->m_title.getText() + " | " + box->m_child->m_text.getText();
    box->exitModalState(result);
    pumpUntil([] { return openMessageBox() == nullptr; }, 1000);
    pumpMessages(20);
    return seen;
}
} // namespace testing_support
