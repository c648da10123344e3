/*
 * Keeps one current bank and one active memory, and turns the calls of views and controllers into
 * changes of the two. A step picks a filled slot and asks its memory to recall itself; the recall
 * comes back through recall(), which passes the file on for loading and then calls setActive(). A
 * file loaded in a browser goes through indirectSetMemory() instead, a path that m_recalling
 * closes while a recall runs. A reported change follows one order: alter the state under m_lock,
 * leave the lock, then call the listeners from a copied list, so that a listener may call back in.
 */
#include "vantelo/arranger/Banks.h"

#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo
{
namespace
{
constexpr int kNewBanks = 8;

/*  The bank of a file, the file set aside as "<name>.unreadable" (under a new name when
    one is already there) when it does not parse: the empty bank that takes its place
    then writes a new file and never replaces the old one, and no listing of the banks'
    ".json" files finds it again.
*/
std::shared_ptr<Bank> openBank(juce::File const& file)
{
    auto bank = std::make_shared<Bank>(file);
    if (!bank->isUnreadable())
        return bank;
    auto keep = file.getSiblingFile(file.getFileName() + ".unreadable");
    if (keep.exists())
        keep = keep.getNonexistentSibling();
    bool const kept = file.moveFileTo(keep);
    spdlog::error("Memory bank {0} cannot be read; {1}; the bank starts empty", file.getFullPathName().toStdString(),
                  kept ? "it is set aside as " + keep.getFullPathName().toStdString()
                       : std::string("it could not be set aside and is left in place"));
    return bank;
}

// Tries the stored path, then the first bank found, then a new set of banks. Without an absolute
// banks folder the result is the empty File, and the constructor leaves m_spBank null.
juce::File chooseStartBank()
{
    auto const storedPath = Settings::getString(Settings::Id::bank_active_file);
    // juce::File expects an absolute path, so the text is checked before a File is made from it.
    if (storedPath.isNotEmpty() && juce::File::isAbsolutePath(storedPath) && juce::File(storedPath).exists())
        return juce::File(storedPath);

    auto const folderPath = Settings::getString(Settings::Id::banks_directory);
    if (folderPath.isEmpty() || !juce::File::isAbsolutePath(folderPath))
        return {};
    juce::File folder(folderPath);

    // Folder listings come in no fixed order: the first bank by path is the same at every start.
    auto found = folder.findChildFiles(juce::File::findFiles, true, "*.json", juce::File::FollowSymlinks::no);
    if (!found.isEmpty())
    {
        // The comparison goes character by character, not by number: "Bank 10.json" comes before
        // "Bank 2.json".
        std::sort(found.begin(), found.end(),
                  [](juce::File const& a, juce::File const& b) { return a.getFullPathName() < b.getFullPathName(); });
        return found.getFirst();
    }

    for (int n = 1; n <= kNewBanks; ++n)
        Bank(folder.getChildFile("Bank " + juce::String(n) + ".json")).write();
    return folder.getChildFile("Bank 1.json");
}
} // namespace

Banks::Banks()
{
    auto file = chooseStartBank();
    // This also turns away the empty File and a "Bank 1.json" that could not be written. m_spBank
    // is then null, and stepping, assigning and deassigning return early.
    if (file.existsAsFile())
        m_spBank = openBank(file);
}

Banks::~Banks()
{
    std::shared_ptr<Bank> bank;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = {};
        bank = m_spBank;
    }
    // Without a current bank, or once the settings manager is gone, the stored path stays as it
    // was.
    if (bank != nullptr)
        if (auto* settings = Settings::Manager::m_pInstance.load())
            settings->setValue(Settings::Id::bank_active_file, bank->getFile().getFullPathName());
}

std::shared_ptr<Bank> Banks::getBank() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_spBank;
}

Banks::Active Banks::getActiveMemory() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_active;
}

void Banks::set(juce::File const& file)
{
    std::shared_ptr<Bank> bank;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Reusing the object keeps its slot memories identical to the active one: step() looks the
        // active memory up by pointer, which a second copy read from the file would not contain.
        if (m_active.bank != nullptr
            && m_active.bank->getFile().getFullPathName().equalsIgnoreCase(file.getFullPathName()))
            bank = m_active.bank;
    }
    if (bank == nullptr)
        bank = openBank(file);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_spBank = bank;
    }
    for (auto* listener : listeners())
        listener->onBankSet(bank);
}

void Banks::setNextMemoryActive(bool)
{
    step(true);
}

void Banks::setPrevMemoryActive(bool)
{
    step(false);
}

