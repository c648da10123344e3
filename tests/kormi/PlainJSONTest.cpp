#include "kormi/JSON.h"
#include "kormi/PlainJSON.h"
#include "support/SameVar.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
juce::var parsedByReader(std::string const& text)
{
    auto const string = juce::String::fromUTF8(text.data(), (int) text.size());
    juce::var value;
    EXPECT_TRUE(kormi::parseJSON(string, value).wasOk()) << text;
    return value;
}

// More distinct keys than the parser keeps in its table, each holding an object with
// keys of its own: the keys past the table's end must not mix.
std::string manyKeys()
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += (i > 0 ? ", \"key" : "\"key") + std::to_string(i) + "\": {\"inner" + std::to_string(i)
                + "\": " + std::to_string(i) + "}";
    return text + "}";
}

// Objects under one key whose text comes again, at other depths, holding strings and
// keys with escapes, and some alike in all but their last bytes.
std::string const repeatedObjects =
    "{\"a\": {\"r\": {\"k\": \"\\u00e9\", \"n\\u0061me\": [1, {\"r\": {}}]}},"
    " \"b\": {\"r\": {\"k\": \"\\u00e9\", \"n\\u0061me\": [1, {\"r\": {}}]}},"
    " \"r\": {\"r\": {\"r\": {}}},"
    " \"c\": [{\"r\": {\"x\": 1.5}}, {\"r\": {\"x\": 1.5}}, {\"r\": {\"x\": 1.50}}, {\"r\": {\"x\": 1.5, \"y\": 2}}],"
    " \"d\": {\"r\": {\"x\": 1.5}}}";

// An object that fits the depth limit where it first comes, and comes again too deep.
std::string deepAgain()
{
    auto const deep = "{\"x\": " + std::string(100, '[') + std::string(100, ']') + "}";
    return "{\"k\": " + deep + ", \"w\": " + std::string(27, '[') + "{\"k\": " + deep + "}" + std::string(27, ']')
           + "}";
}

juce::var richValue()
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty("min", 0);
    inner->setProperty("max", 127);
    auto* o = new juce::DynamicObject();
    o->setProperty("name", juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x82\xac \"quoted\" back\\slash\ttab\nline\a"));
    o->setProperty("gain", 0.7071067811865476);
    o->setProperty("pan", -0.25);
    o->setProperty("tiny", 1.0e-300);
    o->setProperty("huge", 6.02214076e23);
    o->setProperty("count", (juce::int64) 1 << 40);
    o->setProperty("negative", -2147483648LL);
    o->setProperty("int", 2147483647);
    o->setProperty("on", true);
    o->setProperty("off", false);
    o->setProperty("none", juce::var());
    o->setProperty("empty", "");
    o->setProperty("range", juce::var(inner));
    o->setProperty("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.25, juce::Array<juce::var>() },
                                                    juce::var(new juce::DynamicObject()) });
    return juce::var(o);
}
} // namespace

// Texts the fast parser takes give exactly what the general reader gives.
TEST(PlainJSON, GivesWhatTheGeneralReaderGives)
{
    std::string const cases[] = {
        juce::JSON::toString(richValue(), true).toStdString(),
        juce::JSON::toString(richValue(), false).toStdString(),
        "{}",
        "[]",
        " \r\n\t[ 0 , -0 , 007 , 2147483647 , 2147483648 , -2147483648 , -2147483649 , 123456789012345678 ] \n",
        "[1.5, -0.0, 1e3, 1E-3, 2.5e+10, 0.1, 123456789012345678.9, 1e000000001, -4.9e-324]",
        "[\"\\\"\\\\\\/\\a\\b\\f\\n\\r\\t\", \"\\u0041\\u00e9\\u20AC\\uffff\", \"\\u007f\x7f\", \"'single' quotes\"]",
        "{\"a\": 1, \"b\": [true, false, null], \"a\": \"again\", \"\\u0061\": 3}",
        "{\"k\":{\"k\":{\"k\":[]}},\"list\":[{},{\"x\":1}]}",
        std::string(128, '[') + std::string(128, ']'),
        manyKeys(),
        repeatedObjects,
    };
    for (auto const& text : cases)
    {
        juce::var value;
        ASSERT_TRUE(kormi::parsePlainJSON(text.data(), text.size(), value)) << text;
        EXPECT_TRUE(testing_support::sameVar(value, parsedByReader(text))) << text;
    }
}

