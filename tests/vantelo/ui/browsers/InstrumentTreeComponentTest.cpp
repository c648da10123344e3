/*
 * Exercises the instrument browser against a registry of fake plugins, a memory pool, loopback
 * MIDI ports and a programs folder in a temporary home. The fixture fills these sources first,
 * builds the browser on them and registers a listener that turns callbacks into strings, so tests
 * can compare whole sequences of events. Tests open tree items and compare the rows as text with
 * their result ids, since rows appear as their parent is opened. The map tests write real files
 * through the browser's static functions and read them back, and failures are recognised by a
 * false result together with the captured log line. The editing and snapshot tests also need the
 * message loop to run, because dialogs close and views settle through it.
 */
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/midi/XGMSLibrary.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/definitions/ProgramDefinitionComponent.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/mixer/SFEditor.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/plugins/FakeDescriptions.h"
#include "support/arranger/ArrangerRig.h"
#include "support/audio/SineSoundfont.h"
#include "support/midi/ManualMidiTime.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace instrument_browser_test
{
using vantelo::ui::InstrumentTreeComponent;
using Item = InstrumentTreeComponent::Item;
namespace Id = vantelo::Settings::Id;

// Shortens the calls that fill the registry and the pool. The arguments are format, name,
// manufacturer, the old style uid and whether the plugin is an instrument; the tests find the uid
// again in m_deprecatedUid.
constexpr auto plugin = &testing_support::pluginDescription;

/** What a listener of the browser is told. */
struct RecordingListener : InstrumentTreeComponent::Listener
{
    void itemClicked(kormi::ui::TreeSoleView::Item const* item) override { calls.push_back("click " + nameOf(item)); }
    void itemDoubleClicked(kormi::ui::TreeSoleView::Item const* item) override
    {
        calls.push_back("double " + nameOf(item));
    }
    void programSelected(juce::File const& file) override
    {
        calls.push_back("program " + file.getFileName().toStdString());
    }
    // Answers the browser's selection queries. Items match by address and files by path, and the
    // null checks keep an unset selectedItem from matching a query that carries no item.
    bool isFileOrItemSelected(kormi::ui::TreeSoleView::Item const* item, juce::File const* file) const override
    {
        return (item != nullptr && item == selectedItem) || (file != nullptr && *file == selectedFile);
    }
    // A null item becomes "-", so a click reported without an item would still show up in calls
    // instead of crashing the test.
    static std::string nameOf(kormi::ui::TreeSoleView::Item const* item)
    {
        return item != nullptr ? item->getUniqueName().toStdString() : "-";
    }

    std::vector<std::string> calls;
    kormi::ui::TreeSoleView::Item const* selectedItem = nullptr;
    juce::File selectedFile;
};

/** One style track per case, for the map adaptation; one note each. */
testing_support::StyleBuilder& fourTracks(testing_support::StyleBuilder& builder)
{
    builder.section("Main A", 100, 1);
    // The order counts: AdaptingWritesFiniteRatios addresses these tracks by index, with Drums at
    // 0, Strings at 1, Piano at 2 and Pad at 3, and expects the name Drums in a warning.
    for (auto const* name : { "Drums", "Strings", "Piano", "Pad" })
        builder.note(builder.track(name), 0, 100, 60);
    return builder;
}

/*  The registry [effect (M), Alpha (M), Xeno (native), Beta (N), Gamma (M)], a shared
    pool A (1 route), B (x, y), C (1 route), one MIDI output, the arranger, a programs
    folder in a temporary home and the browser built on them.
*/
class InstrumentBrowserTest : public ::testing::Test
{
protected:
    InstrumentBrowserTest()
    {
        // The message manager has to exist before the browser's components are built and before
        // messages are pumped.
        juce::MessageManager::getInstance();
        m_programs.createDirectory();
        // The position in this list decides the result id of a plugin, 5000 plus its index. Echo
        // FX is no instrument and gets no row, yet it takes index 0, so Alpha is 5001 and Gamma at
        // index 4 is 5004. Adding an entry in between shifts the expected ids.
        m_plugins.m_descriptions.add(plugin("VST3", "Echo FX", "M", 11, false));
        m_plugins.m_descriptions.add(plugin("VST3", "Alpha", "M", 12, true));
        m_plugins.m_descriptions.add(plugin("RUVI", "Xeno", "Native", 13, true));
        m_plugins.m_descriptions.add(plugin("VST3", "Beta", "N", 14, true));
        m_plugins.m_descriptions.add(plugin("VST3", "Gamma", "M", 15, true));
        m_pool.add("A", plugin("VST3", "PoolA", "P", 21, true));
        // An added pool entry already has one route, so naming the front one and pushing a second
        // gives B exactly x and y. Routes are numbered through the whole pool from 125000: A takes
        // 125000, x 125001, y 125002 and C 125003.
        auto* b = m_pool.add("B", plugin("VST3", "PoolB", "P", 22, true));
        b->m_routes.front().m_name = "x";
        b->m_routes.push_back({});
        b->m_routes.back().m_name = "y";
        m_pool.add("C", plugin("VST3", "PoolC", "P", 23, true));
        // The open output is what makes the "Midi Output" category appear; closing it again is how
        // the first test makes the category vanish.
        m_midi.openDevice(m_ports.addOutput("Synth"));
        m_browser = std::make_unique<InstrumentTreeComponent>();
        m_browser->initialise();
        m_browser->addListener(&m_listener);
    }

    ~InstrumentBrowserTest() override
    {
        // The browser goes first and the loop runs once more while the registry, pool, engine and
        // host are still alive, so a message left over from its teardown does not meet destroyed
        // members.
        m_browser.reset();
        testing_support::pumpMessages(1);
    }

    juce::TreeViewItem& root() { return *m_browser->m_pTreeView->getRootItem(); }

    /** The child of parent whose painted text (label, else name, else category) is text. */
    static Item* child(juce::TreeViewItem& parent, juce::String const& text)
    {
        // Rows of other types, such as folders and soundfonts, are passed over by the cast. The
        // first match wins and null means no such row. The parent must be open, or its rows may
        // not be there yet.
        for (int i = 0; i < parent.getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<Item*>(parent.getSubItem(i)))
            {
                juce::String shown;
                juce::Drawable const* icon = nullptr;
                item->getAttributesToPaint(shown, icon);
                if (shown == text)
                    return item;
            }
        return nullptr;
    }

    /** "text id" of every child. */
    static std::vector<std::string> children(juce::TreeViewItem& parent)
    {
        // Three kinds of row are written out: browser items with their result id, folders and
        // soundfonts with their file name. A row of another type would add nothing to the list, so
        // a new row type needs a branch here to be noticed by the comparisons.
        std::vector<std::string> out;
        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* sub = parent.getSubItem(i);
            if (auto* item = dynamic_cast<Item*>(sub))
            {
                juce::String shown;
                juce::Drawable const* icon = nullptr;
                item->getAttributesToPaint(shown, icon);
                out.push_back(shown.toStdString() + " " + std::to_string(item->m_resultId));
            }
            else if (auto* file = dynamic_cast<kormi::ui::FileTreeItem*>(sub))
                out.push_back("folder " + file->m_file.getFileName().toStdString());
            else if (auto* row = dynamic_cast<vantelo::ui::SFEditor::Item*>(sub))
                out.push_back("soundfont " + row->m_file.getFileName().toStdString());
        }
        return out;
    }

    static juce::MouseEvent click(juce::ModifierKeys mods, juce::Component& on)
    {
        // Only the modifiers differ between the events the tests send. Position and time have no
        // bearing, the click count is one and the mouse has not been dragged.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent(source, {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, juce::Time::getCurrentTime(),
                                {}, juce::Time::getCurrentTime(), 1, false);
    }

    // Members are built from top to bottom and destroyed in reverse, so the order below is part of
    // the setup. The home comes first because the folders and settings after it are derived from
    // its path, and it goes last, after everything that may still use files in it.
    testing_support::TempHome m_home;
    juce::File m_programs = m_home.folder().getChildFile("programs");
    // Both directory settings are in place before the plugins manager and the browser are created,
    // so these look into the temporary home and not into the user's folders.
    vantelo::Settings::AutoReinstate m_programsDirectory { Id::programs_directory, m_programs.getFullPathName() };
    vantelo::Settings::AutoReinstate m_bundlesDirectory { Id::bundles_directory,
                                                          m_home.folder().getChildFile("bundles").getFullPathName() };
    // Fixes the page size that the paged numbers depend on. With 10 a page the row at index 12
    // stands on the second page and has number 2, whatever the user's own setting is.
    vantelo::Settings::AutoReinstate m_pageItems { Id::sole_view_max_page_items, 10 };
    vantelo::PluginsManager m_plugins;
    vantelo::MemoryPool::Shared m_pool;
    testing_support::StyleBuilder m_builder;
    // The builder is filled while the rig is being initialised, and fourTracks hands back the same
    // object by reference, so m_builder must stay declared before the rig.
    testing_support::ArrangerRig m_rig { fourTracks(m_builder) };
    testing_support::ManualMidiTime m_time { 1000.0 };
    // The ports refer to the manual time and the engine to the ports, which fixes the order of
    // these three members.
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiEngine m_midi { m_ports };
    testing_support::RecordingExplorerHost m_host;
    RecordingListener m_listener;
    // Declared last and created in the constructor body, because the sources it lists have to be
    // filled by then.
    std::unique_ptr<InstrumentTreeComponent> m_browser;
};

