/*
 * Records styles and live notes through a MidiRecorder fed by a rendering rig, then compares the
 * written Standard MIDI File event by event. A recording goes through arm, setOutputFile, start
 * and stop: arming assigns the channels and needs a style and a stopped arranger, start ties the
 * recorder to the engine's cursor, and stop closes held notes and writes the file. Other tests
 * take the same path through the arranger, with enable or toggleRecording to arm and play and stop
 * to record. Most files are read back by a Python process whose text output is parsed into
 * ReadBack, so the recorder is not checked by its own code.
 */
#include "vantelo/arranger/MidiRecorder.h"

#include "support/LogCapture.h"
#include "support/NewChildProcesses.h"
#include "support/TempHome.h"
#include "support/audio/AllocationHook.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/PlaybackRig.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/midi/MidiFileNotes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace
{
namespace midi_recorder_test
{
using testing_support::PlaybackRig;
using testing_support::StyleBuilder;
using vantelo::MidiRecorder;
using vantelo::Track;

/** A folder of its own for the length of a test. */
class Folder
{
public:
    Folder() : m_folder(testing_support::makeTempFolder("recorder")) {}
    // Takes the recordings and the read.py script that readWithMido puts beside them along with
    // the folder.
    ~Folder() { m_folder.deleteRecursively(); }
    juce::File const& get() const { return m_folder; }

private:
    juce::File m_folder;
};

/** One recorded file as python3-mido reads it: type, PPQ, and per track its name and events. */
struct ReadBack
{
    struct Event
    {
        // Absolute position in ticks from the start of the track, summed from the delta times by
        // the script.
        long tick;
        std::vector<int> bytes;
    };
    struct TrackEvents
    {
        // A list, because tracks that share a MIDI channel end up in one file track that carries
        // the name of each.
        std::vector<std::string> names;
        std::vector<Event> events;

        // True if an event matches in both tick and complete byte sequence. It says nothing about
        // order among events at the same tick, nor about how often the event occurs; count is
        // there for the latter.
        bool has(long tick, std::vector<int> const& bytes) const
        {
            for (auto const& e : events)
                if (e.tick == tick && e.bytes == bytes)
                    return true;
            return false;
        }
        // Counts matches at any tick. Predicates should test the status byte before they index
        // further, since messages differ in length.
        int count(std::function<bool(std::vector<int> const&)> const& predicate) const
        {
            int n = 0;
            for (auto const& e : events)
                n += predicate(e.bytes) ? 1 : 0;
            return n;
        }
    };

    // Stays -1 when Python does not start or prints no header line, so a check for type 1 also
    // catches a failed read.
    int type = -1;
    int ppq = 0;
    std::vector<TrackEvents> tracks;
    std::string output;

    // Returns the first track carrying the name, or nullptr. The pointer refers into the tracks
    // vector and is valid as long as this object lives and its tracks are not changed. Two names
    // that share a track give the same pointer.
    TrackEvents const* named(std::string const& name) const
    {
        for (auto const& t : tracks)
            if (std::find(t.names.begin(), t.names.end(), name) != t.names.end())
                return &t;
        return nullptr;
    }
};

// Runs a small mido script on the file and parses its line-based output. A name or event line
// belongs to the last "track" line before it, so the order of the output matters. If the process
// cannot start, the result is empty with type -1.
ReadBack readWithMido(juce::File const& file)
{
    // mido gives each message's distance to the one before, so the script adds them up to absolute
    // ticks. Meta events are printed with their full bytes, such as 255 47 0 for the end of a
    // track, which is why the tests can look for them like channel messages.
    juce::String const script = "import mido, sys\n"
                                "f = mido.MidiFile(sys.argv[1])\n"
                                "print('file', f.type, f.ticks_per_beat)\n"
                                "for i, t in enumerate(f.tracks):\n"
                                "    print('track')\n"
                                "    tick = 0\n"
                                "    for m in t:\n"
                                "        tick += m.time\n"
                                "        if m.type == 'track_name':\n"
                                "            print('name', m.name)\n"
                                "        print('event', tick, *m.bytes())\n";
    auto const scriptFile = file.getSiblingFile("read.py");
    scriptFile.replaceWithText(script);
    testing_support::NewChildProcesses newChildren;
    juce::ChildProcess python;
    ReadBack result;
    // Standard error is read too, so a Python traceback ends up in the output that the failing
    // assertions print.
    if (!python.start(juce::StringArray { "/usr/bin/python3", scriptFile.getFullPathName(), file.getFullPathName() },
                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = python.readAllProcessOutput().toStdString();
    // The output ends before the process does: waiting reaps it, or it stays a zombie
    // child that later tests of the same process (the plug-in scan's) would see.
    EXPECT_TRUE(python.waitForProcessToFinish(10000));
    EXPECT_EQ(python.getExitCode(), 0u) << result.output;
    EXPECT_TRUE(newChildren().empty());
    juce::StringArray lines;
    lines.addLines(juce::String(result.output));
    for (auto const& line : lines)
    {
        // A blank line gives no tokens, and StringArray returns an empty string for an index out
        // of range, so such a line matches none of the keywords below. Names are cut from the
        // whole line instead of the tokens because they can contain spaces, as "Right 1" does.
        auto tokens = juce::StringArray::fromTokens(line, " ", "");
        if (tokens[0] == "file")
        {
            result.type = tokens[1].getIntValue();
            result.ppq = tokens[2].getIntValue();
        }
        else if (tokens[0] == "track")
            result.tracks.emplace_back();
        else if (tokens[0] == "name" && !result.tracks.empty())
            result.tracks.back().names.push_back(line.fromFirstOccurrenceOf(" ", false, false).toStdString());
        else if (tokens[0] == "event" && !result.tracks.empty())
        {
            // "event 2304 144 40 100" becomes tick 2304 with the bytes 144, 40, 100, which is a
            // note-on for key 40 on channel 1.
            ReadBack::Event e { tokens[1].getLargeIntValue(), {} };
            for (int i = 2; i < tokens.size(); ++i)
                e.bytes.push_back(tokens[i].getIntValue());
            result.tracks.back().events.push_back(e);
        }
    }
    return result;
}

/*  A 3/4 style at 120 bpm: "Bass" (program 33 at tick 0, a note held across the stop)
    and two drum tracks the CASM table sends to destinations 8 and 9.
*/
struct RecordedStyle
{
    RecordedStyle()
    {
        builder.section("Main A", 100, 4);
        auto& bass = builder.track("Bass");
        auto& drumsA = builder.track("Drums A");
        auto& drumsB = builder.track("Drums B");
        // The program and the expression value below repeat what the recorder already holds for
        // the channel after arming, so they exercise the dropping of duplicates.
        builder.program(bass, 0, 33);
        builder.controller(bass, 0, 11, 127);
        builder.note(bass, 0, 300, 36);
        // Ends by itself at tick 7304, far behind the stop near tick 3500, so its note-off in the
        // file can come from nowhere but the recorder's stop.
        builder.note(bass, 2304, 5000, 40); // still held when the recording stops
        builder.note(drumsA, 0, 100, 36);
        builder.note(drumsB, 768, 100, 38);
        auto casm = std::make_shared<vantelo::CASM>();
        vantelo::CASM::CSEG segment;
        // The table counts source channels from 0 while m_channel counts from 1, hence the
        // subtraction.
        segment.ctabs.push_back({ drumsA.m_channel - 1, "DrumA", 8 });
        segment.ctabs.push_back({ drumsB.m_channel - 1, "DrumB", 9 });
        casm->m_segments.push_back(segment);
        builder.style().m_spCASM = casm;
        // These reach the file as volume 70 and pan 32 at tick 0, both different from the 127 and
        // 64 that the style's own state brings, so the two sources can be told apart.
        bass.setGain(0.5f, false);
        bass.setPan(-0.5f);
    }

    // Initialised before the constructor body runs, which then fills it. One 3/4 bar is 3 * 768 =
    // 2304 ticks.
    StyleBuilder builder { 768, 3, 4, 120 };
};

/** A one-bar 4/4 style at 120 bpm with one bass note, played by a rig. */
struct OneBar
{
    OneBar()
    {
        builder.section("Main A", 100, 1);
        builder.note(builder.track("Bass"), 0, 100, 40);
        // The rig is built from the finished style, so it is held by pointer and created after the
        // note is added. As a plain member it would be constructed before the constructor body.
        rig = std::make_unique<PlaybackRig>(builder);
    }

    StyleBuilder builder;
    // Declared after the builder, so it is destroyed before the builder it was made from.
    std::unique_ptr<PlaybackRig> rig;
};

// The whole road, offline: engine blocks on one thread, live notes on another, the file
// read back by an independent reader.
TEST(MidiRecorder, RecordsStyleAndLiveTracksIntoAStandardMidiFile)
{
    Folder folder;
    RecordedStyle recorded;
    PlaybackRig rig(recorded.builder);
    MidiRecorder recorder;

    Track left, right;
    left.setName("Left");
    left.m_channel = 3; // no instrument: not recorded, uses up no channel
    right.setName("Right 1");
    right.m_channel = 1;
    auto instrument = testing_support::makeTestInstrument();
    right.setInstrument(instrument.instrument, false);
    right.setGain(0.25f, false);
    Track outsider; // neither a style track nor an armed melody track
    outsider.m_channel = 2;

    // Channels are given out here: the bass gets 1, both drum tracks share 10, and the melody
    // track gets the next free one, 2. A track that is not recorded reports channel 0. The last
    // argument tells whether the arranger is stopped; false is refused, as MessagesAndRefusals
    // shows.
    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, { &left, &right }, true));
    EXPECT_EQ(recorder.channelOf(rig.m_style->m_tracks[0]), 1);
    EXPECT_EQ(recorder.channelOf(rig.m_style->m_tracks[1]), 10);
    EXPECT_EQ(recorder.channelOf(rig.m_style->m_tracks[2]), 10);
    EXPECT_EQ(recorder.channelOf(&right), 2);
    EXPECT_EQ(recorder.channelOf(&left), 0);
    EXPECT_EQ(recorder.channelOf(&outsider), 0);

    auto const file = folder.get().getChildFile("rec.mid");
    recorder.setOutputFile(file);
    // Comes before play, so that what the style does at tick 0 falls into the recording.
    recorder.start(rig.m_engine.m_cursor);
    rig.play();

    // 3/4 at 768 PPQ: a bar is 2304 ticks; stop inside the second bar's held note.
    std::atomic<bool> rendering { true };
    // The engine renders here while the test thread sends live notes, so both write to the
    // recorder at the same time.
    std::thread engine([&] {
        testing_support::renderUntil(rig, 3500);
        rendering.store(false);
    });
    int live = 0;
    // Goes on for as long as the engine renders, but for at least 20 rounds, so a fast render
    // still leaves live notes to count.
    while (rendering.load() || live < 20)
    {
        // Keys run from 60 to 71. Key 72 is kept for the held note after the loop, and keys 50 and
        // 51 for the tracks that must not be recorded, so a wrong event can be traced by its key
        // alone.
        right.send(juce::MidiMessage::noteOn(1, 60 + live % 12, (juce::uint8) 90), 0);
        right.send(juce::MidiMessage::noteOff(1, 60 + live % 12), 0);
        right.send(juce::MidiMessage::pitchWheel(1, 8192), 0); // centred: the state already says so
        left.send(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90), 0);
        outsider.send(juce::MidiMessage::noteOn(1, 51, (juce::uint8) 90), 0);
        ++live;
        std::this_thread::yield();
    }
    // With the engine finished, the last note-on and the stop that follow have a fixed place
    // behind all rendered events.
    engine.join();
    right.send(juce::MidiMessage::noteOn(1, 72, (juce::uint8) 100), 0); // held at the stop

    // Installed just before the stop, so the capture covers the messages of the stop itself.
    testing_support::LogCapture log;
    recorder.stop();
    EXPECT_TRUE(log.contains("Midi recording file has been created at " + file.getFullPathName().toStdString(),
                             spdlog::level::warn));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isArmed());
    rig.m_engine.stop();

    auto const read = readWithMido(file);
    ASSERT_EQ(read.type, 1) << read.output;
    EXPECT_EQ(read.ppq, 768);
    // Fatal on a mismatch, because the next line indexes the tracks.
    ASSERT_EQ(read.tracks.size(), 4u) << read.output; // conductor, 1, 2, 10
    auto const& meta = read.tracks[0];
    ASSERT_FALSE(meta.names.empty());
    EXPECT_EQ(meta.names[0], "Meta Events");
    // 0x07A120 is 500000 microseconds per quarter note, which is 120 bpm.
    EXPECT_TRUE(meta.has(0, { 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }));
    // The denominator is stored as a power of two: 3/4 is written as 3 and 2, since 2 to the power
    // of 2 is 4.
    EXPECT_TRUE(meta.has(0, { 0xFF, 0x58, 0x04, 0x03, 0x02, 0x01, 0x60 }));

    auto const* bass = read.named("Bass");
    ASSERT_NE(bass, nullptr) << read.output;
    // The channel state taken at arming: volume, pan, both bank bytes and the program. It has to
    // stand at tick 0, ahead of the music, so that a player picks the right sound from the first
    // note.
    for (auto const& bytes : std::vector<std::vector<int>> {
             { 0xB0, 7, 70 }, { 0xB0, 10, 32 }, { 0xB0, 0, 0 }, { 0xB0, 32, 0 }, { 0xC0, 33 } })
        EXPECT_TRUE(bass->has(0, bytes)) << bytes[0] << " " << bytes[1];
    EXPECT_EQ(bass->count([](auto const& b) { return b[0] == 0xC0; }), 1)
        << "the style's own program change is a duplicate";
    // The style's instruction state then sets the strip (volume 127, pan centre).
    EXPECT_TRUE(bass->has(0, { 0xB0, 7, 127 }));
    EXPECT_TRUE(bass->has(0, { 0xB0, 10, 64 }));
    EXPECT_EQ(bass->count([](auto const& b) { return b[0] == 0xB0 && b[1] == 11; }), 0)
        << "expression 127 is the state already";
    EXPECT_TRUE(bass->has(0, { 0x90, 36, 100 }));
    EXPECT_TRUE(bass->has(2304, { 0x90, 40, 100 }));
    // The held note ends where the recording ends, with the end of the track.
    long const end = bass->events.back().tick;
    EXPECT_EQ(bass->events.back().bytes, (std::vector<int> { 0xFF, 0x2F, 0x00 }));
    // A lower bound and not an exact tick, as rendering moves in whole blocks and the end depends
    // on where the last one stops.
    EXPECT_GT(end, 3400);
    EXPECT_TRUE(bass->has(end, { 0x80, 40, 0 }));

    auto const* drums = read.named("Drums A");
    ASSERT_NE(drums, nullptr);
    // Compares addresses, not contents: both names must lead to the same file track.
    EXPECT_EQ(drums, read.named("Drums B")) << "destinations 8 and 9 share channel 10";
    EXPECT_TRUE(drums->has(0, { 0x99, 36, 100 }));
    EXPECT_TRUE(drums->has(768, { 0x99, 38, 100 }));

    auto const* melody = read.named("Right 1");
    ASSERT_NE(melody, nullptr);
    EXPECT_TRUE(melody->has(0, { 0xB1, 7, 38 }));
    // One note-on for each round of the loop plus key 72. A smaller number would mean that notes
    // were lost between the two threads. The status 0x91 also shows that messages sent on channel
    // 1 were moved to the channel assigned at arming.
    EXPECT_EQ(melody->count([](auto const& b) { return b[0] == 0x91; }), live + 1);
    EXPECT_EQ(melody->count([](auto const& b) { return b[0] == 0xE1; }), 0);
    // The test never sends an off for key 72, so the recorder has to add one, at the tick of the
    // track's last event.
    EXPECT_TRUE(melody->has(melody->events.back().tick, { 0x81, 72, 0 }));
    EXPECT_EQ(read.named("Left"), nullptr);
    // Looks through every track, because a stray note could land on any channel. The mask removes
    // the channel from the status byte, and the size check skips shorter messages and most meta
    // events.
    for (auto const& t : read.tracks)
        EXPECT_EQ(
            t.count([](auto const& b) { return b.size() == 3 && (b[0] & 0xF0) == 0x90 && (b[1] == 50 || b[1] == 51); }),
            0);
}

