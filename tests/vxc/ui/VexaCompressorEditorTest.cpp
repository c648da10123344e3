/*
 * Opens the application's editor on a real processor and checks that parameters and controls move
 * each other, that the layout and the painted pixels are as expected, and that the needle follows
 * the levels the processor publishes. A parameter change reaches its control at once in these
 * tests, but the meter fetches the levels with a timer, so a test that stores a level must run the
 * message loop until the needle has it. What a test sets before open checks the state the editor
 * starts in; what it sets afterwards checks the live link.
 */
#include "vxc/VexaCompressorProcessor.h"
#include "vxc/ui/VexaCompressorEditor.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace vexa_editor_test
{
void setParameter(VexaCompressorProcessor& p, char const* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void click(juce::Button& button)
{
    // Button makes its mouse handlers protected, while Component has them public, so the calls go
    // through the base class.
    juce::Component& component = button;
    auto const c = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown(testing_support::mouseAt(component, c));
    component.mouseUp(testing_support::mouseAt(component, c, juce::ModifierKeys(), c));
}

class VexaEditorTest : public ::testing::Test
{
protected:
    void open()
    {
        VexaCompressorEditor::install();
        m_editor.reset(dynamic_cast<VexaCompressorEditor*>(m_processor.createEditor()));
        ASSERT_NE(m_editor, nullptr) << "createEditor gives the Vexa editor";
    }

    // The editor is declared after the processor, so it is destroyed first, as an editor must be.
    VexaCompressorProcessor m_processor;
    std::unique_ptr<VexaCompressorEditor> m_editor;
};

TEST_F(VexaEditorTest, EightKnobsBoundToTheirParameters)
{
    open();
    EXPECT_EQ(m_editor->getWidth(), 460);
    EXPECT_EQ(m_editor->getHeight(), 360);
    for (int i = 0; i < VexaCompressorEditor::numKnobs; ++i)
    {
        // Knob i and entry i of the table belong together, so both must keep the same order.
        auto const& info = VexaCompressorEditor::knobInfos[(size_t) i];
        auto& knob = m_editor->m_knobs[(size_t) i];
        auto* parameter = m_processor.parameters.getParameter(info.parameterId);
        ASSERT_NE(parameter, nullptr) << info.parameterId;
        EXPECT_EQ(knob.m_label.getText(), info.title);

        // The parameter moves the knob.
        auto const range = parameter->getNormalisableRange();
        // 0.3 of the range leaves room above, so the drag further down can raise the value. The
        // slider is compared with what the parameter reports and not with wanted, since a
        // parameter may snap to its steps.
        float const wanted = range.convertFrom0to1(0.3f);
        setParameter(m_processor, info.parameterId, wanted);
        EXPECT_NEAR(knob.m_slider.getValue(), parameter->convertFrom0to1(parameter->getValue()), 1e-3)
            << info.parameterId;

        // The knob moves the parameter.
        float const before = parameter->getValue();
        auto const centre = knob.m_slider.getLocalBounds().getCentre().toFloat();
        testing_support::dragThrough(knob.m_slider, centre, { centre + juce::Point<float>(30, -30) });
        EXPECT_GT(parameter->getValue(), before) << info.parameterId;
        EXPECT_EQ(knob.m_slider.getTextFromValue(knob.m_slider.getValue()), parameter->getCurrentValueAsText())
            << info.parameterId;
    }

    // The grid: attack top left, meter in the middle two columns of the top two rows.
    auto const& attack = m_editor->m_knobs[VexaCompressorEditor::attackKnob];
    EXPECT_EQ(attack.getY(), 4);
    // The switches end at 18 + 32 = 50, so 29 pixels stay free above the meter, which ends at 79 +
    // 155 = 234.
    EXPECT_EQ(m_editor->m_meter.getY(), 79);
    EXPECT_EQ(m_editor->m_meter.getHeight(), 155);
    EXPECT_EQ(m_editor->m_autoAttack.getY(), 18);
    EXPECT_EQ(m_editor->m_autoAttack.getHeight(), 32);
    EXPECT_LT(m_editor->m_autoAttack.getRight(), m_editor->m_autoRelease.getX());
}

TEST_F(VexaEditorTest, AutoSwitchesDisableTheirKnobs)
{
    setParameter(m_processor, "autoattack", 1.0f);
    open();
    auto& attackKnob = m_editor->m_knobs[VexaCompressorEditor::attackKnob];
    auto& releaseKnob = m_editor->m_knobs[VexaCompressorEditor::releaseKnob];
    auto* autoAttack = m_processor.parameters.getParameter("autoattack");
    EXPECT_TRUE(m_editor->m_autoAttack.getToggleState()) << "opened with Auto-Attack on";
    EXPECT_FALSE(attackKnob.isEnabled());
    EXPECT_TRUE(releaseKnob.isEnabled());

    click(m_editor->m_autoAttack);
    // The normalised value of a switch counts as on from 0.5 upwards.
    EXPECT_LT(autoAttack->getValue(), 0.5f) << "the click writes the button's new state";
    EXPECT_TRUE(attackKnob.isEnabled());
    click(m_editor->m_autoAttack);
    EXPECT_GE(autoAttack->getValue(), 0.5f);
    EXPECT_FALSE(attackKnob.isEnabled());

    // A repeated notice leaves the knob as the switch says.
    m_editor->buttonClicked(&m_editor->m_autoAttack);
    EXPECT_FALSE(attackKnob.isEnabled());

    // A change of the parameter from elsewhere.
    setParameter(m_processor, "autorelease", 1.0f);
    EXPECT_TRUE(m_editor->m_autoRelease.getToggleState());
    EXPECT_FALSE(releaseKnob.isEnabled());
    setParameter(m_processor, "autorelease", 0.0f);
    EXPECT_TRUE(releaseKnob.isEnabled());
}

TEST_F(VexaEditorTest, NeedleFollowsThePublishedLevel)
{
    open();
    auto& meter = m_editor->m_meter;
    EXPECT_EQ(meter.m_mode, vxc::Meter::gainReduction);
    EXPECT_EQ(meter.m_needle.m_minValue, -30);

    m_processor.gainReduction.store(-12.0f);
    // The timer runs on the message loop, so the needle does not move until it is pumped. Exact
    // equality works because the level is taken over unchanged; after 2000 ms the wait gives up.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return meter.m_needle.m_value == -12.0f; }, 2000));
    // 300° at −30 dB, 420° at 0 dB: −12 dB is 372°, that is 12° right of straight up.
    EXPECT_NEAR(meter.m_needle.needleAngle(), juce::degreesToRadians(12.0f), 1e-4f);

    struct Case
    {
        float level;
        float degrees;
    };
    // The scale gives 120° / 30 dB = 4° per dB. Levels outside it stop at the ends, so -100 gives
    // the same angle as -30 and 6 the same as 0. 420° comes back as 60° because a full turn is
    // taken off.
    for (auto const& c :
         { Case { -100.0f, 300.0f }, Case { 6.0f, 60.0f }, Case { -30.0f, 300.0f }, Case { 0.0f, 60.0f } })
    {
        // Written directly; no message loop is pumped here, so the timer does not put the
        // published level back.
        meter.m_needle.m_value = c.level;
        EXPECT_NEAR(meter.m_needle.needleAngle(), juce::degreesToRadians(c.degrees), 1e-4f) << c.level;
    }

    // Input mode: the scale runs from −50 dB and the timer reads the input level.
    meter.setMode(vxc::Meter::input);
    // -25 is half of the 50 dB span: 300° + 60° = 360°, which is 0 once the full turn is taken
    // off.
    m_processor.inputLevel.store(-25.0f);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return meter.m_needle.m_value == -25.0f; }, 2000));
    EXPECT_NEAR(meter.m_needle.needleAngle(), 0.0f, 1e-4f) << "the middle of −50 … 0 stands straight up";
}

