#include "vantelo/style/CASM.h"

#include "kormi/Strings.h"
#include "vantelo/cta/CTAContainer.h"
#include "vantelo/cta/CTAFixed.h"
#include "vantelo/cta/CTAGuitar.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/music/Scale.h"
#include "vantelo/style/MidiFile.h"

namespace vantelo
{
namespace
{
// The chord types of an entry, in its numbering, by their names in the chord-type table.
constexpr char const* CHORD_TYPE_NAMES[CASM::CHORD_TYPES] = {
    "",      "6",     "maj7",   "maj7(#11)", "add9",     "maj7(9)", "6(9)", "aug", "m",     "m6",   "m7",   "m7b5",
    "madd9", "m7(9)", "m7(11)", "mmaj7",     "mmaj7(9)", "dim",     "dim7", "7",   "7sus4", "7b5",  "7(9)", "7(#11)",
    "7(13)", "7(b9)", "7(b13)", "7(#9)",     "maj7aug",  "7aug",    "1+8",  "1+5", "sus4",  "sus2",
};

// Chord types of our table that an entry has no bit for follow the bit of the nearest
// type it has: the second name of the major triad, a sixth chord with a ninth, a
// suspended ninth.
struct Alias
{
    char const* name;
    int type;
};
constexpr Alias CHORD_TYPE_ALIASES[] = { { "maj", 0 }, { "m6(9)", 9 }, { "9sus", 20 } };

// A root of C gives key 60: Note counts pitch classes from A.
Note noteOfPitchClass(int pitchClass)
{
    return Note(60 + juce::jlimit(0, 11, pitchClass));
}

int pitchClassByte(uint8_t value) noexcept
{
    return (value & 0x0F) < 12 ? (value & 0x0F) : 0;
}

int keyByte(uint8_t value) noexcept
{
    return juce::jmin((int) value, 127);
}

/** A root rule's table and bass switch from an entry's NTT byte. */
void setTableOfEntryByte(CASM::Rule& rule, int ntt) noexcept
{
    rule.bass = false;
    switch (ntt)
    {
        case CASM::NTT_BYPASS: rule.table = CASM::TABLE_BYPASS; break;
        case CASM::NTT_CHORD: rule.table = CASM::TABLE_CHORD; break;
        case CASM::NTT_BASS:
            rule.table = CASM::TABLE_MELODY;
            rule.bass = true;
            break;
        case CASM::NTT_MELODIC_MINOR: rule.table = CASM::TABLE_MELODIC_MINOR; break;
        case CASM::NTT_HARMONIC_MINOR: rule.table = CASM::TABLE_HARMONIC_MINOR; break;
        case CASM::NTT_NATURAL_MINOR: rule.table = CASM::TABLE_NATURAL_MINOR; break;
        case CASM::NTT_DORIAN: rule.table = CASM::TABLE_DORIAN; break;
        default: rule.table = CASM::TABLE_MELODY; break;
    }
}

CASM::Rule readRule(uint8_t const* p)
{
    CASM::Rule rule;
    rule.ntr = p[0];
    if (rule.ntr == CASM::NTR_GUITAR)
        rule.table = p[1];
    else
        setTableOfEntryByte(rule, p[1]);
    rule.highKey = (p[2] & 0x0F) < 12 ? (p[2] & 0x0F) : 11;
    rule.lowLimit = keyByte(p[3]);
    rule.highLimit = keyByte(p[4]);
    rule.rtr = p[5];
    return rule;
}

/** The shift kind of a root rule's table. */
int kindOf(CASM::Rule const& range) noexcept
{
    if (range.bass)
        return CTA::KIND_BASS;
    if (range.table == CASM::TABLE_CHORD)
        return CTA::KIND_CHORD;
    // Melody and the scale tables (minor, Dorian) keep the line's steps between the
    // chord tones, as a melody rule does.
    return CTA::KIND_MELODY;
}

/** The entry's bit for a chord type of our table, or -1 when it has none. */
int entryTypeOf(Scale const& scale)
{
    for (int t = 0; t < CASM::CHORD_TYPES; ++t)
        if (scale.m_name == CHORD_TYPE_NAMES[t])
            return t;
    for (auto const& alias : CHORD_TYPE_ALIASES)
        if (scale.m_name == alias.name)
            return alias.type;
    return -1;
}

// The entry's masks say where the part plays; the rule keeps where it is silent.
void setMutes(CTA& rule, CASM::CTAB const& entry)
{
    rule.m_mutedRoots.reset();
    for (int p = 0; p < 12; ++p)
        if (((entry.noteMask >> p) & 1u) == 0)
            rule.m_mutedRoots.set((size_t) noteOfPitchClass(p).pitchClass());
    rule.m_mutedTypes.reset();
    for (int id = 0; id < (int) rule.m_mutedTypes.size(); ++id)
        if (auto const* scale = Scale::byId(id))
            if (auto const t = entryTypeOf(*scale); t >= 0 && ((entry.chordMask >> t) & 1u) == 0)
                rule.m_mutedTypes.set((size_t) id);
}

std::unique_ptr<CTA> ruleOfRange(CASM::CTAB const& entry, CASM::Rule const& range, std::shared_ptr<Chord> const& source)
{
    std::unique_ptr<CTA> rule;
    bool const bypass = range.ntr != CASM::NTR_GUITAR && range.table == CASM::TABLE_BYPASS;
    if (entry.isRhythm() || (bypass && range.ntr != CASM::NTR_ROOT_TRANSPOSITION))
    {
        rule = CTA::create(CTA::TYPE_NULL);
    }
    else
    {
        if (range.ntr == CASM::NTR_ROOT_FIXED)
        {
            rule = CTA::create(CTA::TYPE_FIXED);
            rule->m_kind = kindOf(range);
        }
        else if (range.ntr == CASM::NTR_GUITAR)
        {
            rule = CTA::create(CTA::TYPE_GUITAR);
            rule->m_kind = CTA::KIND_CHORD;
        }
        else
        {
            // Root transposition: up from the source root to the chord's root, an octave
            // lower once the root lies above the high key. The bypass table moves the
            // notes by the root only, their intervals kept.
            rule = CTA::create(CTA::TYPE_USHIFT);
            rule->m_kind = range.bass ? (int) CTA::KIND_BASS : bypass ? (int) CTA::KIND_CHORD : kindOf(range);
            rule->m_limitKey = noteOfPitchClass(range.highKey);
            if (bypass)
                rule->m_flags |= CTA::FLAG_SHIFT_ONLY;
        }
        if (rule->m_kind == CTA::KIND_CHORD)
            rule->m_flags |= CTA::FLAG_TIES_UP;
        rule->m_spRoot = source;
        if (range.lowLimit <= range.highLimit)
            rule->m_forcedRange = { range.lowLimit, range.highLimit };
        rule->m_rtr =
            range.rtr >= CTA::RTR_STOP && range.rtr <= CTA::RTR_NOTE_GENERATOR ? range.rtr : (int) CTA::RTR_PITCH_SHIFT;
    }
    setMutes(*rule, entry);
    return rule;
}
} // namespace

bool CASM::CSEG::appliesTo(juce::String const& section) const
{
    for (auto const& name : sections)
        if (name.equalsIgnoreCase(section))
            return true;
    return false;
}

char const* CASM::chordTypeName(int type) noexcept
{
    return type >= 0 && type < CHORD_TYPES ? CHORD_TYPE_NAMES[type] : nullptr;
}

juce::Result CASM::parse(juce::MemoryBlock const& bytes)
{
    m_bytes = bytes;
    m_segments.clear();

    std::vector<MidiFile::Record> segments;
    if (auto r = MidiFile::parseRecords(bytes, segments); r.failed())
        return juce::Result::fail("CASM: " + r.getErrorMessage());

    std::vector<CSEG> parsed;
    for (auto const& s : segments)
    {
        if (s.tag != "CSEG")
            continue;
        std::vector<MidiFile::Record> records;
        if (auto r = MidiFile::parseRecords(s.data, records); r.failed())
            return juce::Result::fail("CASM CSEG: " + r.getErrorMessage());
        CSEG segment;
        for (auto const& r : records)
        {
            auto data = static_cast<uint8_t const*>(r.data.getData());
            auto const size = (int) r.data.getSize();
            if (r.tag == "Sdec")
            {
                auto text = kormi::textFromBytes(r.data.getData(), r.data.getSize());
                segment.sections.addTokens(text, ",", "");
                segment.sections.trim();
            }
            else if (r.tag == "Ctab" || r.tag == "Ctb2")
            {
                bool const split = r.tag == "Ctb2";
                if (size < (split ? CTB2_SIZE : CTAB_SIZE))
                    return juce::Result::fail("CASM: truncated channel entry");
                CTAB entry;
                entry.source = data[0] & 0x0F;
                for (int i = 1; i <= 8 && data[i] != 0; ++i)
                    entry.name += juce::String::charToString(
                        data[i] >= 0x20 && data[i] < 0x7F ? (juce::juce_wchar) data[i] : '?');
                entry.name = entry.name.trimEnd();
                entry.destination = data[9] & 0x0F;
                entry.editable = data[10] != 0;
                entry.noteMask = (uint16_t) (((data[11] << 8) | data[12]) & 0x0FFF);
                entry.chordMask = 0;
                for (int i = 13; i <= 17; ++i)
                    entry.chordMask = (entry.chordMask << 8) | data[i];
                entry.sourceRoot = pitchClassByte(data[18]);
                entry.sourceType = data[19];
                entry.split = split;
                if (split)
                {
                    entry.middleLow = keyByte(data[20]);
                    entry.middleHigh = keyByte(data[21]);
                    for (int i = 0; i < 3; ++i)
                        entry.rules[(size_t) i] = readRule(data + 22 + 6 * i);
                }
                else
                {
                    entry.rules.fill(readRule(data + 20));
                }
                segment.ctabs.push_back(entry);
            }
            else if (r.tag == "Cntt")
            {
                if (size < 2)
                    return juce::Result::fail("CASM: truncated note transposition record");
                auto const table = data[1] & 0x7F;
                for (auto& entry : segment.ctabs)
                    if (entry.source == (data[0] & 0x0F))
                        for (auto& rule : entry.rules)
                            if (rule.ntr != NTR_GUITAR)
                            {
                                rule.table = table <= TABLE_DORIAN_5TH ? table : (int) TABLE_MELODY;
                                rule.bass = (data[1] & 0x80) != 0;
                            }
            }
        }
        parsed.push_back(std::move(segment));
    }
    m_segments = std::move(parsed);
    return juce::Result::ok();
}

CASM::CTAB const* CASM::ctab(CSEG const* segment, int channel) const
{
    if (segment != nullptr)
    {
        for (auto const& entry : segment->ctabs)
            if (entry.source + 1 == channel)
                return &entry;
        return nullptr;
    }
    for (auto const& s : m_segments)
        if (auto found = ctab(&s, channel))
            return found;
    return nullptr;
}

std::unique_ptr<CTA> CASM::ruleOf(CTAB const& entry)
{
    auto const* type = Scale::find(chordTypeName(entry.sourceType) != nullptr ? chordTypeName(entry.sourceType) : "");
    auto const source = std::make_shared<Chord>(noteOfPitchClass(entry.sourceRoot), type);
    if (!entry.split)
        return ruleOfRange(entry, entry.rules[1], source);

    auto container = std::make_unique<CTAContainer>();
    for (int i = 0; i < 3; ++i)
        container->setChild(i, ruleOfRange(entry, entry.rules[(size_t) i], source));
    // The middle range holds its high key.
    container->m_middleStart = entry.middleLow;
    container->m_middleEnd = juce::jmin(entry.middleHigh + 1, 128);
    container->m_spRoot = source;
    container->m_flags = entry.isRhythm() ? 0u : (uint32_t) CTA::FLAG_EXPECTS_CHORD;
    // The engine asks the container what held notes do at a chord change: the middle range's rule.
    container->m_rtr = container->ofNote(entry.middleLow)->m_rtr;
    setMutes(*container, entry);
    return container;
}
} // namespace vantelo
