/*
 * Shows one transposition rule in a column of controls and carries each change over to the
 * navigator's selection. m_pCTA points at the shown working rule without owning it: updateUI()
 * copies that rule's fields into the controls, and the menu methods read it to place their ticks.
 * The onSelect handlers write fields through callbackOnSelection(), so the shown rule changes only
 * as part of the selection. A class change replaces rule objects instead, so onSelectCTA() must
 * also move m_pCTA to the new object. Played roots and chord types are edited in inverted scratch
 * sets, because the rule stores the muted ones.
 */
#include "vantelo/ui/style/CTAComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace cta_editor
{
// Layout of the rule editor.
constexpr int MARGIN = 7;
constexpr int FRAME_HEIGHT = 20;
constexpr int GENERIC_WIDTH = 290;
// With CONTROL_WIDTH this puts the right edge of the controls at 127 + 170 = 297, the same as that
// of the "Generic" frame (7 + 290). It also limits the captions, which sit to the left of this x.
constexpr int CONTROL_X = 127;
constexpr int CONTROL_WIDTH = 170;
constexpr int CONTROL_HEIGHT = 26;
// Nine controls start at y = 27, so the last one begins at 27 + 8 * 33 = 291 and ends at 317.
constexpr int ROW_STEP = 33;
constexpr int RIGHT_X = 304;
// Height kept free for the notes: NOTES_GAP plus three notes, 62 + 3 * 26 = 140. Change the three
// constants together, or the last note no longer ends at the bottom margin.
constexpr int SELECTOR_SHORTFALL = 140;
constexpr int NOTES_GAP = 62;
constexpr int NOTE_HEIGHT = 26;

// Expects-chord menu ids.
constexpr int BIND_YES = 1;
constexpr int BIND_NO = 2;

// One entry of the type menu. The kind tells entries apart only for the shift classes; the other
// classes have a single entry each, with KIND_CHORD.
struct TypeItem
{
    int id;
    int type;
    int kind;
};

// The type menu: id, class and kind of the new rule.
constexpr TypeItem TYPE_ITEMS[] = {
    { 1, CTA::TYPE_NULL, CTA::KIND_CHORD },    { 2, CTA::TYPE_FREE, CTA::KIND_CHORD },
    { 4, CTA::TYPE_USHIFT, CTA::KIND_CHORD },  { 5, CTA::TYPE_USHIFT, CTA::KIND_BASS },
    { 6, CTA::TYPE_USHIFT, CTA::KIND_RIFF },   { 7, CTA::TYPE_USHIFT, CTA::KIND_MELODY },
    { 8, CTA::TYPE_NSHIFT, CTA::KIND_CHORD },  { 9, CTA::TYPE_NSHIFT, CTA::KIND_BASS },
    { 10, CTA::TYPE_NSHIFT, CTA::KIND_RIFF },  { 11, CTA::TYPE_NSHIFT, CTA::KIND_MELODY },
    { 12, CTA::TYPE_DSHIFT, CTA::KIND_CHORD }, { 13, CTA::TYPE_DSHIFT, CTA::KIND_BASS },
    { 14, CTA::TYPE_DSHIFT, CTA::KIND_RIFF },  { 15, CTA::TYPE_DSHIFT, CTA::KIND_MELODY },
    { 16, CTA::TYPE_FIXED, CTA::KIND_CHORD },  { 17, CTA::TYPE_GUITAR, CTA::KIND_CHORD },
};

// Returns null for an id without an entry, such as 3, which the table leaves out. Callers that
// take ids from outside check for null; ruleMenu() dereferences the result directly, so every id
// it adds must be in the table.
TypeItem const* typeItem(int id)
{
    for (auto const& item : TYPE_ITEMS)
        if (item.id == id)
            return &item;
    return nullptr;
}

// The chord-switch menu, in its order: id = RTR + 1.
constexpr int RTR_ITEMS[] = { CTA::RTR_STOP, CTA::RTR_SOFT_RETRIGGER, CTA::RTR_HARD_RETRIGGER,
                              CTA::RTR_ROOT_RETRIGGER };

// Only decides whether the limit key box is editable. An N-Shift rule still stores its limit key,
// so going from U-Shift to N-Shift and then D-Shift brings the same key back.
bool limitKeyEditable(CTA const& rule)
{
    return rule.type() == CTA::TYPE_USHIFT || rule.type() == CTA::TYPE_DSHIFT;
}

// Decides whether the "No" entry of the expects-chord menu is enabled for the shown rule.
bool mayIgnoreChord(CTA const& rule)
{
    return rule.type() == CTA::TYPE_NULL || rule.type() == CTA::TYPE_FREE;
}

// An attached label follows its control and shares its parent, so captions need neither
// addAndMakeVisible() nor bounds in resized().
void attach(juce::Label& label, juce::Component& control)
{
    label.setJustificationType(juce::Justification::centredRight);
    label.attachToComponent(&control, true);
}
} // namespace cta_editor
} // namespace

