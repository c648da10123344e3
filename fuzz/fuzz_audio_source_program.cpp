// A program file (AudioSource::fromProgram after kormi::readJSON): instrument,
// effects, sends and relative factors of a node.
#include "FuzzSupport.h"
#include "AudioGraphSeeds.h"

#include "kormi/JSON.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    Graph graph;
    auto node = graph.richNode();
    auto const file = scratchFile("seed.program");
    // Sends each value through a scratch file, so a seed holds exactly the bytes that writeJSON()
    // puts on disk, the form testOneInput() reads.
    auto add = [&](juce::String const& name, juce::var const& value) {
        kormi::writeJSON(file, value);
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        seeds.add(name, bytes);
    };
    add("version3", juce::var(node->toProgram().get()));

    // The older forms a program file may still have: version 1 (the instrument object
    // itself) and version 2 (one effect chain), and relative factors.
    auto program = [](int version) {
        juce::DynamicObject::Ptr p = pluginObject("Old", 99);
        p->setProperty("version", version);
        juce::DynamicObject::Ptr wrapper = new juce::DynamicObject();
        wrapper->setProperty("program", juce::var(p.get()));
        return wrapper;
    };
    add("version1", juce::var(program(1).get()));
    auto v2 = program(2);
    // A bare pointer to the object that v2 holds. A juce::var shares its object instead of copying
    // it, so what is set through inner appears in v2, which has to stay alive meanwhile.
    auto* inner = v2->getProperty("program").getDynamicObject();
    inner->setProperty("instrument", juce::var(pluginObject("Organ", 5).get()));
    inner->setProperty("effects", juce::Array<juce::var> { juce::var(pluginObject("Leslie", 6).get()) });
    juce::DynamicObject::Ptr relative = new juce::DynamicObject();
    // Gives both relative factors values other than 0 and 1, so a factor that is dropped or left
    // alone can be told apart.
    relative->setProperty("gain", 0.5);
    relative->setProperty("pan", -1.0);
    inner->setProperty("relative", juce::var(relative.get()));
    add("version2", juce::var(v2.get()));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    // The input goes to a file first because readJSON() takes a file.
    auto const file = writeScratch("input.program", data, size);
    auto const value = kormi::readJSON(file);
    // The pointer belongs to value, which must stay in scope as long as object is used.
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;
    // Declared before the nodes that take its root as parent, so it is destroyed after them.
    Graph graph;
    vantelo::AudioSource node;
    node.setAudioParent(&graph.root(), -1);
    // Turning an input down is a normal outcome and ends the run quietly; only an accepted program
    // has to survive the round trip.
    if (!node.fromProgram(*object, false))
        return;
    auto const written = node.toProgram();
    vantelo::AudioSource again;
    again.setAudioParent(&graph.root(), -1);
    // Only acceptance is required, the contents are not compared. toObject() then runs on the
    // reread node just to exercise it, and its result is dropped.
    check(again.fromProgram(*written, false), "a written program does not read back");
    (void) again.toObject(true);
}
