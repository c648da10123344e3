/*
 * Shows one header per track of the edited style beside the scrolling lanes, and carries out
 * adding, cloning, moving and removing tracks. The style arrives through onStyleChanged, which
 * rebuilds the headers; after that their order must match the order of the style's tracks, because
 * updatePointers pairs them by index. Edits take an undo snapshot before the style changes, and
 * most hold guard objects until the method ends. Menus and dialogs answer later, so their
 * callbacks first test a weak pointer to m_alive and then check that the track or style they were
 * opened for is still the right one.
 */
#include "vantelo/ui/style/StyleTracksComponent.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uiUtils.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "kormi/ui/ModalWindow.h"
#include "vantelo/ui/style/CloneInfoComponent.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleEditorCompanions.h"
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/style/TrackEditors.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
constexpr int TRACKS_OK_SMALL = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
constexpr int TRACKS_OK_MEDIUM = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::MEDIUM;

// Compares addresses without following the pointer looked for, so a track that may be gone can be
// tested. Returns -1 when it is not in the list.
int tracksIndexOf(std::vector<Track*> const& tracks, Track const* track)
{
    auto const it = std::find(tracks.begin(), tracks.end(), track);
    return it == tracks.end() ? -1 : (int) (it - tracks.begin());
}
} // namespace

StyleTracksComponent::StyleTracksComponent(MixerComponent::Operator* op, StyleEditorMemory* memory,
                                           kormi::ui::ScrollableComponent* lanes)
    : m_pOperator(op), m_pMemory(memory), m_pLanes(lanes)
{
    // Asked anew at each call, since the page can be shown or hidden during the life of this
    // component.
    m_pageShown = [] {
        auto* page = StyleEditorComponent::instance();
        return page != nullptr && page->m_active;
    };
    // Added as a hidden child; onStyleChanged shows it once there is a style to add to.
    m_add.addListener(this);
    addChildComponent(m_add);
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
    if (m_pLanes != nullptr)
        m_pLanes->addListener(this);
}

StyleTracksComponent::~StyleTracksComponent()
{
    *m_alive = false;
    // The listeners go first, so neither source can call in while the headers are being deleted.
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
    if (m_pLanes != nullptr)
        m_pLanes->removeListener(this);
    // Headers point to the style's tracks, so they are deleted while the style is still held.
    removeAllTracks();
    m_spStyle.reset();
}

// A null source, or one that is not a Track, counts as no variation.
bool StyleTracksComponent::isVariation(AudioSource const* source)
{
    auto const* track = dynamic_cast<Track const*>(source);
    return track != nullptr && track->m_pParentTrack != nullptr;
}

// The pointer leads into the held style and must not be kept beyond it. Null means there is no
// style.
std::vector<Track*> const* StyleTracksComponent::tracks() const
{
    return m_spStyle != nullptr ? &m_spStyle->m_tracks : nullptr;
}

MidiEventsContainerComponent* StyleTracksComponent::midiEventsContainer()
{
    return MidiEventsContainerComponent::instance();
}

int StyleTracksComponent::trackPages(AudioSource* source)
{
    return isVariation(source) ? VARIATION_PAGES : MAIN_PAGES;
}

// Must run before the style is changed, as the state saved is the one undo returns to.
void StyleTracksComponent::snapshot()
{
    if (auto* history = UndoStyle::instance())
        history->snapshot();
}

// Saves the state for undo before the instrument changes and makes this header the sole selection.
// It never refuses.
bool StyleTracksComponent::prepareSelectInstrument(TrackComponent* header, juce::String const&, PluginId const&)
{
    snapshot();
    selectOnly(header);
    return true;
}

bool StyleTracksComponent::prepareRemoveInstrument(TrackComponent*, VInstrument*)
{
    snapshot();
    return true;
}

void StyleTracksComponent::tell(juce::String const& title, juce::String const& text, int boxFlags) const
{
    kormi::ui::MsgBox::Options options;
    options.flags = boxFlags;
    ViewServices::of(this).tell(title, text, options);
}

void StyleTracksComponent::showMenu(juce::PopupMenu const& menu, std::function<void(int)> done) const
{
    ViewServices::of(this).showMenu(menu, juce::PopupMenu::Options(), std::move(done));
}

