/*
 * Moves the one lyrics viewer between its home tab and a floating window. toggleWindow() creates
 * or deletes that window; its constructor borrows the viewer and hides the tab, and its destructor
 * undoes both, so closing and toggling take the same way back. A null Home is tolerated in both
 * directions.
 */
#include "vantelo/ui/viewers/LyricsViewer.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"

namespace vantelo::ui
{
LyricsViewer::Window::Window()
    : juce::DocumentWindow("Lyrics", kormi::ui::Constants::Color::BACKGROUND_TEXT_EDITOR,
                           juce::DocumentWindow::allButtons, true),
      m_pHost(new kormi::ui::HostComponent())
{
    setUsingNativeTitleBar(true);
    setDraggable(true);
    setResizable(true, true);
    // Moves the viewer out of its home tab.
    m_pHost->attach(LyricsViewer::instance());
    m_pHost->setBounds(0, 0, WIDTH, HEIGHT);
    setContentOwned(m_pHost, true);
    centreWithSize(WIDTH, HEIGHT);
    if (auto* home = Home::instance())
        home->lyricsTabs().setTabVisible(Home::LYRICS_TAB, false);
    kormi::ui::setFloating(*this, true);
    setVisible(true);
}

LyricsViewer::Window::~Window()
{
    if (auto* home = Home::instance())
    {
        home->lyricsTabs().setTabVisible(Home::LYRICS_TAB, true);
        // Back into the arranger page; the host below no longer holds it.
        home->lyricsHost().attach(LyricsViewer::instance());
    }
    else
        m_pHost->attach(nullptr);
    // Deletes the host, which the window owns, so the viewer has to have left it by now.
    clearContentComponent();
}

void LyricsViewer::Window::closeButtonPressed()
{
    // The window lives on the heap; nothing may use it after this.
    delete this;
}

void LyricsViewer::Window::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    kormi::ui::checkApplicationActivityLater();
}

void LyricsViewer::toggleWindow()
{
    if (auto* window = Window::instance())
        delete window;
    else
        new Window();
}
} // namespace vantelo::ui
