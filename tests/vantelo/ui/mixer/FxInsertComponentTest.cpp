/*
 * Drives the insert panel of a mixer source without real plug-ins: a registry with two fake
 * descriptions feeds its menus, and an effect maker hands out spies that count editor openings and
 * report their own destruction. Tests act through menu ids, row selections or direct calls, then
 * read the result from the source's two chains, from the recorded messages or from the menus. Rows
 * and effects are numbered differently, because a chain that holds effects also has a header row.
 * The row list has to be brought up to date after a chain changes and before rows are selected.
 */
#include "vantelo/ui/mixer/FxInsertComponent.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/ui/RecordingServices.h"
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"
#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/audio/PluginId.h"
#include "vantelo/plugins/PluginsManager.h"

#include "kormi/ui/uidef.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace fx_insert_test
{
using vantelo::AudioPlugin;
using vantelo::AudioSource;
using vantelo::ui::FxInsertComponent;
using testing_support::SpyProcessor;

/** An effect that counts the openings of its editor window and notes its end. */
struct WindowSpy : AudioPlugin
{
    // The latency goes into the processor's options, so a test can create an effect that the panel
    // refuses for its delay.
    WindowSpy(juce::String const& name, int latency, std::function<void()> onEnd = {})
        : AudioPlugin(std::make_unique<SpyProcessor>(SpyProcessor::Options { 1.0f, latency, true, name, 0x5B1 })),
          m_onEnd(std::move(onEnd))
    {
    }
    ~WindowSpy() override
    {
        // Called from the destructor body, while the members are still alive, so the callback
        // marks the moment the last shared_ptr lets go.
        if (m_onEnd)
            m_onEnd();
    }
    void showWindow() override { ++windows; }
    juce::String name() const { return getName(); }
    int windows = 0;
    std::function<void()> m_onEnd;
};

std::shared_ptr<WindowSpy> spy(juce::String const& name, int latency = 0, std::function<void()> onEnd = {})
{
    return std::make_shared<WindowSpy>(name, latency, std::move(onEnd));
}

/** Messages the panel showed, through the services of the host that holds it. */
struct Messages
{
    // The callback captures this, so a Messages object has to stay at the address where it was
    // built.
    Messages()
    {
        services.onTell = [this](testing_support::RecordingServices::Told& told) {
            // The OK bit is masked out, so what is kept as size is the rest of the flags; the
            // tests compare it with 0x10000 and 0x20000.
            shown.push_back({ told.title, told.text, told.box.flags & ~kormi::ui::MsgBox::Options::OK });
        };
    }
    testing_support::RecordingServices services;
    struct Shown
    {
        juce::String title, text;
        int size;
    };
    std::vector<Shown> shown;
};

/*  A source under a root with the plug-in registry holding two "SPY" descriptions, the
    panel over the source; created effects are WindowSpies named after the description.
*/
struct InsertRig
{
    InsertRig()
    {
        // The source hangs under a root so that a test can render the root and have the source
        // prepared along with it.
        source.setAudioParent(&root, -1);
        // The order fixes the menu ids: Alpha is description 0 and Beta description 1, so 100 and
        // 50000 mean Alpha, 101 and 50001 mean Beta.
        for (auto const* name : { "Alpha", "Beta" })
        {
            juce::PluginDescription d;
            d.name = d.descriptiveName = name;
            d.pluginFormatName = "SPY";
            d.fileOrIdentifier = juce::String("spy:") + name;
            plugins.m_descriptions.add(d);
        }
        panel.setEffectMaker([this](juce::PluginDescription const& d) -> std::shared_ptr<AudioPlugin> {
            // latency is read when the effect is made, not when the rig is built, so a test can
            // change it just before an insert.
            auto effect = spy(d.name, latency);
            // Only a weak_ptr is kept: the rig must not hold the effect alive, or a test could not
            // see that a refused one was dropped.
            created.push_back(effect);
            return effect;
        });
        messages.services.m_preInstruments = true;
        panel.setSize(300, 200);
        messages.services.hold(panel);
    }
    void put(int chain, std::initializer_list<juce::String> names)
    {
        // Effects go straight into the source, past the panel, so neither the effect maker nor the
        // latency check of an insert takes part.
        for (auto const& n : names)
            source.pushEffect((unsigned) chain, spy(n));
        // Brings the row count up to date at once, so that a following select() finds the new
        // rows.
        panel.list().updateContent();
    }
    std::vector<juce::String> names(int chain) const
    {
        std::vector<juce::String> out;
        for (auto const& e : source.getChain((unsigned) chain))
            out.push_back(e->getName());
        return out;
    }
    // Takes list rows, headers counted, not effect indices. With only the post chain filled, row 1
    // is its effect 0.
    void select(std::initializer_list<int> rows)
    {
        juce::SparseSet<int> set;
        // JUCE ranges exclude their end, so { r, r + 1 } covers the single row r.
        for (auto r : rows)
            set.addRange({ r, r + 1 });
        panel.list().setSelectedRows(set, juce::dontSendNotification);
    }

    // Members are destroyed in reverse order, so the panel goes before the source it points to,
    // and the source before its root.
    testing_support::TempHome home;
    vantelo::PluginsManager plugins;
    AudioSource root, source;
    FxInsertComponent panel { &source, juce::Colour(0xFF1F3044) };
    std::vector<std::weak_ptr<WindowSpy>> created;
    int latency = 0;
    Messages messages;
};

/** The ids and texts of a menu's items, submenus walked depth first with their path. */
void walk(juce::PopupMenu const& menu, juce::String const& path, std::vector<std::pair<juce::String, int>>& out)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        if (item.isSeparator)
            continue;
        auto const here = path + "/" + item.text;
        if (item.subMenu != nullptr)
        {
            // The submenu itself is listed ahead of its items, with -1 in place of an id. Paths
            // begin with a slash, as in "/Insert/Pre Instrument/Enhanced Midi Play".
            out.push_back({ here, -1 });
            walk(*item.subMenu, here, out);
        }
        else
            out.push_back({ here, item.itemID });
    }
}

