/*
 * Lays out a grid of knobs and two auto switches around a level meter. Attachments tie the knobs
 * and switches to the parameter tree, while a timer reads the processor's atomic levels and moves
 * the needle on the message thread. install() has to run before the processor is asked for an
 * editor, because it fills the factory used there. The processor's build decides colours, knob
 * style and spacing.
 */
#include "vxc/ui/VexaCompressorEditor.h"

#include "kormi/ui/uidef.h"
#include "kormi/ui/zsf.h"
#include "vxc/VexaCompressorProcessor.h"

using kormi::ui::zsf;
namespace Color = kormi::ui::Constants::Color;

// Each entry holds the parameter id, the title, and the grid row and column counted from 1:
// Threshold sits in row 3, column 2. The entries leave rows 1–2 of columns 2–3 free for the meter.
// The order also fixes the indices into m_knobs, so attackKnob and releaseKnob must keep pointing
// at their entries.
std::array<VexaCompressorEditor::KnobInfo, VexaCompressorEditor::numKnobs> const VexaCompressorEditor::knobInfos { {
    { "inputgain", "Input", 3, 1 },
    { "makeup", "Makeup", 3, 3 },
    { "threshold", "Threshold", 3, 2 },
    { "ratio", "Ratio", 2, 4 },
    { "knee", "Knee", 1, 4 },
    { "attack", "Attack", 1, 1 },
    { "release", "Release", 2, 1 },
    { "mix", "Mix", 3, 4 },
} };

namespace
{
constexpr int vexaRowGap = 14;
constexpr int vexaInset = 4;
constexpr int vexaColumnGap = 7;
juce::Colour const vexaNeedle(0xFFC22424);
juce::Colour const vexaButtonOff(0xFF233244);
} // namespace

void VexaCompressorEditor::install()
{
    // The factory is one static shared by all processors, so calling this again just replaces it.
    // The editor is returned as a raw pointer that its receiver must delete.
    VexaCompressorProcessor::m_editorFactory_S =
        [](VexaCompressorProcessor& compressor) -> juce::AudioProcessorEditor* {
        return new VexaCompressorEditor(compressor, compressor.parameters);
    };
}

VexaCompressorEditor::VexaCompressorEditor(VexaCompressorProcessor& owner,
                                           juce::AudioProcessorValueTreeState& parameters)
    : juce::AudioProcessorEditor(owner), m_processor(owner), m_parameters(parameters), m_meter(m_lookAndFeel)
{
    if (plugin())
    {
        // The enclosing sampler editor colours it; the knobs are plain bodies.
        m_lookAndFeel.m_build = vxc::Build::plugin;
        m_lookAndFeel.m_flags = kormi::ui::Knob::FULL_BODY;
    }
    else
    {
        m_lookAndFeel.m_meterFace = Color::BACKGROUND_TAB.brighter(0.4f);
        m_lookAndFeel.m_meterScale = Color::STD_OUTLINE;
        m_lookAndFeel.m_needle = vexaNeedle;
        m_lookAndFeel.m_buttonOff = vexaButtonOff;
        m_lookAndFeel.m_buttonOutline = Color::STD_OUTLINE;
    }
    // Children without a look-and-feel of their own find this one through their parent.
    setLookAndFeel(&m_lookAndFeel);

    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = m_knobs[(size_t) i];
        addAndMakeVisible(knob);
        // The id must name a parameter in the tree; the attachment then gives the knob that
        // parameter's range and current value.
        knob.m_attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
            m_parameters, knobInfos[(size_t) i].parameterId, knob.m_slider);
        knob.m_label.setText(knobInfos[(size_t) i].title, juce::dontSendNotification);
        if (plugin())
        {
            knob.m_slider.setScrollWheelEnabled(false);
            // Removes the value text that LabeledSlider puts below the knob.
            knob.m_slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        }
    }

    struct AutoButton
    {
        // Button and attachment are references, so the loop works on the editor's members and can
        // assign the attachment even though b is const.
        juce::TextButton& button;
        char const* text;
        char const* parameterId;
        std::unique_ptr<kormi::dsp::ButtonAttachment>& attachment;
    };
    for (auto const& b : { AutoButton { m_autoAttack, "Auto-Attack", "autoattack", m_autoAttackAttachment },
                           AutoButton { m_autoRelease, "Auto-Release", "autorelease", m_autoReleaseAttachment } })
    {
        addAndMakeVisible(b.button);
        b.button.setButtonText(b.text);
        b.button.setClickingTogglesState(true);
        b.button.setToggleState(false, juce::dontSendNotification);
        // Listening starts before the attachment is made, so a click notice raised while it takes
        // up the stored value already reaches buttonClicked and sets the knob's state.
        b.button.addListener(this);
        b.button.getProperties().set(kormi::dsp::ButtonAttachment::behaviourProperty, false);
        b.attachment = std::make_unique<kormi::dsp::ButtonAttachment>(m_parameters, b.parameterId, b.button);
    }

    addAndMakeVisible(m_meter);
    m_meter.setMode(vxc::Meter::gainReduction);

    // setSize calls resized() at once, so it follows the set-up of the children; the timer starts
    // last, on a finished editor.
    setSize(editorWidth, editorHeight);
    startTimer(timerPeriodMs);
}

