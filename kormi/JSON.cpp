#include "kormi/JSON.h"

#include "kormi/DurableFile.h"
#include "kormi/JSONReader.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/crypto/AESStreamHandler.h"
#include "kormi/Strings.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <string>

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

/** Reads through the one reader; anyValue takes a plain value at the top too. */
JSONReader::Outcome readThrough(juce::String const& text, juce::var& out, juce::String const& source, bool anyValue)
{
    auto outcome = JSONReader::read(text, out, anyValue ? JSONReader::Top::AnyValue : JSONReader::Top::ObjectOrArray,
                                    maxJSONDepth);
    if (outcome.result.wasOk() && outcome.loneSurrogates > 0)
        spdlog::warn("{0}: a lone UTF-16 surrogate \\u{1:04x} in a string is read as U+FFFD{2}",
                     source.isNotEmpty() ? source.toStdString() : std::string("JSON text"), outcome.firstLoneSurrogate,
                     outcome.loneSurrogates > 1 ? " (" + std::to_string(outcome.loneSurrogates) + " in all)"
                                                : std::string());
    return outcome;
}
} // namespace

juce::var readJSON(juce::File const& file, crypto::AESStreamHandler* handler)
{
    // The caller keeps its handler; the stream owns the file stream.
    crypto::AESInputStream in(juce::OptionalScopedPointer<juce::InputStream>(new juce::FileInputStream(file), true),
                              juce::OptionalScopedPointer<crypto::AESStreamHandler>(handler, false));
    if (in.getErrorText().isNotEmpty())
    {
        spdlog::critical("Failed to read {0}: {1}", file.getFullPathName().toStdString(),
                         in.getErrorText().toStdString());
        return {};
    }
    juce::var result;
    auto const outcome = readThrough(readText(in), result, file.getFullPathName(), false);
    if (outcome.result.failed())
    {
        // A limit names itself; malformed text is reported as it always was.
        auto const reason = outcome.refusal == JSONReader::Refusal::Syntax ? juce::String("JSON parsing has failed")
                                                                           : outcome.result.getErrorMessage();
        spdlog::critical("Failed to read {0}: {1}", file.getFullPathName().toStdString(), reason.toStdString());
        return {};
    }
    return result;
}

juce::Result parseJSON(juce::String const& text, juce::var& out, juce::String const& source)
{
    return readThrough(text, out, source, false).result;
}

juce::Result parseJSONValue(juce::String const& text, juce::var& out, juce::String const& source)
{
    return readThrough(text, out, source, true).result;
}

juce::String toJSON(juce::var const& value, bool allOnOneLine)
{
    return juce::JSON::toString(value, allOnOneLine);
}

void writeJSONToStream(juce::OutputStream& out, juce::var const& value, bool allOnOneLine)
{
    juce::JSON::writeToStream(out, value, allOnOneLine);
}

namespace
{
template <typename Int>
Int clampedInt(juce::var const& value, Int fallback) noexcept
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (Int) juce::jlimit<juce::int64>(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(),
                                               (juce::int64) value);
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

int jsonInt(juce::var const& value, int fallback) noexcept
{
    return clampedInt<int>(value, fallback);
}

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
    if (std::isnan(d) || d <= (double) std::numeric_limits<int>::min() - 1.0
        || d >= (double) std::numeric_limits<int>::max() + 1.0)
        return refused(value.toString().toStdString());
    return (int) d;
}

juce::int64 jsonInt64(juce::var const& value, juce::int64 fallback) noexcept
{
    return clampedInt<juce::int64>(value, fallback);
}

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
            return failedToWrite(file, out.getErrorText().isNotEmpty()
                                           ? out.getErrorText()
                                           : juce::String("the protected stream could not be written"));
    }
    if (!replaceTargetDurably(temp))
        return failedToWrite(file, "cannot replace the file");
    return true;
}
} // namespace kormi