// The hidden root's entries, the MIDI outputs' GM instruments, the pool's routes and one
// group per manufacturer, with the instrument numbering as result ids.
TEST_F(InstrumentBrowserTest, CategoriesOpenIntoNumberedEntries)
{
    EXPECT_EQ(m_browser->getName(), "Instruments Explorer");
    EXPECT_FALSE(m_browser->m_pTreeView->isRootItemVisible());
    // In the lists below, a row that only opens into further rows has result id 0, while one that
    // stands for an instrument has its own number.
    root().setOpen(true);
    EXPECT_EQ(children(root()), (std::vector<std::string> { "folder Polvane Audio", "VST3 0", "Memory Pool 0",
                                                            "Soundfonts 0", "Midi Output 0", "folder programs" }));

    auto* midi = child(root(), "Midi Output");
    ASSERT_NE(midi, nullptr);
    midi->setOpen(true);
    auto const outputs = children(*midi);
    // One Generic entry, the sixteen General MIDI families and Percussion make 18 rows.
    ASSERT_EQ(outputs.size(), 18u);
    EXPECT_EQ(outputs.front(), "Generic 200");
    EXPECT_EQ(outputs[1], "Piano 0");
    EXPECT_EQ(outputs[16], "Sound Effects 0");
    EXPECT_EQ(outputs.back(), "Percussion 129");
    // Paged numbering with 10 a page.
    EXPECT_EQ(static_cast<kormi::ui::TreeSoleView::Item*>(midi->getSubItem(12))->m_number, 2);
    EXPECT_EQ(static_cast<kormi::ui::TreeSoleView::Item*>(midi->getSubItem(12))->m_index, 12);

    auto* organ = child(*midi, "Organ");
    ASSERT_NE(organ, nullptr);
    // Families count from 0, so Organ is 2 and covers programs 16 to 23. A result id is the
    // program plus one, hence 17 to 24 for its rows, and Percussion takes 129, the number after
    // the last melodic program's 128.
    EXPECT_EQ(organ->m_gmFamily, 2);
    organ->setOpen(true);
    EXPECT_EQ(children(*organ),
              (std::vector<std::string> { "Drawbar Organ 17", "Percussive Organ 18", "Rock Organ 19", "Church Organ 20",
                                          "Reed Organ 21", "Accordion 22", "Harmonica 23", "Tango Accordion 24" }));

    auto* pool = child(root(), "Memory Pool");
    pool->setOpen(true);
    // B shows 0 because it has two routes and opens into them; A and C have a single route each
    // and are themselves the entry to choose.
    EXPECT_EQ(children(*pool), (std::vector<std::string> { "A 125000", "B 0", "C 125003" }));
    auto* b = child(*pool, "B");
    b->setOpen(true);
    EXPECT_EQ(children(*b), (std::vector<std::string> { "x 125001", "y 125002" }));

    // Alpha and Gamma of M lie apart in the list, with Beta of N between: still one M group.
    auto* vst3 = child(root(), "VST3");
    vst3->setOpen(true);
    EXPECT_EQ(children(*vst3), (std::vector<std::string> { "M 0", "N 0" }));
    auto* m = child(*vst3, "M");
    m->setOpen(true);
    EXPECT_EQ(children(*m), (std::vector<std::string> { "Alpha 5001", "Gamma 5004" }));
    EXPECT_EQ(child(*m, "Alpha")->m_deprecatedUid, 12);
    EXPECT_EQ(child(*m, "Alpha")->m_uniqueId, 120);
    // The unique name is built from format, manufacturer, result id and name, so it changes when
    // the plugin moves in the registry.
    EXPECT_EQ(child(*m, "Gamma")->getUniqueName(), "VST3_M_5004_Gamma");

    // Closing and reopening shows current data.
    auto* soundfonts = child(root(), "Soundfonts");
    // The folder is opened while the registry has no soundfont and then closed, so the second
    // opening has to build its rows afresh to show the one added in between.
    soundfonts->setOpen(true);
    EXPECT_TRUE(children(*soundfonts).empty());
    soundfonts->setOpen(false);
    vantelo::SoundfontDescription entry;
    entry.file = m_home.folder().getChildFile("Tiny.sf2");
    m_plugins.m_soundfonts.add(entry);
    soundfonts->setOpen(true);
    EXPECT_EQ(children(*soundfonts), (std::vector<std::string> { "soundfont Tiny.sf2" }));

    // Without an output, no "Midi Output".
    m_midi.closeDevice(m_midi.devices().front()->output->getIdentifier());
    // The category was made while the output was open, so the tree is built again before looking
    // for it. The root is also fetched again through root() and no earlier row pointer is used
    // after this.
    m_browser->resetRootItem();
    root().setOpen(true);
    EXPECT_EQ(child(root(), "Midi Output"), nullptr);
}