std::vector<juce::String> topLevel(juce::PopupMenu const& menu)
{
    std::vector<juce::String> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            out.push_back(it.getItem().text);
    return out;
}

TEST(FxInsertPanel, RowsOfTheTwoChains)
{
    InsertRig rig;
    EXPECT_EQ(rig.panel.getNumRows(), 0) << "both chains empty: no header rows";
    rig.put(AudioSource::chainPost, { "P0", "P1" });
    // One header and two effects; the empty pre chain adds no header.
    EXPECT_EQ(rig.panel.getNumRows(), 3);
    juce::Colour colour;
    EXPECT_EQ(rig.panel.rowText(0, colour), "Post Instrument");
    EXPECT_EQ(rig.panel.rowOf(0).effect, -1);
    rig.put(AudioSource::chainPre, { "Q0" });
    struct Case
    {
        int row, chain, effect;
    };
    // The pre chain is 0 and comes first, the post chain is 1. With Q0, P0 and P1 the rows are:
    // pre header, Q0, post header, P0, P1. An effect of -1 marks a header, and row 5, past the
    // end, gives -1 for both.
    for (auto const& c :
         std::vector<Case> { { 0, 0, -1 }, { 1, 0, 0 }, { 2, 1, -1 }, { 3, 1, 0 }, { 4, 1, 1 }, { 5, -1, -1 } })
    {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(rig.panel.rowOf(c.row).chain, c.chain);
        EXPECT_EQ(rig.panel.rowOf(c.row).effect, c.effect);
        if (c.effect >= 0)
        {
            // rowFor is the inverse of rowOf for effect rows; headers are left out here because
            // they have no effect index.
            EXPECT_EQ(rig.panel.rowFor(c.chain, c.effect), c.row);
        }
    }
    EXPECT_EQ(rig.panel.getNumRows(), 5);
}

