/*
 * Checks the map that binds MIDI messages to numbered functions: names and ids, default
 * attributes, assignment, XML loading and saving, LED message checks, and reading from another
 * thread. The maps are built with a null controller and mostly filled through controlsMap and
 * fromXmlElement. Assignments are compared as one string from dump, so an unexpected extra key
 * fails just as a missing one does. The two threaded tests take a set from maps() on a reader
 * thread while the test thread reloads, and depend on a held set staying unchanged.
 */
#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include "support/midi/MidiSpies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace
{
namespace midi_controller_functional_test
{
using testing_support::bytes;
using Functional = vantelo::MidiController::Functional;
using Attributes = Functional::Attributes;
using Map = Functional::Map;

// Used as the root element name for both loading and saving. Loading ignores its case: one test
// below loads a root written in capitals with this same tag.
constexpr char const* tag = "lib::midi_controls_map";

// Malformed text makes parseXML return null. The expectation records that together with the text
// but does not stop the test, so the null pointer still goes back to the caller.
std::unique_ptr<juce::XmlElement> controlsMap(char const* text)
{
    auto element = juce::parseXML(juce::String(text));
    EXPECT_NE(element, nullptr) << text;
    return element;
}

// Copies the bytes out so that two messages compare by content and a mismatch prints the bytes.
// The time stamp plays no part in the comparison.
std::vector<uint8_t> raw(juce::MidiMessage const& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

/** "map:number/value/channel/modifiers[/off]=id" of every assignment, in key order. */
std::string dump(Functional const& f)
{
    std::string s;
    // The first pair spells out its type, from which the type of the whole list is deduced; the
    // bare braces after it convert to the same pair. The order of this list puts controls before
    // notes and notes before programs in the result.
    for (auto [map, name] : { std::pair { Map::control, "cc" }, { Map::note, "note" }, { Map::program, "pc" } })
        for (auto const& [key, id] : f.assignments(map))
        {
            if (!s.empty())
                s += ' ';
            // The key's fields are printed as stored. Record (14) on control 20, value 0, channel
            // 1, without modifiers and marked off, gives "cc:20/0/1/0/off=14". A channel left out
            // in the XML shows up as -1.
            s += std::string(name) + ":" + std::to_string(key.number) + "/" + std::to_string(key.value) + "/"
                 + std::to_string(key.channel) + "/" + std::to_string(key.modifiers) + (key.off ? "/off" : "") + "="
                 + std::to_string(id);
        }
    return s;
}

TEST(MidiControllerFunctional, NamesRoundTripAndTheUnnamedIds)
{
    // Ids inside the valid range that have no name. They sit at the edges of the numbered groups:
    // 298, for example, follows style_section_ending_8, which is 297.
    std::set<int> const unnamed = { 4,   43,  60,  79,  97,  108, 113, 118, 123, 254, 263, 280, 289,
                                    298, 317, 335, 352, 358, 363, 368, 373, 379, 384, 390, 395 };
    std::set<juce::String> names;
    for (int id = 0; id < Functional::FUNCTIONS_COUNT; ++id)
    {
        auto const name = Functional::funcToString(id);
        SCOPED_TRACE(id);
        // Comparing the two booleans checks both directions: an id in the set must have an empty
        // name, and an id outside the set must have one.
        EXPECT_EQ(name.isEmpty(), unnamed.count(id) == 1) << name;
        if (name.isNotEmpty())
        {
            // The way back is tried for non-empty names alone, because the empty string gives -1
            // and not the id it came from.
            EXPECT_EQ(Functional::funcFromString(name), id) << name;
            // The second member of insert's result is false when the set already holds the name,
            // so two ids sharing one name are reported here.
            EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
        }
    }
    // The ids just below and just above the range give an empty string. Since -1 is also what
    // funcFromString returns for an unknown name, passing that result straight back is harmless.
    EXPECT_EQ(Functional::funcToString(-1), "");
    EXPECT_EQ(Functional::funcToString(401), "");
}

TEST(MidiControllerFunctional, NamesOfTheTable)
{
    struct Case
    {
        char const* name;
        int id;
    };
    // A numbered name is its group's base plus the number: style_section_12 is 125 + 12 = 137 and
    // pad_3 is 113 + 3 = 116. By the same sum style_section_999 would be 1124, which is past the
    // last id and therefore gives -1. A track name without a suffix, such as style_track3, stands
    // for no function.
    Case const cases[] = {
        { "pad_syncro_2", 120 },
        { "style_section_12", 137 },
        { "pads_track2_mute", 392 },
        { "style_section_prev", 124 },
        { "style_section_next", 125 },
        { "style_track3", -1 },
        { "pads_track1", -1 },
        { "pad_3", 116 },
        { "style_track12_volume", 330 },
        { "melody_track2_octave_down", 370 },
        { "style_section_intro_1", 255 },
        { "style_section_ending_8", 297 },
        { "melody_track_select_4", 107 },
        { "modifier_0", 0 },
        { "physical_track4_octave_up", -1 }, // a suffix the group does not have
        { "style_section_999", -1 }, // outside 0..400
        { "Play", -1 }, // case-sensitive
        { "nothing", -1 },
        { "", -1 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Functional::funcFromString(c.name), c.id) << c.name;

    EXPECT_EQ(Functional::funcToString(0), "modifier_0");
    EXPECT_EQ(Functional::funcToString(336), "style_track1_mute");
    EXPECT_EQ(Functional::funcToString(4), "");
}

TEST(MidiControllerFunctional, DefaultAttributesPerId)
{
    // Nothing is loaded here, so the values below are the ones a new map starts with.
    Functional f(nullptr);
    struct Case
    {
        int id;
        uint32_t flags;
        uint32_t capabilities;
        float low, high;
    };
    // Twelve decibels as a linear amplitude factor: 10 to the power 12/20, which is about 3.98.
    auto const gain12dB = std::pow(10.0f, 0.6f);
    // Tempo (20) starts with the range 40 to 240 and transposition (24) with -48 to 48. The two
    // rows ending in gain12dB start at zero gain, and the other rows use the MIDI value range 0 to
    // 127.
    Case const cases[] = {
        { 0, 16, 9, 0, 127 },       { 3, 16, 9, 0, 127 },       { 9, 0, 9, 0, 127 },   { 23, 0, 9, 0, 127 },
        { 20, 0, 6, 40, 240 },      { 24, 0, 6, -48, 48 },      { 44, 0, 2, 0, 127 },  { 397, 0, 2, 0, 127 },
        { 318, 0, 2, 0, gain12dB }, { 396, 0, 2, 0, gain12dB }, { 5, 0, 8, 0, 127 },   { 130, 0, 8, 0, 127 },
        { 10, 0, 0, 0, 127 },       { 336, 0, 0, 0, 127 },      { 400, 0, 0, 0, 127 }, { 390, 0, 8, 0, 127 },
    };
    for (auto const& c : cases)
    {
        auto const a = f.attributes(c.id);
        // A fatal check, because the lines below dereference the pointer.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->flags, c.flags) << c.id;
        EXPECT_EQ(a->capabilities, c.capabilities) << c.id;
        EXPECT_FLOAT_EQ(a->range[0], c.low) << c.id;
        EXPECT_FLOAT_EQ(a->range[1], c.high) << c.id;
        EXPECT_TRUE(a->shownInEveryLayer);
        // A default-constructed juce::MidiMessage is an empty system-exclusive message, so a size
        // of two bytes means that no LED message has been set.
        EXPECT_EQ(a->ledsOff.getRawDataSize(), 2); // F0 F7
    }
    // Outside the range the answer is a null pointer and not a default set of attributes.
    EXPECT_EQ(f.attributes(401), nullptr);
    EXPECT_EQ(f.attributes(-1), nullptr);
}

TEST(MidiControllerFunctional, Assign)
{
    // The same map is used through the whole test, so each expected string also holds what the
    // earlier calls left behind.
    Functional f(nullptr);
    auto const cc7 = juce::MidiMessage::controllerEvent(1, 7, 33);
    auto const note36 = juce::MidiMessage::noteOn(2, 36, (juce::uint8) 90);
    auto const note36Off = juce::MidiMessage::noteOff(2, 36);
    auto const program = juce::MidiMessage::programChange(16, 5);

    // A continuous function stores its control with value 127: every value drives it.
    EXPECT_TRUE(f.assign(Functional::tempo, &cc7, 0));
    EXPECT_EQ(dump(f), "cc:7/127/1/0=20");

    // A button keeps the value; modifiers go into the key.
    EXPECT_TRUE(f.assign(Functional::play, &note36, 2));
    EXPECT_TRUE(f.assign(Functional::record, &program, 0));
    auto const cc16 = juce::MidiMessage::controllerEvent(1, 16, 64);
    EXPECT_TRUE(f.assign(Functional::fade_in, &cc16, 0));
    EXPECT_EQ(dump(f), "cc:7/127/1/0=20 cc:16/64/1/0=11 note:36/127/2/2=5 pc:5/127/16/0=14");

    // A message another function uses is handed over: false, and play loses it.
    EXPECT_FALSE(f.assign(Functional::stop, &note36Off, 2));
    // The note-off finds the key that the note-on made, and velocity 90 was never part of it:
    // notes are stored with value 127. So the id behind note 36, channel 2, modifiers 2 changes
    // from 5 to 10, and no second key appears.
    EXPECT_EQ(dump(f), "cc:7/127/1/0=20 cc:16/64/1/0=11 note:36/127/2/2=10 pc:5/127/16/0=14");

    // Messages of other types assign nothing.
    auto const pitch = juce::MidiMessage::pitchWheel(1, 100);
    // True says that no other function lost a message, not that something was stored. Play lost
    // its note to stop just before and stays without one.
    EXPECT_TRUE(f.assign(Functional::play, &pitch, 0));
    EXPECT_EQ(dump(f), "cc:7/127/1/0=20 cc:16/64/1/0=11 note:36/127/2/2=10 pc:5/127/16/0=14");

    // Null removes the control, off-marked control, note and program assignments.
    auto xml = controlsMap(R"(<lib::midi_controls_map>
        <record control="20" value="127" channel="1"/>
        <record control="20" value="0" is_off="1" channel="1"/>
        <record note="40" channel="1"/>
        <record pc="3" channel="1"/>
        <stop note="41" channel="1"/>
    </lib::midi_controls_map>)");
    f.fromXmlElement(xml.get(), tag);
    // Loading replaces the earlier assignments instead of adding to them. Record now owns four
    // keys in three maps, two of them on control 20: the off-marked one for value 0 and the plain
    // one for value 127. Elements without a value attribute get 127.
    EXPECT_EQ(dump(f), "cc:20/0/1/0/off=14 cc:20/127/1/0=14 note:40/127/1/0=14 note:41/127/1/0=10 pc:3/127/1/0=14");
    // Removal goes by the function and reaches all three maps, so four keys disappear in one call
    // while the note of stop remains.
    EXPECT_TRUE(f.assign(Functional::record, nullptr, 0));
    EXPECT_EQ(dump(f), "note:41/127/1/0=10");
}

TEST(MidiControllerFunctional, LoadingReadsEachElementFromItsDefaults)
{
    Functional f(nullptr);
    auto xml = controlsMap(R"(<LIB::MIDI_CONTROLS_MAP>
        <play control="64" value="64" is_off="1" modifiers="0"/>
        <stop note="64"/>
        <stop note="65"/>
        <nonsense note="1"/>
        <tempo control="7" channel="3">
          <attributes flags="4" range_min="200" range_max="100" encoder_up="66" encoder_speed="0.5"/>
        </tempo>
        <fade_in/>
    </LIB::MIDI_CONTROLS_MAP>)");
    // Two elements leave no assignment: nonsense is not a function name, and fade_in names no
    // message. Stop appears twice with different notes and keeps both.
    f.fromXmlElement(xml.get(), tag);
    // The note after an off-marked control has value 127 and no off mark; its channel
    // defaults to -1; the first element of a key wins (one per element here).
    EXPECT_EQ(dump(f), "cc:7/127/3/0=20 cc:64/64/-1/0/off=5 note:64/127/-1/0=10 note:65/127/-1/0=10");
    auto const tempo = f.attributes(Functional::tempo);
    EXPECT_EQ(tempo->flags, 4u);
    EXPECT_FLOAT_EQ(tempo->range[0], 200.0f);
    EXPECT_FLOAT_EQ(tempo->range[1], 200.0f); // never below the minimum
    EXPECT_EQ(tempo->encoder.up, 66);
    EXPECT_EQ(tempo->encoder.down, 63); // missing: kept
    EXPECT_FLOAT_EQ(tempo->encoder.speed, 0.5f);

    // An exponent of many digits is read without JUCE's int overflow.
    Functional tiny(nullptr);
    // Loaded into a new map, so nothing from the first load can influence the values checked
    // below.
    auto const tinyRange = controlsMap(R"(<lib::midi_controls_map><tempo control="7"><attributes flags="4"
        range_min="-1e-99999999999" range_max="1e-99999999999" encoder_speed="5e-99999999999"/></tempo>
        </lib::midi_controls_map>)");
    tiny.fromXmlElement(tinyRange.get(), tag);
    // Tempo starts with 40 to 240, so a maximum of 0 shows that the text was read and shrank to
    // zero, not that it was skipped.
    EXPECT_EQ(tiny.attributes(Functional::tempo)->range[1], 0.0f);
    EXPECT_EQ(tiny.attributes(Functional::tempo)->encoder.speed, 0.0f);

    // Another tag changes nothing.
    auto other = controlsMap("<other><play note=\"1\"/></other>");
    f.fromXmlElement(other.get(), tag);
    EXPECT_EQ(dump(f), "cc:7/127/3/0=20 cc:64/64/-1/0/off=5 note:64/127/-1/0=10 note:65/127/-1/0=10");
}

TEST(MidiControllerFunctional, SaveAndLoadKeepBothControlAssignments)
{
    Functional f(nullptr);
    // Flags 10 is the LED flag 8 plus the hold flag 2. The elements cover a function with two keys
    // on one control, one on a note with a range, and one with attributes but no message at all,
    // which would be lost if saving went by assignments alone.
    auto xml = controlsMap(R"(<lib::midi_controls_map>
        <semi_bar control="30" value="127" channel="2" modifiers="1">
          <attributes flags="10" leds_null="90 10 00" leds_on="90 10 7f" leds_off="90 10 01"/>
        </semi_bar>
        <semi_bar control="30" value="0" is_off="1" channel="2" modifiers="1"/>
        <tempo note="50" channel="1"><attributes flags="0" range_min="60" range_max="180" sync_muliplier="2"/></tempo>
        <chords_bass><attributes flags="8" leds_on="b0 01 7f" leds_off="b0 01 00"/></chords_bass>
    </lib::midi_controls_map>)");
    f.fromXmlElement(xml.get(), tag);
    auto const saved = f.toXmlElement(tag);

    // The off-marked assignment is written after the other, without attributes.
    juce::StringArray children;
    // Tags a child with "+a" when it carries attributes, so one string shows both the order of the
    // children and where the attributes were written.
    for (auto* child : saved->getChildIterator())
        children.add(child->getTagName() + (child->getChildByName("attributes") != nullptr ? "+a" : ""));
    // The order is not that of the loaded text: chords_bass comes before tempo although it was
    // read after it. It also gets an element without having a message, because its attributes need
    // a place.
    EXPECT_EQ(children.joinIntoString(" "), "semi_bar+a semi_bar chords_bass+a tempo+a");
    // The map has no controller here, and the saved output id is then the word "None".
    EXPECT_EQ(saved->getStringAttribute("leds_output_id"), "None");
    auto const* semiBar = saved->getChildByName("semi_bar")->getChildByName("attributes");
    EXPECT_EQ(semiBar->getStringAttribute("leds_on"), "90 10 7f");
    // Numbers are written back as floats, so the "180" that was read is saved as "180.0". The text
    // changes but the value does not.
    EXPECT_EQ(saved->getChildByName("tempo")->getChildByName("attributes")->getStringAttribute("range_max"), "180.0");

    Functional g(nullptr);
    g.fromXmlElement(saved.get(), tag);
    // Two empty maps would also give equal strings, so the literal on the next line pins the
    // actual contents.
    EXPECT_EQ(dump(g), dump(f));
    EXPECT_EQ(dump(g), "cc:30/0/2/1/off=9 cc:30/127/2/1=9 note:50/127/1/0=20");
    for (int id : { (int) Functional::semi_bar, (int) Functional::tempo, (int) Functional::chords_bass })
    {
        auto const a = f.attributes(id), b = g.attributes(id);
        EXPECT_EQ(a->flags, b->flags) << id;
        EXPECT_EQ(a->ledLayer, b->ledLayer) << id;
        EXPECT_FLOAT_EQ(a->range[0], b->range[0]) << id;
        EXPECT_FLOAT_EQ(a->range[1], b->range[1]) << id;
        EXPECT_FLOAT_EQ(a->syncMultiplier, b->syncMultiplier) << id;
        EXPECT_EQ(raw(a->ledsOn), raw(b->ledsOn)) << id;
        EXPECT_EQ(raw(a->ledsOff), raw(b->ledsOff)) << id;
        EXPECT_EQ(raw(a->ledsNull), raw(b->ledsNull)) << id;
    }
}

TEST(MidiControllerFunctional, LedMessagesAreCheckedOnLoading)
{
    // semi_bar has a state (leds_on needed); stop has none.
    struct Case
    {
        // Pasted as it stands into the attributes element of semi_bar.
        char const* attributes;
        bool led;
        std::vector<uint8_t> off;
        std::vector<uint8_t> null;
    };
    // A row that passes keeps the LED flag and its messages, and a missing leds_null takes over
    // leds_off. In a row that fails, the flag goes and the off and null messages return to the
    // empty F0 F7, even where one of them was well formed: a bad leds_null also discards a good
    // leds_off. A byte may have a single digit, so "c0 5" is read as C0 05.
    Case const cases[] = {
        { R"(flags="8" leds_on="90 10 7f" leds_off="90 10 00")", true, { 0x90, 0x10, 0x00 }, { 0x90, 0x10, 0x00 } },
        { R"(flags="8" leds_on="90 10 7f" leds_off="")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_off="90 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } }, // no leds_on
        { R"(flags="8" leds_on="90 1 7f" leds_off="c0 5")", true, { 0xC0, 0x05 }, { 0xC0, 0x05 } },
        { R"(flags="8" leds_on="f0 00 01 f7" leds_off="f0 7f f7" leds_null="b0 01 00")",
          true,
          { 0xF0, 0x7F, 0xF7 },
          { 0xB0, 0x01, 0x00 } },
        // malformed: three digits, not hex, a data byte first, too short, too long,
        // a data byte above 7F, a system-exclusive message without its end
        { R"(flags="8" leds_on="90 10 7f" leds_off="090 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_on="90 1g 7f" leds_off="90 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_on="10 7f" leds_off="90 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_on="90 10" leds_off="90 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_on="90 10 7f 00" leds_off="90 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_on="90 10 80" leds_off="90 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_on="f0 00 01" leds_off="90 10 00")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
        { R"(flags="8" leds_on="90 10 7f" leds_off="90 10 00" leds_null="f7")", false, { 0xF0, 0xF7 }, { 0xF0, 0xF7 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // A new map for each row, so that messages accepted in one row cannot show up in the next.
        Functional f(nullptr);
        // The raw pointer belongs to a temporary string that lives until the end of this
        // statement, by which time controlsMap has finished parsing.
        auto xml = controlsMap((juce::String("<lib::midi_controls_map><semi_bar note=\"1\"><attributes ") + c.attributes
                                + "/></semi_bar></lib::midi_controls_map>")
                                   .toRawUTF8());
        f.fromXmlElement(xml.get(), tag);
        auto const a = f.attributes(Functional::semi_bar);
        EXPECT_EQ(a->has(Attributes::FLAG_LED), c.led);
        EXPECT_EQ(raw(a->ledsOff), c.off);
        EXPECT_EQ(raw(a->ledsNull), c.null);
    }

    // A stateless function needs no leds_on; its not-present message copies the off message.
    Functional f(nullptr);
    auto xml = controlsMap(
        R"(<lib::midi_controls_map><stop note="1"><attributes flags="8" leds_off="b0 02 00"/></stop></lib::midi_controls_map>)");
    f.fromXmlElement(xml.get(), tag);
    auto const stop = f.attributes(Functional::stop);
    EXPECT_TRUE(stop->has(Attributes::FLAG_LED));
    EXPECT_EQ(raw(stop->ledsNull), raw(bytes({ 0xB0, 0x02, 0x00 })));
}

TEST(MidiControllerFunctional, LayeredAssignmentHidesThePlainFunctionsLed)
{
    Functional f(nullptr);
    // Play and stop share note 36 on one channel and differ in the modifiers alone. Record and
    // fade_in use notes of their own, so the layered fade_in competes with no plain function.
    auto xml = controlsMap(R"(<lib::midi_controls_map>
        <play note="36" channel="1"/>
        <stop note="36" channel="1" modifiers="1"/>
        <record note="37" channel="1"/>
        <fade_in note="38" channel="1" modifiers="1"/>
    </lib::midi_controls_map>)");
    f.fromXmlElement(xml.get(), tag);
    // Note 36 does something else while modifier 1 is held, so the lamp of play must not be shown
    // there. Record keeps its mark because no layered key uses note 37.
    EXPECT_FALSE(f.attributes(Functional::play)->shownInEveryLayer);
    EXPECT_TRUE(f.attributes(Functional::stop)->shownInEveryLayer);
    EXPECT_TRUE(f.attributes(Functional::record)->shownInEveryLayer);
    // The LED layer comes from the modifiers attribute of the assignment, not from the attributes
    // element.
    EXPECT_EQ(f.attributes(Functional::stop)->ledLayer, 1);

    // The marks follow the map loaded last.
    auto plain = controlsMap(R"(<lib::midi_controls_map><play note="36" channel="1"/></lib::midi_controls_map>)");
    f.fromXmlElement(plain.get(), tag);
    EXPECT_TRUE(f.attributes(Functional::play)->shownInEveryLayer);
}

// The input thread looks messages up while the message thread loads maps and assigns:
// every look-up sees one whole published map (run under ThreadSanitizer to see races).
TEST(MidiControllerFunctional, LookUpsSeeAWholeMapWhileItIsLoadedAgain)
{
    Functional f(nullptr);
    // The two maps swap the functions of notes 60 and 61. A whole map therefore gives two
    // different ids, while a mixture of both maps would give the same id twice.
    auto const first = controlsMap(
        R"(<lib::midi_controls_map><play note="60" channel="1"/><stop note="61" channel="1"/></lib::midi_controls_map>)");
    auto const second = controlsMap(
        R"(<lib::midi_controls_map><stop note="60" channel="1"/><play note="61" channel="1"/></lib::midi_controls_map>)");
    f.fromXmlElement(first.get(), tag);
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, lookUps { 0 };
    // Holds the test thread until the reader has done one look-up. Otherwise all reloads could be
    // over before the reader starts, and the test would pass without having tried anything.
    std::promise<void> started;
    std::thread input([&] {
        Functional::Key key;
        key.channel = 1;
        // A promise accepts one value and throws on a second set_value, so the loop has to
        // remember that it has signalled.
        bool signalled = false;
        while (!done.load())
        {
            // Both keys are looked up in one set. Calling maps() again for the second key could
            // return a newer set and count a mismatch where nothing was torn.
            auto const maps = f.maps();
            key.number = 60;
            auto const* a = maps->find(Map::note, key);
            key.number = 61;
            auto const* b = maps->find(Map::note, key);
            // Both keys are assigned in every map published, to different functions.
            if (a == nullptr || b == nullptr || a->second == b->second)
                ++torn;
            ++lookUps;
            if (!signalled)
            {
                signalled = true;
                started.set_value();
            }
        }
    });
    started.get_future().wait();
    for (int i = 0; i < 200; ++i)
    {
        f.fromXmlElement((i % 2 == 0 ? second : first).get(), tag);
        auto const note = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
        // Repeats what the map just loaded already holds: stop on note 60 after the second map,
        // play on note 60 after the first. Giving the note to the other function would take it
        // from its owner and break the reader's condition.
        f.assign(i % 2 == 0 ? Functional::stop : Functional::play, &note, 0);
    }
    done = true;
    // The reader uses local variables of this test by reference, so it must have ended before the
    // counters are read and the variables go away.
    input.join();
    EXPECT_EQ(0, torn.load()) << "of " << lookUps.load() << " look-ups";
}

TEST(MidiControllerFunctional, AttributesArePublishedWholeWithTheirMap)
{
    // Two maps that differ in every attribute a reader uses: the LED messages and flags of
    // play, the range of tempo, the hold flag of semi_bar; play's note tells them apart.
    auto const first = controlsMap(R"(<lib::midi_controls_map>
        <play note="60" channel="1"><attributes flags="8" leds_null="90 3c 01" leds_on="90 3c 7f" leds_off="90 3c 00"/></play>
        <tempo control="7" channel="1"><attributes flags="0" range_min="50" range_max="100"/></tempo>
        <semi_bar note="62" channel="1"><attributes flags="2"/></semi_bar>
        </lib::midi_controls_map>)");
    auto const second = controlsMap(R"(<lib::midi_controls_map>
        <play note="61" channel="1"><attributes flags="9" leds_null="90 3d 01" leds_on="90 3d 7f" leds_off="90 3d 00"/></play>
        <tempo control="7" channel="1"><attributes flags="0" range_min="60" range_max="200"/></tempo>
        <semi_bar note="62" channel="1"><attributes flags="0"/></semi_bar>
        </lib::midi_controls_map>)");
    struct Expected
    {
        int playNote;
        uint32_t playFlags;
        // The note number inside the LED messages, which the XML writes in hex: 3c is 60 and 3d is
        // 61, the same as the note of play.
        int ledNote;
        float tempoLow, tempoHigh;
        uint32_t semiBarFlags;
    };
    // The two rows differ in each field, so a set put together from both loads matches neither of
    // them.
    Expected const ofFirst { 60, 8, 0x3c, 50.0f, 100.0f, 2 }, ofSecond { 61, 9, 0x3d, 60.0f, 200.0f, 0 };
    // Reads everything from the one set it is given. Byte 1 of an LED message is the note number
    // after the status byte. The floats are compared exactly, which works because these whole
    // numbers have an exact float form.
    auto const matches = [](Functional::Maps const& set, Expected const& e) {
        Functional::Key key;
        key.channel = 1;
        key.number = e.playNote;
        auto const* play = set.find(Map::note, key);
        auto const* led = set.attributesOf(Functional::play);
        auto const* tempo = set.attributesOf(Functional::tempo);
        auto const* semiBar = set.attributesOf(Functional::semi_bar);
        return play != nullptr && play->second == Functional::play && led->flags == e.playFlags
               && led->ledsOn.getRawData()[1] == e.ledNote && led->ledsOff.getRawData()[1] == e.ledNote
               && led->ledsNull.getRawData()[1] == e.ledNote && tempo->range[0] == e.tempoLow
               && tempo->range[1] == e.tempoHigh && semiBar->flags == e.semiBarFlags;
    };

    Functional f(nullptr);
    f.fromXmlElement(first.get(), tag);
    // If a freshly loaded map were not recognised, the torn count further down would mean nothing,
    // so the test stops here.
    ASSERT_TRUE(matches(*f.maps(), ofFirst));

    // Attributes held across a reload are the ones of their set: the reload makes a new set.
    auto const heldTempo = f.attributes(Functional::tempo);
    f.fromXmlElement(second.get(), tag);
    EXPECT_EQ(heldTempo->range[1], 100.0f) << "a held set was rewritten in place";
    EXPECT_EQ(f.attributes(Functional::tempo)->range[1], 200.0f);
    EXPECT_TRUE(matches(*f.maps(), ofSecond));

    // A reader takes one set per look-up, as the input thread does, while the message
    // thread loads the two maps in turn and edits attributes: every set it sees is whole.
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, lookUps { 0 };
    std::promise<void> started;
    std::thread input([&] {
        bool signalled = false;
        while (!done.load())
        {
            // Both comparisons below must see the same set; a second call to maps() could already
            // return the next one.
            auto const set = f.maps();
            if (!matches(*set, ofFirst) && !matches(*set, ofSecond))
                ++torn;
            ++lookUps;
            if (!signalled)
            {
                signalled = true;
                started.set_value();
            }
        }
    });
    started.get_future().wait();
    for (int i = 0; i < 200; ++i)
    {
        // The map holds the second set when the loop starts, so the first pass already changes it.
        // The last pass has i = 199, which is odd and loads the second map again, as the final
        // check expects.
        f.fromXmlElement((i % 2 == 0 ? first : second).get(), tag);
        // An edit that leaves the values as they are still publishes a new set.
        f.editAttributes(Functional::semi_bar, [](Attributes& a) { a.encoder.speed = 1.0f; });
    }
    done = true;
    input.join();
    EXPECT_EQ(0, torn.load()) << "of " << lookUps.load() << " look-ups";
    EXPECT_TRUE(matches(*f.maps(), ofSecond));
}
} // namespace midi_controller_functional_test
} // namespace
