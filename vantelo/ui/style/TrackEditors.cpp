/*
 * Edits two per-track MIDI settings, each in its own way. The velocity menu writes to the track on
 * every slider move, packing mode and amount into one atomic integer. The filter dialog works on a
 * private copy and touches no track until it is accepted: onOK copies the controls into a shared
 * choice, and the callback set up by show() passes that choice to apply(), which takes a snapshot
 * and then changes the tracks.
 */
#include "vantelo/ui/style/TrackEditors.h"

#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/style/UndoStyle.h"

namespace vantelo::ui
{
// ---- VelocityMenuComponent -----------------------------------------------------------

char VelocityMenuComponent::modeOf(int velocity) noexcept
{
    // One integer carries three modes: negative is DYNAMIC, 0 up to BOOST_FROM - 1 is FIXED, and
    // the rest is BOOST. The constants must keep 127 below BOOST_FROM and BOOST_OFFSET - 100 at or
    // above it, or a stored value would read back in the wrong mode.
    if (velocity < 0)
        return DYNAMIC;
    return velocity < BOOST_FROM ? FIXED : BOOST;
}

VelocityMenuComponent::VelocityMenuComponent(Track* track, char mode) : m_pTrack(track), m_mode(mode)
{
    if (m_mode == FIXED)
        m_slider.setRange(0.0, 127.0, 1.0);
    else
    {
        m_slider.setRange(-100.0, 100.0, 1.0);
        m_slider.setTextValueSuffix("%");
    }
    int const velocity = m_pTrack->m_midiVelocity.load(std::memory_order_relaxed);
    // The stored value is shown only if it belongs to this menu's mode; otherwise a neutral start
    // is used. A track storing -1 opened as FIXED shows 100, yet keeps -1 until the slider moves,
    // because the value is set silently and before the listener is added.
    double value = m_mode == FIXED ? 100.0 : 0.0;
    if (modeOf(velocity) == m_mode)
        value = m_mode == FIXED ? velocity : velocity - BOOST_OFFSET;
    m_slider.setValue(value, juce::dontSendNotification);
    m_slider.addListener(this);
    addAndMakeVisible(m_slider);
}

VelocityMenuComponent::~VelocityMenuComponent()
{
    m_slider.removeListener(this);
}

void VelocityMenuComponent::getIdealSize(int& width, int& height)
{
    width = 260;
    height = 40;
}

void VelocityMenuComponent::resized()
{
    m_slider.setBounds(7, 7, std::max(getWidth() - 14, 0), std::max(getHeight() - 14, 0));
}

void VelocityMenuComponent::sliderValueChanged(juce::Slider*)
{
    int const value = (int) m_slider.getValue();
    switch (m_mode)
    {
        case DYNAMIC: m_pTrack->m_midiVelocity.store(-1, std::memory_order_relaxed); break;
        case FIXED: m_pTrack->m_midiVelocity.store(value, std::memory_order_relaxed); break;
        // The offset lifts the signed percentage into the BOOST range; the constructor subtracts
        // it again. Relaxed order suffices as no other data is published with this value.
        case BOOST: m_pTrack->m_midiVelocity.store(value + BOOST_OFFSET, std::memory_order_relaxed); break;
        default: break;
    }
}

// ---- TrackMidiEventsFilterComponent ----------------------------------------------------

Track* TrackMidiEventsFilterComponent::owner(Track* track) noexcept
{
    // A track with a parent has no filter of its own in use here: reading and writing both go to
    // the parent, so tracks under one parent share a single filter.
    return track->m_pParentTrack != nullptr ? track->m_pParentTrack : track;
}

TrackMidiEventsFilterComponent::TrackMidiEventsFilterComponent(Style* style, Track* track)
    : m_pStyle(style), m_pTrack(track)
{
    setName(track->getName() + " Midi Events");
    auto const* own = owner(track)->m_pEventsFilter.get();
    // A copy, so cancelling leaves the track and the style as they were. Without an own filter the
    // dialog starts from the style's.
    m_filter = own != nullptr ? *own : style->m_eventsFilter;
    m_group.m_title = "Midi Events Received";
    addAndMakeVisible(m_group);
    m_mode.addItem("Inherits Style", INHERITS);
    m_mode.addItem("Overrides Style", OVERRIDES);
    m_mode.onChange = [this] { modeChanged(); };
    m_mode.setSelectedId(own != nullptr ? OVERRIDES : INHERITS, juce::dontSendNotification);
    // The table edits m_filter in place through this pointer, so onOK needs no step to read the
    // table back.
    m_pTable = std::make_unique<MidiEventsFilterComponent>(&m_filter, MidiEventsFilterComponent::NOTES
                                                                          | MidiEventsFilterComponent::CONTROLLERS);
    addAndMakeVisible(m_mode);
    addAndMakeVisible(*m_pTable);
    // The silent selection above does not fire onChange, so the enabled state is set by hand, once
    // the table exists.
    modeChanged();
    m_allSelected.setToggleState(false, juce::dontSendNotification);
    addAndMakeVisible(m_allSelected);
    setSize(WIDTH, HEIGHT);
    finaliseWindow();
}

TrackMidiEventsFilterComponent::~TrackMidiEventsFilterComponent() = default;

void TrackMidiEventsFilterComponent::modeChanged()
{
    bool const inherit = m_mode.getSelectedId() == INHERITS;
    m_pTable->setEnabled(!inherit);
    if (inherit)
    {
        // Inheriting overwrites the working copy with the style's filter. Edits made before are
        // lost, and switching back to overriding starts from the style's values.
        m_filter = m_pStyle->m_eventsFilter;
        m_pTable->updateContent();
        m_pTable->repaint();
    }
}

bool TrackMidiEventsFilterComponent::onOK()
{
    // The choice is shared with the callback in show(), which can read it without touching the
    // dialog.
    m_spChoice->inherit = m_mode.getSelectedId() == INHERITS;
    m_spChoice->filter = m_filter;
    m_spChoice->allSelected = m_allSelected.getToggleState();
    return true;
}

void TrackMidiEventsFilterComponent::resized()
{
    kormi::ui::ModalWindow::resized();
    int const w = std::max(getWidth() - 14, 0);
    int const h = std::max(getHeight() - 14, 0);
    m_group.setBounds(7, 7, w, 20);
    int const y1 = 7 + std::min(h, 20);
    m_mode.setBounds(7, y1, w, 26);
    int const rest = h - std::min(h, 20);
    int const y2 = y1 + std::min(rest, 33);
    int const r = rest - std::min(rest, 33);
    // Reserves 78 pixels below the table: a gap of 7, the 26 of the toggle and 45 left free. At a
    // height of 314, h is 300, the table runs from 60 to 229 and the toggle starts at 236. In a
    // short window the table shrinks to zero rather than going negative.
    int const tableHeight = std::max(r, 78) - 78;
    m_pTable->setBounds(7, y2, w, tableHeight);
    m_allSelected.setBounds(7, y2 + std::min(r, tableHeight + 7), w, 26);
}

void TrackMidiEventsFilterComponent::apply(Choice const& choice, Track* track, std::vector<Track*> const& selected,
                                           std::function<void()> const& snapshot)
{
    // Taken once, before the first change, so a single undo step covers all the tracks.
    if (snapshot)
        snapshot();
    auto give = [&choice](Track* target) {
        // Null stands for inheriting. Otherwise each target gets its own copy, since
        // setEventsFilter takes a unique_ptr.
        owner(target)->setEventsFilter(choice.inherit ? nullptr
                                                      : std::make_unique<kormi::midi::EventsFilter>(choice.filter));
    };
    give(track);
    if (!choice.allSelected)
        return;
    for (auto* other : selected)
        if (other != nullptr && other != track && owner(other) != owner(track))
            give(other);
}

void TrackMidiEventsFilterComponent::show(ViewServices& services, Style* style, Track* track,
                                          std::function<std::vector<Track*>()> selected)
{
    auto* dialog = new TrackMidiEventsFilterComponent(style, track);
    auto choice = dialog->m_spChoice;
    auto const identity = track->getIdentity();
    services.showDialog(
        dialog,
        [style, identity, choice, selected = std::move(selected)](int result) {
            if (result != 1)
                return;
            // An undo may have replaced the track objects meanwhile: find it again by identity.
            auto const it = std::find_if(style->m_tracks.begin(), style->m_tracks.end(),
                                         [&identity](Track* t) { return t->getIdentity() == identity; });
            if (it == style->m_tracks.end())
                return;
            // The selection is asked for now, not when the dialog opened, so it reflects the
            // tracks as they are on acceptance. Without an undo history the change is still
            // applied, just with no step recorded.
            apply(*choice, *it, selected ? selected() : std::vector<Track*> {}, [] {
                if (auto* history = UndoStyle::instance())
                    history->snapshot();
            });
        },
        true);
}
} // namespace vantelo::ui
