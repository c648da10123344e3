/*
 * Checks how the manager turns a request for a plug-in into an object and how its settings travel
 * to JSON and back. A request can be a full description, a format with an identity and name, or a
 * JSON object; the outcome is a native effect, a hosted plug-in, a built-in instrument or an
 * Absent placeholder that stands in for what cannot be loaded. The first fixture runs tables of
 * requests through all three overloads, each case with a fresh manager. The JSON fixture registers
 * a counting plug-in, so its tests can tell a reused instance from a new one and a skipped write
 * from a repeated one.
 */
#include "PluginsFixture.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/plugins/KeptState.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

#include <optional>
#include <typeinfo>

using namespace vantelo;
using vantelo::testing::CountingProcessor;
using vantelo::testing::describe;
using vantelo::testing::kindOf;

namespace
{
// Holds the four keys that identify a plug-in and leaves out the file. A plug-in read from such an
// object has to be found by its identity or name.
juce::DynamicObject::Ptr objectFor(juce::PluginDescription const& d)
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty("format", d.pluginFormatName);
    object->setProperty("uid", d.deprecatedUid);
    object->setProperty("uniqueId", d.uniqueId);
    object->setProperty("name", d.name);
    return object;
}

/** The dynamic type of the instance a pointer holds. */
template <typename Pointer>
std::type_info const& dynamicTypeOf(Pointer const& pointer)
{
    // typeid looks up the runtime class only through a reference to a polymorphic object, not
    // through the pointer. The pointer must not be null.
    auto const& instance = *pointer;
    return typeid(instance);
}

class PluginsFactoryTest : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        m_vst3 = testing_support::testVst3Description();
        // Without a readable test VST3 the later expectations would fail in misleading ways. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(m_vst3.name.isNotEmpty())
            << "the test VST3 at " << testing_support::testVst3Bundle().getFullPathName();
    }

    /** The kinds one description gives through the three overloads, for effects and instruments. */
    struct Kinds
    {
        std::string description, identity, json;
    };

    // Creates the plug-in once per overload and names what came out. T is the requested class,
    // since an identity may be valid as an instrument and not as an effect.
    template <class T>
    Kinds kindsOf(juce::PluginDescription const& d)
    {
        Kinds kinds;
        auto const byDescription = m_plugins->createInstance<T>(d, false);
        auto const byIdentity = m_plugins->createInstance<T>(d.pluginFormatName, PluginId::of(d), d.name, false);
        // The empty pointer means that no plug-in occupies the slot, so nothing can be reused and
        // the result is newly made.
        auto const byJson = m_plugins->createInstance<T>(*objectFor(d), std::shared_ptr<T>());
        kinds.description = kindOf(byDescription.get());
        kinds.identity = kindOf(byIdentity.get());
        kinds.json = kindOf(byJson.get());
        for (auto const* made : { byDescription.get(), byIdentity.get(), byJson.get() })
        {
            // Whichever way it was made, a placeholder has to keep all four identifying values, or
            // saving the project would lose the plug-in it stands for.
            if (isAbsent(made))
            {
                // A placeholder reports what it was asked for.
                auto const kept = made->getPluginDescription();
                EXPECT_EQ(kept.pluginFormatName, d.pluginFormatName);
                EXPECT_EQ(kept.deprecatedUid, d.deprecatedUid);
                EXPECT_EQ(kept.uniqueId, d.uniqueId);
                EXPECT_EQ(kept.name, d.name);
            }
        }
        return kinds;
    }

    struct Case
    {
        std::string what;
        juce::PluginDescription description;
        bool absentScope;
        bool registered; // added to the known plug-ins first
        Kinds expected;
        std::optional<Kinds> asInstrument = {}; // when instruments differ from effects
    };

    // Takes its argument by value, so the caller's description keeps its file.
    static juce::PluginDescription withoutFile(juce::PluginDescription d)
    {
        d.fileOrIdentifier = {};
        return d;
    }

    void run(std::vector<Case> const& cases)
    {
        for (auto const& test : cases)
        {
            SCOPED_TRACE(test.what);
            // A plug-in registered for one case would otherwise still be found in the next, which
            // would turn an expected "Absent" into a hosted plug-in.
            makeManager();
            if (test.registered)
                addKnown({ test.description });
            // Optional, so that the scope begins only in cases that ask for it. It lasts to the
            // end of the round and so covers effects and instruments alike.
            std::optional<PluginsManager::AbsentScope> scope;
            if (test.absentScope)
                scope.emplace();

            auto const effect = kindsOf<AudioPlugin>(test.description);
            auto const instrument = kindsOf<VInstrument>(test.description);
            for (auto const* kinds : { &effect, &instrument })
            {
                // The instrument's own expectation is used only where the case has one; otherwise
                // both classes must give the same kinds.
                auto const& expected = kinds == &instrument && test.asInstrument ? *test.asInstrument : test.expected;
                EXPECT_EQ(kinds->description, expected.description) << "from a description";
                EXPECT_EQ(kinds->identity, expected.identity) << "from an identity";
                EXPECT_EQ(kinds->json, expected.json) << "from a JSON object";
            }
        }
    }

    juce::PluginDescription m_vst3;
};
} // namespace

