#pragma once

#include "kormi/ui/MidiKeyboard.h"
#include "kormi/BoundedMpscQueue.h"
#include "kormi/Highlander.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace vantelo::ui
{
/*  A live monitor of the MIDI messages one audio source sends to its instrument: notes
    light up on the keyboard, every other message becomes one line of the log (the oldest
    line goes once the log holds more than 8192 characters). The instrument menu's watch
    command starts and stops it (IMidiEventsWatcher); the auxiliary window shows it.

    sourceMidiEvent() comes on whatever thread sends to the source (the clock thread, MIDI
    drivers, the message thread): it copies the message into a lock-free queue made up
    front and drops it when the queue is full or the message is longer than
    MAX_MESSAGE_BYTES, so a sender never waits, locks or allocates. The 50 ms timer empties
    the queue and does the display work. Everything else runs on the message thread; the
    single instance.
*/
class MidiEventsWatcher : public juce::Component,
                          public Highlander<MidiEventsWatcher>,
                          public juce::Timer,
                          public AudioSource::Listener,
                          public IMidiEventsWatcher
{
public:
    static constexpr int MARGIN = 7;
    static constexpr int KEYBOARD_SPACE = 85; // the log leaves this much of the height
    static constexpr int MAX_LOG_CHARACTERS = 8192;
    static constexpr int REFRESH_MS = 50;
    static constexpr int PENDING_MESSAGES = 1024;
    static constexpr int MAX_MESSAGE_BYTES = 128;
    static constexpr char const* HINT_TEXT = "Add a track to watch its midi events...";

    MidiEventsWatcher();
    ~MidiEventsWatcher() override;

    // IMidiEventsWatcher
    AudioSource* watchedSource() const override { return m_pSource; }
    /** Stops watching and shows the hint: timer off, listener list left, log and keys cleared. */
    void reset() override;
    void watch(AudioSource* source) override;
    juce::Component* view() override { return this; }

    void resized() override;
    void timerCallback() override;

    // AudioSource::Listener
    void sourcePropertyChanged(AudioSource*, void*) override {}
    void sourceDestructed(AudioSource* source) override;
    void sourceMidiEvent(AudioSource* source, juce::MidiMessage const& message) override;

    juce::MidiKeyboardState m_keyboardState;
    kormi::ui::MidiKeyboard m_keyboard { m_keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    juce::TextEditor m_log;

private:
    void clearLog();
    void appendLines(juce::StringArray const& lines);

    /** One message as a sender left it for the display. */
    struct Pending
    {
        std::uint8_t size = 0;
        std::uint8_t bytes[MAX_MESSAGE_BYTES] {};
    };
    void dropPending();

    AudioSource* m_pSource = nullptr;
    kormi::BoundedMpscQueue<Pending> m_pending { PENDING_MESSAGES };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiEventsWatcher)
};
} // namespace vantelo::ui
