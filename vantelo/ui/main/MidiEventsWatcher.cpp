#include "vantelo/ui/main/MidiEventsWatcher.h"

#include <cstring>

namespace vantelo::ui
{
MidiEventsWatcher::MidiEventsWatcher()
{
    m_log.setMultiLine(true, true);
    m_log.setCaretVisible(false);
    m_log.setReadOnly(true);
    m_log.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(m_log);
    addAndMakeVisible(m_keyboard);
    reset();
}

MidiEventsWatcher::~MidiEventsWatcher()
{
    stopTimer();
    if (m_pSource != nullptr)
        m_pSource->removeListener(this);
    m_pSource = nullptr;
}

void MidiEventsWatcher::clearLog()
{
    m_log.clear(); // its undo history goes with the text
    m_log.repaint();
}

void MidiEventsWatcher::reset()
{
    stopTimer();
    if (m_pSource != nullptr)
        m_pSource->removeListener(this);
    m_pSource = nullptr;
    // What a former source sent before it was left is not shown for the next one: once
    // the listener is removed no sender is inside sourceMidiEvent any more.
    dropPending();
    clearLog();
    m_log.setText(HINT_TEXT, false);
    for (int channel = 1; channel <= 16; ++channel)
        m_keyboardState.allNotesOff(channel);
}

void MidiEventsWatcher::watch(AudioSource* source)
{
    reset();
    if (source == nullptr)
        return;
    source->addListener(this);
    m_pSource = source;
    clearLog();
    startTimer(REFRESH_MS);
}

void MidiEventsWatcher::resized()
{
    auto const w = std::max(getWidth() - 2 * MARGIN, 0);
    auto const h = std::max(getHeight() - 2 * MARGIN, 0);
    m_log.setBounds(MARGIN, MARGIN, w, std::max(getHeight() - KEYBOARD_SPACE, 0));
    auto const m = std::min(h, m_log.getHeight() + MARGIN);
    m_keyboard.setBounds(MARGIN, m + MARGIN, w, h - m);
}

void MidiEventsWatcher::sourceDestructed(AudioSource*)
{
    // Told by the source's destructor, on the thread that deletes it (the message thread).
    m_pSource = nullptr;
    reset();
}

void MidiEventsWatcher::sourceMidiEvent(AudioSource*, juce::MidiMessage const& message)
{
    auto const size = message.getRawDataSize();
    if (size <= 0 || size > MAX_MESSAGE_BYTES)
        return;
    Pending pending;
    pending.size = static_cast<std::uint8_t>(size);
    std::memcpy(pending.bytes, message.getRawData(), static_cast<size_t>(size));
    m_pending.tryPush(pending); // full until the next refresh: dropped rather than waited for
}

void MidiEventsWatcher::dropPending()
{
    Pending pending;
    while (m_pending.tryPop(pending))
    {
    }
}

void MidiEventsWatcher::appendLines(juce::StringArray const& lines)
{
    if (lines.isEmpty())
        return;
    // The rule of one line at a time (past the limit each new line drops the top one),
    // applied to a list of the lines so that a burst of messages edits the editor once.
    // While watching, the log holds whole lines only: each ends with its break.
    auto const text = m_log.getText();
    auto kept = juce::StringArray::fromTokens(text, "\n", "");
    kept.removeEmptyStrings(false);
    auto total = text.length();
    auto first = 0;
    for (auto const& line : lines)
    {
        if (total > MAX_LOG_CHARACTERS && first < kept.size())
            total -= kept[first++].length() + 1;
        kept.add(line);
        total += line.length() + 1;
    }
    kept.removeRange(0, first);
    m_log.setText(kept.joinIntoString("\n") + "\n", false); // its undo history goes with the old text
    m_log.moveCaretToEnd();
}

void MidiEventsWatcher::timerCallback()
{
    juce::StringArray lines;
    Pending pending;
    // What came in since the last refresh, and no more: a sender that keeps sending
    // cannot hold the message thread here.
    for (int n = 0; n < PENDING_MESSAGES && m_pending.tryPop(pending); ++n)
    {
        juce::MidiMessage const message(pending.bytes, pending.size);
        if (message.isNoteOn(false))
            m_keyboardState.noteOn(message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
        else if (message.isNoteOff(true))
            m_keyboardState.noteOff(message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
        else
            lines.add(message.getDescription());
    }
    appendLines(lines);
}
} // namespace vantelo::ui
