/*
 * Runs the grid's clipboard, file drop, transpose, remap and context menu commands on a small
 * style and checks the notes, log lines and undo steps they leave. The grid reaches the clipboard
 * and the track chooser through static hooks, so these are state shared by the whole process: the
 * fixture fills them for a test and clears them after it. A typical test adds notes through the
 * rig's builder, calls open(), selects notes and then runs a command. Results are compared per key
 * as pairs of start and end tick.
 */
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include "support/LogCapture.h"
#include "support/ui/MidiEditorRig.h"
#include "kormi/JSON.h"

#include <gtest/gtest.h>

namespace
{
namespace midi_editor_commands_test
{
using Editor = vantelo::ui::MidiEditorComponent;
using Grid = Editor::Central::Grid;
using testing_support::MidiEditorRig;
using Notes = std::vector<std::pair<double, double>>;

// Replaces the clipboard and the file choosers for a test.
class MidiEditorCommands : public ::testing::Test
{
protected:
    MidiEditorCommands()
    {
        // Both hooks capture this fixture, so they are valid only while it lives. A copy and a
        // later paste in one test meet in m_clipboard.
        Grid::m_readClipboard = [this] { return m_clipboard; };
        Grid::m_writeClipboard = [this](juce::String const& text) { m_clipboard = text; };
    }
    ~MidiEditorCommands() override
    {
        // The hooks are static and outlive the fixture. Left set, they would point at a destroyed
        // m_clipboard, or in the chooser's case at locals of a finished test.
        Grid::m_readClipboard = nullptr;
        Grid::m_writeClipboard = nullptr;
        Grid::m_chooseTrack = nullptr;
        for (auto& f : m_files)
            f.deleteFile();
    }

    // Writes the file in format 1 under a temporary name and returns the path. The stream closes
    // on return, so the bytes are on disk before the caller drops the file on the grid.
    juce::File writeMidi(juce::MidiFile const& file)
    {
        auto path = juce::File::createTempFile(".mid");
        // Registered before the write, so that the destructor removes the file even when writing
        // fails.
        m_files.push_back(path);
        juce::FileOutputStream out(path);
        EXPECT_TRUE(file.writeTo(out, 1));
        return path;
    }

    juce::String m_clipboard;
    std::vector<juce::File> m_files;
};

// Builds a one-track file with a single note. The on and off times are ticks of the given
// division, not of the style's.
juce::MidiFile oneNoteFile(int division, int key, double on, double off)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 90).withTimeStamp(on));
    track.addEvent(juce::MidiMessage::noteOff(1, key, (juce::uint8) 0).withTimeStamp(off));
    track.updateMatchedPairs();
    juce::MidiFile file;
    // Sets the division in the header without rescaling the events: with 480, a time of 480 is one
    // quarter.
    file.setTicksPerQuarterNote(division);
    file.addTrack(track);
    return file;
}

