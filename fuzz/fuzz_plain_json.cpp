// The fast parser of our own JSON documents against the general path it stands in for:
// whatever text it takes, the general reader (kormi::parseJSON) must take too and give
// the very same value (types, property order, doubles bit for bit); and the writer, given that
// value, must write the bytes JUCE's writer writes.
#include "FuzzSupport.h"
#include "SeedStyles.h"

#include "kormi/JSON.h"
#include "kormi/PlainJSON.h"
#include "support/SameVar.h"
#include "vantelo/style/MidiFile.h"

#include <string>

void fuzz::writeSeeds(Seeds& seeds)
{
    auto rich = buildRichStyle();
    auto const bytes = styleBytes(*rich);
    vantelo::MidiFile f;
    std::vector<vantelo::MidiFile::Record> records;
    if (f.read(bytes.getData(), bytes.getSize()).wasOk())
        if (auto const* vntl = f.findChunk(vantelo::MidiFile::TAG_VNTL))
            if (vantelo::MidiFile::parseRecords(vntl->data, records).wasOk())
                for (auto const& r : records)
                    if (r.tag == vantelo::MidiFile::TAG_JSON)
                        seeds.add("style-document", r.data);
    seeds.add("numbers",
              juce::String("[0, -0, 7, 2147483648, -2147483649, 1.5, -0.0, 1e3, 2.5E-7, 123456789012345678]"));
    seeds.add("strings",
              juce::String("{\"a\": \"\\\"\\\\\\/\\a\\b\\f\\n\\r\\t\\u00e9\\u20ac\", \"a\": [true, false, null, {}]}"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    juce::var fast;
    if (!kormi::parsePlainJSON(reinterpret_cast<char const*>(data), size, fast))
    {
        check(fast.isVoid(), "a refused text left a value behind");
        return;
    }
    auto const text = juce::String(juce::CharPointer_UTF8(reinterpret_cast<char const*>(data)),
                                   juce::CharPointer_UTF8(reinterpret_cast<char const*>(data) + size));
    juce::var general;
    check(kormi::parseJSON(text, general).wasOk(), "the fast parser took a text that the general reader refuses");
    check(testing_support::sameVar(fast, general), "the fast parser gave another value than the general reader");

    // Read in place, every member of the top object is what the var's property gives, and
    // the general path's value, assigned to a document, reads back as itself.
    kormi::PlainJSONDocument doc;
    check(doc.parse(reinterpret_cast<char const*>(data), size), "the document refused a text that the parser took");
    if (auto* object = general.getDynamicObject())
        for (auto const& property : object->getProperties())
            check(testing_support::sameVar(doc.root()[property.name].toVar(), property.value),
                  "a member read in place differs from the var's property");
    kormi::PlainJSONDocument assigned;
    assigned.assign(general);
    check(testing_support::sameVar(assigned.root().toVar(), general), "an assigned value reads back as another");

    // Written back, the value gives the very bytes of JUCE's writer.
    std::string written;
    kormi::writeJSON(general, written);
    check(written == juce::JSON::toString(general, true).toStdString(), "the writer wrote other bytes than JUCE");
}
