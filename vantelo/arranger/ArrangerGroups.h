#pragma once

#include "kormi/PIRecursiveMutex.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/settings/Json.h"
#include "vantelo/style/Track.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>

namespace vantelo
{
/*  The four parts the performer plays ("Melody", reached as Arranger::Melody): "Left"
    below the split (channel 3) and "Right 1", "Right 2", "Right 3" from the split up
    (channels 1, 4, 2), each without chord transposition. The group owns its effect
    returns ("Returns (G)"; the running preset's are the application's) and keeps the
    tracks' MIDI input bindings in the settings side file under
    "midi_devices"/"melody". Message thread.
*/
class ArrangerMelody : public AudioSource, public Settings::Json::Writer
{
public:
    class Echo;

    static constexpr int TRACKS = 4;

    /*  Builds the group and its returns, reading the bindings from the side file. The
        returns join the audio engine only with attachReturns (a read preset's stay out).
    */
    explicit ArrangerMelody(bool attachReturns = true);
    ~ArrangerMelody() override;

    int getChildIPCIndex(AudioSource const* child) const override;
    Returns* returns() override;
    void writeJConfig(juce::DynamicObject* root) const override;

    /** Reads the bindings of a side file's root object into the tracks. */
    void readBindings(juce::var const& root);

    Track* track(int index) const { return m_tracks[(size_t) index]; }

    std::array<Track*, TRACKS> m_tracks {};
    std::unique_ptr<Returns> m_pReturns;
    std::unique_ptr<Echo> m_pEcho;
};

/*  Holds back a preset's strip for a melody track while the track has an echo
    instrument, and applies it (on the message thread) once the echo instrument goes.
*/
class ArrangerMelody::Echo : public AudioSource::Listener
{
public:
    explicit Echo(ArrangerMelody* melody)
        : m_pMelody(melody), m_spAlive(std::make_shared<std::atomic<ArrangerMelody*>>(melody))
    {
    }
    ~Echo() override;

    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void sourceDestructed(AudioSource*) override {}

    ArrangerMelody* m_pMelody;
    /*  The group while it lives (null once its echo is destroyed): work posted to the
        message thread holds a weak reference to it, never the group's address.
    */
    std::shared_ptr<std::atomic<ArrangerMelody*>> m_spAlive;
    std::bitset<4> m_echoBits;
    std::array<std::shared_ptr<IArranger::Preset>, 4> m_slots;
    std::shared_ptr<IArranger::Preset> m_spPending;
    kormi::PIRecursiveMutex m_lock;
};

/** The four tracks of the audio device's inputs ("Physical": "Input 1" to "Input 4"). */
class ArrangerPhysical : public AudioSource
{
public:
    static constexpr int TRACKS = 4;

    ArrangerPhysical();
    ~ArrangerPhysical() override;

    Track* track(int index) const { return m_tracks[(size_t) index]; }

    std::array<Track*, TRACKS> m_tracks {};
};
} // namespace vantelo
