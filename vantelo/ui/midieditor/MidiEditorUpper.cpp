/*
 * Draws a two-row header, sections above and their measures below, and turns mouse input on it
 * into a selection, inspector properties, a popup menu and edits of the style. A press stores the
 * selection (kind, section index, measure index, echo flag and tick range), which painting, the
 * inspector and the menu then read. The menu answers later with a command id, so the command
 * handler checks playback and looks the section up again before it edits. Edits take an undo
 * snapshot first and end in a refresh, which cleans up the style, tells the listeners and drops
 * the selection.
 */
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/style/StyleNev.h"
#include "vantelo/style/SectionNames.h"
#include "vantelo/ui/browsers/PropertyInspector.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantelo::ui
{
namespace Color = kormi::ui::Constants::Color;
using Upper = MidiEditorComponent::Upper;

namespace
{
namespace midi_editor_upper
{
juce::Colour const BASE_SECTION { 0xff343434 };
juce::Colour const BASE_MEASURE { 0xffd2d2d2 };
constexpr char const* PLAYING = "No Edits (Arranger is playing)";
constexpr char const* INVALID = "Invalid input";

bool isEventsBase(Style::Section const& s) noexcept
{
    return s.m_kind == SectionNames::KIND_EVENTS_BASE;
}

// Calls visit(index, start, end) for each measure of a section or echo.
template <class Visit>
void forEachMeasure(Style const& style, Style::Section const& item, Visit&& visit)
{
    // The index restarts at 0 for the item passed in, so a section and its echo both have a
    // measure 0. The walk ends when measureRange finds no further measure or when visit returns
    // false.
    unsigned start = 0, end = 0;
    for (unsigned i = 0; style.measureRange(&item, i, start, end); ++i)
        if (!visit(i, start, end))
            return;
}

/** Takes the undo step of an edit about to be made. */
void snapshotForUndo()
{
    // There may be no undo object; the edit then goes ahead without an undo step.
    if (auto* undo = UndoStyle::instance())
        undo->snapshot();
}
} // namespace midi_editor_upper
} // namespace

Upper::Upper(TimelineCursor& axis, Context& context) : m_axis(axis), m_context(context) {}

// Ticks per quarter note. The fallback keeps a missing style or a resolution of 0 out of the
// division in xOf.
unsigned Upper::ppq() const
{
    auto const* style = m_context.style();
    return style != nullptr && style->m_ppq > 0 ? style->m_ppq : DEFAULT_PPQ;
}

int Upper::viewOffset() const
{
    auto* scroll = m_axis.timelineScrollableComponent();
    return scroll != nullptr ? scroll->getViewport().getViewPositionX() : 0;
}

// Inverse of xOf, from a pixel in the view to a tick. With 480 ticks per quarter and zoom 1, a
// point two quarters' worth of pixels from the timeline's start gives 960 ticks past the axis
// offset. The clamp to 0 comes before the cast because a negative float has no defined conversion
// to unsigned.
unsigned Upper::tickAt(float x) const
{
    auto const z = *m_axis.timelineZoom();
    float const ticks = (float) ppq() * (x + (float) viewOffset()) / ((float) PIXELS_PER_QUARTER * z);
    return m_axis.ticksOffset() + (unsigned) std::max(0.0f, ticks);
}

float Upper::xOf(unsigned tick) const
{
    // Scrolling right by 100 pixels puts the timeline's origin at -100.
    float const x0 = (float) std::min(getWidth(), -viewOffset());
    float const k = (float) PIXELS_PER_QUARTER * *m_axis.timelineZoom() / (float) ppq();
    // The subtraction is done in float, so a tick before the axis offset gives a negative
    // position; in unsigned arithmetic it would wrap to a huge one. The cast to int cuts to whole
    // pixels, so converting back with tickAt can land on a slightly different tick.
    return x0 + (float) (int) (((float) tick - (float) m_axis.ticksOffset()) * k);
}

// Goes by m_sectionIndex alone and does not look at m_selectionKind, so it still returns a section
// after refresh has cleared the kind. Callers that need a live selection must test the kind
// themselves. An index beyond the current list gives null.
Style::Section* Upper::selectedSection() const
{
    auto* style = m_context.style();
    if (style == nullptr || style->m_tracks.empty() || m_sectionIndex >= style->m_sections.size())
        return nullptr;
    return style->m_sections[m_sectionIndex];
}

// A handler in m_tell replaces the message box.
void Upper::tell(juce::String const& title, juce::String const& text) const
{
    if (m_tell)
        m_tell(title, text);
    else
        kormi::ui::MsgBox::show(title, text, kormi::ui::MsgBox::Options {}, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Painting and clicks

void Upper::paint(juce::Graphics& g)
{
    using namespace midi_editor_upper;
    auto const* style = m_context.style();
    if (style == nullptr || style->m_tracks.empty())
        return;
    // Shown alone, the section starts at the axis's first tick.
    bool const single = showsSingleSection();
    unsigned const first = m_axis.ticksOffset();
    g.setFont(13.0f);
    for (size_t index = 0; index < style->m_sections.size(); ++index)
    {
        auto const* section = style->m_sections[index];
        // In the single view, sections that do not start at the axis offset are skipped, but index
        // still counts them, so it stays comparable with m_sectionIndex.
        if (single && section->m_start != first)
            continue;
        bool const base = isEventsBase(*section);
        float const x = xOf(section->m_start);
        // The width is the difference of two converted positions, not a converted length, so a
        // band ends on the same pixel where a section starting at that tick begins.
        auto const band = juce::Rectangle<float>(x, 0.0f, xOf(section->m_end) - x, (float) BAND_HEIGHT);
        g.setColour(base ? BASE_SECTION : Color::MIDI_EDITOR_HEADER_SECTION);
        g.fillRect(band);
        g.setColour(juce::Colours::darkgrey);
        g.drawRect(band, 1.0f);
        g.setColour(juce::Colours::white);
        // Centred on the part of the band in sight, so that a section wider than the view keeps its name shown.
        g.drawText(section->m_name, band.getIntersection(getLocalBounds().toFloat()), juce::Justification::centred,
                   true);

        // Draws the second row for the section or for its echo. The echo flag is needed because
        // both number their measures from 0: without it, selecting measure 2 of the echo would
        // also frame measure 2 of the section.
        auto measures = [&](Style::Section const& item, bool echo) {
            forEachMeasure(*style, item, [&](unsigned i, unsigned start, unsigned end) {
                float const mx = xOf(start);
                auto const cell = juce::Rectangle<float>(mx, (float) BAND_HEIGHT, xOf(end) - mx, (float) BAND_HEIGHT);
                g.setColour(base ? BASE_MEASURE : Color::MIDI_EDITOR_HEADER_MEASURE);
                g.fillRect(cell);
                g.setColour(juce::Colours::darkgrey);
                g.drawRect(cell, 1.0f);
                g.setColour(juce::Colours::black);
                g.drawText(juce::String(i + 1), cell, juce::Justification::centred, true);
                // A selection kind of 0 means a measure, 1 a whole section and -1 nothing.
                if (m_selectionKind == 0 && m_sectionIndex == index && m_measureIndex == i && m_inEcho == echo)
                {
                    g.setColour(Color::SELECTION_MENU);
                    g.drawRect(cell, 2.0f);
                }
                return true;
            });
        };
        measures(*section, false);
        if (section->m_pEcho != nullptr)
            measures(*section->m_pEcho, true);
        if (m_selectionKind == 1 && m_sectionIndex == index && (!single || section == m_context.currentSection()))
        {
            // The frame of a selected section covers both rows and runs on to the end of the echo,
            // although the band in the top row stops at the section's own end.
            unsigned const end = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
            g.setColour(Color::SELECTION_MENU);
            g.drawRect(juce::Rectangle<float>(x, 0.0f, xOf(end) - x, 2.0f * BAND_HEIGHT), 2.0f);
        }
    }
}

// Builds the selection anew on any button. The cursor moves for the left button only, while a
// right press still selects, which gives the menu opened on release something to act on.
void Upper::mouseDown(juce::MouseEvent const& event)
{
    auto const* style = m_context.style();
    if (style == nullptr || style->m_tracks.empty())
        return;
    unsigned const tick = tickAt(event.position.x);
    if (event.mods.isLeftButtonDown() && m_onCursor)
        m_onCursor(tick);
    // Cleared first, so a press below the two rows or outside all sections leaves nothing
    // selected. The loop below also uses the negative value as its sign to go on searching.
    m_selectionKind = -1;
    if (event.position.y <= 2.0f * BAND_HEIGHT)
        for (size_t index = 0; index < style->m_sections.size() && m_selectionKind < 0; ++index)
        {
            auto const* section = style->m_sections[index];
            for (Style::Section const* item : { section, (Style::Section const*) section->m_pEcho.get() })
            {
                // Ranges include their start and exclude their end: a tick on the border of two
                // sections belongs to the later one.
                if (item == nullptr || tick < item->m_start || tick >= item->m_end)
                    continue;
                bool const echo = item != section;
                m_sectionIndex = (unsigned) index;
                // The top row selects the section, the second row a measure. Over an echo both
                // rows select a measure, since an echo has no band of its own.
                m_selectionKind = !echo && event.position.y <= BAND_HEIGHT ? 1 : 0;
                if (m_selectionKind == 1)
                {
                    // The range of a selected section leaves out its echo. buildMenu compares the
                    // release point with this range.
                    m_selectedBegin = section->m_start;
                    m_selectedEnd = section->m_end;
                }
                midi_editor_upper::forEachMeasure(*style, *item, [&](unsigned i, unsigned start, unsigned end) {
                    if (tick < start || tick >= end)
                        return true;
                    // Kept for a section selection too, because the split command cuts at the
                    // measure under the pointer. m_inEcho, by contrast, is written for measures
                    // only and means something only while the kind is 0.
                    m_measureIndex = i;
                    if (m_selectionKind == 0)
                    {
                        m_selectedBegin = start;
                        m_selectedEnd = end;
                        m_inEcho = echo;
                    }
                    return false;
                });
                // Leaves only the inner loop; the outer one stops because the kind is no longer
                // negative.
                break;
            }
        }
    // Runs after a miss as well, so that the inspector goes back to the properties of the style.
    if (auto* inspector = Highlander<kormi::ui::PropertiesTree>::instance())
        inspector->rebuild(inspectorProperties());
    repaint();
}

// Describes the selected section, the selected measure or, with nothing selected, the style
// itself. The last case borrows the inspector's own getProperties and gives an empty value when no
// inspector exists.
juce::var Upper::inspectorProperties() const
{
    auto const* style = m_context.style();
    if (style == nullptr)
        return {};
    auto const* section =
        m_selectionKind >= 0 && m_sectionIndex < style->m_sections.size() ? style->m_sections[m_sectionIndex] : nullptr;
    if (section == nullptr)
    {
        if (auto* inspector = Highlander<kormi::ui::PropertiesTree>::instance())
            return inspector->getProperties(style);
        return {};
    }
    if (m_selectionKind == 1)
    {
        juce::var object(getSectionProperties(section, "Style Section", false));
        auto* dynamic = object.getDynamicObject();
        dynamic->setProperty("Echo", section->m_pEcho != nullptr
                                         ? juce::var(getSectionProperties(section->m_pEcho.get(), "Echo", true))
                                         : juce::var("None"));
        dynamic->setProperty("Successor",
                             section->m_pSuccessor != nullptr ? section->m_pSuccessor->m_name : juce::String("None"));
        return object;
    }
    // The var returned below takes a counted reference to this object, so it needs no delete.
    auto* measure = new juce::DynamicObject();
    measure->setProperty(kormi::ui::PropertiesTree::CAPTION_PROPERTY, "Measure " + juce::String(m_measureIndex + 1));
    measure->setProperty("Parent Section", section->m_name);
    // The ticks are unsigned; a 64-bit value holds their whole range without turning negative.
    measure->setProperty("Timestamp Begin", (juce::int64) m_selectedBegin);
    measure->setProperty("Timestamp End", (juce::int64) m_selectedEnd);
    return juce::var(measure);
}

// Moves the cursor to the start of the section under the pointer, with the echo counted as part of
// it. The presses have already been through mouseDown, so this overrides the cursor position set
// there.
void Upper::mouseDoubleClick(juce::MouseEvent const& event)
{
    auto const* style = m_context.style();
    if (style == nullptr || style->m_tracks.empty() || !event.mods.isLeftButtonDown() || !m_onCursor)
        return;
    unsigned const tick = tickAt(event.position.x);
    for (auto const* section : style->m_sections)
    {
        unsigned const end = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
        if (tick >= section->m_start && tick < end)
        {
            m_onCursor(section->m_start);
            return;
        }
    }
}

void Upper::mouseUp(juce::MouseEvent const& event)
{
    if (!event.mods.isPopupMenu())
        return;
    // The press chose the selection and the release only opens the menu; the release tick is
    // passed on so that a drag away from the selection can cancel it.
    auto menu = buildMenu(tickAt(event.position.x));
    if (menu.getNumItems() == 0)
        return;
    // The menu is answered later, when this component may already be deleted; the pointer then
    // reads as null.
    juce::Component::SafePointer<Upper> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options(), [self](int id) {
        if (self != nullptr)
            self->onMenuCommand(id);
    });
}

// ---------------------------------------------------------------------------------------------
// The menu

juce::PopupMenu Upper::buildMenu(unsigned releaseTick) const
{
    using namespace midi_editor_upper;
    // An empty menu means there is nothing to offer, and mouseUp then shows none. The ids added
    // here must match the ranges that onMenuCommand decodes.
    juce::PopupMenu menu;
    if (!m_context.isStopped())
    {
        // The entry is disabled and serves as a message only, so its id does not reach
        // onMenuCommand.
        menu.addItem(-1, PLAYING, false);
        return menu;
    }
    auto const* style = m_context.style();
    auto const* section = selectedSection();
    // The release must fall within the selected range, both ends included. Releasing over the echo
    // of a selected section gives no menu, because the range ends before the echo.
    if (section == nullptr || m_selectionKind < 0 || releaseTick < m_selectedBegin || releaseTick > m_selectedEnd)
        return menu;
    // A section of this kind can only be removed as a whole; its measures get an empty menu.
    if (isEventsBase(*section))
    {
        if (m_selectionKind == 1)
            menu.addItem(CMD_REMOVE_SECTION, "Remove Section");
        return menu;
    }
    // The count travels inside the id: "3" under the append submenu is CMD_APPEND_MEASURES + 3,
    // and onMenuCommand subtracts the base to get 3 back. The custom entry has an id of its own
    // and leads to a prompt.
    auto counts = [](int base, int custom) {
        juce::PopupMenu sub;
        for (int n = 1; n <= 5; ++n)
            sub.addItem(base + n, juce::String(n));
        sub.addItem(custom, "Custom...");
        return sub;
    };
    if (m_selectionKind == 0)
    {
        menu.addSubMenu("Append Measure(s)", counts(CMD_APPEND_MEASURES, CMD_APPEND_CUSTOM));
        menu.addSubMenu("Insert Measure(s)", counts(CMD_INSERT_MEASURES, CMD_INSERT_CUSTOM));
        auto const* holder = m_inEcho ? section->m_pEcho.get() : section;
        if (holder != nullptr)
        {
            menu.addSeparator();
            // The last remaining measure of a section or echo cannot be removed.
            menu.addItem(CMD_REMOVE_MEASURE, "Remove Measure", holder->getMeasuresCount(false) > 1);
        }
        return menu;
    }

    menu.addItem(CMD_APPEND_SECTION, "Append New Section...", (bool) m_defineSection);
    menu.addItem(CMD_INSERT_SECTION, "Insert New Section...", (bool) m_defineSection);
    menu.addItem(CMD_EDIT_SECTION, "Edit Section...", (bool) m_defineSection);
    menu.addItem(CMD_REMOVE_SECTION, "Remove Section", style->numValidSections() > 1);
    // A split needs a measure after the one pressed. In a section of 4 measures, pressing the
    // second (index 1) passes as 4 > 2 and shows "2-3"; pressing the fourth fails as 4 > 4.
    if (section->getMeasuresCount(false) > m_measureIndex + 1)
        menu.addItem(CMD_SPLIT, "Split Section (" + juce::String(m_measureIndex + 1) + "-"
                                    + juce::String(m_measureIndex + 2) + ")");
    if (auto const* next = section->next())
        menu.addItem(CMD_MERGE, "Merge Sections (" + section->m_name + "-" + next->m_name + ")");
    menu.addSeparator();
    menu.addItem(CMD_COPY, "Copy", (bool) m_copy);
    menu.addItem(CMD_PASTE, "Paste", m_copied && m_copied() != nullptr);
    menu.addSeparator();
    juce::PopupMenu before, after;
    for (size_t i = 0; i < style->m_sections.size(); ++i)
    {
        // Skipped sections still use up an index, so the id minus CMD_MOVE is directly the
        // position in m_sections.
        auto const* other = style->m_sections[i];
        if (isEventsBase(*other) || i == m_sectionIndex)
            continue;
        (i < m_sectionIndex ? before : after).addItem(CMD_MOVE + (int) i, other->m_name);
    }
    menu.addSubMenu("Move Section Before", before);
    menu.addSubMenu("Move Section After", after);
    menu.addSeparator();
    // A section holds one echo at most: inserting is open only without one.
    menu.addSubMenu("Insert Echo Measure(s)", counts(CMD_INSERT_ECHO, CMD_ECHO_CUSTOM), section->m_pEcho == nullptr);
    menu.addItem(CMD_REMOVE_ECHO, "Remove Echo", section->m_pEcho != nullptr && section->next() != nullptr);
    menu.addSeparator();
    juce::PopupMenu group;
    char const* const groups[] = { "Intro", "Main", "Fill In", "Ending" };
    // The kind is stored in steps of 100: 0 Intro, 100 Main, 200 Fill In, 300 Ending. A section
    // with another kind shows no tick.
    for (int i = 0; i < 4; ++i)
        group.addItem(CMD_GROUP + i, groups[i], true, section->m_kind == i * 100);
    menu.addSubMenu("Group", group);
    juce::PopupMenu successor;
    // The two switch bits outrank m_pSuccessor: "None" and the named sections are ticked only
    // while both bits are clear.
    auto const switches = section->m_flags;
    bool const previous = (switches & SWITCH_PREVIOUS) != 0;
    bool const ending = (switches & SWITCH_ENDING) != 0;
    successor.addItem(CMD_SUCCESSOR_NONE, "None", true, section->m_pSuccessor == nullptr && !previous && !ending);
    successor.addItem(CMD_SUCCESSOR_PREVIOUS, "Previous Playing", true, previous);
    successor.addItem(CMD_SUCCESSOR_ENDING, "Ending", true, ending);
    successor.addSeparator();
    for (size_t i = 0; i < style->m_sections.size(); ++i)
    {
        auto const* other = style->m_sections[i];
        if (isEventsBase(*other) || other == section)
            continue;
        successor.addItem(CMD_SUCCESSOR + (int) i, other->m_name, true,
                          section->m_pSuccessor == other && !previous && !ending);
    }
    menu.addSubMenu("Successor", successor);
    juce::PopupMenu beats;
    beats.addItem(CMD_FIRST_BEAT, "First Beat Only", true, (switches & SWITCH_ANY_BEAT) == 0);
    beats.addItem(CMD_ANY_BEAT, "Any Beat", true, (switches & SWITCH_ANY_BEAT) != 0);
    menu.addSubMenu("Can Switch On", beats);
    return menu;
}

// Turns typed text into a menu command id, or 0 when there is nothing to do. Only the leading
// digits count: " 12 bars" gives base + 12, while "-3" has none and is refused with a message.
int Upper::measurePromptCommand(int base, juce::String const& text) const
{
    auto const trimmed = text.trimStart();
    auto digits = trimmed.initialSectionContainingOnly("0123456789");
    // Nine digits at most keep the value within an int before it is compared with the limit.
    if (digits.isEmpty() || digits.length() > 9)
    {
        tell(midi_editor_upper::INVALID, "Not a valid number of measures");
        return 0;
    }
    int const n = digits.getIntValue();
    // The limit also keeps the id inside its command's range, since onMenuCommand accepts base + 1
    // up to base + MAX_MEASURES.
    if (n > MAX_MEASURES)
    {
        tell(midi_editor_upper::INVALID, "Cannot add more than 1000 measures");
        return 0;
    }
    // A count of 0 adds nothing.
    return n > 0 ? base + n : 0;
}

// Finds a free name: "Verse" stays if unused, then becomes "Verse - Copy", "Verse - Copy2", "Verse
// - Copy3" and so on. The loop ends because a style holds a finite number of names.
juce::String Upper::pasteName(Style const& style, juce::String const& name)
{
    if (style.section(name) == nullptr)
        return name;
    auto const copy = name + " - Copy";
    if (style.section(copy) == nullptr)
        return copy;
    for (int n = 2;; ++n)
        if (style.section(copy + juce::String(n)) == nullptr)
            return copy + juce::String(n);
}

// Clones the source behind the section at index and returns the copy. It takes no undo snapshot
// and does not refresh; the caller has to do both.
Style::Section* Upper::pasteSection(Style::Section const* source, unsigned index)
{
    auto* style = m_context.style();
    if (style == nullptr || source == nullptr)
        return nullptr;
    Style::CloneInfo<Track> tracks;
    // Relates the tracks of the source's style to those of this one, and must be filled before
    // cloneSection uses it.
    tracks.initializeTracks(source->m_pStyle, style);
    Arranger::AutoInstructionsReset reset;
    auto* copy = style->cloneSection((int) index, pasteName(*style, source->m_name), true, source, tracks);
    style->m_modified = true;
    return copy;
}

// Prepares the record that the dialog fills in. Editing starts from the existing section;
// inserting and appending start from an empty record and differ only in the append flag. An index
// outside the list gives null, and openSectionDialog then shows nothing.
std::shared_ptr<Upper::SectionDefinition> Upper::sectionDefinition(int command, unsigned index) const
{
    auto* style = m_context.style();
    if (style == nullptr || index >= style->m_sections.size())
        return nullptr;
    if (command == CMD_EDIT_SECTION)
        return std::make_shared<SectionDefinition>(style->m_sections[index]);
    auto result = std::make_shared<SectionDefinition>();
    result->append = command == CMD_APPEND_SECTION;
    return result;
}

void Upper::openSectionDialog(int command, unsigned index)
{
    auto result = sectionDefinition(command, index);
    if (result == nullptr)
        return;
    juce::Component::SafePointer<Upper> self(this);
    // The record lives as long as the dialog's callback.
    StyleSectionDefinitionComponent::show(*result, [self, result, index](int code) {
        if (self != nullptr)
            self->defineSection(code, index, *result);
    });
}

// Applies the dialog's record in one of three ways: rename the existing section, clone another
// one, or insert a new one with the given measures and echoes.
void Upper::defineSection(int code, unsigned index, SectionDefinition const& result)
{
    auto* style = m_context.style();
    // Playback may have started, or the sections changed, while the dialog was open.
    bool const valid = style != nullptr && index < style->m_sections.size() && m_context.isStopped()
                       && (!result.existing || style->m_sections[index] == result.section);
    // Code 0 means the dialog was cancelled. When editing, the section at index must also be the
    // very one the dialog was opened for, or another would be renamed.
    if (code == 0 || !valid)
    {
        refresh(false);
        return;
    }
    // Taken only after the checks, so a cancelled dialog leaves no undo step behind.
    if (auto* undo = UndoStyle::instance())
        undo->snapshot();
    Arranger::AutoInstructionsReset reset;
    if (result.existing)
    {
        // The name is the only part of the record that an edit takes over.
        style->m_sections[index]->m_name = result.name;
        style->updateMidiMarkerEvents();
    }
    else if (result.cloneSection != nullptr)
    {
        // A missing cloneStyle counts as this style. Sections of another style go to the
        // m_pasteForeign handler, as in pasteCopiedSection.
        if (result.cloneStyle != nullptr && result.cloneStyle != style)
        {
            if (m_pasteForeign)
                m_pasteForeign(result.cloneSection, index, result.name, result.append);
        }
        else
        {
            Style::ReinstateTimeSignatures signatures(*style);
            Style::CloneInfo<Track> tracks;
            tracks.initializeTracks(style, style);
            style->cloneSection((int) index, result.name, result.append, result.cloneSection, tracks);
        }
    }
    else
        style->insertSection(index, result.name, (unsigned) result.measures, (unsigned) result.echoes, result.append);
    style->m_modified = true;
    refresh(true);
}

// Closes both edits and cancelled actions. The selection is dropped either way, because its
// indices and ticks may no longer fit; the clean-up and the listeners run only after a change.
void Upper::refresh(bool changed)
{
    if (changed)
    {
        // Comes before the listeners, so they see the style after the clean-up.
        if (auto* style = m_context.style())
            StyleNev::purify(style);
        for (auto* listener : m_listeners)
            listener->onStyleEventsChanged();
    }
    m_selectionKind = -1;
    juce::Component::SafePointer<Upper> self(this);
    auto repaintAll = [self] {
        if (self == nullptr)
            return;
        self->repaint();
        for (auto* track : self->m_context.selectedTracks())
            self->m_context.trackEventsChanged(track);
        if (self->m_relayout)
            self->m_relayout();
    };
    // Components may only be touched on the message thread. A call from another thread queues the
    // work, which is why the lambda checks that the component still exists.
    if (juce::MessageManager::existsAndIsCurrentThread())
        repaintAll();
    else
        juce::MessageManager::callAsync(repaintAll);
}

// Carries out a menu id, and is also called by askForMeasures with a typed count. Branches that
// fall through reach refresh(true) at the end; those that return have refreshed already, leave
// that to a callback, or changed nothing here.
void Upper::onMenuCommand(int id)
{
    using namespace midi_editor_upper;
    // JUCE reports a menu dismissed without a choice as 0.
    if (id == 0)
    {
        refresh(false);
        return;
    }
    // The arranger may have started, or the section gone, since the menu opened.
    if (!m_context.isStopped())
        return;
    auto* style = m_context.style();
    // These four commands would give the style a second section, which a pad style may not have.
    if (style != nullptr && (style->m_flags & Style::FLAG_PAD) != 0
        && (id == CMD_INSERT_SECTION || id == CMD_APPEND_SECTION || id == CMD_SPLIT || id == CMD_PASTE))
    {
        tell("Pads Limitation", "A style that will be used as pad may not have more than one section");
        return;
    }
    // No edit yet: the prompt calls back into this method with a counted id, and all the checks
    // above run again.
    if (id == CMD_INSERT_CUSTOM || id == CMD_APPEND_CUSTOM || id == CMD_ECHO_CUSTOM)
        return askForMeasures(id);
    auto* section = selectedSection();
    if (section == nullptr)
        return;
    // Lives until the method returns, so it spans the edit and the closing refresh.
    Arranger::AutoInstructionsReset reset;
    auto* holder = m_inEcho && section->m_pEcho != nullptr ? section->m_pEcho.get() : section;

    if (id == CMD_FIRST_BEAT || id == CMD_ANY_BEAT)
    {
        snapshotForUndo();
        section->m_flags =
            id == CMD_ANY_BEAT ? (section->m_flags | SWITCH_ANY_BEAT) : (section->m_flags & ~SWITCH_ANY_BEAT);
    }
    else if (id > CMD_INSERT_MEASURES && id <= CMD_INSERT_MEASURES + MAX_MEASURES)
    {
        snapshotForUndo();
        // The last argument tells inserting before the selected measure (false) from appending
        // after it (true). The id is strictly above the base, so the count is at least 1.
        style->insertMeasures(holder, m_measureIndex, (unsigned) (id - CMD_INSERT_MEASURES), false);
    }
    else if (id > CMD_APPEND_MEASURES && id <= CMD_APPEND_MEASURES + MAX_MEASURES)
    {
        snapshotForUndo();
        style->insertMeasures(holder, m_measureIndex, (unsigned) (id - CMD_APPEND_MEASURES), true);
    }
    else if (id == CMD_REMOVE_MEASURE)
    {
        snapshotForUndo();
        Arranger::AutoSectionReinstate keep;
        style->removeMeasures(holder, m_measureIndex);
    }
    else if (id == CMD_INSERT_SECTION || id == CMD_APPEND_SECTION || id == CMD_EDIT_SECTION)
    {
        // Only opens the definition step. Undo step and refresh belong to defineSection, once the
        // user has confirmed.
        if (m_defineSection)
            m_defineSection(id, m_sectionIndex);
        return;
    }
    else if (id == CMD_REMOVE_SECTION)
    {
        // May wait for a confirmation, so it takes care of its own undo step and refresh.
        removeSectionAsked(section, style);
        return;
    }
    else if (id == CMD_SPLIT)
    {
        snapshotForUndo();
        Arranger::AutoSectionReinstate keep;
        style->splitSection(section, m_measureIndex);
    }
    else if (id == CMD_MERGE)
    {
        // False means nothing was merged and the refresh has already been done.
        if (!mergeSelectedSection(section, style))
            return;
    }
    else if (id == CMD_COPY)
    {
        if (m_copy)
            m_copy(section);
    }
    else if (id == CMD_PASTE)
    {
        if (!pasteCopiedSection(style))
            return;
    }
    else if (id > CMD_INSERT_ECHO && id <= CMD_INSERT_ECHO + MAX_MEASURES)
    {
        snapshotForUndo();
        style->insertEcho(section, (unsigned) (id - CMD_INSERT_ECHO));
    }
    else if (id == CMD_REMOVE_ECHO)
    {
        snapshotForUndo();
        style->removeEcho(section);
    }
    else if (id >= CMD_MOVE && id < CMD_SUCCESSOR_NONE && (size_t) (id - CMD_MOVE) < style->m_sections.size())
    {
        snapshotForUndo();
        Style::ReinstateTimeSignatures signatures(*style);
        // CMD_MOVE + 4 exchanges the selected section with m_sections[4]; the condition above has
        // checked that this index still exists.
        style->swapSections(m_sectionIndex, (size_t) (id - CMD_MOVE));
    }
    else if (id >= CMD_SUCCESSOR_NONE && id <= CMD_SUCCESSOR_ENDING)
    {
        snapshotForUndo();
        // Pointer and both bits are cleared first and then one bit at most is set, so the
        // successor choices exclude each other.
        section->m_pSuccessor = nullptr;
        section->m_flags &= ~(SWITCH_PREVIOUS | SWITCH_ENDING);
        if (id == CMD_SUCCESSOR_PREVIOUS)
            section->m_flags |= SWITCH_PREVIOUS;
        else if (id == CMD_SUCCESSOR_ENDING)
            section->m_flags |= SWITCH_ENDING;
    }
    else if (id >= CMD_SUCCESSOR && id < CMD_GROUP && (size_t) (id - CMD_SUCCESSOR) < style->m_sections.size())
    {
        snapshotForUndo();
        section->m_pSuccessor = style->m_sections[(size_t) (id - CMD_SUCCESSOR)];
        // The bits must go, or they would outrank the pointer just stored when the menu is next
        // built.
        section->m_flags &= ~(SWITCH_PREVIOUS | SWITCH_ENDING);
    }
    else if (id >= CMD_GROUP && id <= CMD_GROUP + 3)
    {
        snapshotForUndo();
        // Reverse of the tick test in buildMenu: CMD_GROUP + 2 stores 200, "Fill In".
        section->m_kind = (id - CMD_GROUP) * 100;
    }
    else
        return;
    refresh(true);
}

void Upper::askForMeasures(int id)
{
    using namespace midi_editor_upper;
    int const base = id == CMD_INSERT_CUSTOM   ? CMD_INSERT_MEASURES
                     : id == CMD_APPEND_CUSTOM ? CMD_APPEND_MEASURES
                                               : CMD_INSERT_ECHO;
    juce::Component::SafePointer<Upper> self(this);
    auto answer = [self, base](juce::String const& text) {
        if (self == nullptr)
            return;
        // 0 stands for refused or empty input. It must not be passed on, because onMenuCommand
        // takes 0 as a dismissed menu and would drop the selection.
        if (int const command = self->measurePromptCommand(base, text); command != 0)
            self->onMenuCommand(command);
    };
    if (m_prompt)
        m_prompt("Please select the number of measures to be appended", answer);
    else
    {
        // The window writes into this string after the method has returned; the callback's copy of
        // the pointer keeps it alive until then.
        auto text = std::make_shared<juce::String>();
        kormi::ui::InputWindow::show("Number of measures", "Please select the number of measures to be appended", *text,
                                     [text, answer](int result) {
                                         if (result == 1)
                                             answer(*text);
                                     });
    }
}

// Removes an ordinary section at once, but asks first when it is an events base section.
void Upper::removeSectionAsked(Style::Section* section, Style* style)
{
    using namespace midi_editor_upper;
    // Holds a plain this, so a delayed caller must make sure the component still exists before
    // running it.
    auto remove = [this, section, style] {
        snapshotForUndo();
        Arranger::AutoSectionReinstate keep;
        Style::ReinstateTimeSignatures signatures(*style);
        style->removeSection(section);
        refresh(true);
    };
    if (isEventsBase(*section))
    {
        auto const text =
            "Midi Events Base Section (\"" + section->m_name
            + "\") is used as the base section of cc and meta midi messages for other sections which may omit "
              "these events. Only advanced users should consider removing it.\n\nDo you wish to proceed?";
        juce::Component::SafePointer<Upper> self(this);
        // Remembered because the box does not block: if another section is selected by the time of
        // the answer, nothing is removed.
        auto const index = m_sectionIndex;
        auto answer = [self, remove, index](int result) {
            // The section must still be the one asked about.
            if (result == 1 && self != nullptr && self->m_sectionIndex == index)
                remove();
        };
        if (m_confirm)
            m_confirm("Please Confirm", text, answer);
        else
        {
            kormi::ui::MsgBox::Options options;
            options.flags = kormi::ui::MsgBox::Options::YES_NO_CANCEL | kormi::ui::MsgBox::Options::LARGE;
            kormi::ui::MsgBox::show("Please Confirm", text, options, juce::ModalCallbackFunction::create(answer));
        }
        return;
    }
    remove();
}

bool Upper::mergeSelectedSection(Style::Section* section, Style* style)
{
    using namespace midi_editor_upper;
    if (section->next() == nullptr)
    {
        refresh(true);
        return false;
    }
    // An echo lies between the section and the next one, so the two do not touch.
    if (section->m_pEcho != nullptr)
    {
        tell("Sections Merge", "Cannot merge sections while there is an echo in between");
        refresh(false);
        return false;
    }
    // Taken after both refusals, so that a merge that does not happen adds no undo step.
    snapshotForUndo();
    Arranger::AutoSectionReinstate keep;
    style->mergeSections(section);
    return true;
}

// Returns true only when the copy was made here, which tells onMenuCommand to refresh. With
// nothing copied, or with a section of another style handed to m_pasteForeign, it returns false.
bool Upper::pasteCopiedSection(Style* style)
{
    using namespace midi_editor_upper;
    auto* source = m_copied ? m_copied() : nullptr;
    if (source == nullptr)
        return false;
    if (source->m_pStyle != style)
    {
        if (m_pasteForeign)
        {
            snapshotForUndo();
            m_pasteForeign(source, m_sectionIndex, pasteName(*style, source->m_name), true);
        }
        return false;
    }
    snapshotForUndo();
    Style::ReinstateTimeSignatures signatures(*style);
    pasteSection(source, m_sectionIndex);
    return true;
}
} // namespace vantelo::ui
