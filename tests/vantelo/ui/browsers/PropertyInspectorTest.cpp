/*
 * Checks the property lists that the inspector builds for a selection of MIDI events, a style, its
 * sections or a set of tracks. Each test builds real objects, hands them to
 * PropertiesTree::getProperties() or a helper such as getSectionProperties(), and compares the
 * returned value, mostly as one line of JSON text. Where a name, tag or position depends on the
 * built object, the expected text is put together from that object. Selections hold plain
 * pointers, so the objects must outlive the call that reads them.
 */
#include "vantelo/ui/browsers/PropertyInspector.h"

#include "../../plugins/PluginsFixture.h"

#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/plugins/CountingFormat.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/cta/CTAContainer.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/style/Track.h"

#include <gtest/gtest.h>

namespace
{
namespace property_inspector_test
{
using kormi::midi::EventHolder;
using kormi::ui::PropertiesTree;

// One line of JSON with the properties in the order they were added, so a comparison pins the
// order and the set of properties as well as their values.
std::string dump(juce::var const& value)
{
    return juce::JSON::toString(value, true).toStdString();
}

// Builds messages byte by byte, which allows malformed meta events, such as a tempo with too few
// data bytes, that the juce factory functions do not produce.
juce::MidiMessage raw(std::initializer_list<int> bytes, double tick)
{
    std::vector<juce::uint8> data;
    for (int b : bytes)
        data.push_back(static_cast<juce::uint8>(b));
    return juce::MidiMessage(data.data(), (int) data.size(), tick);
}

/** Holders of the messages; an on event and the off event after it are partners when linked. */
struct Events
{
    // Adds the holder to the selection at once, so the order of calls is the order of the list.
    // The holders are separate heap objects, so the selected pointers and the returned reference
    // stay valid when the vector grows.
    EventHolder& add(juce::MidiMessage const& message)
    {
        m_holders.push_back(std::make_unique<EventHolder>(message));
        m_selection.addToSelection(m_holders.back().get());
        return *m_holders.back();
    }
    // Sets both directions. Without a link the off event has no known time, and the list shows
    // "Note Off" with no timestamp.
    static void link(EventHolder& on, EventHolder& off)
    {
        on.m_pMatched = &off;
        off.m_pMatched = &on;
    }
    std::vector<std::unique_ptr<EventHolder>> m_holders;
    // Declared after the holders it points to, so it is destroyed first.
    juce::SelectedItemSet<EventHolder const*> m_selection;
};

// The event list: what each kind of event shows, and where the list ends.
TEST(PropertyInspectorTest, MidiEvents)
{
    PropertiesTree tree;
    // Note-ons without partners at keys 60, 61, 62 and so on, one tick apart from tick 0.
    auto const notes = [](int count) {
        auto events = std::make_unique<Events>();
        for (int i = 0; i < count; ++i)
            events->add(juce::MidiMessage::noteOn(1, 60 + i, (juce::uint8) 100).withTimeStamp(i));
        return events;
    };
    // The expected entry for the single event of notes(1). "EventOff" is present even without a
    // partner but carries no timestamp.
    juce::String const note = R"({"obj_tname": "Note On", "Channel": 1, "Note Number": 60, "Note": ")"
                              + vantelo::Note(60).toStringWithOctave() + R"(", "Velocity": 100, "Timestamp": 0, )"
                              + R"("EventOff": {"obj_tname": "Note Off"}})";

