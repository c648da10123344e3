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
    if (juce::JSON::parse(text, result).failed())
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

juce::Result parseJSON(juce::String const& given, juce::var& out)
{
    out = juce::var();
    // A text made from a file's bytes by JUCE (loadFileAsString) keeps them unchecked.
    auto const text = wellFormed(given);
    if (auto checked = checkJSONText(text); checked.failed())
        return checked;
    auto result = juce::JSON::parse(text, out);
    if (result.failed())
        out = juce::var();
    return result;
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
        juce::JSON::writeToStream(out, value);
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
