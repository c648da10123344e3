/*
 * Drives the song editor page through its public and internal members and checks the outcome on
 * disk, in the document, in message boxes, in the toolbar and in the arranger. Most tests build a
 * SongPage, which sets up an arranger home, a style on disk and the page over them; the two
 * recovery tests and the settings test build the home alone, because they need several pages or
 * options set before the page exists. Each test body runs inside withDesktopWindows, and clicks or
 * edits that act through the message loop are followed by a pump before the result is read.
 * Message boxes are taken and answered by number: 1 is Yes, 2 is No, 0 closes the box unanswered.
 * Tests that put a compiled song into the arranger take it out again before their fixture is
 * destroyed.
 */
#include "vantelo/ui/song/SongEditorComponent.h"

#include "kormi/ui/uidef.h"
#include "support/ui/RecordingServices.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "support/ui/CountingPlugins.h"
#include "support/ui/DefinitionDialogKit.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "vantelo/ui/main/QuitQuestions.h"
#include "vantelo/ui/definitions/NewResourceDefinitions.h"

#include "kormi/Strings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace song_editor_test
{
using vantelo::ui::SongEditorComponent;

/** A song of two segments over the style "Rock.mid" of the styles folder. */
juce::String const SONG =
    "song:\r\n  segments: [intro, verse]\r\nintro:\r\n  style: [/Rock.mid, Main A]\r\n  chords: [C(4)]\r\n"
    "verse:\r\n  style: [/Rock.mid, Main A]\r\n  chords: [G7(4)]\r\n";

/*  The arranger at home with a counting plug-in format, the style "Rock.mid" (its bass
    playing a counting plug-in) in the styles folder, a songs folder, and the page over them.
*/
struct SongPage
{
    // The members, the page included, already exist when this body runs, so the style is only on
    // disk afterwards. That is early enough, since no song is opened before the constructor
    // returns.
    SongPage()
    {
        // Both folders are created here because the helpers write straight into them.
        m_styles.createDirectory();
        m_songs.createDirectory();
        testing_support::StyleBuilder builder;
        builder.section("Main A", 100, 2);
        auto& bass = builder.track("Bass");
        auto style = builder.build();
        // The bass plays a plug-in that m_plugins counts, so a song over this style reveals
        // through loads() whether compiling it created an instrument.
        bass.setInstrument(m_plugins.make<vantelo::VInstrument>(m_plugins.know("Bass Synth", 21, 210), "low"), false);
        EXPECT_TRUE(style->write(m_styles.getChildFile("Rock.mid")));
        m_page.setSize(800, 500);
    }
    // Runs before the members are destroyed, so a box that a failed test left open is closed while
    // the page behind it still exists.
    ~SongPage() { kormi::ui::MsgBox::closeAll(); }

    // Takes an explicit size, so that NUL bytes and broken UTF-8 reach the disk exactly as given.
    // A failure is recorded but does not stop the test, and the file is returned either way.
    juce::File write(juce::String const& name, void const* bytes, size_t size) const
    {
        auto const file = m_songs.getChildFile(name);
        EXPECT_TRUE(file.replaceWithData(bytes, size));
        return file;
    }
    // Goes through the byte overload because juce::File::replaceWithText would rewrite the line
    // breaks to its default one. The size leaves out the terminating zero.
    juce::File write(juce::String const& name, juce::String const& text) const
    {
        return write(name, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    /** Writes a song file and opens it on the page. */
    juce::File open(juce::String const& name, juce::String const& text)
    {
        auto const file = write(name, text);
        m_page.setFile(&file);
        return file;
    }
    // Null when the named item is not a button.
    juce::Button* button(char const* name) const { return dynamic_cast<juce::Button*>(m_page.toolbarItem(name)); }
    // Reads the entries in display order, so comparisons also pin the order: the segments as the
    // song lists them, then "All".
    juce::StringArray chooser() const
    {
        juce::StringArray items;
        auto* combo = m_page.playCombo();
        for (int i = 0; i < combo->getNumItems(); ++i)
            items.add(combo->getItemText(i));
        return items;
    }

    // Declaration order matters. The arranger's home comes first, so the folders below are looked
    // up after it is set up, and the page comes last, so it is built over everything else and
    // destroyed before it. m_plugins is destroyed before m_arranger, hence the tests that install
    // a song clear it from the arranger themselves.
    testing_support::ArrangerAtHome m_arranger { 1 };
    testing_support::CountingPlugins m_plugins;
    juce::File m_styles = vantelo::Resource::workingDirectory(vantelo::Resource::Style);
    juce::File m_songs = vantelo::Resource::workingDirectory(vantelo::Resource::Song);
    SongEditorComponent m_page;
};

// A file that cannot be read gives an empty block, which then fails the comparison with the
// expected bytes.
juce::MemoryBlock bytesOf(juce::File const& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// A file's bytes come back unchanged through setFile and write, whatever its line breaks and characters.
TEST(SongEditor, BytesKeptThroughLoadAndSave)
{
    // The body is a lambda, so a failing ASSERT leaves only the lambda, which therefore has to
    // return void; the fixture is still destroyed on the way out.
    testing_support::withDesktopWindows([] {
        SongPage page;
        struct Case
        {
            char const* name;
            std::string bytes;
        };
        // The mixed case has one CRLF, one LF and no break at the end, so settling on a single
        // line break or adding a last one would change its bytes. The UTF-8 case holds a two-byte
        // and a three-byte character.
        Case const cases[] = {
            { "lf.yaml", "song:\n  title: Lf\n" },
            { "crlf.yaml", "song:\r\n  title: Crlf\r\n" },
            { "mixed.yaml", "a: 1\r\nb: 2\nc: 3" },
            { "utf8.yaml", "song:\n  title: \"Caf\xc3\xa9 \xe2\x99\xaf\"\n" },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto const file = page.write(c.name, c.bytes.data(), c.bytes.size());
            page.m_page.setFile(&file);
            EXPECT_TRUE(page.m_page.m_pEditor->isVisible());
            EXPECT_FALSE(page.m_page.isChanged());
            // Saving to a second file makes the comparison meaningful: the source would hold the
            // right bytes even if write did nothing.
            auto const copy = page.m_songs.getChildFile(juce::String("copy-") + c.name);
            ASSERT_TRUE(page.m_page.write(&copy));
            EXPECT_EQ(page.m_page.openFile(), copy) << "save as makes the file current";
            EXPECT_EQ(bytesOf(copy), juce::MemoryBlock(c.bytes.data(), c.bytes.size()));
        }
        // An edit reaches the file as typed, with the document's own line break.
        auto const file = page.m_songs.getChildFile("lf.yaml");
        // The loop left the page on the last copy; this goes back to the first case's file, which
        // still holds only LF breaks.
        page.m_page.setFile(&file);
        // The inserted line ends in CRLF while the file uses LF, so the expected text below holds
        // both: neither the old lines nor the new one is converted.
        page.m_page.m_document.insertText(0, "# top\r\n");
        EXPECT_TRUE(page.m_page.isChanged());
        // A null target saves to the file that is open.
        ASSERT_TRUE(page.m_page.write(nullptr));
        EXPECT_EQ(file.loadFileAsString(), "# top\r\nsong:\n  title: Lf\n");
        EXPECT_FALSE(page.m_page.isChanged());
        // The pattern matches names that start with a dot, and no song written by this test has
        // such a name, so a match could only come from saving.
        EXPECT_EQ(page.m_songs.findChildFiles(juce::File::findFiles, false, ".*").size(), 0)
            << "no temporary file left";
    });
}

// Bytes that are not UTF-8 are shown as U+FFFD; the page goes on with the next song.
TEST(SongEditor, MalformedBytesAreDecodedAndTheNextSongOpens)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        struct Case
        {
            char const* what;
            // A std::string carries its own length, which the case with a NUL inside needs: "a\0b"
            // is built with length 3, where a plain literal would end after "a".
            std::string bytes;
            char const* shown; // UTF-8 of the document's text
        };
        // One U+FFFD (EF BF BD) stands for each bad byte: 8D EA gives two of them, and so does the
        // overlong C0 AF, which must not turn into a slash. The NUL is replaced as well, so the
        // text does not end there. The last expected string is split because "b" is a hex digit
        // and would otherwise be read as part of the escape \xBD.
        Case const cases[] = {
            { "two bytes", "\x8D\xEA", "\xEF\xBF\xBD\xEF\xBF\xBD" },
            { "lone continuation", "a: \xAF\n", "a: \xEF\xBF\xBD\n" },
            { "lead byte at the end", "a: 1\n\xE5", "a: 1\n\xEF\xBF\xBD" },
            { "overlong slash",
              "style: [\xC0\xAF"
              "Rock.mid]\n",
              "style: [\xEF\xBF\xBD\xEF\xBF\xBD"
              "Rock.mid]\n" },
            { "NUL inside", std::string("a\0b", 3),
              "a\xEF\xBF\xBD"
              "b" },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.what);
            // The same name is rewritten in each round. The page has moved on to good.yaml by
            // then, so setFile has to read the new bytes.
            auto const file = page.write("bad.yaml", c.bytes.data(), c.bytes.size());
            page.m_page.setFile(&file);
            EXPECT_TRUE(page.m_page.m_pEditor->isVisible());
            auto const text = page.m_page.m_document.getAllContent();
            EXPECT_EQ(std::string(text.toRawUTF8()), std::string(c.shown));
            // The document's own walks over the text (lines, positions) stay inside it.
            EXPECT_EQ(page.m_page.m_document.getNumCharacters(), text.length());
            // Inserting at the character count tests that the count is the real end: a value too
            // small would put the "#" before the last character, and endsWith would fail.
            page.m_page.m_document.insertText(page.m_page.m_document.getNumCharacters(), "#");
            EXPECT_TRUE(page.m_page.m_document.getAllContent().endsWith("#"));
            // Takes the "#" back out, so the next song is opened over the text as it was loaded.
            page.m_page.m_document.undo();
            page.open("good.yaml", SONG);
            EXPECT_EQ(page.m_page.m_document.getAllContent(), SONG);
            EXPECT_EQ(page.chooser(), juce::StringArray({ "intro", "verse", "All" }));
        }
    });
}

