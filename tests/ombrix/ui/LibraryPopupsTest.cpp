/*
 * Follows the library panels as the editor's overlay shows them, from a double-click on a row to
 * the instrument or samples map it loads. The overlay's content moves between a library panel, a
 * message and nothing, partly through the message loop, so the tests wait for each state before
 * they act on it. Whether the processor holds an instrument decides if the overlay can be closed.
 * Files are put in place before the panel opens, so that the rows to choose are there.
 */
#include "LibraryKit.h"

#include "ombrix/Synth.h"
#include "ombrix/ui/TextButtonWithIcon.h"

#include "support/MouseEvents.h"
#include "support/ombrix/SineLibrary.h"

#include <gtest/gtest.h>

namespace
{
namespace library_popups_test
{
using ombrix::ui::LibraryComponent;
using ombrix::ui::PluginEditor;

class LibraryPopups : public ombrix_testing::LibraryBrowserFixture
{
protected:
    // Null when the overlay is hidden and also when it shows something else, such as a message.
    // Waiting for a non-null result therefore waits for the library to come back.
    LibraryComponent* shownPanel() const
    {
        return editor->m_overlay.isVisible() ? dynamic_cast<LibraryComponent*>(editor->m_overlay.m_content) : nullptr;
    }

    /** Double-clicks the row named name in column i of the shown panel. */
    void choose(int i, juce::String const& name)
    {
        auto* p = shownPanel();
        ASSERT_NE(p, nullptr);
        // Column i must already be open, since it is indexed before the name is looked up.
        auto& column = *p->m_tree.m_pChild->columns[i];
        auto const names = rows(p->m_tree, i);
        auto const at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end()) << name;
        // The row index selects the file; the mouse position only completes the event.
        column.listBoxItemDoubleClicked((int) (at - names.begin()), testing_support::mouseAt(column, { 5, 5 }));
    }

    /** The loudest sample of blocks rendered while note 60 is held, once the read-ahead
        has caught up (or after a second). */
    float renderNote()
    {
        // Needs prepareToPlay() beforehand. Each poll renders one more block and keeps the highest
        // peak so far, ending early above 0.1, the level the callers test for. The note is not
        // released.
        float peak = 0.0f;
        block({ { 0, juce::MidiMessage::noteOn(1, 60, juce::uint8(100)) } });
        testing_support::pumpUntil(
            [&] {
                auto const b = block();
                peak = std::max(peak, b.getMagnitude(0, 0, b.getNumSamples()));
                return peak > 0.1f;
            },
            1000);
        return peak;
    }
};

TEST_F(LibraryPopups, WithoutAnInstrumentTheLibraryIsThereToPickOne)
{
    processor->prepareToPlay(48000.0, 512);
    // Written before the editor opens, so the panel that appears by itself already lists
    // Sine.oinst.
    testing_support::SineLibrary sine(*processor, 440.0);
    auto& e = openEditor();
    auto* p = shownPanel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "Library");
    // With no instrument loaded there is nothing to go back to: the overlay cannot be closed and
    // the toolbar stays hidden.
    EXPECT_FALSE(e.m_overlay.m_closable);
    EXPECT_FALSE(e.m_pToolbar->isVisible());

    choose(0, "Sine.oinst");
    // Waits for both conditions, as the tests below need the instrument loaded and the panel gone.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return processor->instrument() != nullptr && !e.m_overlay.isVisible(); }, 2000));
    EXPECT_EQ(processor->instrument()->file, instruments().getChildFile("Sine.oinst"));
    EXPECT_EQ(e.m_pToolbar->m_buttons[PluginEditor::Toolbar::LIBRARY]->getButtonText(), "Sine");
    EXPECT_TRUE(e.m_pToolbar->isVisible());
    // A report of missing files would appear only after the load, so it gets time to arrive before
    // its absence is checked.
    testing_support::pumpMessages(50);
    EXPECT_FALSE(e.m_overlay.isVisible()); // nothing is missing: no report
    EXPECT_GT(renderNote(), 0.1f);
}

TEST_F(LibraryPopups, AFileThatDoesNotReadBringsTheLibraryBack)
{
    touch(instruments().getChildFile("Broken.oinst"), "this is no instrument at all, only text");
    auto& e = openEditor();
    choose(0, "Broken.oinst");
    auto* failure = waitForMessage(e.m_overlay, "Failed to Read Instrument");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->m_text.isNotEmpty());
    EXPECT_EQ(failure->m_flags, 17u);
    EXPECT_EQ(processor->instrument(), nullptr);
    // Dismissing the failure leaves the processor without an instrument, so the library returns
    // and still cannot be closed.
    answer(e.m_overlay, *failure, 0);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shownPanel() != nullptr; }, 2000));
    EXPECT_FALSE(e.m_overlay.m_closable);
}

