// The scanning worker process's side: examines one plug-in file per request and answers
// with what it found. Only JUCE is used here, so a worker program links little else.

#include "vantelo/plugins/PluginScanner.h"
#include "kormi/Strings.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vantelo
{
namespace
{
/** How long a worker whose connection is gone may take to stop its message loop. */
constexpr auto exitGrace = std::chrono::seconds(2);
} // namespace

std::unique_ptr<PluginScanner::Subprocess> PluginScanner::startWorker(juce::String const& commandLine)
{
    auto worker = std::make_unique<Subprocess>();
    // Linux has no Audio Units and the system hosts no VST 2.
    worker->m_formats.add(new juce::VST3PluginFormat());
    if (!worker->initialiseFromCommandLine(commandLine, workerId))
        return nullptr;
    return worker;
}

PluginScanner::Subprocess::Subprocess() = default;

PluginScanner::Subprocess::~Subprocess()
{
    cancelPendingUpdate();
}

void PluginScanner::Subprocess::handleMessageFromCoordinator(juce::MemoryBlock const& block)
{
    if (block.isEmpty())
        return;

    std::lock_guard<std::mutex> lock(m_mutex);
    // A request waiting for the message thread keeps its place before this one.
    if (m_queue.empty())
    {
        juce::OwnedArray<juce::PluginDescription> found;
        if (doScan(block, found))
        {
            sendResults(found);
            return;
        }
    }
    m_queue.push_back(block);
    triggerAsyncUpdate();
}

void PluginScanner::Subprocess::handleAsyncUpdate()
{
    for (;;)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return;
        juce::OwnedArray<juce::PluginDescription> found;
        doScan(m_queue.front(), found);
        sendResults(found);
        m_queue.pop_front();
    }
}

bool PluginScanner::Subprocess::doScan(juce::MemoryBlock const& block, juce::OwnedArray<juce::PluginDescription>& found)
{
    juce::MemoryInputStream in(block, false);
    auto const formatName = kormi::readZeroTerminated(in);
    auto const fileOrIdentifier = kormi::readZeroTerminated(in);

    juce::PluginDescription description;
    description.fileOrIdentifier = fileOrIdentifier;
    description.uniqueId = description.deprecatedUid = 0;

    juce::AudioPluginFormat* format = nullptr;
    for (auto* candidate : m_formats)
        if (candidate->getName() == formatName)
            format = candidate;
    if (format == nullptr)
        return true;

    auto const* messages = juce::MessageManager::getInstanceWithoutCreating();
    auto const onMessageThread = messages != nullptr && messages->isThisTheMessageThread();
    if (!onMessageThread && !format->requiresUnblockedMessageThreadDuringCreation(description))
        return false;

    format->findAllTypesForFile(found, fileOrIdentifier);
    return true;
}

void PluginScanner::Subprocess::sendResults(juce::OwnedArray<juce::PluginDescription> const& found)
{
    juce::XmlElement list("LIST");
    for (auto const* description : found)
        list.addChildElement(description->createXml().release());
    auto const text = list.toString();
    send(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void PluginScanner::Subprocess::handleConnectionLost()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
    // The message thread may be stuck in a plug-in that never returns.
    std::thread([] {
        std::this_thread::sleep_for(exitGrace);
        std::_Exit(0);
    }).detach();
}
} // namespace vantelo
