#pragma once

#include "vantelo/resources/Resource.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <mutex>

namespace vantelo
{
/*  A bank of registration memories: 16 numbered slots kept in one JSON file. Each
    filled slot points to one resource file, stored as its kind and its path relative
    to the kind's working directory.

    File form: {"memories": [{"index": 0..15, "type": kind name, "relative_path": ...}]},
    one object per filled slot in slot order, keys in that order, no version number.

    Threads: the slots may be read on any thread (each read copies the slot's shared
    pointer under a short lock); they are changed by the banks registry, by the
    constructor and by the one-time conversion. A memory never changes once made: a
    slot is changed by replacing its memory, so a memory held by a caller stays valid.
*/
class Bank
{
public:
    static constexpr size_t kSlots = 16;

    class Memory : public std::enable_shared_from_this<Memory>
    {
    public:
        /** The recall target: loads a resource of a kind into the arranger. The arranger
            page registers itself in m_pSet; no memory may be recalled before that. */
        class ISet
        {
        public:
            /** Message thread. The flag is handed on from Memory::set unchanged. */
            virtual void set(Resource::Type type, juce::File const& file, bool flag) = 0;
            virtual ~ISet() = default;
        };

        Memory(Resource::Type type, juce::String relativePath);

        /*  Recalls the memory; callable on any thread. When its file is missing, logs
            "Failed to set memory {0}: Cannot find the corresponding file" and stops.
            Otherwise, on the message thread (at once when called there, else posted,
            the posted work keeping this memory alive): hands the file to m_pSet and,
            unless the memory names a bank or a folder, makes it the active memory of
            the banks registry and tells the registry's listeners.
        */
        void set(bool flag) const;

        /** The file the memory names, as the current working directories give it. */
        juce::File getFile() const;

        Resource::Type const m_type;
        juce::String const m_relativePath;

        static inline ISet* m_pSet = nullptr;
    };

    using Slots = std::array<std::shared_ptr<Memory const>, kSlots>;

    /** A bank of 16 empty slots for the file; reads the file when it exists (see
        readMemories). A file that does not parse logs
        "Failed to read memory banks {0}: {1}" and leaves the slots empty. */
    explicit Bank(juce::File const& file);

    /** Whether the file existed and did not parse (the slots are then empty). */
    bool isUnreadable() const noexcept { return m_unreadable; }

    /** The file the bank was read from and is written to. Any thread. */
    juce::File getFile() const;
    /** Points the bank at its file's new name after a rename; nothing is read or written. */
    void setFile(juce::File const& file);

    /** The memory in a slot, null for an empty slot or an index out of range. */
    std::shared_ptr<Memory const> getMemory(size_t index) const;
    /** A copy of all slots. */
    Slots getMemories() const;
    /** Puts a memory (null empties the slot) into a slot; an index out of range is ignored. */
    void setMemory(size_t index, std::shared_ptr<Memory const> memory);
    /** The first slot holding this very memory, or kSlots. */
    size_t indexOf(Memory const* memory) const;

    /*  Stores the elements of a "memories" array in the slots, in order: an element
        needs an "index" 0..15 and a "type" that names a resource kind, else it is
        skipped; its "relative_path" is brought to the form the current working
        directories give; a later element for the same slot wins.
    */
    void readMemories(juce::var const& memories);

    /*  Writes the bank to its file through a temporary file beside it, so the old
        content stays whole when the write fails. On failure logs
        "Failed to write memory bank {0}" and returns false.
    */
    bool write() const;

    /*  Writes the JSON text to a stream. With a bundle scope (a bundle being exported)
        each path is rewritten in that bundle's form; null writes the stored paths.
    */
    void write(juce::OutputStream& stream, char const* bundleScope) const;

    /** The JSON text of a set of slots as the bank file holds it. */
    static juce::String toJSON(Slots const& slots, char const* bundleScope = nullptr);
    /** Writes a set of slots to a file the way write() does. */
    static bool writeSlots(juce::File const& file, Slots const& slots);

private:
    mutable std::mutex m_lock;
    juce::File m_file; // guarded by m_lock
    Slots m_memories;
    bool m_unreadable = false;
};
} // namespace vantelo