CTAComponent::Instance::Instance(CTAComponent& owner) : m_owner(owner)
{
    using namespace cta_editor;
    m_generic.m_title = "Generic";
    m_hotNotes.m_title = "Hot Notes & Chord Symbols";
    addAndMakeVisible(m_generic);
    addAndMakeVisible(m_hotNotes);

    std::pair<juce::Label*, juce::Component*> const captions[] = {
        { &m_typeLabel, &m_type },
        { &m_chordLabel, &m_chord },
        { &m_bindLabel, &m_bind },
        { &m_rtrLabel, &m_rtr },
        { &m_tjpLabel, &m_tjp },
        { &m_limitLabel, &m_limit },
        { &m_ctaRangeLabel, &m_ctaRange },
        { &m_forcedRangeLabel, &m_forcedRange },
        { &m_playableRangeLabel, &m_playableRange },
    };
    for (auto const& [label, control] : captions)
    {
        addAndMakeVisible(control);
        attach(*label, *control);
    }
    std::pair<juce::Label*, char const*> const notes[] = {
        { &m_ctaRangeNote, "*CTA Range: Notes outside this range will not be transposed." },
        { &m_forcedRangeNote,
          "*Forced Range: Notes outside this range will be transposed with the appropriate octave to lie within." },
        { &m_playableRangeNote, "*Playable Range: Notes outside this range will not be played." },
    };
    for (auto const& [label, text] : notes)
    {
        label->setText(text, juce::dontSendNotification);
        label->setFont(juce::Font(14.0f, juce::Font::italic));
        label->setJustificationType(juce::Justification::topLeft);
        addAndMakeVisible(label);
    }
    addAndMakeVisible(m_selector);
    m_selector.m_notes.m_listeners.add(this);
    m_selector.m_symbols.m_listeners.add(this);

    // Each provider builds a fresh menu when called, so ticks and enabled entries match the rule
    // shown at that moment.
    m_type.m_menuProvider = [this] { return getCTAMenu(); };
    m_type.m_onResult = [this](int id) { onSelectCTA(id); };
    m_bind.m_menuProvider = [this] { return getBindChordMenu(); };
    m_bind.m_onResult = [this](int id) { onSelectBindChord(id); };
    m_rtr.m_menuProvider = [this] { return getRTRMenu(); };
    m_rtr.m_onResult = [this](int id) { onSelectRTR(id); };
    m_tjp.m_menuProvider = [this] { return getTJPMenu(); };
    m_tjp.m_onResult = [this](int id) { onSelectTJP(id); };
    m_limit.m_menuProvider = [this] { return m_limit.getNotesMenu(); };
}

// The selector is a member and still exists while this body runs. The listener entries have to go
// now, before the object they point to is gone.
CTAComponent::Instance::~Instance()
{
    m_selector.m_notes.m_listeners.remove(this);
    m_selector.m_symbols.m_listeners.remove(this);
}

