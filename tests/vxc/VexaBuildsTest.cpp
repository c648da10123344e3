// The compressor's two builds: the application's stand-alone effect and the sampler's
// embedded one differ in their channel capacities and in the editor's look and layout.
#include "vxc/VexaCompressorProcessor.h"
#include "vxc/ui/VexaCompressorEditor.h"

#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace vexa_builds_test
{
using vxc::Build;

// Takes the value in the parameter's own unit, such as -30 dB for the threshold. The notifying
// call wants 0 to 1, hence the conversion, and it tells the parameter's listeners as a host's
// change would.
void setValue(VexaCompressorProcessor& p, char const* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Compares exactly, with no tolerance. A buffer without channels or samples also counts as zero,
// so check its size first where that matters.
bool allZero(juce::AudioBuffer<float> const& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(c, i) != 0.0f)
                return false;
    return true;
}

// Runs at 0.05 radians a sample, so a period is about 126 samples and a block of 512 reaches the
// full amplitude. Channel c is shifted by c radians, which makes the channels differ. The phase
// starts again at each call.
void fillSine(juce::AudioBuffer<float>& buffer, float amplitude)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, amplitude * (float) std::sin(0.05 * i + c));
}

// The zoom multiplier is shared state, so a value left by one test would change the fonts in the
// next. Clearing it in the destructor also covers a test that returns early.
struct ZoomOff
{
    ZoomOff() { kormi::ui::zsf::m_multiplier.reset(); }
    ~ZoomOff() { kormi::ui::zsf::m_multiplier.reset(); }
};

TEST(VexaBuilds, PrepareSizesTheDelayLineAndTheDryBufferByBuild)
{
    struct Case
    {
        Build build;
        int delayRows, dryChannels;
    };
    // The capacities mirror each other: ten delay rows and two dry channels for the application,
    // two and ten for the plug-in.
    for (auto const& c : { Case { Build::application, 10, 2 }, Case { Build::plugin, 2, 10 } })
    {
        SCOPED_TRACE(c.build == Build::plugin ? "plug-in" : "application");
        VexaCompressorProcessor processor(c.build);
        setValue(processor, "lookahead", 1.0f);
        processor.prepareToPlay(48000.0, 512);
        auto const& compressor = processor.getCompressor();
        EXPECT_EQ(compressor.getDelayRows(), c.delayRows);
        auto const& dry = compressor.getDrySignal();
        EXPECT_EQ(dry.getNumChannels(), c.dryChannels);
        EXPECT_EQ(dry.getNumSamples(), 512);
        EXPECT_TRUE(allZero(dry));

        // After some audio, a second prepare of the same size keeps the memory and clears it.
        juce::AudioBuffer<float> audio(2, 512);
        fillSine(audio, 0.9f);
        juce::MidiBuffer midi;
        processor.processBlock(audio, midi);
        // Without this the zero check after the second prepare could pass on a buffer that was
        // never written.
        ASSERT_FALSE(allZero(dry)) << "the block left its dry signal";
        float const* const before = dry.getReadPointer(0);
        processor.prepareToPlay(48000.0, 512);
        EXPECT_EQ(dry.getReadPointer(0), before);
        EXPECT_TRUE(allZero(dry));
    }
}

TEST(VexaBuilds, ThePluginBuildDelaysAndCompressesEveryChannelItIsGiven)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels);
        VexaCompressorProcessor processor(Build::plugin);
        setValue(processor, "lookahead", 1.0f);
        // With a hard knee a 0 dB peak settles near -30 + 30 / 8 = -26.25 dB, about 0.05. The
        // limit of 0.2 at the end, about -14 dB, leaves room for ripple in the gain, yet fails for
        // a channel that passes uncompressed.
        setValue(processor, "threshold", -30.0f);
        setValue(processor, "ratio", 8.0f);
        setValue(processor, "knee", 0.0f);
        setValue(processor, "attack", 0.0f);
        processor.prepareToPlay(48000.0, 512);
        int const delay = processor.getCompressor().getLookaheadSamples();
        // 48000 × 0.005 = 240. This must hold before going on, because delay is used below as a
        // sample index inside the 512-sample block.
        ASSERT_EQ(delay, 240);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> audio(channels, 512);
        // Block 0 carries a lone impulse for the delay; the seven sine blocks after it, 3584
        // samples or about 75 ms, let the gain settle before the last one is measured.
        for (int block = 0; block < 8; ++block)
        {
            audio.clear();
            for (int c = 0; c < channels; ++c)
                audio.setSample(c, 0, block == 0 ? 1.0f : 0.0f);
            if (block > 0)
                fillSine(audio, 1.0f);
            processor.processBlock(audio, midi);
            if (block == 0)
                for (int c = 0; c < channels; ++c)
                {
                    // The impulse comes out 240 samples late.
                    EXPECT_EQ(audio.getSample(c, 0), 0.0f) << c;
                    EXPECT_NE(audio.getSample(c, delay), 0.0f) << c;
                }
        }
        // A full-scale sine 30 dB over the threshold at 8:1 comes out far below full scale.
        for (int c = 0; c < channels; ++c)
            EXPECT_LT(audio.getMagnitude(c, 0, 512), 0.2f) << c;
    }
}

