/*
 * Drives the memory pool view through its table, button, menu, drag and tab callbacks and checks
 * what each one does to the pool behind it. A fixture supplies a plug-ins manager, a root audio
 * source with an offline renderer, and a shared or exclusive pool; a test builds a view on that
 * pool, acts on it and then reads the pool's prototypes and routes. Tracks that play a prototype
 * make the view refuse changes, and the refusal is read either as the text of a message box or as
 * a critical log line. Tests that answer boxes run inside withDesktopWindows. Tracks have to let
 * go of their instruments before a played prototype can be removed, and before the pools go at
 * tear-down.
 */
#include "vantelo/ui/mixer/MemoryPoolComponent.h"

#include "../../plugins/PluginsFixture.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/uidef.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/audio/OfflineRender.h"
#include "support/ui/BrowserDriver.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "support/midi/MidiSpies.h"

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace
{
namespace memory_pool_view_test
{
using namespace vantelo;
using View = ui::MemoryPoolComponent;
using Pool = MemoryPool::Base;
using testing_support::BrowserDriver;

// Builds a description in the counting format. The view's Id cell shows uniqueId and falls back to
// uid when uniqueId is 0, so the two are passed separately. An empty file gives the "Not exists"
// cell.
juce::PluginDescription counted(juce::String const& name, int uid, int uniqueId, juce::String const& file = "file")
{
    return vantelo::testing::describe(vantelo::testing::CountingFormat::formatName, name, uid, uniqueId, file);
}

// Builds the drag description the view inspects: "instrument" drags carry 5000 plus an index into
// the known plug-ins as resultId, "program" drags carry a file path as value.
juce::var dragOf(juce::String const& id, juce::var resultId, bool directory = false, juce::String const& value = {})
{
    // The object is reference counted and the returned var takes the reference, so the plain new
    // needs no matching delete.
    auto* object = new juce::DynamicObject();
    object->setProperty("id", id);
    object->setProperty("resultId", resultId);
    object->setProperty("directory", directory);
    object->setProperty("value", value);
    return juce::var(object);
}

// Wraps a description as a drag with no source component and a position at the origin, so the drop
// tests depend on the description alone.
juce::DragAndDropTarget::SourceDetails details(juce::var const& description)
{
    return { description, nullptr, {} };
}

/*  A plug-ins manager with the counting format, two known counted plug-ins, and the pools
    under the root of an offline graph that stands for the engine.
*/
class MemoryPoolViewTest : public vantelo::testing::PluginsFixture
{
protected:
    // The manager has to exist before addKnown fills its list, and the base fixture comes before
    // both. Tests may add more known plug-ins later, so they look positions up instead of assuming
    // them.
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        addKnown({ counted("Grand", 0, 101), counted("Strings", 0, 202) });
        m_render = std::make_unique<testing_support::OfflineRender>(m_root);
    }

    // Releases users before what they use: the tracks hold instruments made by the pools, so they
    // go first, then the pools, then the renderer. The pumped messages let work posted by those
    // destructions run while the base fixture is still up.
    void TearDown() override
    {
        m_tracks.clear();
        m_shared.reset();
        m_exclusive.reset();
        m_render.reset();
        testing_support::pumpMessages(1);
        PluginsFixture::TearDown();
    }

    // The fixture keeps a second reference to the pool, so it outlives the caller's pointer until
    // the member is reset or the function is called again.
    std::shared_ptr<Pool> shared()
    {
        m_shared = std::make_shared<MemoryPool::Shared>();
        m_shared->setName("Memory Pool (Shared)");
        return m_shared;
    }

    // Same ownership as shared(). The result is typed as the base class, so tests that need add or
    // instancesOf with the exclusive behaviour cast it back.
    std::shared_ptr<Pool> exclusive()
    {
        m_exclusive = std::make_shared<MemoryPool::Exclusive>();
        m_exclusive->setName("Memory Pool (Exclusive)");
        return m_exclusive;
    }

    /** A track under the root playing the prototype's first route. */
    AudioSource& play(Pool& pool, std::shared_ptr<Pool::Prototype> const& prototype, juce::String const& name)
    {
        // The vector owns the tracks through pointers, so the reference returned here stays valid
        // when later calls make the vector grow. It ends when m_tracks is cleared.
        m_tracks.push_back(std::make_unique<AudioSource>());
        auto& track = *m_tracks.back();
        // The name matters to the tests: refusals quote it, as in "It is used by Upper 1".
        track.setName(name);
        track.setAudioParent(&m_root, -1);
        // Needs a prototype with at least one route, since front() on an empty list is undefined.
        // A prototype fresh from add() already has one.
        track.setInstrument(pool.createInstrument(prototype, prototype->m_routes.front()), true);
        return track;
    }

    // Keeps the pool's order, so comparing the result checks the order of the prototypes as well
    // as their tags.
    static juce::StringArray tags(Pool const& pool)
    {
        juce::StringArray out;
        for (auto const& p : pool.getPrototypes())
            out.add(p->m_tag);
        return out;
    }

    // Returns column ids in header order, not positions. The shared pool gives 1, 2, 4 and so on,
    // because the column with id 3 is hidden there.
    static std::vector<int> visibleColumns(juce::TableListBox& table)
    {
        std::vector<int> out;
        auto& header = table.getHeader();
        // Passing false makes both the count and the index cover hidden columns too; the two calls
        // must agree, or the index would point at a different column.
        for (int i = 0; i < header.getNumColumns(false); ++i)
            if (int const id = header.getColumnIdOfIndex(i, false); header.isColumnVisible(id))
                out.push_back(id);
        return out;
    }

    // Members are destroyed in reverse order, so the root, declared first, outlives the renderer
    // built on it and the tracks parented to it.
    AudioSource m_root;
    std::unique_ptr<testing_support::OfflineRender> m_render;
    std::shared_ptr<MemoryPool::Shared> m_shared;
    std::shared_ptr<MemoryPool::Exclusive> m_exclusive;
    std::vector<std::unique_ptr<AudioSource>> m_tracks;
};

// Which columns each kind of pool shows, and what its rows are.
TEST_F(MemoryPoolViewTest, ColumnsAndRowsFollowThePoolKind)
{
    // One expected layout per pool kind. Columns 1 and 2 appear only for the shared pool and
    // column 3, the instance count, only for the exclusive one; "none" stands for a view built on
    // a null pool.
    struct Case
    {
        char const* kind;
        std::vector<int> columns;
        bool routes;
    };
    for (auto const& c :
         { Case { "shared", { 1, 2, 4, 5, 6, 7, 8, 9, 10 }, true },
           Case { "exclusive", { 3, 4, 5, 6, 7, 8, 9, 10 }, false }, Case { "none", { 4, 5, 6, 7, 8, 9, 10 }, true } })
    {
        SCOPED_TRACE(c.kind);
        std::shared_ptr<Pool> pool = juce::String(c.kind) == "shared"      ? shared()
                                     : juce::String(c.kind) == "exclusive" ? exclusive()
                                                                           : nullptr;
        View view(pool);
        EXPECT_EQ(visibleColumns(view.m_instruments), c.columns);
        EXPECT_EQ(view.m_pRoutesModel != nullptr, c.routes);
        // This view is never put on the desktop, so isShowing() is false and the parent check
        // decides whether the routes table belongs to the view.
        EXPECT_EQ(view.m_routes.isShowing() || view.m_routes.getParentComponent() == &view, c.routes);
        EXPECT_EQ(view.m_keyboard.getParentComponent() == &view, c.routes);
        EXPECT_EQ(view.getNumRows(), 0);
        // Drops the fixture's reference so the next case starts clean. The local pointer still
        // keeps the pool alive until the view, declared after it, is gone.
        m_shared.reset();
        m_exclusive.reset();
    }

    // Shared: one row per prototype; the Id falls back to the old uid, keeps its sign; no file reads "Not exists".
    auto pool = shared();
    // With uniqueId 0 the cell has to show uid 7. The next prototype has uniqueId -5, which must
    // read "-5" and not wrap to a large unsigned number.
    pool->add(counted("Grand", 7, 0));
    pool->add(counted("Strings", 0, -5, ""));
    View view(pool);
    ASSERT_EQ(view.getNumRows(), 2);
    // Starts as true so that the check below proves getCellText clears the flag itself.
    bool invalid = true;
    EXPECT_EQ(view.getCellText(0, 9, invalid), "7");
    EXPECT_FALSE(invalid);
    EXPECT_EQ(view.getCellText(1, 9, invalid), "-5");
    EXPECT_EQ(view.getCellText(1, 8, invalid), "Not exists");
    EXPECT_EQ(view.getCellText(1, 5, invalid), "COUNT");
    EXPECT_EQ(view.getCellText(1, 2, invalid), "") << "the combo covers the cell";
    EXPECT_EQ(view.prototypeAtRow(1), pool->getPrototypes()[1]);
    // Row 2 is one past the end: it gives a null prototype and empty text, not an access outside
    // the list.
    EXPECT_EQ(view.prototypeAtRow(2), nullptr);
    EXPECT_EQ(view.getCellText(2, 4, invalid), "");
}

// The exclusive pool shows one row per run of one plug-in; "Instances" counts the run.
TEST_F(MemoryPoolViewTest, ExclusiveRowsAreRunsOfOnePlugIn)
{
    auto pool = exclusive();
    auto& ex = static_cast<MemoryPool::Exclusive&>(*pool);
    ex.add(counted("Grand", 0, 101));
    // The count is the total wanted, not a number to add: Grand goes from 1 to 3 and Strings below
    // from 1 to 2, which makes 5 prototypes.
    ex.instancesOf(counted("Grand", 0, 101), 3, nullptr);
    ex.add(counted("Strings", 0, 202));
    ex.instancesOf(counted("Strings", 0, 202), 2, nullptr);
    ASSERT_EQ(pool->getPrototypes().size(), 5u);
    View view(pool);
    EXPECT_EQ(view.getNumRows(), 2);
    EXPECT_EQ(view.prototypeAtRow(0), pool->getPrototypes()[0]);
    // Row 1 maps to the start of the second run: three Grand instances fill indices 0 to 2, so
    // Strings begins at index 3.
    EXPECT_EQ(view.prototypeAtRow(1), pool->getPrototypes()[3]);
    EXPECT_EQ(view.prototypeAtRow(2), nullptr);
    EXPECT_EQ(view.instancesAtRow(0), 3);
    EXPECT_EQ(view.instancesAtRow(1), 2);

    // Passing no existing component makes the table model create one, which the caller then owns;
    // hence the unique_ptr.
    std::unique_ptr<juce::Component> cell(view.refreshComponentForCell(0, 3, false, nullptr));
    auto* combo = dynamic_cast<kormi::ui::CellComboComponent*>(cell.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->m_combo.getSelectedId(), 3);
    EXPECT_EQ(combo->m_combo.getNumItems(), 32);
    // A combo box can report a selection asynchronously. Pumping gives such a report the chance to
    // run, so the next check would notice if merely showing the count altered the pool.
    testing_support::pumpMessages(2);
    EXPECT_EQ(pool->getPrototypes().size(), 5u) << "showing the count changes nothing";
    // The synchronous notification runs the change handler before the call returns. Going from 3
    // to 1 drops two Grand instances and leaves the Strings run and its tags alone.
    combo->m_combo.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(tags(*pool), juce::StringArray("Grand (0)", "Strings (0)", "Strings (1)"));
}

// Tags: illegal characters, too long, taken (itself included), empty or in use are refused
// with a box and the cell shows the old tag; a fine name renames the prototype and its instance.
TEST_F(MemoryPoolViewTest, RenamingATagRefusesBadNamesAndTagsInUse)
{
    testing_support::withDesktopWindows([this] {
        auto pool = shared();
        pool->add(counted("Grand", 0, 101));
        pool->add(counted("Strings", 0, 202));
        auto const strings = pool->getPrototypes()[1];
        View view(pool);
        struct Case
        {
            juce::String text;
            char const* box;
        };
        // The length limit shares its message with illegal characters, so 129 letters give the
        // "Invalid characters" text. "Grand" is refused because the other prototype holds that
        // tag.
        for (auto const& c :
             { Case { "a/b", "Rename Failed|Invalid characters have been detected" },
               Case { "x:y", "Rename Failed|Invalid characters have been detected" },
               Case { juce::String::repeatedString("t", 129), "Rename Failed|Invalid characters have been detected" },
               Case { "Grand", "Rename Failed|An instrument already exists with this tag" },
               Case { "", "Rename Failed|The name cannot be empty" } })
        {
            SCOPED_TRACE(c.text.substring(0, 10));
            view.setCellText(1, 1, c.text);
            // Each refusal opens a box, which has to be answered before the next case; the answer
            // returns its title and text joined by a bar.
            EXPECT_EQ(BrowserDriver::answerBox(), c.box);
            bool invalid = false;
            EXPECT_EQ(view.getCellText(1, 1, invalid), "Strings");
        }
        // 128 characters is the longest tag accepted, one less than the refused case above.
        view.setCellText(1, 1, juce::String::repeatedString("t", 128));
        EXPECT_EQ(strings->m_tag, juce::String::repeatedString("t", 128));
        view.setCellText(1, 1, "Pads");
        EXPECT_EQ(strings->m_tag, "Pads");

        // Once a track plays the prototype, its node is found under the current tag, "Pads". From
        // here on a rename is refused even though "Other" is a valid, free tag.
        play(*pool, strings, "Upper 1");
        ASSERT_NE(pool->findNode("Pads"), nullptr);
        view.setCellText(1, 1, "Other");
        EXPECT_EQ(BrowserDriver::answerBox(), "Rename Failed|It is used by Upper 1");
        EXPECT_EQ(strings->m_tag, "Pads");
    });
}

// Route names: the same checks within the prototype; a route a track plays keeps its name.
TEST_F(MemoryPoolViewTest, RenamingARouteRefusesBadNamesAndRoutesInUse)
{
    testing_support::withDesktopWindows([this] {
        auto pool = shared();
        pool->add(counted("Grand", 0, 101));
        auto const grand = pool->getPrototypes()[0];
        // The prototype starts with its own "Main" route, so this makes "Left" row 1, the row the
        // cases below try to rename.
        grand->m_routes.push_back(Pool::Route { "Left" });
        View view(pool);
        // The routes table shows the routes of the selected instrument, so a row has to be
        // selected before its model is used.
        view.m_instruments.selectRow(0);
        auto& routes = *view.m_pRoutesModel;
        ASSERT_EQ(routes.getNumRows(), 2);
        struct Case
        {
            juce::String text;
            char const* box;
        };
        // Uniqueness counts only within this prototype: "Main" is refused because row 0 already
        // has it.
        for (auto const& c :
             { Case { "a|b", "Rename Failed|Invalid characters have been detected" },
               Case { juce::String::repeatedString("r", 129), "Rename Failed|Invalid characters have been detected" },
               Case { "Main", "Rename Failed|A route already exists with this name" },
               Case { "", "Rename Failed|The name cannot be empty" } })
        {
            SCOPED_TRACE(c.text.substring(0, 10));
            routes.setCellText(1, 1, c.text);
            EXPECT_EQ(BrowserDriver::answerBox(), c.box);
            bool invalid = false;
            EXPECT_EQ(routes.getCellText(1, 1, invalid), "Left");
        }
        routes.setCellText(1, 1, "Right");
        EXPECT_EQ(grand->m_routes[1].m_name, "Right");

        // The track plays the first route only. Row 0 is therefore locked while row 1 can still be
        // renamed; the check is per route, whereas a tag is locked by a track on the prototype.
        play(*pool, grand, "Upper 2");
        routes.setCellText(0, 1, "First");
        EXPECT_EQ(BrowserDriver::answerBox(), "Rename Failed|It is used by Upper 2");
        EXPECT_EQ(grand->m_routes[0].m_name, "Main");
        routes.setCellText(1, 1, "Free");
        EXPECT_EQ(grand->m_routes[1].m_name, "Free") << "a route nobody plays is renamed";
    });
}

// Removal: no selection gives the box; a played prototype is kept and logged (both pools);
// a free one goes, with its instance.
TEST_F(MemoryPoolViewTest, RemovalRefusesPlayedPrototypes)
{
    testing_support::withDesktopWindows([this] {
        {
            auto pool = shared();
            pool->add(counted("Grand", 0, 101));
            pool->add(counted("Strings", 0, 202));
            View view(pool);
            // triggerClick posts the click as a message, so nothing has happened yet when it
            // returns; the box appears once messages are run.
            view.m_removePlugin.triggerClick();
            EXPECT_EQ(BrowserDriver::answerBox(),
                      "No Instrument Selected|Please select the instrument you wish to remove from the memory pool");

            auto& track = play(*pool, pool->getPrototypes()[0], "Upper 1");
            // Set up before the key press so the refusal is captured. A played prototype is
            // reported in the log, unlike the missing selection above, which opens a box.
            testing_support::LogCapture log;
            view.m_instruments.selectRow(0);
            view.deleteKeyPressed(0);
            EXPECT_TRUE(log.contains("Cannot remove memory pool source because it is used by Upper 1",
                                     spdlog::level::critical));
            EXPECT_EQ(tags(*pool).size(), 2);

            // Taking the instrument off the track frees the prototype. The pumped messages let any
            // deferred release finish before the second attempt.
            track.setInstrument(nullptr, true);
            testing_support::pumpMessages(2);
            // The row is selected again so the second attempt does not depend on what the refused
            // one did to the selection.
            view.m_instruments.selectRow(0);
            view.deleteKeyPressed(0);
            EXPECT_EQ(tags(*pool), juce::StringArray("Strings"));
            EXPECT_EQ(pool->findNode("Grand"), nullptr);
            // Leaves no track behind for the second block, which works on an exclusive pool.
            m_tracks.clear();
        }
        {
            auto pool = exclusive();
            auto& ex = static_cast<MemoryPool::Exclusive&>(*pool);
            ex.add(counted("Grand", 0, 101));
            ex.instancesOf(counted("Grand", 0, 101), 2, nullptr);
            View view(pool);
            // Built by hand because play() works from a prototype and its first route, while the
            // exclusive pool creates an instrument from a plug-in description.
            m_tracks.push_back(std::make_unique<AudioSource>());
            m_tracks.back()->setName("Upper 3");
            m_tracks.back()->setInstrument(ex.createInstrument(counted("Grand", 0, 101)), true);
            testing_support::LogCapture log;
            view.m_instruments.selectRow(0);
            view.deleteKeyPressed(0);
            EXPECT_TRUE(log.contains("Cannot remove memory pool source because it is used by Upper 3",
                                     spdlog::level::critical));
            // One played instance protects its whole run: the row stands for two prototypes and
            // both stay.
            EXPECT_EQ(pool->getPrototypes().size(), 2u);
            m_tracks.clear();
            testing_support::pumpMessages(2);
            view.m_instruments.selectRow(0);
            view.deleteKeyPressed(0);
            // With the track gone, deleting the single row removes both instances of the run, not
            // just one.
            EXPECT_TRUE(pool->getPrototypes().empty());
        }
    });
}

// Add route: names "Main" then "Route<n>", all different; the audio box offers a pair per route;
// a plug-in that cannot add a bus refuses the route with a box.
TEST_F(MemoryPoolViewTest, AddingRoutes)
{
    testing_support::withDesktopWindows([this] {
        auto pool = shared();
        pool->add(counted("Grand", 0, 101));
        auto const grand = pool->getPrototypes()[0];
        // Frees the name "Main", so the first route added takes it and the later ones must fall
        // back to "Route" plus a number.
        grand->m_routes.front().m_name = "First";
        View view(pool);
        // Calls the handler directly, so the effect is complete on return, unlike triggerClick.
        // With no instrument row selected the click must leave the routes alone.
        view.buttonClicked(&view.m_addRoute);
        EXPECT_EQ(grand->m_routes.size(), 1u) << "no instrument row selected";
        view.m_instruments.selectRow(0);
        view.buttonClicked(&view.m_addRoute);
        view.buttonClicked(&view.m_addRoute);
        view.buttonClicked(&view.m_addRoute);
        ASSERT_EQ(grand->m_routes.size(), 4u);
        EXPECT_EQ(grand->m_routes[1].m_name, "Main");
        juce::StringArray names;
        for (auto const& r : grand->m_routes)
            names.addIfNotAlreadyThere(r.m_name);
        EXPECT_EQ(names.size(), 4);
        EXPECT_TRUE(grand->m_routes[2].m_name.startsWith("Route"));
        EXPECT_TRUE(grand->m_routes[2].m_name.substring(5).containsOnly("0123456789"));

        // Column 3 of the routes table holds the audio combo box; row 1 is the route just named
        // "Main".
        std::unique_ptr<juce::Component> cell(view.m_pRoutesModel->refreshComponentForCell(1, 3, false, nullptr));
        auto& combo = dynamic_cast<kormi::ui::CellComboComponent&>(*cell).m_combo;
        ASSERT_EQ(combo.getNumItems(), 4);
        // Four routes give four pairs. An item's id is the first channel of its pair counted from
        // one: item 3 covers channels 7 and 8 and so has id 7.
        EXPECT_EQ(combo.getItemText(3), "7|8");
        EXPECT_EQ(combo.getItemId(3), 7);
        // Id 3 is the pair "3|4". The route stores the first channel counted from zero, so the
        // stored value is 3 - 1 = 2.
        combo.setSelectedId(3, juce::sendNotificationSync);
        EXPECT_EQ(grand->m_routes[1].m_audioInputChannel, 2);

        view.m_routes.selectRow(0);
        // The delete key takes the selected route off, 4 to 3; the loop below does the same
        // through the button.
        view.m_pRoutesModel->deleteKeyPressed(0);
        EXPECT_EQ(grand->m_routes.size(), 3u);
        while (grand->m_routes.size() > 1)
        {
            // Selects row 0 before every removal, so the loop does not rely on where the selection
            // lands after a route goes. It stops at one route, which the next click must refuse to
            // remove.
            view.m_routes.selectRow(0);
            view.buttonClicked(&view.m_removeRoute);
        }
        view.m_removeRoute.triggerClick();
        EXPECT_EQ(BrowserDriver::answerBox(),
                  "Cannot Remove Route|Each instrument in the memory pool should have at least one route");
        EXPECT_EQ(grand->m_routes.size(), 1u);

        // A loaded instance that renders one pair and cannot add a bus refuses a second route.
        pool->add(counted("Strings", 0, 202));
        auto const strings = pool->getPrototypes()[1];
        // The bus limit comes from a live plug-in, so the prototype is activated and the renderer
        // prepared before the route is tried.
        ASSERT_NE(pool->activate(*strings, nullptr), nullptr);
        m_render->prepare();
        // The prototype was added to the pool after the view was built; the table has to read its
        // row count again before row 1 can be selected.
        view.m_instruments.updateContent();
        view.m_instruments.selectRow(1);
        view.buttonClicked(&view.m_addRoute);
        EXPECT_EQ(BrowserDriver::answerBox(), "Memory Pool|Cannot add route. The plug-in does not support more buses");
        EXPECT_EQ(strings->m_routes.size(), 1u);
    });
}

// Adding a route to a loaded instance that needs another output pair lays its buses out
// again: every pool instrument that plays the instance is bypassed while the instance is
// prepared again, and plays on afterwards.
TEST_F(MemoryPoolViewTest, ARouteNeedingABusSuspendsThePlayersWhileTheInstanceIsPreparedAgain)
{
    testing_support::withDesktopWindows([this] {
        auto pool = shared();
        pool->add(counted("Strings", 0, 202));
        auto const strings = pool->getPrototypes()[0];
        // Lets the counting plug-in accept another bus, the opposite of the refusal in the
        // previous test. It is set before activate() creates the instance.
        m_counting->m_hooks.addsBuses = true;
        auto* node = pool->activate(*strings, nullptr);
        ASSERT_NE(node, nullptr);
        auto const instance = node->getInstrument();
        m_render->prepare();
        ASSERT_NE(instance->getRenderBuffer(), nullptr);
        // Two channels are one output pair, the starting point from which the second route forces
        // a new layout.
        ASSERT_EQ(instance->getRenderBuffer()->getNumChannels(), 2);
        // Two players on the same instance, so the test can tell whether all of them are bypassed
        // or just one.
        auto& lead = play(*pool, strings, "Lead");
        auto& pad = play(*pool, strings, "Pad");
        View view(pool);
        view.m_instruments.selectRow(0);

        std::vector<std::pair<bool, bool>> bypassedWhilePrepared;
        // Samples both bypass flags from inside the plug-in's prepare call. Afterwards both
        // players are running again, so the suspension could not be seen from outside.
        m_counting->m_hooks.onPrepare = [&] {
            bypassedWhilePrepared.emplace_back(lead.getInstrument()->isBypassed(), pad.getInstrument()->isBypassed());
        };
        view.buttonClicked(&view.m_addRoute);
        // The hook refers to locals of this function, so it is cleared before they go out of
        // scope; a later prepare would otherwise use dead references.
        m_counting->m_hooks.onPrepare = nullptr;

        ASSERT_EQ(strings->m_routes.size(), 2u);
        // Without this check the loop below would pass with nothing recorded, even if the instance
        // had never been prepared again.
        ASSERT_FALSE(bypassedWhilePrepared.empty()) << "the instance is prepared again for its new bus";
        for (auto const& seen : bypassedWhilePrepared)
            EXPECT_EQ(seen, std::make_pair(true, true)) << "both players are suspended while it is prepared";
        EXPECT_FALSE(lead.getInstrument()->isBypassed());
        EXPECT_FALSE(pad.getInstrument()->isBypassed());
        EXPECT_EQ(instance->m_outputPairs, 2);
        EXPECT_EQ(BrowserDriver::openBox(), nullptr) << "no refusal";
        m_tracks.clear();
    });
}

/** The ids of a menu's items by their path ("VST3/maker/Keys"), sub-menus walked depth first. */
void poolMenuItems(juce::PopupMenu const& menu, juce::String const& path,
                   std::vector<std::pair<juce::String, int>>& out)
{
    // The iterator stays on one level and the recursion goes into sub-menus, so the path can grow
    // on the way: "Replace/" then "VST3/" then "maker/" ends as "Replace/VST3/maker/Keys". A
    // separator is recorded as the path plus "-" with id 0, which keeps its position testable.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        if (item.isSeparator)
            out.emplace_back(path + "-", 0);
        else if (item.subMenu != nullptr)
            poolMenuItems(*item.subMenu, path + item.text + "/", out);
        else
            out.emplace_back(path + item.text, item.itemID);
    }
}

