/*
 * Runs the style editor page against a working arranger and undo history and checks that they stay
 * in step. Activating a document hands its style to the arranger, the history, the play selector,
 * the memory-pool tab and the mixer view; an empty pad slot or a closed last document takes the
 * style away again. While the arranger plays, switching and leaving are refused, so the tests stop
 * it and render until it has really stopped before they go on. Button clicks and reactions to the
 * arranger arrive through the message loop, which is why many checks wait with pumpUntil.
 */
#include "StyleEditorPageFixture.h"

#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"

namespace
{
namespace style_editor_page_test
{
using testing_support::style_editor::StyleEditorPageTest;
using testing_support::style_editor::twoSections;
using vantelo::Resource;
using vantelo::Style;
using vantelo::ui::StyleEditorComponent;
using vantelo::ui::UndoStyle;

// The pad bar has its four slots from construction on, whether or not anything is assigned, while
// style tabs come and go with the open documents.
TEST_F(StyleEditorPageTest, AFreshPage)
{
    std::vector<juce::String> names;
    for (auto const& tab : m_page->m_padBar.getTabs())
        names.push_back(tab->m_pDocument->getName());
    EXPECT_EQ(names,
              (std::vector<juce::String> { "P1: Unassigned", "P2: Unassigned", "P3: Unassigned", "P4: Unassigned" }));
    // A pad tab stands for a slot of the preset, so it has no close button of its own.
    EXPECT_FALSE(m_page->m_padBar.getTabs().front()->m_closable);
    EXPECT_TRUE(m_page->m_styleBar.getTabs().empty());
    EXPECT_EQ(m_page->m_editType, Resource::Style);
    EXPECT_TRUE(toolbarButton("Styles").getToggleState());
    EXPECT_FALSE(toolbarButton("Pads").getToggleState());
    EXPECT_FALSE(m_page->m_tabs.isVisible());
    // With nothing being edited there is no style to define, and the Save tooltip has no document
    // name to show.
    EXPECT_FALSE(toolbarButton("Settings").isEnabled());
    EXPECT_EQ(toolbarButton("Save").getTooltip(), "Save style");
    EXPECT_EQ(playCombo().getNumItems(), 0);
    EXPECT_EQ(m_rig.preset().m_pStyle, m_rig.m_style) << "a hidden page leaves the arranger's style alone";

    // Entered while the arranger has a style: that style is opened for editing.
    m_rig.m_style->m_file = m_home.folder().getChildFile("Playing.sty");
    enter(true);
    ASSERT_EQ(m_page->m_styleBar.getTabs().size(), 1u);
    // The page edits the arranger's own style object, not a copy, so edits are heard directly.
    EXPECT_EQ(m_page->m_spEdited, m_rig.m_style);
    EXPECT_EQ(m_page->m_styleBar.getTabs().front()->m_pDocument->getName(), "Playing.sty");
    EXPECT_EQ(m_rig.preset().m_pStyle, m_rig.m_style);
}

TEST_F(StyleEditorPageTest, TheEmptyState)
{
    enter();
    EXPECT_EQ(m_rig.preset().m_pStyle, nullptr);
    EXPECT_FALSE(m_page->m_tabs.isVisible());

    // The empty state, on the page as the main window shows it.
    auto const image =
        testing_support::snapshotOn(*m_page, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "style-editor/empty.png");
    // Glyph edges blend into the dark background, so only clearly light pixels count and the text
    // is checked by a minimum, not an exact number.
    auto const white = [](juce::Colour c) { return c.getBrightness() > 0.8f; };
    EXPECT_GT(testing_support::countWhere(image, { 14, 30, 400, 40 }, white), 50) << "the empty-state text";
    // The second area starts below the text and covers the space where tabs and tracks would be; a
    // single light pixel there means that something else was painted.
    EXPECT_EQ(testing_support::countWhere(image, { 14, 100, 1000, 600 }, white), 0) << "nothing else";
}

TEST_F(StyleEditorPageTest, ActivationMakesTheStyleTheArrangersAndResetsTheHistory)
{
    enter();
    auto first = twoSections(m_home.folder().getChildFile("First.sty"));
    auto second = twoSections(m_home.folder().getChildFile("Second.sty"));
    auto* a = m_page->openStyle(first);
    // Puts one step into the history first. Without it, the size of 0 expected after the second
    // document opens would prove nothing.
    m_undo.snapshot();
    ASSERT_EQ(m_undo.size(), 1u);
    auto* b = m_page->openStyle(second);

    EXPECT_EQ(b->getName(), "Second.sty");
    EXPECT_EQ(m_rig.preset().m_pStyle, second);
    EXPECT_EQ(m_page->m_spEdited, second);
    // The history works on one object at a time. Steps taken for First.sty must not remain once
    // Second.sty is its object, or an undo would put one style's state into the other.
    EXPECT_EQ(m_undo.getObject(), second.get());
    EXPECT_EQ(m_undo.size(), 0u) << "activation empties the history";
    EXPECT_TRUE(m_page->m_tabs.isVisible());
    EXPECT_TRUE(toolbarButton("Settings").isEnabled());
    EXPECT_EQ(toolbarButton("Save").getTooltip(), "Save Second.sty");

    // Sections, a separator, then "Timeline"; the arranger's current section is selected.
    auto& combo = playCombo();
    // JUCE does not count the separator as an item. Ids run from 1 in section order and "Timeline"
    // follows the last section: with two sections these are 1, 2 and 3.
    ASSERT_EQ(combo.getNumItems(), 3);
    EXPECT_EQ(combo.getItemText(0), "Main A");
    EXPECT_EQ(combo.getItemId(1), 2);
    EXPECT_EQ(combo.getItemText(2), "Timeline");
    EXPECT_EQ(combo.getItemId(2), 3);
    // Which section the arranger picks is left open here; the selector only has to show the same
    // one.
    int const expected = m_rig.preset().m_pSection == second->m_sections[1] ? 2 : 1;
    EXPECT_EQ(combo.getSelectedId(), expected);

    // A stored cursor tick moves the arranger to its section.
    a->m_cursorTick = (int64_t) first->m_sections[1]->m_start + 10;
    m_page->m_styleBar.activate(a);
    EXPECT_EQ(m_rig.preset().m_pStyle, first);
    EXPECT_EQ(m_rig.preset().m_pSection, first->m_sections[1]);

    // Pad editing and back: the style edited last comes back.
    m_page->setEditType(Resource::Pad);
    EXPECT_TRUE(m_page->m_padBar.isVisible());
    EXPECT_FALSE(m_page->m_styleBar.isVisible());
    EXPECT_EQ(m_rig.preset().m_pStyle, nullptr) << "an empty pad slot has no style";
    m_page->setEditType(Resource::Style);
    EXPECT_EQ(m_rig.preset().m_pStyle, first);
    // The same document comes back, not a second tab for the same style.
    EXPECT_EQ(m_page->m_pActive, a);

    auto const image = testing_support::snapshotOf(*m_page, "style-editor/with-style.png");
    auto const dark = kormi::ui::Constants::Color::BACKGROUND_TAB;
    EXPECT_EQ(image.getPixelAt(5, 400), dark) << "the tracks side is filled";
}

// Activation points the memory-pool tab at the style's own pool and refills the mixer
// view with the style's strips.
TEST_F(StyleEditorPageTest, TheMemoryPoolAndMixerViewsFollowTheEditedStyle)
{
    enter();
    auto first = twoSections(m_home.folder().getChildFile("First.sty"));
    auto second = twoSections(m_home.folder().getChildFile("Second.sty"));
    // Each style gets a pool of its own before it is opened; with a shared or missing pool the
    // pointer checks could not tell the two styles apart.
    for (auto const& style : { first, second })
        style->m_spMemoryPool = std::make_shared<Style::MemoryPool>();
    auto* a = m_page->openStyle(first);
    m_page->openStyle(second);

    auto& pool = *m_page->m_pMemoryPool;
    EXPECT_EQ(pool.m_pool, second->m_spMemoryPool);
    EXPECT_TRUE(pool.m_instruments.getHeader().isColumnVisible(1)) << "a pool's prototypes are tagged";
    // One master strip, one strip for each child of the style and one main output strip, hence 2
    // plus the number of children.
    EXPECT_EQ(m_page->m_pMixer->stripCount(), 2 + (int) second->getChildren().size())
        << "the master, its tracks and the main output";
    // True only if the masters group exists and holds a strip for this style; a missing group
    // counts as false and fails the check.
    EXPECT_EQ(m_page->m_pMixer->mastersGroup() != nullptr ? m_page->m_pMixer->stripOf(second.get()) != nullptr : false,
              true);

    m_page->m_styleBar.activate(a);
    EXPECT_EQ(pool.m_pool, first->m_spMemoryPool);
    EXPECT_NE(m_page->m_pMixer->stripOf(first.get()), nullptr);
    EXPECT_EQ(m_page->m_pMixer->stripOf(second.get()), nullptr) << "the other style's strips are gone";

    m_page->setEditType(Resource::Pad); // an empty pad slot: no style, no pool, no strips
    EXPECT_EQ(pool.m_pool, nullptr);
    EXPECT_EQ(m_page->m_pMixer->stripCount(), 0);
}

TEST_F(StyleEditorPageTest, RefusalsWhilePlayingKeepTheDocument)
{
    enter();
    auto first = twoSections(m_home.folder().getChildFile("First.sty"));
    auto second = twoSections(m_home.folder().getChildFile("Second.sty"));
    auto* a = m_page->openStyle(first);
    auto* b = m_page->openStyle(second);
    // First.sty goes back to the front, so that activating Second.sty below is a real change of
    // document.
    m_page->m_styleBar.activate(a);
    ASSERT_TRUE(m_rig.arranger().play());

    struct Attempt
    {
        char const* what;
        std::function<void()> action;
    };
    // Three ways to a different style, all expected to end in the same refusal with the active
    // document and the arranger's style unchanged.
    Attempt const attempts[] = {
        { "another style", [&] { m_page->m_styleBar.activate(b); } },
        { "pad editing", [&] { m_page->setEditType(Resource::Pad); } },
        { "a new style", [&] { m_page->openStyle(twoSections(m_home.folder().getChildFile("Third.sty"))); } },
    };
    for (auto const& attempt : attempts)
    {
        // Cleared for each attempt, so the comparison also shows that the message appears exactly
        // once.
        m_refusals.clear();
        attempt.action();
        EXPECT_EQ(m_refusals, (std::vector<juce::String> {
                                  "Arranger is playing|Cannot switch styles while the arranger is playing" }))
            << attempt.what;
        EXPECT_EQ(m_page->m_pActive, a) << attempt.what;
        EXPECT_EQ(m_rig.preset().m_pStyle, first) << attempt.what;
    }

    // stop() alone is not enough: the arranger comes to rest while audio is rendered, and until
    // then a switch would still be refused.
    m_rig.arranger().stop();
    m_rig.renderUntilStopped(50);
    m_page->setEditType(Resource::Style);
    // The first attempt again, now accepted, which shows that playing was the only obstacle.
    m_page->m_styleBar.activate(b);
    EXPECT_EQ(m_page->m_pActive, b);
    EXPECT_EQ(m_rig.preset().m_pStyle, second);
}

TEST_F(StyleEditorPageTest, ClosingTheOnlyStyleDocumentClearsTheArrangersStyle)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Only.sty"));
    auto* document = m_page->openStyle(style);
    ASSERT_EQ(m_rig.preset().m_pStyle, style);
    // triggerClick() posts the click as a message, so the tab is still there when the call returns
    // and goes only while messages are pumped.
    m_page->m_styleBar.getTabs().front()->m_close.triggerClick();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return m_page->m_styleBar.getTabs().empty(); }, 2000));
    // The closed style has to be released in all three places. If it stayed as the last style,
    // going to pad editing and back would bring a closed document into the arranger again.
    EXPECT_EQ(m_rig.preset().m_pStyle, nullptr);
    EXPECT_EQ(m_page->m_pActive, nullptr);
    EXPECT_EQ(m_page->m_spLastStyle, nullptr);
    juce::ignoreUnused(document);
}
// Leaving the page: refused while playing and when the save question is dismissed;
// otherwise the history lets go and the metronome goes off.
TEST_F(StyleEditorPageTest, LeavingThePage)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Edited.sty"));
    m_page->openStyle(style);
    m_undo.snapshot();
    juce::Component other;
    // Captured by reference, so the test can change the reply between attempts and count how often
    // the question came up.
    int answer = UndoStyle::ANSWER_DISMISSED, asked = 0;
    m_undo.m_askModal = [&](juce::String const&, juce::String const&, kormi::ui::MsgBox::Options const&) {
        ++asked;
        return answer;
    };
    m_rig.arranger().setMetronome(true);

    // The playing check comes before the save question: the count is still 1 after the second
    // attempt, so this first one asked nothing.
    ASSERT_TRUE(m_rig.arranger().play());
    EXPECT_FALSE(m_page->onTabChanging(m_page.get(), &other));
    EXPECT_EQ(m_refusals, (std::vector<juce::String> {
                              "Arranger is playing|Cannot leave the Style Editor while the arranger is playing" }));
    m_rig.arranger().stop();
    m_rig.renderUntilStopped(50);

    EXPECT_FALSE(m_page->onTabChanging(m_page.get(), &other)) << "the save question dismissed";
    EXPECT_EQ(asked, 1);
    // A dismissed question cancels the leaving, so the history must still have its object and its
    // single step for the user to go on with.
    EXPECT_EQ(m_undo.getObject(), style.get());
    EXPECT_EQ(m_undo.size(), 1u);

    answer = UndoStyle::ANSWER_NO;
    EXPECT_TRUE(m_page->onTabChanging(m_page.get(), &other));
    // Answering No lets the page go: the object and the steps are dropped and the metronome
    // switched on above is off, while the arranger keeps the style.
    EXPECT_EQ(m_undo.getObject(), nullptr);
    EXPECT_EQ(m_undo.size(), 0u);
    EXPECT_FALSE(m_rig.preset().m_metronome);
    EXPECT_EQ(m_rig.preset().m_pStyle, style) << "the style edited last stays";
    EXPECT_TRUE(m_page->onTabChanging(&other, m_page.get())) << "changes between other pages are not the page's";
}

