/*
 * Tests the widgets that edit one parameter of an entity: the drag speed curve, the reset to a
 * stored default, typed values, the caption menu, controller assignment and the inactive colour. A
 * typical test builds a handle for an entity, points it at one parameter and makes the widget from
 * it, then sends synthetic mouse events or runs a menu item's action. Results are mostly read back
 * from the entity, in some tests from rendered audio, so the path from widget to model is covered.
 * A menu reflects the state at the moment of createMenu(), so it is built anew after a change.
 */
#include "EntityEditorKit.h"

#include "ombrix/Clipboard.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Settings.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/ui/ParameterComponent.h"

#include "kormi/ui/TooltipSlider.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace parameter_component_test
{
using ombrix::Hierarchy;
using ombrix::Modulator;
using ombrix::Processor;
using ombrix::ui::ParameterComponent;
using testing_support::mouseAt;

double const pi = juce::MathConstants<double>::pi;

/** Drags here check values: no value tip (a desktop window) opens. */
void withoutTip(juce::Slider& control)
{
    // Sliders of another type are left as they are.
    if (auto* slider = dynamic_cast<kormi::ui::TooltipSlider*>(&control))
        slider->m_pTooltipWindow = nullptr;
}

TEST(ParameterDragSpeed, FollowsTheSettingsCurve)
{
    struct Case
    {
        char const* name;
        double speed, maxSpeed;
        bool fine;
        // The expected values share one form, 0.2 * s * (1 + sin(pi * (1.5 + x))), which equals
        // 0.2 * s * (1 - cos(pi * x)). One pixel gives x = 0.03 normally and 0.001 in fine mode,
        // where s also falls from 3 to 1. A longer step adds (speed - 1) / maxSpeed: 50 of 400
        // gives x = 0.1525 and a result near 0.068. The curve peaks at x = 0.5 with 0.2 * 3 = 0.6.
        double expected;
    } const cases[] = {
        { "one pixel", 1.0, 200.0, false, 0.2 * 3.0 * (1.0 - std::cos(0.03 * pi)) },
        { "one pixel, fine", 1.0, 200.0, true, 0.2 * 1.0 * (1.0 - std::cos(0.001 * pi)) },
        { "a long step reaches the largest", 200.0, 200.0, false, 0.6 },
        { "a longer slider needs a longer step", 50.0, 400.0, false,
          0.2 * 3.0 * (1.0 + std::sin(pi * (1.5 + 0.03 + 49.0 / 400.0))) },
    };
    for (auto const& c : cases)
    {
        // The callback takes no modifiers, so the fine case has to be set through JUCE's global
        // modifier state.
        juce::ModifierKeys::currentModifiers =
            c.fine ? juce::ModifierKeys(juce::ModifierKeys::commandModifier) : juce::ModifierKeys();
        EXPECT_NEAR(ombrix::ui::shared::sliderVelocityModeSpeedCallback(c.speed, c.maxSpeed), c.expected, 1e-9)
            << c.name;
    }
    // That state is shared by the whole process; left set, the command key would leak into later
    // tests.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    // Pins the formulas to plain magnitudes: a fine pixel moves the slider about 2700 times less
    // than a normal one.
    EXPECT_NEAR(0.2 * 3.0 * (1.0 - std::cos(0.03 * pi)), 0.0027, 0.0001);
    EXPECT_NEAR(0.2 * 1.0 * (1.0 - std::cos(0.001 * pi)), 0.000001, 0.0000001);
}

// Adds a skin and a widget factory to the editor fixture; the amplifier, chain, layer and
// instrument the tests use are inherited.
class ParameterWidget : public ombrix_testing::EntityEditorFixture
{
protected:
    /** A slider widget of the amplifier's parameter id inside the editor window. */
    std::unique_ptr<ParameterComponent> slider(unsigned id, int layout = 1)
    {
        auto h = at(amp);
        h.floatParameter = amp->floatParameter(id);
        auto w = std::make_unique<ParameterComponent>(&m_skin, layout, h);
        // The editor is only the parent. The returned pointer owns the widget, and JUCE's
        // component destructor takes it off the editor when a test ends.
        editor->addAndMakeVisible(*w);
        // Layout 1 is a wide row and layout 0 a narrow, tall knob. The mouse points in the tests,
        // such as (60, 13) and (17, 17), depend on these sizes.
        w->setBounds(10, 40, layout == 1 ? 170 : 35, layout == 1 ? 26 : 51);
        return w;
    }

    // Widgets are given its address. As a fixture member it outlives the widgets made inside a
    // test body.
    ombrix::ui::AMPSkin m_skin;
};

TEST_F(ParameterWidget, SliderDragStepsFollowTheSettingsAndTheCommandKey)
{
    auto w = slider(Processor::AMP::Gain);
    auto& control = w->control();
    withoutTip(control);
    juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
    juce::ModifierKeys const leftCommand(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    // p is the moving position, while the fixed point (60, 13) is passed with every event as the
    // place where the press began.
    juce::Point<float> p { 60.0f, 13.0f };
    control.mouseDown(mouseAt(control, p, left, p));

    // Steps are compared as proportions of the slider's length because the speed curve yields
    // proportions, not gain values. Reading the amplifier instead of the control also proves that
    // the drag reached the model.
    auto proportion = [&] { return control.valueToProportionOfLength(amp->floatValue(0)); };
    double before = proportion();
    p.x += 1.0f;
    control.mouseDrag(mouseAt(control, p, left, { 60.0f, 13.0f }, true));
    double const normal = proportion() - before;
    EXPECT_NEAR(normal, ombrix::Settings::velocityModeSpeed(1.0, 200.0, false), 1e-5);
    EXPECT_NEAR(normal, 0.0027, 0.0001);

    // The command key pressed in the middle of the drag: the next move is fine.
    before = proportion();
    p.x += 1.0f;
    control.mouseDrag(mouseAt(control, p, leftCommand, { 60.0f, 13.0f }, true));
    double const fine = proportion() - before;
    EXPECT_GT(fine, 0.0);
    // The fine step is only about 1e-6, so the tolerance of 1e-5 used for the normal step would
    // accept no movement at all.
    EXPECT_NEAR(fine, ombrix::Settings::velocityModeSpeed(1.0, 200.0, true), 1e-7);

    // A long step is the largest: 0.6 of the range (from the position reached).
    double const proportionBefore = proportion();
    // 150 pixels give x = 0.03 + 149 / 200 = 0.775, past the curve's peak at 0.5, so the step is
    // the full 0.6.
    p.x -= 150.0f;
    control.mouseDrag(mouseAt(control, p, left, { 60.0f, 13.0f }, true));
    // The position stops at the lower end: from 0.8 the step would lead to 0.2, but from 0.5 it
    // ends at 0.
    EXPECT_NEAR(proportion(), std::max(0.0, proportionBefore - 0.6), 1e-4);

    // No movement along the axis changes nothing.
    float const still = amp->floatValue(0);
    // The row layout drags horizontally, so a purely vertical move has no component along the
    // axis.
    p.y += 5.0f;
    control.mouseDrag(mouseAt(control, p, left, { 60.0f, 13.0f }, true));
    EXPECT_EQ(amp->floatValue(0), still);
    control.mouseUp(mouseAt(control, p, juce::ModifierKeys(), { 60.0f, 13.0f }, true));
}

TEST_F(ParameterWidget, ACurveParameterWithSkewIsSymmetric)
{
    // The glide's curve has no skew of its own: give it one.
    auto* portamento = new Processor::Portamento();
    instrument->addProcessor(chain, portamento);
    auto* curve = portamento->floatParameter(Processor::Portamento::Curve);
    // The skew has to be set before the widget is made, since nothing tells the widget about a
    // later change here.
    curve->skew = 0.3f;
    auto h = at(portamento);
    h.floatParameter = curve;
    ParameterComponent w(&m_skin, 1, h);
    EXPECT_TRUE(w.control().isSymmetricSkew());
    EXPECT_FLOAT_EQ((float) w.control().getSkewFactor(), 0.3f);
    // With a symmetric skew the middle of the range stays at the middle of the slider, and values
    // equally far from it, here 5 and -5, lie equally far from 0.5.
    EXPECT_NEAR(w.control().valueToProportionOfLength(0.0), 0.5, 1e-9);
    EXPECT_NEAR(w.control().valueToProportionOfLength(5.0) - 0.5, 0.5 - w.control().valueToProportionOfLength(-5.0),
                1e-9);

    // Control case: a parameter that needs no skew must leave the factor at 1.
    h.floatParameter = amp->floatParameter(Processor::AMP::Pan);
    ParameterComponent linear(&m_skin, 1, h);
    EXPECT_DOUBLE_EQ(linear.control().getSkewFactor(), 1.0);
}

TEST_F(ParameterWidget, DraggingTheGainKnobLowersTheRenderedLevel)
{
    double const loud = rmsOf();
    // A silent render would make the comparison with 90% of the level meaningless.
    ASSERT_GT(loud, 0.1);
    auto frame = show(at(amp));
    ASSERT_NE(frame, nullptr);
    frame->resized();
    ASSERT_GE(frame->m_parameters.size(), 1);
    auto& control = frame->m_parameters[0]->control();
    withoutTip(control);
    // Makes sure the first widget of the frame is the gain before its knob is dragged.
    ASSERT_EQ(frame->m_parameters[0]->parameter(), amp->floatParameter(0));
    float const before = amp->floatValue(0);
    // The path leads downwards, which lowers a knob's value.
    testing_support::dragThrough(control, { 17.0f, 17.0f }, { { 10.0f, 30.0f }, { 0.0f, 60.0f } });
    EXPECT_LT(amp->floatValue(0), before);
    EXPECT_LT(rmsOf(), loud * 0.9);
}

TEST_F(ParameterWidget, DoubleAndAltClickReturnToTheStoredDefault)
{
    // The table exists only while an editor is open; the fixture's editor keeps it alive.
    ASSERT_NE(ombrix::Entity::Defaults::instance(), nullptr);
    auto w = slider(Processor::AMP::Gain, 0);
    auto& control = w->control();
    withoutTip(control);
    // The controller and the pan value are changed so that the checks below can tell a reset of
    // the gain value alone from a reset of the whole amplifier.
    amp->floatParameter(0)->controller = 7;
    amp->floatParameter(1)->value = 0.25f;
    amp->setValueOf(0, 2.0f, juce::sendNotificationSync);
    // The control is brought to the model's value silently, so both start from 2.0 and the reset
    // is a real change.
    control.setValue(2.0, juce::dontSendNotification);
    // The stored default is -6 dB: 10^(-6 / 20) = 0.5011872.
    EXPECT_NEAR(w->doubleClickValue(), 0.5011872, 1e-6);

    juce::Point<float> const p { 17.0f, 17.0f };
    control.mouseDown(mouseAt(control, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), p, false, 2));
    control.mouseDoubleClick(
        mouseAt(control, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), p, false, 2));
    EXPECT_NEAR(amp->floatValue(0), 0.5011872f, 1e-6);
    // The rest of the amplifier is as it was.
    EXPECT_EQ(amp->floatParameter(0)->controller, 7);
    EXPECT_EQ(amp->floatValue(1), 0.25f);
    EXPECT_FALSE(amp->isBypassed());

    amp->setValueOf(0, 2.0f, juce::sendNotificationSync);
    control.setValue(2.0, juce::dontSendNotification);
    // An alt click resets on the press itself; the value is checked before the button is released.
    control.mouseDown(mouseAt(
        control, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), p));
    EXPECT_NEAR(amp->floatValue(0), 0.5011872f, 1e-6);
    control.mouseUp(mouseAt(control, p, juce::ModifierKeys(), p));

    // A kind without a stored default returns to the parameter's own default.
    auto* pan = amp->floatParameter(1);
    auto panWidget = slider(Processor::AMP::Pan, 0);
    // An empty byChunk leaves no stored entry for the amplifier, which forces the fallback.
    ombrix::Entity::Defaults::instance()->byChunk.clear();
    EXPECT_EQ(panWidget->doubleClickValue(), pan->defaultValue);
}

