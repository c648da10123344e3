/*
 * Tests the equaliser editor against its processor: layout, response curve, enabled controls,
 * mouse handling and painting. Most tests use a fixture whose processor is prepared at 48 kHz and
 * change parameters with setValue(), then read the state of the graph, pad or controls. Gestures
 * are sent straight to the pad, and the outcome is read back from the band's parameters. The last
 * test builds its own pair of processors, since it needs one that was never prepared. In both
 * setups installEffectEditors() comes before createEditor().
 */
#include "kormi/dsp/EffectTestKit.h"
#include "kormi/ui/dsp/EffectEditors.h"
#include "kormi/ui/dsp/EqEditor.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dsp_testing;
using kormi::dsp::EqEditor;
using kormi::dsp::EqProcessor;

namespace
{
namespace eq_editor_test
{
class EqEditorTest : public ::testing::Test
{
protected:
    EqEditorTest()
    {
        m_eq.setRateAndBufferSizeDetails(48000.0, 512); // as the host does before preparing
        m_eq.prepareToPlay(48000.0, 512);
        kormi::dsp::installEffectEditors();
        // The cast yields null if createEditor() returns some other editor type. The layout test
        // asserts on this, the accessors below do not check it.
        m_editor.reset(dynamic_cast<EqEditor*>(m_eq.createEditor()));
    }

    // Numbers bands from 1 as the group titles do, so band(3) is bands()[2] and matches
    // m_bandMagnitudes[2] and m_handles[2]. Zero is not allowed: the subtraction would wrap to a
    // huge index.
    EqProcessor::Band& band(int number) { return *m_eq.bands()[(size_t) number - 1]; }
    EqEditor::Graph& graph() { return *m_editor->m_graph; }
    EqEditor::Graph::XYPad& pad() { return *graph().m_pad; }

    /** The point nearest to hz. */
    static size_t nearest(double hz)
    {
        // The points are evenly spaced in octaves. For 1000 Hz, log2(1000 / 20) is about 5.644,
        // times 60 gives 338.6, so the result is point 339, which lies at about 1004 Hz.
        // Frequencies must not be below the lowest one, since a negative result would wrap in
        // size_t.
        return (size_t) std::lround(EqEditor::Graph::pointsPerOctave
                                    * std::log2(hz / EqEditor::Graph::lowestFrequency));
    }