namespace
{
// An object of a kind that writes itself otherwise.
struct SelfWriting : juce::DynamicObject
{
    void writeAsJSON(juce::OutputStream& out, int, bool, int) override { out << "\"written by itself\""; }
};

juce::String everyControlCharacter()
{
    juce::String text;
    for (juce::juce_wchar c = 1; c < 32; ++c)
        text += juce::String::charToString(c) + "x";
    return text + juce::String::charToString(127);
}
} // namespace

// The writer gives the very bytes of JUCE's writer on one line.
TEST(PlainJSON, WritesWhatJucesWriterWrites)
{
    auto* withKinds = new juce::DynamicObject();
    withKinds->setProperty("custom", juce::var(new SelfWriting()));
    withKinds->setProperty(juce::String::fromUTF8("k\xc3\xa9y \"q\""), juce::var::undefined());
    juce::var const values[] = {
        richValue(),
        juce::var(withKinds),
        juce::var(new juce::DynamicObject()),
        juce::Array<juce::var>(),
        everyControlCharacter(),
        juce::String::fromUTF8("ascii, then \xc3\xa9 and \xf0\x9f\x8e\xb9 and \"quotes\" after"),
        juce::Array<juce::var> { 364.0, 1.0e7, 0.1, -3.7e-27, 1.0e-5, 1.0e6, 123456.789, -0.0, 1.0 / 3.0, 1.0e300 },
        juce::Array<juce::var> { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() },
        juce::Array<juce::var> { std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max(),
                                 std::numeric_limits<int>::min(), 0, -1 },
        parsedByReader(repeatedObjects),
        parsedByReader(manyKeys()),
    };
    for (auto const& value : values)
    {
        std::string written;
        kormi::writeJSON(value, written);
        EXPECT_EQ(written, juce::JSON::toString(value, true).toStdString());
    }
}

// Everything else is left to the general path, which words the errors.
TEST(PlainJSON, LeavesOtherTextToTheGeneralPath)
{
    std::string const cases[] = {
        "",
        "   ",
        "1",
        "\"text\"",
        "null",
        "{} x",
        "{}{}",
        "{,}",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "{'a':1}",
        "['a']",
        "{\"\":1}",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
        "[1 2]",
        "[1",
        "{\"a\":1",
        "[\"open]",
        "[\"\\ud800\"]",
        "[\"\\u0000\"]",
        "[\"\\u12\"]",
        "[\"\\q\"]",
        "[\"raw\ttab\"]",
        "[\"caf\xc3\xa9\"]",
        "[\xc3\xa9]",
        std::string("[1,\0 2]", 7),
        "[\v1]",
        "[1234567890123456789]",
        "[1234567890123456789.5]",
        "[99999999999999999999999999]",
        "[1e1234567890]",
        "[- 1]",
        "[+1]",
        "[.5]",
        "[1.]",
        "[1.e5]",
        "[1e]",
        "[1x]",
        "[-]",
        "[nul]",
        "[tru]",
        "[True]",
        "[NaN]",
        std::string(129, '[') + std::string(129, ']'),
        deepAgain(),
    };
    for (auto const& text : cases)
    {
        juce::var value = 42;
        EXPECT_FALSE(kormi::parsePlainJSON(text.data(), text.size(), value)) << text;
        EXPECT_TRUE(value.isVoid()) << text;
    }
}

