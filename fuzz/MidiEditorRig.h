#pragma once

// The MIDI editor opened on one track of a small style, with the application's own
// objects (the style undo history included), for the editor's harnesses. reset() puts
// the track back as it was made before every input, so what one input inserted never
// reaches the next.
#include "support/ui/OpenMidiEditor.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include <memory>

namespace fuzz
{
class MidiEditorRig
{
public:
    using Editor = vantelo::ui::MidiEditorComponent;
    using Grid = Editor::Central::Grid;

    MidiEditorRig()
    {
        m_style = std::make_shared<vantelo::Style>();
        m_style->m_ppq = 768;
        m_style->m_events.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4).withTimeStamp(0));
        for (auto const* name : { "Main A", "Main B" })
        {
            auto* section = new vantelo::Style::Section(m_style.get(), nullptr);
            section->m_name = name;
            section->m_kind = m_style->m_sections.empty() ? 100 : 101;
            section->m_start = (unsigned) m_style->m_sections.size() * 4 * 3072;
            section->m_end = section->m_start + 4 * 3072;
            m_style->m_sections.push_back(section);
        }
        m_track = new vantelo::Track();
        m_track->setName("Bass");
        m_style->addTrack(m_track, true);
        fillTrack();
        m_style->createInstructions();
        m_style->updateSectionIterators(nullptr);

        m_editor = testing_support::openMidiEditor(m_context, m_style, m_track, m_undo);
    }

    ~MidiEditorRig()
    {
        m_editor.reset();
        m_undo.resetObject(nullptr);
    }

    /** The track as made, no event selected, the history emptied. */
    void reset()
    {
        m_editor->deselectAllEvents();
        m_track->m_events.clear();
        fillTrack();
        // The style's instruction lists point at the events: made again from the new ones.
        m_style->createInstructions();
        m_style->updateSectionIterators(nullptr);
        m_context.trackEventsChanged(m_track);
        m_undo.resetObject(m_style.get());
    }

    Grid& grid() { return m_editor->central().grid(); }
    vantelo::Track& track() { return *m_track; }

    /** Every event of the track lies in its list in time order. */
    bool consistent() const
    {
        double last = 0;
        for (auto const* e : m_track->m_events)
        {
            if (e->tick() < last)
                return false;
            last = e->tick();
        }
        return true;
    }

private:
    void fillTrack()
    {
        m_track->m_events.addEvent(juce::MidiMessage::noteOn(1, 40, (juce::uint8) 90).withTimeStamp(0));
        m_track->m_events.addEvent(juce::MidiMessage::noteOff(1, 40, (juce::uint8) 0).withTimeStamp(100));
        m_track->m_events.updateMatchedPairs();
    }

    std::shared_ptr<vantelo::Style> m_style;
    vantelo::Track* m_track = nullptr;
    Editor::TracksContext m_context;
    vantelo::ui::UndoStyle m_undo;
    std::unique_ptr<Editor> m_editor;
};
} // namespace fuzz
