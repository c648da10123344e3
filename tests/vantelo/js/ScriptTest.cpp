#include "ScriptFixture.h"

#include "kormi/ui/OutputComponent.h"
#include "support/style/RoundTripStyle.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/js/JsLibTesting.h"
#include "vantelo/style/Track.h"

using namespace vantelo;
using vantelo::testing::ScriptFixture;
using Level = spdlog::level::level_enum;

namespace
{
using Texts = std::vector<std::string>;

/** The console's handler for the engine: what the engine singleton does with a line. */
class EngineHandler : public kormi::ICmdHandler
{
public:
    explicit EngineHandler(js& engine) : m_engine(engine) {}
    bool execute(juce::String const& command) override { return m_engine.execute(command); }

private:
    js& m_engine;
};

TEST_F(ScriptFixture, CommandsRunAsScriptOrNameAScriptFile)
{
    auto const good = m_home.folder().getChildFile("good.js");
    auto const bad = m_home.folder().getChildFile("bad.js");
    ASSERT_TRUE(good.replaceWithText("Logger.info('from file');"));
    ASSERT_TRUE(bad.replaceWithText("Logger.info('before'); 1 +"));

    struct Case
    {
        juce::String command;
        bool taken;
        Texts info;
        size_t critical;
    };
    Case const cases[] = {
        { good.getFullPathName(), true, { "from file" }, 0 },
        { bad.getFullPathName(), true, {}, 1 }, // parsed whole: nothing of it runs
        { "1 +", true, {}, 1 },
        { "Logger.info(typeof Logger.info('x'))", true, { "x", "undefined" }, 0 },
        { m_home.folder().getChildFile("missing.js").getFullPathName(), false, {}, 0 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.command.toStdString());
        m_log->clear();
        EXPECT_EQ(run(c.command), c.taken);
        EXPECT_EQ(at(Level::info), c.info);
        EXPECT_EQ(at(Level::critical).size(), c.critical);
    }

    // A relative ".js" path is taken from the current folder.
    auto const previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(m_home.folder().setAsCurrentWorkingDirectory());
    m_log->clear();
    EXPECT_TRUE(run("good.js"));
    EXPECT_EQ(at(Level::info), Texts { "from file" });
    previous.setAsCurrentWorkingDirectory();

    // What one command defines stays defined for the next.
    m_log->clear();
    EXPECT_TRUE(run("var kept = 5;"));
    EXPECT_TRUE(run("Logger.info(kept * 2)"));
    EXPECT_EQ(at(Level::info), Texts { "10" });
}

TEST_F(ScriptFixture, AMissingScriptFileIsLeftToTheOtherHandlers)
{
    kormi::ui::OutputComponent console;
    EngineHandler handler(*m_js);
    console.addCommandHandler(&handler);
    EXPECT_FALSE(console.executeCommand("nowhere.js"));
    EXPECT_EQ(at(Level::err), Texts { "Failed to handle command \"nowhere.js\"" });
}

TEST_F(ScriptFixture, LogWritesTheFirstArgumentAsItStands)
{
    struct Case
    {
        char const* script;
        Level level;
        Texts texts;
    };
    Case const cases[] = {
        { "Logger.info('a {0} b')", Level::info, { "a {0} b" } },
        { "Logger.warn('careful')", Level::err, { "careful" } },
        { "Logger.err('broken')", Level::critical, { "broken" } },
        { "Logger.info('one', 'two')", Level::info, { "one" } },
        { "Logger.info()", Level::info, {} },
        { "Logger.err()", Level::critical, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.script);
        m_log->clear();
        EXPECT_TRUE(run(c.script));
        EXPECT_EQ(at(c.level), c.texts);
        EXPECT_EQ(m_log->records().size(), c.texts.size());
    }
}

TEST_F(ScriptFixture, SetStoresOneOptionByItsKindAndSaves)
{
    auto const decimal = Settings::Id::metronome_gain;
    auto const number = Settings::Id::double_click_time_frame;
    auto const text = Settings::Id::styles_directory;
    auto const key = [](unsigned id) { return juce::String(Settings::gSettingsOptions[id].key); };

    struct Case
    {
        unsigned id;
        juce::String value;
        juce::var stored;
    };
    Case const cases[] = {
        { decimal, "0.1", (double) 0.1f },
        { number, "12abc", 12 },
        { number, "abc", 0 },
        { text, "/some/where", "/some/where" },
    };
    auto const file = Settings::Manager::getFile();
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.value.toStdString());
        m_log->clear();
        ASSERT_TRUE(file.deleteFile());
        EXPECT_TRUE(run("Preferences.set('" + key(c.id) + "', '" + c.value + "')"));
        EXPECT_EQ(Settings::getValue(c.id), c.stored);
        EXPECT_EQ(at(Level::err),
                  Texts { "Successfully set \"" + key(c.id).toStdString() + "\" to " + c.value.toStdString() });
        ASSERT_TRUE(file.existsAsFile());
        EXPECT_TRUE(file.loadFileAsString().contains(Settings::getValue(c.id).toString()));
    }

    // The saved decimal is the single-precision one.
    ASSERT_TRUE(run("Preferences.set('" + key(decimal) + "', '0.1')"));
    reload();
    EXPECT_EQ(Settings::getDouble(decimal), (double) 0.1f);
}

