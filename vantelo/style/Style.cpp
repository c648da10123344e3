#include "vantelo/style/Style.h"

#include "kormi/midi/Events.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/SectionNames.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo
{
namespace
{
constexpr int META_MARKER = 0x06;

unsigned int barTicks(unsigned int ppq, kormi::midi::TimeSignature const& ts)
{
    return ts.m_numerator > 0 && ts.m_denominator > 0
               ? ppq * 4u * (unsigned) ts.m_numerator / (unsigned) ts.m_denominator
               : 0u;
}

bool isSectionMarker(juce::MidiMessage const& m)
{
    // "SFF1"/"SFF2" name the format of a foreign file, not a section.
    return m.isMetaEvent() && m.getMetaEventType() == META_MARKER && !kormi::midi::textOfMetaEvent(m).startsWith("SFF");
}

std::unique_ptr<Style::Section> copySection(Style::Section const& s, Style* style, Style::Section* owner)
{
    auto c = std::make_unique<Style::Section>(style, owner);
    c->m_name = s.m_name;
    c->m_kind = s.m_kind;
    c->m_start = s.m_start;
    c->m_end = s.m_end;
    c->m_flags = s.m_flags;
    c->m_preset = s.m_preset;
    if (s.m_pEcho != nullptr)
        c->m_pEcho = copySection(*s.m_pEcho, style, c.get());
    return c;
}

template <class T>
int indexIn(std::vector<T*> const& list, T const* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : int(it - list.begin());
}
} // namespace

Style::Style()
{
    // The style's own strip in the mixers and its group in a preset's mixer carry this name.
    setName(MASTER_NAME);
    setDefaultEventsFilter();
}

void Style::fromObject(juce::DynamicObject const& object)
{
    AudioSource::fromObject(object);
    if (getName().isEmpty())
        setName(MASTER_NAME);
}

void Style::setDefaultEventsFilter()
{
    // The configured default filter; when none is configured a new style lets every
    // event through, since an empty filter would silence all of it.
    auto xml = Settings::getXml(Settings::Id::style_events_filter);
    if (xml == nullptr || !m_eventsFilter.fromXmlElement(xml.get(), xml->getTagName()))
        m_eventsFilter = kormi::midi::EventsFilter::all();
}

void Style::clearToNew()
{
    clear();
    m_file = juce::File();
    m_flags = 0;
    m_version = 0;
    m_chord = Chord();
    m_ppq = DEFAULT_PPQ;
    m_tempo = 120.0;
    m_modified = false;
    m_protected = false;
    m_unmappableInstruments = false;
    m_kind = KIND_DEFAULT;
    m_structureFlags = 0;
    m_baseLastTick = 0;
    setDefaultEventsFilter();
}

Style::~Style()
{
    clear();
}

void Style::clear()
{
    std::vector<Track*> tracks;
    std::vector<Section*> sections;
    {
        AudioBlock::Lock lock(isPrepared());
        tracks.swap(m_tracks);
        sections.swap(m_sections);
        m_pCurrentSection = nullptr;
        m_pLastSection = nullptr;
        m_instructions.clear();
        m_events.clear();
    }
    // Tracks leave the graph outside the block lock, so their plug-ins are not released under it.
    for (auto* t : tracks)
        delete t;
    for (auto* s : sections)
        delete s;
    m_spCASM.reset();
    m_pads = juce::var();
    m_presets.assign(NUM_PRESETS, juce::var());
    m_spMemoryPool.reset();
    m_pOwnReturns.reset();
    m_unknownChunks.clear();
}

Style& Style::operator=(Style const& other)
{
    if (this == &other)
        return *this;

    clear();
    AudioBlock::Lock lock(isPrepared());
    inherit(other, false);

    m_file = other.m_file;
    m_resourceType = other.m_resourceType;
    m_flags = other.m_flags;
    m_version = other.m_version;
    m_chord = other.m_chord;
    m_ppq = other.m_ppq;
    m_tempo = other.m_tempo;
    m_events = other.m_events;
    m_eventsFilter = other.m_eventsFilter;
    if (other.m_spCASM != nullptr)
        m_spCASM = std::make_shared<CASM>(*other.m_spCASM);
    m_pads = other.m_pads.clone();
    for (size_t i = 0; i < m_presets.size() && i < other.m_presets.size(); ++i)
        m_presets[i] = other.m_presets[i].clone();
    if (other.m_spMemoryPool != nullptr)
    {
        m_spMemoryPool = std::make_shared<MemoryPool>();
        m_spMemoryPool->m_storedPrototypes = other.m_spMemoryPool->m_storedPrototypes.clone();
    }
    m_modified = other.m_modified;
    m_protected = other.m_protected;
    m_unmappableInstruments = other.m_unmappableInstruments;
    m_kind = other.m_kind;
    m_structureFlags = other.m_structureFlags;
    if (other.m_pOwnReturns != nullptr)
        m_pOwnReturns = returnsFromObject(returnsToObject(*other.m_pOwnReturns));
    m_baseLastTick = other.m_baseLastTick;
    m_unknownChunks = other.m_unknownChunks;

    for (auto const* s : other.m_sections)
        m_sections.push_back(copySection(*s, this, nullptr).release());
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (auto* successor = other.m_sections[i]->m_pSuccessor)
            m_sections[i]->m_pSuccessor = mapSection(other, successor);
    m_pCurrentSection = mapSection(other, other.m_pCurrentSection);
    m_pLastSection = mapSection(other, other.m_pLastSection);

    for (auto const* t : other.m_tracks)
        m_tracks.push_back(t->clone(&other, this, nullptr));
    for (size_t i = 0; i < m_tracks.size(); ++i)
    {
        auto* t = m_tracks[i];
        auto parent = indexIn(other.m_tracks, other.m_tracks[i]->m_pParentTrack);
        t->m_pParentTrack = parent >= 0 ? m_tracks[(size_t) parent] : nullptr;
        t->setAudioParent(this, -1);
    }

    createInstructions();
    updateSectionIterators(nullptr);
    return *this;
}

int Style::addTrack(Track* track, bool assignChannel)
{
    jassert(track != nullptr);
    AudioBlock::Lock lock(isPrepared());
    size_t position = m_tracks.size();
    if (auto parent = indexIn(m_tracks, track->m_pParentTrack); parent >= 0)
    {
        position = (size_t) parent + 1;
        while (position < m_tracks.size() && m_tracks[position]->m_pParentTrack == track->m_pParentTrack)
            ++position;
    }
    bool const appended = position == m_tracks.size();
    m_tracks.insert(m_tracks.begin() + (std::ptrdiff_t) position, track);
    for (size_t i = 0; i < m_tracks.size(); ++i)
        m_tracks[i]->m_index = (int) i;

    if (assignChannel)
    {
        int const p = (int) position;
        int const channel = m_kind == KIND_MIDI ? (p <= 9 ? p + 1 : p + 2) : p + 1;
        track->setChannel(std::min(channel, 16), true);
    }
    if (track->getName().isEmpty())
        track->setName("Track " + juce::String(track->m_index + 1));
    track->setAudioParent(this, -1);
    for (auto* s : m_sections)
        s->m_firstEvents.erase(track);
    return appended ? -1 : (int) position;
}

void Style::removeTrack(Track* track)
{
    if (indexIn(m_tracks, track) < 0)
        return;
    // The track, its variations, theirs and so on (a chain or cycle that a caller
    // built goes whole), so that no remaining track names a deleted parent.
    std::vector<Track*> doomed { track };
    for (size_t i = 0; i < doomed.size(); ++i)
        for (auto* t : m_tracks)
            if (t->m_pParentTrack == doomed[i] && std::find(doomed.begin(), doomed.end(), t) == doomed.end())
                doomed.push_back(t);
    {
        AudioBlock::Lock lock(isPrepared());
        for (auto* t : doomed)
        {
            m_tracks.erase(std::find(m_tracks.begin(), m_tracks.end(), t));
            for (auto* s : m_sections)
            {
                s->m_firstEvents.erase(t);
                if (s->m_pEcho != nullptr)
                    s->m_pEcho->m_firstEvents.erase(t);
            }
        }
        for (size_t i = 0; i < m_tracks.size(); ++i)
            m_tracks[i]->m_index = (int) i;
    }
    // Variations before the tracks they vary.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        delete *it;
}

kormi::midi::TimeSignature Style::timeSignatureAt(unsigned int tick) const
{
    kormi::midi::TimeSignature ts;
    for (auto const* e : m_events)
    {
        if (e->tick() > tick)
            break;
        if (auto const signature = kormi::midi::timeSignatureOf(e->m_message))
            ts = *signature;
    }
    return ts;
}

unsigned int Style::endTick() const
{
    if (m_sections.empty())
        return 0;
    auto const* last = m_sections.back();
    return last->m_pEcho != nullptr ? std::max(last->m_end, last->m_pEcho->m_end) : last->m_end;
}

Style::Section* Style::addSection(juce::String const& name, int const& firstMeasure, int const& measures,
                                  kormi::midi::TimeSignature const& signature)
{
    auto ts = signature;
    if (ts.m_numerator == 0 && ts.m_denominator == 0)
        ts = timeSignatureAt(endTick());
    auto const bar = barTicks(m_ppq, ts);
    if (bar == 0 || firstMeasure < 1 || measures < 1)
    {
        spdlog::error("Cannot add section {0}: invalid time signature {1} or measures {2}, {3}", name.toStdString(),
                      ts.toString().toStdString(), firstMeasure, measures);
        return nullptr;
    }

    auto section = std::make_unique<Section>(this, nullptr);
    juce::String sectionName = name;
    int kind = SectionNames::KIND_MAIN;
    if (name == SectionNames::MARKER_EVENTS_BASE)
    {
        sectionName = SectionNames::NAME_EVENTS_BASE;
        kind = SectionNames::KIND_EVENTS_BASE;
    }
    section->m_name = sectionName;
    section->m_kind = kind;
    section->m_start = (unsigned) (firstMeasure - 1) * bar;
    section->m_end = (unsigned) (firstMeasure - 1 + measures) * bar;
    {
        AudioBlock::Lock lock(isPrepared());
        m_sections.push_back(section.release());
    }
    updateMidiMarkerEvents();
    return m_sections.back();
}

void Style::ensureLastSectionEcho()
{
    if (m_sections.empty() || m_sections.back()->m_pEcho != nullptr)
        return;
    auto* last = m_sections.back();
    auto echo = std::make_unique<Section>(this, last);
    echo->m_name = last->m_name;
    echo->m_kind = last->m_kind;
    echo->m_start = last->m_end;
    echo->m_end = last->m_end + barTicks(m_ppq, timeSignatureAt(last->m_end));
    AudioBlock::Lock lock(isPrepared());
    last->m_pEcho = std::move(echo);
}

void Style::updateSectionIterators(Section const* section)
{
    auto update = [this](Section* s) {
        s->m_firstEvents.clear();
        s->m_firstEvents.reserve(m_tracks.size());
        for (auto const* t : m_tracks)
            s->m_firstEvents[t] = t->m_events.data() + t->m_events.firstIndexAtOrAfter(s->m_start);
        s->m_measuresCount = 0;
    };
    AudioBlock::Lock lock(isPrepared());
    for (auto* s : m_sections)
    {
        if (section != nullptr && s != section && s->m_pEcho.get() != section)
            continue;
        update(s);
        if (s->m_pEcho != nullptr)
            update(s->m_pEcho.get());
        if (section != nullptr)
            for (auto* t : m_tracks)
            {
                t->m_ppMain = s->m_firstEvents[t];
                t->m_ppEcho = s->m_pEcho != nullptr ? s->m_pEcho->m_firstEvents[t] : nullptr;
            }
    }
    if (section == nullptr)
        for (auto* t : m_tracks)
        {
            t->m_ppMain = t->m_events.data();
            t->m_ppEcho = nullptr;
        }
}

void Style::updateMidiMarkerEvents()
{
    AudioBlock::Lock lock(isPrepared());
    m_events.deleteEventIf([](kormi::midi::EventHolder const& e) { return isSectionMarker(e.m_message); });
    for (auto const* s : m_sections)
    {
        auto text =
            s->m_kind == SectionNames::KIND_EVENTS_BASE ? juce::String(SectionNames::MARKER_EVENTS_BASE) : s->m_name;
        auto marker = juce::MidiMessage::textMetaEvent(META_MARKER, text);
        marker.setTimeStamp(s->m_start);
        m_events.addEvent(std::move(marker));
    }
    m_events.updateMatchedPairs();
}

void Style::createInstructions()
{
    AudioBlock::Lock lock(isPrepared());
    m_instructions.clear();
    // Gathered first and sorted once: a sort per track made reading quadratic in tracks.
    std::vector<kormi::midi::MessageSequence const*> sequences;
    sequences.reserve(m_tracks.size() + 1);
    sequences.push_back(&m_events);
    for (auto const* t : m_tracks)
        sequences.push_back(&t->m_events);
    m_instructions.add(sequences);
}

Style::Section* Style::findSection(size_t first, size_t last, unsigned int tick, bool& inEcho) const
{
    last = std::min(last, m_sections.size());
    inEcho = false;
    for (size_t i = first; i < last; ++i)
        if (m_sections[i]->m_start <= tick && tick < m_sections[i]->m_end)
            return m_sections[i];
    for (size_t i = first; i < last; ++i)
        if (auto* echo = m_sections[i]->m_pEcho.get(); echo != nullptr && echo->m_start <= tick && tick < echo->m_end)
        {
            inEcho = true;
            return echo;
        }
    return nullptr;
}

Style::Section* Style::section(juce::String const& name) const
{
    for (auto* s : m_sections)
        if (s->m_name == name)
            return s;
    return nullptr;
}

int Style::numValidSections() const
{
    return (int) std::count_if(m_sections.begin(), m_sections.end(), [](auto const* s) {
        return s->m_kind != SectionNames::KIND_EVENTS_BASE && s->m_kind != SectionNames::KIND_RESERVED;
    });
}

bool Style::isCloneOfATrack(Track const& track) const
{
    if (track.m_cloneOf.isNull())
        return false;
    for (auto const* other : m_tracks)
        if (other != &track && other->getIdentity() == track.m_cloneOf)
            return true;
    return false;
}

bool Style::findTrackVariations(Track const* track, std::vector<Track*>& variations) const
{
    bool found = false;
    for (auto* t : m_tracks)
        if (t->m_pParentTrack == track && track != nullptr)
        {
            variations.push_back(t);
            found = true;
        }
    return found;
}

Style::Section* Style::cloneSection(int index, juce::String const& name, bool after, Section const* source,
                                    CloneInfo<Track> const& tracks)
{
    if (source == nullptr)
        return nullptr;
    auto position = (size_t) std::clamp(index + (after ? 1 : 0), 0, (int) m_sections.size());
    unsigned int const at = position < m_sections.size() ? m_sections[position]->m_start : endTick();
    unsigned int const ownLength = source->m_end - source->m_start;
    unsigned int const echoLength = source->m_pEcho != nullptr ? source->m_pEcho->m_end - source->m_pEcho->m_start : 0u;
    unsigned int const length = ownLength + echoLength;

    // Made whole before it is put in: the engine reads the section list while it plays.
    auto section = std::make_unique<Section>(this, nullptr);
    section->m_name = name;
    section->m_kind = source->m_kind;
    section->m_flags = source->m_flags;
    section->m_start = at;
    section->m_end = at + ownLength;
    if (source->m_pEcho != nullptr)
    {
        section->m_pEcho = std::make_unique<Section>(this, section.get());
        section->m_pEcho->m_name = source->m_pEcho->m_name;
        section->m_pEcho->m_kind = source->m_pEcho->m_kind;
        section->m_pEcho->m_start = section->m_end;
        section->m_pEcho->m_end = section->m_end + echoLength;
    }
    auto* made = section.get();

    // Tracks mapped to null are cloned (with their variations) before the block lock, as a
    // copy makes new plug-in instances: (source track, new track), each main track first.
    auto const* from = source->m_pStyle;
    std::vector<std::pair<Track*, Track*>> created;
    if (from != nullptr)
        for (auto* s : from->m_tracks)
            if (auto const entry = tracks.m_map.find(s); entry != tracks.m_map.end() && entry->second == nullptr)
            {
                auto const previous = Track::m_clonePluins;
                Track::m_clonePluins = 1;
                std::vector<std::pair<Track*, Track*>> variations;
                auto* copy = s->clone(from, this, &variations, from == this);
                Track::m_clonePluins = previous;
                if (from == this)
                    Track::linkClones(*s, *copy, variations);
                // A variation cloned alone into another style has no parent there.
                if (from != this)
                    copy->m_pParentTrack = nullptr;
                created.emplace_back(s, copy);
                created.insert(created.end(), variations.begin(), variations.end());
            }
    for (auto const& pair : created)
        pair.second->m_events.clear();

    {
        AudioBlock::Lock lock(isPrepared());
        auto const shift = [at, length](kormi::midi::MessageSequence& events) {
            for (auto* event : events)
                if (event->tick() >= (double) at)
                    event->setTick(event->tick() + (double) length);
        };
        shift(m_events);
        for (auto* track : m_tracks)
            shift(track->m_events);
        for (size_t i = position; i < m_sections.size(); ++i)
        {
            auto* later = m_sections[i];
            later->m_start += length;
            later->m_end += length;
            if (later->m_pEcho != nullptr)
            {
                later->m_pEcho->m_start += length;
                later->m_pEcho->m_end += length;
            }
        }
        m_sections.insert(m_sections.begin() + (std::ptrdiff_t) position, section.release());
        juce::Range<unsigned int> const range { source->m_start, source->m_start + length };
        for (auto& [s, d] : created)
        {
            addTrack(d, true);
            s->m_events.copy(range, (int) at, true, nullptr, &d->m_events);
            d->setChannel(d->m_channel, true);
        }
        for (auto const& [s, d] : tracks.m_map)
        {
            if (s == nullptr || d == nullptr || from == nullptr)
                continue;
            if (s != d)
            {
                s->m_events.copy(range, (int) at, true, nullptr, &d->m_events);
                continue;
            }
            // A sequence cannot copy into itself: a copy within one track goes through a scratch list.
            kormi::midi::MessageSequence scratch;
            s->m_events.copy(range, (int) at, true, nullptr, &scratch);
            for (auto const* event : scratch)
                d->m_events.addEvent(event->m_message);
            d->m_events.updateMatchedPairs();
        }
        updateMidiMarkerEvents();
        updateSectionIterators(nullptr);
    }
    if (tracks.m_onNewTrack)
        for (auto& [s, d] : created)
            tracks.m_onNewTrack(d);
    return made;
}

bool Style::moveTracks(int from, int count, int target, bool after)
{
    int const size = (int) m_tracks.size();
    if (from < 0 || count <= 0 || from + count > size || target < 0 || target >= size
        || (target >= from && target < from + count))
        return false;
    Track* const anchor = m_tracks[(size_t) target];
    // The engine walks the track list while the style plays.
    AudioBlock::Lock lock(isPrepared());
    auto const first = m_tracks.begin() + from;
    std::vector<Track*> block(first, first + count);
    m_tracks.erase(first, first + count);
    auto position = (size_t) indexIn(m_tracks, anchor);
    if (after)
    {
        // After the anchor's own variations too: a variation always follows its parent.
        ++position;
        while (position < m_tracks.size() && m_tracks[position]->m_pParentTrack == anchor)
            ++position;
    }
    m_tracks.insert(m_tracks.begin() + (std::ptrdiff_t) position, block.begin(), block.end());
    for (size_t i = 0; i < m_tracks.size(); ++i)
        m_tracks[i]->m_index = (int) i;
    return true;
}

namespace
{
// Each source item that offered() passes and the map does not hold yet goes to itself
// within one style, else to the first destination item that matches() it by name, or to null.
template <class T, class Offered, class Matches>
void mapItemsByName(std::map<T*, T*>& map, std::vector<T*> const& from, std::vector<T*> const& to, bool same,
                    Offered offered, Matches matches)
{
    for (auto* item : from)
    {
        if (!offered(item) || map.contains(item))
            continue;
        T* match = same ? item : nullptr;
        for (size_t i = 0; !same && match == nullptr && i < to.size(); ++i)
            if (matches(to[i], item))
                match = to[i];
        map.emplace(item, match);
    }
}
} // namespace

template <>
void Style::CloneInfo<Style::Section>::initializeSections(Style* source, Style* destination)
{
    m_pSource = source;
    m_pDestination = destination;
    m_map.clear();
    if (source == nullptr || destination == nullptr)
        return;
    // The events base and the reserved sections never take part in a clone.
    mapItemsByName(
        m_map, source->m_sections, destination->m_sections, source == destination,
        [](Section const* s) { return s->m_kind != 99999 && s->m_kind != 100000; },
        [](Section const* d, Section const* s) { return d->m_name == s->m_name; });
}

template <>
void Style::CloneInfo<Track>::initializeTracks(Style* source, Style* destination)
{
    m_pSource = source;
    m_pDestination = destination;
    if (source == nullptr || destination == nullptr)
        return;
    bool const same = source == destination;
    mapItemsByName(
        m_map, source->m_tracks, destination->m_tracks, same,
        [same](Track const* t) { return same || t->m_pParentTrack == nullptr; },
        [](Track const* d, Track const* t) { return d->m_pParentTrack == nullptr && d->getName() == t->getName(); });
}

template <>
void Style::CloneInfo<Track>::finalizeTracks()
{
    if (m_pSource == nullptr || m_pDestination == nullptr)
        return;
    std::vector<std::pair<Track*, Track*>> pairs;
    for (auto const& [source, destination] : m_map)
    {
        if (source == nullptr || destination == nullptr)
            continue;
        std::vector<Track*> from, to;
        m_pSource->findTrackVariations(source, from);
        m_pDestination->findTrackVariations(destination, to);
        for (size_t i = 0; i < std::min(from.size(), to.size()); ++i)
            pairs.emplace_back(from[i], to[i]);
    }
    for (auto const& pair : pairs)
        m_map.insert(pair); // an entry already there stays
}

AudioSource::Returns* Style::returns()
{
    if ((m_structureFlags & STRUCTURE_OWN_RETURNS) != 0 && m_pOwnReturns != nullptr)
        return m_pOwnReturns.get();
    return AudioSource::returns();
}

juce::var Style::returnsToObject(Returns const& returns)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("strip", juce::var(returns.toObject(true).get()));
    juce::Array<juce::var> children;
    for (auto const* child : returns.getChildren())
        children.add(juce::var(child->toObject(true).get()));
    o->setProperty("returns", children);
    return juce::var(o);
}

