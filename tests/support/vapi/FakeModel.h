/*
 * Holds the values a remote-control server reads and logs what the server asks for. Tests fill the
 * state through setters and edit(), and the getters hand out copies made under one mutex. An
 * operation is logged first; play, stop and tempo then change the state and finally notify the
 * attached server. The lock is released between these steps, because the mutex is not recursive
 * and a notified server may read the state again from inside its callback.
 */
#pragma once

#include "vapi/Model.h"
#include "vapi/Server.h"

#include <juce_events/juce_events.h>

#include <array>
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
        // Taken when the call is recorded, so a test can check which thread the server used for an
        // operation.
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
    vapi::PadState pad(int index) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An index outside 0 to 3 gets a default pad instead of reading past the array.
        return index >= 0 && index < 4 ? m_pads[(size_t) index] : vapi::PadState {};
    }
    void setPad(int index, vapi::PadState pad)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The index must be 0 to 3 here, as it goes to the array unchecked.
        m_pads[(size_t) index] = std::move(pad);
    }
    vapi::StyleState style() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_style;
    }
    vapi::BankState bank() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_bank;
    }
    std::string presetFile() override { return {}; }
    std::string lyricsFile() override { return {}; }
    void setStyle(vapi::StyleState style)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_style = std::move(style);
    }
    void setBank(vapi::BankState bank)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bank = std::move(bank);
    }

    // Paths: each kind's working directory is m_root/<kind number>; "@/Bundle" names
    // m_bundle/<kind number>. Resolved as the application does: ".." steps climb.
    std::string resolve(int kind, std::string const& stored) override
    {
        // Without a root there is nothing to resolve against, so the answer is empty. The two
        // folders are read without the lock and must stay unchanged while the server runs.
        if (m_root == juce::File())
            return {};
        std::string const bundle = "@/Bundle";
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test. "@/Bundle/Pop.mid" loses its first 8 characters and then the slash, giving Pop.mid
        // in the bundle's folder for the kind. The slash has to go because getChildFile() takes an
        // absolute path as it is and would drop the folder.
        if (stored.rfind(bundle, 0) == 0)
            return folderOf(m_bundle, kind)
                .getChildFile(juce::String::fromUTF8(stored.c_str() + bundle.size()).trimCharactersAtStart("/"))
                .getFullPathName()
                .toStdString();
        return folderOf(m_root, kind)
            .getChildFile(juce::String::fromUTF8(stored.c_str()).trimCharactersAtStart("/"))
            .getFullPathName()
            .toStdString();
    }
    std::vector<std::string> roots(int kind, std::string const&) override
    {
        if (m_root == juce::File())
            return {};
        // The working directory comes first, the bundle's folder second.
        return { folderOf(m_root, kind).getFullPathName().toStdString(),
                 folderOf(m_bundle, kind).getFullPathName().toStdString() };
    }
    std::vector<std::string> extensions(int kind) override
    {
        switch (kind)
        {
            case vapi::kind::style: return { ".mid", ".pmid", ".sty", ".prs" };
            case vapi::kind::lyrics: return { ".*" };
            case vapi::kind::song: return { ".yaml", ".pyaml", ".yml" };
            case vapi::kind::audio: return { ".wav", ".ogg", ".flac", ".aiff" };
            default: return { ".json", ".pjson" };
        }
    }
    std::string toStored(int kind, std::string const& absolute) override
    {
        juce::File const file(juce::String::fromUTF8(absolute.c_str()));
        auto const root = folderOf(m_root, kind);
        // Tested before isAChildOf(), since a folder is not a child of itself and the root would
        // otherwise come back as empty.
        if (file == root)
            return "/";
        if (!file.isAChildOf(root))
            return {};
        auto text = "/" + file.getRelativePathFrom(root);
        // The disk decides this: an existing folder Sub becomes "/Sub/", while a path that does
        // not exist gets no closing slash.
        if (file.isDirectory())
            text += "/";
        return text.toStdString();
    }
    /** The working directory of a kind. */
    juce::File folderOf(juce::File const& base, int kind) const { return base.getChildFile(juce::String(kind)); }

    void open(int kind, std::string const& absolute) override
    {
        // Only logged, as the kind number and then the path; the style and bank a test has set
        // stay as they are.
        record("open " + std::to_string(kind) + " " + absolute);
    }
    void setSection(int index) override { record("setSection " + std::to_string(index)); }
    void selectStylePreset(int slot) override { record("selectStylePreset " + std::to_string(slot)); }

    /** Set before the server starts. */
    juce::File m_root, m_bundle;

    void attach(vapi::server& s) override
    {
        record("attach");
        // Not owned. From here on play(), stop() and setTempo() call this server back, until
        // detach() clears the pointer.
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
        // Changed before the callback, so a server that reads state() inside onPlay() already sees
        // playing as true.
        edit([](vapi::ArrangerState& s) { s.playing = true; });
        // Loaded once, so the null check and the call use the same pointer even if detach() clears
        // the member in between.
        if (auto* s = m_pServer.load())
            s->onPlay();
        return true;
    }
    void stop() override
    {
        record("stop");
        edit([](vapi::ArrangerState& s) { s.playing = false; });
        // Sent even if nothing was playing.
        if (auto* s = m_pServer.load())
            s->onStop();
    }
    void setSplitNoteNumber(int note) override { record("setSplitNoteNumber " + std::to_string(note)); }
    void setTempo(int bpm) override
    {
        record("setTempo " + std::to_string(bpm));
        // Stored as given, with no range check, and announced even when the tempo stays the same.
        edit([bpm](vapi::ArrangerState& s) { s.tempo = bpm; });
        if (auto* s = m_pServer.load())
            s->onTempoChanged(bpm);
    }
    // Like the other operations that only record, this leaves the state alone; a test that wants
    // the new value read back must set it with edit().
    void setTempoLocked(int locked) override { record("setTempoLocked " + std::to_string(locked)); }
    void tapTempoReset() override { record("tapTempoReset"); }
    void setTransposition(int semitones) override { record("setTransposition " + std::to_string(semitones)); }
    void setOctave(int octave) override { record("setOctave " + std::to_string(octave)); }
    // The bits are logged as one decimal number, so bits 0 and 2 together give "toggleSyncro 5".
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
        // Walks a copy, so the lock is not held here and other threads can go on recording.
        for (auto const& call : calls())
            if (call.text != "attach" && call.text != "detach")
                texts.push_back(call.text);
        return texts;
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Forgets the log only; the state and the attached server remain.
        m_calls.clear();
    }
    template <class Edit>
    void edit(Edit&& change)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Runs with the lock held, so change must not call a method of this model that locks, or
        // it would block on itself. The server is not told of the change.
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
        // Asks without creating a message manager, because a new one would take the calling thread
        // as its message thread and falsify the answer. With none present the call counts as off
        // the message thread.
        bool const onMessageThread = juce::MessageManager::getInstanceWithoutCreating() != nullptr
                                     && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread();
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back({ std::move(text), onMessageThread });
    }

    // Mutable so that calls() can lock it although it is const.
    mutable std::mutex m_lock;
    std::string m_address = "127.0.0.1";
    std::vector<std::string> m_origins;
    vapi::ArrangerState m_state;
    vapi::CursorValues m_cursor;
    std::array<vapi::PadState, 4> m_pads {};
    vapi::StyleState m_style;
    vapi::BankState m_bank;
    std::vector<Call> m_calls;
    std::atomic<vapi::server*> m_pServer { nullptr };
};
} // namespace testing_support