namespace
{
using Document = kormi::PlainJSONDocument;

std::string const reading = "{\"name\": \"Bass\", \"gain\": 0.5, \"big\": 4294967296, \"on\": true, \"none\": null,"
                            " \"rules\": [{\"type\": 5, \"range\": [0, 127]}, {\"type\": 5, \"range\": [0, 127]}, 7],"
                            " \"name\": \"Bass \\\"B\\\"\", \"tab\\tkey\": 1}";
} // namespace

// Values are read in place as a juce::var of the same text would give them.
TEST(PlainJSONDocument, ReadsValuesAsTheirVarWould)
{
    Document doc;
    ASSERT_TRUE(doc.parse(reading.data(), reading.size()));
    auto const root = doc.root();
    auto const var = parsedByReader(reading);
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root.size(), 8);

    // A repeated key gives its last value, as the var's property does.
    EXPECT_EQ(root["name"].toString(), var["name"].toString());
    EXPECT_EQ(root[juce::Identifier("tab\tkey")].toVar(), juce::var(1));
    for (auto const* key : { "gain", "big", "on", "none", "rules" })
        EXPECT_TRUE(testing_support::sameVar(root[key].toVar(), var[key])) << key;
    EXPECT_TRUE(root["big"].toVar().isInt64());
    EXPECT_EQ(root["gain"].toString(), var["gain"].toString());

    // A member that is null exists; one that is missing, or read from anything but an
    // object, does not.
    EXPECT_TRUE(root.has("none"));
    EXPECT_FALSE(root["none"].toVar().isObject());
    EXPECT_FALSE(root.has("missing"));
    EXPECT_TRUE(root["missing"].toVar().isVoid());
    EXPECT_FALSE(root["gain"]["name"].exists());
    EXPECT_FALSE(root["rules"]["type"].exists());

    // Iteration in document order, with the members' keys.
    std::vector<std::string> keys;
    for (auto member : root)
        keys.emplace_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "name", "gain", "big", "on", "none", "rules", "name", "tab\tkey" }));
    std::vector<int> types;
    for (auto rule : root["rules"])
        types.push_back((int) rule["type"].toVar());
    EXPECT_EQ(types, (std::vector<int> { 5, 5, 0 }));

    // Values of equal text have equal source text; strings have none.
    auto const rules = root["rules"];
    auto it = rules.begin();
    auto const first = *it;
    auto const second = *++it;
    EXPECT_FALSE(first.sourceText().empty());
    EXPECT_EQ(first.sourceText(), second.sourceText());
    EXPECT_NE(first.sourceText(), (*++it).sourceText());
    EXPECT_TRUE(root["name"].sourceText().empty());

    // An object as a var without some of its members, in the order of the others.
    auto const without = root.toVarWithout({ "rules", "on" });
    auto* object = without.getDynamicObject();
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->hasProperty("rules"));
    EXPECT_FALSE(object->hasProperty("on"));
    EXPECT_EQ(object->getProperties().getName(0).toString(), "name");
    EXPECT_EQ(object->getProperties().size(), 5);
    EXPECT_EQ(object->getProperty("name"), var["name"]);
}

// A value parsed by the general path reads the same as the plain text it stands for.
TEST(PlainJSONDocument, AnAssignedValueReadsAsItsText)
{
    auto const value = richValue();
    Document doc;
    doc.assign(value);
    EXPECT_TRUE(testing_support::sameVar(doc.root().toVar(), value));
    EXPECT_EQ(doc.root()["range"]["max"].toVar(), juce::var(127));
    EXPECT_EQ(doc.root()["name"].toString(), value["name"].toString());
    EXPECT_TRUE(doc.root()["range"].sourceText().empty());

    // Parsing over it, then failing, leaves nothing of either.
    ASSERT_TRUE(doc.parse(reading.data(), reading.size()));
    EXPECT_EQ(doc.root()["big"].toVar(), juce::var((juce::int64) 4294967296LL));
    std::string const bad = "{\"a\": [1, 2}";
    EXPECT_FALSE(doc.parse(bad.data(), bad.size()));
    EXPECT_FALSE(doc.root().exists());
    EXPECT_FALSE(doc.root()["a"].exists());
}
