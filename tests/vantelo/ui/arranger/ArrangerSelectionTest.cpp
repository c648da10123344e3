/*
 * Drives the arranger page through the calls a control surface would use and checks which tab,
 * folder, page and highlight result. Each test builds a NavigationRig, which prepares files and
 * settings on disk, starts the browsers and brings the page to the front. The tests then call the
 * page's select, encoder and scroll methods and read the outcome from the browsers' sole views and
 * the two tab rows. State carries over from call to call within a test, so the order of the calls
 * and of the table rows matters. The last two tests go through the page's memories object, which
 * opens folders in a browser and has the page show it.
 */
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include "kormi/ui/TreeSoleView.h"
#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/StandInPage.h"
#include "support/ui/PageBrowser.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "vantelo/ui/arranger/ArrangerMemories.h"
#include "vantelo/ui/arranger/ArrangerMixer.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace arranger_selection_test
{
using vantelo::ui::ArrangerComponent;
using kormi::ui::TreeSoleView;
namespace Id = vantelo::Settings::Id;

/*  The page (stand-in mixers) in front over the real arranger offline, with the real
    styles and presets browsers in list view, two items per page: the styles folder holds
    "Sub" (with "Inner.sty") and eleven styles, twelve items on six pages (five page
    buttons to a group). A browser stand-in plays the instrument browser.
*/
struct NavigationRig
{
    // The order is files first, then the view mode, then initialise(), so the browsers start with
    // the folders filled and the mode chosen. The page comes last because it is put in front with
    // everything already in place.
    NavigationRig()
    {
        // A static hook shared by all sole views, so the destructor has to clear it. With two
        // items to a page, item n lies on page n / 2: item 3 is on page 1 and item 11 on page 5.
        TreeSoleView::m_maxPageItemsSource_S = [] { return 2; };
        auto const sub = m_folders.m_styles.getChildFile("Sub");
        sub.createDirectory();
        testing_support::writePadStyle(sub.getChildFile("Inner.sty"), { { "Main A", 100 } }, 1);
        // Creates S00.sty to S10.sty, so a style's place in the list follows from its name: with
        // "Sub" first at 0, S00.sty is item 1 and S10.sty is item 11.
        for (int i = 0; i < 11; ++i)
            testing_support::writePadStyle(m_folders.m_styles.getChildFile(juce::String::formatted("S%02d.sty", i)),
                                           { { "Main A", 100 } }, 1);
        // The path is read from the settings, which works here because m_manager was created
        // during member initialisation.
        auto const presets = juce::File(vantelo::Settings::getString(Id::presets_directory));
        presets.createDirectory();
        for (auto const* name : { "P1.json", "P2.json", "P3.json" })
            presets.getChildFile(name).replaceWithText("{}");
        m_manager->setValue(Id::files_view_mode_5, 2);
        m_styles.initialise();
        m_presets.initialise();
        m_instruments.initialise();
        // This browser gets its view flags directly, after initialise(), and does not rely on the
        // files view mode set above.
        m_instruments.m_viewFlags = vantelo::ui::FileTreeComponentBase::VIEW_PAGED;

        m_standIn.make();
        m_page->setSize(1280, 700);
        // Naming the page itself as the selected tab makes it the active one; encoderNavigation
        // and selectFile do nothing while it is inactive.
        m_page->onTabSelected(m_page.get());
        m_page->upper().right().instruments().attach(&m_instruments);
    }
    // The page goes first, while the browsers it works with still exist, then the arranger rig and
    // then the settings manager. The defaults are put back last so that the next test does not
    // inherit the view mode.
    ~NavigationRig()
    {
        m_standIn.m_page.reset();
        TreeSoleView::m_maxPageItemsSource_S = nullptr;
        m_standIn.m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    TreeSoleView& styles() { return *m_styles.m_pSoleView; }
    TreeSoleView& presets() { return *m_presets.m_pSoleView; }
    kormi::ui::TabsComponent& left() { return m_page->upper().left().tabs(); }
    kormi::ui::TabsComponent& right() { return m_page->upper().right().tabs(); }
    int leftTab() { return indexOf(left()); }
    int rightTab() { return indexOf(right()); }
    // Gives the position of the selected tab in its row, or -1 if the selected tab is not in the
    // list.
    static int indexOf(kormi::ui::TabsComponent& tabs)
    {
        auto const& list = tabs.getTabs();
        auto const it = std::find(list.begin(), list.end(), tabs.getSelected());
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    }
    // Returns -99 without a current page, a value no expectation uses, so a missing page cannot
    // pass for a real index.
    int page(TreeSoleView& view) { return view.m_pCurrentPage != nullptr ? view.m_pCurrentPage->m_index : -99; }
    // Searches the direct children of the current folder only, so the view must already show the
    // parent of the wanted item. Returns -1 if there is no current item or no child has that file
    // name.
    int indexOfChild(TreeSoleView& view, juce::String const& name)
    {
        auto* current = view.m_pCurrentItem;
        for (int i = 0; current != nullptr && i < current->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(current->getSubItem(i));
                item != nullptr && item->m_file.getFileName() == name)
                return i;
        return -1;
    }
    // An empty File stands for no current item or one that is not a file item; its name then
    // differs from the folder a test expects, and the check fails without a crash.
    juce::File folder(TreeSoleView& view)
    {
        auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(view.m_pCurrentItem);
        return item != nullptr ? item->m_file : juce::File();
    }

    // Declared first so that it is destroyed last: the temporary home outlasts the settings
    // manager, the folders and the browsers that use it.
    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::PresetFolders m_folders;
    vantelo::ui::StyleTreeComponent m_styles;
    vantelo::ui::PresetTreeComponent m_presets;
    testing_support::PageBrowser m_instruments;
    testing_support::StandInPage m_standIn;
    std::unique_ptr<testing_support::ArrangerRig>& m_rig = m_standIn.m_rig;
    std::unique_ptr<ArrangerComponent>& m_page = m_standIn.m_page;
};

// Views: the right pane's tabs, the left pane's, a second choice back to the top level.
TEST(ArrangerSelectionTest, SelectView)
{
    NavigationRig rig;
    // Counts items, not pages: "Sub" plus eleven styles, whatever the page size.
    ASSERT_EQ(rig.styles().m_pCurrentItem->getNumSubItems(), 12);
    // Fetched once and asked again after each change of view, so both checks look at the same
    // focus object.
    auto* focus = rig.m_page->soleViewFocus();
    ASSERT_EQ(rig.leftTab(), 0);

    rig.m_page->selectView(ArrangerComponent::INSTRUMENTS_VIEW);
    EXPECT_EQ(rig.rightTab(), 2);
    EXPECT_TRUE(focus->instrumentsFocused()) << "the focus goes to the instrument browser";
    rig.m_page->selectView(ArrangerComponent::MELODY_VIEW);
    EXPECT_EQ(rig.rightTab(), 0);
    EXPECT_FALSE(focus->instrumentsFocused());

    // Into "Sub", then view 0 again: back to the top level.
    rig.styles().simulateItemClick(0, nullptr);
    auto sub = rig.indexOfChild(rig.styles(), "Sub");
    ASSERT_GE(sub, -1);
    auto const root = rig.styles().m_pRootItem;
    // indexOfChild looks in the current folder only, so the view is set to the root before "Sub"
    // is looked up.
    rig.styles().setCurrentItem(root);
    sub = rig.indexOfChild(rig.styles(), "Sub");
    ASSERT_GE(sub, 0);
    rig.styles().simulateItemClick(0, &sub);
    ASSERT_EQ(rig.folder(rig.styles()).getFileName(), "Sub");
    // The styles tab is already in front on the left, and choosing the view that is already shown
    // is what leads back to the top level.
    rig.m_page->selectView(ArrangerComponent::STYLES_VIEW);
    EXPECT_EQ(rig.styles().m_pCurrentItem, root);

    struct Case
    {
        int view;
        int left;
        int right;
    };
    // The rows run in sequence on one page, and a view moves the tab of one pane while the other
    // keeps its own. BANKS_VIEW leaves the panes at 1 and 0, PHYSICAL_VIEW then changes only the
    // right one to 1, and LYRICS_TEXT_VIEW moves it on to 3. The numbers 12 and -1 match no view
    // and leave 1 and 3 standing.
    for (auto const& c : std::vector<Case> { { ArrangerComponent::PRESETS_VIEW, 2, 0 },
                                             { ArrangerComponent::PADS_VIEW, 7, 0 },
                                             { ArrangerComponent::BANKS_VIEW, 1, 0 },
                                             { ArrangerComponent::PHYSICAL_VIEW, 1, 1 },
                                             { ArrangerComponent::LYRICS_TEXT_VIEW, 1, 3 },
                                             { 12, 1, 3 },
                                             { -1, 1, 3 },
                                             { ArrangerComponent::STYLES_VIEW, 0, 3 } })
    {
        rig.m_page->selectView(c.view);
        EXPECT_EQ(rig.leftTab(), c.left) << c.view;
        EXPECT_EQ(rig.rightTab(), c.right) << c.view;
    }
    // The page behind another tab: nothing.
    rig.m_page->onTabSelected(nullptr);
    // The left tab is still 0 from the last row of the table, so a presets view that took effect
    // would show up as 2.
    rig.m_page->selectView(ArrangerComponent::PRESETS_VIEW);
    EXPECT_EQ(rig.leftTab(), 0);
}

// The encoder of the browser in front steps its highlight, stopping at both ends and
// turning the page groups; another browser's encoder brings that one to the front.
TEST(ArrangerSelectionTest, EncoderNavigation)
{
    NavigationRig rig;
    auto& styles = rig.styles();
    // -1 means that nothing is highlighted yet, which is why the first step of 1 lands on item 0.
    ASSERT_EQ(styles.m_focusIndex, -1);
    struct Step
    {
        int delta;
        int highlighted;
        int page;
    };
    // Each row starts from the highlight the previous one left. From item 0 a step of 3 gives item
    // 3 on page 3 / 2 = 1. A step of 100 is held at the last item, 11, on page 5, and the change
    // of group then sets the highlight to 10, the first item there. Later, a step of -1 from 10
    // aims at item 9 on page 4 and ends on 8 for the same reason.
    std::vector<Step> const steps {
        { 1, 0, 0 },
        { 3, 3, 1 },
        // Item 11's page has no button: the next group, whose first item the highlight takes.
        { 100, 10, 5 },
        { 1, 11, 5 },
        { 1, 11, 5 },
        { -1, 10, 5 },
        // Back into the first group: the highlight takes the first item of its last page.
        { -1, 8, 4 },
        { -100, 0, 0 },
        { -1, 0, 0 },
    };
    for (auto const& s : steps)
    {
        rig.m_page->encoderNavigation(ArrangerComponent::STYLES_VIEW, s.delta);
        EXPECT_EQ(styles.m_focusIndex, s.highlighted) << s.delta;
        EXPECT_EQ(rig.page(styles), s.page) << s.delta;
    }

    rig.m_page->encoderNavigation(ArrangerComponent::PRESETS_VIEW, 1);
    EXPECT_EQ(rig.leftTab(), 2);
    EXPECT_EQ(rig.presets().m_focusIndex, 0) << "fronted at its first item, the step not applied";
    // The presets are in front now, so the same call moves the highlight from 0 to 1.
    rig.m_page->encoderNavigation(ArrangerComponent::PRESETS_VIEW, 1);
    EXPECT_EQ(rig.presets().m_focusIndex, 1);
    // None of these targets may bring another browser forward or move the highlight, so the left
    // tab and the highlight keep the values of the step before.
    for (int target : { 7, 8, 9, 10, 12, -3 })
        rig.m_page->encoderNavigation(target, 1);
    EXPECT_EQ(rig.leftTab(), 2);
    EXPECT_EQ(rig.presets().m_focusIndex, 1);

    // -1 opens the highlighted folder; -2 goes back to the root.
    rig.m_page->selectView(ArrangerComponent::STYLES_VIEW);
    auto sub = rig.indexOfChild(styles, "Sub");
    ASSERT_GE(sub, 0);
    // The highlight is set by hand, since -1 as a target acts on whatever is highlighted and takes
    // no index.
    styles.m_focusIndex = sub;
    rig.m_page->encoderNavigation(-1, 0);
    EXPECT_EQ(rig.folder(styles).getFileName(), "Sub");
    EXPECT_EQ(styles.m_focusIndex, 0);
    rig.m_page->encoderNavigation(-2, 0);
    EXPECT_EQ(styles.m_pCurrentItem, styles.m_pRootItem);

    // From another thread: nothing until the message thread runs it.
    styles.m_focusIndex = 2;
    // The thread is joined before the check, so the call has already returned when the highlight
    // still reads 2. The step is waiting for the message thread, which runs it while pumpUntil
    // turns the loop.
    std::thread([&] { rig.m_page->encoderNavigation(ArrangerComponent::STYLES_VIEW, 1); }).join();
    EXPECT_EQ(styles.m_focusIndex, 2);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return styles.m_focusIndex == 3; }, 1000));

    rig.m_page->onTabSelected(nullptr);
    rig.m_page->onTabSelected(rig.m_page.get());
    rig.m_page->onTabSelected(nullptr);
    // Set after the tab switches, so the check does not depend on what those do to the highlight.
    styles.m_focusIndex = 2;
    rig.m_page->encoderNavigation(ArrangerComponent::STYLES_VIEW, 1);
    EXPECT_EQ(styles.m_focusIndex, 2) << "inactive page";
}

