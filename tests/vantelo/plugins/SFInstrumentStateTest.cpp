/*
 * Checks how a SoundFont instrument's state is written, read back and refused. States saved by an
 * instrument or by the factory go into a second instrument, which must end up with the same file,
 * program and effects. Hand-made ones, many of them broken, come from StateBuilder, whose chunks
 * can declare sizes their data does not have. They go through the static readStateInformation or
 * into an instrument. The bank starts from a sentinel there, so that a skipped program record can
 * be told from one that was read.
 */
#include "SoundfontTestRig.h"

#include "vantelo/audio/InstanceFactory.h"
#include "vantelo/plugins/SoundfontList.h"

#include <cstring>
#include <optional>

using soundfont_test::Rig;
using vantelo::SFInstrument;

namespace
{
/** A bare state assembled by hand: header, then chunks as given. */
struct StateBuilder
{
    juce::MemoryOutputStream chunks;

    // size is what is really written, declared only what the chunk claims, so the two can be made
    // to disagree. data must hold at least size bytes.
    StateBuilder& chunk(char const* tag, void const* data, uint32_t size, uint32_t declared)
    {
        chunks.write(tag, 4);
        chunks.writeInt((int) declared);
        chunks.write(data, size);
        return *this;
    }
    // The terminating zero is part of the table: the 23 characters of "/no/such/place/font.sf2"
    // make 24 bytes. The path starts at offset 0, the value program() is given for it.
    StateBuilder& strings(juce::String const& path)
    {
        auto const bytes = (uint32_t) std::strlen(path.toRawUTF8()) + 1;
        return chunk("SGTB", path.toRawUTF8(), bytes, bytes);
    }
    // declared also limits what is written: 12 writes the first three of the five integers, while
    // 4000 writes all 20 bytes and claims 3980 more.
    StateBuilder& program(uint32_t nameOffset, int bank, int program, uint32_t declared = 20)
    {
        int32_t const record[5] = { (int32_t) nameOffset, bank, program, 0, 0 };
        return chunk("PRGM", record, juce::jmin<uint32_t>(declared, 20), declared);
    }

    // Puts 16 bytes before the chunks, with the tag at byte 8 and the length at byte 12.
    // declaredLength changes only that number; the chunks are written whole either way.
    juce::MemoryBlock build(uint32_t version = 2, std::optional<int32_t> declaredLength = {}) const
    {
        juce::MemoryOutputStream out;
        out.writeInt((int) version);
        out.writeInt(1);
        out.write("SFLD", 4);
        out.writeInt(declaredLength.value_or((int32_t) chunks.getDataSize()));
        out.write(chunks.getData(), chunks.getDataSize());
        return out.getMemoryBlock();
    }
};

struct Parsed
{
    bool read = false;
    juce::File file;
    sf::Program program;
    sf::Reverb reverb;
    sf::Chorus chorus;
};

// read tells only whether the state was accepted. It can be true although no chunk was found, so
// the tests look at the bank and the file as well.
Parsed parse(juce::MemoryBlock const& data)
{
    Parsed p;
    p.program.bank = -7; // sentinels: a missing chunk leaves them
    p.program.program = -7;
    p.read =
        SFInstrument::readStateInformation(data.getData(), (int) data.getSize(), p.file, p.program, p.reverb, p.chorus);
    return p;
}
} // namespace

