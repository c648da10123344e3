#pragma once

#include "vantelo/midi/MidiPorts.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace testing_support
{
/*  A MIDI driver of outputs only, whose ports are real ThreadedMidiOutputPorts over a
    driver that can be held: a held output's sender thread stops inside its driver write
    (as when ALSA blocks) until release(). Every output records the status and first
    data byte of what its driver was given, in writing order.
    Outputs named in the constructor are present; opening one makes a port.
*/
class SlowMidiPorts final : public vantelo::MidiPorts
{
public:
    class Output final : public vantelo::ThreadedMidiOutputPort
    {
    public:
        Output(SlowMidiPorts& owner, juce::String const& name, vantelo::MidiTime& time)
            : ThreadedMidiOutputPort(name, name, time), m_owner(owner)
        {
            startSending();
        }
        ~Output() override { stopSending(); }

        /** Status and first data byte of each message written, in order. */
        std::vector<std::pair<int, int>> written() const
        {
            std::lock_guard<std::mutex> lock(m_owner.m_lock);
            return m_written;
        }

        /** Waits until the driver was given at least count messages. */
        void waitForWritten(size_t count) const
        {
            std::unique_lock<std::mutex> lock(m_owner.m_lock);
            m_owner.m_changed.wait(lock, [&] { return m_written.size() >= count; });
        }

        /** Waits until the sender thread is inside a held driver write. */
        void waitUntilBlocked() const
        {
            std::unique_lock<std::mutex> lock(m_owner.m_lock);
            m_owner.m_changed.wait(lock, [&] { return m_blocked; });
        }

    private:
        void write(juce::MidiMessage const& message) override
        {
            std::unique_lock<std::mutex> lock(m_owner.m_lock);
            auto const* raw = message.getRawData();
            m_written.emplace_back(raw[0], message.getRawDataSize() > 1 ? raw[1] : -1);
            m_blocked = m_owner.m_held.count(getName()) != 0;
            m_owner.m_changed.notify_all();
            m_owner.m_changed.wait(lock, [&] { return m_owner.m_held.count(getName()) == 0; });
            m_blocked = false;
        }

        SlowMidiPorts& m_owner;
        std::vector<std::pair<int, int>> m_written;
        bool m_blocked = false;
    };

    SlowMidiPorts(vantelo::MidiTime& time, juce::StringArray names) : m_time(time), m_names(std::move(names)) {}

    /** The next driver write of that output blocks until release(). */
    void hold(juce::String const& name)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held[name] = true;
    }
    void release(juce::String const& name)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held.erase(name);
        m_changed.notify_all();
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        juce::Array<juce::MidiDeviceInfo> infos;
        for (auto const& name : m_names)
            infos.add({ name, name });
        return infos;
    }
    std::unique_ptr<vantelo::MidiInputPort> openInput(juce::String const&, vantelo::MidiInputPort::Callback&) override
    {
        return nullptr;
    }
    std::unique_ptr<vantelo::MidiOutputPort> openOutput(juce::String const& identifier) override
    {
        if (!m_names.contains(identifier))
            return nullptr;
        return std::make_unique<Output>(*this, identifier, m_time);
    }
    vantelo::MidiTime& time() override { return m_time; }

private:
    vantelo::MidiTime& m_time;
    juce::StringArray const m_names;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::map<juce::String, bool> m_held;
};
} // namespace testing_support
