#pragma once

#include "kormi/MessageThreadWake.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

namespace kormi::ui
{
/*  JUCE's on-screen keyboard without its polling: the base component looks for changed
    keys twenty times a second whether a note came or not. Here its timer is stopped,
    and a note on or off in the state (on any thread: MIDI input, the audio thread)
    wakes the message thread (MessageThreadWake), where the base's own check redraws
    the keys that changed. Made and destroyed on the message thread.
*/
class MidiKeyboard : public juce::MidiKeyboardComponent, private MessageThreadWake::Client
{
public:
    MidiKeyboard(juce::MidiKeyboardState& keyboardState, Orientation keyboardOrientation);
    ~MidiKeyboard() override;

private:
    struct NoteWatch : juce::MidiKeyboardState::Listener
    {
        void handleNoteOn(juce::MidiKeyboardState*, int, int, float) override;
        void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override;
        std::atomic<bool> m_changed { false };
    };

    /** The base's redraw check: its private timer, reached for its stop and its callback. */
    juce::Timer& redrawCheck() noexcept;
    bool poll() override;
    bool pending() const override { return m_watch.m_changed.load(); }

    juce::MidiKeyboardState& m_state;
    NoteWatch m_watch;
};
} // namespace kormi::ui