// A write that fails keeps the old file and the unsaved state; a missing file keeps the text.
TEST(SongEditor, FailedWriteAndReadKeepWhatWasThere)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        testing_support::LogCapture log;
        auto const file = page.open("gig.yaml", "a: 1\n");
        page.m_page.m_document.insertText(0, "b: 2\n");
        auto const blocked = page.m_songs.getChildFile("blocked.yaml");
        // The target becomes a folder with something in it, so a file cannot take its place and
        // the write has to fail. The inner folder also shows afterwards that nothing was removed
        // to make room.
        ASSERT_TRUE(blocked.getChildFile("inside").createDirectory());
        EXPECT_FALSE(page.m_page.write(&blocked));
        EXPECT_TRUE(blocked.getChildFile("inside").isDirectory());
        EXPECT_TRUE(page.m_page.isChanged()) << "the save point stays";
        EXPECT_TRUE(page.button(SongEditorComponent::ToolbarDocument::SAVE)->isEnabled());
        auto const errors = log.texts(spdlog::level::critical);
        // back() on an empty list is undefined, so the test stops here if nothing was logged.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), "Failed to write song " + blocked.getFullPathName().toStdString());

        auto const missing = page.m_songs.getChildFile("missing.yaml");
        // The page takes the missing file as its open file although reading it failed, and the
        // document keeps the edited text of gig.yaml.
        page.m_page.setFile(&missing);
        EXPECT_EQ(page.m_page.openFile(), missing);
        EXPECT_EQ(page.m_page.m_document.getAllContent(), "b: 2\na: 1\n") << "the text stays";
        EXPECT_EQ(log.texts(spdlog::level::critical).back(),
                  "Failed to read song " + missing.getFullPathName().toStdString());
    });
}