    struct Case
    {
        char const* what;
        std::function<std::unique_ptr<Events>()> make;
        std::string json; // a prefix with "..." at its end
    };
    Case const cases[] = {
        { "nothing selected", [] { return std::make_unique<Events>(); }, R"(["Midi Events"])" },
        { "note-offs only",
          [] {
              // Three forms of an ending event: a real note-off, a note-on with velocity 0, which
              // counts as a note-off, and pedal controller 64 with a value below 64, which means
              // released. None is listed on its own, so only the title remains.
              auto e = std::make_unique<Events>();
              e->add(juce::MidiMessage::noteOff(1, 60).withTimeStamp(5));
              e->add(juce::MidiMessage::noteOn(2, 61, (juce::uint8) 0).withTimeStamp(6));
              e->add(juce::MidiMessage::controllerEvent(1, 64, 10).withTimeStamp(7));
              return e;
          },
          R"(["Midi Events"])" },
        { "a note without a partner", [&notes] { return notes(1); }, "[\"Midi Events\", " + note.toStdString() + "]" },
        { "a note and its partner",
          [] {
              auto e = std::make_unique<Events>();
              // Fractional ticks are cut, not rounded: 96.7 is shown as 96 and 480.2 as 480.
              auto& on = e->add(juce::MidiMessage::noteOn(3, 64, (juce::uint8) 90).withTimeStamp(96.7));
              auto& off = e->add(juce::MidiMessage::noteOff(3, 64).withTimeStamp(480.2));
              Events::link(on, off);
              return e;
          },
          R"(["Midi Events", {"obj_tname": "Note On", "Channel": 3, "Note Number": 64, "Note": ")"
              + vantelo::Note(64).toStringWithOctave().toStdString()
              + R"(", "Velocity": 90, "Timestamp": 96, "EventOff": {"obj_tname": "Note Off", "Timestamp": 480}}])" },
        { "a pedal",
          [] {
              auto e = std::make_unique<Events>();
              // Controller 64 at 127 is a pressed pedal. It gets its own caption, shows no
              // channel, and has an "EventOff" part like a note.
              e->add(juce::MidiMessage::controllerEvent(16, 64, 127).withTimeStamp(10));
              return e;
          },
          R"(["Midi Events", {"obj_tname": "Sustain On", "Controller Value": 127, "Timestamp": 10, )"
          R"("EventOff": {"obj_tname": "Sustain Off"}}])" },
        { "program, pitch wheel and volume",
          [] {
              auto e = std::make_unique<Events>();
              // Numbers appear as stored: program 33 is not shifted to 34, and the pitch wheel
              // shows its raw 14-bit maximum, 16383. Controller 7 is listed under the name
              // "Volume" instead of a number.
              e->add(juce::MidiMessage::programChange(2, 33).withTimeStamp(1));
              e->add(juce::MidiMessage::pitchWheel(2, 16383).withTimeStamp(2));
              e->add(juce::MidiMessage::controllerEvent(2, 7, 99).withTimeStamp(3));
              return e;
          },
          R"(["Midi Events", {"obj_tname": "Program Change", "Channel": 2, "Number": 33, "Timestamp": 1}, )"
          R"({"obj_tname": "Pitch Wheel", "Channel": 2, "Value": 16383, "Timestamp": 2}, )"
          R"({"obj_tname": "Volume", "Channel": 2, "Value": 99, "Timestamp": 3}])" },
        { "tempo 500000, 0 and cut short",
          [] {
              auto e = std::make_unique<Events>();
              // 500000 microseconds per quarter note give 60000000 / 500000 = 120 BPM. A tempo of
              // 0 would divide by zero and is shown as 0. The third message announces three data
              // bytes but has two, so its "BPM" is left out.
              e->add(juce::MidiMessage::tempoMetaEvent(500000).withTimeStamp(0));
              e->add(raw({ 0xFF, 0x51, 0x03, 0, 0, 0 }, 1));
              e->add(raw({ 0xFF, 0x51, 0x03, 0x07, 0xA1 }, 2));
              return e;
          },
          R"(["Midi Events", {"obj_tname": "Tempo", "BPM": 120, "Timestamp": 0}, {"obj_tname": "Tempo", "BPM": 0, "Timestamp": 1}, )"
          R"({"obj_tname": "Tempo", "Timestamp": 2}])" },
        { "time signatures",
          [] {
              auto e = std::make_unique<Events>();
              // The second data byte is a power of two, so 3 stands for 8 in 6/8. A numerator of 0
              // and an exponent of 31 both give "-", while a message with a single data byte has
              // no "Value" at all.
              e->add(juce::MidiMessage::timeSignatureMetaEvent(6, 8).withTimeStamp(0));
              e->add(raw({ 0xFF, 0x58, 0x04, 0, 2, 24, 8 }, 1));
              e->add(raw({ 0xFF, 0x58, 0x04, 3, 31, 24, 8 }, 2));
              e->add(raw({ 0xFF, 0x58, 0x01, 3 }, 3));
              return e;
          },
          R"(["Midi Events", {"obj_tname": "Time Signature", "Value": "6/8", "Timestamp": 0}, )"
          R"({"obj_tname": "Time Signature", "Value": "-", "Timestamp": 1}, {"obj_tname": "Time Signature", "Value": "-", "Timestamp": 2}, )"
          R"({"obj_tname": "Time Signature", "Timestamp": 3}])" },
        { "key signature and text",
          [] {
              auto e = std::make_unique<Events>();
              // The key is shown as its signed count of accidentals, -3 being three flats. Text
              // event type 6 is a marker, which gives the entry its caption.
              e->add(juce::MidiMessage::keySignatureMetaEvent(-3, false).withTimeStamp(0));
              e->add(juce::MidiMessage::textMetaEvent(6, "Verse").withTimeStamp(1));
              return e;
          },
          R"(["Midi Events", {"obj_tname": "Key Signature", "Value": -3, "Timestamp": 0}, )"
          R"({"obj_tname": "Marker", "Text": "Verse", "Timestamp": 1}])" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Keeps the holders alive while the tree follows the selection's plain pointers.
        auto const events = c.make();
        EXPECT_EQ(dump(tree.getProperties(&events->m_selection)), c.json);
    }

    // Eight listed events end the list; "(More)" only when another would follow.
    for (int count : { 7, 8, 9, 12 })
    {
        SCOPED_TRACE(count);
        auto const events = notes(count);
        events->add(juce::MidiMessage::noteOff(1, 60).withTimeStamp(50)); // skipped, never counted
        auto const list = tree.getProperties(&events->m_selection);
        ASSERT_TRUE(list.isArray());
        int const listed = std::min(count, 8);
        // The title, the listed events and perhaps the closing entry: 7 notes give 8 items, 8 give
        // 9, and both 9 and 12 give 1 + 8 + 1 = 10. With 8 notes the extra note-off is a ninth
        // selected event but must not bring up "(More)".
        EXPECT_EQ(list.size(), 1 + listed + (count > 8 ? 1 : 0));
        // The title sits at index 0, so index "listed" is the last event shown.
        EXPECT_EQ(list[listed].getProperty(PropertiesTree::CAPTION_PROPERTY, {}).toString(), "Note On");
        if (count > 8)
        {
            EXPECT_EQ(list[9].toString(), "(More)");
        }
    }
}