// True means the user has been told and the caller must stop. Callers test this before touching
// the style.
bool StyleTracksComponent::refusedWhilePlaying(juce::String const& text) const
{
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || !arranger->isPlaying(true))
        return false;
    tell(PLAYING_TITLE, text, TRACKS_OK_SMALL);
    return true;
}

//==============================================================================
// Headers and layout

int StyleTracksComponent::scrollOffset() const
{
    return m_pLanes != nullptr ? m_pLanes->getViewport().getViewPositionY() : 0;
}

// y0 is the top of the first row and turns negative on scrolling: with the lanes scrolled by 40 it
// is -40, and header 2 sits at 2 * PITCH - 40. The header rows thus follow the lanes without a
// viewport of their own.
void StyleTracksComponent::layoutHeaders(int y0)
{
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    for (size_t i = 0; i < m_headers.size(); ++i)
    {
        auto* header = m_headers[i];
        // A variation moves right and loses the same width, so its right edge stays in line with
        // the other headers.
        int const indent = isVariation(header->m_pSource) ? VARIATION_INDENT : 0;
        header->setBounds(MARGIN + indent, y0 + PITCH * (int) i, std::max(0, w - indent), TrackComponent::HEIGHT);
    }
    // The add button takes the row after the last header, so it moves whenever a header comes or
    // goes.
    m_add.setBounds(w - 14, y0 + PITCH * (int) m_headers.size(), ADD_SIZE, ADD_SIZE);
}

void StyleTracksComponent::resized()
{
    layoutHeaders(-scrollOffset());
}

// Uses the area passed in, whose top is the new scroll position.
void StyleTracksComponent::onVisibleAreaChanged(juce::Rectangle<int> const& area)
{
    layoutHeaders(-area.getY());
}

// The headers cannot scroll by themselves, so the wheel moves the lanes' scroll bar by one step
// whatever the size of the delta. The headers then follow through onVisibleAreaChanged. With Shift
// held the wheel is ignored here.
void StyleTracksComponent::mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
{
    if (e.mods.isShiftDown() || m_pLanes == nullptr)
        return;
    m_pLanes->getViewport().getVerticalScrollBar().moveScrollbarInSteps(wheel.deltaY < 0 ? 1 : -1,
                                                                        juce::sendNotificationSync);
}

// An index of -1, or one past the end, appends. Otherwise it must be the track's index in the
// style. The list owns the header from here on, until removeTrack or removeAllTracks deletes it.
void StyleTracksComponent::addTrack(TrackComponent* header, int index)
{
    if (index < 0 || index > (int) m_headers.size())
        m_headers.push_back(header);
    else
        m_headers.insert(m_headers.begin() + index, header);
    addAndMakeVisible(header);
    resized();
}

// Deletes the header and leaves the style's track alone; the pointer is invalid afterwards.
void StyleTracksComponent::removeTrack(TrackComponent* header)
{
    // Out of the selection first: the MIDI editor stops showing its track, and the set
    // keeps no pointer to a deleted header.
    deselect(header);
    removeChildComponent(header);
    std::erase(m_headers, header);
    delete header;
    resized();
}

void StyleTracksComponent::removeAllTracks()
{
    // A rebuild or a new style empties the selection without bringing the MIDI editor up.
    m_quietSelection = true;
    deselectAll();
    m_quietSelection = false;
    for (auto* header : m_headers)
        removeChildComponent(header);
    // The list is emptied before the first delete, so code run by a header's destructor finds no
    // pointers to deleted headers.
    auto headers = std::move(m_headers);
    m_headers.clear();
    for (auto* header : headers)
        delete header;
}

// Needs a style and an empty header list; both callers run removeAllTracks first. Appending in
// track order sets up the matching indices.
void StyleTracksComponent::buildHeaders()
{
    for (auto* track : m_spStyle->m_tracks)
        addTrack(new TrackComponent(this, track, -1), -1);
}