TEST_F(ScriptFixture, SetRefusesWrongCallsWithoutChangingOrSaving)
{
    auto const number = Settings::Id::double_click_time_frame;
    auto const key = juce::String(Settings::gSettingsOptions[number].key);
    auto const before = Settings::getValue(number);
    struct Case
    {
        juce::String script;
        Level level;
        Texts texts;
    };
    Case const cases[] = {
        { "Preferences.set('" + key + "')", Level::critical, { "Invalid number of arguments" } },
        { "Preferences.set('" + key + "', '5', '6')", Level::critical, { "Invalid number of arguments" } },
        { "Preferences.set('lib::no_such_option', '5')",
          Level::err,
          { "Failed. Unknown option \"lib::no_such_option\"" } },
        { "Preferences.set('', '5')", Level::err, { "Failed. Unknown option \"\"" } },
    };
    auto const file = Settings::Manager::getFile();
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.script.toStdString());
        m_log->clear();
        file.deleteFile();
        EXPECT_TRUE(run(c.script));
        EXPECT_EQ(at(c.level), c.texts);
        EXPECT_EQ(Settings::getValue(number), before);
        EXPECT_FALSE(file.exists());
    }
}

TEST_F(ScriptFixture, FolderMethodsCheckTheirArgument)
{
    for (auto const* method : { "resaveStylesInDirectory", "applyMidiRangeToPresetsInDirectory" })
    {
        SCOPED_TRACE(method);
        m_log->clear();
        EXPECT_TRUE(run(juce::String("Studio.") + method + "()"));
        EXPECT_TRUE(run(juce::String("Studio.") + method + "('a', 'b')"));
        EXPECT_TRUE(run(juce::String("Studio.") + method + "('/no/such/folder')"));
        EXPECT_EQ(at(Level::critical), (Texts { "Invalid number of arguments", "Invalid number of arguments",
                                                "File /no/such/folder does not exist" }));
        EXPECT_TRUE(m_front.m_shown.empty());
    }
}

//==============================================================================
class ResaveFixture : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        m_folder = m_home.folder().getChildFile("styles");
        auto const style = testing_support::buildStyle();
        for (auto const* name : { "one.sty", "deeper/two.mid", "deeper/UPPER.MID" })
        {
            auto const file = m_folder.getChildFile(name);
            ASSERT_TRUE(file.getParentDirectory().createDirectory());
            ASSERT_TRUE(style->write(file));
        }
        ASSERT_TRUE(m_folder.getChildFile("notes.txt").replaceWithText("not a style"));
        for (auto const& file : m_folder.findChildFiles(juce::File::findFiles, true))
            ASSERT_TRUE(file.setLastModificationTime(m_past));
    }

    bool rewritten(juce::String const& name) const
    {
        return m_folder.getChildFile(name).getLastModificationTime() != m_past;
    }

    juce::StringArray titles() const
    {
        juce::StringArray shown;
        for (auto const& s : m_front.m_shown)
        {
            EXPECT_TRUE(s.canCancel);
            shown.add(s.title);
        }
        shown.sort(false);
        return shown;
    }

    // A twentieth of a second after each style, in place of a second.
    ScopedResavePause const m_pause { 0.05 };
    juce::File m_folder;
    juce::Time const m_past { 2001, 0, 1, 0, 0 };
};

