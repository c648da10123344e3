#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace kormi
{
/*  The process-wide pool of shared file entries, one per path, so that every object
    working on one file (loops of the same file) shares one lock for it.

    Reach the pool through HighlanderRef<kormi::FilePool>::addRef(): it lives while a
    holder keeps it and is made again on demand. addRef(file) returns the file's entry,
    making it on first use; each addRef is matched by one release(entry), and the last
    release removes the entry. An entry stays valid until its last release.

    Thread-safe: any thread may add and release; the pool's own lock is held only
    while the table changes.
*/
class FilePool
{
public:
    struct Entry
    {
        explicit Entry(juce::String path) : m_path(std::move(path)) {}

        juce::String const m_path;
        /** Recursive and priority-inheriting; guards the holders' work on the file. */
        juce::CriticalSection m_lock;

    private:
        friend class FilePool;
        int m_references = 0; // guarded by the pool's lock
    };

    FilePool() = default;
    ~FilePool();

    /** The entry of the file's full path, made on first use; never null. */
    Entry* addRef(juce::File const& file);

    /** Drops one reference; the last one removes the entry. Null is ignored. */
    void release(Entry* entry);

    /** Number of entries held. */
    size_t size() const;

private:
    mutable juce::CriticalSection m_lock;
    std::map<juce::String, std::unique_ptr<Entry>> m_entries;

    JUCE_DECLARE_NON_COPYABLE(FilePool)
};
} // namespace kormi
