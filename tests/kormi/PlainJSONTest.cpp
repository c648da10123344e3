#include "kormi/JSON.h"
#include "kormi/PlainJSON.h"
#include "support/SameVar.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::var parsedByJuce(std::string const& text)
{
    auto const string = juce::String::fromUTF8(text.data(), (int) text.size());
    EXPECT_TRUE(kormi::checkJSONText(string).wasOk()) << text;
    juce::var value;
    EXPECT_TRUE(juce::JSON::parse(string, value).wasOk()) << text;
    return value;
}

// More distinct keys than the parser keeps in its table, each holding an object with
// keys of its own: the keys past the table's end must not mix.
std::string manyKeys()
{
    std::string text = "{";
    for (int i = 0; i < 100; ++i)
        text += (i > 0 ? ", \"key" : "\"key") + std::to_string(i) + "\": {\"inner" + std::to_string(i) + "\": " + std::to_string(i) + "}";
    return text + "}";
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
    o->setProperty("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.25, juce::Array<juce::var>() }, juce::var(new juce::DynamicObject()) });
    return juce::var(o);
}
} // namespace

// Texts the fast parser takes give exactly what the checks and JUCE's parser give.
TEST(PlainJSON, GivesWhatJucesParserGives)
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
    };
    for (auto const& text : cases)
    {
        juce::var value;
        ASSERT_TRUE(kormi::parsePlainJSON(text.data(), text.size(), value)) << text;
        EXPECT_TRUE(testing_support::sameVar(value, parsedByJuce(text))) << text;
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
    };
    for (auto const& text : cases)
    {
        juce::var value = 42;
        EXPECT_FALSE(kormi::parsePlainJSON(text.data(), text.size(), value)) << text;
        EXPECT_TRUE(value.isVoid()) << text;
    }
}