// A play run groups its edits into one step taken at the first edit; a run without
// edits keeps the redo steps and the modified flag found at play start.
TEST_F(StyleEditorPageTest, PlayRunsAndTheHistory)
{
    enter();
    auto style = twoSections(m_home.folder().getChildFile("Played.sty"));
    m_page->openStyle(style);
    struct Case
    {
        char const* what;
        int edits;
        size_t size, index;
        bool canRedo, modified;
    };
    // Both cases start with three copies and index 1. Without an edit that stays, and so does the
    // redo step. With two edits the first drops copies 1 and 2 and stores the present state,
    // giving size 2 and index 2; the second belongs to the same step and adds nothing. Counted
    // separately, the edits would give 3 and 3.
    for (auto const& c : { Case { "no edit", 0, 3, 1, true, false }, Case { "two edits", 2, 2, 2, false, true } })
    {
        SCOPED_TRACE(c.what);
        m_undo.resetObject(style.get());
        m_undo.snapshot();
        m_undo.snapshot();
        m_undo.undo(); // three copies, the second in force: one redo step
        // Cleared after the undo, so a flag found set at the end comes from the play run itself.
        style->m_modified = false;

        ASSERT_TRUE(m_rig.arranger().play());
        // The page hears of the start through the message loop; one round of it is needed before
        // the button shows as disabled.
        testing_support::pumpMessages(0);
        EXPECT_FALSE(toolbarButton("Settings").isEnabled());
        for (int i = 0; i < c.edits; ++i)
            m_undo.snapshot();
        m_rig.arranger().stop();
        m_rig.renderUntilStopped(50);
        // The run is closed by a message some time after the sound has stopped. The allowance
        // returning to -1 shows that this has happened, and only then are size and index final.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return m_undo.m_allowance == -1; }, 2000));
        EXPECT_EQ(m_undo.size(), c.size);
        EXPECT_EQ(m_undo.getIndex(), c.index);
        EXPECT_EQ(m_undo.canRedo(), c.canRedo);
        EXPECT_EQ(style->m_modified, c.modified);
        EXPECT_EQ(m_undo.m_refused, 0);
        EXPECT_TRUE(toolbarButton("Settings").isEnabled());
    }

    // The play selector: a section, or the whole style ("Timeline").
    auto& combo = playCombo();
    // The synchronous notification runs the selector's handler before the call returns, so the
    // arranger can be checked on the next line.
    combo.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_TRUE(m_rig.arranger().isPlayTimeline());
    combo.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_FALSE(m_rig.arranger().isPlayTimeline());
    // Id 2 is the second section, index 1, since ids start at 1 and indexes at 0.
    EXPECT_EQ(m_rig.preset().m_pSection, style->m_sections[1]);

    // The metronome button follows the arranger.
    toolbarButton("Metronome").triggerClick();
    // The click arrives as a message, and the button takes its state from the arranger, so the
    // wait is for the whole round trip.
    testing_support::pumpUntil([&] { return toolbarButton("Metronome").getToggleState(); }, 2000);
    EXPECT_TRUE(m_rig.preset().m_metronome);
    EXPECT_TRUE(toolbarButton("Metronome").getToggleState());
}

