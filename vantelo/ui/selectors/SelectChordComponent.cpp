/*
 * Lets the user pick a chord from a menu, or edit a set of roots and a set of chord types in two
 * check-box tables. A click on a table cell goes through toggleAt, which changes the caller's set
 * in place, tells the listeners and refreshes the ticks. The drop-down packs root and type into
 * one menu id and unpacks it from a type list built afresh, so the type table must stay the same
 * while the menu is open. For a multi-chord the box lends its own two sets to a modal editor and
 * hands the result to the parent.
 */
#include "vantelo/ui/selectors/SelectChordComponent.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/ChordLookAndFeel.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"
#include "vantelo/settings/Manager.h"

namespace vantelo::ui
{
namespace
{
namespace chord_selectors
{
constexpr int COLUMN_WIDTH = 120;
constexpr int EDITOR_WIDTH = 520;
constexpr int EDITOR_HEIGHT = 400;

/** The chord types the menu lists: the table's, in name order, of three notes or more. */
std::vector<Scale const*> listedTypes()
{
    // The position in this list is part of a chord's menu id: getChordsMenu_S numbers its items by
    // it and getChordByResultId reads it back, so both need the same filter and order.
    std::vector<Scale const*> types;
    if (Scale::m_pScales != nullptr)
        for (auto const& [name, scale] : *Scale::m_pScales)
            if (scale != nullptr && scale->size() >= 3)
                types.push_back(scale);
    return types;
}

/** Odd rows a shade towards the text colour. */
void shadeRow(juce::Component& table, juce::Graphics& g, int row)
{
    if (row % 2 == 0)
        return;
    auto const background = table.findColour(juce::ListBox::backgroundColourId);
    g.fillAll(background.interpolatedWith(table.findColour(juce::ListBox::textColourId), 0.03f));
}

/** A toggle cell captioned text, ticked or not, running click. */
juce::Component* toggleCell(juce::Component* existing, juce::String const& text, bool ticked, bool shortcut,
                            std::function<void()> click)
{
    // JUCE hands back the component it had in this cell and keeps whatever is returned. One of the
    // right class is reused; another class fails the cast and is deleted here.
    auto* cell = dynamic_cast<kormi::ui::CellToggleComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new kormi::ui::CellToggleComponent();
        cell->m_toggle.setLookAndFeel(&kormi::ui::ChordLookAndFeel::get());
    }
    cell->m_toggle.setButtonText(text);
    cell->m_toggle.setToggleState(ticked, juce::dontSendNotification);
    // A reused cell may have been a shortcut before, so the colour is set both ways, the plain one
    // from the look-and-feel and not from the toggle, which could still hold the green.
    cell->m_toggle.setColour(juce::ToggleButton::tickColourId,
                             shortcut ? juce::Colours::greenyellow
                                      : cell->getLookAndFeel().findColour(juce::ToggleButton::tickColourId));
    // Replaced on each refresh: a reused cell may now stand for another row, which the old
    // function would not toggle.
    cell->m_toggle.onClick = std::move(click);
    return cell;
}

/** The root i (0 for A) as a chord of type scale. */
Chord chordOn(int i, Scale const* scale)
{
    // MIDI note 21 is an A, so i = 3 gives note 24, a C.
    return Chord(Note(21 + i), scale);
}
} // namespace chord_selectors
} // namespace

//==============================================================================
SelectNotesComponent::SelectNotesComponent(Notes* notes) : juce::TableListBox({}, this), m_pNotes(notes)
{
    getHeader().addColumn({}, 1, chord_selectors::COLUMN_WIDTH);
    getHeader().addColumn({}, 2, chord_selectors::COLUMN_WIDTH);
    setHeaderHeight(0);
}

SelectNotesComponent::~SelectNotesComponent()
{
    // The object is the list and its model at once, so it is detached while its overrides still
    // exist; the base class could otherwise call them during its own destruction.
    setModel(nullptr);
}

int SelectNotesComponent::bitOf(int row, int columnId)
{
    // C C# | D D# | E - | F F# | G G# | A A# | B All, counted from A.
    static constexpr int bits[7][2] = { { 3, 4 }, { 5, 6 }, { 7, -2 }, { 8, 9 }, { 10, 11 }, { 0, 1 }, { 2, -1 } };
    // Row 5, column 2 reads entry [5][1], bit 1, which is A sharp. Cells outside the table answer
    // -2, like the blank one beside E.
    if (row < 0 || row > 6 || columnId < 1 || columnId > 2)
        return -2;
    return bits[row][columnId - 1];
}