// May be called off the message thread, so the work is passed on to it. The lambda's copy of the
// pointer keeps the style alive until then.
void StyleTracksComponent::onStyleChanged(std::shared_ptr<Style> style)
{
    // A style without tracks is treated as no style, so the code below meets either null or at
    // least one track.
    if (style != nullptr && style->m_tracks.empty())
        style.reset();
    std::weak_ptr<bool> alive = m_alive;
    // The weak pointer is tested before any member is used, as the component may have gone while
    // the call was waiting.
    kormi::ui::safeCallbackOnMessageThread(this, [this, alive, style] {
        if (alive.expired())
            return;
        removeAllTracks();
        // While the page is hidden no style is held, and the editing methods that check m_spStyle
        // do nothing.
        if (!m_pageShown())
        {
            m_spStyle.reset();
            return;
        }
        // Assigned after the old headers are gone, because this may release the style whose tracks
        // they point to.
        m_spStyle = style;
        if (m_spStyle != nullptr)
        {
            buildHeaders();
            m_add.setVisible(true);
        }
        else
            m_add.setVisible(false);
        resized();
    });
}

/*  After the model changed under the headers (undo or redo restores a copy of the style,
    tracks were moved): rebuilds when the count or the variation layout differs, otherwise
    re-binds each header to the track at its index. A header's old source is left alone
    when it is no longer a track of the style (it may be gone).
*/
void StyleTracksComponent::updatePointers()
{
    if (m_spStyle == nullptr)
        return;
    auto const& list = m_spStyle->m_tracks;
    // The size test comes first, and the loop stops as soon as a rebuild is due, so m_headers[i]
    // is in range below.
    bool rebuild = list.size() != m_headers.size();
    for (size_t i = 0; !rebuild && i < list.size(); ++i)
        rebuild = isVariation(list[i]) != m_headers[i]->hasSinglePage();
    if (rebuild)
    {
        removeAllTracks();
        buildHeaders();
        resized();
        return;
    }
    for (size_t i = 0; i < list.size(); ++i)
    {
        auto* header = m_headers[i];
        bool const oldAlive = tracksIndexOf(list, dynamic_cast<Track*>(header->m_pSource)) >= 0;
        header->rebind(list[i], oldAlive);
    }
    resized();
}

//==============================================================================
// Selection and the multi-set

namespace
{
namespace style_tracks
{
/*  A change of the track selection shows in the MIDI editor: its tab of the module's lower
    area in front, its grid and value lane repainted for the tracks now selected.
*/
void showMidiEditor()
{
    // The editor may not exist yet; a selection change then has nothing to show.
    auto* editor = Highlander<MidiEditorComponent>::instance();
    if (editor == nullptr)
        return;
    if (auto* lower = ModuleBaseComponent::Lower::instance())
        for (auto* panel : { lower->m_pFirst.get(), lower->m_pSecond.get() })
            if (panel != nullptr && panel->hasTabs())
                for (auto* tab : panel->m_pTabs->getTabs())
                    if (tab->m_pContent != nullptr && tab->m_pContent->isParentOf(editor))
                    {
                        // Switches tabs when another one is in front, and leaves the tab alone if
                        // it is already selected.
                        if (panel->m_pTabs->getSelected() != tab)
                            panel->m_pTabs->setSelected(tab);
                        break;
                    }
    // Repainted even when the tab was in front already, because the tracks shown depend on the
    // selection.
    if (auto* grid = Highlander<MidiEditorComponent::Central::Grid>::instance())
        grid->repaint();
    editor->lower().repaint();
}
} // namespace style_tracks
} // namespace

// The lane mirrors the header's selection, so both are marked and repainted together. A header may
// have no lane.
void StyleTracksComponent::itemSelected(TrackComponent* header)
{
    if (header->m_pLane != nullptr)
    {
        header->m_pLane->m_selected = true;
        header->m_pLane->repaint();
    }
    header->repaint();
    // removeAllTracks sets the quiet flag so that a rebuild does not bring the MIDI editor to the
    // front.
    if (!m_quietSelection)
        style_tracks::showMidiEditor();
}

void StyleTracksComponent::itemDeselected(TrackComponent* header)
{
    if (header->m_pLane != nullptr)
    {
        header->m_pLane->m_selected = false;
        header->m_pLane->repaint();
    }
    header->repaint();
    if (!m_quietSelection)
        style_tracks::showMidiEditor();
}

