/*
 * Registers an observer that notes, at each sync, the synced file and what the target held at that
 * moment; flushedTemporaryBefore searches those notes afterwards. The observer captures this, so
 * the destructor replaces it with an empty one.
 */
#include "support/SyncRecorder.h"

namespace testing_support
{
SyncRecorder::SyncRecorder(juce::File target) : m_target(std::move(target))
{
    kormi::setSyncObserver([this](juce::File const& file) {
        // The target is read before the lock is taken, which keeps file access out of the locked
        // part.
        Sync sync { file, bytesOf(m_target), m_target.existsAsFile() };
        std::lock_guard<std::mutex> lock(m_lock);
        m_syncs.push_back(std::move(sync));
    });
}

SyncRecorder::~SyncRecorder()
{
    kormi::setSyncObserver({});
}

std::vector<SyncRecorder::Sync> SyncRecorder::syncs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_syncs;
}

juce::MemoryBlock SyncRecorder::bytesOf(juce::File const& file)
{
    juce::MemoryBlock bytes;
    if (file.existsAsFile())
        file.loadFileAsData(bytes);
    return bytes;
}

bool SyncRecorder::flushedTemporaryBefore(juce::MemoryBlock const& old) const
{
    // Existence is checked now, the target's content as it was at the sync; an empty old stands
    // for a target that did not exist then.
    for (auto const& sync : syncs())
        if (sync.file != m_target && sync.file.getParentDirectory() == m_target.getParentDirectory()
            && sync.file.existsAsFile() == false // moved into place since
            && (old.isEmpty() ? !sync.targetExisted : sync.targetExisted && sync.targetContent == old))
            return true;
    return false;
}
} // namespace testing_support
