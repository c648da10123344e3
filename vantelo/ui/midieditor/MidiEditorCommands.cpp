/*
 * Carries out the note grid's commands: copy and paste as hexadecimal MIDI file text, transposing,
 * the source channel, remapping by a JSON note map, the context menu and the dropping of a MIDI
 * file. Paste and drop meet in createEventsFromMidiFile, which rescales the ticks and adds events
 * through createMidiEvent, so both are subject to the same refusals. The menu hands back an id
 * whose distance from its base constant is the command's argument, and menuCallback decodes it.
 * Edits take a style snapshot first and hold a SafeModifyMidi guard while events change. Choosers
 * and dialogs answer later, so their callbacks keep a SafePointer to the grid and do nothing once
 * it is gone.
 */
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include "kormi/JSON.h"
#include "kormi/Strings.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/music/Note.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace vantelo::ui
{
using kormi::midi::EventHolder;
namespace EventId = kormi::midi::EventId;
using Grid = MidiEditorComponent::Central::Grid;

namespace
{
namespace midi_editor_commands
{
constexpr int TRACK_NAME_META = 3;

// The clipboard holds another program's bytes, which JUCE keeps unchecked: decoded as outside text.
juce::String readClipboard()
{
    return kormi::wellFormed(Grid::m_readClipboard ? Grid::m_readClipboard()
                                                   : juce::SystemClipboard::getTextFromClipboard());
}

void writeClipboard(juce::String const& text)
{
    if (Grid::m_writeClipboard)
        Grid::m_writeClipboard(text);
    else
        juce::SystemClipboard::copyTextToClipboard(text);
}

// The track choice of a dropped file of several tracks.
class TrackChoice : public juce::Component
{
public:
    explicit TrackChoice(juce::StringArray const& names)
    {
        m_label.setText("Please select the track from which you wish to import the midi events",
                        juce::dontSendNotification);
        // Item ids start at 1 because a ComboBox uses 0 for "nothing selected"; the track index is
        // therefore the id minus 1.
        m_combo.addItemList(names, 1);
        m_combo.setSelectedId(1, juce::dontSendNotification);
        addAndMakeVisible(m_label);
        addAndMakeVisible(m_combo);
    }
    void resized() override
    {
        m_label.setBounds(7, 7, getWidth() - 14, 26);
        m_combo.setBounds(7, 40, getWidth() - 14, 26);
    }
    juce::Label m_label;
    juce::ComboBox m_combo;
};

// The off event that closes an on event of that id on channel 1.
juce::MidiMessage offFor(int id, juce::MidiMessage const& on)
{
    // Ids below 128 are note numbers. The caller asks only for on events, so a higher id is a
    // controller with an on and an off state, closed by value 0 of the same controller.
    if (id < 128)
        return juce::MidiMessage::noteOff(1, id, (juce::uint8) 0);
    return juce::MidiMessage::controllerEvent(1, on.getControllerNumber(), 0);
}
} // namespace midi_editor_commands
} // namespace

// ---------------------------------------------------------------------------------------------
// Clipboard

juce::String Grid::toClipboardText(juce::MemoryBlock const& bytes)
{
    // The group size of 1 puts a space between bytes, so a file's leading "MThd" becomes "4d 54 68
    // 64".
    return juce::String::toHexString(bytes.getData(), (int) bytes.getSize(), 1).toLowerCase();
}

// Pairs up hexadecimal digits and skips every other character, so spaces, line breaks and upper
// case make no difference: "4d 54" gives the bytes 0x4d and 0x54. A digit left without a partner
// at the end adds no byte. Ordinary words can yield bytes too ("face" gives two); it is
// readMidiFile that then turns them away.
juce::MemoryBlock Grid::fromClipboardText(juce::String const& text)
{
    juce::MemoryBlock bytes;
    int high = -1;
    for (auto c : kormi::wellFormed(text))
    {
        int const digit = juce::CharacterFunctions::getHexDigitValue(c);
        if (digit < 0)
            continue;
        // -1 means that no first digit is waiting; 0 cannot serve for that, being a valid digit.
        if (high < 0)
            high = digit;
        else
        {
            auto const byte = (uint8_t) ((high << 4) | digit);
            bytes.append(&byte, 1);
            high = -1;
        }
    }
    return bytes;
}

// The false argument keeps JUCE from adding note-offs of its own; createEventsFromMidiFile does
// the pairing itself afterwards.
bool Grid::readMidiFile(juce::InputStream& stream, juce::MidiFile& file)
{
    // SMPTE time or a zero division has no ticks to scale by.
    return file.readFrom(stream, false) && file.getTimeFormat() > 0;
}

// Writes the selection as a MIDI file of one track whose earliest event lies at tick 0, so that a
// paste can put it at any insertion tick. With no track or several tracks selected the clipboard
// is left as it was.
void Grid::copyToClipboard()
{
    using namespace midi_editor_commands;
    auto const tracks = m_editor.context().selectedTracks();
    if (tracks.size() == 1)
    {
        // Off events are passed over here: each is written together with its on event below, so an
        // off event selected alone is not copied.
        std::vector<EventHolder*> events;
        if (auto* selection = m_editor.selectionOf(tracks.front()))
            for (auto const* selected : *selection)
                if (!kormi::midi::isEventOff(selected->m_message))
                    events.push_back(const_cast<EventHolder*>(selected));
        if (!events.empty())
        {
            // The smallest tick becomes zero, which keeps the distances: events at 960 and 1440
            // are written at 0 and 480.
            double origin = events.front()->tick();
            for (auto const* e : events)
                origin = std::min(origin, e->tick());
            juce::MidiMessageSequence sequence;
            for (auto const* e : events)
            {
                // The message is built anew for channel 1, the channel offFor uses as well, so
                // that the on and its off agree whatever channel the source had.
                int const id = kormi::midi::getEventIdx(e->m_message);
                auto on = kormi::midi::createEventOn(1, id, &e->m_message);
                sequence.addEvent(on.withTimeStamp(e->tick() - origin));
                if (kormi::midi::isEventOn(e->m_message) && e->m_pMatched != nullptr)
                    sequence.addEvent(offFor(id, on).withTimeStamp(e->m_pMatched->tick() - origin));
            }
            sequence.sort();
            juce::MidiFile file;
            // The style's own division goes into the file, so the ticks need no conversion here;
            // pasting into a style of another division scales them by the ratio of the two.
            file.setTicksPerQuarterNote((int) m_editor.ppq());
            file.addTrack(sequence);
            juce::MemoryOutputStream out;
            if (file.writeTo(out, 1))
            {
                writeClipboard(toClipboardText(out.getMemoryBlock()));
                spdlog::info("Selected events have been copied to clipboard");
            }
        }
    }
    // Stands outside the track branch, so selected style-level events are reported even when a
    // track's events have just been copied.
    if (m_editor.m_styleSelection.getNumSelected() > 0)
        spdlog::error("Meta events cannot be copied to clipboard");
}

void Grid::pasteFromClipboard()
{
    auto const text = midi_editor_commands::readClipboard();
    if (text.isEmpty())
        return;
    auto const bytes = fromClipboardText(text);
    // The stream reads the block in place (false: no copy), so bytes has to stay alive as long as
    // the stream does.
    juce::MemoryInputStream stream(bytes, false);
    juce::MidiFile file;
    if (bytes.isEmpty() || !readMidiFile(stream, file))
    {
        spdlog::critical("Clipboard does not contain valid midi data");
        return;
    }
    // A copy writes a single track, hence index 0; of a longer file in text form only the first
    // track is taken.
    createEventsFromMidiFile(file, 0, m_pastePosition.x, m_pastePosition.y);
}

void Grid::createEventsFromMidiFile(juce::MidiFile const& file, int trackIndex, int x, int y)
{
    ScopedStyleSnapshot undo;
    auto const tracks = m_editor.context().selectedTracks();
    if (tracks.size() != 1 || file.getTimeFormat() <= 0)
        return;
    auto* track = tracks.front();
    // getEventIdAndTicks takes the snap by reference, so this is a local copy. With SnapNone the
    // insertion tick is left unaligned.
    Snap snap = m_editor.getSnapMode() == SNAP_ON_OFF ? SnapNearest : SnapNone;
    int id = -1;
    unsigned insertion = 0;
    // Only the tick of the point matters: the row of each inserted event comes from the event
    // itself, so id is not used further.
    getEventIdAndTicks((float) x, (float) y, snap, id, insertion);
    {
        SafeModifyMidi guard;
        kormi::midi::MessageSequence list;
        // The messages are copied into a sequence of the editor's own kind, because pairing
        // changes the list and the file is const. For an index without a track JUCE returns null,
        // the list stays empty and nothing is inserted.
        if (auto const* source = file.getTrack(trackIndex))
            for (auto const* holder : *source)
                list.addEvent(holder->message);
        list.updateMatchedPairs();
        // Converts file ticks to style ticks: with 1920 ticks per quarter in the style and 480 in
        // the file the scale is 4, and file tick 240 lands 960 ticks after the insertion point.
        float const scale = (float) m_editor.ppq() / (float) file.getTimeFormat();
        // A file's ticks (up to 2^28 each) scaled to the style's division can pass what a
        // tick of the style holds: such events are left out, and said once.
        double const room =
            (double) std::numeric_limits<int>::max() - (double) insertion - (double) m_editor.pointLength();
        // room has the insertion tick and one point length taken off already, so both the returned
        // tick and that tick plus pointLength still fit an int.
        auto placed = [scale, insertion, room](double tick) -> std::optional<unsigned> {
            float const t = (float) tick * scale;
            // Written as a negated range test so that a tick that is not a number fails as well,
            // and checked before the cast, since converting an out-of-range float to unsigned is
            // undefined.
            if (!(t >= 0.0f && (double) t <= room))
                return std::nullopt;
            return insertion + (unsigned) t;
        };
        int leftOut = 0;
        for (auto* e : list)
        {
            int const row = kormi::midi::getEventIdx(e->m_message);
            // A negative index means the event has no row in the editor.
            if (row < 0)
                continue;
            bool const on = kormi::midi::isEventOn(e->m_message);
            bool const off = kormi::midi::isEventOff(e->m_message);
            // Off events are not inserted by themselves: createMidiEvent makes the off together
            // with its on.
            if (!on && off)
                continue;
            auto const start = placed(e->tick());
            // Events without a partner use start for both, so the test below covers them without a
            // case of its own.
            auto const end = on && e->m_pMatched != nullptr ? placed(e->m_pMatched->tick()) : start;
            if (!start || !end)
            {
                ++leftOut;
                continue;
            }
            // A paired on event keeps its scaled length and a point event gets pointLength. An on
            // event that found no partner fits neither branch and is not inserted. The null
            // argument means that no existing event is excused from the overlap test.
            if (on && e->m_pMatched != nullptr)
                createMidiEvent(track, row, &e->m_message, *start, *end, nullptr);
            else if (!on)
                createMidiEvent(track, row, &e->m_message, *start, *start + m_editor.pointLength(), nullptr);
        }
        if (leftOut > 0)
            spdlog::error("{0} midi events lie past the style's last tick and were not inserted", leftOut);
        m_editor.context().trackEventsChanged(track);
    }
    repaintGridAndLane();
}

// ---------------------------------------------------------------------------------------------
// Transpose, channel, remap

void Grid::transposeSelectedEvents(int semitones)
{
    // Serves only to see whether anything is selected, before a snapshot is made for an edit that
    // would change nothing.
    EventsIterator first(m_editor, EventsIterator::Selected);
    if (!first)
        return;
    {
        ScopedStyleSnapshot undo;
        SafeModifyMidi guard(true);
        // Collects the notes that leave the MIDI range; deleting them inside the loop would remove
        // events the iterator is still walking over.
        MidiEventsGC gc(*this);
        std::vector<kormi::midi::MessageSequence*> touched;
        bool outOfRange = false;
        for (EventsIterator it(m_editor, EventsIterator::Selected); it; ++it)
        {
            auto* e = it.event();
            // isNoteOn(false) does not count a note-on of velocity 0, which MIDI treats as a
            // note-off. Selected off events are skipped here and follow their on event through
            // m_pMatched.
            if (it.row() >= 128 || !e->m_message.isNoteOn(false))
                continue;
            // Up an octave, note 60 becomes 72, while 120 would become 132 and is listed for
            // deletion.
            int const note = e->m_message.getNoteNumber() + semitones;
            if (note < 0 || note > 127)
            {
                gc.push(it);
                outOfRange = true;
                continue;
            }
            // The partner takes the new number as well; left on the old key it would no longer
            // close this note.
            for (auto* holder : { e, e->m_pMatched })
                if (holder != nullptr && (holder->m_message.isNoteOnOrOff() || holder->m_message.isAftertouch()))
                    holder->m_message.setNoteNumber(note);
            // Each sequence is noted once, however many of its notes moved, and paired again after
            // the loop.
            if (std::find(touched.begin(), touched.end(), it.sequence()) == touched.end())
                touched.push_back(it.sequence());
        }
        if (outOfRange)
            spdlog::error("Some notes have been transposed in out of midi range and have been deleted");
        // Closed by hand instead of in the destructor, so that the deleted notes are gone before
        // the sequences are paired again.
        gc.close();
        // New numbers can change which note-off closes which note-on of a key.
        for (auto* sequence : touched)
            sequence->updateMatchedPairs();
    }
    repaintGridAndLane();
}

void Grid::setSourceChannel(int channel)
{
    auto const tracks = m_editor.context().selectedTracks();
    if (tracks.size() != 1 || channel < 1 || channel > 16)
        return;
    // These are destroyed in reverse order: the MIDI guard ends first, then the snapshot scope,
    // and the instructions reset last.
    Arranger::AutoInstructionsReset reset;
    ScopedStyleSnapshot undo;
    SafeModifyMidi guard;
    tracks.front()->setChannel(channel, true);
    repaint();
}

// Replaces all notes of each selected track: the remapped notes are worked out as plain values
// first, then the old on and off events are taken out and the new pairs added. Events other than
// notes stay. A faulty map is found before a track is touched.
bool Grid::remapNotes(juce::var const& map)
{
    if (!map.isObject())
        return false;
    // The snapshot is taken directly, not through ScopedStyleSnapshot, because it has to be
    // withdrawn at the end if no track was remapped; snapped remembers whether there is one to
    // withdraw.
    auto* undo = UndoStyle::instance();
    bool const snapped = undo != nullptr && undo->snapshot() != nullptr;

    // Fills table[source] = target from JSON such as {"map": [{"src": ["C1", "D1"], "dst":
    // "E1"}]}, with -1 for a note that has no mapping. On the first error it returns false with
    // the table partly filled, so the table may be used only after true.
    auto buildTable = [&map](std::array<int, 128>& table) {
        table.fill(-1);
        auto const* entries = map["map"].getArray();
        if (entries == nullptr)
        {
            spdlog::critical("Missing array property \"map\"");
            return false;
        }
        for (auto const& entry : *entries)
        {
            // An entry with a "_comment" property is skipped whole, even if it holds "src" and
            // "dst" too.
            if (entry.hasProperty("_comment"))
                continue;
            auto const* sources = entry["src"].getArray();
            if (sources == nullptr)
            {
                spdlog::critical("Missing array property \"src\" in \"map\"");
                return false;
            }
            auto const dstText = entry["dst"].toString();
            if (!entry["dst"].isString() || dstText.isEmpty())
            {
                spdlog::critical("Missing string property \"dst\" in \"map\"");
                return false;
            }
            for (auto const& source : *sources)
            {
                auto const srcText = source.toString();
                Note src, dst;
                if (!src.parseWithOctave(srcText))
                {
                    spdlog::critical("Failed to parse string \"{0}\"", srcText.toStdString());
                    return false;
                }
                if (!dst.parseWithOctave(dstText))
                {
                    spdlog::critical("Failed to parse string \"{0}\"", dstText.toStdString());
                    return false;
                }
                // Both numbers are checked because the source indexes the 128 entries of the table
                // and the target becomes a MIDI note number.
                for (int n : { src.m_number, dst.m_number })
                    if (n < 0 || n > 127)
                    {
                        spdlog::critical("Source note out of range \"{0}\"", n);
                        return false;
                    }
                // Several sources may share one target, but a source may be named once only,
                // within an entry or across entries; otherwise the later target would silently
                // replace the earlier.
                if (table[(size_t) src.m_number] >= 0)
                {
                    spdlog::critical("Not unique mapping for \"{0}\"", srcText.toStdString());
                    return false;
                }
                table[(size_t) src.m_number] = dst.m_number;
            }
        }
        return true;
    };

    bool any = false;
    for (auto* track : m_editor.context().selectedTracks())
    {
        std::array<int, 128> table {};
        if (!buildTable(table))
            continue;
        // Holds a new note by value, since the event it comes from is removed before the new one
        // is added.
        struct Placed
        {
            int channel, note, velocity;
            double start, end;
        };
        std::vector<Placed> placed;
        std::array<bool, 128> named {};
        for (auto* e : track->m_events)
        {
            if (!e->m_message.isNoteOn(false))
                continue;
            int const source = e->m_message.getNoteNumber();
            int const target = table[(size_t) source];
            if (target < 0)
            {
                // A note without a target is not placed, so it disappears from the track with the
                // other old notes. named limits the message to one per key and track.
                if (!named[(size_t) source])
                {
                    Note note;
                    note.m_number = source;
                    spdlog::critical("Not mapping for \"{0}\"", note.toStringWithOctave().toStdString());
                    named[(size_t) source] = true;
                }
                continue;
            }
            double const start = e->tick();
            double const end = e->m_pMatched != nullptr ? e->m_pMatched->tick() : start;
            // Two sources sent to one target can overlap; the note met first stays and the later
            // one is dropped. The ends are exclusive: beside a placed note from 0 to 480, one from
            // 480 to 960 fits, while one from 240 to 720 clashes. Channels are not compared.
            bool const clash = std::any_of(placed.begin(), placed.end(), [&](Placed const& p) {
                return p.note == target && start < p.end && end > p.start;
            });
            if (!clash && e->m_pMatched != nullptr)
                placed.push_back({ e->m_message.getChannel(), target, e->m_message.getVelocity(), start, end });
        }
        {
            SafeModifyMidi guard(true);
            auto& events = track->m_events;
            // Gathered in a separate list because removeEvent changes the sequence, which must not
            // happen while iterating over it.
            std::vector<EventHolder*> notes;
            for (auto* e : events)
                if (e->m_message.isNoteOnOrOff())
                    notes.push_back(e);
            for (auto* e : notes)
            {
                // removeEvent takes the partner out too and returns it, so an off event listed
                // here has usually gone with its on event already; looking it up first avoids
                // removing it twice.
                if (events.indexOf(e) < 0)
                    continue;
                auto* partner = events.removeEvent(e);
                m_editor.retire(e);
                m_editor.retire(partner);
            }
            for (auto const& p : placed)
            {
                auto* on = events.addEvent(
                    juce::MidiMessage::noteOn(p.channel, p.note, (juce::uint8) p.velocity).withTimeStamp(p.start));
                auto* off = events.addEvent(
                    juce::MidiMessage::noteOff(p.channel, p.note, (juce::uint8) 0).withTimeStamp(p.end));
                on->m_pMatched = off;
                off->m_pMatched = on;
            }
            events.sort();
            events.updateMatchedPairs();
        }
        m_editor.context().trackEventsChanged(track);
        any = true;
    }
    if (any)
        repaintGridAndLane();
    else if (snapped)
        // Nothing was remapped: the step taken for it is withdrawn.
        undo->withdrawSnapshot();
    return any;
}

// ---------------------------------------------------------------------------------------------
// Context menu

juce::PopupMenu Grid::buildContextMenu()
{
    auto const tracks = m_editor.context().selectedTracks();
    bool const one = tracks.size() == 1;
    bool const selection = (bool) EventsIterator(m_editor, EventsIterator::Selected);
    auto const* style = m_editor.style();
    // The channel items can be chosen only for a style whose m_spCASM is null.
    bool const channels = style != nullptr && style->m_spCASM == nullptr;

    juce::PopupMenu menu;
    juce::PopupMenu channel;
    // The item of the track's present channel is ticked. Testing one first keeps front() from
    // being called on an empty list.
    for (int c = 1; c <= 16; ++c)
        channel.addItem(MENU_CHANNEL_BASE + c, juce::String(c), channels, one && tracks.front()->m_channel == c);
    menu.addSubMenu("Source Channel", channel, one);
    menu.addSeparator();

    // Builds the items 1 to 12 with ids base + n. The bases lie 20 apart and no range uses more
    // than 16 ids, so the ids of different submenus cannot collide.
    auto numbers = [selection](int base) {
        juce::PopupMenu sub;
        for (int n = 1; n <= 12; ++n)
            sub.addItem(base + n, juce::String(n), selection);
        return sub;
    };
    juce::PopupMenu semitones, octaves, transpose;
    semitones.addSubMenu("Up", numbers(MENU_UP_BASE), selection);
    semitones.addSubMenu("Down", numbers(MENU_DOWN_BASE), selection);
    octaves.addSubMenu("Up", numbers(MENU_OCT_UP_BASE), selection);
    octaves.addSubMenu("Down", numbers(MENU_OCT_DOWN_BASE), selection);
    transpose.addSubMenu("Semitones", semitones, selection);
    transpose.addSubMenu("Octaves", octaves, selection);
    menu.addSubMenu("Transpose", transpose, selection);
    menu.addItem(MENU_SELECT_ALL, "Select All");
    menu.addSeparator();
    menu.addItem(MENU_REMAP, "Remap Note Events...");
    menu.addSeparator();
    menu.addItem(MENU_COPY, "Copy", selection && one);
    // Any text on the clipboard enables the item; whether it is MIDI data is found out only by
    // pasting.
    menu.addItem(MENU_PASTE, "Paste", one && midi_editor_commands::readClipboard().isNotEmpty());
    menu.addSeparator();
    menu.addItem(MENU_DELETE, "Delete", selection);
    return menu;
}

// Turns an id back into a command and its argument: 72 is MENU_OCT_UP_BASE + 2, two octaves, so 24
// semitones up. An id that fits no branch does nothing, such as the 0 that JUCE gives for a
// dismissed menu.
void Grid::menuCallback(int id)
{
    if (id == MENU_COPY)
        copyToClipboard();
    else if (id == MENU_PASTE)
        pasteFromClipboard();
    else if (id == MENU_DELETE)
        deleteSelectedEvents();
    else if (id == MENU_SELECT_ALL)
        selectAllEvents();
    else if (id == MENU_REMAP)
    {
        juce::Component::SafePointer<Grid> self(this);
        // A cancelled chooser gives an empty File, which fails existsAsFile, so nothing is
        // remapped.
        auto remap = [self](juce::File const& file) {
            if (self != nullptr && file.existsAsFile())
                self->remapNotes(kormi::readJSON(file));
        };
        if (m_chooseMapFile)
            m_chooseMapFile(remap);
        else
        {
            // launchAsync returns at once, and the chooser must live until it is answered; its own
            // callback holds the shared pointer that keeps it.
            auto chooser = std::make_shared<juce::FileChooser>("Select the map file", juce::File(), "*.json");
            chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [chooser, remap](juce::FileChooser const& fc) { remap(fc.getResult()); });
        }
    }
    else if (id > MENU_CHANNEL_BASE && id <= MENU_CHANNEL_BASE + 16)
        setSourceChannel(id - MENU_CHANNEL_BASE);
    else if (id > MENU_UP_BASE && id <= MENU_UP_BASE + 12)
        transposeSelectedEvents(id - MENU_UP_BASE);
    else if (id > MENU_DOWN_BASE && id <= MENU_DOWN_BASE + 12)
        transposeSelectedEvents(-(id - MENU_DOWN_BASE));
    else if (id > MENU_OCT_UP_BASE && id <= MENU_OCT_UP_BASE + 12)
        transposeSelectedEvents(12 * (id - MENU_OCT_UP_BASE));
    else if (id > MENU_OCT_DOWN_BASE && id <= MENU_OCT_DOWN_BASE + 12)
        transposeSelectedEvents(-12 * (id - MENU_OCT_DOWN_BASE));
}