// Applies an action to the whole selection if the source is part of it, otherwise to the source
// alone. With tracks 1 and 2 selected, an action on 1 reaches both, while one on 3 reaches just 3.
void StyleTracksComponent::process(AudioSource* source, std::function<void(AudioSource*)> fn)
{
    // A null source would equal the track of a header that has none, so the test below also checks
    // for null and passes it straight to fn.
    bool const inSelection = std::any_of(begin(), end(), [source](TrackComponent* h) { return h->m_pTrack == source; });
    if (!inSelection || source == nullptr)
        return fn(source);
    for (auto* header : *this)
        if (header->m_pTrack != nullptr)
            fn(header->m_pTrack);
}

//==============================================================================
// Adding, cloning and removing tracks

void StyleTracksComponent::buttonClicked(juce::Button* button)
{
    if (button == &m_add)
    {
        if (m_spStyle == nullptr || refusedWhilePlaying("Cannot add new track while the arranger is playing"))
            return;
        // The check counts variations too, as they are entries of m_tracks like any other track.
        if (m_spStyle->m_kind == Style::KIND_MIDI && (int) m_spStyle->m_tracks.size() >= MIDI_STYLE_TRACKS)
            return tell("Midi Limitation", "For a midi style you create up to 15 tracks", TRACKS_OK_MEDIUM);
        // onStyleChanged accepts no style without tracks, so a pad already has the one track it
        // may have.
        if ((m_spStyle->m_flags & Style::FLAG_PAD) != 0)
            return tell("Pads Limitation", "A style that will be used as pad may not have more than one track",
                        TRACKS_OK_MEDIUM);
        // The items carry their own actions, so the result needs no handling.
        showMenu(makeAddMenu(), [](int) {});
        return;
    }
    // The button must be a direct child of its header, as the parent tells which track is meant.
    if (button->getName() == "Remove")
        if (auto* header = dynamic_cast<TrackComponent*>(button->getParentComponent()))
            removeWithVariations(header);
}

// Builds the New, Clone and Paste entries. Each action runs after the menu closes, so it goes
// through the guard below.
juce::PopupMenu StyleTracksComponent::makeAddMenu()
{
    juce::PopupMenu menu;
    std::weak_ptr<bool> alive = m_alive;
    // Wraps an action so that it does nothing once this component is gone.
    auto guarded = [alive](std::function<void()> action) {
        return [alive, action = std::move(action)] {
            if (!alive.expired())
                action();
        };
    };
    menu.addItem("New", true, false, guarded([this] { addTrack(nullptr, nullptr); }));
    juce::PopupMenu clone;
    if (auto* page = StyleEditorComponent::instance())
    {
        bool const pads = page->m_editType == Resource::Pad;
        for (auto const& document : page->m_documents)
        {
            // Lists only documents of the kind being edited: m_fixed must be true while pads are
            // edited and false while styles are.
            if (document->m_style == nullptr || document->m_fixed != pads)
                continue;
            juce::PopupMenu items;
            // Variations are left out; only tracks without a parent can be picked.
            for (auto* track : document->m_style->m_tracks)
                if (track->m_pParentTrack == nullptr)
                    items.addItem(track->getName(), true, false, guarded([this, track] { cloneTrack(track); }));
            clone.addSubMenu(document->m_style->m_file.getFileName(), items);
        }
    }
    menu.addSubMenu("Clone", clone);
    // Paste is shown disabled unless the memory holds a track. The pointer is remembered so that
    // the action can tell whether the memory still holds the same one.
    bool const paste = m_pMemory != nullptr && m_pMemory->m_kind == StyleEditorMemory::TRACK;
    auto* remembered = paste ? dynamic_cast<Track*>(m_pMemory->m_pSource) : nullptr;
    menu.addItem("Paste", paste, false, guarded([this, remembered] {
                     // The copied track may have gone since the menu opened.
                     if (m_pMemory != nullptr && m_pMemory->m_kind == StyleEditorMemory::TRACK
                         && m_pMemory->m_pSource == remembered)
                         cloneTrack(remembered);
                 }));
    return menu;
}