// Files and pages of the browser in front.
TEST(ArrangerSelectionTest, FilesAndPages)
{
    NavigationRig rig;
    auto& styles = rig.styles();
    testing_support::LogCapture log;
    rig.m_page->selectFile(-1);
    EXPECT_EQ(styles.m_pCurrentItem, styles.m_pRootItem) << "at the top: nothing";
    auto const sub = rig.indexOfChild(styles, "Sub");
    ASSERT_EQ(sub, 0) << "folders first";
    // The highlight is put on a different item from the one selected below, which shows that
    // selectFile goes by its argument: index 0 opens "Sub" although item 1 is highlighted.
    styles.m_focusIndex = 1;
    rig.m_page->selectFile(0);
    EXPECT_EQ(rig.folder(styles).getFileName(), "Sub");
    rig.m_page->selectFile(-1);
    EXPECT_EQ(styles.m_pCurrentItem, styles.m_pRootItem);
    EXPECT_EQ(styles.m_focusIndex, sub) << "the folder left is highlighted";

    log.clear();
    // The index counts from zero while the message counts from one, so asking for 20 in a list of
    // twelve is reported as 21.
    rig.m_page->selectFile(20);
    testing_support::expectNoLineOrOnly(log, "Cannot select file/directory 21", spdlog::level::err);

    struct Turn
    {
        int request;
        int page;
    };
    // The rows build on each other. -6 goes one page forward and stops at 5, the last; -5 goes one
    // back. From page 0, -1 stays there and -2 reaches page 5, which is alone in the second group.
    // The closing request of 1 therefore finds no page in that group and leaves 5 in front,
    // although 3 led to page 3 in the first group.
    for (auto const& t : std::vector<Turn> {
             { 3, 3 }, { -6, 4 }, { -6, 5 }, { -6, 5 }, { -5, 4 }, { 0, 0 }, { -1, 0 }, { -2, 5 }, { 1, 5 } })
    {
        rig.m_page->selectPage(t.request);
        EXPECT_EQ(rig.page(styles), t.page) << t.request;
    }
    // selectPage works behind another tab; selectFile does not.
    rig.m_page->onTabSelected(nullptr);
    // List view is set by hand after the page is left, so the view mode is not what keeps
    // selectFile(0) from opening "Sub", as it did above.
    rig.m_manager->setValue(Id::files_view_mode_5, 2);
    rig.m_styles.m_viewFlags = vantelo::ui::FileTreeComponentBase::VIEW_PAGED;
    rig.m_page->selectFile(0);
    EXPECT_EQ(styles.m_pCurrentItem, styles.m_pRootItem);
}

