/*
 * Drives the four-page bundle wizard through its own entry points, with a temporary home and
 * settings in place of the user's. Library builds that home before a Wizard exists, and the tests
 * then call wizardCanNext in page order, because each page's Next fills the state which the
 * following page reads. That state lives in the wizard's m_creator: the select page changes its
 * sets of chosen files, the input page its name, id and output folder, and the review page and
 * Finish work from the result. Message boxes are read and closed by takeMessage, and tree contents
 * are compared as indented text made by rows. Two of the tests replace the progress display with a
 * fake so that preparation can be observed or cancelled.
 */
#include "vantelo/ui/bundles/BundleCreatorWizard.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "support/ui/RecordingServices.h"
#include "support/FakeProgressFront.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

using namespace vantelo;
using Wizard = vantelo::ui::BundleCreatorWizard;
using Page = Wizard::SelectResourcesPage;

namespace
{
namespace bundle_wizard_test
{
/** The open message box's title and text, then the box closed; "" when none is open. */
juce::String takeMessage()
{
    auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
    if (box == nullptr)
        return {};
    // Title and text are joined as "title: text", so one comparison checks both. The string is
    // built before closeAll, since the box must not be read once it has been closed.
    auto const text = box->m_child->m_title.getText() + ": " + box->m_child->m_text.getText();
    kormi::ui::MsgBox::closeAll();
    return text;
}

/** Rows of a tree as "  " per depth + the row's unique name's last step (or text). */
juce::StringArray rows(juce::TreeViewItem& item, int depth = 0)
{
    // The item passed in is not listed itself: depth 0 is its children, so a call with the root
    // starts at the kind headings. A row of a type not matched below would appear as indentation
    // with an empty label.
    juce::StringArray result;
    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* child = item.getSubItem(i);
        juce::String label;
        if (auto* file = dynamic_cast<kormi::ui::FileTreeItem*>(child))
            label = file->m_name.isNotEmpty() ? file->m_name : file->m_file.getFileName();
        else if (auto* plugin = dynamic_cast<Page::PluginItem*>(child))
            label = plugin->m_text;
        else if (auto* sampler = dynamic_cast<Page::SamplerItem*>(child))
            label = sampler->m_text;
        result.add(juce::String::repeatedString("  ", depth) + label);
        // Only open rows are descended into, which lets the same text show both what a tree holds
        // and which folders are closed. A file two levels below a heading is prefixed by four
        // spaces.
        if (child->isOpen())
            result.addArray(rows(*child, depth + 1));
    }
    return result;
}

/** Puts a page on the desktop (trees lay their rows out only while showing) and lets it settle. */
void show(juce::Component& page)
{
    page.setBounds(0, 0, 626, 330);
    page.addToDesktop(0);
    page.setVisible(true);
    testing_support::pumpMessages(50);
}

/*  A temporary home with every kind's folder and a few resources: styles (one in a
    sub-folder, one text file that is no style), an audio loop.
*/
struct Library
{
    // The home and the manager are already constructed when this body runs, so the folders can be
    // created and the settings written here. A Wizard has to be declared after the Library to find
    // these values.
    Library()
    {
        // The order of this table is also the order in which the tests expect the headings of the
        // local tree. The folder on disk may differ from the heading: audio loops live in "loops"
        // but are listed as "audio_loops".
        for (auto const& [id, name] :
             std::vector<std::pair<unsigned, char const*>> { { Settings::Id::styles_directory, "styles" },
                                                             { Settings::Id::pads_directory, "pads" },
                                                             { Settings::Id::audio_loops_directory, "loops" },
                                                             { Settings::Id::presets_directory, "presets" },
                                                             { Settings::Id::banks_directory, "banks" },
                                                             { Settings::Id::programs_directory, "programs" },
                                                             { Settings::Id::songs_directory, "songs" },
                                                             { Settings::Id::audio_directory, "audio" },
                                                             { Settings::Id::lyrics_directory, "lyrics" },
                                                             { Settings::Id::patterns_directory, "patterns" } })
        {
            auto const folder = home.folder().getChildFile(name);
            folder.createDirectory();
            manager->setValue(id, folder.getFullPathName());
        }
        styles = home.folder().getChildFile("styles");
        for (auto const* f : { "Rock.mid", "Latin/Samba.mid", "Latin/Deep/Bossa.sty", "Latin/notes.txt" })
        {
            // The parent is created first because writing a file does not create missing folders;
            // "Latin/Deep/Bossa.sty" needs both levels.
            styles.getChildFile(f).getParentDirectory().createDirectory();
            styles.getChildFile(f).replaceWithText("x");
        }
        home.folder().getChildFile("loops/Groove.wav").replaceWithText("loop");
        home.folder().getChildFile("out").createDirectory();
        // This is the folder that the input page must show after the first Next, and where Finish
        // writes the bundle.
        manager->setValue(Settings::Id::bundles_library, home.folder().getChildFile("out").getFullPathName());
    }
    // The body runs before the members are destroyed, so the settings are reset while the manager
    // and the temporary home still exist. Without the reset, the next test in the process would
    // start from paths in a deleted folder.
    ~Library() { Settings::resetToDefaults(); }