TEST(FxInsertPanel, RowTextsAndColours)
{
    InsertRig rig;
    vantelo::NativePluginFormat format;
    juce::String error;
    auto native = std::make_shared<AudioPlugin>(
        format.createInstanceFromDescription(vantelo::NativePluginFormat::getPluginDescription(1), 0.0, 0, error));
    ASSERT_NE(native->getInstance(), nullptr);
    juce::PluginDescription d;
    native->fillInPluginDescription(d);
    native->setBypassed(true);
    rig.source.pushEffect(AudioSource::chainPost, native);
    rig.source.pushEffect(AudioSource::chainPost,
                          std::make_shared<vantelo::Absent<AudioPlugin>>("VST3", PluginId(), "Gone"));
    rig.source.pushEffect(AudioSource::chainPost, spy("Plain"));
    rig.panel.list().updateContent();
    auto const base = juce::Colours::white;
    // rowText takes the colour by reference and replaces it only for some rows, so it is set back
    // to the base before each call. The "Plain" row shows that an ordinary effect leaves it alone.
    auto colour = base;
    // Row 0 is the header, so the three effects are rows 1 to 3. The format suffix comes before
    // the bypass suffix.
    EXPECT_EQ(rig.panel.rowText(1, colour), d.descriptiveName + " (Native) (Bypassed)");
    EXPECT_EQ(colour, juce::Colours::lightgoldenrodyellow);
    colour = base;
    rig.panel.rowText(2, colour);
    EXPECT_EQ(colour, juce::Colours::indianred);
    colour = base;
    EXPECT_EQ(rig.panel.rowText(3, colour), "Plain");
    EXPECT_EQ(colour, base);
}

// The ids of both menus: 100 + i the pre chain, 50000 + i the post chain, 100000 + k a
// template; the others do nothing.
TEST(FxInsertPanel, MenuIdsInsertWhereTheyName)
{
    // Inserted effects open their editor windows: desktop windows.
    testing_support::withDesktopWindows([] {
        InsertRig rig;
        auto const templates = rig.home.folder().getChildFile("res/Templates/EMP");
        ASSERT_TRUE(templates.createDirectory());
        juce::MidiMessageSequence track;
        // The smallest useful template: one note lasting 96 ticks, which is one quarter at 96
        // ticks per quarter.
        track.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        track.addEvent(juce::MidiMessage::noteOff(1, 60), 96);
        juce::MidiFile file;
        file.setTicksPerQuarterNote(96);
        file.addTrack(track);
        // Written in reverse order, so that the sorted listing checked below does not come from
        // the order of creation.
        for (auto const* name : { "t02.Zeta.mid", "t01.Arpeggio.mid" })
        {
            // The stream is closed at the end of each pass, so both files are complete before the
            // folder is listed.
            juce::FileOutputStream out(templates.getChildFile(name));
            file.writeTo(out);
        }
        // Has to be set before the listing below, which looks for the templates under this folder.
        setenv("VANTELO_RESOURCES_DIR", rig.home.folder().getChildFile("res").getFullPathName().toRawUTF8(), 1);

        std::vector<juce::File> listed;
        FxInsertComponent::getAvailableVEMPTemplates(listed);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].getFileName(), "t01.Arpeggio.mid") << "sorted by template name";

        for (auto const id : { 0, 1, 2, 3, 4, 5, 6, 7, 99 })
            rig.panel.editEffect(id);
        EXPECT_TRUE(rig.source.getChain(0).empty() && rig.source.getChain(1).empty()) << "0 to 99 insert nothing";

        // 101 is description 1 of the pre chain, Beta, and 50000 is description 0 of the post
        // chain, Alpha. 50002 would be a third description, but the registry holds two, so nothing
        // is inserted.
        rig.panel.editEffect(101);
        rig.panel.editEffect(50000);
        rig.panel.editEffect(50002); // no such description
        EXPECT_EQ(rig.names(0), (std::vector<juce::String> { "Beta" }));
        EXPECT_EQ(rig.names(1), (std::vector<juce::String> { "Alpha" }));
        // Index 0 is Beta, the first effect made. Locking the weak_ptr also proves that the chain
        // still holds it.
        auto opened = rig.created[0].lock();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->windows, 1) << "an inserted effect opens its editor";

        // The template ids count through the files this menu lists, so it is built before the id
        // 100000 is used.
        rig.panel.getVEMPMenu();
        rig.panel.editEffect(100000);
        ASSERT_EQ(rig.source.getChain(0).size(), 2u);
        // Index 1, because Beta already stands in the pre chain and the template was appended
        // behind it.
        auto* processor = dynamic_cast<vantelo::MidiTemplateProcessor*>(rig.source.getChain(0)[1]->getInstance());
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(processor->getTemplateName(), "Arpeggio") << "the id means the file the menu listed";
        rig.panel.editEffect(100000 + 2);
        EXPECT_EQ(rig.source.getChain(0).size(), 2u) << "a template beyond the list inserts nothing";

        // The selected row places the effect only inside the chain the id names.
        rig.panel.list().updateContent();
        // Rows now: 0 pre header, 1 Beta, 2 the template, 3 post header, 4 Alpha. The selection
        // lies in the post chain while the id names the pre chain, so it must not decide the
        // place.
        rig.select({ 4 }); // post effect 0
        rig.panel.editEffect(100); // a pre-chain id
        EXPECT_EQ(rig.names(0).back(), "Alpha") << "appended to the pre chain";
        rig.panel.list().updateContent();
        // The pre chain has grown by one since, so post effect 0 moved from row 4 to row 5; rowFor
        // finds it after the list is updated.
        rig.select({ rig.panel.rowFor(1, 0) });
        rig.panel.editEffect(50001);
        EXPECT_EQ(rig.names(1), (std::vector<juce::String> { "Beta", "Alpha" }))
            << "in front of the selected post effect";
        // The environment belongs to the whole process, so the variable is removed before other
        // tests run.
        unsetenv("VANTELO_RESOURCES_DIR");
    });
}