// Sizes are clamped at 0 and the column's y at the bottom margin, so in a low window the lower
// controls shrink to zero height instead of getting a negative one.
void CTAComponent::Instance::resized()
{
    using namespace cta_editor;
    int const w = std::max(0, getWidth() - 2 * MARGIN);
    int const h = std::max(0, getHeight() - 2 * MARGIN);
    int const bottom = MARGIN + h;
    m_generic.setBounds(MARGIN, MARGIN, std::min(w, GENERIC_WIDTH), FRAME_HEIGHT);

    juce::Component* const column[] = { &m_type,  &m_chord,    &m_bind,        &m_rtr,          &m_tjp,
                                        &m_limit, &m_ctaRange, &m_forcedRange, &m_playableRange };
    int y = std::min(bottom, MARGIN + FRAME_HEIGHT);
    for (auto* control : column)
    {
        control->setBounds(CONTROL_X, y, CONTROL_WIDTH, std::min(CONTROL_HEIGHT, std::max(0, bottom - y)));
        y = std::min(bottom, y + ROW_STEP);
    }

    int const rightX = MARGIN + RIGHT_X;
    int const rightWidth = std::max(0, w - RIGHT_X);
    m_hotNotes.setBounds(rightX, MARGIN, rightWidth, FRAME_HEIGHT);
    int const selectorHeight = std::max(0, h - SELECTOR_SHORTFALL);
    m_selector.setBounds(rightX, MARGIN + FRAME_HEIGHT, rightWidth, selectorHeight);

    // For a height of 500, h is 486 and the selector is 346 high, from y = 27 to 373. The notes
    // then start at 7 + 346 + 62 = 415 and end at 493, which is MARGIN + h.
    int noteY = MARGIN + selectorHeight + NOTES_GAP;
    for (auto* note : { &m_ctaRangeNote, &m_forcedRangeNote, &m_playableRangeNote })
    {
        note->setBounds(MARGIN, noteY, w, NOTE_HEIGHT);
        noteY += NOTE_HEIGHT;
    }

    // The pointer to member lets one handler serve all three ranges. Both bounds are written to
    // each selected rule, then updateUI() reads the shown rule back into the boxes.
    auto bindRange = [this](MidiRangeComponent::MenuBox& box, CTA::KeyRange CTA::*field) {
        box.m_onChange = [this, field](juce::Range<int> const& range) {
            m_owner.m_pNavigator->callbackOnSelection([&](Style::Section*, CTA* rule) {
                (rule->*field).m_start = range.getStart();
                (rule->*field).m_end = range.getEnd();
            });
            updateUI();
        };
    };
    bindRange(m_ctaRange, &CTA::m_ctaRange);
    bindRange(m_forcedRange, &CTA::m_forcedRange);
    bindRange(m_playableRange, &CTA::m_playableRange);
}

juce::String CTAComponent::Instance::typeText(CTA const& rule)
{
    // subScales() marks the classes whose kind matters; ruleMenu() uses the same test for its
    // ticks.
    if (rule.subScales())
        return rule.name() + " [" + CTA::kindName(rule.m_kind) + "]";
    return rule.name();
}

// Call this after m_pCTA is pointed at another rule or its fields change. Without a rule it
// returns early and the controls keep what they showed before.
void CTAComponent::Instance::updateUI()
{
    if (m_pCTA == nullptr)
        return;
    auto const& rule = *m_pCTA;
    m_type.setText(typeText(rule), false);
    m_chord.update();
    m_bind.setText((rule.m_flags & CTA::FLAG_EXPECTS_CHORD) != 0 ? "Yes" : "No", false);
    m_limit.update(cta_editor::limitKeyEditable(rule));
    m_rtr.setText(CTA::rtrName(rule.m_rtr), false);
    m_tjp.setText(CTA::tjpName(rule.m_tjp), false);
    m_ctaRange.m_range = { rule.m_ctaRange.m_start, rule.m_ctaRange.m_end };
    // An end below the start is shown as an empty range: 60 to 40 becomes 60 to 60. Only the
    // display is adjusted; the rule keeps its values.
    m_forcedRange.m_range = { rule.m_forcedRange.m_start,
                              std::max(rule.m_forcedRange.m_start, rule.m_forcedRange.m_end) };
    m_playableRange.m_range = { rule.m_playableRange.m_start, rule.m_playableRange.m_end };
    for (auto* box : { &m_ctaRange, &m_forcedRange, &m_playableRange })
        box->updateText();
    // A ticked entry means the rule plays under that root or chord type.
    m_playedRoots = ~rule.m_mutedRoots;
    m_playedTypes = ~rule.m_mutedTypes;
    // The selector gets the address of the member, not of the rule's own set, so its clicks reach
    // the rules only through onSelectedNotesChanged(). The type set below works the same way with
    // onSelectedSymbolsChanged().
    m_selector.m_notes.m_pNotes = &m_playedRoots;
    m_selector.m_notes.updateContent();
    m_selector.m_notes.repaint();
    m_selector.m_symbols.reset(&m_playedTypes);
}

