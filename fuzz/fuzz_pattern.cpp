// A chord pattern file (Pattern::read); a pattern that reads writes and reads back
// the same, and moves to every key.
#include "FuzzSupport.h"

#include "vantelo/music/Pattern.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    // Indexed by slot, so it needs at least SLOTS_COUNT_S entries. A nullptr, as at index 7,
    // leaves that slot unset.
    char const* const symbols[] = {
        "C", "Dm7", "Em", "F/A", "G7", "Am", "Bm7b5", nullptr, "Ebmaj7", "Ab", "Bb", "C#dim"
    };
    vantelo::Pattern pattern;
    pattern.m_key.parse("C");
    for (int s = 0; s < vantelo::Pattern::SLOTS_COUNT_S; ++s)
    {
        vantelo::Chord chord;
        if (symbols[s] != nullptr && chord.parse(symbols[s]))
            pattern.setSlot(s, &chord);
    }
    auto const file = scratchFile("seed.pattern");
    // Captures the pattern by reference: each call writes it as it stands at that moment, over the
    // same scratch file, and keeps the bytes as a seed.
    auto add = [&](juce::String const& name) {
        pattern.write(file);
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        seeds.add(name, bytes);
    };
    add("c-major");
    vantelo::Note key;
    key.parse("F#");
    pattern.switchKey(key);
    add("f-sharp");
    // Clears the slots only; nothing here sets the key again after the switch to F#.
    for (int s = 0; s < vantelo::Pattern::SLOTS_COUNT_S; ++s)
        pattern.setSlot(s, nullptr);
    add("empty");
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const file = writeScratch("input.pattern", data, size);
    vantelo::Pattern pattern;
    if (!pattern.read(file))
        return;
    auto const written = scratchFile("written.pattern");
    check(pattern.write(written), "a pattern that was read cannot be written");
    vantelo::Pattern again;
    check(again.read(written), "a written pattern does not read back");
    // Compares the parsed contents as JSON text, not the file bytes, so an input laid out
    // differently from the writer's own output still passes.
    check(juce::JSON::toString(again.toVar()) == juce::JSON::toString(pattern.toVar()),
          "a written pattern reads back different");
    for (int n = 0; n < 128; ++n)
        (void) pattern.chordForKey(n);
    for (int k = 0; k < 12; ++k)
    {
        // A fresh copy for each key, so that every move starts from the key that was read and not
        // from the previous move. The notes 60 to 71 cover each of the twelve pitch classes once.
        auto moved = pattern;
        vantelo::Note key { 60 + k };
        moved.switchKey(key);
    }
}
