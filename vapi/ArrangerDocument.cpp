/*
 * Turns the arranger and cursor records into JSON and carries out the arranger commands that
 * clients send. handle() checks a command in steps: both members present, a known field id, a
 * value of the right type, a number within its limits. A missing member, a wrong type or a number
 * out of range is logged through m_badMessages, whereas an id that names no command is ignored in
 * silence. What passes is posted as a small function on the model, and those that depend on the
 * current state read it when they run, not when the message arrives.
 */
#include "vapi/Server.h"

#include <spdlog/spdlog.h>

namespace vapi
{
namespace object
{
template <>
void toValue<document::arranger::object>(document::arranger::object const& r, Json& value, Allocator& allocator)
{
    children(value, allocator, r.m_playing, r.m_recording, r.m_splitNoteNumber, r.m_tempo, r.m_tempoLocked,
             r.m_timeSignature, r.m_tapReset, r.m_transposition, r.m_octave, r.m_syncroStart, r.m_syncroStop,
             r.m_chordsBass, r.m_chordsArranger, r.m_chordsMemory, r.m_fadeIn, r.m_fadeOut, r.m_midiPanic);
}

template <>
void toValue<document::arranger::object::TimeSignature>(document::arranger::object::TimeSignature const& r, Json& value,
                                                        Allocator& allocator)
{
    // StringRef() keeps a pointer instead of copying the name, so the names need static storage to
    // outlive this call.
    static constexpr char numerator[] = "numerator";
    static constexpr char denominator[] = "denominator";
    // A null value means the object has yet to be built; later calls overwrite the two numbers in
    // place and add no members.
    if (value.IsNull())
    {
        value.SetObject();
        value.AddMember(rapidjson::StringRef(numerator), Json(r.numerator), allocator);
        value.AddMember(rapidjson::StringRef(denominator), Json(r.denominator), allocator);
        return;
    }
    value[numerator].SetInt(r.numerator);
    value[denominator].SetInt(r.denominator);
}

template <>
void toValue<document::cursor::object>(document::cursor::object const& r, Json& value, Allocator& allocator)
{
    static constexpr char timestamp[] = "timestamp";
    static constexpr char beat[] = "beat";
    static constexpr char measure[] = "measure";
    static constexpr char rmeasure[] = "rmeasure";
    static constexpr char loops[] = "loops";
    if (value.IsNull())
    {
        value.SetObject();
        // The members are first added as nulls so that the assignments below serve the first call
        // and later ones alike; operator[] needs a member that exists.
        for (auto const* name : { timestamp, beat, measure, rmeasure, loops })
            value.AddMember(rapidjson::StringRef(name), Json(), allocator);
    }
    assign(r.timestamp, value[timestamp], allocator);
    value[beat].SetInt(r.beat);
    value[measure].SetInt(r.measure);
    value[rmeasure].SetInt(r.rmeasure);
    value[loops].SetInt(r.loops);
}
} // namespace object

namespace arranger_commands
{
// The JSON type a command's value must have. With anything, the value must still be present but
// its content is not looked at.
enum class Needs
{
    anything,
    boolean,
    integer
};

// The label begins the text of the type error, so it can stay empty for commands that accept
// anything: those never reach isFalse().
struct Command
{
    uint32_t id;
    Needs needs;
    char const* label;
};

// Field ids as commands, and the label of their type error.
constexpr Command kCommands[] = {
    { document::arranger::object::playing::id, Needs::boolean, "arranger::playing::id" },
    { document::arranger::object::split_note_number::id, Needs::integer, "arranger::split_note_number::id" },
    { document::arranger::object::tempo::id, Needs::integer, "arranger::tempo::id" },
    { document::arranger::object::tempo_locked::id, Needs::boolean, "arranger::tempo_locked::id" },
    { document::arranger::object::tap_reset::id, Needs::anything, "" },
    { document::arranger::object::transposition::id, Needs::integer, "arranger::transposition::id" },
    { document::arranger::object::octave::id, Needs::integer, "arranger::octave::id" },
    { document::arranger::object::syncro_start::id, Needs::boolean, "arranger::syncro_start::id" },
    { document::arranger::object::syncro_stop::id, Needs::boolean, "arranger::syncro_stop::id" },
    { document::arranger::object::chords_bass::id, Needs::boolean, "arranger::chords_bass::id" },
    { document::arranger::object::chords_arranger::id, Needs::boolean, "arranger::chords_arranger::id" },
    { document::arranger::object::chords_memory::id, Needs::boolean, "arranger::chords_memory::id" },
    { document::arranger::object::fade_in::id, Needs::boolean, "arranger::fade_in::id" },
    { document::arranger::object::fade_out::id, Needs::boolean, "arranger::fade_out::id" },
    { document::arranger::object::midi_panic::id, Needs::anything, "" },
};

// Limits are inclusive: tempo 40 and 240 pass, 39 and 241 are refused. The transposition and
// octave limits apply to both signs, so transposition runs from -48 to 48.
constexpr int kMinTempo = 40, kMaxTempo = 240;
constexpr int kMaxSplitNote = 127;
constexpr int kTranspositionLimit = 48;
constexpr int kOctaveLimit = 4;
} // namespace arranger_commands

void server::handle(document::arranger&, Json const& command)
{
    using namespace arranger_commands;
    using fields = document::arranger::object;
    auto const id = command.FindMember(key::id);
    if (id == command.MemberEnd())
        return m_badMessages.missing("arranger", key::id);
    auto const member = command.FindMember(key::value);
    if (member == command.MemberEnd())
        return m_badMessages.missing("arranger", key::value);
    // An id that is not a whole number names no field.
    if (!id->value.IsUint())
        return;
    auto const fieldId = id->value.GetUint();
    Command const* found = nullptr;
    for (auto const& c : kCommands)
        if (c.id == fieldId)
            found = &c;
    if (found == nullptr)
        return; // "recording", "time_signature" and unknown ids change nothing
    auto const& value = member->value;
    if (found->needs == Needs::boolean && !value.IsBool())
        return m_badMessages.isFalse(found->label, "IsBool");
    // RapidJSON reads 120.0 as a double, so a tempo sent that way fails IsInt() and is logged as
    // "API: arranger::tempo::id IsInt == false".
    if (found->needs == Needs::integer && !value.IsInt())
        return m_badMessages.isFalse(found->label, "IsInt");
    // Plain copies, captured by value below, so the posted functions keep no reference to the
    // command. The fallbacks false and 0 are only taken by commands that do not use that variable.
    bool const b = value.IsBool() && value.GetBool();
    int const i = value.IsInt() ? value.GetInt() : 0;

    // Boolean commands set the state sent: the toggle runs only when the live state
    // differs, judged on the message thread where the change is made.
    switch (fieldId)
    {
        case fields::playing::id:
            // Because the state is read inside the posted function, a second "true" that runs
            // after the first has started playback sees it playing and does nothing.
            return post([b](Model& m) {
                bool const playing = m.state().playing;
                if (b && !playing)
                    m.play();
                else if (!b && playing)
                    m.stop();
            });
        case fields::split_note_number::id:
            // Refused, not clamped: 128 is logged and the split note stays as it was.
            if (i < 0 || i > kMaxSplitNote)
                return m_badMessages.error("API: Split note number set not inside limits");
            return post([i](Model& m) { m.setSplitNoteNumber(i); });
        case fields::tempo::id:
            if (i < kMinTempo || i > kMaxTempo)
                return m_badMessages.error("API: Tempo set not inside limits");
            return post([i](Model& m) { m.setTempo(i); });
        case fields::tempo_locked::id: return post([b](Model& m) { m.setTempoLocked(b ? 1 : 0); });
        case fields::tap_reset::id: return post([](Model& m) { m.tapTempoReset(); });
        case fields::transposition::id:
            if (i < -kTranspositionLimit || i > kTranspositionLimit)
                return m_badMessages.error("API: Transposition set not inside limits");
            return post([i](Model& m) { m.setTransposition(i); });
        case fields::octave::id:
            if (i < -kOctaveLimit || i > kOctaveLimit)
                return m_badMessages.error("API: Octave set not inside limits");
            return post([i](Model& m) { m.setOctave(i); });
        case fields::syncro_start::id:
            return post([b](Model& m) {
                // Bit 1 of syncro is the start flag and bit 2 the stop flag. With syncro 3,
                // sending false here finds bit 1 set and toggles only that one; sending true
                // changes nothing.
                if (b != ((m.state().syncro & 1) != 0))
                    m.toggleSyncro(1);
            });
        case fields::syncro_stop::id:
            return post([b](Model& m) {
                if (b != ((m.state().syncro & 2) != 0))
                    m.toggleSyncro(2);
            });
        case fields::chords_bass::id:
            return post([b](Model& m) {
                // The field is the opposite of the manual bass, hence == where others use !=: true
                // while a manual bass exists toggles it off, true without one is already met.
                if (b == m.state().hasManualBass)
                    m.toggleManualBass();
            });
        case fields::chords_arranger::id:
            return post([b](Model& m) {
                // Opposite sense again: true asks for percussionOnly to be false, so equal values
                // mean that a toggle is due.
                if (b == m.state().percussionOnly)
                    m.togglePercussionOnly();
            });
        case fields::chords_memory::id:
            return post([b](Model& m) {
                if (b != m.state().chordsLocked)
                    m.toggleChordsLocked();
            });
        case fields::fade_in::id:
            return post([b](Model& m) {
                // Fade state 1 belongs to this field and 2 to fade_out. fadeIn() also serves to
                // end state 1: false calls it while the state is 1 and does nothing while it is 0
                // or 2.
                if (b != (m.state().fadeState == 1))
                    m.fadeIn();
            });
        case fields::fade_out::id:
            return post([b](Model& m) {
                if (b != (m.state().fadeState == 2))
                    m.fadeOut();
            });
        case fields::midi_panic::id: return post([](Model& m) { m.midiPanic(); });
        // Reached only when a row is added to kCommands without a case here; such a command passes
        // the checks and then does nothing.
        default: return;
    }
}
} // namespace vapi
