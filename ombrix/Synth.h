#pragma once

#include "ombrix/Chain.h"
#include "ombrix/Entity.h"
#include "ombrix/ExclusiveGroups.h"
#include "ombrix/ILockable.h"
#include "ombrix/Layer.h"
#include "ombrix/Sounds.h"
#include "ombrix/Voice.h"
#include "ombrix/processor/Portamento.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ombrix
{
struct VoicesRecorder;

/*  A layer: one independently playing part of an instrument, with its own samples
    maps, voices, chains and MIDI handling.

    voices holds polyphony + 16 voices: the first polyphony are searched for a free
    voice and stolen from; the last 16 are the reserve in which stolen voices fade out.
    chains and inserts hold one voice chain and one insert chain, or 128 of each in a
    per-note layer (entry 0 serves notes outside them).

    Threads: renderVoices, handleMidiEvent, postProcess, findFreeVoice and startVoice
    run on the audio thread and take no lock. Structural changes (polyphony, chains,
    maps, groups) happen elsewhere while the instrument's edit lock keeps the audio
    thread silent. bypassPending and pendingRecorder cross threads atomically.
*/
class Synth : public Entity, public Entity::Listener, public ILayer
{
public:
    enum IntParameter : unsigned
    {
        PitchTracking = 0,
        NeglectSustain = 1,
        Transposition = 2,
        PolyMode = 3,
        InterMode = 4,
    };

    static constexpr int kReserveVoices = 16;
    static constexpr int kMidiChannels = 17; // 0 for system messages, then 1..16

    Synth(bool perNote, int polyphony);
    ~Synth() override;

    // Entity
    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "LYER"; }
    bool isGhost() const override { return false; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    juce::String intParameterToString(int type, int index, int value) const override;
    /** The entity payload, polyphony, both bend ranges, the sound selection and the
        positions of the linked layers. */
    void write(juce::OutputStream&) const override;
    /** The selection from version 4, the linked layers from version 9. */
    void read(juce::InputStream&, int version) override;
    /** On bypassing, also sets bypassPending (the block processing then silences the
        layer once). */
    void setBypass(bool bypass, juce::NotificationType notification) override;

    // Entity::Listener: a layer does nothing with these.
    void onParameterChanged(Entity*, Parameter<int>*) override {}
    void onParameterChanged(Entity*, Parameter<float>*) override {}
    void onBypassChanged(Entity*, bool) override {}

    // ILayer
    int numVoices() const override { return voices.size(); }
    int numPerNoteChains() const override { return static_cast<int>(chains.size()); }
    int transposition() const override { return intValue(Transposition); }
    std::int64_t samplePosition() const override { return samplePositionNow; }

    /** Resizes voices to polyphony + 16 (a polyphony below 1 counts as 1). proof is the
        caller's evidence that it holds the edit lock; a caller whose layer is playing
        first cuts every voice (allNotesOff with Kill). */
    void setPolyphony(const ILockable* proof, int polyphony);
    int polyphony() const noexcept { return voices.size() - kReserveVoices; }

    /** Renders every sounding voice into its note's insert buffer over
        [startSample, startSample + length); true when any voice rendered. */
    bool renderVoices(int startSample, int length) noexcept;

    /** After the block's voices: feeds the recorder, runs the insert chains and adds
        them into output. */
    void postProcess(juce::AudioBuffer<float>& output);

    /** One MIDI message at its place in the block. */
    void handleMidiEvent(const juce::MidiMessage& m) noexcept;

    /** The note message transposed by "Transposition" (clamped to 0..127, timestamp 0);
        m itself when the transposition is 0. */
    juce::MidiMessage transport(const juce::MidiMessage& m) const;

    /** Sets the wheel ratio of the channel's voices (every voice for channel < 1). */
    void handlePitchWheel(int channel, int wheelValue);

    /** Stops every voice with mode, clears the sustain state of every channel and the
        portamento key table. The channel does not restrict it. */
    void allNotesOff(int channel, Voice::Off mode);

    /** An idle voice of the active region, else a stolen one (see the stealing order
        in SynthVoices.cpp). Never null while there are voices. */
    Voice* findFreeVoice(int note);

    /** Keep the record of which places of voices hold a sounding voice (startVoice and
        Voice::free call them with the voice's index); noexcept, no allocation. */
    void voiceStarted(int place) noexcept;
    void voiceFreed(int place) noexcept;

    /** Binds voice to sound and the note-on and starts it; nothing when either is null. */
    void startVoice(Voice* voice, std::shared_ptr<Sound> sound, const juce::MidiMessage& noteOn);

    /** A plain start under portamento: a voice without glide, and the key recorded. */
    void portamentoNoteOn(const juce::MidiMessage& m);

    /** Glides from the note of from to the note of to; isNoteOn is false when a key
        release glides back to a key still held. */
    void portamentoStart(Processor::Portamento* p, const juce::MidiMessage& from, const juce::MidiMessage& to,
                         bool isNoteOn);

    /** The portamento of the first voice chain, or null. */
    Processor::Portamento* portamento() const;

    /** The channel of a message: 1..16, 0 for a system message. */
    static int channelOf(const juce::MidiMessage& m) noexcept;

    /** The voice chain for note (entry 0 for notes outside the list). */
    Chain* chainFor(int note) const;

    juce::OwnedArray<Voice> voices;
    Sounds sounds;
    std::vector<std::unique_ptr<Chain>> chains;
    std::vector<std::unique_ptr<Chain>> inserts;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> insertBuffers;
    int spareIndex = 0;
    std::int64_t timing[2] { 1, 1 };
    ExclusiveGroups exclusiveGroups;
    float bendDown = -2.0f;
    float bendUp = 2.0f;
    std::uint32_t noteOnCounter = 0;
    int minimumSubBlockSize = 32;
    bool strictSubBlocks = false;
    std::uint64_t sustainPedalsDown = 0;
    std::vector<int> pitchWheelValues;
    std::atomic<bool> bypassPending { false };
    /** Set by the editor, copied into recorder by the block processing. */
    std::atomic<std::shared_ptr<VoicesRecorder>> pendingRecorder;
    std::shared_ptr<VoicesRecorder> recorder;
    /** Instrument positions of the layers whose first voice chain follows this layer's
        edits; the instrument reader resolves them. */
    std::vector<int> linkedLayers;

    /** Blocks that voices of this layer rendered silent because the disk fell behind. */
    std::atomic<std::uint32_t> underrunBlocks { 0 };
    /** The engine's sample clock at the event being handled; set by the block
        processing. */
    std::int64_t samplePositionNow = 0;

private:
    /** The stolen voice when every voice of the active region sounds (the stealing order
        in SynthVoices.cpp). */
    Voice* victimFor(int note) const noexcept;

    /** One bit per place of voices, set while the voice there has a note: a note-on
        finds the first free voice among these few words instead of reading every
        voice, which costs a cache miss (and often a TLB miss) each once the voices are
        many. Sized by setPolyphony; a place past it counts as free. */
    std::vector<std::uint64_t> m_soundingPlaces;

    void noteOn(const juce::MidiMessage& m);
    void noteOff(const juce::MidiMessage& m);
    void portamentoNoteOnRule(Processor::Portamento& p, const juce::MidiMessage& tm);
    void portamentoNoteOffRule(Processor::Portamento& p, const juce::MidiMessage& tm);
    void sustainPedal(int channel, int value);
    void clearKeyTable();
    void recordKey(Processor::Portamento& p, int note, int velocity);
    /** The voice's glide state, when the voice plays through the portamento's chain. */
    Processor::Portamento::Cxt* glideContext(Processor::Portamento& p, Voice* v) const;
    /** Stops every sounding voice not yet released for the glides with Release. */
    void releaseGlides(Processor::Portamento& p);
    float wheelRatioFor(int channel) const noexcept;

    JUCE_DECLARE_NON_COPYABLE(Synth)
};
} // namespace ombrix
