// The SoundFont instrument's state ("SFLD" chunks, bare or wrapped as a VST3 component
// state in JUCE's binary XML) as SFInstrument::readStateInformation reads it for the
// instance factory and the bundle creator; what it reads is written back by the
// instrument's own writer and reads again the same.
#include "FuzzSupport.h"

#include "vantelo/plugins/SFInstrument.h"

#include <climits>
#include <cstring>

namespace
{
struct Read
{
    bool ok = false;
    juce::File file;
    sf::Program program;
    sf::Reverb reverb;
    sf::Chorus chorus;
};

Read readState(void const* data, size_t size)
{
    Read r;
    r.ok = vantelo::SFInstrument::readStateInformation(data, (int) size, r.file, r.program, r.reverb, r.chorus);
    return r;
}

juce::MemoryBlock stateOf(juce::String const& path, sf::Program const& program, sf::Reverb const& reverb,
                          sf::Chorus const& chorus)
{
    vantelo::SFInstrument instrument; // no node: nothing is loaded
    instrument.m_path = path;
    instrument.m_program = program;
    instrument.m_reverb = reverb;
    instrument.m_chorus = chorus;
    juce::MemoryBlock block;
    instrument.getStateInformation(block);
    return block;
}

juce::MemoryBlock wrapped(juce::MemoryBlock const& state)
{
    juce::XmlElement wrapper("VST3PluginState");
    wrapper.createNewChildElement("IComponent")->addTextElement(state.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(wrapper, block);
    return block;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    auto const state = stateOf("/fonts/TimGM6mb.sf2", { 0, 128, 8, { 0, 0 } }, { 1, 0.5f, 0.25f, 10.0f, 0.75f },
                               { 1, 3, 1.5f, 0.3f, 8.0f, 1 });
    seeds.add("state", state);
    seeds.add("wrapped", wrapped(state));
    seeds.add("no-path", stateOf({}, {}, {}, {}));
    seeds.add("relative-path", stateOf("fonts/a.sf2", { 0, 1, 2, { 0, 0 } }, {}, {}));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return;
    auto const first = readState(data, size);
    if (!first.ok)
        return;

    auto const again = stateOf(first.file.getFullPathName(), first.program, first.reverb, first.chorus);
    auto const second = readState(again.getData(), again.getSize());
    check(second.ok, "a written state does not read");
    check(second.program.bank == first.program.bank && second.program.program == first.program.program,
          "the program changed through the writer");
    check(std::memcmp(&second.reverb, &first.reverb, sizeof(sf::Reverb)) == 0, "the reverb changed through the writer");
    check(std::memcmp(&second.chorus, &first.chorus, sizeof(sf::Chorus)) == 0, "the chorus changed through the writer");
}