// Save, Undo and Redo follow the song: none open, clean, changed, undone.
TEST(SongEditor, ToolbarFollowsTheSong)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        using G = SongEditorComponent::ToolbarDocument;
        // Gives one digit each for Save, Undo and Redo, then Save's tooltip. "110 Save set.yaml"
        // means that Save and Undo are enabled, Redo is not, and set.yaml is open.
        auto state = [&page] {
            std::string s;
            for (auto const* name : { G::SAVE, G::UNDO, G::REDO })
                s += page.button(name)->isEnabled() ? "1" : "0";
            return s + " " + page.button(G::SAVE)->getTooltip().toStdString();
        };
        EXPECT_EQ(state(), "000 Save song");
        EXPECT_FALSE(page.m_page.m_pEditor->isVisible());
        auto const file = page.open("set.yaml", "a: 1\n");
        EXPECT_EQ(state(), "000 Save set.yaml");
        page.m_page.m_document.insertText(0, "x");
        // The buttons are read only after the message loop has run, whereas opening and closing a
        // song are checked without a pump.
        testing_support::pumpMessages(20);
        EXPECT_EQ(state(), "110 Save set.yaml");
        // triggerClick posts the click instead of running it, so without the pump that follows the
        // undo would not have happened yet.
        page.button(G::UNDO)->triggerClick();
        testing_support::pumpMessages(20);
        EXPECT_EQ(state(), "001 Save set.yaml");
        EXPECT_EQ(page.m_page.m_document.getAllContent(), "a: 1\n");
        page.button(G::REDO)->triggerClick();
        testing_support::pumpMessages(20);
        EXPECT_EQ(state(), "110 Save set.yaml");
        page.button(G::SAVE)->triggerClick();
        testing_support::pumpMessages(20);
        // Saving moves the save point but keeps the undo history: Save goes off while Undo stays
        // on.
        EXPECT_EQ(state(), "010 Save set.yaml");
        EXPECT_EQ(file.loadFileAsString(), "xa: 1\n");
        // A null file closes the song and puts the buttons and the tooltip back to the starting
        // state.
        page.m_page.setFile(nullptr);
        EXPECT_EQ(state(), "000 Save song");
    });
}

