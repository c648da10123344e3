#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/HostComponent.h"
#include "kormi/ui/TabsComponent.h"
#include "vantelo/ui/viewers/FileViewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo::ui
{
/*  The single lyrics viewer. It normally lives in the "LYRICS" tab (the fourth) of the
    arranger page's right-hand pane, which registers itself as the viewer's Home; the
    detached Window borrows it and gives it back. The main component owns it.
    Message thread only.
*/
class LyricsViewer : public FileViewer, public Highlander<LyricsViewer>
{
public:
    /*  Where the viewer lives while it is not detached: a tab strip whose tab LYRICS_TAB
        shows a host. The arranger page's right-hand pane is the one Home.
    */
    class Home : public Highlander<Home>
    {
    public:
        static constexpr size_t LYRICS_TAB = 3;
        virtual kormi::ui::TabsComponent& lyricsTabs() = 0;
        virtual kormi::ui::HostComponent& lyricsHost() = 0;
    };

    /*  The detached viewer: a window "Lyrics" of 640 x 480 that takes the viewer out of
        its Home and hides the Home's lyrics tab; closing it (or deleting it) shows the
        tab again and puts the viewer back. At most one exists. It floats above the
        application's windows and hides while the application is inactive.
    */
    class Window : public juce::DocumentWindow, public Highlander<Window>
    {
    public:
        static constexpr int WIDTH = 640;
        static constexpr int HEIGHT = 480;

        Window();
        ~Window() override;

        void closeButtonPressed() override;
        void activeWindowStatusChanged() override;

        kormi::ui::HostComponent* m_pHost; // the content, owned through the window

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Window)
    };

    /** Detaches the viewer into a Window, or deletes the Window when one exists. */
    static void toggleWindow();
};
} // namespace vantelo::ui