// Starts the walk at the top of the menu with an empty path and collects the pairs in display
// order.
std::vector<std::pair<juce::String, int>> poolMenuItems(juce::PopupMenu const& menu)
{
    std::vector<std::pair<juce::String, int>> out;
    poolMenuItems(menu, {}, out);
    return out;
}

// The plug-in menus, as the add button and the right click show them, and what their answers do.
TEST_F(MemoryPoolViewTest, MenuPaths)
{
    auto instrument = [](juce::String const& name, int uniqueId) {
        auto d = vantelo::testing::describe("VST3", name, 0, uniqueId, "/plugins/" + name + ".vst3");
        d.isInstrument = true;
        return d;
    };
    addKnown({ instrument("Keys", 303), instrument("PLXSampler", 0x4205C35D) });
    // A menu id is the plug-in's index in the known list plus one. That keeps 0 free, both for a
    // dismissed menu and here for a name that is not found.
    auto const idOf = [this](juce::String const& name) {
        for (int i = 0; i < m_plugins->m_descriptions.size(); ++i)
            if (m_plugins->m_descriptions.getReference(i).name == name)
                return i + 1;
        return 0;
    };
    int const keys = idOf("Keys");
    int const legacy = idOf("PLXSampler");
    // Guards the rest of the test: an id of 0 would be taken as a dismissed menu and the later
    // failures would be hard to read.
    ASSERT_GT(keys, 0);
    ASSERT_GT(legacy, 0);

    testing_support::withDesktopWindows([&] {
        auto pool = shared();
        pool->add(counted("Grand", 0, 101));
        pool->add(counted("Strings", 0, 202));
        View view(pool);

        using Items = std::vector<std::pair<juce::String, int>>;
        // The native list holds the sampler once, then the built-in instruments.
        Items const formats = { { "VST3/maker/Keys", keys },
                                { "VST3/maker/PLXSampler", legacy },
                                { "Native/Sampler", -7 },
                                { "Native/Audio Loops", idOf("Audio Loops") } };
        // The replace menu repeats the add items under "Replace/" with the same ids; only the flag
        // given to onMenuResult tells the two apart. Fixed entries use negative ids such as -10,
        // which cannot clash with list positions.
        Items withReplace;
        for (auto const& [path, id] : formats)
            withReplace.emplace_back("Replace/" + path, id);
        withReplace.emplace_back("-", 0);
        withReplace.emplace_back("Remove", -10);
        struct Shape
        {
            char const* trigger;
            bool addFormats, asReplace, withRemove;
            Items items;
        };
        // Each row holds the three makeMenu flags and the items they must give. Without formats
        // the replace entries vanish, and with them the separator before "Remove".
        for (auto const& s : { Shape { "add button", true, false, false, formats },
                               Shape { "right click", true, true, true, withReplace },
                               Shape { "right click, exclusive pool", false, true, true, { { "Remove", -10 } } } })
        {
            SCOPED_TRACE(s.trigger);
            EXPECT_EQ(poolMenuItems(view.makeMenu(s.addFormats, s.asReplace, s.withRemove)), s.items);
        }

        // Add: the new prototype's row is selected.
        view.onMenuResult(keys, false);
        EXPECT_EQ(tags(*pool), juce::StringArray({ "Grand", "Strings", "Keys" }));
        EXPECT_EQ(view.m_instruments.getSelectedRow(0), 2);
        view.onMenuResult(-7, false);
        ASSERT_EQ(pool->getPrototypes().size(), 4u);
        EXPECT_EQ(pool->getPrototypes()[3]->m_description.uniqueId, PluginsManager::samplerUniqueId);
        EXPECT_EQ(view.m_instruments.getSelectedRow(0), 3);
        // Ids run from 1 to the size of the known list, so size + 1 is the first one out of range.
        view.onMenuResult(0, false);
        view.onMenuResult(m_plugins->m_descriptions.size() + 1, false);
        EXPECT_EQ(pool->getPrototypes().size(), 4u) << "a dismissed menu or an unknown id adds nothing";

        // The legacy sampler is added with a warning outside the exclusive pool.
        view.onMenuResult(legacy, false);
        EXPECT_EQ(BrowserDriver::answerBox(),
                  "Warning|There is no benefit of placing PLXSampler into the Shared Memory Pool. It is advised to "
                  "remove it to spare resources. PLXSampler is best to be used in the Exclusive Memory Pool.");
        EXPECT_EQ(pool->getPrototypes().size(), 5u);

        // Replace: refused while a track plays the selected prototype, else in place.
        auto& track = play(*pool, pool->getPrototypes()[0], "Upper 2");
        view.m_instruments.selectRow(0);
        {
            testing_support::LogCapture log;
            view.onMenuResult(keys, true);
            EXPECT_TRUE(log.contains("Cannot remove memory pool source because it is used by Upper 2",
                                     spdlog::level::critical));
        }
        EXPECT_EQ(pool->getPrototypes()[0]->m_description.name, "Grand");
        track.setInstrument(nullptr, true);
        testing_support::pumpMessages(2);
        view.m_instruments.selectRow(1);
        // Replaces Strings in place, so the size stays 5. Keys is now in the pool twice, at index
        // 1 and at index 2 from the earlier add.
        view.onMenuResult(keys, true);
        EXPECT_EQ(pool->getPrototypes()[1]->m_description.name, "Keys");
        EXPECT_EQ(pool->getPrototypes().size(), 5u);
        EXPECT_EQ(view.m_instruments.getSelectedRow(0), 1) << "the replaced row stays selected";

        // Remove takes the selected prototype off.
        view.onMenuResult(-10, true);
        EXPECT_EQ(pool->getPrototypes().size(), 4u);
        EXPECT_EQ(pool->getPrototypes()[1]->m_description.name, "Keys")
            << "the first Keys went, the one added later moved up";
        m_tracks.clear();
    });

    testing_support::withDesktopWindows([&] {
        auto pool = exclusive();
        View view(pool);
        view.onMenuResult(legacy, false);
        EXPECT_EQ(BrowserDriver::openBox(), nullptr) << "no warning on the exclusive pool";
        // A box could also be opened by a posted message, so its absence is checked once more
        // after messages have run.
        testing_support::pumpMessages(2);
        EXPECT_EQ(BrowserDriver::openBox(), nullptr);
        EXPECT_EQ(pool->getPrototypes().size(), 1u);
    });
}

