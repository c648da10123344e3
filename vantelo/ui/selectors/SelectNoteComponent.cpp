/*
 * Offers twelve notes, plus a "no note" item when the parent supplies a text for it, and hands the
 * pick to the parent. The box stores no note itself: the menu's tick, the check for a repeated
 * pick and the shown text each ask the parent again. The parent must therefore have stored the
 * pick before its onSelectNote returns, because update reads it back at once.
 */
#include "vantelo/ui/selectors/SelectNoteComponent.h"

#include "kormi/ui/ChordLookAndFeel.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/Scale.h"

namespace vantelo::ui
{
namespace
{
namespace note_selector
{
/** The name of note number (its major chord's symbol). */
juce::String nameOf(int number)
{
    return Chord(Note(number), Scale::find({})).toUnicodeString();
}
} // namespace note_selector
} // namespace

SelectNoteComponent::SelectNoteComponent(Parent* parent) : m_pParent(parent)
{
    m_menuProvider = [this] { return getNotesMenu(); };
    m_onResult = [this](int id) { onSelectNote(id); };
}

std::shared_ptr<juce::PopupMenu> SelectNoteComponent::getNotesMenu()
{
    auto menu = std::make_shared<juce::PopupMenu>();
    menu->setLookAndFeel(&kormi::ui::ChordLookAndFeel::get());
    if (m_pParent == nullptr)
        return menu;
    auto const* current = m_pParent->getSelectedNote();
    if (auto const nullText = m_pParent->noteNullText(); nullText.isNotEmpty())
        menu->addItem(-1, nullText, true, current == nullptr);
    for (int id = 1; id <= 12; ++id)
    {
        // Ids 1..12 map to note numbers 21..32, so id 4 is note 24. Borrowing the current
        // direction keeps it from affecting the tick.
        bool const ticked = current != nullptr && *current == CTA::KeyNote(Note(id + 20), current->m_direction);
        menu->addItem(id, note_selector::nameOf(id + 20), true, ticked);
    }
    return menu;
}

void SelectNoteComponent::onSelectNote(int resultId)
{
    // 0 means the menu was dismissed, and -1 is the "no note" item.
    if (m_pParent == nullptr || resultId == 0 || resultId < -1 || resultId > 12)
        return;
    auto const* current = m_pParent->getSelectedNote();
    if (resultId == -1)
    {
        if (current != nullptr)
        {
            m_pParent->onSelectNote(nullptr);
            update(true);
        }
        return;
    }
    Note const note(resultId + 20);
    if (current != nullptr && current->m_number == note.m_number)
        return;
    // The pointer refers to a local, so a parent that keeps the note must copy it during the call.
    m_pParent->onSelectNote(&note);
    update(true);
}

void SelectNoteComponent::update(bool editable)
{
    auto const size = m_pParent != nullptr ? m_pParent->getFontSize() : 14.0f;
    // When not editable, current stays null, so a note the parent holds is not shown.
    auto const* current = editable && m_pParent != nullptr ? m_pParent->getSelectedNote() : nullptr;
    if (current != nullptr)
    {
        m_typeface = CHORDS_TYPEFACE;
        m_fontHeight = size + 3.0f;
        setText(note_selector::nameOf(current->m_number), false);
    }
    else
    {
        m_typeface = {};
        m_fontHeight = size;
        setText(!editable              ? juce::String("(Not editable)")
                : m_pParent != nullptr ? m_pParent->noteNullText()
                                       : juce::String(),
                false);
    }
    setEnabled(editable);
    repaint();
}
} // namespace vantelo::ui