TEST_F(MidiEditorCommands, CopyWritesAFormatOneFileOnChannelOneAndPasteKeepsTheTiming)
{
    // The builder takes start, length and key, so the two notes span 800 to 1000 on key 40 and
    // 1000 to 1100 on key 43.
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 800, 200, 40);
    rig.builder.note(*rig.track, 1000, 100, 43);
    rig.open();
    // A channel other than 1 tells two rules apart: the copied file must say channel 1, while the
    // pasted notes must take the track's channel, 5.
    rig.track->setChannel(5, true);
    // Selected latest first: times are still taken from the earliest.
    rig.selection().addToSelection(rig.noteAt(43, 1000));
    rig.selection().addToSelection(rig.noteAt(40, 800));
    testing_support::LogCapture log;
    rig.grid().copyToClipboard();
    EXPECT_TRUE(log.contains("Selected events have been copied to clipboard", spdlog::level::info));

    ASSERT_TRUE(m_clipboard.startsWith("4d 54 68 64 00 00 00 06 00 01 00 01 03 00"))
        << m_clipboard; // MThd, format 1, one track, 768
    EXPECT_EQ(m_clipboard, m_clipboard.toLowerCase());
    EXPECT_FALSE(m_clipboard.endsWithChar(' '));
    auto const bytes = Grid::fromClipboardText(m_clipboard);
    juce::MemoryInputStream in(bytes, false);
    juce::MidiFile file;
    ASSERT_TRUE(Grid::readMidiFile(in, file));
    ASSERT_EQ(file.getNumTracks(), 1);
    std::vector<std::tuple<int, int, double>> seen;
    // A track read from a file may also hold meta events such as the end of track, so only note
    // events are gathered.
    for (auto const* h : *file.getTrack(0))
        if (h->message.isNoteOnOrOff())
            seen.emplace_back(h->message.getChannel(), h->message.getNoteNumber(), h->message.getTimeStamp());
    // The earliest selected tick, 800, becomes 0: 800 to 1000 turns into 0 to 200, and 1000 to
    // 1100 into 200 to 300. At tick 200 the note-off of key 40 must come before the note-on of key
    // 43.
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, double>> {
                        { 1, 40, 0 }, { 1, 40, 200 }, { 1, 43, 200 }, { 1, 43, 300 } }));

    // Paste at tick 3072 (a bar line, snapped to the nearest line) of the same track.
    rig.grid().m_pastePosition = rig.at(3072, 60).toInt();
    rig.grid().pasteFromClipboard();
    EXPECT_EQ(rig.notes(40), (Notes { { 800, 1000 }, { 3072, 3272 } }));
    EXPECT_EQ(rig.notes(43), (Notes { { 1000, 1100 }, { 3272, 3372 } }));
    EXPECT_EQ(rig.noteAt(40, 3072)->m_message.getChannel(), 5);
    // Pasted notes are not added to the selection.
    EXPECT_FALSE(rig.selection().isSelected(rig.noteAt(40, 3072)));
}

TEST_F(MidiEditorCommands, PastingTextThatIsNoMidiFileChangesNothing)
{
    for (juce::String const text : { "hello", "4d 54 68 64 00 00", "zz 12 34", "4d54" })
    {
        // A new rig for each text keeps the event count below independent of the rounds before.
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 0, 100, 40);
        rig.open();
        m_clipboard = text;
        testing_support::LogCapture log;
        rig.grid().pasteFromClipboard();
        // The two events are the on and off of the note that was there before the paste.
        EXPECT_EQ(rig.track->m_events.size(), 2u) << text;
        EXPECT_TRUE(log.contains("Clipboard does not contain valid midi data", spdlog::level::critical)) << text;
    }
    // An empty selection writes nothing.
    MidiEditorRig rig;
    rig.open();
    // A marker: a copy that wrote even an empty file would replace it.
    m_clipboard = "kept";
    rig.grid().copyToClipboard();
    EXPECT_EQ(m_clipboard, "kept");
}

// The clipboard is another program's: its bytes need not be UTF-8, and JUCE keeps them as
// given. Under AddressSanitizer a read past the text's end fails the test.
TEST_F(MidiEditorCommands, PastingBytesThatAreNotUTF8ReadsNothingPastTheText)
{
    struct Case
    {
        char const* name;
        std::string bytes;
    };
    // F0 announces a four-byte character whose other three bytes are absent, so a decoder that
    // trusts it would read on past the end. 80 continues a character that never began. C0 AF
    // spends two bytes on a character that fits in one.
    Case const cases[] = { { "a lone lead byte", "\xF0" },
                           { "a lone continuation byte", "\x80" },
                           { "an overlong form", "\xC0\xAF" } };
    // Text made by the copy command itself, so the second half of the cases starts from a complete
    // file. Its rig is gone before the pasting rigs are built.
    juce::String copied;
    {
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 0, 100, 40);
        rig.open();
        rig.selection().addToSelection(rig.noteAt(40, 0));
        rig.grid().copyToClipboard();
        copied = m_clipboard;
    }
    for (auto const& c : cases)
    {
        // Alone, the odd bytes must be refused. Behind a complete file they must not spoil it, and
        // its note still goes in.
        for (bool const afterAFile : { false, true })
        {
            MidiEditorRig rig;
            rig.builder.note(*rig.track, 0, 100, 43);
            rig.open();
            auto const text = (afterAFile ? copied.toStdString() + " " : std::string()) + c.bytes;
            // Exactly the bytes, no terminator beyond them: as JUCE's X11 clipboard makes the text.
            std::vector<char> exact(text.begin(), text.end());
            m_clipboard = juce::String::fromUTF8(exact.data(), (int) exact.size());
            testing_support::LogCapture log;
            rig.grid().m_pastePosition = rig.at(3072, 60).toInt();
            rig.grid().pasteFromClipboard();
            if (afterAFile)
            {
                EXPECT_EQ(rig.notes(40), (Notes { { 3072, 3172 } })) << c.name;
            }
            else
            {
                EXPECT_EQ(rig.track->m_events.size(), 2u) << c.name;
                EXPECT_TRUE(log.contains("Clipboard does not contain valid midi data", spdlog::level::critical))
                    << c.name;
            }
            // Checked in both halves: the note that was already on the track stays as it was.
            EXPECT_EQ(rig.notes(43), (Notes { { 0, 100 } })) << c.name;
        }
    }
}

