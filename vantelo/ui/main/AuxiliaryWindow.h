#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/TabsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo::ui
{
/*  The second top-level window: the log console, the performance view, the properties
    tree and the MIDI events watcher in tabs "LOG", "PERFORMANCE", "PROPERTIES" and
    "M.EVENTS". It borrows the views (their owners delete them) and remembers its size and
    tab for the rest of the run. At most one exists. It floats above the application's
    windows and hides while the application is inactive. Message thread only.
*/
class AuxiliaryWindow : public juce::DocumentWindow, public Highlander<AuxiliaryWindow>
{
public:
    /*  The views of the four tabs, in order, found when the window is built: the live log
        console and properties tree and the main component's performance view and events
        watcher; a null one leaves its tab empty. */
    struct Views
    {
        juce::Component* log = nullptr;
        juce::Component* performance = nullptr;
        juce::Component* properties = nullptr;
        juce::Component* eventsWatcher = nullptr;
    };

    static inline int m_width = 640;
    static inline int m_height = 480;
    static inline int m_selected = 0;

    AuxiliaryWindow();
    ~AuxiliaryWindow() override;

    /** Creates the window or fronts it, then selects the tab showing view (if it shows it). */
    static void show(juce::Component* view);

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

    kormi::ui::TabsComponent m_tabs;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AuxiliaryWindow)
};
} // namespace vantelo::ui
