// The MIDI controllers' function map (the XML of option "lib::midi_controls_map") as a
// controller reads its part of it: one child per input device, each child's children
// assigning functions, with their settings and LED message texts. Whatever the text,
// reading ends without a fault; the map a controller read, written and read again,
// writes the same.
#include "FuzzSupport.h"

#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/Options.h"

namespace
{
namespace function_map_fuzz
{
constexpr char const* kTag = "lib::midi_controls_map";
constexpr int kMaxDevices = 4;

juce::String textOfMap(vantelo::MidiController::Functional const& map)
{
    auto const element = map.toXmlElement(kTag);
    return element != nullptr ? element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : juce::String();
}

juce::MidiMessage message(std::initializer_list<juce::uint8> bytes)
{
    std::vector<juce::uint8> data(bytes);
    return juce::MidiMessage(data.data(), (int) data.size());
}
} // namespace function_map_fuzz
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    using namespace function_map_fuzz;
    using Functional = vantelo::MidiController::Functional;
    using Attributes = Functional::Attributes;
    Functional map(nullptr);

    // One function of each kind the attributes know: one with an on/off state (LED
    // texts for null, on and off), one with a range, one read as an encoder.
    int state = -1, range = -1, encoder = -1;
    for (int id = 0; id < Functional::FUNCTIONS_COUNT; ++id)
    {
        auto const a = map.attributes(id);
        if (a == nullptr || Functional::funcToString(id).isEmpty())
            continue;
        if (state < 0 && a->can(Attributes::CAP_STATE))
            state = id;
        else if (range < 0 && a->can(Attributes::CAP_RANGE))
            range = id;
        else if (encoder < 0 && a->can(Attributes::CAP_CONTINUOUS) && !a->can(Attributes::CAP_RANGE))
            encoder = id;
    }
    auto const note = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
    auto const control = juce::MidiMessage::controllerEvent(2, 20, 127);
    auto const program = juce::MidiMessage::programChange(3, 5);
    auto const knob = juce::MidiMessage::controllerEvent(2, 21, 64);
    if (state >= 0)
    {
        map.assign(state, &note, 0);
        map.editAttributes(state, [](Attributes& a) {
            a.flags |= Attributes::FLAG_LED | Attributes::FLAG_HOLD;
            a.ledsNull = message({ 0xB0, 0x10, 0x00 });
            a.ledsOn = message({ 0x90, 0x3C, 0x7F });
            a.ledsOff = message({ 0xF0, 0x00, 0x20, 0x29, 0x02, 0xF7 });
        });
    }
    if (range >= 0)
    {
        map.assign(range, &control, 1);
        map.editAttributes(range, [](Attributes& a) {
            a.range[0] = 10.0f;
            a.range[1] = 90.0f;
            a.syncMultiplier = 2.0f;
        });
    }
    if (encoder >= 0)
    {
        map.assign(encoder, &knob, 0);
        map.editAttributes(encoder, [](Attributes& a) { a.flags |= Attributes::FLAG_ENCODER; });
    }
    for (int id = 1; id < Functional::FUNCTIONS_COUNT; ++id)
        if (id != state && id != range && id != encoder && !Functional::funcToString(id).isEmpty())
        {
            map.assign(id, &program, 2);
            break;
        }

    juce::XmlElement root("VALUE");
    auto device = map.toXmlElement(kTag);
    device->setAttribute("deviceId", "fuzz-input");
    device->setAttribute("breakCC", true);
    root.addChildElement(device.release());
    seeds.add("map", root.toString());
    juce::XmlElement empty("VALUE");
    empty.addChildElement(Functional(nullptr).toXmlElement(kTag).release());
    seeds.add("empty", empty.toString());
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    using namespace function_map_fuzz;
    auto const root = vantelo::Settings::parseXmlDocument(textOf(data, size));
    if (root == nullptr)
        return;
    int devices = 0;
    for (auto* child : root->getChildIterator())
    {
        if (++devices > kMaxDevices)
            break;
        vantelo::MidiController::Functional map(nullptr);
        map.fromXmlElement(child, kTag);
        auto const written = textOfMap(map);
        auto const reparsed = vantelo::Settings::parseXmlDocument(written);
        check(reparsed != nullptr, "a written function map does not parse");
        vantelo::MidiController::Functional again(nullptr);
        again.fromXmlElement(reparsed.get(), kTag);
        check(textOfMap(again) == written, "a written function map reads back different");
    }
}
