#pragma once

#include "kormi/ui/ModalWindow.h"
#include "vantelo/ui/selectors/MidiRangeComponent.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <array>
#include <memory>
#include <vector>

namespace vantelo
{
class Track;
} // namespace vantelo

namespace vantelo::ui
{
/*  "Melody Ranges": which keys each melody source of the running preset plays, chosen
    per source as the whole keyboard, the chord zone, the melody zone or a custom range
    dragged in the embedded key-range picker. OK writes the choices into the sources
    (each range in one atomic store, read whole by the note routing); Cancel writes
    nothing. Message thread.
*/
class ArrangerComponent::MelodyRangesWindow : public kormi::ui::ModalWindow, public MidiRangeComponent::Extension
{
public:
    static constexpr int SOURCES = 4;
    enum Choice
    {
        FULL = 1,
        CHORDS,
        MELODY,
        CUSTOM
    };

    MelodyRangesWindow();
    ~MelodyRangesWindow() override;

    bool onOK() override;
    void resized() override;

    void midiRangeComponent_onMouseDrag(int index) override;
    juce::Colour const* midiRangeComponent_getFillColor(int index) override;

    /** The sources shown, one row each (the running preset's first melody tracks present). */
    std::vector<Track*> const& sources() const noexcept { return m_sources; }

    std::unique_ptr<MidiRangeComponent> m_midiRange;
    std::array<juce::Label, SOURCES> m_labels;
    std::array<juce::ComboBox, SOURCES> m_combos;
    std::array<juce::Colour, SOURCES> m_colours;

private:
    void choose(int index);

    std::vector<Track*> m_sources;
};
} // namespace vantelo::ui