// With no audio device open (nothing prepares the SoundFont nodes) the SoundFont folder
// lists a file's presets, and a strip playing one of them shows the preset's name.
TEST_F(InstrumentBrowserTest, SoundFontPresetsNamedWithoutAnAudioDevice)
{
    auto const file = m_home.folder().getChildFile("GM Set.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(file, testing_support::generalMidiPresets()));
    vantelo::SoundfontDescription entry;
    entry.file = file;
    entry.isDefault = true;
    // The file is registered before the root is opened, so the folder finds it on its first
    // opening.
    m_plugins.m_soundfonts.add(entry);

    root().setOpen(true);
    auto* soundfonts = child(root(), "Soundfonts");
    ASSERT_NE(soundfonts, nullptr);
    soundfonts->setOpen(true);
    ASSERT_EQ(soundfonts->getNumSubItems(), 1);
    auto* font = soundfonts->getSubItem(0);
    font->setOpen(true);
    // Sixteen General MIDI families of eight presets, then the drum bank.
    ASSERT_EQ(font->getNumSubItems(), 17);
    // Walks the families in order, so the index in names equals the program number: family 6, row
    // 0 is program 48. Sixteen times eight gives 128 names, and the drum kit follows at index 128.
    std::vector<std::string> names;
    for (int f = 0; f < font->getNumSubItems(); ++f)
    {
        auto* group = font->getSubItem(f);
        group->setOpen(true);
        for (int i = 0; i < group->getNumSubItems(); ++i)
            if (auto* row = dynamic_cast<vantelo::ui::SFEditor::Item*>(group->getSubItem(i)))
                names.push_back(row->presetName().toStdString());
    }
    ASSERT_EQ(names.size(), 129u);
    EXPECT_EQ(names[0], "GM 0");
    EXPECT_EQ(names[127], "GM 127");
    EXPECT_EQ(names[128], "Kit");

    // A melody strip's box: the voice, not the file.
    vantelo::Track track;
    vantelo::ui::SelectInstrumentComponent box(&track);
    for (auto const& [program, name] : { std::pair { 0, "GM 0" }, std::pair { 48, "GM 48" } })
    {
        // The arguments are the file, bank 0, the program and the instrument the track holds so
        // far, so the second round changes from program 0 to 48 on the same track. The box is then
        // updated by hand before its text is read.
        track.setInstrument(m_plugins.createSoundfont(&file, 0, program, track.getInstrument()), true);
        ASSERT_NE(track.getInstrument(), nullptr);
        box.updateUI();
        EXPECT_EQ(box.m_textButton.getButtonText(), juce::String(name));
    }
}

// Instruments drag with their result id, groups not at all, programs as "program"; only a
// plain left click reaches the listeners.
TEST_F(InstrumentBrowserTest, DragsAndClicks)
{
    root().setOpen(true);
    auto* midi = child(root(), "Midi Output");
    midi->setOpen(true);
    auto const generic = child(*midi, "Generic")->getDragSourceDescription();
    EXPECT_EQ(juce::JSON::toString(generic, true), R"({"id": "instrument", "resultId": 200})");
    // A void description marks a row that cannot be dragged, which holds for a family as well as
    // for the whole category.
    EXPECT_TRUE(child(*midi, "Organ")->getDragSourceDescription().isVoid());
    EXPECT_TRUE(midi->getDragSourceDescription().isVoid());

    auto const program = m_programs.getChildFile("Lead.json");
    program.replaceWithText("{}");
    auto const dragged = m_browser->fileFilter().getDragSourceDescription(program);
    EXPECT_EQ(dragged["id"].toString(), "program");
    EXPECT_EQ(dragged["value"].toString(), program.getFullPathName());
    EXPECT_FALSE((bool) dragged["directory"]);
    EXPECT_TRUE((bool) m_browser->fileFilter().getDragSourceDescription(m_programs)["directory"]);

    // The row stands for the whole file, so bank and preset are both -1 in its description. The
    // file is never written here: the drag description and the click need only its path.
    vantelo::ui::SFEditor::Item sf(m_browser.get(), m_home.folder().getChildFile("GM.sf2"));
    EXPECT_EQ(juce::JSON::toString(sf.getDragSourceDescription(), true),
              R"({"id": "instrument", "sf": ")" + m_home.folder().getChildFile("GM.sf2").getFullPathName()
                  + R"(", "bank": -1, "preset": -1})");

    // A row's drag image: the icon and its label in white, 256 x 24.
    auto* drums = child(*midi, "Percussion");
    auto const image = m_browser->dragImageFor(*drums);
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 256, 24));
    // The label is counted from x 30 to the right edge at 256, clear of the 24 pixel icon square,
    // so neither check can pass on the other's pixels. The threshold on alpha leaves out faint
    // edge pixels.
    EXPECT_GT(testing_support::countWhere(image, { 30, 0, 226, 24 }, [](juce::Colour c) { return c.getAlpha() > 60; }),
              20)
        << "the label";
    EXPECT_GT(testing_support::countWhere(image, { 0, 0, 24, 24 }, [](juce::Colour c) { return c.getAlpha() > 60; }),
              20)
        << "the icon";
    EXPECT_EQ(testing_support::countWhere(m_browser->dragImageFor(*midi), { 30, 0, 226, 24 },
                                          [](juce::Colour c) { return c.getAlpha() > 60; }),
              0)
        << "a group has no label";
    using M = juce::ModifierKeys;
    // Six actions follow and four reach the listener: the plain left click, the double click, the
    // click on the soundfont row and the program set as file. The clicks with shift and with the
    // right button leave no trace in calls.
    drums->itemClicked(click(M(M::leftButtonModifier), *m_browser));
    drums->itemClicked(click(M(M::leftButtonModifier | M::shiftModifier), *m_browser));
    drums->itemClicked(click(M(M::rightButtonModifier), *m_browser));
    drums->itemDoubleClicked(click(M(M::leftButtonModifier), *m_browser));
    sf.itemClicked(click(M(M::leftButtonModifier), *m_browser));
    m_browser->setFile(program, false);
    EXPECT_EQ(m_listener.calls,
              (std::vector<std::string> { "click VTMI_Drums_129_Percussion", "double VTMI_Drums_129_Percussion",
                                          "click " + sf.getUniqueName().toStdString(), "program Lead.json" }));

    m_listener.selectedItem = drums;
    m_listener.selectedFile = program;
    EXPECT_TRUE(m_browser->isItemSelected(drums));
    EXPECT_FALSE(m_browser->isItemSelected(midi));
    EXPECT_TRUE(m_browser->fileFilter().isSelected(program));
    EXPECT_FALSE(m_browser->fileFilter().isSelected(m_programs));
    // The listener still names drums as selected, so the false answer below can only come from its
    // removal: the browser keeps no selection state of its own for this query.
    m_browser->removeListener(&m_listener);
    EXPECT_FALSE(m_browser->isItemSelected(drums));
}

