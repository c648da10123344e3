/*
 * Checks what the user interface settings pages show for given stored options and what their
 * apply() writes back. Most tests follow one path: store options, build the page, change widgets
 * without notification, clear the recorded notices, call apply(), then compare notices and stored
 * values. The notices reveal which options were written, and in what order, even when a value
 * stayed the same. The arranger, style editor and lyrics pages also act on live objects, so those
 * tests create a button, an editor or a viewer first and check when it changes.
 */
#include "vantelo/ui/settings/SettingsUserInterface.h"

#include "support/Snapshot.h"
#include "support/ui/MidiEditorRig.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/SettingsNotices.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/arranger/ArrangerButton.h"

#include <gtest/gtest.h>

namespace
{
namespace ui_pages_test
{
using UI = vantelo::ui::SettingsComponent::UserInterface;
namespace Id = vantelo::Settings::Id;
using vantelo::Settings::getInt;

using UiFixture = vantelo::testing::SettingsNoticesFixture;

// Counts how often a live button is laid out again and still runs the real layout. The test never
// gives it a size, so the count stays 0 until a page causes a layout.
struct CountingButton : vantelo::ui::ArrangerComponent::Button
{
    void resized() override
    {
        ++relaid;
        Button::resized();
    }
    int relaid = 0;
};

// Both pages write their two options on apply(), changed or not: reinstate_windows_pos is 1 before
// and after, and still appears among the notices.
TEST_F(UiFixture, GeneralAndSongEditorStoreTheirOptions)
{
    manager().setValue(Id::reinstate_windows_pos, 1);
    manager().setValue(Id::disable_screensaver, 0);
    UI::General general;
    EXPECT_TRUE(general.m_reinstate.getToggleState());
    EXPECT_FALSE(general.m_screensaver.getToggleState());
    general.m_screensaver.setToggleState(true, juce::dontSendNotification);
    // The setValue() calls above can leave notices of their own. Clearing them here means that
    // ids() lists only what apply() wrote.
    m_notices.seen.clear();
    general.apply(false);
    EXPECT_EQ(m_notices.ids(), std::vector<unsigned>({ Id::reinstate_windows_pos, Id::disable_screensaver }));
    EXPECT_EQ(getInt(Id::disable_screensaver), 1);

    // The song editor's own settings listener picks both up (here: the notices).
    manager().setValue(Id::song_editor_font_size, 13);
    manager().setValue(Id::song_editor_show_lines, 0);
    UI::SongEditor song;
    EXPECT_EQ(song.m_fontSize.getNumItems(), 17);
    EXPECT_EQ(song.m_fontSize.getText(), "13");
    // The item ids are the font sizes themselves, so choosing id 24 stores 24.
    song.m_fontSize.setSelectedId(24, juce::dontSendNotification);
    song.m_lineNumbers.setToggleState(true, juce::dontSendNotification);
    m_notices.seen.clear();
    song.apply(true);
    EXPECT_EQ(m_notices.ids(), std::vector<unsigned>({ Id::song_editor_font_size, Id::song_editor_show_lines }));
    EXPECT_EQ(getInt(Id::song_editor_font_size), 24);
    EXPECT_EQ(getInt(Id::song_editor_show_lines), 1);
    song.setSize(593, 490);
    EXPECT_EQ(song.m_fontSize.getBounds(), juce::Rectangle<int>(7, 33, 193, 26));
}

// Option 122 is stored, and the live buttons relaid, only when the toggle changed it;
// option 133 at 0 shows ticked and disabled, at 2 ticking stores 0; a value no item
// holds is kept.
TEST_F(UiFixture, ArrangerPageRelaysButtonsOnlyOnAChange)
{
    // This flag is static and outlives the test. It is set to a known value here and put back at
    // the end, so that other tests do not inherit the true that apply() sets.
    vantelo::ui::ArrangerComponent::Button::m_forceTextInside = false;
    manager().setValue(Id::arranger_buttons_text_inside, 0);
    manager().setValue(Id::sole_view_max_page_items, 12);
    manager().setValue(Id::style_memories_default, 0);
    // The buttons exist before the page applies anything, because it is the live ones that get
    // laid out again.
    CountingButton a, b;
    {
        UI::Arranger page;
        EXPECT_TRUE(page.m_askMemories.getToggleState());
        EXPECT_FALSE(page.m_askMemories.isEnabled());
        // The stored 12 matches no item, so the box has no selection and reports id 0. apply()
        // must take this as nothing chosen and leave 12 in place instead of storing 0.
        EXPECT_EQ(page.m_maxItems.getSelectedId(), 0);
        m_notices.seen.clear();
        page.apply(false);
        EXPECT_EQ(m_notices.count(Id::arranger_buttons_text_inside), 0);
        EXPECT_EQ(a.relaid + b.relaid, 0);
        EXPECT_EQ(m_notices.count(Id::style_memories_default), 1) << "a ticked box stores 0 again";
        EXPECT_EQ(m_notices.count(Id::sole_view_max_page_items), 0);
        EXPECT_EQ(getInt(Id::sole_view_max_page_items), 12);

        page.m_textInside.setToggleState(true, juce::dontSendNotification);
        page.apply(false);
        EXPECT_EQ(getInt(Id::arranger_buttons_text_inside), 1);
        EXPECT_TRUE(vantelo::ui::ArrangerComponent::Button::m_forceTextInside);
        // The flag changes once, so each button is laid out exactly once.
        EXPECT_EQ(a.relaid, 1);
        EXPECT_EQ(b.relaid, 1);
    }
    manager().setValue(Id::style_memories_default, 2);
    UI::Arranger again;
    EXPECT_FALSE(again.m_askMemories.getToggleState());
    EXPECT_TRUE(again.m_askMemories.isEnabled());
    m_notices.seen.clear();
    again.apply(false);
    // The stored 2 survives an apply() with the box unticked; ticking it below is what turns the
    // value into 0.
    EXPECT_EQ(m_notices.count(Id::style_memories_default), 0) << "unticked: nothing stored";
    again.m_askMemories.setToggleState(true, juce::dontSendNotification);
    // Unlike 0, which JUCE reserves for no selection, -1 is the id of a real item and is stored as
    // it is.
    again.m_maxItems.setSelectedId(-1, juce::dontSendNotification);
    again.apply(false);
    EXPECT_EQ(getInt(Id::style_memories_default), 0);
    EXPECT_EQ(getInt(Id::sole_view_max_page_items), -1);
    vantelo::ui::ArrangerComponent::Button::m_forceTextInside = false;
}

// Count-in 0 <-> "Follow time signature", snapping inverted, the custom view of the live
// MIDI editor edited on a copy that apply() writes back (Cancel leaves the editor's
// filter), stored as XML, and the editor's rows following it at once when it shows the
// Custom row filter.
TEST_F(UiFixture, StyleEditorPageEditsACopyOfTheCustomView)
{
    manager().setValue(Id::style_editor_recording_intro, 0);
    manager().setValue(Id::style_editor_recording_snap, 1);
    manager().setValue(Id::style_backup_interval, 0);
    // Declared outside the editor's scope because the last page, built after the editor is gone,
    // is compared with it.
    kormi::midi::EventsFilter stored;
    {
        testing_support::MidiEditorRig rig;
        rig.open();
        auto& editor = *rig.editor;
        // This is a copy, not a reference, so it keeps the filter as it was before a page touched
        // it.
        auto const before = editor.m_customFilter;
        {
            UI::StyleEditor cancelled;
            // The page is destroyed at the end of this block without apply(), which is what Cancel
            // amounts to here.
            cancelled.m_pFilterTable->toggle(0);
            EXPECT_TRUE(editor.m_customFilter == before) << "the table edits a copy";
        }
        EXPECT_TRUE(editor.m_customFilter == before) << "Cancel leaves the editor's filter";

        UI::StyleEditor page;
        // JUCE reserves id 0 for no selection, so the option value 0 cannot serve as the id of its
        // item. Reading 0 back after apply() shows that the page translates it in both directions.
        EXPECT_EQ(page.m_countIn.getText(), "Follow time signature");
        // The toggle is the opposite of the option: a stored 1 shows unticked and is written back
        // as 1, and ticking it further down stores 0.
        EXPECT_FALSE(page.m_neglectSnapping.getToggleState());
        EXPECT_EQ(page.m_backup.getSelectedId(), 0);
        EXPECT_TRUE(page.m_filter == before) << "the page starts from the editor's own view";
        page.m_pFilterTable->toggle(0);
        m_notices.seen.clear();
        page.apply(false);
        EXPECT_EQ(m_notices.ids(),
                  std::vector<unsigned>({ Id::style_editor_recording_intro, Id::style_editor_recording_snap,
                                          Id::midi_editor_draw_notes_text, Id::midi_events_filter_custom_view,
                                          Id::midi_events_instructions_length }))
            << "the backup option, matching no item, is left alone";
        EXPECT_EQ(getInt(Id::style_editor_recording_intro), 0);
        EXPECT_EQ(getInt(Id::style_editor_recording_snap), 1);
        EXPECT_EQ(getInt(Id::style_backup_interval), 0);
        EXPECT_TRUE(editor.m_customFilter == page.m_filter) << "apply writes the copy back";
        // The equality above would also hold if the toggle had changed nothing, so this line shows
        // that the filter really differs from the one at the start.
        EXPECT_FALSE(editor.m_customFilter == before);

        auto xml = vantelo::Settings::getXml(Id::midi_events_filter_custom_view);
        ASSERT_NE(xml, nullptr);
        ASSERT_TRUE(stored.fromXmlElement(xml.get(), "ui::midi_events_filter_custom_view"));
        EXPECT_TRUE(stored == editor.m_customFilter);

        // Shown in the editor: its rows follow the next change at once.
        editor.setEventsFilter(UI::CUSTOM_ROWS);
        // Counted after switching to the Custom filter, so a later difference comes from the
        // second toggle and not from the switch itself.
        int const rows = editor.getVisibleRowCount();
        page.m_pFilterTable->toggle(0);
        page.m_countIn.setSelectedId(-1, juce::dontSendNotification);
        page.m_neglectSnapping.setToggleState(true, juce::dontSendNotification);
        page.apply(true);
        EXPECT_EQ(getInt(Id::style_editor_recording_intro), -1);
        EXPECT_EQ(getInt(Id::style_editor_recording_snap), 0);
        EXPECT_NE(editor.getVisibleRowCount(), rows) << "the Custom rows follow the edited view";
        EXPECT_EQ(editor.getEventsFilter(), UI::CUSTOM_ROWS);
        auto again = vantelo::Settings::getXml(Id::midi_events_filter_custom_view);
        ASSERT_NE(again, nullptr);
        // Reads the view again after the second apply(), since the copy taken earlier is out of
        // date by now and the page below has to match the latest one.
        ASSERT_TRUE(stored.fromXmlElement(again.get(), "ui::midi_events_filter_custom_view"));
    }

    // Without an editor the page starts from the stored view.
    UI::StyleEditor alone;
    EXPECT_TRUE(alone.m_filter == stored);
}

// The seven toggles carry the bits 1, 2, 16, 32, 64, 128 and 256, which add up to 499. The stored
// 511 also has 4 and 8 set. apply() builds the value from the toggles alone, so those two
// disappear: 511 - 12 = 499.
TEST_F(UiFixture, MixerDropsBitsNoToggleCarries)
{
    manager().setValue(Id::mixer_groups_visibility, 511);
    UI::Mixer page;
    ASSERT_EQ(page.m_groups.size(), 7u);
    for (auto const& t : page.m_groups)
        EXPECT_TRUE(t->getToggleState());
    page.apply(false);
    EXPECT_EQ(getInt(Id::mixer_groups_visibility), 499);
    // The toggles are not in bit order: index 3 carries 256, the highest bit, so clearing it
    // leaves 499 - 256 = 243.
    page.m_groups[3]->setToggleState(false, juce::dontSendNotification);
    page.apply(false);
    EXPECT_EQ(getInt(Id::mixer_groups_visibility), 499 - 256);
    page.setSize(400, 300);
    // The numbers fit a margin of 7 and rows 26 high: the seventh row starts at 7 + 6 * 26 = 163
    // and is 400 - 2 * 7 = 386 wide.
    EXPECT_EQ(page.m_groups[6]->getBounds(), juce::Rectangle<int>(7, 163, 386, 26));
}

// Opening leaves the viewer as it was (justification 36, a 200-high font); a family
// picked shows at once; apply writes the record in attribute order; the stored record is
// what Cancel returns to.
TEST_F(UiFixture, LyricsPagePreviewsOnTheViewer)
{
    // The page is not handed a viewer, so this one has to exist before the page is built.
    vantelo::ui::LyricsViewer viewer;
    auto& editor = viewer.getEditor();
    juce::Font const big(juce::Font::getDefaultSansSerifFontName(), 200.0f, juce::Font::plain);
    editor.applyFontToAllText(big);
    // In JUCE's flags 36 is 4 + 32, centred horizontally and vertically. The 12 chosen later is 4
    // + 8, centred at the top.
    editor.setJustification(juce::Justification(36));

    // 0 lies below the slider's range, so the page shows 1 and apply() stores 1. The 80 at the end
    // of the test is brought down to 50 in the same way.
    manager().setValue(Id::lyrics_scroll_lines, 0);
    {
        UI::Lyrics page;
        EXPECT_EQ((int) page.m_scrollLines.getValue(), 1);
        // Change messages left over from building the page are delivered first; a page that pushed
        // its defaults to the viewer late would otherwise go unnoticed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(editor.getJustificationType().getFlags(), 36);
        EXPECT_FLOAT_EQ(editor.getFont().getHeight(), 200.0f);

        m_notices.seen.clear();
        page.apply(false);
        // The text record goes straight to the properties under a free key and gives no notice, so
        // the scroll lines are the one id seen.
        EXPECT_EQ(m_notices.ids(), std::vector<unsigned>({ Id::lyrics_scroll_lines }));
        EXPECT_EQ(getInt(Id::lyrics_scroll_lines), 1);
        auto const text = manager().getProperties().getValue(vantelo::Settings::FreeKey::lyrics_view_text);
        auto record = vantelo::Settings::parseXmlDocument(text);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->getNumAttributes(), 4);
        EXPECT_EQ(record->getAttributeName(0), "justification");
        EXPECT_EQ(record->getAttributeName(1), "fontName");
        EXPECT_EQ(record->getAttributeName(2), "fontStyle");
        EXPECT_EQ(record->getAttributeName(3), "fontSize");
        EXPECT_EQ(record->getIntAttribute("justification"), 36);
        EXPECT_DOUBLE_EQ(record->getDoubleAttribute("fontSize"), 200.0);

        ASSERT_GT(page.m_chooser.m_families.size(), 1);
        // Selects a family other than the one the viewer already uses, or the change could not be
        // seen. This is why at least two families are required above.
        int const other = page.m_chooser.m_families[0].getTypefaceName() == big.getTypefaceName() ? 1 : 0;
        page.m_chooser.m_familyList.selectRow(other);
        auto const picked = page.m_chooser.m_families[other].getTypefaceName();
        EXPECT_EQ(editor.getFont().getTypefaceName(), picked) << "a family picked shows at once";
        page.m_chooser.m_justification.setSelectedId(12, juce::sendNotificationSync);
        EXPECT_EQ(editor.getJustificationType().getFlags(), 12);
    }
    // Cancel: the window's closing re-reads the stored record.
    viewer.applySettings(manager().getProperties(), vantelo::Settings::FreeKey::lyrics_view_text);
    // The family and the 12 were picked after the one apply() and never stored, so the record
    // still holds 36 and 200 and the viewer goes back to them.
    EXPECT_EQ(editor.getJustificationType().getFlags(), 36);
    EXPECT_FLOAT_EQ(editor.getFont().getHeight(), 200.0f);

