#include "kormi/FilePool.h"

namespace kormi
{
FilePool::~FilePool()
{
    // Holders keep the pool alive through HighlanderRef, so none is left by now.
    jassert(m_entries.empty());
}

FilePool::Entry* FilePool::addRef(juce::File const& file)
{
    auto const path = file.getFullPathName();
    const juce::ScopedLock sl(m_lock);
    auto& entry = m_entries[path];
    if (entry == nullptr)
        entry = std::make_unique<Entry>(path);
    ++entry->m_references;
    return entry.get();
}

void FilePool::release(Entry* entry)
{
    if (entry == nullptr)
        return;
    const juce::ScopedLock sl(m_lock);
    auto found = m_entries.find(entry->m_path);
    jassert(found != m_entries.end() && found->second.get() == entry);
    if (found == m_entries.end() || found->second.get() != entry)
        return;
    if (--entry->m_references <= 0)
        m_entries.erase(found);
}

size_t FilePool::size() const
{
    const juce::ScopedLock sl(m_lock);
    return m_entries.size();
}
} // namespace kormi