// ---------------------------------------------------------------------------------------------
// File drop

bool Grid::isInterestedInFileDrag(juce::StringArray const& files)
{
    // Judges by the extension alone, in any letter case; the contents are read only on the drop.
    return m_editor.context().selectedTracks().size() == 1 && files.size() == 1
           && juce::File(files[0]).getFileExtension().equalsIgnoreCase(".mid");
}

void Grid::filesDropped(juce::StringArray const& files, int x, int y)
{
    using namespace midi_editor_commands;
    if (files.size() != 1)
        return;
    juce::File const path(files[0]);
    // Shared because the answer to the track question can come after this function has returned,
    // and the insertion still needs the file then.
    auto file = std::make_shared<juce::MidiFile>();
    {
        juce::FileInputStream stream(path);
        if (!stream.openedOk() || !readMidiFile(stream, *file))
        {
            spdlog::critical("Failed to read midi file {0}", path.getFullPathName().toStdString());
            return;
        }
    }
    if (file->getNumTracks() == 0)
    {
        spdlog::critical("Cannot import midi file {0}: Does not contain any tracks",
                         path.getFullPathName().toStdString());
        return;
    }
    if (file->getNumTracks() == 1)
    {
        createEventsFromMidiFile(*file, 0, x, y);
        return;
    }
    juce::StringArray names;
    for (int t = 0; t < file->getNumTracks(); ++t)
    {
        juce::String name;
        // The first track name event decides. If it is empty or there is none, the track is listed
        // by its position counted from 1, so index 1 becomes "Track 2".
        for (auto const* holder : *file->getTrack(t))
            if (holder->message.isMetaEvent() && holder->message.getMetaEventType() == TRACK_NAME_META)
            {
                name = kormi::midi::textOfMetaEvent(holder->message);
                break;
            }
        names.add(name.isNotEmpty() ? name : "Track " + juce::String(t + 1));
    }
    juce::Component::SafePointer<Grid> self(this);
    // The range test also covers the -1 that m_chooseTrack gives for Cancel.
    auto insert = [self, file, x, y](int index) {
        if (self != nullptr && index >= 0 && index < file->getNumTracks())
            self->createEventsFromMidiFile(*file, index, x, y);
    };
    if (m_chooseTrack)
        m_chooseTrack(names, insert);
    else
    {
        auto* content = new TrackChoice(names);
        auto* window = new kormi::ui::ModalWindowOfComponent(content, 400, 110);
        window->setName("Multiple tracks detected");
        // The answer outlives the dialog, which may be gone when the callback runs.
        auto chosen = std::make_shared<int>(0);
        auto* combo = &content->m_combo;
        // The initial 0 matches the first item, which the constructor selects without a
        // notification; from then on each change stores the index, for instance 2 for item id 3.
        combo->onChange = [chosen, combo] { *chosen = combo->getSelectedId() - 1; };
        kormi::ui::ModalWindow::show(
            window,
            [chosen, insert](int result) {
                // Only result 1 inserts; however else the dialog ends, the style stays as it is.
                if (result == 1)
                    insert(*chosen);
            },
            false);
    }
}
} // namespace vantelo::ui
