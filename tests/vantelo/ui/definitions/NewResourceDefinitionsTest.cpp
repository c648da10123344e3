/*
 * Checks the dialogs that create bank, song and lyrics files by filling in their fields,
 * confirming, and inspecting the files and message boxes that result. Each dialog works on the
 * caller's juce::File, which starts as a folder and becomes the chosen file on OK.
 * DefinitionDialogHome plays the user: m_chosen is the folder the chooser returns, m_overwrite the
 * answer to an overwrite question, while m_questions and m_chooserCalls record what was asked.
 * Simulated clicks take effect through the message loop, so it has to be pumped before their
 * result is checked.
 */
#include "vantelo/ui/definitions/NewResourceDefinitions.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/ui/DefinitionDialogKit.h"
#include "vantelo/arranger/Bank.h"

#include <gtest/gtest.h>

namespace
{
namespace new_resource_test
{
using vantelo::Resource;
using vantelo::ui::BankDefinitionComponent;
using vantelo::ui::LyricsDefinitionComponent;
using vantelo::ui::SongDefinitionComponent;

// Clicks as a user would and waits for the effect: triggerClick only posts a message, so without
// the pumping the button's handler would not have run when the caller looks.
void click(juce::Button& button)
{
    button.triggerClick();
    testing_support::pumpMessages(20);
}

/** The resources folder of the test's own, with song templates holding their own names. */
juce::File templatesIn(juce::File const& home, juce::StringArray const& names)
{
    // The environment variable is set for the whole process and is not restored here, so a test
    // that needs templates calls this before it builds its dialog.
    auto const resources = home.getChildFile("Resources");
    auto const folder = resources.getChildFile("Templates").getChildFile("Songs");
    folder.createDirectory();
    for (auto const& name : names)
        folder.getChildFile(name).replaceWithText("# " + name + "\n");
    ::setenv("VANTELO_RESOURCES_DIR", resources.getFullPathName().toRawUTF8(), 1);
    return folder;
}

// The template listing: "<c><number>.<caption>", numbers from 1, each number once, in listing order.
TEST(NewResourceDefinitions, TemplateListing)
{
    // Nothing is created below this folder: the listing has to get number and caption from the
    // file names alone.
    juce::File const dir("/templates");
    struct Case
    {
        char const* file;
        int id; // 0: left out
        char const* caption;
    };
    Case const cases[] = {
        { "05.Blues.yaml", 5, "Blues" },
        { "02.Pop.yaml", 2, "Pop" },
        { "Notes.yaml", 0, "" }, // no "." once the extension is gone
        { "00.Nothing.yaml", 0, "" }, // number 0
        { "x5.Again.yaml", 0, "" }, // number 5 is taken
        { "T7.Seven.Up.yaml", 7, "Seven.Up" },
        { "Tx.Words.yaml", 0, "" }, // no number
        { "01.Empty.yaml", 1, "Empty" },
    };
    // The order of the cases is the order of the input, which matters for duplicates: "05.Blues"
    // comes before "x5.Again" and therefore keeps number 5.
    juce::Array<juce::File> files;
    for (auto const& c : cases)
        files.add(dir.getChildFile(c.file));
    auto const templates = SongDefinitionComponent::listTemplates(files);
    // Index of the next expected template; it moves on only for cases that are offered. Blues,
    // Pop, Seven.Up and Empty land at 0, 1, 2 and 3, so next ends at 4.
    size_t next = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.file);
        if (c.id == 0)
            continue;
        // Stops the test before templates is indexed past its end when too few were listed.
        ASSERT_LT(next, templates.size());
        EXPECT_EQ(templates[next].id, c.id);
        EXPECT_EQ(templates[next].caption, c.caption);
        EXPECT_EQ(templates[next].file.getFileName(), c.file);
        ++next;
    }
    EXPECT_EQ(next, templates.size()) << "nothing else offered";
}