// The main window's Undo, Redo and Save commands reach the page's history while it lives.
TEST_F(StyleEditorPageTest, FillsTheCommandSlots)
{
    // The page fills the command slots when it is constructed, so the fixture's page, built before
    // this target existed, is replaced by a new one.
    m_page.reset();
    vantelo::ui::CommandTarget target;
    m_page = std::make_unique<StyleEditorComponent>();
    enter();
    auto& h = target.m_handlers;
    ASSERT_TRUE(h.styleHistory.canUndo && h.styleHistory.undo && h.saveStyle);
    auto style = twoSections(m_home.folder().getChildFile("Edited.sty"));
    m_page->openStyle(style);
    // Opening a document empties the history, so there is nothing to undo until the first
    // snapshot.
    EXPECT_FALSE(h.styleHistory.canUndo());
    m_undo.snapshot();
    EXPECT_TRUE(h.styleHistory.canUndo());
    h.styleHistory.undo();
    // One snapshot gives a single step, and undoing it goes back to copy 0, which leaves a step to
    // redo.
    EXPECT_EQ(m_undo.getIndex(), 0u);
    EXPECT_TRUE(h.styleHistory.canRedo());
    ASSERT_TRUE(m_rig.arranger().play());
    EXPECT_FALSE(h.styleHistory.canRedo()) << "not while the arranger plays";
    m_rig.arranger().stop();
    m_rig.renderUntilStopped(50);

    style->m_modified = true;
    style->m_version = 20; // a current style is written without the backup question
    h.saveStyle(style, {});
    EXPECT_TRUE(style->m_file.existsAsFile());
    // A successful save clears the modified flag, as the file and the document now agree.
    EXPECT_FALSE(style->m_modified);

    // The handlers call into the page, so they must be empty once it is gone; a menu command would
    // otherwise reach a destroyed object.
    m_page.reset();
    EXPECT_FALSE(h.styleHistory.undo) << "emptied with the page";
    EXPECT_FALSE(h.saveStyle);
}

