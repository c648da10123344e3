/*
 * Builds the forms for the program's interface options, fills them from the settings and writes
 * them back. Each constructor copies stored values into its controls without sending
 * notifications, and apply() is the way back, through the settings manager when there is one.
 * Combo boxes mostly use the stored value itself as item id, with 0 meaning that nothing is
 * selected. The style editor form works on a copy of a MIDI event filter until apply(), whereas
 * the lyrics form changes the live viewer at once through callbacks and apply() records what that
 * viewer then shows.
 */
#include "vantelo/ui/settings/SettingsUserInterface.h"

#include "kormi/ui/uidef.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"
#include "vantelo/ui/settings/SettingsLayout.h"

namespace vantelo::ui
{
using UI = SettingsComponent::UserInterface;
using namespace settings_layout;
namespace Id = Settings::Id;

namespace
{
Settings::Manager* uiPagesManager()
{
    return Highlander<Settings::Manager>::instance();
}

void uiPagesStore(unsigned option, int value)
{
    if (auto* manager = uiPagesManager())
        manager->setValue(option, value);
}

// The stored state is set quietly, so a listener does not take the initial fill for a click. The
// page shows the toggle but does not own it; its lifetime stays with the caller.
void uiPagesToggle(juce::Component& page, juce::ToggleButton& toggle, bool on)
{
    toggle.setToggleState(on, juce::dontSendNotification);
    page.addAndMakeVisible(toggle);
}

// The items must be in the box before the selection, since the id is looked up among them. With
// ids 1, 2 and 6, a stored 6 selects the third item, while a stored 3 finds none and
// getSelectedId() then gives 0, which storeSelected() skips.
void uiPagesFill(juce::ComboBox& box, std::initializer_list<std::pair<char const*, int>> items, int stored)
{
    for (auto const& [text, id] : items)
        box.addItem(text, id);
    box.setSelectedId(stored, juce::dontSendNotification);
}
} // namespace

void UI::storeSelected(juce::ComboBox const& box, unsigned option)
{
    // A stored value that matches no item keeps its value rather than turning into 0.
    if (box.getSelectedId() != 0)
        uiPagesStore(option, box.getSelectedId());
}

void UI::attach(juce::Label& label, juce::String const& text, juce::Component& owner, bool rightAligned)
{
    label.setText(text, juce::dontSendNotification);
    if (rightAligned)
        label.setJustificationType(juce::Justification::centredRight);
    // An attached label adds itself to the owner's parent and follows the owner when it moves.
    // That is why the resized() methods give these labels no bounds and start the boxes further
    // right to leave room for them.
    label.attachToComponent(&owner, true);
}

// ---- General ---------------------------------------------------------------------------

UI::General::General()
{
    uiPagesToggle(*this, m_reinstate, Settings::getBool(Id::reinstate_windows_pos));
    uiPagesToggle(*this, m_screensaver, Settings::getBool(Id::disable_screensaver));
}

void UI::General::resized()
{
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    m_reinstate.setBounds(cutRow(getHeight(), kInset, 7, w, kRowHeight));
    m_screensaver.setBounds(cutRow(getHeight(), kInset, 40, w, kRowHeight));
}

void UI::General::apply(bool)
{
    uiPagesStore(Id::reinstate_windows_pos, m_reinstate.getToggleState() ? 1 : 0);
    uiPagesStore(Id::disable_screensaver, m_screensaver.getToggleState() ? 1 : 0);
}

// ---- Arranger --------------------------------------------------------------------------

UI::Arranger::Arranger()
{
    uiPagesToggle(*this, m_textInside, Settings::getBool(Id::arranger_buttons_text_inside));
    uiPagesToggle(*this, m_transposedChord, Settings::getBool(Id::display_transposed_chord));
    // 0 means "never ask again": ticking forgets that answer, and nothing else can be asked for.
    bool const forgetsAnswer = Settings::getInt(Id::style_memories_default) == 0;
    uiPagesToggle(*this, m_askMemories, forgetsAnswer);
    // With 0 stored the box shows ticked and greyed out, and apply() writes 0 again. Any other
    // stored value leaves it unticked until the user ticks it.
    m_askMemories.setEnabled(!forgetsAnswer);
    uiPagesToggle(*this, m_autoMelody, Settings::getBool(Id::arranger_auto_toggle_melody));

    // The ids are the values kept in the settings, hence the jump from 2 to 6. Renumbering them
    // would change what an already stored choice means.
    uiPagesFill(m_viewMode, { { "Tree", 1 }, { "List - Horizontal Ordering", 2 }, { "List - Vertical Ordering", 6 } },
                Settings::getInt(Id::files_view_mode_5));
    attach(m_viewModeLabel, "Files Viewer:", m_viewMode);
    addAndMakeVisible(m_viewMode);
    uiPagesFill(m_maxItems,
                { { "6", 6 },
                  { "8", 8 },
                  { "10", 10 },
                  { "16", 16 },
                  { "20", 20 },
                  { "32", 32 },
                  { "40", 40 },
                  { "50", 50 },
                  { "Unlimited", -1 } },
                Settings::getInt(Id::sole_view_max_page_items));
    attach(m_maxItemsLabel, "List Viewer Max Items:", m_maxItems);
    addAndMakeVisible(m_maxItems);
}

void UI::Arranger::resized()
{
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    int y = 7;
    // The four toggles land at 7, 40, 73 and 106. The boxes below continue the same step of 33
    // with the fixed rows 139 and 172, so another toggle here means moving both.
    for (auto* toggle : { &m_textInside, &m_transposedChord, &m_askMemories, &m_autoMelody })
    {
        toggle->setBounds(cutRow(getHeight(), kInset, y, w, kRowHeight));
        y += 33;
    }
    int const label = juce::jmin(w, 140);
    m_viewMode.setBounds(cutRow(getHeight(), kInset + label, 139, (w - label) / 2, kRowHeight));
    m_maxItems.setBounds(cutRow(getHeight(), kInset + label, 172, (w - label) / 2, kRowHeight));
}

void UI::Arranger::apply(bool)
{
    storeSelected(m_viewMode, Id::files_view_mode_5);
    storeSelected(m_maxItems, Id::sole_view_max_page_items);

    bool const inside = m_textInside.getToggleState();
    // The comparison reads the old stored value, so it has to come before the store. An unchanged
    // toggle spares the live buttons a new layout.
    if (inside != Settings::getBool(Id::arranger_buttons_text_inside))
    {
        uiPagesStore(Id::arranger_buttons_text_inside, inside ? 1 : 0);
        using Button = ArrangerComponent::Button;
        if (Button::m_forceTextInside != inside)
        {
            Button::m_forceTextInside = inside;
            using Registry = InstancesContainer<Button, juce::DummyCriticalSection>;
            // DummyCriticalSection locks nothing, so this walk over the shared list depends on
            // staying on the message thread.
            Registry::ScopedLockType const lock(Registry::m_lock);
            for (auto* button : Registry::m_instances)
            {
                // Called directly because the bounds stay the same, and JUCE calls resized() by
                // itself only when the size changes.
                button->resized();
                button->repaint();
            }
        }
    }
    // An unticked box writes nothing, which leaves a remembered answer as it is.
    if (m_askMemories.getToggleState())
        uiPagesStore(Id::style_memories_default, 0);
    uiPagesStore(Id::arranger_auto_toggle_melody, m_autoMelody.getToggleState() ? 1 : 0);
    uiPagesStore(Id::display_transposed_chord, m_transposedChord.getToggleState() ? 1 : 0);
}

// ---- Style Editor ----------------------------------------------------------------------

namespace
{
// The option stores 0 for this choice, but a combo box reports 0 when nothing is selected. The box
// therefore uses -2, turned from 0 in the constructor and back to 0 in apply().
constexpr int kFollowTimeSignature = -2;
} // namespace

UI::StyleEditor::StyleEditor() : m_tabs(kormi::ui::Constants::Color::TRACK_TAB)
{
    m_general.m_title = "General";
    m_recording.m_title = "Recording";
    m_events.m_title = "Midi Events";

    addAndMakeVisible(m_general);
    // The ids are milliseconds: 5 minutes is 5 * 60 * 1000 = 300000.
    uiPagesFill(m_backup,
                { { "1 minute", 60000 },
                  { "2 minutes", 120000 },
                  { "5 minutes", 300000 },
                  { "10 minutes", 600000 },
                  { "15 minutes", 900000 },
                  { "30 minutes", 1800000 },
                  { "None", -1 } },
                Settings::getInt(Id::style_backup_interval));
    attach(m_backupLabel, "Style Backup:", m_backup);
    addAndMakeVisible(m_backup);

    addAndMakeVisible(m_recording);
    int const countIn = Settings::getInt(Id::style_editor_recording_intro);
    uiPagesFill(m_countIn,
                { { "None", -1 },
                  { "Follow time signature", kFollowTimeSignature },
                  { "1", 1 },
                  { "2", 2 },
                  { "3", 3 },
                  { "4", 4 } },
                countIn == 0 ? kFollowTimeSignature : countIn);
    attach(m_countInLabel, "Count In:", m_countIn);
    addAndMakeVisible(m_countIn);
    // The toggle says the opposite of the option: snapping stored as on shows it unticked, and
    // apply() turns the value round again.
    uiPagesToggle(*this, m_neglectSnapping, !Settings::getBool(Id::style_editor_recording_snap));

    addAndMakeVisible(m_events);
    // Each id tells how many of these lengths fit in a quarter note: 4 for 1/16, 32 for 1/128.
    uiPagesFill(m_length, { { "1/4", 1 }, { "1/8", 2 }, { "1/16", 4 }, { "1/32", 8 }, { "1/64", 16 }, { "1/128", 32 } },
                Settings::getInt(Id::midi_events_instructions_length));
    attach(m_lengthLabel, "Static length of not on/off events:", m_length);
    addAndMakeVisible(m_length);
    uiPagesToggle(*this, m_drawNotes, Settings::getBool(Id::midi_editor_draw_notes_text));

    // The table edits a copy: the editor's own filter changes only in apply().
    if (auto* editor = MidiEditorComponent::instance())
        m_filter = editor->m_customFilter;
    else if (auto xml = Settings::getXml(Id::midi_events_filter_custom_view))
        m_filter.fromXmlElement(xml.get(), Settings::gSettingsOptions[Id::midi_events_filter_custom_view].key);
    m_tabs.m_position = juce::Justification::bottom;
    m_tabs.m_tabHeight = 24;
    m_tabs.m_fontHeight = 13.0f;
    // The table works on m_filter through its address. m_filter is declared before m_tabs, so the
    // tab and the table it owns are destroyed first; swapping the two members would leave the
    // table with a dangling pointer during destruction.
    m_pFilterTable = new MidiEventsFilterComponent(&m_filter, MidiEventsFilterComponent::ALL);
    auto* tab = m_tabs.addTab(new kormi::ui::TabsComponent::Tab("Custom View", m_pFilterTable, true));
    m_tabs.setSelected(tab);
    addAndMakeVisible(m_tabs);

    m_help.setText(juce::String("You may assign useful key shortcuts for the midi editor from the Settings >> Modules "
                                ">> Keyboard Map.\n")
                       + "M.Scroll + Cmd & M.Scroll + Cmd + Shift "
                       + "are always assigned to vertical and horizontal zoom.",
                   juce::dontSendNotification);
    m_help.setFont(m_help.getFont().italicised().withHeight(13.0f));
    m_help.setJustificationType(juce::Justification::topLeft);
    addAndMakeVisible(m_help);
}

UI::StyleEditor::~StyleEditor() = default;

void UI::StyleEditor::resized()
{
    int const h = getHeight();
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    int const label = juce::jmin(w, 240);
    int const x = kInset + label;
    m_general.setBounds(cutRow(h, kInset, 7, w, kHeaderHeight));
    m_backup.setBounds(cutRow(h, x, 27, w - label, kRowHeight));
    m_recording.setBounds(cutRow(h, kInset, 60, w, kHeaderHeight));
    m_countIn.setBounds(cutRow(h, x, 80, w - label, kRowHeight));
    m_neglectSnapping.setBounds(cutRow(h, x, 113, w - label, kRowHeight));
    m_events.setBounds(cutRow(h, kInset, 146, w, kHeaderHeight));
    m_length.setBounds(cutRow(h, x, 166, w - label, kRowHeight));
    m_drawNotes.setBounds(cutRow(h, x, 199, w - label, kRowHeight));
    m_tabs.setBounds(cutRow(h, 120, 232, juce::jmax(w - 113, 0), 220));
    m_help.setBounds(cutRow(h, kInset, 232 + 220 + 14, w, 30));
}

void UI::StyleEditor::apply(bool)
{
    storeSelected(m_backup, Id::style_backup_interval);
    // storeSelected() would write the box's own -2, so this option is handled by hand: -2 becomes
    // 0, while -1 and 1 to 4 are stored unchanged.
    if (m_countIn.getSelectedId() != 0)
        uiPagesStore(Id::style_editor_recording_intro,
                     m_countIn.getSelectedId() == kFollowTimeSignature ? 0 : m_countIn.getSelectedId());
    uiPagesStore(Id::style_editor_recording_snap, m_neglectSnapping.getToggleState() ? 0 : 1);
    uiPagesStore(Id::midi_editor_draw_notes_text, m_drawNotes.getToggleState() ? 1 : 0);

    auto* editor = MidiEditorComponent::instance();
    if (editor != nullptr)
        editor->m_customFilter = m_filter;
    if (auto* manager = uiPagesManager())
    {
        // The root element is named after the option's key, the same name the constructor passes
        // to fromXmlElement() when it reads the view back.
        auto const xml = m_filter.toXmlElement(Settings::gSettingsOptions[Id::midi_events_filter_custom_view].key);
        manager->setValue(Id::midi_events_filter_custom_view, xml.get());
    }
    storeSelected(m_length, Id::midi_events_instructions_length);

    if (editor != nullptr)
    {
        editor->repaint();
        // The view already shown is set again because the filter's contents changed, not its
        // number. An editor on another view stays there.
        if (editor->getEventsFilter() == CUSTOM_ROWS)
            editor->setEventsFilter(CUSTOM_ROWS);
    }
}

// ---- Song Editor -----------------------------------------------------------------------

UI::SongEditor::SongEditor()
{
    m_fontLabel.setText("Font Size", juce::dontSendNotification);
    addAndMakeVisible(m_fontLabel);
    // The id is the size itself, from 8 to 24. A stored 30 selects nothing and survives apply().
    for (int size = 8; size <= 24; ++size)
        m_fontSize.addItem(juce::String(size), size);
    m_fontSize.setSelectedId(Settings::getInt(Id::song_editor_font_size), juce::dontSendNotification);
    addAndMakeVisible(m_fontSize);
    uiPagesToggle(*this, m_lineNumbers, Settings::getBool(Id::song_editor_show_lines));
}

void UI::SongEditor::resized()
{
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    m_fontLabel.setBounds(cutRow(getHeight(), kInset, 7, w, kRowHeight));
    m_fontSize.setBounds(cutRow(getHeight(), kInset, 33, w / 3, kRowHeight));
    m_lineNumbers.setBounds(cutRow(getHeight(), kInset, 66, w, kRowHeight));
}

void UI::SongEditor::apply(bool)
{
    storeSelected(m_fontSize, Id::song_editor_font_size);
    uiPagesStore(Id::song_editor_show_lines, m_lineNumbers.getToggleState() ? 1 : 0);
}

// ---- Mixer -----------------------------------------------------------------------------

UI::Mixer::Mixer()
{
    static constexpr std::pair<char const*, int> groups[] = {
        { "Show Style Group", 1 },    { "Show Melody Group", 2 }, { "Show Physical Group", 32 },
        { "Show Pads Group", 256 },   { "Show Playback", 16 },    { "Show Global Returns", 64 },
        { "Show Style Returns", 128 }
    };
    // One bit per group: a stored 35 is 1 + 2 + 32 and ticks the style, melody and physical
    // groups.
    int const mask = Settings::getInt(Id::mixer_groups_visibility);
    for (auto const& [caption, bit] : groups)
    {
        auto toggle = std::make_unique<juce::ToggleButton>(caption);
        toggle->getProperties().set("vf", bit);
        uiPagesToggle(*this, *toggle, (mask & bit) != 0);
        m_groups.push_back(std::move(toggle));
    }
}

void UI::Mixer::resized()
{
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    for (size_t i = 0; i < m_groups.size(); ++i)
        m_groups[i]->setBounds(cutRow(getHeight(), kInset, 7 + 26 * (int) i, w, kRowHeight));
}

void UI::Mixer::apply(bool)
{
    // Built from 0 and from the "vf" property, not from the toggle's position. Ticking style and
    // playback gives 1 | 16 = 17; with none ticked, 0 is stored.
    int mask = 0;
    for (auto const& toggle : m_groups)
        if (toggle->getToggleState())
            mask |= (int) toggle->getProperties().getWithDefault("vf", 0);
    uiPagesStore(Id::mixer_groups_visibility, mask);
}

// ---- Lyrics ----------------------------------------------------------------------------

namespace
{
// Fetched anew at each use, because the viewer may close while this page is open; null means there
// is none.
juce::TextEditor* lyricsPageEditor()
{
    auto* viewer = Highlander<LyricsViewer>::instance();
    return viewer != nullptr ? &viewer->getEditor() : nullptr;
}
} // namespace

UI::Lyrics::Lyrics()
{
    addAndMakeVisible(m_scrollLabel);
    addAndMakeVisible(m_scrollLines);
    attach(m_scrollLabel, "No. Scroll Lines (Controller):", m_scrollLines);
    // The range has to come first: a slider clamps its value, and the default range ends at 10. A
    // stored 0 is shown as 1 and then stored as 1 by apply().
    m_scrollLines.setRange(1.0, 50.0, 1.0);
    m_scrollLines.setValue(Settings::getInt(Id::lyrics_scroll_lines), juce::dontSendNotification);

    m_header.m_title = "Viewer Font";
    addAndMakeVisible(m_header);

    if (auto* editor = lyricsPageEditor())
    {
        auto const font = editor->getFont();
        for (int row = 0; row < m_chooser.m_families.size(); ++row)
            if (m_chooser.m_families.getReference(row).getTypefaceName() == font.getTypefaceName())
            {
                m_chooser.m_familyList.selectRow(row, true);
                break;
            }
        m_chooser.updateStyles(font);
        // Set quietly: a notice here would clamp the viewer's size to the slider's range or
        // reset a justification the box does not offer.
        m_chooser.m_size.setValue(font.getHeight(), juce::dontSendNotification);
        m_chooser.m_font = font;
        m_chooser.m_justification.setSelectedId(editor->getJustificationType().getFlags(), juce::dontSendNotification);
    }
    // Installed after the controls are filled, so the filling cannot drive the viewer through
    // them. They capture nothing and look the viewer up on each call, which lets them outlast it.
    m_chooser.m_fontCallback = [](juce::Font const& font) {
        if (auto* editor = lyricsPageEditor())
            editor->applyFontToAllText(font);
    };
    m_chooser.m_justificationCallback = [](int justification) {
        auto* editor = lyricsPageEditor();
        if (editor == nullptr || editor->getJustificationType().getFlags() == justification)
            return;
        editor->setJustification(juce::Justification(justification));
        editor->repaint();
    };
    addAndMakeVisible(m_chooser);
}

void UI::Lyrics::resized()
{
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    int const label = juce::jmin(w, 220);
    m_scrollLines.setBounds(cutRow(getHeight(), kInset + label, 7, w - label, kRowHeight));
    m_header.setBounds(cutRow(getHeight(), kInset, 40, w, kHeaderHeight));
    m_chooser.setBounds(cutRow(getHeight(), kInset, 60, w, 240));
}

// Reads the editor and not the chooser, so a height beyond the slider's range or a justification
// missing from the box is still recorded as shown.
std::unique_ptr<juce::XmlElement> UI::Lyrics::recordOf(juce::TextEditor const& editor)
{
    auto xml = std::make_unique<juce::XmlElement>(Settings::FreeKey::lyrics_view_text);
    auto const font = editor.getFont();
    xml->setAttribute("justification", editor.getJustificationType().getFlags());
    xml->setAttribute("fontName", font.getTypefaceName());
    xml->setAttribute("fontStyle", font.getTypefaceStyle());
    xml->setAttribute("fontSize", (double) font.getHeight());
    return xml;
}

void UI::Lyrics::apply(bool)
{
    auto* manager = uiPagesManager();
    if (manager == nullptr)
        return;
    manager->setValue(Id::lyrics_scroll_lines, (int) m_scrollLines.getValue());
    if (auto* editor = lyricsPageEditor())
    {
        auto const record = recordOf(*editor);
        manager->getProperties().setValue(Settings::FreeKey::lyrics_view_text, record.get());
    }
}
} // namespace vantelo::ui
