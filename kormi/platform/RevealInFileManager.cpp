#include "kormi/platform/RevealInFileManager.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <thread>

namespace kormi::platform
{
namespace
{
namespace reveal_detail
{
constexpr int REAP_TIMEOUT_MS = 60000;
} // namespace reveal_detail
} // namespace

bool revealInFileManager(juce::File const& file)
{
    auto const folder = file.isDirectory() ? file : file.getParentDirectory();
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return false;

    auto process = std::make_unique<juce::ChildProcess>();
    if (!process->start(juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
    {
        spdlog::error("Failed to show {0} in the file manager", folder.getFullPathName().toStdString());
        return false;
    }
    // The file manager may stay up: wait (and reap) away from the caller.
    std::thread([p = std::move(process)] { p->waitForProcessToFinish(reveal_detail::REAP_TIMEOUT_MS); }).detach();
    return true;
}
} // namespace kormi::platform