// "Settings" opens the definition dialog on the edited style in edit mode; its OK shows
// the changes. The section dialog's clone menu offers the page's other open documents.
TEST_F(StyleEditorPageTest, SettingsOpensTheDefinitionDialog)
{
    enter();
    auto first = twoSections(m_home.folder().getChildFile("First.sty"));
    auto second = twoSections(m_home.folder().getChildFile("Second.sty"));
    m_page->openStyle(first);
    m_page->openStyle(second);
    EXPECT_EQ(m_page->openStyles(), (std::vector<Style*> { first.get(), second.get() }));

    std::unique_ptr<vantelo::ui::StyleDefinitionComponent> dialog;
    std::function<void(int)> done;
    // The test takes over the window and its completion callback instead of showing a dialog, so
    // it can choose the moment and the result of closing.
    m_services.onDialog = [&](testing_support::RecordingServices::Dialog& shown) {
        EXPECT_FALSE(shown.resizable);
        dialog.reset(dynamic_cast<vantelo::ui::StyleDefinitionComponent*>(shown.window.release()));
        done = std::move(shown.done);
    };
    toolbarButton("Settings").triggerClick();
    testing_support::pumpUntil([&] { return dialog != nullptr; }, 2000);
    // The handler refers to local variables of this test and is removed as soon as it has served.
    m_services.onDialog = nullptr;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_pStyle, second.get());
    EXPECT_TRUE(dialog->m_editMode);

    // What the dialog changed shows after OK, not after Cancel.
    second->m_sections[1]->m_name = "Main Z";
    done(0);
    EXPECT_EQ(playCombo().getItemText(1), "Main B");
    done(1);
    EXPECT_EQ(playCombo().getItemText(1), "Main Z");

    // The section dialog: the edited style's sections, then the other open document's.
    vantelo::ui::StyleSectionDefinitionComponent::Result result;
    vantelo::ui::StyleSectionDefinitionComponent sections(result);
    std::vector<juce::String> offered;
    auto const menu = sections.getCloneMenu();
    // The iterator also goes into submenus. Separators have no positive id and submenu headings
    // carry a submenu, so the filter leaves just the entries a user can choose.
    for (juce::PopupMenu::MenuItemIterator it(*menu, true); it.next();)
        if (it.getItem().itemID > 0 && it.getItem().subMenu == nullptr)
            offered.push_back(it.getItem().text);
    // The edited style's sections come first, without a prefix and with the new name; those of the
    // other document follow its file name, so that equal section names can be told apart.
    EXPECT_EQ(offered, (std::vector<juce::String> { "Main A", "Main Z", "First.sty: Main A", "First.sty: Main B" }));
}

} // namespace style_editor_page_test
} // namespace