    ScopedPresetFolders m_folders; // empty: the equaliser starts at its defaults
    // Declared before the editor so that it is destroyed after it: a JUCE processor must outlive
    // its editor.
    EqProcessor m_eq;
    std::unique_ptr<EqEditor> m_editor;
};

TEST_F(EqEditorTest, LayoutOfGraphListAndBands)
{
    ASSERT_NE(m_editor, nullptr);
    EXPECT_EQ(m_eq.getCurrentProgram(), 0) << "opening and laying out the editor is no edit";
    m_editor->setSize(900, 800);
    EXPECT_EQ(m_eq.getCurrentProgram(), 0) << "nor is a resize";
    m_editor->setSize(849, 726);
    EXPECT_EQ(m_editor->getBounds().getWidth(), 849);
    EXPECT_EQ(m_editor->getBounds().getHeight(), 726);
    EXPECT_EQ(graph().getBounds(), juce::Rectangle<int>(7, 7, 835, 332));
    EXPECT_EQ(m_editor->m_presetList.getBounds(), juce::Rectangle<int>(642, 346, 200, 26));
    // Bands fill columns from top to bottom: band 1 above band 2, then band 3 at the top of the
    // next column. Each step is a group's size plus 7, so 7 + 274 + 7 = 288 and 379 + 166 + 7 =
    // 552.
    juce::Point<int> const corners[] = {
        { 7, 379 }, { 7, 552 }, { 288, 379 }, { 288, 552 }, { 569, 379 }, { 569, 552 }
    };
    ASSERT_EQ(m_editor->m_groups.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_editor->m_groups[i]->m_name, "Band " + juce::String((int) i + 1));
        EXPECT_EQ(m_editor->m_groups[i]->getBounds(), juce::Rectangle<int>(corners[i].x, corners[i].y, 274, 166));
    }
    EXPECT_EQ(m_editor->findControl(band(1).m_pFilter)->getUIComponent()->getBounds(),
              juce::Rectangle<int>(90, 18, 120, 24));
}

TEST_F(EqEditorTest, ResponseIsTheProductOfTheBandsThatAreOn)
{
    auto& g = graph();
    // Ten octaves at 60 points each, so point 60 is one octave above 20 Hz and the last point,
    // 599, lies at about 20245 Hz.
    ASSERT_EQ(g.m_frequencies.size(), 600u);
    EXPECT_DOUBLE_EQ(g.m_frequencies[0], 20.0);
    EXPECT_NEAR(g.m_frequencies[60], 40.0, 1e-9);
    EXPECT_NEAR(g.m_frequencies[599], 20.0 * std::exp2(599.0 / 60.0), 1e-6);

    // Defaults: flat.
    g.computeMagnitudes();
    for (double m : g.m_magnitudes)
        ASSERT_NEAR(m, 1.0, 1e-6);

    // Band 3 Peak +6 dB, Q 1 at 1 kHz.
    setValue(band(3).m_pFilter, (float) EqProcessor::peak);
    setValue(band(3).m_pFrequency, 1000.0f);
    setValue(band(3).m_pQuality, 1.0f);
    setValue(band(3).m_pDecibels, 6.0f);
    g.computeMagnitudes();
    auto const k = nearest(1000.0);
    // Magnitudes are linear gains: +6 dB is 10^(6/20), about 1.995. The tolerance covers that and
    // the small distance of the nearest point from 1 kHz.
    EXPECT_NEAR(g.m_magnitudes[k], 2.0, 0.01);
    // The other bands are still flat, so the product equals band 3 alone.
    EXPECT_NEAR(g.m_bandMagnitudes[2][k], g.m_magnitudes[k], 1e-6);
    EXPECT_NEAR(g.m_magnitudes[0], 1.0, 0.01) << "far from the peak the curve is flat";

    // Two bands multiply; a band switched off leaves the product.
    setValue(band(4).m_pDecibels, -6.0f);
    g.computeMagnitudes();
    // A stride of 37 does not divide the 60 points of an octave, so the 17 samples fall at
    // different places within their octaves.
    for (size_t i = 0; i < 600; i += 37)
        EXPECT_NEAR(g.m_magnitudes[i], g.m_bandMagnitudes[2][i] * g.m_bandMagnitudes[3][i], 1e-9);
    setValue(band(3).m_pOn, 0.0f);
    g.computeMagnitudes();
    for (size_t i = 0; i < 600; i += 37)
        EXPECT_NEAR(g.m_magnitudes[i], g.m_bandMagnitudes[3][i], 1e-9);

    // First order to second order and back: the graph paints through each.
    for (int kind :
         { EqProcessor::firstOrderLowPass, EqProcessor::lowPass, EqProcessor::firstOrderHighPass, EqProcessor::notch })
    {
        // Nothing is expected of the picture. The step passes if the editor paints through every
        // change of kind.
        setValue(band(2).m_pFilter, (float) kind);
        testing_support::snapshotOf(*m_editor, "kormi/dsp/eq_editor_order_change.png");
    }
}

TEST_F(EqEditorTest, ControlsFollowSwitchAndKind)
{
    auto enabled = [&](juce::AudioProcessorParameter* p) {
        return m_editor->findControl(p)->getUIComponent()->isEnabled();
    };
    auto& b = band(3);
    // A switch state and filter kind, followed by which controls must then be enabled. A notch has
    // no gain to set, and a first-order low-pass has neither gain nor quality.
    struct Case
    {
        bool on;
        int kind;
        bool filter, frequency, quality, decibels;
    };
    for (auto const& c : { Case { true, EqProcessor::peak, true, true, true, true },
                           Case { true, EqProcessor::notch, true, true, true, false },
                           Case { true, EqProcessor::firstOrderLowPass, true, true, false, false },
                           Case { false, EqProcessor::peak, false, false, false, false } })
    {
        setValue(b.m_pOn, c.on ? 1.0f : 0.0f);
        setValue(b.m_pFilter, (float) c.kind);
        EXPECT_EQ(enabled(b.m_pFilter), c.filter) << c.kind;
        EXPECT_EQ(enabled(b.m_pFrequency), c.frequency) << c.kind;
        EXPECT_EQ(enabled(b.m_pQuality), c.quality) << c.kind;
        EXPECT_EQ(enabled(b.m_pDecibels), c.decibels) << c.kind;
        // The switch itself stays enabled even when the band is off, otherwise the band could not
        // be turned on again.
        EXPECT_TRUE(enabled(b.m_pOn));
    }
}

TEST_F(EqEditorTest, HandlesDragWheelAndReset)
{
    auto& p = pad();
    ASSERT_EQ(p.m_handles.size(), 6u);
    float const w = (float) p.getWidth(), h = (float) p.getHeight();
    // Handles sit where their band's frequency and gain put them.
    auto& handle4 = *p.m_handles[3];
    // The width spans the ten octaves from 20 Hz, so 1000 Hz sits at about 0.564 of it. The height
    // spans +24 to -24 dB, which puts 0 dB in the middle.
    EXPECT_NEAR(handle4.m_x, w * std::log2(1000.0f / 20.0f) / 10.0f, 0.5f);
    EXPECT_NEAR(handle4.m_y, h / 2.0f, 0.5f);
    EXPECT_NEAR(p.m_handles[0]->m_x, 0.0f, 0.5f) << "band 1 at 20 Hz, drawn although off";

    // Hover handle 4, drag it to the middle of the width and a quarter of the height.
    juce::Point<float> const at(handle4.m_x + 2.0f, handle4.m_y - 2.0f);
    // The move comes first because it makes the handle the hovered one. The double-click below is
    // prepared in the same way.
    p.mouseMove(testing_support::mouseAt(p, at, juce::ModifierKeys()));
    ASSERT_EQ(p.m_pHovered, &handle4);
    testing_support::dragThrough(p, at, { { w * 0.3f, h * 0.6f }, { w * 0.5f, h * 0.25f } });
    // Half the width is five octaves above 20 Hz, 20 * 32 = 640 Hz, and a quarter of the height is
    // 24 - 48 / 4 = 12 dB. The drag started 2 pixels off the handle's centre, yet the values match
    // the pointer's final position, so the grip offset is not kept.
    EXPECT_NEAR(band(4).m_pFrequency->get(), 20.0f * std::exp2(5.0f), 1.0f);
    EXPECT_NEAR(band(4).m_pDecibels->get(), 12.0f, 0.11f);
    EXPECT_NEAR(handle4.m_x, w * 0.5f, 1.0f) << "the handle follows its parameters";
    EXPECT_NEAR(handle4.m_y, h * 0.25f, 1.0f);

    // The wheel changes Q by its delta, within 0.1 .. 10.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    float const q = band(4).m_pQuality->get();
    p.mouseWheelMove(testing_support::mouseAt(p, { handle4.m_x, handle4.m_y }, juce::ModifierKeys()), wheel);
    EXPECT_NEAR(band(4).m_pQuality->get(), q + 0.5f, 0.006f);

    // Right button: no drag.
    juce::ModifierKeys const right(juce::ModifierKeys::rightButtonModifier);
    p.mouseDown(testing_support::mouseAt(p, { handle4.m_x, handle4.m_y }, right));
    p.mouseDrag(testing_support::mouseAt(p, { 10.0f, 10.0f }, right, { handle4.m_x, handle4.m_y }, true));
    // Had the drag counted, x = 10 would have brought the frequency down close to 20 Hz.
    EXPECT_NEAR(band(4).m_pFrequency->get(), 640.0f, 1.0f);

    // Double-click resets frequency and gain.
    p.mouseMove(testing_support::mouseAt(p, { handle4.m_x, handle4.m_y }, juce::ModifierKeys()));
    p.mouseDoubleClick(testing_support::mouseAt(
        p, { handle4.m_x, handle4.m_y }, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), {}, false, 2));
    EXPECT_NEAR(band(4).m_pFrequency->get(), 1000.0f, 0.5f);
    EXPECT_NEAR(band(4).m_pDecibels->get(), 0.0f, 1e-4f);

