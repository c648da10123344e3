/*
 * Plays lists of MIDI messages into a controller and checks which functions run with which values,
 * which messages are consumed and which modifier bits stay set. RecordingMap takes the place of
 * the controller's map and notes the calls, and play turns the outcome of each message into one
 * token of a string. The test is a table of maps, messages and expected strings. Modifier state
 * carries over between the messages of a row but not between rows, because play builds a new
 * controller each time.
 */
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include "support/midi/MidiSpies.h"

#include <gtest/gtest.h>

namespace
{
namespace midi_controller_mapping_test
{
using testing_support::bytes;
using vantelo::MidiController;
using Functional = MidiController::Functional;

/** A map that records what it is asked to run instead of running it. */
class RecordingMap : public Functional
{
public:
    using Functional::Functional;
    // Notes a call as "id:value", such as "5:127" for a press of play. The modifier functions do
    // not arrive here: the table expects "-" for their messages and shows their effect in the
    // bits.
    void process(int id, int value) override { m_calls.push_back(std::to_string(id) + ":" + std::to_string(value)); }
    std::vector<std::string> m_calls;
};

// The port's constructor asks for a callback. The messages are handed straight to the controller,
// so this one has nothing to do.
class NoCallback : public vantelo::MidiInputPort::Callback
{
public:
    void handleIncomingMidiMessage(vantelo::MidiInputPort*, juce::MidiMessage const&) override {}
};

/*  Plays messages into a controller with a recording map; each message gives a token:
    the calls it made ("-" for none), "~" when it was consumed (did not go on as
    music) and "[bits]" while modifier bits are set afterwards.
*/
std::string play(char const* map, bool consume, std::vector<juce::MidiMessage> const& messages)
{
    // Callback, port and controller are declared in this order so that they are destroyed in
    // reverse, the controller first.
    NoCallback callback;
    vantelo::MidiInputPort input("Keys", "Keys", callback);
    MidiController controller(&input);
    auto recording = std::make_unique<RecordingMap>(&controller);
    // The raw pointer is taken before the controller becomes the owner in the next call, and
    // serves to read the recorded calls afterwards.
    auto* calls = recording.get();
    controller.setFunctional(std::move(recording));
    auto xml = juce::parseXML(juce::String("<lib::midi_controls_map>") + map + "</lib::midi_controls_map>");
    // Loading comes after setFunctional, so the assignments land in the recording map and not in
    // the one it replaces.
    controller.functional().fromXmlElement(xml.get(), "lib::midi_controls_map");
    controller.m_consume = consume;

    std::string out;
    for (auto const& message : messages)
    {
        calls->m_calls.clear();
        auto const passed = controller.onInputMidiMessage(&input, message);
        std::string token;
        for (auto const& call : calls->m_calls)
        {
            if (!token.empty())
                token += ',';
            token += call;
        }
        if (token.empty())
            token += '-';
        if (!passed)
            token += '~';
        if (auto const bits = controller.functional().m_modifiers.load(); bits != 0)
        {
            token += '[';
            token += std::to_string(bits);
            token += ']';
        }
        if (!out.empty())
            out += ' ';
        out += token;
    }
    // A message from another input is never looked at.
    NoCallback other;
    // In rows whose first message is mapped, a controller that did not compare the port would
    // record a call here. The message is taken from the front of the list, so a row needs at least
    // one.
    vantelo::MidiInputPort stranger("Other", "Other", other);
    calls->m_calls.clear();
    EXPECT_TRUE(controller.onInputMidiMessage(&stranger, messages.front()));
    EXPECT_TRUE(calls->m_calls.empty());
    return out;
}

// The velocity of 100 is neither 127 nor 0, so the values expected in the table show that velocity
// is not passed on to the function.
auto keyOn(int key, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, key, (juce::uint8) 100);
}
auto keyOff(int key, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, key, (juce::uint8) 64);
}
auto cc(int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

TEST(MidiControllerMapping, MessagesToFunctionCalls)
{
    struct Case
    {
        char const* name;
        char const* map;
        // When false, a mapped message runs its function and still goes on as music, so its token
        // has no "~".
        bool consume;
        std::vector<juce::MidiMessage> messages;
        // In the toggled row the bits go 2, then 2 + 4 = 6, then 4 once the first key is pressed
        // again. With 6 set, control 7 reaches transposition (24), whose key has modifiers 6. With
        // 4 set no key fits, and the plain tempo (20) is used.
        char const* expected;
    };
    // In the raw messages, 0x90 with velocity 0 is a note-on that counts as a release. 0xCF is a
    // program change on channel 16 and finds record, while 0xC0 is the same program on channel 1
    // and finds nothing. With flags 1 the press of a note reports 0 and the release 1, not 127.
    Case const cases[] = {
        { "a control stored with 127 drives every value and passes it",
          R"(<tempo control="7" value="127" channel="1"/>)",
          true,
          { cc(7, 33), cc(7, 0), cc(7, 127), cc(7, 5, 2) },
          "20:33~ 20:0~ 20:127~ -" },
        { "a control stored with 64 triggers at 64 only",
          R"(<fade_in control="16" value="64" channel="1"/>)",
          true,
          { cc(16, 64), cc(16, 65), cc(16, 0) },
          "11:64~ - -" },
        { "an off-marked control means a release",
          R"(<record control="20" value="5" is_off="1" channel="1"/><record control="20" value="127" channel="1"/>)",
          true,
          { cc(20, 5), cc(20, 127), cc(20, 6) },
          "14:0~ 14:127~ 14:6~" },
        { "notes and programs: 127 for a press, 0 for a release",
          R"(<play note="36" channel="1"/><record pc="5" channel="16"/>)",
          true,
          { keyOn(36), keyOff(36), bytes({ 0x90, 36, 0 }), bytes({ 0xCF, 5 }), bytes({ 0xC0, 5 }) },
          "5:127~ 5:0~ 5:0~ 14:127~ -" },
        { "trigger on button up swaps press and release",
          R"(<play note="36" channel="1"><attributes flags="1"/></play>)",
          true,
          { keyOn(36), keyOff(36) },
          "5:0~ 5:1~" },
        { "trigger on button up with hold mode does not swap",
          R"(<play note="36" channel="1"><attributes flags="3"/></play>)",
          true,
          { keyOn(36), keyOff(36) },
          "5:127~ 5:0~" },
        { "with the consume flag off a mapped note also plays",
          R"(<play note="36" channel="1"/>)",
          false,
          { keyOn(36), keyOff(36), keyOn(37) },
          "5:127 5:0 -" },
        { "an unmapped note plays; another channel is another key",
          R"(<play note="36" channel="2"/>)",
          true,
          { keyOn(36), keyOn(36, 2), bytes({ 0xE0, 0, 64 }) },
          "- 5:127~ -" },
        { "a held modifier selects the layer while held; a plain-only message keeps its function",
          R"(<modifier_1 note="48" channel="1"><attributes flags="2"/></modifier_1>
             <play note="36" channel="1"/><stop note="36" channel="1" modifiers="1"/><record note="37" channel="1"/>)",
          true,
          { keyOn(36), keyOn(48), keyOn(36), keyOn(37), keyOff(48), keyOn(36) },
          "5:127~ -~[1] 10:127~[1] 14:127~[1] -~ 5:127~" },
        { "a toggled modifier changes on each press and ignores releases",
          R"(<modifier_2 note="48" channel="1"><attributes flags="0"/></modifier_2><modifier_3 note="49" channel="1"><attributes flags="0"/></modifier_3>
             <tempo control="7" channel="1"/><transposition control="7" channel="1" modifiers="6"/>)",
          true,
          { keyOn(48), keyOff(48), keyOn(49), cc(7, 10), keyOn(48), cc(7, 11) },
          "-~[2] -~[2] -~[6] 24:10~[6] -~[4] 20:11~[4]" },
        { "exclusive modifiers replace each other; modifier_0 clears them",
          R"(<modifier_0 note="47" channel="1"/><modifier_1 note="48" channel="1"/><modifier_2 note="49" channel="1"/>)",
          true,
          { keyOn(48), keyOn(49), keyOff(49), keyOn(49), keyOn(48), keyOn(47) },
          "-~[1] -~[2] -~[2] -~ -~[1] -~" },
        { "a layered control is found through its value-127 key",
          R"(<modifier_1 note="48" channel="1"/><fade_in control="16" value="64" channel="1"/>
             <fade_out control="16" value="127" channel="1" modifiers="1"/>)",
          true,
          { cc(16, 64), keyOn(48), cc(16, 64), cc(16, 3) },
          "11:64~ -~[1] 12:64~[1] 12:3~[1]" },
    };
    // A failing row does not stop the others, and its name is printed with the two strings.
    for (auto const& c : cases)
        EXPECT_EQ(play(c.map, c.consume, c.messages), c.expected) << c.name;
}
} // namespace midi_controller_mapping_test
} // namespace