// Moves to the nearest filled slot in one direction without wrapping inside a search. With slot 3
// active, next looks at 4 to 15 and does nothing when they are all empty; only from slot 15 does
// it start again at 0. Previous mirrors this: from slot 5 it looks at 4 down to 0, from slot 0 it
// starts at 15.
void Banks::step(bool next)
{
    std::shared_ptr<Memory const> target;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_spBank == nullptr)
        {
            spdlog::critical(next ? "Cannot move to next memory because there is no active bank"
                                  : "Cannot move to previous memory because there is no active bank");
            return;
        }
        auto const slots = m_spBank->getMemories();
        auto const count = (int) Bank::kSlots;
        auto const active = (int) m_spBank->indexOf(m_active.memory.get());
        if (next)
        {
            for (int i = active + 1 < count ? active + 1 : 0; i < count && target == nullptr; ++i)
                target = slots[(size_t) i];
        }
        else
        {
            for (int i = active > 0 ? active - 1 : count - 1; i >= 0 && target == nullptr; --i)
                target = slots[(size_t) i];
        }
    }
    // Called after the lock is left: the recall ends in setActive(), which takes m_lock again, and
    // a std::mutex must not be locked twice by one thread.
    if (target != nullptr)
        target->set(false);
}

void Banks::indirectSetMemory(Resource::Type type, juce::File const& file)
{
    // A recall sets its own memory active. Matching by path here as well could pick another slot
    // that holds the same file.
    if (m_recalling.load())
        return;
    std::shared_ptr<Bank> bank;
    std::shared_ptr<Memory const> found;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_spBank == nullptr)
            return;
        bank = m_spBank;
    }
    // An empty file skips the search, so found stays null and the bank is left with no active
    // memory.
    if (file.getFullPathName().isNotEmpty())
    {
        auto const relative = Resource::absoluteToRelative(type, file);
        // When several slots hold the same path, the lowest slot wins.
        for (auto const& memory : bank->getMemories())
            if (memory != nullptr && memory->m_relativePath == relative)
            {
                found = memory;
                break;
            }
    }
    setActive(bank, found);
}

void Banks::assignMemory(size_t index, Resource::Type type, juce::File const& file)
{
    if (index >= Bank::kSlots)
        return;
    std::shared_ptr<Bank> bank;
    {
        // The lock is held from reading the slots to changing the bank, file writing included. Two
        // assignments at once would otherwise start from the same slots, and the later write would
        // drop the earlier one.
        std::lock_guard<std::mutex> lock(m_lock);
        bank = m_spBank;
        if (bank == nullptr)
        {
            spdlog::critical("Cannot assign in memory because there is no active bank");
            return;
        }
        // A copy to edit: the bank itself is touched only by setMemory() below, so a failed write
        // leaves it as it was.
        auto slots = bank->getMemories();
        slots[index] = std::make_shared<Memory>(type, Resource::absoluteToRelative(type, file));
        if (!Bank::writeSlots(bank->getFile(), slots))
            return;
        bank->setMemory(index, slots[index]);
    }
    for (auto* listener : listeners())
        listener->onBankMemoryAssigned(type, file, index);
}

void Banks::deassignMemory(size_t index)
{
    if (index >= Bank::kSlots)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_spBank == nullptr)
        {
            spdlog::critical("Cannot deassign from memory because there is no active bank");
            return;
        }
        // Works on a copy under one lock, for the same reasons as in assignMemory().
        auto slots = m_spBank->getMemories();
        slots[index] = nullptr;
        if (!Bank::writeSlots(m_spBank->getFile(), slots))
            return;
        m_spBank->setMemory(index, nullptr);
    }
    for (auto* listener : listeners())
        listener->onBankMemoryDeasssigned(index);
}

void Banks::recall(std::shared_ptr<Memory const> const& memory, juce::File const& file, bool flag)
{
    if (Memory::m_pSet == nullptr)
        return;
    // The former value is put back at the end, so a recall nested in another one does not clear
    // the flag while the outer one still runs.
    bool const wasRecalling = m_recalling.exchange(true);
    Memory::m_pSet->set(memory->m_type, file, flag);
    // A memory that holds a bank or a folder leaves the active memory unchanged. The bank is asked
    // for only now, after the set call, so it is the one current at this moment.
    if (memory->m_type != Resource::Bank && !file.isDirectory())
        setActive(getBank(), memory);
    m_recalling.store(wasRecalling);
}

// The by-value memory keeps the object behind the raw pointer alive until the last listener
// returns, even if another thread replaces m_active meanwhile.
void Banks::setActive(std::shared_ptr<Bank> const& bank, std::shared_ptr<Memory const> memory)
{
    auto const* pointer = memory.get();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = { bank, memory };
    }
    for (auto* listener : listeners())
        listener->onMemorySet(bank, pointer);
}

// Returns a copy, so a listener may add or remove listeners during a report. One removed meanwhile
// can still receive the report under way.
std::vector<Banks::Listener*> Banks::listeners() const
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    return m_listeners;
}

// Pointers are stored without ownership, so a listener has to be removed before it is destroyed.
// Adding it twice has no effect.
void Banks::addListener(Listener* listener)
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void Banks::removeListener(Listener* listener)
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
} // namespace vantelo