    auto const tip = handle4.getTooltipString();
    // The spaces after each label are part of the match, so changing the padding of the tooltip
    // breaks these checks.
    EXPECT_TRUE(tip.startsWith("Peak\n-------------\nFrequency: ")) << tip;
    EXPECT_TRUE(tip.contains("\nDecibels:  ")) << tip;
    EXPECT_TRUE(tip.contains("\nQuality:    ")) << tip;
}

TEST_F(EqEditorTest, SnapshotShowsCurveAndSixHandles)
{
    setValue(band(3).m_pFilter, (float) EqProcessor::peak);
    setValue(band(3).m_pDecibels, 9.0f);
    setValue(band(5).m_pDecibels, -6.0f);
    auto const image = testing_support::snapshotOf(*m_editor, "kormi/dsp/eq_editor.png");
    auto const offset = graph().getPosition();
    juce::Colour const handleColour(0xFF4EA5AC);
    for (auto const& handle : pad().m_handles)
    {
        // Band 1 at 20 Hz has its centre on the left edge, x = 0. Sampling at least 3 pixels in
        // stays on the handle but off the border.
        auto const x = offset.x + std::max(juce::roundToInt(handle->m_x), 3);
        auto const y = offset.y + juce::roundToInt(handle->m_y);
        auto const pixel = image.getPixelAt(x, y);
        // isInk() compares with the given colour, and false is the wanted answer: the pixel lies
        // within 24 of the handle's colour.
        EXPECT_FALSE(testing_support::isInk(pixel, handleColour, 24)) << x << "," << y << " " << pixel.toString();
    }
    // The curve: outline-coloured ink above the middle line where band 3 lifts it.
    int const x300 = offset.x + juce::roundToInt(EqEditor::Graph::xOf(300.0, (float) graph().getWidth()));
    auto const curve =
        testing_support::boundsWhere(image, { x300, offset.y + 2, 1, graph().getHeight() / 2 - 4 }, [](juce::Colour c) {
            return !testing_support::isInk(c, kormi::ui::Constants::Color::STD_OUTLINE, 40);
        });
    EXPECT_FALSE(curve.isEmpty()) << "the lifted curve crosses x(300 Hz) above the middle";
}