TEST_F(PluginsFactoryTest, DecisionTable)
{
    auto const vtecho = describe("VTVT", "vtecho", 0, 0, "vtecho");
    // A description is taken literally, so one without a file gives "Absent" even for a built-in
    // kind. Identity and JSON carry no file and find the built-in kind regardless. An absent scope
    // overrides all three.
    std::vector<Case> cases = {
        { "silent instrument", vtecho, false, false, { "Vtecho", "Vtecho", "Vtecho" } },
        { "silent instrument, no file", withoutFile(vtecho), false, false, { "Absent", "Vtecho", "Vtecho" } },
        { "silent instrument, absent scope", vtecho, true, false, { "Absent", "Absent", "Absent" } },
        { "MIDI device instrument",
          describe("VTMI", "midi", 0, 0, "None"),
          false,
          false,
          { "MidiInstrument", "MidiInstrument", "MidiInstrument" } },
        { "MIDI device instrument, absent scope",
          describe("VTMI", "midi", 0, 0, "None"),
          true,
          false,
          { "Absent", "Absent", "Absent" } },
        { "template processor",
          describe("VEMP", "Template", 0, 0, "none"),
          false,
          false,
          { "Template", "Template", "Template" } },
        { "template processor, no file",
          describe("VEMP", "Template", 0, 0, ""),
          false,
          false,
          { "Absent", "Template", "Template" } },
        { "Audio Unit (no such format here)",
          describe("AudioUnit", "AU", 5, 6),
          false,
          true,
          { "Absent", "Absent", "Absent" } },
        { "SoundFont identity: an instrument, never an effect",
          describe("RUVI", "SF", (int) 0xACFCCB95, 0),
          false,
          false,
          { "Absent", "Absent", "Absent" },
          Kinds { "SoundFont", "SoundFont", "SoundFont" } },
    };
    // Every native effect must come out the same through all three overloads, also when an
    // instrument is requested.
    for (int id = NativePluginFormat::firstId; id <= NativePluginFormat::lastId; ++id)
    {
        auto const kind = id == 6 ? "Absent" : "Native"; // the amp model is not built
        cases.push_back({ "RUVI " + std::to_string(id),
                          NativePluginFormat::getPluginDescription(id),
                          false,
                          false,
                          { kind, kind, kind } });
    }
    // Native effects need no file from outside, yet the scope must turn even these into
    // placeholders.
    cases.push_back({ "RUVI 1, absent scope",
                      NativePluginFormat::getPluginDescription(1),
                      true,
                      false,
                      { "Absent", "Absent", "Absent" } });
    run(cases);
}