VexaCompressorEditor::~VexaCompressorEditor()
{
    // Stopped first, since the callback uses the meter and the processor.
    stopTimer();
    // The look-and-feel is a member, so the editor must let go of it before it is destroyed.
    setLookAndFeel(nullptr);
    m_autoAttackAttachment.reset();
    m_autoReleaseAttachment.reset();
    m_autoAttack.removeListener(this);
    m_autoRelease.removeListener(this);
}

bool VexaCompressorEditor::plugin() const
{
    return m_processor.build() == vxc::Build::plugin;
}

void VexaCompressorEditor::paint(juce::Graphics& g)
{
    if (!plugin()) // the plug-in's shows the sampler editor behind it
        g.fillAll(Color::BACKGROUND_TEXT_EDITOR);
}

void VexaCompressorEditor::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop(std::min(area.getHeight(), zsf::scaled(vexaInset)));
    area.removeFromBottom(std::min(area.getHeight(), zsf::scaled(vexaInset)));

    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.templateColumns = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)),
                             Track(juce::Grid::Fr(1)) };
    grid.templateRows = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    grid.columnGap = juce::Grid::Px(zsf::scaled(vexaColumnGap));
    grid.rowGap = juce::Grid::Px(plugin() ? 0 : vexaRowGap);
    for (int i = 0; i < numKnobs; ++i)
    {
        auto const& info = knobInfos[(size_t) i];
        // The area is start row, start column, end row, end column, with the end lines exclusive:
        // Ratio at row 2, column 4 becomes 2, 4, 3, 5, a single cell.
        grid.items.add(
            juce::GridItem(m_knobs[(size_t) i]).withArea(info.row, info.column, info.row + 1, info.column + 1));
    }
    // Covers two rows and two columns; this placement is provisional, as the cell is divided again
    // below.
    grid.items.add(juce::GridItem(m_meter).withArea(1, 2, 3, 4));
    grid.performLayout(area);

    // The toggles over the meter: the application's below a strip of the row gap.
    auto const cell = m_meter.getBounds();
    // In the application, a cell 214 high gives r = 14 and h1 = 200. The toggles take 30 of that,
    // and with a scaled gap of 7, s is 50 + 7 = 57, so the meter starts 71 below the cell's top
    // and is 143 high.
    int const r = plugin() ? 0 : std::min(cell.getHeight(), vexaRowGap);
    int const h1 = cell.getHeight() - r;
    juce::Grid strip;
    strip.templateColumns = { Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)) };
    strip.templateRows = { Track(juce::Grid::Fr(1)) };
    strip.columnGap = juce::Grid::Px(zsf::scaled(vexaColumnGap));
    strip.rowGap = juce::Grid::Px(0);
    strip.items.add(juce::GridItem(m_autoAttack).withArea(1, 1));
    strip.items.add(juce::GridItem(m_autoRelease).withArea(1, 2));
    float const toggles = plugin() ? 0.25f : 0.15f;
    strip.performLayout({ cell.getX(), cell.getY() + r, cell.getWidth(), std::max(0, (int) ((float) h1 * toggles)) });

    // Limited to h1 so that a very low cell gives the meter a height of 0, not a negative one.
    int const s = std::min(h1, (int) ((float) h1 * 0.25f + (float) zsf::scaled(vexaColumnGap)));
    m_meter.setBounds(cell.getX(), cell.getY() + r + s, cell.getWidth(), h1 - s);
}

// Switching auto on disables the matching manual knob; its value and parameter are left as they
// are.
void VexaCompressorEditor::buttonClicked(juce::Button* button)
{
    // The knob's state follows the switch's state, so a repeated notice cannot undo it.
    if (button == &m_autoAttack)
        m_knobs[attackKnob].setEnabled(!m_autoAttack.getToggleState());
    else if (button == &m_autoRelease)
        m_knobs[releaseKnob].setEnabled(!m_autoRelease.getToggleState());
}

// After a mode change the needle keeps the old level until the next tick brings the one for the
// new mode.
void VexaCompressorEditor::timerCallback()
{
    std::atomic<float>* level = nullptr;
    switch (m_meter.m_mode)
    {
        case vxc::Meter::gainReduction: level = &m_processor.gainReduction; break;
        case vxc::Meter::input: level = &m_processor.inputLevel; break;
        case vxc::Meter::output: level = &m_processor.outputLevel; break;
        // The selector reports 0 when nothing is selected; such a mode leaves the needle where it
        // is.
        default: return;
    }
    float const value = level->load();
    // Both sides are unlimited levels, since needleAngle() applies the scale's limits only when
    // drawing. An exact comparison therefore skips the repaint just while the level is unchanged.
    if (value == m_meter.m_needle.m_value)
        return;
    m_meter.m_needle.m_value = value;
    m_meter.m_needle.repaint();
}