// A track of the edited style is copied at once. One from another style first needs the user to
// say which section its events go to.
void StyleTracksComponent::cloneTrack(Track* track)
{
    if (track == nullptr || m_spStyle == nullptr)
        return;
    if (track->getAudioParent() == m_spStyle.get())
        return addTrack(track, nullptr);
    // A track of another open document: its style is kept alive while the user maps the
    // sections, and the track must still be one of it when the answer comes.
    std::shared_ptr<Style> from;
    // Looks for the document that owns the track, to share ownership of its style. If none is
    // found, the plain parent pointer below is used and from stays empty.
    if (auto* page = StyleEditorComponent::instance())
        for (auto const& document : page->m_documents)
            if (document->m_style.get() == track->getAudioParent())
                from = document->m_style;
    auto* fromStyle = from != nullptr ? from.get() : dynamic_cast<Style*>(track->getAudioParent());
    if (fromStyle == nullptr)
        return;
    // Shared by the dialog and the callback: the user edits the map in the one, and the other
    // reads it.
    auto map = std::make_shared<Style::CloneInfo<Style::Section>>();
    map->initializeSections(fromStyle, m_spStyle.get());
    std::weak_ptr<bool> alive = m_alive;
    auto edited = m_spStyle;
    // The weak pointer is tested before m_spStyle, which belongs to this component. A switch to
    // another style while the dialog was open drops the answer, because the map names sections of
    // the old one.
    defineClone(map, [this, alive, map, from, track, edited](bool ok) {
        if (!ok || alive.expired() || m_spStyle != edited || map->m_pSource == nullptr)
            return;
        // The user may have deleted the track meanwhile, so it is looked up by address before use.
        auto const& list = map->m_pSource->m_tracks;
        if (std::find(list.begin(), list.end(), track) != list.end())
            addTrack(track, map.get());
    });
}

void StyleTracksComponent::defineClone(std::shared_ptr<Style::CloneInfo<Style::Section>> map,
                                       std::function<void(bool)> done)
{
    // The component gets the map as a plain pointer. The callback below holds the shared one,
    // which keeps the map alive until the result arrives.
    auto* window = new kormi::ui::ModalWindowOfComponent(new CloneInfoComponent(nullptr, map.get()),
                                                         CloneInfoComponent::WIDTH, CloneInfoComponent::HEIGHT);
    ViewServices::of(this).showDialog(
        window, [map, done = std::move(done)](int result) { done(result != 0); }, true);
}