TEST_F(PluginsFactoryTest, DecisionTableForTheTestVst3)
{
    auto gone = m_vst3;
    // The identity stays that of the real plug-in; only the path leads nowhere. This separates
    // "file is missing" from "no file given".
    gone.fileOrIdentifier = "/nowhere/Gone.vst3";
    // Registration matters only where the file has to be looked up: unregistered, the description
    // still loads through its own path, but identity and JSON have nothing to search and give a
    // placeholder.
    run({
        { "registered", m_vst3, false, true, { "Hosted:VST3", "Hosted:VST3", "Hosted:VST3" } },
        { "not registered", m_vst3, false, false, { "Hosted:VST3", "Absent", "Absent" } },
        { "no file", withoutFile(m_vst3), false, false, { "Absent", "Absent", "Absent" } },
        { "absent scope", m_vst3, true, true, { "Absent", "Absent", "Absent" } },
        { "file gone", gone, false, false, { "Absent", "Absent", "Absent" } },
    });
}

// Compares exact runtime classes, not mere convertibility: a loaded plug-in is precisely the
// requested class, a placeholder is the Absent form of it, and the built-in instruments keep their
// own class.
TEST_F(PluginsFactoryTest, LoadedInstancesAreOfTheRequestedClass)
{
    addKnown({ m_vst3 });
    auto const effect = m_plugins->createInstance<AudioPlugin>(NativePluginFormat::getPluginDescription(1), false);
    EXPECT_EQ(dynamicTypeOf(effect), typeid(AudioPlugin));
    auto const instrument = m_plugins->createInstance<VInstrument>(m_vst3, false);
    EXPECT_EQ(dynamicTypeOf(instrument), typeid(VInstrument));
    // No known plug-in has this identity, so the request ends in a placeholder that still counts
    // as an instrument.
    auto const placeholder = m_plugins->createInstance<VInstrument>("VST3", PluginId(1, 2), "Missing", false);
    EXPECT_EQ(dynamicTypeOf(placeholder), typeid(Absent<VInstrument>));
    // Requested as a plain AudioPlugin, but the format decides: the result is the instrument, held
    // through its base class.
    auto const silent = m_plugins->createInstance<AudioPlugin>("VTVT", PluginId(), "vtecho", false);
    EXPECT_EQ(dynamicTypeOf(silent), typeid(VtechoInstrument));
    auto const device = m_plugins->createInstance<AudioPlugin>("VTMI", PluginId(), "midi", false);
    EXPECT_EQ(dynamicTypeOf(device), typeid(MidiInstrument));
    // With an empty identity and no name, the format alone selects the template processor.
    auto const templateEffect = m_plugins->createInstance<AudioPlugin>("VEMP", PluginId(), "", false);
    EXPECT_EQ(dynamicTypeOf(templateEffect), typeid(AudioPlugin));
    auto const templateInstrument = m_plugins->createInstance<VInstrument>("VEMP", PluginId(), "", false);
    EXPECT_EQ(dynamicTypeOf(templateInstrument), typeid(VInstrument));

    auto const native = m_plugins->createNativeEffect(2);
    EXPECT_EQ(native->getPluginDescription().name, "Chorus");
    // The shortcut by number must agree with the table: the effect that is not built gives a
    // placeholder, not null.
    EXPECT_EQ(kindOf(m_plugins->createNativeEffect(6).get()), "Absent");
}

