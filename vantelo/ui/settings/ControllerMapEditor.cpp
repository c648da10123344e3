/*
 * Learns the MIDI message that triggers one function and shows the current assignment as text.
 * send() decodes a message, tracks the modifiers held so far and writes to the controller's
 * functional map; update() then reads that map back and composes the text from it. keyPressed()
 * removes an assignment. Held modifiers and the learning state persist between messages and are
 * reset when the field loses focus.
 */
#include "vantelo/ui/settings/ControllersCatalogue.h"
#include "vantelo/ui/settings/KeyMapTree.h"

namespace vantelo::ui
{
namespace
{
namespace map_editor
{
using Functional = MidiController::Functional;
using Key = Functional::Key;
using Assignments = Functional::Assignments;

constexpr int kMiddleCOctave = 3;

/** The first entry of a function in key order with the given off mark, or null. */
Assignments::value_type const* firstOf(Assignments const& entries, int id, bool off)
{
    for (auto const& entry : entries)
        if (entry.second == id && entry.first.off == off)
            return &entry;
    return nullptr;
}

// Ignores the off mark, because update() shows notes and programs without an off value.
Assignments::value_type const* firstAny(Assignments const& entries, int id)
{
    for (auto const& entry : entries)
        if (entry.second == id)
            return &entry;
    return nullptr;
}
} // namespace map_editor
} // namespace

using KeyMapFieldEditor = KeyMapTree::ViewItem::Component::ControllerMapEditor;

KeyMapFieldEditor::ControllerMapEditor(DataItem* item) : m_pItem(item)
{
    // The text is written by code and not typed, so a caret or a paste menu would mislead.
    setCaretVisible(false);
    setPopupMenuEnabled(false);
}

KeyMapFieldEditor::~ControllerMapEditor() = default;

// Null without an item or a controller; callers then leave the map alone.
MidiController::Functional* KeyMapFieldEditor::functional() const
{
    return m_pItem != nullptr && m_pItem->m_pController != nullptr ? &m_pItem->m_pController->functional() : nullptr;
}

// One prefix per set bit, lowest first: 5 (bits 1 and 4) gives "$M1 + $M3 + ".
juce::String KeyMapFieldEditor::modifierPrefix(int modifiers)
{
    juce::String text;
    if ((modifiers & 1) != 0)
        text << "$M1 + ";
    if ((modifiers & 2) != 0)
        text << "$M2 + ";
    if ((modifiers & 4) != 0)
        text << "$M3 + ";
    return text;
}

void KeyMapFieldEditor::update()
{
    // Reset first, so that no early return below leaves an outdated channel behind.
    m_channel = -1;
    auto* map = functional();
    if (map == nullptr)
        return;
    int const id = m_pItem->functionId();
    auto const maps = map->maps();
    enum class Kind
    {
        control,
        note,
        program
    } kind = Kind::control;
    // Controls win over notes, and notes over programs. An off entry alone does not count as a
    // control assignment; it merely supplies the second value of the text.
    auto const* on = map_editor::firstOf(maps->controls, id, false);
    int offValue = 0;
    if (on != nullptr)
    {
        if (auto const* off = map_editor::firstOf(maps->controls, id, true))
            offValue = off->first.value;
    }
    else if ((on = map_editor::firstAny(maps->notes, id)) != nullptr)
        kind = Kind::note;
    else if ((on = map_editor::firstAny(maps->programs, id)) != nullptr)
        kind = Kind::program;
    if (on == nullptr)
    {
        setText({}, true);
        return;
    }
    auto const& key = on->first;
    auto text = modifierPrefix(key.modifiers);
    // With a number or channel of -1 there is no message to name, and the modifier prefix stands
    // alone.
    if (key.number != -1 && key.channel != -1)
    {
        switch (kind)
        {
            case Kind::control:
                text << "cc " << key.number;
                // A button reads "cc 64 127/0", where 0 also stands for a missing off entry. A
                // continuous function takes the controller's value, so no on and off values are
                // shown.
                if (!isContinuousFunction(id))
                    text << " " << key.value << "/" << offValue;
                break;
            case Kind::note:
                text << juce::MidiMessage::getMidiNoteName(key.number, true, true, map_editor::kMiddleCOctave);
                break;
            case Kind::program: text << "pc " << key.number; break;
        }
    }
    m_channel = key.channel;
    setText(text, true);
}

void KeyMapFieldEditor::send(juce::MidiMessage const& message)
{
    using Functional = MidiController::Functional;
    using Key = Functional::Key;
    auto* map = functional();
    // The first data byte is read unconditionally below, so one-byte messages must stop here.
    if (map == nullptr || message.getRawDataSize() < 2)
        return;
    int const id = m_pItem->functionId();
    auto const* raw = message.getRawData();
    int const status = raw[0];
    int const d1 = raw[1];
    int const d2 = message.getRawDataSize() > 2 ? raw[2] : 0;
    // Status bytes count channels from 0 but keys from 1: 0xB2 is a control change on channel 3.
    int const channel = (status & 0x0F) + 1;
    bool const isControl = (status & 0xF0) == 0xB0;
    bool const isNote = (status & 0xF0) == 0x80 || (status & 0xF0) == 0x90;
    bool const isProgram = (status & 0xF0) == 0xC0;
    if (!isControl && !isNote && !isProgram)
        return;

    auto const maps = map->maps();
    auto const which = isControl ? Functional::Map::control : isNote ? Functional::Map::note : Functional::Map::program;
    // Zero means released. A note-on with velocity 0 is a note-off in MIDI; a program change has
    // no release and stays at 127.
    int value = 127;
    if (isControl)
        value = d2;
    else if (isNote)
        value = (status & 0xF0) == 0x90 && d2 > 0 ? 127 : 0;

    Key key;
    key.number = d1;
    // Notes and programs are looked up with a fixed 127, so velocity plays no part in the match.
    key.value = isControl ? d2 : 127;
    key.channel = channel;
    auto const* found = maps->find(which, key);
    bool release = false;
    if (found != nullptr)
        release = isControl ? found->first.off : value == 0;
    else if (isControl)
    {
        // No entry for this exact value: if the same controller is known at 127, this message is
        // taken as its release. With cc 20 mapped at 127, an incoming value of 0 ends up here.
        key.value = 127;
        found = maps->find(which, key);
        release = found != nullptr;
    }

    // The message belongs to a modifier (ids 1 to 3) while another function is being learned, so
    // it changes the held set instead of being assigned. Rows of the modifiers themselves (id
    // below 4) skip this and can be learned normally.
    if (found != nullptr && found->second >= 0 && found->second <= 3 && id >= 4)
    {
        if (found->second == 0)
            return;
        // Function 1 sets bit 1, function 2 bit 2, function 3 bit 4, matching modifierPrefix().
        uint32_t const bit = 1u << (found->second - 1);
        if (!release)
            m_modifiers |= bit;
        else
        {
            m_modifiers &= ~bit;
            // Once something has been learned, letting go of a modifier must not replace the new
            // assignment's text with a bare prefix.
            if (!m_bLearnPending)
                return;
        }
        setText(modifierPrefix((int) m_modifiers), true);
        m_channel = -1;
        m_bLearnPending = true;
        return;
    }
    // Releases and zero controller values assign nothing, so letting go of a key does not
    // overwrite what its press has just learned.
    if (value == 0)
        return;

    if (isControl && !isContinuousFunction(id))
    {
        // A button that has its on entry but no off entry takes this message as the off key, under
        // the modifiers of the on entry. After cc 20 at 127, a cc 20 at 1 shows as "cc 20 127/1".
        auto const* on = map_editor::firstOf(maps->controls, id, false);
        if (on != nullptr && map_editor::firstOf(maps->controls, id, true) == nullptr)
        {
            if (on->first.number != -1)
            {
                Key off;
                off.number = d1;
                off.value = d2;
                off.channel = channel;
                off.modifiers = on->first.modifiers;
                map->assignOff(id, off);
                update();
            }
            m_bLearnPending = false;
            return;
        }
    }

    if (!map->assign(id, &message, m_modifiers))
    {
        // After a false result the fields of the whole tree read the map again, not just this one;
        // rows without a view or component have no field and are skipped.
        DataItem::recursiveCallbackToSubItems(m_pItem->top(), [](DataItem* node) {
            if (node->m_pView != nullptr && node->m_pView->m_pComponent != nullptr)
                if (auto* field = node->m_pView->m_pComponent->m_pMidiEditor.get())
                    field->update();
        });
    }
    else
        update();
    m_bLearnPending = false;
}

bool KeyMapFieldEditor::keyPressed(juce::KeyPress const& key)
{
    int const code = key.getKeyCode();
    auto const mods = key.getModifiers();
    bool const plain = !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown();
    // Tab moves the focus on; Escape on an empty field is the window's (Cancel).
    if (code == juce::KeyPress::tabKey)
        return false;
    if (code == juce::KeyPress::escapeKey && plain && getText().isEmpty())
        return false;
    bool const removes =
        code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey || code == juce::KeyPress::escapeKey;
    if (removes && plain)
        if (auto* map = functional())
        {
            // A null message removes the assignment.
            map->assign(m_pItem->functionId(), nullptr, m_modifiers);
            update();
        }
    // Consuming the remaining keys keeps typed characters out of the field.
    return true;
}

void KeyMapFieldEditor::focusGained(FocusChangeType cause)
{
    juce::TextEditor::focusGained(cause);
}

void KeyMapFieldEditor::focusLost(FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);
    // A modifier released while the field is unfocused would otherwise stay set and join the next
    // assignment.
    m_modifiers = 0;
    m_bLearnPending = true;
}
} // namespace vantelo::ui
