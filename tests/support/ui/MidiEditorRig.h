#pragma once

#include "support/MouseEvents.h"
#include "support/arranger/StyleBuilder.h"
#include "support/ui/OpenMidiEditor.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include <memory>
#include <vector>

namespace testing_support
{
/*  A MIDI editor opened directly on one track of a built style: sections "Main A" and
    "Main B" of four bars each (4/4 at 768 ticks a quarter unless given), the track
    "Bass" selected, the editor 1200 x 700, its style history on the style. Grid points
    are computed from ticks and rows the way the grid maps them.
*/
class MidiEditorRig
{
public:
    using Editor = vantelo::ui::MidiEditorComponent;
    using Grid = Editor::Central::Grid;

    explicit MidiEditorRig(int numerator = 4, int denominator = 4, bool eventsBase = false)
        : builder(768, numerator, denominator)
    {
        if (eventsBase)
            builder.section("EvBase", 99999, 1);
        builder.section("Main A", 100, 4);
        builder.section("Main B", 101, 4);
        track = &builder.track("Bass");
    }

    /** Builds the style and opens the editor on it; notes added before go in with it. */
    void open()
    {
        style = builder.build();
        editor = openMidiEditor(context, style, track, undo);
        editor->central().m_audition = [this](vantelo::Track* target, juce::MidiMessage const& m) {
            auditioned.push_back(m);
            auditionTracks.push_back(target);
        };
    }

    ~MidiEditorRig()
    {
        editor.reset();
        undo.resetObject(nullptr);
    }

    Grid& grid() { return editor->central().grid(); }
    Editor::Selection& selection() { return *context.selectionOf(track); }

    /** The grid point of a tick on a row (the middle of the row, half a tick in). */
    juce::Point<float> at(double tick, int row)
    {
        auto const x = (float) (editor->getZoom().m_x * 64.0 * (tick + 0.5) / style->m_ppq);
        auto const y = grid().rowsTop() + grid().getRowHeight() * ((float) editor->row(row).position + 0.5f);
        return { x, y };
    }

    void press(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        auto const mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        m_down = p;
        grid().mouseDown(mouseAt(grid(), p, mods, p));
    }
    void drag(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        auto const mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        grid().mouseDrag(mouseAt(grid(), p, mods, m_down, true));
    }
    void release(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        grid().mouseUp(mouseAt(grid(), p, extra, m_down, true));
    }
    /** Press and release without moving. */
    void click(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        press(p, extra);
        release(p, extra);
    }
    /** Press, drag and release with the same modifiers. */
    void gesture(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys extra = {})
    {
        press(from, extra);
        drag(to, extra);
        release(to, extra);
    }

    /** Note-ons (velocity above 0) of key on the track, as (on tick, off tick; -1 unpaired). */
    std::vector<std::pair<double, double>> notes(int key) const
    {
        std::vector<std::pair<double, double>> found;
        for (auto* e : track->m_events)
            if (e->m_message.isNoteOn(false) && e->m_message.getNoteNumber() == key)
                found.emplace_back(e->tick(), e->m_pMatched != nullptr ? e->m_pMatched->tick() : -1.0);
        return found;
    }

    kormi::midi::EventHolder* noteAt(int key, double tick) const
    {
        for (auto* e : track->m_events)
            if (e->m_message.isNoteOn(false) && e->m_message.getNoteNumber() == key && e->tick() == tick)
                return e;
        return nullptr;
    }

    StyleBuilder builder;
    vantelo::Track* track = nullptr;
    std::shared_ptr<vantelo::Style> style;
    Editor::TracksContext context;
    vantelo::ui::UndoStyle undo;
    std::unique_ptr<Editor> editor;
    std::vector<juce::MidiMessage> auditioned;
    std::vector<vantelo::Track*> auditionTracks;

private:
    juce::Point<float> m_down;
};
} // namespace testing_support
