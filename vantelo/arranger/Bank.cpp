/*
 * Loads a bank of memory slots from JSON, hands out and replaces slots under a lock, recalls a
 * slot's resource through the registry, and saves the slots again. Reading goes from the
 * constructor through readMemories to setMemory, one slot at a time. Saving starts from a copy of
 * the slots, so building the text and writing to disk happen without the lock. That lock is not
 * recursive: code holding it must not call another method that takes it.
 */
#include "vantelo/arranger/Bank.h"
#include "kormi/Strings.h"

#include "kormi/DurableFile.h"
#include "kormi/JSON.h"
#include "vantelo/arranger/Banks.h"

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
// These keys are shared by readMemories and toJSON; if one changes, existing bank files no longer
// read back in full.
constexpr char const* kMemories = "memories";
constexpr char const* kIndex = "index";
constexpr char const* kType = "type";
constexpr char const* kRelativePath = "relative_path";
constexpr int kWriteBufferSize = 16384;
} // namespace

// ---------------------------------------------------------------------------------------
// Memory

Bank::Memory::Memory(Resource::Type type, juce::String relativePath)
    : m_type(type), m_relativePath(std::move(relativePath))
{
}

juce::File Bank::Memory::getFile() const
{
    return Resource::relativeToAbsolute(m_type, m_relativePath);
}

void Bank::Memory::set(bool flag) const
{
    auto file = getFile();
    // exists() also accepts a folder, which a memory may name; existsAsFile() would refuse it.
    if (file.getFullPathName().isEmpty() || !file.exists())
    {
        spdlog::critical("Failed to set memory {0}: Cannot find the corresponding file",
                         file.getFileNameWithoutExtension().toStdString());
        return;
    }

    // Needs a memory already owned by a shared_ptr, as make_shared in readMemories provides; on
    // one built on the stack, shared_from_this throws.
    auto self = shared_from_this();
    // The file is resolved before posting, but the registry is looked up when the work runs, so a
    // recall arriving with no registry does nothing.
    auto recall = [self, file, flag] {
        if (auto* banks = Banks::m_pInstance.load())
            banks->recall(self, file, flag);
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        recall();
    else
        juce::MessageManager::callAsync(std::move(recall));
}

// ---------------------------------------------------------------------------------------
// Bank

Bank::Bank(juce::File const& file) : m_file(file)
{
    // A file that does not exist yet gives an empty bank with m_unreadable still false, which
    // tells a new bank from one that failed to parse.
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;

    juce::var root;
    auto parsed = kormi::parseJSON(kormi::loadText(file), root, file.getFullPathName());
    if (parsed.failed())
    {
        spdlog::critical("Failed to read memory banks {0}: {1}", file.getFullPathName().toStdString(),
                         parsed.getErrorMessage().toStdString());
        m_unreadable = true;
        return;
    }
    readMemories(root.getProperty(kMemories, {}));
}

std::shared_ptr<Bank::Memory const> Bank::getMemory(size_t index) const
{
    if (index >= kSlots)
        return {};
    std::lock_guard<std::mutex> lock(m_lock);
    return m_memories[index];
}

Bank::Slots Bank::getMemories() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_memories;
}

void Bank::setMemory(size_t index, std::shared_ptr<Memory const> memory)
{
    if (index >= kSlots)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_memories[index] = std::move(memory);
}

// Compares addresses, so another memory with the same type and path does not match. The result
// kSlots (16) is itself out of range, and getMemory(16) returns null.
size_t Bank::indexOf(Memory const* memory) const
{
    if (memory == nullptr)
        return kSlots;
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < kSlots; ++i)
        if (m_memories[i].get() == memory)
            return i;
    return kSlots;
}

// Must be called without m_lock held, since setMemory takes it for each element. Slots the array
// does not name keep their content.
void Bank::readMemories(juce::var const& memories)
{
    auto const* array = memories.getArray();
    if (array == nullptr)
        return;
    for (auto const& element : *array)
    {
        auto const index = kormi::jsonInt(element.getProperty(kIndex, {}), -1);
        if (index < 0 || index >= (int) kSlots)
            continue;
        auto const type = Resource::fromString(element.getProperty(kType, {}).toString());
        if (type == Resource::Unknown)
            continue;
        auto const stored = element.getProperty(kRelativePath, {}).toString();
        // Going to absolute and back normalises the stored path.
        auto relative = Resource::absoluteToRelative(type, Resource::relativeToAbsolute(type, stored));
        setMemory((size_t) index, std::make_shared<Memory>(type, std::move(relative)));
    }
}

juce::String Bank::toJSON(Slots const& slots, char const* bundleScope)
{
    juce::Array<juce::var> memories;
    // Empty slots are left out, not written as null: with slots 0 and 5 filled, the array has two
    // elements, with index 0 and 5.
    for (size_t i = 0; i < kSlots; ++i)
    {
        auto const& memory = slots[i];
        if (memory == nullptr)
            continue;
        auto path = memory->m_relativePath;
        if (bundleScope != nullptr)
        {
            // The scope object must outlive the path conversion below it; it ends with this block,
            // so each slot opens its own.
            Resource::BundleScope scope { juce::String::fromUTF8(bundleScope) };
            path = Resource::absoluteToRelative(memory->m_type, memory->getFile());
        }
        auto* object = new juce::DynamicObject();
        object->setProperty(kIndex, (int) i);
        object->setProperty(kType, Resource::toString(memory->m_type));
        object->setProperty(kRelativePath, path);
        memories.add(juce::var(object));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty(kMemories, memories);
    return kormi::toJSON(juce::var(root));
}

void Bank::write(juce::OutputStream& stream, char const* bundleScope) const
{
    stream << toJSON(getMemories(), bundleScope);
}

bool Bank::write() const
{
    return writeSlots(getFile(), getMemories());
}

juce::File Bank::getFile() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_file;
}

void Bank::setFile(juce::File const& file)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_file = file;
}

bool Bank::writeSlots(juce::File const& file, Slots const& slots)
{
    auto const failed = [&file] {
        spdlog::critical("Failed to write memory bank {0}", file.getFullPathName().toStdString());
        return false;
    };
    if (file.getFullPathName().isEmpty() || file.getParentDirectory().createDirectory().failed())
        return failed();

    // Placed beside the target; on an early return its destructor deletes the partial file.
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile(), kWriteBufferSize);
        if (out.failedToOpen())
            return failed();
        out << toJSON(slots);
        // Flushing pushes out buffered bytes, so a write error such as a full disk shows in the
        // status before the old file is replaced. The block then closes the stream, because
        // Windows may refuse to move an open file.
        out.flush();
        if (out.getStatus().failed())
            return failed();
    }
    if (!kormi::replaceTargetDurably(temp))
        return failed();
    return true;
}
} // namespace vantelo