TEST_F(PluginsFactoryTest, IdentitySearchAndNames)
{
    // Known plug-ins sort before the built-in kinds: the "Twin" of maker "b" comes later.
    addKnown({ describe("RUVI", "Twin", 0, 2, "none", "a"), describe("RUVI", "Twin", 0, 3, "none", "b") });
    // Condenses a search into one number, the unique id of what was found, or -1 for a
    // placeholder. The ids in this test are small and positive, so -1 is unambiguous.
    auto uniqueIdOf = [&](juce::String const& format, PluginId id, juce::String const& name) {
        auto const made = m_plugins->createInstance<AudioPlugin>(format, id, name, false);
        return isAbsent(made.get()) ? -1 : made->getPluginDescription().uniqueId;
    };

    EXPECT_EQ(uniqueIdOf("RUVI", PluginId(0, 0), "Twin"), -1) << "a zero identity matches nothing";
    // Half an identity is enough: uid 4 with unique id 0 finds the kind whose unique id is 4,
    // although the name asked for is "Other".
    EXPECT_EQ(uniqueIdOf("RUVI", PluginId(4, 0), "Other"), 4) << "uid alone matches";
    EXPECT_EQ(uniqueIdOf("VST3", PluginId(0, 4), "EQ"), -1) << "the format must match too";
    {
        // Until this block ends a name may stand in for an identity. The same "Twin" request gave
        // -1 before this line.
        Settings::AutoReinstate byName(Settings::Id::plugins_name_reinstate, 1);
        EXPECT_EQ(uniqueIdOf("RUVI", PluginId(0, 0), "Twin"), 3) << "found by name, the later of two";
        EXPECT_EQ(uniqueIdOf("VST3", PluginId(0, 0), "Twin"), 3) << "a name match ignores the format";
        // Two candidates compete here: unique id 5 among the native kinds and the name "Twin". The
        // stronger match has to win, whatever the list order.
        EXPECT_EQ(uniqueIdOf("RUVI", PluginId(0, 5), "Twin"), 5) << "identity and format beat a name";
        EXPECT_EQ(uniqueIdOf("RUVI", PluginId(0, 0), "twin"), -1) << "names compare exactly";
    }
}

TEST_F(PluginsFactoryTest, SamplerIdentitiesAndTheLegacyReplacement)
{
    // While the sampler's bundle is missing its identity keeps its data as a placeholder.
    auto const sampler =
        m_plugins->createInstance<VInstrument>("VST3", PluginId(0, PluginsManager::samplerUniqueId), "Ombrix", false);
    EXPECT_EQ(kindOf(sampler.get()), "Absent");
    EXPECT_EQ(sampler->getPluginDescription().uniqueId, PluginsManager::samplerUniqueId);

    // Asked to replace the legacy sampler by the sampler, which cannot be had: the legacy one stays.
    Settings::AutoReinstate replace(Settings::Id::plx_to_ombrix, 2);
    auto object = objectFor(describe("VST3", "PLXSampler", 0, PluginsManager::legacySamplerUniqueId));
    // State travels as hexadecimal text, two digits per byte, so this stands for the bytes 1 and
    // 2.
    object->setProperty("state", "0102");
    auto const legacy = m_plugins->createInstance<VInstrument>(*object, nullptr);
    auto const kept = legacy->getPluginDescription();
    EXPECT_EQ(kept.uniqueId, PluginsManager::legacySamplerUniqueId);
    EXPECT_EQ(kept.name, "PLXSampler");
    // Identity, name and state must all survive a replacement that cannot be made, so the project
    // can be saved and opened later without loss.
    EXPECT_EQ(PluginsManager::toObject(legacy.get())->getProperty("state").toString(), "0102");
}

// ---- The plug-in JSON object ------------------------------------------------------------

namespace
{
// Reads JSON objects as instruments against one known plug-in of the COUNT format. That format
// counts its loads in m_counting, and each processor counts its state and program writes.
class PluginJsonTest : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        addKnown({ m_description });
    }

    // The second argument is the plug-in now in the slot. If its identity fits, it is updated in
    // place and returned; left empty, a new one is made.
    std::shared_ptr<VInstrument> read(juce::DynamicObject const& object,
                                      std::shared_ptr<VInstrument> const& current = {})
    {
        return m_plugins->createInstance<VInstrument>(object, current);
    }

    // The returned reference belongs to the plug-in, so the caller has to keep the shared pointer
    // for as long as it uses the counters.
    static CountingProcessor& counting(std::shared_ptr<VInstrument> const& plugin)
    {
        auto* processor = dynamic_cast<CountingProcessor*>(plugin->getInstance());
        EXPECT_NE(processor, nullptr);
        return *processor;
    }

    // Unique id 77 is what the tests vary to ask for another plug-in under the same name.
    juce::PluginDescription m_description = vantelo::testing::describe("COUNT", "Counter", 0, 77, "count:1");
};
} // namespace

