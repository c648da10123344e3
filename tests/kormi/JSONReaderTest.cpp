#include "kormi/JSON.h"
#include "kormi/JSONReader.h"
#include "kormi/PlainJSON.h"
#include "kormi/Strings.h"
#include "support/LogCapture.h"
#include "support/SameVar.h"
#include "vantelo/style/MidiFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
namespace json_reader_test
{
juce::String utf8(std::string const& text)
{
    return juce::String::fromUTF8(text.data(), (int) text.size());
}

/** Whether every string and key in the value is well-formed UTF-8. */
bool wellFormedThroughout(juce::var const& value)
{
    if (value.isString())
        return kormi::isWellFormed(value.toString());
    if (auto const* array = value.getArray())
    {
        for (auto const& element : *array)
            if (!wellFormedThroughout(element))
                return false;
        return true;
    }
    if (auto* object = value.getDynamicObject())
        for (auto const& property : object->getProperties())
            if (!kormi::isWellFormed(property.name.toString()) || !wellFormedThroughout(property.value))
                return false;
    return true;
}

juce::var richValue()
{
    auto* o = new juce::DynamicObject();
    o->setProperty("name", juce::String::fromUTF8("Caf\xc3\xa9 \xe2\x82\xac \"quoted\" back\\slash\ttab\nline"));
    o->setProperty("gain", 0.7071067811865476);
    o->setProperty("count", (juce::int64) 1 << 40);
    o->setProperty("negative", -2147483648LL);
    o->setProperty("on", true);
    o->setProperty("none", juce::var());
    o->setProperty("list",
                   juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.25, juce::Array<juce::var>() } });
    return juce::var(o);
}
} // namespace json_reader_test
} // namespace