/** Every file and folder below folder, as paths relative to it. */
std::vector<std::string> treeOf(juce::File const& folder)
{
    std::vector<std::string> out;
    // The walk goes through all levels and leaves out the folder itself. Its order depends on the
    // file system, so the paths are sorted before they are compared.
    for (auto const& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        out.push_back(entry.getFile().getRelativePathFrom(folder).toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

// A GM map holds 16 family folders, 128 program files and the drum kit; a clash or a name
// that is no plain folder name makes nothing and leaves what exists.
TEST_F(InstrumentBrowserTest, GMMapsAreMadeOnceUnderPlainNames)
{
    auto const maps = vantelo::Resource::workingDirectory(vantelo::Resource::ProgramGM);
    ASSERT_TRUE(InstrumentTreeComponent::createGMMap("Live"));
    auto const tree = treeOf(maps.getChildFile("Live"));
    // 16 folders, 128 programs and Percussion.json give 145 entries. Both numbers in a path start
    // at 0: Gunshot is program 127, which is 15 * 8 + 7, so it lies as (7) in folder (15).
    EXPECT_EQ(tree.size(), 145u);
    for (auto const* path : { "(0) Piano/(0) Acoustic Grand Piano.json", "(2) Organ/(0) Drawbar Organ.json",
                              "(15) Sound Effects/(7) Gunshot.json", "Percussion.json", "(15) Sound Effects" })
        EXPECT_NE(std::find(tree.begin(), tree.end(), path), tree.end()) << path;
    // Fresh program files are empty. The edit test relies on this, since an empty file opens the
    // dialog for a new program.
    EXPECT_EQ(maps.getChildFile("Live/(5) Strings/(0) Violin.json").getSize(), 0);

    auto const kept = maps.getChildFile("Live/Percussion.json");
    // Marks one file with content of its own, so a refused call that had nevertheless rewritten
    // the map would be seen in the check after the loop.
    kept.replaceWithText("{\"program\": {}}");
    struct Case
    {
        char const* name;
        char const* log;
    };
    for (auto const& c : { Case { "Live", "Failed to create GM Map directory: A GM Map already exists with that name" },
                           Case { "a/../b", "Failed to create GM Map directory: \"a/../b\" is not a valid name" },
                           Case { "..", "Failed to create GM Map directory: \"..\" is not a valid name" } })
    {
        // A capture for each case, so a message from the case before cannot satisfy the check.
        testing_support::LogCapture log;
        EXPECT_FALSE(InstrumentTreeComponent::createGMMap(c.name)) << c.name;
        EXPECT_TRUE(log.contains(c.log, spdlog::level::critical)) << c.name;
    }
    EXPECT_EQ(kept.loadFileAsString(), "{\"program\": {}}");
    // The 145 entries of the map plus the folder Live itself, seen from one level higher.
    EXPECT_EQ(treeOf(maps).size(), 146u) << "nothing made beside the first map";
}

/** The texts of a menu's items (submenus as "name/"), enabled or "(off)". */
std::vector<std::string> menuTexts(juce::PopupMenu const& menu)
{
    std::vector<std::string> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        if (item.isSeparator)
            continue;
        // The state is part of the text, so a single comparison covers both the presence of an
        // item and whether it can be chosen.
        out.push_back(item.text.toStdString() + (item.isEnabled ? "" : " (off)"));
    }
    return out;
}

std::vector<std::string> newMenuOf(InstrumentTreeComponent& browser, juce::File const& folder)
{
    // The menu is held in a local for the whole loop because the iterator and the submenu refer
    // into it. The texts are copied out before it goes, and a menu without a "New" submenu gives
    // an empty list.
    auto menu = browser.createMenu(folder);
    for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
        if (it.getItem().text == "New" && it.getItem().subMenu != nullptr)
            return menuTexts(*it.getItem().subMenu);
    return {};
}

// Which folders offer which map items, and when the adaptation may run.
TEST_F(InstrumentBrowserTest, MapItemsPerFolder)
{
    ASSERT_TRUE(InstrumentTreeComponent::createGMMap("Live"));
    auto const gm = vantelo::Resource::workingDirectory(vantelo::Resource::ProgramGM);
    auto const generic = vantelo::Resource::workingDirectory(vantelo::Resource::ProgramGeneric);
    // No generic map has been created in this test, so the folder has to be made by hand; the GM
    // folder came with the map above.
    generic.createDirectory();
    using V = std::vector<std::string>;
    EXPECT_EQ(newMenuOf(*m_browser, m_programs),
              (V { "Instrument...", "Directory...", "GM Map...", "Generic Map..." }));
    EXPECT_EQ(newMenuOf(*m_browser, gm), (V { "Instrument...", "Directory...", "GM Map..." }));
    EXPECT_EQ(newMenuOf(*m_browser, generic), (V { "Instrument...", "Directory...", "Generic Map..." }));
    EXPECT_EQ(newMenuOf(*m_browser, gm.getChildFile("Live")), (V { "Instrument...", "Directory..." }));

    auto const adapt = [this](juce::File const& folder) {
        // The search for the text at position 0 is a prefix test, so the item is found with or
        // without the "(off)" suffix. A "-" means the item is absent, which is distinct from
        // present but disabled.
        for (auto const& text : menuTexts(*m_browser->createMenu(folder)))
            if (text.rfind("Adapt GM Map to the current mixer state", 0) == 0)
                return text;
        return std::string("-");
    };
    // The item belongs to the folder of a map: the folder holding all maps and a family folder
    // inside one do not offer it.
    EXPECT_EQ(adapt(gm.getChildFile("Live")), "Adapt GM Map to the current mixer state");
    EXPECT_EQ(adapt(gm), "-");
    EXPECT_EQ(adapt(gm.getChildFile("Live/(0) Piano")), "-");
    m_host.m_frontPage = vantelo::ui::IExplorerHost::Page::StyleEditor;
    EXPECT_EQ(adapt(gm.getChildFile("Live")), "Adapt GM Map to the current mixer state (off)");
    // Back to the arranger page, where the item was enabled before, so that the style version set
    // next is the only reason left for it to be off.
    m_host.m_frontPage = vantelo::ui::IExplorerHost::Page::Arranger;
    m_rig.preset().m_pStyle->m_version = 3;
    EXPECT_EQ(adapt(gm.getChildFile("Live")), "Adapt GM Map to the current mixer state (off)")
        << "the style has our own chunk";
}

// A generic map from a five-line catalogue: a short line and a program out of range are
// skipped, a quoted comma is kept, a separator in a text stays inside its name.
TEST_F(InstrumentBrowserTest, GenericMapFromTheCatalogue)
{
    auto const misc = m_home.folder().getChildFile("Misc");
    misc.createDirectory();
    // A row holds bank MSB, bank LSB, program, standard, group and name. The first becomes
    // Keys-Synth/XG/(8 0 4) E.Piano 2-B.json: group, then standard, then the three numbers with
    // the name, each slash replaced. "1,2" has too few fields and program 300 is above 127, so
    // five rows leave three files.
    misc.getChildFile(kormi::midi::XGMSLibrary::FILE_NAME_S)
        .replaceWithText("8,0,4,XG,Keys/Synth,E.Piano 2/B\n"
                         "0,0,1,GM,Piano,\"Bright, Piano\"\n"
                         "1,2\n"
                         "0,0,0,GM,Piano,Grand Piano\n"
                         "0,0,300,GM,Piano,Bad\n");
    kormi::midi::XGMSLibrary const catalogue(misc);
    ASSERT_TRUE(InstrumentTreeComponent::createGenericMap("Mine", catalogue));
    auto const map = vantelo::Resource::workingDirectory(vantelo::Resource::ProgramGeneric).getChildFile("Mine");
    EXPECT_EQ(treeOf(map),
              (std::vector<std::string> { "Keys-Synth", "Keys-Synth/XG", "Keys-Synth/XG/(8 0 4) E.Piano 2-B.json",
                                          "Piano", "Piano/GM", "Piano/GM/(0 0 0) Grand Piano.json",
                                          "Piano/GM/(0 0 1) Bright, Piano.json" }));
    testing_support::LogCapture log;
    // The same name again is refused even though the catalogue is unchanged; a map is not merged
    // or refreshed.
    EXPECT_FALSE(InstrumentTreeComponent::createGenericMap("Mine", catalogue));
    EXPECT_TRUE(log.contains("Failed to create Generic Map directory: A map already exists with that name",
                             spdlog::level::critical));
}

// The map's program files of the tracks on MIDI outputs get the ratios of the mixer's
// gain and pan to the file's; ratios that are no number are left out with a warning.
TEST_F(InstrumentBrowserTest, AdaptingWritesFiniteRatios)
{
    ASSERT_TRUE(InstrumentTreeComponent::createGMMap("Live"));
    auto const map = vantelo::Resource::workingDirectory(vantelo::Resource::ProgramGM).getChildFile("Live");
    // Gives the file content before adapting. The result further down keeps "keep" inside the
    // program and adds "relative" to it, while "other" beside the program is gone.
    map.getChildFile("Percussion.json").replaceWithText(R"({"program": {"keep": 1}, "other": 2})");

    auto& style = *m_rig.preset().m_pStyle;
    ASSERT_EQ(style.m_tracks.size(), 4u);
    struct Case
    {
        int channel, program;
        float fileGain, filePan, mixerGain, mixerPan;
    };
    // Each ratio is mixer over file. Case 0: gain 1 / 0.5 = 2, pan 0 / 0 is no number and is left
    // out. Case 1: gain 0.5 / 1 = 0.5, pan 0.25 / 0.5 = 0.5. Case 2: gain 1 / 0 is infinite and
    // left out, pan 1 / 1 = 1. Channel 10 selects Percussion.json; program 40 is family 5, place
    // 0, the Violin.
    Case const cases[] = { { 10, 0, 0.5f, 0.0f, 1.0f, 0.0f },
                           { 1, 40, 1.0f, 0.5f, 0.5f, 0.25f },
                           { 2, 0, 0.0f, 1.0f, 1.0f, 1.0f } };
    for (size_t i = 0; i < 3; ++i)
    {
        auto midi = mtd::make_shared<vantelo::MidiInstrument>();
        style.m_tracks[i]->setInstrument(midi, true);
        midi->setInstrument(vantelo::MidiInstrument::KIND_GM, nullptr, cases[i].program);
        midi->setMidiOutputChannel(cases[i].channel);
        style.m_tracks[i]->setGain(cases[i].fileGain, false);
        style.m_tracks[i]->setPan(cases[i].filePan);
    }
    // The fourth track has no instrument and so no MIDI output. It is still written to the style
    // file, but it adds neither a ratio nor a warning.
    style.m_tracks[3]->setInstrument({}, true);
    auto const file = m_home.folder().getChildFile("Adapt.sty");
    // The style is written while the tracks hold the file values, and only then do the mixer
    // values replace them in memory. Writing after the second loop would make file and mixer
    // equal, and the ratios would no longer show the difference.
    ASSERT_TRUE(style.write(file));
    style.m_file = file;
    for (size_t i = 0; i < 3; ++i)
    {
        style.m_tracks[i]->setGain(cases[i].mixerGain, false);
        style.m_tracks[i]->setPan(cases[i].mixerPan);
    }

    testing_support::LogCapture log;
    ASSERT_TRUE(InstrumentTreeComponent::adaptGMMap(map));
    auto const json = [&map](char const* path) {
        return juce::JSON::toString(kormi::readJSON(map.getChildFile(path)), true);
    };
    EXPECT_EQ(json("Percussion.json"), R"({"program": {"keep": 1, "relative": {"gain": 2.0}}})");
    EXPECT_EQ(json("(5) Strings/(0) Violin.json"), R"({"program": {"relative": {"gain": 0.5, "pan": 0.5}}})");
    EXPECT_EQ(json("(0) Piano/(0) Acoustic Grand Piano.json"), R"({"program": {"relative": {"pan": 1.0}}})");
    // A program that no track plays stays an empty file.
    EXPECT_EQ(map.getChildFile("(0) Piano/(1) Bright Acoustic Piano.json").getSize(), 0);
    auto const warnings = log.texts(spdlog::level::warn);
    // One warning is for the pan of Drums, the other for the gain of Piano, the two ratios that
    // divide by zero.
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(log.contains("Adapting GM map: track Drums keeps the instrument's pan (the style file stores 0)",
                             spdlog::level::warn));
    EXPECT_TRUE(log.contains("Successfully adapted Live", spdlog::level::info));

    // A style file that no longer matches the loaded style is refused.
    auto* last = style.m_tracks.back();
    // The loaded style now has three tracks against four in its file, so they can no longer be
    // paired. The checks up to the push_back are EXPECT and do not return early, so the track is
    // put back even when one fails.
    style.m_tracks.pop_back();
    testing_support::LogCapture refused;
    EXPECT_FALSE(InstrumentTreeComponent::adaptGMMap(map));
    EXPECT_TRUE(refused.contains("Failed to adapt: Unexpected error", spdlog::level::critical));
    style.m_tracks.push_back(last);
}

// Editing a program opens the program dialog on a scratch track attached to the engine,
// detached when the dialog closes; an empty map file is made a program in its own folder,
// and "new" opens the dialog on the folder.
TEST_F(InstrumentBrowserTest, EditingAProgramUsesAScratchTrack)
{
    using vantelo::ui::ProgramDefinitionComponent;
    testing_support::withDesktopWindows([this] {
        // The dialog open now, cancelled; its file and scratch track (null without a dialog).
        auto const cancel = [] {
            // The instance is looked up on each call, as every edit opens a dialog of its own and
            // an earlier pointer is dead once its dialog has closed.
            auto* dialog = ProgramDefinitionComponent::instance();
            if (dialog == nullptr)
                return;
            // The click is delivered through the message loop, so the dialog is still there right
            // after this line. The loop runs until the instance is gone, which also lets the next
            // edit start without a dialog.
            dialog->m_cancel.triggerClick();
            EXPECT_TRUE(
                testing_support::pumpUntil([] { return ProgramDefinitionComponent::instance() == nullptr; }, 2000));
        };
        auto const file = m_programs.getChildFile("Lead.json");
        file.replaceWithText(R"({"program": {"version": 3, "name": "Lead", "gain": 0.5}})");
        m_browser->editFile(file);
        auto* dialog = ProgramDefinitionComponent::instance();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_file, file);
        EXPECT_EQ(dialog->m_pTarget, nullptr);
        // A second owner keeps the track alive past the dialog, so that its parent can be read
        // after cancelling. Without it the check would touch a destroyed track.
        std::shared_ptr<vantelo::Track> held = dialog->m_spTrack;
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->getName(), "Program");
        EXPECT_EQ(held->m_channel, 1);
        EXPECT_EQ(held->getAudioParent(), &m_rig.m_audio);
        cancel();
        EXPECT_EQ(held->getAudioParent(), nullptr) << "the scratch track left the engine with its dialog";
        held.reset();

        ASSERT_TRUE(InstrumentTreeComponent::createGMMap("Live"));
        auto const empty = vantelo::Resource::workingDirectory(vantelo::Resource::ProgramGM)
                               .getChildFile("Live/(0) Piano/(0) Acoustic Grand Piano.json");
        m_browser->editFile(empty);
        dialog = ProgramDefinitionComponent::instance();
        ASSERT_NE(dialog, nullptr) << "a new program in the map file's folder";
        // The dialog gets the folder and not the empty file, just as it does for newFile below.
        EXPECT_EQ(dialog->m_file, empty.getParentDirectory());
        EXPECT_EQ(dialog->m_pTarget, nullptr);
        cancel();
        // The file does not exist, so no dialog opens and there is nothing to cancel before the
        // next step.
        m_browser->editFile(m_programs.getChildFile("Missing.json"));
        EXPECT_EQ(ProgramDefinitionComponent::instance(), nullptr) << "nothing to edit";
        m_browser->newFile(m_programs);
        dialog = ProgramDefinitionComponent::instance();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_file, m_programs);
        cancel();
    });
}

