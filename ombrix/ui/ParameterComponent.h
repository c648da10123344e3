#pragma once

#include "ombrix/Hierarchy.h"
#include "ombrix/ui/EntitySkin.h"
#include "ombrix/ui/skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ombrix::ui
{
class PluginEditor;

namespace shared
{
/** The change of a slider's proportional position for one velocity-mode drag step:
    speed is the movement along the drag axis in pixels (at most maxSpeed), maxSpeed
    the larger of 200 and the slider's length. The four drag settings are read afresh
    on every call; the fine pair applies while the command key is held. */
double sliderVelocityModeSpeedCallback(double speed, double maxSpeed);
} // namespace shared

/*  The editor of one float parameter of a processor or a modulator: a knob or a slider
    with a caption. The caption opens the parameter's menu (modulators, paste, typed
    value, MIDI learn and controller assignment); a right click on the control asks for
    a typed value; a double click or an Alt click returns the parameter to its default
    (the saved default of its kind, else its own), computed at the press.

    The model is the one store of the value: a user change is written into the entity
    (which tells its listeners), and the owning editor pushes model changes back into
    the control without notification. Message thread.
*/
class ParameterComponent : public juce::Component,
                           public juce::ComponentListener,
                           public skin::Listener,
                           public juce::Button::Listener
{
public:
    /** 0 knob above the caption, 1 horizontal slider right of it, 2 vertical slider
        above it, 3 no standard widgets (never given to a ParameterComponent). */
    using Layout = int;

    class Label;
    class Button;
    class Choice;

    ParameterComponent(EntitySkin* skin, Layout layout, Hierarchy const& parameter);
    ~ParameterComponent() override;

    void componentEnablementChanged(juce::Component& component) override;
    void buttonClicked(juce::Button* button) override;
    void onSkinChanged() override;
    void mouseDown(juce::MouseEvent const& e) override;
    void resized() override;

    /** The caption's menu, built from the model as it is now. */
    juce::PopupMenu createMenu();

    /** The value a double or Alt click returns to: what the parameter would hold once
        the stored default of its kind were applied, else its own default; clamped to
        the control's range. The entity is left as it is. */
    double doubleClickValue() const;

    /** Whether neither the layer, the chain, the entity nor (for a modulator) any
        entity up its chain of owners is bypassed. */
    static bool isActive(Hierarchy const& h);

    /** Stores v as the parameter's value and tells the entity's listeners (nothing for
        an unchanged value). */
    void storeValue(float v);

    /** Shows the tiny text field over this widget with the value in plain units. */
    void showTextInput();

    Entity::Parameter<float>* parameter() const noexcept { return m_hierarchy.floatParameter; }
    juce::Slider& control() noexcept { return *m_pControl; }
    Label& caption() noexcept { return *m_pLabel; }

    EntitySkin* m_pSkin;
    Layout m_layout;
    Hierarchy m_hierarchy;

    /** Design sizes of the layouts, before the zoom. */
    static constexpr int CAPTION_WIDTH = 26;
    static constexpr int CONTROL_X = 30;
    static constexpr int CAPTION_HEIGHT = 16;
    static constexpr int MENU_ITEM_HEIGHT = 22;
    /** Style flags of a knob control. */
    static constexpr unsigned KNOB_FLAGS = 16;

private:
    template <typename Base>
    class Control;
    friend class Label;

    /** Makes the control drag with the current settings (fine pair with command). */
    void applyDragSpeed(juce::ModifierKeys const& mods);
    PluginEditor* editor() const;
    int selectedNotes() const;

    std::unique_ptr<Label> m_pLabel;
    std::unique_ptr<juce::Slider> m_pControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterComponent)
};

/*  The caption of a parameter widget: a button that shows its own text, or the
    parameter's short name when it has none. */
class ParameterComponent::Label : public juce::Button
{
public:
    explicit Label(ParameterComponent& owner);
    ~Label() override;

    void paintButton(juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    ParameterComponent& m_owner;
};

/*  A small rounded button in an editor's skin: a one-pixel frame in the caption colour,
    the text in the thumb colour (the bypassed colour when its entity is inactive). */
class ParameterComponent::Button : public juce::Button, public skin::Listener
{
public:
    Button(EntitySkin* skin, Hierarchy const& hierarchy);
    ~Button() override;

    void paintButton(juce::Graphics& g, bool isHighlighted, bool isDown) override;

    EntitySkin* m_pSkin;
    Hierarchy m_hierarchy;
};

/*  The button of a choice parameter: shows the current value's name and opens a
    one-column menu of every value; choosing one stores it and notifies, also when it
    is the current one. */
class ParameterComponent::Choice : public ParameterComponent::Button
{
public:
    Choice(EntitySkin* skin, Hierarchy const& parameter);
    ~Choice() override;

    using juce::Button::clicked;
    void clicked(juce::ModifierKeys const& modifiers) override;

    /** The menu of values: id v + 1 for every value v of the range. */
    juce::PopupMenu createMenu() const;
    /** What a menu result does (0: dismissed). */
    virtual void choose(int result);
};
} // namespace ombrix::ui
