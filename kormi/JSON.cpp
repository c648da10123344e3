#include "kormi/JSON.h"

#include "kormi/DurableFile.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/crypto/AESStreamHandler.h"

#include <spdlog/spdlog.h>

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
    juce::var result;
    if (juce::JSON::parse(in.readEntireStreamAsString(), result).failed())
    {
        spdlog::critical("Failed to read {0}: JSON parsing has failed", file.getFullPathName().toStdString());
        return {};
    }
    return result;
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
