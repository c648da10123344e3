/*
 * Runs the toolbar's save commands against a library holding a sine instrument, and checks the
 * questions, the failure messages, the files on disk and the flags left on the samples maps. A
 * typical test starts a save, waits for a message on the overlay, answers it by button index and
 * pumps the message loop until the file shows the result. The fixture loads the instrument and
 * gives it a file before it opens the editor. It also keeps the static write access function,
 * which one test replaces, and puts it back at the end.
 */
#include "LibraryKit.h"

#include "ombrix/FileUtils.h"
#include "ombrix/Synth.h"

#include "support/FileSizeLimit.h"
#include "support/Snapshot.h"
#include "support/ombrix/SineLibrary.h"

#include <gtest/gtest.h>

namespace
{
namespace library_saving_test
{
using ombrix::ui::Foreground;
using ombrix::ui::LibraryComponent;
using Toolbar = ombrix::ui::PluginEditor::Toolbar;

class LibrarySaving : public ombrix_testing::LibraryBrowserFixture
{
protected:
    // The write access function is static and so shared with other tests. It is copied before a
    // test can change it.
    LibrarySaving() : m_savedAccess(Toolbar::writeAccess())
    {
        m_sine = std::make_unique<testing_support::SineLibrary>(*processor, 440.0);
        processor->setStateInformation(m_sine->instrument().getData(), (int) m_sine->instrument().getSize());
        // Tests that save to instrument()->file depend on this path, and so does the Save
        // Instrument command, which is expected to ask before overwriting.
        instrument()->file = instruments().getChildFile("Sine.oinst");
        openEditor();
    }
    ~LibrarySaving() override { Toolbar::writeAccess() = m_savedAccess; }

    std::shared_ptr<ombrix::Instrument> instrument() const { return processor->instrument(); }
    Toolbar& toolbar() { return *editor->m_pToolbar; }
    Foreground& overlay() { return editor->m_overlay; }
    // Looks the map up afresh on each call, so a check made after a save sees what the layer holds
    // by then. The layer must have at least one map, as front() needs a non-empty list.
    std::shared_ptr<ombrix::Sounds::Map> mapOf(size_t layer) const
    {
        return instrument()->layers[layer]->sounds.maps.front();
    }

    /** A second layer playing a copy of the sine's map, named name. */
    void addLayerWithMap(juce::String const& name)
    {
        auto const copy = maps().getChildFile(name);
        maps().getChildFile("Sine.osamp").copyFileTo(copy);
        instrument()->addLayer(ombrix::Instrument::createDefaultSynth(1, false));
        auto* layer = instrument()->layers.back().get();
        // The map is added inside the callback because that is where the thread needed by
        // addSamplesMap is handed over. The lambda captures copy by reference, so it has to run
        // before this method returns.
        instrument()->safeCallbackOnLayerSounds(layer, [&](ombrix::Synth* l, juce::Thread* thread) {
            l->sounds.addSamplesMap(copy, l, thread);
            return true;
        });
    }

