#pragma once

#include "vapi/Model.h"
#include "vapi/Server.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
/*  A model for the remote-control server: settings and arranger state set by the test,
    every operation recorded with the thread it ran on. Operations change the state as
    the arranger would and, when attached, call the server back as the arranger does.
*/
class FakeVapiModel : public vapi::Model
{
public:
    struct Call
    {
        std::string text;
        bool onMessageThread;
    };

    int enabledOption() override { return m_enabled; }
    std::string addressOption() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_address;
    }
    std::vector<std::string> allowedOrigins() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_origins;
    }
    vapi::ArrangerState state() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_state;
    }
    vapi::CursorValues cursor() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_cursor;
    }
    void attach(vapi::server& s) override
    {
        record("attach");
        m_pServer = &s;
    }
    void detach(vapi::server&) override
    {
        record("detach");
        m_pServer = nullptr;
    }

    bool play() override
    {
        record("play");
        edit([](vapi::ArrangerState& s) { s.playing = true; });
        if (auto* s = m_pServer.load())
            s->onPlay();
        return true;
    }
    void stop() override
    {
        record("stop");
        edit([](vapi::ArrangerState& s) { s.playing = false; });
        if (auto* s = m_pServer.load())
            s->onStop();
    }
    void setSplitNoteNumber(int note) override { record("setSplitNoteNumber " + std::to_string(note)); }
    void setTempo(int bpm) override
    {
        record("setTempo " + std::to_string(bpm));
        edit([bpm](vapi::ArrangerState& s) { s.tempo = bpm; });
        if (auto* s = m_pServer.load())
            s->onTempoChanged(bpm);
    }
    void setTempoLocked(int locked) override { record("setTempoLocked " + std::to_string(locked)); }
    void tapTempoReset() override { record("tapTempoReset"); }
    void setTransposition(int semitones) override { record("setTransposition " + std::to_string(semitones)); }
    void setOctave(int octave) override { record("setOctave " + std::to_string(octave)); }
    void toggleSyncro(unsigned bits) override { record("toggleSyncro " + std::to_string(bits)); }
    void toggleManualBass() override { record("toggleManualBass"); }
    void togglePercussionOnly() override { record("togglePercussionOnly"); }
    void toggleChordsLocked() override { record("toggleChordsLocked"); }
    void fadeIn() override { record("fadeIn"); }
    void fadeOut() override { record("fadeOut"); }
    void midiPanic() override { record("midiPanic"); }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    /** The texts of the calls other than attach and detach. */
    std::vector<std::string> operations() const
    {
        std::vector<std::string> texts;
        for (auto const& call : calls())
            if (call.text != "attach" && call.text != "detach")
                texts.push_back(call.text);
        return texts;
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
    }
    template <class Edit>
    void edit(Edit&& change)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        change(m_state);
    }
    void setAddress(std::string address)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_address = std::move(address);
    }
    void setOrigins(std::vector<std::string> origins)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_origins = std::move(origins);
    }
    void setCursor(vapi::CursorValues values)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cursor = values;
    }

    std::atomic<int> m_enabled { 1 };

private:
    void record(std::string text)
    {
        bool const onMessageThread = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                                     && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread();
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back({ std::move(text), onMessageThread });
    }

    mutable std::mutex m_lock;
    std::string m_address = "127.0.0.1";
    std::vector<std::string> m_origins;
    vapi::ArrangerState m_state;
    vapi::CursorValues m_cursor;
    std::vector<Call> m_calls;
    std::atomic<vapi::server*> m_pServer { nullptr };
};
} // namespace testing_support
