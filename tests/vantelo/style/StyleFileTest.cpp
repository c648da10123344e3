/*
 * Checks that a style written to a file comes back equal, that foreign files are interpreted, and
 * that damaged ones are refused with a reason. Most tests take buildStyle(), write it, read it
 * into a fresh Style and hand both to expectSameStyle(). Tests of unusual input use writeEdited(),
 * where a callback alters the parsed MidiFile before it is saved; the JSON document inside is
 * taken out with documentOf() and put back with setDocumentBytes(). The StyleFile fixture gives
 * each test its own temporary folder and clears the static protection factory afterwards.
 */
#include "kormi/midi/Events.h"
#include "vantelo/cta/CTAContainer.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Vast.h"

#include "support/LogCapture.h"
#include "support/SyncRecorder.h"
#include "support/style/RoundTripStyle.h"

#include <gtest/gtest.h>

#include <functional>

using vantelo::CTA;
using vantelo::MidiFile;
using vantelo::Style;
using vantelo::Track;

namespace
{
using testing_support::addNote;
using testing_support::buildStyle;
using testing_support::presetObject;

// Objects held in a juce::var compare by identity, so the tests compare their JSON text instead.
// Properties are written in the order they were set, so that order counts as well.
juce::var json(juce::var const& v)
{
    return juce::JSON::toString(v, true);
}

/** A key handler with fixed test keys, as the style resource kind would give. */
class TestKeys : public kormi::crypto::AESStreamHandler
{
public:
    // The two keys are constants, so a file written with one instance can be read with another;
    // the factory in ProtectedRoundTrip makes a new handler on each call.
    juce::String AESKey1() const override { return "style-test-key-one"; }
    juce::String AESKey2() const override { return "style-test-key-two"; }
};

// Writes the style to memory without touching the disk. A failed write is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value, and the caller still gets
// whatever was written.
juce::MemoryBlock bytesOf(Style& s)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(s.write(out));
    return out.getMemoryBlock();
}

// Turns a section pointer into a position, so that links inside two different styles can be
// compared: the pointers differ, the positions must not. Null gives -1, as does a section that
// belongs to another style.
int indexOf(Style const& s, Style::Section const* section)
{
    for (size_t i = 0; i < s.m_sections.size(); ++i)
        if (s.m_sections[i] == section)
            return (int) i;
    return -1;
}

// Compares times and raw bytes event by event. An ASSERT that fails here leaves this helper but
// not the calling test.
void expectSameEvents(kormi::midi::MessageSequence const& a, kormi::midi::MessageSequence const& b,
                      juce::String const& what)
{
    // The loop below indexes b by the size of a, so unequal sizes must stop here.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto const& x = a[i]->m_message;
        auto const& y = b[i]->m_message;
        EXPECT_EQ(x.getTimeStamp(), y.getTimeStamp()) << what << " event " << i;
        // The raw bytes cover every kind of message alike, including meta events and system
        // exclusives, which have no channel or note to compare.
        EXPECT_EQ(juce::MemoryBlock(x.getRawData(), (size_t) x.getRawDataSize()),
                  juce::MemoryBlock(y.getRawData(), (size_t) y.getRawDataSize()))
            << what << " event " << i;
        // Shows that both events have a partner or that neither has; which event the partner is,
        // is not compared.
        EXPECT_EQ(a[i]->m_pMatched != nullptr, b[i]->m_pMatched != nullptr) << what << " event " << i;
    }
}

// The argument order matters: a is the source and b the style read from its file, and the back
// pointers are checked on b alone. m_file, m_version and m_protected are not compared, so tests
// that depend on them check them on their own.
void expectSameStyle(Style const& a, Style const& b)
{
    EXPECT_EQ(a.m_kind, b.m_kind);
    EXPECT_EQ(a.m_flags, b.m_flags);
    EXPECT_EQ(a.m_structureFlags, b.m_structureFlags);
    EXPECT_EQ(a.m_baseLastTick, b.m_baseLastTick);
    EXPECT_EQ(a.m_ppq, b.m_ppq);
    EXPECT_EQ(a.getName(), b.getName());
    EXPECT_EQ(a.m_chord.toString(), b.m_chord.toString());
    EXPECT_TRUE(a.m_eventsFilter == b.m_eventsFilter);
    expectSameEvents(a.m_events, b.m_events, "style events");

    ASSERT_EQ(a.m_sections.size(), b.m_sections.size());
    for (size_t i = 0; i < a.m_sections.size(); ++i)
    {
        auto const* x = a.m_sections[i];
        auto const* y = b.m_sections[i];
        EXPECT_EQ(x->m_name, y->m_name);
        EXPECT_EQ(x->m_kind, y->m_kind) << x->m_name;
        EXPECT_EQ(x->m_start, y->m_start) << x->m_name;
        EXPECT_EQ(x->m_end, y->m_end) << x->m_name;
        EXPECT_EQ(x->m_flags, y->m_flags) << x->m_name;
        EXPECT_EQ(x->m_preset, y->m_preset) << x->m_name;
        // The successor is a pointer into the style's own list, so its position is compared. With
        // no successor on either side, -1 meets -1.
        EXPECT_EQ(indexOf(a, x->m_pSuccessor), indexOf(b, y->m_pSuccessor)) << x->m_name;
        // Stops when one side alone has an echo, because the block below dereferences both.
        ASSERT_EQ(x->m_pEcho != nullptr, y->m_pEcho != nullptr) << x->m_name;
        if (x->m_pEcho != nullptr)
        {
            EXPECT_EQ(x->m_pEcho->m_start, y->m_pEcho->m_start);
            EXPECT_EQ(x->m_pEcho->m_end, y->m_pEcho->m_end);
            // The echo must belong to the section of b that holds it. A pointer left on a section
            // of a would pass the checks of start and end, and dangle once a is gone.
            EXPECT_EQ(y->m_pEcho->m_pOwner, y);
        }
        // Likewise, the sections of b must point to b and not to the style they were compared
        // with.
        EXPECT_EQ(y->m_pStyle, &b);
    }

    ASSERT_EQ(a.m_tracks.size(), b.m_tracks.size());
    for (size_t i = 0; i < a.m_tracks.size(); ++i)
    {
        auto const* x = a.m_tracks[i];
        auto const* y = b.m_tracks[i];
        auto const what = x->getName();
        EXPECT_EQ(x->getName(), y->getName());
        EXPECT_EQ(x->m_index, y->m_index) << what;
        EXPECT_EQ(x->m_channel, y->m_channel) << what;
        EXPECT_EQ(x->getIdentity(), y->getIdentity()) << what;
        // Finds the parent's position in the style's track list, for the same reason as indexOf():
        // a variation of the first track gives 0 in both styles, and a track without a parent
        // gives -1.
        auto parentIndex = [](Style const& s, Track const* t) {
            for (size_t k = 0; k < s.m_tracks.size(); ++k)
                if (s.m_tracks[k] == t->m_pParentTrack)
                    return (int) k;
            return -1;
        };
        EXPECT_EQ(parentIndex(a, x), parentIndex(b, y)) << what;
        EXPECT_EQ(x->m_cloneOf, y->m_cloneOf) << what;
        EXPECT_EQ(x->m_midiRange, y->m_midiRange) << what;
        EXPECT_EQ(x->m_midiVelocity, y->m_midiVelocity) << what;
        EXPECT_EQ(x->m_midiOutputTransposition, y->m_midiOutputTransposition) << what;
        ASSERT_EQ(x->m_midiInputs.size(), y->m_midiInputs.size()) << what;
        // The object is wrapped in a juce::var so that json() can print it; the inputs are thus
        // compared by all that toObject() writes.
        for (size_t k = 0; k < x->m_midiInputs.size(); ++k)
            EXPECT_EQ(json(juce::var(x->m_midiInputs[k].toObject().get())),
                      json(juce::var(y->m_midiInputs[k].toObject().get())));
        ASSERT_EQ(x->m_pEventsFilter != nullptr, y->m_pEventsFilter != nullptr) << what;
        if (x->m_pEventsFilter != nullptr)
        {
            EXPECT_TRUE(*x->m_pEventsFilter == *y->m_pEventsFilter) << what;
        }
        ASSERT_EQ(x->m_pCTA != nullptr, y->m_pCTA != nullptr) << what;
        if (x->m_pCTA != nullptr)
        {
            EXPECT_EQ(json(x->m_pCTA->toObject()), json(y->m_pCTA->toObject())) << what;
        }
        // Equal counts matter here: the loop looks up the rules of x in y, and would not notice a
        // rule that y has in addition.
        ASSERT_EQ(x->m_ctas.size(), y->m_ctas.size()) << what;
        for (auto const& [key, rule] : x->m_ctas)
        {
            // The rules are keyed by the address of a section of a, which means nothing in b.
            // mapSection() gives the matching section of b, and that one is the key to look up in
            // y.
            auto* mapped = b.mapSection(a, static_cast<Style::Section const*>(key));
            ASSERT_NE(mapped, nullptr) << what;
            auto it = y->m_ctas.find(mapped);
            ASSERT_NE(it, y->m_ctas.end()) << what;
            EXPECT_EQ(json(rule->toObject()), json(it->second->toObject())) << what;
        }
        expectSameEvents(x->m_events, y->m_events, what);
    }

    ASSERT_EQ(a.m_presets.size(), b.m_presets.size());
    for (size_t i = 0; i < a.m_presets.size(); ++i)
        EXPECT_EQ(json(a.m_presets[i]), json(b.m_presets[i])) << "slot " << i;
    // The pads are one JSON value, compared whole; a style without pads gives a void value on both
    // sides.
    EXPECT_EQ(json(a.m_pads), json(b.m_pads));
}

