/*
 * Keeps twelve optional chords relative to a key note and carries them to and from a JSON file.
 * Playing a key turns its note number into a distance from m_key, which picks the slot. Reading
 * builds everything in locals and takes it over at the end, and moving to another key shifts the
 * notes inside the chords while each chord stays in its slot.
 */
#include "vantelo/music/Pattern.h"

#include "kormi/JSON.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
char const* const keyProperty_S = "key";
char const* const chordsProperty_S = "chords";
char const* const emptySlot_S = "null";
} // namespace

Chord const* Pattern::slot(int s) const noexcept
{
    if (s < 0 || s >= SLOTS_COUNT_S || !m_slots[(size_t) s].has_value())
        return nullptr;
    // The pointer leads into m_slots, so it must not be kept across a setSlot() or read() that
    // replaces or empties the slot.
    return &*m_slots[(size_t) s];
}

void Pattern::setSlot(int s, Chord const* chord)
{
    if (s < 0 || s >= SLOTS_COUNT_S)
        return;
    if (chord != nullptr)
        m_slots[(size_t) s] = *chord;
    else
        m_slots[(size_t) s].reset();
}

Chord const* Pattern::chordForKey(int noteNumber) const noexcept
{
    // The second modulo lifts negative distances: with key C (pitch class 3), note 64 (E, 7) gives
    // slot 4, and note 57 (A, 0) gives -3 and so slot 9.
    auto const s = ((Note::pitchClassOf(noteNumber) - m_key.pitchClass()) % 12 + 12) % 12;
    return slot(s);
}

bool Pattern::read(juce::File const& file)
{
    auto const path = file.getFullPathName().toStdString();
    auto const json = kormi::readJSON(file);
    if (!json.isObject())
    {
        spdlog::error("Failed to read chords progression {0}", path);
        return false;
    }

    auto const keyText = json[keyProperty_S].toString();
    Note key;
    // The test for 0 is needed besides the length test, because an empty text uses 0 characters
    // and has length 0. Comparing lengths refuses trailing text such as "Cm".
    if (auto const used = key.parse(keyText); used == 0 || used != keyText.length())
    {
        spdlog::error("Failed parse key \"{0}\" in chords progression {1}", keyText.toStdString(), path);
        return false;
    }

    auto const* chords = json[chordsProperty_S].getArray();
    if (chords == nullptr || chords->size() != SLOTS_COUNT_S)
    {
        spdlog::error("Failed to read chords progression {0}: \"chords\" must hold {1} chords", path, SLOTS_COUNT_S);
        return false;
    }

    decltype(m_slots) slots;
    for (int s = 0; s < SLOTS_COUNT_S; ++s)
    {
        auto const text = (*chords)[s].toString();
        if (text == emptySlot_S)
            continue;
        Chord chord;
        if (chord.parse(text))
            slots[(size_t) s] = chord;
        else
            spdlog::warn("Failed parse chord \"{0}\" in chords progression {1}", text.toStdString(), path);
    }

    m_key = key;
    m_slots = slots;
    m_file = file;
    return true;
}

juce::var Pattern::toVar() const
{
    juce::Array<juce::var> chords;
    // An empty slot is written as the text "null", not as a JSON null, so that read() skips it
    // without a warning.
    for (auto const& chord : m_slots)
        chords.add(chord.has_value() ? chord->toString() : juce::String(emptySlot_S));

    auto* object = new juce::DynamicObject();
    object->setProperty(keyProperty_S, m_key.toString());
    object->setProperty(chordsProperty_S, chords);
    return juce::var(object);
}

bool Pattern::write(juce::File const& file)
{
    if (!kormi::writeJSON(file, toVar()))
    {
        spdlog::critical("Failed to write chord progression {0}", file.getFullPathName().toStdString());
        return false;
    }
    m_file = file;
    return true;
}

void Pattern::switchKey(Note const& key)
{
    // Takes the shorter way round the octave: from A (0) to G# (11) the difference 11 becomes -1,
    // and 7 becomes -5. A tritone keeps its sign, +6 or -6.
    auto d = key.pitchClass() - m_key.pitchClass();
    if (d >= 7)
        d -= 12;
    else if (d <= -7)
        d += 12;

    // A note that the shift would take out of 0..127 keeps its key.
    auto const shift = [d](Note& note) {
        auto const moved = note.m_number + d;
        if (moved >= 0 && moved <= 127)
            note.m_number = moved;
    };
    for (auto& chord : m_slots)
        if (chord.has_value())
        {
            shift(chord->m_root);
            if (chord->m_hasBass)
                shift(chord->m_bass);
        }

    m_key = key;
}
} // namespace vantelo
