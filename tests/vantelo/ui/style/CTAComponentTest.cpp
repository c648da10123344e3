/*
 * Drives the dialog that edits a track's transposition rules, mostly by calling its handlers
 * directly. The fixture builds a style with three sections and one track, and open() puts a dialog
 * over them that edits working copies: a master rule plus a map of rules by section. The tests
 * select rows in the navigator, send a choice to the group or the editor, and look at the working
 * copies. Row 0 is the master and row n is section(n - 1). The track gets the edited rules when
 * onResult(1) or the OK button takes the snapshot and then writes back.
 */
#include "vantelo/ui/style/CTAComponent.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/cta/CTAFixed.h"
#include "vantelo/cta/CTAFree.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/settings/Manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace cta_dialog_test
{
using namespace vantelo;
using vantelo::ui::CTAComponent;
using vantelo::ui::SelectNotesComponent;

/*  A style "Rock" with the sections Intro A, Main A, Main B and the track "Bass" whose
    master rule is a U-Shift with RTR 3; Main A overrides with a Free rule (RTR 0).
*/
struct CTADialog : ::testing::Test
{
    void SetUp() override
    {
        builder.section("Intro A", 0, 1);
        builder.section("Main A", 1, 2);
        builder.section("Main B", 2, 2);
        // Points into the builder's style, so the pointer is good for as long as the fixture
        // lives.
        track = &builder.track("Bass");
        auto master = std::make_unique<CTAUShift>();
        master->m_rtr = CTA::RTR_SOFT_RETRIGGER;
        // A null section means the master rule. The unique_ptr gives up the rule here, and the
        // track is handed the bare pointer.
        track->setCTA(master.release(), nullptr);
        auto own = std::make_unique<CTAFree>();
        own->m_rtr = CTA::RTR_STOP;
        track->setCTA(own.release(), section(1));
    }
    void TearDown() override
    {
        // The dialog goes first, while the settings manager and the style it refers to still
        // exist. The reset at the end keeps settings changed by one test out of the next.
        dialog.reset();
        manager.reset();
        Settings::resetToDefaults();
    }

    Style::Section* section(int i) { return builder.style().m_sections[(size_t) i]; }

    CTAComponent& open()
    {
        // A second call in the same test replaces the dialog, so references and pointers taken
        // from the earlier one must not be used after it.
        dialog = std::make_unique<CTAComponent>(*track, builder.style(), [this] { ++written; });
        dialog->m_snapshot = [this] {
            calls.push_back("snapshot");
            // The snapshot sees the rules as they were before the dialog.
            EXPECT_EQ(track->getCTA(nullptr)->m_rtr, CTA::RTR_SOFT_RETRIGGER);
        };
        // Stands in for the write-back: it logs the call and then hands the working copies to the
        // track, so a test can check both the order of the calls and the resulting rules.
        dialog->m_writeBack = [this](Track& target, std::unique_ptr<CTA> master, CTAComponent::Sections sections) {
            calls.push_back("write");
            target.setCTAs(std::move(master), std::move(sections));
        };
        return *dialog;
    }

    /** Selects rows as a click on the first and ctrl-clicks on the others would. */
    void select(std::initializer_list<int> rows)
    {
        auto& table = dialog->m_pNavigator->m_table;
        bool first = true;
        for (int row : rows)
        {
            // The last argument clears the old selection for the first row and adds to it for the
            // others. The row given last becomes the current one, whose rule and title are shown:
            // select({ 0, 2 }) shows Main A, select({ 2, 0 }) would show the master.
            table.selectRow(row, true, first);
            first = false;
        }
    }

    // These shortcuts reach through the open dialog, so open() has to come before them. They look
    // the part up on each call instead of keeping a pointer.
    CTAComponent::Navigator& navigator() { return *dialog->m_pNavigator; }
    CTAComponent::Group& group() { return *dialog->m_pGroup; }
    CTAComponent::Instance& editor() { return *dialog->m_pEditor; }
    juce::String title() { return dialog->m_editorPanel.m_title.m_title; }

    // The order of the members matters: the temporary home exists before the settings manager is
    // created and goes after it, and the builder outlives the dialog that refers to its track and
    // style.
    testing_support::TempHome home;
    std::unique_ptr<Settings::Manager> manager = Settings::Manager::create();
    testing_support::StyleBuilder builder;
    Track* track = nullptr;
    std::unique_ptr<CTAComponent> dialog;
    std::vector<std::string> calls;
    int written = 0;
};
} // namespace cta_dialog_test
} // namespace

