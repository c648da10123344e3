// The application's end of the scanning worker: the known list's custom scanner and the
// coordinator of the worker process.

#include "kormi/Strings.h"
#include "kormi/XmlHelpers.h"
#include "kormi/platform/ChildProcesses.h"
#include "vantelo/plugins/PluginScanner.h"
#include "vantelo/settings/Manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vantelo
{
namespace
{
constexpr int waitStepMs = 50;
constexpr int launchStepMs = 20;

/*  The FIFOs of JUCE's named pipes this process has open ("/tmp/<name>_in", which the
    coordinator's side opens for reading), by their names without "_in". Only this
    process's own descriptors are read: cheap however busy the machine is.
*/
std::vector<std::string> openPipeNames()
{
    std::vector<std::string> names;
    auto* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return names;
    while (auto const* entry = ::readdir(folder))
    {
        char target[512];
        auto const length = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof(target) - 1);
        if (length <= 0)
            continue;
        std::string const path(target, (size_t) length);
        if (path.rfind("/tmp/", 0) == 0 && path.size() > 8 && path.compare(path.size() - 3, 3, "_in") == 0)
            names.push_back(path.substr(0, path.size() - 3));
    }
    ::closedir(folder);
    return names;
}
} // namespace

// ---- Superprocess ---------------------------------------------------------------------

PluginScanner::Superprocess::~Superprocess()
{
    killWorkerProcess();
    // The coordinator only closes its pipes: a worker stuck in a plug-in (or stopped)
    // would live on, so the process is ended here.
    kormi::platform::endChildProcess(m_workerPid);
    if (m_stopReader >= 0)
        ::close(m_stopReader);
}

bool PluginScanner::Superprocess::launch(juce::File const& executable, std::function<bool()> const& shouldStop)
{
    // The worker is the child that the launch added. Should another child have come
    // meanwhile, the one started with the worker id is it.
    auto const before = kormi::platform::childProcessIds();

    // JUCE writes its start message from this thread, and the write waits for the new
    // worker to open the request pipe ("/tmp/<name>_out"; this process holds
    // "/tmp/<name>_in" open by then). A stop asked meanwhile opens the request pipe for
    // reading here: the write goes into the pipe and the launch returns.
    auto const pipesBefore = openPipeNames();
    std::atomic<bool> launching { true };
    int reader = -1;
    std::thread guard;
    if (shouldStop)
        guard = std::thread([&] {
            while (launching.load() && reader < 0)
            {
                if (shouldStop())
                    for (auto const& name : openPipeNames())
                        if (reader < 0 && std::find(pipesBefore.begin(), pipesBefore.end(), name) == pipesBefore.end())
                            reader = ::open((name + "_out").c_str(), O_RDONLY | O_NONBLOCK);
                if (reader < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(launchStepMs));
            }
        });
    // Its output goes nowhere: JUCE would pipe it to this process, which never reads
    // it, and a plug-in that prints enough would block the worker on a full pipe.
    auto const launched = launchWorkerProcess(executable, workerId, 0, 0);
    launching = false;
    if (guard.joinable())
        guard.join();
    m_stopReader = reader;
    std::vector<int> added;
    for (auto const pid : kormi::platform::childProcessIds())
        if (std::find(before.begin(), before.end(), pid) == before.end())
            added.push_back(pid);
    if (added.size() == 1)
        m_workerPid = added.front();
    else
        for (auto const pid : kormi::platform::childProcessIds("--" + juce::String(workerId) + ":"))
            if (std::find(added.begin(), added.end(), pid) != added.end())
                m_workerPid = pid;
    return launched;
}

juce::MemoryBlock PluginScanner::Superprocess::makeRequest(juce::String const& formatName,
                                                           juce::String const& fileOrIdentifier)
{
    juce::MemoryOutputStream out;
    out.writeString(formatName);
    out.writeString(fileOrIdentifier);
    return out.getMemoryBlock();
}

bool PluginScanner::Superprocess::send(juce::String const& formatName, juce::String const& fileOrIdentifier)
{
    return sendMessageToWorker(makeRequest(formatName, fileOrIdentifier));
}

