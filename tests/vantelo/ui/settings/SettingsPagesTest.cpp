/*
 * Checks how the file pages and the debugging logger turn stored options into controls and back.
 * Each test seeds its options, builds a page, which fills its controls from them, changes some
 * controls, calls apply and reads the options again. The fixture's m_notices counts the
 * announcements, and since seeding an option is announced too, it is emptied before the part that
 * is counted. Map folders must also exist on disk before the page is built, because the boxes are
 * filled at that point.
 */
#include "vantelo/ui/settings/DebuggingLogger.h"
#include "vantelo/ui/settings/SettingsFilesManager.h"

#include "kormi/ui/CellComponents.h"
#include "support/MessageLoop.h"
#include "vantelo/settings/SettingsNotices.h"

#include <gtest/gtest.h>

namespace
{
namespace settings_pages_test
{
using vantelo::ui::SettingsComponent;
using FM = SettingsComponent::FilesManager;

struct PagesFixture : vantelo::testing::SettingsNoticesFixture
{};

// The directory block: an empty option shows an empty field and is stored (and announced)
// again on every OK or Apply; the seven plain pages carry their own ids and options.
TEST_F(PagesFixture, WorkingDirectoryBlockStoresOnEveryApply)
{
    manager().setValue(FM::SONGS_DIRECTORY, "");
    // Drops the notice caused by the seeding, so that the count of 2 below comes from the two
    // applies.
    m_notices.seen.clear();
    FM::Songs songs;
    songs.setSize(593, 490);
    EXPECT_EQ(songs.id(), 7);
    EXPECT_TRUE(songs.m_directory.m_textEditor.getText().isEmpty());
    EXPECT_TRUE(songs.m_directory.m_textEditor.isReadOnly());
    EXPECT_EQ(songs.m_directory.getBounds(), juce::Rectangle<int>(7, 27, 579, 26));
    songs.apply(false);
    songs.apply(true);
    EXPECT_EQ(m_notices.count(FM::SONGS_DIRECTORY), 2);
    EXPECT_EQ(vantelo::Settings::getString(FM::SONGS_DIRECTORY), "");

    auto const folder = m_home.folder().getChildFile("chosen");
    // The field is read-only for the user, but code can still set it. The folder is not created
    // here, so apply has to store a path that does not exist.
    songs.m_directory.m_textEditor.setText(folder.getFullPathName());
    songs.apply(false);
    EXPECT_EQ(vantelo::Settings::getString(FM::SONGS_DIRECTORY), folder.getFullPathName());

    struct Plain
    {
        std::unique_ptr<SettingsComponent::Base> page;
        int id;
    };
    // A plain array is initialised in place; a vector would have to copy the unique_ptr members
    // out of its initializer list, which does not compile.
    Plain const plain[] = { { std::make_unique<FM::Programs>(), 3 },  { std::make_unique<FM::Banks>(), 4 },
                            { std::make_unique<FM::Pads>(), 6 },      { std::make_unique<FM::Lyrics>(), 10 },
                            { std::make_unique<FM::Patterns>(), 11 }, { std::make_unique<FM::Bundles>(), 12 } };
    for (auto const& p : plain)
        EXPECT_EQ(p.page->id(), p.id);
}

// The map boxes store the chosen folder's own name, also after a folder listed before it
// was deleted; fixed sources store their words; the events filter makes a round trip.
TEST_F(PagesFixture, StylesMapsByNameAndEventsFilterRoundTrip)
{
    // The maps are looked for below the stored programs directory, so the test folders are made
    // there.
    auto const programs = juce::File(vantelo::Settings::getString(FM::PROGRAMS_DIRECTORY));
    auto const gm = programs.getChildFile("GM Maps");
    // "PLX" is also the word stored for a fixed source. This folder is deleted again before the
    // fixed cases further down, where that word must select the source.
    for (auto const* name : { "Alpha", "Beta", "PLX" })
        ASSERT_TRUE(gm.getChildFile(name).createDirectory());
    ASSERT_TRUE(programs.getChildFile("Generic Maps").getChildFile("Banks XG").createDirectory());
    manager().setValue(FM::GM_MAP_DIRECTORY, "Beta");
    manager().setValue(FM::GENERIC_MAP_DIRECTORY, "Banks XG");
    kormi::midi::EventsFilter stored;
    stored.setNotes(true);
    stored.set(132);
    auto xml = stored.toXmlElement("lib::style_events_filter");
    manager().setValue(FM::STYLE_EVENTS_FILTER, xml.get());

    {
        FM::Styles page;
        EXPECT_EQ(page.m_gm.getText(), "Beta");
        EXPECT_EQ(page.m_generic.getText(), "Banks XG");
        EXPECT_EQ(page.m_gm.getNumItems(), 3 + 3) << "three fixed sources and the three folders";
        EXPECT_TRUE(page.m_filter == stored);
        // Everything listed before "Beta" goes away before OK.
        ASSERT_TRUE(gm.getChildFile("Alpha").deleteRecursively());
        ASSERT_TRUE(gm.getChildFile("PLX").deleteRecursively());
        page.m_filterEditor.toggle(132);
        page.m_filterEditor.toggle(128);
        page.apply(false);
        // "Beta" stood between two other folders when the box was filled and is now alone, so a
        // stored position would point elsewhere. The name still fits.
        EXPECT_EQ(vantelo::Settings::getString(FM::GM_MAP_DIRECTORY), "Beta");
        EXPECT_EQ(vantelo::Settings::getString(FM::GENERIC_MAP_DIRECTORY), "Banks XG");
        kormi::midi::EventsFilter back;
        auto element = vantelo::Settings::getXml(FM::STYLE_EVENTS_FILTER);
        ASSERT_TRUE(back.fromXmlElement(element.get(), "lib::style_events_filter"));
        // The filter started with the notes and 132. The two toggles removed 132 and added 128,
        // and the notes at both ends, 0 and 127, are untouched.
        EXPECT_TRUE(back.is(0) && back.is(127) && back.is(128));
        EXPECT_FALSE(back.is(132));
    }
    // Pairs a stored word with the text shown for it and the word written back. The default source
    // is written as an empty string, so a name that matches nothing, such as "Gone", is replaced
    // by an empty option on apply.
    struct Fixed
    {
        juce::String stored;
        juce::String shown;
        juce::String written;
    };
    for (auto const& f :
         { Fixed { "PLX", "Polvane Audio", "PLX" }, Fixed { "VTMI", "Midi Output", "VTMI" },
           Fixed { "DLSMusicDevice", "Default Soundfont", "" }, Fixed { "Gone", "Default Soundfont", "" } })
    {
        manager().setValue(FM::GM_MAP_DIRECTORY, f.stored);
        FM::Styles page;
        EXPECT_EQ(page.m_gm.getText(), f.shown) << f.stored;
        page.apply(true);
        EXPECT_EQ(vantelo::Settings::getString(FM::GM_MAP_DIRECTORY), f.written) << f.stored;
    }
}

// Presets, Audio and Audio Loops: the stored forms of their controls.
TEST_F(PagesFixture, PresetsAudioAndLoopsStoredForms)
{
    {
        // Built before any option is set in this test, so it shows the defaults.
        FM::Presets defaults;
        EXPECT_FALSE(defaults.m_continue.getToggleState());
        EXPECT_TRUE(defaults.m_noMelodyInputs.getToggleState());
        EXPECT_FALSE(defaults.m_noMasters.getToggleState());
    }
    // This is 11: the low two bits belong to the two boxes, and 8 has no box. Apply builds the
    // number from the boxes alone, which gives 3.
    manager().setValue(FM::PRESET_RECALL, 3 | 8);
    FM::Presets presets;
    EXPECT_TRUE(presets.m_continue.getToggleState());
    EXPECT_TRUE(presets.m_noMasters.getToggleState());
    presets.apply(false);
    EXPECT_EQ(vantelo::Settings::getInt(FM::PRESET_RECALL), 3) << "other bits are dropped";
    presets.m_continue.setToggleState(false, juce::dontSendNotification);
    presets.m_noMasters.setToggleState(false, juce::dontSendNotification);
    presets.m_noMelodyInputs.setToggleState(false, juce::dontSendNotification);
    presets.apply(false);
    EXPECT_EQ(vantelo::Settings::getInt(FM::PRESET_RECALL), 0);
    // Stored the other way round from its box: the box says "no melody inputs", so leaving it
    // unticked stores 1.
    EXPECT_EQ(vantelo::Settings::getInt(FM::PRESET_MELODY_MIDI_INPUTS), 1);

    FM::Audio audio;
    EXPECT_EQ(audio.m_format.getText(), "WAV file");
    audio.apply(false);
    EXPECT_EQ(vantelo::Settings::getString(FM::RECORDINGS_AUDIO_FORMAT), ".wav");
    audio.m_format.setSelectedId(2, juce::dontSendNotification);
    audio.apply(false);
    EXPECT_EQ(vantelo::Settings::getString(FM::RECORDINGS_AUDIO_FORMAT), ".flac");

    // Another inverted option: 0 shows as a ticked compatibility box, and unticking it stores 1.
    manager().setValue(FM::BUNGEE_ENABLE_PRO, 0);
    FM::AudioLoops loops;
    // 1000 lies exactly halfway between the steps 992 and 1008, and the tie goes up.
    EXPECT_EQ(loops.m_tempo.getValue(), 1008.0) << "1000 snaps to the nearest step of 16";
    EXPECT_TRUE(loops.m_compatibility.getToggleState());
    loops.m_compatibility.setToggleState(false, juce::dontSendNotification);
    loops.apply(false);
    // Nobody moved the slider, yet apply stores the snapped 1008 in place of 1000.
    EXPECT_EQ(vantelo::Settings::getInt(FM::BUNGEE_TEMPO_DELAY_RESET), 1008);
    // This is 1.33 in single precision, widened to double. The comparison is exact, so writing
    // 1.33 here would fail.
    EXPECT_EQ(vantelo::Settings::getDouble(FM::BUNGEE_INFADE_DURATION), 1.3300000429153442);
    EXPECT_EQ(vantelo::Settings::getDouble(FM::BUNGEE_OUTFADE_DURATION), 3.0);
    EXPECT_EQ(vantelo::Settings::getInt(FM::BUNGEE_ENABLE_PRO), 1);
    EXPECT_EQ(vantelo::Settings::getInt(FM::AUDIO_LOOPS_AUDIO_LOAD), 0);
}

// The logger: ticks from option 0; apply writes the OR of the ticked rows (other bits
// dropped) and tells the listeners each time; a click on a row's box flips it.
TEST_F(PagesFixture, LoggerTicksAndMask)
{
    // Row n stands for the bit 1 << n. A stored 5 is 1 + 4 and ticks rows 0 and 2. A stored 65 is
    // 64 + 1; 64 lies beyond the six rows, so only row 0 is ticked and apply writes 1.
    struct Case
    {
        int stored;
        std::vector<bool> ticked;
        int written;
    };
    for (auto const& c : { Case { 5, { true, false, true, false, false, false }, 5 },
                           Case { 65, { true, false, false, false, false, false }, 1 } })
    {
        manager().setValue(0, c.stored);
        SettingsComponent::DebuggingLogger logger;
        // The table has cell components only for rows on screen, so the logger needs a size before
        // they are fetched.
        logger.setSize(593, 490);
        for (int row = 0; row < 6; ++row)
        {
            EXPECT_EQ(logger.m_categories[(size_t) row].enabled, c.ticked[(size_t) row]) << c.stored << " row " << row;
            auto* cell = dynamic_cast<kormi::ui::CellToggleComponent*>(logger.m_table.getCellComponent(2, row));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->m_toggle.getToggleState(), c.ticked[(size_t) row]);
        }
        m_notices.seen.clear();
        logger.apply(false);
        logger.apply(true);
        EXPECT_EQ(vantelo::Settings::getInt(0), c.written);
        EXPECT_EQ(m_notices.count(0), 2);
    }
    // The last case left 1 in option 0, so this logger starts with row 0 ticked. Ticking row 5
    // adds 32, and 33 is written.
    SettingsComponent::DebuggingLogger logger;
    logger.setSize(593, 490);
    auto* styleRead = dynamic_cast<kormi::ui::CellToggleComponent*>(logger.m_table.getCellComponent(2, 5));
    ASSERT_NE(styleRead, nullptr);
    styleRead->m_toggle.triggerClick();
    // The click is posted, so the row's flag changes only once the message loop has run.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logger.m_categories[5].enabled; }, 1000));
    logger.apply(false);
    EXPECT_EQ(vantelo::Settings::getInt(0), 1 | 32);
}
} // namespace settings_pages_test
} // namespace