std::shared_ptr<juce::PopupMenu> CTAComponent::Instance::getCTAMenu() const
{
    return ruleMenu(m_pCTA);
}

std::shared_ptr<juce::PopupMenu> CTAComponent::Instance::ruleMenu(CTA const* current)
{
    using namespace cta_editor;
    auto menu = std::make_shared<juce::PopupMenu>();
    // Classes without sub-scales are ticked on the class alone. A U-Shift rule of kind Bass ticks
    // id 5 and leaves 4, 6 and 7 clear.
    auto ticked = [current](TypeItem const& item) {
        if (current == nullptr || current->type() != item.type)
            return false;
        return !current->subScales() || current->m_kind == item.kind;
    };
    auto add = [&](juce::PopupMenu& into, int id, juce::String const& caption) {
        into.addItem(id, caption, true, ticked(*typeItem(id)));
    };
    add(*menu, 1, "Bypass");
    add(*menu, 2, "Free");
    add(*menu, 16, "Fixed");
    char const* shifts[] = { "U-Shift", "N-Shift", "D-Shift" };
    char const* kinds[] = { "Chord", "Bass", "Riff", "Melody" };
    // The ids run in blocks of four from 4, so captions and TYPE_ITEMS must keep the same order.
    // D-Shift (s = 2) with Bass (k = 1) gives 4 + 8 + 1 = 13.
    for (int s = 0; s < 3; ++s)
    {
        juce::PopupMenu sub;
        for (int k = 0; k < 4; ++k)
            add(sub, 4 + 4 * s + k, kinds[k]);
        menu->addSubMenu(shifts[s], sub);
    }
    add(*menu, 17, "Guitar");
    return menu;
}

// Leaves the old rule untouched and hands ownership of the new one to the caller, who must put it
// in the old rule's place.
std::unique_ptr<CTA> CTAComponent::Instance::createFromId(int id, CTA const& old)
{
    auto const* item = cta_editor::typeItem(id);
    if (item == nullptr)
        return nullptr;
    auto made = CTA::create(item->type);
    // Read before m_flags is overwritten below: whether a rule expects a chord comes from the new
    // class's default, while the other flags come from the old rule.
    uint32_t const expects = made->m_flags & CTA::FLAG_EXPECTS_CHORD;
    made->m_spRoot = old.m_spRoot;
    made->m_limitKey = old.m_limitKey;
    made->m_forcedRange = old.m_forcedRange;
    made->m_ctaRange = old.m_ctaRange;
    made->m_playableRange = old.m_playableRange;
    made->m_rtr = old.m_rtr;
    made->m_tjp = old.m_tjp;
    made->m_mutedRoots = old.m_mutedRoots;
    made->m_mutedTypes = old.m_mutedTypes;
    made->m_flags = (old.m_flags & ~CTA::FLAG_EXPECTS_CHORD) | expects;
    made->m_kind = item->kind;
    // The carried section switch holds only while both rules agree on isNull(). From U-Shift to
    // Bypass it becomes TJP_STOP, and back again TJP_RETRIGGER, whatever was chosen before; from
    // U-Shift to N-Shift it stays.
    if (made->isNull() != old.isNull())
        made->m_tjp = made->isNull() ? CTA::TJP_STOP : CTA::TJP_RETRIGGER;
    return made;
}