// The paged top level as the performer sees it on stage.
TEST_F(InstrumentBrowserTest, PagedTopLevelSnapshot)
{
    // The view mode is set before the size and the layout call, so that the paged view is the one
    // laid out. The messages pumped afterwards give pending updates a chance to run before the
    // picture is taken.
    m_browser->m_viewFlags = vantelo::ui::FileTreeComponentBase::VIEW_PAGED;
    m_browser->setSize(760, 300);
    m_browser->setError();
    m_browser->resized();
    testing_support::pumpMessages(20);
    auto const image = testing_support::snapshotOf(*m_browser, "instrument-browser/paged-top-level.png");
    EXPECT_TRUE(m_browser->m_pSoleView->isVisible());
    // The paged view stands at the top of its own items, which match the tree's.
    EXPECT_EQ(m_browser->m_pSoleView->m_pCurrentItem, m_browser->m_pSoleView->m_pRootItem);
    ASSERT_NE(m_browser->m_pSoleView->m_pRootItem, nullptr);
    // The same six entries that the first test lists for the root; both views have to be filled
    // from the same categories.
    EXPECT_EQ(m_browser->m_pSoleView->m_pRootItem->getNumSubItems(), 6);
    EXPECT_EQ(root().getNumSubItems(), 6);
    // Ink in the tile grid (the tiles' names and icons).
    EXPECT_GT(
        testing_support::countWhere(image, { 0, 0, 760, 200 }, [](juce::Colour c) { return c.getBrightness() > 0.8f; }),
        200);
}
} // namespace instrument_browser_test
} // namespace
