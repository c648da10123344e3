#pragma once

#include "kormi/Highlander.h"
#include "kormi/IDoubleClick.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/control/MidiController.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vantelo
{
class AudioSource;

/*  A controller's function map: assigns MIDI messages to the numbered arranger
    functions (ids 0 to 400), keeps per-function attributes (button behaviour,
    encoder and range settings, LED messages), names the functions, and reads and
    writes itself as the XML of option 42 (lib::midi_controls_map).

    The computer-keyboard map of the main window is a map without an owner.

    Threads
    - The MIDI input thread looks messages up (maps()) and calls process().
    - assign, editAttributes, toXmlElement and fromXmlElement run on the message thread;
      assign, editAttributes and fromXmlElement publish a new set (maps and attributes),
      never edit the one being read.
    - The deferred double-click callbacks run on the message thread.
    The map takes no lock: see process().
*/
class MidiController::Functional : public Arranger::Listener
{
public:
    class DoubleClick;
    class ISelection;

    static constexpr int FUNCTIONS_COUNT = 401;

    /*  The function ids. Fixed names have their own id; a family is its base id and
        the numbered functions follow it (id = base + N, N from 1).
    */
    enum Id : int
    {
        modifier_0 = 0, // "modifier_" N, N 0..3
        modifier_1 = 1,
        modifier_2 = 2,
        modifier_3 = 3,
        play = 5,
        toggle_play = 6,
        syncro_play = 7,
        syncro_stop = 8,
        semi_bar = 9,
        stop = 10,
        fade_in = 11,
        fade_out = 12,
        tap_tempo = 13,
        record = 14,
        percussion_only = 15,
        chords_locked = 16,
        chords_seek_mode = 17,
        chords_seek_locked = 18,
        chords_bass = 19,
        tempo = 20,
        tempo_up = 21,
        tempo_down = 22,
        tempo_lock = 23,
        transposition = 24,
        transposition_up = 25,
        transposition_down = 26,
        view_set_base = 26, // "view_set_" 1..16
        encoder_nav_base = 43, // "encoder_nav_" 1..16
        encoder_nav_sel = 61,
        encoder_nav_back = 62,
        tree_file_set_base = 62, // "tree_file_set_" 1..16
        tree_file_back = 80,
        tree_page_set_base = 80, // "tree_page_set_" 1..16
        tree_page_prev = 98,
        tree_page_next = 99,
        tree_page_prev_1 = 100,
        tree_page_next_1 = 101,
        lyrics_next = 102,
        lyrics_prev = 103,
        melody_track_select_base = 103, // "melody_track_select_" 1..4
        style_preset_base = 108, // "style_preset_" 1..4
        pad_base = 113, // "pad_" 1..4
        pad_syncro_base = 118, // "pad_syncro_" 1..4
        style_section_prev = 124,
        style_section_next = 125,
        style_section_base = 125, // "style_section_" 1..128
        style_section_intro_base = 254, // 1..8
        style_section_default_base = 263, // 1..16
        style_section_bridge_base = 280, // 1..8
        style_section_ending_base = 289, // 1..8
        memory_prev = 299,
        memory_next = 300,
        bank_memory_base = 300, // "bank_memory_" 1..16
        style_master_volume = 318,
        style_track_volume_base = 318, // "style_track" N "_volume" 1..16
        style_track_mute_base = 335, // "style_track" N "_mute" 1..16
        melody_master_volume = 353,
        melody_track_volume_base = 353, // 1..4
        melody_track_mute_base = 358, // 1..4
        melody_track_octave_up_base = 363, // 1..4
        melody_track_octave_down_base = 368, // 1..4
        physical_master_volume = 374,
        physical_track_volume_base = 374, // 1..4
        physical_track_mute_base = 379, // 1..4
        pads_master_volume = 385,
        pads_track_volume_base = 385, // 1..4
        pads_track_mute_base = 390, // 1..4
        mixer_master_volume = 396,
        keyboard_split = 397,
        keyboard_octave_up = 398,
        keyboard_octave_down = 399,
        midi_panic = 400,
    };

    /** Which of the three maps a message goes to. */
    enum class Map
    {
        control, // control changes
        note, // note-on and note-off
        program, // program changes
    };

    /*  One assignment. Ordered by number, value, channel, modifiers; the off mark takes
        no part in the order, so a map holds one entry per number, value, channel and
        modifiers.
    */
    struct Key
    {
        int number = 0; // controller number, key or program number
        int value = 127; // control value; 127 for notes and programs; a control key of 127 matches every value
        int channel = 0; // 1..16, 0 for a message without channel
        int modifiers = 0; // modifier bits under which the assignment applies
        bool off = false; // "is_off": the message means a release (value 0)

        bool operator<(Key const& other) const noexcept;
    };

    using Assignments = std::map<Key, int>;

    /*  A value any thread may read and write while others do: a relaxed atomic that copies
        as its value. For the run-time state of a function, which changes inside a published
        set of attributes (the stored settings there never do).
    */
    template <typename T>
    class Shared
    {
    public:
        Shared(T value = T {}) noexcept : m_value(value) {}
        Shared(Shared const& other) noexcept : m_value(other.load()) {}
        Shared& operator=(Shared const& other) noexcept { return *this = other.load(); }
        Shared& operator=(T value) noexcept
        {
            m_value.store(value, std::memory_order_relaxed);
            return *this;
        }
        T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
        operator T() const noexcept { return load(); }

    private:
        std::atomic<T> m_value;
    };

    /*  Per-function settings: flags (stored), capabilities and limits (fixed per id), LED
        messages. A set of them is published with the assignment maps (Maps) and never edited
        afterwards; only the run-time state (`caught`, the encoder's `fraction`) moves in it.
    */
    struct Attributes
    {
        // flags
        static constexpr uint32_t FLAG_TRIGGER_ON_UP = 1; // "Trigger on button up"
        static constexpr uint32_t FLAG_HOLD = 2; // "Button up should set state to off"
        static constexpr uint32_t FLAG_ENCODER = 4; // "Encoder (Relative)"
        static constexpr uint32_t FLAG_LED = 8; // LED feedback on
        static constexpr uint32_t FLAG_CLEAR_MODIFIERS = 16; // "Clear other modifiers when this is set to on"
        static constexpr uint32_t FLAG_VOLATILE = 32; // "Volatile Button"
        // capabilities
        static constexpr uint32_t CAP_HOLD = 1; // may use hold mode
        static constexpr uint32_t CAP_CONTINUOUS = 2; // continuous value; control keys stored with value 127
        static constexpr uint32_t CAP_RANGE = 4; // "range_min", "range_max", "sync_muliplier"
        static constexpr uint32_t CAP_STATE = 8; // on/off state shown by "leds_on" / "leds_off"

        struct Encoder
        {
            int down = 63;
            int downDirection = -1;
            int up = 65;
            int upDirection = 1;
            float speed = 1.0f;
            /** Steps carried between messages (process); run-time state, never stored. */
            mutable Shared<float> fraction { 0.0f };
        };

        uint32_t flags = 0;
        uint32_t capabilities = 0;
        int ledLayer = 0; // modifier bits of the stored assignment
        bool shownInEveryLayer = true; // cleared where a layered assignment shares the message
        float limits[2] = { 0.0f, 127.0f };
        float range[2] = { 0.0f, 127.0f };
        Encoder encoder;
        float syncMultiplier = 1.0f; // catch tolerance of an absolute fader
        mutable Shared<bool> caught { false }; // run-time state: an absolute fader met the current value
        juce::MidiMessage ledsNull = emptySysEx(); // not present
        juce::MidiMessage ledsOn = emptySysEx(); // present and on
        juce::MidiMessage ledsOff = emptySysEx(); // present and off

        /** The default LED message: the empty system-exclusive message F0 F7. */
        static juce::MidiMessage emptySysEx()
        {
            juce::uint8 const data[] = { 0xF0, 0xF7 };
            return juce::MidiMessage(data, 2);
        }

        bool has(uint32_t flag) const noexcept { return (flags & flag) != 0; }
        bool can(uint32_t capability) const noexcept { return (capabilities & capability) != 0; }
    };

    /*  The three assignment maps and the attributes of every function. A published set is
        never edited: the message thread builds a new one and publishes it whole, so the input
        thread (and the LED output) reads a complete map and the attributes that go with it.
    */
    struct Maps
    {
        Assignments controls, notes, programs;
        std::vector<Attributes> attributes; // FUNCTIONS_COUNT entries, by id

        /** The attributes of an id, null outside 0..400; valid while the set is held. */
        Attributes const* attributesOf(int id) const noexcept
        {
            return id >= 0 && (size_t) id < attributes.size() ? &attributes[(size_t) id] : nullptr;
        }

        Assignments const& of(Map map) const noexcept
        {
            return map == Map::control ? controls : map == Map::note ? notes : programs;
        }
        Assignments& of(Map map) noexcept
        {
            return map == Map::control ? controls : map == Map::note ? notes : programs;
        }
        /** The entry of a key in one map (exact look-up), or null; valid while the set is held. */
        Assignments::value_type const* find(Map map, Key const& key) const
        {
            auto const& entries = of(map);
            auto const it = entries.find(key);
            return it != entries.end() ? &*it : nullptr;
        }
    };

    /** owner may be null (the computer-keyboard map). Registers with the live arranger. */
    explicit Functional(MidiController* owner);
    ~Functional() override;

    Functional(Functional const&) = delete;
    Functional& operator=(Functional const&) = delete;

    /** The name of an id; "" for unnamed ids and ids outside 0..400. */
    static juce::String funcToString(int id);
    /** The id of a name (case-sensitive), or -1. */
    static int funcFromString(juce::String const& name);

    /*  (Re)assigns a function: removes its control, off-marked control, note and program
        assignments, then assigns the message under the modifiers. A null message only
        removes. False when the message was taken from another function.
    */
    bool assign(int id, juce::MidiMessage const* message, unsigned int modifiers);
    /*  Gives a function the control-change off message key (the off mark set): an entry
        already holding the key is re-pointed to the function and keeps its own mark.
        False when the key was there already.
    */
    bool assignOff(int id, Key key);

    /** The map as an element named tag (one child per assigned function). */
    std::unique_ptr<juce::XmlElement> toXmlElement(juce::String const& tag) const;
    /** Reads a map from an element whose tag matches (ignoring case); any other element changes nothing. */
    void fromXmlElement(juce::XmlElement const* element, juce::String const& tag);

    /*  Runs function id with a value: 0..127 from a control change, 127 for a press,
        0 for a release or an off-marked message. On the caller's thread.
    */
    virtual void process(int id, int value);

    /** Builds or refreshes the double-click detectors (constructor, loading, style changes). */
    void resetDoubleClicks();

    // Function processing helpers.
    static int getEncoderIncrValue(Attributes const* attributes, int value);
    bool getFaderValue(float current, int value, int id, float& out);
    static void setGainValue(AudioSource* source, int value, Attributes const* attributes);
    void setStyleSection(int kind, int baseId, int index);

    /** The maps published now. Any thread; the set stays whole while it is held. */
    std::shared_ptr<Maps const> maps() const { return std::atomic_load(&m_spMaps); }
    /** A copy of the assignments of one map. Any thread. */
    Assignments assignments(Map map) const { return maps()->of(map); }

    /*  The attributes of an id in the set published now (null outside 0..400). Any thread:
        the pointer holds the whole set, so a new one published meanwhile leaves it intact.
    */
    std::shared_ptr<Attributes const> attributes(int id) const;
    /*  Changes the stored attributes of an id: the published set is copied, edited and the
        copy published. Message thread (as loading); ids outside 0..400 change nothing.
    */
    void editAttributes(int id, std::function<void(Attributes&)> const& edit);

    /** The double-click detector of an id, or null. */
    DoubleClick* doubleClick(int id) const noexcept;

    MidiController* owner() const noexcept { return m_pOwner; }

    // Arranger::Listener: the arranger moved the value an absolute fader must catch.
    void onTempoChanged(int const&) override;
    void onTranspositionChanged(int const&) override;

    /** Bits 1, 2 and 4 of the modifier functions 1, 2 and 3; 0 = no modifier. */
    std::atomic<int> m_modifiers { 0 };
    /** Set while a step button of the pair is held (process). */
    bool m_tempoStep = false;
    bool m_transpositionStep = false;
    /** 1 while encoder_nav_sel is held, 2 while encoder_nav_back is held. */
    int m_navigation = 0;

private:
    static void readAttributes(int id, Attributes& a, juce::XmlElement const& element);
    void applyLayerMarks(Maps& maps) const;
    void publish(std::shared_ptr<Maps const> maps) { std::atomic_store(&m_spMaps, std::move(maps)); }

    MidiController* m_pOwner;
    std::shared_ptr<Maps const> m_spMaps; // through std::atomic_load / std::atomic_store only
    std::vector<std::unique_ptr<DoubleClick>> m_doubleClicks;
};

/*  The double-click detector of one function: its deferred single press runs
    process(id, 127) on the message thread.
*/
class MidiController::Functional::DoubleClick : public kormi::IDoubleClick
{
public:
    DoubleClick(Functional& map, int id, bool deferred);
    void doubleClickCallback() override;

    void setDeferred(bool deferred) noexcept { m_deferred = deferred; }
    bool isDeferred() const noexcept { return m_deferred; }
    void resetCount() noexcept { m_counter.store(0); }

    Functional& m_map;
    int const m_id;
};

/*  The navigation target of the controller functions: the arranger page implements
    it and registers as the single instance. Each call may come from any thread; the
    page does its work on the message thread.
*/
class MidiController::Functional::ISelection : public Highlander<ISelection>
{
public:
    ~ISelection() override = default;
    virtual void selectView(int view) = 0;
    virtual void encoderNavigation(int target, int steps) = 0;
    virtual void selectFile(int item) = 0;
    virtual void selectPage(int page) = 0;
    virtual void selectMelodyTrack(int index) = 0;
    virtual void selectStylePreset(int index) = 0;
    virtual void selectPad(int index, bool syncro) = 0;
    virtual void scrollLyrics(bool next) = 0;
};
} // namespace vantelo
