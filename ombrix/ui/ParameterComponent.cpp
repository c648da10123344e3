/*
 * Implements the widget that edits one float parameter, and the button that edits one int
 * parameter. The float widget pairs a caption with a knob or a linear slider: moving the control
 * runs storeValue(), which writes to the entity, a right press on it opens a text input, and a
 * click on the caption opens a menu that attaches modulators or assigns controllers. Menus and
 * text input finish asynchronously, so their callbacks hold copies of the hierarchy or its
 * pointers, and a SafePointer wherever they come back to the widget. Colours depend on the bypass
 * state of the whole hierarchy, which isActive() works out.
 */
#include "ombrix/ui/ParameterComponent.h"

#include "ombrix/Clipboard.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Instrument.h"
#include "ombrix/Modulator.h"
#include "ombrix/Settings.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/ui/PluginEditor.h"

#include "kormi/ui/Knob.h"
#include "kormi/ui/LinearSlider.h"
#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/zsf.h"

#include <algorithm>

namespace ombrix::ui
{
using kormi::ui::zsf;

namespace shared
{
double sliderVelocityModeSpeedCallback(double speed, double maxSpeed)
{
    // The command key is read at the moment of the call, so pressing it during a drag takes effect
    // at once.
    return Settings::velocityModeSpeed(speed, maxSpeed, juce::ModifierKeys::currentModifiers.isCommandDown());
}
} // namespace shared

namespace
{
/** Modulators of e acting on p, of class cls (any class when cls < 0). */
int modulatorsOn(Entity const* e, Entity::Parameter<float> const* p, int cls)
{
    int n = 0;
    for (int i = 0; i < e->numModulators(); ++i)
    {
        auto const* m = e->modulator(i);
        // The target is compared by address: modulators of e that act on its other parameters are
        // not counted.
        if (m->target == p && (cls < 0 || m->getClass() == cls))
            ++n;
    }
    return n;
}

/** The four submenus of controllers 0 to 127. */
juce::PopupMenu controllerMenu(std::function<void(int)> const& action, std::function<bool(int)> const& ticked)
{
    juce::PopupMenu menu;
    for (int i = 0; i < 4; ++i)
    {
        juce::PopupMenu sub;
        // Submenu i covers 32 numbers: i = 1 runs from 32 to 63 and is titled "32-63". The ticks
        // are evaluated while the menu is built, whereas each item keeps its own copy of action
        // and k, because it fires after this function has returned.
        for (int k = 32 * i; k < 32 * i + 32; ++k)
            sub.addItem(juce::String(k), true, ticked(k), [action, k] { action(k); });
        menu.addSubMenu(juce::String(32 * i) + "-" + juce::String(32 * i + 31), sub, true);
    }
    return menu;
}
} // namespace

//==============================================================================
/*  The value control: computes the double-click value at every press and, for the
    sliders, takes the drag speed from the settings at every move. */
template <typename Base>
class ParameterComponent::Control : public Base
{
public:
    template <typename... Args>
    explicit Control(ParameterComponent& owner, Args&&... args) : Base(std::forward<Args>(args)...), m_owner(owner)
    {
    }

    void mouseDown(juce::MouseEvent const& e) override
    {
        // Must come before Base::mouseDown(), which on an alt-click resets to this value straight
        // away. Setting it at each press picks up a default saved since the widget was built.
        this->setDoubleClickReturnValue(true, m_owner.doubleClickValue(), juce::ModifierKeys::altModifier);
        if (m_owner.m_layout != 0)
            m_owner.applyDragSpeed(e.mods);
        Base::mouseDown(e);
    }