// Melody strips, lyrics, style memories.
TEST(ArrangerSelectionTest, MelodyLyricsAndStyleMemories)
{
    NavigationRig rig;
    // The cast to a reference throws if the page was built with another mixer, which ends the test
    // here and not at a later check.
    auto& melody = dynamic_cast<vantelo::ui::StandInMixer&>(rig.m_page->upper().melodyMixer());
    auto* tracks = &rig.m_rig->preset().m_pMelody->m_tracks;
    rig.m_page->selectMelodyTrack(2);
    EXPECT_EQ(melody.selected(), (*tracks)[2]);
    // 9 and -1 select no track and must leave the earlier choice in place, not clear it.
    rig.m_page->selectMelodyTrack(9);
    rig.m_page->selectMelodyTrack(-1);
    EXPECT_EQ(melody.selected(), (*tracks)[2]);

    // The viewer is never handed to the page; scrollLyrics has to find it by itself.
    vantelo::ui::LyricsViewer viewer;
    viewer.setSize(300, 100);
    auto& editor = viewer.getEditor();
    editor.setMultiLine(true);
    juce::String text;
    // Far more text than a height of 100 can show, so eight lines down are not cut short by the
    // end of the text.
    for (int i = 0; i < 200; ++i)
        text << "line " << i << "\n";
    editor.setText(text);
    editor.setSize(300, 100);
    juce::Viewport* viewport = nullptr;
    // The text editor scrolls through a viewport among its child components, and its scroll bar
    // tells the position.
    for (auto* child : editor.getChildren())
        if (auto* v = dynamic_cast<juce::Viewport*>(child))
            viewport = v;
    ASSERT_NE(viewport, nullptr);
    // Each scrollLyrics call moves by this many lines: two calls down give 2 * 4 = 8, and one call
    // up leaves 4, hence half of the first position.
    vantelo::Settings::AutoReinstate lines(Id::lyrics_scroll_lines, 4);
    rig.m_page->scrollLyrics(true);
    rig.m_page->scrollLyrics(true);
    auto const down = viewport->getVerticalScrollBar().getCurrentRangeStart();
    rig.m_page->scrollLyrics(false);
    auto const back = viewport->getVerticalScrollBar().getCurrentRangeStart();
    EXPECT_NEAR(down, 8 * viewport->getVerticalScrollBar().getSingleStepSize(), 1) << "eight lines down";
    EXPECT_NEAR(back, down / 2, 2) << "four lines up of eight down";

    // Style memories: an empty one nothing, a gone file one critical line, a preset loaded and lit.
    testing_support::FakeProgressFront front;
    auto& style = *rig.m_rig->preset().m_pStyle;
    auto* gone = new juce::DynamicObject();
    gone->setProperty("is_memory", true);
    gone->setProperty("type", "style");
    gone->setProperty("relative_path", "/Gone.sty");
    // The var shares ownership of the reference-counted object, so it needs no delete.
    style.m_presets[1] = juce::var(gone);
    juce::var held;
    // The tempo is 99 only while the memory is written and 120 afterwards, so finding 99 at the
    // end proves that the value came from the memory.
    rig.m_rig->preset().m_tempo = 99;
    rig.m_rig->preset().write(held, "Ballad",
                              vantelo::IArranger::Preset::FLAG_HEADER | vantelo::IArranger::Preset::FLAG_TEMPO);
    rig.m_rig->preset().m_tempo = 120;
    style.m_presets[2] = held;
    // Starts after the setup, so messages logged while the memories were prepared are not counted.
    testing_support::LogCapture log;
    rig.m_page->selectStylePreset(0);
    rig.m_page->selectStylePreset(7);
    EXPECT_TRUE(front.m_shown.empty());
    EXPECT_TRUE(log.texts(spdlog::level::warn).empty());
    rig.m_page->selectStylePreset(1);
    testing_support::expectNoLineOrOnly(log, "Failed to set style memory Gone: Cannot find the corresponding file",
                                        spdlog::level::critical);
    rig.m_page->selectStylePreset(2);
    ASSERT_EQ(front.m_shown.size(), 1u);
    EXPECT_EQ(front.m_shown[0].title, "Loading Style Preset...");
    auto& controller = rig.m_page->lower().controller();
    using P = ArrangerComponent::Controller::Position;
    // Buttons and selectStylePreset count memories from zero, while m_stylePresetNumber counts
    // from one: index 2 lights the third button and is stored as 3.
    EXPECT_TRUE(controller.button(P::STYLE_MEMORY_FIRST + 2).getToggleState());
    EXPECT_FALSE(controller.button(P::STYLE_MEMORY_FIRST + 1).getToggleState());
    // Asks the arranger for its preset again after the load, so the checks apply to the one now in
    // use.
    auto* running = rig.m_rig->arranger().preset();
    EXPECT_EQ(running->m_stylePresetNumber, 3u);
    ASSERT_NE(running->m_pFile, nullptr);
    EXPECT_EQ(running->m_pFile->getFileName(), "Ballad.json");
    EXPECT_EQ(running->m_tempo, 99) << "the memory's preset is the arranger's";
}
} // namespace arranger_selection_test
} // namespace

