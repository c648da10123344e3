/*
 * Checks which editor the factory creates for a modulator or processor, how the editors place
 * their sliders, choices and curves, and how the LFO's wave enables its sliders. The tests attach
 * modulators to the fixture's amplifier, describe the pair with at(), and pass it to
 * EntityComponent::create or to show(), which also sets the bounds. Two small stub types report a
 * freely chosen class number, for cases that the ready-made modulators do not reach. Expected
 * positions are written as plain pixels at normal scale, with one check at 150 %.
 */
#include "EntityEditorKit.h"

#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/ui/ModulatorComponents.h"
#include "ombrix/ui/dev/GraphPlot.h"

#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
namespace modulator_components_test
{
using kormi::ui::zsf;
using ombrix::Modulator;
using ombrix::Processor;
using ombrix::ui::EntityComponent;

/** A modulator reporting any class number. */
struct AnyClassModulator : Modulator
{
    AnyClassModulator(ombrix::Entity* modulated, Parameter<float> const* parameter, int cls)
        : Modulator(modulated, parameter), m_class(cls)
    {
    }
    // Goes together with createContext() returning null: the stub has no state per note to keep.
    bool requiresContext() const override { return false; }
    ombrix::Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "TEST"; }
    bool isGhost() const override { return true; }
    void noteOn(ombrix::Contexter*, juce::MidiMessage const&) override {}
    void noteOff(ombrix::Contexter*) override {}
    void nextValues(ombrix::Contexter*, ombrix::FlexArray&, int) override {}
    // The factory chooses by this number, so the stub can ask for an editor without being the
    // matching type.
    int getClass() const override { return m_class; }
    Parameter<float>* getIntensityParameter() override { return nullptr; }
    int m_class;
};

/** A processor reporting any class number. */
struct AnyClassProcessor : Processor
{
    explicit AnyClassProcessor(int cls) : m_class(cls) {}
    bool requiresContext() const override { return false; }
    ombrix::Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "TEST"; }
    bool isGhost() const override { return true; }
    void process(ombrix::Contexter*, juce::AudioBuffer<float>&, int) override {}
    int getClass() const override { return m_class; }
    int m_class;
};

class ModulatorEditors : public ombrix_testing::EntityEditorFixture
{
protected:
};

TEST_F(ModulatorEditors, TheFactoryPicksTheEditorByClass)
{
    struct Case
    {
        char const* name;
        Modulator* modulator;
        std::function<bool(EntityComponent*)> isKind;
    };
    // Takes a typed null pointer only to learn the type from it; the pointer is never followed.
    // The result is a check that an editor is of that kind.
    auto is = [](auto* kind) {
        using K = std::remove_pointer_t<decltype(kind)>;
        return [](EntityComponent* e) { return dynamic_cast<K*>(e) != nullptr; };
    };
    Case const cases[] = {
        { "note number", attach<Modulator::NoteNumber>(), is((ombrix::ui::NoteNumberComponent*) nullptr) },
        { "velocity", attach<Modulator::Velocity>(), is((ombrix::ui::VelocityComponent*) nullptr) },
        { "aftertouch", attach<Modulator::Aftertouch>(), is((ombrix::ui::AftertouchComponent*) nullptr) },
        { "controller", attach<Modulator::CC>(), is((ombrix::ui::CCComponent*) nullptr) },
        { "attenuation", attach<Modulator::Attenuation>(), is((ombrix::ui::AttenuationComponent*) nullptr) },
        { "LFO", attach<Modulator::Oscillator>(), is((ombrix::ui::OscillatorComponent*) nullptr) },
        { "envelope", attach<Modulator::AHDSR>(), is((ombrix::ui::AHDSRComponent*) nullptr) },
    };
    for (auto const& c : cases)
    {
        auto e = EntityComponent::create(at(amp, c.modulator));
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_TRUE(c.isKind(e.get())) << c.name;
    }

    // Declared before the editor made for fm, so that the editor is destroyed first and never
    // outlives what it edits. Class 6 leads to the FM editor, while 8 has none and gives null.
    AnyClassModulator fm(amp, amp->floatParameter(0), 6), beyond(amp, amp->floatParameter(0), 8);
    auto fmEditor = EntityComponent::create(at(amp, &fm));
    EXPECT_NE(dynamic_cast<ombrix::ui::FMComponent*>(fmEditor.get()), nullptr);
    EXPECT_EQ(EntityComponent::create(at(amp, &beyond)), nullptr);

    // Having no editor is a normal outcome for a processor, and callers of create() must expect
    // null.
    for (int cls : { 4, 10 })
    {
        AnyClassProcessor none(cls);
        EXPECT_EQ(EntityComponent::create(at(&none)), nullptr) << cls;
    }
    Processor::Delay delay;
    EXPECT_EQ(EntityComponent::create(at(&delay)), nullptr);
}