    std::function<bool(juce::File const&)> m_savedAccess;
    std::unique_ptr<testing_support::SineLibrary> m_sine;
};

TEST_F(LibrarySaving, ChecksComeBeforeAnyWrite)
{
    struct RefusalCase
    {
        char const* what;
        juce::File file;
        juce::String text;
    };
    RefusalCase const cases[] = {
        { "no file", juce::File(), "Write access to the file has been denied." },
        { "outside the library", m_home.folder().getChildFile("elsewhere.oinst"),
          "The file to be saved should be in " + instruments().getFullPathName() + " directory" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        toolbar().saveInstrument(c.file, true);
        auto* failure = waitForMessage(overlay(), "Save Failed");
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->m_text, c.text);
        EXPECT_EQ(failure->m_flags, 1u);
        EXPECT_FALSE(c.file.exists());
        // Takes the message down so that the next case cannot mistake this Save Failed for its
        // own.
        overlay().hide();
    }
}

TEST_F(LibrarySaving, AnExistingFileIsOverwrittenOnlyOnYes)
{
    auto const file = instruments().getChildFile("Sine.oinst");
    juce::MemoryBlock before;
    file.loadFileAsData(before);
    // Reads the file anew on each call, which lets the same helper prove both that nothing was
    // written and that something was.
    auto bytes = [&] {
        juce::MemoryBlock now;
        file.loadFileAsData(now);
        return now;
    };
    instrument()->kindFlags = 0;
    // The new name makes the instrument differ from the one on disk. Without a change the
    // overwritten file could hold the same bytes, and the wait below would time out.
    instrument()->layers.front()->setName("Renamed");

    toolbar().saveInstrument(file, true);
    auto* question = waitForMessage(overlay(), "Confirm Overwrite");
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(question->m_triple.has_value());
    EXPECT_EQ(question->m_triple->first, "Sine");
    EXPECT_EQ(question->m_triple->third, "Do you wish to overwrite it?");
    answer(overlay(), *question, 1); // No
    // There is no event to wait for when nothing should happen, so the loop gets a fixed time in
    // which a wrong write could show up.
    testing_support::pumpMessages(50);
    EXPECT_EQ(bytes(), before);

    toolbar().saveInstrument(file, true);
    answer(overlay(), *waitForMessage(overlay(), "Confirm Overwrite"), 0); // Yes
    ASSERT_TRUE(testing_support::pumpUntil([&] { return bytes() != before; }, 2000));

    // What was written reads back as the same instrument.
    ombrix::Instrument read;
    read.options = ombrix::Instrument::noReadAhead;
    read.initialise();
    ASSERT_TRUE(read.read(file));
    // Both instruments are serialised again and compared as bytes, so a difference in whatever
    // write() stores shows up without a check for each setting.
    juce::MemoryBlock original, again;
    instrument()->write(original);
    read.write(again);
    EXPECT_EQ(original, again);
}

TEST_F(LibrarySaving, ModifiedMapsAreAskedAboutLayerByLayer)
{
    addLayerWithMap("Other.osamp");
    // The second layer is flagged first on purpose: the questions must still come in layer order,
    // L1 before L2. The labels count from one, while mapOf counts from zero.
    mapOf(1)->modified = true;
    mapOf(0)->modified = true;
    auto const target = instruments().getChildFile("Both.oinst");
    toolbar().saveInstrument(target, true);

    auto* first = waitForMessage(overlay(), "Samples Map Changed");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_flags, 14u);
    EXPECT_FALSE(overlay().m_closable);
    EXPECT_EQ(first->m_triple->first, "L1 - Sine");
    EXPECT_TRUE(first->m_triple->third.startsWith("If you choose to overwrite"));
    EXPECT_TRUE(first->m_triple->thirdWrapped);
    EXPECT_EQ(first->m_buttons[3].getButtonText(), "Ignore");
    auto const image = testing_support::snapshotOf(*first, "ombrix/ui/samples-map-changed.png");
    // One pixel per button is tested, at the middle of its width and two pixels below its top
    // edge, to show that the button was really drawn.
    for (auto& b : first->m_buttons)
        EXPECT_TRUE(testing_support::isInk(image.getPixelAt(b.getBounds().getCentreX(), b.getY() + 2),
                                           ombrix::ui::editorSkin().foreground_background, 4))
            << b.getButtonText();
    answer(overlay(), *first, 3); // Ignore
    auto* second = waitForMessage(overlay(), "Samples Map Changed");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_triple->first, "L2 - Other");
    answer(overlay(), *second, 2); // Embed
    ASSERT_TRUE(testing_support::pumpUntil([&] { return target.existsAsFile(); }, 2000));
    // Ignore clears the modified flag although the map was neither embedded nor given a new file.
    // Embed is recorded on the map itself.
    EXPECT_FALSE(mapOf(0)->modified);
    EXPECT_FALSE(mapOf(0)->embedded);
    EXPECT_TRUE(mapOf(1)->embedded);
    EXPECT_EQ(instrument()->file, target);
}

