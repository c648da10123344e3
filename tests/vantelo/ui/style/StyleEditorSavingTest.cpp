// Saving from the style editor: the toolbar's Save takes File > Save's road, the quit
// asks about every changed style, a mixer edit of a style's track changes the style, and
// a quit by signal keeps the backup (with the styles changed outside the page) for the
// next start to offer.

#include "StyleEditorPageFixture.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/audio/TestInstrument.h"
#include "support/ui/DefinitionDialogKit.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/main/QuitQuestions.h"
#include "vantelo/ui/mixer/FxInsertComponent.h"

#include <deque>

namespace
{
namespace style_editor_saving_test
{
using testing_support::style_editor::StyleEditorPageTest;
using testing_support::style_editor::twoSections;
using vantelo::Style;
using vantelo::ui::CommandTarget;
using vantelo::ui::StyleEditorComponent;
using vantelo::ui::UndoStyle;

/** The blocking backup question of File > Save, asked of the page's services: records its title and answers m_answer. */
struct BackupQuestion
{
    explicit BackupQuestion(testing_support::RecordingServices& services) : m_services(services)
    {
        services.onAsk = [this](testing_support::RecordingServices::Told const& asked) {
            m_titles.add(asked.title);
            return m_answer;
        };
    }
    ~BackupQuestion() { m_services.onAsk = nullptr; }

    testing_support::RecordingServices& m_services;
    int m_answer = 2; // No: written without a backup
    juce::StringArray m_titles;
};

/** Answers the history's non-blocking save questions from a queue, recording their texts. */
struct QuitAnswers
{
    explicit QuitAnswers(UndoStyle& undo) : m_undo(undo)
    {
        m_undo.m_ask = [this](juce::String const& title, juce::String const& text, kormi::ui::MsgBox::Options const&,
                              std::function<void(int)> done) {
            m_asked.push_back((title + "|" + text).toStdString());
            int const answer = m_answers.empty() ? UndoStyle::ANSWER_DISMISSED : m_answers.front();
            if (!m_answers.empty())
                m_answers.pop_front();
            done(answer);
        };
    }

