#include "vantelo/arranger/control/MidiControllerOutput.h"

#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiEngine.h"

#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/midi/ManualMidiTime.h"

#include <gtest/gtest.h>

#include <functional>

#include <thread>

using namespace vantelo;

namespace
{
namespace midi_controller_output_test
{
using Functional = MidiController::Functional;
using Attributes = Functional::Attributes;
using Output = MidiController::Output;

/*  A function's LED messages name it: control change (id mod 128) on channel
    (id / 128 + 1), value 127 on, 0 off, 1 not present.
*/
juce::MidiMessage ledMessage(int id, int value)
{
    return juce::MidiMessage::controllerEvent(id / 128 + 1, id % 128, value);
}

std::string describe(juce::MidiMessage const& message)
{
    auto const id = (message.getChannel() - 1) * 128 + message.getControllerNumber();
    auto const value = message.getControllerValue();
    return (value == 127 ? "on " : value == 0 ? "off " : "null ") + std::to_string(id);
}

/** One map and its output on a loopback port, on a clock that stands still. */
class LedsFixture : public ::testing::Test
{
protected:
    LedsFixture()
    {
        m_device = m_engine.openDevice(m_ports.addOutput("Pads"));
        m_output = std::make_unique<Output>(m_device, &m_map);
    }

    /** Gives a function LED feedback with its messages. */
    void led(int id, uint32_t flags = 0, std::function<void(Attributes&)> const& more = {})
    {
        m_map.editAttributes(id, [&](Attributes& a) {
            a.flags |= Attributes::FLAG_LED | flags;
            a.ledsOn = ledMessage(id, 127);
            a.ledsOff = ledMessage(id, 0);
            a.ledsNull = ledMessage(id, 1);
            if (more)
                more(a);
        });
    }

    /** What the port was given since the last take, in leaving order. */
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        auto const sent = m_ports.output(m_device->output->getIdentifier())->sent();
        for (size_t i = m_taken; i < sent.size(); ++i)
            out.push_back(describe(sent[i].message));
        m_taken = sent.size();
        return out;
    }

    std::vector<double> times() const
    {
        std::vector<double> out;
        for (auto const& s : m_ports.output(m_device->output->getIdentifier())->sent())
            out.push_back(s.timeMs);
        return out;
    }

