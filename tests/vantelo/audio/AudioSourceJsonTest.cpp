/*
 * Checks that mixer nodes and programs survive the trip through JSON. JSON objects, mostly parsed
 * from text, are applied to a node with fromObject(), fromProgram() or readEffects(), and the
 * result is checked through getters or by serialising again and comparing text. The fixture builds
 * a small mixer tree whose returns are published in a static pointer, so sends can be found by
 * name. Captured log messages confirm refusals and fallbacks. The last test runs without the
 * fixture to see what happens when no plug-in can be made.
 */
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/audio/TestInstrument.h"

#include "kormi/JSON.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

using testing_support::makeSpyInsert;
using testing_support::makeTestInstrument;
using testing_support::SpyProcessor;
using testing_support::TestProcessor;
using vantelo::AudioPlugin;
using vantelo::AudioSource;

namespace
{
// EXPECT is used because ASSERT can't appear in a function that returns a value. Callers often
// dereference the object of the temporary result; that works because the temporary lives until the
// end of the full expression, thus through the call that uses it.
juce::var parse(juce::String const& text)
{
    auto value = juce::JSON::parse(text);
    EXPECT_TRUE(value.isObject()) << text;
    return value;
}

// Prints on one line. Comparing two such strings also compares property order and number form, so
// 1 and 1.0 count as different.
juce::String text(juce::DynamicObject::Ptr const& object)
{
    return juce::JSON::toString(juce::var(object.get()), true);
}

// The name is inserted without escaping, so it must not contain quotes or backslashes.
juce::String spyObject(juce::String const& name, int id)
{
    return "{\"format\": \"SPY\", \"uid\": " + juce::String(id) + ", \"uniqueId\": " + juce::String(id)
           + ", \"name\": \"" + name + "\"}";
}

juce::String testInstrumentObject(float level)
{
    // State: wave 0 (DC) and the level, as the test instrument stores them.
    juce::MemoryBlock state;
    // The order and types of the two appends form the byte layout: first the int, then the float.
    // Group size 0 in toHexString() below keeps spaces out of the hex text.
    const int wave = 0;
    state.append(&wave, sizeof(wave));
    state.append(&level, sizeof(level));
    return "{\"format\": \"TEST\", \"uid\": 32343, \"uniqueId\": 32343, \"name\": \"Piano\", \"midi_output_channel\": 3, "
           "\"state\": \""
           + juce::String::toHexString(state.getData(), (int) state.getSize(), 0) + "\"}";
}

/*  A mixer with the system-wide returns "Reverb 1" ... "Delay", a group and a track
    under it; plug-ins are made by the test factory.
*/
struct JsonFixture : ::testing::Test
{
    JsonFixture()
    {
        returns = AudioSource::Returns::createDefault("Returns (M)");
        // The pointer is static and thus shared by every AudioSource, including nodes a test
        // creates itself.
        AudioSource::m_pReturns = returns.get();
        returns->setAudioParent(&root, -1);
        group.setAudioParent(&root, -1);
        track.setAudioParent(&group, -1);
        twin.setAudioParent(&group, -1);
    }
    // The body runs before the members are destroyed, so the static pointer is cleared while the
    // returns still exist and can't dangle into the next test.
    ~JsonFixture() override { AudioSource::m_pReturns = nullptr; }

    AudioSource::Return* ret(juce::String const& name) { return returns->findReturn(name); }

    /** A program file in the programs folder, with its content. */
    juce::File programFile(juce::String const& name, juce::String const& content)
    {
        auto file = programs.getChildFile(name);
        EXPECT_TRUE(file.replaceWithText(content));
        return file;
    }