// A protected song: a ciphered one is never shown; a plain ".pyaml" is saved only under a new name.
TEST(SongEditor, ProtectedSongs)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        // The content decides, not the extension: this file and shared.pyaml below are both
        // ".pyaml", yet this one is refused and the other opens for editing.
        auto const ciphered =
            page.write("secret.pyaml", juce::String("QUAM") + juce::String::repeatedString("\x01", 40));
        page.m_page.setFile(&ciphered);
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Protected Song | The song secret.pyaml is protected and cannot be edited.");
        // After the refusal the page is as it was with no song: editor hidden, document empty, no
        // open file.
        EXPECT_FALSE(page.m_page.m_pEditor->isVisible());
        EXPECT_EQ(page.m_page.m_document.getAllContent(), "");
        EXPECT_EQ(page.m_page.openFile(), juce::File());

        auto const plain = page.write("shared.pyaml", "a: 1\n");
        page.m_page.setFile(&plain);
        page.m_page.m_document.insertText(0, "b: 2\n");
        // The title and the chosen file are captured by reference in the callback below, so both
        // are declared before the services that hold it.
        juce::String askedTitle;
        auto const chosen = page.m_songs.getChildFile("mine.yaml");
        testing_support::RecordingServices services; // the page's Save As chooser
        services.hold(page.m_page);
        // Stands in for the file dialog and answers at once with the chosen file, so Save As
        // finishes within the answer to the protection question.
        services.onChoose = [&](vantelo::ui::ViewServices::FileRequest const& request,
                                std::function<void(juce::File const&)> done) {
            askedTitle = request.title + " " + request.patterns;
            done(chosen);
        };
        // The save question: Yes to save, then Yes to the protection question; the continuation only after the real save.
        bool continued = false;
        page.m_page.promptForSave([&continued] { continued = true; });
        // The two boxes come one after the other: Yes here leads to the save, which finds the song
        // protected and asks the second question.
        EXPECT_EQ(testing_support::takeMessageBox(1),
                  "Save changes? | The current song has unsaved changes.\nDo you wish to save?");
        EXPECT_EQ(
            testing_support::takeMessageBox(1),
            "Protected Song | The song you are trying to save is protected. Do you wish to save it with a different name?");
        EXPECT_FALSE(continued) << "no save in place, so the pending action is dropped";
        // The protected file keeps its old content; the edited text goes only to the chosen file,
        // which then becomes the open one.
        EXPECT_EQ(plain.loadFileAsString(), "a: 1\n");
        // The dialog offers "*.yaml", so the protected extension is not suggested for the new
        // name.
        EXPECT_EQ(askedTitle, "Save your song *.yaml");
        EXPECT_EQ(chosen.loadFileAsString(), "b: 2\na: 1\n");
        EXPECT_EQ(page.m_page.openFile(), chosen);
    });
}

// The save question's answers: a clean song runs the action at once; Yes after the save, No without it, closing never.
TEST(SongEditor, SaveQuestionAnswers)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        auto const file = page.open("a.yaml", "a: 1\n");
        int runs = 0;
        // With nothing to save there is no box, and the action has already run when promptForSave
        // returns.
        page.m_page.promptForSave([&runs] { ++runs; });
        EXPECT_EQ(runs, 1) << "clean: before returning";
        struct Case
        {
            int answer;
            int runs;
            char const* onDisk;
        };
        // Closing the box runs nothing and saves nothing; No runs the action and leaves the disk
        // alone; Yes saves "x" and then runs the action.
        for (auto const& c : { Case { 0, 0, "a: 1\n" }, Case { 2, 1, "a: 1\n" }, Case { 1, 1, "x" } })
        {
            SCOPED_TRACE(c.answer);
            page.m_page.setFile(&file);
            // Puts the five bytes of "a: 1\n" back and loads them, so each round starts from the
            // same disk content and an unchanged document.
            ASSERT_TRUE(file.replaceWithData("a: 1\n", 5));
            page.m_page.setFile(&file);
            page.m_page.m_document.replaceAllContent("x");
            runs = 0;
            page.m_page.promptForSave([&runs] { ++runs; });
            // For a changed song the action has to wait for the answer, so it must not have run
            // when promptForSave returns.
            EXPECT_EQ(runs, 0) << "asks first";
            EXPECT_FALSE(testing_support::takeMessageBox(c.answer).isEmpty());
            EXPECT_EQ(runs, c.runs);
            EXPECT_EQ(file.loadFileAsString(), c.onDisk);
        }
    });
}

// The segment chooser comes from the whole text, even with the list scrolled out of view.
TEST(SongEditor, SegmentChooser)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        juce::String text = SONG;
        for (int i = 0; i < 300; ++i)
            text << "# line " << i << "\r\n";
        auto const file = page.open("long.yaml", text);
        page.m_page.m_pEditor->scrollToLine(280);
        testing_support::pumpMessages(30);
        EXPECT_EQ(page.chooser(), juce::StringArray({ "intro", "verse", "All" }));
        EXPECT_EQ(page.m_page.playCombo()->getText(), "All");
        // Item ids follow the list from 1, so 2 is "verse". Picking something other than the
        // default "All" makes a reset visible after the next edit.
        page.m_page.playCombo()->setSelectedId(2);
        // An edit far below the list keeps the choice.
        page.m_page.m_document.insertText(page.m_page.m_document.getNumCharacters(), "# end\r\n");
        testing_support::pumpMessages(30);
        EXPECT_EQ(page.m_page.playCombo()->getText(), "verse");
        page.m_page.m_document.replaceAllContent("song:\r\n  title: none\r\n");
        testing_support::pumpMessages(30);
        // Without a segment list the chooser is wholly empty; "All" goes too.
        EXPECT_TRUE(page.chooser().isEmpty());
        EXPECT_EQ(page.m_page.playCombo()->getText(), "");
    });
}