int SelectNotesComponent::getNumRows()
{
    return m_pNotes != nullptr ? 7 : 0;
}

void SelectNotesComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    chord_selectors::shadeRow(*this, g, row);
}

juce::Component* SelectNotesComponent::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    auto const bit = bitOf(row, columnId);
    if (m_pNotes == nullptr || bit == -2)
    {
        delete existing;
        return nullptr;
    }
    auto click = [this, row, columnId] { toggleAt(row, columnId); };
    if (bit == -1)
        return chord_selectors::toggleCell(existing, "All", m_pNotes->all(), true, click);
    auto const name = Chord(Note(21 + bit), Scale::find({})).toString();
    return chord_selectors::toggleCell(existing, name, m_pNotes->test((size_t) bit), false, click);
}

void SelectNotesComponent::toggleAt(int row, int columnId)
{
    auto const bit = bitOf(row, columnId);
    if (m_pNotes == nullptr || bit == -2)
        return;
    if (bit == -1)
    {
        // A partly filled set counts as not full: with 11 of 12 notes on, the click adds the
        // twelfth, and only a full set is emptied.
        if (m_pNotes->all())
            m_pNotes->reset();
        else
            m_pNotes->set();
        updateContent();
        repaint();
        notify(-1, true);
        return;
    }
    // The listeners get the value after the flip. They run before the refresh, which therefore
    // shows their own changes to the set too, and updates "All" when this note completes or breaks
    // it.
    m_pNotes->flip((size_t) bit);
    notify(bit, m_pNotes->test((size_t) bit));
    updateContent();
    repaint();
}

// The listeners are told through the member-function form of ListenerList::call: the lambda
// form links an iterator on the stack into the list, which GCC 12 reports as a pointer left
// dangling (the iterator unlinks itself on leaving). A listener may remove itself on the call;
// the editors that listen add and remove themselves in their constructor and destructor only.
void SelectNotesComponent::notify(int bit, bool state)
{
    if (!m_muted && m_pNotes != nullptr)
        m_listeners.call(&Listener::onSelectedNotesChanged, *m_pNotes, bit, state);
}

//==============================================================================
SelectSymbolsComponent::SelectSymbolsComponent(Scale::Ids* ids) : juce::TableListBox({}, this), m_pIds(ids)
{
    for (int c = 1; c <= 3; ++c)
        getHeader().addColumn({}, c, chord_selectors::COLUMN_WIDTH);
    setHeaderHeight(0);
    getViewport()->setScrollBarsShown(false, false);
}

SelectSymbolsComponent::~SelectSymbolsComponent()
{
    setModel(nullptr);
    // The user groups are static and toggleAt edits them directly. The settings are written only
    // when saveUserGroups returns true and a settings manager exists.
    if (Scale::saveUserGroups())
        if (auto* manager = Highlander<Settings::Manager>::instance())
            manager->save();
}

void SelectSymbolsComponent::reset(Scale::Ids* ids)
{
    m_pIds = ids;
    m_activeUserGroup = 0;
    if (m_pIds != nullptr)
        for (int g = 0; g < 3; ++g)
        {
            // Copies are compared, so clearing bit 2 changes neither original. A group of {3, 7}
            // thus matches a set of {2, 3, 7}, and the first group that matches wins.
            auto members = Scale::m_userGroups[(size_t) g];
            auto set = *m_pIds;
            members.reset(2);
            set.reset(2);
            if (members == set)
            {
                m_activeUserGroup = 4 + g;
                break;
            }
        }
    refresh();
}

int SelectSymbolsComponent::idOf(int row, int columnId)
{
    if (columnId < 1 || columnId > 3 || row < 0)
        return -1;
    // Cells are counted from 1, left to right. Row 0 gives ids 0, 1 and 3, as id 2 has no cell of
    // its own and follows id 3 in toggleAt. Row 12 ends with n = 39, which is SHORTCUT_ALL; rows
    // 13 and 14 hold 1001 to 1006.
    int const n = 3 * row + columnId;
    if (n == 1 || n == 2)
        return n - 1;
    if (n <= 38)
        return Scale::byId(n) != nullptr ? n : -1;
    if (n <= 45)
        return SHORTCUT_ALL + n - 39;
    return -1;
}