TEST_F(MidiEditorCommands, ADroppedFileIsScaledToTheStylesDivisionOrRefused)
{
    MidiEditorRig rig;
    rig.open();
    // One quarter into a 480 file is tick 480. At the style's 768 ticks per quarter the note from
    // 480 to 960 becomes 768 to 1536.
    auto const good = writeMidi(oneNoteFile(480, 50, 480, 960));
    juce::MidiFile smpte = oneNoteFile(480, 52, 0, 100);
    // Replaces the division with 25 frames of 40 parts per second. Such a file counts time rather
    // than quarters, so there is no ratio to the style's division.
    smpte.setSmpteTimeFormat(25, 40);
    auto const bad = writeMidi(smpte);

    // A drag is accepted for exactly one file with a MIDI extension in either letter case. Two
    // files are refused even when both would be fine alone.
    EXPECT_TRUE(rig.grid().isInterestedInFileDrag({ good.getFullPathName() }));
    EXPECT_FALSE(rig.grid().isInterestedInFileDrag({ good.getFullPathName(), good.getFullPathName() }));
    EXPECT_FALSE(rig.grid().isInterestedInFileDrag({ "/tmp/notes.txt" }));
    EXPECT_TRUE(rig.grid().isInterestedInFileDrag({ "/tmp/SONG.MID" }));

    auto const drop = rig.at(0, 50).toInt();
    rig.grid().filesDropped({ good.getFullPathName() }, drop.x, drop.y);
    // The drop point is tick 0 and the note lands at 768: the silence before a dropped file's
    // first note is kept, whereas a copy removes it.
    EXPECT_EQ(rig.notes(50), (Notes { { 768, 1536 } }));
    EXPECT_EQ(rig.undo.size(), 1u);

    testing_support::LogCapture log;
    rig.grid().filesDropped({ bad.getFullPathName() }, drop.x, drop.y);
    EXPECT_TRUE(rig.notes(52).empty());
    EXPECT_TRUE(
        log.contains("Failed to read midi file " + bad.getFullPathName().toStdString(), spdlog::level::critical));

    // With no track selected there is nowhere to insert, so the very file accepted above is now
    // refused.
    rig.context.select({});
    EXPECT_FALSE(rig.grid().isInterestedInFileDrag({ good.getFullPathName() }));
}

// A file of division 1 whose note lies at tick 2^27 would land past tick 10^11 at the
// style's 768: that note is left out, and said; the one at its start goes in.
TEST_F(MidiEditorCommands, EventsADroppedFileHasPastTheLastTickAreLeftOut)
{
    MidiEditorRig rig;
    rig.open();
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90).withTimeStamp(0));
    track.addEvent(juce::MidiMessage::noteOff(1, 50, (juce::uint8) 0).withTimeStamp(1));
    // 134217728 * 768 is 103079215104, which is past 10^11. The distance itself still fits a MIDI
    // file's variable-length time, whose largest value is 2^28 - 1, so writing and reading the
    // file succeed.
    track.addEvent(juce::MidiMessage::noteOn(1, 52, (juce::uint8) 90).withTimeStamp(134217728.0));
    track.addEvent(juce::MidiMessage::noteOff(1, 52, (juce::uint8) 0).withTimeStamp(134217729.0));
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(1);
    file.addTrack(track);
    auto const path = writeMidi(file);
    testing_support::LogCapture log;
    auto const drop = rig.at(0, 50).toInt();
    rig.grid().filesDropped({ path.getFullPathName() }, drop.x, drop.y);
    // One tick at division 1 is a whole quarter, hence 768.
    EXPECT_EQ(rig.notes(50), (Notes { { 0, 768 } }));
    EXPECT_TRUE(rig.notes(52).empty());
    // The count is per note: the on and off of key 52 are reported as one.
    EXPECT_TRUE(log.contains("1 midi events lie past the style's last tick and were not inserted", spdlog::level::err));
}