TEST_F(ModulatorEditors, PlainEditorsUseTheFramesRows)
{
    struct Case
    {
        char const* name;
        Modulator* modulator;
        // Two widgets need a height of 104 and three need 137, so a further row costs 33 pixels.
        int height, widgets, choices;
    } const cases[] = {
        { "note number", attach<Modulator::NoteNumber>(), 104, 2, 0 },
        { "velocity", attach<Modulator::Velocity>(), 104, 2, 0 },
        { "aftertouch", attach<Modulator::Aftertouch>(), 104, 2, 1 },
        { "controller", attach<Modulator::CC>(), 104, 2, 0 },
        { "attenuation", attach<Modulator::Attenuation>(), 137, 3, 0 },
    };
    for (auto const& c : cases)
    {
        auto e = show(at(amp, c.modulator), { 0, 0, 400, 140 });
        EXPECT_EQ(e->preferedHeight(), c.height) << c.name;
        EXPECT_EQ(e->m_parameters.size(), c.widgets) << c.name;
        EXPECT_EQ(e->m_choices.size(), c.choices) << c.name;
        // Runs only for aftertouch, the one case here with a choice. The choice starts 86 pixels
        // from the right edge, at x = 314 for a width of 400.
        for (auto* choice : e->m_choices)
            EXPECT_EQ(choice->getX(), 400 - 86) << c.name;
    }
}

TEST_F(ModulatorEditors, EnvelopeSlidersUnderAProcessorAndUnderAModulator)
{
    auto* envelope = attach<Modulator::AHDSR>();
    auto e = show(at(amp, envelope), { 0, 0, 400, 220 });
    ASSERT_EQ(e->m_parameters.size(), 10);
    // The first slider exists but is hidden when the envelope sits directly under a processor, so
    // the index of a parameter stays the same in both layouts.
    EXPECT_FALSE(e->m_parameters[0]->isVisible());
    // Sliders follow each other at 27 pixels, with 10 more after the fifth and the eighth: 115 to
    // 152 and 206 to 243. This splits them into groups of five, three and one.
    int const xs[] = { 7, 34, 61, 88, 115, 152, 179, 206, 243 };
    for (int i = 1; i < 10; ++i)
    {
        EXPECT_EQ(e->m_parameters[i]->getX(), xs[i - 1]) << i;
        EXPECT_EQ(e->m_parameters[i]->getWidth(), 23) << i;
        EXPECT_EQ(e->m_parameters[i]->getY(), 31) << i;
        EXPECT_EQ(e->m_parameters[i]->getBottom(), 160) << i;
    }
    EXPECT_EQ(e->preferedHeight(), 220);
    // The curve strip keeps 10 pixels free at either side and 4 below: 162 + 54 = 216 of 220. The
    // sliders end at 160, just above it.
    EXPECT_EQ(e->getGraphRect(), juce::Rectangle<int>(10, 162, 380, 54));
    ASSERT_NE(e->m_pGraph, nullptr);
    // The graph lies one pixel inside the strip on each side.
    EXPECT_EQ(e->m_pGraph->getBounds(), juce::Rectangle<int>(11, 163, 378, 52));

    // Under another modulator: all ten, evenly.
    auto* lfo = attach<Modulator::Oscillator>();
    // This envelope modulates the LFO's intensity, so what it is attached to is a modulator and
    // not a processor. That alone changes the slider layout.
    auto* nested = new Modulator::AHDSR(lfo, lfo->floatParameter(Modulator::Oscillator::Intensity));
    instrument->addModulator(chain, lfo, nested);
    auto h = at(amp, nested);
    auto n = show(h, { 0, 0, 400, 220 });
    ASSERT_EQ(n->m_parameters.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(n->m_parameters[i]->isVisible()) << i;
        // Without the group gaps the ten sliders run from 7 to 250.
        EXPECT_EQ(n->m_parameters[i]->getX(), 7 + 27 * i) << i;
    }

    // At 150 % the strip scales.
    zsf::m_multiplier = 1.5f;
    // The scale is read during layout, so the bounds are set again after it changes. The height
    // grows with it, 220 * 1.5 = 330, but the width stays at 400.
    n->setBounds(0, 0, 400, 330);
    // Margins and height scale by 1.5: 10 becomes 15 and 54 becomes 81. The width is what remains,
    // 400 - 30 = 370, and the top is 330 - 87 = 243, which is 162 * 1.5.
    EXPECT_EQ(n->getGraphRect(), juce::Rectangle<int>(15, 330 - 87, 370, 81));
}

