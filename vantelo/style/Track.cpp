/*
 * Keeps a style track's channel, transposition rules and live MIDI inputs, and carries MIDI to the
 * track's sound. A live message is tested by filterMidiInput against the input list. send then
 * passes it through an auto-sustain, if the track or its parent has one, to the recorder and the
 * base-class send of the sounding track. Rules and the events filter are swapped under the block
 * lock, and a rule change also invalidates the mute cache. The input list is published whole, so
 * readers need no lock. clone and the JSON methods copy or restore this state, rebinding what
 * points at sections, parents or open devices.
 */
#include "vantelo/style/Track.h"

#include "kormi/JSON.h"
#include "vantelo/style/ITrackRecorder.h"
#include "vantelo/style/Style.h"

namespace vantelo
{
namespace
{
juce::Identifier const KEY_ID("id");
// Despite their prefix, this name and the next two are keys of a MIDI input entry here, not of the
// track object.
juce::Identifier const TRACK_NAME("name");
juce::Identifier const TRACK_FLAGS("flags");
juce::Identifier const TRACK_CHANNEL("channel");
// Only read, never written: toObject stores the same fact as FLAG_MAIN inside "flags".
juce::Identifier const KEY_MAIN_LEGACY("main");
juce::Identifier const KEY_MIDI_INPUTS("midi_input_devices");
juce::Identifier const KEY_MIDI_RANGE("midiRange");
juce::Identifier const KEY_MIN("min");
juce::Identifier const KEY_MAX("max");
juce::Identifier const KEY_OUTPUT_TRANSPOSITION("output_transposition");
juce::Identifier const KEY_MIDI_VELOCITY("midiVelocity");

// Key comparison for the mute cache. Scales compare by address, root and bass by number, and the
// bass counts only when both chords have one, so a leftover m_bass in a chord without bass cannot
// cause a mismatch.
bool sameTrackChord(Chord const& a, Chord const& b) noexcept
{
    return a.m_pScale == b.m_pScale && a.m_root.m_number == b.m_root.m_number && a.m_hasBass == b.m_hasBass
           && (!a.m_hasBass || a.m_bass.m_number == b.m_bass.m_number);
}

/** The open input with that identifier, or null. */
MidiInputPort* openInput(juce::String const& identifier)
{
    auto* devices = MidiInputDevices::m_pInstance.load();
    return devices != nullptr ? devices->findInput(identifier).get() : nullptr;
}
} // namespace

juce::Range<int> const Track::MIDI_RANGE_FULL { 0, 128 };
// This range and the next are empty and lie below key 0, so they contain no real key and serve
// purely as markers to compare with.
juce::Range<int> const Track::MIDI_RANGE_CHORDS { -1, -1 };
juce::Range<int> const Track::MIDI_RANGE_MELODY { -2, -2 };

// The device pointer is left out, as it means nothing in a later session; fromObject finds the
// port again by id.
juce::DynamicObject::Ptr Track::MidiInput::toObject() const
{
    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty(KEY_ID, id);
    o->setProperty(TRACK_NAME, name);
    o->setProperty(TRACK_FLAGS, (int) flags);
    o->setProperty(TRACK_CHANNEL, channel);
    return o;
}

void Track::MidiInput::fromObject(juce::DynamicObject const& o)
{
    id = o.getProperty(KEY_ID).toString();
    name = o.getProperty(TRACK_NAME).toString();
    // Out-of-range channels are clamped: 20 becomes 16, and -3 becomes 0, which accepts every
    // channel.
    channel = juce::jlimit(0, 16, kormi::jsonIntChecked(o.getProperty(TRACK_CHANNEL), 0, "a MIDI input's channel"));
    flags = o.hasProperty(TRACK_FLAGS) ? (uint32_t) kormi::jsonIntChecked(
                o.getProperty(TRACK_FLAGS), (int) (FLAG_NOTES | FLAG_OTHERS), "a MIDI input's flags")
                                       : (FLAG_NOTES | FLAG_OTHERS);
    // Must follow the flags assignment, which would overwrite the bit. An old entry with "main"
    // true and no flags ends as 6 | 1 = 7.
    if (o.hasProperty(KEY_MAIN_LEGACY) && (bool) o.getProperty(KEY_MAIN_LEGACY))
        flags |= FLAG_MAIN;
    if (flags & FLAG_MAIN)
    {
        id = ID_MAIN;
        device = nullptr;
    }
    else
    {
        // Null when the port is not open now; onInputMidiDevicedOpened fills it in later, matching
        // by the id kept here.
        device = openInput(id);
    }
}

Track::Track()
{
    // One default-constructed entry: it follows the main input, on every channel, and passes notes
    // and all other messages. An empty list would filter out everything.
    m_midiInputs = MidiInputList::List(1);
    m_pCTA = CTA::create(CTA::TYPE_NSHIFT);
}

Track::~Track()
{
    // The device list refers to this object as a listener, so it must be removed before the
    // members go.
    listenToMidiInput(false);
}

void Track::setChannel(int const& channel, bool const& rewrite)
{
    auto const c = juce::jlimit(1, 16, channel);
    AudioBlock::Lock lock(isPrepared());
    m_channel = c;
    if (!rewrite)
        return;
    for (auto* holder : m_events)
    {
        auto& m = holder->m_message;
        // Empty messages have no status byte to read, and from 0xF0 up the low nibble is not a
        // channel. With c = 10, status 0x93 becomes 0x99.
        if (m.getRawDataSize() > 0 && m.getRawData()[0] < 0xF0)
            m.setChannel(c);
    }
}

void Track::setCTA(CTA* rule, void* section)
{
    // Both owners are declared outside the locked block, so whichever rule is dropped is destroyed
    // after the lock is released.
    std::unique_ptr<CTA> incoming(rule);
    std::unique_ptr<CTA> outgoing;
    {
        AudioBlock::Lock lock(true);
        if (section == nullptr)
        {
            outgoing = std::move(m_pCTA);
            m_pCTA = std::move(incoming);
        }
        else
        {
            // The old entry has to be erased first: emplace leaves an existing key alone, so the
            // new rule would be lost.
            if (auto it = m_ctas.find(section); it != m_ctas.end())
            {
                outgoing = std::move(it->second);
                m_ctas.erase(it);
            }
            // A null rule is not stored, so the section falls back to the default rule. A stored
            // null would be found by getCTA and read as muted.
            if (incoming != nullptr)
                m_ctas.emplace(section, std::move(incoming));
        }
        // The cache key holds section and chord but not the rule, so without this a replaced
        // rule's answer would still be returned.
        m_muteCache.valid = false;
    }
    // The old rule dies outside the lock.
}

void Track::setCTAs(std::unique_ptr<CTA> rule, std::unordered_map<void*, std::unique_ptr<CTA>> sections)
{
    {
        AudioBlock::Lock lock(true);
        std::swap(m_pCTA, rule);
        std::swap(m_ctas, sections);
        m_muteCache.valid = false;
    }
    // The old rules (now in rule and sections) die outside the lock.
}

CTA* Track::getCTA(void* section) const
{
    if (section != nullptr)
        if (auto it = m_ctas.find(section); it != m_ctas.end())
            return it->second.get();
    return m_pCTA.get();
}

// Remembers only the last question asked. Repeating the same section and chord is answered from
// the cache, while alternating between two sections calls the rule each time.
bool Track::isCTAMuted(void* section, Chord const* chord)
{
    auto* rule = getCTA(section);
    if (rule == nullptr)
        return true;
    bool const hasChord = chord != nullptr;
    auto& c = m_muteCache;
    if (c.valid && c.section == section && c.hasChord == hasChord && (!hasChord || sameTrackChord(c.chord, *chord)))
        return c.muted;
    c.valid = true;
    c.section = section;
    c.hasChord = hasChord;
    // Stored by value, so the caller may change or destroy its chord after the call.
    c.chord = hasChord ? *chord : Chord();
    c.muted = rule->isMuted(chord);
    return c.muted;
}

// Entries are alternatives: one full match on device, channel and message kind lets the message
// through. With a notes-only entry on channel 1 and an others-only entry on channel 0, a note on
// channel 2 is filtered out, since the first fails on channel and the second on kind.
bool Track::filterMidiInput(MidiInputPort* input, juce::MidiMessage const& message) const
{
    // Holding the list in a local keeps it alive for the whole loop, even if an edit publishes a
    // new one meanwhile.
    auto const inputs = m_midiInputs.load();
    if (inputs->empty())
        return true;
    bool const isNote = message.isNoteOnOrOff();
    // Zero for messages without a channel, such as clock or SysEx, so only entries set to channel
    // 0 can accept those.
    int const channel = message.getChannel();
    MidiInputPort* main = nullptr;
    bool mainKnown = false;
    for (auto const& e : *inputs)
    {
        bool deviceMatches = false;
        if (e.flags & MidiInput::FLAG_MAIN)
        {
            // No input at all is the on-screen keyboard, which plays as the main input.
            if (!mainKnown)
            {
                auto* devices = MidiInputDevices::m_pInstance.load();
                main = devices != nullptr ? devices->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
                mainKnown = true;
            }
            deviceMatches = input == nullptr || input == main;
        }
        else
        {
            // The null test matters: an on-screen note has a null input and would otherwise match
            // every entry whose device is closed.
            deviceMatches = e.device != nullptr && e.device == input;
        }
        if (!deviceMatches || (e.channel != 0 && e.channel != channel))
            continue;
        if (e.flags & (isNote ? MidiInput::FLAG_NOTES : MidiInput::FLAG_OTHERS))
            return false;
    }
    return true;
}

void Track::setEventsFilter(std::unique_ptr<kormi::midi::EventsFilter> filter)
{
    {
        AudioBlock::Lock lock(true);
        std::swap(m_pEventsFilter, filter);
    }
    // filter now holds the old one, freed here outside the lock.
}

void Track::setMidiOutputTransposition(int transposition)
{
    // Stored before notifying, so a listener that reads the value sees the new one.
    m_midiOutputTransposition = transposition;
    notify(&m_midiOutputTransposition);
}

// The track's own auto-sustain takes precedence over the parent's, even when inactive, in which
// case it just forwards. That path returns early because deliver does the recording; going on
// would record and sound the message twice.
bool Track::send(juce::MidiMessage const& message, int samplePosition)
{
    // One step up at most: a variation's parent is a main track, whatever its own
    // parent pointer says, so a bad chain can never make this loop.
    for (auto* t : { this, soundingTrack() })
        if (t->m_pAutoSustain != nullptr)
        {
            t->m_pAutoSustain->send(message, samplePosition);
            return true;
        }
    record(this, message, samplePosition);
    // The qualified call goes straight to the base class. A virtual call would enter this override
    // again and record the message a second time.
    return soundingTrack()->AudioSource::send(message, samplePosition);
}

void Track::record(Track const* track, juce::MidiMessage const& message, int samplePosition)
{
    if (auto* recorder = ITrackRecorder::m_pInstance.load())
        recorder->write(track, message, samplePosition);
}

Track* Track::soundingTrack() noexcept
{
    return m_pParentTrack != nullptr ? m_pParentTrack : this;
}

Track* Track::clone(AudioSource const* from, AudioSource* to, std::vector<std::pair<Track*, Track*>>* pairs,
                    bool newIdentity) const
{
    auto copy = std::make_unique<Track>();
    // Attached first, so that the sends find the returns of the target style.
    if (to != nullptr)
        copy->setAudioParent(to, -1);
    copy->inherit(*this, false, m_clonePluins);
    copy->setByPass(isByPassFlag());
    copy->setInputChannels(getInputChannel(0), getInputChannel(1));
    copy->m_program = m_program;
    if (!newIdentity)
        copy->m_identity = m_identity;
    copy->m_index = m_index;
    copy->m_channel = m_channel;
    // Still the source's parent. For variations copied through pairs, the outer call replaces it
    // with the new main copy; a variation cloned alone keeps it.
    copy->m_pParentTrack = m_pParentTrack;
    copy->m_cloneOf = m_cloneOf;
    copy->m_events = m_events;
    copy->m_pCTA = m_pCTA != nullptr ? m_pCTA->clone() : nullptr;

    auto const* fromStyle = dynamic_cast<Style const*>(from);
    auto const* toStyle = dynamic_cast<Style const*>(to);
    for (auto const& [key, rule] : m_ctas)
    {
        // Keys are addresses of sections in the source style, so they need translating only
        // between two different styles. A section with no counterpart drops its rule, and the copy
        // uses its default there.
        void* mapped = key;
        if (fromStyle != nullptr && toStyle != nullptr && fromStyle != toStyle)
            mapped = toStyle->mapSection(*fromStyle, static_cast<Style::Section const*>(key));
        if (mapped != nullptr && rule != nullptr)
            copy->m_ctas.emplace(mapped, rule->clone());
    }

    if (m_pEventsFilter != nullptr)
        copy->m_pEventsFilter = std::make_unique<kormi::midi::EventsFilter>(*m_pEventsFilter);
    if (m_pAutoSustain != nullptr)
    {
        // Built anew rather than copied, because it must point at the copy. It starts with the
        // pedal up and no notes held.
        copy->m_pAutoSustain = std::make_unique<AutoSustain>(copy.get());
        copy->m_pAutoSustain->m_active = m_pAutoSustain->m_active;
    }
    // Shares the immutable list; a later edit on either track publishes a new list and leaves the
    // other's as it was.
    copy->m_midiInputs = m_midiInputs;
    copy->m_midiRange = m_midiRange;
    copy->m_midiOutputTransposition = m_midiOutputTransposition.load(std::memory_order_relaxed);
    copy->m_midiVelocity = m_midiVelocity.load(std::memory_order_relaxed);
    copy->m_audioLoop = m_audioLoop;

    if (pairs != nullptr && fromStyle != nullptr)
    {
        std::vector<Track*> variations;
        fromStyle->findTrackVariations(this, variations);
        for (auto* v : variations)
        {
            // Null pairs stop the recursion after one level: a variation's own clone looks for no
            // further variations.
            auto* c = v->clone(from, to, nullptr, newIdentity);
            c->m_pParentTrack = copy.get();
            pairs->emplace_back(v, c);
        }
    }
    return copy.release();
}

void Track::linkClones(Track const& source, Track& copy, std::vector<std::pair<Track*, Track*>> const& pairs)
{
    copy.m_cloneOf = source.getIdentity();
    for (auto const& [from, to] : pairs)
        if (from != nullptr && to != nullptr && to != &copy)
            to->m_cloneOf = from->getIdentity();
}

juce::DynamicObject::Ptr Track::toObject(bool full) const
{
    auto o = AudioSource::toObject(full);
    juce::Array<juce::var> inputs;
    for (auto const& e : m_midiInputs)
        inputs.add(juce::var(e.toObject().get()));
    o->setProperty(KEY_MIDI_INPUTS, inputs);
    juce::DynamicObject::Ptr range = new juce::DynamicObject();
    // Loaded once so that both bounds come from the same range, even if it is changed in between.
    auto const keys = m_midiRange.load();
    range->setProperty(KEY_MIN, keys.getStart());
    range->setProperty(KEY_MAX, keys.getEnd());
    o->setProperty(KEY_MIDI_RANGE, juce::var(range.get()));
    o->setProperty(KEY_OUTPUT_TRANSPOSITION, (int) m_midiOutputTransposition.load(std::memory_order_relaxed));
    o->setProperty(KEY_MIDI_VELOCITY, (int) m_midiVelocity.load(std::memory_order_relaxed));
    return o;
}

void Track::fromObject(juce::DynamicObject const& o)
{
    AudioSource::fromObject(o);
    // Without this key the current inputs stay; an empty array replaces them with none, and
    // filterMidiInput then rejects everything.
    if (auto const* inputs = o.getProperty(KEY_MIDI_INPUTS).getArray())
    {
        MidiInputList::List list;
        for (auto const& v : *inputs)
            if (auto* obj = v.getDynamicObject())
            {
                MidiInput e;
                e.fromObject(*obj);
                list.push_back(e);
            }
        m_midiInputs = std::move(list);
    }
    // juce::Range raises an end below its start, so min 60 with max 40 gives the empty range 60 to
    // 60.
    if (auto* range = o.getProperty(KEY_MIDI_RANGE).getDynamicObject())
        m_midiRange = juce::Range<int>(
            kormi::jsonIntChecked(range->getProperty(KEY_MIN), m_midiRange.getStart(), "a track's MIDI range"),
            kormi::jsonIntChecked(range->getProperty(KEY_MAX), m_midiRange.getEnd(), "a track's MIDI range"));
    if (o.hasProperty(KEY_OUTPUT_TRANSPOSITION))
        m_midiOutputTransposition = kormi::jsonIntChecked(o.getProperty(KEY_OUTPUT_TRANSPOSITION),
                                                          m_midiOutputTransposition, "a track's output transposition");
    if (o.hasProperty(KEY_MIDI_VELOCITY))
        m_midiVelocity =
            kormi::jsonIntChecked(o.getProperty(KEY_MIDI_VELOCITY), m_midiVelocity, "a track's MIDI velocity");
}

void Track::prepareToPlay(int blockSize, double sampleRate)
{
    AudioSource::prepareToPlay(blockSize, sampleRate);
    listenToMidiInput(true);
}

void Track::releaseResources()
{
    listenToMidiInput(false);
    AudioSource::releaseResources();
}

void Track::listenToMidiInput(bool listen)
{
    auto* devices = MidiInputDevices::m_pInstance.load();
    if (devices == nullptr)
    {
        m_listening = false;
        return;
    }
    if (listen)
        devices->addListener(this);
    else
        devices->removeListener(this);
    m_listening = listen;
}

void Track::onInputMidiDevicedOpened(std::shared_ptr<MidiInputPort> input)
{
    if (input == nullptr)
        return;
    // Main entries are skipped, as filterMidiInput looks up their port per message. The loop
    // doesn't stop at a match, since several entries may name one device with different channels.
    m_midiInputs.edit([&](MidiInputList::List& list) {
        for (auto& e : list)
            if ((e.flags & MidiInput::FLAG_MAIN) == 0 && e.id == input->getIdentifier())
                e.device = input.get();
    });
}

void Track::onInputMidiDevicedClosed(juce::String const& identifier)
{
    // Clearing the pointer prevents a match with a later port that happens to get the same
    // address. The id stays, so reopening the device binds the entry again.
    m_midiInputs.edit([&](MidiInputList::List& list) {
        for (auto& e : list)
            if ((e.flags & MidiInput::FLAG_MAIN) == 0 && e.id == identifier)
                e.device = nullptr;
    });
}

void Track::AutoSustain::send(juce::MidiMessage const& message, int samplePosition)
{
    if (!m_active)
    {
        deliver(message, samplePosition);
        return;
    }
    // The pedal message is consumed, never forwarded: 64 and up is down, 63 and below is up. One
    // pedal state serves all channels, so lifting it on any channel releases the held notes of all
    // 16.
    if (message.isControllerOfType(64))
    {
        m_pedal = message.getControllerValue() >= 64;
        if (!m_pedal)
            releaseNotes();
        return;
    }
    // Messages without a channel give -1 here and go straight to delivery.
    auto const channel = message.getChannel() - 1;
    if (channel >= 0 && channel < 16)
    {
        auto const key = message.getNoteNumber() & 127;
        // Passing true counts a note-on with velocity 0 as a release, while isNoteOn() below
        // rejects it, so no message is taken as both.
        if (message.isNoteOff(true) && m_pedal)
        {
            m_held[(size_t) channel].set((size_t) key);
            return;
        }
        // With the pedal down, key 60 played, released and played again sends on, then off and on
        // together; the first release was only marked in m_held.
        if (message.isNoteOn() && m_held[(size_t) channel].test((size_t) key))
        {
            // A key struck again under the pedal ends its held note first.
            m_held[(size_t) channel].reset((size_t) key);
            deliver(juce::MidiMessage::noteOff(channel + 1, key), samplePosition);
        }
    }
    deliver(message, samplePosition);
}

void Track::AutoSustain::releaseNotes()
{
    for (int c = 0; c < 16; ++c)
    {
        auto& held = m_held[(size_t) c];
        if (held.none())
            continue;
        // Uses deliver, not send, which would hold these note-offs back again if the pedal were
        // still down.
        for (int key = 0; key < 128; ++key)
            if (held.test((size_t) key))
                deliver(juce::MidiMessage::noteOff(c + 1, key), 0);
        held.reset();
    }
}

// Recorded under the track that owns the auto-sustain, but sounded by its parent if it has one.
// Calling Track::send here would lead back into this auto-sustain without end.
void Track::AutoSustain::deliver(juce::MidiMessage const& message, int samplePosition)
{
    // What the emulation lets through is what sounds, and so what is recorded.
    record(m_pTrack, message, samplePosition);
    m_pTrack->soundingTrack()->AudioSource::send(message, samplePosition);
}
} // namespace vantelo