    // The order of these members matters. The folder must exist before the paths built from it,
    // and destruction runs backwards, so the sources go before the factory, the setting and the
    // folder.
    testing_support::TempHome home;
    juce::File programs = home.folder().getChildFile("Programs");
    bool programsMade = programs.createDirectory().wasOk();
    // Relative program paths such as "Strings.prg" resolve against this folder, and stored paths
    // are written relative to it.
    vantelo::Settings::AutoReinstate programsFolder { vantelo::Settings::Id::programs_directory,
                                                      programs.getFullPathName() };
    testing_support::TestInstanceFactory factory;
    AudioSource root, group, track, twin;
    std::unique_ptr<AudioSource::Returns> returns;
    testing_support::LogCapture log;
};

// Keeps the addresses passed as property; a test identifies them by comparing with addressOf().
struct Notifications : AudioSource::Listener
{
    void sourcePropertyChanged(AudioSource*, void* property) override { properties.push_back(property); }
    void sourceDestructed(AudioSource*) override {}
    std::vector<void*> properties;
};
} // namespace

TEST_F(JsonFixture, FullObjectRoundTripReproducesTheNode)
{
    auto program = programFile("Bass.prg", "{}");

    track.setName("Bass");
    track.setGain(0.75f, false);
    track.setPan(-0.25f);
    track.setMute(true);
    track.setSolo(true, false);
    track.setInputChannels(2, 3);
    TestProcessor::Options options;
    options.level = 0.3f;
    track.setInstrument(makeTestInstrument(options).instrument, false);
    track.setProgram(program);
    track.pushEffect(AudioSource::chainPre, makeSpyInsert({ 1.0f, 0, true, "Pre", 11 }).plugin);
    track.pushEffect(AudioSource::chainPost, makeSpyInsert({ 1.0f, 0, true, "Eq", 12 }).plugin);
    track.pushEffect(AudioSource::chainPost, makeSpyInsert({ 1.0f, 0, true, "Comp", 13 }).plugin);
    track.send(ret("Reverb 1"), 0.2f);
    track.send(ret("Chorus"), 0.4f);

    auto stored = track.toObject(true);
    // The twin has the same parent as the track and has not been touched, so whatever it shows
    // afterwards came from the object.
    twin.fromObject(*stored);
    EXPECT_EQ(text(twin.toObject(true)), text(stored));

    // The text comparison can't notice a field that toObject() leaves out, as it would be missing
    // on both sides. The checks from here on look at the node and the stored object directly.
    EXPECT_EQ(twin.getProgram(), program.getFullPathName());
    const auto storedProgram = stored->getProperty("program").toString();
    EXPECT_TRUE(storedProgram.endsWith("Bass.prg"));
    EXPECT_FALSE(storedProgram.contains(home.folder().getFullPathName())) << "stored relative to the programs folder";
    ASSERT_NE(twin.getInstrument(), nullptr);
    auto* processor = dynamic_cast<TestProcessor*>(twin.getInstrument()->getInstance());
    ASSERT_NE(processor, nullptr) << "the instrument was loaded, not a placeholder";
    EXPECT_FLOAT_EQ(processor->options().level, 0.3f);
    ASSERT_EQ(twin.getSends().size(), 2u);
    // Compares pointers: the send must lead to the existing return of that name.
    EXPECT_EQ(twin.getSends()[0]->m_pReturn, ret("Reverb 1"));
    EXPECT_FLOAT_EQ(twin.getSends()[1]->m_level, 0.4f);

    auto const& json = stored->getProperties();
    EXPECT_TRUE(json["gain"].isDouble());
    EXPECT_EQ(json["input_channels"].getArray()->size(), 2);
    EXPECT_EQ(json["sends"].getArray()->size(), 2);
}