// Name and folder checks of all three kinds: each refusal keeps the dialog's file and writes nothing.
TEST(NewResourceDefinitions, RefusedNamesAndFolders)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        auto const banks = home.folderOf(Resource::Bank);
        // A copy for the dialog to write to; banks stays as the value to compare with after each
        // refusal.
        juce::File file = banks;
        BankDefinitionComponent dialog(file);
        home.m_services.hold(dialog);
        EXPECT_EQ(dialog.getName(), "Bank Definition");
        EXPECT_EQ(dialog.m_directory.getText(), "/");
        struct Case
        {
            char const* name;
            char const* box;
        };
        for (auto const& c : { Case { "", "Invalid input: \"Name\" | Cannot be empty" },
                               Case { "a/b", "Invalid input: \"Name\" | \"a/b\" is not a valid file name" },
                               Case { "Live: Set", "Invalid input: \"Name\" | \"Live: Set\" is not a valid file name" },
                               Case { "..", "Invalid input: \"Name\" | \"..\" is not a valid file name" } })
        {
            SCOPED_TRACE(c.name);
            // One dialog serves all the names, so a refusal must also leave it usable for the next
            // try.
            dialog.m_name.setText(c.name);
            EXPECT_FALSE(dialog.onOK());
            EXPECT_EQ(testing_support::takeMessageBox(), c.box);
            EXPECT_EQ(file, banks);
        }
        // A folder chosen outside the banks' folder is refused and the shown folder stays.
        home.m_chosen = home.m_home->folder();
        // The chooser returns the test's home folder, which is not inside the banks' folder. The
        // check comes with the choice itself, before any OK.
        click(dialog.m_browse);
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Invalid input: \"Relative path\" | The folder must lie inside the working folder of its kind");
        EXPECT_EQ(dialog.m_directory.getText(), "/");
        // Guards the index below and shows that one click opened the chooser once.
        ASSERT_EQ(home.m_chooserCalls.size(), 1u);
        EXPECT_EQ(home.m_chooserCalls[0],
                  "Bank Directory | Please select the directory in which the bank will be created");
        EXPECT_EQ(home.m_chooserStart, banks);
        // A stored path leading out of the folder is refused on OK.
        dialog.m_directory.setText("/../..", false);
        // With a valid name in place, the folder is the one thing left to refuse; "/../.." would
        // lead two levels above the banks' folder.
        dialog.m_name.setText("Set 1");
        EXPECT_FALSE(dialog.onOK());
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Invalid input: \"Relative path\" | The folder must lie inside the working folder of its kind");
        // Covers all the refusals above at once: not even a folder may be left behind.
        EXPECT_EQ(banks.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    });
}

// Bank: a new file read back as an empty bank; the same name again asks first; a refused overwrite writes nothing.
TEST(NewResourceDefinitions, BankFileAndOverwrite)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        auto const banks = home.folderOf(Resource::Bank);
        auto const live = banks.getChildFile("Rock").getChildFile("Live");
        ASSERT_TRUE(live.createDirectory());
        // The completion callback shares ownership of this file, so the variable the dialog refers
        // to lives at least as long as that callback.
        auto file = std::make_shared<juce::File>(banks);
        auto* dialog = new BankDefinitionComponent(*file);
        EXPECT_EQ(dialog->getWidth(), BankDefinitionComponent::WIDTH);
        // -1 means no answer yet. The wait below ends at the first value from 0 up, and OK is
        // expected to deliver 1.
        int answer = -1;
        home.m_services.showForReal(
            dialog, [file, &answer](int result) { answer = result; }, true);
        home.m_chosen = live;
        click(dialog->m_browse);
        // The absolute folder is shown relative to the banks' folder, with "/" standing for that
        // folder itself.
        EXPECT_EQ(dialog->m_directory.getText(), "/Rock/Live/");
        dialog->m_name.setText("Set 1");
        click(dialog->m_ok);
        ASSERT_TRUE(testing_support::pumpUntil([&answer] { return answer >= 0; }, 2000));
        EXPECT_EQ(answer, 1);
        // The name was typed without an ending; the dialog adds ".json".
        auto const written = live.getChildFile("Set 1.json");
        EXPECT_EQ(*file, written);
        ASSERT_TRUE(written.existsAsFile());
        // No file of that name existed, so there was nothing to ask.
        EXPECT_TRUE(home.m_questions.isEmpty());
        vantelo::Bank bank(written);
        // Reading the file through Bank proves that it is well formed, and the 16 null memories
        // prove that it is empty.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(bank.getMemory(i), nullptr) << i;
        // Kept to show further down that a refused overwrite leaves the content as it was.
        auto const before = written.loadFileAsString();

        // Again: the question, refused → open, file as it was.
        juce::File again = live;
        // This dialog is never shown; onOK is called directly, and home answers the overwrite
        // question with No because m_overwrite has not been set.
        BankDefinitionComponent second(again);
        second.m_name.setText("Set 1");
        EXPECT_FALSE(second.onOK());
        EXPECT_EQ(home.m_questions.size(), 1);
        EXPECT_EQ(home.m_questions[0], "Overwrite file " + written.getFullPathName() + "?");
        EXPECT_EQ(again, written) << "the file is set before the question";
        EXPECT_EQ(written.loadFileAsString(), before);
    });
}

