#pragma once

#include "kormi/ui/ModalWindow.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/pages/PageMidiInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vantelo::ui
{
/*  The track's whole MIDI input list, one row per device: the main device, each open
    input, then each stored input whose device is not open (in red). The rows are a
    working copy; OK replaces the track's list at once, the first notes input first, and
    refuses an empty selection ("Invalid Selection"). Message thread.
*/
class TrackComponent::PageMidiInput::DevicesAdvanced : public kormi::ui::ModalWindow, public juce::TableListBoxModel
{
public:
    static constexpr char const* INVALID_TITLE = "Invalid Selection";
    static constexpr char const* INVALID_TEXT =
        "You must select at least one device that will receive notes and/or cc messages";

    struct Device
    {
        juce::String name;
        juce::String id;
        uint32_t flags = 0;
        int32_t channel = 0;
        bool available = true;
    };

    explicit DevicesAdvanced(Track* track);
    ~DevicesAdvanced() override;

    bool onOK() override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;

    /** The list OK would install, from the rows (empty: the selection is refused). */
    Track::MidiInputList::List buildInputs() const;

    Track* m_pTrack;
    std::vector<Device> m_rows;
    juce::TableListBox m_table;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DevicesAdvanced)
};
} // namespace vantelo::ui