/*  The edited style gets the new tracks first, so that a section cloned for them shifts
    their events with everyone else's; then the events of a track from another style go
    into the sections the map names (a section mapped to none is cloned once, the map then
    naming the section the clone returned); then the headers.
*/
void StyleTracksComponent::addTrack(Track* source, Style::CloneInfo<Style::Section>* sections)
{
    if (m_spStyle == nullptr)
        return;
    snapshot();
    // Each pair is a source track and its copy; a brand new track has a null source.
    std::vector<std::pair<Track*, Track*>> pairs;
    if (source == nullptr)
    {
        auto* track = new Track();
        // The null section makes this the rule for no section in particular; addVariation looks it
        // up by the same null key.
        track->setCTA(CTA::create(CTA::TYPE_NSHIFT).release(), nullptr);
        pairs.emplace_back(nullptr, track);
    }
    else
    {
        // The setting is static and so shared by all tracks. It is raised for this clone and put
        // back right after it.
        auto const previous = Track::m_clonePluins;
        Track::m_clonePluins = 1;
        auto* from = source->getAudioParent();
        // A copy within one style gets identities of its own; one from another style keeps
        // its source's (as any copy between styles does).
        auto* copy = source->clone(from, m_spStyle.get(), &pairs, from == m_spStyle.get());
        // Runs before the main pair is inserted below, so here the list holds just the pairs the
        // clone reported.
        if (from == m_spStyle.get())
            Track::linkClones(*source, *copy, pairs);
        // Put in front, so the main track and its header are added before those of the pairs from
        // the clone.
        pairs.insert(pairs.begin(), { source, copy });
        Track::m_clonePluins = previous;
    }

    // Both guards last until the method returns, so their cleanup comes after the tracks, events
    // and headers are in place.
    StyleEditorRebuildMixer rebuild;
    Arranger::AutoInstructionsReset instructions;
    for (auto& [s, d] : pairs)
        m_spStyle->addTrack(d, true);

    // A copy within one style, and a new track, need no mapping and skip this part.
    if (sections != nullptr && sections->m_pSource != nullptr && sections->m_pSource != m_spStyle.get())
    {
        auto* from = sections->m_pSource;
        for (auto& [s, d] : pairs)
        {
            if (s == nullptr)
                continue;
            // The cloned events still sit at the source style's positions, so they are dropped and
            // copied again section by section.
            d->m_events.clear();
            for (auto* section : from->m_sections)
            {
                auto const it = sections->m_map.find(section);
                if (it == sections->m_map.end())
                    continue;
                // No target was chosen for this section, so it is cloned into the edited style,
                // and later pairs find the result in the map.
                if (it->second == nullptr)
                {
                    // A name already in use gets the source file's name added: "Main" from
                    // "Pop.sty" becomes "Main (Pop.sty)".
                    auto name = section->m_name;
                    if (m_spStyle->section(name) != nullptr)
                        name << " (" << from->m_file.getFileName() << ")";
                    // Names this one pair alone, so that cloneSection knows which track stands for
                    // which.
                    Style::CloneInfo<Track> tracks;
                    tracks.m_pSource = from;
                    tracks.m_pDestination = m_spStyle.get();
                    tracks.m_map[s] = d;
                    // The index of the last section, held at 0 when the style has none.
                    int const last = std::max(0, (int) m_spStyle->m_sections.size() - 1);
                    it->second = m_spStyle->cloneSection(last, name, true, section, tracks);
                    continue;
                }
                auto* target = it->second;
                // A section with an echo lasts until the echo's end. One from 0 to 1920 whose echo
                // ends at 3840 counts as 3840.
                auto const sourceLength =
                    (section->m_pEcho ? section->m_pEcho->m_end : section->m_end) - section->m_start;
                auto const targetLength = (target->m_pEcho ? target->m_pEcho->m_end : target->m_end) - target->m_start;
                // The shorter length wins, so the copy does not run into what follows the target:
                // a source of 3840 and a target of 1920 copy 1920.
                auto const length = std::min(sourceLength, targetLength);
                s->m_events.copy({ section->m_start, section->m_start + length }, (int) target->m_start, true, nullptr,
                                 &d->m_events);
            }
            d->setChannel(d->m_channel, true);
        }
        m_spStyle->updateSectionIterators(nullptr);
    }
    // Also needed where no sections were mapped, since new tracks have joined the style there too.
    m_spStyle->updateSectionIterators(nullptr);
    // Appended in the order the tracks were added to the style.
    for (auto& [s, d] : pairs)
        addTrack(new TrackComponent(this, d, -1), -1);
    if (auto* container = midiEventsContainer())
        container->relayout();
}

// Removes a track with its variations after checking that the style keeps at least one other
// track.
void StyleTracksComponent::removeWithVariations(TrackComponent* header)
{
    if (m_spStyle == nullptr || refusedWhilePlaying("Cannot remove track while the arranger is playing"))
        return;
    auto* track = header->m_pTrack;
    if (track == nullptr)
        return;
    std::vector<Track*> variations;
    m_spStyle->findTrackVariations(track, variations);
    // A main track takes its variations with it, so they count. With two variations it is refused
    // in a style of 3 tracks and allowed in one of 4.
    if (m_spStyle->m_tracks.size() <= 1
        || (track->m_pParentTrack == nullptr && variations.size() + 1 >= m_spStyle->m_tracks.size()))
        return tell("Style Validation", "You may not delete the one and only track of the style", TRACKS_OK_SMALL);

    StyleEditorRebuildMixer rebuild;
    Arranger::AutoInstructionsReset instructions;
    // Headers go before the tracks they point to.
    for (auto* variation : variations)
        for (auto* h : m_headers)
            if (h->m_pTrack == variation)
            {
                // removeTrack erases from the list being walked, so the loop must end here.
                removeTrack(h);
                break;
            }
    // The header is deleted by this call; its track was read earlier for that reason.
    removeTrack(header);
    // Only headers have gone so far, so the snapshot still contains the track.
    snapshot();
    m_spStyle->removeTrack(track);
}

//==============================================================================
// The track input menu