    manager().setValue(Id::lyrics_scroll_lines, 80);
    UI::Lyrics clamped;
    EXPECT_EQ((int) clamped.m_scrollLines.getValue(), 50);
    clamped.apply(false);
    EXPECT_EQ(getInt(Id::lyrics_scroll_lines), 50);
}
// Each page as the performer sees it, in the settings window's page area.
TEST_F(UiFixture, Snapshots)
{
    // Gives the lyrics page a viewer to work with while its picture is taken.
    vantelo::ui::LyricsViewer viewer;
    // Owns a page through the common base class, so different pages fit in one array. The name
    // becomes part of the picture's file name, as in settings/ui-general.png.
    struct Shot
    {
        std::unique_ptr<vantelo::ui::SettingsComponent::Base> page;
        char const* name;
    };
    Shot shots[] = { { std::make_unique<UI::General>(), "general" },
                     { std::make_unique<UI::Arranger>(), "arranger" },
                     { std::make_unique<UI::StyleEditor>(), "style-editor" },
                     { std::make_unique<UI::SongEditor>(), "song-editor" },
                     { std::make_unique<UI::Mixer>(), "mixer" },
                     { std::make_unique<UI::Lyrics>(), "lyrics" } };
    for (auto& shot : shots)
    {
        shot.page->setSize(593, 490);
        auto const image = testing_support::snapshotOn(*shot.page, juce::Colour(0xff2a2f33),
                                                       juce::String("settings/ui-") + shot.name + ".png");
        // The background's brightest component is 0x33, a brightness of 0.2, so it cannot pass the
        // 0.6 limit. Bright pixels in the top 40 rows must come from the page's own content.
        EXPECT_GT(testing_support::countWhere(image, { 0, 0, 593, 40 },
                                              [](juce::Colour c) { return c.getBrightness() > 0.6f; }),
                  0)
            << shot.name;
    }
    // The cast is unchecked and relies on the style editor staying at index 2 of the array above.
    auto& style = static_cast<UI::StyleEditor&>(*shots[2].page);
    // The three areas share a right edge at 586, 7 short of the page's width: 120 + 466, 7 + 579
    // and 247 + 339. The help line ends at 466 + 24 = 490, the bottom of the page.
    EXPECT_EQ(style.m_tabs.getBounds(), juce::Rectangle<int>(120, 232, 466, 220));
    EXPECT_EQ(style.m_help.getBounds(), juce::Rectangle<int>(7, 466, 579, 24));
    EXPECT_EQ(style.m_countIn.getBounds(), juce::Rectangle<int>(247, 80, 339, 26));
}
} // namespace ui_pages_test
} // namespace