// A write that fails is said and keeps the dialog open (bank, song, lyrics alike).
TEST(NewResourceDefinitions, FailedWritesKeepTheDialogOpen)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        // The song dialog copies a template, so one has to exist; otherwise its OK could fail
        // before it reaches the write tested here.
        templatesIn(home.m_home->folder(), { "01.Empty.yaml" });
        // Yes to any overwrite question, so that a false from onOK cannot come from a declined
        // one.
        home.m_overwrite = true;
        struct Case
        {
            Resource::Type type;
            // Builds the dialog of one kind behind the common base, so a single loop body can test
            // all three. The file is passed by reference because the dialog keeps using it.
            std::function<std::unique_ptr<vantelo::ui::BaseDefinitionComponent>(juce::File&)> make;
        };
        Case const cases[] = {
            { Resource::Bank, [](juce::File& f) { return std::make_unique<BankDefinitionComponent>(f); } },
            { Resource::Song, [](juce::File& f) { return std::make_unique<SongDefinitionComponent>(f); } },
            { Resource::Lyrics, [](juce::File& f) { return std::make_unique<LyricsDefinitionComponent>(f); } },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.type));
            auto const folder = home.folderOf(c.type);
            juce::File file = folder;
            auto dialog = c.make(file);
            // The chosen folder's name is taken by a file: nothing can be written below it.
            auto const blocker = folder.getChildFile("blocker");
            // A plain file cannot have children, so creating anything under "/blocker" fails
            // whatever the user's permissions are.
            ASSERT_TRUE(blocker.replaceWithData("x", 1));
            dialog->m_directory.setText("/blocker", false);
            // The ending differs between the kinds, so it is taken from the dialog; it brings its
            // own dot.
            auto const blocked = blocker.getChildFile("Blocked" + dialog->extension());
            dialog->m_name.setText("Blocked");
            EXPECT_FALSE(dialog->onOK());
            EXPECT_EQ(testing_support::takeMessageBox(),
                      "Write Failed | The file " + blocked.getFullPathName() + " could not be written.");
            // The blocking file still holds its one byte: it was not replaced by a folder to make
            // room.
            EXPECT_EQ(blocker.getSize(), 1);
        }
    });
}