TEST(MidiRecorder, TimeSignatureAndTempoEvents)
{
    struct Case
    {
        int numerator, denominator, tempo;
        // An empty tempoEvent means that the file must hold no tempo event.
        std::vector<int> signature, tempoEvent;
    };
    // 6/8 is stored as 6 and 3, since 2 to the power of 3 is 8, and 60 bpm is 1000000
    // microseconds, 0x0F4240. A tempo of 0 has no quarter length. At 3 bpm a quarter lasts
    // 20000000 microseconds, more than the 16777215 that three bytes can hold.
    for (auto const& c : { Case { 3, 4, 120, { 0xFF, 0x58, 4, 3, 2, 1, 0x60 }, { 0xFF, 0x51, 3, 0x07, 0xA1, 0x20 } },
                           Case { 6, 8, 60, { 0xFF, 0x58, 4, 6, 3, 1, 0x60 }, { 0xFF, 0x51, 3, 0x0F, 0x42, 0x40 } },
                           Case { 4, 4, 0, { 0xFF, 0x58, 4, 4, 2, 1, 0x60 }, {} },
                           Case { 4, 4, 3, { 0xFF, 0x58, 4, 4, 2, 1, 0x60 }, {} } })
    {
        SCOPED_TRACE(c.tempo);
        Folder folder;
        StyleBuilder builder(768, c.numerator, c.denominator, 120);
        builder.section("Main A", 100, 1);
        builder.note(builder.track("Bass"), 0, 100, 40);
        PlaybackRig rig(builder);
        // Differs from the style's 120 in three of the cases, which shows that the tempo event
        // follows the preset and not the style.
        rig.m_arranger.m_preset.m_tempo = c.tempo;
        MidiRecorder recorder;
        ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, {}, true));
        recorder.setOutputFile(folder.get().getChildFile("rec.mid"));
        recorder.start(rig.m_engine.m_cursor);
        rig.play();
        rig.render(2);
        testing_support::LogCapture quiet;
        // Once, not again when the engine starts on the style.
        recorder.stop();
        auto const read = readWithMido(folder.get().getChildFile("rec.mid"));
        ASSERT_FALSE(read.tracks.empty()) << read.output;
        EXPECT_TRUE(read.tracks[0].has(0, c.signature));
        // Starting the recorder and then the engine could each report the signature, so the number
        // matters and not just the presence.
        EXPECT_EQ(read.tracks[0].count([](auto const& b) { return b[0] == 0xFF && b[1] == 0x58; }), 1);
        int const tempos = read.tracks[0].count([](auto const& b) { return b[0] == 0xFF && b[1] == 0x51; });
        EXPECT_EQ(tempos, c.tempoEvent.empty() ? 0 : 1) << "no tempo of 0 µs or beyond 24 bits";
        if (!c.tempoEvent.empty())
        {
            EXPECT_TRUE(read.tracks[0].has(0, c.tempoEvent));
        }
    }
}