// The style as the arranger plays it, and its sections.
TEST(PropertyInspectorTest, StyleAndSections)
{
    PropertiesTree tree;
    testing_support::StyleBuilder builder(480, 3, 4, 96);
    builder.section("Intro A", 1, 2);
    // The last two arguments return below as 4 measures for the section and 1 for its echo. The
    // reference is used after build(), so the test relies on the builder keeping this same section
    // object.
    auto& main = builder.section("Main A", 100, 4, 1);
    builder.track("Bass");
    builder.track("Piano");
    auto style = builder.build();
    // The file need not exist, as only its name is shown.
    style->m_file = juce::File("/styles/Pop Ballad.sty");
    EXPECT_TRUE(style->m_chord.parse("Cm7"));

    // Only the signature and the tempo are parameters, because they depend on whether an arranger
    // is playing. The chord and the section count are read from the style at each call, so the
    // text follows what the builder made.
    auto const expected = [&](char const* signature, int tempo) {
        return R"({"obj_tname": "Style", "File": "Pop Ballad.sty", "Root Chord": ")"
               + style->m_chord.toString().toStdString() + R"(", "Time Signature": ")" + signature + R"(", "Tempo": )"
               + std::to_string(tempo) + R"(, "PPQ": 480, "Tracks No": 2, "Sections No": )"
               + std::to_string(style->m_sections.size()) + "}";
    };
    // The builder was given 3, 4 and 96, yet the defaults are shown: signature and tempo are not
    // taken from the inspected style.
    EXPECT_EQ(dump(tree.getProperties(style.get())), expected("4/4", 120)) << "no arranger: 4/4 at 120";
    {
        // The rig plays a second, separate style while the first one is inspected. Its block
        // bounds the life of the arranger.
        testing_support::StyleBuilder playing;
        playing.section("Main A", 100, 1);
        playing.track("Bass");
        testing_support::ArrangerRig rig(playing);
        // Writes straight into the engine's current playback state, the place the properties are
        // expected to read, so no playback has to run.
        auto& played = rig.arranger().m_pEngine->m_cursor.m_instructions;
        played.m_timeSignature = kormi::midi::TimeSignature(3, 4);
        played.m_tempo = 96;
        EXPECT_EQ(dump(tree.getProperties(style.get())), expected("3/4", 96))
            << "the arranger's playback, not the style";
        // A numerator of 0 is shown as "-" and leaves the tempo untouched.
        played.m_timeSignature = kormi::midi::TimeSignature(0, 4);
        EXPECT_EQ(dump(tree.getProperties(style.get())), expected("-", 96));
    }

    // With false as the last argument the section's name is listed. The echo below passes true and
    // has no "Name" entry.
    juce::var const section(vantelo::ui::getSectionProperties(&main, "Style Section", false));
    EXPECT_EQ(dump(section), R"({"obj_tname": "Style Section", "Name": "Main A", "Timestamp Begin": )"
                                 + std::to_string(main.m_start) + R"(, "Timestamp End": )" + std::to_string(main.m_end)
                                 + R"(, "Measures": 4})");
    ASSERT_NE(main.m_pEcho, nullptr);
    juce::var const echo(vantelo::ui::getSectionProperties(main.m_pEcho.get(), "Echo", true));
    EXPECT_EQ(dump(echo), R"({"obj_tname": "Echo", "Timestamp Begin": )" + std::to_string(main.m_pEcho->m_start)
                              + R"(, "Timestamp End": )" + std::to_string(main.m_pEcho->m_end) + R"(, "Measures": 1})");
}

