/*
 * Pools of prototypes go out to JSON files in the application support directory and come back
 * through create(), and the tests compare what was read with what was stored. A test either saves
 * a pool with write() or puts hand-written text in the file, then calls create(), which takes its
 * prototypes from that file. The fixture makes two counting plug-ins known, so that loads can be
 * counted as well as fields compared. Damaged files, a write that fails part-way and the exclusive
 * pool's reduced layout are covered too.
 */
#include "PluginsFixture.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/RecordingProgress.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/plugins/NativePluginFormat.h"

#include <gtest/gtest.h>

using namespace vantelo;
using Pool = MemoryPool::Base;
using testing_support::FileSizeLimit;

namespace
{
/** A pool file's prototypes as the reader saw them: tag, ids, program, state, and each route. */
std::string describePool(Pool const& pool)
{
    std::string out;
    for (auto const& p : pool.getPrototypes())
    {
        // The state enters the text only as its size in bytes, so a test that cares about the
        // bytes must compare m_state itself. A state read from "0aff" shows as s2.
        out += (p->m_tag + " " + p->m_description.pluginFormatName + " " + juce::String(p->m_description.uniqueId)
                + " c" + juce::String(p->m_condition) + " p" + juce::String(p->m_program) + " s"
                + juce::String((int) p->m_state.getSize()))
                   .toStdString();
        for (auto const& r : p->m_routes)
            out +=
                (" [" + r.m_name + " " + juce::String(r.m_midiOutputChannel) + "/" + juce::String(r.m_audioInputChannel)
                 + " " + juce::String(r.m_instrumentChange.m_msb) + "." + juce::String(r.m_instrumentChange.m_lsb) + "."
                 + juce::String(r.m_instrumentChange.m_program) + "]")
                    .toStdString();
        out += "; ";
    }
    return out;
}

// The manager is made before the known list is filled, and the two known ids, 101 and 102, are the
// ones the tests use for plug-ins that can really load. A description with another id or format
// stands for something not installed.
class MemoryPoolFileTest : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        addKnown({ counted("Grand", 101), counted("Organ", 102) });
    }

    void TearDown() override
    {
        // Messages still queued by the test get a chance to run here, before the base fixture
        // takes down what they may refer to.
        testing_support::pumpMessages(1);
        PluginsFixture::TearDown();
    }

    static juce::PluginDescription counted(juce::String const& name, int uniqueId)
    {
        // The last two arguments are the deprecated id and the unique id, in that order, so
        // counted plug-ins have 0 for the first and are told apart by the second.
        return vantelo::testing::describe(vantelo::testing::CountingFormat::formatName, name, 0, uniqueId);
    }

    static juce::File sharedFile() { return getAppSupportDirectory().getChildFile("memory_pool.json"); }
    // The assertion returns from this helper only: a failed write marks the test as failed, but
    // the calling test goes on with its next statement.
    static void writeShared(juce::String const& text) { ASSERT_TRUE(sharedFile().replaceWithText(text)); }
};
} // namespace

TEST_F(MemoryPoolFileTest, AnEmptyPoolWritesEmptyAndReadsBackEmpty)
{
    MemoryPool::Shared pool;
    ASSERT_TRUE(pool.write());
    auto const root = juce::JSON::parse(sharedFile());
    // A pool without prototypes stores the text "empty" in place of an array, so a reader has to
    // accept both kinds of value under this key.
    EXPECT_EQ((int) root["version"], 2);
    EXPECT_EQ(root["prototypes"].toString(), "empty");

    // Grand is added in memory and never written. The file still says "empty", so reading it must
    // drop Grand and not merge the two.
    pool.add(counted("Grand", 101));
    pool.create(nullptr);
    EXPECT_TRUE(pool.getPrototypes().empty());
}