// The tempo map of a recording is the tempo the arranger played, whoever set it: a song
// at 100 then 140 bpm over a 120-bpm style, read back by an independent reader.
TEST(MidiRecorder, TheTempoMapIsTheTempoPlayed)
{
    Folder folder;
    // Makes /Rec in the song resolve to the style file written below, and has to stay in place
    // until playback is over.
    vantelo::Settings::AutoReinstate const styles(vantelo::Settings::Id::styles_directory,
                                                  folder.get().getFullPathName());
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.note(builder.track("Bass"), 0, 100, 40);
    testing_support::ArrangerRig rig(builder);
    ASSERT_TRUE(rig.m_style->write(folder.get().getChildFile("Rec.mid")));

    auto song = std::make_shared<vantelo::Song>();
    // Each chord lasts 8 beats, which is two 4/4 bars, so the second segment and its tempo begin
    // at tick 2 * 4 * 768 = 6144.
    ASSERT_TRUE(song->parse("song:\n  tempo: 100\n  style: [/Rec, Main A]\n  segments: [a, b]\n"
                            "a:\n  chords: [C(8)]\nb:\n  tempo: 140\n  chords: [F(8)]\n"));
    MidiRecorder recorder;
    // Arms through the arranger, so the rig must exist by now and must not be playing yet.
    ASSERT_TRUE(recorder.enable(true));
    auto const file = folder.get().getChildFile("rec.mid");
    recorder.setOutputFile(file);
    rig.arranger().setInstructions(song);
    // Playback now relies on the arranger's own hold on the song.
    song.reset();
    ASSERT_TRUE(rig.arranger().play());
    // The number is a limit that keeps the test from running forever if the song never stops; the
    // assertion that follows tells the two endings apart.
    rig.renderUntilStopped(2000);
    ASSERT_FALSE(rig.arranger().isPlaying()) << "the song's Stop ends playback";
    ASSERT_FALSE(recorder.isRecording());

    auto const read = readWithMido(file);
    ASSERT_FALSE(read.tracks.empty()) << read.output;
    std::vector<std::pair<long, std::vector<int>>> tempos;
    // A tempo event has six bytes: status, type, length and three bytes of data. The size check
    // comes first, so shorter events are never indexed.
    for (auto const& e : read.tracks[0].events)
        if (e.bytes.size() == 6 && e.bytes[0] == 0xFF && e.bytes[1] == 0x51)
            tempos.emplace_back(e.tick, e.bytes);
    // Integer division drops the fraction: 140 bpm gives 428571 microseconds, 0x068A1B, and 100
    // bpm gives 600000, 0x0927C0.
    auto const tempo = [](int bpm) {
        int const micros = 60000000 / bpm;
        return std::vector<int> { 0xFF, 0x51, 3, (micros >> 16) & 0xFF, (micros >> 8) & 0xFF, micros & 0xFF };
    };
    // The whole list is compared, so an additional event, for example with the style's 120 bpm,
    // fails as well.
    decltype(tempos) const expected { { 0L, tempo(100) }, { 2L * 4 * 768, tempo(140) } };
    EXPECT_EQ(tempos, expected);
}