TEST(FxInsertPanel, AddMenuOffersThePostChainAloneWhenAsked)
{
    for (auto const enabled : { true, false })
        for (auto const bus : { false, true })
        {
            SCOPED_TRACE(juce::String(enabled ? "enabled" : "off") + (bus ? " bus" : ""));
            testing_support::TempHome home;
            vantelo::PluginsManager plugins;
            auto returns = AudioSource::Returns::createDefault("Returns");
            AudioSource plain;
            testing_support::RecordingServices services;
            services.m_preInstruments = enabled;
            FxInsertComponent panel(bus ? static_cast<AudioSource*>(returns->getChildren()[0]) : &plain,
                                    juce::Colours::black);
            services.hold(panel);
            // The split into two chains appears only when pre instruments are enabled and the
            // source is not a bus. Otherwise there is one chain to offer and the formats move up
            // to the top level.
            auto const add = topLevel(*panel.makeEffectsMenu());
            if (enabled && !bus)
                EXPECT_EQ(add, (std::vector<juce::String> { "Pre Instrument", "Post Instrument" }));
            else
                EXPECT_EQ(add, (std::vector<juce::String> { "VST3", "Native" }));
            std::vector<std::pair<juce::String, int>> items;
            walk(*panel.makeContextMenu(), "", items);
            // An entry that sits below the pre-instrument submenu stands for the whole branch, so
            // finding its full path tells whether the branch was built.
            bool const bothInInsert = std::any_of(items.begin(), items.end(), [](auto const& i) {
                return i.first == "/Insert/Pre Instrument/Enhanced Midi Play";
            });
            EXPECT_EQ(bothInInsert, enabled) << "the context menu ignores the bus";
        }
}

TEST(FxInsertPanel, ContextMenuFollowsTheSelection)
{
    InsertRig rig;
    // Gives (enabled, ticked) for an id, searching submenus too, or an empty optional when the
    // menu has no such item. Comparing the optional with a pair therefore also fails when the item
    // is absent.
    auto const enabled = [](juce::PopupMenu const& menu, int id) {
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().itemID == id)
                return std::optional<std::pair<bool, bool>>({ it.getItem().isEnabled, it.getItem().isTicked });
        return std::optional<std::pair<bool, bool>>();
    };
    auto menu = rig.panel.makeContextMenu();
    EXPECT_EQ(enabled(*menu, 2), std::make_pair(false, false));
    EXPECT_EQ(enabled(*menu, 3), std::make_pair(false, false));
    EXPECT_FALSE(enabled(*menu, 4)->first);
    EXPECT_TRUE(enabled(*menu, 5).has_value()) << "the template switches show for an empty selection";

    rig.put(AudioSource::chainPost, { "A", "B" });
    rig.source.getChain(1)[0]->setBypassed(true);
    rig.select({ 1, 2 });
    // A menu shows the state at the time it was built, so it is made again after the selection and
    // the bypass have changed.
    menu = rig.panel.makeContextMenu();
    EXPECT_EQ(enabled(*menu, 2), std::make_pair(true, false));
    EXPECT_EQ(enabled(*menu, 3), std::make_pair(false, false)) << "Edit wants one effect";
    EXPECT_EQ(enabled(*menu, 4), std::make_pair(true, false)) << "mixed bypass is not ticked";
    // Two ordinary effects are selected, so the template switches are gone, unlike with the empty
    // selection above.
    EXPECT_FALSE(enabled(*menu, 5).has_value());
}