TEST_F(ParameterWidget, AStoredDefaultOutsideTheRangeIsClamped)
{
    auto* table = ombrix::Entity::Defaults::instance();
    ASSERT_NE(table, nullptr);
    Processor::AMP loud;
    loud.floatParameter(0)->value = 100.0f; // beyond the gain's range
    // Stored before the widget is made, replacing the usual entry for this kind. The widget must
    // then offer the gain's maximum, not 100.
    table->store(loud);
    auto w = slider(Processor::AMP::Gain);
    EXPECT_FLOAT_EQ((float) w->doubleClickValue(), amp->floatParameter(0)->maximum);
}

TEST_F(ParameterWidget, RightClickAsksForATypedValue)
{
    auto frame = show(at(amp));
    auto* w = frame->m_parameters[0];
    auto& control = w->control();
    // The press goes to the widget itself, not to its slider, although the position is given
    // relative to the slider.
    w->mouseDown(mouseAt(control, { 40.0f, 10.0f }, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    auto& input = editor->m_tinyTextInput;
    ASSERT_TRUE(input.isVisible());
    EXPECT_EQ(input.m_editor.getText(), amp->floatParameterToString(3, 0, amp->floatValue(0), false));
    // Typed text is read as decibels: -6 dB becomes 10^(-6 / 20) = 0.50119. Calling the return key
    // handler directly avoids any need for keyboard focus.
    input.m_editor.setText("-6 db");
    input.textEditorReturnKeyPressed(input.m_editor);
    EXPECT_NEAR(amp->floatValue(0), 0.50119f, 1e-5);
    EXPECT_NEAR(control.getValue(), 0.50119, 1e-5);

    // A value beyond the range is kept as typed; the control shows it clamped.
    w->mouseDown(mouseAt(control, { 40.0f, 10.0f }, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    input.m_editor.setText("20 db");
    input.textEditorReturnKeyPressed(input.m_editor);
    // 20 dB is 10^(20 / 20) = 10, so the model holds a value the slider cannot show.
    EXPECT_NEAR(amp->floatValue(0), 10.0f, 1e-4);
    EXPECT_DOUBLE_EQ(control.getValue(), control.getMaximum());

    // A left press asks nothing.
    input.setVisible(false);
    w->mouseDown(mouseAt(control, { 40.0f, 10.0f }));
    EXPECT_FALSE(input.isVisible());
}

TEST_F(ParameterWidget, CaptionMenuOfAnInsertChainParameter)
{
    // The layer's insert chain is no voice chain.
    auto* insertAmp = new Processor::AMP();
    instrument->addProcessor(layer->inserts.front().get(), insertAmp);
    auto h = at(insertAmp, nullptr, layer->inserts.front().get(), layer);
    h.floatParameter = insertAmp->floatParameter(0);
    ParameterComponent w(&m_skin, 0, h);
    editor->addAndMakeVisible(w);
    auto const items = itemsOf(w.createMenu());
    ASSERT_FALSE(items.empty());
    // The notice is a disabled row at the top, and the modulator entries are left out rather than
    // greyed.
    EXPECT_EQ(items[0].text, "Cannot be modulated");
    EXPECT_EQ(items[0].id, 1);
    EXPECT_FALSE(items[0].enabled);
    for (auto const& item : items)
        EXPECT_NE(item.text, "Velocity");
    EXPECT_EQ(find(w.createMenu(), "Expression (CC11)"), nullptr);
}

TEST_F(ParameterWidget, CaptionMenuWithTwoNotesSelected)
{
    selectNotes({ 60, 62 });
    auto w = slider(Processor::AMP::Gain);
    auto const menu = w->createMenu();
    for (auto const* text :
         { "Key Track", "Velocity", "CC", "Attenuation", "Envelope", "LFO", "Edit...", "Midi Learn", "Assign CC" })
    {
        // The entries must stay in the menu and be disabled: a missing one ends the test, an
        // enabled one fails the check.
        auto const* item = find(menu, text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_FALSE(item->isEnabled) << text;
    }
    for (auto const* text : { "Channel", "Note" })
        EXPECT_FALSE(find(*find(menu, "Aftertouch")->subMenu, text)->isEnabled) << text;
    // The paste entry's caption comes from the clipboard, so it is asked for and not written out
    // here.
    auto const* paste = find(menu, ombrix::Clipboard::instance()->pasteText());
    ASSERT_NE(paste, nullptr);
    EXPECT_FALSE(paste->isEnabled);

    // The instrument's own amplifier offers the expression controller, enabled.
    auto* insertAmp = new Processor::AMP();
    instrument->addProcessor(instrument->insertChain.get(), insertAmp);
    auto h = at(insertAmp, nullptr, instrument->insertChain.get());
    h.floatParameter = insertAmp->floatParameter(0);
    ParameterComponent main(&m_skin, 0, h);
    editor->addAndMakeVisible(main);
    auto const mainMenu = main.createMenu();
    // find() yields a pointer into the menu, so the menu is kept in a named variable for as long
    // as the pointer is used. A temporary menu is fine only when the item is used within the same
    // expression.
    auto const* expression = find(mainMenu, "Expression (CC11)");
    ASSERT_NE(expression, nullptr);
    // Both notes are still selected; this does not disable the entry for an amplifier in the
    // instrument's own insert chain.
    EXPECT_TRUE(expression->isEnabled);
    EXPECT_FALSE(expression->isTicked);
    // The entry is a toggle: the first run attaches a CC modulator set to controller 11, the
    // second removes it.
    expression->action();
    ASSERT_EQ(insertAmp->numModulators(), 1);
    EXPECT_EQ(insertAmp->modulator(0)->getClass(), Modulator::CCClass);
    EXPECT_EQ(insertAmp->modulator(0)->intValue(0), 11);
    EXPECT_TRUE(find(main.createMenu(), "Expression (CC11)")->isTicked);
    find(main.createMenu(), "Expression (CC11)")->action();
    EXPECT_EQ(insertAmp->numModulators(), 0);
}

TEST_F(ParameterWidget, CaptionMenuAttachesModulatorsOncePerClass)
{
    auto w = slider(Processor::AMP::Gain);
    ASSERT_TRUE(find(w->createMenu(), "Velocity")->isEnabled);
    find(w->createMenu(), "Velocity")->action();
    ASSERT_EQ(amp->numModulators(), 1);
    auto* velocity = amp->modulator(0);
    EXPECT_EQ(velocity->getClass(), Modulator::VelocityClass);
    EXPECT_EQ(velocity->target, amp->floatParameter(0));
    // The stored default of its kind under the amplifier applies.
    EXPECT_FLOAT_EQ(velocity->floatValue(1), 0.74999994f);
    EXPECT_FALSE(find(w->createMenu(), "Velocity")->isEnabled);

    // Channel and Note are both aftertouch: one disables the other.
    auto const first = w->createMenu();
    auto const* aftertouch = find(first, "Aftertouch");
    ASSERT_NE(aftertouch, nullptr);
    find(*aftertouch->subMenu, "Note")->action();
    auto const menu = w->createMenu();
    auto const* sub = find(menu, "Aftertouch")->subMenu.get();
    EXPECT_FALSE(find(*sub, "Channel")->isEnabled);
    EXPECT_FALSE(find(*sub, "Note")->isEnabled);
    // The loop makes no assumption about the modulator's index; the flag keeps it from passing
    // when no such modulator exists.
    bool found = false;
    for (int i = 0; i < amp->numModulators(); ++i)
        if (amp->modulator(i)->getClass() == Modulator::AftertouchClass)
        {
            found = true;
            // The integer parameter holds the chosen kind of aftertouch, 1 for Note.
            EXPECT_EQ(amp->modulator(i)->intValue(0), 1);
        }
    EXPECT_TRUE(found);

    // A CC modulator takes the chosen controller.
    controllerItem(*find(w->createMenu(), "CC")->subMenu, 33)->action();
    found = false;
    for (int i = 0; i < amp->numModulators(); ++i)
        if (amp->modulator(i)->getClass() == Modulator::CCClass)
        {
            found = true;
            EXPECT_EQ(amp->modulator(i)->intValue(0), 33);
        }
    EXPECT_TRUE(found);
}

TEST_F(ParameterWidget, AVelocityModulatorFromTheMenuShapesTheRenderedLevel)
{
    double const soft = rmsOf(60, 40);
    // Without a modulator the velocity must not matter: 40 and 120 render within 0.1% of each
    // other. This baseline shows that the difference below comes from the modulator.
    EXPECT_NEAR(rmsOf(60, 120), soft, soft * 1e-3);
    auto w = slider(Processor::AMP::Gain);
    find(w->createMenu(), "Velocity")->action();
    EXPECT_LT(rmsOf(60, 40), rmsOf(60, 120) * 0.9);
}

TEST_F(ParameterWidget, ControllerAssignmentAndLearn)
{
    auto w = slider(Processor::AMP::Pan);
    auto* pan = amp->floatParameter(1);
    EXPECT_EQ(find(w->createMenu(), "Un-assign cc74"), nullptr);
    controllerItem(*find(w->createMenu(), "Assign CC")->subMenu, 74)->action();
    EXPECT_EQ(pan->controller, 74);
    auto const menu = w->createMenu();
    auto const* assign = find(menu, "Assign CC")->subMenu.get();
    // The neighbours 73 and 75 and both ends of the controller range catch an entry that is off by
    // one.
    for (int k : { 0, 73, 74, 75, 127 })
        EXPECT_EQ(controllerItem(*assign, k)->isTicked, k == 74) << k;
    auto const* unassign = find(menu, "Un-assign cc74");
    ASSERT_NE(unassign, nullptr);
    // The controller table follows: CC 74 now moves the pan.
    block({ { 0, juce::MidiMessage::controllerEvent(1, 74, 127) } });
    // Lets work posted to the message thread run before the value is read.
    testing_support::pumpMessages(50);
    EXPECT_FLOAT_EQ(pan->value, pan->maximum);
    // The item belongs to the menu built above, which is still in scope. A controller of -1 means
    // none is assigned.
    unassign->action();
    EXPECT_EQ(pan->controller, -1);

    find(w->createMenu(), "Midi Learn")->action();
    EXPECT_TRUE(instrument->learning.load());
    // While learning, the first controller that arrives is taken and learning ends. Both are done
    // by the time the block returns, without pumping messages.
    block({ { 0, juce::MidiMessage::controllerEvent(1, 21, 64) } });
    EXPECT_EQ(pan->controller, 21);
    EXPECT_FALSE(instrument->learning.load());
}

TEST_F(ParameterWidget, ChoiceListsEveryValueAndNotifiesEvenTheCurrentOne)
{
    auto* portamento = new Processor::Portamento();
    instrument->addProcessor(chain, portamento);
    auto h = at(portamento);
    h.intParameter = portamento->intParameter(Processor::Portamento::RefPt);
    ParameterComponent::Choice choice(&m_skin, h);
    auto const items = itemsOf(choice.createMenu());
    ASSERT_EQ(items.size(), 4u);
    for (int v = 0; v < 4; ++v)
    {
        // Item ids are the value plus one because JUCE returns 0 for a dismissed menu. So
        // choose(1) sets value 0, choose(4) sets 3 and choose(0) changes nothing.
        EXPECT_EQ(items[(size_t) v].id, v + 1);
        EXPECT_EQ(items[(size_t) v].text, portamento->intParameterToString(11, (int) h.intParameter->id, v));
    }
    EXPECT_EQ(choice.getButtonText(), items[0].text);

    ombrix_testing::CountingListener listener;
    portamento->addListener(&listener);
    choice.choose(1); // the current value again
    EXPECT_EQ(listener.ints, 1);
    choice.choose(4);
    EXPECT_EQ(h.intParameter->value, 3);
    EXPECT_EQ(listener.ints, 2);
    EXPECT_EQ(choice.getButtonText(), items[3].text);
    choice.choose(0); // dismissed
    EXPECT_EQ(listener.ints, 2);
    // The listener is a local object and must be detached before it goes out of scope.
    portamento->removeListener(&listener);
}

TEST_F(ParameterWidget, InactiveWidgetsTakeTheBypassedColour)
{
    auto const bypassed = ombrix::ui::editorSkin().entity_param_bypassed;
    auto w = slider(Processor::AMP::Gain);
    auto const thumb = [&] { return w->control().findColour(juce::Slider::thumbColourId); };
    EXPECT_EQ(thumb(), m_skin.param_thump());
    // The bypass is set without notification, so the widget keeps its old colour until
    // onSkinChanged() evaluates the state again.
    layer->setBypass(true, juce::dontSendNotification);
    w->onSkinChanged();
    EXPECT_EQ(thumb(), bypassed);
    // Only the thumb changes; the background keeps the skin's colour.
    EXPECT_EQ(w->control().findColour(juce::Slider::backgroundColourId), m_skin.param_background());
    layer->setBypass(false, juce::dontSendNotification);
    w->onSkinChanged();
    EXPECT_EQ(thumb(), m_skin.param_thump());
    w->setEnabled(false); // enablement re-colours by itself
    EXPECT_EQ(thumb(), bypassed);

    // A modulator's widget is inactive while the entity it modulates is bypassed.
    auto* velocity = new ombrix::Modulator::Velocity(amp, amp->floatParameter(0));
    instrument->addModulator(chain, amp, velocity);
    // The handle names both the amplifier and its modulator, and the parameter belongs to the
    // modulator.
    auto h = at(amp, velocity);
    h.floatParameter = velocity->floatParameter(0);
    EXPECT_TRUE(ParameterComponent::isActive(h));
    // The modulator itself is not bypassed; the amplifier's state alone makes the result false.
    amp->setBypass(true, juce::dontSendNotification);
    EXPECT_FALSE(ParameterComponent::isActive(h));
}
} // namespace parameter_component_test
} // namespace