// Drops: folders and other kinds are refused; an instrument entry adds only inside the list;
// a program whose plug-in is absent adds nothing, one whose plug-in is there adds it.
TEST_F(MemoryPoolViewTest, DropsAddOnlyWhatResolves)
{
    auto pool = shared();
    View view(pool);
    EXPECT_FALSE(view.isInterestedInDragSource(details(dragOf("instrument", 5000, true))));
    EXPECT_FALSE(view.isInterestedInDragSource(details(dragOf("style", 5000))));
    // Interest depends on the kind of entry and on it not being a folder. A program without a path
    // is still accepted here; whether it resolves is decided at the drop.
    EXPECT_TRUE(view.isInterestedInDragSource(details(dragOf("program", 0))));
    int const known = m_plugins->m_descriptions.size();
    ASSERT_GE(known, 2);
    // The valid ids run from 5000 to 5000 + known - 1, so these are the values just outside both
    // ends, plus a negative one.
    for (int resultId : { 4999, 5000 + known, -1 })
    {
        view.itemDropped(details(dragOf("instrument", resultId)));
        EXPECT_TRUE(pool->getPrototypes().empty()) << resultId;
    }
    // The last valid id: if two plug-ins were known it would be 5001, index 1, which is the last
    // entry in the list.
    view.itemDropped(details(dragOf("instrument", 5000 + known - 1)));
    ASSERT_EQ(pool->getPrototypes().size(), 1u);
    EXPECT_EQ(pool->getPrototypes()[0]->m_description.name, m_plugins->m_descriptions.getLast().name);
    EXPECT_EQ(view.m_instruments.getSelectedRow(0), 0);

    // createTempFile only picks an unused path and creates nothing, so the folder is made on the
    // next line.
    auto const folder = juce::File::createTempFile("programs");
    folder.createDirectory();
    auto const absent = folder.getChildFile("absent.json");
    absent.replaceWithText(R"({"program":{"instrument":{"format":"VST3","name":"Nowhere","id":"12345","uid":"0"}}})");
    auto const broken = folder.getChildFile("broken.json");
    // Valid JSON with a number where the instrument object belongs, so the reader has to cope with
    // the wrong type as well as with an unknown plug-in.
    broken.replaceWithText(R"({"program":{"instrument":5}})");
    // The third file is never written. All three drops have to leave the single prototype from the
    // instrument drop untouched.
    for (auto const& file : { absent, broken, folder.getChildFile("missing.json") })
    {
        view.itemDropped(details(dragOf("program", 0, false, file.getFullPathName())));
        EXPECT_EQ(pool->getPrototypes().size(), 1u) << file.getFileName();
    }
    folder.deleteRecursively();
}

