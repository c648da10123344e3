/*
 * Exercises JSON reading and writing through files and through strings: what is refused and in
 * which words, how a write replaces its target, and what becomes of odd numbers and characters.
 * The file tests share a fixture that gives each test a fresh temporary folder and a log capture.
 * Most of them write a file, read it back and compare, then check the captured log for exactly the
 * lines expected. Messages pile up in the capture, so a test that looks for a second message
 * clears it first. The tests without a file call the parser or the number conversions directly.
 */
#include "crypto/TestKeys.h"
#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/SyncRecorder.h"

#include <gtest/gtest.h>

#include <limits>

using testing_support::FileSizeLimit;
using testing_support::LogCapture;

namespace
{
// GoogleTest builds a new fixture object for each test, so no files or captured messages carry
// over from one test to the next.
class JSONFiles : public ::testing::Test
{
protected:
    JSONFiles() { m_folder.createDirectory(); }
    // The body runs before the members are destroyed, so the folder's path is still valid here and
    // the log capture is still in place.
    ~JSONFiles() override { m_folder.deleteRecursively(); }

    // Only forms a path and creates nothing, which is why a test can use the result as a missing
    // file.
    juce::File file(juce::String const& name) const { return m_folder.getChildFile(name); }

    std::vector<std::string> criticals() const { return m_log.texts(spdlog::level::critical); }

    // createTempFile only picks an unused name; the constructor then makes a folder of it.
    juce::File m_folder = juce::File::createTempFile("json");
    LogCapture m_log;
};

// Builds a JSON object from name and value pairs. A name given twice would keep its last value,
// since setProperty replaces.
juce::var object(std::initializer_list<std::pair<char const*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (auto const& [name, value] : members)
        o->setProperty(name, value);
    // The var takes a counted reference to the new object, so the object is freed with the last
    // var that holds it.
    return juce::var(o);
}

} // namespace

TEST_F(JSONFiles, ReadFailuresLogTheirExactText)
{
    auto const missing = file("missing.json");
    EXPECT_TRUE(kormi::readJSON(missing).isVoid());
    // The wording of the failure comes from the system, so the test gets it by opening the same
    // missing file itself instead of spelling it out.
    auto const reason = juce::FileInputStream(missing).getStatus().getErrorMessage();
    EXPECT_EQ(criticals(), std::vector<std::string> { "Failed to read " + missing.getFullPathName().toStdString() + ": "
                                                      + reason.toStdString() });

    m_log.clear();
    auto const bad = file("bad.json");
    // The text ends after a comma, inside an open object. The log line for it holds a fixed
    // phrase, without the line and column that parseJSON reports.
    ASSERT_TRUE(bad.replaceWithText("{ \"a\": 1, "));
    EXPECT_TRUE(kormi::readJSON(bad).isVoid());
    EXPECT_EQ(criticals(), std::vector<std::string> { "Failed to read " + bad.getFullPathName().toStdString()
                                                      + ": JSON parsing has failed" });
}

TEST_F(JSONFiles, WritesNonFiniteNumbersAsNull)
{
    auto const f = file("numbers.json");
    // JSON has no notation for infinity or NaN. Each is expected as a null that keeps its place in
    // the array, so 1.5 must still be found at index 3.
    juce::Array<juce::var> values { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(), 1.5 };
    ASSERT_TRUE(kormi::writeJSON(f, object({ { "values", values } })));
    auto const back = kormi::readJSON(f);
    auto const* array = back["values"].getArray();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE((*array)[i].isVoid()) << i;
    EXPECT_EQ(static_cast<double>((*array)[3]), 1.5);
    EXPECT_TRUE(criticals().empty());
}

