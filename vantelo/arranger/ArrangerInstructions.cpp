#include "vantelo/arranger/ArrangerInstructions.h"

#include "vantelo/audio/AudioSource.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace vantelo
{
bool Arranger::Instruction::SetStyle::execute(Arranger* arranger) const
{
    return arranger->switchToPreparedStyle(m_pStyle, m_pSection);
}

bool Arranger::Instruction::SetTempo::execute(Arranger* arranger) const
{
    return arranger->setTempo(m_tempo, false);
}

bool Arranger::Instruction::SetKeyNote::execute(Arranger* arranger) const
{
    arranger->setKeyNote(m_keyNote);
    return true;
}

bool Arranger::Instruction::SetChord::transpose(Chord& chord, int transposition) noexcept
{
    auto const shift = transposition % 12; // keeps the sign: -14 gives -2
    auto const root = chord.m_root.m_number + shift;
    auto const bass = chord.m_bass.m_number + shift;
    if (root < 0 || root > 127 || (chord.m_hasBass && (bass < 0 || bass > 127)))
        return false;
    chord.m_root.m_number = root;
    if (chord.m_hasBass)
        chord.m_bass.m_number = bass;
    return true;
}

bool Arranger::Instruction::SetChord::execute(Arranger* arranger) const
{
    if (m_pChord == nullptr)
        return true;
    auto chord = *m_pChord;
    if (!transpose(chord, arranger->preset()->m_transposition))
        chord = *m_pChord;
    arranger->setChord(chord);
    return true;
}

bool Arranger::Instruction::Counter::execute(Arranger* arranger) const
{
    // The engine counts down to -1 and waits for exactly -1: any other negative count
    // would hold the rest of the song back for ever.
    auto& engine = *arranger->m_pEngine;
    engine.m_countIn = m_count < 0 || !engine.m_countInAllowed.load() ? -1 : m_count;
    return true;
}

bool Arranger::Instruction::Stop::execute(Arranger* arranger) const
{
    arranger->stop();
    return true;
}

Arranger::Instructions::~Instructions() = default;

void Arranger::Instructions::add(std::unique_ptr<Instruction const> instruction)
{
    m_items.push_back(std::move(instruction));
}

//==============================================================================
// The arranger's side: the application step

bool Arranger::applyInstructions()
{
    if (m_spInstructions == nullptr || m_pEngine->m_countIn.load() != -1)
        return true;
    // A Stop releases the arranger's list: this step holds it until it returns.
    auto list = m_spInstructions;
    auto const& items = list->m_items;
    auto const& cursor = m_pEngine->m_cursor;
    auto const position = cursor.m_totalTicks;
    auto const tolerance = cursor.oneSample();
    // play() marks the arranger playing only after its engine started: the first frames
    // may come before that, so a stop is seen by the list going, or by the state changing.
    auto const wasPlaying = m_state.load() == 0;
    while (list->m_next < items.size())
    {
        auto const* instruction = items[list->m_next].get();
        auto const time = (double) instruction->m_time;
        if (std::abs(time - position) > tolerance && position < time)
            return true;
        instruction->execute(this);
        if (m_spInstructions != list || (wasPlaying && m_state.load() != 0))
        {
            // Stopped (the list went with the stop): never free it on the clock thread.
            if (!juce::MessageManager::existsAndIsCurrentThread())
                m_spRetiredInstructions = std::move(list);
            return false;
        }
        ++list->m_next;
    }
    return true;
}
} // namespace vantelo