class VexaPluginEditor : public ::testing::Test
{
protected:
    // A test may call this more than once: the new editor is then made first and the old one
    // deleted after it. setSize lays the children out for the wanted height.
    void open(int height = VexaCompressorEditor::editorHeight)
    {
        VexaCompressorEditor::install();
        m_editor.reset(dynamic_cast<VexaCompressorEditor*>(m_processor.createEditor()));
        ASSERT_NE(m_editor, nullptr);
        ASSERT_TRUE(m_editor->plugin());
        m_editor->setSize(VexaCompressorEditor::editorWidth, height);
    }

    // Declared first, so it is destroyed last. The editor is declared after the processor because
    // it must be gone before the processor it belongs to.
    ZoomOff m_zoomOff;
    VexaCompressorProcessor m_processor { Build::plugin };
    std::unique_ptr<VexaCompressorEditor> m_editor;
};

TEST_F(VexaPluginEditor, PlainKnobsWithoutValueBoxesOrWheel)
{
    open();
    EXPECT_EQ(m_editor->m_lookAndFeel.m_flags, 16u);
    for (auto& knob : m_editor->m_knobs)
    {
        auto& slider = knob.m_slider;
        EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_FALSE(slider.isScrollWheelEnabled());
    }

    auto& knob = m_editor->m_knobs[VexaCompressorEditor::thresholdKnob].m_slider;
    auto* threshold = m_processor.parameters.getParameter("threshold");
    float const before = threshold->getValue();
    auto const centre = knob.getLocalBounds().getCentre().toFloat();
    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    knob.mouseWheelMove(testing_support::mouseAt(knob, centre, juce::ModifierKeys()), wheel);
    EXPECT_EQ(threshold->getValue(), before) << "the wheel leaves it";
    // Y grows downwards, so this goes 30 pixels right and 30 up, the direction that raises the
    // value. The threshold must start below its maximum for the rise to show.
    testing_support::dragThrough(knob, centre, { centre + juce::Point<float>(30, -30) });
    EXPECT_GT(threshold->getValue(), before) << "a drag moves it";
}

TEST_F(VexaPluginEditor, LabelsUseTheZoomedFontOfFourteen)
{
    open();
    auto& label = m_editor->m_knobs[0].m_label;
    struct Case
    {
        std::optional<float> multiplier;
        float height;
    };
    // The height is 14 times the multiplier, with none counting as 1: 14 × 1.5 = 21. At 0.05 the
    // product is 0.7, and the font stops at a height of 1.
    for (auto const& c : { Case { std::nullopt, 14.0f }, Case { 1.5f, 21.0f }, Case { 0.05f, 1.0f } })
    {
        kormi::ui::zsf::m_multiplier = c.multiplier;
        EXPECT_FLOAT_EQ(m_editor->m_lookAndFeel.getLabelFont(label).getHeight(), c.height);
    }
    kormi::ui::zsf::m_multiplier.reset();

    // The application's labels stay at 13 whatever the zoom.
    VexaCompressorProcessor application;
    std::unique_ptr<VexaCompressorEditor> other(dynamic_cast<VexaCompressorEditor*>(application.createEditor()));
    kormi::ui::zsf::m_multiplier = 1.5f;
    EXPECT_FLOAT_EQ(other->m_lookAndFeel.getLabelFont(label).getHeight(), 13.0f);
}

TEST_F(VexaPluginEditor, RowsWithoutGapsAndTogglesInTheMetersTopQuarter)
{
    struct Case
    {
        int editorHeight; // the knob grid is 8 less
        int rowHeight; // of each of the three rows
        juce::Rectangle<int> toggles, meter; // the Auto-Attack toggle's and the meter's rows (y, height)
    };
    // For 308 the grid is 300 high from y 4, so rows are 100. The top two span 200: the toggles
    // take a quarter, 50, then 7 pixels stay free and the meter gets 150 - 7 = 143, ending at 204
    // where the input row starts. For 158 the same sum gives 25 and 75 - 7 = 68. For 8 nothing is
    // left, and the heights stop at 0 rather than going negative.
    for (auto const& c :
         { Case { 308, 100, { 0, 4, 0, 50 }, { 0, 61, 0, 143 } }, Case { 158, 50, { 0, 4, 0, 25 }, { 0, 36, 0, 68 } },
           Case { 8, 0, { 0, 4, 0, 0 }, { 0, 4, 0, 0 } } })
    {
        SCOPED_TRACE(c.editorHeight);
        open(c.editorHeight);
        auto const& k = m_editor->m_knobs;
        EXPECT_EQ(k[VexaCompressorEditor::attackKnob].getBounds().getY(), 4);
        EXPECT_EQ(k[VexaCompressorEditor::attackKnob].getHeight(), c.rowHeight);
        EXPECT_EQ(k[VexaCompressorEditor::releaseKnob].getY(), 4 + c.rowHeight);
        EXPECT_EQ(k[VexaCompressorEditor::inputKnob].getY(), 4 + 2 * c.rowHeight);
        EXPECT_EQ(k[VexaCompressorEditor::inputKnob].getHeight(), c.rowHeight);

        auto const& attack = m_editor->m_autoAttack;
        EXPECT_EQ(attack.getY(), c.toggles.getY());
        EXPECT_EQ(attack.getHeight(), c.toggles.getHeight());
        EXPECT_EQ(m_editor->m_autoRelease.getY(), c.toggles.getY());
        auto const& meter = m_editor->m_meter;
        EXPECT_EQ(meter.getY(), c.meter.getY());
        EXPECT_EQ(meter.getHeight(), c.meter.getHeight());
        // The meter spans the middle two columns; the toggles share its width.
        EXPECT_EQ(attack.getX(), meter.getX());
        EXPECT_EQ(m_editor->m_autoRelease.getRight(), meter.getRight());
    }
}

