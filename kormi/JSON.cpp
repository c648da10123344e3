#include "kormi/JSON.h"

#include "kormi/DurableFile.h"
#include "kormi/JSONNumbers.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/crypto/AESStreamHandler.h"
#include "kormi/Strings.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace kormi
{
namespace
{
constexpr size_t writeBufferSize = 16384;

bool failedToWrite(juce::File const& file, juce::String const& reason)
{
    spdlog::critical("Failed to write {0}: {1}", file.getFullPathName().toStdString(), reason.toStdString());
    return false;
}

/** The value of the four hex digits at text[at], or -1 when there are not four. */
int hex4(std::string_view text, size_t at) noexcept
{
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + 4; ++i)
    {
        auto const digit = juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar) (unsigned char) text[i]);
        if (digit < 0)
            return -1;
        value = (value << 4) | digit;
    }
    return value;
}

/*  JUCE's parser decodes each \uXXXX escape on its own, so the two halves of an escaped
    surrogate pair would come out as two encoded surrogates, which are not UTF-8 (and a
    lone one likewise). Inside strings, this writes each escaped pair as the character
    itself and each lone escaped surrogate as U+FFFD, before JUCE reads the text; the
    text is returned as it is when it has no surrogate escape. The text is well-formed
    UTF-8, so a byte that is a quote, a backslash or a hex digit is that character.
*/
juce::String joinSurrogateEscapes(juce::String const& text, juce::String const& source)
{
    std::string_view const s(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (s.find("\\u") == std::string_view::npos)
        return text;
    std::string out;
    size_t copied = 0;
    int lone = 0;
    int firstLone = 0;
    char quote = 0; // the quote of the string being read, 0 outside strings
    for (size_t i = 0; i < s.size(); ++i)
    {
        auto const c = s[i];
        if (quote == 0)
        {
            if (c == '"' || c == '\'')
                quote = c;
            continue;
        }
        if (c == quote)
        {
            quote = 0;
            continue;
        }
        if (c != '\\' || i + 1 >= s.size())
            continue;
        if (s[i + 1] != 'u')
        {
            ++i; // the escaped character, a quote or a backslash included
            continue;
        }
        auto const high = hex4(s, i + 2);
        if (high < 0xD800 || high > 0xDFFF)
        {
            ++i;
            continue;
        }
        auto end = i + 6;
        juce::juce_wchar character = 0xFFFD;
        if (high <= 0xDBFF && s.substr(end, 2) == "\\u")
        {
            auto const low = hex4(s, end + 2);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                character = (juce::juce_wchar) (0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
                end += 6;
            }
        }
        if (character == 0xFFFD && lone++ == 0)
            firstLone = high;
        out.append(s.substr(copied, i - copied));
        char bytes[4];
        auto const n = juce::CharPointer_UTF8::getBytesRequiredFor(character);
        juce::CharPointer_UTF8(bytes).write(character);
        out.append(bytes, n);
        copied = end;
        i = end - 1;
    }
    if (copied == 0)
        return text;
    out.append(s.substr(copied));
    if (lone > 0)
        spdlog::warn("{0}: a lone UTF-16 surrogate \\u{1:04x} in a string is read as U+FFFD{2}",
                     source.isNotEmpty() ? source.toStdString() : std::string("JSON text"), firstLone,
                     lone > 1 ? " (" + std::to_string(lone) + " in all)" : std::string());
    return juce::String::fromUTF8(out.data(), (int) out.size());
}

/** The checks, the surrogate escapes, then JUCE's parser; anyValue takes a plain value at the top too. */
juce::Result parseChecked(juce::String const& text, juce::var& out, juce::String const& source, bool anyValue)
{
    out = juce::var();
    if (auto checked = checkJSONText(text); checked.failed())
        return checked;
    auto const joined = joinSurrogateEscapes(text, source);
    auto result = juce::JSON::parse(joined, out);
    if (result.wasOk())
        return result;
    out = juce::var();
    if (! anyValue)
        return result;
    auto value = juce::JSON::fromString(joined);
    if (value.isVoid() && joined.trim() != "null")
        return result;
    out = value;
    return juce::Result::ok();
}
} // namespace

juce::var readJSON(juce::File const& file, crypto::AESStreamHandler* handler)
{
    // The caller keeps its handler; the stream owns the file stream.
    crypto::AESInputStream in(juce::OptionalScopedPointer<juce::InputStream>(new juce::FileInputStream(file), true),
                              juce::OptionalScopedPointer<crypto::AESStreamHandler>(handler, false));
    if (in.getErrorText().isNotEmpty())
    {
        spdlog::critical("Failed to read {0}: {1}", file.getFullPathName().toStdString(), in.getErrorText().toStdString());
        return {};
    }
    auto const text = readText(in);
    if (auto checked = checkJSONText(text); checked.failed())
    {
        spdlog::critical("Failed to read {0}: {1}", file.getFullPathName().toStdString(), checked.getErrorMessage().toStdString());
        return {};
    }
    juce::var result;
    if (parseChecked(text, result, file.getFullPathName(), false).failed())
    {
        spdlog::critical("Failed to read {0}: JSON parsing has failed", file.getFullPathName().toStdString());
        return {};
    }
    return result;
}