juce::PopupMenu StyleTracksComponent::makeInputMenu(Track* source)
{
    juce::PopupMenu menu;
    menu.addItem(MENU_EVENTS, "Midi Events Received...");
    menu.addItem(MENU_ADD_VARIATION, "Add Variation");
    menu.addSeparator();
    menu.addItem(MENU_COPY, "Copy");
    juce::PopupMenu before, after;
    // The conditional makes a temporary copy of the list, which the reference keeps alive to the
    // end of the method.
    auto const& list = m_spStyle != nullptr ? m_spStyle->m_tracks : std::vector<Track*>();
    for (int i = 0; i < (int) list.size(); ++i)
    {
        auto* track = list[(size_t) i];
        if (track == source || track->m_pParentTrack != nullptr)
            continue;
        // A target right behind the source is left out, as moving before it changes nothing. With
        // tracks 1, 2, 3 and source 2, Move Before offers 1, and Move After offers 3.
        if (i == 0 || list[(size_t) i - 1] != source)
            before.addItem(MENU_MOVE_BEFORE + i, track->getName());
        // "Move After" lands after the target's variations: offered unless the source is already there.
        size_t next = (size_t) i + 1;
        while (next < list.size() && list[next]->m_pParentTrack == track)
            ++next;
        if (next >= list.size() || list[next] != source)
            after.addItem(MENU_MOVE_AFTER + i, track->getName());
    }
    menu.addSubMenu("Move Before", before);
    menu.addSubMenu("Move After", after);
    menu.addSeparator();
    juce::PopupMenu channels;
    // With a CASM present the channels are listed, with the current one ticked, but cannot be
    // chosen.
    bool const casm = m_spStyle != nullptr && m_spStyle->m_spCASM != nullptr;
    for (int c = 1; c <= 16; ++c)
        channels.addItem(MENU_CHANNEL + c, juce::String(c), !casm, source != nullptr && source->m_channel == c);
    menu.addSubMenu("Source Channel", channels);
    return menu;
}

// The menu can outlive this component or the track. The first is tested here, the second by
// inputMenuResult.
void StyleTracksComponent::onClickInputMoreButton(AudioSource* source)
{
    auto* track = dynamic_cast<Track*>(source);
    if (track == nullptr || m_spStyle == nullptr)
        return;
    std::weak_ptr<bool> alive = m_alive;
    showMenu(makeInputMenu(track), [this, alive, track](int result) {
        if (!alive.expired())
            inputMenuResult(track, result);
    });
}

// Ids are a base plus an index, so the bases must rise from Move Before to Move After to Channel,
// with gaps wider than the number of tracks.
void StyleTracksComponent::inputMenuResult(Track* source, int result)
{
    // The track is looked up by address before it is used, since it may have been removed while
    // the menu was open. A result of 0 means nothing was chosen.
    if (result == 0 || source == nullptr || m_spStyle == nullptr || tracksIndexOf(m_spStyle->m_tracks, source) < 0)
        return;
    if (result == MENU_EVENTS)
    {
        std::weak_ptr<bool> alive = m_alive;
        // Collects the selection at the moment it is called, not when the window opens, and
        // returns an empty list once this component is gone.
        auto selected = [this, alive] {
            std::vector<Track*> tracks;
            if (!alive.expired())
                for (auto* header : getItemArray())
                    if (header != nullptr && header->m_pTrack != nullptr)
                        tracks.push_back(header->m_pTrack);
            return tracks;
        };
        TrackMidiEventsFilterComponent::show(ViewServices::of(this), m_spStyle.get(), source, std::move(selected));
        return;
    }
    if (result == MENU_COPY)
    {
        if (m_pMemory != nullptr)
            m_pMemory->copy(source);
        return;
    }
    if (result == MENU_ADD_VARIATION)
    {
        if (!refusedWhilePlaying("Cannot add a variation while the arranger is playing"))
            addVariation(source);
        return;
    }
    // The channel menu starts at base plus 1, so the difference is the channel itself, 1 to 16.
    if (result > MENU_CHANNEL && result <= MENU_CHANNEL + 16)
    {
        if (!refusedWhilePlaying("Cannot change the source channel while the arranger is playing"))
            setSourceChannel(source, result - MENU_CHANNEL);
        return;
    }
    if (result >= MENU_MOVE_BEFORE && result < MENU_CHANNEL)
    {
        if (refusedWhilePlaying("Cannot move tracks while the arranger is playing"))
            return;
        // The base that fits is subtracted below, which leaves the target's index in m_tracks as
        // makeInputMenu saw it.
        bool const after = result >= MENU_MOVE_AFTER;
        moveTrack(source, result - (after ? MENU_MOVE_AFTER : MENU_MOVE_BEFORE), after);
    }
}

