#pragma once

#include "vapi/Node.h"

#include <cstdint>

namespace vapi
{
/*  The records of the documents the server publishes, in the order of the tree's root:
    each keeps the values last taken from the model and its node in the tree. The
    records are written under the notification lock (server), the cursor's through its
    own atomic exchange (server::onCursorChanged).
*/
struct document
{
    /** The arranger's controls; its field ids double as commands. */
    struct arranger
    {
        static constexpr uint32_t id = 11215;
        static constexpr char const* name = "arranger";

        struct object
        {
            struct TimeSignature
            {
                int32_t numerator = 4;
                int32_t denominator = 4;
            };

            struct playing : Field<28, "playing", bool> {};
            struct recording : Field<43, "recording", bool> {};
            struct split_note_number : Field<47, "split_note_number", int32_t> {};
            struct tempo : Field<58, "tempo", int32_t> {};
            /** Published as 0 or 1; a command sets it with a boolean. */
            struct tempo_locked : Field<60, "tempo_locked", int32_t> {};
            struct time_signature : Field<1066, "time_signature", TimeSignature>
            {
                using object = TimeSignature;
            };
            struct tap_reset : Field<79, "tap_reset", Null> {};
            struct transposition : Field<99, "transposition", int32_t> {};
            struct octave : Field<110, "octave", int32_t> {};
            struct syncro_start : Field<144, "syncro_start", bool> {};
            struct syncro_stop : Field<150, "syncro_stop", bool> {};
            /** True while the bass follows the chords (manual bass off). */
            struct chords_bass : Field<256, "chords_bass", bool> {};
            /** True while the accompaniment follows the chords (percussion-only off). */
            struct chords_arranger : Field<266, "chords_arranger", bool> {};
            /** True while the chord lock is on. */
            struct chords_memory : Field<283, "chords_memory", bool> {};
            struct fade_in : Field<300, "fade_in", bool> {};
            struct fade_out : Field<303, "fade_out", bool> {};
            struct midi_panic : Field<1036, "midi_panic", Null> {};

            playing m_playing;
            recording m_recording;
            split_note_number m_splitNoteNumber;
            tempo m_tempo;
            tempo_locked m_tempoLocked;
            time_signature m_timeSignature;
            tap_reset m_tapReset;
            transposition m_transposition;
            octave m_octave;
            syncro_start m_syncroStart;
            syncro_stop m_syncroStop;
            chords_bass m_chordsBass;
            chords_arranger m_chordsArranger;
            chords_memory m_chordsMemory;
            fade_in m_fadeIn;
            fade_out m_fadeOut;
            midi_panic m_midiPanic;
        };

        object m_value;
        mutable Json* m_pNode = nullptr;
    };

    /** Where playback stands; a plain object without ids, notified whole. */
    struct cursor
    {
        static constexpr uint32_t id = 74172;
        static constexpr char const* name = "cursor";

        struct object
        {
            double timestamp = 0.0;
            int32_t beat = 1;
            int32_t measure = 1;
            int32_t rmeasure = 1;
            int32_t loops = 0;
        };

        object m_value;
        mutable Json* m_pNode = nullptr;
    };

    arranger m_arranger;
    cursor m_cursor;
};

namespace object
{
template <>
void toValue<document::arranger::object>(document::arranger::object const& record, Json& value, Allocator& allocator);
template <>
void toValue<document::arranger::object::TimeSignature>(document::arranger::object::TimeSignature const& record,
                                                        Json& value, Allocator& allocator);
template <>
void toValue<document::cursor::object>(document::cursor::object const& record, Json& value, Allocator& allocator);
} // namespace object
} // namespace vapi