namespace
{
namespace arranger_folder_memory_test
{
using vantelo::ui::ArrangerComponent;
namespace Id = vantelo::Settings::Id;

// A folder memory is entered in its browser's list view and the page shows that browser
// as it is (not back to its top level); out of list view or outside the list it says so.
TEST(ArrangerSelectionTest, FolderMemories)
{
    arranger_selection_test::NavigationRig rig;
    auto* memories = Highlander<ArrangerComponent::Memories>::instance();
    ASSERT_NE(memories, nullptr);
    auto const sub = rig.m_folders.m_styles.getChildFile("Sub");
    testing_support::LogCapture log;

    // Another browser is brought forward first, so the left tab being 0 afterwards shows that the
    // memory itself fronted the styles.
    rig.m_page->selectView(ArrangerComponent::PRESETS_VIEW);
    memories->set(vantelo::Resource::Style, sub, false);
    EXPECT_EQ(rig.leftTab(), 0);
    EXPECT_EQ(rig.folder(rig.styles()), sub);
    // With the styles in front already: the folder stays shown.
    rig.styles().setCurrentItem(rig.styles().m_pRootItem);
    // An ordinary second choice of the styles view would go back to the root, as SelectView shows.
    // The page's m_reselectView governs this and has to be true again after the call, or later
    // second choices would no longer lead to the top level.
    memories->set(vantelo::Resource::Style, sub, false);
    EXPECT_EQ(rig.folder(rig.styles()), sub);
    EXPECT_TRUE(rig.m_page->m_reselectView) << "restored";
    EXPECT_TRUE(log.texts(spdlog::level::warn).empty());

    // The directory exists on disk but lies outside the styles folder, so the failure comes from
    // the browser's list and not from a missing directory.
    auto const elsewhere = rig.m_home.folder().getChildFile("Elsewhere");
    elsewhere.createDirectory();
    memories->set(vantelo::Resource::Style, elsewhere, false);
    testing_support::expectNoLineOrOnly(log, "Cannot find file " + elsewhere.getFullPathName().toStdString(),
                                        spdlog::level::err);
    EXPECT_EQ(rig.folder(rig.styles()), sub);

    log.clear();
    rig.m_styles.m_viewFlags = vantelo::ui::FileTreeComponentBase::VIEW_TREE;
    // Starting from the root makes a wrongly entered folder visible, since "Sub" was still current
    // from the steps before.
    rig.styles().setCurrentItem(rig.styles().m_pRootItem);
    memories->set(vantelo::Resource::Style, sub, false);
    testing_support::expectNoLineOrOnly(log, "Only list view supports bank memories as directories",
                                        spdlog::level::err);
    EXPECT_EQ(rig.styles().m_pCurrentItem, rig.styles().m_pRootItem);
}
// A program folder memory opens in the instrument browser's list view, which the page shows.
TEST(ArrangerSelectionTest, ProgramFolderMemory)
{
    arranger_selection_test::NavigationRig rig;
    auto const programs = juce::File(vantelo::Settings::getString(Id::programs_directory));
    auto const strings = programs.getChildFile("Strings");
    ASSERT_TRUE(strings.createDirectory());
    strings.getChildFile("Violins.json").replaceWithText(R"({"program": {"version": 2}})");
    vantelo::ui::InstrumentTreeComponent browser;
    browser.initialise();
    browser.m_viewFlags = vantelo::ui::FileTreeComponentBase::VIEW_PAGED;
    browser.setError();
    rig.m_page->upper().right().instruments().attach(&browser);
    auto* memories = Highlander<ArrangerComponent::Memories>::instance();
    ASSERT_NE(memories, nullptr);
    memories->set(vantelo::Resource::Program, strings, false);
    // The cast gives null both without a current item and for one that is not a file item, so the
    // next check covers both.
    auto* current = dynamic_cast<kormi::ui::FileTreeItem*>(browser.m_pSoleView->m_pCurrentItem);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->m_file, strings);
    EXPECT_EQ(rig.rightTab(), ArrangerComponent::Upper::INSTRUMENTS_TAB) << "view 1";
    // The local browser is destroyed before the rig and its page, so the page is given back the
    // rig's own browser, which outlives it.
    rig.m_page->upper().right().instruments().attach(&rig.m_instruments);
}
} // namespace arranger_folder_memory_test
} // namespace
