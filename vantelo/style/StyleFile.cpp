// Style::read and Style::write: the style model to and from the style file.

#include "kormi/DurableFile.h"
#include "kormi/JSON.h"
#include "kormi/PlainJSON.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/midi/Events.h"
#include "kormi/crypto/AESOutputStream.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/SectionNames.h"
#include "vantelo/style/Style.h"

#include <spdlog/spdlog.h>

#include <array>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantelo
{
namespace
{
// Keys of the style document in the VNTL "JSON" record.
juce::Identifier const KIND_KEY("kind");
juce::Identifier const KEY_RESOURCE("resource");
juce::Identifier const KEY_CHORD("chord");
juce::Identifier const FLAGS_KEY("flags");
juce::Identifier const KEY_STRUCTURE("structure");
juce::Identifier const KEY_BASE_LAST_TICK("base_last_tick");
juce::Identifier const KEY_EVENTS_FILTER("events_filter");
juce::Identifier const KEY_SECTIONS("sections");
juce::Identifier const KEY_TRACKS("tracks");
juce::Identifier const KEY_RETURNS("returns");
juce::Identifier const KEY_MEMORY_POOL("memory_pool");
juce::Identifier const KEY_STRIP("strip");
juce::Identifier const KEY_NAME("name");
juce::Identifier const KEY_START("start");
juce::Identifier const KEY_END("end");
juce::Identifier const KEY_SUCCESSOR("successor");
juce::Identifier const KEY_PRESET("preset");
juce::Identifier const KEY_ECHO("echo");
juce::Identifier const KEY_INDEX("index");
juce::Identifier const KEY_CHANNEL("channel");
juce::Identifier const KEY_UUID("uuid");
juce::Identifier const KEY_PARENT("parent");
juce::Identifier const KEY_CLONE_OF("clone_of");
juce::Identifier const KEY_FILTER("filter");
juce::Identifier const KEY_RULE("rule");
juce::Identifier const KEY_RULES("rules");
juce::Identifier const KEY_SECTION("section");
juce::Identifier const KEY_AUTO_SUSTAIN("auto_sustain");
juce::Identifier const KEY_AUDIO_LOOP("audio_loop");

constexpr int META_TRACK_NAME = 0x03;

// The returned var holds a counted reference to the new object, so a raw pointer from
// getDynamicObject() stays good while that var or a copy of it lives.
juce::var object()
{
    return juce::var(new juce::DynamicObject());
}

// Most significant byte first, the order in which Style::load puts the version together again: 258
// becomes 00 00 01 02. The shifts work on the unsigned value, so a negative int also gives its
// four two's complement bytes.
juce::MemoryBlock be32(int value)
{
    uint8_t b[4] = { uint8_t(uint32_t(value) >> 24), uint8_t(uint32_t(value) >> 16), uint8_t(uint32_t(value) >> 8),
                     uint8_t(value) };
    return juce::MemoryBlock(b, 4);
}

/** A filter as three hexadecimal words, bit k of the set being event id k. */
juce::var filterToVar(kormi::midi::EventsFilter const& filter)
{
    // Written as text since a 64-bit word with its top bit set does not fit a signed JSON integer.
    // Padding gives words of equal length: with just event id 65 set, the second word is
    // 0000000000000002 and the others are sixteen zeros.
    juce::Array<juce::var> words;
    for (auto w : filter.m_bits)
        words.add(juce::String::toHexString((juce::int64) w).paddedLeft('0', 16));
    return words;
}

// Inverse of filterToVar. Words past the size of the set are ignored, and a word missing from the
// array, or a value that is no array, leaves the bits as the filter's constructor set them.
kormi::midi::EventsFilter filterFromVar(juce::var const& v)
{
    kormi::midi::EventsFilter filter;
    if (auto const* words = v.getArray())
        for (int i = 0; i < words->size() && i < (int) filter.m_bits.size(); ++i)
            filter.m_bits[(size_t) i] = (uint64_t) words->getReference(i).toString().getHexValue64();
    // Bits above the last event id stay clear whatever the file says.
    filter.m_bits[2] &= (uint64_t(1) << (kormi::midi::EventId::Count - 128)) - 1;
    return filter;
}

/** Section reference in the document: index of a section, -1 for none. */
int sectionIndex(Style const& style, Style::Section const* s)
{
    // Compares addresses, so an echo, which hangs on its section and is not in the list itself,
    // gives -1 just as a null pointer does.
    for (size_t i = 0; i < style.m_sections.size(); ++i)
        if (style.m_sections[i] == s)
            return (int) i;
    return -1;
}

// Builds the part of the style that MIDI tracks cannot carry; the events themselves go into the
// track chunks in Style::write. Pointers between sections and tracks become list positions, which
// loadDocument turns back into pointers, so the order of both arrays carries meaning.
juce::var documentOf(Style const& style)
{
    auto doc = object();
    auto* d = doc.getDynamicObject();
    d->setProperty(KIND_KEY, style.m_kind);
    d->setProperty(KEY_RESOURCE, (int) style.m_resourceType);
    // An empty string stands for no chord; loadDocument skips it without trying to parse it.
    d->setProperty(KEY_CHORD, style.m_chord.isChord() ? style.m_chord.toString() : juce::String());
    d->setProperty(FLAGS_KEY, (int) style.m_flags);
    d->setProperty(KEY_STRUCTURE, style.m_structureFlags);
    d->setProperty(KEY_BASE_LAST_TICK, style.m_baseLastTick);
    d->setProperty(KEY_EVENTS_FILTER, filterToVar(style.m_eventsFilter));

    juce::Array<juce::var> sections;
    for (auto const* s : style.m_sections)
    {
        auto o = object();
        auto* so = o.getDynamicObject();
        so->setProperty(KEY_NAME, s->m_name);
        // Ticks are unsigned 32-bit values, so they are widened to 64 bits: a cast to int would
        // turn a tick from 2147483648 upwards into a negative number.
        so->setProperty(KEY_START, (juce::int64) s->m_start);
        so->setProperty(KEY_END, (juce::int64) s->m_end);
        so->setProperty(KIND_KEY, s->m_kind);
        so->setProperty(FLAGS_KEY, (int) s->m_flags);
        so->setProperty(KEY_SUCCESSOR, sectionIndex(style, s->m_pSuccessor));
        so->setProperty(KEY_PRESET, s->m_preset);
        // An echo is stored with its two bounds; loadDocument gives it the name and kind of the
        // section it belongs to. A missing key means that the section has no echo.
        if (s->m_pEcho != nullptr)
        {
            auto e = object();
            e.getDynamicObject()->setProperty(KEY_START, (juce::int64) s->m_pEcho->m_start);
            e.getDynamicObject()->setProperty(KEY_END, (juce::int64) s->m_pEcho->m_end);
            so->setProperty(KEY_ECHO, e);
        }
        sections.add(o);
    }
    d->setProperty(KEY_SECTIONS, sections);

    juce::Array<juce::var> tracks;
    for (auto const* t : style.m_tracks)
    {
        auto to = t->toObject(true);
        to->setProperty(KEY_INDEX, t->m_index);
        to->setProperty(KEY_CHANNEL, t->m_channel);
        to->setProperty(KEY_UUID, t->getIdentity().toString());
        // The parent is stored as its position in the track list, found by address; -1 stays when
        // the track has no parent. This position, not the index property, is what loadDocument
        // uses to restore the link.
        int parent = -1;
        for (size_t i = 0; i < style.m_tracks.size(); ++i)
            if (style.m_tracks[i] == t->m_pParentTrack)
                parent = (int) i;
        to->setProperty(KEY_PARENT, parent);
        // The track it was cloned from, by identity: presets give a clone no strip of its
        // own, so the link must outlive a save, or a preset written beside the clone would
        // give the wrong strips to the tracks after it once the style is read again.
        if (!t->m_cloneOf.isNull())
            to->setProperty(KEY_CLONE_OF, t->m_cloneOf.toString());
        if (t->m_pEventsFilter != nullptr)
            to->setProperty(KEY_FILTER, filterToVar(*t->m_pEventsFilter));
        if (t->m_pCTA != nullptr)
            to->setProperty(KEY_RULE, t->m_pCTA->toObject());
        // Per-section rules in section order, so equal styles give equal bytes.
        juce::Array<juce::var> rules;
        // The rule map is keyed by the address of a section or of its echo, which means nothing in
        // a file. Walking the sections instead of the map gives a fixed order and turns each key
        // into a position and a flag: the rule for the echo of the third section is stored as
        // section 2, echo true.
        for (size_t i = 0; i < style.m_sections.size(); ++i)
        {
            auto* s = style.m_sections[i];
            for (int echo = 0; echo < 2; ++echo)
            {
                // The first pass looks up the section, the second its echo. A section without an
                // echo gives a null key in the second pass, which is skipped.
                void* key = echo == 0 ? (void*) s : (void*) s->m_pEcho.get();
                if (key == nullptr)
                    continue;
                if (auto it = t->m_ctas.find(key); it != t->m_ctas.end() && it->second != nullptr)
                {
                    auto r = object();
                    r.getDynamicObject()->setProperty(KEY_SECTION, (int) i);
                    r.getDynamicObject()->setProperty(KEY_ECHO, echo == 1);
                    r.getDynamicObject()->setProperty(KEY_RULE, it->second->toObject());
                    rules.add(r);
                }
            }
        }
        to->setProperty(KEY_RULES, rules);
        // The presence of the key says that the track has an auto sustain object, and its value
        // says whether that is active. An inactive one is therefore written as false instead of
        // being left out.
        if (t->m_pAutoSustain != nullptr)
            to->setProperty(KEY_AUTO_SUSTAIN, t->m_pAutoSustain->m_active);
        if (t->m_audioLoop)
            to->setProperty(KEY_AUDIO_LOOP, true);
        tracks.add(juce::var(to.get()));
    }
    d->setProperty(KEY_TRACKS, tracks);

    if (style.m_pOwnReturns != nullptr)
        d->setProperty(KEY_RETURNS, Style::returnsToObject(*style.m_pOwnReturns));
    if (style.m_spMemoryPool != nullptr)
        d->setProperty(KEY_MEMORY_POOL, style.m_spMemoryPool->m_storedPrototypes);
    // The qualified call picks the base class version, which stores the style's own strip apart
    // from the strips of its tracks.
    d->setProperty(KEY_STRIP, juce::var(style.AudioSource::toObject(true).get()));
    return doc;
}

/*  Which events of a file track a sequence takes: not the leading track name when
    asked, no zero tempo (it would stop time), no malformed meta event.
*/
class TrackEventFilter
{
public:
    explicit TrackEventFilter(bool skipLeadingName) : m_skipLeadingName(skipLeadingName) {}

    /** Whether the event goes into the sequence; `first` tells the track's first event. */
    bool operator()(juce::MidiMessage const& m, bool first) const
    {
        // Style::write puts the track's name as an event at tick 0 in front of the stored events.
        // Dropping it on reading keeps it out of the model's sequence; otherwise each save and
        // load would add one more name event. A name event further on, or at a later tick, is
        // kept.
        if (first && m_skipLeadingName && m.isMetaEvent() && m.getMetaEventType() == META_TRACK_NAME
            && m.getTimeStamp() == 0)
            return false;
        // The length test limits this branch to well-formed tempo events whose value gives no
        // seconds per quarter. A tempo event of another length goes on to the malformed event
        // check below.
        if (m.isTempoMetaEvent() && m.getMetaEventLength() == 3 && !kormi::midi::tempoSecondsPerQuarter(m))
        {
            spdlog::warn("Ignoring a tempo of 0 at tick {0}", (juce::int64) m.getTimeStamp());
            return false;
        }
        if (m.isMetaEvent() && !kormi::midi::isSoundMetaEvent(m))
        {
            spdlog::warn("Ignoring a malformed meta event of type {0} at tick {1}", m.getMetaEventType(),
                         (juce::int64) m.getTimeStamp());
            return false;
        }
        return true;
    }

private:
    bool m_skipLeadingName;
};

/** Copies a file track into a sequence, through the track event filter. */
void addEvents(juce::MidiMessageSequence const& from, kormi::midi::MessageSequence& to, bool skipLeadingName)
{
    // The exchange in the loop yields true for the first event and false from then on, even when
    // the filter drops that first event. At most one leading name is therefore removed: of two
    // name events at tick 0, the second stays.
    TrackEventFilter const keep(skipLeadingName);
    bool first = true;
    kormi::midi::EventHolderBatch holders;
    for (auto const* e : from)
        if (keep(e->message, std::exchange(first, false)))
            to.addEvent(holders.make(e->message));
}

/*  Track `index` of the file into a sequence: parsed straight from the file's bytes
    when the file was read without parsing its tracks.
*/
juce::Result loadTrackEvents(MidiFile const& f, size_t index, kormi::midi::MessageSequence& to, bool skipLeadingName)
{
    // The index must be below the file's track count; loadDocument compares the counts before it
    // calls this. Both branches use the same filter, so a track gives the same choice of events
    // whether the file was parsed beforehand or not.
    if (!f.m_tracks.empty())
    {
        addEvents(f.m_tracks[index], to, skipLeadingName);
        return juce::Result::ok();
    }
    auto const& body = f.m_trackData[index];
    double end = 0;
    TrackEventFilter const keep(skipLeadingName);
    if (auto r = MidiFile::parseTrack(static_cast<uint8_t const*>(body.getData()), body.getSize(), to, end, keep);
        r.failed())
        return juce::Result::fail("Track " + juce::String((juce::int64) index) + ": " + r.getErrorMessage());
    return juce::Result::ok();
}

// The first four bytes by which readImage tells a protected file from a plain one. They are
// compared by length, without the terminating zero.
constexpr char const* PROTECTED_MAGIC = "QUAM";

/** The key handler of protected style files: the style resource kind's. */
std::unique_ptr<kormi::crypto::AESStreamHandler> protectionHandler(Style const& style)
{
    // A factory that is set replaces the default entirely and may return null, which the callers
    // take as no key being available. Without one, the style's current resource type decides; in
    // readImage that is the type held before the new document is loaded.
    if (Style::m_protectionHandlerFactory)
        return Style::m_protectionHandlerFactory();
    return std::make_unique<Resource::AESHandler>(style.m_resourceType == Resource::Pad ? Resource::Pad
                                                                                        : Resource::Style);
}

/*  The rules of a style repeat: most tracks have one per section, and most are alike.
    A rule whose text was read before is a clone of the one read then.
*/
class RuleReader
{
public:
    // Hands the caller a rule of its own in either case, so tracks can change or drop theirs
    // without touching another. If three sections carry the same text, the first is parsed and the
    // other two are cloned from the stored copy. The match is on the exact source text, so the
    // same rule with different spacing is parsed again.
    std::unique_ptr<CTA> read(kormi::PlainJSONDocument::Value value)
    {
        auto const text = value.sourceText();
        if (!text.empty())
            for (auto const& [seen, rule] : m_read)
                if (seen == text)
                    return rule->clone();
        // A rule that cannot be made from the value is returned as null and not remembered; a
        // value without source text is parsed on each call.
        auto rule = CTA::fromObject(value.toVar());
        if (rule != nullptr && !text.empty())
            m_read.emplace_back(text, rule->clone());
        return rule;
    }

private:
    // The views point into the text of the JSON document, so the reader must not outlive that
    // document or the bytes it reads in place.
    std::vector<std::pair<std::string_view, std::unique_ptr<CTA>>> m_read;
};

// Fills the style from its own document and the MIDI tracks beside it. Sections come before tracks
// because section rules refer to them by position, and parents are linked when the tracks are
// complete. A failure returns with the style partly filled; readImage then resets it.
juce::Result loadDocument(Style& style, MidiFile const& f, kormi::PlainJSONDocument::Value d)
{
    if (!d.isObject())
        return juce::Result::fail("The style document is not an object");
    auto const sections = d[KEY_SECTIONS];
    auto const tracks = d[KEY_TRACKS];
    int const numTracks = tracks.isArray() ? tracks.size() : 0;
    // MIDI track 0 holds the style's own events and track i + 1 those of style track i, so a
    // document with 3 tracks needs a file with 4. The check also keeps the track indexes used
    // below within the file.
    if ((int) f.numTracks() != numTracks + 1)
        return juce::Result::fail("The file has " + juce::String(f.numTracks()) + " MIDI tracks for "
                                  + juce::String(numTracks) + " style tracks");

    style.m_kind = kormi::jsonInt(d[KIND_KEY].toVar(), Style::KIND_DEFAULT);
    // Anything other than the pad type, a missing key included, is read as a style.
    style.m_resourceType =
        kormi::jsonInt(d[KEY_RESOURCE].toVar(), 0) == Resource::Pad ? Resource::Pad : Resource::Style;
    if (auto chord = d[KEY_CHORD].toString(); chord.isNotEmpty() && !style.m_chord.parse(chord))
        spdlog::warn("Ignoring the style chord {0}", chord.toStdString());
    style.m_flags = (uint32_t) kormi::jsonInt(d[FLAGS_KEY].toVar(), 0);
    style.m_structureFlags = kormi::jsonInt(d[KEY_STRUCTURE].toVar(), 0);
    style.m_baseLastTick = kormi::jsonInt(d[KEY_BASE_LAST_TICK].toVar(), 0);
    if (auto const filter = d[KEY_EVENTS_FILTER]; filter.exists())
        style.m_eventsFilter = filterFromVar(filter.toVar());
    if (auto const strip = d[KEY_STRIP]; strip.isObject())
        style.AudioSource::fromObject(*strip.toVar().getDynamicObject());

    if (auto r = loadTrackEvents(f, 0, style.m_events, false); r.failed())
        return r;

    // A bound past the longest time a track holds is written as a delta no reader takes.
    auto const tickOf = [](kormi::PlainJSONDocument::Value const& value, unsigned int& tick) {
        // The value is read as 64 bits and the range test uses that, not the narrowed tick, so
        // 4294967296 is refused although it would narrow to 0. A missing bound counts as 0. The
        // tick is stored even when the result is false, so callers must give up on false.
        auto const t = kormi::jsonInt64(value.toVar(), 0);
        tick = (unsigned int) t;
        return t >= 0 && t <= MidiFile::MAX_TICK;
    };
    // A successor may be a section further down the list, so positions are collected here and
    // turned into pointers once the sections are complete.
    std::vector<int> successors;
    if (sections.isArray())
        for (auto const v : sections)
        {
            // Owned by the local pointer until it joins the style's list, so an early return for a
            // bad bound frees the section together with its echo.
            auto section = std::make_unique<Style::Section>(&style, nullptr);
            section->m_name = v[KEY_NAME].toString();
            if (!tickOf(v[KEY_START], section->m_start) || !tickOf(v[KEY_END], section->m_end))
                return juce::Result::fail("Section " + juce::String((int) style.m_sections.size() + 1)
                                          + " lies outside the time a MIDI track holds");
            section->m_kind = kormi::jsonInt(v[KIND_KEY].toVar(), 0);
            section->m_flags = (uint32_t) kormi::jsonInt(v[FLAGS_KEY].toVar(), 0);
            section->m_preset = kormi::jsonInt(v[KEY_PRESET].toVar(), -1);
            successors.push_back(kormi::jsonInt(v[KEY_SUCCESSOR].toVar(), -1));
            if (auto const e = v[KEY_ECHO]; e.isObject())
            {
                section->m_pEcho = std::make_unique<Style::Section>(&style, section.get());
                section->m_pEcho->m_name = section->m_name;
                section->m_pEcho->m_kind = section->m_kind;
                if (!tickOf(e[KEY_START], section->m_pEcho->m_start) || !tickOf(e[KEY_END], section->m_pEcho->m_end))
                    return juce::Result::fail("The echo of section " + juce::String((int) style.m_sections.size() + 1)
                                              + " lies outside the time a MIDI track holds");
            }
            style.m_sections.push_back(section.release());
        }
    // A position outside the list, -1 included, leaves the section without this link instead of
    // failing the load.
    for (size_t i = 0; i < successors.size(); ++i)
        if (successors[i] >= 0 && successors[i] < (int) style.m_sections.size())
            style.m_sections[i]->m_pSuccessor = style.m_sections[(size_t) successors[i]];

    // One reader serves the tracks together, so a rule is also cloned when another track had the
    // same text. It goes away with this function, while the document's text is still there.
    RuleReader rules;
    std::vector<int> parents;
    int trackIndex = 0;
    for (auto const o : tracks)
    {
        if (!o.isObject())
            return juce::Result::fail("Track " + juce::String(trackIndex + 1) + " is not an object");
        auto track = std::make_unique<Track>();
        // The track's own members; the rules are read here.
        track->fromObject(
            *o.toVarWithout({ KEY_RULE.getCharPointer().getAddress(), KEY_RULES.getCharPointer().getAddress() })
                 .getDynamicObject());
        // The stored identity must come back unchanged, as the clone_of value of another track
        // refers to it.
        track->setIdentity(juce::Uuid(o[KEY_UUID].toString()));
        // Absent in files written before clones were linked: no link. A link to no track
        // of the style counts as none (Style::isCloneOfATrack).
        if (auto const cloneOf = o[KEY_CLONE_OF]; cloneOf.isString())
            track->m_cloneOf = juce::Uuid(cloneOf.toString());
        // Values outside 0 to 16 are pulled to the nearest bound: 20 becomes 16, and a missing
        // channel becomes 0.
        track->m_channel = juce::jlimit(0, 16, kormi::jsonInt(o[KEY_CHANNEL].toVar(), 0));
        parents.push_back(kormi::jsonInt(o[KEY_PARENT].toVar(), -1));
        if (auto const filter = o[KEY_FILTER]; filter.exists())
            track->m_pEventsFilter = std::make_unique<kormi::midi::EventsFilter>(filterFromVar(filter.toVar()));
        // Without a rule object the track ends up with no rule, whatever its constructor or
        // fromObject has set.
        if (auto const rule = o[KEY_RULE]; rule.isObject())
            track->m_pCTA = rules.read(rule);
        else
            track->m_pCTA.reset();
        if (auto const sectionRules = o[KEY_RULES]; sectionRules.isArray())
            for (auto const r : sectionRules)
            {
                // A missing section gives -1. An entry whose position is not in the section list
                // is skipped, and the rest of the track still loads.
                int const index = kormi::jsonInt(r[KEY_SECTION].toVar(), -1);
                if (index < 0 || index >= (int) style.m_sections.size())
                    continue;
                auto* s = style.m_sections[(size_t) index];
                // The key has to be the same address that documentOf looks up: the section itself
                // or its echo. An entry for the echo of a section that has none gives null and is
                // dropped.
                void* key = (bool) r[KEY_ECHO].toVar() ? (void*) s->m_pEcho.get() : (void*) s;
                if (key != nullptr)
                    if (auto rule = rules.read(r[KEY_RULE]))
                        track->m_ctas[key] = std::move(rule);
            }
        if (auto const autoSustain = o[KEY_AUTO_SUSTAIN]; autoSustain.exists())
        {
            track->m_pAutoSustain = std::make_unique<Track::AutoSustain>(track.get());
            track->m_pAutoSustain->m_active = autoSustain.toVar();
        }
        track->m_audioLoop = o[KEY_AUDIO_LOOP].toVar();
        // The offset of 1 passes over the style's own events in track 0. The leading name is
        // skipped here, while track 0 is read with its name event kept, since Style::write adds no
        // name to that one.
        if (auto r = loadTrackEvents(f, (size_t) trackIndex + 1, track->m_events, true); r.failed())
            return r;
        track->m_events.updateMatchedPairs();
        style.m_tracks.push_back(track.release());
        ++trackIndex;
    }
    // A variation's parent is a main track: a parent out of range or the track itself
    // stands for none; a parent that is a variation itself (a longer chain or a cycle)
    // makes the file unreadable.
    auto const parentOf = [&parents](size_t i) {
        // Gives the usable parent of a track, or -1. With parents 5, 1, 0 for three tracks, the
        // first is out of range and the second is the track itself, so both count as none, and the
        // third keeps parent 0.
        auto const parent = parents[i];
        return parent >= 0 && parent < (int) parents.size() && parent != (int) i ? parent : -1;
    };
    // Testing one step up is enough to find longer chains and cycles. With parents -1, 0, 1 the
    // third track fails, since its parent has parent 0; with parents 1, 0 the first track already
    // fails, since each is the other's parent.
    for (size_t i = 0; i < parents.size(); ++i)
        if (auto const parent = parentOf(i); parent >= 0 && parentOf((size_t) parent) >= 0)
            return juce::Result::fail("Track " + juce::String(i + 1) + " is a variation of track "
                                      + juce::String(parent + 1) + ", which is a variation itself");
    // A separate pass, because a parent may come later in the list than its variation. The index
    // is set from the position in the list, so it agrees with the order whatever number was
    // stored.
    for (size_t i = 0; i < style.m_tracks.size(); ++i)
    {
        auto* t = style.m_tracks[i];
        auto const parent = parentOf(i);
        t->m_pParentTrack = parent >= 0 ? style.m_tracks[(size_t) parent] : nullptr;
        t->m_index = (int) i;
        t->setAudioParent(&style, -1);
    }

    // A style whose flags say that it has its own returns but whose document holds none gets the
    // default set, so the flag and the pointer agree.
    if (auto const returns = d[KEY_RETURNS]; returns.isObject())
        style.m_pOwnReturns = Style::returnsFromObject(returns.toVar());
    else if ((style.m_structureFlags & Style::STRUCTURE_OWN_RETURNS) != 0)
        style.m_pOwnReturns = AudioSource::Returns::createDefault(Style::RETURNS_NAME);
    if (auto const pool = d[KEY_MEMORY_POOL]; pool.exists())
    {
        style.m_spMemoryPool = std::make_shared<Style::MemoryPool>();
        style.m_spMemoryPool->m_storedPrototypes = pool.toVar();
    }
    return juce::Result::ok();
}

/** The file's bytes, read at once into a block of the file's size. */
bool readWholeFile(juce::File const& file, juce::MemoryBlock& out)
{
    if (!file.existsAsFile())
        return false;
    juce::FileInputStream in(file);
    auto const size = in.getTotalLength();
    // The read call below takes an int count, so a file larger than 2147483647 bytes is refused
    // before its size is narrowed.
    if (!in.openedOk() || size < 0 || size > std::numeric_limits<int>::max())
        return false;
    out.setSize((size_t) size);
    // A short read counts as failure, so the caller does not go on with a block whose tail was not
    // filled.
    return in.read(out.getData(), (int) size) == (int) size;
}

using BankProgram = std::array<int, 3>; // bank select MSB, LSB, program

/*  The programs that the tracks choose with a bank select other than 0/0 (their
    program change after bank select MSB and LSB), each once. Programs of bank 0/0 are
    General MIDI ones, which the GM map always plays.
*/
std::set<BankProgram> bankedPrograms(Style const& style)
{
    std::set<BankProgram> found;
    for (auto const* track : style.m_tracks)
    {
        // The bank starts at 0/0 for each track and holds until another bank select, as on a MIDI
        // device. Controller 0 with value 8 followed by program 5 gives 8, 0, 5; a later program 6
        // in that track gives 8, 0, 6 without a new bank select.
        int msb = 0, lsb = 0;
        for (auto const* e : track->m_events)
        {
            auto const& m = e->m_message;
            if (m.isControllerOfType(0))
                msb = m.getControllerValue();
            else if (m.isControllerOfType(32))
                lsb = m.getControllerValue();
            else if (m.isProgramChange() && (msb != 0 || lsb != 0))
                found.insert({ msb, lsb, m.getProgramChangeNumber() });
        }
    }
    return found;
}

/*  The programs of the generic map chosen in option 31: its program files, at any
    depth, are named "(MSB LSB program) name.json". None without a map.
*/
std::set<BankProgram> genericMapPrograms()
{
    // The result stays empty when no map is chosen, when there is no working directory for
    // programs, or when the chosen folder does not exist. The caller then counts each banked
    // program as unmapped.
    std::set<BankProgram> held;
    auto const name = Settings::getString(Settings::Id::generic_map_directory);
    auto const maps = Resource::workingDirectory(Resource::ProgramGeneric);
    if (name.isEmpty() || maps == juce::File())
        return held;
    auto const folder = maps.getChildFile(name);
    if (!folder.isDirectory())
        return held;
    for (auto const& entry : juce::RangedDirectoryIterator(folder, true, "*.json", juce::File::findFiles))
    {
        auto const fileName = entry.getFile().getFileName();
        if (!fileName.startsWithChar('(') || !fileName.containsChar(')'))
            continue;
        // Takes the text between the brackets and splits it at spaces: "(8 0 5) Piano.json" gives
        // 8, 0 and 5. Two spaces in a row add an empty token, so "(8  0 5)" has four tokens and is
        // skipped.
        auto const numbers =
            juce::StringArray::fromTokens(fileName.substring(1).upToFirstOccurrenceOf(")", false, false), " ", "");
        // Checking the joined tokens for digits rejects signs and letters, which getIntValue would
        // otherwise read as a number or as 0.
        if (numbers.size() != 3 || !numbers.joinIntoString("").containsOnly("0123456789"))
            continue;
        held.insert({ numbers[0].getIntValue(), numbers[1].getIntValue(), numbers[2].getIntValue() });
    }
    return held;
}

/** Whether some track chooses a bank and program that the generic map has no program for. */
bool hasUnmappableInstruments(Style const& style)
{
    // The wanted programs are gathered first, so that a style without banked programs does not
    // cost a walk through the map's folders.
    auto const wanted = bankedPrograms(style);
    if (wanted.empty())
        return false;
    auto const held = genericMapPrograms();
    for (auto const& program : wanted)
        if (held.count(program) == 0)
            return true;
    return false;
}

// Builds a style from a MIDI file without a style document: one track per channel and sections
// from the markers. It reads the parsed tracks, so a file that holds just track bytes must have
// them parsed first, as Style::load does.
juce::Result loadForeign(Style& style, MidiFile const& f)
{
    style.m_kind = Style::KIND_MIDI;
    std::map<int, std::unique_ptr<Track>> byChannel;
    for (auto const& events : f.m_tracks)
        for (auto const* e : events)
        {
            auto const& m = e->message;
            // Channel 0 is JUCE's answer for messages without a channel, such as meta events and
            // system exclusive. They go to the style's own events, whichever file track they came
            // from.
            int const channel = m.getChannel();
            if (channel == 0)
            {
                // The event is wrapped in a sequence of its own so that it passes the same filter
                // as in other loads. Skipping names is off, since each event would count as the
                // first of its track here.
                juce::MidiMessageSequence one;
                one.addEvent(m);
                addEvents(one, style.m_events, false);
                continue;
            }
            // Events of one channel end up in one track even if several file tracks use it. The
            // map is ordered, so the style's tracks are added by rising channel number.
            auto& track = byChannel[channel];
            if (track == nullptr)
            {
                track = std::make_unique<Track>();
                track->m_channel = channel;
                // Drums (channels 9 and 10) are never transposed.
                if (channel == 9 || channel == 10)
                    track->m_pCTA = CTA::create(CTA::TYPE_NULL);
            }
            track->m_events.addEvent(m);
        }
    for (auto& [channel, track] : byChannel)
    {
        track->m_events.updateMatchedPairs();
        style.addTrack(track.release(), false);
    }

    // Sections from the markers of the style's own events.
    juce::StringArray names;
    std::vector<int> kinds;
    std::vector<unsigned int> starts;
    for (auto const* e : style.m_events)
    {
        auto const& m = e->m_message;
        // Type 6 is the marker event of standard MIDI files. A marker whose text names no section
        // kind is passed over, so the section before it runs on to the next marker that does.
        if (!m.isMetaEvent() || m.getMetaEventType() != 0x06)
            continue;
        juce::String name;
        auto const kind = SectionNames::kindOf(kormi::midi::textOfMetaEvent(m), name);
        if (kind < 0)
            continue;
        names.add(name);
        kinds.push_back(kind);
        starts.push_back((unsigned int) e->tick());
    }
    auto const length = (unsigned int) f.lengthInTicks();
    auto const successors = SectionNames::successors(names, kinds);
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        auto section = std::make_unique<Style::Section>(&style, nullptr);
        section->m_name = names[(int) i];
        section->m_kind = kinds[i];
        section->m_start = starts[i];
        // A section ends where the next one starts, and the last one ends with the file. Markers
        // at 0, 1920 and 3840 in a file of 7680 ticks give ends of 1920, 3840 and 7680. The
        // maximum keeps the last section from ending before its start.
        section->m_end = i + 1 < starts.size() ? starts[i + 1] : std::max(length, starts[i]);
        if (kinds[i] == SectionNames::KIND_ENDING)
            section->m_flags = Style::Section::FLAG_STOP;
        style.m_sections.push_back(section.release());
    }
    // Done after the sections are complete, since a successor can lie further down the list. A
    // negative entry leaves the link unset.
    for (size_t i = 0; i < successors.size(); ++i)
        if (successors[i] >= 0)
            style.m_sections[i]->m_pSuccessor = style.m_sections[(size_t) successors[i]];
    // Just the first section is looked at: if it is of the events base kind, the structure flag is
    // set and the base runs to that section's end tick.
    if (!style.m_sections.empty() && style.m_sections.front()->m_kind == SectionNames::KIND_EVENTS_BASE)
    {
        style.m_structureFlags |= Style::STRUCTURE_EVENTS_BASE;
        style.m_baseLastTick = (int) style.m_sections.front()->m_end;
    }
    return juce::Result::ok();
}

/*  Each track of a foreign style takes the rules of its channel's entries in the
    channel table: the rule of the first segment that has an entry for it is the
    track's own, and a section that a later segment names with another entry for the
    channel gets that entry's rule. The track is named after its first entry.
*/
void applyChannelTable(Style& style)
{
    if (style.m_spCASM == nullptr || style.m_spCASM->m_segments.empty())
        return;
    auto const& segments = style.m_spCASM->m_segments;
    for (auto* track : style.m_tracks)
    {
        auto const* first = style.ctab(nullptr, track);
        if (first == nullptr)
            continue;
        // Keyed by section address, as the tracks' rule maps are. A section that gets no entry
        // here has no rule of its own from the table.
        std::unordered_map<void*, std::unique_ptr<CTA>> sections;
        for (auto* section : style.m_sections)
            for (auto const& segment : segments)
                if (segment.appliesTo(section->m_name))
                {
                    // The entries are compared by address. If the segment leads to the entry that
                    // already gives the track its own rule, no second copy is stored for the
                    // section.
                    if (auto const* entry = style.ctab(&segment, track); entry != nullptr && entry != first)
                        sections.emplace(section, CASM::ruleOf(*entry));
                    // The first segment that applies to the section and has an entry for the track
                    // settles it, even if that entry is the track's own. A segment that applies
                    // but has no entry for this track lets the search go on.
                    if (style.ctab(&segment, track) != nullptr)
                        break;
                }
        track->setCTAs(CASM::ruleOf(*first), std::move(sections));
        if (first->name.isNotEmpty())
            track->setName(first->name);
    }
}
} // namespace