// Refusals, the style change, and an unwritable path.
TEST(MidiRecorder, MessagesAndRefusals)
{
    OneBar one;
    auto& rig = *one.rig;
    MidiRecorder recorder;
    testing_support::LogCapture log;

    vantelo::IArranger::Preset empty;
    EXPECT_FALSE(recorder.arm(empty, {}, true));
    // The full list of error texts is compared, so a refusal has to log exactly one message.
    EXPECT_EQ(log.texts(spdlog::level::err),
              std::vector<std::string> { "Cannot start midi recording without a style has been set" });
    EXPECT_FALSE(recorder.isArmed());
    log.clear();
    EXPECT_FALSE(recorder.arm(rig.m_arranger.m_preset, {}, false));
    EXPECT_EQ(log.texts(spdlog::level::err),
              std::vector<std::string> { "Cannot start midi recording while the arranger is already playing" });
    EXPECT_FALSE(recorder.isArmed());

    // A style change stops and writes.
    Folder folder;
    log.clear();
    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, {}, true));
    recorder.setOutputFile(folder.get().getChildFile("rec.mid"));
    recorder.start(rig.m_engine.m_cursor);
    recorder.onStyleChanged(rig.m_style); // the same style: nothing
    EXPECT_TRUE(recorder.isRecording());
    // Having no style counts as a change too. The file is there right after the call because this
    // is the message thread.
    recorder.onStyleChanged(nullptr);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(log.contains("Midi Recording will be stopped because the style has been changed", spdlog::level::err));
    EXPECT_TRUE(folder.get().getChildFile("rec.mid").existsAsFile());

    // A folder that does not exist: one critical line and nothing else, back to idle.
    log.clear();
    auto const missing = folder.get().getChildFile("missing").getChildFile("rec.mid");
    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, {}, true));
    recorder.setOutputFile(missing);
    recorder.start(rig.m_engine.m_cursor);
    recorder.stop();
    // The message for a written file has the same level, so this exact list also proves that no
    // success was reported.
    EXPECT_EQ(log.texts(spdlog::level::warn),
              std::vector<std::string> { "Failed to write midi file " + missing.getFullPathName().toStdString() });
    EXPECT_FALSE(recorder.isArmed());
    EXPECT_FALSE(missing.exists());

    // Disarming before the start cancels.
    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, {}, true));
    // Cancelling counts as success and returns true, although nothing was recorded.
    EXPECT_TRUE(recorder.enable(false));
    EXPECT_FALSE(recorder.isArmed());
}

