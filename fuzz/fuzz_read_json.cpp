// kormi::readJSON: a JSON file, plain or protected, as every JSON reader of the
// project loads it; what it reads, writeJSON must write and readJSON read back.
#include "FuzzSupport.h"

#include "kormi/JSON.h"

namespace
{
// A value with text beyond ASCII, a fraction, a bool, a void and nested arrays, so that one seed
// holds many kinds of JSON value. The returned var shares ownership of the object.
juce::var seedValue()
{
    auto* o = new juce::DynamicObject();
    o->setProperty("name", "Seed \xc3\xa9t\xc3\xa9");
    o->setProperty("gain", 0.5);
    // The cast comes before the shift, since 1 << 40 would overflow an int.
    o->setProperty("count", (juce::int64) 1 << 40);
    o->setProperty("on", true);
    o->setProperty("none", juce::var());
    o->setProperty("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.25 } });
    return juce::var(o);
}
} // namespace

// The three seeds go through one scratch file, so each must be loaded before the next write
// replaces it.
void fuzz::writeSeeds(Seeds& seeds)
{
    auto const file = scratchFile("seed.json");
    kormi::writeJSON(file, seedValue());
    juce::MemoryBlock plain;
    file.loadFileAsData(plain);
    seeds.add("object", plain);
    TestKeys keys;
    kormi::writeJSON(file, seedValue(), &keys);
    juce::MemoryBlock protectedBytes;
    file.loadFileAsData(protectedBytes);
    seeds.add("object-protected", protectedBytes);
    kormi::writeJSON(file, juce::Array<juce::var> { 1, 2, 3 });
    juce::MemoryBlock array;
    file.loadFileAsData(array);
    seeds.add("array", array);
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const file = writeScratch("input.json", data, size);
    TestKeys keys;
    auto const value = kormi::readJSON(file, &keys);
    // A void value ends the run here, so the checks below cover only input that gave a value.
    if (value.isVoid())
        return;
    auto const written = scratchFile("written.json");
    check(kormi::writeJSON(written, value), "a value that was read cannot be written");
    // Read without keys, as it was written without them.
    auto const again = kormi::readJSON(written);
    check(!again.isVoid(), "a written value does not read back");
    // Compared as text because two vars holding objects are equal only when they point to the same
    // object.
    check(juce::JSON::toString(again, true) == juce::JSON::toString(value, true),
          "a written value reads back different");
}
