/*
 * Keeps the set of open MIDI inputs and passes their events to an ordered, doubly linked list of
 * listeners. Opening, closing and incoming messages go through forEachListener(), which drops
 * m_lock around each call and marks the entry as in flight. Removal relies on those marks: an
 * entry is flagged at once but unlinked and freed only when no call on it is running, either by
 * the remover or by the walk that made the last call. The same mutex guards the open inputs and
 * the role slots.
 */
#include "vantelo/midi/MidiInputDevices.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo
{
/*  One registration. Entries are linked in calling order and freed only while no
    delivery is in flight on them, so a walk can always step on from the entry it
    called, whatever changed meanwhile.
*/
struct MidiInputDevices::Entry
{
    Listener* listener;
    Entry* prev = nullptr;
    Entry* next = nullptr;
    bool removed = false;
    int inFlight = 0; // calls on this entry not yet returned, on every thread
    int waiting = 0; // removers waiting for those calls
};

/*  A call in flight on the current thread; frames of nested deliveries are chained, so
    a listener that removes itself from inside its own call does not wait for itself.
*/
struct MidiInputDevices::Frame
{
    Entry* entry = nullptr;
    Frame* outer = nullptr;
};

namespace
{
// Innermost Frame of this thread. It is a void pointer because Frame is a private nested type that
// cannot be named at namespace scope; forEachListener() and removeListener() cast it back.
thread_local void* t_frames = nullptr;

constexpr uint8_t kClockTick = 0xF8;
} // namespace

MidiInputDevices::MidiInputDevices(MidiPorts& ports) : m_ports(ports) {}

MidiInputDevices::~MidiInputDevices()
{
    std::vector<std::shared_ptr<MidiInputPort>> inputs;
    {
        // Only the swap happens under the lock. Holding it during stop() would deadlock with a
        // delivery in flight, which must take m_lock again after its listener returns.
        std::lock_guard<std::mutex> lock(m_lock);
        inputs.swap(m_inputs);
    }
    for (auto const& input : inputs)
        input->stop();
    // The inputs go before the entries, since their callbacks walk the list that is freed below.
    inputs.clear();

    std::lock_guard<std::mutex> lock(m_lock);
    for (auto* e = m_head; e != nullptr;)
    {
        auto* next = e->next;
        delete e;
        e = next;
    }
    m_head = m_tail = nullptr;
}

void MidiInputDevices::infoFromXml(juce::XmlElement const* element, std::vector<InputDeviceInfo>& list)
{
    list.clear();
    if (element == nullptr)
        return;
    for (auto* child : element->getChildIterator())
    {
        InputDeviceInfo info;
        info.name = child->getStringAttribute("name");
        info.identifier = child->getStringAttribute("id");
        info.role = child->getIntAttribute("role", ROLE_NONE);
        info.enabled = true;
        list.push_back(info);
    }
}

std::shared_ptr<MidiInputPort> MidiInputDevices::open(juce::String const& identifier, juce::String const& name)
{
    std::shared_ptr<MidiInputPort> input = m_ports.openInput(identifier, *this);
    if (input == nullptr)
    {
        spdlog::critical("Failed to open midi input device {0}", name.toStdString());
        return nullptr;
    }
    input->start();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Listed before the listeners are told, so findInput() already returns the input from
        // inside their callbacks.
        m_inputs.push_back(input);
    }
    forEachListener([&input](Listener* l) {
        l->onInputMidiDevicedOpened(input);
        return true;
    });
    spdlog::info("Midi input device {0} has been opened successfully", name.toStdString());
    return input;
}

void MidiInputDevices::openAll()
{
    // Iterates over a copy: open() calls listeners, and one that changed m_devicesInfo would
    // invalidate the loop.
    for (auto const& info : std::vector<InputDeviceInfo>(m_devicesInfo))
    {
        if (!info.enabled)
            continue;
        auto input = findInput(info.identifier);
        if (input == nullptr)
            input = open(info.identifier, info.name);
        if (info.role == ROLE_MAIN || info.role == ROLE_CHORDS || info.role == ROLE_KEEP_KEYS)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // When two enabled entries share a role the later one wins, since each assignment
            // replaces the slot.
            m_roles[(size_t) info.role] = input;
        }
    }
}

void MidiInputDevices::closeAll()
{
    // Works on a copy because listeners run inside the loop and may change the open inputs. An
    // input stays in m_inputs while its closing is announced, whereas close() unlists it first.
    for (auto const& input : inputs())
    {
        input->stop();
        auto const identifier = input->getIdentifier();
        forEachListener([&identifier](Listener* l) {
            l->onInputMidiDevicedClosed(identifier);
            return true;
        });
        spdlog::info("Midi input device {0} has been closed successfully", input->getName().toStdString());
    }
    // Declared outside the locked block, so the references are dropped after m_lock has been
    // released.
    std::vector<std::shared_ptr<MidiInputPort>> released;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        released.swap(m_inputs);
    }
}

void MidiInputDevices::close(juce::String const& identifier)
{
    auto input = findInput(identifier);
    if (input == nullptr)
        return;
    input->stop();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_inputs.erase(std::remove(m_inputs.begin(), m_inputs.end(), input), m_inputs.end());
        // The local reference keeps the port alive here, so its weak role slots would not lapse
        // yet and are reset by hand.
        for (auto& role : m_roles)
            if (role.lock() == input)
                role.reset();
    }
    forEachListener([&identifier](Listener* l) {
        l->onInputMidiDevicedClosed(identifier);
        return true;
    });
    spdlog::info("Midi input device {0} has been closed successfully", input->getName().toStdString());
}

void MidiInputDevices::setRoleInput(int role, std::shared_ptr<MidiInputPort> const& input)
{
    if (role != ROLE_MAIN && role != ROLE_CHORDS && role != ROLE_KEEP_KEYS)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_roles[(size_t) role] = input;
}

