// A chord-transposition rule as a style document stores it (CTA::fromObject); a rule
// that reads maps every key under a few chords and key notes, and writes the object
// it was read from back the same.
#include "FuzzSupport.h"

#include "vantelo/cta/CTAContainer.h"
#include "vantelo/style/MidiFile.h"

namespace
{
void addSeed(fuzz::Seeds& seeds, juce::String const& name, vantelo::CTA const& rule)
{
    seeds.add(name, vantelo::MidiFile::jsonBytes(rule.toObject()));
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    using vantelo::CTA;
    // A type for which create returns null adds no seed, and the loop goes on.
    for (int type : { CTA::TYPE_NULL, CTA::TYPE_VOID, CTA::TYPE_USHIFT, CTA::TYPE_NSHIFT, CTA::TYPE_DSHIFT,
                      CTA::TYPE_FIXED, CTA::TYPE_GUITAR, CTA::TYPE_CONTAINER, CTA::TYPE_FREE })
        if (auto rule = CTA::create(type))
            addSeed(seeds, "type" + juce::String(type), *rule);

    auto rich = CTA::create(CTA::TYPE_DSHIFT);
    rich->m_spRoot = std::make_shared<vantelo::Chord>();
    rich->m_spRoot->parse("Gm7/D");
    rich->m_kind = CTA::KIND_BASS;
    rich->m_limitKey = vantelo::Note(67);
    // The three ranges nest, 40 to 80 within 30 to 90 within 20 to 100, and share no bound, so
    // they stay distinguishable in the seed.
    rich->m_forcedRange = { 40, 80 };
    rich->m_ctaRange = { 20, 100 };
    rich->m_playableRange = { 30, 90 };
    rich->m_rtr = CTA::RTR_NOTE_GENERATOR;
    rich->m_tjp = CTA::TJP_STOP;
    rich->m_mutedRoots.set(3);
    rich->m_mutedTypes.set(7);
    rich->m_flags = 0;
    addSeed(seeds, "rich", *rich);

    vantelo::CTAContainer container;
    container.m_middleStart = 48;
    // The move leaves rich empty, so its own seed has to be written before this.
    container.setChild(vantelo::CTAContainer::MIDDLE, std::move(rich));
    addSeed(seeds, "container", container);
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    juce::var object;
    // Bytes that do not parse, and below them objects that give no rule, end the run without
    // counting as a failure.
    if (vantelo::MidiFile::parseJson(juce::MemoryBlock(data, size), object).failed())
        return;
    auto rule = vantelo::CTA::fromObject(object);
    if (rule == nullptr)
        return;

    vantelo::Chord source, target, slash;
    source.parse("C");
    target.parse("Ebm7");
    slash.parse("F/A");
    // The null entry makes the rule map keys with no chord given. Three directions, three entries
    // and 128 notes make 1152 calls of processNote.
    vantelo::Chord const* chords[] = { nullptr, &target, &slash };
    for (int direction : { vantelo::CTA::Direction::Up, vantelo::CTA::Direction::Near, vantelo::CTA::Direction::Down })
        for (auto const* chord : chords)
        {
            vantelo::CTA::KeyNote const key(vantelo::Note(60 + direction), direction);
            (void) rule->isMuted(chord);
            for (int note = 0; note < 128; ++note)
            {
                int const out = rule->processNote(note, source, key, chord, direction - 1);
                // -1 is accepted beside the keys 0 to 127, so a result of -2 or 128 fails.
                check(out >= -1 && out <= 127, "a rule made a key outside the MIDI range");
            }
        }

    // These bytes, not the input's, are the reference for both comparisons, so the input may be
    // spaced or ordered differently from what the writer produces. They are taken after the
    // mapping calls, from the same rule.
    auto const written = vantelo::MidiFile::jsonBytes(rule->toObject());
    auto again = vantelo::CTA::fromObject(rule->toObject());
    check(again != nullptr, "a written rule does not read back");
    check(vantelo::MidiFile::jsonBytes(again->toObject()) == written, "a written rule reads back different");
    check(vantelo::MidiFile::jsonBytes(rule->clone()->toObject()) == written, "a clone writes another rule");
}
