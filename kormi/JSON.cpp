#include "kormi/JSON.h"

#include <spdlog/spdlog.h>

// Provisional plain implementation; the protected-file layer plugs in here.
namespace kormi
{
juce::var readJSON(juce::File const& file, crypto::AESStreamHandler*)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen())
    {
        spdlog::critical("Failed to read {0}: {1}", file.getFullPathName().toStdString(),
                         in.getStatus().getErrorMessage().toStdString());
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

bool writeJSON(juce::File const& file, juce::var const& value, crypto::AESStreamHandler*)
{
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile());
        if (out.failedToOpen())
        {
            spdlog::critical("Failed to write {0}: {1}", file.getFullPathName().toStdString(),
                             out.getStatus().getErrorMessage().toStdString());
            return false;
        }
        juce::JSON::writeToStream(out, value);
        out.flush();
        if (out.getStatus().failed())
        {
            spdlog::critical("Failed to write {0}: {1}", file.getFullPathName().toStdString(),
                             out.getStatus().getErrorMessage().toStdString());
            return false;
        }
    }
    if (! temp.overwriteTargetFileWithTemporary())
    {
        spdlog::critical("Failed to write {0}: {1}", file.getFullPathName().toStdString(), "cannot replace the file");
        return false;
    }
    return true;
}
} // namespace kormi