TEST_F(LibrarySaving, TheQuestionFollowsWhatCanBeDoneWithTheMap)
{
    // Taken before the loop, which empties the map's path in the second case.
    auto const sineMap = juce::File(mapOf(0)->file);
    struct AccessCase
    {
        char const* what;
        bool writable;
        bool hasFile;
        bool overwrite, rename;
        juce::String sentence;
    };
    // Overwriting needs a writable file and a new name needs an existing path, so a read-only map
    // loses the first button and a map without a file loses both. Embed and Ignore stay open in
    // either case.
    AccessCase const cases[] = {
        { "read only", false, true, false, true, "Overwrite is disabled as the file is read only." },
        { "never saved", true, false, false, false, "The samples map has never been saved" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Access is refused for the map's file alone, so that the instrument's own file does not
        // fail the save first. The function refers to locals of this test, which is why the
        // fixture must put the saved one back.
        Toolbar::writeAccess() = [&](juce::File const& f) { return c.writable || f != sineMap; };
        mapOf(0)->file = c.hasFile ? sineMap.getFullPathName() : juce::String();
        mapOf(0)->modified = true;
        toolbar().saveInstrument(instrument()->file, false);
        auto* question = waitForMessage(overlay(), "Samples Map Changed");
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->m_triple->third.startsWith(c.sentence)) << question->m_triple->third;
        EXPECT_EQ(question->m_buttons[0].isEnabled(), c.overwrite);
        EXPECT_EQ(question->m_buttons[1].isEnabled(), c.rename);
        EXPECT_TRUE(question->m_buttons[2].isEnabled());
        EXPECT_TRUE(question->m_buttons[3].isEnabled());
        overlay().hide(); // any other answer ends the save
        testing_support::pumpMessages(30);
        // The save was abandoned without an answer, so the map still counts as changed and will be
        // asked about again.
        EXPECT_TRUE(mapOf(0)->modified);
    }
}

TEST_F(LibrarySaving, NewWritesTheMapUnderTheGivenName)
{
    auto const old = juce::File(mapOf(0)->file);
    // Kept to prove at the end that New leaves the old map file as it was.
    auto const oldBytes = old.loadFileAsString();
    mapOf(0)->modified = true;
    toolbar().saveInstrument(instrument()->file, false);
    answer(overlay(), *waitForMessage(overlay(), "Samples Map Changed"), 1); // New
    // The name prompt replaces the question on the same overlay, so the wait is for the type of
    // the content and not for a title.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return dynamic_cast<Foreground::TextInput*>(overlay().m_content) != nullptr; }, 2000));
    auto* prompt = dynamic_cast<Foreground::TextInput*>(overlay().m_content);
    EXPECT_EQ(prompt->m_editor.getText(), "NEW_Sine");
    prompt->m_editor.setText("Strings", false);
    prompt->textEditorReturnKeyPressed(prompt->m_editor);
    // The typed name gets the extension and lands in the maps folder. No tag is added here, unlike
    // in the save-as command for samples maps.
    auto const strings = maps().getChildFile("Strings.osamp");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return strings.existsAsFile(); }, 2000));
    EXPECT_EQ(juce::File(mapOf(0)->file), strings);
    EXPECT_FALSE(mapOf(0)->modified);
    EXPECT_EQ(old.loadFileAsString(), oldBytes);
}

TEST_F(LibrarySaving, SamplesMapSaveAsAddsAUniqueTag)
{
    mapOf(0)->modified = true;
    // The command saves the map shown in the sampling view, so the view is pointed at the sine's
    // map by hand.
    editor->m_samplingView.m_samplesMap = mapOf(0);
    toolbar().saveSamplingAs();
    auto* panel = dynamic_cast<LibraryComponent::SaveAs*>(overlay().m_content);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->m_search->isVisible());
    panel->m_name.setText("Pads", false);
    panel->textEditorReturnKeyPressed(panel->m_name);
    // The final file name cannot be known beforehand because of its tag, so the cleared flag
    // serves as the sign that the map was written.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !mapOf(0)->modified; }, 2000));
    auto const written = juce::File(mapOf(0)->file);
    // Each question mark stands for one character, which checks the length of the tag but not its
    // content.
    EXPECT_TRUE(written.getFileName().matchesWildcard("Pads.????????????????????????????????.osamp", false));
    EXPECT_TRUE(written.existsAsFile());
    EXPECT_EQ(written.getParentDirectory(), maps());
}