// Fills the style from a file's chunks and tracks. It appends sections and tracks, so the style
// must be empty beforehand; readImage clears it. The model comes first, then the other chunks,
// then what is worked out from both, such as the tempo and the channel table's rules.
juce::Result Style::load(MidiFile const& f)
{
    m_ppq = f.m_ppq;
    m_version = 0;
    // The document reads its text in place: the records live as long as it.
    std::vector<MidiFile::Record> records;
    // Declared after the records, so it is destroyed before the bytes it refers to.
    kormi::PlainJSONDocument doc;
    bool own = false;
    if (auto const* vntl = f.findChunk(MidiFile::TAG_VNTL))
    {
        if (auto r = MidiFile::parseRecords(vntl->data, records); r.failed())
            return juce::Result::fail("VNTL: " + r.getErrorMessage());
        for (auto const& r : records)
        {
            if (r.tag == MidiFile::TAG_STLE && r.data.getSize() >= 4)
            {
                auto const* p = static_cast<uint8_t const*>(r.data.getData());
                // Four bytes, most significant first, as be32 writes them: 00 00 01 02 gives 258.
                // The version stays 0 for a file without this record or with fewer than four bytes
                // in it.
                m_version = int((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
            }
            else if (r.tag == MidiFile::TAG_JSON)
            {
                if (auto j = MidiFile::parseJson(r.data, doc); j.failed())
                    return juce::Result::fail("VNTL JSON: " + j.getErrorMessage());
                own = true;
            }
        }
    }

    if (own)
    {
        if (auto r = loadDocument(*this, f, doc.root()); r.failed())
            return r;
    }
    else if (f.m_tracks.empty() && !f.m_trackData.empty())
    {
        // The file is const and may hold its tracks as bytes, while loadForeign walks parsed
        // tracks. A copy is parsed instead; a style with its own document does without this, since
        // its tracks are parsed straight into the sequences.
        MidiFile parsed = f;
        if (auto r = parsed.parseTrackData(); r.failed())
            return r;
        if (auto r = loadForeign(*this, parsed); r.failed())
            return r;
    }
    else if (auto r = loadForeign(*this, f); r.failed())
    {
        return r;
    }

    // Broken presets or pads stop the load, while a channel table that cannot be parsed costs just
    // a warning. Chunks with other tags are kept with their bytes, so that Style::write can put
    // them back.
    for (auto const& c : f.m_chunks)
    {
        if (c.tag == MidiFile::TAG_VNTL)
            continue;
        if (c.tag == MidiFile::TAG_PRST)
        {
            if (auto r = MidiFile::Prst::decode(c.data, m_presets); r.failed())
                return r;
        }
        else if (c.tag == MidiFile::TAG_PADS)
        {
            if (auto r = MidiFile::Pad::decode(c.data, m_pads); r.failed())
                return r;
        }
        else if (c.tag == MidiFile::TAG_CASM)
        {
            m_spCASM = std::make_shared<CASM>();
            if (auto r = m_spCASM->parse(c.data); r.failed())
                spdlog::warn("Ignoring the channel table of style {0}: {1}", m_file.getFullPathName().toStdString(),
                             r.getErrorMessage().toStdString());
        }
        else
        {
            m_unknownChunks.emplace_back(c.tag, c.data);
        }
    }

    // The first event with a usable tempo decides: half a second per quarter gives 120 beats per
    // minute. Without one, the tempo keeps the value it had before.
    for (auto const* e : m_events)
        if (auto const seconds = kormi::midi::tempoSecondsPerQuarter(e->m_message))
        {
            m_tempo = 60.0 / *seconds;
            break;
        }
    m_events.updateMatchedPairs();
    createInstructions();
    updateSectionIterators(nullptr);
    // This has to follow the chunk loop, which reads the channel table, and the model, whose
    // tracks and sections receive the rules. A style with its own document has its rules stored
    // there and skips the step.
    if (!own)
    {
        applyChannelTable(*this);
        m_unmappableInstruments = hasUnmappableInstruments(*this);
        // The application's resolver gives the tracks their instruments and clears the
        // mark when every program found one.
        if (m_foreignInstrumentResolver)
            m_foreignInstrumentResolver(*this);
    }
    return juce::Result::ok();
}

MidiFile::Prst::Prst(Style const& style) : m_slots(style.m_presets) {}
MidiFile::Pad::Pad(Style const& style) : m_pads(style.m_pads) {}

// Serialises the model in the layout that load expects: the style's events as track 0, one track
// for each style track, then the chunks. It leaves the style's file name, version and modified
// mark alone; the overload that takes a file updates those after a successful save.
bool Style::write(juce::OutputStream& stream)
{
    MidiFile f;
    f.m_format = 1;
    f.m_ppq = m_ppq;
    // One end time is taken for the whole style and passed to the body of each track.
    double const end = endTick();
    // The tracks are encoded straight from the model's sequences.
    f.m_trackData.push_back(MidiFile::trackBody(m_events, nullptr, end));
    for (auto const* t : m_tracks)
    {
        // Lets other MIDI programs show the track's name. On reading, the track event filter drops
        // this event again, so it does not pile up in the sequence.
        auto name = juce::MidiMessage::textMetaEvent(META_TRACK_NAME, t->getName());
        name.setTimeStamp(0);
        // Written first among the events at tick 0.
        f.m_trackData.push_back(MidiFile::trackBody(t->m_events, &name, end));
    }

    std::vector<MidiFile::Record> vntl;
    // The version written is that of the current format, not the m_version that was read, because
    // the document beside it is produced by the current code.
    vntl.push_back({ MidiFile::TAG_STLE, be32(MidiFile::VERSION) });
    vntl.push_back({ MidiFile::TAG_JSON, MidiFile::jsonBytes(documentOf(*this)) });
    f.m_chunks.push_back({ MidiFile::TAG_VNTL, MidiFile::writeRecords(vntl) });
    if (auto prst = MidiFile::Prst::encode(m_presets); !prst.isEmpty())
        f.m_chunks.push_back({ MidiFile::TAG_PRST, prst });
    if (!m_pads.isVoid())
        f.m_chunks.push_back({ MidiFile::TAG_PADS, MidiFile::Pad::encode(m_pads) });
    // The table goes out as its stored bytes and is not rebuilt from the parsed segments.
    if (m_spCASM != nullptr)
        f.m_chunks.push_back({ MidiFile::TAG_CASM, m_spCASM->m_bytes });
    // Chunks that load kept without interpreting them follow the ones handled above, in the order
    // in which they were read.
    for (auto const& [tag, bytes] : m_unknownChunks)
        f.m_chunks.push_back({ tag, bytes });
    return f.write(stream);
}
} // namespace vantelo

namespace vantelo
{
bool Style::read(juce::File const& file, IProgress* progress)
{
    auto const path = file.getFullPathName().toStdString();
    // A failed read leaves an empty new style, not the one that was open before. The path is
    // copied up front, so the message does not depend on the style's state.
    auto fail = [&](juce::String const& reason) {
        clearToNew();
        spdlog::error("Failed to read style {0}: {1}", path, reason.toStdString());
        return false;
    };
    if (progress != nullptr)
        progress->value(0.0);

    juce::MemoryBlock image;
    if (!readWholeFile(file, image))
        return fail("the file cannot be opened");
    return readImage(std::move(image), file, progress);
}

// Takes the image by value because a protected one is replaced by its decrypted content. Both
// forms then go through the same parsing. A failure or a cancel resets the style to new and
// returns false.
bool Style::readImage(juce::MemoryBlock image, juce::File const& file, IProgress* progress)
{
    auto const path = file.getFullPathName().toStdString();
    auto fail = [&](juce::String const& reason) {
        clearToNew();
        spdlog::error("Failed to read style {0}: {1}", path, reason.toStdString());
        return false;
    };

    bool isProtected = false;
    // The size is tested first, so that a file of fewer than four bytes is not read past its end.
    if (image.getSize() >= 4 && std::memcmp(image.getData(), PROTECTED_MAGIC, 4) == 0)
    {
        auto handler = protectionHandler(*this);
        if (handler == nullptr)
            return fail("the file is protected and no key is available");
        // With false the stream reads from the image without copying it, so the image must stay as
        // it is until the content has been read completely. That is why the decrypted bytes go
        // into a block of their own and replace the image last.
        juce::MemoryInputStream source(image, false);
        // Neither pointer is owned by the decrypting stream: the source is a local object and the
        // handler stays with its unique_ptr. Both are declared before the stream and so outlive
        // it.
        kormi::crypto::AESInputStream stream(
            juce::OptionalScopedPointer<juce::InputStream>(&source, false),
            juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler>(handler.get(), false));
        if (stream.getErrorText().isNotEmpty())
            return fail("the protected content cannot be read: " + stream.getErrorText());
        juce::MemoryBlock plain;
        stream.readIntoMemoryBlock(plain);
        image = std::move(plain);
        isProtected = true;
    }
    else if (!MidiFile::isPlain(image.getData(), image.getSize()))
    {
        return fail("Not a MIDI file");
    }
    if (progress != nullptr)
        progress->value(0.3);

    // The tracks are parsed later, once, straight into the style's sequences.
    MidiFile parsed;
    // False leaves the tracks as bytes. Decrypted content skips the plain file test above, so this
    // is where content that is no MIDI file is turned down.
    if (auto r = parsed.read(image.getData(), image.getSize(), false); r.failed())
        return fail(r.getErrorMessage());
    // The one place where cancelling takes effect; once load has started, it runs to its end.
    if (progress != nullptr && progress->cancel())
        return fail("cancelled");

    // Loading appends to the style, so the old content has to go first. The file is set before
    // load because the warning about a bad channel table names it.
    clearToNew();
    m_file = file;
    if (auto r = load(parsed); r.failed())
        return fail(r.getErrorMessage());
    // The extension alone is enough to mark the style, so a plain file named .pmid is encrypted
    // when it is saved again.
    m_protected = isProtected || file.hasFileExtension(".pmid");
    m_modified = false;
    if (progress != nullptr)
        progress->value(1.0);
    return true;
}

// Serialises to memory, writes that to a temporary file and then replaces the target. A failure
// before the replacement leaves the existing file as it was, and the style keeps its modified
// mark.
bool Style::write(juce::File const& file)
{
    auto const path = file.getFullPathName().toStdString();
    // Protection stays with the style: one read from a protected file is also encrypted when saved
    // under a name with another extension.
    bool const isProtected = m_protected || file.hasFileExtension(".pmid");

    juce::MemoryOutputStream content;
    if (!write(content))
    {
        spdlog::error("Failed to write style {0}", path);
        return false;
    }

    // JUCE places the temporary file beside the target, so replacing it is a move within one
    // folder, and deletes it when this object goes out of scope. The error returns therefore need
    // no cleanup.
    juce::TemporaryFile temp(file);
    {
        // The inner block ends the stream's life before the replacement below, since some
        // platforms refuse to move a file that is still open.
        auto out = temp.getFile().createOutputStream();
        if (out == nullptr || out->failedToOpen())
        {
            spdlog::error("Failed to write style {0}: {1}", path,
                          out != nullptr ? out->getStatus().getErrorMessage().toStdString()
                                         : std::string("cannot open"));
            return false;
        }
        bool ok = false;
        if (isProtected)
        {
            auto handler = protectionHandler(*this);
            if (handler == nullptr)
            {
                spdlog::error("Failed to write style {0}: no key is available for a protected style", path);
                return false;
            }
            // Declared last in this block, so it is destroyed while the output stream and the
            // handler, which it does not own, still exist.
            kormi::crypto::AESOutputStream aes(
                juce::OptionalScopedPointer<juce::OutputStream>(out.get(), false),
                juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler const>(handler.get(), false));
            ok = aes.write(content.getData(), content.getDataSize());
            // Flushed before the result is taken, so that an error which shows up while the last
            // data goes out also counts as a failed write.
            aes.flush();
            ok = ok && !aes.failed();
        }
        else
        {
            ok = out->write(content.getData(), content.getDataSize());
        }
        // JUCE's file stream buffers its data, so a full disk may show up just here. The status is
        // therefore checked after the flush, in addition to the result of the write.
        out->flush();
        if (!ok || out->getStatus().failed())
        {
            spdlog::error("Failed to write style {0}", path);
            return false;
        }
    }
    if (!kormi::replaceTargetDurably(temp))
    {
        spdlog::error("Failed to write style {0}", path);
        return false;
    }
    // Updated after the target has been replaced. Had this come earlier, a failed save would leave
    // the style marked as unmodified and tied to a file that does not hold it.
    m_file = file;
    m_version = MidiFile::VERSION;
    m_modified = false;
    m_protected = isProtected;
    spdlog::info("Style {0} has been written successfully", path);
    return true;
}
} // namespace vantelo