// Makes a processor from a description alone. The two numbers are passed on in the opposite order,
// uid before uniqueId. They matter for the "Id" of an effect: Eq has uniqueId 0 and uid 77 and
// shows 77, Delay has uniqueId 5 and shows 5.
std::unique_ptr<vantelo::testing::CountingProcessor> counted(juce::String const& name, juce::String const& format,
                                                             juce::String const& where, int uniqueId, int uid = 0)
{
    return std::make_unique<vantelo::testing::CountingProcessor>(
        vantelo::testing::describe(format, name, uid, uniqueId, where));
}

/** The plug-ins manager with the counting format, so that pool prototypes load. */
class PropertyInspectorTracks : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
    }
};

// The track strips: instrument, memory-pool source, effects, audio and rule, per track.
TEST_F(PropertyInspectorTracks, Tracks)
{
    PropertiesTree tree;
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    // These references are used after build(), so the tracks must remain the same objects inside
    // the style.
    auto& bare = builder.track("Bare");
    auto& keys = builder.track("Keys");
    auto& midi = builder.track("Midi", vantelo::CTA::RTR_PITCH_SHIFT);
    auto& pooled = builder.track("Pooled");
    auto& native = builder.track("Native");
    auto style = builder.build();

    // Bare: no instrument, no effects, silent, no rule.
    bare.setInstrument(nullptr, true);
    // Gain 0 has no finite level in decibels; it is expected to show the floor of -144.50db.
    bare.setGain(0.0f, false);
    bare.setCTA(nullptr, nullptr);

    // Keys: a plug-in found by its file; effects pre then post.
    keys.setInstrument(std::make_shared<vantelo::VInstrument>(counted("Keys", "VST3", "/plugins/Keys.vst3", 11)), true);
    // Shown as "Grand", the file name without folder and extension.
    keys.setProgram(juce::File("/programs/Grand.json"));
    keys.setGain(0.5f, false);
    keys.setPan(-0.25f);
    keys.setSolo(true, false);
    keys.pushEffect(vantelo::AudioSource::chainPre,
                    std::make_shared<vantelo::AudioPlugin>(counted("Eq", "VST3", "/fx/Eq.vst3", 0, 77)));
    // Alone in the post chain, but listed as "Effect 1" because the numbers run on from the pre
    // chain. Its "Processing" entry tells the chain.
    auto delay = std::make_shared<vantelo::AudioPlugin>(counted("Delay", "RUVI", "delay", 5));
    delay->setBypassed(true);
    keys.pushEffect(vantelo::AudioSource::chainPost, delay);
    // Kept as a plain pointer because the checks below read the container's limits and its first
    // child, so it must still be alive then.
    auto* container = new vantelo::CTAContainer();
    keys.setCTA(container, nullptr);

    // Midi: a MIDI output with its bank and program.
    auto output = std::make_shared<vantelo::MidiInstrument>();
    // The two bank numbers and the program 5 come back joined as "8:1:5".
    int const bank[] = { 8, 1 };
    output->setInstrument(output->getKind(), bank, 5);
    midi.setInstrument(output, true);
    midi.setGain(1.0f, false);

    // Pooled: a pool instrument, its prototype known by an identifier.
    vantelo::MemoryPool::Shared pool;
    pool.setName("Memory Pool (Shared)");
    // Loads through the counting format, which is why this test needs the fixture's plug-ins
    // manager. The instrument for the track is then made from the pool's first prototype and that
    // prototype's first route.
    auto* prototype = pool.add(vantelo::testing::describe("COUNT", "Strings", 0, 202, "strings-id"));
    ASSERT_NE(prototype, nullptr);
    auto const shared = pool.getPrototypes().front();
    pooled.setInstrument(pool.createInstrument(shared, shared->m_routes.front()), true);
    pooled.setMute(true);

    // Native: a plug-in known by an identifier, not a path.
    native.setInstrument(std::make_shared<vantelo::VInstrument>(counted("Pad", "RUVI", "pad-id", 3)), true);

    // The list follows this order after its title, so the tracks are found at indices 1 to 5 and
    // the size is 6.
    std::vector<vantelo::Track const*> const selection = { &bare, &keys, &midi, &pooled, &native };
    auto const list = tree.getProperties(&selection);
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list[0].toString(), "Tracks");

    EXPECT_EQ(
        dump(list[1]),
        R"({"obj_tname": "Bare", "Instrument": "None", "Effects": "None", )"
        R"("Audio": {"obj_tname": "Audio", "Gain": "0.00", "Volume": "-144.50db", "Solo": "false", "Mute": "false", "Pan": "0.00"}, )"
        R"("CTA": "None"})");

    auto const& k = list[2];
    EXPECT_EQ(
        dump(k["Instrument"]),
        R"({"obj_tname": "Instrument", "Name": "Keys", "Program": "Grand", "Format": "VST3", "File": "Keys.vst3"})");
    // The memory-pool entry belongs to tracks with a pool instrument and is absent here, not
    // empty.
    EXPECT_FALSE(k.hasProperty("MPSource"));
    EXPECT_EQ(
        dump(k["Effects"]),
        R"(["Effects", {"obj_tname": "Effect 0", "Name": "Eq", "Format": "VST3", "Id": 77, "Bypass": "false", "Processing": "Pre"}, )"
        R"({"obj_tname": "Effect 1", "Name": "Delay", "Format": "RUVI", "Id": 5, "Bypass": "true", "Processing": "Post"}])");
    // 20 * log10(0.5) = -6.02, so a gain of 0.5 is shown as -6.02db.
    EXPECT_EQ(
        dump(k["Audio"]),
        R"({"obj_tname": "Audio", "Gain": "0.50", "Volume": "-6.02db", "Solo": "true", "Mute": "false", "Pan": "-0.25"})");
    auto const& cta = k["CTA"];
    EXPECT_EQ(cta["obj_tname"].toString(), "CTA");
    EXPECT_EQ(cta["Type"].toString(), "Container");
    EXPECT_EQ((int) cta["Lowest Middle Note"], container->m_middleStart);
    EXPECT_EQ((int) cta["Highest Middle Note"], container->m_middleEnd);
    // Collects the property names in their order, which fixes the layout of the container without
    // spelling out the contents of its three zones.
    juce::StringArray zones;
    for (auto const& p : cta.getDynamicObject()->getProperties())
        zones.add(p.name.toString());
    EXPECT_EQ(zones, juce::StringArray({ "obj_tname", "Type", "Lowest Middle Note", "Highest Middle Note", "Low",
                                         "Middle", "High" }));
    // Child 0 is the zone listed as "Low". Its type name and limit key are read from the object,
    // so those parts of the text follow the container's defaults.
    auto const* low = container->child(0);
    EXPECT_EQ(
        dump(cta["Low"]),
        R"({"obj_tname": "Low", "Type": ")" + low->name().toStdString()
            + R"(", "Sub Type": "Chord", "Root Chord": "Inherits Style", "Retrigger": "Hard Retrigger", "High Key": ")"
            + low->m_limitKey.toString().toStdString() + R"(", "Low Key Number": 0, "High Key Number": 127})");

    // The raw string needs its own delimiter x, because the text contains a closing parenthesis
    // followed by a quote after "Applied", which would end a plain raw string.
    EXPECT_EQ(dump(list[3]["Instrument"]), R"({"obj_tname": "Instrument", "Name": ")" + output->getName().toStdString()
                                               + R"x(", "Format": "Midi Output", "msb:lsb:pgm (Applied)": "8:1:5"})x");
    EXPECT_EQ(list[3]["Audio"]["Volume"].toString(), "0.00db");
    auto const* rule = midi.getCTA(nullptr);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(list[3]["CTA"]["Type"].toString(), rule->name()) << "a plain rule is the CTA object itself";
    // Comes from the RTR_PITCH_SHIFT passed when the track was built.
    EXPECT_EQ(list[3]["CTA"]["Retrigger"].toString(), "Pitch Shift");

    auto const& p = list[4];
    EXPECT_EQ(p["Instrument"]["Format"].toString(), "MPVT") << "the pool instrument's own description";
    // "Name" is the track's name, "Pooled", and not the prototype's, "Strings". The tag is that of
    // the pool's prototype.
    EXPECT_EQ(dump(p["MPSource"]),
              R"({"obj_tname": "MPSource", "Tag": ")" + shared->m_tag.toStdString() + R"(", "Name": "Pooled"})");
    EXPECT_EQ(p["Audio"]["Mute"].toString(), "true");
    // "pad-id" is not a path, so it appears under "Identifier", where Keys has a "File" entry.
    EXPECT_EQ(dump(list[5]["Instrument"]),
              R"({"obj_tname": "Instrument", "Name": "Pad", "Format": "RUVI", "Identifier": "pad-id"})");
    // The pool is declared after the style and so is destroyed before it. Clearing the track here
    // lets go of the pool's instrument while the pool still exists.
    pooled.setInstrument(nullptr, true);
}

// The volume text at the edges.
TEST(PropertyInspectorTest, VolumeText)
{
    // Zero and negative gains have no logarithm, and 1e-9 would be -180 dB; all three show the
    // floor. A gain of 2 gives 20 * log10(2) = 6.02.
    struct Case
    {
        float gain;
        char const* text;
    };
    for (auto const& c : { Case { 0.0f, "-144.50db" }, Case { -1.0f, "-144.50db" }, Case { 1e-9f, "-144.50db" },
                           Case { 1.0f, "0.00db" }, Case { 2.0f, "6.02db" } })
        EXPECT_EQ(vantelo::ui::volumeText(c.gain), c.text) << c.gain;
}
} // namespace property_inspector_test
} // namespace
