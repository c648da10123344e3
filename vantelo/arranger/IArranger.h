#pragma once

#include "vantelo/cta/CTA.h"
#include "vantelo/music/Chord.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/Style.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantelo
{
class ArrangerMelody;
class ArrangerPhysical;
class ArrangerPads;
class IProgress;

/*  A style player: the arranger, or one pad. Its playback engine (IArranger::Engine)
    plays what the player's running preset asks for and calls back into the player at
    every clock step, on the engine's clock thread (the audio thread with the audio
    clock, the MIDI clock's thread otherwise) inside the audio-block lock.
*/
class IArranger
{
public:
    class Preset;
    class Engine;

    virtual ~IArranger() = default;

    /** The running preset; the same object for the player's whole life. */
    virtual Preset* preset() = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    /** Asks for a section; bits of flags are the player's own. */
    virtual bool setSection(Style::Section const* section, unsigned flags) = 0;
    /** Each beat start: the manual-bass binding follows the preset. */
    virtual void updateManualBass(Preset* preset) = 0;
    /** Each clock step before anything else; false skips the step. */
    virtual bool prepareTimerCallback() = 0;
    virtual bool isPlayTimeline() const { return false; }
    /** Each processed frame: runs the instructions that are due; false skips the frame. */
    virtual bool applyInstructions() { return true; }
    /** A tempo instruction of the style was passed. */
    virtual void onCursorTempoChanged(int bpm) { juce::ignoreUnused(bpm); }
    /** Each processed frame: takes a pending successor section; false skips the frame. */
    virtual bool trySwitchSuccessor() = 0;
    /** After a style or section change. */
    virtual void syncCursor() {}
};

/*  The arranger's performance set-up: style and section, chord and key note, tempo,
    transposition, split and octave, switches, lyrics, pads and the mixer parts, with a
    flag mask saying which parts it holds.

    Threads: the running preset is changed by its player (style, section, tempo,
    transposition, key note and metronome under the audio-block lock, the others as
    single stores) and read by the engine on its clock thread.
*/
class IArranger::Preset
{
public:
    static constexpr uint32_t FLAG_STYLE = 0x1;
    static constexpr uint32_t FLAG_MELODY = 0x2;
    static constexpr uint32_t FLAG_PHYSICAL = 0x4;
    static constexpr uint32_t FLAG_TEMPO = 0x8;
    static constexpr uint32_t FLAG_TRANSPOSITION = 0x10;
    static constexpr uint32_t FLAG_KEY_NOTE = 0x20;
    static constexpr uint32_t FLAG_SPLIT_NOTE = 0x40;
    static constexpr uint32_t FLAG_OCTAVE = 0x80;
    static constexpr uint32_t FLAG_SYNCRO = 0x100;
    static constexpr uint32_t FLAG_STYLE_MIXER = 0x200;
    static constexpr uint32_t FLAG_MASTER = 0x400;
    static constexpr uint32_t FLAG_RETURNS = 0x800;
    static constexpr uint32_t FLAG_LYRICS = 0x1000;
    static constexpr uint32_t FLAG_CHORDS = 0x2000;
    static constexpr uint32_t FLAG_PADS = 0x4000;
    static constexpr uint32_t FLAG_HEADER = 0x8000;
    static constexpr uint32_t FLAG_PADS_MIXER = 0x10000;

    /** Everything but the pads, the header and the pads mixer ("arranger.state"). */
    static constexpr uint32_t FLAGS_STATE = 0x3FFF;
    /** The parts written inside the "mixer" object. */
    static constexpr uint32_t FLAGS_MIXER =
        FLAG_MELODY | FLAG_PHYSICAL | FLAG_STYLE_MIXER | FLAG_MASTER | FLAG_RETURNS | FLAG_PADS_MIXER;

    /** The defaults of a new preset; the split note comes from ui::arranger_keyboard_split_note. */
    Preset();
    ~Preset();
    Preset(Preset const&) = delete;
    Preset& operator=(Preset const&) = delete;

    /** Copies the chord's root, its optional bass and its chord type. */
    void setChord(Chord const& chord) noexcept;

    // Preset objects and files (message thread or a progress task).
    /** The preset object of the parts the mask selects, into out. */
    void write(juce::var& out, juce::String const& name, unsigned int flags) const;
    /*  Writes the preset object to a file through a temporary file. On success the file,
        the mask and style preset number 0 become the preset's; a failed write logs
        "Failed to write preset {0}" and changes nothing. True when written.
    */
    bool write(juce::File const& file, unsigned int flags);
    /** Reads a preset file; on success it becomes the preset's file. */
    bool read(juce::File const& file, IProgress* progress);
    /*  Reads a preset object; m_flags says what it held. Reading leaves the running
        arranger as it is: a shared style's successor waits in m_pSuccessorPrevious, and
        plug-ins of running sources are shared only when their stored state is theirs.
    */
    bool read(juce::var const& object, IProgress* progress);
    /** A new, empty pads container (the running one follows the arranger's cursor). */
    void createPads(bool running = false);
    /** Applies a mixer "pads" group; false only when cancelled. */
    bool applyMixerPads(juce::var const& padsMixer, IProgress* progress);

    // Helpers over preset objects.
    static juce::String name(juce::var const& object, juce::String const& fallback);
    static bool memory(juce::var const& object, Resource::Type* type, juce::File* file);
    static bool isPreselect(juce::var const& object);
    static void setPreselect(juce::var& object, bool value);
    static unsigned int flags(juce::var const& object, unsigned int fallback);

    // The live source groups, owned (null in the engine's playing copy); pads: null until built.
    std::unique_ptr<ArrangerMelody> m_pMelody;
    std::unique_ptr<ArrangerPhysical> m_pPhysical;
    std::shared_ptr<Style> m_pStyle;
    std::shared_ptr<ArrangerPads> m_pPads;
    Style::Section const* m_pSection = nullptr; // one of m_pStyle's sections, not owned
    Chord m_chord { Note(24), nullptr };
    CTA::KeyNote m_keyNote { Note(24), CTA::KeyNote::Near };
    int32_t m_tempo = 120;
    int32_t m_transposition = 0;
    int32_t m_octave = 0;
    int32_t m_syncro = 0;
    bool m_percussionOnly = false;
    bool m_chordsLocked = true;
    bool m_manualBass = false;
    bool m_semiBar = false;
    juce::File m_lyrics;
    bool m_metronome = false;
    int32_t m_splitNote = 54;
    std::unique_ptr<juce::File> m_pFile;
    uint32_t m_flags = 0;
    uint32_t m_stylePresetNumber = 0;
    uint32_t m_padsFromStyle = 0;
    juce::String m_styleMixer;
    juce::var m_styleMixerSnapshot;
    juce::String m_masterMixer;

    /*  The successor read for the section ("successor_previous"), set on the style's
        section when the preset is applied; m_successorPreviousRead says one was read.
    */
    Style::Section* m_pSuccessorPrevious = nullptr;
    bool m_successorPreviousRead = false;

    /** The playing preset's position request (a tick), -1 when none; engine thread only. */
    int64_t m_positionRequest = -1;
};
} // namespace vantelo