// What a start hands to the arranger: nothing while the page is hidden, the shown segment, nothing on a bad song.
TEST(SongEditor, PreparePlayTable)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        auto& arranger = page.m_arranger.m_rig->arranger();
        auto const file = page.open("song.yaml", SONG);
        testing_support::pumpMessages(20);
        // result is what onPreparePlay returns, installed whether the arranger gets a new song.
        // They differ for the hidden page: the start may go on, but the arranger keeps what it
        // had. "All" becomes an empty m_playSegment, "intro" is passed on by name. In the
        // block-list case the chooser finds no names, yet the song still compiles and plays every
        // segment.
        struct Case
        {
            char const* what;
            bool selected;
            char const* segment; // chooser text to pick; null: none
            char const* text; // null: the song
            bool result;
            bool installed;
            char const* playSegment;
        };
        Case const cases[] = {
            { "hidden page", false, "verse", nullptr, true, false, "" },
            { "All", true, "All", nullptr, true, true, "" },
            { "one segment", true, "intro", nullptr, true, true, "intro" },
            { "a song that does not parse", true, "All", "song: [\r\n", false, false, "" },
            { "a block list: no names, every segment", true, nullptr,
              "song:\r\n  segments:\r\n    - intro\r\nintro:\r\n  style: [/Rock.mid, Main A]\r\n  chords: [C(4)]\r\n",
              true, true, "" },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.what);
            // The chooser is filled from the text, so the messages are pumped before an entry is
            // looked up in it.
            page.m_page.m_document.replaceAllContent(c.text != nullptr ? c.text : SONG.toRawUTF8());
            testing_support::pumpMessages(20);
            // Passing the page itself marks it as the shown tab; null means that it is not shown.
            page.m_page.onTabSelected(c.selected ? static_cast<juce::Component*>(&page.m_page) : nullptr);
            if (c.segment == nullptr)
                EXPECT_EQ(page.m_page.playCombo()->getNumItems(), 0);
            else
            {
                auto* combo = page.m_page.playCombo();
                // Looks the entry up by its text and leaves the selection alone if there is none.
                // No notification is sent, so the choice has to be picked up when the start comes.
                for (int i = 0; i < combo->getNumItems(); ++i)
                    if (combo->getItemText(i) == c.segment)
                        combo->setSelectedItemIndex(i, juce::dontSendNotification);
            }
            // A fresh song for each case serves as a marker: comparing pointers tells whether the
            // arranger was left alone or given another song.
            auto previous = std::make_shared<vantelo::Song>();
            arranger.setInstructions(previous);
            EXPECT_EQ(page.m_page.onPreparePlay(), c.result);
            if (!c.installed)
            {
                EXPECT_EQ(arranger.m_spInstructions, previous) << "untouched";
                continue;
            }
            auto const* song = dynamic_cast<vantelo::Song const*>(arranger.m_spInstructions.get());
            ASSERT_NE(song, nullptr);
            EXPECT_NE(song, previous.get());
            EXPECT_EQ(song->m_playSegment, c.playSegment);
        }
        // A song still held here would outlive m_plugins, which is destroyed before the arranger.
        arranger.setInstructions(nullptr);
    });
}

// A start from another thread while the performer types: the message thread compiles, the start gets its answer.
TEST(SongEditor, PreparePlayFromAnotherThread)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        auto& arranger = page.m_arranger.m_rig->arranger();
        auto const file = page.open("song.yaml", SONG);
        page.m_page.onTabSelected(&page.m_page);
        testing_support::pumpMessages(20);
        // -1 means no answer yet, 0 a refused start, 1 a prepared one.
        std::atomic<int> answer { -1 };
        std::thread starter([&page, &answer] { answer = page.m_page.onPreparePlay() ? 1 : 0; });
        // At most 20 rounds of one edit and a short pump, ending early once the start has its
        // answer. The pump is essential: the compile runs on this thread, so the starter waits
        // until messages are handled.
        for (int i = 0; i < 20 && answer.load() < 0; ++i)
        {
            // Only comment lines are appended, so the song is valid whichever state of the text
            // gets compiled.
            page.m_page.m_document.insertText(page.m_page.m_document.getNumCharacters(), "# typing\r\n");
            testing_support::pumpMessages(5);
        }
        // Pumping comes before join: joining first would block the message thread while the
        // starter waits for it. The join in turn comes before the page, which the starter uses by
        // reference, is destroyed.
        testing_support::pumpUntil([&answer] { return answer.load() >= 0; }, 3000);
        starter.join();
        EXPECT_EQ(answer.load(), 1);
        EXPECT_NE(dynamic_cast<vantelo::Song const*>(arranger.m_spInstructions.get()), nullptr);
        arranger.setInstructions(nullptr);
    });
}

