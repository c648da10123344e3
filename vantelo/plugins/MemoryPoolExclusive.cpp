/*
 * Serves a request for a plug-in with a loaded instance of its own instead of sharing one, so a
 * plug-in wanted on several tracks is loaded several times. The first prototype of a plug-in comes
 * from add; instancesOf then sets how many copies stand directly behind it in the list, and
 * createInstrument hands out a loaded copy that nobody plays. Tags tell the copies apart and lead
 * from a hosted instance back to its prototype.
 */
#include "vantelo/plugins/MemoryPoolExclusive.h"

#include "kormi/Deleter.h"
#include "kormi/IProgress.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo::MemoryPool
{
// Gives null for a plug-in already listed, since further copies come from instancesOf. A new
// prototype is loaded at once, but stays listed and is returned even when activate yields no node.
Base::Prototype* Exclusive::add(juce::PluginDescription const& description)
{
    for (auto const& prototype : getPrototypes())
        if (isSamePlugin(prototype->m_description, description))
        {
            spdlog::critical("MemoryPool (Exclusive) already contains {0} plug-in \"{1}\"",
                             description.pluginFormatName.toStdString(), description.descriptiveName.toStdString());
            return nullptr;
        }
    // Number 0 is the head of a group; instancesOf numbers the copies behind it from 1.
    auto tag = description.descriptiveName + " (0)";
    ensureUniqueTag(tag);
    auto* prototype = Base::add(tag, description);
    activate(*prototype, nullptr);
    return prototype;
}

void Exclusive::getStateInformation(std::shared_ptr<VInstrument> instance, juce::MemoryBlock& destination)
{
    // With no instance the destination keeps its content.
    if (instance != nullptr)
        instance->getStateInformation(destination);
}

void Exclusive::setStateInformation(std::shared_ptr<VInstrument> instance, void const* data, int size)
{
    if (instance != nullptr)
        instance->setStateInformation(data, size);
}

void Exclusive::showWindow(std::shared_ptr<VInstrument> instance) const
{
    if (instance == nullptr)
    {
        spdlog::error("Plug-in window cannot be accessed because the instance is used in another source");
        return;
    }
    instance->showWindow();
}

// With three loaded copies, two of them played, the caller gets the third; the next request gets
// null until one is given back. Nothing is loaded here.
std::shared_ptr<VInstrument> Exclusive::createInstrument(juce::PluginDescription const& description)
{
    // Held from the isPlayed check until the new Instrument has registered, so two callers cannot
    // take the same copy.
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    if (std::none_of(m_prototypes.begin(), m_prototypes.end(),
                     [&](auto const& prototype) { return isSamePlugin(prototype->m_description, description); }))
        return nullptr;

    for (auto* child : getChildren())
    {
        auto const& instance = child->getInstrument();
        if (instance == nullptr)
            continue;
        juce::PluginDescription own;
        instance->fillInPluginDescription(own);
        if (!isSamePlugin(own, description) || isPlayed(instance.get()))
            continue;
        auto prototype = findPrototype(instance->m_tag);
        if (prototype == nullptr || prototype->m_routes.empty())
            return nullptr;
        return std::shared_ptr<VInstrument>(new Instrument(*this, prototype, prototype->m_routes.front(), instance),
                                            mtd::Deleter<Instrument> {});
    }
    return nullptr;
}

void Exclusive::instancesOf(juce::PluginDescription const& description, unsigned int count, IProgress* progress)
{
    // A count of 0 acts as 1: the head is never removed here.
    count = juce::jmax(1u, count);
    auto const first = std::find_if(m_prototypes.begin(), m_prototypes.end(), [&](auto const& prototype) {
        return prototype->m_description.uniqueId == description.uniqueId
               && prototype->m_description.pluginFormatName == description.pluginFormatName;
    });
    if (first == m_prototypes.end())
        return;

    // The group: from the list's start, the same-plug-in prototypes up to the first other one after them.
    int size = 0;
    for (auto const& prototype : m_prototypes)
    {
        if (isSamePlugin(prototype->m_description, description))
            ++size;
        else if (size > 0)
            break;
    }
    if (size == (int) count)
        return;

    const bool grows = (int) count > size;
    const int difference = std::abs((int) count - size);
    if (progress != nullptr)
    {
        progress->value(0.0);
        progress->title(grows ? "Creating Instruments..." : "Removing Instruments...");
    }

    // A copy of the pointer, because the inserts below can reallocate the list and invalidate the
    // iterator.
    auto const head = *first;
    std::vector<std::shared_ptr<Prototype>> removed;
    std::vector<std::shared_ptr<Prototype>> added;
    {
        // Covers only the list edits; the slow loading and unloading follow after the lock is
        // released.
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        auto at = std::find(m_prototypes.begin(), m_prototypes.end(), head) + 1;
        while (at != m_prototypes.end() && isSamePlugin((*at)->m_description, description))
        {
            removed.push_back(*at);
            at = m_prototypes.erase(at);
        }
        for (unsigned int i = 1; i < count; ++i)
        {
            auto tag = head->m_description.descriptiveName;
            ensureUniqueTag(tag);
            tag << " (" << (int) i << ")";
            auto prototype = std::make_shared<Prototype>(tag, head->m_description);
            prototype->m_condition = head->m_condition;
            // Insert may move the storage, so the position is taken anew; stepping past the new
            // entry keeps the copies in number order.
            at = m_prototypes.insert(at, prototype) + 1;
            added.push_back(prototype);
        }
    }

    int done = 0;
    if (grows)
    {
        for (int position = size; position < (int) count; ++position)
        {
            // The head is position 0 and is not in the vector, hence the minus one. Growing from 2
            // to 4 loads added[1] and added[2], the copies numbered 2 and 3.
            auto const& prototype = added[(size_t) position - 1];
            if (progress != nullptr)
                progress->message(prototype->m_tag);
            activate(*prototype, nullptr);
            if (progress != nullptr)
                progress->value(++done / (double) difference);
        }
        return;
    }

    for (int position = (int) count; position < size; ++position)
    {
        // Shrinking from 4 to 2 unloads removed[1] and removed[2]; removed[0] keeps its node, as
        // its slot was filled again.
        auto const& prototype = removed[(size_t) position - 1];
        if (progress != nullptr)
            progress->message(prototype->m_tag);
        if (auto* node = findNode(prototype->m_tag))
            release(node);
        if (progress != nullptr)
            progress->value(++done / (double) difference);
    }
}

// Counts runs of neighbours, not distinct plug-ins: A A B gives 2, but A B A gives 3. It therefore
// relies on copies staying next to their head. An empty list gives 0.
int Exclusive::countUniqueInstances() const
{
    int groups = 0;
    Prototype const* start = nullptr;
    for (auto const& prototype : getPrototypes())
        if (start == nullptr || !isSamePlugin(prototype->m_description, start->m_description))
        {
            ++groups;
            start = prototype.get();
        }
    return groups;
}
} // namespace vantelo::MemoryPool