TEST_F(MemoryPoolFileTest, VersionsAndOlderKeysReadAsTheyWereMeant)
{
    // The legacy sampler's entries are dropped from the older layout only; the older
    // route keys win over the newer ones whatever the version.
    auto const entries = juce::String(R"([
        { "tag": "Old", "format": "VST3", "uid": 0, "uniqueId": 1107673949, "name": "PLXSampler", "routes": [] },
        { "tag": "Grand", "format": "COUNT", "uid": 0, "uniqueId": 101, "condition": 0, "program": 2, "state": "0aff",
          "routes": [ { "name": "Main", "midi_output_channel": 3, "midi_channel": 4, "audio_input_channel": 2, "output_channel": 6 },
                      { "name": "Bare", "instrument_change": {} },
                      { "name": "Set", "instrument_change": { "msb": 1, "lsb": 2, "pgm": 3 } } ] },
        "not an object"
    ])");
    struct Case
    {
        char const* version;
        std::string expected;
    };
    // Main carries both generations of keys: midi_channel 4 beats midi_output_channel 3, and
    // output_channel 6 beats audio_input_channel 2, giving 4/6. Bare and Set have no channels and
    // fall back to 1/0. An instrument_change that is present but empty reads as 0.0.0, whereas a
    // missing one, as in Main, reads as 127.127.127.
    std::string const grand = "Grand COUNT 101 c0 p2 s2 [Main 4/6 127.127.127] [Bare 1/0 0.0.0] [Set 1/0 1.2.3]; ";
    // The array's last element is a plain string, yet it still yields a prototype made of
    // defaults. The two leading spaces are the separators after the empty tag and the empty format
    // name, and the condition defaults to 1.
    std::string const unnamed = "  0 c1 p0 s0; "; // no tag, no format, no routes
    for (auto const& c : { Case { "", grand + unnamed },
                           Case { "\"version\": 2,", "Old VST3 1107673949 c1 p0 s0; " + grand + unnamed } })
    {
        SCOPED_TRACE(c.version);
        // The version text is either empty or a whole member with its trailing comma, so both
        // cases give well-formed JSON.
        writeShared(juce::String("{ ") + c.version + " \"prototypes\": " + entries + " }");
        MemoryPool::Shared pool;
        pool.create(nullptr);
        EXPECT_EQ(describePool(pool), c.expected);
        EXPECT_EQ(m_counting->m_loads, 0) << "on-demand and unknown entries load nothing";
    }
}

TEST_F(MemoryPoolFileTest, WritingAndReadingBackKeepsEveryField)
{
    MemoryPool::Shared pool;
    auto* grand = pool.add(counted("Grand", 101));
    grand->m_condition = 0;
    grand->m_program = 3;
    // The length is passed explicitly because the first byte is zero, and anything that measured
    // the text as a C string would see nothing.
    grand->m_state.append("\x00\x0f\xa0\xff", 4);
    Pool::Route second;
    second.m_name = "Strings";
    second.m_midiOutputChannel = 2;
    second.m_audioInputChannel = 4;
    second.m_instrumentChange = { 0, 8, 49 };
    // add() has already given the prototype a default route Main, so this one becomes the second,
    // as the expected text below shows.
    grand->m_routes.push_back(second);
    // Format, deprecated id 77 and negative unique id -5 are chosen so that the entry matches
    // nothing known and a lost sign or swapped ids would show.
    auto* ghost = pool.add(vantelo::testing::describe("NOWHERE", "Ghost", 77, -5));
    ghost->m_condition = 0;
    ASSERT_TRUE(pool.write());

    auto const root = juce::JSON::parse(sharedFile());
    auto const& first = root["prototypes"][0];
    EXPECT_EQ(first["state"].toString(), "000fa0ff") << "lower-case hexadecimal";
    EXPECT_EQ(root["prototypes"][1]["state"].toString(), "") << "no state is an empty text";
    // A plug-in that is not installed is written back as it was read.
    auto const written = sharedFile().loadFileAsString();
    // Reading and writing again must give the same text to the last character, which covers fields
    // that describePool leaves out.
    pool.create(nullptr);
    ASSERT_TRUE(pool.write());
    EXPECT_EQ(sharedFile().loadFileAsString(), written);
    EXPECT_EQ(describePool(pool), "Grand COUNT 101 c0 p3 s4 [Main 1/0 127.127.127] [Strings 2/4 0.8.49]; "
                                  "Ghost NOWHERE -5 c0 p0 s0 [Main 1/0 127.127.127]; ");
    juce::MemoryBlock expected;
    expected.append("\x00\x0f\xa0\xff", 4);
    EXPECT_EQ(pool.getPrototypes()[0]->m_state, expected);
    EXPECT_EQ(pool.getPrototypes()[1]->m_description.name, "Ghost");
    EXPECT_EQ(pool.getPrototypes()[1]->m_description.deprecatedUid, 77);
}

