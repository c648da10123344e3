/*
 * Builds two groups of four tracks, which the groups hold by raw pointer and delete themselves.
 * The melody group also loads and saves its tracks' MIDI bindings as JSON, matched by position,
 * and registers an Echo listener on each track. When a track loses its echo instrument, the
 * listener takes the preset held for it out of its slot under a lock and posts the work of
 * applying it to the message thread. A shared token tells that posted work whether the group still
 * exists.
 */
#include "vantelo/arranger/ArrangerGroups.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/cta/CTANull.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "kormi/MessageThread.h"

#include <mutex>

namespace vantelo
{
namespace
{
struct TrackSpec
{
    char const* name;
    int channel;
    juce::Range<int> range;
};

// Making the group the audio parent does not hand over ownership: the caller keeps the pointer and
// must release it with deleteTracks.
Track* makeTrack(AudioSource* group, juce::String const& name)
{
    auto* track = new Track();
    track->setName(name);
    track->setCTA(new CTANull(), nullptr);
    track->setAudioParent(group, -1);
    return track;
}

void deleteTracks(std::array<Track*, 4>& tracks)
{
    for (auto*& track : tracks)
    {
        delete track;
        track = nullptr;
    }
}

} // namespace

//==============================================================================
// Melody

ArrangerMelody::ArrangerMelody(bool attachReturns)
{
    // The order here fixes each track's index, which is also its place in the saved JSON array and
    // in the echo slots. It is not the channel order: index 3 plays on channel 2.
    static TrackSpec const specs[TRACKS] = {
        { "Left", 3, Track::MIDI_RANGE_CHORDS },
        { "Right 1", 1, Track::MIDI_RANGE_MELODY },
        { "Right 2", 4, Track::MIDI_RANGE_MELODY },
        { "Right 3", 2, Track::MIDI_RANGE_MELODY },
    };
    setName("Melody");
    for (int i = 0; i < TRACKS; ++i)
    {
        auto* track = makeTrack(this, specs[i].name);
        track->setChannel(specs[i].channel, false);
        track->m_midiRange = specs[i].range;
        track->m_index = i;
        m_tracks[(size_t) i] = track;
    }

    // Must follow the loop above, because the bindings are written straight into the tracks.
    if (auto* manager = Settings::Manager::instance())
        if (auto* json = manager->getJson())
            readBindings(json->getRoot());

    m_pReturns = Returns::createDefault("Returns (G)");
    if (auto* engine = Highlander<AudioEngine>::instance(); engine != nullptr && attachReturns)
        m_pReturns->setAudioParent(engine, -1);

    // The listener is attached last, so it hears nothing of the tracks' own set-up.
    m_pEcho = std::make_unique<Echo>(this);
    for (auto* track : m_tracks)
        track->addListener(m_pEcho.get());
}

ArrangerMelody::~ArrangerMelody()
{
    // The listener is detached while both it and the tracks still exist; only then are the tracks
    // deleted, and the echo after them.
    for (auto* track : m_tracks)
        if (track != nullptr)
            track->removeListener(m_pEcho.get());
    deleteTracks(m_tracks);
    m_pEcho.reset();
    if (m_pReturns != nullptr)
    {
        // The base class has its own pointer of the same name, hidden by this class's member. If
        // it refers to these returns it must be cleared, or it would dangle once they are
        // destroyed.
        if (AudioSource::m_pReturns == m_pReturns.get())
            AudioSource::m_pReturns = nullptr;
        m_pReturns->setAudioParent(nullptr, -1);
        m_pReturns.reset();
    }
}

int ArrangerMelody::getChildIPCIndex(AudioSource const* child) const
{
    for (int i = 0; i < TRACKS; ++i)
        if (m_tracks[(size_t) i] == child)
            return i;
    return 0;
}

AudioSource::Returns* ArrangerMelody::returns()
{
    return m_pReturns.get();
}

// Missing or wrongly typed parts are skipped and leave the track's present bindings alone. Entries
// go by position and their names are not looked at: an array of two affects only "Left" and "Right
// 1", and entries past the fourth are ignored.
void ArrangerMelody::readBindings(juce::var const& root)
{
    auto const& devices = root.getProperty("midi_devices", {});
    if (!devices.isObject())
        return;
    auto const* melody = devices.getProperty("melody", {}).getArray();
    if (melody == nullptr)
        return;
    for (int i = 0; i < TRACKS && i < melody->size(); ++i)
    {
        auto const& element = melody->getReference(i);
        if (!element.isObject())
            continue;
        auto const* inputs = element.getProperty("input", {}).getArray();
        if (inputs == nullptr)
            continue;
        std::vector<Track::MidiInput> bindings;
        for (auto const& input : *inputs)
            if (auto* object = input.getDynamicObject())
            {
                Track::MidiInput binding;
                binding.fromObject(*object);
                bindings.push_back(binding);
            }
        // A list without a usable object does not wipe what the track already has.
        if (!bindings.empty())
            m_tracks[(size_t) i]->m_midiInputs = std::move(bindings);
    }
}

void ArrangerMelody::writeJConfig(juce::DynamicObject* root) const
{
    if (root == nullptr)
        return;
    // Anything that is not an object is replaced; an existing object is kept, so its other keys
    // survive.
    if (!root->getProperty("midi_devices").isObject())
        root->setProperty("midi_devices", new juce::DynamicObject());
    auto* devices = root->getProperty("midi_devices").getDynamicObject();

    juce::Array<juce::var> melody;
    for (auto* track : m_tracks)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("name", track->getName());
        // A track without bindings still gets an entry, since leaving it out would shift the later
        // tracks to the wrong index when read back. Its void input is not an array, so
        // readBindings passes over it.
        if (track->m_midiInputs.empty())
            entry->setProperty("input", juce::var());
        else
        {
            juce::Array<juce::var> inputs;
            for (auto const& binding : track->m_midiInputs)
                inputs.add(juce::var(binding.toObject().get()));
            entry->setProperty("input", inputs);
        }
        melody.add(juce::var(entry));
    }
    devices->setProperty("melody", melody);
}

