/*
 * Checks how the pad browser spreads files over the four pads of the current preset. A chosen file
 * goes on the lowest free pad, and editing a MIDI file reuses the pad that already holds it or
 * takes a free one first. The tests read the result from the pads themselves, from the recorded
 * progress titles and from the host's log, which is emptied each time it is taken. In the lists of
 * pad kinds, 0 is a free pad, 1 is MIDI and 2 is audio.
 */
#include "vantelo/ui/browsers/PadTreeComponent.h"

#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/style/Style.h"

#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/arranger/SimpleArranger.h"
#include "support/arranger/PresetFiles.h"
#include "support/XServer.h"
#include "support/ui/BrowserDriver.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

namespace
{
namespace pad_browser_test
{
using vantelo::ArrangerPad;
using vantelo::ui::PadTreeComponent;

class PadBrowserTest : public ::testing::Test
{
protected:
    // Both files are really written, since choosing them loads them, and they are in place before
    // the browser is initialised.
    PadBrowserTest()
    {
        m_midi = m_folders.m_pads.getChildFile("Strings.mid");
        testing_support::writePadStyle(m_midi, { { "Loop", 100 } }, 1);
        m_audio = m_folders.m_pads.getChildFile("Rain.wav");
        testing_support::writeWav(m_audio, 4800);
        m_browser.initialise();
    }

    // Looked up through the preset on each call, so no reference to an earlier preset's pads is
    // kept.
    vantelo::ArrangerPads& pads() { return *m_rig->preset().m_pPads; }
    /** Marks a pad as holding a file without loading anything. */
    void occupy(int index, juce::File const& file)
    {
        // Written straight into the pad, bypassing assign(), so the file need not exist: the tests
        // pass an "other.wav" that they do not create.
        pads().pad(index)->m_file = file;
        pads().pad(index)->m_type = ArrangerPad::AUDIO;
    }
    // Collects the kinds of all four pads in index order, so one comparison also shows that the
    // other pads were left alone.
    std::vector<int> kinds()
    {
        std::vector<int> k;
        for (int i = 0; i < 4; ++i)
            k.push_back(pads().pad(i)->m_type.load());
        return k;
    }

    testing_support::SimpleArranger m_arranger;
    testing_support::ArrangerRig* m_rig = m_arranger.m_rig.get();
    testing_support::PresetFolders m_folders;
    testing_support::FakeProgressFront m_front;
    testing_support::RecordingExplorerHost m_host;
    PadTreeComponent m_browser;
    juce::File m_midi, m_audio;
};

TEST_F(PadBrowserTest, KindOfAFile)
{
    struct Case
    {
        char const* name;
        int kind;
    };
    // The extension is compared as a whole and without regard to case: "a.PMID" is MIDI, but
    // "a.midi" falls to audio although it begins with "mid". The name alone decides, as these
    // files do not exist.
    for (auto const& c : { Case { "a.mid", 1 }, Case { "a.PMID", 1 }, Case { "a.Mid", 1 }, Case { "a.wav", 2 },
                           Case { "a.flac", 2 }, Case { "a.midi", 2 } })
        EXPECT_EQ(PadTreeComponent::padKindOf(juce::File("/pads").getChildFile(c.name)), c.kind) << c.name;
}

TEST_F(PadBrowserTest, ChoosingTakesTheFirstFreePad)
{
    auto const other = m_folders.m_pads.getChildFile("other.wav");
    // Pads 0 and 2 are taken, so the gap at 1 must be found before the free pad 3 at the end.
    occupy(0, other);
    occupy(2, other);
    EXPECT_EQ(PadTreeComponent::firstFreePad(), 1);
    m_browser.setFile(m_audio, false);
    // Fatal on failure, because the next line reads the first element.
    ASSERT_EQ(m_front.m_shown.size(), 1u);
    EXPECT_EQ(m_front.m_shown[0].title, "Assigning pad Rain.wav");
    EXPECT_EQ(kinds(), std::vector<int>({ 2, 2, 2, 0 }));
    EXPECT_EQ(pads().pad(1)->m_file, m_audio);
    EXPECT_TRUE(m_host.take().empty()) << "the style editor is not in front";

    // With the style editor in front, choosing a MIDI file also shows its pad document; the audio
    // choice above left the log empty.
    m_host.m_styleEditorSelected = true;
    m_browser.setFile(m_midi, false);
    // Pad 3 was the last free one, so all four are now taken.
    EXPECT_EQ(kinds(), std::vector<int>({ 2, 2, 2, 1 }));
    ASSERT_NE(pads().pad(3)->m_spPreset, nullptr);
    auto const style = pads().pad(3)->m_spPreset->m_pStyle;
    ASSERT_NE(style, nullptr);
    // The style loaded for a pad must carry the pad flag.
    EXPECT_NE(style->m_flags & vantelo::Style::FLAG_PAD, 0u);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "showPadDocument Strings.mid" }));

    testing_support::LogCapture log;
    // With no pad left the choice ends in a critical log entry. The progress count stays at 2,
    // from the two earlier choices, so no assignment was started.
    m_browser.setFile(m_audio, false);
    EXPECT_TRUE(log.contains("No available spot to set the pad", spdlog::level::critical));
    EXPECT_EQ(m_front.m_shown.size(), 2u);

    juce::String reason;
    // Strings.mid sits on pad 3, which is enough to refuse it; the preset's other pads hold
    // different files.
    EXPECT_FALSE(m_browser.canDelete(m_midi, reason));
    EXPECT_EQ(reason, "You may not delete a pad which is assigned");
    EXPECT_TRUE(m_browser.canDelete(m_folders.m_pads.getChildFile("free.wav"), reason));
    for (int i = 0; i < 4; ++i)
        pads().pad(i)->deassign();
}

