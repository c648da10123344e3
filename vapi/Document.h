/*
 * Keeps the server's state for six JSON documents as C++ records. Each document pairs a
 * compile-time id and name with a value record and a pointer to its JSON node. In five of the six
 * value records a field is an empty struct derived from Field, which ties its id, its published
 * name and its value type together. The cursor and the elements of lists are plain structs without
 * ids, so they can only be published whole. The toValue specialisations declared at the end lead
 * from a filled record to its JSON value.
 */
#pragma once

#include "vapi/Node.h"

#include <cstdint>
#include <string>
#include <vector>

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
            // The two numbers share one field id (1066), so neither can be named or published
            // without the other. A fresh record reads 4/4.
            struct TimeSignature
            {
                int32_t numerator = 4;
                int32_t denominator = 4;
            };

            // Each field is a struct of its own and not an alias, so two fields with the same
            // value type, such as fade_in and fade_out, stay different types to templates and
            // overloads. The struct adds no data: the value sits in its Field base.
            struct playing : Field<28, "playing", bool>
            {};
            struct recording : Field<43, "recording", bool>
            {};
            struct split_note_number : Field<47, "split_note_number", int32_t>
            {};
            struct tempo : Field<58, "tempo", int32_t>
            {};
            /** Published as 0 or 1; a command sets it with a boolean. */
            struct tempo_locked : Field<60, "tempo_locked", int32_t>
            {};
            // The alias object gives the value type the same name the documents use for theirs, so
            // generic code can ask for T::object in both cases.
            struct time_signature : Field<1066, "time_signature", TimeSignature>
            {
                using object = TimeSignature;
            };
            // A field of type Null has no value worth keeping: it is here for its id, which a
            // client sends to trigger the action. midi_panic is built the same way.
            struct tap_reset : Field<79, "tap_reset", Null>
            {};
            struct transposition : Field<99, "transposition", int32_t>
            {};
            struct octave : Field<110, "octave", int32_t>
            {};
            struct syncro_start : Field<144, "syncro_start", bool>
            {};
            struct syncro_stop : Field<150, "syncro_stop", bool>
            {};
            /** True while the bass follows the chords (manual bass off). */
            struct chords_bass : Field<256, "chords_bass", bool>
            {};
            /** True while the accompaniment follows the chords (percussion-only off). */
            struct chords_arranger : Field<266, "chords_arranger", bool>
            {};
            /** True while the chord lock is on. */
            struct chords_memory : Field<283, "chords_memory", bool>
            {};
            struct fade_in : Field<300, "fade_in", bool>
            {};
            struct fade_out : Field<303, "fade_out", bool>
            {};
            struct midi_panic : Field<1036, "midi_panic", Null>
            {};

            // No initialisers are given here, so each field starts with whatever its Field base
            // supplies. Fields that need another start value get it at the member, as
            // m_currentDirectory does in browser_object.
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
        // Mutable, so that the node can be attached through a const reference to the document;
        // null until then. The struct has no destructor and does not free the node. The pointer
        // holds only while that Json value stays where it is: if the tree is rebuilt or its
        // elements move, it must be set again.
        mutable Json* m_pNode = nullptr;
    };

    /** The running preset's four pads; read-only, one pad node notified at a time. */
    struct pads
    {
        static constexpr uint32_t id = 262828;
        static constexpr char const* name = "pads";

        /** The fields of pad N: its stored path for the kind "pad", whether it holds
            anything, and its status flags as the pad player keeps them (bit 0 playing). */
        template <uint32_t N>
        struct pad_object
        {
            // Pads lie 256 ids apart and the three fields of one pad 16 apart, so the ranges never
            // meet: pad 0 has 4157, 4173 and 4189, pad 3 has 4925, 4941 and 4957. One of these ids
            // therefore names both the pad and the field.
            struct file : Field<4157 + 256 * N, "file", std::string>
            {};
            struct assigned : Field<4173 + 256 * N, "assigned", bool>
            {};
            // Test single bits instead of comparing the whole number: with bit 0 for playing, 1
            // and 3 both describe a playing pad.
            struct status : Field<4189 + 256 * N, "status", int32_t>
            {};

            file m_file;
            assigned m_assigned;
            status m_status;
        };

        // Four separate fields and no array, since pad_object<N> is a different type for each N. A
        // further pad needs a field type, a member and a toValue specialisation of its own.
        struct object
        {
            // The node of pad N has the id 2832 + N, apart from the ids of the fields inside it.
            struct pad0 : Field<2832, "pad0", pad_object<0>>
            {};
            struct pad1 : Field<2833, "pad1", pad_object<1>>
            {};
            struct pad2 : Field<2834, "pad2", pad_object<2>>
            {};
            struct pad3 : Field<2835, "pad3", pad_object<3>>
            {};

            pad0 m_pad0;
            pad1 m_pad1;
            pad2 m_pad2;
            pad3 m_pad3;
        };

        object m_value;
        mutable Json* m_pNode = nullptr;
    };

    /** One entry of a browser's listing: a plain object without ids. */
    struct file
    {
        std::string relative_path;
        bool is_directory = false;
        // Compares every member, and also lets two vectors of entries be compared with ==, which
        // holds only for the same entries in the same order. A member added to the struct joins
        // the comparison by itself.
        bool operator==(file const&) const = default;
    };

    /** One folder of a resource kind with its sub-folders and files. */
    struct browser_object
    {
        // The ids 42 and 76 are the same in all eight browsers, unlike those of the pads. A bare
        // 42 does not tell which folder is meant; the id of the browser around it, such as 18975
        // for styles, has to come with it.
        struct current_directory : Field<42, "current_directory", std::string>
        {};
        struct files : Field<76, "files", std::vector<file>>
        {};

        // The outer braces initialise the derived struct, the inner ones its Field base. A browser
        // thus starts at the root folder and not with an empty path.
        current_directory m_currentDirectory { { "/" } };
        files m_files;
    };

    /** Eight resource browsers, each listing one folder; shared by every client. */
    struct browsers
    {
        static constexpr uint32_t id = 65964;
        static constexpr char const* name = "browsers";

        struct object
        {
            struct styles : Field<18975, "styles", browser_object>
            {
                // The kind belongs to the field's type, so a template over the browser fields can
                // read it without a table. The numbers do not follow the order of declaration
                // (programs has 2, presets after it has 1), so a kind cannot be worked out from a
                // position.
                static constexpr int kind = 0;
            };
            struct programs : Field<19232, "programs", browser_object>
            {
                static constexpr int kind = 2;
            };
            struct presets : Field<19503, "presets", browser_object>
            {
                static constexpr int kind = 1;
            };
            struct banks : Field<19994, "banks", browser_object>
            {
                static constexpr int kind = 13;
            };
            struct songs : Field<23071, "songs", browser_object>
            {
                static constexpr int kind = 9;
            };
            struct audio : Field<23328, "audio", browser_object>
            {
                static constexpr int kind = 10;
            };
            struct lyrics : Field<23599, "lyrics", browser_object>
            {
                static constexpr int kind = 14;
            };
            struct patterns : Field<24090, "patterns", browser_object>
            {
                static constexpr int kind = 12;
            };

            styles m_styles;
            programs m_programs;
            presets m_presets;
            banks m_banks;
            songs m_songs;
            audio m_audio;
            lyrics m_lyrics;
            patterns m_patterns;
        };

        object m_value;
        mutable Json* m_pNode = nullptr;
    };

    // Elements of the resources document's arrays: plain objects without ids.
    struct style_section
    {
        std::string name;
        int32_t type = 0;
        bool operator==(style_section const&) const = default;
    };
    struct style_memory
    {
        std::string name;
        // The type is text here and in bank_memory, starting as "None"; the member of the same
        // name in style_section is a number.
        std::string type = "None";
        bool embedded = false;
        bool operator==(style_memory const&) const = default;
    };
    struct bank_memory
    {
        std::string file;
        std::string type = "None";
        bool operator==(bank_memory const&) const = default;
    };

    /** The style, preset, bank and lyrics in use; "file" (26) loads one of them. */
    struct resources
    {
        static constexpr uint32_t id = 131519;
        static constexpr char const* name = "resources";

        // Within resources the name file means this string field and hides document::file, the
        // directory entry. The style, preset, bank and lyrics objects all use this one type, so id
        // 26 occurs four times and only the enclosing object tells them apart.
        struct file : Field<26, "file", std::string>
        {};

        struct style_object
        {
            struct sections : Field<204, "sections", std::vector<style_section>>
            {};
            struct section_active : Field<428, "section_active", int32_t>
            {};
            struct section_successor : Field<683, "section_successor", int32_t>
            {};
            struct memories : Field<1018, "memories", std::vector<style_memory>>
            {};
            struct memory_active : Field<1212, "memory_active", int32_t>
            {};

            file m_file;
            sections m_sections;
            section_active m_sectionActive;
            // Starts at -1 and not 0, so that an unfilled record does not seem to name a section
            // as the next one.
            section_successor m_sectionSuccessor { { -1 } };
            memories m_memories;
            // Starts at -1, which no position in a vector can equal, so a record not yet filled
            // does not seem to point at the first memory.
            memory_active m_memoryActive { { -1 } };
        };
        struct preset_object
        {
            file m_file;
        };
        struct bank_object
        {
            // The bank's list and its active entry have ids of their own (1279 and 1468, against
            // 1018 and 1212 in the style). The types share their names with those in style_object
            // but cannot stand in for them.
            struct memories : Field<1279, "memories", std::vector<bank_memory>>
            {};
            struct memory_active : Field<1468, "memory_active", int32_t>
            {};

            file m_file;
            memories m_memories;
            memory_active m_memoryActive { { -1 } };
        };
        struct lyrics_object
        {
            file m_file;
        };

        struct object
        {
            struct style : Field<19874, "style", style_object>
            {};
            struct preset : Field<19889, "preset", preset_object>
            {};
            struct bank : Field<23235, "bank", bank_object>
            {};
            struct lyrics : Field<27890, "lyrics", lyrics_object>
            {};

            style m_style;
            preset m_preset;
            bank m_bank;
            lyrics m_lyrics;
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
            // A fresh cursor has beat, measure and rmeasure at 1 but loops and timestamp at 0, so
            // zeroing the struct is not the same as resetting it to object{}.
            double timestamp = 0.0;
            int32_t beat = 1;
            int32_t measure = 1;
            int32_t rmeasure = 1;
            int32_t loops = 0;
        };

        object m_value;
        mutable Json* m_pNode = nullptr;
    };

    /** The progress window of long operations; read-only ("cancel" is always null). */
    struct progress
    {
        static constexpr uint32_t id = 82381;
        static constexpr char const* name = "progress";

        struct object
        {
            struct visible : Field<59, "visible", bool>
            {};
            struct title : Field<77, "title", std::string>
            {};
            struct message : Field<90, "message", std::string>
            {};
            struct value : Field<107, "value", double>
            {};
            struct can_cancel : Field<124, "can_cancel", bool>
            {};
            struct cancel : Field<129, "cancel", Null>
            {};

            visible m_visible;
            title m_title;
            message m_message;
            // This is the field with id 107; the m_value of the enclosing struct is the whole
            // record. For a progress p the field is p.m_value.m_value.
            value m_value;
            can_cancel m_canCancel;
            cancel m_cancel;
        };

        object m_value;
        mutable Json* m_pNode = nullptr;
    };

    // The ids do not rise in this order (262828 for pads stands before 65964 for browsers), so a
    // search by id cannot rely on sorted members.
    arranger m_arranger;
    pads m_pads;
    browsers m_browsers;
    resources m_resources;
    cursor m_cursor;
    progress m_progress;
};