    UndoStyle& m_undo;
    std::deque<int> m_answers;
    std::vector<std::string> m_asked;
};

// The toolbar's Save is File > Save: a file that cannot be written is shown as "Cannot
// Save", an older style gets the backup question first, a current one is written at once.
TEST_F(StyleEditorPageTest, TheToolbarSaveIsTheMenuSave)
{
    testing_support::withDesktopWindows([this] {
        enter();
        struct Case
        {
            char const* what;
            int version;
            bool unwritable;
            char const* question;
            char const* box;
            bool written;
        };
        Case const cases[] = {
            { "current", 20, false, nullptr, nullptr, true },
            { "older: the backup question first", 7, false, "Backup Your Style", nullptr, true },
            { "a file that cannot be written", 20, true, nullptr, "Cannot Save | Failed to write ", false },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.what);
            BackupQuestion question(m_services);
            auto const file = m_home.folder().getChildFile("Saved " + juce::String(c.version) + ".mid");
            auto style = twoSections(file);
            ASSERT_TRUE(style->write(file));
            if (c.unwritable)
                style->m_file = m_home.folder().getChildFile("gone").getChildFile("Saved.mid"); // its folder went away
            m_page->openStyle(style);
            style->m_version = c.version;
            style->m_modified = true;

            toolbarButton("Save").triggerClick();
            if (c.box != nullptr)
            {
                auto const box = testing_support::takeMessageBox(1);
                EXPECT_TRUE(box.startsWith(c.box)) << box;
            }
            else
            {
                testing_support::pumpMessages(20);
                EXPECT_EQ(testing_support::openMessageBox(), nullptr);
            }
            EXPECT_EQ(question.m_titles.joinIntoString(","), c.question != nullptr ? c.question : "");
            EXPECT_EQ(style->m_modified, !c.written);
            EXPECT_EQ(style->m_file.existsAsFile(), c.written);
        }
    });
}

// Quit: the edited style's question first, then every other changed style of the page,
// each by its name; Yes saves through File > Save, No goes on, Cancel stops the quit.
TEST_F(StyleEditorPageTest, QuitAsksAboutEveryChangedStyle)
{
    enter();
    struct Case
    {
        char const* what;
        std::deque<int> answers;
        size_t asked;
        bool quits;
        bool firstWritten, secondWritten;
    };
    int const yes = UndoStyle::ANSWER_YES, no = UndoStyle::ANSWER_NO, cancel = UndoStyle::ANSWER_DISMISSED;
    Case const cases[] = {
        { "cancel at the first", { cancel }, 1, false, false, false },
        { "no, then cancel", { no, cancel }, 2, false, false, false },
        { "no to both", { no, no }, 2, true, false, false },
        { "yes to both", { yes, yes }, 2, true, true, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto first = twoSections(m_home.folder().getChildFile("First.mid"));
        auto second = twoSections(m_home.folder().getChildFile("Second.mid"));
        m_page->m_styleBar.closeAll();
        testing_support::pumpMessages(20);
        m_page->openStyle(first);
        m_page->openStyle(second); // the edited one
        for (auto const& style : { first, second })
        {
            style->m_file.deleteFile();
            style->m_version = 20;
            style->m_modified = true;
        }
        ASSERT_EQ(m_undo.getObject(), second.get());

        QuitAnswers answers(m_undo);
        answers.m_answers = c.answers;
        bool quit = false;
        vantelo::ui::askToSaveBeforeQuit([&quit] { quit = true; });
        ASSERT_EQ(answers.m_asked.size(), c.asked);
        EXPECT_EQ(answers.m_asked[0], "Save changes?|The current style has unsaved changes.\nDo you wish to save?");
        if (c.asked > 1)
        {
            EXPECT_EQ(answers.m_asked[1], "Save changes?|The style First has unsaved changes.\nDo you wish to save?");
        }
        EXPECT_EQ(quit, c.quits);
        EXPECT_EQ(first->m_file.existsAsFile(), c.firstWritten);
        EXPECT_EQ(second->m_file.existsAsFile(), c.secondWritten);

        // Nothing changed: the quit goes on without a question.
        first->m_modified = second->m_modified = false;
        answers.m_asked.clear();
        quit = false;
        vantelo::ui::askToSaveBeforeQuit([&quit] { quit = true; });
        EXPECT_TRUE(answers.m_asked.empty());
        EXPECT_TRUE(quit);
    }
}

// An insert effect added or removed on a style's track from its mixer strip changes the
// style, so that the quit asks about it; the edit of a source no style holds changes none.
TEST_F(StyleEditorPageTest, AMixerEditOfAStyleTrackChangesTheStyle)
{
    using vantelo::ui::FxInsertComponent;
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Mixed.mid"));
    m_page->openStyle(style);
    style->m_modified = false;
    ASSERT_FALSE(style->m_tracks.empty());
    auto* track = style->m_tracks.front();
    track->pushEffect(vantelo::AudioSource::chainPre,
                      std::make_shared<vantelo::AudioPlugin>(
                          std::make_unique<testing_support::SpyProcessor>(testing_support::SpyProcessor::Options {})));

    {
        testing_support::RecordingServices services; // the pre-instrument chain offered
        services.m_preInstruments = true;
        FxInsertComponent panel(track, juce::Colours::black);
        services.hold(panel);
        panel.setSize(300, 200);
        panel.list().updateContent();
        panel.list().selectRow(1); // the effect under the "Pre Instrument" header
        panel.removeSelected();
        EXPECT_TRUE(track->getChain(vantelo::AudioSource::chainPre).empty());
        EXPECT_TRUE(style->m_modified);

        QuitAnswers answers(m_undo);
        bool quit = false;
        vantelo::ui::askToSaveBeforeQuit([&quit] { quit = true; });
        EXPECT_EQ(answers.m_asked.size(), 1u) << "the mixer edit is asked about";
        EXPECT_FALSE(quit);
    }
    {
        // A selection that removes nothing changes nothing.
        style->m_modified = false;
        FxInsertComponent panel(track, juce::Colours::black);
        testing_support::RecordingServices services;
        services.hold(panel);
        panel.removeSelected();
        EXPECT_FALSE(style->m_modified);
    }
}

/*  The next start: a new page offers the style editor's backup and the offer is answered
    Yes. The style of the one document that comes back; null, with the failure reported,
    when nothing is offered or not exactly one document comes back. */
std::shared_ptr<Style> restoreAtTheNextStart(StyleEditorPageTest& test)
{
    std::function<void(int)> offered;
    test.m_services.told.clear();
    test.m_page = std::make_unique<StyleEditorComponent>();
    test.m_page->setSize(1200, 800);
    test.enter();
    for (auto const& told : test.m_services.told)
        if (told.title == StyleEditorComponent::Backup::OFFER_TITLE)
            offered = told.done;
    if (offered == nullptr)
    {
        ADD_FAILURE() << "the restore is not offered";
        return nullptr;
    }
    offered(1);
    auto const& tabs = test.m_page->m_styleBar.getTabs();
    if (tabs.size() != 1)
    {
        ADD_FAILURE() << tabs.size() << " documents came back, not one";
        return nullptr;
    }
    auto* document = dynamic_cast<StyleEditorComponent::Document*>(tabs.front()->m_pDocument);
    if (document == nullptr || document->m_style == nullptr)
    {
        ADD_FAILURE() << "the document that came back holds no style";
        return nullptr;
    }
    return document->m_style;
}

// A quit by signal asks nothing: the changed documents are written as the style editor's
// backup, which the page gone at shutdown leaves in place and the next page offers. With
// nothing changed no backup is left.
TEST_F(StyleEditorPageTest, ASignalKeepsTheBackupForTheNextStart)
{
    auto const info = StyleEditorComponent::Backup::folder().getChildFile(StyleEditorComponent::Backup::INFO);
    for (bool const changed : { false, true })
    {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        m_page = std::make_unique<StyleEditorComponent>();
        m_page->setSize(1200, 800);
        enter();
        auto style = twoSections(m_home.folder().getChildFile("Kept.mid"));
        ASSERT_TRUE(style->write(style->m_file));
        m_page->openStyle(style);
        style->m_sections.front()->m_name = "Edited A";
        style->m_modified = changed;

        vantelo::ui::keepRecoveryCopy();
        m_page.reset(); // the window goes at shutdown
        EXPECT_EQ(info.existsAsFile(), changed);
        if (!changed)
            continue;

        // The next start: the page offers the backup, Yes brings the edited style back.
        auto const restored = restoreAtTheNextStart(*this);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->m_file, style->m_file);
        EXPECT_EQ(restored->m_sections.front()->m_name, "Edited A");
        EXPECT_TRUE(restored->m_modified);
        EXPECT_FALSE(info.existsAsFile()) << "offered once";
    }
}
// A style changed only from the arranger's mixer, never opened in the style editor, is
// in the copy a signal keeps and comes back at the next start; a style the page also
// holds comes back once.
TEST_F(StyleEditorPageTest, ASignalKeepsTheArrangersStyleChangedFromTheMixer)
{
    auto const info = StyleEditorComponent::Backup::folder().getChildFile(StyleEditorComponent::Backup::INFO);
    for (bool const alsoInPage : { false, true })
    {
        SCOPED_TRACE(alsoInPage ? "also in the page" : "only the arranger's");
        // The page never shown: it does not follow the arranger's style.
        m_page = std::make_unique<StyleEditorComponent>();
        m_page->setSize(1200, 800);
        auto style = twoSections(m_home.folder().getChildFile("Played.mid"));
        ASSERT_TRUE(style->write(style->m_file));
        ASSERT_TRUE(m_rig.arranger().setStyle(style));
        ASSERT_EQ(m_rig.arranger().preset()->m_pStyle, style);
        if (alsoInPage)
            m_page->openStyle(style);
        ASSERT_EQ(m_page->m_styleBar.getTabs().size(), alsoInPage ? 1u : 0u);
        style->m_sections.front()->m_name = "Mixed A";
        style->m_modified = true; // what a mixer edit of one of its tracks does

        vantelo::ui::keepRecoveryCopy();
        m_page.reset();
        ASSERT_TRUE(info.existsAsFile());
        m_rig.arranger().setStyle(nullptr);

        auto const restored = restoreAtTheNextStart(*this); // once: a style the page also held comes back once
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->m_file, style->m_file);
        EXPECT_EQ(restored->m_sections.front()->m_name, "Mixed A");
        EXPECT_TRUE(restored->m_modified);
        EXPECT_EQ(m_page->m_spLastStyle, restored) << "the active one";
    }
}
} // namespace style_editor_saving_test
} // namespace