TEST_F(MemoryPoolFileTest, ReadingAgainReusesTheLoadedInstancesByTag)
{
    MemoryPool::Shared pool;
    pool.add(counted("Grand", 101));
    pool.add(counted("Organ", 102));
    ASSERT_TRUE(pool.write());

    testing_support::RecordingProgress progress;
    pool.create(&progress);
    // With two prototypes the progress goes 0.0, 0.5, 1.0 and then a closing 1.0.
    EXPECT_EQ(progress.m_values, (std::vector<double> { 0.0, 0.5, 1.0, 1.0 }));
    EXPECT_EQ(m_counting->m_loads, 2);
    auto const grand = pool.findNode("Grand")->getInstrument();

    pool.create(nullptr);
    EXPECT_EQ(m_counting->m_loads, 2) << "the second reading loads nothing new";
    ASSERT_NE(pool.findNode("Grand"), nullptr);
    // The node is looked up afresh after the second reading. What must survive is the instrument
    // it hosts, so that is what gets compared.
    EXPECT_EQ(pool.findNode("Grand")->getInstrument(), grand);
    EXPECT_EQ(pool.getChildren().size(), 2u);
}

TEST_F(MemoryPoolFileTest, MissingOrBrokenFilesLeaveThePoolEmpty)
{
    struct Case
    {
        char const* what;
        char const* text; // null: no file at all
        bool broken; // logged once, naming the file, and moved aside
    };
    Case const cases[] = {
        { "no file (a first run)", nullptr, false },  { "zero bytes", "", true },
        { "cut short", "{ \"prototypes\": [", true }, { "garbage", "\x01\x02garbage{\x7f", true },
        { "an array, not a pool", "[1, 2]", true },
    };
    auto const kept = sharedFile().getSiblingFile("memory_pool.json.unreadable");
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both files are removed first, so that a leftover from the previous case can neither be
        // read as input nor pass for this case's moved file.
        kept.deleteFile();
        sharedFile().deleteFile();
        if (c.text != nullptr && *c.text == 0)
            ASSERT_TRUE(sharedFile().create().wasOk()); // JUCE deletes a file given no text
        else if (c.text != nullptr)
            writeShared(c.text);
        // Capturing starts before the pool exists, so messages from its construction count as
        // well.
        testing_support::LogCapture log;
        MemoryPool::Shared pool;
        testing_support::RecordingProgress progress;
        pool.create(&progress);
        EXPECT_TRUE(pool.getPrototypes().empty());
        auto const critical = log.texts(spdlog::level::critical);
        // This has to be a fatal assertion, since critical[0] is read further down.
        ASSERT_EQ(critical.size(), c.broken ? 1u : 0u);
        EXPECT_EQ(log.texts(spdlog::level::warn).size(), critical.size()) << "nothing else above info";
        // Reading stops after the opening 0.0 when there is nothing to load, without a closing
        // 1.0.
        EXPECT_EQ(progress.m_values, (std::vector<double> { 0.0 }));
        // Without a broken file there is no critical message to index and no text to compare, as
        // c.text is null here.
        if (!c.broken)
            continue;
        EXPECT_NE(critical[0].find(sharedFile().getFullPathName().toStdString()), std::string::npos) << critical[0];
        EXPECT_NE(critical[0].find(kept.getFullPathName().toStdString()), std::string::npos) << critical[0];
        EXPECT_EQ(kept.loadFileAsString(), juce::String(c.text));
        EXPECT_FALSE(sharedFile().exists()) << "the empty pool's save must not replace the bad file";
    }
}