TEST_F(MidiEditorCommands, ADroppedFileOfSeveralTracksInsertsTheChosenOne)
{
    MidiEditorRig rig;
    rig.open();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(768);
    // A first track without notes, as format 1 files often have. It is offered like the other one,
    // and taking it by mistake would leave key 55 empty.
    juce::MidiMessageSequence tempo;
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(500000));
    file.addTrack(tempo);
    file.addTrack(*oneNoteFile(768, 55, 0, 384).getTrack(0));
    auto const path = writeMidi(file);
    juce::StringArray offered;
    // The answer is a zero-based index, so 1 picks "Track 2".
    int answer = 1;
    // Answers at once from within the drop, so the result can be checked right after filesDropped.
    // It holds references to this test's locals.
    Grid::m_chooseTrack = [&](juce::StringArray const& names, std::function<void(int)> done) {
        offered = names;
        done(answer);
    };
    rig.grid().filesDropped({ path.getFullPathName() }, 0, 0);
    EXPECT_EQ(offered, (juce::StringArray { "Track 1", "Track 2" }));
    EXPECT_EQ(rig.notes(55), (Notes { { 0, 384 } }));
    // A negative answer means no track was chosen. The one note left on key 55 is that of the
    // first drop.
    answer = -1;
    rig.grid().filesDropped({ path.getFullPathName() }, 0, 0);
    EXPECT_EQ(rig.notes(55).size(), 1u);
}

TEST_F(MidiEditorCommands, TransposeOutOfRangeDeletesThoseNotesOnce)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 100, 120);
    rig.builder.note(*rig.track, 200, 100, 121);
    rig.builder.note(*rig.track, 400, 100, 60);
    rig.open();
    for (auto const& [key, tick] : std::vector<std::pair<int, double>> { { 120, 0 }, { 121, 200 }, { 60, 400 } })
        rig.selection().addToSelection(rig.noteAt(key, tick));
    testing_support::LogCapture log;
    // One octave up sends 120 to 132 and 121 to 133, both above 127, so those notes go. 60 becomes
    // 72 and stays.
    rig.grid().menuCallback(Grid::MENU_OCT_UP_BASE + 1);
    EXPECT_TRUE(rig.notes(120).empty());
    EXPECT_TRUE(rig.notes(121).empty());
    EXPECT_TRUE(rig.notes(132 - 12).empty());
    EXPECT_EQ(rig.notes(72), (Notes { { 400, 500 } }));
    // The on and off of the surviving note; no half of a deleted note may remain.
    EXPECT_EQ(rig.track->m_events.size(), 2u);
    testing_support::expectNoLineOrOnly(
        log, "Some notes have been transposed in out of midi range and have been deleted", spdlog::level::err);
    // Moving one note and deleting two is a single undo step.
    EXPECT_EQ(rig.undo.size(), 1u);

    // Nothing is selected anew: the command works on what the first transpose left selected, and
    // two semitones down takes 72 to 70.
    rig.grid().menuCallback(Grid::MENU_DOWN_BASE + 2);
    EXPECT_EQ(rig.notes(70), (Notes { { 400, 500 } }));
}

// Parses a map for the remap cases. Bad JSON here is a mistake in the test itself, so the text is
// reported.
juce::var jsonOf(char const* text)
{
    juce::var out;
    EXPECT_TRUE(kormi::parseJSON(text, out).wasOk()) << text;
    return out;
}