int SelectSymbolsComponent::getNumRows()
{
    auto const count = Scale::m_pScales != nullptr ? (int) Scale::m_pScales->size() : 0;
    // The rows the types need, rounded up, plus two for shortcuts: 38 types give 12 + 3 = 15 rows,
    // so the last is row 14, where idOf puts 1004 to 1006.
    return m_pIds != nullptr && count > 0 ? (count - 1) / 3 + 3 : 0;
}

void SelectSymbolsComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    chord_selectors::shadeRow(*this, g, row);
}

bool SelectSymbolsComponent::isTicked(int id) const
{
    if (m_pIds == nullptr)
        return false;
    if (id >= 0 && id < Scale::IDS_COUNT_S)
        return m_pIds->test((size_t) id);
    if (id == SHORTCUT_ALL)
        return m_pIds->all();
    if (id >= SHORTCUT_ALL + 1 && id <= SHORTCUT_ALL + 3)
    {
        // A group is ticked when all its types are in the set; the first one missing settles it.
        // The flag keeps a group without types unticked.
        int const group = id - SHORTCUT_ALL;
        bool any = false;
        if (Scale::m_pScales != nullptr)
            for (auto const& [name, scale] : *Scale::m_pScales)
                if (scale != nullptr && scale->m_group == group)
                {
                    any = true;
                    if (!m_pIds->test((size_t) scale->m_id))
                        return false;
                }
        return any;
    }
    if (id >= SHORTCUT_ALL + 4 && id <= SHORTCUT_ALL + 6)
        return m_activeUserGroup == id - SHORTCUT_ALL;
    return false;
}

juce::Component* SelectSymbolsComponent::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    auto const id = idOf(row, columnId);
    if (m_pIds == nullptr || id < 0)
    {
        delete existing;
        return nullptr;
    }
    static char const* const shortcuts[] = {
        "All", "Maj (All)", "Min (All)", "7th (All)", "User 1", "User 2", "User 3"
    };
    auto const text = id >= SHORTCUT_ALL ? juce::String(shortcuts[id - SHORTCUT_ALL]) : Scale::byId(id)->m_name;
    return chord_selectors::toggleCell(existing, text, isTicked(id), id >= SHORTCUT_ALL,
                                       [this, row, columnId] { toggleAt(row, columnId); });
}

void SelectSymbolsComponent::toggleAt(int row, int columnId)
{
    auto const id = idOf(row, columnId);
    if (m_pIds == nullptr || id < 0)
        return;
    auto& ids = *m_pIds;
    if (id < Scale::IDS_COUNT_S)
    {
        ids.flip((size_t) id);
        bool const state = ids.test((size_t) id);
        // While a user group is active, a click is written to it as well: m_activeUserGroup at 5
        // means the second group, index 1.
        if (m_activeUserGroup != 0)
            Scale::m_userGroups[(size_t) (m_activeUserGroup - 4)].set((size_t) id, state);
        notify(id, state);
        // Id 2 has no box, so it is switched with id 3 and announced by its own call. The user
        // group does not get it, and reset leaves bit 2 out when it compares.
        if (id == 3)
        {
            ids.set(2, state);
            notify(2, state);
        }
    }
    else if (id == SHORTCUT_ALL)
    {
        bool const state = !ids.all();
        if (state)
            ids.set();
        else
            ids.reset();
        notify(-1, state);
    }
    else if (id <= SHORTCUT_ALL + 3)
    {
        m_activeUserGroup = 0;
        // A partly ticked group reads as unticked and gets filled. Types already in the wanted
        // state are skipped: of five with three ticked, two are set and announced.
        bool const state = !isTicked(id);
        int const group = id - SHORTCUT_ALL;
        if (Scale::m_pScales != nullptr)
            for (auto const& [name, scale] : *Scale::m_pScales)
                if (scale != nullptr && scale->m_group == group && ids.test((size_t) scale->m_id) != state)
                {
                    ids.set((size_t) scale->m_id, state);
                    notify(scale->m_id, state);
                }
    }
    else
    {
        int const group = id - SHORTCUT_ALL;
        // A click on the active group only deactivates it and leaves the ticks alone. Choosing
        // another one replaces the set and does not add to it.
        if (m_activeUserGroup == group)
            m_activeUserGroup = 0;
        else
        {
            m_activeUserGroup = group;
            ids.reset();
            auto const& members = Scale::m_userGroups[(size_t) (group - 4)];
            for (size_t i = 0; i < members.size(); ++i)
                if (members.test(i))
                {
                    ids.set(i);
                    notify((int) i, true);
                }
        }
    }
    refresh();
}

