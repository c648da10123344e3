#include "vantelo/style/StyleLoader.h"

#include "kormi/InMemory.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/remote/RemoteModel.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/SimpleArranger.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
namespace style_loader_test
{
using vantelo::Style;
using vantelo::StyleLoader;

/** The style editor's open documents as the loader sees them. */
struct EditorCopies : StyleLoader::IEditorCopies
{
    std::shared_ptr<Style> editorStyleOf(juce::File const& file) const override
    {
        for (auto const& style : m_styles)
            if (style != nullptr && style->m_file == file)
                return style;
        return nullptr;
    }
    std::vector<std::shared_ptr<Style>> m_styles;
};

/** A styles folder with "Pop.sty" (Main A, Intro A) and "pop.sty" (Main B), a counting
    progress front, the cache and the editor's copies. */
class StyleLoaderTest : public ::testing::Test
{
protected:
    StyleLoaderTest()
    {
        testing_support::writePadStyle(m_pop, { { "Main A", 100 }, { "Intro A", 0 } }, 1);
        testing_support::writePadStyle(m_lowerPop, { { "Main B", 101 } }, 1);
    }

    std::shared_ptr<Style> held(juce::File const& file)
    {
        auto style = std::make_shared<Style>();
        EXPECT_TRUE(style->read(file, nullptr));
        return style;
    }
    int reads() const
    {
        int n = 0;
        for (auto const& s : m_front.m_shown)
            n += s.title.startsWith("Loading style ") ? 1 : 0;
        return n;
    }

    testing_support::PresetFolders m_folders;
    juce::File const m_pop = m_folders.m_styles.getChildFile("Pop.sty");
    juce::File const m_lowerPop = m_folders.m_styles.getChildFile("pop.sty");
    testing_support::FakeProgressFront m_front;
    kormi::InMemory m_cache;
    EditorCopies m_editor;
};

/*  Where load() finds the style: the cache's entry for the same unchanged file (taken),
    else the editor's copy of that file (the very object), else a read under the
    progress window. An entry for another file, or for the file as it was before it was
    written again, is not handed out; an editor copy of "pop.sty" is not "Pop.sty".
*/
TEST_F(StyleLoaderTest, CacheThenEditorCopyThenTheFile)
{
    enum Source
    {
        CACHE,
        EDITOR,
        FILE
    };
    struct Case
    {
        char const* what;
        juce::File cached; // the file the cache entry was made for (none: empty)
        bool rewritten; // the file is written again after the entry was made
        juce::File edited; // the file the editor's copy is of (none: no copy)
        bool withSources; // false: a loader without cache nor editor
        Source expected;
    };
    auto const none = juce::File();
    Case const cases[] = {
        { "cache hit", m_pop, false, m_pop, true, CACHE },
        { "cache of another file", m_lowerPop, false, m_pop, true, EDITOR },
        { "cache of the file before it changed", m_pop, true, m_pop, true, EDITOR },
        { "editor copy only", none, false, m_pop, true, EDITOR },
        { "editor copy of another file", none, false, m_lowerPop, true, FILE },
        { "stale cache, no editor copy", m_pop, true, none, true, FILE },
        { "nothing held", none, false, none, true, FILE },
        { "loader without sources", m_pop, false, m_pop, false, FILE },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::writePadStyle(m_pop, { { "Main A", 100 }, { "Intro A", 0 } }, 1);
        m_cache.clear();
        std::shared_ptr<Style> cached, edited;
        if (c.cached != none)
        {
            cached = held(c.cached);
            m_cache.set(c.cached, cached);
        }
        if (c.rewritten) // one section more: another size, whatever the clock's resolution
            testing_support::writePadStyle(m_pop, { { "Main A", 100 }, { "Intro A", 0 }, { "Main B", 101 } }, 1);
        m_editor.m_styles.clear();
        if (c.edited != none)
        {
            auto other = held(m_lowerPop);
            other->m_file = m_folders.m_styles.getChildFile("Other.sty");
            edited = held(c.edited);
            m_editor.m_styles = { other, edited };
        }
        m_front.m_shown.clear();

        StyleLoader const loader(c.withSources ? &m_cache : nullptr, c.withSources ? &m_editor : nullptr);
        auto const style = loader.load(m_pop);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->m_file, m_pop);
        EXPECT_EQ(style == cached, c.expected == CACHE);
        EXPECT_EQ(style == edited, c.expected == EDITOR);
        EXPECT_EQ(reads(), c.expected == FILE ? 1 : 0);
        if (c.expected == FILE)
        {
            EXPECT_EQ(style->m_sections.size(), c.rewritten ? 3u : 2u) << "what the file holds now";
        }
        if (c.expected == CACHE)
        {
            EXPECT_TRUE(m_cache.isEmpty()) << "taken once";
        }
        else if (c.withSources && cached != nullptr && !c.rewritten)
        {
            EXPECT_EQ(m_cache.take<Style>(c.cached), cached) << "another file's entry stays";
        }
    }
}

/*  preload() reads under the progress window into the cache, and the next load takes it
    without a read, the one after reads again. A preload that cannot read keeps the
    cache's entry.
*/
TEST_F(StyleLoaderTest, PreloadFeedsTheNextLoad)
{
    StyleLoader const loader(&m_cache, &m_editor);
    ASSERT_TRUE(loader.preload(m_pop));
    EXPECT_EQ(reads(), 1);
    auto const preloaded = m_cache.take<Style>(m_pop);
    ASSERT_NE(preloaded, nullptr);
    EXPECT_EQ(preloaded->m_file, m_pop);
    m_cache.set(m_pop, preloaded);

    auto const broken = m_folders.m_styles.getChildFile("Broken.sty");
    ASSERT_TRUE(broken.replaceWithText("not a style"));
    EXPECT_FALSE(loader.preload(broken));
    EXPECT_EQ(loader.load(m_pop), preloaded) << "the failed preload left the entry";
    EXPECT_EQ(reads(), 2);
    auto const again = loader.load(m_pop);
    EXPECT_NE(again, preloaded);
    EXPECT_EQ(reads(), 3);
}