std::unique_ptr<AudioSource::Returns> Style::returnsFromObject(juce::var const& object)
{
    auto container = std::make_unique<Returns>();
    if (auto* strip = object["strip"].getDynamicObject())
        container->fromObject(*strip);
    container->setName(RETURNS_NAME);
    if (auto const* children = object["returns"].getArray())
        for (auto const& c : *children)
            if (auto* o = c.getDynamicObject())
            {
                auto* ret = new Return();
                ret->fromObject(*o);
                ret->setAudioParent(container.get(), -1);
            }
    return container;
}

CASM::CTAB const* Style::ctab(CASM::CSEG const* segment, Track const* track) const
{
    if (m_spCASM == nullptr || track == nullptr)
        return nullptr;
    return m_spCASM->ctab(segment, track->m_channel);
}

Style::Section* Style::mapSection(Style const& other, Section const* section) const
{
    if (section == nullptr)
        return nullptr;
    for (size_t i = 0; i < other.m_sections.size() && i < m_sections.size(); ++i)
    {
        if (other.m_sections[i] == section)
            return m_sections[i];
        if (other.m_sections[i]->m_pEcho.get() == section)
            return m_sections[i]->m_pEcho.get();
    }
    return nullptr;
}

void Style::forgetSection(Section const* section)
{
    if (section == nullptr)
        return;
    AudioBlock::Lock lock(isPrepared());
    for (auto const* s : { section, static_cast<Section const*>(section->m_pEcho.get()) })
    {
        if (s == nullptr)
            continue;
        auto key = const_cast<void*>(static_cast<void const*>(s));
        for (auto* t : m_tracks)
            if (t->m_ctas.count(key) != 0)
                t->setCTA(nullptr, key);
        for (auto* other : m_sections)
            if (other->m_pSuccessor == s)
                other->m_pSuccessor = nullptr;
        if (m_pCurrentSection == s)
            m_pCurrentSection = nullptr;
        if (m_pLastSection == s)
            m_pLastSection = nullptr;
    }
}

unsigned int Style::Section::getMeasuresCount(bool) const
{
    if (m_measuresCount != 0 || m_pStyle == nullptr || m_end <= m_start)
        return m_measuresCount;
    unsigned int count = 0;
    unsigned int tick = m_start;
    auto ts = m_pStyle->timeSignatureAt(m_start);
    while (tick < m_end)
    {
        // The next time-signature change after tick, or the section end.
        unsigned int change = m_end;
        kormi::midi::TimeSignature nextTs = ts;
        for (auto const* e : m_pStyle->m_events)
            if (e->tick() > tick && e->tick() < change)
                if (auto const signature = kormi::midi::timeSignatureOf(e->m_message))
                {
                    change = (unsigned) e->tick();
                    nextTs = *signature;
                    break;
                }
        auto const bar = std::max(1u, barTicks(m_pStyle->m_ppq, ts));
        count += (change - tick + bar - 1) / bar;
        tick = change;
        ts = nextTs;
    }
    m_measuresCount = count;
    return count;
}

Style::Section* Style::Section::next() const
{
    if (m_pStyle == nullptr)
        return nullptr;
    auto const& list = m_pStyle->m_sections;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() || it + 1 == list.end() ? nullptr : *(it + 1);
}
} // namespace vantelo