// A stop on another thread (the engine's) leaves the file to the message thread.
TEST(MidiRecorder, StopOffTheMessageThreadWritesOnTheMessageThread)
{
    Folder folder;
    OneBar one;
    auto& rig = *one.rig;
    MidiRecorder recorder;
    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, {}, true));
    auto const file = folder.get().getChildFile("rec.mid");
    recorder.setOutputFile(file);
    recorder.start(rig.m_engine.m_cursor);
    // Joined at once, so the recording has ended before the checks, while the message loop has not
    // yet had a chance to run and write the file.
    std::thread([&] { recorder.stop(); }).join();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(file.exists());
    testing_support::LogCapture quiet;
    auto const deadline = juce::Time::getMillisecondCounter() + 2000;
    // Runs the message loop in slices of 20 ms until the file appears, for two seconds at most, so
    // a missing write fails the test and does not hang it.
    while (!file.exists() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_FALSE(recorder.isArmed());
}

// The recording switch: audio or MIDI by option 15, three presses each, and the names
// of the files it makes.
TEST(MidiRecorder, RecordingSwitch)
{
    Folder folder;
    auto const styles = folder.get().getChildFile("styles");
    auto const audioFolder = folder.get().getChildFile("audio");
    styles.createDirectory();
    audioFolder.createDirectory();
    vantelo::Settings::AutoReinstate stylesDirectory(vantelo::Settings::Id::styles_directory, styles.getFullPathName());
    vantelo::Settings::AutoReinstate audioDirectory(vantelo::Settings::Id::audio_directory,
                                                    audioFolder.getFullPathName());

    OneBar one;
    auto& rig = *one.rig;
    // Never handed to the arranger, yet the switch acts on it, so it has to exist before the first
    // press.
    MidiRecorder recorder;
    vantelo::Arranger arranger;
    arranger.initialise();
    // Arming is refused without a style, and this arranger starts with a preset of its own.
    arranger.preset()->m_pStyle = rig.m_style;
    testing_support::LogCapture log;

    {
        // Type 1 selects MIDI until the end of this block; the presses after it record audio.
        vantelo::Settings::AutoReinstate midi(vantelo::Settings::Id::recordings_type, 1);
        arranger.toggleRecording(); // arms
        EXPECT_TRUE(recorder.isArmed());
        EXPECT_EQ(recorder.getOutputFile(), styles.getChildFile("rec.mid"));
        // The arranger is not playing here, so the recorder is started by hand to let the next
        // press find a running recording.
        recorder.start(rig.m_engine.m_cursor);
        arranger.toggleRecording(); // stops and writes
        EXPECT_FALSE(recorder.isArmed());
        EXPECT_TRUE(styles.getChildFile("rec.mid").existsAsFile());
        arranger.toggleRecording(); // arms again, next name
        EXPECT_EQ(recorder.getOutputFile(), styles.getChildFile("rec(2).mid"));
        // An empty file is enough to take the name, so the arming after the next press must move
        // on to rec(3).mid.
        styles.getChildFile("rec(2).mid").create();
        arranger.toggleRecording(); // disarms
        EXPECT_FALSE(recorder.isArmed());
        arranger.toggleRecording();
        EXPECT_EQ(recorder.getOutputFile(), styles.getChildFile("rec(3).mid"));
        arranger.toggleRecording();
    }

    auto& audio = rig.m_audio.recorder();
    // Audio starts recording with the first press, with no armed state in between. The numbering
    // looks at the full name: rec.flac is still free although rec.wav exists.
    for (auto [extension, first, second] :
         { std::tuple { ".wav", "rec.wav", "rec(2).wav" }, { ".flac", "rec.flac", "rec(2).flac" } })
    {
        SCOPED_TRACE(extension);
        vantelo::Settings::AutoReinstate format(vantelo::Settings::Id::recordings_audio_format, extension);
        arranger.toggleRecording();
        EXPECT_TRUE(audio.isRecording());
        EXPECT_TRUE(audioFolder.getChildFile(first).exists());
        arranger.toggleRecording();
        EXPECT_FALSE(audio.isRecording());
        arranger.toggleRecording();
        EXPECT_TRUE(audioFolder.getChildFile(second).exists());
        arranger.toggleRecording();
        EXPECT_FALSE(audio.isRecording());
    }

    log.clear();
    vantelo::Settings::AutoReinstate format(vantelo::Settings::Id::recordings_audio_format, ".xyz");
    arranger.toggleRecording();
    EXPECT_FALSE(audio.isRecording());
    EXPECT_TRUE(
        log.contains("Failed to start recording: Not supported audio file format .xyz", spdlog::level::critical));
}

