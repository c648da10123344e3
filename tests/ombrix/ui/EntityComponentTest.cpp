/*
 * Checks the editor frame of a sound entity: where each layout number puts knobs, sliders, choices
 * and plot, how widgets follow their model, and how colours follow bypass. The geometry tests
 * build the frame with a fixed layout and size, whereas the others take the editor that show() or
 * EntityComponent::create() gives for the entity. A modulator's editor is linked to that of the
 * processor it acts on through their skins, so the tests open the processor's editor first.
 * Changes are sent synchronously, which lets results be read on the next line; colours are read
 * from the plot or counted in snapshots.
 */
#include "EntityEditorKit.h"

#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace entity_component_test
{
using kormi::ui::zsf;
using ombrix::Modulator;
using ombrix::Processor;
using ombrix::ui::EntityComponent;

class EntityFrame : public ombrix_testing::EntityEditorFixture
{
protected:
    // Adds a portamento to the instrument's chain and returns the plain pointer for the test to
    // work with; the test does not delete it.
    Processor::Portamento* addPortamento()
    {
        auto* p = new Processor::Portamento();
        instrument->addProcessor(chain, p);
        return p;
    }

    // Builds a frame with the layout number given by the test. The skin is a portamento's whatever
    // the entity, as the tests using this look at positions and not at colours. The frame becomes
    // a child of the editor window, and setting its bounds is what lays out its widgets.
    std::unique_ptr<EntityComponent> frame(ombrix::Hierarchy const& h, int layout, int w, int height)
    {
        auto e = std::make_unique<EntityComponent>(h, new ombrix::ui::PortamentoSkin(), layout);
        editor->addAndMakeVisible(*e);
        e->setBounds(0, 0, w, height);
        return e;
    }

    // The colour the plot draws its first curve with. The frame must have a plot, so layouts
    // without one cannot be asked.
    static juce::Colour curveColour(EntityComponent& e)
    {
        return static_cast<cmp::PlotLookAndFeel&>(*e.m_pGraph).findColour(cmp::PlotLookAndFeel::firstGraphLine);
    }

    // Compares channel by channel and ignores alpha. With the default tolerance a red of 100
    // matches 124 but not 125.
    static bool near(juce::Colour a, juce::Colour b, int tolerance = 24)
    {
        return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
               && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
    }
};

TEST_F(EntityFrame, AKnobRowFollowsTheZoom)
{
    auto* portamento = addPortamento();
    for (float zoom : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(zoom);
        // The zoom has to be in place before the frame is built; the first pass runs with the
        // multiplier left alone.
        if (zoom != 1.0f)
            zsf::m_multiplier = zoom;
        auto e = frame(at(portamento), 0, 400, 200);
        ASSERT_EQ(e->m_parameters.size(), 4);
        int const knob = (int) (35 * zoom);
        // Margins and knob size scale, the extra 16 px of height do not: a knob is 35 x 51 at zoom
        // 1 and 70 x 86 at zoom 2, where the last one starts at 14 + 3 * 70 = 224.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(e->m_parameters[i]->getBounds(),
                      juce::Rectangle<int>((int) (7 * zoom) + i * knob, (int) (31 * zoom), knob, knob + 16))
                << i;
        EXPECT_EQ(e->preferedHeight(), 0);
        EXPECT_TRUE(e->getGraphRect().isEmpty());
    }
}

TEST_F(EntityFrame, ASliderColumnWithItsPlot)
{
    auto* lfo = attach<Modulator::Oscillator>();
    auto e = frame(at(amp, lfo), 1, 600, 203);
    ASSERT_EQ(e->m_parameters.size(), 5);
    // Rows are 26 high with 7 between them, so the fifth starts at 31 + 4 * 33 = 163.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(e->m_parameters[i]->getBounds(), juce::Rectangle<int>(7, 31 + 33 * i, 170, 26)) << i;
    // Five rows of 33 below the top 31 end at 196, and a margin of 7 makes 203. The frame was
    // given this very height, so the plot beside the rows ends at 196 as well.
    EXPECT_EQ(e->preferedHeight(), 203);
    // Starts 7 px right of the sliders (7 + 170 + 7) and stops 10 px short of the frame's width of
    // 600. The plot component sits one pixel inside on each side.
    EXPECT_EQ(e->getGraphRect(), juce::Rectangle<int>(184, 31, 406, 165));
    ASSERT_NE(e->m_pGraph, nullptr);
    EXPECT_EQ(e->m_pGraph->getBounds(), juce::Rectangle<int>(185, 32, 404, 163));
    EXPECT_TRUE(e->m_pGraph->m_compact);
    EXPECT_EQ(e->m_pGraph->m_modulator, lfo);
    EXPECT_EQ(e->m_pToolbar->getBounds(), juce::Rectangle<int>(0, 8, 590, 12));
}