TEST(FxInsertPanel, LatencyRefusedInsertShowsTheMessage)
{
    InsertRig rig;
    testing_support::OfflineRender render(rig.root);
    render.prepare(64, 48000.0);
    // Read by the effect maker during the insert below, so the new effect reports 64 samples.
    rig.latency = 64;
    int before = 0;
    rig.panel.onBeforeChange = [&before] { ++before; };
    rig.panel.insertEffect(-1, 50000);
    EXPECT_TRUE(rig.source.getChain(1).empty());
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].title, "Plug-in Latency");
    EXPECT_TRUE(rig.messages.shown[0].text.startsWith("The plug-in reports latency = 64 samples."));
    EXPECT_EQ(rig.messages.shown[0].size, 0x20000);
    // The callback comes before the latency check has decided, so it is called once even though
    // the insert is refused.
    EXPECT_EQ(before, 1);
    EXPECT_TRUE(rig.created[0].expired()) << "the refused effect is dropped";
    render.release();
}

TEST(FxInsertPanel, MovesKeepTheOrderAndTheSelection)
{
    InsertRig rig;
    rig.put(AudioSource::chainPost, { "A", "B", "C", "D" });
    rig.select({ 2, 3 });
    // Rows 2 and 3 are B and C. Moving them down by one lets D pass above the pair: A, B, C, D
    // becomes A, D, B, C.
    rig.panel.moveSelected(1);
    EXPECT_EQ(rig.names(1), (std::vector<juce::String> { "A", "D", "B", "C" }));
    // One list per chain, holding effect indices: B and C now sit at 2 and 3 of the post chain,
    // which are rows 3 and 4.
    std::vector<int> selected[2];
    rig.panel.getSelectedEffects(selected);
    EXPECT_EQ(selected[1], (std::vector<int> { 2, 3 })) << "B and C still selected";

    struct Case
    {
        std::vector<int> rows;
        int direction;
        char const* title;
        char const* text;
    };
    rig.put(AudioSource::chainPre, { "X" });
    // Rows now: 0 pre header, 1 X, 2 post header, 3 A, 4 D, 5 B, 6 C.
    for (auto const& c : std::vector<Case> {
             { { 3 }, -1, "Cannot Move", "The selected effect(s) cannot go further up" },
             { { 6 }, 1, "Cannot Move", "The selected effect(s) cannot go further down" },
             { { 1, 3 },
               1,
               "Cannot Move",
               "You need to select only pre instrument or post instrument effects in order to move" },
             { {}, 1, "No Effect Selected", "You need to select at least one effect in order to move it" } })
    {
        SCOPED_TRACE(c.text);
        juce::SparseSet<int> set;
        for (auto r : c.rows)
            set.addRange({ r, r + 1 });
        rig.panel.list().setSelectedRows(set, juce::dontSendNotification);
        // Messages pile up in the rig, so the earlier ones are cleared to count just this move's.
        rig.messages.shown.clear();
        rig.panel.moveSelected(c.direction);
        ASSERT_EQ(rig.messages.shown.size(), 1u);
        EXPECT_EQ(rig.messages.shown[0].title, c.title);
        EXPECT_EQ(rig.messages.shown[0].text, c.text);
        EXPECT_EQ(rig.names(1), (std::vector<juce::String> { "A", "D", "B", "C" }));
    }
}

// Removal takes the selected effects of both chains out; they die only after the
// source's listeners were told.
TEST(FxInsertPanel, RemovedEffectsDieAfterTheListenersHeard)
{
    InsertRig rig;
    std::vector<juce::String> log;
    rig.source.pushEffect(AudioSource::chainPre, spy("X", 0, [&log] { log.push_back("X gone"); }));
    rig.source.pushEffect(AudioSource::chainPost, spy("A"));
    rig.source.pushEffect(AudioSource::chainPost, spy("B", 0, [&log] { log.push_back("B gone"); }));
    rig.panel.list().updateContent();
    struct Heard : AudioSource::Listener
    {
        void sourcePropertyChanged(AudioSource* s, void* p) override
        {
            // The listener gets a property's address instead of a name. Filtering on the pre chain
            // keeps the post chain's notification out of the log, which leaves a single "heard".
            if (p == s->addressOf(AudioSource::Property::preChain))
                log->push_back("heard");
        }
        void sourceDestructed(AudioSource*) override {}
        std::vector<juce::String>* log;
    } heard;
    heard.log = &log;
    rig.source.addListener(&heard);

    // Nothing is selected yet, so the key produces a message and removes nothing.
    rig.panel.deleteKeyPressed(0);
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].title, "No Plug-in Selected");
    EXPECT_EQ(rig.messages.shown[0].size, 0x10000);

    // Rows: 0 pre header, 1 X, 2 post header, 3 A, 4 B. This selects X and B, one from each chain.
    rig.select({ 1, 4 });
    rig.panel.removeSelected();
    EXPECT_EQ(log, (std::vector<juce::String> { "heard", "X gone", "B gone" }));
    EXPECT_TRUE(rig.names(0).empty());
    EXPECT_EQ(rig.names(1), (std::vector<juce::String> { "A" }));
    // heard is destroyed before the rig, so it has to leave the source's listeners first.
    rig.source.removeListener(&heard);
}