TEST_F(PadBrowserTest, EditingOpensTheStyleEditorOnAPad)
{
    // A pad already playing the file is taken as it is.
    pads().assign(3, ArrangerPad::MIDI, m_midi, nullptr);
    // The direct assignment must have worked, or the edit below would test the free-pad path
    // instead.
    ASSERT_EQ(pads().pad(3)->m_type.load(), ArrangerPad::MIDI);
    m_browser.editFile(m_midi);
    // No progress title means that nothing was assigned again.
    EXPECT_EQ(m_front.m_shown.size(), 0u);
    // The editor is brought to the front before the document is shown in it.
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "selectStyleEditor", "showPadDocument Strings.mid" }));
    EXPECT_EQ(kinds(), std::vector<int>({ 0, 0, 0, 1 }));

    // Otherwise it goes on the first free pad first.
    pads().pad(3)->deassign();
    m_browser.editFile(m_midi);
    // All pads were free, so the file lands on pad 0, not back on pad 3.
    EXPECT_EQ(kinds(), std::vector<int>({ 1, 0, 0, 0 }));
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "selectStyleEditor", "showPadDocument Strings.mid" }));

    // Audio files are not edited; without a free pad nothing is assigned.
    testing_support::withDesktopWindows([this] {
        m_browser.editFile(m_audio);
        EXPECT_EQ(testing_support::BrowserDriver::answerBox(), "Cannot Edit|Cannot edit audio files");
        // Pads 1 to 3 are free, so the refusal is due to the file's kind, and it leaves the pads
        // unchanged.
        EXPECT_EQ(kinds(), std::vector<int>({ 1, 0, 0, 0 }));
        // Pad 0 still holds Strings.mid and would be reused as it is; it must be cleared and all
        // four filled with another file to reach the refusal.
        pads().pad(0)->deassign();
        auto const other = m_folders.m_pads.getChildFile("other.wav");
        for (int i = 0; i < 4; ++i)
            occupy(i, other);
        m_browser.editFile(m_midi);
        EXPECT_EQ(
            testing_support::BrowserDriver::answerBox(),
            "Cannot Edit|Cannot edit pad as there is no available spot to assign in order to preview while editing.\n"
            "Please clear a spot or explicitly assign and then select \"Edit\" from the pad itself.");
        // The style editor is not even selected when no pad can be found.
        EXPECT_TRUE(m_host.take().empty());
        for (int i = 0; i < 4; ++i)
            pads().pad(i)->deassign();
    });
    pads().pad(0)->deassign();

    m_browser.newFile(m_folders.m_pads);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "newStyle pads 15" }));
    EXPECT_EQ(m_browser.fileFilter().getDragSourceDescription(m_audio)["id"].toString(), "pad");
    // The file is on no pad any more, so the filter must not report it as selected.
    EXPECT_FALSE(m_browser.fileFilter().isSelected(m_midi));
}
} // namespace pad_browser_test
} // namespace