void SelectSymbolsComponent::notify(int id, bool state)
{
    if (!m_muted && m_pIds != nullptr)
        m_listeners.call(&Listener::onSelectedSymbolsChanged, *m_pIds, id, state); // as SelectNotesComponent::notify
}

void SelectSymbolsComponent::refresh()
{
    updateContent();
    // Rows off the screen have no component, so the cast gives null; they get their tick from
    // refreshComponentForCell when they appear.
    for (int row = 0; row < getNumRows(); ++row)
        for (int c = 1; c <= 3; ++c)
            if (auto* cell = dynamic_cast<kormi::ui::CellToggleComponent*>(getCellComponent(c, row)))
                cell->m_toggle.setToggleState(isTicked(idOf(row, c)), juce::dontSendNotification);
    repaint();
}

//==============================================================================
SelectMultiChordComponent::SelectMultiChordComponent(SelectNotesComponent::Notes* notes, Scale::Ids* ids)
    : m_tabs(kormi::ui::Constants::Color::TRACK_TAB), m_notes(notes), m_symbols(ids)
{
    setName("Notes & Chord Symbols");
    m_tabs.m_tabHeight = 24;
    m_tabs.m_fontHeight = 13.0f;
    auto* first = m_tabs.addTab(new kormi::ui::TabsComponent::Tab("Notes", &m_notes, false));
    m_tabs.addTab(new kormi::ui::TabsComponent::Tab("Chord Symbols", &m_symbols, false));
    // The table already points at ids; this call looks up the matching user group, which its
    // constructor does not do.
    m_symbols.reset(ids);
    m_tabs.setSelected(first);
    addAndMakeVisible(m_tabs);
}

SelectMultiChordComponent::~SelectMultiChordComponent() = default;

void SelectMultiChordComponent::resized()
{
    m_tabs.setBounds(getLocalBounds());
}

//==============================================================================
SelectChordComponent::SelectChordComponent(Parent* parent) : m_pParent(parent)
{
    m_typeface = CHORDS_TYPEFACE;
    m_menuProvider = [this] { return getChordsMenu(); };
    m_onResult = [this](int id) { onSelectChord(id); };
}

std::shared_ptr<juce::PopupMenu> SelectChordComponent::getChordsMenu()
{
    if (m_pParent == nullptr)
        return getChordsMenu_S({}, nullptr, nullptr);
    return getChordsMenu_S(m_pParent->chordNullText(m_pContext), m_pParent->getSelectedChord(m_pContext),
                           m_pParent->getSelectedMultiChord(m_pContext));
}

std::shared_ptr<juce::PopupMenu> SelectChordComponent::getChordsMenu_S(juce::String const& nullText, Chord const* chord,
                                                                       MultiChord const* multiChord)
{
    using namespace chord_selectors;
    auto menu = std::make_shared<juce::PopupMenu>();
    menu->setLookAndFeel(&kormi::ui::ChordLookAndFeel::get());
    if (nullText.isNotEmpty())
        menu->addItem(-1, nullText, true, chord == nullptr && multiChord == nullptr);
    // Declared outside the block because chord may point at it until the last tick is worked out.
    // A multi-chord with both root and type replaces the chord passed in.
    Chord fromMulti;
    if (multiChord != nullptr && multiChord->m_root >= 0 && multiChord->m_scale >= 0)
    {
        fromMulti = Chord(Note(21 + multiChord->m_root), Scale::byId(multiChord->m_scale));
        chord = &fromMulti;
    }
    auto const types = listedTypes();
    int const count = (int) types.size();
    for (int i = 0; i < 12; ++i)
    {
        juce::PopupMenu root;
        root.setLookAndFeel(&kormi::ui::ChordLookAndFeel::get());
        for (int t = 0; t < count; ++t)
        {
            auto const ticked = chord != nullptr && chord->m_pScale == types[(size_t) t]
                                && chord->m_root.pitchClass() == Note::pitchClassOf(21 + i);
            // Ids start at 1 because JUCE returns 0 for a dismissed menu. With 30 types, root 3
            // and type 4 give 1 + 3 * 30 + 4 = 95.
            root.addItem(1 + i * count + t, chordOn(i, types[(size_t) t]).toUnicodeString(), true, ticked);
        }
        menu->addSubMenu(chordOn(i, Scale::find({})).toUnicodeString(), root);
    }
    return menu;
}