// An unknown id is refused here, so createFromId() cannot return null in either branch below.
void CTAComponent::Instance::onSelectCTA(int id)
{
    if (m_pCTA == nullptr || cta_editor::typeItem(id) == nullptr)
        return;
    auto& group = *m_owner.m_pGroup;
    auto& navigator = *m_owner.m_pNavigator;
    if (auto* container = group.m_pContainer)
    {
        // Only the shown sub-rule of the shown container is replaced.
        auto* old = container->child(group.m_subIndex);
        // The new rule is built while the old one is still in the container, since its fields are
        // copied from there. The raw pointer is taken before the move, which leaves made empty.
        auto made = createFromId(id, *old);
        auto* shown = made.get();
        container->setChild(group.m_subIndex, std::move(made));
        m_pCTA = shown;
    }
    else
    {
        // Every selected row with a rule of its own; a container row keeps its rule
        // (its sub-rules are edited through the container's own view).
        for (auto* section : navigator.m_selected)
        {
            auto* rule = m_owner.workingRule(section);
            if (rule == nullptr || dynamic_cast<CTAContainer*>(rule) != nullptr)
                continue;
            auto made = createFromId(id, *rule);
            // The comparison and made.get() both come before the move. Otherwise m_pCTA would stay
            // on the replaced rule, or be set from an empty pointer.
            bool const shown = rule == m_pCTA;
            if (shown)
                m_pCTA = made.get();
            group.setCurrentCTA(section, std::move(made));
        }
    }
    updateUI();
    group.updateUI();
}

std::shared_ptr<juce::PopupMenu> CTAComponent::Instance::getBindChordMenu() const
{
    using namespace cta_editor;
    auto menu = std::make_shared<juce::PopupMenu>();
    bool const expects = m_pCTA != nullptr && (m_pCTA->m_flags & CTA::FLAG_EXPECTS_CHORD) != 0;
    menu->addItem(BIND_YES, "Yes", true, expects);
    // "No" can be ticked and disabled at once, when the shown rule has the flag clear but its
    // class is neither Bypass nor Free. Without a shown rule neither entry is ticked.
    menu->addItem(BIND_NO, "No", m_pCTA != nullptr && mayIgnoreChord(*m_pCTA), m_pCTA != nullptr && !expects);
    return menu;
}

void CTAComponent::Instance::onSelectBindChord(int id)
{
    using namespace cta_editor;
    if (id != BIND_YES && id != BIND_NO)
        return;
    m_owner.m_pNavigator->callbackOnSelection([id](Style::Section*, CTA* rule) {
        if (id == BIND_YES)
            rule->m_flags |= CTA::FLAG_EXPECTS_CHORD;
        else
            rule->m_flags &= ~CTA::FLAG_EXPECTS_CHORD;
    });
    if (m_pCTA != nullptr)
        m_bind.setText((m_pCTA->m_flags & CTA::FLAG_EXPECTS_CHORD) != 0 ? "Yes" : "No", false);
}

std::shared_ptr<juce::PopupMenu> CTAComponent::Instance::getRTRMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    // PopupMenu does not accept 0 as an item id, hence the offset of one, which onSelectRTR()
    // takes off again. The section switch menu uses the same offset.
    for (int rtr : cta_editor::RTR_ITEMS)
        menu->addItem(rtr + 1, CTA::rtrName(rtr), true, m_pCTA != nullptr && m_pCTA->m_rtr == rtr);
    return menu;
}

void CTAComponent::Instance::onSelectRTR(int id)
{
    auto const& items = cta_editor::RTR_ITEMS;
    // Only values offered in the menu get through, so no other number is stored in m_rtr.
    if (std::find(std::begin(items), std::end(items), id - 1) == std::end(items))
        return;
    m_owner.m_pNavigator->callbackOnSelection([id](Style::Section*, CTA* rule) { rule->m_rtr = id - 1; });
    if (m_pCTA != nullptr)
        m_rtr.setText(CTA::rtrName(m_pCTA->m_rtr), false);
}