/** The VNTL records of a style file image. */
std::vector<MidiFile::Record> vntlRecords(MidiFile const& f)
{
    // Without a VNTL chunk the failure is reported and the list stays empty, so callers see no
    // records instead of a null pointer. The records are parsed anew on each call, and changing
    // them does not change f.
    std::vector<MidiFile::Record> records;
    auto const* vntl = f.findChunk(MidiFile::TAG_VNTL);
    EXPECT_NE(vntl, nullptr);
    if (vntl != nullptr)
    {
        EXPECT_TRUE(MidiFile::parseRecords(vntl->data, records).wasOk());
    }
    return records;
}

/** Replaces the style document's bytes in the VNTL chunk. */
void setDocumentBytes(MidiFile& f, juce::MemoryBlock const& json)
{
    // Unpacks the records, swaps the data of the JSON one and packs them again, so the other
    // records keep their content and order. The bytes are not checked, which lets tests plant
    // broken JSON.
    auto records = vntlRecords(f);
    for (auto& r : records)
        if (r.tag == MidiFile::TAG_JSON)
            r.data = json;
    for (auto& c : f.m_chunks)
        if (c.tag == MidiFile::TAG_VNTL)
            c.data = MidiFile::writeRecords(records);
}

juce::var documentOf(MidiFile const& f)
{
    // The document is parsed from the file image, so edits to it have no effect on f until
    // setDocumentBytes() puts them back. Without a JSON record the result is a void value.
    juce::var doc;
    for (auto const& r : vntlRecords(f))
    {
        if (r.tag == MidiFile::TAG_JSON)
        {
            EXPECT_TRUE(MidiFile::parseJson(r.data, doc).wasOk());
        }
    }
    return doc;
}

/** Writes the file of buildStyle() after edit has changed its image. */
void writeEdited(juce::File const& file, std::function<void(MidiFile&)> const& edit)
{
    // The style goes through bytes and back into a MidiFile, so edit sees what a reader would see.
    // An ASSERT inside edit leaves the callback but not this function: the file is still written,
    // and the test then reads an image that may lack the edit.
    auto style = buildStyle();
    auto bytes = bytesOf(*style);
    MidiFile f;
    ASSERT_TRUE(f.read(bytes.getData(), bytes.getSize()).wasOk());
    edit(f);
    juce::MemoryOutputStream out;
    ASSERT_TRUE(f.write(out));
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
}

class StyleFile : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The scales are static and shared by the whole process, so they are made only if nothing
        // has made them yet.
        if (vantelo::Scale::m_pScales == nullptr)
            vantelo::Scale::createScales();
    }

    void SetUp() override
    {
        // createTempFile() just picks an unused name. The folder itself has to be made before
        // files can be written into it.
        m_folder = juce::File::createTempFile("stylefile");
        ASSERT_TRUE(m_folder.createDirectory().wasOk());
    }
    void TearDown() override
    {
        // The factory is static, so one left in place would reach the styles of later tests.
        // TearDown() also runs after a failed ASSERT, which a reset at the end of the test would
        // not.
        Style::m_protectionHandlerFactory = nullptr;
        m_folder.deleteRecursively();
    }

    juce::File m_folder;
};
} // namespace

TEST_F(StyleFile, RoundTripKeepsEveryFieldAndRewritesByteIdentical)
{
    auto original = buildStyle();
    auto file = m_folder.getChildFile("round.mid");
    ASSERT_TRUE(original->write(file));
    EXPECT_EQ(original->m_version, 20);

    Style back;
    ASSERT_TRUE(back.read(file, nullptr));
    EXPECT_EQ(back.m_version, 20);
    EXPECT_EQ(back.m_file, file);
    expectSameStyle(*original, back);

    // Writing the style that was read must give the very same file. This catches what a comparison
    // by fields cannot, such as records written in another order or a value missing from
    // expectSameStyle().
    juce::MemoryBlock first;
    file.loadFileAsData(first);
    EXPECT_EQ(bytesOf(back), first);
}

