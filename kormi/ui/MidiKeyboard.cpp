#include "kormi/ui/MidiKeyboard.h"

namespace kormi::ui
{
void MidiKeyboard::NoteWatch::handleNoteOn(juce::MidiKeyboardState*, int, int, float)
{
    m_changed.store(true);
    MessageThreadWake::wake();
}

void MidiKeyboard::NoteWatch::handleNoteOff(juce::MidiKeyboardState*, int, int, float)
{
    m_changed.store(true);
    MessageThreadWake::wake();
}

MidiKeyboard::MidiKeyboard(juce::MidiKeyboardState& keyboardState, Orientation keyboardOrientation)
    : juce::MidiKeyboardComponent(keyboardState, keyboardOrientation), m_state(keyboardState)
{
    redrawCheck().stopTimer();
    m_state.addListener(&m_watch);
}

MidiKeyboard::~MidiKeyboard()
{
    m_state.removeListener(&m_watch);
}

juce::Timer& MidiKeyboard::redrawCheck() noexcept
{
    // The timer is a private base of JUCE's component; only an explicit cast names it.
    return (juce::Timer&) static_cast<juce::MidiKeyboardComponent&>(*this);
}

bool MidiKeyboard::poll()
{
    auto const changed = m_watch.m_changed.exchange(false);
    // Also on the tick after a change: the base's own listener may mark its keys after
    // this one has woken the message thread.
    redrawCheck().timerCallback();
    return changed;
}
} // namespace kormi::ui
