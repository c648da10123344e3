/*
 * Exercises the resource search window from index to result rows. The fixture points the directory
 * options at temporary folders, a test fills them with small files and then creates the window,
 * which begins indexing; waitForIndex pumps the message loop until the pass is over. Typed text
 * becomes a query whose hits are in m_matches, while sub-items appear just for available, ticked
 * kinds that have a live browser. The same index answers findMissingResource, which may be called
 * from other threads.
 */
#include "vantelo/ui/search/SearchResourcesComponent.h"

#include "kormi/ui/ModalWindow.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include "support/FakeProgressFront.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/SimpleArranger.h"
#include "support/ui/RecordingExplorerHost.h"
#include "support/ui/RecordingSongEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <random>

namespace
{
namespace resource_search_test
{
using vantelo::Resource;
using vantelo::ui::SearchResourcesComponent;
namespace Id = vantelo::Settings::Id;

/** A working directory of every indexed kind inside a temporary home. */
struct KindFolders
{
    testing_support::TempHome m_home;
    juce::File folder(char const* name) const { return m_home.folder().getChildFile(name); }
    // Held by pointer so that the option objects stay where they are when the vector grows.
    // Declared after m_home, they are destroyed before the folders they name.
    std::vector<std::unique_ptr<vantelo::Settings::AutoReinstate>> m_options;
    KindFolders()
    {
        for (auto const& [id, name] :
             std::vector<std::pair<unsigned, char const*>> { { Id::styles_directory, "styles" },
                                                             { Id::presets_directory, "presets" },
                                                             { Id::programs_directory, "programs" },
                                                             { Id::songs_directory, "songs" },
                                                             { Id::audio_directory, "audio" },
                                                             { Id::patterns_directory, "patterns" },
                                                             { Id::banks_directory, "banks" },
                                                             { Id::lyrics_directory, "lyrics" },
                                                             { Id::pads_directory, "pads" },
                                                             { Id::bundles_directory, "bundles" } })
        {
            // The folder exists before the option points to it, so whoever reads the option finds
            // a real directory.
            folder(name).createDirectory();
            m_options.push_back(std::make_unique<vantelo::Settings::AutoReinstate>(id, folder(name).getFullPathName()));
        }
    }
};

/** Pumps the message loop until the pass has ended (a few seconds at most). */
bool waitForIndex(SearchResourcesComponent& search)
{
    // At most 400 rounds, so a pass that hangs fails the test and does not block the run. Sleeping
    // would not do, because the message thread has to keep working.
    for (int n = 0; n < 400 && search.isIndexing(); ++n)
        testing_support::pumpMessages(10);
    // False means the time ran out; callers wrap this in ASSERT_TRUE because results read during a
    // pass prove nothing.
    return !search.isIndexing();
}

// One match reduced to plain values, so that what the window found and what a simple search
// expects can be sorted, compared and printed by GoogleTest.
struct Row
{
    int kind;
    std::string text;
    bool operator<(Row const& o) const { return std::tie(kind, text) < std::tie(o.kind, o.text); }
    bool operator==(Row const& o) const = default;
    friend void PrintTo(Row const& r, std::ostream* os) { *os << r.kind << ":" << r.text; }
};

// Base of the tests here. The window is not made in the fixture, because each test must first put
// its files in place for the first pass to see them.
class SearchTest : public ::testing::Test
{
protected:
    // The name may hold a subfolder, as in "Latin/Bossa Pop.STY", hence the parent is created too.
    // The content is a single "x": enough for indexing, which goes by name, but not a style that
    // could be played.
    juce::File make(char const* folder, juce::String const& name)
    {
        auto const file = m_folders.folder(folder).getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText("x");
        return file;
    }
    /** As typing does: the box posts its change, the query runs from the message loop. */
    void type(juce::String const& text)
    {
        // True makes the box report the change, as a keystroke would; without the pumping the
        // query would not have run when the caller looks at the matches.
        m_search->m_searchBox->setText(text, true);
        testing_support::pumpMessages(2);
    }

