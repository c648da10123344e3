#pragma once

#include "kormi/DurableFile.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace testing_support
{
/*  Watches kormi::syncToDisk while alive: for every file flushed, records it and what
    the save's target held at that moment. A durable save flushes a temporary file
    beside the target while the target still holds its old content.
*/
class SyncRecorder
{
public:
    struct Sync
    {
        juce::File file;
        juce::MemoryBlock targetContent;
        bool targetExisted;
    };

    explicit SyncRecorder(juce::File target);
    ~SyncRecorder();

    std::vector<Sync> syncs() const;
    /** True when a file beside the target (not the target) was flushed while the
        target still held `old` (or did not exist, for an empty `old`). */
    bool flushedTemporaryBefore(juce::MemoryBlock const& old) const;

    /** The bytes of a file; empty when it does not exist. */
    static juce::MemoryBlock bytesOf(juce::File const& file);

private:
    juce::File m_target;
    mutable std::mutex m_lock;
    std::vector<Sync> m_syncs;
};
} // namespace testing_support
