#include "vantelo/ui/mixer/ReplaceInstrumentsComponent.h"

#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/style/Style.h"

#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/arranger/SimpleArranger.h"
#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/XServer.h"
#include "support/audio/SineSoundfont.h"
#include "kormi/Deleter.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/ui/main/CommandTarget.h"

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
    auto const image = testing_support::snapshotOn(dialog, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                                   "replace-instruments/dialog.png");
    EXPECT_GT(testing_support::countWhere(image, { 7, 259, 536, 78 },
                                          [](juce::Colour c) { return c.getBrightness() > 0.6f; }),
              100)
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
/** The progress front that also notes whether the dialog's window still showed when the task began. */
struct NotingFront : testing_support::FakeProgressFront
{
    bool show(juce::String const& title, bool canCancel, std::function<void(vantelo::IProgress*)> task) override
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent(i);
                c->getName() == "Replace Instruments" && c->isVisible())
                m_dialogShown = true;
        return FakeProgressFront::show(title, canCancel, std::move(task));
    }
    bool m_dialogShown = false;
};

// The command: the dialog, then after OK the replacement under "Replacing Instruments..."
// with its window hidden; progress ends at 1; Cancel in the dialog replaces nothing.
TEST_F(ReplaceDialogTest, TheCommandReplacesAfterOk)
{
    auto& gm = m_plugins.m_soundfonts.getReference(0);
    ASSERT_TRUE(testing_support::writeSineSoundfont(gm.file, testing_support::generalMidiPresets()));
    gm.std = true;
    auto const parts = melody();
    auto device = mtd::make_shared<vantelo::MidiInstrument>();
    device->setInstrument(vantelo::MidiInstrument::KIND_GM, nullptr, 33);
    parts[0]->setInstrument(device, true);
    device->setMidiOutputChannel(10);

    testing_support::withDesktopWindows([&] {
        NotingFront front;
        testing_support::LogCapture log;
        auto const dialog = [] {
            auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
            auto* window = dynamic_cast<juce::DialogWindow*>(modal);
            return window != nullptr ? dynamic_cast<ReplaceInstrumentsComponent*>(window->getContentComponent())
                                     : nullptr;
        };
        // Cancel: nothing.
        vantelo::ui::CommandTarget::runReplaceInstruments();
        ASSERT_NE(dialog(), nullptr);
        dialog()->buttonClicked(&dialog()->m_cancel);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return dialog() == nullptr; }, 2000));
        testing_support::pumpMessages(20);
        EXPECT_TRUE(front.m_shown.empty());

        vantelo::ui::CommandTarget::runReplaceInstruments();
        auto* shown = dialog();
        ASSERT_NE(shown, nullptr);
        shown->m_soundfonts.setToggleState(true, juce::sendNotificationSync);
        shown->buttonClicked(&shown->m_soundfonts);
        shown->m_soundfontBox.setSelectedId(1, juce::dontSendNotification);
        shown->buttonClicked(&shown->m_ok);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return front.m_shown.size() == 1; }, 2000));
        EXPECT_EQ(front.m_shown[0].title, "Replacing Instruments...");
        EXPECT_TRUE(front.m_shown[0].canCancel);
        EXPECT_FALSE(front.m_dialogShown) << "hidden before the replacement";
        ASSERT_FALSE(front.m_shown[0].progress.m_values.empty());
        EXPECT_DOUBLE_EQ(front.m_shown[0].progress.m_values.back(), 1.0);
        auto* sf = dynamic_cast<vantelo::SFInstrument*>(parts[0]->getInstrument().get());
        ASSERT_NE(sf, nullptr) << "the percussion device became the SoundFont's kit";
        EXPECT_EQ(sf->m_program.bank, 128);
        EXPECT_EQ(sf->m_program.program, 0);
        EXPECT_TRUE(log.contains("Total instruments replaced: 1", spdlog::level::info));
    });
}
} // namespace replace_dialog_test
} // namespace