TEST_F(JsonFixture, SourceObjectTable)
{
    struct Case
    {
        const char* what;
        const char* object;
        // The lambdas capture nothing and get the fixture as an argument. They return void, so
        // ASSERT may be used inside them.
        std::function<void(JsonFixture&)> check;
    };
    // Gives each row the same name, gain, instrument and one plug-in per chain. The chains are
    // emptied first because pushEffect() appends. Sends and input channels are not reset, so a row
    // that checks them has to set them in its own object.
    auto setUp = [this] {
        track.setName("Old");
        track.setGain(0.5f, false);
        track.setInstrument(makeTestInstrument().instrument, false);
        track.removeEffects(0);
        track.removeEffects(1);
        track.pushEffect(AudioSource::chainPre, makeSpyInsert({ 1.0f, 0, true, "A", 1 }).plugin);
        track.pushEffect(AudioSource::chainPost, makeSpyInsert({ 1.0f, 0, true, "B", 2 }).plugin);
    };
    const std::vector<Case> cases = {
        { "no gain and no name silence and unname the strip", "{}",
          [](JsonFixture& f) {
              // A missing gain reads as 0 and a missing name as empty, while missing plug-in keys
              // leave the instrument and chains alone.
              EXPECT_EQ(f.track.getGain(), 0.0f);
              EXPECT_TRUE(f.track.getName().isEmpty());
              EXPECT_EQ(f.track.getChain(0).size(), 1u) << "the short form keeps the plug-ins";
              EXPECT_NE(f.track.getInstrument(), nullptr);
          } },
        { "pre_effects null empties the pre chain only", "{\"gain\": 1, \"pre_effects\": \"null\"}",
          [](JsonFixture& f) {
              // The marker for an empty chain is the string "null", not a JSON null. Leaving the
              // key out means something else: the chain is kept, as the post chain shows here.
              EXPECT_TRUE(f.track.getChain(0).empty());
              EXPECT_EQ(f.track.getChain(1).size(), 1u);
          } },
        { "the older effects null empties both chains", "{\"gain\": 1, \"effects\": \"null\"}",
          [](JsonFixture& f) {
              EXPECT_TRUE(f.track.getChain(0).empty());
              EXPECT_TRUE(f.track.getChain(1).empty());
          } },
        { "vinstrument null removes the instrument", "{\"gain\": 1, \"vinstrument\": \"null\"}",
          [](JsonFixture& f) { EXPECT_EQ(f.track.getInstrument(), nullptr); } },
        { "input channels are taken as stored", "{\"gain\": 1, \"input_channels\": [4, 5, 6]}",
          [](JsonFixture& f) {
              EXPECT_EQ(f.track.getInputChannel(0), 4);
              EXPECT_EQ(f.track.getInputChannel(1), 5);
          } },
        { "a send to a missing return is dropped",
          "{\"gain\": 1, \"sends\": [{\"name\": \"Nope\", \"gain\": 0.5}, {\"name\": \"Delay\", \"gain\": 0.25}]}",
          [](JsonFixture& f) {
              ASSERT_EQ(f.track.getSends().size(), 1u);
              EXPECT_EQ(f.track.getSends()[0]->m_pReturn, f.ret("Delay"));
              // This index belongs to the return, not to the position in the list: the send sits
              // at 0 and still holds 3.
              EXPECT_EQ(f.track.getSends()[0]->m_returnIndex, 3);
          } },
    };
    for (auto const& c : cases)
    {
        setUp();
        track.fromObject(*parse(c.object).getDynamicObject());
        SCOPED_TRACE(c.what);
        c.check(*this);
    }
}

TEST_F(JsonFixture, ChainsAreReplacedInPlace)
{
    // The name and id given here match what spyObject("A", 1) writes, which is how the stored
    // entry is recognised as the same plug-in.
    auto a = makeSpyInsert({ 1.0f, 0, true, "A", 1 });
    auto b = makeSpyInsert({ 1.0f, 0, true, "B", 2 });
    auto c = makeSpyInsert({ 1.0f, 0, true, "C", 3 });
    for (auto* spy : { &a, &b, &c })
        track.pushEffect(AudioSource::chainPost, spy->plugin);

    // Same first plug-in, another one in second place, no third.
    track.readEffects(AudioSource::chainPost,
                      parse("{\"a\": [" + spyObject("A", 1) + ", " + spyObject("D", 4) + "]}")["a"], false);
    // A reference to the live chain; the checks after the second readEffects() rely on it showing
    // the new content.
    auto const& chain = track.getChain(AudioSource::chainPost);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], a.plugin) << "an identical plug-in is kept";
    EXPECT_NE(chain[1], b.plugin);
    EXPECT_EQ(chain[1]->getName(), "D");

    // A non-object element keeps its place.
    track.readEffects(AudioSource::chainPost,
                      parse("{\"a\": [7, " + spyObject("E", 5) + ", " + spyObject("F", 6) + "]}")["a"], false);
    // The chain was A, D and the list is 7, E, F. The number skips slot 0, so A stays; E replaces
    // D in slot 1; F is added in slot 2.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], a.plugin);
    EXPECT_EQ(chain[1]->getName(), "E");
    EXPECT_EQ(chain[2]->getName(), "F");
}