// The engine's steps and the recorder's writes allocate nothing while recording.
TEST(MidiRecorder, RecordingAllocatesNothingOnTheAudioThread)
{
    Folder folder;
    RecordedStyle recorded;
    PlaybackRig rig(recorded.builder);
    MidiRecorder recorder;
    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, {}, true));
    recorder.setOutputFile(folder.get().getChildFile("rec.mid"));
    recorder.start(rig.m_engine.m_cursor);
    rig.play();
    // The first steps after the start run outside the measured part, so what they allocate is not
    // counted.
    for (int b = 0; b < 50; ++b)
        rig.m_engine.timerCallback();
    auto const* bass = rig.m_style->m_tracks[0];
    size_t allocations = 0;
    {
        testing_support::ScopedAllocationCheck check;
        for (int b = 0; b < 1000; ++b)
        {
            rig.m_engine.timerCallback();
            // Neighbouring values differ, so these writes are not dropped as repeats and reach the
            // recorder's storage: 2000 messages over the loop, besides what the engine plays.
            recorder.write(bass, juce::MidiMessage::controllerEvent(1, 11, b % 128), 0);
            recorder.write(bass, juce::MidiMessage::pitchWheel(1, b * 8), 3);
        }
        // Read while the check is still active; the comparison waits until the scope has closed,
        // so that the test framework's own allocations stay out of it.
        allocations = check.count();
    }
    EXPECT_EQ(0u, allocations);
    testing_support::LogCapture quiet;
    recorder.stop();
    EXPECT_TRUE(folder.get().getChildFile("rec.mid").existsAsFile());
}