/** What an audio source was sent, from any thread. */
class SentMidi : public AudioSource::Listener
{
public:
    void sourcePropertyChanged(AudioSource*, void*) override {}
    void sourceDestructed(AudioSource*) override {}
    // Runs on whichever thread sends the event, hence the lock. The message is turned into text at
    // once, so nothing refers to it after the call.
    void sourceMidiEvent(AudioSource*, juce::MidiMessage const& message) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_texts.push_back(message.getDescription().toStdString());
    }
    // Returns a copy taken under the lock, so the caller can compare it while events still arrive.
    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_texts;
    }

private:
    // Mutable so that the const reader texts() can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_texts;
};

// Entering the tab makes one soloed preview and puts the view first among the inputs; notes
// from the main input (sent by another thread) reach the preview on channel 1, other messages
// keep their channel, another input goes on to the arranger; a panic releases held keys;
// leaving writes the pool file, removes the preview and the solo and leaves the inputs.
TEST_F(MemoryPoolViewTest, ActivationPlaysTheMainInputThroughOneSoloedPreview)
{
    auto pool = shared();
    pool->add(counted("Grand", 0, 101));
    // Declared before the devices that refer to it, so it is destroyed after them.
    LoopbackMidiPorts ports;
    auto const mainId = ports.addInput("Main");
    auto const otherId = ports.addInput("Other");
    MidiInputDevices devices(ports);
    auto const mainInput = devices.open(mainId, "Main");
    ASSERT_NE(devices.open(otherId, "Other"), nullptr);
    devices.setRoleInput(MidiInputDevices::ROLE_MAIN, mainInput);
    std::vector<std::string> journal;
    testing_support::InputJournal arranger("arranger", journal);
    // Registered before the view, so finding the view ahead of it later proves that the view put
    // itself at the front and was not simply first to arrive.
    devices.addListener(&arranger);

    juce::Component tabs;
    View view(pool);
    // The root takes the engine's place; the preview is created among its children.
    view.m_pEngine = &m_root;
    tabs.addAndMakeVisible(view);
    EXPECT_TRUE(view.onTabChanging(nullptr, &view));
    view.onTabSelected(&view);
    // Passes the component that contains the view, not the view itself, which also counts as
    // entering the tab. The second activation must replace the first preview, not add one beside
    // it.
    view.onTabSelected(&tabs);
    ASSERT_NE(view.m_pPreview, nullptr);
    auto const previews = std::count_if(m_root.getChildren().begin(), m_root.getChildren().end(),
                                        [](AudioSource* s) { return s->getName() == "MP Active Instrument"; });
    EXPECT_EQ(previews, 1) << "the second activation replaced the first preview";
    EXPECT_TRUE(view.m_pPreview->isSoloed());
    EXPECT_EQ(devices.listeners(), (std::vector<MidiInputDevices::Listener*> { &view, &arranger }));

    // Selecting a row gives the preview an instrument from the pool; without it the preview would
    // have nothing of the pool to play.
    view.m_instruments.selectRow(0);
    ASSERT_NE(dynamic_cast<Pool::Instrument*>(view.m_pPreview->getInstrument().get()), nullptr);
    SentMidi sent;
    view.m_pPreview->addListener(&sent);
    // Five messages are fed and four reach the preview. The note on channel 5 arrives on channel
    // 1, the controller stays on channel 3, and a note-on with velocity 0 reads as a note-off. The
    // note from the other input is missing from the preview's list.
    std::thread sender([&] {
        ports.feed(mainId, juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100));
        ports.feed(mainId, juce::MidiMessage::controllerEvent(3, 7, 90));
        ports.feed(mainId, juce::MidiMessage::noteOn(9, 60, (juce::uint8) 0));
        ports.feed(otherId, juce::MidiMessage::noteOn(2, 64, (juce::uint8) 100));
        ports.feed(mainId, juce::MidiMessage::noteOn(4, 67, (juce::uint8) 127));
    });
    // Joining first makes sure all five messages have been fed before the results are read.
    sender.join();
    EXPECT_EQ(sent.texts(), (std::vector<std::string> {
                                "Note on C3 Velocity 100 Channel 1", "Controller Volume (coarse): 90 Channel 3",
                                "Note off C3 Velocity 0 Channel 1", "Note on G3 Velocity 127 Channel 1" }));
    EXPECT_EQ(journal, std::vector<std::string>({ "arranger" })) << "only the other input reaches the arranger";
    // Note 60 was released by its velocity 0 message, but 67 was not, so it is the key still held
    // when the panic comes.
    EXPECT_TRUE(view.m_keyboardState.isNoteOn(1, 67));

    view.onMidiPanic();
    // The mask 0xffff covers all sixteen channels, so the key must be up everywhere, not just on
    // channel 1.
    EXPECT_FALSE(view.m_keyboardState.isNoteOnForChannels(0xffff, 67));
    ASSERT_GE(sent.texts().size(), 5u);
    // Index 4 is the first text after the four from the sender thread: the release of the held key
    // reaches the preview too, not only the on-screen keyboard.
    EXPECT_EQ(sent.texts()[4], "Note off G3 Velocity 0 Channel 1");
    // The listener is a local and the preview is destroyed below, so the two are separated while
    // both still exist.
    view.m_pPreview->removeListener(&sent);

    auto const file = pool->getFile();
    // Deletes any earlier file, so its existence afterwards can only come from leaving the tab.
    file.deleteFile();
    juce::Component other;
    // Leaving takes two steps in this order: onTabChanging writes the pool file, then
    // onTabSelected with a foreign component takes the preview down and leaves the inputs.
    EXPECT_TRUE(view.onTabChanging(&tabs, &other));
    EXPECT_TRUE(file.existsAsFile()) << "leaving writes the pool file";
    view.onTabSelected(&other);
    EXPECT_EQ(view.m_pPreview, nullptr);
    EXPECT_TRUE(std::none_of(m_root.getChildren().begin(), m_root.getChildren().end(),
                             [](AudioSource* s) { return s->isSoloed(); }));
    EXPECT_EQ(std::count_if(m_root.getChildren().begin(), m_root.getChildren().end(),
                            [](AudioSource* s) { return s->getName() == "MP Active Instrument"; }),
              0);
    EXPECT_EQ(devices.listeners(), (std::vector<MidiInputDevices::Listener*> { &arranger }));
    // The arranger is destroyed before the devices, as it was declared after them, so it has to be
    // taken off the list first.
    devices.removeListener(&arranger);
}