TEST_F(PluginJsonTest, ReuseAppliesOnlyWhatChanged)
{
    auto object = objectFor(m_description);
    object->setProperty("state", "0a0b0c");
    object->setProperty("program", 2);
    auto const first = read(*object);
    auto& processor = counting(first);
    // Starting values for the comparisons below: a new plug-in gets its state, its program and its
    // load exactly once.
    EXPECT_EQ(processor.m_stateWrites, 1);
    EXPECT_EQ(processor.m_programWrites, 1);
    EXPECT_EQ(m_counting->m_loads, 1);

    // The same object is read into the occupied slot. Writing state again could disturb a playing
    // plug-in, so equal values must not reach the processor.
    auto const again = read(*object, first);
    EXPECT_EQ(again, first) << "the same plug-in is reused";
    EXPECT_EQ(processor.m_stateWrites, 1) << "equal state bytes are not applied again";
    EXPECT_EQ(processor.m_programWrites, 1) << "an equal program is not set again";

    // Only the last byte of the state differs, which shows that the contents are compared and not
    // just the length.
    object->setProperty("state", "0a0b0d");
    object->setProperty("program", 3);
    object->setProperty("bypass", true);
    object->setProperty("midi_output_channel", 4);
    object->setProperty("audio_input_channel", 2);
    auto const updated = read(*object, first);
    EXPECT_EQ(updated, first);
    EXPECT_EQ(processor.m_stateWrites, 2);
    EXPECT_EQ(processor.m_state, juce::MemoryBlock("\x0a\x0b\x0d", 3));
    EXPECT_EQ(processor.m_program, 3);
    EXPECT_TRUE(first->isBypassed());
    EXPECT_EQ(first->getMidiOutputChannel(), 4);
    EXPECT_EQ(first->getAudioInputChannel(), 2);
    // Still one load after three reads, so the changes were applied to the living instance.
    EXPECT_EQ(m_counting->m_loads, 1);

    // Another identity in the same slot makes a new plug-in.
    auto other = objectFor(describe("COUNT", "Counter", 0, 78));
    EXPECT_NE(read(*other, first), first);
}

TEST_F(PluginJsonTest, AnotherPlugInsStateIsKeptAsideNotApplied)
{
    // Needed for the last two cases: without a search by name they would end as placeholders and
    // there would be no plug-in to withhold the state from.
    Settings::AutoReinstate byName(Settings::Id::plugins_name_reinstate, 1);
    struct Case
    {
        char const* what;
        juce::PluginDescription stored;
        bool keptAside;
    };
    // In all three cases the registered "Counter" with id 77 is found. Only the first matches in
    // format and id, so only there may the bytes be handed to the processor.
    for (auto const& c : { Case { "same identity", describe("COUNT", "Counter", 0, 77), false },
                           Case { "found by name, other id", describe("COUNT", "Counter", 0, 99), true },
                           Case { "found by name, other format", describe("VST3", "Counter", 0, 77), true } })
    {
        auto object = objectFor(c.stored);
        object->setProperty("state", "0a0b");
        object->setProperty("midi_output_channel", 5);
        auto const made = read(*object);
        ASSERT_EQ(kindOf(made.get()), "Hosted:COUNT") << c.what;
        EXPECT_EQ(counting(made).m_stateWrites, c.keptAside ? 0 : 1) << c.what;
        EXPECT_EQ(vantelo::keptStateOf(made.get()) != nullptr, c.keptAside) << c.what;
        if (auto const* kept = vantelo::keptStateOf(made.get()))
        {
            // The kept state carries the identity from the JSON object, not that of the plug-in
            // found, so it can still be given back to its real owner.
            EXPECT_EQ(kept->format, c.stored.pluginFormatName) << c.what;
            EXPECT_EQ(kept->uniqueId, c.stored.uniqueId) << c.what;
            EXPECT_EQ(kept->state, juce::MemoryBlock("\x0a\x0b", 2)) << c.what;
        }
        EXPECT_EQ(made->getMidiOutputChannel(), 5) << c.what << ": the other settings still apply";
    }
}

