#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  A history of whole copies of an edited object. Before an edit, the editor calls
    snapshot(): a complete copy (the object's copy assignment) is stored, at most
    MAX_COPIES of them. undo() and redo() move through the copies and copy the one in
    force back into the object with perform(); both are virtual so that a derived
    history decides how a copy is taken and restored.

    index is where the next snapshot goes: the history's size while nothing has been
    undone, the position of the copy in force after an undo. The allowance counts how
    many more snapshots may be taken: negative is no limit (-1, the normal state), 0
    refuses them (each refusal is counted), n > 0 allows n more. T needs a default
    constructor, copy assignment and a bool m_modified.

    Message thread only; nothing is locked.
*/
template <class T>
class UndoManager
{
public:
    static constexpr size_t MAX_COPIES = 50;

    /** Told about the history's changes; registered listeners are not owned. */
    class Listener
    {
    public:
        virtual void onResetObject(T*) {}
        virtual void onSnapshot(T*) {}
        virtual void onPerform(T*) {}
        virtual ~Listener() = default;
    };

    UndoManager() = default;
    virtual ~UndoManager() = default;
    UndoManager(UndoManager const&) = delete;
    UndoManager& operator=(UndoManager const&) = delete;

    /*  Stores a copy of the object and sets its modified flag. Returns the stored copy
        (owned by the history), or null when snapshots are refused (counted) or no
        object is set.
    */
    virtual T* snapshot()
    {
        if (m_allowance == 0)
        {
            ++m_refused;
            return nullptr;
        }
        if (m_pObject == nullptr)
            return nullptr;

        auto copy = std::make_unique<T>();
        *copy = *m_pObject;
        T* stored = copy.get();
        if (m_index < m_history.size())
        {
            m_history[m_index] = std::move(copy);
            m_history.resize(m_index + 1);
            ++m_index;
        }
        else if (m_history.size() >= MAX_COPIES)
        {
            m_history.erase(m_history.begin());
            m_history.push_back(std::move(copy));
            m_trimmed = true;
            m_index = m_history.size();
        }
        else
        {
            m_history.push_back(std::move(copy));
            m_index = m_history.size();
        }
        m_pObject->m_modified = true;
        notify(&Listener::onSnapshot);
        if (m_allowance > 0)
            --m_allowance;
        return stored;
    }

    /** Copies the entry at the index into the object. Callers make sure both exist. */
    virtual void perform()
    {
        *m_pObject = *m_history[m_index];
        m_pObject->m_modified = isModifiedAtIndex();
        notify(&Listener::onPerform);
        compactListeners();
    }

    /** One step back; at the end of the history the state in force is stored first. */
    void undo()
    {
        if (m_index == 0)
            return;
        if (m_index == m_history.size())
        {
            // The state in force is stored first so that redo returns to it; when that
            // snapshot is refused nothing was stored, and the last copy is the step back.
            m_index -= snapshot() != nullptr ? size_t { 2 } : size_t { 1 };
        }
        else
            --m_index;
        if (m_index < m_history.size())
            perform();
    }

    /** One step forward; nothing when there is no later copy. */
    void redo()
    {
        if (m_history.empty() || m_index + 1 >= m_history.size())
            return;
        ++m_index;
        perform();
    }

    /** Drops the copy the last snapshot() stored, for an edit that changed nothing after all. */
    void withdrawSnapshot()
    {
        if (m_index > 0 && m_index == m_history.size())
        {
            m_history.pop_back();
            --m_index;
        }
    }

    /** Starts afresh for another object (or none): every copy is dropped, index 0. */
    void resetObject(T* object)
    {
        m_pObject = object;
        m_history.clear();
        m_index = 0;
        m_trimmed = false;
        notify(&Listener::onResetObject);
    }

    void addListener(Listener* listener)
    {
        for (auto* l : m_listeners)
            if (l == listener)
                return;
        m_listeners.push_back(listener);
    }

    /** Nulls the entry: safe during a notification; dropped after the next perform. */
    void removeListener(Listener* listener)
    {
        for (auto& l : m_listeners)
            if (l == listener)
                l = nullptr;
    }

    T* getObject() const noexcept { return m_pObject; }
    size_t getIndex() const noexcept { return m_index; }
    size_t size() const noexcept { return m_history.size(); }
    T* entry(size_t index) const noexcept { return index < m_history.size() ? m_history[index].get() : nullptr; }
    bool canUndo() const noexcept { return m_index != 0; }
    bool canRedo() const noexcept { return !m_history.empty() && m_index + 1 < m_history.size(); }

    int32_t m_allowance = -1;
    int32_t m_refused = 0;

protected:
    /*  Whether the entry at the index differs from the state the history started from:
        any entry but the first, and the first too once the oldest copies were dropped.
    */
    bool isModifiedAtIndex() const noexcept { return m_index != 0 || m_trimmed; }

    void notify(void (Listener::*callback)(T*))
    {
        auto const count = m_listeners.size();
        for (size_t i = 0; i < count && i < m_listeners.size(); ++i)
            if (auto* l = m_listeners[i])
                (l->*callback)(m_pObject);
    }

    void compactListeners() { std::erase(m_listeners, nullptr); }

    T* m_pObject = nullptr;
    std::vector<std::unique_ptr<T>> m_history;
    size_t m_index = 0;
    std::vector<Listener*> m_listeners;
    bool m_trimmed = false; // the oldest copies were dropped since the last reset
};

/*  Groups many small edits into one history step: the outermost live guard takes one
    snapshot on entry and refuses every further one (counted) until it ends. H is a
    history with a single instance, H::instance(). Message thread only.
*/
template <class H>
class ScopedSnapshot
{
public:
    ScopedSnapshot()
    {
        if (m_instances == 0)
        {
            if (auto* history = H::instance())
            {
                history->snapshot();
                history->m_allowance = 0;
            }
        }
        ++m_instances;
    }

    ~ScopedSnapshot()
    {
        if (--m_instances == 0)
        {
            if (auto* history = H::instance())
            {
                history->m_allowance = -1;
                history->m_refused = 0;
            }
        }
    }

    ScopedSnapshot(ScopedSnapshot const&) = delete;
    ScopedSnapshot& operator=(ScopedSnapshot const&) = delete;

    static inline int32_t m_instances = 0;
};
} // namespace vantelo::ui