TEST_F(EntityFrame, ChoicesFormAColumnAtTheRight)
{
    auto* lfo = attach<Modulator::Oscillator>();
    auto e = frame(at(amp, lfo), 1, 300, 120);
    ASSERT_EQ(e->m_choices.size(), 2);
    // The column ends 14 px before the right edge of 300, and its rows are 32 apart: 22 high with
    // a gap of 10.
    EXPECT_EQ(e->m_choices[0]->getBounds(), juce::Rectangle<int>(214, 35, 72, 22));
    EXPECT_EQ(e->m_choices[1]->getBounds(), juce::Rectangle<int>(214, 67, 72, 22));

    auto none = frame(at(amp, lfo), 3, 300, 120);
    EXPECT_EQ(none->m_parameters.size(), 0);
    EXPECT_EQ(none->m_choices.size(), 0);
}

TEST_F(EntityFrame, AModelChangeMovesItsWidgetOnly)
{
    auto e = show(at(amp));
    ASSERT_EQ(e->m_parameters.size(), 4); // Gain, Pan, Width's hidden row and its knob
    // Sent synchronously, so the knob has moved before the next line reads it. Gain's knob is
    // checked against the model to show that it stayed in place.
    amp->setValueOf(Processor::AMP::Pan, 0.5f, juce::sendNotificationSync);
    EXPECT_NEAR(e->m_parameters[1]->control().getValue(), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(e->m_parameters[0]->control().getValue(), amp->floatValue(0));
}

TEST_F(EntityFrame, BypassColoursOfCurves)
{
    // Bypass is raised step by step, from the entity itself to the amplifier above a modulator and
    // then the whole layer, as each level affects the curves differently.
    auto const bypassed = ombrix::ui::editorSkin().entity_param_bypassed;
    auto ampEditor = show(at(amp));
    auto* velocity = attach<Modulator::Velocity>();
    auto velocityEditor = show(at(amp, velocity), { 10, 170, 420, 120 });
    auto* portamento = addPortamento();
    auto glide = show(at(portamento), { 10, 300, 420, 170 });
    ASSERT_NE(glide->m_pGraph, nullptr);
    auto const thump = velocityEditor->m_pSkin->param_thump();
    EXPECT_EQ(curveColour(*velocityEditor), thump);

    // The portamento bypassed alone: its curve keeps its colour.
    portamento->setBypass(true, juce::sendNotificationSync);
    EXPECT_EQ(curveColour(*glide), glide->m_pSkin->param_thump());

    // The amplifier a modulator acts on bypassed: the modulator's curve and widgets.
    amp->setBypass(true, juce::sendNotificationSync);
    EXPECT_EQ(curveColour(*velocityEditor), bypassed);
    EXPECT_EQ(velocityEditor->m_parameters[0]->control().findColour(juce::Slider::thumbColourId), bypassed);
    amp->setBypass(false, juce::sendNotificationSync);
    EXPECT_EQ(curveColour(*velocityEditor), thump);

    // The layer bypassed: every curve of its editors, read in pixels.
    layer->setBypass(true, juce::sendNotificationSync);
    // Makes the editors take their colours again before they are read.
    ombrix::ui::editorSkin().notifyListeners();
    EXPECT_EQ(curveColour(*glide), bypassed);
    auto const image = testing_support::snapshotOf(*velocityEditor, "entity_editor/velocity_layer_bypassed.png");
    auto const graph = velocityEditor->getGraphRect();
    // The snapshot is of this editor alone, so the graph's rectangle applies without an offset.
    // The tight tolerance of 6 keeps the two colours apart.
    EXPECT_GT(testing_support::countWhere(image, graph, [&](juce::Colour c) { return near(c, bypassed, 6); }), 20);
    EXPECT_EQ(testing_support::countWhere(image, graph, [&](juce::Colour c) { return near(c, thump, 6); }), 0);
}

// editorOf() answers with the newest living editor of an entity and falls back to an older one
// when that closes, then to null. A modulator's skin points at its parent's skin, and that pointer
// has to be cleared when the parent's editor goes, or the next repaint would read freed memory.
TEST_F(EntityFrame, LinksNeverOutliveTheirEditors)
{
    auto* velocity = attach<Modulator::Velocity>();
    // The editor window's processors panel has editors of both too: only this test's count.
    editor->m_instrumentView.m_processors.m_pGroup.reset();
    auto ampEditor = show(at(amp));
    auto velocityEditor = show(at(amp, velocity), { 10, 170, 420, 120 });
    EXPECT_EQ(EntityComponent::editorOf(amp), ampEditor.get());
    EXPECT_EQ(EntityComponent::editorOf(velocity), velocityEditor.get());
    EXPECT_EQ(velocityEditor->m_pSkin->m_pParent, ampEditor->m_pSkin.get());

    // A second editor of the amplifier is the link while it lives.
    auto second = show(at(amp), { 500, 40, 300, 120 });
    EXPECT_EQ(EntityComponent::editorOf(amp), second.get());
    second.reset();
    EXPECT_EQ(EntityComponent::editorOf(amp), ampEditor.get());

    ampEditor.reset();
    EXPECT_EQ(EntityComponent::editorOf(amp), nullptr);
    // The modulator's editor outlives its parent here, so the repaint and the colour change below
    // run without a parent skin.
    EXPECT_EQ(velocityEditor->m_pSkin->m_pParent, nullptr);
    // Painting and re-colouring after the parent went read no freed skin.
    testing_support::snapshotOf(*velocityEditor, "entity_editor/velocity_without_parent.png");
    ombrix::ui::editorSkin().notifyListeners();
    velocityEditor.reset();
    EXPECT_EQ(EntityComponent::editorOf(velocity), nullptr);
}

TEST_F(EntityFrame, SnapshotOfAVelocityEditorUnderItsAmplifier)
{
    auto* velocity = attach<Modulator::Velocity>();
    // Declared before the two editors, so it is destroyed after them. A common parent lets a
    // single snapshot show both.
    juce::Component box;
    box.setSize(440, 290);
    editor->addAndMakeVisible(box);
    auto ampEditor = EntityComponent::create(at(amp));
    auto velocityEditor = EntityComponent::create(at(amp, velocity));
    box.addAndMakeVisible(*ampEditor);
    box.addAndMakeVisible(*velocityEditor);
    ampEditor->setBounds(0, 0, 200, 100);
    velocityEditor->setBounds(10, 106, 430, velocityEditor->preferedHeight() + 60);
    auto const background = ombrix::ui::editorSkin().window_background;
    auto const thump = velocityEditor->m_pSkin->param_thump();

    for (bool bypass : { false, true })
    {
        SCOPED_TRACE(bypass);
        velocity->setBypass(bypass, juce::sendNotificationSync);
        auto const image = testing_support::snapshotOn(
            box, background, bypass ? "entity_editor/velocity_bypassed.png" : "entity_editor/velocity.png");
        auto const v = velocityEditor->getBounds();
        // Titles carry ink in both states.
        auto const isText = [&](juce::Colour c) { return near(c, velocityEditor->m_pSkin->panel_back_font(), 40); };
        EXPECT_GT(testing_support::countWhere(image, { v.getX(), v.getY(), v.getWidth(), 24 }, isText), 10);
        // The graph's rectangle is relative to its editor, while the image covers the box, so the
        // editor's position is added.
        auto const graph = velocityEditor->getGraphRect() + v.getPosition();
        int const curvePixels =
            testing_support::countWhere(image, graph, [&](juce::Colour c) { return near(c, thump, 8); });
        if (bypass)
            EXPECT_EQ(curvePixels, 0);
        else
            EXPECT_GT(curvePixels, 40);
        // The knobs of the amplifier are drawn in its thumb colour.
        auto const knobs = ampEditor->m_parameters[0]->getBounds();
        // Checked in both passes: bypassing the modulator must not grey the amplifier it acts on.
        EXPECT_GT(testing_support::countWhere(
                      image, knobs, [&](juce::Colour c) { return near(c, ampEditor->m_pSkin->param_thump(), 30); }),
                  20);
    }
}
} // namespace entity_component_test
} // namespace
