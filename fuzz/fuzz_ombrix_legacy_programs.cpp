// A legacy sampler program of the host (JSON) converted to play this plug-in with the
// factory instrument that matches it by GM number: the input is the program, found as
// "(0) Piano/(3) Honky-tonk.pjson" beside one factory instrument "(0) Piano/(3) Honky".
// A conversion either leaves the destination alone or writes a program that reads back
// as an object whose every string is well-formed.
#include "SamplerSupport.h"

#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "ombrix/LegacyPrograms.h"

namespace
{
bool wellFormedThroughout(juce::var const& v)
{
    if (v.isString())
        return kormi::isWellFormed(v.toString());
    if (auto const* array = v.getArray())
    {
        for (auto const& e : *array)
            if (!wellFormedThroughout(e))
                return false;
        return true;
    }
    if (auto* object = v.getDynamicObject())
        for (auto const& p : object->getProperties())
            if (!kormi::isWellFormed(p.name.toString()) || !wellFormedThroughout(p.value))
                return false;
    return true;
}

juce::File factoryInstrument()
{
    auto const file = fuzz::sampler::library()
                          .getRoot(ombrix::Resource::Library)
                          .getChildFile("(0) Polvane Audio/(0) Factory/(0) Piano/(3) Honky.oinst");
    if (!file.existsAsFile())
    {
        file.getParentDirectory().createDirectory();
        fuzz::sampler::made().instrument.copyFileTo(file);
    }
    return file;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add(
        "program",
        juce::String(
            R"({"extra": {"kept": [1, 2.5, "three"]}, "program": {"version": 3, "name": "Honky", "gain": 0.5,)"
            R"( "sends": [0.25, 0], "pre_effects": [], "instrument": {"format": "VST3", "uid": 12,)"
            R"( "uniqueId": 34, "name": "PLXSampler", "bypass": false, "midi_output_channel": 1, "state": "00ff"}}})"));
    seeds.add("characters",
              juce::String(R"({"program": {"name": "\ud83c\udfb9 \u00e9", "instrument": {"name": "\udc00"}}})"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const instrument = factoryInstrument();
    auto const source = scratchFile("programs/(0) Piano/(3) Honky-tonk.pjson");
    source.getParentDirectory().createDirectory();
    source.replaceWithData(data, size);
    auto const destination = scratchFile("programs/converted.pjson");
    destination.deleteFile();
    ombrix::convertToVanteloProgramFromPLX(source, destination, { instrument });
    if (!destination.existsAsFile())
        return;
    auto const written = kormi::readJSON(destination);
    check(written.isObject(), "the converted program does not read back as an object");
    check(wellFormedThroughout(written), "the converted program holds text that is not UTF-8");
}