//==============================================================================
// Echo

ArrangerMelody::Echo::~Echo()
{
    // Comes first, so that posted work loading the token from now on finds null and gives up.
    m_spAlive->store(nullptr);
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    for (auto& slot : m_slots)
        slot.reset();
    m_spPending.reset();
}

void ArrangerMelody::Echo::sourcePropertyChanged(AudioSource* source, void* property)
{
    // The property is identified by its address within the source, not by a name or value.
    if (source == nullptr || property != source->addressOf(AudioSource::Property::echoInstrument))
        return;
    int index = -1;
    for (int i = 0; i < TRACKS; ++i)
        if (m_pMelody->m_tracks[(size_t) i] == source)
            index = i;
    if (index < 0)
        return;

    std::shared_ptr<IArranger::Preset> preset;
    std::shared_ptr<IArranger::Preset> pending;
    {
        // The lock covers only the bookkeeping: presets are moved out under it and applied later
        // without it.
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        if (source->getEchoInstrument() != nullptr)
        {
            m_echoBits.set((size_t) index);
            return;
        }
        m_echoBits.reset((size_t) index);
        preset = std::move(m_slots[(size_t) index]);
        m_slots[(size_t) index].reset();
        // The pending preset waits for the last held slot. With slots 1 and 3 filled, releasing 1
        // yields only that slot's preset; releasing 3 then yields the pending one too.
        bool const allEmpty = std::all_of(m_slots.begin(), m_slots.end(), [](auto const& s) { return s == nullptr; });
        if (m_spPending != nullptr && allEmpty)
            pending = std::move(m_spPending);
    }
    if (preset == nullptr)
        return;

    std::weak_ptr<std::atomic<ArrangerMelody*>> alive = m_spAlive;
    // The captured copies keep both presets alive until the message thread gets to them.
    kormi::onMessageThread([alive, index, preset, pending] {
        auto const token = alive.lock();
        auto* melody = token != nullptr ? token->load() : nullptr;
        if (melody == nullptr)
            return; // the group went before the message thread came to it
        if (preset->m_pMelody != nullptr)
            melody->track(index)->inherit(*preset->m_pMelody->track(index), false);
        // Bit value 2 of the setting blocks this step: a setting of 1 lets the whole group
        // inherit, while 2 or 3 leaves it at the single track.
        if (pending != nullptr && pending->m_pMelody != nullptr
            && (Settings::getInt(Settings::Id::preset_recall) & 2) == 0)
            melody->inherit(*pending->m_pMelody, true);
    });
}

//==============================================================================
// Physical

ArrangerPhysical::ArrangerPhysical()
{
    setName("Physical");
    for (int i = 0; i < TRACKS; ++i)
    {
        auto* track = makeTrack(this, "Input " + juce::String(i + 1));
        // Indices count from 0 but names from 1, so index 0 is "Input 1".
        track->m_index = i;
        m_tracks[(size_t) i] = track;
    }
}

ArrangerPhysical::~ArrangerPhysical()
{
    deleteTracks(m_tracks);
}
} // namespace vantelo
