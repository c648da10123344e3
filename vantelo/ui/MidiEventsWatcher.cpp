#include "vantelo/ui/MidiEventsWatcher.h"

namespace vantelo::ui
{
MidiEventsWatcher::MidiEventsWatcher()
{
    m_pending.ensureSize(PENDING_BYTES);
    m_taken.ensureSize(PENDING_BYTES);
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
    {
        // What a former source sent before it was left is not shown for the next one.
        juce::ScopedLock lock(m_pendingLock);
        m_pending.clear();
        m_pendingBytes = 0;
    }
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
    juce::ScopedLock lock(m_pendingLock);
    // An event takes its bytes and a header of a position and a size.
    auto const needed = message.getRawDataSize() + static_cast<int>(sizeof(int32_t) + sizeof(uint16_t));
    if (m_pendingBytes + needed > PENDING_BYTES)
        return; // full until the next refresh: dropped rather than allocated here
    m_pendingBytes += needed;
    m_pending.addEvent(message, 0);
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
    {
        juce::ScopedLock lock(m_pendingLock);
        m_pending.swapWith(m_taken);
        m_pendingBytes = 0;
    }
    juce::StringArray lines;
    for (auto const metadata : m_taken)
    {
        auto const message = metadata.getMessage();
        if (message.isNoteOn(false))
            m_keyboardState.noteOn(message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
        else if (message.isNoteOff(true))
            m_keyboardState.noteOff(message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
        else
            lines.add(message.getDescription());
    }
    m_taken.clear();
    appendLines(lines);
}
} // namespace vantelo::ui