TEST_F(PluginJsonTest, CreationTakesThePreparedEnginesRateAndBlockSize)
{
    // The result is dropped, since only the rate and block size that the format was given during
    // the load matter here.
    read(*objectFor(m_description));
    EXPECT_EQ(m_counting->m_sampleRate, 0.0) << "no engine";
    EXPECT_EQ(m_counting->m_blockSize, 0);

    // The engine is not passed to the manager; it is found by existing. Until it is prepared it
    // has no usable rate, so the plug-in must still be created with zeros.
    AudioEngine engine;
    read(*objectFor(m_description));
    EXPECT_EQ(m_counting->m_sampleRate, 0.0) << "an engine not prepared";
    // Block size first, then sample rate. Only a plug-in created after this call sees the values.
    engine.prepareToPlay(256, 44100.0);
    read(*objectFor(m_description));
    EXPECT_EQ(m_counting->m_sampleRate, 44100.0);
    EXPECT_EQ(m_counting->m_blockSize, 256);
    engine.releaseResources();
}

// Converting a double that does not fit into an integer is undefined in C++, so the reader has to
// limit the value first: 1e300 becomes the largest int and -1e300 the smallest.
TEST_F(PluginJsonTest, NumbersOutOfRangeAreClampedNotCast)
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty("format", "VST3");
    object->setProperty("uid", 1e300);
    object->setProperty("uniqueId", -1e300);
    object->setProperty("name", "Huge");
    object->setProperty("midi_output_channel", 1e300);
    object->setProperty("program_change", "not a number");
    EXPECT_EQ(PluginId(*object), PluginId(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()));

    // The clamped identity matches nothing known, so this is a placeholder. It takes the settings
    // like any other plug-in, which makes them readable here.
    auto const plugin = read(*object);
    EXPECT_TRUE(isAbsent(plugin.get()));
    EXPECT_EQ(plugin->getMidiOutputChannel(), std::numeric_limits<int>::max());
    EXPECT_EQ(plugin->getProgramChange(), -1) << "a program change that is no number is not applied";
}

TEST_F(PluginJsonTest, MissingKeysLeaveSettingsAlone)
{
    auto object = objectFor(m_description);
    object->setProperty("midi_output_channel", 3);
    object->setProperty("program_change", 7);
    auto const plugin = read(*object);
    EXPECT_EQ(plugin->getProgramChange(), 7);

    // Has no channel key and a program change of -1, so reading it over the first plug-in must
    // leave both earlier values as they are.
    auto bare = objectFor(m_description);
    bare->setProperty("program_change", -1);
    // The plug-in is updated in place, so the return value is not needed and the checks look at
    // the original pointer.
    read(*bare, plugin);
    EXPECT_EQ(plugin->getMidiOutputChannel(), 3) << "no key, no change";
    EXPECT_EQ(plugin->getProgramChange(), 7) << "program change -1 is not applied";
    EXPECT_FALSE(plugin->isBypassed());
}

// A stored program name can take the place of the stored state. Each block reads a new plug-in, so
// its write counts begin at zero.
TEST_F(PluginJsonTest, ProgramByName)
{
    auto object = objectFor(m_description);
    // "P2" is the name of the processor's program 2. State is stored as well, so the counters
    // reveal which of the two the reader followed.
    object->setProperty("program_name", "P2");
    object->setProperty("state", "ff");

    {
        auto const plugin = read(*object);
        EXPECT_EQ(counting(plugin).m_stateWrites, 1) << "without option 76 bit 1 the name is not looked at";
        EXPECT_EQ(counting(plugin).m_program, 0);
    }
    // The value 2 has bit 1 set and stays in force for the rest of the test, including the last
    // two blocks.
    Settings::AutoReinstate byName(Settings::Id::plugins_serialization, 2);
    {
        auto const plugin = read(*object);
        EXPECT_EQ(counting(plugin).m_program, 2);
        EXPECT_EQ(counting(plugin).m_stateWrites, 0) << "the named program replaces the stored state";
    }
    {
        // Raises the manager's flag for as long as it lives. Once the block ends, names count
        // again, which the next block depends on.
        InstanceFactory::ReadingProgram readingProgram;
        EXPECT_TRUE(m_plugins->m_readingProgram.load());
        auto const plugin = read(*object);
        EXPECT_EQ(counting(plugin).m_program, 0) << "while a program file is read the name is not looked at";
        EXPECT_EQ(counting(plugin).m_stateWrites, 1);
    }
    {
        // A name that matches no program must not cost the user the stored state, so the reader
        // falls back to it.
        object->setProperty("program_name", "p2");
        auto const plugin = read(*object);
        EXPECT_EQ(counting(plugin).m_stateWrites, 1) << "names compare exactly";
    }
}