PluginScanner::Superprocess::Response PluginScanner::Superprocess::wait(int timeoutMs,
                                                                        std::function<bool()> const& shouldStop)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        if (m_connectionLost || m_gotResult)
        {
            Response response;
            response.state = m_connectionLost ? State::connectionLost : State::gotResult;
            if (!m_connectionLost)
                response.xml = std::move(m_reply);
            m_reply.reset();
            m_connectionLost = m_gotResult = false;
            return response;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return { State::timeOut, nullptr };
        // JUCE notices a dead worker only through its pings, on the message thread that
        // this wait blocks: the process itself tells at once.
        if (m_workerPid != 0 && !kormi::platform::isChildProcessAlive(m_workerPid))
        {
            m_workerPid = 0;
            m_reply.reset();
            m_gotResult = false;
            return { State::connectionLost, nullptr };
        }
        if (shouldStop)
        {
            lock.unlock();
            auto const stop = shouldStop();
            lock.lock();
            if (stop)
                return { State::cancelled, nullptr };
        }
        m_condition.wait_until(
            lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(waitStepMs)));
    }
}

void PluginScanner::Superprocess::handleMessageFromWorker(juce::MemoryBlock const& block)
{
    // The worker runs foreign code: its answer is read like any outside text.
    auto xml = kormi::parseXml(kormi::textFromBytes(block.getData(), block.getSize()));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = std::move(xml);
    m_gotResult = true;
    m_condition.notify_all();
}

void PluginScanner::Superprocess::handleConnectionLost()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionLost = true;
    m_condition.notify_all();
}

// ---- CustomImpl -----------------------------------------------------------------------

PluginScanner::CustomImpl::CustomImpl()
    : m_workerExecutable(juce::File::getSpecialLocation(juce::File::currentExecutableFile))
{
}

PluginScanner::CustomImpl::~CustomImpl() = default;

int PluginScanner::CustomImpl::timeoutMs()
{
    if (auto* settings = Settings::Manager::m_pInstance.load())
        return settings->getIntValue(timeoutKey, defaultTimeoutMs);
    return defaultTimeoutMs;
}

bool PluginScanner::CustomImpl::findPluginTypesFor(juce::AudioPluginFormat& format,
                                                   juce::OwnedArray<juce::PluginDescription>& results,
                                                   juce::String const& fileOrIdentifier)
{
    auto const stop = [this] { return shouldExit() || (m_shouldStop && m_shouldStop()); };
    if (m_superprocess == nullptr)
    {
        m_superprocess = std::make_unique<Superprocess>();
        ++m_launches;
        if (!m_superprocess->launch(m_workerExecutable, stop))
        {
            spdlog::error("Failed to start the plug-in scanning worker {}",
                          m_workerExecutable.getFullPathName().toStdString());
            m_superprocess.reset();
            return false;
        }
    }
    if (stop())
    {
        // Stopped while the worker started: nothing is asked of it.
        m_cancelledFile = fileOrIdentifier;
        m_superprocess.reset();
        return true;
    }

    if (!m_superprocess->send(format.getName(), fileOrIdentifier))
    {
        m_superprocess.reset();
        return false;
    }

    auto response = m_superprocess->wait(timeoutMs(), stop);
    switch (response.state)
    {
        case Superprocess::State::gotResult:
            if (response.xml != nullptr)
            {
                for (auto* child : response.xml->getChildIterator())
                {
                    auto description = std::make_unique<juce::PluginDescription>();
                    if (description->loadFromXml(*child))
                        results.add(description.release());
                }
            }
            return true;

        case Superprocess::State::cancelled:
            // Its answer would come too late for this file and too early for the next.
            m_cancelledFile = fileOrIdentifier;
            m_superprocess.reset();
            return true;

        case Superprocess::State::timeOut:
            spdlog::warn("The plug-in scan gave up on {} after {} ms", fileOrIdentifier.toStdString(), timeoutMs());
            m_superprocess.reset();
            return false;

        case Superprocess::State::connectionLost: m_superprocess.reset(); return false;
    }
    return false;
}

void PluginScanner::CustomImpl::scanFinished()
{
    m_superprocess.reset();
}
} // namespace vantelo
