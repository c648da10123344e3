#pragma once

#include "kormi/Highlander.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace kormi
{
/*  A one-entry cache of a resource object (a style, song or preset) loaded for a file,
    so that opening the file a browser has just shown does not read it a second time.
    The slot is keyed by the file's identity (device, inode, modification time and
    size), never by its path: a renamed file still matches, a file written since (or
    a new file that reuses the inode) does not, and a path naming nothing never does.
    The object's type is checked too: a held style is never handed out as a preset.

    One instance, owned by the engine singleton; message thread only, no lock.
*/
class InMemory : public Highlander<InMemory>
{
public:
    class ObjectBase
    {
    public:
        virtual ~ObjectBase() = default;
    };

    /** Holds one reference; deleting the holder drops only that reference. */
    template <class T>
    class Object : public ObjectBase
    {
    public:
        explicit Object(std::shared_ptr<T> object) : m_spObject(std::move(object)) {}
        std::shared_ptr<T> m_spObject;
    };

    /** What makes two looks at a file the same file with the same content. */
    struct Identity
    {
        uint64_t device = 0;
        uint64_t inode = 0; // 0: the file cannot be examined
        int64_t modifiedNs = 0;
        int64_t size = 0;

        bool isValid() const noexcept { return inode != 0; }
        bool operator==(Identity const&) const = default;
    };

    /** The identity of the file now; invalid when the path is empty or cannot be examined. */
    static Identity identityOf(juce::File const& file);

    InMemory() = default;
    ~InMemory() override { m_pObject.reset(); }

    /** Keeps object as the one loaded for file, replacing what was held. A file that
        names nothing has identifier 0 and is not kept. */
    template <class T>
    void set(juce::File const& file, std::shared_ptr<T> object)
    {
        auto const id = identityOf(file);
        if (!id.isValid() || object == nullptr)
        {
            clear();
            return;
        }
        auto holder = std::make_unique<Object<T>>(std::move(object));
        m_identity = id;
        m_pObject = std::move(holder);
    }

    /** The object held for file, handed over once: the slot is empty afterwards. Null
        when the file is another one or was changed since, when the held object is not a
        T (the slot is then left as it was) or nothing is held; the caller then reads the
        file itself. */
    template <class T>
    std::shared_ptr<T> take(juce::File const& file)
    {
        auto const id = identityOf(file);
        if (!id.isValid() || id != m_identity || m_pObject == nullptr)
            return nullptr;
        auto* holder = dynamic_cast<Object<T>*>(m_pObject.get());
        if (holder == nullptr)
            return nullptr;
        auto object = holder->m_spObject;
        m_pObject.reset();
        return object;
    }

    void clear()
    {
        m_identity = {};
        m_pObject.reset();
    }

    bool isEmpty() const noexcept { return m_pObject == nullptr; }

    Identity m_identity;
    std::unique_ptr<ObjectBase> m_pObject;

    JUCE_DECLARE_NON_COPYABLE(InMemory)
};
} // namespace kormi
