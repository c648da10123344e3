#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantelo::ui
{
/*  A browser of its own inside a settings page (the preset picker of the "Arranger"
    page): a second instance of a single-instance browser class T. The instance that
    was registered before is put aside while the picker's browser is built and registered
    again when the picker goes, so the main window's browser stays the one others reach.
    The browser fills the picker. Message thread only.
*/
template <class T>
class FileTreeSelect : public juce::Component
{
public:
    FileTreeSelect() : m_pSaved(T::m_pInstance.exchange(nullptr))
    {
        m_pBrowser = std::make_unique<T>();
        m_pBrowser->initialise();
        addAndMakeVisible(*m_pBrowser);
    }

    ~FileTreeSelect() override
    {
        m_pBrowser.reset();
        T::m_pInstance.store(m_pSaved);
    }

    void resized() override { m_pBrowser->setBounds(getLocalBounds()); }

    T& browser() { return *m_pBrowser; }

private:
    T* m_pSaved;
    std::unique_ptr<T> m_pBrowser;

    JUCE_DECLARE_NON_COPYABLE(FileTreeSelect)
};
} // namespace vantelo::ui