/*  A file that cannot be a style gives null and says why in the log, with the file's
    path; an audio style is refused unless the caller reads audio styles (none loads yet,
    silently). A silent read shows no window; a cancelled read gives null.
*/
TEST_F(StyleLoaderTest, UnreadableFilesGiveNullAndSayWhy)
{
    auto const text = m_folders.m_styles.getChildFile("Broken.sty");
    ASSERT_TRUE(text.replaceWithText("not a style"));
    auto const missing = m_folders.m_styles.getChildFile("Missing.sty");
    auto const audio = m_folders.m_styles.getChildFile("Voice.vast");
    ASSERT_TRUE(audio.replaceWithText("x"));
    auto const path = [](juce::File const& f) { return f.getFullPathName().toStdString(); };
    struct Case
    {
        juce::File file;
        StyleLoader::AudioStyles audioStyles;
        std::string logged; // empty: nothing at error level
    };
    Case const cases[] = {
        { text, StyleLoader::AudioStyles::refused, "Failed to read style " + path(text) + ": Not a MIDI file" },
        { missing, StyleLoader::AudioStyles::refused,
          "Failed to read style " + path(missing) + ": the file cannot be opened" },
        { audio, StyleLoader::AudioStyles::refused, "Vantelo Audio Style is disabled" },
        { audio, StyleLoader::AudioStyles::read, "" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName()
                     + (c.audioStyles == StyleLoader::AudioStyles::read ? " (audio styles read)" : ""));
        testing_support::LogCapture log;
        EXPECT_EQ(StyleLoader::read(c.file, StyleLoader::Progress::shown, c.audioStyles), nullptr);
        testing_support::expectNoLineOrOnly(log, c.logged, spdlog::level::err);
    }

    m_front.m_shown.clear();
    auto const silent = StyleLoader::read(m_pop, StyleLoader::Progress::silent);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->m_sections.size(), 2u);
    EXPECT_TRUE(m_front.m_shown.empty());

    m_front.m_cancelAfter = 0;
    testing_support::LogCapture log;
    EXPECT_EQ(StyleLoader::read(m_pop), nullptr);
    EXPECT_TRUE(log.contains("Failed to read style " + path(m_pop) + ": cancelled", spdlog::level::err));
}

/*  Each caller's way to a style file, with the cache and the style editor both holding
    one: the browser's choice and a bank memory's recall take the cache's, then the
    editor's; a song and the remote model without a main window read the file (a song
    under the progress window, the remote model silently) and leave the cache as it was.
*/
TEST_F(StyleLoaderTest, EachCallerKeepsItsSources)
{
    testing_support::SimpleArranger arranger;
    testing_support::RecordingExplorerHost host;
    vantelo::ui::StyleTreeComponent browser;
    vantelo::RemoteModel remote;
    auto playing = [&] { return arranger.preset().m_pStyle; };

    enum Source
    {
        CACHE,
        EDITOR,
        FILE
    };
    struct Case
    {
        char const* caller;
        std::function<std::shared_ptr<Style>()> load;
        Source withCache, withoutCache;
        int windows;
    };
    auto const songStyle = [] {
        vantelo::Song song;
        song.parse("song:\n  style: [/Pop.sty, Main A]\n  segments: [a]\na:\n  chords: [C]\n");
        return song.m_pStyle;
    };
    // The song first: it shares a style the arranger plays, and the others play Pop.sty.
    Case const cases[] = {
        { "song", songStyle, FILE, FILE, 1 },
        { "browser",
          [&] {
              vantelo::ui::StyleTreeComponent::setStyle(m_pop, {});
              return playing();
          },
          CACHE, EDITOR, 1 },
        { "bank memory",
          [&] {
              browser.setFile(m_pop, false);
              return playing();
          },
          CACHE, EDITOR, 1 },
        { "remote model",
          [&] {
              remote.open(vantelo::Resource::Style, m_pop.getFullPathName().toStdString());
              return playing();
          },
          FILE, FILE, 0 },
    };
    for (auto const& c : cases)
        for (bool const withCache : { true, false })
        {
            SCOPED_TRACE(std::string(c.caller) + (withCache ? " with the cache" : " without the cache"));
            auto const edited = held(m_pop);
            host.m_editorStyles = { edited };
            m_cache.clear();
            auto const cached = withCache ? held(m_pop) : nullptr;
            if (withCache)
                m_cache.set(m_pop, cached);
            m_front.m_shown.clear();

            auto const style = c.load();
            ASSERT_NE(style, nullptr);
            EXPECT_EQ(style->m_file, m_pop);
            auto const expected = withCache ? c.withCache : c.withoutCache;
            EXPECT_EQ(style == cached, expected == CACHE);
            EXPECT_EQ(style == edited, expected == EDITOR);
            EXPECT_EQ(reads(), expected == FILE ? c.windows : 0);
            if (withCache)
            {
                EXPECT_EQ(m_cache.isEmpty(), expected == CACHE) << "only a taken entry leaves";
            }
        }
}
} // namespace style_loader_test
} // namespace
