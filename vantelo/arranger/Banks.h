#pragma once

#include "kormi/Highlander.h"
#include "vantelo/arranger/Bank.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vantelo
{
/*  The registry of memory banks: the current bank (shown and stepped through), the
    active memory (which may belong to another bank than the current one) and the
    listeners told of every change.

    Threads: every operation may be called on any thread (the views on the message
    thread, controller functions on a MIDI input thread); the state is kept under a
    short lock and listeners are called after it is left, on the caller's thread.
    Recalls run on the message thread (Bank::Memory::set).
*/
class Banks : public Highlander<Banks>
{
public:
    using Memory = Bank::Memory;

    class Listener
    {
    public:
        virtual void onBankSet(std::shared_ptr<Bank> bank) = 0;
        /** The active memory changed; memory is null when none of the bank's slots is active. */
        virtual void onMemorySet(std::shared_ptr<Bank> bank, Memory const* memory) = 0;
        virtual void onBankMemoryAssigned(Resource::Type type, juce::File const& file, size_t index) = 0;
        virtual void onBankMemoryDeasssigned(size_t index) = 0;
        virtual ~Listener() = default;
    };

    /*  Opens the bank named by option 19 (lib::bank_active_file). When that is empty or
        missing, the first ".json" file of the banks folder (option 4) and its subfolders
        in path order; when there is none, creates "Bank 1.json" to "Bank 8.json" there
        and opens the first. No listener is told. A bank file that does not parse, here
        or in set(), is moved aside as "<name>.unreadable" (logged at error level) and
        the bank starts empty.
    */
    Banks();
    /** Clears the active memory and stores the current bank's path in option 19. */
    ~Banks() override;

    /** Makes the file the current bank and tells the listeners. The bank that holds the
        active memory is reused when the path names it (letter case ignored); any other
        is read from its file. */
    void set(juce::File const& file);

    /** Recalls the next (previous) filled slot of the current bank after (before) the
        active memory, from slot 0 (15) when the active memory is the last (first) slot
        or outside the bank. The argument is not used. */
    void setNextMemoryActive(bool);
    void setPrevMemoryActive(bool);

    /** A browser loaded a file: the memory of the current bank with the same stored path
        becomes active, or none. Ignored while a recall runs. */
    void indirectSetMemory(Resource::Type type, juce::File const& file);

    /** Stores a memory of the file in a slot (0..15) of the current bank and writes the
        bank. The bank changes, and listeners hear of it, only once it is written. */
    void assignMemory(size_t index, Resource::Type type, juce::File const& file);
    /** Empties a slot of the current bank and writes the bank, the same way. A memory
        that was active stays active (and alive) though no slot holds it any more. */
    void deassignMemory(size_t index);

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    std::shared_ptr<Bank> getBank() const;
    struct Active
    {
        std::shared_ptr<Bank> bank;
        std::shared_ptr<Memory const> memory;
    };
    Active getActiveMemory() const;
    /** True while a recall runs on the message thread. */
    bool isRecalling() const noexcept { return m_recalling.load(); }

private:
    friend class Bank::Memory;

    /** Message thread: the recall of a memory whose file exists. */
    void recall(std::shared_ptr<Memory const> const& memory, juce::File const& file, bool flag);
    void setActive(std::shared_ptr<Bank> const& bank, std::shared_ptr<Memory const> memory);
    std::vector<Listener*> listeners() const;
    void step(bool next);

    mutable std::mutex m_lock;
    std::shared_ptr<Bank> m_spBank;
    Active m_active;
    std::atomic<bool> m_recalling { false };

    mutable std::mutex m_listenersLock;
    std::vector<Listener*> m_listeners;
};
} // namespace vantelo