    void mouseDrag(juce::MouseEvent const& e) override
    {
        // Repeated at each move so that pressing or releasing the command key in mid-drag switches
        // between fine and normal speed. Layout 0, the knob, does not use velocity mode here.
        if (m_owner.m_layout != 0)
            m_owner.applyDragSpeed(e.mods);
        Base::mouseDrag(e);
    }

    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override
    {
        // Wheel movements scroll the panels around the widget.
        juce::Component::mouseWheelMove(e, wheel);
    }

private:
    ParameterComponent& m_owner;
};

//==============================================================================
ParameterComponent::ParameterComponent(EntitySkin* skin, Layout layout, Hierarchy const& parameter)
    : skin::Listener(this), m_pSkin(skin), m_layout(layout), m_hierarchy(parameter)
{
    m_pLabel = std::make_unique<Label>(*this);
    // A click on the caption arrives in buttonClicked(), which opens the menu.
    m_pLabel->addListener(this);
    addAndMakeVisible(*m_pLabel);

    kormi::ui::TooltipSlider* control = nullptr;
    if (layout == 0)
    {
        auto knob = std::make_unique<Control<kormi::ui::Knob>>(*this, juce::Slider::NoTextBox, KNOB_FLAGS);
        knob->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        // The raw pointer is taken before the move. It is needed further down to reach the tooltip
        // member, which belongs to TooltipSlider.
        control = knob.get();
        m_pControl = std::move(knob);
    }
    else
    {
        auto slider = std::make_unique<Control<kormi::ui::LinearSlider>>(
            *this, layout == 1 ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical,
            juce::Slider::NoTextBox);
        slider->setVelocityBasedMode(true);
        control = slider.get();
        m_pControl = std::move(slider);
    }
    m_pControl->setScrollWheelEnabled(false);
    m_pControl->setDoubleClickReturnValue(true, doubleClickValue(), juce::ModifierKeys::altModifier);
    control->m_pTooltipWindow = kormi::ui::TooltipWindow::instance();

    auto* p = parameter.floatParameter;
    auto* entity = parameter.entity;
    m_pControl->setRange(p->minimum, p->maximum, p->step);
    // For the Curve type the skew is symmetric: it works outwards from the middle of the range
    // instead of from the minimum.
    if (p->skew.has_value())
        m_pControl->setSkewFactor(*p->skew, p->type == Entity::Parameter<float>::Curve);

    // The callbacks are installed before the first setValue() below, which therefore has to be
    // silent.
    m_pControl->onValueChange = [this] { storeValue((float) m_pControl->getValue()); };
    auto toText = [entity, p](double v) {
        return entity->floatParameterToString(p->type, (int) p->id, (float) v, true);
    };
    m_pControl->textFromValueFunction = toText;
    if (auto* knob = dynamic_cast<kormi::ui::Knob*>(m_pControl.get()))
        knob->m_textFromValue = toText;
    m_pControl->valueFromTextFunction = [entity, p](juce::String const& text) {
        // Text that cannot be parsed yields the parameter's present value, so a bad entry changes
        // nothing.
        return (double) entity->floatParameterFromString(p->type, (int) p->id, text).value_or(p->value);
    };

    // Silent, so that opening an editor never writes to the model. This matters when the stored
    // value lies outside the range or between steps: the control shows an adjusted value while the
    // model keeps its own.
    m_pControl->setValue(p->value, juce::dontSendNotification);
    // Called by hand for the first colours. It uses both the label and the control, so it cannot
    // move above their creation.
    onSkinChanged();
    // The component listens to itself in order to receive componentEnablementChanged(), which
    // recolours it.
    addComponentListener(this);
    // Passes presses on the control to mouseDown() of this component as well, which is how the
    // right press is seen.
    m_pControl->addMouseListener(this, false);
    addAndMakeVisible(*m_pControl);
}

ParameterComponent::~ParameterComponent()
{
    // Both registrations are undone here in the destructor body, while the control and the
    // listener part of this object still exist.
    m_pControl->removeMouseListener(this);
    removeComponentListener(this);
}

void ParameterComponent::applyDragSpeed(juce::ModifierKeys const& mods)
{
    bool const fine = mods.isCommandDown();
    double const sensitivity = (float) (double) Settings::getValue(fine ? Settings::ui_slider_fine_sensitivity
                                                                        : Settings::ui_slider_sensitivity);
    double const offset =
        (float) (double) Settings::getValue(fine ? Settings::ui_slider_fine_offset : Settings::ui_slider_offset);
    // JUCE's velocity step is 0.2 s (1 + sin(pi (1.5 + min(0.5, o + max(0, d - t) / max))))
    // with the threshold t: with t = 1 it is the settings' speed curve.
    m_pControl->setVelocityModeParameters(sensitivity, 1, offset, false);
}

double ParameterComponent::doubleClickValue() const
{
    auto const* p = m_hierarchy.floatParameter;
    // A default saved for this entity takes precedence over the built-in one. In a range of 0 to
    // 1, a saved 3 comes back as 1.
    double v = p->defaultValue;
    if (auto const* defaults = Entity::Defaults::instance())
        if (auto const stored = defaults->valueOf(*m_hierarchy.entity, p->id))
            v = *stored;
    // A default saved under another range still returns into this one.
    return juce::jlimit((double) p->minimum, (double) p->maximum, v);
}

bool ParameterComponent::isActive(Hierarchy const& h)
{
    // Null members are skipped, so a hierarchy that is only partly filled in counts as active as
    // far as it goes.
    if ((h.layer != nullptr && h.layer->isBypassed()) || (h.chain != nullptr && h.chain->isBypassed())
        || (h.entity != nullptr && h.entity->isBypassed()))
        return false;
    for (Entity const* e = h.modulator; e != nullptr;)
    {
        // Tested before the cast, so the first owner that is not a modulator is still checked for
        // bypass before the loop ends. For a modulator on a modulator on a processor, all three
        // are looked at.
        if (e->isBypassed())
            return false;
        auto const* m = dynamic_cast<Modulator const*>(e);
        if (m == nullptr)
            break;
        e = m->owner;
    }
    return true;
}

void ParameterComponent::storeValue(float v)
{
    auto* p = m_hierarchy.floatParameter;
    // An equal value is neither written nor announced.
    if (v != p->value)
        m_hierarchy.entity->setValueOf(p->id, v, juce::sendNotificationSync);
}

PluginEditor* ParameterComponent::editor() const
{
    // Null until the widget sits inside a plugin editor; the callers check for that.
    return findParentComponentOfClass<PluginEditor>();
}

int ParameterComponent::selectedNotes() const
{
    auto const* e = editor();
    // Without an editor the count is 0, which createMenu() treats like a single selection.
    return e != nullptr ? (int) e->m_samplingView.m_selectedNotes.count() : 0;
}

void ParameterComponent::showTextInput()
{
    auto* e = editor();
    if (e == nullptr)
        return;
    auto const* p = m_hierarchy.floatParameter;
    auto* entity = m_hierarchy.entity;
    // The input may be confirmed after this widget is gone. The callback then writes through the
    // captured entity and parameter instead, with the same test for an unchanged value as
    // storeValue().
    juce::Component::SafePointer<ParameterComponent> self(this);
    e->showTinyTextInput(this, entity->floatParameterToString(p->type, (int) p->id, p->value, false),
                         [self, entity, p](juce::String const& text) {
                             if (auto const v = entity->floatParameterFromString(p->type, (int) p->id, text))
                             {
                                 // The control shows the value clamped; the model keeps it as typed.
                                 if (self != nullptr)
                                     self->storeValue(*v);
                                 else if (*v != p->value)
                                     entity->setValueOf(p->id, *v, juce::sendNotificationSync);
                             }
                         });
}

//==============================================================================
void ParameterComponent::componentEnablementChanged(juce::Component&)
{
    onSkinChanged();
}

void ParameterComponent::onSkinChanged()
{
    auto const* palette = skin::instance();
    juce::Colour const bypassed = palette != nullptr ? palette->entity_param_bypassed : juce::Colours::grey;
    // Either a bypass anywhere in the hierarchy or a disabled widget gives the bypassed colours.
    bool const active = isActive(m_hierarchy) && isEnabled();
    if (m_layout == 0)
    {
        if (auto* knob = dynamic_cast<kormi::ui::Knob*>(m_pControl.get()))
        {
            auto& lf = *knob->m_lookAndFeel;
            lf.m_bodyColour = active ? m_pSkin->param_thump() : bypassed;
            lf.m_lineColour = active ? m_pSkin->param_track() : bypassed;
            lf.m_bodyColourDisabled = bypassed;
            lf.m_lineColourDisabled = bypassed;
            // The knob's colours are plain fields of its look-and-feel, so nothing repaints by
            // itself; setColour() in the slider branch does that on its own.
            knob->repaint();
        }
    }
    else
    {
        m_pControl->setColour(juce::Slider::backgroundColourId, m_pSkin->param_background());
        m_pControl->setColour(juce::Slider::thumbColourId, active ? m_pSkin->param_thump() : bypassed);
        m_pControl->setColour(juce::Slider::trackColourId, active ? m_pSkin->param_track() : bypassed);
    }
    m_pLabel->repaint();
}

void ParameterComponent::mouseDown(juce::MouseEvent const& e)
{
    // This component's own presses arrive here too, hence the test for the control.
    if (e.eventComponent == m_pControl.get() && e.mods.isRightButtonDown())
        showTextInput();
}

void ParameterComponent::resized()
{
    int const w = getWidth(), h = getHeight();
    if (m_layout == 1)
    {
        m_pLabel->setBounds(0, 0, zsf::scaled(CAPTION_WIDTH), h);
        // The min keeps the control's width at 0 or more when the widget is narrower than the
        // caption column.
        int const x = std::min(w, zsf::scaled(CONTROL_X));
        m_pControl->setBounds(x, 0, w - x, h);
        return;
    }
    // The control takes what the caption leaves. If the height is less than the caption needs, the
    // control shrinks to 0 and the label gets all of it.
    m_pControl->setBounds(0, 0, w, std::max(h - zsf::scaled(CAPTION_HEIGHT), 0));
    int const c = std::min(h, m_pControl->getHeight());
    m_pLabel->setBounds(0, c, w, h - c);
}

void ParameterComponent::buttonClicked(juce::Button*)
{
    auto* e = editor();
    // The menu is drawn inside the editor, so without one there is nothing to open.
    if (e == nullptr)
        return;
    createMenu().showMenuAsync(
        juce::PopupMenu::Options().withStandardItemHeight(zsf::halfScaled(MENU_ITEM_HEIGHT)).withParentComponent(e));
}

juce::PopupMenu ParameterComponent::createMenu()
{
    juce::PopupMenu menu;
    // A copy, because the item callbacks run later, when the widget may no longer exist.
    auto const h = m_hierarchy;
    auto* entity = h.entity;
    auto* p = h.floatParameter;
    int const id = (int) p->id;
    bool const single = selectedNotes() < 2;
    bool const voiceChain = h.chain != nullptr && h.chain->isPerVoice();
    auto const instrument = h.instrument;

    // Allows one modulator of a class per parameter, and none while two or more notes are
    // selected.
    auto classRule = [entity, p, single](int cls) { return single && modulatorsOn(entity, p, cls) == 0; };
    // Creates the modulator only once the item is chosen. The saved defaults are applied first and
    // firstInt after them, so that the user's choice in a submenu wins over a default; -1 leaves
    // the first int parameter as it is. Both must happen before addModulator() puts the modulator
    // into the instrument.
    auto attach = [h](std::function<Modulator*()> make, int firstInt) {
        auto* m = make();
        if (auto const* defaults = Entity::Defaults::instance())
            defaults->adapt(m);
        if (firstInt >= 0)
            if (auto* ip = m->intParameter(0))
                ip->value = firstInt;
        h.instrument->addModulator(h.chain, h.entity, m);
    };

    bool modulation = false;
    // Also records in modulation that at least one kind was offered, even if its item ends up
    // greyed out. In a chain that is not per voice it is false for each class, which leads to the
    // "Cannot be modulated" entry.
    auto canModulate = [&](int cls) {
        bool const yes = voiceChain && entity->canModulateParameter(cls, id);
        modulation = modulation || yes;
        return yes;
    };
    if (canModulate(Modulator::NoteNumberClass))
        menu.addItem("Key Track", classRule(Modulator::NoteNumberClass), false,
                     [attach, entity, p] { attach([=] { return new Modulator::NoteNumber(entity, p); }, -1); });
    if (canModulate(Modulator::VelocityClass))
        menu.addItem("Velocity", classRule(Modulator::VelocityClass), false,
                     [attach, entity, p] { attach([=] { return new Modulator::Velocity(entity, p); }, -1); });
    if (canModulate(Modulator::AftertouchClass))
    {
        juce::PopupMenu sub;
        for (int mode = 0; mode < 2; ++mode)
            sub.addItem(
                mode == 0 ? "Channel" : "Note", classRule(Modulator::AftertouchClass), false,
                [attach, entity, p, mode] { attach([=] { return new Modulator::Aftertouch(entity, p); }, mode); });
        menu.addSubMenu("Aftertouch", sub, true);
    }
    if (canModulate(Modulator::CCClass))
        menu.addSubMenu(
            "CC",
            controllerMenu([attach, entity, p](int k) { attach([=] { return new Modulator::CC(entity, p); }, k); },
                           [](int) { return false; }),
            single);
    if (canModulate(Modulator::AttenuationClass))
        menu.addItem("Attenuation", classRule(Modulator::AttenuationClass), false,
                     [attach, entity, p] { attach([=] { return new Modulator::Attenuation(entity, p); }, -1); });
    if (canModulate(Modulator::AHDSRClass))
        menu.addItem("Envelope", classRule(Modulator::AHDSRClass), false,
                     [attach, entity, p] { attach([=] { return new Modulator::AHDSR(entity, p); }, -1); });
    if (canModulate(Modulator::OscillatorClass))
        menu.addItem("LFO", classRule(Modulator::OscillatorClass), false,
                     [attach, entity, p] { attach([=] { return new Modulator::Oscillator(entity, p); }, -1); });

    if (!modulation)
    {
        menu.addItem(1, "Cannot be modulated", false, false);
    }
    else if (auto* clipboard = Clipboard::instance())
    {
        menu.addItem(clipboard->pasteText(), single && clipboard->canPaste(h), false, [h] {
            // The clipboard is fetched again at the click instead of keeping the pointer from when
            // the menu was built. Whether pasting is possible was decided back then.
            if (auto* c = Clipboard::instance())
                c->paste(h);
        });
    }

    // Offered for parameter 0 of an AMP processor when the hierarchy names no layer, independently
    // of the modulation entries above.
    if (h.layer == nullptr && h.processor != nullptr && h.processor->getClass() == Processor::AMPClass && id == 0)
    {
        menu.addSeparator();
        menu.addItem("Expression (CC11)", true, modulatorsOn(h.processor, p, Modulator::CCClass) == 1, [h, p] {
            for (int i = 0; i < h.processor->numModulators(); ++i)
            {
                auto* m = h.processor->modulator(i);
                if (m->getClass() == Modulator::CCClass && m->target == p)
                {
                    h.instrument->removeModulator(h.chain, m);
                    // Leaves at once: the removal has changed the list being walked, and going on
                    // would reach the code that adds a modulator.
                    return;
                }
            }
            auto* cc = new Modulator::CC(h.processor, h.processor->floatParameter(0));
            // Set before the modulator is added, so it enters the instrument already listening to
            // controller 11.
            cc->intParameter(0)->value = 11;
            h.instrument->addModulator(h.chain, h.processor, cc);
        });
    }

    menu.addSeparator();
    juce::Component::SafePointer<ParameterComponent> self(this);
    menu.addItem("Edit...", single, false, [self] {
        if (self != nullptr)
            self->showTextInput();
    });
    menu.addItem("Midi Learn", single, false, [instrument, entity, p] {
        // The target first: the audio thread reads it once it sees the flag.
        instrument->learn(entity, p, nullptr);
    });
    menu.addSubMenu("Assign CC",
                    controllerMenu(
                        [instrument, p](int k) {
                            // The number is stored before createCCParameters() runs, so that the
                            // call finds the new assignment. Un-assigning below keeps the same
                            // order.
                            p->controller = k;
                            instrument->createCCParameters();
                        },
                        [p](int k) { return p->controller == k; }),
                    single);
    // -1 means no controller is assigned; it matches none of the numbers 0 to 127, so the submenu
    // above then shows no tick.
    if (p->controller != -1)
        menu.addItem("Un-assign cc" + juce::String(p->controller), single, false, [instrument, p] {
            p->controller = -1;
            instrument->createCCParameters();
        });
    return menu;
}

//==============================================================================
ParameterComponent::Label::Label(ParameterComponent& owner) : juce::Button({}), m_owner(owner) {}

ParameterComponent::Label::~Label() = default;

void ParameterComponent::Label::paintButton(juce::Graphics& g, bool isHighlighted, bool isDown)
{
    auto* s = m_owner.m_pSkin;
    g.setColour(isHighlighted ? juce::Colour::contrasting(s->param_font(), s->panel_front_background())
                              : s->param_font());
    // The text shrinks from 13 to 12 while the button is held down, which serves as the pressed
    // look.
    g.setFont(juce::Font(zsf::scaled(isDown ? 12.0f : 13.0f)));
    // A text set on the button replaces the parameter's display name.
    auto const caption = getButtonText().isNotEmpty() ? getButtonText() : m_owner.m_hierarchy.displayName();
    if (m_owner.m_layout == 1)
    {
        g.drawText(caption, getLocalBounds(), juce::Justification::centredRight, true);
        return;
    }
    // The caption is kept to a band at the label's bottom edge, whatever height resized() gave the
    // label.
    int const band = zsf::halfScaled(CAPTION_HEIGHT);
    g.drawText(caption, juce::Rectangle<int>(0, getHeight() - band, getWidth(), band), juce::Justification::centred,
               true);
}

//==============================================================================
ParameterComponent::Button::Button(EntitySkin* skin, Hierarchy const& hierarchy)
    : juce::Button({}), skin::Listener(this), m_pSkin(skin), m_hierarchy(hierarchy)
{
}

ParameterComponent::Button::~Button() = default;

void ParameterComponent::Button::paintButton(juce::Graphics& g, bool isHighlighted, bool isDown)
{
    float const w = (float) getWidth(), h = (float) getHeight();
    float const radius = zsf::scaled(6.0f);
    g.setColour(m_pSkin->param_font());
    // The outline is made of two fills: the full shape in the font colour, then the background
    // inset by 1 pixel on each side.
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, radius);
    g.setColour(m_pSkin->param_background());
    g.fillRoundedRectangle(1.0f, 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f), radius);

    auto const* palette = skin::instance();
    // Looked up at each paint, so a changed bypass state shows at the next repaint. Without a
    // palette, a bypassed button keeps its normal colours.
    if (!ParameterComponent::isActive(m_hierarchy) && palette != nullptr)
        g.setColour(palette->entity_param_bypassed);
    else if (isHighlighted)
        g.setColour(juce::Colour::contrasting(m_pSkin->param_thump(), m_pSkin->param_background()));
    else
        g.setColour(m_pSkin->param_thump());
    g.setFont(juce::Font(zsf::scaled(isDown ? 12.0f : 13.0f)));
    g.drawText(getButtonText(), juce::Rectangle<int>(1, 1, std::max(getWidth() - 2, 0), std::max(getHeight() - 2, 0)),
               juce::Justification::centred, true);
}