TEST_F(VexaPluginEditor, DefaultColoursOverWhateverLiesBehind)
{
    juce::Colour const behind(0xFF00A050);
    setValue(m_processor, "autoattack", 1.0f);
    open();
    m_editor->m_meter.m_needle.m_value = -100.0f; // at the scale's minimum
    auto const image = testing_support::snapshotOn(*m_editor, behind, "vxc/vexa_compressor_plugin.png");

    // No background: the colour behind shows between the knobs.
    auto const gap =
        m_editor->m_knobs[VexaCompressorEditor::attackKnob].getBounds().getBottomLeft() + juce::Point<int>(1, -1);
    // (1, 1) lies above the grid, which starts at y 4. The second point is inside the attack
    // knob's own bounds, near the corner: getBottomLeft gives the y just below the component,
    // hence the -1.
    EXPECT_EQ(image.getPixelAt(1, 1), behind);
    EXPECT_EQ(image.getPixelAt(gap.x, gap.y), behind);

    // isInk is true for a pixel that differs from the colour by more than the tolerance, so its
    // negation counts the pixels that match.
    auto count = [&](juce::Rectangle<int> area, juce::Colour colour, int tolerance) {
        return testing_support::countWhere(
            image, area, [&](juce::Colour p) { return !testing_support::isInk(p, colour, tolerance); });
    };
    // Auto-Attack on: white face with FF191A1C text; Auto-Release off: the reverse.
    auto const on = m_editor->m_autoAttack.getBounds();
    auto const off = m_editor->m_autoRelease.getBounds();
    EXPECT_EQ(image.getPixelAt(on.getX() + 4, on.getCentreY()), juce::Colours::white);
    // Smoothed glyph edges blend with the face, hence the wide tolerance and a low minimum instead
    // of an exact count; reduced(3) leaves out the edge.
    EXPECT_GT(count(on.reduced(3), juce::Colour(0xFF191A1C), 40), 10);
    EXPECT_EQ(image.getPixelAt(off.getX() + 4, off.getCentreY()), juce::Colour(0xFF191A1C));
    EXPECT_GT(count(off.reduced(3), juce::Colours::white, 40), 10);

    // The meter: FF44454D face, FFC8C8C8 ticks, the needle FF8B0000 at the start angle
    // (up and to the left of its pivot, 2 pixels thick).
    auto const& meter = m_editor->m_meter;
    auto const meterArea = meter.getBounds();
    EXPECT_GT(count(meterArea, juce::Colour(0xFF44454D), 2), 100);
    EXPECT_GT(count(meterArea, juce::Colour(0xFFC8C8C8), 8), 20);
    // The needle's area is relative to the meter, while the image uses the editor's coordinates.
    auto const area = meter.m_needle.m_area.toFloat() + meter.getPosition().toFloat();
    juce::Point<float> const pivot(area.getCentreX(), area.getBottom());
    float const length = std::min(0.75f * area.getWidth(), 0.75f * area.getHeight());
    // Angles run clockwise from straight up. Half the length is well away from both ends of the
    // needle, where rounding to a pixel could miss it.
    auto const onNeedle = pivot.getPointOnCircumference(length * 0.5f, meter.m_startAngle).roundToInt();
    EXPECT_FALSE(testing_support::isInk(image.getPixelAt(onNeedle.x, onNeedle.y), juce::Colour(0xFF8B0000), 40))
        << image.getPixelAt(onNeedle.x, onNeedle.y).toString();
    auto const needle = testing_support::boundsWhere(
        image, meterArea, [](juce::Colour p) { return !testing_support::isInk(p, juce::Colour(0xFF8B0000), 40); });
    EXPECT_LT(needle.getRight(), (int) pivot.x + 3) << "it points left of the pivot";
    EXPECT_LT(needle.getY(), (int) pivot.y - 10) << "and up";
}
} // namespace vexa_builds_test
} // namespace
