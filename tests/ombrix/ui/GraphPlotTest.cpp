#include "EntityEditorKit.h"

#include "ombrix/Settings.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/ui/dev/GraphPlot.h"
#include "ombrix/ui/dev/GraphPlotHandlers.h"

#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
namespace graph_plot_test
{
using ombrix::Modulator;
using ombrix::Processor;
using ombrix::ui::dev::GraphPlot;
using testing_support::mouseAt;

int registrations(ombrix::Entity const* e, ombrix::Entity::Listener const* l)
{
    auto const& ls = e->listeners();
    return (int) std::count(ls.begin(), ls.end(), l);
}

class GraphPlotFixture : public ombrix_testing::EntityEditorFixture
{
protected:
    ~GraphPlotFixture() override
    {
        ombrix::Settings::gSettingsOptions[ombrix::Settings::ui_graph_real_yrange].value = 0;
    }

    std::vector<float> const& curve(GraphPlot& plot)
    {
        static std::vector<float> const none;
        auto const& y = plot.m_plot.getYData();
        return y.empty() ? none : y.front();
    }

    static double secondDifference(std::vector<float> const& v, size_t i)
    {
        return (double) v[i + 1] - 2.0 * v[i] + v[i - 1];
    }
};

TEST_F(GraphPlotFixture, RegistrationsFollowWhatIsShown)
{
    auto* a = attach<Modulator::Velocity>();
    auto* b = attach<Modulator::Attenuation>();
    auto* sub = attach<Modulator::CC>(Modulator::Velocity::Intensity, a);
    GraphPlot plot;
    plot.setModulator(a);
    plot.setModulator(a);
    EXPECT_EQ(registrations(a, &plot), 1);
    EXPECT_EQ(registrations(sub, &plot), 1);
    EXPECT_EQ(registrations(amp, &plot), 1);
    EXPECT_TRUE(plot.m_plot.isVisible());

    plot.setModulator(b);
    EXPECT_EQ(registrations(a, &plot), 0);
    EXPECT_EQ(registrations(sub, &plot), 0);
    EXPECT_EQ(registrations(b, &plot), 1);
    EXPECT_EQ(registrations(amp, &plot), 1);

    plot.setModulator(nullptr);
    EXPECT_EQ(registrations(b, &plot), 0);
    EXPECT_EQ(registrations(amp, &plot), 0);
    EXPECT_FALSE(plot.m_plot.isVisible());
    EXPECT_EQ(plot.m_handler, nullptr);
}

TEST_F(GraphPlotFixture, PointsAndTextsOfEachKind)
{
    auto* envelope = attach<Modulator::AHDSR>();
    envelope->floatParameter(Modulator::AHDSR::Attack)->value = 0.5f;
    envelope->floatParameter(Modulator::AHDSR::Decay)->value = 0.5f;
    envelope->floatParameter(Modulator::AHDSR::Sustain)->value = 0.0f;
    envelope->floatParameter(Modulator::AHDSR::Release)->value = 5.0f;
    auto* attenuation = attach<Modulator::Attenuation>();
    attenuation->floatParameter(Modulator::Attenuation::Time)->value = 2.0f;

    struct Case
    {
        char const* name;
        Modulator* modulator;
        size_t points;
        float x;
        char const* text;
    } const cases[] = {
        { "velocity", attach<Modulator::Velocity>(), 128, 1.0f, "1" },
        { "note number", attach<Modulator::NoteNumber>(), 128, 60.7f, "60" },
        { "aftertouch", attach<Modulator::Aftertouch>(), 128, 2.0f, "2" },
        { "controller", attach<Modulator::CC>(), 128, 127.9f, "127" },
        { "attenuation", attenuation, 1001, 500.0f, "1.00" },
        { "oscillator", attach<Modulator::Oscillator>(), 4800, 2400.0f, "0.50" },
    };
    for (auto const& c : cases)
    {
        GraphPlot plot;
        plot.setModulator(c.modulator);
        EXPECT_EQ(curve(plot).size(), c.points) << c.name;
        EXPECT_EQ(plot.xValueToString(c.x), c.text) << c.name;
        EXPECT_FALSE(plot.yValueToString(0.5f).empty()) << c.name;
    }

    // The envelope: 480 points a second, ending where its sustain of 0 leaves it idle,
    // long before its five-second release.
    GraphPlot plot;
    plot.setModulator(envelope);
    auto const& y = curve(plot);
    ASSERT_FALSE(y.empty());
    EXPECT_EQ(y.size() % 480, 0u);
    EXPECT_LE(y.size(), 960u + 480u);
    EXPECT_GE(y.size(), 480u);
    EXPECT_EQ(plot.xValueToString(240.0f), "0.50");
    EXPECT_NEAR(y.back(), 0.0f, 1e-4);
    EXPECT_GT(*std::max_element(y.begin(), y.end()), y.back() + 0.5f);

    // A class without a handler still shows the plot.
    GraphPlot none;
    none.setModulator(nullptr);
    EXPECT_FALSE(none.m_plot.isVisible());
}

TEST_F(GraphPlotFixture, AnEnvelopeWithSustainIsReleased)
{
    auto* envelope = attach<Modulator::AHDSR>();
    envelope->floatParameter(Modulator::AHDSR::Attack)->value = 0.25f;
    envelope->floatParameter(Modulator::AHDSR::Decay)->value = 0.25f;
    envelope->floatParameter(Modulator::AHDSR::Sustain)->value = 0.5f;
    envelope->floatParameter(Modulator::AHDSR::Release)->value = 0.5f;
    GraphPlot plot;
    plot.setModulator(envelope);
    auto const& y = curve(plot);
    ASSERT_GE(y.size(), 480u * 2);
    float const peak = *std::max_element(y.begin(), y.end());
    EXPECT_GT(peak, 0.9f * amp->floatValue(0));
    EXPECT_NEAR(y.back(), 0.0f, 0.02f * peak);
    // Somewhere it holds the sustain level.
    EXPECT_TRUE(std::any_of(y.begin(), y.end(), [&](float v) { return std::abs(v - 0.5f * peak) < 0.05f * peak; }));
}

TEST_F(GraphPlotFixture, ControllerCurvesByAmountAndIntensity)
{
    auto* cc = attach<Modulator::CC>();
    GraphPlot plot;
    auto shape = [&](float k, float intensity) {
        cc->floatParameter(Modulator::CC::Curve)->value = k;
        cc->floatParameter(Modulator::CC::Intensity)->value = intensity;
        plot.setModulator(nullptr);
        plot.setModulator(cc);
        return curve(plot);
    };
    for (float k : { 0.0f, 0.005f, -0.009f })
    {
        auto const y = shape(k, 1.0f);
        ASSERT_EQ(y.size(), 128u);
        for (size_t i = 1; i + 1 < y.size(); ++i)
            ASSERT_NEAR(secondDifference(y, i), 0.0, 1e-4) << "k " << k << " at " << i;
        EXPECT_LT(y.front(), y.back());
    }
    auto const up = shape(5.0f, 1.0f);
    auto const down = shape(-5.0f, 1.0f);
    EXPECT_GT(secondDifference(up, 64), 0.0);
    EXPECT_LT(secondDifference(down, 64), 0.0);

    auto const flat = shape(3.0f, 0.0f);
    for (float v : flat)
        ASSERT_FLOAT_EQ(v, amp->floatValue(0));

    // A parameter change re-plots, also one of the entity it modulates.
    shape(0.0f, 1.0f);
    float const top = curve(plot).back();
    amp->setValueOf(0, 0.5f, juce::sendNotificationSync);
    EXPECT_NEAR(curve(plot).back(), top * 0.5f, 1e-4);
}

TEST_F(GraphPlotFixture, TheRealRangeSettingAndThePortamento)
{
    auto* velocity = attach<Modulator::Velocity>();
    GraphPlot plot;
    plot.setModulator(velocity);
    EXPECT_TRUE(plot.m_plot.isAutoScaleY());

    ombrix::Settings::gSettingsOptions[ombrix::Settings::ui_graph_real_yrange].value = 1;
    GraphPlot real;
    real.setModulator(velocity);
    float lo = 0, hi = 0;
    amp->modulatedRange(amp->floatParameter(0), lo, hi);
    EXPECT_EQ(real.m_plot.getYLim(), (cmp::Lim<float> { lo, hi }));
    ASSERT_TRUE(real.m_plot.getHomeYLim().has_value());
    EXPECT_EQ(*real.m_plot.getHomeYLim(), (cmp::Lim<float> { lo, hi }));
    EXPECT_FALSE(real.m_plot.isAutoScaleY());

    auto* portamento = new Processor::Portamento();
    instrument->addProcessor(chain, portamento);
    portamento->floatParameter(Processor::Portamento::Curve)->value = 4.0f;
    GraphPlot glide;
    glide.setProcessor(portamento);
    EXPECT_EQ(glide.m_plot.getYLim(), (cmp::Lim<float> { 0.0f, 1.0f }));
    auto const& y = curve(glide);
    ASSERT_EQ(y.size(), 128u);
    EXPECT_FLOAT_EQ(y.front(), 0.0f);
    EXPECT_FLOAT_EQ(y.back(), 1.0f);
    EXPECT_TRUE(glide.yValueToString(0.5f).empty());

    // Another processor shows no curve but a visible plot.
    GraphPlot other;
    other.setProcessor(amp);
    EXPECT_TRUE(other.m_plot.isVisible());
    EXPECT_EQ(other.m_handler, nullptr);
}

TEST_F(GraphPlotFixture, TheOscillatorsFrequencyIsMappedIntoTheCopy)
{
    auto* lfo = attach<Modulator::Oscillator>();
    auto* frequency = lfo->floatParameter(Modulator::Oscillator::Frequency);
    GraphPlot plot;
    plot.setModulator(lfo);
    auto* clone = plot.m_handler->clone();
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, lfo);
    auto const mappedOf = [&] { return clone->floatValue(Modulator::Oscillator::Frequency); };
    lfo->setValueOf(Modulator::Oscillator::Frequency, frequency->minimum, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(mappedOf(), 1.5f);
    lfo->setValueOf(Modulator::Oscillator::Frequency, frequency->maximum, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(mappedOf(), 20.0f);
    // The live frequency stays as it was set.
    EXPECT_FLOAT_EQ(frequency->value, frequency->maximum);

    // Other parameters are copied as they are.
    lfo->setValueOf(Modulator::Oscillator::Width, 0.25f, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(clone->floatValue(Modulator::Oscillator::Width), 0.25f);
}

TEST_F(GraphPlotFixture, PlottingLeavesTheLiveModulatorAndTheGainLawAlone)
{
    auto* velocity = attach<Modulator::Velocity>();
    double const soft = rmsOf(60, 40);
    {
        GraphPlot plot;
        plot.setModulator(velocity);
        for (int i = 0; i < 3; ++i)
            velocity->setValueOf(Modulator::Velocity::Curve, (float) i, juce::sendNotificationSync);
        EXPECT_FALSE(Processor::AMP::m_supressLogAdaptation_S.load());
        EXPECT_NE(plot.m_handler->clone(), velocity);
        EXPECT_EQ(amp->numModulators(), 1);
    }
    velocity->setValueOf(Modulator::Velocity::Curve, 0.0f, juce::sendNotificationSync);
    EXPECT_NEAR(rmsOf(60, 40), soft, soft * 1e-4);
}

TEST_F(GraphPlotFixture, ACompactPlotOpensAnInteractiveCopyOnDoubleClick)
{
    auto* velocity = attach<Modulator::Velocity>();
    auto owner = std::make_unique<GraphPlot>();
    owner->m_compact = true;
    owner->setModulator(velocity);
    editor->addAndMakeVisible(*owner);
    owner->setBounds(20, 40, 300, 100);
    auto& plot = owner->m_plot;
    EXPECT_EQ(owner->getGraphBounds(plot.getLocalBounds(), &plot), juce::Rectangle<int>(0, 0, 300, 100));

    juce::Point<float> p { 150.0f, 50.0f };
    plot.mouseDown(mouseAt(plot, p));
    plot.mouseDrag(mouseAt(plot, p + juce::Point<float>(60.0f, 30.0f), {}, p, true));
    plot.mouseUp(mouseAt(plot, p + juce::Point<float>(60.0f, 30.0f), juce::ModifierKeys(), p, true));
    EXPECT_FALSE(plot.getTrace().has_value());
    EXPECT_EQ(plot.getXLim(), (cmp::Lim<float> { 1.0f, 128.0f }));
    EXPECT_FALSE(editor->m_overlay.isVisible());

    plot.mouseDown(mouseAt(plot, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), p, false, 2));
    ASSERT_NE(owner->m_pCopy, nullptr);
    auto* copy = owner->m_pCopy.getComponent();
    EXPECT_TRUE(editor->m_overlay.isVisible());
    EXPECT_EQ(copy->getWidth(), 800);
    EXPECT_EQ(copy->getHeight(), 480);
    EXPECT_FALSE(copy->m_compact);
    EXPECT_EQ(copy->m_modulator, velocity);
    EXPECT_EQ(curve(*copy), curve(*owner));
    // Not compact: room for the labels, and the kit's trace and zoom work.
    EXPECT_LT(copy->getGraphBounds(copy->getLocalBounds(), copy).getWidth(), 800);
    auto& copyPlot = copy->m_plot;
    copyPlot.mouseDown(mouseAt(copyPlot, { 300.0f, 200.0f }));
    copyPlot.mouseUp(mouseAt(copyPlot, { 300.0f, 200.0f }, juce::ModifierKeys(), { 300.0f, 200.0f }));
    ASSERT_TRUE(copyPlot.getTrace().has_value());
    EXPECT_TRUE(copyPlot.getTrace()->text.isNotEmpty());
    copyPlot.mouseDown(mouseAt(copyPlot, { 100.0f, 100.0f }));
    copyPlot.mouseDrag(mouseAt(copyPlot, { 400.0f, 300.0f }, {}, { 100.0f, 100.0f }, true));
    copyPlot.mouseUp(mouseAt(copyPlot, { 400.0f, 300.0f }, juce::ModifierKeys(), { 100.0f, 100.0f }, true));
    EXPECT_LT(copyPlot.getXLim().max - copyPlot.getXLim().min, 127.0f);

    // The copy goes with the plot it was opened from.
    owner.reset();
    EXPECT_FALSE(editor->m_overlay.isVisible());
}

TEST_F(GraphPlotFixture, AnEnvelopesCopyFollowsTheClone)
{
    auto* envelope = attach<Modulator::AHDSR>();
    GraphPlot owner;
    owner.m_compact = true;
    owner.setModulator(envelope);
    editor->addAndMakeVisible(owner);
    owner.setBounds(20, 40, 300, 100);
    owner.m_plot.mouseDown(mouseAt(owner.m_plot, { 10.0f, 10.0f },
                                   juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), { 10.0f, 10.0f }, false,
                                   2));
    ASSERT_NE(owner.m_pCopy, nullptr);
    auto* copy = owner.m_pCopy.getComponent();
    EXPECT_EQ(copy->m_modulator, owner.m_handler->clone());
    auto const before = curve(*copy).size();
    envelope->setValueOf(Modulator::AHDSR::Attack, 2.0f, juce::sendNotificationSync);
    EXPECT_GT(curve(*copy).size(), before);
    editor->m_overlay.hide();
}
} // namespace graph_plot_test
} // namespace