using namespace cta_dialog_test;

TEST_F(CTADialog, WorkingCopiesNavigatorAndTitles)
{
    // A rule under the null key stands for the master.
    auto keyed = std::make_unique<CTAFixed>();
    keyed->m_rtr = CTA::RTR_ROOT_RETRIGGER;
    // The track now has two candidates for the master: this Fixed rule and the D-Shift put under
    // the null key on the next line. The type check below expects the dialog to take the D-Shift.
    track->setCTA(keyed.release(), nullptr);
    track->m_ctas.emplace(nullptr, std::make_unique<CTADShift>());
    auto& d = open();
    EXPECT_EQ(d.getWidth(), CTAComponent::WIDTH);
    EXPECT_EQ(d.getHeight(), CTAComponent::HEIGHT);
    EXPECT_EQ(d.getName(), "Chord Transposition Algorithm (Advanced)");
    EXPECT_EQ(d.m_pMaster->type(), CTA::TYPE_DSHIFT);
    EXPECT_EQ(d.m_sections.size(), 1u); // Main A only; the null key is the master
    ASSERT_NE(d.workingRule(section(1)), nullptr);
    // Different pointers show that the dialog works on its own copy, so edits cannot reach the
    // track before OK.
    EXPECT_NE(d.workingRule(section(1)), track->getCTA(section(1)));

    auto& nav = navigator();
    EXPECT_EQ(nav.getNumRows(), 4);
    struct Cell
    {
        int row, column;
        char const* text;
    };
    // Four rows are the master and three sections. Rows 4 and 9 lie past the end and must give
    // empty text.
    for (auto const& c : { Cell { 0, 1, "T: Bass" }, Cell { 0, 2, "Master CTA" }, Cell { 2, 1, "S: Main A" },
                           Cell { 3, 1, "S: Main B" }, Cell { 4, 1, "" }, Cell { 9, 2, "" } })
        EXPECT_EQ(nav.cellText(c.row, c.column), c.text) << c.row << "/" << c.column;
    // Cell widgets: none on the master row, the source column or a stale row; a combo by mode.
    EXPECT_EQ(nav.refreshComponentForCell(0, 2, false, nullptr), nullptr);
    EXPECT_EQ(nav.refreshComponentForCell(1, 1, false, nullptr), nullptr);
    EXPECT_EQ(nav.refreshComponentForCell(7, 2, false, nullptr), nullptr);
    for (int row : { 1, 2 })
    {
        // The navigator returns a bare pointer to a new component, which the test owns here and
        // frees at the end of the pass.
        std::unique_ptr<juce::Component> cell(nav.refreshComponentForCell(row, 2, false, nullptr));
        auto* combo = dynamic_cast<kormi::ui::CellComboComponent*>(cell.get());
        ASSERT_NE(combo, nullptr);
        // Id 2 is the choice for a section with its own rule, here Main A in row 2. Id 1 is the
        // choice for one that inherits, here Intro A in row 1.
        EXPECT_EQ(combo->m_combo.getSelectedId(), row == 2 ? 2 : 1) << row;
    }

    // Opening shows the master; the title names the track.
    EXPECT_EQ(editor().m_pCTA, d.m_pMaster.get());
    EXPECT_EQ(title(), "Full Range CTA (Track - Bass)");
    EXPECT_TRUE(group().isVisible());

    struct Row
    {
        int row;
        char const* title;
        bool visible;
    };
    // For the inheriting Intro A the editor is hidden but still bound to the master, not left on
    // the rule of Main A shown just before.
    for (auto const& r : { Row { 2, "Full Range CTA (Section - Main A): Overrides", true },
                           Row { 1, "Full Range CTA (Section - Intro A): Inherits", false },
                           Row { 0, "Full Range CTA (Track - Bass)", true } })
    {
        select({ r.row });
        EXPECT_EQ(title(), r.title) << r.row;
        EXPECT_EQ(group().isVisible(), r.visible) << r.row;
        EXPECT_EQ(editor().isVisible(), r.visible) << r.row;
        EXPECT_EQ(editor().m_pCTA, r.row == 2 ? d.workingRule(section(1)) : d.m_pMaster.get()) << r.row;
    }
    // Clicks on the rows: a plain click on Main A, then ctrl-click on the master row.
    auto& table = nav.m_table;
    // Brings the row components up to date, as the clicks below are sent to them.
    table.updateContent();
    auto click = [&](int row, juce::ModifierKeys mods) {
        auto* component = table.getComponentForRowNumber(row);
        // A failed assertion in here leaves the lambda, not the whole test.
        ASSERT_NE(component, nullptr) << row;
        juce::Point<float> const at(10.0f, 5.0f);
        component->mouseDown(testing_support::mouseAt(*component, at, mods, at));
        component->mouseUp(testing_support::mouseAt(*component, at, juce::ModifierKeys(), at));
    };
    click(2, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(nav.m_selected, (std::vector<Style::Section*> { section(1) }));
    EXPECT_EQ(editor().m_pCTA, d.workingRule(section(1)));
    click(0, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    // The selection is kept in row order, not click order: the master, written as nullptr, comes
    // first although it was clicked second.
    EXPECT_EQ(nav.m_selected, (std::vector<Style::Section*> { nullptr, section(1) }));
    EXPECT_EQ(title(), "Full Range CTA (Track - Bass)");
    select({ 0 });

    // A stale row changes nothing.
    auto* shown = editor().m_pCTA;
    // Row 12 does not exist. The editor has to keep the rule it had, so the pointer is saved
    // before the call and compared after it.
    nav.selectedRowsChanged(12);
    EXPECT_EQ(editor().m_pCTA, shown);
    EXPECT_EQ(title(), "Full Range CTA (Track - Bass)");

    select({ 0, 2 });
    testing_support::snapshotOn(d, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "CTAComponent.png");
}

TEST_F(CTADialog, EditsReachTheSelectedRulesOnly)
{
    auto& d = open();
    // Main B overrides too, with a container.
    auto box = std::make_unique<CTAContainer>();
    // Put straight into the working copies, before the selection below, so that the visit finds a
    // container in Main B.
    d.m_sections.emplace(section(2), std::move(box));

    select({ 0, 1, 2, 3 }); // master, Intro A (inherits), Main A, Main B (container)
    std::vector<std::pair<Style::Section*, CTA*>> visited;
    navigator().callbackOnSelection([&](Style::Section* s, CTA* rule) { visited.emplace_back(s, rule); });
    auto* container = dynamic_cast<CTAContainer*>(d.workingRule(section(2)));
    ASSERT_NE(container, nullptr);
    // Four selected rows give five visits: the master, Main A's rule and the three children of
    // Main B's container. Intro A has no rule of its own and is skipped, and the container itself
    // is not passed to the callback.
    std::vector<std::pair<Style::Section*, CTA*>> const expected {
        { nullptr, d.m_pMaster.get() },      { section(1), d.workingRule(section(1)) },
        { section(2), container->child(0) }, { section(2), container->child(1) },
        { section(2), container->child(2) },
    };
    EXPECT_EQ(visited, expected);

    // The master starts with Soft Retrigger already, while Main A starts with Stop, so Main A is
    // where this edit shows. The ids 0 and 3 that follow must leave the value alone.
    editor().onSelectRTR(4); // Soft Retrigger
    editor().onSelectRTR(0); // dismissed
    editor().onSelectRTR(3); // no such item
    for (auto const& [s, rule] : expected)
        EXPECT_EQ(rule->m_rtr, CTA::RTR_SOFT_RETRIGGER);
    EXPECT_EQ(d.workingRule(section(0)), nullptr); // still inherits

    // With only inheriting rows selected an edit changes nothing.
    select({ 1 });
    // The editor is bound to the master while an inheriting row is shown. The master staying as it
    // was proves that edits go to the selected rules and not simply to the rule in the editor.
    editor().onSelectTJP(1);
    EXPECT_EQ(d.m_pMaster->m_tjp, CTA::TJP_RETRIGGER);

    // Ranges, chord and limit key fan out alike.
    select({ 0, 2 });
    d.resized();
    editor().m_ctaRange.m_onChange({ 40, 90 });
    Chord const c = testing_support::chord("G7");
    editor().onSelectChord(nullptr, &c);
    Note const e(28);
    editor().onSelectNote(&e);
    for (auto* rule : { d.m_pMaster.get(), d.workingRule(section(1)) })
    {
        EXPECT_EQ(rule->m_ctaRange, (CTA::KeyRange { 40, 90 }));
        ASSERT_NE(rule->m_spRoot, nullptr);
        EXPECT_EQ(rule->m_spRoot->toString(), "G7");
        EXPECT_EQ(rule->m_limitKey.m_number, 28);
    }
    // A null note means no limit. The accidental is put back to 0 as well, so nothing of the
    // earlier note remains.
    editor().onSelectNote(nullptr);
    EXPECT_EQ(d.m_pMaster->m_limitKey.m_number, CTA::NO_LIMIT_KEY);
    EXPECT_EQ(d.m_pMaster->m_limitKey.m_accidental, 0);
}

TEST_F(CTADialog, InheritOverrideAndCopyToSelection)
{
    auto& d = open();
    select({ 1, 3 }); // Intro A and Main B, both inheriting
    // Intro A is part of the selection, so the mode goes to both selected rows. Each gets its own
    // copy of the master, here a U-Shift with Soft Retrigger.
    navigator().setMode(section(0), CTAComponent::Navigator::MODE_OVERRIDES);
    ASSERT_NE(d.workingRule(section(0)), nullptr);
    ASSERT_NE(d.workingRule(section(2)), nullptr);
    EXPECT_EQ(d.workingRule(section(0))->type(), CTA::TYPE_USHIFT);
    EXPECT_EQ(title(), "Full Range CTA (Section - Main B): Overrides");
    // Later edits of the master do not reach them.
    select({ 0 });
    // Sets the master to Stop. Intro A keeps Soft Retrigger, which shows that its rule is a copy
    // and not shared with the master.
    editor().onSelectRTR(1);
    EXPECT_EQ(d.workingRule(section(0))->m_rtr, CTA::RTR_SOFT_RETRIGGER);

    // A row outside the selection changes alone.
    navigator().setMode(section(2), CTAComponent::Navigator::MODE_INHERITS);
    EXPECT_EQ(d.workingRule(section(2)), nullptr);
    EXPECT_NE(d.workingRule(section(0)), nullptr);

    // The shown row's own rule goes: the editor falls back to the master.
    select({ 1 });
    EXPECT_EQ(editor().m_pCTA, d.workingRule(section(0)));
    // Removes the very rule the editor is bound to. The editor has to be bound to another one in
    // the same step, or it would keep a pointer to a rule that is gone.
    navigator().setMode(section(0), CTAComponent::Navigator::MODE_INHERITS);
    EXPECT_EQ(editor().m_pCTA, d.m_pMaster.get());
    EXPECT_FALSE(editor().isVisible());

    // Copy from an inheriting row shows the master; the master row itself is replaced
    // by a copy and Main A gets a copy of the same rule.
    select({ 0, 2, 1 });
    EXPECT_EQ(navigator().m_pCurrent, section(0));
    // Saved as a value because the copy below replaces the master, after which a pointer to the
    // old rule could not be used.
    auto const masterType = d.m_pMaster->type();
    navigator().copyCTAToSelection();
    EXPECT_EQ(d.m_pMaster->type(), masterType);
    ASSERT_NE(d.workingRule(section(1)), nullptr);
    // The type is what tells that Main A was replaced: it was Free and is now a U-Shift. Its RTR
    // was Stop before, and the master was set to Stop above.
    EXPECT_EQ(d.workingRule(section(1))->type(), masterType);
    EXPECT_EQ(d.workingRule(section(1))->m_rtr, CTA::RTR_STOP);
    // The editor has to follow to the new master object, since the old one was replaced.
    EXPECT_EQ(editor().m_pCTA, d.m_pMaster.get());
    EXPECT_EQ(d.workingRule(section(0)), nullptr); // the current row is not a target
}

TEST_F(CTADialog, IndividualContainerAndSubRules)
{
    auto& d = open();
    select({ 0, 2 });
    // Turns both selected rules into containers with a middle range of 36 to 83. The old type
    // lives on in the children: the master's middle child is a U-Shift, Main A's low child is
    // Free.
    group().onSelectType(CTAComponent::Group::TYPE_CONTAINER);
    for (auto* rule : { d.m_pMaster.get(), d.workingRule(section(1)) })
    {
        auto* box = dynamic_cast<CTAContainer*>(rule);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_middleStart, 36);
        EXPECT_EQ(box->m_middleEnd, 83);
        EXPECT_NE(box->child(0), box->child(1));
    }
    auto* master = dynamic_cast<CTAContainer*>(d.m_pMaster.get());
    EXPECT_EQ(master->child(1)->type(), CTA::TYPE_USHIFT);
    // With several rows selected, the group shows the container of the current row, which is Main
    // A because select() named it last.
    EXPECT_EQ(group().m_pContainer, dynamic_cast<CTAContainer*>(d.workingRule(section(1))));
    EXPECT_EQ(title(), "Low Range CTA (Section - Main A): Overrides");
    EXPECT_TRUE(group().m_sub.isEnabled());

    // High range stays chosen across rows.
    group().onSelectSub(3);
    select({ 0 });
    EXPECT_EQ(editor().m_pCTA, master->child(2));
    EXPECT_EQ(title(), "High Range CTA (Track - Bass)");

    // A type choice in a container replaces only the shown sub-rule.
    select({ 0, 2 });
    group().onSelectSub(2);
    // Unlike plain rules, where a type choice goes to the whole selection, a container takes it in
    // the shown sub-rule of the current row. The master's child(1) is checked below to be still a
    // U-Shift.
    editor().onSelectCTA(16); // Fixed
    auto* mainA = dynamic_cast<CTAContainer*>(d.workingRule(section(1)));
    EXPECT_EQ(mainA->child(1)->type(), CTA::TYPE_FIXED);
    EXPECT_EQ(mainA->child(0)->type(), CTA::TYPE_FREE);
    EXPECT_EQ(master->child(1)->type(), CTA::TYPE_USHIFT);
    EXPECT_EQ(editor().m_pCTA, mainA->child(1));

    // The middle range goes to every selected container; an end below the start shows as (start, start).
    group().onMidRange({ 50, 70 });
    EXPECT_EQ(master->m_middleStart, 50);
    EXPECT_EQ(master->m_middleEnd, 70);
    EXPECT_EQ(mainA->m_middleEnd, 70);
    // Written straight into the rule to get a range that ends before it starts. With a start of 50
    // and an end of 40, the button shows "50 - 50".
    mainA->m_middleEnd = 40;
    group().updateUI();
    EXPECT_EQ(group().m_mid.m_range, juce::Range<int>(50, 50));
    EXPECT_EQ(group().m_mid.m_textButton.getButtonText(), "50 - 50");

    testing_support::snapshotOn(d, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "CTAComponentContainer.png");
    // Going back keeps child(1): Main A becomes Fixed, the type just chosen for its middle range,
    // and not Free like child(0). The pointers master and mainA name the old containers, so the
    // checks below ask the dialog again.
    group().onSelectType(CTAComponent::Group::TYPE_INDIVIDUAL);
    EXPECT_EQ(d.m_pMaster->type(), CTA::TYPE_USHIFT);
    EXPECT_EQ(d.workingRule(section(1))->type(), CTA::TYPE_FIXED);
    EXPECT_EQ(group().m_pContainer, nullptr);
    EXPECT_EQ(editor().m_pCTA, d.workingRule(section(1)));
    EXPECT_EQ(title(), "Full Range CTA (Section - Main A): Overrides");
    EXPECT_FALSE(group().m_sub.isEnabled());
}

TEST_F(CTADialog, OkWritesBackOnceCancelNothing)
{
    {
        auto& d = open();
        select({ 0 });
        editor().onSelectRTR(7);
        // A result of 0 is Cancel: neither hook runs, the opener is not told and the track keeps
        // its rule, although the working copy was edited.
        d.onResult(0);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(written, 0);
        EXPECT_EQ(track->getCTA(nullptr)->m_rtr, CTA::RTR_SOFT_RETRIGGER);
    }
    auto& d = open();
    // Kept for comparing addresses only. The write-back replaces the rule, so it must not be read
    // through this pointer afterwards.
    auto* oldSection = track->getCTA(section(1));
    select({ 0, 2 });
    editor().onSelectRTR(7);
    // Main B is outside the selection and gets its copy after the master was set to Hard
    // Retrigger, so that value is expected in the track below.
    navigator().setMode(section(2), CTAComponent::Navigator::MODE_OVERRIDES);
    auto* working = d.workingRule(section(1));
    d.onResult(1);
    // The snapshot has to come before the write, or it would record the new rules instead of the
    // old ones.
    EXPECT_EQ(calls, (std::vector<std::string> { "snapshot", "write" }));
    EXPECT_EQ(written, 1);
    EXPECT_EQ(track->getCTA(nullptr)->m_rtr, CTA::RTR_HARD_RETRIGGER);
    EXPECT_EQ(track->getCTA(section(1)), working); // moved, not copied
    EXPECT_NE(track->getCTA(section(1)), oldSection);
    EXPECT_EQ(track->getCTA(section(2))->m_rtr, CTA::RTR_HARD_RETRIGGER);
    // A section that inherits has no entry in the map at all, not an entry with a null rule.
    EXPECT_EQ(track->m_ctas.count(section(0)), 0u);
    EXPECT_TRUE(d.m_sections.empty());
}

TEST_F(CTADialog, TypeChoiceCarriesFieldsOver)
{
    auto root = std::make_shared<Chord>(testing_support::chord("Am"));
    struct Case
    {
        // The first three values are the old type, the old kind and the id chosen in the menu; the
        // rest is what the new rule should have. The kind comes from the id: a U-Shift for chords
        // with id 9 becomes an N-Shift for bass.
        int fromType, fromKind, id;
        int type, kind, tjp;
        bool expects;
        char const* text;
    };
    Case const cases[] = {
        { CTA::TYPE_USHIFT, CTA::KIND_MELODY, 16, CTA::TYPE_FIXED, 0, 1, true, "Fixed" },
        { CTA::TYPE_USHIFT, CTA::KIND_CHORD, 9, CTA::TYPE_NSHIFT, CTA::KIND_BASS, 1, true, "N-Shift [Bass]" },
        { CTA::TYPE_FIXED, 0, 1, CTA::TYPE_NULL, 0, 0, false, "Bypass" },
        { CTA::TYPE_NULL, 0, 2, CTA::TYPE_FREE, 0, 1, false, "Free" },
        { CTA::TYPE_FREE, 0, 14, CTA::TYPE_DSHIFT, CTA::KIND_RIFF, 1, true, "D-Shift [Riff]" },
        { CTA::TYPE_FREE, 0, 17, CTA::TYPE_GUITAR, 0, 1, true, "Guitar" },
    };
    for (auto const& c : cases)
    {
        // The fields get values that are easy to tell apart, so one that is dropped or mixed up
        // with another shows in the checks below.
        auto old = CTA::create(c.fromType);
        old->m_kind = c.fromKind;
        old->m_spRoot = root;
        old->m_limitKey = Note(30, Note::Flat);
        old->m_forcedRange = { 10, 20 };
        old->m_ctaRange = { 30, 40 };
        old->m_playableRange = { 50, 60 };
        old->m_rtr = CTA::RTR_ROOT_RETRIGGER;
        old->m_mutedRoots.set(4);
        old->m_mutedTypes.set(30);
        old->m_flags |= 0x10u;
        auto made = CTAComponent::Instance::createFromId(c.id, *old);
        ASSERT_NE(made, nullptr) << c.id;
        EXPECT_EQ(made->type(), c.type) << c.id;
        EXPECT_EQ(made->m_kind, c.kind) << c.id;
        // The TJP is carried over between ordinary types. When the old or the new type is Bypass,
        // the value from the table holds instead: 0 for Fixed to Bypass, 1 for Bypass to Free.
        EXPECT_EQ(made->m_tjp, c.fromType == CTA::TYPE_NULL || c.type == CTA::TYPE_NULL ? c.tjp : old->m_tjp) << c.id;
        EXPECT_EQ((made->m_flags & CTA::FLAG_EXPECTS_CHORD) != 0, c.expects) << c.id;
        EXPECT_EQ(made->m_flags & 0x10u, 0x10u) << c.id;
        // Compares the pointers, so the new rule has to share the chord object and not hold an
        // equal copy.
        EXPECT_EQ(made->m_spRoot, root) << c.id;
        EXPECT_EQ(made->m_limitKey.m_number, 30);
        EXPECT_EQ(made->m_limitKey.m_accidental, Note::Flat);
        EXPECT_EQ(made->m_forcedRange, (CTA::KeyRange { 10, 20 }));
        EXPECT_EQ(made->m_ctaRange, (CTA::KeyRange { 30, 40 }));
        EXPECT_EQ(made->m_playableRange, (CTA::KeyRange { 50, 60 }));
        EXPECT_EQ(made->m_rtr, CTA::RTR_ROOT_RETRIGGER);
        EXPECT_TRUE(made->m_mutedRoots.test(4));
        EXPECT_TRUE(made->m_mutedTypes.test(30));
        EXPECT_EQ(CTAComponent::Instance::typeText(*made), c.text) << c.id;
    }
    auto const old = CTA::create(CTA::TYPE_FREE);
    // Ids without a type give null, among them 3, which lies between valid ids, and 18, which lies
    // just past 17 for Guitar.
    for (int id : { 0, 3, 18, -1 })
        EXPECT_EQ(CTAComponent::Instance::createFromId(id, *old), nullptr) << id;
}

TEST_F(CTADialog, EditorDisplayMenusAndHotNotes)
{
    auto& d = open();
    select({ 0, 2 });
    // Limit key editable for U-Shift and D-Shift only.
    struct Kind
    {
        int id;
        bool editable;
        bool noEnabled;
    };
    for (auto const& k : { Kind { 4, true, false }, Kind { 12, true, false }, Kind { 8, false, false },
                           Kind { 16, false, false }, Kind { 1, false, true }, Kind { 2, false, true } })
    {
        editor().onSelectCTA(k.id);
        EXPECT_EQ(editor().m_limit.isEnabled(), k.editable) << k.id;
        if (!k.editable)
        {
            EXPECT_EQ(editor().m_limit.m_textButton.getButtonText(), "(Not editable)") << k.id;
        }
        auto menu = editor().getBindChordMenu();
        for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
            if (it.getItem().itemID == 2)
            {
                // Item 2 can be chosen for ids 1 and 2, Bypass and Free. These are the two types
                // that the table in TypeChoiceCarriesFieldsOver lists as not expecting a chord.
                EXPECT_EQ(it.getItem().isEnabled, k.noEnabled) << k.id;
            }
        // Both selected rows changed class.
        EXPECT_EQ(d.m_pMaster->type(), d.workingRule(section(1))->type()) << k.id;
    }

    // A loaded RTR without an item is named and ticks nothing.
    d.m_pMaster->m_rtr = CTA::RTR_NOTE_GENERATOR;
    select({ 0 });
    // The RTR was written into the rule behind the editor's back, so the display is refreshed by
    // hand.
    editor().updateUI();
    EXPECT_EQ(editor().m_rtr.m_textButton.getButtonText(), "Note Generator");
    auto rtr = editor().getRTRMenu();
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it(*rtr); it.next();)
    {
        ids.push_back(it.getItem().itemID);
        EXPECT_FALSE(it.getItem().isTicked);
    }
    // The ids are compared in menu order, which is not the order of their numbers.
    EXPECT_EQ(ids, (std::vector<int> { 1, 4, 7, 5 }));

    // Hot notes: the tables show the complement of the muted sets and edit it.
    d.m_pMaster->m_mutedRoots = 0b000000000101;
    d.m_pMaster->m_mutedTypes.reset();
    d.m_pMaster->m_mutedTypes.set(5);
    editor().updateUI();
    // Muted bits 0 and 2 of twelve leave the other ten played: 101 turns into 111111111010.
    EXPECT_EQ(editor().m_playedRoots, SelectNotesComponent::Notes(0b111111111010));
    EXPECT_FALSE(editor().m_playedTypes.test(5));
    EXPECT_TRUE(editor().m_playedTypes.test(6));
    select({ 0, 2 });
    auto& notes = editor().m_selector.m_notes;
    // A was ticked, so the toggle mutes it, and the edit goes to both selected rules. Its bit
    // number comes from bitOf, because a cell's place in the table is not the bit itself.
    notes.toggleAt(0, 1); // untick A
    auto const bitA = SelectNotesComponent::bitOf(0, 1);
    ASSERT_GE(bitA, 0);
    EXPECT_TRUE(d.m_pMaster->m_mutedRoots.test((size_t) bitA));
    EXPECT_TRUE(d.workingRule(section(1))->m_mutedRoots.test((size_t) bitA));
    // Ticks the whole table at once, with -1 in place of a single note. The muted sets of both
    // rules must end up empty.
    editor().onSelectedNotesChanged(editor().m_playedRoots = SelectNotesComponent::Notes().set(), -1, true);
    EXPECT_TRUE(d.m_pMaster->m_mutedRoots.none());
    EXPECT_TRUE(d.workingRule(section(1))->m_mutedRoots.none());
    // Reports symbol 6 as unticked, which sets its bit in the muted set of both rules.
    editor().onSelectedSymbolsChanged(editor().m_playedTypes, 6, false);
    EXPECT_TRUE(d.m_pMaster->m_mutedTypes.test(6));
    EXPECT_TRUE(d.workingRule(section(1))->m_mutedTypes.test(6));
}

