#include "vantelo/ui/mixer/ReplaceInstrumentsComponent.h"

#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/style/Style.h"

#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/arranger/SimpleArranger.h"

#include <gtest/gtest.h>

namespace
{
namespace replace_dialog_test
{
using vantelo::ui::ReplaceInstrumentsComponent;
using Result = ReplaceInstrumentsComponent::Result;

/** Three registered SoundFonts, the second the default, and the arranger. */
class ReplaceDialogTest : public ::testing::Test
{
protected:
    ReplaceDialogTest()
    {
        for (auto const* name : { "One", "Two", "Three" })
        {
            vantelo::SoundfontDescription entry;
            entry.file = m_home.folder().getChildFile(juce::String(name) + ".sf2");
            entry.isDefault = juce::String(name) == "Two";
            m_plugins.m_soundfonts.add(entry);
        }
    }

    std::vector<vantelo::AudioSource*> melody()
    {
        auto const& children = m_arranger.preset().m_pMelody->getChildren();
        return { children.begin(), children.end() };
    }

    testing_support::TempHome m_home;
    vantelo::PluginsManager m_plugins;
    testing_support::SimpleArranger m_arranger;
};

// The SoundFont box opens on the default; OK gathers the melody, then the style's tracks,
// and the SoundFont only while its option is on.
TEST_F(ReplaceDialogTest, OkCollectsTheChosenSourcesAndSoundfont)
{
    auto result = std::make_shared<Result>();
    ReplaceInstrumentsComponent dialog(result);
    EXPECT_EQ(dialog.getName(), "Replace Instruments");
    EXPECT_EQ(dialog.getWidth(), 550);
    EXPECT_EQ(dialog.m_soundfontBox.getSelectedId(), 2);
    EXPECT_EQ(dialog.m_soundfontBox.getItemText(2), "Three");
    EXPECT_FALSE(dialog.m_soundfontBox.isEnabled());
    EXPECT_TRUE(dialog.m_style.isEnabled());
    EXPECT_TRUE(dialog.m_style.getToggleState());

    dialog.m_soundfonts.setToggleState(true, juce::sendNotificationSync);
    dialog.buttonClicked(&dialog.m_soundfonts);
    EXPECT_TRUE(dialog.m_soundfontBox.isEnabled());
    dialog.m_soundfontBox.setSelectedId(3, juce::dontSendNotification);
    ASSERT_TRUE(dialog.onOK());
    auto expected = melody();
    for (auto* track : m_arranger.preset().m_pStyle->getChildren())
        expected.push_back(track);
    EXPECT_EQ(result->sources, expected);
    EXPECT_EQ(result->soundfont, &m_plugins.m_soundfonts.getReference(2));

    // The GM option: the box is off and no SoundFont, whatever it shows.
    dialog.m_gm.setToggleState(true, juce::sendNotificationSync);
    dialog.buttonClicked(&dialog.m_gm);
    EXPECT_FALSE(dialog.m_soundfontBox.isEnabled());
    dialog.m_style.setToggleState(false, juce::dontSendNotification);
    ASSERT_TRUE(dialog.onOK());
    EXPECT_EQ(result->sources, melody());
    EXPECT_EQ(result->soundfont, nullptr);

    // Laid out as the performer sees it.
    EXPECT_EQ(dialog.m_soundfontBox.getBounds(), juce::Rectangle<int>(7, 196, 402, 26));
    EXPECT_EQ(dialog.m_note.getBounds(), juce::Rectangle<int>(7, 259, 536, 78));
    // On the dialog window's background, as the window shows it.
    auto const image = testing_support::snapshotOn(dialog, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "replace-instruments/dialog.png");
    EXPECT_GT(testing_support::countWhere(image, { 7, 259, 536, 78 }, [](juce::Colour c) { return c.getBrightness() > 0.6f; }), 100)
        << "the note is inked";
}

// Without a style "Style" is off and cannot be switched on; with no SoundFont listed the
// SoundFont option is the General MIDI choice (no entry to point to).
TEST_F(ReplaceDialogTest, WithoutAStyleOrSoundfonts)
{
    m_arranger.preset().m_pStyle.reset();
    m_plugins.m_soundfonts.clear();
    auto result = std::make_shared<Result>();
    ReplaceInstrumentsComponent dialog(result);
    EXPECT_FALSE(dialog.m_style.getToggleState());
    EXPECT_FALSE(dialog.m_style.isEnabled());
    EXPECT_EQ(dialog.m_soundfontBox.getNumItems(), 0);
    dialog.m_soundfonts.setToggleState(true, juce::sendNotificationSync);
    dialog.m_style.setToggleState(true, juce::dontSendNotification); // as if clicked: there is no group to take
    ASSERT_TRUE(dialog.onOK());
    EXPECT_EQ(result->sources, melody());
    EXPECT_EQ(result->soundfont, nullptr);
}
} // namespace replace_dialog_test
} // namespace
