/*
 * Checks the behaviour entities share: turning parameter values into text and back, mapping
 * controller values onto a range, telling listeners about changes, and keeping the modulator list.
 * Concrete processors and modulators stand in for the base class. Synchronous changes reach a
 * listener inside the call, asynchronous ones when the message loop is pumped, so the tests of the
 * latter must pump before they look. Muting and removal are checked through what one recording
 * listener has collected.
 */
#include "ombrix/Entity.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/StateVariable.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ombrix;
using F = Entity::Parameter<float>;

namespace
{
struct TextCase
{
    int type;
    float value;
    bool scaleUnits;
    char const* text;
};

// Keeps the ids in order of arrival, ints and floats apart because the two lists number their
// parameters separately.
class RecordingListener : public Entity::Listener
{
public:
    void onParameterChanged(Entity*, Entity::Parameter<int>* p) override { ints.push_back(p->id); }
    void onParameterChanged(Entity*, Entity::Parameter<float>* p) override { floats.push_back(p->id); }
    void onBypassChanged(Entity*, bool b) override { bypasses.push_back(b); }

    std::vector<unsigned> ints, floats;
    std::vector<bool> bypasses;
};
} // namespace

TEST(EntityText, ValuesGiveTheirTextByType)
{
    Processor::AMP amp; // no parameter index is passed: two decimals
    // The rows sit on the edges of each rule. Gain is 20 * log10(value), so 0.0001 gives -80 dB;
    // zero has its own text and a negative gain shows the floor of -144.50. Scaling to kHz starts
    // above 1000, not at it, and times up to and including 1 s are shown in ms. Semitones round
    // halves away from zero, 2.5 to 3 and -2.5 to -3. The unknown type 99 is formatted like a
    // plain number.
    TextCase const cases[] = {
        { F::Gain, 0.0f, true, "-inf" },
        { F::Gain, 1.0f, true, "0.00 db" },
        { F::Gain, 0.0001f, true, "-80.00 db" },
        { F::Gain, -1.0f, true, "-144.50 db" },
        { F::Frequency, 1500.0f, true, "1.50kHz" },
        { F::Frequency, 1500.0f, false, "1500.00Hz" },
        { F::Frequency, 1000.0f, true, "1000.00Hz" },
        { F::Rate, 2.5f, true, "2.50Hz" },
        { F::Time, 0.25f, true, "250ms" },
        { F::Time, 1.0f, true, "1000ms" },
        { F::Time, 1.5f, true, "1.5s" },
        { F::ShortTime, 0.3f, false, "0.3s" },
        { F::Semitones, 2.5f, true, "3st" },
        { F::Semitones, -2.5f, true, "-3st" },
        { F::FineSemitones, 0.126f, true, "0.13st" },
        { F::Plain, 0.5f, true, "0.50" },
        { 99, 0.5f, true, "0.50" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(amp.floatParameterToString(c.type, -1, c.value, c.scaleUnits), juce::String(c.text))
            << "type " << c.type << " value " << c.value;
}

TEST(EntityText, FourDecimalsJustAboveTheMinimum)
{
    Modulator::Oscillator lfo(nullptr, nullptr); // "Width" has minimum 0
    // Two decimals cannot show 0.005, so a value this close above the minimum gets four. The
    // minimum itself and 0.02 keep two.
    EXPECT_EQ(lfo.floatParameterToString(F::Plain, Modulator::Oscillator::Width, 0.005f, true), "0.0050");
    EXPECT_EQ(lfo.floatParameterToString(F::Plain, Modulator::Oscillator::Width, 0.0f, true), "0.00");
    EXPECT_EQ(lfo.floatParameterToString(F::Plain, Modulator::Oscillator::Width, 0.02f, true), "0.02");
}

TEST(EntityText, TextsGiveTheirValue)
{
    Processor::AMP amp;
    EXPECT_EQ(amp.floatParameterFromString(F::Gain, 0, "-inf"), 0.0f);
    EXPECT_NEAR(*amp.floatParameterFromString(F::Gain, 0, "-6 db"), std::pow(10.0, -0.3), 1e-6);
    // A level this low becomes exactly zero, not the 1e-10 that the decibel formula would give.
    EXPECT_EQ(amp.floatParameterFromString(F::Gain, 0, "-200"), 0.0f);
    // The number is taken as written and the unit does not scale it: "250ms" reads as 250 and
    // "1.50kHz" as 1.5.
    EXPECT_FLOAT_EQ(*amp.floatParameterFromString(F::Time, 0, "250ms"), 250.0f);
    EXPECT_FLOAT_EQ(*amp.floatParameterFromString(F::Frequency, 0, "1.50kHz"), 1.5f);
    EXPECT_FALSE(amp.floatParameterFromString(F::Frequency, 0, "loud").has_value());
    EXPECT_FALSE(amp.floatParameterFromString(F::Gain, 0, "db").has_value());
}

TEST(EntityText, TextThatIsNoNumberLeavesTheValueAndFails)
{
    Processor::AMP amp;
    RecordingListener listener;
    amp.addListener(&listener);
    // Synchronous on purpose: a notification sent in error would already be in the listener when
    // it is checked below.
    auto const result = amp.setValueFromText(Processor::AMP::Pan, "left", juce::sendNotificationSync);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(amp.floatValue(Processor::AMP::Pan), 0.0f);
    EXPECT_TRUE(listener.floats.empty());
    EXPECT_TRUE(amp.setValueFromText(Processor::AMP::Pan, "0.5", juce::sendNotificationSync).wasOk());
    EXPECT_EQ(amp.floatValue(Processor::AMP::Pan), 0.5f);
}

TEST(EntityParameters, ControllerValuesMapOverTheSkewedRange)
{
    Processor::AMP amp;
    auto const& gain = *amp.floatParameter(Processor::AMP::Gain);
    double const maximum = std::pow(10.0, 0.6);
    // The skew puts the centre of the range at half travel. The centre is -18 dB (0.126) and the
    // maximum +12 dB (3.98), so the skew is about 0.2. Controller 64 lies just past half travel,
    // at 64 / 127 = 0.504, and gives about 0.131.
    double const skew = std::log(0.5) / std::log(std::pow(10.0, -0.9) / maximum);
    ASSERT_TRUE(gain.skew.has_value());
    EXPECT_NEAR(*gain.skew, skew, 1e-5);
    EXPECT_EQ(gain.valueForController(0), 0.0f);
    EXPECT_NEAR(gain.valueForController(64), maximum * std::exp(std::log(64.0 / 127.0) / skew), 1e-5);
    EXPECT_NEAR(gain.valueForController(127), maximum, 1e-5);

    auto const& pan = *amp.floatParameter(Processor::AMP::Pan); // no skew: linear
    EXPECT_FALSE(pan.skew.has_value());
    // With 127 as the top, 64 is not the exact middle: it gives about 0.008, not 0.
    EXPECT_NEAR(pan.valueForController(64), -1.0 + 2.0 * 64.0 / 127.0, 1e-6);

    Processor::Filter::StateVariable filter; // centre 1500 of 20..20000
    // The minimum is taken off before the ratio is formed: 1480 / 19980 is about 0.074, which
    // gives a skew of about 0.27. For the gain this step does not show, as its minimum is 0.
    EXPECT_NEAR(*filter.floatParameter(0)->skew, std::log(0.5) / std::log((1500.0 - 20.0) / 19980.0), 1e-5);
}

TEST(EntityParameters, ParametersKeepTheirConstructorColumns)
{
    Modulator::Velocity velocity(nullptr, nullptr);
    auto const& intensity = *velocity.floatParameter(Modulator::Velocity::Intensity);
    EXPECT_EQ(intensity.id, 1u);
    EXPECT_EQ(intensity.name, "Intensity");
    EXPECT_EQ(intensity.type, F::Intensity);
    EXPECT_EQ(intensity.controller, -1);
    EXPECT_EQ(intensity.sinceVersion, 1);
    EXPECT_EQ(intensity.defaultValue, 1.0f);
    EXPECT_EQ(velocity.floatParameter(Modulator::Velocity::Curve)->skew, 0.5f);
    EXPECT_FALSE(velocity.uniqueId().isEmpty());
    // Two modulators built with the same arguments still get different ids.
    EXPECT_NE(velocity.uniqueId(), Modulator::Velocity(nullptr, nullptr).uniqueId());
}

TEST(EntityNotification, SynchronousChangesReachListenersOnce)
{
    Processor::AMP amp;
    RecordingListener listener;
    amp.addListener(&listener);
    amp.addListener(&listener); // no duplicates

    amp.setValueOf(Processor::AMP::Gain, 1.0f, juce::sendNotificationSync); // unchanged: silent
    amp.setValueOf(Processor::AMP::Gain, 0.5f, juce::sendNotificationSync);
    // One entry proves two things: the listener added twice is called once, and setting the gain
    // to the 1.0 it already had told nobody.
    EXPECT_EQ(listener.floats, std::vector<unsigned> { 0u });

    amp.setBypass(true, juce::dontSendNotification);
    amp.setBypass(false, juce::sendNotification);
    // Neither call reached the listener by the time it returned, not even the one with plain
    // sendNotification.
    EXPECT_TRUE(listener.bypasses.empty());
    amp.setBypass(true, juce::sendNotificationSync);
    amp.setBypass(true, juce::sendNotificationSync); // the same again notifies again
    EXPECT_EQ(listener.bypasses, (std::vector<bool> { true, true }));
    EXPECT_TRUE(amp.isBypassed());

    amp.setListenersMuted(true);
    amp.setValueOf(Processor::AMP::Gain, 0.25f, juce::sendNotificationSync);
    amp.setBypass(false, juce::sendNotificationSync);
    EXPECT_EQ(listener.floats.size(), 1u);
    EXPECT_EQ(listener.bypasses.size(), 2u);

    amp.setListenersMuted(false);
    amp.removeListener(&listener);
    amp.setValueOf(Processor::AMP::Gain, 0.125f, juce::sendNotificationSync);
    // One removal is enough although the listener was added twice.
    EXPECT_EQ(listener.floats.size(), 1u);
}

TEST(EntityNotification, AsynchronousChangesArriveOnTheMessageThread)
{
    // Declared before the entity, so it outlives it and can still be checked after the reset
    // below.
    RecordingListener listener;
    auto amp = std::make_unique<Processor::AMP>();
    amp->addListener(&listener);

    amp->setValueOf(Processor::AMP::Pan, 0.5f, juce::sendNotificationAsync);
    amp->setBypass(true, juce::sendNotificationAsync);
    EXPECT_TRUE(listener.floats.empty()); // nothing before the message thread runs
    // The bypass change was posted second, so once it has arrived the Pan change must have arrived
    // too.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !listener.bypasses.empty(); }, 1000));
    EXPECT_EQ(listener.floats, std::vector<unsigned> { 1u });

    // Muted when the message runs: nothing arrives, also for messages already posted.
    amp->setValueOf(Processor::AMP::Pan, 0.25f, juce::sendNotificationAsync);
    amp->setListenersMuted(true);
    // Nothing is expected, so there is no condition to wait for and the loop is pumped for a fixed
    // span.
    testing_support::pumpMessages(50);
    EXPECT_EQ(listener.floats.size(), 1u);

    // A message for an entity deleted meanwhile does nothing.
    amp->setListenersMuted(false);
    amp->setValueOf(Processor::AMP::Pan, 0.75f, juce::sendNotificationAsync);
    // Deletes the entity while its message is still waiting. The listener is alive and unmuted, so
    // a message delivered after all would show up as a second entry.
    amp.reset();
    testing_support::pumpMessages(50);
    EXPECT_EQ(listener.floats.size(), 1u);
}

TEST(EntityModulators, TheListStaysSortedByClass)
{
    Processor::AMP amp;
    auto* lfo = new Modulator::Oscillator(nullptr, amp.floatParameter(0));
    auto* velocity = new Modulator::Velocity(nullptr, amp.floatParameter(0));
    amp.addModulator(lfo);
    amp.addModulator(velocity);
    ASSERT_EQ(amp.numModulators(), 2);
    // The velocity was added last but comes first, so the order follows the class and not the
    // calls. Both were built without an owner; addModulator sets it.
    EXPECT_EQ(amp.modulator(0), velocity);
    EXPECT_EQ(amp.modulator(1), lfo);
    EXPECT_EQ(velocity->owner, &amp);

    Modulator::Velocity stranger(&amp, nullptr);
    // The stranger lives on the stack, so deleting it here, as true asks for a listed modulator,
    // would corrupt memory.
    amp.removeModulator(&stranger, true); // not in the list: left alone
    EXPECT_EQ(amp.numModulators(), 2);

    amp.removeModulator(lfo, false); // the caller owns it now
    // Removal with false hands the oscillator back, and the unique_ptr deletes it. The velocity
    // stays with the amplifier.
    std::unique_ptr<Modulator> owned(lfo);
    EXPECT_EQ(amp.numModulators(), 1);
}