TEST_F(MidiEditorCommands, RemapRebuildsTheNotesByTheMapOrRefusesTheMap)
{
    struct Case
    {
        char const* name;
        char const* map;
        // A key with no notes listed must be empty after a remap that went through.
        std::vector<std::pair<int, Notes>> expected; // key -> notes after
        char const* error; // critical; empty: none
    };
    // C3 is 60 here, so E3 is 64 and C10 is 60 + 7 * 12 = 144, above 127. In the first case the
    // entry that carries its own "_comment" does not count as a rule, despite its src and dst: G3
    // is reported as unmapped, its note is removed and A3 stays empty. The same key beside "map"
    // does no harm.
    std::vector<Case> const cases {
        { "maps and names the unmapped note",
          R"({"_comment": "drums", "map": [{"src": ["C3", "D3"], "dst": "E3"}, {"_comment": "x", "src": ["G3"], "dst": "A3"}]})",
          { { 64, { { 0, 100 } } }, { 60, {} }, { 62, {} }, { 67, {} }, { 69, {} } },
          "Not mapping for \"G3\"" },
        { "duplicate source",
          R"({"map": [{"src": ["C3"], "dst": "E3"}, {"src": ["C3"], "dst": "F3"}]})",
          { { 60, { { 0, 100 } } }, { 64, {} } },
          "Not unique mapping for \"C3\"" },
        { "no destination",
          R"({"map": [{"src": ["C3"]}]})",
          { { 60, { { 0, 100 } } } },
          "Missing string property \"dst\" in \"map\"" },
        { "negative octave",
          R"({"map": [{"src": ["C:-3"], "dst": "E3"}]})",
          { { 60, { { 0, 100 } } } },
          "Failed to parse string \"C:-3\"" },
        { "above the range",
          R"({"map": [{"src": ["C3"], "dst": "C10"}]})",
          { { 60, { { 0, 100 } } } },
          "Source note out of range \"144\"" },
        { "no map", R"({"other": 1})", { { 60, { { 0, 100 } } } }, "Missing array property \"map\"" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 0, 100, 60); // C3
        rig.builder.note(*rig.track, 50, 100, 62); // D3: would overlap on E3, dropped
        rig.builder.note(*rig.track, 300, 100, 67); // G3: unmapped
        rig.open();
        testing_support::LogCapture log;
        bool const remapped = rig.grid().remapNotes(jsonOf(c.map));
        // After a refused map just the keys with listed notes are compared, which shows that the
        // original note on 60 is still there.
        for (auto const& [key, notes] : c.expected)
            if (!notes.empty() || remapped)
            {
                EXPECT_EQ(rig.notes(key), notes) << key;
            }
        testing_support::expectNoLineOrOnly(log, c.error, spdlog::level::critical);
        // A map that fails every track takes no undo step.
        EXPECT_EQ(rig.undo.size(), remapped ? 1u : 0u);
    }
}

TEST_F(MidiEditorCommands, TheContextMenuEnablesWhatTheSelectionAllows)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 100, 60);
    rig.open();
    // Flattens the menu and its submenus into item id -> enabled. Separators and submenu titles
    // have id 0 and are skipped.
    auto enabled = [](juce::PopupMenu const& menu) {
        std::map<int, bool> items;
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().itemID != 0)
                items[it.getItem().itemID] = it.getItem().isEnabled;
        return items;
    };
    auto items = enabled(rig.grid().buildContextMenu());
    // Looking up an id the menu lacks also gives false, so these checks read an absent item like a
    // disabled one. The EXPECT_TRUE lines do need the item to exist.
    EXPECT_FALSE(items[Grid::MENU_COPY]);
    EXPECT_FALSE(items[Grid::MENU_PASTE]);
    EXPECT_FALSE(items[Grid::MENU_DELETE]);
    EXPECT_TRUE(items[Grid::MENU_SELECT_ALL]);
    EXPECT_TRUE(items[Grid::MENU_REMAP]);
    // Channel and remap items need no selection, because they work on the track.
    EXPECT_TRUE(items[Grid::MENU_CHANNEL_BASE + 10]);

    rig.selection().addToSelection(rig.noteAt(60, 0));
    // One byte is no MIDI file, yet Paste becomes enabled: the menu does not parse the text, and a
    // bad one is refused when it is pasted.
    m_clipboard = "4d";
    // The states are fixed when a menu is built, so a new one is needed after the selection and
    // the clipboard change.
    items = enabled(rig.grid().buildContextMenu());
    EXPECT_TRUE(items[Grid::MENU_COPY]);
    EXPECT_TRUE(items[Grid::MENU_PASTE]);
    EXPECT_TRUE(items[Grid::MENU_DELETE]);
    EXPECT_TRUE(items[Grid::MENU_UP_BASE + 12]);

    // The offset from the base is the channel number itself. The track's channel and the channel
    // stored in its events must change together.
    rig.grid().menuCallback(Grid::MENU_CHANNEL_BASE + 10);
    EXPECT_EQ(rig.track->m_channel, 10);
    for (auto* e : rig.track->m_events)
        EXPECT_EQ(e->m_message.getChannel(), 10);
}
} // namespace midi_editor_commands_test
} // namespace
