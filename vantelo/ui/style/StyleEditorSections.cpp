/*
 * Connects the section rulers to the page and pastes a section copied from another style. The
 * rulers share the page's m_memory, so a section copied in one connected ruler can be pasted in
 * another. A foreign paste has two halves: first a dialog maps the source's tracks to those of the
 * edited style, then its answer checks that both styles still fit and makes the copy. Rulers and
 * lanes are refreshed last, when the sections are in their final state.
 */
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/ModalWindow.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/style/CloneInfoComponent.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <algorithm>

namespace vantelo::ui
{
// The callbacks keep this and the ruler by address. They are stored in the ruler itself, so the
// page must outlive it or stop its use.
void StyleEditorComponent::connectSectionRuler(MidiEditorComponent::Upper& upper)
{
    upper.addListener(this);
    upper.m_onCursor = [](unsigned tick) {
        if (auto* arranger = Highlander<Arranger>::instance())
            arranger->setCursorPos(tick);
    };
    upper.m_copy = [this](Style::Section* section) { m_memory.copy(section); };
    upper.m_copied = [this] { return m_memory.pastableSection(); };
    upper.m_defineSection = [&upper](int command, unsigned index) { upper.openSectionDialog(command, index); };
    upper.m_pasteForeign = [this](Style::Section const* source, unsigned index, juce::String const& name, bool after) {
        pasteForeignSection(source, index, name, after);
    };
}

void StyleEditorComponent::refreshSectionRulers()
{
    m_pMidiEditor->upper().refresh(true);
    m_pTimeline->m_pRuler->refresh(false);
}

void StyleEditorComponent::pasteForeignSection(Style::Section const* source, unsigned index, juce::String const& name,
                                               bool after)
{
    auto* style = m_pMidiEditor->style();
    if (source == nullptr || style == nullptr)
        return;
    // The source's document keeps its style alive while the user maps the tracks; the
    // section must still be one of it, and the edited style the same, when the answer comes.
    std::shared_ptr<Style> from;
    for (auto const& document : m_documents)
        if (document->m_style.get() == source->m_pStyle)
            from = document->m_style;
    auto* fromStyle = from != nullptr ? from.get() : source->m_pStyle;
    // A section of the edited style is not foreign, and nothing is done for it here.
    if (fromStyle == nullptr || fromStyle == style)
        return;
    // Shared, because the dialog works on the plain pointer while the callbacks keep the map alive
    // until the answer has been handled.
    auto map = std::make_shared<Style::CloneInfo<Track>>();
    map->initializeTracks(fromStyle, style);
    // A track the copy creates (a source track mapped to none) gets its header on the tracks panel.
    juce::Component::SafePointer<StyleEditorComponent> self(this);
    map->m_onNewTrack = [self](Track* track) {
        if (auto* panel = self != nullptr ? dynamic_cast<StyleTracksComponent*>(self->m_pTracks.get()) : nullptr)
            panel->addTrack(new TrackComponent(panel, track, -1), -1);
    };
    // Everything is captured by value, since the answer comes after this method has returned.
    auto done = [self, map, from, fromStyle, source, style, index, name, after](bool ok) {
        auto* undo = UndoStyle::instance();
        if (self == nullptr)
            return;
        auto const& sections = fromStyle->m_sections;
        // The order of the tests matters. The style pointer is dereferenced only once it is known
        // to be the editor's current one, and the source is looked up by address, so a section
        // deleted meanwhile is never read.
        bool const valid = ok && self->m_pMidiEditor->style() == style
                           && std::find(sections.begin(), sections.end(), source) != sections.end()
                           && index < style->m_sections.size() && self->m_pMidiEditor->context().isStopped();
        // A cancelled dialog and a paste that no longer fits end the same way.
        if (!valid)
        {
            // The snapshot the ruler took for the copy does not count.
            if (undo != nullptr)
                undo->withdrawSnapshot();
            return;
        }
        map->finalizeTracks();
        {
            // The guards end in reverse order at the closing brace: time signatures first, then
            // the instructions reset, then the mixer. All are done before the lanes and rulers
            // below are laid out.
            RebuildMixer mixer; // the new tracks get their strips
            Arranger::AutoInstructionsReset reset;
            Style::ReinstateTimeSignatures signatures(*style);
            style->cloneSection((int) index, name, after, source, *map);
            style->m_modified = true;
        }
        if (auto* panel = dynamic_cast<StyleTracksComponent*>(self->m_pTracks.get()))
            if (auto* lanes = panel->midiEventsContainer())
                lanes->relayout();
        self->refreshSectionRulers();
        self->repaintAll();
    };
    auto* window = new kormi::ui::ModalWindowOfComponent(new CloneInfoComponent(map.get(), nullptr),
                                                         CloneInfoComponent::WIDTH, CloneInfoComponent::HEIGHT);
    // A result of 0 counts as cancelled, any other as accepted.
    ViewServices::of(this).showDialog(
        window, [map, done = std::move(done)](int result) { done(result != 0); }, true);
}
} // namespace vantelo::ui