TEST_F(LibraryPopups, MissingResourcesAreListedAfterALoad)
{
    // None of the three files exists. Maps come first, then samples, one line each by file name
    // and with no line break at the end.
    EXPECT_EQ(PluginEditor::missingResources({ maps().getChildFile("a.osamp"), maps().getChildFile("b.osamp") },
                                             { m_home.folder().getChildFile("c.wav") }),
              "SamplesMap: a.osamp\nSamplesMap: b.osamp\nSamples: c.wav");
    touch(maps().getChildFile("present.osamp"));
    // A file that exists is left out, and with nothing missing the text is empty.
    EXPECT_EQ(PluginEditor::missingResources({ maps().getChildFile("present.osamp") }, {}), "");

    testing_support::SineLibrary sine(*processor, 440.0);
    // The instrument was written while the map was there and still refers to it.
    maps().getChildFile("Sine.osamp").deleteFile();
    auto& e = openEditor();
    choose(0, "Sine.oinst");
    auto* report = waitForMessage(e.m_overlay, "Missing Resources");
    ASSERT_NE(report, nullptr);
    // Only the beginning is compared, so further lines may follow the map's.
    EXPECT_TRUE(report->m_text.startsWith("SamplesMap: Sine.osamp")) << report->m_text;
    EXPECT_EQ(report->getWidth(), 640);
    EXPECT_EQ(report->getHeight(), 480);
    EXPECT_NE(processor->instrument(), nullptr); // it stays loaded

    // An instrument replaced while no library is shown reports nothing.
    e.m_overlay.hide();
    // The same state with the same map missing: what differs is that no library is open, and so no
    // report comes.
    processor->setStateInformation(sine.instrument().getData(), (int) sine.instrument().getSize());
    testing_support::pumpMessages(50);
    EXPECT_FALSE(e.m_overlay.isVisible());
}

// The samples container moved away: reported like a missing map, and the map keeps its
// path, so that the instrument plays again once the file is back.
TEST_F(LibraryPopups, AMissingSamplesContainerIsReportedAndKept)
{
    processor->prepareToPlay(48000.0, 512);
    testing_support::SineLibrary sine(*processor, 440.0);
    auto const container = ombrix::lib::instance()->getSamplesDirectory().getChildFile("sine.ospl");
    // Outside the samples directory, so the instrument's path leads to no file until the container
    // is moved back.
    auto const aside = m_home.folder().getChildFile("sine.ospl.aside");
    ASSERT_TRUE(container.moveFileTo(aside));
    auto& e = openEditor();
    choose(0, "Sine.oinst");
    auto* report = waitForMessage(e.m_overlay, "Missing Resources");
    ASSERT_NE(report, nullptr);
    // The map itself is present, so the container is the only line.
    EXPECT_EQ(report->m_text, "Samples: sine.ospl");
    ASSERT_NE(processor->instrument(), nullptr);
    std::vector<juce::File> maps, samples;
    // Fills both vectors with the paths the instrument refers to; the container is among them
    // although the file is gone.
    processor->instrument()->findDepenencies(maps, samples, false);
    EXPECT_EQ(samples, std::vector<juce::File> { container }) << "the path is kept";
    answer(e.m_overlay, *report, 0);

    // Back in place: the library loads it again and it sounds.
    ASSERT_TRUE(aside.moveFileTo(container));
    // The instrument stayed loaded, so the library does not come back by itself and is asked for.
    e.showInstrumentsLibrary();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shownPanel() != nullptr; }, 2000));
    choose(0, "Sine.oinst");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !e.m_overlay.isVisible(); }, 2000));
    testing_support::pumpMessages(50);
    EXPECT_FALSE(e.m_overlay.isVisible()) << "nothing is missing now";
    // Sound proves that the samples were read again, which the absence of a report alone would
    // not.
    EXPECT_GT(renderNote(), 0.1f);
}

