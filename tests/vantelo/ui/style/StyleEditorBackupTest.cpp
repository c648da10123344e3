/*
 * Drives the style editor's backup from both ends: writing it while documents are open and
 * bringing them back when the page is next shown. A snapshot writes numbered document copies and a
 * JSON list that names each document's own file and its copy; a list found on entering the page
 * leads to an offer. The fixture answers the offer and the pad question from its members, so a
 * test sets these before it calls enter(). Leaving the page deletes the list, so the tests keep
 * its bytes and write them back to imitate a program that ended without leaving.
 */
#include "StyleEditorPageFixture.h"

#include "kormi/JSON.h"
#include "kormi/crypto/AESStreamHandler.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/MessageLoop.h"
#include "support/arranger/PresetFiles.h"

#include <cstring>

namespace
{
namespace style_editor_backup_test
{
using testing_support::style_editor::StyleEditorPageTest;
using testing_support::style_editor::twoSections;
using vantelo::Resource;
using vantelo::Style;
using vantelo::ui::StyleEditorComponent;
using Backup = vantelo::ui::StyleEditorComponent::Backup;
using vantelo::ui::UndoStyle;
namespace Id = vantelo::Settings::Id;

// Fixed keys for the protection handler. A protected style is encrypted through whatever
// Style::m_protectionHandlerFactory returns, so a test installs this class there before it takes a
// snapshot.
class BackupKeys : public kormi::crypto::AESStreamHandler
{
public:
    juce::String AESKey1() const override { return "backup-test-key-one"; }
    juce::String AESKey2() const override { return "backup-test-key-two"; }
};

// One entry of "info.json" as text: type, the keys it carries, src and bk file names.
juce::String describe(juce::var const& entry)
{
    // The lists use 0 for a style and 1 for a pad slot. The default of -1 keeps an entry without a
    // type from passing as a style.
    juce::String text = juce::String((int) entry.getProperty("type", -1));
    for (auto const* key : { "active", "selected" })
        if (entry.getDynamicObject()->hasProperty(key))
            text << " " << key;
    // An empty pad slot carries "null" instead of a path. It is printed as it stands because
    // juce::File expects an absolute path.
    auto const src = entry.getProperty("src", {}).toString();
    text << " " << (src == "null" ? src : juce::File(src).getFileName());
    // Only entries with a written copy have "bk", so an empty slot reads "1 null" with nothing
    // after it. File names are compared without their folders, which depend on the test's home
    // folder.
    if (entry.getDynamicObject()->hasProperty("bk"))
        text << " " << juce::File(entry.getProperty("bk", {}).toString()).getFileName();
    return text;
}

class StyleEditorBackupTest : public StyleEditorPageTest
{
public:
    StyleEditorBackupTest()
    {
        // The offer is answered at once; the page's other boxes stay refusals.
        m_services.onTell = [this](testing_support::RecordingServices::Told& told) {
            // Any other box is kept as "title|text", the form in which refusals are compared.
            if (told.title != Backup::OFFER_TITLE)
            {
                m_refusals.push_back(told.title + "|" + told.text);
                return;
            }
            ++m_offers;
            told.done(m_answer);
        };
        // 1 agrees to put the pad's backup over its file, 2 keeps the file. The title check makes
        // any other question fail the test.
        m_services.onAsk = [this](testing_support::RecordingServices::Told const& asked) {
            EXPECT_EQ(asked.title, "Pad Backup");
            ++m_padQuestions;
            return m_replacePad ? 1 : 2;
        };
        // Leaving with reinstated (modified) documents: not saved.
        m_undo.m_askModal = [](juce::String const&, juce::String const&, kormi::ui::MsgBox::Options const&) {
            return UndoStyle::ANSWER_NO;
        };
    }
    // The callbacks set in the constructor use members of this class, which are destroyed before
    // those of the base, so the page goes first. The factory is static and would otherwise carry
    // its keys into the next test.
    ~StyleEditorBackupTest() override
    {
        m_page.reset();
        Style::m_protectionHandlerFactory = nullptr;
    }
    juce::File info() const { return Backup::folder().getChildFile(Backup::INFO); }
    // The list as one line of text per entry, in list order. Anything that is not a JSON array
    // gives an empty vector.
    std::vector<juce::String> entries() const
    {
        std::vector<juce::String> out;
        auto const list = kormi::readJSON(info());
        if (auto const* array = list.getArray())
            for (auto const& entry : *array)
                out.push_back(describe(entry));
        return out;
    }
    juce::File padFile(juce::String const& name)
    {
        auto const file = m_home.folder().getChildFile(name);
        testing_support::writePadStyle(file, { { "Loop", 100 } }, 1);
        return file;
    }
    /** Two styles (Second edited) and pads in slots 1 and 3. */
    void openDocuments()
    {
        enter();
        m_first = twoSections(m_home.folder().getChildFile("First.sty"));
        m_second = twoSections(m_home.folder().getChildFile("Second.sty"));
        m_page->openStyle(m_first);
        // Opened last, so this is the document being edited when the tests take their snapshots.
        m_page->openStyle(m_second);
        auto& pads = *m_rig.preset().m_pPads;
        // Slots count from 0 here: 0 and 2 are the pads shown as P1 and P3. P2 and P4 stay empty
        // and still get their entries in the list.
        pads.assign(0, vantelo::ArrangerPad::MIDI, padFile("One.sty"), nullptr);
        pads.assign(2, vantelo::ArrangerPad::MIDI, padFile("Three.sty"), nullptr);
    }