//==============================================================================
ParameterComponent::Choice::Choice(EntitySkin* skin, Hierarchy const& parameter) : Button(skin, parameter)
{
    auto const* p = parameter.intParameter;
    setButtonText(parameter.entity->intParameterToString(p->type, (int) p->id, p->value));
}

ParameterComponent::Choice::~Choice() = default;

juce::PopupMenu ParameterComponent::Choice::createMenu() const
{
    juce::PopupMenu menu;
    auto const* p = m_hierarchy.intParameter;
    // Item ids are the value plus 1, because JUCE reports 0 for a menu that was dismissed. Value 0
    // becomes id 1, and choose(1) stores 0 again. This relies on a minimum of at least 0.
    for (int v = p->minimum; v <= p->maximum; ++v)
        menu.addItem(v + 1, m_hierarchy.entity->intParameterToString(p->type, (int) p->id, v), true, false);
    return menu;
}

void ParameterComponent::Choice::clicked(juce::ModifierKeys const&)
{
    auto const* p = m_hierarchy.intParameter;
    juce::Component::SafePointer<Choice> self(this);
    createMenu().showMenuAsync(juce::PopupMenu::Options()
                                   .withTargetComponent(this)
                                   .withStandardItemHeight(zsf::halfScaled(MENU_ITEM_HEIGHT))
                                   .withItemThatMustBeVisible(p->value + 1)
                                   .withInitiallySelectedItem(p->value + 1)
                                   .withMinimumWidth(getWidth())
                                   .withMaximumNumColumns(1),
                               [self](int result) {
                                   // The button may have been deleted while its menu was open; the
                                   // result is then dropped.
                                   if (self != nullptr)
                                       self->choose(result);
                               });
}

void ParameterComponent::Choice::choose(int result)
{
    if (result == 0)
        return;
    auto* p = m_hierarchy.intParameter;
    auto* entity = m_hierarchy.entity;
    p->value = result - 1;
    // Also an unchanged value is announced: the listeners re-read it.
    entity->announce(p);
    // Read after the announcement, so the button shows the value as the listeners left it.
    auto const name = entity->intParameterToString(p->type, (int) p->id, p->value);
    if (name != getButtonText())
    {
        setButtonText(name);
        repaint();
    }
}
} // namespace ombrix::ui