TEST_F(VexaEditorTest, SnapshotOfFaceNeedleAndSwitches)
{
    setParameter(m_processor, "autorelease", 1.0f);
    open();
    m_processor.gainReduction.store(-12.0f);
    auto& meter = m_editor->m_meter;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return meter.m_needle.m_value == -12.0f; }, 2000));
    auto const image = testing_support::snapshotOf(*m_editor, "vxc/vexa_compressor_editor.png");

    auto const face = kormi::ui::Constants::Color::BACKGROUND_TAB.brighter(0.4f);
    EXPECT_EQ(m_editor->m_lookAndFeel.m_meterFace, face);
    auto const centre = meter.getBounds().getCentre();
    EXPECT_FALSE(testing_support::isInk(image.getPixelAt(centre.x, centre.y), face, 6))
        << "the meter face at its centre";

    // The needle: from the bottom middle at 12° right of up.
    auto const area = meter.m_needle.m_area.toFloat() + meter.getPosition().toFloat();
    juce::Point<float> const pivot(area.getCentreX(), area.getBottom());
    // The needle's length is three quarters of the area's shorter side; the pixel is taken at 0.6
    // of it, on the line and away from both ends.
    float const length = std::min(0.75f * area.getWidth(), 0.75f * area.getHeight());
    auto const onNeedle = pivot.getPointOnCircumference(length * 0.6f, juce::degreesToRadians(12.0f)).roundToInt();
    // The needle is a thin smoothed line whose pixels mix with the face, hence the wide tolerance.
    EXPECT_FALSE(testing_support::isInk(image.getPixelAt(onNeedle.x, onNeedle.y), juce::Colour(0xFFC22424), 60))
        << image.getPixelAt(onNeedle.x, onNeedle.y).toString();

    // Auto-Release on: white face; Auto-Attack off: the dark face.
    auto const release = m_editor->m_autoRelease.getBounds();
    auto const attack = m_editor->m_autoAttack.getBounds();
    EXPECT_FALSE(
        testing_support::isInk(image.getPixelAt(release.getX() + 4, release.getCentreY()), juce::Colours::white, 10));
    EXPECT_FALSE(
        testing_support::isInk(image.getPixelAt(attack.getX() + 4, attack.getCentreY()), juce::Colour(0xFF233244), 10));
}
} // namespace vexa_editor_test
} // namespace