namespace object
{
// An explicit specialisation must be declared before the first use that would instantiate the
// general template, in every source file that uses it. That is why they stand in this header, next
// to the records: a new record type with its own conversion needs its line here too.
template <>
void toValue<document::arranger::object>(document::arranger::object const& record, Json& value, Allocator& allocator);
template <>
void toValue<document::arranger::object::TimeSignature>(document::arranger::object::TimeSignature const& record,
                                                        Json& value, Allocator& allocator);
template <>
void toValue<document::cursor::object>(document::cursor::object const& record, Json& value, Allocator& allocator);
template <>
void toValue<document::pads::object>(document::pads::object const& record, Json& value, Allocator& allocator);
// A function template cannot be partially specialised, so there is no single form for
// pad_object<N>: each of the four pads has its own declaration.
template <>
void toValue<document::pads::pad_object<0>>(document::pads::pad_object<0> const& r, Json& value, Allocator& allocator);
template <>
void toValue<document::pads::pad_object<1>>(document::pads::pad_object<1> const& r, Json& value, Allocator& allocator);
template <>
void toValue<document::pads::pad_object<2>>(document::pads::pad_object<2> const& r, Json& value, Allocator& allocator);
template <>
void toValue<document::pads::pad_object<3>>(document::pads::pad_object<3> const& r, Json& value, Allocator& allocator);
template <>
void toValue<document::progress::object>(document::progress::object const& record, Json& value, Allocator& allocator);
template <>
void toValue<document::browsers::object>(document::browsers::object const& r, Json& value, Allocator& allocator);
// One specialisation serves all eight browsers, because their fields share the value type
// browser_object.
template <>
void toValue<document::browser_object>(document::browser_object const& r, Json& value, Allocator& allocator);
// Specialised for the whole vector and not for its element, so a listing is converted in one call
// and a change to one entry means converting the list again.
template <>
void toValue<std::vector<document::file>>(std::vector<document::file> const& r, Json& value, Allocator& allocator);
template <>
void toValue<document::resources::object>(document::resources::object const& r, Json& value, Allocator& allocator);
template <>
void toValue<document::resources::style_object>(document::resources::style_object const& r, Json& value,
                                                Allocator& allocator);
template <>
void toValue<document::resources::preset_object>(document::resources::preset_object const& r, Json& value,
                                                 Allocator& allocator);
template <>
void toValue<document::resources::bank_object>(document::resources::bank_object const& r, Json& value,
                                               Allocator& allocator);
template <>
void toValue<document::resources::lyrics_object>(document::resources::lyrics_object const& r, Json& value,
                                                 Allocator& allocator);
template <>
void toValue<std::vector<document::style_section>>(std::vector<document::style_section> const& r, Json& value,
                                                   Allocator& allocator);
template <>
void toValue<std::vector<document::style_memory>>(std::vector<document::style_memory> const& r, Json& value,
                                                  Allocator& allocator);
template <>
void toValue<std::vector<document::bank_memory>>(std::vector<document::bank_memory> const& r, Json& value,
                                                 Allocator& allocator);
} // namespace object
} // namespace vapi