    // Members are built in this order and destroyed in reverse, so the home outlives the manager
    // whose settings point into it.
    testing_support::TempHome home;
    std::unique_ptr<Settings::Manager> manager = Settings::Manager::create();
    juce::File styles;
};

// Walks the pages in order with one wizard, so later checks depend on earlier ones: the id read
// from the creator at the start is what the intro page must put back into the input field.
TEST(BundleWizard, PagesHelpAndTheInputChecks)
{
    testing_support::withDesktopWindows([] {
        Library lib;
        testing_support::FakeProgressFront front;
        Wizard w;
        EXPECT_STREQ(w.wizardGetName(), "Bundle Wizard");
        EXPECT_EQ(w.wizardGetWidth(), 640);
        EXPECT_EQ(w.wizardGetHeight(), 480);
        EXPECT_EQ(w.wizardHelpHeight(0), 140);
        EXPECT_EQ(w.wizardHelpHeight(2), 64);
        // Pages are numbered 0 to 3; 4 is the first index past the end and yields null instead of
        // a component.
        EXPECT_EQ(w.wizardGetComponent(4), nullptr);
        juce::StringArray titles;
        for (int page = 0; page < 4; ++page)
        {
            juce::String title, text;
            w.wizardGetHelp(page, title, text);
            titles.add(title);
            EXPECT_TRUE(text.isNotEmpty());
        }
        EXPECT_EQ(titles, juce::StringArray(
                              { "Welcome to Bundle Wizard", "Bundle Resources", "Bundle Information", "Review" }));
        auto const id = w.m_creator.m_id;
        EXPECT_EQ(id.length(), 32);
        EXPECT_TRUE(id.containsOnly("0123456789abcdef"));

        // Intro: the id and the output folder are reset, the name kept.
        auto& input = *w.m_input;
        // Both fields are filled before Next so that the reset of one and the survival of the
        // other can be told apart.
        input.m_name.setText("Keep me");
        input.m_id.setText("typed");
        ASSERT_TRUE(w.wizardCanNext(0));
        EXPECT_EQ(input.m_id.getText(), id);
        EXPECT_EQ(input.m_name.getText(), "Keep me");
        EXPECT_EQ(input.m_output.getText(), lib.home.folder().getChildFile("out").getFullPathName());
        EXPECT_TRUE(input.m_output.isReadOnly());

        // Nothing selected: the preparation's own text, and the page stays.
        EXPECT_FALSE(w.wizardCanNext(1));
        EXPECT_EQ(takeMessage(), "Bundle Preparation Failed: No Resources selected");
        // The progress display was opened once even though there was nothing to prepare, so the
        // empty selection is reported by the preparation and not by a check before it.
        ASSERT_EQ(front.m_shown.size(), 1u);
        EXPECT_EQ(front.m_shown[0].title, "Preparing Resources...");

        struct Case
        {
            char const* name;
            char const* id;
            char const* output;
            char const* message; // "" when Next passes
            char const* idAfter; // "" : the id the creator had
        };
        // The first row leaves everything empty and gets the name message, so the name is checked
        // before the output folder. The third shows that two spaces count as a name, that an empty
        // id field leaves the creator's id alone, and that a folder this test never creates is
        // accepted. The fourth replaces the id with the typed one.
        Case const cases[] = {
            { "", "", "", "Error: Display Name field is empty", "" },
            { "Pop", "", "", "Error: Output directory field is empty", "" },
            { "  ", "", "/nowhere/x", "", "" },
            { "Pop", "abc", "/nowhere/y", "", "abc" },
        };
        for (auto const& k : cases)
        {
            SCOPED_TRACE(juce::String(k.name) + "|" + k.output);
            // Read anew for each case because a passing case changes both values: the fourth case
            // starts with "/nowhere/x" stored by the third.
            auto const before = Settings::getString(Settings::Id::bundles_library);
            auto const idBefore = w.m_creator.m_id;
            input.m_name.setText(k.name);
            input.m_id.setText(k.id);
            input.m_output.setText(k.output);
            auto const passed = w.wizardCanNext(2);
            EXPECT_EQ(passed, *k.message == 0);
            // Also needed for its side effect: it closes the box of a refused case, which would
            // otherwise still be modal when the next case runs. For a passing case it proves that
            // no box was opened.
            EXPECT_EQ(takeMessage(), juce::String(k.message));
            if (!passed)
            {
                EXPECT_EQ(Settings::getString(Settings::Id::bundles_library), before) << "nothing stored";
                continue;
            }
            EXPECT_EQ(w.m_creator.m_name, k.name);
            EXPECT_EQ(w.m_creator.m_id, *k.idAfter != 0 ? juce::String(k.idAfter) : idBefore);
            EXPECT_EQ(w.m_creator.m_outputFolder.getFullPathName(), k.output);
            EXPECT_EQ(Settings::getString(Settings::Id::bundles_library), k.output);
        }
    });
}

// Calls the page's methods directly instead of sending mouse events, and follows one set of styles
// through the counts 0, 2, 3, 1 and 0. Each step starts from the selection left by the one before.
TEST(BundleWizard, TreesMoveFilesInAndOutOfTheSelection)
{
    testing_support::withDesktopWindows([] {
        Library lib;
        Wizard w;
        auto& page = *w.m_select;
        page.setBounds(0, 0, 626, 330);
        auto& local = page.m_local->m_tree;
        auto* localRoot = local.getRootItem();
        ASSERT_NE(localRoot, nullptr);
        // The kinds are closed at first, so only the ten headings appear and none of the files
        // below them.
        EXPECT_EQ(rows(*localRoot), juce::StringArray({ "styles", "pads", "audio_loops", "presets", "banks", "programs",
                                                        "songs", "audio", "lyrics", "patterns" }));

        // A folder dragged over: every style file below it, at any depth, and nothing else.
        auto* stylesItem = localRoot->getSubItem(0);
        stylesItem->setOpen(true);
        kormi::ui::FileTreeItem* latin = nullptr;
        for (int i = 0; i < stylesItem->getNumSubItems(); ++i)
            if (auto* f = dynamic_cast<kormi::ui::FileTreeItem*>(stylesItem->getSubItem(i));
                f && f->m_file.getFileName() == "Latin")
                latin = f;
        ASSERT_NE(latin, nullptr);
        // The second argument deselects the other rows, leaving "Latin" as the only selected one.
        // The later call with (true, false) adds a row to that selection instead.
        latin->setSelected(true, true);
        // One row dragged shows its own name; several the "several" form.
        bool fallBack = true;
        auto const single = page.m_local->getDragAndDropImage(*latin, fallBack);
        stylesItem->getSubItem(1)->setSelected(true, false);
        auto const several = page.m_local->getDragAndDropImage(*latin, fallBack);
        ASSERT_TRUE(single.isValid() && several.isValid());
        EXPECT_FALSE(fallBack);
        // The two images are told apart by their number of non-transparent pixels, which avoids
        // depending on exact text rendering.
        EXPECT_NE(
            testing_support::countWhere(single, single.getBounds(), [](juce::Colour p) { return p.getAlpha() > 0; }),
            testing_support::countWhere(several, several.getBounds(), [](juce::Colour p) { return p.getAlpha() > 0; }));
        // The extra row has to leave the selection before the move; otherwise its file would be
        // added too and the count below would not be 2.
        stylesItem->getSubItem(1)->setSelected(false, false);
        // Called on the bundle side with true, this adds what is selected in the local tree, the
        // same direction as a drop there.
        page.m_bundle->addOrRemoveFromSelection(true);
        // A reference into the creator, not a copy, so the size checks further down see each
        // change without fetching the set again.
        auto const& styles = w.m_creator.m_selected[Resource::Style];
        EXPECT_EQ(styles.size(), 2u);
        EXPECT_EQ(styles.count(lib.styles.getChildFile("Latin/Samba.mid")), 1u);
        EXPECT_EQ(styles.count(lib.styles.getChildFile("Latin/Deep/Bossa.sty")), 1u);
        page.fileDoubleClicked(lib.styles.getChildFile("Rock.mid"));
        page.fileDoubleClicked(lib.home.folder().getChildFile("nowhere.xyz")); // no kind: ignored
        page.fileDoubleClicked(lib.home.folder().getChildFile("loops/Groove.wav"));
        // Rock.mid raises the count from 2 to 3. The audio loop is filed under its own kind, so it
        // does not count here but shows up in the bundle tree below.
        EXPECT_EQ(styles.size(), 3u);

        auto* bundleRoot = page.m_bundle->m_tree.getRootItem();
        // Kinds without a selected file get no heading, so "audio_loops" follows "styles"
        // directly. Sub-folders are kept as rows, placed before the files beside them.
        EXPECT_EQ(rows(*bundleRoot),
                  juce::StringArray({ "styles", "  Latin", "    Deep", "      Bossa.sty", "    Samba.mid", "  Rock.mid",
                                      "audio_loops", "  Groove.wav" }));
        show(page);
        auto snapshot = page.createComponentSnapshot(page.getLocalBounds());
        testing_support::saveSnapshot(snapshot, "BundleWizard/SelectResources-selected.png");

        // Closed folders stay closed across a refresh.
        bundleRoot->getSubItem(0)->getSubItem(0)->setOpen(false);
        page.refreshTargetTree();
        // The root is fetched again after every change, because a refreshed tree need not keep its
        // old items and a pointer from before could dangle.
        bundleRoot = page.m_bundle->m_tree.getRootItem();
        EXPECT_EQ(rows(*bundleRoot),
                  juce::StringArray({ "styles", "  Latin", "  Rock.mid", "audio_loops", "  Groove.wav" }));

        // Delete on the bundle's "Latin": the files found on disk below it go; keys elsewhere do nothing.
        bundleRoot->getSubItem(0)->getSubItem(0)->setSelected(true, true);
        // The delete key is handled by the bundle side only, and the local side returns false so
        // that the key can go on to other handlers. No local file may be affected by it.
        EXPECT_FALSE(page.m_local->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
        EXPECT_FALSE(page.m_bundle->keyPressed(juce::KeyPress('a')));
        EXPECT_EQ(styles.size(), 3u);
        // The row is closed, yet both files below it go, one of them a level deeper: 3 styles
        // become 1.
        EXPECT_TRUE(page.m_bundle->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
        EXPECT_EQ(styles.size(), 1u);
        EXPECT_EQ(styles.count(lib.styles.getChildFile("Rock.mid")), 1u);

        // Bundle rows dropped back onto their own tree stay; dropped onto the local tree they go.
        bundleRoot = page.m_bundle->m_tree.getRootItem();
        bundleRoot->getSubItem(0)->getSubItem(0)->setSelected(true, true); // Rock.mid
        // The drop handlers get no row list here: the source component, the bundle's tree, is what
        // tells them where the drag began. The same details therefore have opposite results on the
        // two targets.
        juce::DragAndDropTarget::SourceDetails const fromBundle({}, &page.m_bundle->m_tree, {});
        page.m_bundle->itemDropped(fromBundle);
        EXPECT_EQ(styles.size(), 1u);
        page.m_local->itemDropped(fromBundle);
        EXPECT_TRUE(styles.empty());
        // With the last style gone its heading disappears as well, while the audio loop stays
        // untouched.
        EXPECT_EQ(rows(*page.m_bundle->m_tree.getRootItem()), juce::StringArray({ "audio_loops", "  Groove.wav" }));
    });
}

// The performer's own gestures, through the window's peer: a double click on a local file
// row selects it; a drag of a local folder row onto the bundle tree selects its files.
TEST(BundleWizard, MouseGesturesMoveFilesIntoTheSelection)
{
    // A display of its own: the drop finds its target by what lies on the screen at the
    // point, where a window of another test of a parallel run on a shared server may be.
    testing_support::withPrivateDisplay([] {
        Library lib;
        Wizard w;
        auto& page = *w.m_select;
        // The page belongs to the wizard and is only lent to this window as a child. Being
        // declared after the wizard, the window is destroyed first.
        juce::Component window;
        window.setSize(626, 330);
        window.addAndMakeVisible(page);
        page.setBounds(window.getLocalBounds());
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        testing_support::pumpMessages(50);
        auto& peer = *window.getPeer();
        // Events carry this counter as their time, 30 ms further at each call, so click spacing
        // does not depend on how fast the machine runs. Two clicks in a row are three events each,
        // which puts their presses 90 ms apart, close enough to count as a double click.
        juce::int64 time = juce::Time::currentTimeMillis();
        auto mouse = [&](juce::Point<float> at, juce::ModifierKeys mods) {
            peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                  juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  time += 30);
        };
        juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
        auto click = [&](juce::Point<float> at) {
            // The move without a button comes first so that the pointer is already over the row
            // when the press arrives.
            mouse(at, {});
            mouse(at, left);
            mouse(at, {});
        };
        auto& local = page.m_local->m_tree;
        auto rowPoint = [&](juce::String const& name) {
            for (int r = 0; r < local.getNumRowsInTree(); ++r)
                if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(local.getItemOnRow(r));
                    item != nullptr && (item->m_file.getFileName() == name || item->m_name == name))
                {
                    // The position is relative to the tree view, and getLocalPoint converts it to
                    // the window, which is what the peer's events use. The 30 pixels move the
                    // point in from the row's left edge.
                    auto const area = item->getItemPosition(true);
                    return window.getLocalPoint(&local, juce::Point<int>(area.getX() + 30, area.getCentreY()))
                        .toFloat();
                }
            // ASSERT macros return without a value and cannot be used in a lambda that returns a
            // point. The failure is recorded and the dummy point (0, 0) lets the test run on.
            ADD_FAILURE() << "no row " << name;
            return juce::Point<float>();
        };

        local.getRootItem()->getSubItem(0)->setOpen(true); // styles
        // Opening "styles" shifts the rows below it, so messages are pumped before any row
        // position is read.
        testing_support::pumpMessages(50);
        auto const rock = rowPoint("Rock.mid");
        click(rock);
        click(rock);
        testing_support::pumpMessages(20);
        auto const& styles = w.m_creator.m_selected[Resource::Style];
        EXPECT_EQ(styles.size(), 1u);
        EXPECT_EQ(styles.count(lib.styles.getChildFile("Rock.mid")), 1u);

        // Drag "Latin" across to the bundle tree and let go there.
        auto const latin = rowPoint("Latin");
        // A plain click selects the folder row first; the drag then starts with a new press on the
        // same point.
        click(latin);
        auto const target =
            window.getLocalPoint(page.m_bundle.get(), page.m_bundle->getLocalBounds().getCentre()).toFloat();
        mouse(latin, {});
        mouse(latin, left);
        // The pointer travels in ten equal steps, the first at a tenth of the way and the last
        // exactly on the target, as a drag is recognised from movement with the button held and
        // not from a single jump.
        for (int i = 1; i <= 10; ++i)
            mouse(latin + (target - latin) * ((float) i / 10.0f), left);
        // Pumped while the button is still down, so that the drag can get going before the release
        // that ends it.
        testing_support::pumpMessages(20);
        mouse(target, {});
        // The drop may finish some messages after the release, hence a wait of up to 1.5 seconds
        // instead of an immediate check. The expected 3 is Rock.mid from the double click plus the
        // two styles below "Latin".
        ASSERT_TRUE(testing_support::pumpUntil([&] { return styles.size() == 3u; }, 1500)) << styles.size();
        EXPECT_EQ(styles.count(lib.styles.getChildFile("Latin/Deep/Bossa.sty")), 1u);
        window.removeChildComponent(&page);
        window.removeFromDesktop();
    });
}

// Covers the last page and the outcomes of Finish: refused overwrite, success, failed task and
// cancel. They run on one wizard and one output file, so the order of the steps matters.
TEST(BundleWizard, ReviewTreeAndFinish)
{
    testing_support::withDesktopWindows([] {
        Library lib;
        testing_support::FakeProgressFront front;
        Wizard w;
        auto& c = w.m_creator;
        // Put straight into the creator, without the select page. It has to happen before Next on
        // page 1, which prepares the selection and refuses an empty one.
        c.m_selected[Resource::AudioLoop].insert(lib.home.folder().getChildFile("loops/Groove.wav"));
        ASSERT_TRUE(w.wizardCanNext(0));
        ASSERT_TRUE(w.wizardCanNext(1));
        w.m_input->m_name.setText("Pop");
        w.m_input->m_id.setText("P1");
        ASSERT_TRUE(w.wizardCanNext(2));

        // What the preparation left, plus what a sampler and plug-ins would add.
        auto* tree = w.m_review->tree();
        ASSERT_NE(tree, nullptr);
        // The dependencies heading is present even when there is nothing to list below it.
        EXPECT_EQ(rows(*tree->getRootItem()),
                  juce::StringArray({ "audio_loops", "  Groove.wav", "Plug-in Dependencies" }));
        juce::PluginDescription sampler;
        sampler.pluginFormatName = "RUVI";
        sampler.name = "Sampler";
        sampler.uniqueId = 107;
        juce::PluginDescription old;
        old.pluginFormatName = "VST3";
        old.name = "Old";
        // Only the older id is set here, and uniqueId keeps its default of 0. The row then starts
        // with -5, whereas the sampler, which has a uniqueId, starts with 107. The number paired
        // with each description is the count shown in brackets.
        old.deprecatedUid = -5;
        c.m_instruments["RUVI"].push_back({ sampler, 2 });
        c.m_effects["VST3"].push_back({ old, 1 });
        c.m_samplerMaps = { "Piano.osamp" };
        // The review tree does not follow the creator by itself; it is built again from the
        // current lists, and the pointer to it must be fetched again too.
        w.m_review->createTree();
        tree = w.m_review->tree();
        EXPECT_EQ(rows(*tree->getRootItem()),
                  juce::StringArray({ "audio_loops", "  Groove.wav", "native sampler", "  maps", "    Piano.osamp",
                                      "Plug-in Dependencies", "  Instruments", "    RUVI", "      107: Sampler (2)",
                                      "  Insert Fx", "    VST3", "      -5: Old (1)" }));
        show(*w.m_review);
        testing_support::saveSnapshot(w.m_review->createComponentSnapshot(w.m_review->getLocalBounds()),
                                      "BundleWizard/Review-dependencies.png");
        // The made-up dependencies were only for the display and are removed so that Finish works
        // on what the preparation really left.
        c.m_instruments.clear();
        c.m_effects.clear();
        c.m_samplerMaps.clear();

        // Finish over an existing file of the name: No keeps the window and the file.
        auto const file = c.m_outputFolder.getChildFile("Pop.P1.vbnl");
        file.replaceWithText("older");
        testing_support::RecordingServices services; // the question of the window holding the pages
        services.hold(*w.m_review);
        // Answer 2 stands for No and 1 for Yes, whose button is the first caption.
        services.m_answer = 2;
        EXPECT_FALSE(w.wizardFinish());
        ASSERT_EQ(services.asked.size(), 1u);
        EXPECT_EQ(services.asked[0].title, "Bundle Exists");
        EXPECT_EQ(services.asked[0].text, "Pop.P1.vbnl already exists.\n\nReplace it?");
        EXPECT_EQ(services.asked[0].box.caption1, juce::String("Yes"));
        EXPECT_EQ(file.loadFileAsString(), "older");
        // Declining is the user's own choice, so no error box follows it.
        EXPECT_EQ(takeMessage(), "");
        // Yes: written, "Success" with the folder.
        services.m_answer = 1;
        EXPECT_TRUE(w.wizardFinish());
        EXPECT_EQ(takeMessage(),
                  "Success: Bundle has successfully been created at " + c.m_outputFolder.getFullPathName());
        EXPECT_NE(file.loadFileAsString(), "older");
        EXPECT_EQ(juce::ZipFile(file).getNumEntries(), 2);

        // A task error: shown, the window kept, and the next Finish prepares again.
        c.m_selected[Resource::AudioLoop].insert(lib.home.folder().getChildFile("loops/Gone.wav"));
        c.m_failed = true;
        EXPECT_FALSE(w.wizardFinish());
        EXPECT_TRUE(takeMessage().startsWith("Failed to Create Bundle: Failed to prepare audio loop /Gone.wav"));
        EXPECT_TRUE(c.m_failed);
        // The creator must not keep a pointer to the progress display once the task has ended,
        // even when it ended in an error.
        EXPECT_EQ(c.m_progress, nullptr);

        // A Cancel: told as a cancel, not as a failure, the window kept, the file as it was.
        c.m_selected[Resource::AudioLoop].erase(lib.home.folder().getChildFile("loops/Gone.wav"));
        auto const before = file.loadFileAsString();
        front.m_cancelAfter = 0;
        EXPECT_FALSE(w.wizardFinish());
        EXPECT_EQ(takeMessage(), juce::String("Bundle Not Created: ") + vantelo::Bundle::Creator::CANCELLED_TEXT);
        EXPECT_EQ(file.loadFileAsString(), before);
        front.m_cancelAfter = -1;
    });
}

// Mostly writes pictures to look at; apart from the first Next, the only check is the one on the
// folder icon at the end.
TEST(BundleWizard, PagesAtAGlance)
{
    testing_support::withDesktopWindows([] {
        Library lib;
        Wizard w;
        // This fills the id and the output folder, so the picture of the input page shows real
        // values. Nothing is selected or prepared, so the review page is drawn without resources.
        ASSERT_TRUE(w.wizardCanNext(0));
        w.m_input->m_name.setText("Pop");
        // Indexed by page number, so the order must match that of wizardGetComponent.
        char const* names[] = { "Intro", "SelectResources", "Input", "Review" };
        for (int page = 0; page < 4; ++page)
        {
            auto* component = w.wizardGetComponent(page);
            show(*component);
            // Pages draw over the wizard window's background.
            testing_support::snapshotOn(
                *component,
                juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                juce::String("BundleWizard/") + names[page] + ".png");
        }
        // The local tree's folder rows draw the icon set's folder left of their names.
        auto& local = w.m_select->m_local->m_tree;
        show(*w.m_select);
        auto const image = local.createComponentSnapshot(local.getLocalBounds());
        auto const rowHeight = local.getRootItem()->getSubItem(0)->getItemHeight();
        // Looks only at the left 48 pixels of the first row and counts those that stand out from
        // the tab background. A threshold instead of an exact number lets the icon's drawing vary
        // while a row without one is still noticed.
        auto const ink =
            testing_support::countWhere(image, juce::Rectangle<int>(0, 0, 48, rowHeight), [](juce::Colour p) {
                return testing_support::isInk(p, juce::Colour(kormi::ui::Constants::Color::BACKGROUND_TAB));
            });
        EXPECT_GT(ink, 20);
    });
}
} // namespace bundle_wizard_test
} // namespace