// Every form our files were ever read in (JUCE's writer, hand edits JUCE's parser took)
// reads to the very value JUCE's parser gave, and what it refused is refused in the same
// words. Only texts that parser handled soundly are here: no deep nesting, no number it
// overflowed, no surrogate escape, nothing after a lone '-'.
TEST(JSONReader, ReadsEveryStoredFormAsJucesParserDid)
{
    using namespace json_reader_test;
    std::string const texts[] = {
        juce::JSON::toString(richValue(), false).toStdString(),
        juce::JSON::toString(richValue(), true).toStdString(),
        "",
        " \n\t ",
        "{}",
        "[ ]",
        "[1, 2,]",
        "{\"a\": 1, \"b\": [true, false, null,],}",
        "{\"a\": 'single \"quoted\"', \"b\": \"it's\"}",
        "[\"\\a\\b\\f\\n\\r\\t\\/\\'\\\"\\\\\\q\\\xc3\xa9\"]",
        "[\"raw\tcontrol\ncharacters\x01\"]",
        "[\"\\u0041\\u00e9\\u20AC\\uffff\", \"caf\xc3\xa9 \xf0\x9f\x8e\xb9\"]",
        "[0, -0, 007, - \t 12, 2147483647, 2147483648, -2147483648, -2147483649, 9223372036854775807, -9223372036854775807]",
        "[1.5, -0.0, 1e3, 1E-3, 2.5e+10, 1., 0.12345678901234567890123, 1e0000000000300, 1e999, -4.9e-324]",
        "{\"a\": 1, \"b\": 2, \"a\": 3}",
        "{\"\\u0061\": {\"a\\nb\": []}}",
        "[\v1,\f2,\r3]",
        "{\"a\": [1]} and then anything",
        std::string(128, '[') + std::string(128, ']'),
        // Refused by both.
        "{\"a\" 1}",
        "{\"a\": 1 \"b\": 2}",
        "[1 2]",
        "[1,,2]",
        "[,1]",
        "{,}",
        "{\"a\": 1,,}",
        "[1",
        "{\"a\": 1",
        "[\"open",
        "{'a': 1}",
        "{\"\": 1}",
        "[.5]",
        "[+1]",
        "[1x]",
        "[1.5x]",
        "[1e]",
        "[nul]",
        "[True]",
        "[\"\\u12\"]",
        "[\"\\u0000\"]",
        "[\"\\",
        "\"top\"",
        "7",
        "\n\n  {\"a\":\n   [1, ?]}",
    };
    for (auto const& text : texts)
    {
        SCOPED_TRACE(text);
        auto const string = utf8(text);
        juce::var expected;
        auto const jucesResult = juce::JSON::parse(string, expected);
        juce::var value("left over");
        auto const result = kormi::parseJSON(string, value);
        EXPECT_EQ(result.wasOk(), jucesResult.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(result.getErrorMessage(), jucesResult.getErrorMessage());
        EXPECT_TRUE(testing_support::sameVar(value, jucesResult.wasOk() ? expected : juce::var()));
    }
}

// A plain value at the top, as a style file's slots may hold one.
TEST(JSONReader, ReadsAPlainValueAtTheTopWhenAsked)
{
    using namespace json_reader_test;
    struct Case
    {
        char const* text;
        juce::var expected;
    };
    Case const cases[] = {
        { "7", 7 },
        { " -2.5 ", -2.5 },
        { "'single'", "single" },
        { "\"s\" after", "s" },
        { "true", true },
        { "null", juce::var() },
        { "[1]", juce::Array<juce::var> { 1 } },
        { "", juce::var() },
    };
    for (auto const& c : cases)
    {
        juce::var value;
        ASSERT_TRUE(kormi::parseJSONValue(c.text, value).wasOk()) << c.text;
        EXPECT_TRUE(testing_support::sameVar(value, c.expected)) << c.text;
        EXPECT_TRUE(testing_support::sameVar(value, juce::JSON::fromString(c.text))) << c.text;
    }
    for (auto const* text : { "nul", "-", "]", "{", "12x", "-'1'" })
    {
        juce::var value("left over");
        EXPECT_TRUE(kormi::parseJSONValue(text, value).failed()) << text;
        EXPECT_TRUE(value.isVoid()) << text;
    }
}

// Texts that once crashed or misled the parser's stand-ins: a '-' before a quote read as
// a number's first digit, so that the quote opened no string and brackets behind it
// counted as nesting, and the surrogate pair behind it was left as two encoded halves.
// Every reader of JSON text refuses them or reads them whole, with well-formed strings.
TEST(JSONReader, TextAfterAMinusIsReadByTheGrammarNotGuessed)
{
    using namespace json_reader_test;
    auto const deep = [](int levels) { return "{\"memories\": [-'," + std::string((size_t) levels, '[') + "]}"; };
    struct Input
    {
        char const* what;
        std::string text;
    };
    Input const inputs[] = {
        { "200000 levels after -'", deep(200000) },
        { "2000 levels after -'", deep(2000) },
        { "2000 levels closed after -'", "[-'," + std::string(2000, '[') + std::string(2000, ']') + "]" },
        { "an escaped pair after -'", "[-', '\\ud83c\\udfb9']" },
        { "a lone half after -'", "[-', '\\udc00']" },
        { "an escaped pair in a string holding -'", "[\"-'\", '\\ud83c\\udfb9']" },
    };

    struct Reader
    {
        char const* name;
        std::function<juce::Result(std::string const&, juce::var&)> read;
    };
    auto const folder = juce::File::createTempFile("json-reader");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    Reader const readers[] = {
        { "parseJSON", [](std::string const& text, juce::var& out) { return kormi::parseJSON(utf8(text), out); } },
        { "parseJSONValue",
          [](std::string const& text, juce::var& out) { return kormi::parseJSONValue(utf8(text), out); } },
        { "readJSON",
          [&folder](std::string const& text, juce::var& out) {
              auto const file = folder.getChildFile("Bank 1.json");
              file.replaceWithData(text.data(), text.size());
              out = kormi::readJSON(file);
              return out.isVoid() ? juce::Result::fail("refused") : juce::Result::ok();
          } },
        { "parsePlainJSON",
          [](std::string const& text, juce::var& out) {
              return kormi::parsePlainJSON(text.data(), text.size(), out) ? juce::Result::ok()
                                                                          : juce::Result::fail("not plain");
          } },
        { "style document",
          [](std::string const& text, juce::var& out) {
              return vantelo::MidiFile::parseJson(juce::MemoryBlock(text.data(), text.size()), out);
          } },
        { "style document in place",
          [](std::string const& text, juce::var& out) {
              kormi::PlainJSONDocument doc;
              auto const result = vantelo::MidiFile::parseJson(juce::MemoryBlock(text.data(), text.size()), doc);
              out = doc.root().toVar();
              return result;
          } },
    };

    testing_support::LogCapture log;
    for (auto const& reader : readers)
        for (auto const& input : inputs)
        {
            SCOPED_TRACE(std::string(reader.name) + ": " + input.what);
            juce::var value("left over");
            auto const result = reader.read(input.text, value);
            if (result.failed())
            {
                EXPECT_TRUE(value.isVoid());
                continue;
            }
            EXPECT_TRUE(wellFormedThroughout(value));
        }

    // The one text of them that is JSON reads whole, its pair as the one character.
    juce::var value;
    ASSERT_TRUE(kormi::parseJSON(utf8(inputs[5].text), value).wasOk());
    EXPECT_EQ(value[0].toString(), "-'");
    EXPECT_EQ(value[1].toString().toStdString(), "\xF0\x9F\x8E\xB9");
    // The others are refused where the '-' stands, before any nesting is read.
    for (int i = 0; i < 5; ++i)
    {
        auto const result = kormi::parseJSON(utf8(inputs[i].text), value);
        EXPECT_TRUE(result.getErrorMessage().endsWith(": error: Syntax error"))
            << inputs[i].what << ": " << result.getErrorMessage();
    }
    folder.deleteRecursively();
}

// Refusals name where the text went wrong, as lines and columns of characters.
TEST(JSONReader, ARefusalNamesItsLineAndColumn)
{
    struct Case
    {
        char const* text;
        char const* message;
    };
    Case const cases[] = {
        { "[1, ?]", "1:5: error: Syntax error" },
        { "{\n  \"a\": 1\n  \"b\": 2}", "3:3: error: Expected ',' or '}'" },
        { "[\"\xc3\xa9\xc3\xa9\", x]", "1:8: error: Syntax error" },
        { "{\"a\": [", "1:8: error: Unexpected EOF in array declaration" },
        { "{\"a\": 1", "1:8: error: Expected ',' or '}'" },
        { "{\"a\": 1,", "1:2: error: Unexpected EOF in object declaration" },
        { "[\"\\u00g0\"]", "1:4: error: Syntax error in unicode escape sequence" },
        { "[12a]", "1:4: error: Syntax error in number" },
        { "[-'x']", "1:2: error: Syntax error" },
        { "x", "1:1: error: Expected '{' or '['" },
    };
    for (auto const& c : cases)
    {
        juce::var value;
        EXPECT_EQ(kormi::parseJSON(juce::String::fromUTF8(c.text), value).getErrorMessage(), c.message) << c.text;
    }
}
