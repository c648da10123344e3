/*
 * Turns the keys held down into a chord by one of nine rule sets, which Mode::create picks by
 * number. The fingered modes lead to Fingered::process, which asks the virtual notesThreshold()
 * how many keys it needs and hands them to the seeker's findChord; derived modes answer some key
 * sets themselves, choose which keys get there or add a bass afterwards. That search works in
 * place on the key array, so a mode must read any key it still needs before calling it. Keys that
 * match no rule give an empty chord.
 */
#include "vantelo/arranger/ChordSeekerModes.h"

#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/Options.h"

#include <algorithm>
#include <cstdlib>

namespace vantelo
{
namespace
{
// Chord types by the names the modes report; a missing name gives a null type.
Scale const* major()
{
    // Built once on first use, so later lookups construct no string; the other type functions do
    // the same.
    static juce::String const name;
    return Scale::find(name);
}

Scale const* minor()
{
    static juce::String const name("m");
    return Scale::find(name);
}

Scale const* seventh()
{
    static juce::String const name("7");
    return Scale::find(name);
}

Scale const* minorSeventh()
{
    static juce::String const name("m7");
    return Scale::find(name);
}

Scale const* fifth()
{
    static juce::String const name("1+5");
    return Scale::find(name);
}

Scale const* octave()
{
    static juce::String const name("1+8");
    return Scale::find(name);
}

constexpr size_t MAX_FINGERED_KEYS_S = 9;
} // namespace

// ---------------------------------------------------------------------------------
// Mode

std::unique_ptr<ChordSeeker::Mode> ChordSeeker::Mode::create(int id)
{
    return create(id, ChordSeeker::m_pInstance.load());
}

// The numbers must stay in step with type() and with the order of names in displayName. An unknown
// number falls to single finger, so the result is never null.
std::unique_ptr<ChordSeeker::Mode> ChordSeeker::Mode::create(int id, ChordSeeker* seeker)
{
    switch (id)
    {
        case 1: return std::make_unique<Fingered>(seeker);
        case 2: return std::make_unique<FingeredIncomplete>(seeker);
        case 3: return std::make_unique<FingeredBass>(seeker);
        case 4: return std::make_unique<MultiFinger>(seeker);
        case 5: return std::make_unique<FullKeyboard>(seeker);
        case 6: return std::make_unique<FullKeyboardNoInterval>(seeker);
        case 7: return std::make_unique<FingeredBassTashrin>(seeker);
        case 8: return std::make_unique<SingleFingerPatterns>(seeker);
        default: return std::make_unique<SingleFinger>(seeker);
    }
}

juce::String ChordSeeker::Mode::displayName(int id)
{
    static char const* const names[MODES_COUNT_S] = {
        "Single Finger",
        "Fingered",
        "Fingered Incomplete",
        "Fingered On Bass",
        "Multi Finger",
        "Full Keyboard",
        "Full Keyboard (No Interval)",
        "Fingered On Bass (Tashrin)",
        "Single Finger (Patterns)",
    };
    return id >= 0 && id < MODES_COUNT_S ? juce::String(names[id]) : juce::String();
}

// ---------------------------------------------------------------------------------
// Single finger

bool ChordSeeker::SingleFinger::isBlack(int key) noexcept
{
    // Key 61 gives (61 + 3) mod 12 = 4, and bit 4 of 0xA52 is set, so it is black; key 60 gives 3,
    // whose bit is clear.
    return ((0xA52 >> Note::pitchClassOf(key)) & 1) != 0;
}

Chord ChordSeeker::SingleFinger::process(int* keys, size_t count)
{
    // Every key strictly between the two lowest must have the other colour than the lowest.
    auto const betweenDiffers = [keys] {
        auto const black = isBlack(keys[0]);
        // For neighbouring keys the loop is empty and the test holds. At most two white keys lie
        // between two black ones, so passing already keeps the two lowest keys within 3 semitones,
        // and three keys need no distance check of their own.
        for (int key = keys[0] + 1; key < keys[1]; ++key)
            if (isBlack(key) == black)
                return false;
        return true;
    };

    switch (count)
    {
        case 1: return Chord(Note(keys[0]), major());
        case 2:
        {
            auto const distance = keys[1] - keys[0];
            if (distance < 1 || distance > 3 || !betweenDiffers())
                return {};
            // Keys 58 and 60 give a minor chord on 60, as 58 is black; keys 59 and 60 give a
            // seventh on 60.
            return Chord(Note(keys[1]), isBlack(keys[0]) ? minor() : seventh());
        }
        case 3:
            if (isBlack(keys[0]) == isBlack(keys[1]) || !betweenDiffers())
                return {};
            return Chord(Note(keys[2]), minorSeventh());
        default: return {};
    }
}

// ---------------------------------------------------------------------------------
// Fingered family

Chord ChordSeeker::Fingered::process(int* keys, size_t count)
{
    if (Settings::getBool(Settings::Id::chord_seek_tsh))
    {
        auto chord = Tashrin::process(keys, count);
        if (chord.isChord())
            return chord;
    }
    if (count > MAX_FINGERED_KEYS_S)
        return {};
    // jmax keeps a negative threshold from turning into a huge size_t. With a threshold of 2, two
    // keys skip this branch and go to findChord.
    if (count < (size_t) juce::jmax(0, notesThreshold()))
    {
        if (count != 2)
            return {};
        auto const distance = keys[1] - keys[0];
        if (distance == 7)
            return Chord(Note(keys[0]), fifth());
        if (distance == 12)
            return Chord(Note(keys[0]), octave());
        return {};
    }
    if (count == 0 || m_pSeeker == nullptr)
        return {};
    return m_pSeeker->findChord(keys, count);
}

Chord ChordSeeker::FingeredIncomplete::process(int* keys, size_t count)
{
    // Tested before Fingered, where the Tashrin shortcut could turn a single key into "1+8".
    if (count == 1)
        return Chord(Note(keys[0]), major());
    return Fingered::process(keys, count);
}

Chord ChordSeeker::FingeredBass::process(int* keys, size_t count)
{
    if (count == 0)
        return {};
    // Copied first because the search may change keys[0].
    auto const bass = keys[0];
    auto chord = Fingered::process(keys, count);
    if (!chord.isChord())
    {
        // Dropping the lowest of four keys still leaves the three that the threshold asks for.
        if (count < 4)
            return {};
        // The keys above the lowest, as the first pass left them.
        chord = Fingered::process(keys + 1, count - 1);
        if (!chord.isChord())
            return {};
    }
    if (Note::pitchClassOf(bass) != chord.m_root.pitchClass())
        chord.setBass(Note(bass));
    return chord;
}

Chord ChordSeeker::MultiFinger::process(int* keys, size_t count)
{
    // The single-finger test only reads the keys, so Fingered gets them unchanged.
    auto chord = m_singleFinger.process(keys, count);
    if (chord.isChord())
        return chord;
    return Fingered::process(keys, count);
}

Chord ChordSeeker::FullKeyboard::process(int* keys, size_t count)
{
    if (count < 3)
        return {};
    // The keys below the uppermost gap wider than 5 semitones; the three lowest always count.
    auto used = count;
    // Each later gap replaces the one before: 48, 52, 55, 72, 76, 88 has wide gaps at indices 3
    // and 5, so the five lowest keys are used.
    for (size_t i = 3; i < count; ++i)
        if (keys[i] - keys[i - 1] > 5)
            used = i;
    return Fingered::process(keys, used);
}

Chord ChordSeeker::FullKeyboardNoInterval::process(int* keys, size_t count)
{
    if (count < 3)
        return {};
    return Fingered::process(keys, count);
}

Chord ChordSeeker::FingeredBassTashrin::process(int* keys, size_t count)
{
    if (count < 3)
        return Tashrin::process(keys, count);
    return FingeredBass::process(keys, count);
}

// ---------------------------------------------------------------------------------
// Patterns and the Tashrin shortcut

Chord ChordSeeker::SingleFingerPatterns::process(int* keys, size_t count)
{
    if (count != 1 || m_pSeeker == nullptr)
        return {};
    auto const pattern = m_pSeeker->pattern(); // kept alive for the lookup
    if (pattern == nullptr)
        return {};
    // The remainder of a negative number is negative in C++, hence the second step: key 36 with
    // key note 40 gives -4, then 8.
    auto const slot = ((keys[0] - pattern->m_key.m_number) % 12 + 12) % 12;
    if (auto const* chord = pattern->slot(slot))
        return *chord;
    return {};
}

Chord ChordSeeker::Tashrin::process(int* keys, size_t count)
{
    if (count == 1)
        return Chord(Note(keys[0]), octave());
    if (count != 2)
        return {};
    auto const lower = std::min(keys[0], keys[1]);
    auto const distance = std::abs(keys[1] - keys[0]);
    if (distance == 4)
        return Chord(Note(lower), major());
    if (distance == 3)
        return Chord(Note(lower), minor());
    return {};
}
} // namespace vantelo