TEST_F(PluginJsonTest, WriterKeysAndStateText)
{
    auto const plugin = read(*objectFor(m_description));
    auto& processor = counting(plugin);

    // Pairs raw bytes with the text expected for them: lower-case digits, two per byte, with null
    // bytes kept in place. An empty state leaves the key out altogether.
    struct Case
    {
        juce::MemoryBlock state;
        const char* text; // null: no "state"
    };
    const Case cases[] = {
        { juce::MemoryBlock("\x0a", 1), "0a" },
        { juce::MemoryBlock(), nullptr },
        { juce::MemoryBlock("\x00\xff\x10\xAB", 4), "00ff10ab" },
    };
    for (auto const& test : cases)
    {
        // Set directly on the processor, without passing through the plug-in, so that only the
        // writing side is under test.
        processor.m_state.replaceAll(test.state.getData(), test.state.getSize());
        auto const object = PluginsManager::toObject(plugin.get());
        if (test.text == nullptr)
            EXPECT_FALSE(object->hasProperty("state"));
        else
            EXPECT_EQ(object->getProperty("state").toString(), test.text);
    }

    // The value -1 stands for "no program change", and the writer must omit the key rather than
    // store -1.
    plugin->setProgramChange(-1);
    // Program 1 has the name "P1", which the writer looks up and stores next to the number.
    processor.m_program = 1;
    // The processor still holds the last table entry's bytes. If that entry were an empty state,
    // "state" would be missing from the keys below.
    auto const object = PluginsManager::toObject(plugin.get());
    juce::StringArray keys;
    // The object keeps its properties in the order they were set, so this list shows the order in
    // which the writer works.
    for (auto const& property : object->getProperties())
        keys.add(property.name.toString());
    EXPECT_EQ(keys, juce::StringArray({ "format", "uid", "uniqueId", "name", "midi_output_channel",
                                        "audio_input_channel", "bypass", "program", "program_name", "state" }))
        << "in the writer's order; program_change -1 is not written";
    EXPECT_EQ(object->getProperty("program_name").toString(), "P1");
}