TEST(FxInsertPanel, BypassTurnsAllOnThenAllOff)
{
    InsertRig rig;
    rig.put(AudioSource::chainPost, { "A", "B", "C" });
    rig.source.getChain(1)[0]->setBypassed(true);
    rig.select({ 1, 2 });
    int before = 0;
    rig.panel.onBeforeChange = [&before] { ++before; };
    // Id 4 toggles the bypass of the selected effects as a group. The first call finds A on and B
    // off and turns both on; the second finds both on and turns both off.
    rig.panel.editEffect(4);
    EXPECT_TRUE(rig.source.getChain(1)[0]->isBypassed());
    EXPECT_TRUE(rig.source.getChain(1)[1]->isBypassed()) << "mixed: all on";
    rig.panel.editEffect(4);
    EXPECT_FALSE(rig.source.getChain(1)[0]->isBypassed());
    EXPECT_FALSE(rig.source.getChain(1)[1]->isBypassed()) << "all on: all off";
    EXPECT_FALSE(rig.source.getChain(1)[2]->isBypassed()) << "unselected untouched";
    // One callback per command, not per effect: two commands on two effects give 2.
    EXPECT_EQ(before, 2);

    rig.select({ 3 });
    auto* c = dynamic_cast<WindowSpy*>(rig.source.getChain(1)[2].get());
    rig.panel.listBoxItemDoubleClicked(3, testing_support::mouseAt(rig.panel.list(), { 5, 5 }));
    EXPECT_EQ(c->windows, 1);
    rig.panel.listBoxItemDoubleClicked(0, testing_support::mouseAt(rig.panel.list(), { 5, 5 }));
    EXPECT_EQ(c->windows, 1) << "a header opens nothing";
}

// A chain notification from another thread refreshes the list later, on the message
// thread, and is dropped when the panel has gone.
TEST(FxInsertPanel, NotificationsFromAnotherThreadArePosted)
{
    InsertRig rig;
    rig.put(AudioSource::chainPost, { "A" });
    // join() waits until the call has returned, so what is still outstanding when the pump starts
    // is the refresh the panel posted.
    std::thread([&rig] {
        rig.panel.sourcePropertyChanged(&rig.source,
                                        const_cast<void*>(rig.source.addressOf(AudioSource::Property::postChain)));
    }).join();
    testing_support::pumpMessages(20);
    {
        // This panel is destroyed at the end of the block, before the messages are pumped, so its
        // posted refresh is delivered when the panel no longer exists.
        auto gone = std::make_unique<FxInsertComponent>(&rig.source, juce::Colours::black);
        auto* raw = gone.get();
        std::thread([raw, &rig] {
            raw->sourcePropertyChanged(&rig.source,
                                       const_cast<void*>(rig.source.addressOf(AudioSource::Property::preChain)));
        }).join();
    }
    testing_support::pumpMessages(20);
    rig.panel.setSize(320, 140);
    rig.put(AudioSource::chainPre, { "Compressor" });
    rig.source.getChain(1)[0]->setBypassed(true);
    // Row 0 is the pre header, so row 1 is Compressor.
    rig.select({ 1 });
    auto const image = testing_support::snapshotOn(rig.panel, juce::Colour(0xFF2F4454), "mixer/insert-panel.png");
    EXPECT_FALSE(
        testing_support::boundsWhere(image, { 5, 5 + 16, 290, 16 },
                                     [](juce::Colour c) { return c == kormi::ui::Constants::Color::SELECTION_MENU; })
            .isEmpty())
        << "the selected row is filled";
}
} // namespace fx_insert_test
} // namespace