TEST_F(MemoryPoolFileTest, TheExclusiveFileHoldsNoProgramOrState)
{
    auto const file = getAppSupportDirectory().getChildFile("memory_pool_exclusive.json");
    juce::String const text = R"json({ "version": 2, "prototypes": [
        { "tag": "Grand (0)", "format": "COUNT", "uid": 0, "uniqueId": 101, "program": 3, "state": "0102",
          "routes": [ { "name": "Main" } ] } ] })json";
    ASSERT_TRUE(file.replaceWithText(text));
    MemoryPool::Exclusive pool;
    pool.create(nullptr);
    // The file offers program 3 and a two-byte state, but both read as zero. The condition is not
    // in the file, defaults to 1, and so the plug-in is loaded and findNode() below finds it.
    EXPECT_EQ(describePool(pool), "Grand (0) COUNT 101 c1 p0 s0 [Main 1/0 127.127.127]; ");
    ASSERT_NE(pool.findNode("Grand (0)"), nullptr);
    ASSERT_TRUE(pool.write());
    auto const root = juce::JSON::parse(file);
    // The object itself is needed for hasProperty(): indexing the var would give a void value for
    // an absent key, which looks like an empty one.
    auto const* prototype = root["prototypes"][0].getDynamicObject();
    ASSERT_NE(prototype, nullptr);
    EXPECT_FALSE(prototype->hasProperty("program"));
    EXPECT_FALSE(prototype->hasProperty("state"));
}

TEST_F(MemoryPoolFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    MemoryPool::Shared pool;
    pool.add(counted("Grand", 101));
    ASSERT_TRUE(pool.write());
    auto const before = sharedFile().loadFileAsString();

    pool.getPrototypes()[0]->m_condition = 0;
    // The 40000 zeroed bytes become 80000 hexadecimal digits, far beyond the limit of 1000 set
    // below, so the write cannot complete.
    pool.getPrototypes()[0]->m_state.setSize(40000, true);
    testing_support::LogCapture log;
    {
        // The limit lives only in this block, so that the checks that follow run without it.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(pool.write());
    }
    EXPECT_EQ(sharedFile().loadFileAsString(), before);
    // The pattern matches any file whose name begins with memory_pool, so a partly written
    // temporary file of that name left in the folder would make the count 2.
    EXPECT_EQ(sharedFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "memory_pool*"), 1);
    EXPECT_TRUE(log.contains("Failed to write memory pool " + sharedFile().getFullPathName().toStdString(),
                             spdlog::level::critical));
}

// A built-in plug-in is never in the scanner's list: its entry reads back with the built-in
// format's own description (name and all), so that the next start makes it again.
TEST_F(MemoryPoolFileTest, ABuiltInPlugInReadsBackWithItsOwnDescription)
{
    // Id 7 is the built-in instrument; it is not among the plug-ins the fixture made known.
    auto const loops = NativePluginFormat::getPluginDescription(7);
    ASSERT_TRUE(loops.name.isNotEmpty());
    {
        // The first pool is destroyed at the end of this block, so the second one cannot take
        // anything from it except through the file.
        MemoryPool::Shared pool;
        pool.add(loops);
        ASSERT_TRUE(pool.write());
    }
    // The next start: a pool that knows only the file.
    MemoryPool::Shared pool;
    testing_support::LogCapture log;
    pool.create(nullptr);
    ASSERT_EQ(pool.getPrototypes().size(), 1u);
    auto const& read = pool.getPrototypes()[0]->m_description;
    EXPECT_EQ(read.name, loops.name);
    EXPECT_EQ(read.pluginFormatName, loops.pluginFormatName);
    EXPECT_EQ(read.uniqueId, loops.uniqueId);
    EXPECT_EQ(read.fileOrIdentifier, loops.fileOrIdentifier);
    EXPECT_EQ(read.isInstrument, loops.isInstrument);
    // Captured warnings are turned into failures one by one, which puts their text into the test
    // output.
    for (auto const& text : log.texts(spdlog::level::warn))
        ADD_FAILURE() << text;
}