TEST_F(JSONFiles, AShortValueReplacesALongerFileWhole)
{
    auto const f = file("replace.json");
    // The first value takes over 5000 characters and the second only three. Were the file
    // overwritten in place without being cut, the tail of x characters would show in the
    // comparison below.
    ASSERT_TRUE(kormi::writeJSON(f, object({ { "long", juce::String::repeatedString("x", 5000) } })));
    ASSERT_TRUE(kormi::writeJSON(f, juce::Array<juce::var> { 7 }));
    EXPECT_EQ(f.loadFileAsString().removeCharacters(" \r\n"), "[7]");
    EXPECT_EQ(juce::JSON::toString(kormi::readJSON(f), true), "[7]");
    // No temporary file stays behind.
    EXPECT_EQ(m_folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(JSONFiles, TheTemporaryFileReachesTheDiskBeforeItReplacesTheTarget)
{
    // Without the flush, a power cut just after the rename can leave an empty file.
    auto const f = file("durable.json");
    kormi_testing::TableHandler keys;
    // Runs once without a handler and once with one, as the plain and the protected file must both
    // be flushed. The cast gives both list elements the same pointer type, which the braced list
    // needs.
    for (auto* handler : { static_cast<kormi_testing::TableHandler*>(nullptr), &keys })
    {
        // The second pass would otherwise find the file of the first, and its first write would no
        // longer create a new file.
        f.deleteFile();
        {
            // The inner block ends this recorder before the next one starts, so each sees one
            // write only. The empty argument stands for a target that held nothing before the
            // write.
            testing_support::SyncRecorder syncs(f);
            ASSERT_TRUE(kormi::writeJSON(f, juce::var(1), handler));
            EXPECT_TRUE(syncs.flushedTemporaryBefore({})) << "new file, protected: " << (handler != nullptr);
        }
        // Must be taken before the second write: at the moment of the flush the target still has
        // to hold these old bytes.
        auto const first = testing_support::SyncRecorder::bytesOf(f);
        testing_support::SyncRecorder syncs(f);
        ASSERT_TRUE(kormi::writeJSON(f, juce::var(2), handler));
        EXPECT_TRUE(syncs.flushedTemporaryBefore(first)) << "replaced file, protected: " << (handler != nullptr);
    }
}

TEST_F(JSONFiles, AFailedWriteLeavesTheOldFileIntact)
{
    auto const f = file("keep.json");
    ASSERT_TRUE(kormi::writeJSON(f, object({ { "old", true } })));
    auto const before = f.loadFileAsString();

    {
        // The 40000 characters cannot fit under the limit of 1000, so the write fails midway. The
        // block ends the limit before the checks below run.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(kormi::writeJSON(f, object({ { "new", juce::String::repeatedString("y", 40000) } })));
    }
    EXPECT_EQ(f.loadFileAsString(), before);
    // One entry means that the failed write removed its temporary file as well as sparing the
    // target.
    EXPECT_EQ(m_folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ(criticals().size(), 1u);
    // rfind with position 0 matches only at the start, so this is a test for a prefix. The reason
    // after the colon depends on the system and is left open.
    EXPECT_EQ(criticals()[0].rfind("Failed to write " + f.getFullPathName().toStdString() + ": ", 0), 0u);

    m_log.clear();
    // The parent folder does not exist, so this write fails for another reason than the size limit
    // and must be logged in the same form.
    auto const nowhere = file("no folder").getChildFile("x.json");
    EXPECT_FALSE(kormi::writeJSON(nowhere, juce::var(1)));
    ASSERT_EQ(criticals().size(), 1u);
    EXPECT_EQ(criticals()[0].rfind("Failed to write " + nowhere.getFullPathName().toStdString() + ": ", 0), 0u);
}

TEST_F(JSONFiles, AProtectedFileRoundTrips)
{
    auto const f = file("protected.json");
    auto const value = object({ { "name", "Ballad" }, { "tempo", 72 } });
    // The reader further down gets the same text but not the 3 and -1 given here. After reading,
    // its hintKey1() must return 3.
    kormi_testing::TableHandler writer(kormi_testing::TableHandler::makeText(1), 3, -1);
    ASSERT_TRUE(kormi::writeJSON(f, value, &writer));

    juce::MemoryBlock bytes;
    f.loadFileAsData(bytes);
    // Stops the test on a short file, so that the four bytes compared next are sure to exist.
    ASSERT_GT(bytes.getSize(), 32u);
    EXPECT_EQ(juce::String::fromUTF8(static_cast<char const*>(bytes.getData()), 4), "QUAM");

    kormi_testing::TableHandler reader(kormi_testing::TableHandler::makeText(1));
    auto const back = kormi::readJSON(f, &reader);
    EXPECT_EQ(juce::JSON::toString(back), juce::JSON::toString(value));
    EXPECT_EQ(reader.hintKey1(), 3);
    EXPECT_TRUE(criticals().empty());

    // Without its handler the file is not JSON.
    EXPECT_TRUE(kormi::readJSON(f).isVoid());
    // The log was empty up to the line before, so this one message belongs to the read without a
    // handler.
    EXPECT_EQ(criticals().size(), 1u);
}

TEST(JSONDepth, CountsNestingOutsideStringsOnly)
{
    // Gives depth opening characters followed by as many closing ones: nested(2) is "[[]]".
    auto nested = [](int depth, char open = '[', char close = ']') {
        return juce::String::repeatedString(juce::String::charToString(open), depth)
               + juce::String::repeatedString(juce::String::charToString(close), depth);
    };
    // TooDeep and Malformed are both refusals, told apart by their message: a fixed text for
    // depth, a position with ": error: " for syntax.
    enum Expect
    {
        Read,
        TooDeep,
        Malformed
    };
    struct Case
    {
        char const* what;
        juce::String text;
        Expect expect;
    };
    // Brackets count as nesting only outside strings, so 1000 of them between quotes add nothing
    // to the one array around them. In the case with '"', a reader that took the double quote for
    // an opening one would hide the brackets after it and miss a depth of 1001. The 400000
    // brackets are never closed, yet the depth is reported and not the missing end, because the
    // limit is passed first.
    Case const cases[] = {
        { "flat object", "{\"a\": [1, 2], \"b\": {}}", Read },
        { "arrays at the limit", nested(kormi::maxJSONDepth), Read },
        { "arrays one past the limit", nested(kormi::maxJSONDepth + 1), TooDeep },
        { "objects past the limit",
          juce::String::repeatedString("{\"a\":", 200) + "1" + juce::String::repeatedString("}", 200), TooDeep },
        { "400000 opening brackets", juce::String::repeatedString("[", 400000), TooDeep },
        { "brackets in strings",
          "[\"" + juce::String::repeatedString("[", 1000) + "\", '" + juce::String::repeatedString("{", 1000) + "']",
          Read },
        { "an escaped quote does not end the string", "[\"\\\"" + juce::String::repeatedString("[", 1000) + "\"]",
          Read },
        { "a double quote inside a single-quoted string", "['\"', " + nested(1000) + "]", TooDeep },
        { "closing brackets first are refused before any depth", juce::String::repeatedString("]", 1000) + nested(1000),
          Malformed },
    };
    for (auto const& c : cases)
    {
        juce::var out;
        auto const r = kormi::parseJSON(c.text, out);
        EXPECT_EQ(r.wasOk(), c.expect == Read) << c.what;
        if (c.expect == TooDeep)
        {
            // The cases above follow maxJSONDepth, but this text spells out 128.
            EXPECT_EQ(r.getErrorMessage(), "JSON nested deeper than 128 levels") << c.what;
        }
        if (c.expect == Malformed)
        {
            EXPECT_TRUE(r.getErrorMessage().contains(": error: ")) << c.what << ": " << r.getErrorMessage();
        }
    }
}

TEST_F(JSONFiles, DeepOrMalformedTextIsRefusedBeforeParsing)
{
    auto const deep = file("deep.json");
    // The log gives the depth message itself here, not the general phrase for malformed text.
    ASSERT_TRUE(deep.replaceWithText(juce::String::repeatedString("[", 400000)));
    EXPECT_TRUE(kormi::readJSON(deep).isVoid());
    EXPECT_EQ(criticals(), std::vector<std::string> { "Failed to read " + deep.getFullPathName().toStdString()
                                                      + ": JSON nested deeper than 128 levels" });

    // Bytes that are not UTF-8 are read as U+FFFD, never past the end of the text.
    m_log.clear();
    auto const bad = file("bad-utf8.json");
    // Written as bytes because the text holds a zero, which would end a C string. 0xFD can never
    // occur in UTF-8, and the zero must not end the text either: each of the two comes back as one
    // U+FFFD, and the closing quote and brace are still read.
    uint8_t const inString[] = { '{', '"', 'a', '"', ':', '"', 0xFD, 0x00, '"', '}' };
    ASSERT_TRUE(bad.replaceWithData(inString, sizeof(inString)));
    EXPECT_EQ(kormi::readJSON(bad)["a"].toString(), juce::String::fromUTF8("\xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST(JSONText, ParsedOnlyAfterItsDepthAndNumbersAreChecked)
{
    struct Case
    {
        char const* what;
        juce::String text;
        bool ok;
    };
    for (auto const& c : {
             Case { "object", "{\"a\": [1, 2.5e3, -4]}", true },
             Case { "deep", juce::String::repeatedString("[", 400000), false },
             Case { "integer beyond 64 bits", "[123456789012345678901234567890]", false },
             Case { "not JSON", "{\"a\"", false },
         })
    {
        // Starts with a value so that a refused text is seen to clear it; an untouched result
        // would fail the isVoid check.
        juce::var out("left over");
        auto const result = kormi::parseJSON(c.text, out);
        EXPECT_EQ(result.wasOk(), c.ok) << c.what;
        EXPECT_EQ(out.isVoid(), !c.ok) << c.what;
    }
}

// Converting a double to an integer type that cannot hold it is undefined in C++, so the range has
// to be checked before the cast.
TEST(JSONNumbers, IntegersAreClampedNeverCastOutOfRange)
{
    struct Case
    {
        juce::var value;
        int asInt;
        juce::int64 asInt64;
    };
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions are cut towards zero: -3.9 gives -3. 9.3e18 lies just above the 64-bit maximum of
    // about 9.22e18 and is clamped in both widths, while 2 to the power 40 is clamped only as an
    // int. NaN, strings and void have no number to clamp and give the fallback, -7.
    Case const cases[] = {
        { 42, 42, 42 },
        { 3.9, 3, 3 },
        { -3.9, -3, -3 },
        { 1e300, std::numeric_limits<int>::max(), std::numeric_limits<juce::int64>::max() },
        { -1e300, std::numeric_limits<int>::min(), std::numeric_limits<juce::int64>::min() },
        { 9.3e18, std::numeric_limits<int>::max(), std::numeric_limits<juce::int64>::max() },
        { (juce::int64) 1 << 40, std::numeric_limits<int>::max(), (juce::int64) 1 << 40 },
        { nan, -7, -7 },
        { true, 1, 1 },
        { "12", -7, -7 },
        { juce::var(), -7, -7 },
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(kormi::jsonInt(c.value, -7), c.asInt) << c.value.toString();
        EXPECT_EQ(kormi::jsonInt64(c.value, -7), c.asInt64) << c.value.toString();
    }
}

namespace
{
namespace json_characters_test
{
// U+1F3B9 (four UTF-8 bytes, a surrogate pair in UTF-16), U+20000 (the first CJK
// supplement character) and U+00E9, written out as their UTF-8 bytes.
char const* const kPiano = "\xF0\x9F\x8E\xB9";
char const* const kCjk = "\xF0\xA0\x80\x80";
char const* const kAcute = "\xC3\xA9";

juce::String characters()
{
    // The bytes go through fromUTF8 because juce::String's constructor from a plain char pointer
    // expects ASCII.
    return juce::String::fromUTF8((std::string("a ") + kPiano + " " + kCjk + " " + kAcute).c_str());
}
} // namespace json_characters_test
} // namespace

TEST_F(JSONFiles, EveryCharacterSurvivesTheWriterAndTheReader)
{
    using namespace json_characters_test;
    auto const text = characters();
    auto const value = object({ { "name", text }, { "list", juce::Array<juce::var> { text } } });
    // The same text also serves as a key, since keys and values must both survive.
    juce::DynamicObject::Ptr keyed = new juce::DynamicObject();
    keyed->setProperty(juce::Identifier(text), 1);
    // The added var shares the object with the pointer. value is const, but the object it refers
    // to can still be changed.
    value.getDynamicObject()->setProperty("keyed", juce::var(keyed.get()));

    auto const f = file("characters.json");
    ASSERT_TRUE(kormi::writeJSON(f, value));
    // Past the BMP as a pair of escapes, as JSON writes UTF-16.
    EXPECT_TRUE(f.loadFileAsString().contains("\\ud83c\\udfb9")) << f.loadFileAsString();
    // Checks two ways in with the same assertions: the file itself, and its text passed to
    // parseJSON by a lambda that is called on the spot.
    for (auto const& read : { kormi::readJSON(f), [&] {
                                 juce::var parsed;
                                 EXPECT_TRUE(kormi::parseJSON(f.loadFileAsString(), parsed).wasOk());
                                 return parsed;
                             }() })
    {
        EXPECT_EQ(read["name"].toString().toStdString(), text.toStdString());
        // Would fail if a pair of escapes were left as two separately encoded halves.
        EXPECT_TRUE(kormi::isWellFormed(read["name"].toString()));
        EXPECT_EQ(read["list"][0].toString(), text);
        ASSERT_TRUE(read["keyed"].isObject());
        EXPECT_EQ(read["keyed"].getDynamicObject()->getProperties().getName(0).toString(), text);
    }
    EXPECT_TRUE(criticals().empty());
    EXPECT_TRUE(m_log.texts(spdlog::level::warn).empty());
}

TEST_F(JSONFiles, ALoneSurrogateIsReadAsTheReplacementCharacterAndLogged)
{
    struct Case
    {
        char const* what;
        char const* json;
        char const* expected; // the string's UTF-8 bytes
        // How many surrogates have no partner. The checks only ask whether it is zero.
        int lone;
    };
    Case const cases[] = {
        { "a lone low surrogate", R"({"a": "x\udc00y"})", "x\xEF\xBF\xBDy", 1 },
        { "a high one at the end", R"({"a": "x\uD83C"})", "x\xEF\xBF\xBD", 1 },
        { "a high one before a plain escape", R"({"a": "\ud83c\u00e9"})", "\xEF\xBF\xBD\xC3\xA9", 1 },
        { "two high ones, then a pair", R"({"a": "\ud83c\ud83c\ud83c\udfb9"})",
          "\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x8E\xB9", 2 },
        { "a pair in a key", R"({"\ud83c\udfb9": "\u00e9"})", nullptr, 0 },
        { "an escaped backslash before u", R"({"a": "\\udc00"})", "\\udc00", 0 },
        { "single quotes", "{\"a\": '\\udc00'}", "\xEF\xBF\xBD", 1 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_log.clear();
        auto const f = file("surrogate.json");
        ASSERT_TRUE(f.replaceWithText(c.json));
        auto const read = kormi::readJSON(f);
        ASSERT_TRUE(read.isObject());
        // A null expectation marks the case where the pair stands in the key, so the name is
        // compared instead of the value.
        if (c.expected != nullptr)
        {
            auto const got = read["a"].toString();
            EXPECT_TRUE(kormi::isWellFormed(got));
            EXPECT_EQ(got.toStdString(), std::string(c.expected));
        }
        else
        {
            EXPECT_EQ(read.getDynamicObject()->getProperties().getName(0).toString().toStdString(),
                      std::string("\xF0\x9F\x8E\xB9"));
        }
        auto const warnings = m_log.texts(spdlog::level::warn);
        if (c.lone == 0)
        {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        // One line for each file read, even where two surrogates were replaced.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind(f.getFullPathName().toStdString() + ": a lone UTF-16 surrogate \\u", 0), 0u)
            << warnings[0];
        EXPECT_NE(warnings[0].find("is read as U+FFFD"), std::string::npos) << warnings[0];
    }
    // Text without a file says so.
    m_log.clear();
    juce::var parsed;
    ASSERT_TRUE(kormi::parseJSON(R"(["\udc00"])", parsed).wasOk());
    EXPECT_EQ(m_log.texts(spdlog::level::warn),
              std::vector<std::string> { "JSON text: a lone UTF-16 surrogate \\udc00 in a string is read as U+FFFD" });
}

TEST(JSONNumbers, AnIntegerOutOfRangeIsRefusedWithALogLine)
{
    struct Case
    {
        char const* json;
        int expected;
        bool logged;
    };
    // Unlike jsonInt, this conversion does not clamp: a number outside int gives the fallback and
    // a warning. 2147483648 is one past the maximum, and 1e999 parses but is far out of range. A
    // string of digits is converted here, and null gives the fallback silently.
    Case const cases[] = {
        { "[7]", 7, false },          { "[-7.9]", -7, false },   { "[2147483647]", 2147483647, false },
        { "[2147483648]", -1, true }, { "[1e999]", -1, true },   { "[-1e999]", -1, true },
        { "[3e9]", -1, true },        { "[\"12\"]", 12, false }, { "[null]", -1, false },
        { "[true]", 1, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.json);
        juce::var parsed;
        ASSERT_TRUE(kormi::parseJSON(c.json, parsed).wasOk());
        // Starts after the parse, so only warnings from the conversion are counted.
        LogCapture log;
        EXPECT_EQ(kormi::jsonIntChecked(parsed[0], -1, "a test value"), c.expected);
        auto const warnings = log.texts(spdlog::level::warn);
        EXPECT_EQ(warnings.size(), c.logged ? 1u : 0u);
        // EXPECT_EQ does not end the test, so an empty list has to be ruled out before its first
        // element is used.
        if (c.logged && !warnings.empty())
        {
            EXPECT_EQ(warnings[0].rfind("JSON number out of range for a test value: ", 0), 0u) << warnings[0];
        }
    }
}