TEST_F(LibrarySaving, InstrumentSaveAsAsksBeforeReplacingAnInstrument)
{
    toolbar().saveInstrumentAs();
    auto* panel = dynamic_cast<LibraryComponent::SaveAs*>(overlay().m_content);
    ASSERT_NE(panel, nullptr);
    panel->m_name.setText("Sine", false);
    panel->textEditorReturnKeyPressed(panel->m_name);
    EXPECT_NE(waitForMessage(overlay(), "Confirm Overwrite"), nullptr);
    overlay().hide();

    toolbar().saveInstrumentAs();
    // The panel has to be fetched again, since the second command puts up a panel of its own.
    panel = dynamic_cast<LibraryComponent::SaveAs*>(overlay().m_content);
    panel->m_name.setText("Fresh", false);
    panel->textEditorReturnKeyPressed(panel->m_name);
    auto const fresh = instruments().getChildFile("Fresh.oinst");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return fresh.existsAsFile(); }, 2000));
    EXPECT_EQ(editor->m_pToolbar->m_buttons[Toolbar::LIBRARY]->getButtonText(), "Fresh");
}

TEST_F(LibrarySaving, AWriteErrorIsNoSuccess)
{
    auto const file = instruments().getChildFile("Large.oinst");
    {
        // The limit ends with this scope, so the write has to happen inside the call for the
        // failure to occur.
        testing_support::FileSizeLimit limit(64);
        toolbar().saveInstrument(file, false);
    }
    auto* failure = waitForMessage(overlay(), "Save Failed");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->m_text, "See log for additional information");
    EXPECT_EQ(failure->m_flags, 17u);
    overlay().hide();

    {
        testing_support::FileSizeLimit limit(16);
        EXPECT_FALSE(toolbar().saveSampling(maps().getChildFile("Cut.osamp"), mapOf(0).get()));
    }
    // A failed write must leave the map flagged and still pointing at its old file. Otherwise the
    // user's changes would look saved when they are not.
    EXPECT_TRUE(mapOf(0)->modified);
    EXPECT_NE(juce::File(mapOf(0)->file), maps().getChildFile("Cut.osamp"));
}
TEST_F(LibrarySaving, TheSaveMenuStartsTheSaves)
{
    editor->m_samplingView.m_samplesMap = mapOf(0);
    auto const menu = toolbar().saveMenu();
    entry(menu, "Save Instrument").action();
    EXPECT_NE(waitForMessage(overlay(), "Confirm Overwrite"), nullptr);
    overlay().hide();
    entry(menu, "Save Instrument As...").action();
    EXPECT_NE(dynamic_cast<LibraryComponent::SaveAs*>(overlay().m_content), nullptr);
    overlay().hide();

    mapOf(0)->modified = true;
    entry(menu, "Save Samples Map").action();
    // Checked straight after the action without pumping: this command writes the map before it
    // returns, and success shows no message.
    EXPECT_FALSE(mapOf(0)->modified);
    EXPECT_FALSE(overlay().isVisible());
    {
        testing_support::FileSizeLimit limit(16);
        entry(menu, "Save Samples Map").action();
    }
    // The failure is on the overlay as soon as the action returns, so it is read directly instead
    // of being waited for.
    auto* failure = messageOn(overlay());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->m_title, "Save Failed");
    EXPECT_EQ(failure->m_text, "Failed to save samples map");
    EXPECT_EQ(failure->m_flags, 17u);
}
} // namespace library_saving_test
} // namespace
