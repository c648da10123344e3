/*
 * Puts processors into an instrument's chains, opens the editor for each position and checks its
 * class, layout, colours and reaction to input. Most tests follow one path: add a processor,
 * describe its place as a hierarchy, create the editor from that and read the editor's members
 * directly. Many bounds are compared as exact pixels, so a change to a layout has to be matched
 * here. Two tests alter the shared skin palette and put it back before they end, because later
 * tests read the same object. One test runs the equaliser's audio without an instrument or an
 * editor.
 */
#include "EntityEditorKit.h"

#include "ombrix/processor/Compressor.h"
#include "ombrix/processor/EQ.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"
#include "ombrix/ui/ProcessorComponents.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"

#include "vxc/ui/SCLookAndFeel.h"
#include "vxc/ui/VexaCompressorEditor.h"

#include "kormi/dsp/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
namespace processor_components_test
{
using ombrix::Processor;
using ombrix::ui::EntityComponent;

// Supplies the processors under test; the instrument, layer, chain, amplifier and editor they work
// with come from the base fixture.
class ProcessorEditors : public ombrix_testing::EntityEditorFixture
{
protected:
    // Creates a processor and hands it to the instrument. Without an argument it goes into the
    // fixture's chain, otherwise into the one given, such as a layer's insert chain. The returned
    // pointer is for inspection, and the tests do not delete it.
    template <typename P>
    P* add(ombrix::Chain* c = nullptr)
    {
        auto* p = new P();
        instrument->addProcessor(c != nullptr ? c : chain, p);
        return p;
    }
};

TEST_F(ProcessorEditors, TheFactoryPicksTheEditorByClass)
{
    // The returned owner is a temporary, so each editor lives until the end of its EXPECT
    // statement, just long enough for the cast to look at its class.
    auto kindOf = [&](Processor* p) { return EntityComponent::create(at(p)); };
    EXPECT_NE(dynamic_cast<ombrix::ui::PitchComponent*>(kindOf(add<Processor::Pitch>()).get()), nullptr);
    EXPECT_NE(dynamic_cast<ombrix::ui::PortamentoComponent*>(kindOf(add<Processor::Portamento>()).get()), nullptr);
    EXPECT_NE(dynamic_cast<ombrix::ui::FilterComponent::StateVariable*>(
                  kindOf(add<Processor::Filter::StateVariable>()).get()),
              nullptr);
    // The amplifier comes with the fixture, so it is not added first like the others.
    EXPECT_NE(dynamic_cast<ombrix::ui::AMPComponent*>(kindOf(amp).get()), nullptr);
    EXPECT_NE(dynamic_cast<ombrix::ui::SendsComponent*>(kindOf(add<Processor::Sends>()).get()), nullptr);
}

// Both editors want a height of 104. The filter's two choices sit one per row at the right: 214 +
// 72 = 286, which leaves a margin of 14 in a width of 300, and the rows are 67 - 35 = 32 apart.
TEST_F(ProcessorEditors, PitchAndFilterAreTwoRows)
{
    auto pitch = show(at(add<Processor::Pitch>()), { 0, 0, 300, 104 });
    EXPECT_EQ(pitch->m_parameters.size(), 2);
    EXPECT_EQ(pitch->preferedHeight(), 104);
    auto filter = show(at(add<Processor::Filter::StateVariable>()), { 0, 0, 300, 104 });
    EXPECT_EQ(filter->preferedHeight(), 104);
    ASSERT_EQ(filter->m_choices.size(), 2);
    EXPECT_EQ(filter->m_choices[0]->getBounds(), juce::Rectangle<int>(214, 35, 72, 22));
    EXPECT_EQ(filter->m_choices[1]->getBounds(), juce::Rectangle<int>(214, 67, 72, 22));
}

// Choosing the reference point decides whether the parameter URefPt can be edited; the second half
// checks where the choices and the curve are placed.
TEST_F(ProcessorEditors, TheReferencePointOfTheGlide)
{
    auto* portamento = add<Processor::Portamento>();
    auto e = show(at(portamento), { 0, 0, 600, 236 });
    auto* uref = e->m_parameters[Processor::Portamento::URefPt];
    // The parameters are indexed by their enum value, which holds only while they are created in
    // that order, so the id is verified before the control is used.
    ASSERT_EQ(uref->parameter()->id, (unsigned) Processor::Portamento::URefPt);
    for (int v = 0; v < 4; ++v)
    {
        // Choices are numbered from 1 here, so v = 3 picks number 4, the one of the four that
        // enables the parameter. Going through the others first shows that it is disabled for
        // them.
        e->m_choices[Processor::Portamento::RefPt]->choose(v + 1);
        EXPECT_EQ(uref->isEnabled(), v == 3) << v;
    }
    // Another choice applies the same rule.
    e->m_choices[0]->choose(2);
    // The reference point is still on its fourth choice from the loop, so changing an unrelated
    // choice must leave the parameter enabled.
    EXPECT_TRUE(uref->isEnabled());
    EXPECT_EQ(e->preferedHeight(), 236);

    // The last four choices in a 2 x 2 grid below the four rows, the first two in the
    // right column beside the trimmed curve.
    ASSERT_EQ(e->m_choices.size(), 6);
    // 600 - 86 = 514, the same distance from the right edge as the filter's choices have: 300 - 86
    // = 214.
    EXPECT_EQ(e->m_choices[0]->getX(), 600 - 86);
    EXPECT_EQ(e->m_choices[1]->getX(), 600 - 86);
    // Four rows of 33 below a top of 34 put the grid at 34 + 132 = 166.
    int const top = 34 + 4 * 33;
    EXPECT_EQ(e->m_choices[2]->getY(), top);
    EXPECT_EQ(e->m_choices[3]->getY(), top);
    EXPECT_GT(e->m_choices[4]->getY(), top);
    EXPECT_EQ(e->m_choices[2]->getX(), 14);
    EXPECT_LT(e->m_choices[2]->getRight(), e->m_choices[3]->getX());
    // At least 7 pixels stay free between the grid and the curve.
    EXPECT_LE(e->m_choices[3]->getRight(), e->m_pGraph->getX() - 7);
    auto const graph = e->getGraphRect();
    EXPECT_EQ(e->m_pGraph->getY(), graph.getY() + 1 + 66);
}

// The third parameter is hidden and the fourth is a knob in the corner: its left edge is 300 - 14
// - 55 = 231, so it ends 14 pixels before the right edge.
TEST_F(ProcessorEditors, TheAmplifiersWidthIsAKnobAtTheTopRight)
{
    auto e = show(at(amp), { 0, 0, 300, 104 });
    ASSERT_EQ(e->m_parameters.size(), 4);
    EXPECT_TRUE(e->m_parameters[0]->isVisible());
    EXPECT_TRUE(e->m_parameters[1]->isVisible());
    EXPECT_FALSE(e->m_parameters[2]->isVisible());
    auto* knob = e->m_parameters[3];
    EXPECT_EQ(knob->m_layout, 0);
    EXPECT_EQ(knob->getBounds(), juce::Rectangle<int>(300 - 14 - 55, 31, 55, 55));
    EXPECT_EQ(e->preferedHeight(), 104);
    // The notification is synchronous, so the knob can be read on the next line without running
    // the message loop.
    amp->setValueOf(Processor::AMP::Width, 0.5f, juce::sendNotificationSync);
    EXPECT_NEAR(knob->control().getValue(), 0.5, 1e-6);
}

TEST_F(ProcessorEditors, SendsAreFourColumnsWithoutAToolbar)
{
    auto e = show(at(add<Processor::Sends>()), { 0, 0, 400, 96 });
    ASSERT_EQ(e->m_parameters.size(), 4);
    // An empty rectangle means that the toolbar takes no space.
    EXPECT_TRUE(e->m_pToolbar->getBounds().isEmpty());
    EXPECT_EQ(e->preferedHeight(), 96);
    int const width = e->m_parameters[0]->getWidth();
    // Every column starts at 33 and is 96 - 33 - 7 = 56 high. Widths and gaps may be off by one
    // pixel, since the width need not divide evenly into four columns with gaps of 7.
    for (int k = 0; k < 4; ++k)
    {
        auto const b = e->m_parameters[k]->getBounds();
        EXPECT_EQ(b.getY(), 33) << k;
        EXPECT_EQ(b.getHeight(), 96 - 33 - 7) << k;
        EXPECT_NEAR(b.getWidth(), width, 1) << k;
        if (k > 0)
        {
            EXPECT_NEAR(b.getX(), e->m_parameters[k - 1]->getRight() + 7, 1) << k;
        }
    }
    EXPECT_NEAR(e->m_parameters[3]->getRight(), 400, 1);
}

TEST_F(ProcessorEditors, TheEqualiserShowsItsGraph)
{
    auto* eq = add<Processor::EQ>();
    auto e = EntityComponent::create(at(eq));
    auto* eqEditor = dynamic_cast<ombrix::ui::EQComponent*>(e.get());
    ASSERT_NE(eqEditor, nullptr);
    // The editor is created by hand instead of with show, since the test needs the concrete type
    // to reach the graph.
    editor->addAndMakeVisible(*eqEditor);
    eqEditor->setBounds(0, 0, 500, 160);
    EXPECT_EQ(eqEditor->preferedHeight(), 160);
    ASSERT_NE(eqEditor->m_eqGraph, nullptr);
    // The graph keeps 3 pixels free at the left, right and bottom and starts at 31: 500 - 2 * 3 =
    // 494 wide and 160 - 31 - 3 = 126 high.
    EXPECT_EQ(eqEditor->m_eqGraph->getBounds(), juce::Rectangle<int>(3, 31, 494, 126));
    EXPECT_EQ(eqEditor->m_parameters.size(), 0);
}

// Whatever the bus says, a band must be able to filter ten channels, so buffers of ten channels
// are passed to an effect set up for two or for one.
TEST(SamplerEqualiser, TenFilterStatesPerBandWhateverTheBusZeroedByEveryPrepare)
{
    struct Case
    {
        char const* name;
        int outputs; // the application's build would keep one state per output channel
    };
    // (No output at all is refused by the effect's bus rule, so mono stands for "not two".)
    for (auto const& c : { Case { "stereo", 2 }, Case { "mono", 1 } })
    {
        SCOPED_TRACE(c.name);
        Processor::EQ eq;
        eq.effect().setPlayConfigDetails(c.outputs, c.outputs, 48000.0, 512);
        ASSERT_EQ(eq.effect().getTotalNumOutputChannels(), c.outputs);
        auto& band = *eq.effect().bands().front();
        band.m_pOn->setValueNotifyingHost(1.0f);
        band.m_pDecibels->setValueNotifyingHost(1.0f); // its highest gain
        juce::MidiBuffer midi;
        // The second round is the one that can catch leftover state: by then the first round's
        // sine waves have gone through the filters, and the next prepare has to clear what they
        // left.
        for (int round = 0; round < 2; ++round)
        {
            eq.prepareToPlay(48000.0, 512);
            for (auto const& b : eq.effect().bands())
                EXPECT_EQ(b->numFilterStates(), 10u) << round;

            // Silence after a prepare stays silent: no state rings on from earlier audio.
            juce::AudioBuffer<float> silence(10, 512);
            // A new AudioBuffer does not zero its samples, so the silence has to be made
            // explicitly.
            silence.clear();
            eq.effect().processBlock(silence, midi);
            for (int ch = 0; ch < 10; ++ch)
                EXPECT_EQ(silence.getMagnitude(ch, 0, 512), 0.0f) << round << " " << ch;

            // All ten channels are filtered by the enabled band.
            juce::AudioBuffer<float> buffer(10, 512), original(10, 512);
            // Every channel gets its own frequency, channel 9 running ten times as fast as channel
            // 0, so the channels carry different signals.
            for (int ch = 0; ch < 10; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(ch, i, (float) std::sin(0.01 * i * (ch + 1)));
            // processBlock works in place, so the input is copied before it is overwritten.
            original.makeCopyOf(buffer);
            eq.effect().processBlock(buffer, midi);
            for (int ch = 0; ch < 10; ++ch)
            {
                double difference = 0.0;
                for (int i = 0; i < 512; ++i)
                    difference += std::abs(buffer.getSample(ch, i) - original.getSample(ch, i));
                // Over 512 samples a sum of 1.0 is an average change of about 0.002 per sample,
                // far more than rounding would give, so an unfiltered channel fails.
                EXPECT_GT(difference, 1.0) << round << " " << ch;
            }
        }
    }
}

TEST_F(ProcessorEditors, ThePluginsEffectsHaveNoPresetFolderAndNoPresets)
{
    // The plug-in with an equaliser and a compressor, their editors open.
    auto* eq = add<Processor::EQ>();
    auto* compressor = add<Processor::Compressor>();
    auto eqEditor = show(at(eq));
    auto compressorEditor = show(at(compressor), { 10, 200, 600, 200 });
    ASSERT_NE(eqEditor, nullptr);
    ASSERT_NE(compressorEditor, nullptr);
    // The folders belong to the class, not to one effect, so a folder set through any effect would
    // show up here. They are checked after both editors are open, in case opening one sets a
    // folder.
    for (auto const& folder : kormi::dsp::Presets::m_workingDirectory_S)
        EXPECT_EQ(folder.getFullPathName(), juce::String());
    auto& presets = eq->effect().presets();
    EXPECT_EQ(presets.size(), 0);
    EXPECT_EQ(presets.file(kormi::dsp::Presets::factory), juce::File());
    EXPECT_EQ(presets.file(kormi::dsp::Presets::user), juce::File());

    // The compressor is the plug-in's: two delay rows, ten dry channels, its editor plain.
    EXPECT_EQ(compressor->effect().build(), vxc::Build::plugin);
    // The delay rows and the dry signal are read after a prepare with a block of 512.
    compressor->prepareToPlay(48000.0, 512);
    EXPECT_EQ(compressor->effect().getCompressor().getDelayRows(), 2);
    EXPECT_EQ(compressor->effect().getCompressor().getDrySignal().getNumChannels(), 10);
    // The cast to a reference throws if the editor has another class, while the outer cast to a
    // pointer gives null, which the assertion below catches.
    auto* vexa = dynamic_cast<VexaCompressorEditor*>(
        dynamic_cast<ombrix::ui::CompressorComponent&>(*compressorEditor).m_pCompressorEditor.get());
    ASSERT_NE(vexa, nullptr);
    EXPECT_TRUE(vexa->plugin());
    EXPECT_EQ(vexa->m_knobs[0].m_slider.getTextBoxPosition(), juce::Slider::NoTextBox);
}

// The graph's background shows whether the equaliser is bypassed, be it by itself, its chain or
// its layer, while the pads show the switch of their own band.
TEST_F(ProcessorEditors, TheEqualiserGraphTakesThePaletteAndTheBypass)
{
    auto& palette = ombrix::ui::editorSkin();
    // make_tuple stores copies of the four colours, not references, so they survive the changes
    // below. The checks use EXPECT, which carries on after a failure, so the restore at the end is
    // still reached.
    auto const saved = std::make_tuple(palette.eq_graph_background, palette.eq_graph_background_disabled,
                                       palette.eq_graph_pad_enabled, palette.eq_graph_pad_disabled);
    // The four test colours differ from one another, so an exact pixel match tells which palette
    // entry was painted.
    palette.eq_graph_background = juce::Colour(0xFF203040);
    palette.eq_graph_background_disabled = juce::Colour(0xFF402020);
    palette.eq_graph_pad_enabled = juce::Colour(0xFF00FF00);
    palette.eq_graph_pad_disabled = juce::Colour(0xFFFF00FF);

    // The equaliser goes into the layer's insert chain, so that processor, chain and layer can
    // each be bypassed in turn.
    auto* eq = add<Processor::EQ>(layer->inserts.front().get());
    auto h = at(eq, nullptr, layer->inserts.front().get(), layer);
    auto e = EntityComponent::create(h);
    editor->addAndMakeVisible(*e);
    e->setBounds(0, 0, 500, 160);
    auto& graph = *dynamic_cast<ombrix::ui::EQComponent&>(*e).m_eqGraph;
    // One band is switched off so that both pad colours appear in the same picture.
    eq->effect().bands()[1]->m_pOn->setValueNotifyingHost(0.0f);
    // The point is relative to the editor, as the picture is, and has to fall on bare background:
    // a curve, a grid line or a pad there would break the exact comparison.
    auto const probe = juce::Point<int>(graph.getX() + 60, graph.getY() + 20);
    auto const count = [](juce::Image const& image, juce::Colour c) {
        return testing_support::countWhere(image, image.getBounds(), [c](juce::Colour p) { return p == c; });
    };
    // The first case changes nothing and serves as the control. The layer case sends no
    // notification, so the disabled background there cannot depend on one arriving.
    struct Case
    {
        char const* name;
        std::function<void(bool)> bypass;
    } const cases[] = {
        { "none", [](bool) {} },
        { "processor", [&](bool b) { eq->setBypass(b, juce::sendNotificationSync); } },
        { "chain", [&](bool b) { h.chain->Entity::setBypass(b, juce::sendNotificationSync); } },
        { "layer", [&](bool b) { layer->setBypass(b, juce::dontSendNotification); } },
    };
    for (auto const& c : cases)
    {
        c.bypass(true);
        auto const image =
            testing_support::snapshotOf(*e, juce::String("entity_editor/eq_bypassed_by_") + c.name + ".png");
        bool const bypassed = juce::String(c.name) != "none";
        EXPECT_EQ(image.getPixelAt(probe.x, probe.y),
                  bypassed ? palette.eq_graph_background_disabled : palette.eq_graph_background)
            << c.name;
        // The pads follow their band's switch only.
        EXPECT_GT(count(image, palette.eq_graph_pad_enabled), 20) << c.name;
        EXPECT_GT(count(image, palette.eq_graph_pad_disabled), 20) << c.name;
        // Undone before the next case, so that just one level is bypassed at a time.
        c.bypass(false);
    }
    // tie makes a tuple of references, so this assignment writes the saved colours back into the
    // palette.
    std::tie(palette.eq_graph_background, palette.eq_graph_background_disabled, palette.eq_graph_pad_enabled,
             palette.eq_graph_pad_disabled) = saved;
}

// Covers the placing of the embedded compressor editor, the colours it takes from the palette, and
// the text input that a right click opens.
TEST_F(ProcessorEditors, TheCompressorInItsSkinAndItsTypedValues)
{
    auto* compressor = add<Processor::Compressor>();
    auto e = EntityComponent::create(at(compressor));
    auto* c = dynamic_cast<ombrix::ui::CompressorComponent*>(e.get());
    ASSERT_NE(c, nullptr);
    editor->addAndMakeVisible(*c);
    c->setBounds(0, 0, 600, 200);
    ASSERT_NE(c->m_pCompressorEditor, nullptr);
    // The embedded editor fills what is left below the top 28 pixels: 200 - 28 = 172.
    EXPECT_EQ(c->m_pCompressorEditor->getBounds(), juce::Rectangle<int>(0, 28, 600, 172));
    EXPECT_EQ(c->preferedHeight(), 200);
    auto& palette = ombrix::ui::editorSkin();
    auto* lf = dynamic_cast<vxc::SCLookAndFeel*>(&c->m_pCompressorEditor->getLookAndFeel());
    ASSERT_NE(lf, nullptr);
    EXPECT_EQ(lf->m_bodyColour, palette.compressor_param_thump);

    auto const saved = palette.compressor_meter_background;
    // The palette is changed after the editor was created, so the new meter colour reaches the
    // look and feel with the updates that the bypass changes below cause.
    palette.compressor_meter_background = juce::Colour(255, 200, 100);
    for (auto bypass :
         { std::function<void(bool)>([&](bool b) { compressor->setBypass(b, juce::sendNotificationSync); }),
           std::function<void(bool)>([&](bool b) {
               // This bypass sends no notification, so the editor has to be told to fetch its
               // colours again.
               layer->setBypass(b, juce::dontSendNotification);
               c->onSkinChanged();
           }) })
    {
        bypass(true);
        EXPECT_EQ(lf->m_bodyColour, palette.entity_param_bypassed);
        // Bypassed, the meter colour is divided by 1.3 and cut to whole numbers: 255 gives 196,
        // 200 gives 153 and 100 gives 76.
        EXPECT_EQ(lf->m_meterFace, juce::Colour(196, 153, 76));
        bypass(false);
        EXPECT_EQ(lf->m_meterFace, juce::Colour(255, 200, 100));
    }
    palette.compressor_meter_background = saved;

    // A right click on a knob offers its value text; the entered one reaches it later.
    juce::Slider* knob = nullptr;
    // Walks the children depth first and keeps the first slider found. It is a std::function
    // because a plain lambda cannot call itself by name.
    std::function<void(juce::Component&)> findKnob = [&](juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            if (auto* s = dynamic_cast<juce::Slider*>(child); s != nullptr && knob == nullptr)
                knob = s;
            findKnob(*child);
        }
    };
    findKnob(*c->m_pCompressorEditor);
    ASSERT_NE(knob, nullptr);
    // The event starts on the knob but is handed to the surrounding component, which has to work
    // out the knob from it. A left click must not open the input.
    c->mouseDown(
        testing_support::mouseAt(*knob, { 5.0f, 5.0f }, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE(editor->m_tinyTextInput.isVisible());
    c->mouseDown(
        testing_support::mouseAt(*knob, { 5.0f, 5.0f }, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    auto& input = editor->m_tinyTextInput;
    ASSERT_TRUE(input.isVisible());
    EXPECT_EQ(input.m_editor.getText(), knob->getTextFromValue(knob->getValue()));
    // A quarter of the way up the range: for 0 to 100 this would be 25.
    double const target = knob->getMinimum() + (knob->getMaximum() - knob->getMinimum()) * 0.25;
    input.m_editor.setText(knob->getTextFromValue(target));
    input.textEditorReturnKeyPressed(input.m_editor);
    // The value arrives later, so messages are pumped until it does or the limit is reached. The
    // tolerance allows for digits lost in the text: for a range of 100 it is 0.1 + 0.01 = 0.11.
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return std::abs(knob->getValue() - target) < 1e-3 * (knob->getMaximum() - knob->getMinimum()) + 0.01; },
        1000));
}

TEST_F(ProcessorEditors, SnapshotOfTheProcessorEditors)
{
    juce::Component box;
    box.setSize(600, 560);
    editor->addAndMakeVisible(box);
    // Declared after the box and so destroyed before it: the editors are gone by the time their
    // parent is.
    std::vector<std::unique_ptr<EntityComponent>> editors;
    editors.push_back(EntityComponent::create(at(amp)));
    editors.push_back(EntityComponent::create(at(add<Processor::Portamento>())));
    editors.push_back(EntityComponent::create(at(add<Processor::Sends>())));
    editors.push_back(EntityComponent::create(at(add<Processor::Filter::StateVariable>())));
    editors.push_back(EntityComponent::create(at(add<Processor::EQ>())));
    editors.push_back(EntityComponent::create(at(add<Processor::Compressor>())));
    box.setSize(600, 960);
    int y = 0;
    for (auto& e : editors)
    {
        box.addAndMakeVisible(*e);
        // An editor lower than 104 is raised to it, as the sends with 96 are. With the heights
        // checked in the tests above, the stack is 104 + 236 + 104 + 104 + 160 + 200 = 908 plus
        // five gaps of 6, or 938, which fits into 960.
        int const h = std::max(e->preferedHeight(), 104);
        e->setBounds(0, y, 600, h);
        y += h + 6;
    }
    auto const background = ombrix::ui::editorSkin().window_background;
    auto const image = testing_support::snapshotOn(box, background, "entity_editor/processors.png");
    // Counted per editor, so one that paints next to nothing fails even when its neighbours are
    // drawn.
    for (auto& e : editors)
        EXPECT_GT(testing_support::countWhere(image, e->getBounds(),
                                              [&](juce::Colour c) { return testing_support::isInk(c, background, 8); }),
                  1000);
}
} // namespace processor_components_test
} // namespace
