#pragma once

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/settings/Manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantelo::ui
{
/*  A picker of one file in a browser of its own (the preset picker of the "Arranger"
    page): an OK/Cancel dialog around a second instance of a single-instance browser
    class T. The instance that was registered before is put aside while the picker's
    browser lives and registered again when the picker goes, so the main window's
    browser stays the one others reach. The picker's browser neither loads what is
    clicked nor follows settings changes: a click chooses a file, a double click chooses
    it and confirms. OK refuses without an existing file chosen. Message thread only.
*/
template <class T>
class FileTreeSelect : public kormi::ui::ModalWindow
{
public:
    class FileTreeComponent : public T
    {
    public:
        explicit FileTreeComponent(FileTreeSelect& picker) : m_pPicker(&picker) {}

        void selectionChanged() override {}
        void fileClicked(juce::File const& file, juce::MouseEvent const&) override
        {
            if (file.existsAsFile())
                m_pPicker->m_chosen = file;
        }
        void fileDoubleClicked(juce::File const& file) override
        {
            if (!file.existsAsFile())
                return;
            m_pPicker->m_chosen = file;
            if (!m_pPicker->m_asComponent)
                m_pPicker->buttonClicked(&m_pPicker->m_ok); // onOK, then ends with 1 when it agrees
        }
        void browserRootChanged(juce::File const&) override {}

        FileTreeSelect* m_pPicker;
    };

    FileTreeSelect() : m_pSaved(T::m_pInstance.exchange(nullptr))
    {
        m_pBrowser = std::make_unique<FileTreeComponent>(*this);
        if (auto* settings = Highlander<Settings::Manager>::instance())
            settings->removeListener(m_pBrowser.get());
        addAndMakeVisible(*m_pBrowser);
        finaliseWindow();
        m_pBrowser->initialise();
    }
    ~FileTreeSelect() override
    {
        m_pBrowser.reset();
        T::m_pInstance.store(m_pSaved);
    }

    bool onOK() override
    {
        if (m_chosen.existsAsFile())
            return true;
        kormi::ui::MsgBox::Options options;
        options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
        kormi::ui::MsgBox::show("Invalid Selection", "Please select a valid file", options, nullptr);
        return false;
    }

    void resized() override
    {
        int const w = getWidth();
        int const h = getHeight();
        if (!m_asComponent)
        {
            m_ok.setBounds(w - (okWidth() + cancelWidth()) - 14, h - 33, okWidth(), 26);
            m_cancel.setBounds(w - cancelWidth() - 7, h - 33, cancelWidth(), 26);
        }
        m_pBrowser->setBounds(7, 7, juce::jmax(0, w - 14), juce::jmax(0, h - 61));
    }

    FileTreeComponent& browser() { return *m_pBrowser; }

    /** The file chosen so far; none at first. */
    juce::File m_chosen;

private:
    T* m_pSaved;
    std::unique_ptr<FileTreeComponent> m_pBrowser;
    JUCE_DECLARE_NON_COPYABLE(FileTreeSelect)
};
} // namespace vantelo::ui