std::shared_ptr<juce::PopupMenu> CTAComponent::Instance::getTJPMenu() const
{
    auto menu = std::make_shared<juce::PopupMenu>();
    for (int tjp : { CTA::TJP_STOP, CTA::TJP_RETRIGGER })
        menu->addItem(tjp + 1, CTA::tjpName(tjp), true, m_pCTA != nullptr && m_pCTA->m_tjp == tjp);
    return menu;
}

void CTAComponent::Instance::onSelectTJP(int id)
{
    if (id != CTA::TJP_STOP + 1 && id != CTA::TJP_RETRIGGER + 1)
        return;
    m_owner.m_pNavigator->callbackOnSelection([id](Style::Section*, CTA* rule) { rule->m_tjp = id - 1; });
    if (m_pCTA != nullptr)
        m_tjp.setText(CTA::tjpName(m_pCTA->m_tjp), false);
}

void CTAComponent::Instance::onSelectChord(void*, Chord const* chord)
{
    m_owner.m_pNavigator->callbackOnSelection([chord](Style::Section*, CTA* rule) {
        // Each rule gets its own new Chord instead of a change to the existing one. createFromId()
        // shares root chords between rules, so an edit in place could also alter a rule that is
        // not selected.
        rule->m_spRoot = chord != nullptr ? std::make_shared<Chord>(*chord) : nullptr;
    });
    m_chord.update();
}

Chord const* CTAComponent::Instance::getSelectedChord(void*)
{
    return m_pCTA != nullptr ? m_pCTA->m_spRoot.get() : nullptr;
}

juce::String CTAComponent::Instance::chordNullText(void*) const
{
    return "Inherit Style";
}

void CTAComponent::Instance::onSelectNote(Note const* note)
{
    // The choice is copied by value before the loop; null, the "None" choice, is stored as
    // NO_LIMIT_KEY.
    Note const chosen = note != nullptr ? Note(note->m_number, note->m_accidental) : Note(CTA::NO_LIMIT_KEY, 0);
    m_owner.m_pNavigator->callbackOnSelection([chosen](Style::Section*, CTA* rule) { rule->m_limitKey = chosen; });
    if (m_pCTA != nullptr)
        m_limit.update(cta_editor::limitKeyEditable(*m_pCTA));
}

// Null means no limit key, which is any negative number. Otherwise the result points into this
// object, and the next call overwrites it.
CTA::KeyNote const* CTAComponent::Instance::getSelectedNote()
{
    if (m_pCTA == nullptr || m_pCTA->m_limitKey.m_number < 0)
        return nullptr;
    m_shownLimit = CTA::KeyNote(m_pCTA->m_limitKey, CTA::KeyNote::Near);
    return &m_shownLimit;
}

juce::String CTAComponent::Instance::noteNullText() const
{
    return "None";
}

// A negative bit replaces the whole set: with only 0 and 7 played, every other root is muted in
// each selected rule. A bit from 0 to 11 changes that root alone, so rules that differ elsewhere
// keep their differences. Larger bits are ignored.
void CTAComponent::Instance::onSelectedNotesChanged(SelectNotesComponent::Notes& notes, int bit, bool state)
{
    auto const played = notes;
    m_owner.m_pNavigator->callbackOnSelection([&](Style::Section*, CTA* rule) {
        if (bit < 0)
            rule->m_mutedRoots = ~played;
        else if (bit < 12)
            rule->m_mutedRoots.set((size_t) bit, !state);
    });
}

// Follows the same scheme for chord types, with the size of the muted set as the upper bound.
// Ticking id 5 (state true) clears bit 5 of m_mutedTypes and leaves the other types of each rule
// as they were.
void CTAComponent::Instance::onSelectedSymbolsChanged(Scale::Ids& ids, int id, bool state)
{
    auto const played = ids;
    m_owner.m_pNavigator->callbackOnSelection([&](Style::Section*, CTA* rule) {
        if (id < 0)
            rule->m_mutedTypes = ~played;
        else if (id < (int) rule->m_mutedTypes.size())
            rule->m_mutedTypes.set((size_t) id, !state);
    });
}
} // namespace vantelo::ui