void MidiInputDevices::handleIncomingMidiMessage(MidiInputPort* source, juce::MidiMessage const& message)
{
    // Only a one-byte 0xF8 is filtered; other real-time bytes, such as 0xFA (start), are offered
    // to listeners like ordinary messages. The filter answers true, so skipping a listener does
    // not end the delivery.
    bool const timingClock = message.getRawDataSize() == 1 && message.getRawData()[0] == kClockTick;
    forEachListener([&](Listener* l) {
        if (timingClock && !l->wantsRealTimeMessages())
            return true;
        return l->onInputMidiMessage(source, message);
    });
}

template <class Call>
void MidiInputDevices::forEachListener(Call&& call)
{
    // The frame lives on this call's stack and heads the thread's chain until the walk ends. A
    // listener that triggers another delivery from its callback gets a second frame whose outer is
    // this one.
    Frame frame;
    frame.outer = static_cast<Frame*>(t_frames);
    t_frames = &frame;

    std::unique_lock<std::mutex> lock(m_lock);
    for (Entry* e = m_head; e != nullptr;)
    {
        if (e->removed)
        {
            e = e->next;
            continue;
        }
        // Raised before the lock is released: from here on no other thread frees the entry, even
        // if the listener is removed during the call.
        ++e->inFlight;
        frame.entry = e;
        lock.unlock();
        bool const goOn = call(e->listener);
        lock.lock();
        frame.entry = nullptr;
        // Read after relocking and before the entry may be freed. With A, B, C listed, if A's
        // callback removes an idle B, B is unlinked at once and A's next is already C.
        Entry* next = e->next;
        if (--e->inFlight == 0 && e->removed)
        {
            if (e->waiting > 0)
                m_idle.notify_all();
            else
                unlinkAndDelete(e); // its remover returned without waiting: it was in this call
        }
        if (!goOn)
            break;
        e = next;
    }
    lock.unlock();
    t_frames = frame.outer;
}

// The caller holds m_lock, and the entry has no call in flight and no waiting remover. A missing
// neighbour means the entry was at that end of the list, so m_head or m_tail moves instead.
void MidiInputDevices::unlinkAndDelete(Entry* e)
{
    (e->prev != nullptr ? e->prev->next : m_head) = e->next;
    (e->next != nullptr ? e->next->prev : m_tail) = e->prev;
    delete e;
}

MidiInputDevices::Entry* MidiInputDevices::findEntry(Listener* listener) const
{
    for (auto* e = m_head; e != nullptr; e = e->next)
        if (e->listener == listener && !e->removed)
            return e;
    return nullptr;
}

void MidiInputDevices::addListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (findEntry(listener) != nullptr)
        return;
    auto* e = new Entry { listener };
    e->prev = m_tail;
    (m_tail != nullptr ? m_tail->next : m_head) = e;
    m_tail = e;
}

void MidiInputDevices::addListenerAtFront(Listener* listener)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_head != nullptr && m_head->listener == listener && !m_head->removed)
        return;
    if (auto* listed = findEntry(listener))
    {
        // Moving it keeps a walk in flight on it able to step on: mark the old entry removed.
        listed->removed = true;
        if (listed->inFlight == 0)
            unlinkAndDelete(listed);
    }
    auto* e = new Entry { listener };
    e->next = m_head;
    (m_head != nullptr ? m_head->prev : m_tail) = e;
    m_head = e;
}

void MidiInputDevices::removeListener(Listener* listener)
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (auto* e = m_head; e != nullptr;)
    {
        // Entries already marked removed are matched too: addListenerAtFront() can leave an old
        // entry whose call is still running, and that call has to be waited for as well.
        if (e->listener != listener)
        {
            e = e->next;
            continue;
        }
        e->removed = true;
        int mine = 0;
        // Counts the calls on this entry that sit on the current thread's own stack, which cannot
        // return while it waits here. A listener removing itself from its callback has mine = 1
        // and inFlight = 1, so the wait passes at once and forEachListener() frees the entry
        // later.
        for (auto* f = static_cast<Frame*>(t_frames); f != nullptr; f = f->outer)
            if (f->entry == e)
                ++mine;
        // While waiting is above zero, the walk that ends the last call leaves the entry linked,
        // so e and e->next can still be read after the wait.
        ++e->waiting;
        m_idle.wait(lock, [e, mine] { return e->inFlight <= mine; });
        --e->waiting;
        auto* next = e->next;
        // Calls of this thread's own outer deliveries free the entry when they return.
        if (e->inFlight == 0 && e->waiting == 0)
            unlinkAndDelete(e);
        e = next;
    }
}

std::vector<MidiInputDevices::Listener*> MidiInputDevices::listeners() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Listener*> list;
    for (auto* e = m_head; e != nullptr; e = e->next)
        if (!e->removed)
            list.push_back(e->listener);
    return list;
}

MidiInputPort* MidiInputDevices::roleInput(int role) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A role outside the vector, or a slot whose input is gone, gives null. The temporary
    // shared_ptr ends here, so the result does not keep the input alive.
    return role >= 0 && role < (int) m_roles.size() ? m_roles[(size_t) role].lock().get() : nullptr;
}

std::shared_ptr<MidiInputPort> MidiInputDevices::findInput(juce::String const& identifier) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto const& input : m_inputs)
        if (input->getIdentifier() == identifier)
            return input;
    return nullptr;
}

std::vector<std::shared_ptr<MidiInputPort>> MidiInputDevices::inputs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inputs;
}

MidiInputDevices::Reset::~Reset()
{
    if (auto* devices = MidiInputDevices::m_pInstance.load())
        devices->openAll();
}
} // namespace vantelo