TEST_F(JsonFixture, ProgramVersionsTable)
{
    const juce::String instrument = testInstrumentObject(0.6f);
    struct Case
    {
        juce::String program;
        bool accepted;
        // Expected chain lengths after loading. Each row starts with one plug-in in either chain,
        // so 1 and 1 in the refused row means unchanged.
        size_t pre, post;
    };
    // The first row is a bare instrument without a version, and loading it empties both chains.
    // Version 2 calls the post chain "effects" and version 3 calls it "post_effects". In a program
    // "effects" fills the post chain alone, whereas "effects" set to "null" in a source object
    // clears both chains.
    const std::vector<Case> cases = {
        { instrument, true, 0, 0 },
        { "{\"version\": 2, \"instrument\": " + instrument + ", \"effects\": [" + spyObject("E", 5)
              + "], \"pre_effects\": [" + spyObject("P", 6) + "]}",
          true, 1, 1 },
        { "{\"version\": 3, \"instrument\": " + instrument + ", \"pre_effects\": [" + spyObject("P", 6)
              + "], \"post_effects\": [" + spyObject("E", 5) + ", " + spyObject("F", 7) + "]}",
          true, 1, 2 },
        { "{\"version\": 4, \"instrument\": " + instrument + ", \"post_effects\": \"null\"}", false, 1, 1 },
    };
    int index = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(++index);
        track.setInstrument(makeTestInstrument().instrument, false);
        track.removeEffects(0);
        track.removeEffects(1);
        track.pushEffect(AudioSource::chainPre, makeSpyInsert({ 1.0f, 0, true, "A", 1 }).plugin);
        track.pushEffect(AudioSource::chainPost, makeSpyInsert({ 1.0f, 0, true, "B", 2 }).plugin);
        const auto before = text(track.toObject(true));
        // Kept next to the text because a reloaded but identical instrument would give the same
        // text; the pointer reveals it.
        const auto instrumentBefore = track.getInstrument();

        EXPECT_EQ(track.fromProgram(*parse("{\"program\": " + c.program + "}").getDynamicObject(), false), c.accepted);
        EXPECT_EQ(track.getChain(0).size(), c.pre);
        EXPECT_EQ(track.getChain(1).size(), c.post);
        if (c.accepted)
        {
            auto* processor = dynamic_cast<TestProcessor*>(track.getInstrument()->getInstance());
            ASSERT_NE(processor, nullptr);
            // The level 0.6 and the channel 3 come from testInstrumentObject(), so they show that
            // the stored state and routing were applied.
            EXPECT_FLOAT_EQ(processor->options().level, 0.6f);
            EXPECT_EQ(track.getInstrument()->getMidiOutputChannel(), 3);
        }
        else
        {
            EXPECT_EQ(text(track.toObject(true)), before) << "a refused program leaves the node unchanged";
            EXPECT_EQ(track.getInstrument(), instrumentBefore);
            EXPECT_TRUE(log.contains("Failed to read program: Unsupported version 4", spdlog::level::critical));
        }
    }
    // The refused version is the last row, so this also covers the path that gives up early. A new
    // row should keep the refused one at the end.
    EXPECT_FALSE(vantelo::InstanceFactory::m_readingProgram_S.load()) << "the program-loading flag is restored";

    // Here "program" is a number instead of an object, which is refused with a different message
    // from an unknown version.
    EXPECT_FALSE(track.fromProgram(*parse("{\"program\": 3}").getDynamicObject(), false));
    EXPECT_TRUE(log.contains("Failed to parse program: Wrong file format", spdlog::level::critical));
}