// The shared pool's window, 900 x 600, with two prototypes and two routes on the first.
TEST_F(MemoryPoolViewTest, Snapshot)
{
    testing_support::withDesktopWindows([this] {
        auto pool = shared();
        pool->add(counted("Grand", 0, 101));
        pool->add(counted("Strings", 0, 202));
        pool->getPrototypes()[0]->m_routes.push_back(Pool::Route { "Left", 2, 2, { 0, 0, 5 } });
        View view(pool);
        view.setSize(900, 600);
        view.m_instruments.selectRow(0);
        testing_support::pumpMessages(3);
        EXPECT_EQ(view.m_routes.getNumRows(), 2);
        // The keyboard ends 5 pixels above the bottom edge of the view: 600 - 5 = 595.
        EXPECT_EQ(view.m_keyboard.getBottom(), 595);
        auto const image =
            testing_support::snapshotOn(view, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "memory-pool/shared.png");
        // A coarse check that the list has drawn something: more than 100 bright pixels inside its
        // bounds, without depending on exact glyph shapes.
        EXPECT_GT(testing_support::countWhere(image, view.m_instruments.getBounds(),
                                              [](juce::Colour c) { return c.getBrightness() > 0.7f; }),
                  100);
    });
}
} // namespace memory_pool_view_test
} // namespace
