#pragma once

#include "kormi/Highlander.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace kormi
{
/*  A one-entry cache of a resource object (a style, song or preset) loaded for a file,
    so that opening the file a browser has just shown does not read it a second time.
    The slot is keyed by the file's identifier (its inode here), never by its path, so
    a renamed file still matches and a path naming nothing (identifier 0) never does.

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

    InMemory() = default;
    ~InMemory() override { m_pObject.reset(); }

    /** Keeps object as the one loaded for file, replacing what was held. A file that
        names nothing has identifier 0 and is not kept. */
    template <class T>
    void set(juce::File const& file, std::shared_ptr<T> object)
    {
        auto const id = file.getFileIdentifier();
        if (id == 0 || object == nullptr)
        {
            clear();
            return;
        }
        auto holder = std::make_unique<Object<T>>(std::move(object));
        m_fileId = id;
        m_pObject = std::move(holder);
    }

    /** The object held for file, handed over once: the slot is empty afterwards. Null
        when the file is another one (the slot is then left as it was) or nothing is
        held; the caller then reads the file itself. */
    template <class T>
    std::shared_ptr<T> take(juce::File const& file)
    {
        auto const id = file.getFileIdentifier();
        if (id == 0 || id != m_fileId || m_pObject == nullptr)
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
        m_fileId = 0;
        m_pObject.reset();
    }

    bool isEmpty() const noexcept { return m_pObject == nullptr; }

    uint64_t m_fileId = 0;
    std::unique_ptr<ObjectBase> m_pObject;

    JUCE_DECLARE_NON_COPYABLE(InMemory)
};
} // namespace kormi
