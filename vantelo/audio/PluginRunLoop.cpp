#include "vantelo/audio/PluginRunLoop.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <set>
#include <vector>

namespace vantelo
{
namespace plugin_run_loop
{
namespace
{
/** The descriptors the message loop watches (none where it has none to list). */
std::set<int> watchedFds()
{
#if JUCE_LINUX || JUCE_BSD
    auto const fds = juce::LinuxEventLoopInternal::getRegisteredFds();
    return { fds.begin(), fds.end() };
#else
    return {};
#endif
}

/** Descriptors that editors' deletions stopped watching (message thread only). */
std::set<int>& closedEditorFds()
{
    static std::set<int> fds;
    return fds;
}
} // namespace
} // namespace plugin_run_loop

void PluginRunLoop::deleteEditor(std::function<void()> const& deletion)
{
    auto const before = plugin_run_loop::watchedFds();
    deletion();
    auto const after = plugin_run_loop::watchedFds();
    for (int fd : before)
        if (after.count(fd) == 0)
            plugin_run_loop::closedEditorFds().insert(fd);
}

void PluginRunLoop::destroyInstance(std::unique_ptr<juce::AudioPluginInstance>& instance)
{
#if JUCE_LINUX || JUCE_BSD
    auto& closed = plugin_run_loop::closedEditorFds();
    auto const watched = plugin_run_loop::watchedFds();
    std::vector<int> held;
    for (int fd : closed)
        if (watched.count(fd) == 0)
        {
            juce::LinuxEventLoop::registerFdCallback(fd, [](int) {});
            held.push_back(fd);
        }
    instance.reset();
    auto const left = plugin_run_loop::watchedFds();
    for (int fd : held)
        if (left.count(fd) != 0)
            juce::LinuxEventLoop::unregisterFdCallback(fd); // the run loop lives on, or did not list it
        else
            closed.erase(fd); // the run loop went and unregistered it
#else
    instance.reset();
#endif
}
} // namespace vantelo