    std::shared_ptr<Style> m_first, m_second;
    // 1 answers the offer with Yes, 2 with No. No is the default, so a test has to ask for a
    // restore explicitly.
    int m_offers = 0, m_answer = 2, m_padQuestions = 0;
    bool m_replacePad = false;
};

TEST_F(StyleEditorBackupTest, TheBackupFiles)
{
    openDocuments();
    ASSERT_NE(m_page->m_pBackup, nullptr);
    EXPECT_EQ(m_page->m_pBackup->getTimerInterval(), Backup::DEFAULT_INTERVAL_MS);
    EXPECT_FALSE(info().exists()) << "a new backup starts without a list";

    Style::m_protectionHandlerFactory = [] { return std::make_unique<BackupKeys>(); };
    m_first->m_protected = true;
    m_first->m_modified = true;
    m_first->m_version = 7;
    auto const firstFile = m_first->m_file;
    m_page->m_pBackup->snapshot();

    // The number in a copy's name is the entry's place in the list, and an empty slot uses up its
    // number: P1 is third and gets bk3, P2 is fourth and has no file, P3 is fifth and gets bk5.
    // "active" marks the front document of each kind, "selected" the one being edited.
    EXPECT_EQ(entries(),
              (std::vector<juce::String> { "0 First.sty bk1.mid", "0 active selected Second.sty bk2.mid",
                                           "1 active One.sty bk3.mid", "1 null", "1 Three.sty bk5.mid", "1 null" }));
    juce::MemoryBlock image;
    ASSERT_TRUE(Backup::folder().getChildFile("bk1.mid").loadFileAsData(image));
    // Makes sure the four bytes compared next exist.
    ASSERT_GT(image.getSize(), 4u);
    EXPECT_EQ(std::memcmp(image.getData(), "QUAM", 4), 0) << "a protected style stays protected in its backup";
    // Writing the copy must leave the open document as it was: same file, same version, still
    // modified and still protected.
    EXPECT_EQ(m_first->m_file, firstFile);
    EXPECT_EQ(m_first->m_version, 7);
    EXPECT_TRUE(m_first->m_modified);
    EXPECT_TRUE(m_first->m_protected);

    // Editing pads: the pad document carries "selected"; a style that cannot be written
    // (protected, no key) is not listed.
    Style::m_protectionHandlerFactory = nullptr;
    m_page->setEditType(Resource::Pad);
    m_page->m_pBackup->snapshot();
    // First.sty is left out but keeps its place in the numbering, so Second.sty is still bk2 and
    // not bk1.
    EXPECT_EQ(entries(),
              (std::vector<juce::String> { "0 active Second.sty bk2.mid", "1 active selected One.sty bk3.mid", "1 null",
                                           "1 Three.sty bk5.mid", "1 null" }));

    // Leaving the page takes the list away.
    juce::Component other;
    // Leaving takes two calls, as from a tab bar: the first asks whether the page may be left, the
    // second reports the page now shown.
    ASSERT_TRUE(m_page->onTabChanging(m_page.get(), &other));
    m_page->onTabSelected(&other);
    EXPECT_EQ(m_page->m_pBackup, nullptr);
    EXPECT_FALSE(info().exists());
}

// A backup due while playing waits for the stop; setting 125 at 0 ends the backups.
TEST_F(StyleEditorBackupTest, PostponedWhilePlayingAndSwitchedOff)
{
    openDocuments();
    // This reference is used to the end, so switching the setting off and on must stop and restart
    // this same object, not replace it.
    auto& backup = *m_page->m_pBackup;
    ASSERT_TRUE(m_rig.arranger().play());
    // Called directly, so the test need not wait for the interval to pass.
    backup.timerCallback();
    EXPECT_FALSE(info().exists());
    EXPECT_TRUE(backup.m_postponed);
    EXPECT_FALSE(backup.isTimerRunning());
    // The stop completes only as audio is rendered, and the postponed backup is then written from
    // the message loop; hence rendering first and pumping after.
    m_rig.arranger().stop();
    m_rig.renderUntilStopped(50);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return info().existsAsFile(); }, 2000)) << "written at the stop";
    EXPECT_TRUE(backup.isTimerRunning());

    // 0 stops the timer and also removes the list just written. A later value above 0 starts the
    // timer again with that interval in milliseconds.
    m_manager->setValue(Id::style_backup_interval, 0);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !info().exists(); }, 2000));
    EXPECT_FALSE(backup.isTimerRunning());
    m_manager->setValue(Id::style_backup_interval, 500);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return backup.isTimerRunning(); }, 2000));
    EXPECT_EQ(backup.getTimerInterval(), 500);
}