// Song: the templates offered, the chosen one copied byte for byte whatever the listing order; an overwrite replaces.
TEST(NewResourceDefinitions, SongCopiesTheChosenTemplate)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        // Two of the four are offered. "Notes" has no number, and "x1.Twin" repeats the 1 of
        // "01.Empty", which must be met first for the caption "Empty" expected below.
        auto const templates =
            templatesIn(home.m_home->folder(), { "02.Pop.yaml", "01.Empty.yaml", "Notes.yaml", "x1.Twin.yaml" });
        // Bytes a text reader would change: CRLF and non-ASCII.
        templates.getChildFile("02.Pop.yaml").replaceWithData("key: C\r\n# Caf\xc3\xa9\r\n", 17);
        auto const songs = home.folderOf(Resource::Song);
        juce::File file = songs;
        SongDefinitionComponent dialog(file);
        EXPECT_EQ(dialog.getName(), "Song Definition");
        EXPECT_EQ(dialog.m_template.getNumItems(), 2);
        EXPECT_EQ(dialog.m_template.getSelectedId(), 1);
        EXPECT_EQ(dialog.m_template.getText(), "Empty");
        // Looked up by id, because the position of an item in the box need not match its number.
        EXPECT_EQ(dialog.m_template.getItemText(dialog.m_template.indexOfItemId(2)), "Pop");
        // The layout at 600 × 150.
        EXPECT_EQ(dialog.m_name.getBounds(), juce::Rectangle<int>(187, 7, 406, 26));
        EXPECT_EQ(dialog.m_directory.getBounds(), juce::Rectangle<int>(187, 40, 373, 26));
        EXPECT_EQ(dialog.m_browse.getBounds(), juce::Rectangle<int>(567, 40, 26, 26));
        EXPECT_EQ(dialog.m_template.getBounds(), juce::Rectangle<int>(187, 73, 406, 26));

        // The selection changes at once and only its notification is delayed, so onOK can follow
        // without pumping.
        dialog.m_template.setSelectedId(2);
        dialog.m_name.setText("Gig");
        auto const target = songs.getChildFile("Gig.yaml");
        // An existing target makes this an overwrite; the three old bytes must be gone afterwards,
        // not mixed with the template.
        target.replaceWithText("old");
        home.m_overwrite = true;
        ASSERT_TRUE(dialog.onOK());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(target.loadFileAsData(bytes));
        // 17 is the length in bytes: 8 for the first line with its CRLF and 9 for the second,
        // where the accented letter takes two. A text copy that changed line ends would alter both
        // text and size.
        EXPECT_EQ(bytes.toString(), juce::String::fromUTF8("key: C\r\n# Caf\xc3\xa9\r\n", 17));
        EXPECT_EQ(bytes.getSize(), 17u);
        EXPECT_EQ(songs.findChildFiles(juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";
        auto const image = testing_support::snapshotOn(dialog, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                                       "vantelo/ui/song_definition.png");
        // The label's text is light on the window's background, so more than 20 bright pixels
        // within its bounds mean that it was drawn.
        EXPECT_GT(testing_support::countWhere(image, dialog.m_templateLabel.getBounds(),
                                              [](juce::Colour p) { return p.getBrightness() > 0.6f; }),
                  20);
    });
}

// Lyrics: an empty file with its missing folders; an existing file keeps its text.
TEST(NewResourceDefinitions, LyricsFile)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        auto const lyrics =
            vantelo::Resource::workingDirectory(Resource::Lyrics).getChildFile("New").getChildFile("Songs");
        // Both "New" and "Songs" are missing, so OK has to create two levels before it can write
        // the file.
        ASSERT_FALSE(lyrics.exists()) << "made by the dialog";
        juce::File file = lyrics;
        LyricsDefinitionComponent dialog(file);
        // The folder does not exist yet and is shown without a closing slash, unlike the chosen
        // bank folder "/Rock/Live/".
        EXPECT_EQ(dialog.m_directory.getText(), "/New/Songs");
        dialog.m_name.setText("Yesterday");
        ASSERT_TRUE(dialog.onOK());
        auto const created = lyrics.getChildFile("Yesterday.txt");
        EXPECT_EQ(file, created);
        EXPECT_TRUE(created.existsAsFile());
        EXPECT_EQ(created.getSize(), 0);

        // Gives the file content, so that a second OK which emptied it would show.
        created.replaceWithText("la la");
        juce::File again = lyrics;
        LyricsDefinitionComponent second(again);
        second.m_name.setText("Yesterday");
        // Even with Yes to overwriting, OK accepts the existing file without touching its text; a
        // song would be replaced here.
        home.m_overwrite = true;
        ASSERT_TRUE(second.onOK());
        EXPECT_EQ(created.loadFileAsString(), "la la");
    });
}
} // namespace new_resource_test
} // namespace