    testing_support::ManualMidiTime m_time { 1000.0 };
    LoopbackMidiPorts m_ports { m_time };
    MidiEngine m_engine { m_ports };
    MidiEngine::Device* m_device = nullptr;
    Functional m_map { nullptr };
    std::unique_ptr<Output> m_output;
    size_t m_taken = 0;
};

using Strings = std::vector<std::string>;

TEST_F(LedsFixture, RepeatedRequestsAreDroppedUnlessTheButtonIsVolatile)
{
    led(Functional::play);
    led(Functional::tap_tempo, Attributes::FLAG_VOLATILE);

    m_output->on(Functional::play, 0, false);
    m_output->on(Functional::play, 0, false);
    m_output->off(Functional::play, 0, false);
    m_output->off(Functional::play, 0, false);
    m_output->on(Functional::tap_tempo, 0, false);
    m_output->on(Functional::tap_tempo, 0, false);
    // Without the LED flag, or without attributes, nothing goes out.
    m_output->on(Functional::stop, 0, false);
    m_output->on(Functional::FUNCTIONS_COUNT, 0, false);

    EXPECT_EQ(take(), (Strings { "on 5", "off 5", "on 13", "on 13" }));
    EXPECT_EQ(m_output->m_states[(size_t) Functional::play], -1);
}

TEST_F(LedsFixture, OnlyFunctionsOfTheCurrentLayerAreShown)
{
    struct Case
    {
        char const* name;
        int id;
        int layer;
        bool everyLayer;
        int modifiers;
        bool shown;
    };
    Case const cases[] = {
        { "layer 2 while no modifier", Functional::play, 2, true, 0, false },
        { "layer 2 under modifier 2", Functional::play, 2, true, 2, true },
        { "plain, not in every layer, under a modifier", Functional::play, 0, false, 1, false },
        { "plain, in every layer, under a modifier", Functional::play, 0, true, 1, true },
        { "plain, not in every layer, no modifier", Functional::play, 0, false, 0, true },
        { "a modifier is always shown", Functional::modifier_1, 4, false, 0, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        led(c.id, 0, [&](Attributes& a) {
            a.ledLayer = c.layer;
            a.shownInEveryLayer = c.everyLayer;
        });
        m_map.m_modifiers = c.modifiers;
        m_output->m_states.fill(0);
        m_output->on(c.id, 0, false);
        EXPECT_EQ(take().size(), c.shown ? 1u : 0u);
    }
}

TEST_F(LedsFixture, AScopeSendsItsChangesAsOneTimedBurst)
{
    for (int id = Functional::play; id < Functional::play + 9; ++id)
        led(id);
    int position = 8;
    {
        Output::AntiSpam scope(m_output.get(), position);
        for (int id = Functional::play + 8; id >= Functional::play; --id)
            m_output->on(id, 0, false);
        EXPECT_TRUE(take().empty()) << "held while the scope is open";
    }
    EXPECT_EQ(take(), (Strings { "on 5", "on 6", "on 7", "on 8", "on 9", "on 10", "on 11", "on 12", "on 13" }));
    EXPECT_EQ(position, 136);
    std::vector<double> expected;
    for (int p : { 8, 8, 8, 8, 72, 72, 72, 72, 136 })
        expected.push_back(1000.0 + p * 1000.0 / 48000.0);
    auto const sent = times();
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NEAR(sent[i], expected[i], 1e-9) << i;

    // A scope with nothing pending sends nothing and leaves the counter alone.
    {
        Output::AntiSpam scope(m_output.get(), position);
    }
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(position, 136);

    // Another batch counts from its own start.
    m_time.advance(10.0);
    int other = 8;
    {
        Output::AntiSpam scope(m_output.get(), other);
        m_output->off(Functional::play, 0, false);
    }
    EXPECT_EQ(take(), (Strings { "off 5" }));
    EXPECT_NEAR(times().back(), 1010.0 + 8 * 1000.0 / 48000.0, 1e-9);
}

TEST_F(LedsFixture, AChangeFromAnotherThreadDuringAScopeArrives)
{
    led(Functional::play);
    led(Functional::stop);
    Functional otherMap { nullptr };
    Output elsewhere(m_device, &otherMap);
    {
        otherMap.editAttributes(Functional::record, [](Attributes& a) {
            a.flags |= Attributes::FLAG_LED;
            a.ledsOn = ledMessage(Functional::record, 127);
        });
    }

    int position = 8;
    {
        Output::AntiSpam scope(m_output.get(), position);
        std::thread([&] {
            m_output->on(Functional::play, 0, false);
            // An output no open scope covers: it waits for the last scope to close.
            elsewhere.on(Functional::record, 0, false);
        }).join();
        // A scope opened meanwhile keeps what is already queued.
        int nested = 8;
        {
            Output::AntiSpam inner(m_output.get(), nested);
            m_output->on(Functional::stop, 0, false);
        }
        EXPECT_EQ(take(), (Strings { "on 5", "on 10" }));
        EXPECT_TRUE(elsewhere.m_pending[(size_t) Functional::record] != 0);
    }
    EXPECT_EQ(take(), (Strings { "on 14" }));
}

/*  The LEDs of a controller over the real arranger offline: the output of controller
    0 (no input is open) on the fixture's loopback port. The clock moves a second before
    each repaint.
*/
class LedsRepaintFixture : public LedsFixture
{
protected:
    void start(testing_support::StyleBuilder& builder)
    {
        m_rig = std::make_unique<testing_support::ArrangerRig>(builder);
        m_controllers = std::make_unique<MidiControllers>();
        m_controllers->onStyleChanged(m_rig->m_style);
        m_controllers->flushStyleChange();
        m_controller = &m_controllers->main();
        m_controller->bindOutput(m_device);
    }

    Functional& map() { return m_controller->functional(); }

    void led(int id, uint32_t flags = 0, std::function<void(Attributes&)> const& more = {})
    {
        map().editAttributes(id, [&](Attributes& a) {
            a.flags |= Attributes::FLAG_LED | flags;
            a.ledsOn = ledMessage(id, 127);
            a.ledsOff = ledMessage(id, 0);
            a.ledsNull = ledMessage(id, 1);
            if (more)
                more(a);
        });
    }

    /** The two bursts of a repaint. */
    std::pair<Strings, Strings> repaint()
    {
        take();
        m_time.advance(1000.0);
        m_controller->output()->reset();
        return split();
    }

    /** What was sent since the last take, split into the messages of the first time group and the rest. */
    std::pair<Strings, Strings> split()
    {
        auto const sent = m_ports.output(m_device->output->getIdentifier())->sent();
        std::pair<Strings, Strings> out;
        bool second = false;
        for (size_t i = m_taken; i < sent.size(); ++i)
        {
            auto const text = describe(sent[i].message);
            second = second || text.rfind("null", 0) != 0;
            (second ? out.second : out.first).push_back(text);
        }
        m_taken = sent.size();
        return out;
    }

    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::unique_ptr<MidiControllers> m_controllers;
    MidiController* m_controller = nullptr;
};

TEST_F(LedsRepaintFixture, ARepaintShowsTheArrangersState)
{
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.track("Bass");
    start(builder);
    for (int id : { Functional::percussion_only, Functional::transposition_up, Functional::transposition_down,
                    Functional::keyboard_octave_up, Functional::keyboard_octave_down })
        led(id);
    for (int n = 1; n <= 4; ++n)
        led(Functional::melody_track_mute_base + n);
    led(Functional::tap_tempo); // stateless: always shown off

    m_rig->arranger().setTransposition(-3);
    m_rig->arranger().togglePercussionOnly();
    auto& melody = *m_rig->preset().m_pMelody;
    melody.track(1)->setMute(true);
    // A melody group of two tracks.
    auto const kept = melody.m_tracks;
    melody.m_tracks[2] = nullptr;
    melody.m_tracks[3] = nullptr;
    auto const [first, second] = repaint();
    melody.m_tracks = kept;

    EXPECT_EQ(first, (Strings { "null 13", "null 15", "null 25", "null 26", "null 359", "null 360", "null 361",
                                "null 362", "null 398", "null 399" }));
    EXPECT_EQ(second, (Strings { "off 13", "off 15", "off 25", "on 26", "off 359", "on 360", "off 398", "off 399" }));

    // The second burst goes on counting where the first ended (ten messages: up to 136).
    auto const sent = m_ports.output(m_device->output->getIdentifier())->sent();
    auto const start = sent[sent.size() - 18].timeMs;
    EXPECT_NEAR(sent[sent.size() - 9].timeMs - start, (136 - 8) / 48.0, 1e-9);
    EXPECT_NEAR(sent[sent.size() - 8].timeMs - start, (136 - 8) / 48.0, 1e-9);
    EXPECT_NEAR(sent.back().timeMs - start, (200 - 8) / 48.0, 1e-9);

    // Requests after the repaint compare with what it showed.
    m_controller->output()->on(Functional::transposition_down, 0, false);
    m_controller->output()->on(Functional::transposition_up, 0, false);
    EXPECT_EQ(take(), (Strings { "on 25" }));
}

TEST_F(LedsRepaintFixture, SectionsShowInTheirFamiliesAsFarAsTheNumbersGo)
{
    testing_support::StyleBuilder builder;
    for (int n = 1; n <= 9; ++n)
        builder.section("Intro " + juce::String(n), 0, 1);
    builder.section("Main A", 100, 1);
    builder.section("Main B", 100, 1);
    builder.track("Bass");
    start(builder);
    for (int id = Functional::style_section_base + 1; id <= Functional::style_section_base + 12; ++id)
        led(id);
    for (int id = Functional::style_section_intro_base + 1; id <= Functional::style_section_default_base + 3; ++id)
        led(id);
    m_rig->arranger().setSection(m_rig->m_style->section("Intro 9"), 0);
    ASSERT_EQ(m_rig->preset().m_pSection, m_rig->m_style->section("Intro 9"));

    auto const second = repaint().second;

    Strings expected;
    for (int p = 0; p < 11; ++p)
        expected.push_back((p == 8 ? "on " : "off ") + std::to_string(126 + p));
    for (int c = 0; c < 8; ++c) // the ninth intro has no number of its family (263 is no intro)
        expected.push_back("off " + std::to_string(255 + c));
    expected.push_back("off 264");
    expected.push_back("off 265");
    EXPECT_EQ(second, expected);

    m_rig->arranger().setSection(m_rig->m_style->section("Main B"), 0);
    auto const next = repaint().second;
    EXPECT_NE(std::find(next.begin(), next.end(), "on 265"), next.end());
    EXPECT_NE(std::find(next.begin(), next.end(), "on 136"), next.end());
}

TEST_F(LedsRepaintFixture, ModifiersRepaintTheLayerAndVolatileButtonsFlash)
{
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.track("Bass");
    start(builder);
    led(Functional::modifier_0);
    led(Functional::modifier_1, Attributes::FLAG_HOLD);
    led(Functional::play, 0, [](Attributes& a) { a.ledLayer = 1; });
    auto const shift = juce::MidiMessage::noteOn(1, 36, (juce::uint8) 100);
    ASSERT_TRUE(map().assign(Functional::modifier_1, &shift, 0));

    m_time.advance(1000.0);
    take();
    m_controller->onInputMidiMessage(nullptr, shift);
    EXPECT_EQ(split().second, (Strings { "off 0", "on 1", "off 5" }));
    m_controller->onInputMidiMessage(nullptr, juce::MidiMessage::noteOff(1, 36));
    EXPECT_EQ(split().second, (Strings { "on 0", "off 1" })) << "play's layer is not shown";

    // A stateless volatile button shows "off" after every trigger, at once or with a scope's burst.
    led(Functional::view_set_base + 1, Attributes::FLAG_VOLATILE);
    auto const tap = juce::MidiMessage::noteOn(1, 40, (juce::uint8) 100);
    ASSERT_TRUE(map().assign(Functional::view_set_base + 1, &tap, 0));
    m_controller->onInputMidiMessage(nullptr, tap);
    m_controller->onInputMidiMessage(nullptr, tap);
    EXPECT_EQ(take(), (Strings { "off 27", "off 27" }));
    int position = 8;
    {
        Output::AntiSpam scope(nullptr, position); // every controller's output
        m_controller->onInputMidiMessage(nullptr, tap);
        EXPECT_TRUE(take().empty());
    }
    EXPECT_EQ(take(), (Strings { "off 27" }));
}

TEST_F(LedsRepaintFixture, LoadingAMapRepaintsItsLeds)
{
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.track("Bass");
    start(builder);
    auto const element = juce::parseXML(R"(<lib::midi_controls_map>
        <play note="36" channel="1"><attributes flags="8" leds_null="b0 05 01" leds_on="b0 05 7f" leds_off="b0 05 00"/></play>
        <stop note="38" channel="1"><attributes flags="8" leds_off="b0 0a 00"/></stop>
    </lib::midi_controls_map>)");
    ASSERT_NE(element, nullptr);
    m_time.advance(1000.0);
    take();

    map().fromXmlElement(element.get(), "lib::midi_controls_map");

    // First burst: "not present" for both (stop is stateless: its "not present" message
    // is its "off" message); second burst: play is off, stop shows its off message.
    EXPECT_EQ(take(), (Strings { "null 5", "off 10", "off 5", "off 10" }));
}

// A button set without feedback returns its lamps to "not present": only lamps that are lit or dark say so.
TEST_F(LedsFixture, NeutralResetsOnlyLampsThatAreNotNeutral)
{
    led(360);
    led(301);
    m_output->neutral(360); // never shown: nothing to reset
    m_output->on(360, 0, false);
    m_output->off(301, 0, false);
    take();
    m_output->neutral(360);
    m_output->neutral(360);
    m_output->neutral(301);
    m_output->neutral(Functional::stop); // no LED
    m_output->neutral(-1);
    m_output->neutral(Functional::FUNCTIONS_COUNT);
    EXPECT_EQ(take(), (Strings { "null 360", "null 301" }));
    EXPECT_EQ(m_output->m_states[360], 0);

    // Under an AntiSpam scope the reset waits for the scope's burst.
    m_output->on(360, 0, false);
    take();
    int position = 8;
    {
        Output::AntiSpam scope(m_output.get(), position);
        m_output->neutral(360);
        EXPECT_TRUE(take().empty());
    }
    EXPECT_EQ(take(), (Strings { "null 360" }));
}
} // namespace midi_controller_output_test
} // namespace