// Validate compiles the song without creating a plug-in; a start creates them.
TEST(SongEditor, ValidateCreatesNoPlugin)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        testing_support::LogCapture log;
        auto const file = page.open("song.yaml", SONG);
        // The baseline is taken after the song is opened, so only loads caused by Validate or by
        // the start count.
        int const loads = page.m_plugins.loads();
        dynamic_cast<juce::Button*>(page.m_page.toolbarItem(SongEditorComponent::VALIDATE))->triggerClick();
        testing_support::pumpMessages(20);
        EXPECT_EQ(page.m_plugins.loads(), loads);
        // The success message is logged as a warning and may stand anywhere among the captured
        // ones.
        auto const warnings = log.texts(spdlog::level::warn);
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Validation successful. No errors have been found"),
                  warnings.end());
        EXPECT_EQ(page.m_arranger.m_rig->arranger().m_spInstructions, nullptr) << "the arranger untouched";

        page.m_page.onTabSelected(&page.m_page);
        EXPECT_TRUE(page.m_page.onPreparePlay());
        // Guards the equality above: the same song does raise the counter when started, so an
        // unchanged count after Validate means something.
        EXPECT_GT(page.m_plugins.loads(), loads) << "the spy sees a real load";
        page.m_page.m_pEditor->setVisible(true);
        page.m_arranger.m_rig->arranger().setInstructions(nullptr);
    });
}

// Only the song browser's songs are taken; leaving the page while the arranger plays is refused.
TEST(SongEditor, DropsAndTabChanges)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        auto const file = page.write("dropped.yaml", "a: 1\n");
        // Builds the description that a drag from a browser carries: an id, a directory flag and
        // the path. The var shares ownership of the object, so it needs no delete.
        auto details = [&](bool directory, char const* id) {
            auto* object = new juce::DynamicObject();
            object->setProperty("id", id);
            object->setProperty("directory", directory);
            object->setProperty("value", file.getFullPathName());
            return juce::DragAndDropTarget::SourceDetails(juce::var(object), nullptr, {});
        };
        // The accepted drag and the two refused ones differ in one property each, so both the id
        // and the directory flag are shown to matter.
        EXPECT_TRUE(page.m_page.isInterestedInDragSource(details(false, "song")));
        EXPECT_FALSE(page.m_page.isInterestedInDragSource(details(true, "song")));
        EXPECT_FALSE(page.m_page.isInterestedInDragSource(details(false, "style")));
        page.m_page.itemDropped(details(false, "song"));
        EXPECT_EQ(page.m_page.openFile(), file);

        juce::Component other;
        // The first argument is the tab being left, the second the one being entered. Entering the
        // page is allowed, and leaving it is refused only while the arranger plays.
        EXPECT_TRUE(page.m_page.onTabChanging(&other, &page.m_page));
        EXPECT_TRUE(page.m_page.onTabChanging(&page.m_page, &other)) << "stopped";
        auto& arranger = page.m_arranger.m_rig->arranger();
        ASSERT_TRUE(arranger.play());
        EXPECT_FALSE(page.m_page.onTabChanging(&page.m_page, &other));
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Arranger is playing | Cannot leave the Arranger while it is playing");
        arranger.stop();
    });
}

// A new song: the save question first, then the song dialog; its new file opens on the page.
TEST(SongEditor, NewSongOpensTheCreatedFile)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        testing_support::DefinitionDialogHome dialogs(false);
        auto const old = page.open("old.yaml", "a: 1\n");
        page.m_page.m_document.insertText(0, "b: 2\n");
        // Ends in a chain of steps: the unsaved edit brings up the save question, and the dialog
        // appears only once that is answered.
        page.m_page.newSong(page.m_songs);
        EXPECT_FALSE(testing_support::takeMessageBox(2).isEmpty()) << "the save question, answered No";
        // The dialog sits inside a modal host, so the host is found first and the dialog is
        // reached through its m_pWindow.
        auto* host = dynamic_cast<kormi::ui::ModalWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(host, nullptr);
        auto* dialog = dynamic_cast<vantelo::ui::SongDefinitionComponent*>(host->m_pWindow);
        ASSERT_NE(dialog, nullptr);
        dialog->m_name.setText("Encore");
        dialog->m_ok.triggerClick();
        auto const created = page.m_songs.getChildFile("Encore.yaml");
        // The click is posted, so the result is awaited for up to two seconds. The name "Encore"
        // gives the file Encore.yaml in the folder handed to newSong.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return page.m_page.openFile() == created; }, 2000));
        EXPECT_TRUE(created.existsAsFile());
        EXPECT_EQ(old.loadFileAsString(), "a: 1\n") << "not saved";
        // The edit to the old song was dropped with the answer No, so the new one starts with no
        // unsaved changes.
        EXPECT_FALSE(page.m_page.isChanged());
    });
}

// The line numbers and the font size follow their options, at start and on every change.
TEST(SongEditor, SettingsFollowed)
{
    testing_support::withDesktopWindows([] {
        testing_support::ArrangerAtHome home(1);
        namespace Id = vantelo::Settings::Id;
        // Set before the page is constructed, to show that it reads its options at the start;
        // values set only later would test just the change path.
        home.m_manager->setValue(Id::song_editor_show_lines, false);
        home.m_manager->setValue(Id::song_editor_font_size, 20.0);
        SongEditorComponent page;
        // The child count without line numbers is the baseline, so the test need not know what
        // else the editor contains.
        auto const bare = page.m_pEditor->getNumChildComponents();
        EXPECT_FLOAT_EQ(page.m_pEditor->getFont().getHeight(), 20.0f);
        home.m_manager->setValue(Id::song_editor_show_lines, true);
        home.m_manager->setValue(Id::song_editor_font_size, 13.0);
        // The changed options reach the editor through the message loop.
        testing_support::pumpMessages(20);
        EXPECT_EQ(page.m_pEditor->getNumChildComponents(), bare + 1) << "the line numbers' gutter";
        EXPECT_FLOAT_EQ(page.m_pEditor->getFont().getHeight(), 13.0f);
        home.m_manager->setValue(Id::song_editor_show_lines, false);
        testing_support::pumpMessages(20);
        EXPECT_EQ(page.m_pEditor->getNumChildComponents(), bare);
    });
}