// A list left behind is offered when the page is shown; Yes brings the documents back
// (modified, pointing at their own files, the pads assigned again), No discards it.
TEST_F(StyleEditorBackupTest, ReinstatingALeftBackup)
{
    openDocuments();
    m_page->m_pBackup->snapshot();
    // Leaving the page deletes the list, so its bytes are kept here to be put back before the next
    // enter().
    juce::MemoryBlock left;
    ASSERT_TRUE(info().loadFileAsData(left));
    auto const saved = kormi::readJSON(info());
    ASSERT_TRUE(saved.isArray());

    // The program "ends" without leaving the page: nothing of it is open next time.
    juce::Component other;
    ASSERT_TRUE(m_page->onTabChanging(m_page.get(), &other));
    m_page->onTabSelected(&other);
    // With the tabs emptied, the names checked after the restore can only come from the list.
    m_page->m_styleBar.closeAll();
    auto& pads = *m_rig.preset().m_pPads;
    for (int slot : { 0, 2 })
    {
        pads.pad(slot)->deassign();
        pads.notifyDeassigned(pads.pad(slot));
    }
    pads.assign(1, vantelo::ArrangerPad::MIDI, padFile("Two.sty"), nullptr); // to be released by the restore
    testing_support::pumpMessages(0);
    // The pad backup of slot 3 is newer than its file: replaced only when agreed.
    auto const bk5 = Backup::folder().getChildFile("bk5.mid");
    auto const three = m_home.folder().getChildFile("Three.sty");
    // A full hour keeps the order clear even where file times are coarse, and still holds after
    // Three.sty is rewritten below, which sets its time to now.
    ASSERT_TRUE(bk5.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::hours(1)));
    // The one of slot 1 is older than its file: assigned as the file stands, nothing asked.
    ASSERT_TRUE(Backup::folder().getChildFile("bk3.mid").setLastModificationTime(juce::Time::getCurrentTime()
                                                                                 - juce::RelativeTime::hours(1)));
    // The size stands for the content: the replacement text is 16 bytes, so getting the old size
    // back shows that bk5.mid was copied over it.
    auto const threeSize = three.getSize();
    ASSERT_TRUE(three.replaceWithText("edited elsewhere"));
    m_replacePad = true;

    ASSERT_TRUE(info().replaceWithData(left.getData(), left.getSize()));
    m_answer = 1;
    m_rig.arranger().setStyle(nullptr);
    enter();
    EXPECT_EQ(m_offers, 1);
    // One question for two assigned pads: slot 3 asks because its copy is newer, slot 1 does not
    // because its copy is older.
    EXPECT_EQ(m_padQuestions, 1);
    EXPECT_EQ(three.getSize(), threeSize) << "the pad file got its backup back";

    std::vector<juce::String> names;
    for (auto const& tab : m_page->m_styleBar.getTabs())
        names.push_back(tab->m_pDocument->getName());
    EXPECT_EQ(names, (std::vector<juce::String> { "First.sty", "Second.sty" }));
    ASSERT_NE(m_page->m_spEdited, nullptr);
    // Second.sty is edited again because its entry carries "selected". Its file is the "src" path,
    // not bk2.mid, so a later save goes to the user's own file.
    EXPECT_EQ(m_page->m_spEdited->m_file, m_home.folder().getChildFile("Second.sty"));
    EXPECT_TRUE(m_page->m_spEdited->m_modified) << "what was reinstated is not in the file yet";
    EXPECT_EQ(m_page->m_spLastStyle, m_page->m_spEdited);
    EXPECT_EQ(m_rig.preset().m_pStyle, m_page->m_spEdited);
    EXPECT_EQ(pads.pad(0)->m_file, m_home.folder().getChildFile("One.sty"));
    EXPECT_EQ(pads.pad(1)->m_file, juce::File()) << "a slot listed empty is released";
    EXPECT_EQ(pads.pad(2)->m_file, three);
    EXPECT_NE(m_page->m_pBackup, nullptr);
    EXPECT_FALSE(info().exists()) << "the new backup deleted the list: no second offer";

    // No: nothing is restored, the list goes.
    ASSERT_TRUE(m_page->onTabChanging(m_page.get(), &other));
    m_page->onTabSelected(&other);
    ASSERT_TRUE(info().replaceWithData(left.getData(), left.getSize()));
    m_answer = 2;
    enter(true);
    EXPECT_EQ(m_offers, 2);
    // These are the two tabs still open from the first restore; answering No adds none and closes
    // none.
    EXPECT_EQ(m_page->m_styleBar.getTabs().size(), 2u);
    EXPECT_FALSE(info().exists());

    // With the backup switched off no offer is made.
    ASSERT_TRUE(m_page->onTabChanging(m_page.get(), &other));
    m_page->onTabSelected(&other);
    ASSERT_TRUE(info().replaceWithData(left.getData(), left.getSize()));
    // Must be set before enter(), where the decision about the offer is made. The count stays at
    // 2, yet the list is deleted all the same.
    vantelo::Settings::AutoReinstate off(Id::style_backup_interval, 0);
    enter(true);
    EXPECT_EQ(m_offers, 2);
    EXPECT_FALSE(info().exists());
}
// A style's path past the BMP (U+1F3B9, U+20000: a surrogate pair in the list's escapes)
// and within it (U+00E9) comes back from the list as the path written.
TEST_F(StyleEditorBackupTest, APathPastTheBasicPlaneIsReinstatedAsWritten)
{
    enter();
    auto const file =
        m_home.folder().getChildFile(juce::String::fromUTF8("S\xC3\xA9 \xF0\x9F\x8E\xB9 \xF0\xA0\x80\x80.sty"));
    m_first = twoSections(file);
    m_page->openStyle(m_first);
    m_page->m_pBackup->snapshot();
    auto const list = kormi::readJSON(info());
    ASSERT_TRUE(list.isArray());
    ASSERT_GE(list.size(), 1);
    // Styles are listed before pad slots, so entry 0 is this style. Comparing the UTF-8 bytes
    // shows any change in a character exactly.
    EXPECT_EQ(list[0].getProperty("src", {}).toString().toStdString(), file.getFullPathName().toStdString());
    juce::MemoryBlock left;
    ASSERT_TRUE(info().loadFileAsData(left));

    juce::Component other;
    ASSERT_TRUE(m_page->onTabChanging(m_page.get(), &other));
    m_page->onTabSelected(&other);
    m_page->m_styleBar.closeAll();
    testing_support::pumpMessages(0);
    // The raw bytes go back, not a list parsed and written again, so the restore reads the very
    // escapes the snapshot produced.
    ASSERT_TRUE(info().replaceWithData(left.getData(), left.getSize()));
    m_answer = 1;
    m_rig.arranger().setStyle(nullptr);
    enter();
    EXPECT_EQ(m_offers, 1);
    ASSERT_NE(m_page->m_spEdited, nullptr);
    EXPECT_EQ(m_page->m_spEdited->m_file.getFullPathName().toStdString(), file.getFullPathName().toStdString());
}
} // namespace style_editor_backup_test
} // namespace