// The variation gets copies of the source's rules and no events. Its number is the count of
// existing ones plus one, so after one variation comes "(Variation 2)".
void StyleTracksComponent::addVariation(Track* source)
{
    std::vector<Track*> variations;
    m_spStyle->findTrackVariations(source, variations);
    auto* track = new Track();
    track->setName(source->getName() + " (Variation " + juce::String((int) variations.size() + 1) + ")");
    // The rule under the null key comes first, with m_pCTA as the fallback. If neither is set, the
    // new track gets null.
    auto const own = source->m_ctas.find(nullptr);
    CTA const* rule = own != source->m_ctas.end() && own->second != nullptr ? own->second.get() : source->m_pCTA.get();
    track->setCTA(rule != nullptr ? rule->clone().release() : nullptr, nullptr);
    // Rules for single sections are cloned as well, so the two tracks do not share them. The null
    // key was dealt with above.
    for (auto const& [section, sectionRule] : source->m_ctas)
        if (section != nullptr && sectionRule != nullptr)
            track->setCTA(sectionRule->clone().release(), section);
    // Set before the track joins the style and before its header is made, as both the layout and
    // the page count depend on the parent.
    track->m_pParentTrack = source;
    snapshot();
    StyleEditorRebuildMixer rebuild;
    // The style decides the place, and the header goes to the same index to keep both lists in
    // step.
    int const index = m_spStyle->addTrack(track, true);
    addTrack(new TrackComponent(this, track, index), index);
}

void StyleTracksComponent::setSourceChannel(Track* track, int channel)
{
    StyleEditorRebuildMixer rebuild;
    Arranger::AutoInstructionsReset instructions;
    snapshot();
    track->setChannel(channel, true);
}

// Moves a track and its variations as one block, then puts headers and lanes in the same order.
void StyleTracksComponent::moveTrack(Track* source, int target, bool after)
{
    StyleEditorRebuildMixer rebuild;
    std::vector<Track*> variations;
    m_spStyle->findTrackVariations(source, variations);
    // inputMenuResult has already found the source in the style, so this is a valid index. With
    // two variations and from at 4, the block covers indices 4 to 6.
    int const from = tracksIndexOf(m_spStyle->m_tracks, source);
    int const count = (int) variations.size() + 1;
    // Every variation must sit right after its parent for the block to be the track and its variations.
    for (int i = 1; i < count; ++i)
        if (from + i >= (int) m_spStyle->m_tracks.size()
            || m_spStyle->m_tracks[(size_t) (from + i)]->m_pParentTrack != source)
            return;
    // Taken after the block check, so a block that is not contiguous leaves no undo step.
    snapshot();
    if (!m_spStyle->moveTracks(from, count, target, after))
        return;
    // Headers and lanes follow the new track order.
    std::vector<TrackComponent*> ordered;
    // Walks the tracks in their new order and picks the header of each, reusing the headers
    // instead of making new ones.
    for (auto* track : m_spStyle->m_tracks)
        for (auto* header : m_headers)
            if (header->m_pTrack == track)
                ordered.push_back(header);
    // Replaced only if every header found its place; a shorter list would lose headers that still
    // have to be deleted.
    if (ordered.size() == m_headers.size())
        m_headers = std::move(ordered);
    if (auto* container = midiEventsContainer())
    {
        // The lanes take the order of the headers, and the same size test guards against dropping
        // one.
        std::vector<MidiEventsComponent*> lanes;
        for (auto* header : m_headers)
            if (header->m_pLane != nullptr)
                lanes.push_back(header->m_pLane.get());
        if (lanes.size() == container->m_lanes.size())
            container->m_lanes = std::move(lanes);
        container->relayout();
    }
    // Pairs headers and tracks by index once more and lays the headers out, so it must come after
    // the reordering.
    updatePointers();
}
} // namespace vantelo::ui