TEST_F(ResaveFixture, ReadsAndRewritesOnlyStyleExtensionsPausingAfterEach)
{
    auto const start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(run("Studio.resaveStylesInDirectory(" + quoted(m_folder) + ")"));
    auto const elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ(titles(), juce::StringArray({ "Loading style one.sty", "Loading style two.mid" }));
    EXPECT_TRUE(rewritten("one.sty"));
    EXPECT_TRUE(rewritten("deeper/two.mid"));
    EXPECT_FALSE(rewritten("deeper/UPPER.MID"));
    EXPECT_FALSE(rewritten("notes.txt"));
    EXPECT_GE(elapsedMs, 2 * 50.0);
    EXPECT_TRUE(at(Level::critical).empty());
}

TEST_F(ResaveFixture, ACancelledReadLeavesThatFileAndGoesOn)
{
    m_front.m_cancelAfter = 1;
    EXPECT_TRUE(run("Studio.resaveStylesInDirectory(" + quoted(m_folder) + ")"));
    EXPECT_EQ(titles().size(), 2);
    EXPECT_FALSE(rewritten("one.sty"));
    EXPECT_FALSE(rewritten("deeper/two.mid"));
}

//==============================================================================
TEST_F(ScriptFixture, MidiRangesGoIntoThePresetsThatNameAMelodySource)
{
    Arranger arranger;
    arranger.initialise();
    auto* melody = arranger.preset()->m_pMelody.get();
    melody->track(0)->m_midiRange = { 21, 60 };
    melody->track(2)->m_midiRange = { 60, 109 };
    m_log->clear();

    auto const folder = m_home.folder().getChildFile("presets");
    struct Case
    {
        char const* name;
        char const* json;
        bool rewritten;
    };
    Case const cases[] = {
        { "nomixer.json", R"({"name": "no mixer"})", false },
        { "nosources.json", R"({"mixer": {"melody": {"sources": 3}}})", false },
        { "others.json",
          R"({"mixer": {"melody": {"sources": [{"name": "Lead", "midiRange": {"min": 0, "max": 127}}]}}})", false },
        { "norange.json", R"({"mixer": {"melody": {"sources": [{"name": "Left", "midiRange": 5}]}}})", false },
        { "sub/left.json",
          R"({"tempo": 96, "mixer": {"melody": {"sources": [
                {"name": "Left", "gain": 0.5, "midiRange": {"min": 0, "max": 127}},
                {"name": "Right 1"},
                {"name": "Right 2", "midiRange": {"min": 1, "max": 2, "extra": true}}]}}})",
          true },
        { "array.json", "[1, 2]", false },
    };
    juce::Time const past(2001, 0, 1, 0, 0);
    for (auto const& c : cases)
    {
        auto const file = folder.getChildFile(c.name);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(c.json));
        ASSERT_TRUE(file.setLastModificationTime(past));
    }

    EXPECT_TRUE(run("Studio.applyMidiRangeToPresetsInDirectory(" + quoted(folder) + ")"));
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder.getChildFile(c.name).getLastModificationTime() != past, c.rewritten);
    }
    auto const left = folder.getChildFile("sub/left.json");
    EXPECT_EQ(at(Level::info), Texts { "File " + left.getFullPathName().toStdString() + " has been re-saved" });
    EXPECT_EQ(at(Level::critical), Texts { "File " + folder.getChildFile("array.json").getFullPathName().toStdString()
                                           + " does not contain a valid json object" });

    auto const root = juce::JSON::parse(left);
    auto const sources = root["mixer"]["melody"]["sources"];
    EXPECT_EQ((int) root["tempo"], 96);
    EXPECT_EQ((int) sources[0]["midiRange"]["min"], 21);
    EXPECT_EQ((int) sources[0]["midiRange"]["max"], 60);
    EXPECT_EQ((double) sources[0]["gain"], 0.5);
    EXPECT_FALSE(sources[1].hasProperty("midiRange"));
    EXPECT_EQ((int) sources[2]["midiRange"]["min"], 60);
    EXPECT_EQ((int) sources[2]["midiRange"]["max"], 109);
    EXPECT_TRUE((bool) sources[2]["midiRange"]["extra"]);
}
} // namespace