TEST_F(JsonFixture, ProgramRelativeMixSendsAndPath)
{
    track.setGain(0.8f, false);
    track.setPan(0.5f);
    track.send(ret("Chorus"), 0.3f);
    Notifications notifications;
    // Added after the gain, pan and send have been set, so those changes are not recorded.
    track.addListener(&notifications);

    const juce::String program =
        "{\"program\": {\"version\": 3, \"relative\": {\"gain\": 0.5, \"pan\": -1}, "
        "\"sends\": [{\"name\": \"Delay\", \"gain\": 0.7}], \"fullPathName\": \"/tmp/Strings.prg\"}}";
    ASSERT_TRUE(track.fromProgram(*parse(program).getDynamicObject(), false));
    // The relative values are factors: 0.8 * 0.5 = 0.4 for the gain and 0.5 * -1 = -0.5 for the
    // pan, which moves it to the other side.
    EXPECT_FLOAT_EQ(track.getGain(), 0.4f);
    EXPECT_FLOAT_EQ(track.getPan(), -0.5f);
    ASSERT_EQ(track.getSends().size(), 1u) << "a program replaces the sends to the container";
    EXPECT_EQ(track.getSends()[0]->m_pReturn, ret("Delay"));
    // The path is recorded as the program gives it, although the test never creates that file.
    EXPECT_EQ(track.getProgram(), "/tmp/Strings.prg");
    for (auto* property : notifications.properties)
    {
        EXPECT_NE(property, track.addressOf(AudioSource::Property::gain)) << "relative factors do not notify";
        EXPECT_NE(property, track.addressOf(AudioSource::Property::pan));
    }
    // The listener is local and the track belongs to the fixture, so it has to be removed before
    // it goes out of scope.
    track.removeListener(&notifications);
}

TEST_F(JsonFixture, ToProgramWritesVersionThree)
{
    track.setGain(0.5f, false);
    track.setInstrument(makeTestInstrument().instrument, false);
    track.pushEffect(AudioSource::chainPost, makeSpyInsert().plugin);
    track.send(ret("Reverb 2"), 0.5f);
    auto file = track.toProgram();
    auto* program = file->getProperty("program").getDynamicObject();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ((int) program->getProperty("version"), 3);
    EXPECT_TRUE(program->getProperty("instrument").isObject());
    // An empty chain is written as the string "null", so loading the program clears the target's
    // chain; leaving the key out would not say so.
    EXPECT_EQ(program->getProperty("pre_effects").toString(), "null");
    EXPECT_EQ(program->getProperty("post_effects").getArray()->size(), 1);
    EXPECT_EQ(program->getProperty("sends").getArray()->size(), 1);
    // Name and gain belong to the strip, not to the program, even though the gain was set above.
    EXPECT_FALSE(program->hasProperty("name"));
    EXPECT_FALSE(program->hasProperty("gain"));

    // Applied to another node it gives the same program.
    ASSERT_TRUE(twin.fromProgram(*file, false));
    EXPECT_EQ(text(twin.toProgram()), text(file));
}

TEST_F(JsonFixture, ProgramReferenceFollowsTheSerializationSetting)
{
    // The file holds level 0.9 and the objects below hold 0.2, so the level found after loading
    // tells which of the two was used.
    auto file =
        programFile("Strings.prg", "{\"program\": {\"version\": 3, \"instrument\": " + testInstrumentObject(0.9f)
                                       + ", \"pre_effects\": \"null\", \"post_effects\": \"null\"}}");
    const juce::String object =
        "{\"gain\": 1, \"program\": \"Strings.prg\", \"vinstrument\": " + testInstrumentObject(0.2f) + "}";

    // Bit 0 clear: the stored instrument is used and the path only recorded.
    track.fromObject(*parse(object).getDynamicObject());
    // The object names the file relative to the programs folder; the node reports the full path.
    EXPECT_EQ(track.getProgram(), file.getFullPathName());
    EXPECT_FLOAT_EQ(dynamic_cast<TestProcessor*>(track.getInstrument()->getInstance())->options().level, 0.2f);

    // Bit 0 set: the node is rebuilt from the program file.
    vantelo::Settings::AutoReinstate rebuild(vantelo::Settings::Id::plugins_serialization, 1);
    twin.fromObject(*parse(object).getDynamicObject());
    EXPECT_FLOAT_EQ(dynamic_cast<TestProcessor*>(twin.getInstrument()->getInstance())->options().level, 0.9f);
    EXPECT_EQ(twin.getProgram(), file.getFullPathName());

    // A missing file falls back to the complete state, with a note in the log.
    AudioSource third;
    // Being local, this node is destroyed while its parent in the fixture still exists.
    third.setAudioParent(&group, -1);
    third.fromObject(
        *parse("{\"gain\": 1, \"program\": \"Missing.prg\", \"vinstrument\": " + testInstrumentObject(0.2f) + "}")
             .getDynamicObject());
    EXPECT_FLOAT_EQ(dynamic_cast<TestProcessor*>(third.getInstrument()->getInstance())->options().level, 0.2f);
    // Unlike the first case, the path is not kept: a node that fell back to its stored state no
    // longer refers to a program.
    EXPECT_TRUE(third.getProgram().isEmpty());
    bool noted = false;
    // Looks for a fragment, so the rest of the message may change without breaking the test.
    for (auto const& t : log.texts(spdlog::level::info))
        noted = noted || t.find("the file does not exist") != std::string::npos;
    EXPECT_TRUE(noted);
}