TEST_F(PluginJsonTest, InstanceLessClassesRoundTripKeyForKey)
{
    // The keys are set in the writer's order, because the comparison below is between JSON texts.
    // There is no "program_name": a placeholder has no program to name.
    juce::DynamicObject::Ptr missing = new juce::DynamicObject();
    missing->setProperty("format", "VST3");
    missing->setProperty("uid", 123);
    missing->setProperty("uniqueId", -456);
    missing->setProperty("name", "Gone Synth");
    missing->setProperty("midi_output_channel", 5);
    missing->setProperty("audio_input_channel", 2);
    missing->setProperty("bypass", true);
    missing->setProperty("program", 0);
    missing->setProperty("program_change", 12);
    missing->setProperty("state", "00010203fffe");

    for (bool effect : { false, true })
    {
        SCOPED_TRACE(effect ? "effect" : "instrument");
        // The base class pointer can hold an effect or an instrument placeholder, so one set of
        // checks serves both.
        std::shared_ptr<AudioPlugin> placeholder;
        if (effect)
            placeholder = m_plugins->createInstance<AudioPlugin>(*missing, nullptr);
        else
            placeholder = m_plugins->createInstance<VInstrument>(*missing, nullptr);
        ASSERT_TRUE(isAbsent(placeholder.get()));
        auto const written = PluginsManager::toObject(placeholder.get());
        // Comparing the full texts covers keys, order and values together, so a key lost or added
        // on the way is noticed too.
        EXPECT_EQ(juce::JSON::toString(juce::var(written.get())), juce::JSON::toString(juce::var(missing.get())));
    }

    // The temporary instrument lives until the end of this statement, long enough to be written
    // out.
    juce::DynamicObject::Ptr silent = PluginsManager::toObject(std::make_shared<VtechoInstrument>().get());
    // Changed from what was just written, so the round trip proves that the setting is applied and
    // not merely left at its default.
    silent->setProperty("midi_output_channel", 6);
    auto const read = m_plugins->createInstance<VInstrument>(*silent, nullptr);
    ASSERT_NE(dynamic_cast<VtechoInstrument*>(read.get()), nullptr);
    EXPECT_EQ(juce::JSON::toString(juce::var(PluginsManager::toObject(read.get()).get())),
              juce::JSON::toString(juce::var(silent.get())));

    // A placeholder from an absent scope behaves the same.
    PluginsManager::AbsentScope scope;
    auto const scoped = m_plugins->createInstance<AudioPlugin>(*objectFor(m_description), nullptr);
    EXPECT_TRUE(isAbsent(scoped.get()));
    EXPECT_EQ(m_counting->m_loads, 0);
}

// Calls the placeholder directly, without a manager: a host may treat it like any plug-in, and it
// answers with its identity, no programs, no state and no sound.
TEST_F(PluginJsonTest, AbsentPlaceholderContract)
{
    Absent<AudioPlugin> effect("VST3", PluginId(1, 2), "Gone");
    juce::PluginDescription d;
    // Filled in beforehand to show that the placeholder writes only what it knows and leaves the
    // other fields alone.
    d.category = "Fx";
    d.manufacturerName = "Someone";
    effect.fillInPluginDescription(d);
    EXPECT_EQ(d.category, "Fx");
    EXPECT_EQ(d.manufacturerName, "Someone");
    EXPECT_EQ(d.name, "Gone");
    EXPECT_EQ(d.descriptiveName, "Gone");

    effect.setStateInformation("\x01\x02", 2);
    // Null data with size zero is a legitimate way to say "no state" and has to be accepted.
    effect.setStateInformation(nullptr, 0);
    // Starts with one byte, so a size of zero afterwards means the placeholder emptied the block
    // and did not just leave it untouched.
    juce::MemoryBlock state("x", 1);
    effect.getStateInformation(state);
    EXPECT_EQ(state.getSize(), 0u);
    EXPECT_FALSE(effect.acceptsMidi());
    EXPECT_EQ(effect.getNumPrograms(), 0);
    EXPECT_EQ(effect.getCurrentProgram(), 0);

    // No sound and no MIDI: the chain's audio passes unchanged, the instrument adds nothing.
    effect.prepareToPlay(48000.0, 16);
    juce::AudioBuffer<float> buffer(2, 16);
    // A constant level other than zero reveals both silencing and adding: either would move the
    // minimum or the maximum away from 0.25.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.25f, 16);
    // A note that a real instrument would play; the placeholder has to swallow it.
    effect.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0, 0, nullptr);
    effect.processBlock(buffer);
    Absent<VInstrument> instrument("VST3", PluginId(1, 2), "Gone");
    instrument.prepareToPlay(48000.0, 16);
    // The instrument works on the buffer the effect has already passed on, so one check at the end
    // covers both.
    instrument.processBlock(buffer);
    // Minimum and maximum are both 0.25, so each of the 16 samples in the channel is unchanged.
    EXPECT_EQ(buffer.findMinMax(0, 0, 16), juce::Range<float>(0.25f, 0.25f));
    EXPECT_EQ(buffer.findMinMax(1, 0, 16), juce::Range<float>(0.25f, 0.25f));
}