// The page as the performer sees it: coloured text and the "Play:" chooser; without a song, the hint.
TEST(SongEditor, Snapshot)
{
    testing_support::withDesktopWindows([] {
        SongPage page;
        auto const background = kormi::ui::Constants::Color::BACKGROUND_WINDOW;
        auto const empty = testing_support::snapshotOn(page.m_page, background, "vantelo/ui/song_editor_empty.png");
        // Counts bright pixels in the top 60 rows, where the hint is drawn; more than 100 means
        // that text is there, without depending on exact glyph shapes.
        EXPECT_GT(testing_support::countWhere(empty, { 0, 0, 800, 60 },
                                              [](juce::Colour p) { return p.getBrightness() > 0.8f; }),
                  100);

        // The leading comment line gives the picture something in the comment colour, as SONG
        // itself has no comment.
        auto const file = page.open("song.yaml", juce::String("# Saturday set\r\n") + SONG);
        testing_support::pumpMessages(20);
        auto const image = testing_support::snapshotOn(page.m_page, background, "vantelo/ui/song_editor.png");
        // Each channel may be off by up to 29, since smoothed glyph edges blend with the
        // background. For red 0x78 (120) that accepts 91 to 149. The colour is captured by value
        // because the returned lambda outlives this call.
        auto near = [](juce::uint32 argb) {
            juce::Colour const want(argb);
            return [want](juce::Colour p) {
                return std::abs(p.getRed() - want.getRed()) < 30 && std::abs(p.getGreen() - want.getGreen()) < 30
                       && std::abs(p.getBlue() - want.getBlue()) < 30;
            };
        };
        auto const editor = page.m_page.m_pEditor->getBounds();
        for (auto const& [what, colour] :
             std::vector<std::pair<char const*, juce::uint32>> { { "keys", 0xFF78DCE8 },
                                                                 { "chords", 0xFFFF6188 },
                                                                 { "comment", 0xFFA9DC76 },
                                                                 { "numbers", 0xFFFBD05F } })
            EXPECT_GT(testing_support::countWhere(image, editor, near(colour)), 10) << what;

        auto& toolbar = *page.m_page.getToolbar();
        // The toolbar is drawn on its own, so it gets a size here before its items' bounds are
        // used.
        toolbar.setSize(600, 40);
        auto const bar = testing_support::snapshotOn(toolbar, kormi::ui::Constants::Color::BACKGROUND_TAB,
                                                     "vantelo/ui/song_editor_toolbar.png");
        auto* combo = page.m_page.toolbarItem(SongEditorComponent::PLAY_COMBO);
        ASSERT_NE(combo, nullptr);
        EXPECT_GT(testing_support::countWhere(bar, combo->getBounds(),
                                              [](juce::Colour p) { return p.getBrightness() > 0.7f; }),
                  30);
    });
}
// A quit by signal keeps the song's unsaved text (its file untouched); the next start's
// page offers it at its first showing: Yes opens it unsaved over its file, No drops it, a
// box closed unanswered keeps it for the start after. An unchanged song leaves no copy, a
// copy that cannot be read is dropped without a question.
TEST(SongEditor, ASignalKeepsTheUnsavedSongForTheNextStart)
{
    testing_support::withDesktopWindows([] {
        using testing_support::openMessageBox;
        struct Case
        {
            char const* what;
            int answer;
            bool opened, kept;
        };
        // opened says whether the song is on the page after the answer, kept whether the recovery
        // copy is still on disk. No case has both: opening the copy uses it up.
        for (auto const& c :
             { Case { "yes", 1, true, false }, Case { "no", 2, false, false }, Case { "closed", 0, false, true } })
        {
            SCOPED_TRACE(c.what);
            // A new home for each round, so no copy from the round before is found.
            testing_support::ArrangerAtHome home(1);
            auto const songs = vantelo::Resource::workingDirectory(vantelo::Resource::Song);
            songs.createDirectory();
            auto const file = songs.getChildFile("set.yaml");
            ASSERT_TRUE(file.replaceWithData("a: 1\n", 5));
            auto const copy = SongEditorComponent::recoveryFile();
            {
                SongEditorComponent page;
                // Called directly in place of a signal. It is not handed the page, so it has to
                // find the live one by itself, and it writes a copy only if that page has a song
                // with unsaved changes.
                vantelo::ui::keepRecoveryCopy();
                EXPECT_FALSE(copy.existsAsFile()) << "no song";
                page.setFile(&file);
                vantelo::ui::keepRecoveryCopy();
                EXPECT_FALSE(copy.existsAsFile()) << "unchanged";
                page.m_document.replaceAllContent(SONG);
                vantelo::ui::keepRecoveryCopy();
                EXPECT_TRUE(copy.existsAsFile());
                EXPECT_EQ(file.loadFileAsString(), "a: 1\n") << "the song's file untouched";
            }
            {
                // The first page is gone, as after a quit, and only the copy on disk links the
                // two. The question comes when the tab is first shown, not on construction.
                SongEditorComponent page; // the next start
                page.setSize(800, 500);
                page.onTabSelected(&page);
                auto const seen = testing_support::takeMessageBox(c.answer);
                EXPECT_TRUE(seen.startsWith(SongEditorComponent::RECOVERY_TITLE)) << seen;
                EXPECT_TRUE(seen.contains("set.yaml")) << seen;
                // Compares two truths: the file must be open exactly when the case says so.
                EXPECT_EQ(page.openFile() == file, c.opened);
                if (c.opened)
                {
                    EXPECT_EQ(page.m_document.getAllContent(), SONG);
                    EXPECT_TRUE(page.isChanged()) << "what it holds is not in its file";
                    EXPECT_TRUE(page.m_pEditor->isVisible());
                    // The recovered text lies over the file's content as an undoable edit, so a
                    // single undo returns to what is on disk.
                    page.m_document.undo();
                    EXPECT_EQ(page.m_document.getAllContent(), "a: 1\n") << "undo goes back to the file";
                }
                EXPECT_EQ(copy.existsAsFile(), c.kept);
                EXPECT_EQ(file.loadFileAsString(), "a: 1\n");
                // Once per run.
                page.onTabSelected(nullptr);
                // Hiding and showing the page again must not bring the box back, even in the
                // "closed" case, where the copy still exists. The limit belongs to the page
                // object: another page asks again.
                page.onTabSelected(&page);
                testing_support::pumpMessages(20);
                EXPECT_EQ(openMessageBox(), nullptr);
            }
            // Only the round with a closed box still has a copy to spoil.
            if (c.kept)
            {
                // 0xFF never occurs in UTF-8 and the rest is not JSON, so the copy cannot be read.
                // The size leaves out the literal's terminating zero.
                char const garbage[] = "\xff{not json";
                ASSERT_TRUE(copy.replaceWithData(garbage, sizeof(garbage) - 1));
                SongEditorComponent page;
                page.onTabSelected(&page);
                testing_support::pumpMessages(20);
                EXPECT_EQ(openMessageBox(), nullptr) << "nothing asked";
                // An unreadable copy is removed at the first showing, so it is not tried again at
                // later starts.
                EXPECT_FALSE(copy.existsAsFile()) << "dropped";
                EXPECT_EQ(page.openFile(), juce::File());
            }
        }
    });
}
// The backup of a song whose path and text hold characters past the BMP (U+1F3B9,
// U+20000: a surrogate pair in the backup's escapes) and within it (U+00E9) comes back
// as it was written.
TEST(SongEditor, TheSongBackupKeepsEveryCharacter)
{
    testing_support::withDesktopWindows([] {
        testing_support::ArrangerAtHome home(1);
        // Needs fromUTF8, as a juce::String built from a plain literal expects ASCII. As surrogate
        // pairs U+1F3B9 is D83C DFB9 and U+20000 is D840 DC00; U+00E9 needs a single unit.
        auto const characters = juce::String::fromUTF8("\xF0\x9F\x8E\xB9 \xF0\xA0\x80\x80 \xC3\xA9");
        auto const songs = vantelo::Resource::workingDirectory(vantelo::Resource::Song);
        songs.createDirectory();
        auto const file = songs.getChildFile("set " + characters + ".yaml");
        ASSERT_TRUE(file.replaceWithText("a: 1\n"));
        // The characters stand in a comment line of the song and in the file name above, so both
        // the text and the path have to survive the backup.
        auto const text = "song:\n  segments: [intro]\n# " + characters + "\nintro:\n  chords: [C(4)]\n";
        {
            SongEditorComponent page;
            page.setFile(&file);
            page.m_document.replaceAllContent(text);
            // The copy has to be written while the page with the changed text is alive; it is
            // destroyed at the end of this block.
            vantelo::ui::keepRecoveryCopy();
        }
        SongEditorComponent page; // the next start
        page.setSize(800, 500);
        page.onTabSelected(&page);
        auto const seen = testing_support::takeMessageBox(1);
        EXPECT_TRUE(seen.contains("set " + characters + ".yaml")) << seen;
        EXPECT_EQ(page.openFile(), file);
        // Compared as UTF-8 bytes, so a lost or replaced character shows up as a difference.
        EXPECT_EQ(page.m_document.getAllContent().toStdString(), text.toStdString());
        EXPECT_TRUE(kormi::isWellFormed(page.m_document.getAllContent()));
    });
}
} // namespace song_editor_test
} // namespace
