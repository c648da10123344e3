/*
 * Maps a source note to the key it takes under the played chord, and converts the rules that
 * control this to and from JSON. process passes note numbers to the virtual processNote; the base
 * version runs mapNote, which checks range and mutes, lets mapUnderChord shift the note and adapt
 * its tone, folds the result into the forced range and adds the transposition last. Subclasses
 * steer these steps through mapping() and chordShift(). Chord types are handled as sets of
 * intervals 0 to 11 above a root, and -1 marks a dropped note or a missing interval.
 */
#include "vantelo/cta/CTA.h"

#include "kormi/JSON.h"
#include "kormi/midi/EventHolder.h"
#include "vantelo/cta/CTAContainer.h"
#include "vantelo/cta/CTAFixed.h"
#include "vantelo/cta/CTAFree.h"
#include "vantelo/cta/CTAGuitar.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/cta/CTAShift.h"
#include "vantelo/cta/CTAVoid.h"
#include "vantelo/music/Scale.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <initializer_list>

namespace vantelo
{
namespace
{
// JSON keys of a rule object, stored in style files.
juce::Identifier const KEY_TYPE("type");
juce::Identifier const KEY_KIND("kind");
juce::Identifier const KEY_ROOT("root");
juce::Identifier const KEY_LIMIT("limit");
juce::Identifier const KEY_FORCED("forced");
juce::Identifier const KEY_RANGE("range");
juce::Identifier const KEY_PLAYABLE("playable");
juce::Identifier const KEY_RTR("rtr");
juce::Identifier const KEY_TJP("tjp");
juce::Identifier const KEY_MUTED_ROOTS("muted_roots");
juce::Identifier const KEY_MUTED_TYPES("muted_types");
juce::Identifier const KEY_FLAGS("flags");

using Intervals = std::bitset<12>;

int mod12(int value) noexcept
{
    // The % operator keeps the sign of value, so -3 gives -3 first and 9 after the correction. The
    // result can always index a 12-bit set.
    return (value % 12 + 12) % 12;
}

Intervals intervalsOf(Scale const* scale) noexcept
{
    Intervals set;
    if (scale == nullptr)
    {
        // A source chord without type is read as the major triad.
        set.set(0).set(4).set(7);
        return set;
    }
    for (auto i : scale->m_intervals)
        set.set((size_t) mod12(i));
    return set;
}

enum class Role
{
    None,
    Third,
    Fifth,
    Seventh
};

// The interval that plays a role in a chord type, or -1 when the type has none:
// the third (4 or 3, else 5 or 2 in a suspended chord), the fifth (7, 6 or 8) and the
// seventh (10 or 11, or 9 in a diminished seventh chord).
int roleInterval(Intervals const& set, Role role) noexcept
{
    // The order of the candidates is their priority: a set with both 3 and 4 yields 4 as its
    // third.
    auto firstOf = [&set](std::initializer_list<int> candidates) {
        for (auto c : candidates)
            if (set.test((size_t) c))
                return c;
        return -1;
    };
    switch (role)
    {
        case Role::Third: return firstOf({ 4, 3, 5, 2 });
        case Role::Fifth: return firstOf({ 7, 6, 8 });
        case Role::Seventh:
        {
            auto const seventh = firstOf({ 10, 11 });
            if (seventh >= 0)
                return seventh;
            // 9 counts only beside 3 and 6, so in a sixth chord such as {0, 4, 7, 9} it is no
            // seventh.
            return set.test(3) && set.test(6) && set.test(9) ? 9 : -1;
        }
        case Role::None: break;
    }
    return -1;
}

Role roleOf(Intervals const& set, int interval) noexcept
{
    // interval must be 0 to 11, since -1 would match a role the chord lacks. In {0, 4, 7}, 7 is
    // the fifth, while the root 0 and non-chord tones such as 2 have no role.
    for (auto role : { Role::Third, Role::Fifth, Role::Seventh })
        if (roleInterval(set, role) == interval)
            return role;
    return Role::None;
}

// The nearest key to m whose pitch class (from A) is target; a tie goes down.
int nearestWithPitchClass(int m, int target) noexcept
{
    // d ends up in -6..5. From 60 (pitch class 3), target 2 gives 11, then -1, so 59; target 9
    // gives 6, then -6, so 54.
    auto d = mod12(target - Note::pitchClassOf(m));
    if (d >= 6)
        d -= 12;
    return m + d;
}

int readInt(juce::DynamicObject const& object, juce::Identifier const& key, int fallback)
{
    return kormi::jsonInt(object.getProperty(key), fallback);
}

juce::int64 readInt64(juce::DynamicObject const& object, juce::Identifier const& key, juce::int64 fallback)
{
    auto const& v = object.getProperty(key);
    // A boolean keeps the fallback, so true cannot become bit 0 of a mask.
    return v.isBool() ? fallback : kormi::jsonInt64(v, fallback);
}

/** An int member that must be one of the values given; anything else keeps fallback. */
int readChoice(juce::DynamicObject const& object, juce::Identifier const& key, std::initializer_list<int> values,
               int fallback)
{
    // An absent member is normal and stays silent; the warning is for a value that is present but
    // not in the list.
    if (!object.hasProperty(key))
        return fallback;
    auto const value = readInt(object, key, fallback);
    if (std::find(values.begin(), values.end(), value) != values.end())
        return value;
    spdlog::warn("Ignoring the unknown value {0} of \"{1}\" of a chord transposition rule",
                 object.getProperty(key).toString().toStdString(), key.toString().toStdString());
    return fallback;
}

CTA::KeyRange readRange(juce::DynamicObject const& object, juce::Identifier const& key, CTA::KeyRange fallback)
{
    auto const* array = object.getProperty(key).getArray();
    if (array == nullptr || array->size() != 2)
        return fallback;
    auto const& s = array->getReference(0);
    auto const& e = array->getReference(1);
    // One end that is not a number rejects the whole pair, so a stored end is never mixed with a
    // fallback end.
    if (!(s.isInt() || s.isInt64() || s.isDouble()) || !(e.isInt() || e.isInt64() || e.isDouble()))
        return fallback;
    // Each end is clamped by itself: [-5, 200] becomes 0..127, and a reversed [80, 40] stays
    // reversed.
    return { juce::jlimit(0, 127, kormi::jsonInt(s, 0)), juce::jlimit(0, 127, kormi::jsonInt(e, 127)) };
}

juce::var rangeToVar(CTA::KeyRange const& range)
{
    return juce::Array<juce::var> { range.m_start, range.m_end };
}
} // namespace

int CTA::foldNear(int difference) noexcept
{
    // The remainder has the sign of difference, so 7 gives -5, -8 gives 4, and 18 and -18 give 6
    // and -6.
    auto d = difference % 12;
    if (d > 6)
        d -= 12;
    else if (d < -6)
        d += 12;
    return d;
}

bool CTA::isMuted(Chord const* chord) const noexcept
{
    if (chord == nullptr || chord->m_pScale == nullptr)
        return false;
    if (m_mutedRoots.test((size_t) chord->m_root.pitchClass()))
        return true;
    auto const id = chord->m_pScale->m_id;
    // bitset::test throws on a bad position, which would end the program in a noexcept function.
    // Ids outside 0..37 therefore count as not muted.
    return id >= 0 && id < (int) m_mutedTypes.size() && m_mutedTypes.test((size_t) id);
}

std::optional<juce::MidiMessage> CTA::process(kormi::midi::EventHolder const* holder, Chord const& source,
                                              KeyNote const& key, Chord const* chord, int transposition) const
{
    if (holder == nullptr)
        return std::nullopt;
    auto const& message = holder->m_message;
    if (!message.isNoteOnOrOff() && !message.isAftertouch())
        return message;

    auto const out = processNote(message.getNoteNumber(), source, key, chord, transposition);
    if (out < 0)
        return std::nullopt;
    // The change is made on a copy, so the holder keeps its source note.
    auto result = message;
    result.setNoteNumber(out);
    return result;
}

int CTA::processNote(int note, Chord const& source, KeyNote const& key, Chord const* chord, int transposition) const
{
    return mapNote(note, source, key, chord, transposition);
}

int CTA::mapNote(int n, Chord const& source, KeyNote const& key, Chord const* chord, int transposition) const
{
    // Tests the source note before any shift, so the resulting key may lie outside the playable
    // range.
    if (!m_playableRange.contains(n))
        return -1;

    int out = n;
    if (chord == nullptr || chord->m_pScale == nullptr)
    {
        // Without this flag the note keeps its key and is only transposed; it is not folded into
        // the forced range.
        if ((m_flags & FLAG_EXPECTS_CHORD) != 0)
            return -1;
    }
    else if (CTA::isMuted(chord))
    {
        // The qualified call skips any override of isMuted, so this rule's own masks decide here.
        return -1;
    }
    else if (m_ctaRange.contains(n))
    {
        // Notes outside m_ctaRange skip this step and keep their key. Mapping::None skips the
        // shift but is still folded.
        out = foldIntoForcedRange(mapping() == Mapping::None ? n : mapUnderChord(n, source, key, *chord));
    }

    // Added after the fold, so it can carry a note out of the forced range. A key outside 0..127
    // is dropped, not clamped.
    out += transposition;
    return out >= 0 && out <= 127 ? out : -1;
}

int CTA::mapUnderChord(int n, Chord const& source, KeyNote const& key, Chord const& chord) const
{
    auto const& from = m_spRoot != nullptr ? *m_spRoot : source;
    auto const s = from.m_root.pitchClass();
    auto const k = key.pitchClass();
    auto const root = chord.m_root.pitchClass();
    // A bass rule follows the bass of a slash chord for its shift; the other kinds follow the
    // root.
    auto const r = m_kind == KIND_BASS && chord.m_hasBass ? chord.m_bass.pitchClass() : root;

    // Both stay 0 for TonesOnly, whose notes adapt from where they stand.
    int d1 = 0;
    int d2 = 0;
    if (mapping() == Mapping::KeyAndChord)
    {
        // The move from source root to key: Up gives 0..11, Down gives -11..0, and otherwise the
        // shorter way is taken. From C to D these are +2, -10 and +2.
        switch (key.m_direction)
        {
            case Direction::Up: d1 = mod12(k - s); break;
            case Direction::Down: d1 = -mod12(s - k); break;
            default: d1 = foldNear(k - s); break;
        }
        // The second stage starts at the key, not at the source root, so the octave can differ
        // from a single shift. With source C, key D and chord G, the nearest way and the base
        // chordShift give 2 + 5 = 7, while one folded shift from C to G would be -5.
        d2 = chordShift(k, r);
    }
    auto m = n + d1 + d2;
    if ((m_flags & FLAG_SHIFT_ONLY) != 0)
        return m;

    // Tones adapt to the target chord, whose tones lie above its own root (also
    // when a bass rule follows the bass).
    auto const target = intervalsOf(chord.m_pScale);
    if (m_kind == KIND_CHORD)
    {
        auto const pc = Note::pitchClassOf(m);
        int const first = (m_flags & FLAG_TIES_UP) != 0 ? 1 : -1;
        // Searches outward from the shifted note, trying the preferred side first at each
        // distance; a chord tone is found at distance 0 and stays. Under C major, 62 is two
        // semitones from both 60 and 64, so it becomes 60, or 64 with FLAG_TIES_UP. Six steps each
        // way reach every pitch class.
        for (int distance = 0; distance <= 6; ++distance)
        {
            if (target.test((size_t) mod12(pc + first * distance - root)))
            {
                m += first * distance;
                break;
            }
            if (target.test((size_t) mod12(pc - first * distance - root)))
            {
                m -= first * distance;
                break;
            }
        }
    }
    else if (m_kind == KIND_MELODY || m_kind == KIND_RIFF || m_kind == KIND_BASS)
    {
        // The role comes from the unshifted note n against the source chord; m already belongs to
        // the target.
        auto const x = mod12(Note::pitchClassOf(n) - s);
        auto const role = roleOf(intervalsOf(from.m_pScale), x);
        auto const y = role == Role::None ? -1 : roleInterval(target, role);
        // Source C major, key C, target A minor: the third 64 shifts by -3 to 61, then moves to
        // 60, the minor third of A. A note without a role, or whose role the target lacks, keeps
        // its plain shift.
        if (y >= 0)
            m = nearestWithPitchClass(m, mod12(root + y));
    }
    return m;
}

int CTA::foldIntoForcedRange(int m) const noexcept
{
    // Whole octaves until inside; a range narrower than an octave may hold no octave
    // of the note, which then takes the nearest one.
    auto const lo = m_forcedRange.m_start;
    // A reversed range shrinks to its start key.
    auto const hi = std::max(m_forcedRange.m_start, m_forcedRange.m_end);
    // The + 11 rounds the division up to whole octaves: 30 with a low end of 48 is 18 short, so it
    // rises two octaves to 54.
    if (m < lo)
        m += 12 * ((lo - m + 11) / 12);
    if (m > hi)
        m -= 12 * ((m - hi + 11) / 12);
    // Reached below lo only when the range holds no octave of the note. In 60..64, 55 rises to 67
    // and falls back to 55; 67 is 3 away and 55 is 5 away, so 67 wins. A tie stays below.
    if (m < lo && (m + 12 - hi) < (lo - m))
        m += 12;
    return m;
}

juce::var CTA::toObject() const
{
    auto* object = new juce::DynamicObject();
    // The var holds the reference that keeps the object alive while it is filled through the raw
    // pointer.
    juce::var result(object);
    object->setProperty(KEY_TYPE, type());
    object->setProperty(KEY_KIND, m_kind);
    object->setProperty(KEY_ROOT, m_spRoot != nullptr ? m_spRoot->toString() : juce::String());
    object->setProperty(KEY_LIMIT, m_limitKey.m_number);
    object->setProperty(KEY_FORCED, rangeToVar(m_forcedRange));
    object->setProperty(KEY_RANGE, rangeToVar(m_ctaRange));
    object->setProperty(KEY_PLAYABLE, rangeToVar(m_playableRange));
    object->setProperty(KEY_RTR, m_rtr);
    object->setProperty(KEY_TJP, m_tjp);
    object->setProperty(KEY_MUTED_ROOTS, (int) m_mutedRoots.to_ulong());
    // 38 bits do not fit an int. The flags below are widened too, so that bit 31 cannot make them
    // negative.
    object->setProperty(KEY_MUTED_TYPES, (juce::int64) m_mutedTypes.to_ullong());
    object->setProperty(KEY_FLAGS, (juce::int64) m_flags);
    return result;
}

void CTA::readObject(juce::DynamicObject const& object)
{
    // Current fields serve as fallbacks here and below, which on a rule fresh from create() are
    // the class defaults.
    m_kind = readChoice(object, KEY_KIND, { KIND_CHORD, KIND_BASS, KIND_RIFF, KIND_MELODY }, m_kind);

    auto const rootText = object.getProperty(KEY_ROOT).toString();
    if (rootText.isNotEmpty())
    {
        // Parsed into a local first, so a failed parse leaves m_spRoot as it was.
        Chord root;
        if (root.parse(rootText))
            m_spRoot = std::make_shared<Chord>(root);
        else
            spdlog::warn("Failed to parse root chord {0} of a chord transposition rule", rootText.toStdString());
    }

    auto const limit = readInt(object, KEY_LIMIT, m_limitKey.m_number);
    // Any negative limit becomes NO_LIMIT_KEY, and 200 becomes 127.
    m_limitKey = Note(limit < 0 ? NO_LIMIT_KEY : juce::jmin(limit, 127));
    m_forcedRange = readRange(object, KEY_FORCED, m_forcedRange);
    m_ctaRange = readRange(object, KEY_RANGE, m_ctaRange);
    m_playableRange = readRange(object, KEY_PLAYABLE, m_playableRange);
    // Unlike the kind, an out-of-range value is clamped rather than refused: 9 becomes 6.
    m_rtr = juce::jlimit((int) RTR_STOP, (int) RTR_HARD_RETRIGGER, readInt(object, KEY_RTR, m_rtr));
    m_tjp = juce::jlimit((int) TJP_STOP, (int) TJP_RETRIGGER, readInt(object, KEY_TJP, m_tjp));
    // The masks do not fall back to the current fields: an absent member mutes nothing.
    m_mutedRoots = std::bitset<12>((unsigned long) (readInt64(object, KEY_MUTED_ROOTS, 0) & 0xfff));
    m_mutedTypes = std::bitset<38>((unsigned long long) readInt64(object, KEY_MUTED_TYPES, 0) & ((1ull << 38) - 1));
    // Bits without a named flag are kept, and toObject writes them back.
    m_flags = (uint32_t) readInt64(object, KEY_FLAGS, m_flags);
}

std::unique_ptr<CTA> CTA::create(int type)
{
    // These numbers are stored in style files, so a changed value would load old rules as another
    // class. The unused 2 and 3 give null.
    switch (type)
    {
        case TYPE_NULL: return std::make_unique<CTANull>();
        case TYPE_VOID: return std::make_unique<CTAVoid>();
        case TYPE_USHIFT: return std::make_unique<CTAUShift>();
        case TYPE_NSHIFT: return std::make_unique<CTANShift>();
        case TYPE_DSHIFT: return std::make_unique<CTADShift>();
        case TYPE_FIXED: return std::make_unique<CTAFixed>();
        case TYPE_GUITAR: return std::make_unique<CTAGuitar>();
        case TYPE_CONTAINER: return std::make_unique<CTAContainer>();
        case TYPE_FREE: return std::make_unique<CTAFree>();
        default: return nullptr;
    }
}

std::unique_ptr<CTA> CTA::fromObject(juce::var const& value)
{
    auto const* object = value.getDynamicObject();
    if (object == nullptr || !object->hasProperty(KEY_TYPE))
    {
        spdlog::error("Failed to read chord transposition rule: not a rule object");
        return nullptr;
    }
    // -1 is no rule type, so the fallback ends in the unknown-type branch below.
    auto const type = readInt(*object, KEY_TYPE, -1);
    auto rule = create(type);
    if (rule == nullptr)
    {
        spdlog::error("Failed to read chord transposition rule: unknown type {0}", type);
        return nullptr;
    }
    // A virtual call, so a subclass can also read its own members.
    rule->readObject(*object);
    return rule;
}

juce::String CTA::rtrName(int rtr)
{
    switch (rtr)
    {
        case RTR_STOP: return "Stop";
        case RTR_PITCH_SHIFT: return "Pitch Shift";
        case RTR_ROOT_PITCH_SHIFT: return "Root Ptich Shift";
        case RTR_SOFT_RETRIGGER: return "Soft Retrigger";
        case RTR_ROOT_RETRIGGER: return "Root Retrigger";
        case RTR_NOTE_GENERATOR: return "Note Generator";
        case RTR_HARD_RETRIGGER: return "Hard Retrigger";
        // A rule read from JSON does not get here, as readObject clamps the value to 0..6.
        default: return "?";
    }
}

juce::String CTA::tjpName(int tjp)
{
    switch (tjp)
    {
        case TJP_STOP: return "Stop";
        case TJP_RETRIGGER: return "Retrigger";
        default: return "?";
    }
}

juce::String CTA::kindName(int kind)
{
    // The kinds are 0, 1, 7 and 8, so they cannot index a dense table of names.
    switch (kind)
    {
        case KIND_CHORD: return "Chord";
        case KIND_BASS: return "Bass";
        case KIND_RIFF: return "Riff";
        case KIND_MELODY: return "Melody";
        default: return "?";
    }
}
} // namespace vantelo