TEST_F(LibraryPopups, TheLibraryOpensAtTheLoadedInstrument)
{
    testing_support::SineLibrary sine(*processor, 440.0);
    auto const warm = instruments().getChildFile("Pads/Warm/Soft.oinst");
    warm.getParentDirectory().createDirectory();
    instruments().getChildFile("Sine.oinst").copyFileTo(warm);
    processor->setStateInformation(sine.instrument().getData(), (int) sine.instrument().getSize());
    // The file is set by hand after the state is loaded, because this path decides which folders
    // the library opens. It points to the copy two folders deep.
    processor->instrument()->file = warm;
    auto& e = openEditor();
    e.showInstrumentsLibrary();
    auto* p = shownPanel();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(e.m_overlay.m_closable);
    // Each part of the path is selected in its own column: Pads in 0, Warm in 1 and the instrument
    // in 2.
    EXPECT_TRUE(row(p->m_tree, 0, "Pads")->isSelected());
    EXPECT_TRUE(row(p->m_tree, 1, "Warm")->isSelected());
    ASSERT_NE(row(p->m_tree, 2, "Soft.oinst"), nullptr);
    EXPECT_TRUE(row(p->m_tree, 2, "Soft.oinst")->isSelected());
}

TEST_F(LibraryPopups, ChosenSamplesMapsReplaceOrJoinTheLayersMaps)
{
    testing_support::SineLibrary sine(*processor, 440.0);
    processor->setStateInformation(sine.instrument().getData(), (int) sine.instrument().getSize());
    auto& e = openEditor();
    // Held through all the rounds: choosing maps changes this layer and does not replace the
    // instrument.
    auto* layer = processor->instrument()->layers.front().get();
    ASSERT_EQ(layer->sounds.maps.size(), 1u);

    struct ModeCase
    {
        int mode;
        size_t maps;
    };
    // The cases build on each other, starting from one map. Mode 1 adds, giving 2 and then 3; mode
    // 0 replaces all three with the chosen one; mode 7 changes nothing. Its 0 is not a count but
    // stands for "unchanged", which the check below turns into the 1 left by the round before.
    for (auto const& c : { ModeCase { 1, 2 }, ModeCase { 1, 3 }, ModeCase { 0, 1 }, ModeCase { 7, 0 } })
    {
        SCOPED_TRACE(c.mode);
        e.showSamplingLibrary(c.mode);
        auto* p = shownPanel();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(), "Sample Maps");
        EXPECT_TRUE(e.m_overlay.m_closable);
        choose(0, "Sine.osamp");
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !e.m_overlay.isVisible(); }, 2000));
        EXPECT_EQ(layer->sounds.maps.size(), c.maps == 0 ? 1u : c.maps);
    }
}

TEST_F(LibraryPopups, AMapThatDoesNotReadIsReported)
{
    testing_support::SineLibrary sine(*processor, 440.0);
    processor->setStateInformation(sine.instrument().getData(), (int) sine.instrument().getSize());
    touch(maps().getChildFile("Broken.osamp"), "no samples map");
    auto& e = openEditor();
    e.showSamplingLibrary(1);
    choose(0, "Broken.osamp");
    auto* failure = waitForMessage(e.m_overlay, "Failed to Add Samples Map");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->m_flags, 17u);
    // The failed map is not added, and the layer keeps the one it had.
    EXPECT_EQ(processor->instrument()->layers.front()->sounds.maps.size(), 1u);
}

TEST_F(LibraryPopups, TheMapsColumnsAreKeptBetweenOpenings)
{
    testing_support::SineLibrary sine(*processor, 440.0);
    processor->setStateInformation(sine.instrument().getData(), (int) sine.instrument().getSize());
    auto& e = openEditor();
    // There is no state until a samples library has been shown and hidden; hiding the overlay is
    // what stores it.
    EXPECT_EQ(e.m_pSamplingLibraryState, nullptr);
    e.showSamplingLibrary(0);
    row(shownPanel()->m_tree, 0, "Sine.osamp")->setSelected(true, false, juce::dontSendNotification);
    e.m_overlay.hide();
    ASSERT_NE(e.m_pSamplingLibraryState, nullptr);
    EXPECT_TRUE(e.m_pSamplingLibraryState->getTagName().equalsIgnoreCase("OPEN"));
    // The outermost element of the stored state is the maps root, identified by its full path.
    EXPECT_EQ(e.m_pSamplingLibraryState->getStringAttribute("id"), maps().getFullPathName());

    // A new editor starts with none.
    editor.reset();
    // The state belongs to the editor and not to the processor, so it goes when the editor is
    // destroyed.
    EXPECT_EQ(openEditor().m_pSamplingLibraryState, nullptr);
}
} // namespace library_popups_test
} // namespace