TEST_F(ModulatorEditors, TheLfoEnablesDirectionAndWidthByItsWave)
{
    auto* lfo = attach<Modulator::Oscillator>();
    auto e = show(at(amp, lfo), { 0, 0, 400, 220 });
    ASSERT_EQ(e->m_parameters.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(e->m_parameters[i]->getX(), 7 + 36 * i) << i;
        EXPECT_EQ(e->m_parameters[i]->getWidth(), 32) << i;
    }
    ASSERT_EQ(e->m_choices.size(), 2);
    EXPECT_EQ(e->m_choices[0]->getX(), 400 - 86);
    EXPECT_EQ(e->m_choices[0]->getButtonText(), "Sine");
    EXPECT_EQ(e->m_choices[1]->getButtonText(), "B-Polar");
    EXPECT_EQ(e->preferedHeight(), 220);

    // Parameter ids double as indexes into m_parameters, so the sliders must stay in the order of
    // the ids.
    auto const enabled = [&](unsigned id) { return e->m_parameters[(int) id]->isEnabled(); };
    struct Case
    {
        int wave;
        bool direction, width;
    } const cases[] = {
        { 0, false, false }, { 1, false, false }, { 2, false, false }, { 3, true, false }, { 4, false, true }
    };
    for (auto const& c : cases)
    {
        // Choices are numbered from one and waves from zero, so wave 3 is chosen as 4.
        e->m_choices[0]->choose(c.wave + 1);
        EXPECT_EQ(enabled(Modulator::Oscillator::Direction), c.direction) << c.wave;
        EXPECT_EQ(enabled(Modulator::Oscillator::Width), c.width) << c.wave;
        EXPECT_TRUE(enabled(Modulator::Oscillator::Frequency)) << c.wave;
    }
    // The range leaves them as they are.
    e->m_choices[1]->choose(2);
    // The loop ended on wave 4, which enables the width and disables the direction. Choosing a
    // range must not disturb that.
    EXPECT_TRUE(enabled(Modulator::Oscillator::Width));
    EXPECT_FALSE(enabled(Modulator::Oscillator::Direction));

    // Leaving: no registration of the editor stays behind.
    auto* raw = e.get();
    e.reset();
    // A listener left in this list would be called after the editor's death the next time the LFO
    // reports a change.
    auto const& ls = lfo->listeners();
    EXPECT_EQ(std::count(ls.begin(), ls.end(), static_cast<ombrix::Entity::Listener*>(raw)), 0);
}
TEST_F(ModulatorEditors, SnapshotOfAnEnvelopeAndAnLfoUnderTheirAmplifier)
{
    auto* envelope = attach<Modulator::AHDSR>();
    // The values are set before the editors are created, so that the curve has them from its first
    // drawing.
    envelope->floatParameter(Modulator::AHDSR::Attack)->value = 0.3f;
    envelope->floatParameter(Modulator::AHDSR::Decay)->value = 0.4f;
    envelope->floatParameter(Modulator::AHDSR::Sustain)->value = 0.6f;
    envelope->floatParameter(Modulator::AHDSR::Release)->value = 0.5f;
    auto* lfo = attach<Modulator::Oscillator>(Processor::AMP::Pan);
    juce::Component box;
    box.setSize(420, 560);
    editor->addAndMakeVisible(box);
    auto ampEditor = EntityComponent::create(at(amp));
    auto envelopeEditor = EntityComponent::create(at(amp, envelope));
    auto lfoEditor = EntityComponent::create(at(amp, lfo));
    box.addAndMakeVisible(*ampEditor);
    box.addAndMakeVisible(*envelopeEditor);
    box.addAndMakeVisible(*lfoEditor);
    ampEditor->setBounds(0, 0, 200, 100);
    envelopeEditor->setBounds(10, 106, 410, envelopeEditor->preferedHeight());
    // 332 leaves 6 pixels below the envelope editor, which starts at 106 and is 220 high. The same
    // gap separates the amplifier from the envelope.
    lfoEditor->setBounds(10, 332, 410, lfoEditor->preferedHeight());
    auto const background = ombrix::ui::editorSkin().window_background;
    auto const image = testing_support::snapshotOn(box, background, "entity_editor/envelope_and_lfo.png");
    // Each curve strip carries the curve's colour.
    for (auto* e : { envelopeEditor.get(), lfoEditor.get() })
    {
        auto const thump = e->m_pSkin->param_thump();
        // getGraphRect() is relative to its editor, while the picture is of the box. Adding the
        // editor's position converts one to the other.
        auto const strip = e->getGraphRect() + e->getPosition();
        // Each channel may be off by up to 9, which lets slightly blended pixels count. More than
        // 40 matches are needed, so a few stray pixels do not pass for a curve.
        EXPECT_GT(testing_support::countWhere(image, strip,
                                              [&](juce::Colour c) {
                                                  return std::abs(c.getRed() - thump.getRed()) < 10
                                                         && std::abs(c.getGreen() - thump.getGreen()) < 10
                                                         && std::abs(c.getBlue() - thump.getBlue()) < 10;
                                              }),
                  40);
    }
}
} // namespace modulator_components_test
} // namespace