/*  Without a device the equaliser knows no sample rate: its editor still draws every
    band's curve, as at 48 kHz. A +4 dB high shelf (band 5, 5 kHz) must lift the right
    end of the curve 4 dB above the flat left end, the same curve a prepared equaliser
    draws.
*/
TEST(EqEditorWithoutDevice, DrawsTheShelfAsAtANominalRate)
{
    ScopedPresetFolders folders;
    kormi::dsp::installEffectEditors();
    EqProcessor unprepared;
    EqProcessor prepared;
    prepared.setRateAndBufferSizeDetails(48000.0, 512);
    prepared.prepareToPlay(48000.0, 512);
    ASSERT_EQ(unprepared.getSampleRate(), 0.0);
    // Index 4 is band 5. The gain is set before the editors are created, so both open with the
    // shelf in place.
    for (auto* eq : { &unprepared, &prepared })
        setValue(eq->bands()[4]->m_pDecibels, 4.0f);

    std::unique_ptr<EqEditor> editor(dynamic_cast<EqEditor*>(unprepared.createEditor()));
    std::unique_ptr<EqEditor> reference(dynamic_cast<EqEditor*>(prepared.createEditor()));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(reference, nullptr);
    auto& graph = *editor->m_graph;
    // Has to come before the graph is read: nothing here calls computeMagnitudes() on this graph,
    // so its magnitudes and m_curve are those that painting leaves behind.
    testing_support::snapshotOf(*editor, "kormi/dsp/eq_editor_without_device.png");

    auto& expected = *reference->m_graph;
    expected.computeMagnitudes();
    ASSERT_EQ(graph.m_magnitudes.size(), expected.m_magnitudes.size());
    for (size_t k = 0; k < graph.m_magnitudes.size(); k += 25)
        EXPECT_NEAR(graph.m_magnitudes[k], expected.m_magnitudes[k], 1e-9) << graph.m_frequencies[k] << " Hz";

    // The painted path: a band about a pixel thick along the response, 0 dB at the middle,
    // ±24 dB at the edges. A shelf of Q 1 swings a little past its two levels.
    auto const w = (float) graph.getWidth();
    auto const h = (float) graph.getHeight();
    // 0 dB gives h / 2, and +4 dB gives (1 - 28 / 48) * h, about 0.417 h. Larger gains have
    // smaller y.
    auto const yOfDb = [h](float db) { return (1.0f - (db + 24.0f) / 48.0f) * h; };
    float const halfDb = h / 96.0f; // half a decibel, in pixels
    auto const curveYAt = [&](double hz) {
        // Searches from the top in quarter pixels, fine enough not to step over a band about a
        // pixel thick, and returns its upper edge. If the curve is not met, -1 is far from either
        // expected height and fails the check.
        for (float y = 0.0f; y < h; y += 0.25f)
            if (graph.m_curve.contains(EqEditor::Graph::xOf(hz, w), y))
                return y;
        return -1.0f;
    };
    EXPECT_NEAR(curveYAt(40.0), yOfDb(0.0f), halfDb) << "flat below the shelf";
    EXPECT_NEAR(curveYAt(15000.0), yOfDb(4.0f), halfDb) << "+4 dB above it";
    auto const bounds = graph.m_curve.getBounds();
    // The smallest y is the highest gain. Half a decibel of tolerance leaves room for the slight
    // swing past both levels.
    EXPECT_NEAR(bounds.getY(), yOfDb(4.0f), halfDb) << "the curve's top is the shelf's +4 dB";
    EXPECT_NEAR(bounds.getBottom(), yOfDb(0.0f), halfDb) << "its bottom the flat low end";
}
} // namespace eq_editor_test
} // namespace