TEST_F(JsonFixture, IdenticalPluginKeepsAnEqualState)
{
    track.fromObject(*parse("{\"gain\": 1, \"vinstrument\": " + testInstrumentObject(0.2f) + "}").getDynamicObject());
    auto instrument = track.getInstrument();
    auto* processor = dynamic_cast<TestProcessor*>(instrument->getInstance());
    ASSERT_NE(processor, nullptr);
    // Taken as a baseline because the first load may itself write the state; what counts is that
    // the number doesn't grow.
    const int writes = processor->stateWrites();

    track.fromObject(*parse("{\"gain\": 1, \"vinstrument\": " + testInstrumentObject(0.2f) + "}").getDynamicObject());
    EXPECT_EQ(track.getInstrument(), instrument);
    EXPECT_EQ(processor->stateWrites(), writes) << "an equal state is not applied again";

    track.fromObject(*parse("{\"gain\": 1, \"vinstrument\": " + testInstrumentObject(0.7f) + "}").getDynamicObject());
    // The same plug-in with another state keeps its instance and receives the new state. The
    // processor pointer read next depends on that, since a replaced instrument would leave it
    // dangling.
    EXPECT_EQ(track.getInstrument(), instrument);
    EXPECT_FLOAT_EQ(processor->options().level, 0.7f);
}

TEST(PlaceholderTest, MissingPluginsRoundTripUnchanged)
{
    // No test factory: nothing loads, everything is kept as stored.
    AudioSource node;
    // The result is compared as text, so key order and number forms here must match what
    // toObject() writes, as with 1.0 for the gain. The two plug-ins differ on purpose: the second
    // has no "state" or "program_change", and those keys must stay absent instead of coming back
    // with defaults.
    const juce::String stored =
        "{\"name\": \"Keys\", \"gain\": 1.0, \"pan\": 0.0, \"mute\": false, \"solo\": false, "
        "\"vinstrument\": {\"format\": \"VST3\", \"uid\": 12, \"uniqueId\": -34, \"name\": \"Gone\", "
        "\"midi_output_channel\": 4, \"audio_input_channel\": 2, \"bypass\": true, \"program\": 0, "
        "\"program_change\": 9, \"state\": \"0a0bff\"}, "
        "\"pre_effects\": \"null\", "
        "\"post_effects\": [{\"format\": \"AudioUnit\", \"uid\": 0, \"uniqueId\": 77, \"name\": \"Verb\", "
        "\"midi_output_channel\": 1, \"audio_input_channel\": 0, \"bypass\": false, \"program\": 0}]}";
    node.fromObject(*parse(stored).getDynamicObject());
    // A plug-in that can't be loaded still gives a non-null instrument, a placeholder that holds
    // the stored data and takes no MIDI.
    ASSERT_NE(node.getInstrument(), nullptr);
    EXPECT_FALSE(node.getInstrument()->acceptsMidi());
    // The stored text is parsed and printed again, so that spacing plays no part in the
    // comparison.
    EXPECT_EQ(text(node.toObject(true)), text(parse(stored).getDynamicObject()));
}