// A melody track playing through its sustain emulation records what the emulation lets
// through: the held note-off when the pedal goes up, no pedal.
TEST(MidiRecorder, LivePlayingThroughTheSustainEmulationIsRecorded)
{
    Folder folder;
    OneBar one;
    auto& rig = *one.rig;
    MidiRecorder recorder;
    Track right;
    right.setName("Right 1");
    right.m_channel = 1;
    auto instrument = testing_support::makeTestInstrument();
    right.setInstrument(instrument.instrument, false);
    right.m_pAutoSustain = std::make_unique<Track::AutoSustain>(&right);

    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, { &right }, true));
    auto const file = folder.get().getChildFile("rec.mid");
    recorder.setOutputFile(file);
    recorder.start(rig.m_engine.m_cursor);
    // The order matters: the pedal goes down while the key is held, so the note-off after it is
    // kept back until the pedal is released.
    right.send(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 0);
    right.send(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    right.send(juce::MidiMessage::noteOff(1, 64), 0);
    rig.play();
    rig.render(10);
    right.send(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
    testing_support::LogCapture quiet;
    recorder.stop();

    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    ASSERT_TRUE(midi.readFrom(stream));
    // Status and first data byte in file order. A recorded pedal would show up as 0xB1 with
    // controller number 64, which equals the key, so the status byte is what tells them apart.
    std::vector<std::vector<int>> notes;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto const* e : *midi.getTrack(t))
            if (e->message.getChannel() == 2
                && (e->message.isNoteOnOrOff() || e->message.isSustainPedalOn() || e->message.isSustainPedalOff()))
                notes.push_back({ e->message.getRawData()[0], e->message.getRawData()[1] });
    // Channel 2: the style's bass has channel 1.
    EXPECT_EQ(notes, (std::vector<std::vector<int>> { { 0x91, 64 }, { 0x81, 64 } }));
}