TEST(SFInstrumentState, RoundTripBareAndWrappedAsAComponentState)
{
    Rig rig;
    auto const banks = rig.m_folder.getChildFile("banks.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(banks, { { 0, 0, "Zero" }, { 1, 3, "Bank One" } }));
    auto original = rig.addInstrument(banks, 1, 3);
    // The effects are set on the node for this channel, not on the instrument, so the checks below
    // also cover their way from the node into the state.
    original->getSynth()->setEffect(original->getChannel(), sf::Reverb { 1, 0.25f, 0.5f, 10.0f, 0.75f }, nullptr);
    original->getSynth()->setEffect(original->getChannel(), sf::Chorus { 1, 4, 1.5f, 0.35f, 7.0f, 1 }, nullptr);

    juce::MemoryBlock state;
    original->getStateInformation(state);
    ASSERT_EQ(std::memcmp(static_cast<char const*>(state.getData()) + 8, "SFLD", 4), 0);

    // The same bytes wrapped the way VST3 component states are.
    juce::XmlElement wrapper("VST3PluginState");
    wrapper.createNewChildElement("IComponent")->addTextElement(state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(wrapper, wrapped);

    for (auto const* data : { &state, &wrapped })
    {
        // Each copy starts on another file, so the path and name checked below must come from the
        // state.
        auto copy = rig.addInstrument(rig.m_tiny);
        copy->setStateInformation(data->getData(), (int) data->getSize());
        EXPECT_EQ(copy->m_path, banks.getFullPathName());
        // Instruments on the same file share one synthesiser node: restoring the state must join
        // the original's node, not make a second one.
        EXPECT_EQ(copy->getSynth(), original->getSynth());
        EXPECT_EQ(copy->m_program.bank, 1);
        EXPECT_EQ(copy->m_program.program, 3);
        EXPECT_EQ(copy->getName(), "Bank One");
        EXPECT_EQ(copy->m_reverb.on, 1);
        EXPECT_EQ(copy->m_reverb.width, 10.0f);
        EXPECT_EQ(copy->m_chorus.nr, 4);
        EXPECT_EQ(copy->m_chorus.speed, 0.35f);
        EXPECT_EQ(copy->m_chorus.type, 1);
    }

    juce::PluginDescription description;
    original->fillInPluginDescription(description);
    EXPECT_EQ(description.name, "soundfont");
    EXPECT_EQ(description.descriptiveName, "Bank One");
    EXPECT_EQ(description.pluginFormatName, "RUVI");
    EXPECT_EQ(description.uniqueId, 60610027);
    EXPECT_EQ(description.deprecatedUid, -1392718955);
    EXPECT_EQ(description.fileOrIdentifier, banks.getFullPathName());
    EXPECT_TRUE(description.isInstrument);
}

TEST(SFInstrumentState, AnUnreadableStateRestoresTheDefaults)
{
    Rig rig;
    auto instrument = rig.addInstrument(rig.m_tiny, 0, 0);
    // Only the version is wrong here; the chunks themselves are well formed.
    auto const state = StateBuilder().strings(rig.m_tiny.getFullPathName()).program(0, 0, 0).build(3);
    EXPECT_FALSE(parse(state).read);
    instrument->setStateInformation(state.getData(), (int) state.getSize());
    // A refused state does not leave the instrument as it was: the file it was made with is
    // dropped too.
    EXPECT_EQ(instrument->m_path, "");
    EXPECT_EQ(instrument->getName(), "Soundfont Error");
    EXPECT_EQ(instrument->m_chorus.speed, 0.1f);
}

TEST(SFInstrumentState, MalformedStatesReadNothingOutsideTheData)
{
    auto const path = juce::String("/no/such/place/font.sf2");
    auto const good = StateBuilder().strings(path).program(0, 2, 5).build();
    struct Case
    {
        char const* what;
        juce::MemoryBlock data;
        bool read;
        int bank;
        juce::String file;
    };
    std::vector<Case> cases;
    cases.push_back({ "whole", good, true, 2, path });
    // The cuts fall inside the tag (11), right after it (12), inside the length (15), after the
    // first chunk's tag (20) and one byte before the end of the 76 bytes (75). From 12 bytes on
    // the state counts as read, even without a chunk. At 75 the string table is whole, but the
    // file stays empty because the program record that refers to it is incomplete.
    for (size_t cut : { (size_t) 11, (size_t) 12, (size_t) 15, (size_t) 20, good.getSize() - 1 })
    {
        juce::MemoryBlock truncated(good.getData(), cut);
        cases.push_back({ "truncated", truncated, cut >= 12, -7, {} });
    }
    cases.push_back(
        { "length beyond the data", StateBuilder().strings(path).program(0, 2, 5).build(2, 100000), true, 2, path });
    // A length that is too large still lets the chunks present be read; a negative one means no
    // chunks, yet the state counts as read.
    cases.push_back({ "negative length", StateBuilder().strings(path).program(0, 2, 5).build(2, -5), true, -7, {} });
    cases.push_back(
        { "chunk size beyond the data", StateBuilder().strings(path).program(0, 2, 5, 4000).build(), true, -7, {} });
    // The 12 bytes do contain bank and program, but a record shorter than 20 bytes is skipped as a
    // whole.
    cases.push_back({ "short record", StateBuilder().strings(path).program(0, 2, 5, 12).build(), true, -7, {} });
    // A bad name offset costs only the file: bank and program are still taken from the record.
    cases.push_back(
        { "name offset beyond the table", StateBuilder().strings(path).program(9999, 2, 5).build(), true, 2, {} });
    // The table fills bytes 0 to 23, so offset 24 is the first one outside it.
    cases.push_back({ "name offset at the table's end",
                      StateBuilder().strings(path).program((uint32_t) path.length() + 1, 2, 5).build(),
                      true,
                      2,
                      {} });
    cases.push_back({ "no table", StateBuilder().program(0, 2, 5).build(), true, 2, {} });
    {
        // A table without its terminating zero: the path ends with the table.
        StateBuilder builder;
        builder.chunk("SGTB", path.toRawUTF8(), (uint32_t) path.length(), (uint32_t) path.length()).program(0, 2, 5);
        cases.push_back({ "unterminated table", builder.build(), true, 2, path });
    }

    // Wrapped as a component state whose text names more bytes than it holds: JUCE's
    // base-64 reader allocated the size named (a negative one wrapped to the largest).
    for (auto const* text : { "-1.AAAA", "100000.AAAA", "4.AAAA" })
    {
        // Four characters of 6 bits hold 3 bytes, so even "4.AAAA" names one byte too many.
        juce::XmlElement wrapper("VST3PluginState");
        wrapper.createNewChildElement("IComponent")->addTextElement(text);
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary(wrapper, wrapped);
        cases.push_back({ "a component state naming more bytes than it holds", wrapped, false, -7, {} });
    }

    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case in a buffer of exactly its size, so that ASan sees any read past it.
        std::vector<uint8_t> exact(static_cast<uint8_t const*>(c.data.getData()),
                                   static_cast<uint8_t const*>(c.data.getData()) + c.data.getSize());
        juce::File file;
        sf::Program program;
        program.bank = -7;
        sf::Reverb reverb;
        sf::Chorus chorus;
        EXPECT_EQ(SFInstrument::readStateInformation(exact.data(), (int) exact.size(), file, program, reverb, chorus),
                  c.read);
        EXPECT_EQ(program.bank, c.bank);
        EXPECT_EQ(file.getFullPathName(), c.file);
    }
}

TEST(SFInstrumentState, AMovedFileIsFoundByNameInTheSoundfontList)
{
    Rig rig;
    // The list is not passed to parse(): the reader finds it by itself, so it must be alive
    // whenever a state is read below.
    vantelo::SoundfontList list;
    auto const moved = rig.m_folder.getChildFile("elsewhere").getChildFile("tiny.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(moved));
    list.m_soundfonts.add({ rig.m_folder.getChildFile("other.sf2"), 1, 1, false, false });
    list.m_soundfonts.add({ moved, 1, 1, false, true });

    auto const state = StateBuilder().strings("/gone/away/tiny.sf2").program(0, 0, 0).build();
    auto const parsed = parse(state);
    EXPECT_EQ(parsed.file, moved);

    auto instrument = rig.addInstrument(rig.m_tiny);
    instrument->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(instrument->m_path, moved.getFullPathName());
    EXPECT_TRUE(instrument->getSynth()->isLoaded());

    // Not listed either: the stored path stays and the load fails.
    auto const lost = StateBuilder().strings("/gone/away/lost.sf2").program(0, 0, 0).build();
    // The entry marked default is not used in its place; only a matching file name counts.
    EXPECT_EQ(parse(lost).file.getFullPathName(), "/gone/away/lost.sf2");
}

TEST(SFInstrumentState, TheFactoryMakesASoundfontInstrumentFromItsStoredObject)
{
    Rig rig;
    auto const banks = rig.m_folder.getChildFile("banks.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(banks, { { 0, 0, "Zero" }, { 1, 3, "Bank One" } }));
    auto original = rig.addInstrument(banks, 1, 3);
    original->getSynth()->setEffect(original->getChannel(), sf::Chorus { 1, 4, 1.5f, 0.35f, 7.0f, 1 }, nullptr);

    auto& factory = vantelo::InstanceFactory::get();
    auto const object = factory.toObject(*original);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getProperty("format").toString(), "RUVI");

    // With an empty slot the factory makes a new instrument. made owns it, and copy is only a view
    // of it.
    auto made = factory.createInstrument(*object, nullptr);
    auto* copy = dynamic_cast<SFInstrument*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_path, banks.getFullPathName());
    EXPECT_EQ(copy->getSynth(), original->getSynth());
    EXPECT_EQ(copy->getName(), "Bank One");
    EXPECT_EQ(copy->m_chorus.nr, 4);

    // The same identity in the slot is kept and updated.
    EXPECT_EQ(factory.createInstrument(*object, made), made);
}