    // Order matters: members are destroyed from the last to the first, so the window goes before
    // the plug-in manager it indexes, and both go before the folders.
    KindFolders m_folders;
    std::unique_ptr<vantelo::PluginsManager> m_plugins = std::make_unique<vantelo::PluginsManager>();
    std::unique_ptr<SearchResourcesComponent> m_search;
};

/** What the pop-up's rows need: the arranger, the progress front, the host and the style and preset browsers. */
struct RowBrowsers
{
    // Built first and destroyed last, so the arranger outlives the browsers declared below it.
    testing_support::SimpleArranger arranger;
    testing_support::FakeProgressFront front;
    testing_support::RecordingExplorerHost host;
    vantelo::ui::StyleTreeComponent styles;
    vantelo::ui::PresetTreeComponent presets;
};

// Compares the index with a plain substring search over the same names, for fixed and random
// queries. It reads m_matches and not the rows, because no browser exists here and so there would
// be no rows.
TEST_F(SearchTest, MatchesAgreeWithBruteForce)
{
    // Every kind, mixed case, UTF-8, nested folders, foreign extensions (never indexed).
    std::vector<std::pair<char const*, juce::String>> const files {
        { "styles", "Pop Ballad.sty" },
        { "styles", "Latin/Bossa Pop.STY" },
        { "styles", "Popcorn.mid" },
        { "styles", juce::CharPointer_UTF8("Caf\xc3\xa9 Pop.sty") },
        { "styles", "notes.txt" },
        { "presets", "Pop Night.json" },
        { "presets", "popular.JSON" },
        { "programs", "Pop Piano.json" },
        { "songs", "Pop Song.sng" },
        { "audio", "Pop Take.wav" },
        { "audio", "Pop Take.mp3" },
        { "patterns", "Pop Chords.pjson" },
        { "banks", "Pop Bank.json" },
        { "lyrics", "Pop Words.txt" },
        { "pads", "Pop Hit.wav" },
        { "pads", juce::CharPointer_UTF8("\xc3\x9c"
                                         "ber Pop.mid") },
        { "pads", "popopop.mid" },
    };
    for (auto const& [folder, name] : files)
        make(folder, name);
    // The copies saves write beside their targets, as writes cut short leave them: never indexed.
    make("banks", "Pop Bank_temp5f1a09c2.json");
    make("styles", ".Pop Ballad_tempab12.sty");
    // The plug-in's text in the index is the name followed by the format in brackets, so "Diva" is
    // found as "diva (vst3)" and the query "vst3" finds the instruments.
    auto plugin = [&](juce::String const& name, bool instrument) {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.pluginFormatName = "VST3";
        d.isInstrument = instrument;
        m_plugins->m_descriptions.add(d);
    };
    // Starts from an empty list, so the instruments added below are exactly the ones expected.
    m_plugins->m_descriptions.clear();
    plugin("Pop Effect", false);
    plugin("Diva", true);
    plugin("PopSynth", true);

    m_search = std::make_unique<SearchResourcesComponent>();
    // Every bit is set, so no kind is left out for being unavailable.
    m_search->setAvailable(0xFFFFFFFF);
    ASSERT_TRUE(waitForIndex(*m_search));

    // The index's own view of every name, read back for the brute force.
    std::vector<Row> names;
    for (auto const& [folder, name] : files)
    {
        auto const file = m_folders.folder(folder).getChildFile(name);
        // Ties each folder to its kind, so the expected rows carry the same kind number as the
        // window's matches.
        std::map<juce::String, Resource::Type> const kinds {
            { "styles", Resource::Style }, { "presets", Resource::Preset }, { "programs", Resource::Program },
            { "songs", Resource::Song },   { "audio", Resource::Audio },    { "patterns", Resource::Pattern },
            { "banks", Resource::Bank },   { "lyrics", Resource::Lyrics },  { "pads", Resource::Pad }
        };
        auto const kind = kinds.at(folder);
        juce::StringArray extensions;
        Resource::supportedFileExtensions(kind, extensions);
        // Decides by the kind's own extension list, where ".*" accepts anything. Letter case is
        // ignored, so "Bossa Pop.STY" counts while "notes.txt" in the styles folder does not.
        if (extensions.contains(".*") || extensions.contains(file.getFileExtension(), true))
            names.push_back({ (int) kind, file.getFileNameWithoutExtension().toLowerCase().toStdString() });
    }
    // Instruments are listed among the programs. "Pop Effect" is left out because its isInstrument
    // is false.
    names.push_back({ Resource::Program, "diva (vst3)" });
    names.push_back({ Resource::Program, "popsynth (vst3)" });

    auto brute = [&](std::string const& query) {
        std::vector<Row> rows;
        // Searching on from at + 1 counts overlapping hits: "pop" occurs in "popopop" at 0, 2 and
        // 4, so that name yields three rows. The window must list one match per occurrence too.
        for (auto const& n : names)
            for (size_t at = n.text.find(query); at != std::string::npos; at = n.text.find(query, at + 1))
                rows.push_back(n);
        return rows;
    };
    auto found = [&] {
        std::vector<Row> rows;
        for (auto const* o : m_search->m_matches)
            rows.push_back({ (int) o->m_type, o->m_text.toStdString() });
        return rows;
    };

    // Covers upper case, hits in the middle of a word, overlaps, plug-in formats, accented
    // letters, no hit at all and queries that are too short. The last name is split into two
    // literals because B and E are hex digits and would otherwise be read as part of the \x9c
    // escape.
    std::vector<std::string> queries { "pop",
                                       "POP",
                                       "iva",
                                       "opo",
                                       "vst3",
                                       "caf\xc3\xa9",
                                       "\xc3\x9c"
                                       "BER",
                                       "zzz",
                                       "po",
                                       "p" };
    // A fixed seed makes each run try the same queries, so a failure can be repeated.
    std::mt19937 random(67);
    for (int n = 0; n < 190; ++n)
    {
        auto const& source = names[random() % names.size()].text;
        // Cutting is done on characters, not bytes, so a piece never holds half of an accented
        // letter.
        auto const text = juce::String::fromUTF8(source.c_str());
        // Lengths run from 1 to 5, so some of the random queries fall below the minimum of three
        // characters.
        auto const length = 1 + (int) (random() % 5);
        // For the 7 letters of "popcorn" and length 3 this gives 7-3+1 = 5 possible starts, 0 to
        // 4. The max keeps the divisor from reaching 0 if a name were shorter than the piece.
        auto const start = (int) (random() % (size_t) std::max(1, text.length() - length + 1));
        auto q = text.substring(start, start + length);
        if (random() % 2 == 0)
            q = q.toUpperCase();
        queries.push_back(q.toStdString());
    }
    for (auto const& query : queries)
    {
        type(juce::String::fromUTF8(query.c_str()));
        auto const lower = juce::String::fromUTF8(query.c_str()).toLowerCase();
        auto got = found();
        // Checked before the sort below, which would hide a wrong order of kinds.
        for (size_t i = 1; i < got.size(); ++i)
            EXPECT_LE(got[i - 1].kind, got[i].kind) << "sorted by kind: " << query;
        // Fewer than three characters give neither matches nor rows: "po" stays empty although
        // many names contain it.
        if (lower.length() < 3)
        {
            EXPECT_TRUE(got.empty()) << query;
            EXPECT_EQ(m_search->getNumSubItems(), 0) << query;
            continue;
        }
        auto expected = brute(lower.toStdString());
        // The order within one kind is left open. Sorting both lists compares them as bags, so a
        // missing or doubled match still shows.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << query;
    }
    type("pop effect");
    EXPECT_TRUE(found().empty()) << "effects are not indexed";
}

// A missing file is replaced only when a single indexed file of the same kind has the same whole
// name, ignoring letter case and extension.
TEST_F(SearchTest, RelocationNeedsOneExactName)
{
    auto const popBallad = make("styles", "Pop Ballad.sty");
    auto const bossa = make("styles", "Latin/bossa.STY");
    // This file and the next share a name in different folders, so a search for "Samba" has two
    // candidates and must give up.
    make("styles", "Samba.sty");
    make("styles", "Other/Samba.sty");
    make("presets", "Pop.json");
    m_search = std::make_unique<SearchResourcesComponent>();
    ASSERT_TRUE(waitForIndex(*m_search));
    // The window registers itself on construction, so code that knows only Resource::Search
    // reaches this index.
    EXPECT_EQ(Resource::Search::instance(), m_search.get());

    struct Case
    {
        char const* missing;
        juce::File expected; // empty: not relocated
    };
    // "Bossa.sty" finds "bossa.STY" and "Pop Ballad.mid" finds the .sty. "Pop" and "Ballad" are
    // mere parts of a style's name, and the preset called "Pop" is of another kind. A path with
    // nothing before its extension is not relocated either.
    for (auto const& c : { Case { "/gone/Bossa.sty", bossa }, Case { "/gone/Pop Ballad.mid", popBallad },
                           Case { "/gone/Pop.sty", {} }, Case { "/gone/Ballad.sty", {} },
                           Case { "/gone/Samba.sty", {} }, Case { "/gone/.sty", {} }, Case { "", {} } })
    {
        juce::File file = juce::String(c.missing).isEmpty() ? juce::File() : juce::File(c.missing);
        auto const before = file;
        bool const found = m_search->findMissingResource(Resource::Style, file);
        EXPECT_EQ(found, c.expected != juce::File()) << c.missing;
        // The argument is changed on success only; after a failure the caller still holds the path
        // it asked about.
        EXPECT_EQ(file, found ? c.expected : before) << c.missing;
    }
}

TEST_F(SearchTest, PromptFilterAndRows)
{
    make("styles", "Pop Ballad.sty");
    make("presets", "Pop Night.json");
    make("songs", "Pop Song.sng");
    testing_support::SimpleArranger arranger;
    testing_support::FakeProgressFront front;
    vantelo::ui::StyleTreeComponent styles;
    vantelo::ui::PresetTreeComponent presets;
    // 351 is 256+64+16+8+4+2+1: seven bits, matching the seven ticked entries in the menu below.
    // Style is the bit worth 1, so unticking it gives 350.
    vantelo::Settings::AutoReinstate filter(Id::search_resources_filter, 351);
    m_search = std::make_unique<SearchResourcesComponent>();
    m_search->setAvailable(SearchResourcesComponent::ARRANGER_KINDS);

    // While indexing the box refuses typing; what it held before comes back after.
    ASSERT_TRUE(waitForIndex(*m_search));
    type("pop");
    // Returns while the pass is still running, which the next checks depend on: nothing may be
    // pumped until the box has been tested.
    m_search->rebuild();
    EXPECT_TRUE(m_search->isIndexing());
    EXPECT_EQ(m_search->m_searchBox->getTextToShowWhenEmpty(), "Indexing Resources. Please wait...");
    m_search->m_searchBox->setText("x", false); // no pumping: the pass may end any moment
    // Called directly in place of the posted change. During a pass the query is not run, the box
    // is emptied to show its prompt, and "pop" is kept aside for later.
    m_search->runQuery();
    EXPECT_EQ(m_search->m_searchBox->getText(), "");
    ASSERT_TRUE(waitForIndex(*m_search));
    EXPECT_EQ(m_search->m_searchBox->getText(), "pop");
    // Only kinds with a browser get rows: styles and presets (no song browser here).
    ASSERT_EQ(m_search->getNumSubItems(), 2);
    // Rows follow the order of the kinds, styles before presets, so row 0 belongs to the style
    // browser.
    EXPECT_EQ(dynamic_cast<SearchResourcesComponent::Item*>(m_search->getSubItem(0))->m_pBrowser, &styles);

    // Unticking "Styles" removes the style row and stores the option.
    auto const menu = m_search->createFilterMenu();
    // A "+" after the caption stands for a tick, so one comparison covers names, order and state.
    std::vector<std::string> captions;
    for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
        captions.push_back(it.getItem().text.toStdString() + (it.getItem().isTicked ? "+" : ""));
    // Banks get no entry here, though their folder is indexed.
    EXPECT_EQ(captions, std::vector<std::string>({ "Styles+", "Presets+", "Programs/Instruments+", "Songs+", "Audio+",
                                                   "Patterns+", "Lyrics+", "Pads" }));
    // The rows are rebuilt within this call; the test neither types nor pumps before counting
    // them.
    m_search->toggleKind(Resource::Style);
    EXPECT_EQ(m_search->m_filter, 350u);
    EXPECT_EQ(m_search->getNumSubItems(), 1);
    // Ticks the kind again, so the checks that follow run with the full filter.
    m_search->toggleKind(Resource::Style);

    // With the song editor in front only songs are offered.
    m_search->setAvailable(SearchResourcesComponent::SONG_EDITOR_KINDS);
    captions.clear();
    // A menu reflects the kinds available when it is created, so a second one is needed after
    // setAvailable.
    auto const songMenu = m_search->createFilterMenu();
    for (juce::PopupMenu::MenuItemIterator it(*songMenu); it.next();)
        captions.push_back(it.getItem().text.toStdString());
    EXPECT_EQ(captions, std::vector<std::string>({ "Songs" }));
    // Styles and presets are not available now, and the song that matches has no browser to belong
    // to.
    EXPECT_EQ(m_search->getNumSubItems(), 0);

    // A change a browser's watcher reports makes the window index again.
    make("styles", "Pop Fresh.sty");
    // Called by hand, so the test does not depend on when the file system reports the new file.
    styles.folderChanged(m_folders.folder("styles"));
    EXPECT_TRUE(m_search->isIndexing());
    ASSERT_TRUE(waitForIndex(*m_search));
    // The window was left with only songs available; the new style can be found once the
    // arranger's kinds are back.
    m_search->setAvailable(SearchResourcesComponent::ARRANGER_KINDS);
    type("fresh");
    EXPECT_EQ(m_search->m_matches.size(), 1u);

    // A rebuild storm while typing ends in one settled index.
    for (int n = 0; n < 20; ++n)
    {
        // Each round starts a pass while the previous one may still be running, and the query
        // typed after it meets an index in motion.
        m_search->rebuild();
        type("bal");
        testing_support::pumpMessages(1);
    }
    ASSERT_TRUE(waitForIndex(*m_search));
    m_search->setAvailable(SearchResourcesComponent::ARRANGER_KINDS);
    type("bal");
    // "bal" occurs once, in "Pop Ballad". Results of abandoned passes added to the final index
    // would show up here as extra matches.
    EXPECT_EQ(m_search->m_matches.size(), 1u);
}

/*  Song rows belong to the song browser, also with only the song editor's kinds
    available; choosing one loads it there (the song editor's save question comes first).
*/
TEST_F(SearchTest, SongRowsGoToTheSongBrowser)
{
    make("songs", "Pop Song.yaml");
    make("songs", "Rock Song.yaml");
    make("styles", "Pop Ballad.sty");
    testing_support::RecordingSongEditor editor;
    vantelo::ui::SongTreeComponent songs;
    m_search = std::make_unique<SearchResourcesComponent>();
    // Runs the same query under both sets of kinds, since the song row must have the same owner
    // and file in each.
    for (auto const kinds : { SearchResourcesComponent::ARRANGER_KINDS, SearchResourcesComponent::SONG_EDITOR_KINDS })
    {
        m_search->setAvailable(kinds);
        ASSERT_TRUE(waitForIndex(*m_search));
        type("pop");
        // "Rock Song" does not match, and the matching ballad is a style, which gets no row.
        ASSERT_EQ(m_search->getNumSubItems(), 1) << "the song row (no style browser here)";
        auto* row = dynamic_cast<SearchResourcesComponent::Item*>(m_search->getSubItem(0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->m_pBrowser, &songs);
        EXPECT_EQ(row->m_file.getFileName(), "Pop Song.yaml");
        EXPECT_EQ(row->m_resultId, 0);
    }
    editor.m_unsaved = true;
    // With this answer the editor's record holds the question and nothing after it: the song is
    // not loaded over unsaved work.
    editor.m_saveAnswer = -1;
    m_search->getSubItem(0)->setSelected(true, true);
    // Return acts on the selected row before the call ends, so the editor's record can be read
    // without pumping.
    EXPECT_TRUE(m_search->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(editor.take(), std::vector<std::string> { "promptForSave" });
}

/*  A kind unticked in the filter menu is stored in option 132, announced and saved in the
    settings file at once; a new window starts with it.
*/
TEST_F(SearchTest, TheKindFilterIsStoredAndSaved)
{
    auto manager = vantelo::Settings::Manager::create(); // every option back to its start default
    // Creating the manager undid the fixture's directory options, so the two folders this test
    // uses are set again before the window indexes them.
    for (auto const& [id, folder] :
         { std::pair { Id::styles_directory, "styles" }, std::pair { Id::presets_directory, "presets" } })
        manager->setValue(id, m_folders.folder(folder).getFullPathName());
    ASSERT_EQ(vantelo::Settings::getInt(Id::search_resources_filter), 351);
    make("styles", "Pop Ballad.sty");
    make("presets", "Pop Night.json");
    struct Announced : vantelo::Settings::Manager::Listener
    {
        void onPropertyChanged(unsigned int id, juce::var const& value) override
        {
            // Changes to other options are ignored, so the list holds announcements of the filter
            // alone.
            if (id == Id::search_resources_filter)
                values.push_back((int) value);
        }
        std::vector<int> values;
    } announced;
    {
        RowBrowsers browsers;
        m_search = std::make_unique<SearchResourcesComponent>();
        m_search->setAvailable(SearchResourcesComponent::ARRANGER_KINDS);
        ASSERT_TRUE(waitForIndex(*m_search));
        type("pop");
        ASSERT_EQ(m_search->getNumSubItems(), 2);

        // Added after the setup, so that the toggle is the one change of the filter it can hear.
        manager->addListener(&announced);
        // Setting the folders also counts as a change; clearing the flag here makes its later
        // value speak for the toggle alone.
        manager->setModified(false);
        m_search->toggleKind(Resource::Style);
        testing_support::pumpMessages(5);
        // The listener is a local object, so it must be taken off the manager before it goes out
        // of scope.
        manager->removeListener(&announced);
        EXPECT_EQ(m_search->getNumSubItems(), 1) << "the style row goes at once";
        EXPECT_EQ(vantelo::Settings::getInt(Id::search_resources_filter), 350);
        EXPECT_EQ(announced.values, std::vector<int>({ 350 }));
        EXPECT_FALSE(manager->isModified()) << "saved at once";
        juce::StringPairArray saved;
        // Reads the file itself. An unmodified manager alone could also mean that the change was
        // not stored at all.
        ASSERT_EQ(vantelo::Settings::readPropertiesFile(vantelo::Settings::Manager::getFile(), saved), "");
        EXPECT_EQ(saved["ui::search_resources_filter"], "350");
        // The window goes while the browsers its rows point to are still alive, and the next one
        // has to take its filter from the option.
        m_search.reset();
    }
    m_search = std::make_unique<SearchResourcesComponent>();
    EXPECT_EQ(m_search->m_filter, 350u);
}

/*  Loaders relocate on their own threads while the message thread rebuilds, types,
    toggles kinds and changes the plug-in list: every answer is the one file there is,
    and no pass reads a list the message thread is changing (under ASan: no
    use-after-free; the index is swapped under the lock the loaders take).
*/
TEST_F(SearchTest, RelocationWhileTheIndexIsRebuilt)
{
    // The one style with this name, so a correct answer can be no other file.
    auto const bossa = make("styles", "Latin/Bossa.sty");
    // Gives each pass more files to go through, which leaves more time for lookups to fall into
    // the middle of it.
    for (int n = 0; n < 40; ++n)
        make("styles", "Style " + juce::String(n) + ".sty");
    m_search = std::make_unique<SearchResourcesComponent>();
    m_search->setAvailable(SearchResourcesComponent::ARRANGER_KINDS);
    ASSERT_TRUE(waitForIndex(*m_search));

    std::atomic<bool> stop { false };
    // The loader thread just counts, and the expectations run on the main thread after the join.
    std::atomic<int> wrong { 0 }, answers { 0 };
    std::thread loader([&] {
        while (!stop.load())
        {
            // Made anew in every round, because a successful lookup replaces the path with the
            // file it found.
            juce::File file("/gone/Bossa.sty");
            // A lookup that finds nothing is not counted as wrong; only an answer naming another
            // file is.
            if (m_search->findMissingResource(Resource::Style, file))
            {
                ++answers;
                if (file != bossa)
                    ++wrong;
            }
        }
    });
    for (int n = 0; n < 30; ++n)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = "Synth " + juce::String(n);
        d.pluginFormatName = "VST3";
        d.isInstrument = true;
        // Changes the plug-in list right before a rebuild, while an earlier pass may still be
        // running.
        m_plugins->m_descriptions.add(d);
        m_search->rebuild();
        type("sty");
        // Called 30 times, an even number, so the filter ends as it began.
        m_search->toggleKind(Resource::Style);
        testing_support::pumpMessages(1);
    }
    ASSERT_TRUE(waitForIndex(*m_search));
    // Thread scheduling might have kept the loader from a single success so far; this gives it up
    // to two seconds with a settled index.
    testing_support::pumpUntil([&] { return answers.load() > 0; }, 2000);
    stop = true;
    // The counters are final, and the window is no longer used from a second thread, once the
    // loader has been joined.
    loader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(answers.load(), 0);
    type("synth");
    // Each of the 30 names, such as "synth 7 (vst3)", holds the query once, and the styles do not
    // contain it.
    EXPECT_EQ(m_search->m_matches.size(), 30u) << "the last pass saw the whole list";
}

/** The pop-up under a window: keys, a chosen row and the snapshot. */
TEST_F(SearchTest, PopUpKeysAndSnapshot)
{
    testing_support::withDesktopWindows([&] {
        // Real styles are written here because Return loads one into the arranger, which the "x"
        // files of make() would not allow.
        testing_support::writePadStyle(m_folders.folder("styles").getChildFile("Pop Ballad.sty"), { { "Main A", 100 } },
                                       1);
        testing_support::writePadStyle(m_folders.folder("styles").getChildFile("Pop Rock.sty"), { { "Main A", 100 } },
                                       1);
        make("presets", "Pop Night.json");
        make("pads", "Pop Hit.wav");
        RowBrowsers browsers;
        auto& arranger = browsers.arranger;
        m_search = std::make_unique<SearchResourcesComponent>();
        ASSERT_TRUE(waitForIndex(*m_search));

        m_search->show();
        auto* window = kormi::ui::PopUpWindow::instance();
        ASSERT_NE(window, nullptr);
        // Gives the window time to open and lay itself out before its size is read.
        testing_support::pumpMessages(50);
        EXPECT_EQ(m_search->getWidth(), 380);
        EXPECT_EQ(m_search->getHeight(), 520);
        type("pop");
        testing_support::pumpMessages(50);
        ASSERT_EQ(m_search->getNumSubItems(), 3) << "styles and the preset; the pad browser is absent";

        auto const shot = testing_support::snapshotOf(*m_search, "vantelo/ui/search_pop.png");
        // Accepts colours near 0x6495ED, with less than 24 difference per channel, so smoothed
        // edges of the icons count as well. The channels are promoted to int before subtraction,
        // so abs sees negative differences.
        auto const isBlue = [](juce::Colour c) {
            return std::abs(c.getRed() - 0x64) < 24 && std::abs(c.getGreen() - 0x95) < 24
                   && std::abs(c.getBlue() - 0xED) < 24;
        };
        // Looks at a strip 60 wide and 80 high at the left edge, starting at y = 40, where the
        // first rows draw their icons.
        EXPECT_GT(testing_support::countWhere(shot, { 0, 40, 60, 80 }, isBlue), 40) << "style icons on the rows";

        auto& box = *m_search->m_searchBox;
        auto& results = m_search->m_results;
        box.grabKeyboardFocus();
        // The first Down selects row 0 and moves the focus to the results.
        EXPECT_TRUE(box.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
        EXPECT_TRUE(m_search->getSubItem(0)->isSelected());
        EXPECT_TRUE(results.hasKeyboardFocus(true));
        // Sent to the box although the results have the focus: the box's key handling moves the
        // selection in either case.
        box.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        EXPECT_TRUE(m_search->getSubItem(1)->isSelected());
        box.keyPressed(juce::KeyPress(juce::KeyPress::upKey));
        EXPECT_TRUE(m_search->getSubItem(0)->isSelected());
        box.keyPressed(juce::KeyPress(juce::KeyPress::upKey)); // the first row: the box's own caret key
        EXPECT_TRUE(m_search->getSubItem(0)->isSelected());

        // Return on the focused results plays the selected style and hides the pop-up.
        results.grabKeyboardFocus();
        ASSERT_NE(window->getPeer(), nullptr);
        // Goes through the window's peer and so reaches the focused component the way a real key
        // does, unlike the direct calls above.
        window->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
        testing_support::pumpMessages(20);
        EXPECT_EQ(kormi::ui::PopUpWindow::instance(), nullptr);
        ASSERT_NE(arranger.preset().m_pStyle, nullptr);
        // Row 0 was selected, so "Pop Ballad" is loaded and not "Pop Rock".
        EXPECT_EQ(arranger.preset().m_pStyle->m_file.getFileName(), "Pop Ballad.sty");

        // Escape hides it too.
        m_search->show();
        testing_support::pumpMessages(20);
        ASSERT_NE(kormi::ui::PopUpWindow::instance(), nullptr);
        // The pop-up must be gone when the call returns, as nothing is pumped before the next
        // check.
        EXPECT_TRUE(m_search->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_EQ(kormi::ui::PopUpWindow::instance(), nullptr);
    });
}
/*  A result row drags as a row of its browser does: a target in another window receives
    the browser's description of the file, and the pop-up hides when the drag ends.
*/
TEST_F(SearchTest, DraggingAResultRow)
{
    // The drag needs real windows at known screen positions, so the test runs on a display of its
    // own.
    testing_support::withPrivateDisplay([&] {
        auto const style = m_folders.folder("styles").getChildFile("Pop Ballad.sty");
        testing_support::writePadStyle(style, { { "Main A", 100 } }, 1);
        auto const preset = make("presets", "Pop Night.json");
        RowBrowsers browsers;
        auto& arranger = browsers.arranger;
        m_search = std::make_unique<SearchResourcesComponent>();
        ASSERT_TRUE(waitForIndex(*m_search));

        // Accepts any drag and keeps the descriptions, so the test can compare what a receiver in
        // another window is given.
        struct Target : juce::Component, juce::DragAndDropTarget
        {
            bool isInterestedInDragSource(SourceDetails const&) override { return true; }
            void itemDropped(SourceDetails const& details) override { m_dropped.push_back(details.description); }
            std::vector<juce::var> m_dropped;
        } target;

        struct Case
        {
            int row;
            char const* id;
            juce::File file;
        };
        // The rows are sorted by kind, so the style is row 0 and the preset row 1.
        for (auto const& c : { Case { 0, "style", style }, Case { 1, "preset", preset } })
        {
            // Shown again in each round, because the end of the previous drag hid the pop-up.
            m_search->show();
            testing_support::pumpMessages(20);
            type("pop");
            testing_support::pumpMessages(20);
            auto* window = kormi::ui::PopUpWindow::instance();
            ASSERT_NE(window, nullptr);
            ASSERT_NE(window->getPeer(), nullptr);
            ASSERT_EQ(m_search->getNumSubItems(), 2);
            auto* row = dynamic_cast<SearchResourcesComponent::Item*>(m_search->getSubItem(c.row));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->m_file, c.file);

            // The target stands beside the pop-up, in a window of its own.
            auto const popUp = window->getScreenBounds();
            // Keeps the two windows apart: placed at x = 20 and 200 wide, the target ends at 220,
            // left of a pop-up that starts beyond 300. Otherwise it stands 40 to the right of the
            // pop-up.
            target.setBounds(popUp.getX() > 300 ? 20 : popUp.getRight() + 40, 100, 200, 200);
            // The target stays on the desktop between rounds, so it is added in the first one
            // only.
            if (!target.isOnDesktop())
            {
                target.addToDesktop(juce::ComponentPeer::windowIsTemporary);
                target.setVisible(true);
            }
            testing_support::pumpMessages(20);

            auto& peer = *window->getPeer();
            auto time = juce::Time::currentTimeMillis();
            // Feeds events to the pop-up's peer in window coordinates. The clock advances by 30
            // per event, so the timestamps keep rising as they would for a hand.
            auto mouse = [&](juce::Point<float> at, juce::ModifierKeys mods) {
                peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                      juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation, time += 30);
            };
            // A point inside the row, 30 from its left edge and halfway down, converted from the
            // results list to the window.
            auto const from =
                window
                    ->getLocalPoint(&m_search->m_results, juce::Point<int>(row->getItemPosition(true).getX() + 30,
                                                                           row->getItemPosition(true).getCentreY()))
                    .toFloat();
            // A null source means screen coordinates. The result lies outside the pop-up, and the
            // events still go to its peer, as they do when a pressed mouse leaves a window.
            auto const to = window->getLocalPoint(nullptr, target.getScreenBounds().getCentre()).toFloat();
            juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
            // First a move without a button, so the pointer is over the row before the press.
            mouse(from, {});
            mouse(from, left);
            // Ten even steps, as a drag begins only after the pointer has moved some distance. The
            // last step, 10/10, lands exactly on the target.
            for (int step = 1; step <= 10; ++step)
                mouse(from + (to - from) * ((float) step / 10.0f), left);
            ASSERT_TRUE(m_search->isDragAndDropActive()) << c.id;
            mouse(to, {});
            // The drop arrives through the message loop after the release, hence the wait.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return !target.m_dropped.empty(); }, 2000)) << c.id;
            // Copied before the list is cleared, which leaves it empty for the next round's wait.
            auto const description = target.m_dropped.back();
            target.m_dropped.clear();
            EXPECT_EQ(description["id"].toString(), c.id);
            EXPECT_EQ(description["value"].toString(), c.file.getFullPathName());
            EXPECT_FALSE((bool) description["directory"]);
            EXPECT_TRUE(testing_support::pumpUntil([] { return kormi::ui::PopUpWindow::instance() == nullptr; }, 2000))
                << "the pop-up hides when the drag ends";
            // With no style loaded an empty File is compared, which differs from the dragged one,
            // so this fails only if the drag loaded that style.
            EXPECT_NE(arranger.preset().m_pStyle != nullptr ? arranger.preset().m_pStyle->m_file : juce::File(), style)
                << "a drag chooses nothing";
        }
        // Takes the target's window away while the private display still exists.
        target.removeFromDesktop();
    });
}

} // namespace resource_search_test
} // namespace