// Arming takes each channel's instrument from the track's instrument, its General MIDI
// program file, or else the style's instructions at tick 0.
TEST(MidiRecorder, ChannelInstrumentsAtArming)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    auto& device = builder.track("Device");
    auto& soundFont = builder.track("SoundFont");
    auto& gm = builder.track("GM");
    auto& styled = builder.track("Styled");
    builder.controller(styled, 0, 0, 1);
    builder.program(styled, 0, 44);
    PlaybackRig rig(builder);

    auto external = std::make_shared<vantelo::MidiInstrument>();
    // Bank MSB 5 and LSB 6; the program, 7, is passed separately below.
    int const bank[] = { 5, 6 };
    external->setInstrument(vantelo::MidiInstrument::KIND_BANK, bank, 7);
    device.setInstrument(external, false);
    auto sf = std::make_shared<vantelo::SFInstrument>();
    sf->m_program.program = 12;
    soundFont.setInstrument(sf, false);
    // The program number comes from the path alone: group 2 and entry 3 give 2 * 8 + 3 = 19.
    gm.setProgram(juce::File("/programs/(2) Piano/(3) Honky.json"));

    MidiRecorder recorder;
    ASSERT_TRUE(recorder.arm(rig.m_arranger.m_preset, {}, true));
    // The instruments are indexed by the channel from arming, so this has to be called after arm.
    auto instrument = [&](Track const& t) {
        auto const& i = recorder.m_instruments[(size_t) recorder.channelOf(&t)];
        return std::vector<int> { i.bankMsb, i.bankLsb, i.program };
    };
    EXPECT_EQ(instrument(device), (std::vector<int> { 5, 6, 7 }));
    EXPECT_EQ(instrument(soundFont), (std::vector<int> { 0, 0, 12 }));
    EXPECT_EQ(instrument(gm), (std::vector<int> { 0, 0, 19 }));
    EXPECT_EQ(instrument(styled), (std::vector<int> { 1, 0, 44 }));
    device.setInstrument(nullptr, false);
    soundFont.setInstrument(nullptr, false);
}

// The arranger's play starts an armed recorder and its stop writes the file; arming is
// refused while it plays.
TEST(MidiRecorder, TheArrangerStartsAndStopsTheRecording)
{
    Folder folder;
    StyleBuilder builder;
    builder.section("Main A", 100, 2);
    builder.note(builder.track("Bass"), 0, 100, 40);
    testing_support::ArrangerRig rig(builder);
    MidiRecorder recorder;
    testing_support::LogCapture log;

    ASSERT_TRUE(recorder.enable(true));
    auto const file = folder.get().getChildFile("rec.mid");
    recorder.setOutputFile(file);
    ASSERT_TRUE(rig.arranger().play());
    EXPECT_TRUE(recorder.isRecording());
    // Refused although a recording is running, and the running one is not disturbed: its file is
    // still written at the stop.
    EXPECT_FALSE(recorder.enable(true));
    EXPECT_TRUE(log.contains("Cannot start midi recording while the arranger is already playing", spdlog::level::err));
    rig.render(40);
    rig.arranger().stop();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isArmed());

    // Forty blocks end before the section repeats, so the bass note at tick 0 appears once.
    EXPECT_EQ(testing_support::countNoteOns(file, 40), 1);

    // Not armed: playing records nothing.
    ASSERT_TRUE(rig.arranger().play());
    // Arming holds for a single recording, and the stop above has used it up.
    EXPECT_FALSE(recorder.isRecording());
    rig.arranger().stop();
}
} // namespace midi_recorder_test
} // namespace