int SelectChordComponent::getChordByResultId(int resultId, Chord& chord)
{
    if (resultId < 1)
        return resultId;
    auto const types = chord_selectors::listedTypes();
    int const count = (int) types.size();
    // With 30 types, id 95 becomes index 94: root 94 / 30 = 3 and type 94 % 30 = 4, as
    // getChordsMenu_S packed them. An index of 360 or more yields 0, which onSelectChord ignores.
    int const index = resultId - 1;
    if (count == 0 || index >= 12 * count)
        return 0;
    chord = chord_selectors::chordOn(index / count, types[(size_t) (index % count)]);
    chord.clearBass();
    return resultId;
}

void SelectChordComponent::onSelectChord(int resultId)
{
    if (m_pParent == nullptr)
        return;
    Chord chord(Note(24), Scale::find({}));
    auto const id = getChordByResultId(resultId, chord);
    if (id == 0)
        return;
    if (id == -1)
    {
        if (m_pParent->getSelectedChord(m_pContext) != nullptr)
        {
            m_pParent->onSelectChord(m_pContext, nullptr);
            update();
        }
        return;
    }
    if (id == MULTI_CHORD_EDITOR)
    {
        // Emptied first, as the sets may hold earlier edits and the parent may have no
        // multi-chord. Working on copies leaves the parent's value alone until the window closes.
        m_notes.reset();
        m_symbols.reset();
        if (auto const* current = m_pParent->getSelectedMultiChord(m_pContext))
        {
            m_notes = current->m_notes;
            m_symbols = current->m_scales;
        }
        auto* editor = new SelectMultiChordComponent(&m_notes, &m_symbols);
        // Becomes null when this box is deleted, so a late result does nothing. A result of 0
        // drops the edits.
        juce::Component::SafePointer<SelectChordComponent> self(this);
        kormi::ui::ModalWindow::show(
            new kormi::ui::ModalWindowOfComponent(editor, chord_selectors::EDITOR_WIDTH,
                                                  chord_selectors::EDITOR_HEIGHT),
            [self](int result) {
                if (self == nullptr || result == 0 || self->m_pParent == nullptr)
                    return;
                self->m_pParent->onSelectMultiChord(self->m_pContext, MultiChord(self->m_notes, self->m_symbols));
                self->update();
            },
            false);
        return;
    }
    if (id < 0)
        return;
    if (auto const* current = m_pParent->getSelectedChord(m_pContext); current != nullptr && *current == chord)
        return;
    // This is the address of a local, so a parent that keeps the chord beyond the call has to copy
    // it.
    m_pParent->onSelectChord(m_pContext, &chord);
    update();
}

void SelectChordComponent::update(bool)
{
    if (m_pParent == nullptr)
        return;
    auto const size = m_pParent->getFontSize(m_pContext);
    // Each lambda sets typeface and height along with the text, since the box may have shown the
    // other kind before. Chord text is 3 larger: 17 for the default size of 14.
    auto showChord = [&](Chord const& chord) {
        m_typeface = CHORDS_TYPEFACE;
        m_fontHeight = size + 3.0f;
        setText(chord.toUnicodeString(), false);
        repaint();
    };
    auto showText = [&](juce::String const& text) {
        m_typeface = {};
        m_fontHeight = size;
        setText(text, false);
        repaint();
    };
    if (auto const* chord = m_pParent->getSelectedChord(m_pContext))
        return showChord(*chord);
    auto const* multi = m_pParent->getSelectedMultiChord(m_pContext);
    if (multi == nullptr)
        return showText(m_pParent->chordNullText(m_pContext));
    // A root and a type together are shown as one chord, in line with the tick in getChordsMenu_S.
    if (multi->m_root >= 0 && multi->m_scale >= 0)
        return showChord(Chord(Note(21 + multi->m_root), Scale::byId(multi->m_scale)));
    showText(multi->m_notes.none() && multi->m_scales.none() ? "None" : "Multiple");
}
} // namespace vantelo::ui