TEST_F(CTADialog, OpenedInItsWindowOkWritesBackAndTellsTheOpener)
{
    // This test goes through the static open() and a real window, so the fixture's own dialog
    // stays null and the shortcuts above cannot be used. The parts are reached through the
    // window's content instead.
    testing_support::withDesktopWindows([this] {
        int told = 0;
        auto* window = CTAComponent::open(*track, builder.style(), [&] { ++told; });
        ASSERT_NE(window, nullptr);
        auto* shown = dynamic_cast<CTAComponent*>(window->getContentComponent());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(window->getName(), CTAComponent::TITLE);
        EXPECT_TRUE(window->isResizable());
        int snapshots = 0;
        // Replaces just the snapshot hook. The write-back is the dialog's own here, not the one
        // that the fixture's open() installs.
        shown->m_snapshot = [&] { ++snapshots; };
        shown->m_pNavigator->m_table.selectRow(0);
        shown->m_pEditor->onSelectRTR(1); // Stop
        shown->buttonClicked(&shown->m_ok);
        // The opener is told through the message loop, so the loop has to run before the result
        // can be seen. The checks after the wait read the counter and the track, not the window or
        // its content.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return told == 1; }, 2000));
        EXPECT_EQ(snapshots, 1);
        EXPECT_EQ(track->getCTA(nullptr)->m_rtr, CTA::RTR_STOP);
    });
}