// A track cloned within its style (with its variation) stays linked to its source through
// the file, so presets go on leaving it out of the style's strips after the style is read
// again; a file without links, or with a link that is not text, reads as no clone.
TEST_F(StyleFile, CloneLinksSurviveTheFile)
{
    auto original = buildStyle();
    auto* bass = original->m_tracks[0];
    auto* variation = original->m_tracks[1];
    std::vector<std::pair<Track*, Track*>> pairs;
    // clone() lists the copied variation in pairs, but not the copy of the bass itself, which it
    // returns.
    auto* copy = bass->clone(original.get(), original.get(), &pairs, true);
    // Comes before the bass is put into pairs, because the bass and its copy are passed to
    // linkClones() as arguments of their own.
    Track::linkClones(*bass, *copy, pairs);
    // The bass goes to the front so that it is added before its variation. The tracks are then
    // bass, variation, copy of bass and copy of variation, and the checks below rely on positions
    // 2 and 3.
    pairs.insert(pairs.begin(), { bass, copy });
    for (auto& [from, to] : pairs)
        original->addTrack(to, true);
    ASSERT_EQ(original->m_tracks.size(), 4u);
    for (size_t i = 2; i < 4; ++i)
        ASSERT_TRUE(original->isCloneOfATrack(*original->m_tracks[i])) << i;

    auto file = m_folder.getChildFile("clones.mid");
    ASSERT_TRUE(original->write(file));
    Style back;
    ASSERT_TRUE(back.read(file, nullptr));
    expectSameStyle(*original, back);
    std::vector<bool> clones;
    for (auto const* track : back.m_tracks)
        clones.push_back(back.isCloneOfATrack(*track));
    EXPECT_EQ(clones, (std::vector<bool> { false, false, true, true }));
    // The link holds the identity of the source track, not its position. The identities of the
    // sources must therefore survive the file too, which expectSameStyle() has checked above.
    EXPECT_EQ(back.m_tracks[2]->m_cloneOf, bass->getIdentity());
    EXPECT_EQ(back.m_tracks[3]->m_cloneOf, variation->getIdentity());
    // The copied variation hangs on the copied bass (position 2), not on the bass it was first
    // made from (position 0).
    EXPECT_EQ(back.m_tracks[3]->m_pParentTrack, back.m_tracks[2]);

    struct Case
    {
        char const* what;
        std::function<void(juce::DynamicObject&)> edit;
    };
    Case const cases[] = {
        { "no link (an older file)", [](juce::DynamicObject& t) { t.removeProperty("clone_of"); } },
        { "a link that is not text", [](juce::DynamicObject& t) { t.setProperty("clone_of", 12); } },
    };
    for (auto const& c : cases)
    {
        // Each case starts again from the unedited style, so the edits do not add up.
        MidiFile f;
        auto const bytes = bytesOf(*original);
        ASSERT_TRUE(f.read(bytes.getData(), bytes.getSize()).wasOk());
        auto doc = documentOf(f);
        // A juce::var that holds an object holds a reference to it, so editing through t changes
        // doc itself.
        for (auto const& t : *doc["tracks"].getArray())
            c.edit(*t.getDynamicObject());
        auto const text = juce::JSON::toString(doc, true);
        // The byte count leaves out the terminating zero, so the record ends with the JSON text.
        setDocumentBytes(f, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
        juce::MemoryOutputStream out;
        ASSERT_TRUE(f.write(out));
        auto edited = m_folder.getChildFile("edited.mid");
        ASSERT_TRUE(edited.replaceWithData(out.getData(), out.getDataSize()));
        Style read;
        ASSERT_TRUE(read.read(edited, nullptr)) << c.what;
        // A missing or unusable link costs the link alone; the four tracks are still read.
        ASSERT_EQ(read.m_tracks.size(), 4u) << c.what;
        for (auto const* track : read.m_tracks)
        {
            EXPECT_TRUE(track->m_cloneOf.isNull()) << c.what;
            EXPECT_FALSE(read.isCloneOfATrack(*track)) << c.what;
        }
    }
}

TEST_F(StyleFile, SavesFlushTheTemporaryFileBeforeItReplacesTheStyle)
{
    // Without the flush, a power cut just after the rename can leave an empty file.
    auto style = buildStyle();
    auto file = m_folder.getChildFile("durable.mid");
    {
        // The recorder has to exist before the write it watches. Each write has a recorder in its
        // own scope, so a flush by the first save cannot count for the second.
        testing_support::SyncRecorder syncs(file);
        ASSERT_TRUE(style->write(file));
        // The argument is what the style's file held before the save: nothing here, as the file is
        // new, and the bytes of the previous save in the checks below.
        EXPECT_TRUE(syncs.flushedTemporaryBefore({})) << "whole style, new file";
    }
    auto const before = testing_support::SyncRecorder::bytesOf(file);
    {
        testing_support::SyncRecorder syncs(file);
        ASSERT_TRUE(style->write(file));
        EXPECT_TRUE(syncs.flushedTemporaryBefore(before)) << "whole style, replaced";
    }
    auto const whole = testing_support::SyncRecorder::bytesOf(file);
    // The preset changes before prst is made, so it makes no difference whether Prst takes the
    // presets when it is built or when it is written.
    style->m_presets[3] = presetObject("Durable");
    MidiFile::Prst prst(*style);
    testing_support::SyncRecorder syncs(file);
    ASSERT_TRUE(MidiFile::Partial::write(&prst, file));
    EXPECT_TRUE(syncs.flushedTemporaryBefore(whole)) << "auto-save of one chunk";
}

TEST_F(StyleFile, AnIndependentReaderSeesAValidFileWithTheSameNotes)
{
    // Reads the file with the Python library mido, so that a mistake made alike in our writer and
    // our reader still shows. The test needs /usr/bin/python3 with mido installed and fails
    // without them.
    auto style = buildStyle();
    auto file = m_folder.getChildFile("mido.mid");
    ASSERT_TRUE(style->write(file));

    // One line per note-on: track, channel (1-based), key, velocity, absolute tick.
    juce::String script = "import mido, sys\n"
                          "f = mido.MidiFile(sys.argv[1])\n"
                          "print('type', f.type, 'ppq', f.ticks_per_beat, 'tracks', len(f.tracks))\n"
                          "for i, t in enumerate(f.tracks):\n"
                          "    tick = 0\n"
                          "    for m in t:\n"
                          "        tick += m.time\n"
                          "        if m.type == 'note_on' and m.velocity > 0:\n"
                          "            print(i, m.channel + 1, m.note, m.velocity, tick)\n";
    auto scriptFile = m_folder.getChildFile("read.py");
    scriptFile.replaceWithText(script);
    juce::ChildProcess python;
    // The error stream is captured too, so that a Python traceback ends up in output and is shown
    // when the exit code is not 0.
    ASSERT_TRUE(
        python.start(juce::StringArray { "/usr/bin/python3", scriptFile.getFullPathName(), file.getFullPathName() },
                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // The output is read before waiting for the end: a child that fills the pipe would otherwise
    // block on it and never finish.
    auto output = python.readAllProcessOutput();
    // Waited for, so that it is reaped (its exit code is read only once it has ended).
    ASSERT_TRUE(python.waitForProcessToFinish(10000));
    ASSERT_EQ(python.getExitCode(), 0u) << output;

    juce::StringArray expected;
    // Three MIDI tracks for a style of two: track 0 comes ahead of the style's tracks, so style
    // track t is MIDI track t + 1 in the lines below.
    expected.add("type 1 ppq 768 tracks 3");
    for (size_t t = 0; t < style->m_tracks.size(); ++t)
        for (auto const* e : style->m_tracks[t]->m_events)
            if (e->m_message.isNoteOn())
                expected.add(juce::String(t + 1) + " " + juce::String(e->m_message.getChannel()) + " "
                             + juce::String(e->m_message.getNoteNumber()) + " "
                             + juce::String(e->m_message.getVelocity()) + " " + juce::String((int) e->tick()));
    juce::StringArray lines;
    lines.addLines(output.trim());
    EXPECT_EQ(lines, expected) << output;
}

TEST_F(StyleFile, ForeignFileReadsSectionsRulesAndKeepsCASM)
{
    // Markers in track 0, notes on channels 1, 3, 9 and 10 spread over two tracks.
    auto f = testing_support::foreignFile();
    // The foreign file has 480 ticks per quarter note, so a bar of 4/4 is 1920 ticks.
    int const bar = 480 * 4;
    // A tempo of 0 microseconds per quarter note gives no usable speed, as beats per minute would
    // be 60000000 / 0. The reader has to drop the event with a warning.
    uint8_t const zeroTempo[] = { 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00 };
    f.m_tracks[0].addEvent(juce::MidiMessage(zeroTempo, 6, 0.0));

    // The CASM chunk is built from the inside out: the Sdec and Ctab records go into cseg, cseg
    // becomes the one CSEG block in casm, and casm becomes the data of the chunk.
    juce::MemoryOutputStream cseg, casm;
    auto record = [](juce::MemoryOutputStream& out, char const* tag, std::vector<uint8_t> const& body) {
        MidiFile::writeChunk(out, tag, body.data(), body.size());
    };
    std::vector<uint8_t> sdec { 'M', 'a', 'i', 'n', ' ', 'A' };
    // An entry starts with the source channel counted from 0, so 2 means channel 3. A name of
    // eight characters padded with spaces follows, then the destination; the checks below expect
    // the name without its padding and the destination as stored.
    std::vector<uint8_t> bassEntry { 2, 'B', 'a', 's', 's', ' ', ' ', ' ', ' ', 2, 0 };
    std::vector<uint8_t> drumEntry { 8, 'D', 'r', 'u', 'm', 's', ' ', ' ', ' ', 9, 0 };
    // The entry is filled up to its full length with zeros, which are the rule bytes that give the
    // types expected further down.
    bassEntry.resize(27, 0);
    drumEntry.resize(27, 0);
    record(cseg, "Sdec", sdec);
    record(cseg, "Ctab", bassEntry);
    record(cseg, "Ctab", drumEntry);
    MidiFile::writeChunk(casm, "CSEG", cseg.getData(), cseg.getDataSize());
    f.m_chunks.push_back({ "CASM", casm.getMemoryBlock() });

    auto file = m_folder.getChildFile("foreign.sty");
    {
        // The inner scope closes the stream, so all bytes are in the file before it is read.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(f.write(out));
    }

    Style style;
    {
        testing_support::LogCapture log;
        ASSERT_TRUE(style.read(file, nullptr));
        EXPECT_TRUE(log.contains("Ignoring a tempo of 0 at tick 0", spdlog::level::warn));
    }
    // A foreign file gives version 0, where a file of our own gives 20.
    EXPECT_EQ(style.m_version, 0);
    EXPECT_EQ(style.m_ppq, 480u);
    EXPECT_EQ(style.m_tempo, 120.0);
    // The zero tempo must not stay among the events either, or it would be written out again with
    // the style.
    for (auto const* e : style.m_events)
        EXPECT_FALSE(e->m_message.isTempoMetaEvent());

    struct Expected
    {
        char const* name;
        int kind;
        int start, end;
        char const* successor;
    };
    // Starts and ends are in bars, and a section ends where the next one starts. Intro A runs from
    // bar 1 to bar 3, which is tick 1920 to tick 5760.
    Expected const sections[] = {
        { "EvBase", 99999, 0, 1, nullptr },    { "Intro A", 0, 1, 3, "Main A" },   { "Main A", 100, 3, 5, nullptr },
        { "Fill In AA", 200, 5, 6, "Main A" }, { "Ending A", 300, 6, 8, nullptr },
    };
    ASSERT_EQ(style.m_sections.size(), std::size(sections));
    for (size_t i = 0; i < std::size(sections); ++i)
    {
        auto const* s = style.m_sections[i];
        EXPECT_EQ(s->m_name, sections[i].name);
        EXPECT_EQ(s->m_kind, sections[i].kind) << s->m_name;
        EXPECT_EQ(s->m_start, unsigned(sections[i].start * bar)) << s->m_name;
        EXPECT_EQ(s->m_end, unsigned(sections[i].end * bar)) << s->m_name;
        auto const* successor = sections[i].successor == nullptr ? nullptr : style.section(sections[i].successor);
        EXPECT_EQ(s->m_pSuccessor, successor) << s->m_name;
    }
    EXPECT_EQ(style.numValidSections(), 4);

    // The file has two MIDI tracks but notes on four channels, and the style gets a track for each
    // channel.
    ASSERT_EQ(style.m_tracks.size(), 4u);
    int const channels[] = { 1, 3, 9, 10 };
    // Channel 3's entry is root transposition with the bypass table (all its rule bytes
    // are 0): it moves by the chord's root. Channel 9's goes to rhythm and is never
    // transposed; channel 10 has no entry and is a drum channel.
    int const types[] = { CTA::TYPE_NSHIFT, CTA::TYPE_USHIFT, CTA::TYPE_NULL, CTA::TYPE_NULL };
    for (size_t i = 0; i < 4; ++i)
    {
        auto const* t = style.m_tracks[i];
        EXPECT_EQ(t->m_channel, channels[i]);
        ASSERT_EQ(t->m_events.size(), 2u);
        // The two events are a note-on and its note-off, linked when the file is read.
        EXPECT_EQ(t->m_events[0]->m_pMatched, t->m_events[1]);
        ASSERT_NE(t->m_pCTA, nullptr);
        EXPECT_EQ(t->m_pCTA->type(), types[i]) << channels[i];
    }
    EXPECT_EQ(style.m_tracks[1]->getName(), "Bass");
    EXPECT_EQ(style.m_tracks[2]->getName(), "Drums");
    ASSERT_NE(style.m_spCASM, nullptr);
    // The lookup is made without a section. Only channels 3 and 9 have an entry, so the tracks of
    // channels 1 and 10 must give null.
    auto const* bass = style.ctab(nullptr, style.m_tracks[1]);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->name, "Bass");
    EXPECT_EQ(bass->destination, 2);
    auto const* drums = style.ctab(nullptr, style.m_tracks[2]);
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->destination, 9);
    EXPECT_EQ(style.ctab(nullptr, style.m_tracks[0]), nullptr);
    EXPECT_EQ(style.ctab(nullptr, style.m_tracks[3]), nullptr);

    // The rules have been turned into CTAs by now, but the raw chunk has to be written back as
    // well, byte for byte.
    auto rewritten = m_folder.getChildFile("rewritten.mid");
    ASSERT_TRUE(style.write(rewritten));
    juce::MemoryBlock image;
    rewritten.loadFileAsData(image);
    MidiFile again;
    ASSERT_TRUE(again.read(image.getData(), image.getSize()).wasOk());
    ASSERT_NE(again.findChunk("CASM"), nullptr);
    EXPECT_EQ(again.findChunk("CASM")->data, casm.getMemoryBlock());
}

TEST_F(StyleFile, ProtectedRoundTrip)
{
    // The factory must be in place before the write and stay for the read, as both need a handler
    // with the same keys.
    Style::m_protectionHandlerFactory = [] { return std::make_unique<TestKeys>(); };
    auto original = buildStyle();
    auto file = m_folder.getChildFile("locked.pmid");
    ASSERT_TRUE(original->write(file));
    // Nothing in this test sets the flag; it is on after a save under a .pmid name with a factory
    // present.
    EXPECT_TRUE(original->m_protected);

    juce::MemoryBlock image;
    file.loadFileAsData(image);
    // Guards the comparison of the first four bytes below.
    ASSERT_GT(image.getSize(), 4u);
    EXPECT_EQ(std::memcmp(image.getData(), "QUAM", 4), 0);

    Style back;
    ASSERT_TRUE(back.read(file, nullptr));
    EXPECT_TRUE(back.m_protected);
    expectSameStyle(*original, back);

    // Saved under another name, a style read protected stays protected.
    auto copy = m_folder.getChildFile("copy.mid");
    ASSERT_TRUE(back.write(copy));
    copy.loadFileAsData(image);
    EXPECT_EQ(std::memcmp(image.getData(), "QUAM", 4), 0);
}

TEST_F(StyleFile, BadFilesFailWithTheReasonAndLeaveTheStyleEmpty)
{
    // One file is made for each way a read can fail, and the loop at the end runs them all against
    // the same expectations.
    auto truncated = m_folder.getChildFile("cut.mid");
    {
        auto style = buildStyle();
        ASSERT_TRUE(style->write(truncated));
        juce::MemoryBlock image;
        truncated.loadFileAsData(image);
        // Cutting the end leaves the length in the last chunk's header larger than the data that
        // follows.
        image.setSize(image.getSize() - 20);
        truncated.replaceWithData(image.getData(), image.getSize());
    }
    auto text = m_folder.getChildFile("notes.mid");
    text.replaceWithText("hello");
    auto locked = m_folder.getChildFile("locked.mid");
    // The file starts like a protected one, but this test sets no factory, so there is no handler
    // to open it.
    locked.replaceWithText("QUAM............................");
    auto riff = m_folder.getChildFile("riff.mid");
    // The length is given because the text holds zero bytes. The file ends after the form type
    // RMID, so there is no data chunk to find the MIDI file in.
    riff.replaceWithData("RIFF\0\0\0\0RMID", 12);

    // Two tracks that name each other as parent.
    auto cycle = m_folder.getChildFile("cycle.mid");
    writeEdited(cycle, [](MidiFile& f) {
        auto doc = documentOf(f);
        // Track 1 already has track 0 as its parent, so this closes a circle. The document counts
        // tracks from 0 and the error message from 1.
        doc["tracks"][0].getDynamicObject()->setProperty("parent", 1);
        setDocumentBytes(f, MidiFile::jsonBytes(doc));
    });
    // A third track that is a variation of the variation.
    auto chain = m_folder.getChildFile("chain.mid");
    writeEdited(chain, [](MidiFile& f) {
        auto doc = documentOf(f);
        // clone() makes a deep copy; with a plain copy the edits below would change the second
        // track too.
        auto third = doc["tracks"][1].clone();
        third.getDynamicObject()->setProperty("parent", 1);
        // With an identity of its own, the third track can be refused only for its parent and not
        // as a duplicate.
        third.getDynamicObject()->setProperty("uuid", juce::Uuid().toString());
        doc["tracks"].getArray()->add(third);
        // The MIDI tracks and their ends grow along with the document, so the file fails for the
        // chain of parents and not because the counts differ.
        f.m_tracks.push_back(f.m_tracks.back());
        f.m_trackEnds.push_back(f.m_trackEnds.back());
        setDocumentBytes(f, MidiFile::jsonBytes(doc));
    });
    auto deep = m_folder.getChildFile("deep.mid");
    writeEdited(deep, [](MidiFile& f) {
        // 400000 open brackets could exhaust the stack of a parser that calls itself for each
        // level, so the limit has to act while parsing.
        setDocumentBytes(f, juce::MemoryBlock(juce::String::repeatedString("[", 400000).toRawUTF8(), 400000));
    });
    auto deepPresets = m_folder.getChildFile("deep-presets.mid");
    writeEdited(deepPresets, [](MidiFile& f) {
        // The presets are parsed apart from the style document, so the limit must hold there too.
        // The text is 5 bytes repeated 300 times, hence 1500 bytes and 300 levels, against a limit
        // of 128.
        std::vector<MidiFile::Record> records {
            { "MEM0", juce::MemoryBlock(juce::String::repeatedString("{\"a\":", 300).toRawUTF8(), 1500) }
        };
        for (auto& c : f.m_chunks)
            if (c.tag == MidiFile::TAG_PRST)
                c.data = MidiFile::writeRecords(records);
    });

    // Section bounds past the longest time a MIDI track holds: the style written from
    // them could not be read back (found by fuzzing).
    auto const editSections = [&](char const* name, std::function<void(juce::var)> edit) {
        auto file = m_folder.getChildFile(name);
        writeEdited(file, [&](MidiFile& f) {
            auto doc = documentOf(f);
            edit(doc["sections"]); // a copy of the list: its sections are shared
            setDocumentBytes(f, MidiFile::jsonBytes(doc));
        });
        return file;
    };
    auto const farEnd = editSections("far-end.mid", [](juce::var sections) {
        // 0x10000000 is one more than 0x0FFFFFFF, the largest number that the four-byte time
        // values of a MIDI file can hold. Index 2 is section 3 in the message.
        sections[2].getDynamicObject()->setProperty("end", (juce::int64) 0x10000000);
    });
    auto const negativeStart = editSections("negative-start.mid", [](juce::var sections) {
        // The lowest 32-bit integer: turned into an unsigned position it would become 2147483648,
        // so the sign has to be looked at first.
        sections[1].getDynamicObject()->setProperty("start", (juce::int64) -2147483648LL);
    });
    auto const farEcho = editSections("far-echo.mid", [](juce::var sections) {
        auto& last = sections[sections.size() - 1];
        ASSERT_TRUE(last["echo"].isObject());
        // This is 2 to the power of 32, which would become 0 if cut down to 32 bits and then look
        // like a valid time. The range must be checked on the full number.
        last["echo"].getDynamicObject()->setProperty("end", (juce::int64) 4294967296LL);
    });

    // The style has read a good file before each bad one.
    auto good = m_folder.getChildFile("good.mid");
    ASSERT_TRUE(buildStyle()->write(good));

    struct Case
    {
        juce::File file;
        char const* reason;
    };
    // The reasons are parts of the logged message. The file missing.mid is never made.
    Case const cases[] = {
        { truncated, "Truncated chunk" },
        { text, "Not a MIDI file" },
        { locked, "protected" },
        { m_folder.getChildFile("missing.mid"), "cannot be opened" },
        { riff, "RIFF MIDI file without data chunk" },
        { cycle, "Track 1 is a variation of track 2, which is a variation itself" },
        { chain, "Track 3 is a variation of track 2, which is a variation itself" },
        { deep, "VNTL JSON: JSON nested deeper than 128 levels" },
        { deepPresets, "PRST MEM0: JSON nested deeper than 128 levels" },
        { farEnd, "Section 3 lies outside the time a MIDI track holds" },
        { negativeStart, "Section 2 lies outside the time a MIDI track holds" },
        { farEcho, "The echo of section 4 lies outside the time a MIDI track holds" },
    };
    for (auto const& c : cases)
    {
        Style style;
        // The good file fills the style first; a style that was empty from the start would pass
        // the checks below even if a failed read cleared nothing.
        ASSERT_TRUE(style.read(good, nullptr));
        ASSERT_EQ(style.m_kind, Style::KIND_MIDI);
        // The capture starts after the good read, so it holds the messages of the failing read
        // alone.
        testing_support::LogCapture log;
        EXPECT_FALSE(style.read(c.file, nullptr)) << c.file.getFileName();
        EXPECT_TRUE(style.m_tracks.empty());
        EXPECT_TRUE(style.m_sections.empty());
        // Nothing of either file stays: a save could otherwise replace the good file with nothing.
        EXPECT_EQ(style.m_file, juce::File()) << c.file.getFileName();
        EXPECT_EQ(style.m_ppq, Style::DEFAULT_PPQ) << c.file.getFileName();
        EXPECT_EQ(style.m_version, 0) << c.file.getFileName();
        EXPECT_EQ(style.m_kind, Style::KIND_DEFAULT) << c.file.getFileName();
        EXPECT_EQ(style.m_flags, 0u) << c.file.getFileName();
        EXPECT_TRUE(style.m_presets[0].isVoid()) << c.file.getFileName();
        auto texts = log.texts(spdlog::level::err);
        // A failure is logged once, not once for each layer it passes through. The ASSERT also
        // keeps texts[0] valid below.
        ASSERT_EQ(texts.size(), 1u) << c.file.getFileName();
        EXPECT_NE(texts[0].find("Failed to read style " + c.file.getFullPathName().toStdString() + ": "),
                  std::string::npos);
        EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
    }
}

TEST_F(StyleFile, PartialWriteOfTheStylesPresetsAndPads)
{
    auto style = buildStyle();
    auto file = m_folder.getChildFile("auto.mid");
    ASSERT_TRUE(style->write(file));

    // One slot is emptied and another is set to a new preset, so the partial write has to remove a
    // record as well as store one.
    style->m_presets[2] = juce::var();
    style->m_presets[3] = presetObject("New");
    MidiFile::Prst prst(*style);
    ASSERT_TRUE(MidiFile::Partial::write(&prst, file));
    // Pads that are taken away must be gone from the file too, not left there from the first save.
    style->m_pads = juce::var();
    MidiFile::Pad pad(*style);
    ASSERT_TRUE(MidiFile::Partial::write(&pad, file));

    Style back;
    ASSERT_TRUE(back.read(file, nullptr));
    // Comparing the whole style shows that the two partial writes left everything outside their
    // own chunks as it was.
    expectSameStyle(*style, back);
    // The style's file is the only one in the folder, so no temporary file was left behind.
    EXPECT_EQ(m_folder.getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(StyleFile, OwnReturnsSurviveWriteReadAndCopy)
{
    auto names = [](vantelo::AudioSource const* container) {
        juce::StringArray n;
        for (auto const* c : container->getChildren())
            n.add(c->getName());
        return n;
    };
    Style style;
    // A style without returns of its own falls back on the shared ones.
    EXPECT_EQ(style.returns(), vantelo::AudioSource::m_pReturns);
    // The flag and the container are set together; the flag alone would announce returns that are
    // not there.
    style.m_structureFlags = Style::STRUCTURE_OWN_RETURNS;
    style.m_pOwnReturns = std::make_unique<vantelo::AudioSource::Returns>();
    style.m_pOwnReturns->setName(Style::RETURNS_NAME);
    for (auto const* name : { "Reverb 1", "Reverb 2", "Chorus", "Delay" })
    {
        auto* r = new vantelo::AudioSource::Return();
        r->setName(name);
        // With -1 as position the returns end up in the order they are added, and the check of the
        // names relies on that.
        r->setAudioParent(style.m_pOwnReturns.get(), -1);
    }
    // A gain on one return shows that the settings of the returns are stored and not just their
    // names.
    style.m_pOwnReturns->getChildren()[2]->setGain(0.5f, false);
    style.addSection("Main A", 1, 1, { 4, 4 });

    auto file = m_folder.getChildFile("returns.mid");
    ASSERT_TRUE(style.write(file));
    Style back;
    ASSERT_TRUE(back.read(file, nullptr));
    ASSERT_NE(back.m_pOwnReturns, nullptr);
    EXPECT_EQ(back.returns(), back.m_pOwnReturns.get());
    // The text is spelled out instead of using RETURNS_NAME, so a change of that constant, which
    // would alter saved files, fails here.
    EXPECT_EQ(back.returns()->getName(), "Returns (S)");
    EXPECT_EQ(names(back.returns()), juce::StringArray({ "Reverb 1", "Reverb 2", "Chorus", "Delay" }));
    EXPECT_FLOAT_EQ(back.returns()->getChildren()[2]->getGain(), 0.5f);

    Style copy;
    copy = back;
    ASSERT_NE(copy.m_pOwnReturns, nullptr);
    // The copy must have a container of its own. Two unique_ptrs on one container would delete it
    // twice.
    EXPECT_NE(copy.m_pOwnReturns.get(), back.m_pOwnReturns.get());
    EXPECT_EQ(names(copy.returns()), names(back.returns()));
}

TEST(Vast, RecognisesAudioStylesAndDoesNotLoadThem)
{
    // The ending is matched without regard to case, and the last one decides: a.vast.mid counts as
    // a MIDI file.
    EXPECT_TRUE(vantelo::vast::is(juce::File("/x/Song.VAST")));
    EXPECT_TRUE(vantelo::vast::is(juce::File("/x/a.vast")));
    EXPECT_FALSE(vantelo::vast::is(juce::File("/x/a.vast.mid")));
    vantelo::vast::Vast audio;
    Style* asStyle = &audio;
    EXPECT_FALSE(asStyle->read(juce::File("/x/a.vast"), nullptr));
}

TEST_F(StyleFile, MalformedMetaEventsAndTextThatIsNotUTF8AreReadSafely)
{
    auto file = m_folder.getChildFile("odd.mid");
    writeEdited(file, [](MidiFile& f) {
        // Ahead of the real tempo (600000 µs) at tick 0: a tempo of one byte and a time
        // signature whose denominator would be 2^161.
        juce::MidiMessageSequence events;
        uint8_t const shortTempo[] = { 0xFF, 0x51, 0x01, 0x07 };
        uint8_t const hugeDenominator[] = { 0xFF, 0x58, 0x04, 0x04, 0xA1, 0x18, 0x08 };
        // Both events come first at tick 0, and the events of the original track are added behind
        // them, so the valid tempo is read after the malformed ones.
        events.addEvent(juce::MidiMessage(shortTempo, 4, 0.0));
        events.addEvent(juce::MidiMessage(hugeDenominator, 7, 0.0));
        for (auto const* e : f.m_tracks[0])
            events.addEvent(e->message);
        f.m_tracks[0] = events;

        // A section name holding FD 00, and an unknown chunk with a tag that is not text.
        auto json = MidiFile::jsonBytes(documentOf(f)).toString();
        // The position is a count of characters but is used as a byte offset below; the two agree
        // as long as the text before it is ASCII.
        auto const at = json.indexOf("\"Intro A\"");
        ASSERT_GE(at, 0);
        juce::MemoryOutputStream doc;
        // The 7 bytes are the opening quote and the six characters of "Intro ". The A behind them
        // gives way to two bytes, and the rest goes on at + 8 with the closing quote.
        doc.write(json.toRawUTF8(), (size_t) at + 7);
        // The length is given because the second byte is a zero, which would otherwise end the
        // text.
        doc.write("\xFD\0", 2);
        doc.write(json.toRawUTF8() + at + 8, json.getNumBytesAsUTF8() - (size_t) at - 8);
        setDocumentBytes(f, doc.getMemoryBlock());
        f.m_chunks.push_back({ juce::String(), juce::MemoryBlock("\x01\x02", 2) });
    });
    // The unknown chunk's tag bytes, set in the image directly.
    juce::MemoryBlock image;
    ASSERT_TRUE(file.loadFileAsData(image));
    uint8_t const tag[] = { 0x00, 'X', 0x7F, 0xFF };
    // The added chunk is the last one in the file: 4 bytes of tag, 4 of length and 2 of data, so
    // its tag starts 10 bytes before the end.
    auto const tagAt = image.getSize() - 10;
    image.copyFrom(tag, (int) tagAt, 4);
    ASSERT_TRUE(file.replaceWithData(image.getData(), image.getSize()));

    testing_support::LogCapture log;
    Style style;
    ASSERT_TRUE(style.read(file, nullptr));
    // 600000 µs per quarter note are 60000000 / 600000 = 100 beats per minute, so the tempo of one
    // byte had no effect.
    EXPECT_DOUBLE_EQ(style.m_tempo, 100.0);
    for (auto const* e : style.m_events)
        EXPECT_TRUE(kormi::midi::isSoundMetaEvent(e->m_message));
    EXPECT_EQ(style.timeSignatureAt(0), kormi::midi::TimeSignature(4, 4));
    EXPECT_EQ(log.texts(spdlog::level::warn).size(), 2u);
    ASSERT_GE(style.m_sections.size(), 2u);
    // The bytes FD and 00 each become one replacement character (EF BF BD in UTF-8), and the zero
    // does not cut the name short.
    EXPECT_EQ(style.m_sections[1]->m_name, juce::String::fromUTF8("Intro \xEF\xBF\xBD\xEF\xBF\xBD"));

    // Written back, the unknown chunk keeps its tag byte for byte.
    auto copy = m_folder.getChildFile("copy.mid");
    ASSERT_TRUE(style.write(copy));
    juce::MemoryBlock written;
    ASSERT_TRUE(copy.loadFileAsData(written));
    ASSERT_GT(written.getSize(), 10u);
    // The chunk is written last again, so its tag is found at the same distance from the end.
    EXPECT_EQ(std::memcmp(static_cast<char const*>(written.getData()) + written.getSize() - 10, tag, 4), 0);
}

TEST_F(StyleFile, OnlyTheLeadingTrackNameOfAStyleTrackIsDropped)
{
    // A style track as our own writer never makes it: a name at tick 0 behind a note, a
    // system exclusive, a zero tempo and a tempo of one byte. The name stays (it does not
    // lead the track), the system exclusive stays, the two tempos go.
    auto file = m_folder.getChildFile("names.mid");
    uint8_t const name[] = { 0xFF, 0x03, 0x05, 'E', 'x', 't', 'r', 'a' };
    uint8_t const sysex[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    uint8_t const zeroTempo[] = { 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00 };
    uint8_t const shortTempo[] = { 0xFF, 0x51, 0x01, 0x07 };
    writeEdited(file, [&](MidiFile& f) {
        ASSERT_GE(f.m_tracks.size(), 2u);
        juce::MidiMessageSequence events;
        events.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0.0);
        events.addEvent(juce::MidiMessage(name, (int) sizeof(name), 0.0));
        events.addEvent(juce::MidiMessage(sysex, (int) sizeof(sysex), 0.0));
        events.addEvent(juce::MidiMessage(zeroTempo, (int) sizeof(zeroTempo), 5.0));
        events.addEvent(juce::MidiMessage(shortTempo, (int) sizeof(shortTempo), 6.0));
        events.addEvent(juce::MidiMessage::noteOff(1, 60), 10.0);
        // MIDI track 1 is the first track of the style, because track 0 of the file comes ahead of
        // them.
        f.m_tracks[1] = events;
    });

    testing_support::LogCapture log;
    Style style;
    ASSERT_TRUE(style.read(file, nullptr));
    ASSERT_FALSE(style.m_tracks.empty());
    auto const& kept = style.m_tracks[0]->m_events;
    // Six events went in and the two tempos were dropped, which leaves the note-on, the name, the
    // system exclusive and the note-off.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_TRUE(kept[0]->m_message.isNoteOn());
    EXPECT_EQ(kept[1]->m_message.getTextFromTextMetaEvent(), "Extra");
    EXPECT_TRUE(kept[2]->m_message.isSysEx());
    EXPECT_TRUE(kept[3]->m_message.isNoteOff());
    // The note-off moved from position 5 to position 3 when the tempos went, and the link has to
    // point to it there.
    EXPECT_EQ(kept[0]->m_pMatched, kept[3]);
    EXPECT_TRUE(log.contains("Ignoring a tempo of 0 at tick 5", spdlog::level::warn));
}

// A style's rules are mostly alike. Rules read from equal text are still rules of their
// own: changing one, or a sub-rule of a container, changes no other.
TEST_F(StyleFile, RulesOfEqualTextAreReadAsRulesOfTheirOwn)
{
    auto original = buildStyle();
    auto* bass = original->m_tracks[0];
    auto* variation = original->m_tracks[1];
    vantelo::Chord root;
    ASSERT_TRUE(root.parse("Cm7"));
    // Every section gets the same two rules, so their text in the file is equal and a reader that
    // shared equal rules would be caught.
    for (auto* section : original->m_sections)
    {
        auto container = std::make_unique<vantelo::CTAContainer>();
        container->m_middleStart = 40;
        // release() gives up the container, so from here on the track is responsible for it.
        bass->setCTA(container.release(), section);
        auto fixed = CTA::create(CTA::TYPE_FIXED);
        // Each rule gets its own copy of the chord, so nothing is shared between the rules before
        // the file is written.
        fixed->m_spRoot = std::make_shared<vantelo::Chord>(root);
        variation->setCTA(fixed.release(), section);
    }
    auto file = m_folder.getChildFile("rules.mid");
    ASSERT_TRUE(original->write(file));

    Style back;
    ASSERT_TRUE(back.read(file, nullptr));
    expectSameStyle(*original, back);

    // Collects the address of each rule and of the three rules inside each container. A section
    // adds five: the container, its three children and the fixed rule.
    std::vector<CTA*> rules;
    for (auto const* track : back.m_tracks)
        for (auto const& [key, rule] : track->m_ctas)
        {
            rules.push_back(rule.get());
            if (auto* container = dynamic_cast<vantelo::CTAContainer*>(rule.get()))
                for (int i = 0; i < 3; ++i)
                    rules.push_back(container->child(i));
        }
    // Makes sure that enough rules were found, since an empty list would hold no duplicates
    // either. For four sections, 20 rules are collected and at least 16 asked for.
    ASSERT_GE(rules.size(), 4 * original->m_sections.size());
    // Sorting puts equal addresses side by side, where adjacent_find() can see them.
    std::sort(rules.begin(), rules.end());
    EXPECT_EQ(std::adjacent_find(rules.begin(), rules.end()), rules.end()) << "two places hold one rule";

    auto* firstSection = back.m_sections.front();
    auto* lastSection = back.m_sections.back();
    auto& edited = *back.m_tracks[1]->m_ctas.at(firstSection);
    // The text of the other rule is taken before the edit, so that it can be compared with itself
    // afterwards.
    auto const before = json(back.m_tracks[1]->m_ctas.at(lastSection)->toObject());
    edited.m_kind = CTA::KIND_BASS;
    edited.m_rtr = CTA::RTR_STOP;
    EXPECT_EQ(json(back.m_tracks[1]->m_ctas.at(lastSection)->toObject()), before);
    EXPECT_EQ(back.m_tracks[1]->m_ctas.at(lastSection)->m_spRoot->toString(), root.toString());
}

namespace
{
namespace unmappable_test
{
/** A program choice on a channel: bank select MSB and LSB (each -1: not sent), then the program (-1: none). */
struct Choice
{
    // Channels count from 1, and programs are the numbers sent, from 0.
    int channel, msb, lsb, program;
};

/** The foreign test file with the choices at tick 0, in order, on the channels' tracks. */
juce::File writeForeign(juce::File const& file, std::vector<Choice> const& choices)
{
    auto f = testing_support::foreignFile();
    // The time moves on by one tick for each event, over all choices. A bank of 8/0 with program
    // 25 as the first choice is sent as MSB at tick 0, LSB at 1 and program at 2, so the bank is
    // in force when the program arrives.
    double at = 0.0;
    for (auto const& c : choices)
    {
        auto add = [&](juce::MidiMessage m) {
            m.setTimeStamp(at);
            at += 1.0;
            // Channels below 5 go to the first MIDI track and the others to the second.
            f.m_tracks[c.channel < 5 ? 0 : 1].addEvent(m);
        };
        if (c.msb >= 0)
            add(juce::MidiMessage::controllerEvent(c.channel, 0, c.msb));
        if (c.lsb >= 0)
            add(juce::MidiMessage::controllerEvent(c.channel, 32, c.lsb));
        if (c.program >= 0)
            add(juce::MidiMessage::programChange(c.channel, c.program));
    }
    file.deleteFile(); // an output stream would write after what the file holds
    // The stream closes when the function returns, so the file is complete before the caller reads
    // it.
    juce::FileOutputStream out(file);
    EXPECT_TRUE(f.write(out));
    return file;
}
} // namespace unmappable_test
} // namespace

// Tracks that choose a sound by bank select and program change mark the foreign style
// unmappable unless the generic map chosen in option 31 holds a program file for it.
TEST_F(StyleFile, UnmappableInstrumentsOfForeignFiles)
{
    using unmappable_test::Choice;
    namespace Id = vantelo::Settings::Id;
    // The map is a folder named after the value of option 31, inside Generic Maps in the programs
    // directory.
    auto const programs = m_folder.getChildFile("programs");
    auto const xg = programs.getChildFile("Generic Maps").getChildFile("XG");
    ASSERT_TRUE(xg.getChildFile("Guitar").getChildFile("Steel").createDirectory());
    // The name starts with bank MSB, bank LSB and program, and that is what the choices are
    // matched with. The file lies two folders deep, so the search has to go into subfolders.
    ASSERT_TRUE(
        xg.getChildFile("Guitar").getChildFile("Steel").getChildFile("(8 0 25) 12-str.Gt.json").replaceWithText("{}"));
    ASSERT_TRUE(xg.getChildFile("(0 3 25) Ignored.txt").replaceWithText("{}")) << "not a program file";
    vantelo::Settings::AutoReinstate programsDirectory(Id::programs_directory, programs.getFullPathName());

    struct Case
    {
        char const* what;
        std::vector<Choice> choices;
        char const* map; // option 31
        bool unmappable;
    };
    // Bank 0/0, or no bank at all, needs no map. A choice of LSB 3 alone counts as bank 0/3, so it
    // would match the .txt file if such files counted. One track without a match is enough to mark
    // the style, and a bank select without a program chooses no sound.
    Case const cases[] = {
        { "General MIDI programs only", { { 1, 0, 0, 25 }, { 3, -1, -1, 33 }, { 10, -1, -1, 0 } }, "", false },
        { "a bank without a map", { { 1, 8, 0, 25 } }, "", true },
        { "a bank the map holds", { { 1, 8, 0, 25 }, { 3, 0, 0, 33 } }, "XG", false },
        { "another program of that bank", { { 1, 8, 0, 26 } }, "XG", true },
        { "an LSB alone, held only by a file that is not a program", { { 3, -1, 3, 25 } }, "XG", true },
        { "one track of two unmappable", { { 1, 8, 0, 25 }, { 9, 127, 0, 1 } }, "XG", true },
        { "back to bank 0/0 before the program", { { 1, 8, 0, -1 }, { 1, 0, 0, 25 } }, "", false },
        { "a bank select without a program", { { 1, 8, 0, -1 } }, "", false },
        { "a map that does not exist", { { 1, 8, 0, 25 } }, "GS", true },
    };
    for (auto const& c : cases)
    {
        // The setting is made anew for each case and must be in place before the read, which is
        // when the mark is worked out.
        vantelo::Settings::AutoReinstate map(Id::generic_map_directory, juce::String(c.map));
        auto const file = unmappable_test::writeForeign(m_folder.getChildFile("banks.sty"), c.choices);
        Style style;
        ASSERT_TRUE(style.read(file, nullptr)) << c.what;
        EXPECT_EQ(style.m_unmappableInstruments, c.unmappable) << c.what;
        Style copy;
        copy = style;
        EXPECT_EQ(copy.m_unmappableInstruments, c.unmappable) << c.what << " (copy)";

        // Our own file carries its instruments: the same events written back are not marked,
        // and a read of it clears the mark of the earlier read.
        auto const own = m_folder.getChildFile("own.mid");
        ASSERT_TRUE(style.write(own));
        // Reads into the same style on purpose: in the unmappable cases the mark is still set from
        // the foreign file and has to be cleared.
        ASSERT_TRUE(style.read(own, nullptr)) << c.what;
        EXPECT_FALSE(style.m_unmappableInstruments) << c.what;
    }
}
