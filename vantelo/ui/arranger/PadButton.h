#pragma once

#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"
#include "vantelo/ui/arranger/ArrangerMemories.h"

#include <functional>
#include <memory>

namespace vantelo
{
class Style;
} // namespace vantelo

namespace vantelo::ui
{
/*  One pad of the running preset in the controller panel's "PADS" row: its number while
    the pad is empty, its file's name (in the pads or audio browser's colour) once
    assigned; lit while it plays, blinking while it waits to start or stop in time.

    A left click starts or stops the pad through the page's navigation (selectPad), with
    Command armed for syncro; with "pads double click" on and the arranger stopped a
    double click starts it armed and a single click starts it plain one double-click
    time frame later. A right click offers "Edit" (a MIDI pad: its style in the style editor's pads view) and
    "Clear". A file dropped from the pads browser is loaded into the pad.

    The controller panel finds the buttons by position and keeps them in step with the
    pads (its Arranger::Pads listener). Message thread only.
*/
class PadButton : public ArrangerComponent::Memories::Memory, public ArrangerComponent::Console::Counter::Listener
{
public:
    /** Pad n (0 to 3): caption "n + 1", registered with the console's counter when there is one. */
    explicit PadButton(int n);
    ~PadButton() override;

    void doubleClickCallback() override;
    void clicked(juce::ModifierKeys const& modifiers) override;
    bool isInterestedInDragSource(SourceDetails const& details) override;
    /** Loads the file into the pad (".mid"/".pmid" as a MIDI pad under a progress window, else audio). */
    void assign(Resource::Type type, juce::File const& file) override;
    /** While the arranger plays: lit by the pad's play state (by the beat while it waits for the bar). */
    void consoleCounterTimerCallback() override;

    /** The right-click menu, for tests; its actions read the pad again when they run. */
    juce::PopupMenu menu();

    /** The running preset's pad of this button, or null. */
    ArrangerPad* pad() const;
    int number() const noexcept { return static_cast<int>(m_index); }
};
} // namespace vantelo::ui