juce::Result checkJSONText(juce::String const& text)
{
    if (auto depth = checkJSONDepth(text); depth.failed())
        return depth;
    return checkJSONNumbers(text);
}

juce::Result parseJSON(juce::String const& given, juce::var& out, juce::String const& source)
{
    // A text made from a file's bytes by JUCE (loadFileAsString) keeps them unchecked.
    return parseChecked(wellFormed(given), out, source, false);
}

juce::Result parseJSONValue(juce::String const& given, juce::var& out, juce::String const& source)
{
    return parseChecked(wellFormed(given), out, source, true);
}

juce::String toJSON(juce::var const& value, bool allOnOneLine)
{
    return juce::JSON::toString(value, allOnOneLine);
}

void writeJSONToStream(juce::OutputStream& out, juce::var const& value, bool allOnOneLine)
{
    juce::JSON::writeToStream(out, value, allOnOneLine);
}

juce::Result checkJSONDepth(juce::String const& text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0; // the quote of the string being skipped, 0 outside strings
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto const c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return juce::Result::fail("JSON nested deeper than " + juce::String(maxDepth) + " levels");
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }
    return juce::Result::ok();
}

namespace
{
template <typename Int>
Int clampedInt(juce::var const& value, Int fallback) noexcept
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (Int) juce::jlimit<juce::int64>(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), (juce::int64) value);
    if (!value.isDouble())
        return fallback;
    auto const d = (double) value;
    if (std::isnan(d))
        return fallback;
    // Both limits are exact doubles (-2^n and 2^n), so the comparisons are exact.
    auto const low = (double) std::numeric_limits<Int>::min();
    if (d <= low)
        return std::numeric_limits<Int>::min();
    if (d >= -low)
        return std::numeric_limits<Int>::max();
    return (Int) d;
}
} // namespace

int jsonInt(juce::var const& value, int fallback) noexcept { return clampedInt<int>(value, fallback); }

int jsonIntChecked(juce::var const& value, int fallback, char const* what)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;
    if (value.isInt() || value.isBool())
        return (int) value;
    auto const refused = [&](std::string const& number) {
        spdlog::warn("JSON number out of range for {0}: {1}", what, number);
        return fallback;
    };
    if (value.isInt64())
    {
        auto const n = (juce::int64) value;
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return refused(std::to_string(n));
        return (int) n;
    }
    double d = 0;
    if (value.isDouble())
        d = (double) value;
    else if (value.isString())
        d = toDouble(value.toString());
    else
        return fallback;
    // Both limits are exact doubles; anything in (min - 1, max + 1) truncates into range.
    if (std::isnan(d) || d <= (double) std::numeric_limits<int>::min() - 1.0 || d >= (double) std::numeric_limits<int>::max() + 1.0)
        return refused(value.toString().toStdString());
    return (int) d;
}

juce::int64 jsonInt64(juce::var const& value, juce::int64 fallback) noexcept { return clampedInt<juce::int64>(value, fallback); }

bool writeJSON(juce::File const& file, juce::var const& value, crypto::AESStreamHandler* handler)
{
    // The whole text goes to a temporary file beside the target first; only a complete,
    // flushed file replaces the old one, so a full disk or a crash never leaves half a file.
    juce::TemporaryFile temp(file);
    {
        auto fileStream = std::make_unique<juce::FileOutputStream>(temp.getFile(), writeBufferSize);
        if (fileStream->failedToOpen())
            return failedToWrite(file, fileStream->getStatus().getErrorMessage());

        auto* fileOut = fileStream.get();
        crypto::AESOutputStream out(juce::OptionalScopedPointer<juce::OutputStream>(fileStream.release(), true),
                                    juce::OptionalScopedPointer<crypto::AESStreamHandler const>(handler, false));
        writeJSONToStream(out, value);
        out.flush();
        if (fileOut->getStatus().failed())
            return failedToWrite(file, fileOut->getStatus().getErrorMessage());
        if (out.failed())
            return failedToWrite(file, out.getErrorText().isNotEmpty() ? out.getErrorText()
                                                                       : juce::String("the protected stream could not be written"));
    }
    if (! replaceTargetDurably(temp))
        return failedToWrite(file, "cannot replace the file");
    return true;
}
} // namespace kormi
