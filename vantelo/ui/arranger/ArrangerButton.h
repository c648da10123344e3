#pragma once

#include "kormi/IDoubleClick.h"
#include "kormi/InstancesContainer.h"
#include "kormi/ui/ComponentInterfaces.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The page's own button: a dark frame, a bevelled body with a vertical gradient, a
    lamp when toggleable, an optional icon, and a caption either on a 13-pixel strip
    above the body (buttons 38 pixels high or more) or inside it.

    Clicks go to the button's listeners with their modifier keys; the state never
    changes on a click (owners set it from the engines' reports). The button carries
    the ids of controller functions: setToggleState with feedback makes the lamps of
    the connected controllers follow it. Every live button is in the registry
    m_instances, so that a settings change can lay them all out again.
    Message thread only.
*/
class ArrangerComponent::Button : public juce::Component,
                                  public InstancesContainer<ArrangerComponent::Button, juce::DummyCriticalSection>,
                                  public kormi::IDoubleClick
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** button is the inner juce::Button of the clicked button (compare with inner()). */
        virtual void buttonClicked(juce::Button* button, juce::ModifierKeys const& modifiers) = 0;
    };

    class PrivateButton : public juce::Button
    {
    public:
        explicit PrivateButton(ArrangerComponent::Button& owner) : juce::Button({}), m_owner(owner) {}

    protected:
        using juce::Button::clicked;
        void clicked(juce::ModifierKeys const& modifiers) override { m_owner.clicked(modifiers); }
        void paintButton(juce::Graphics& g, bool isMouseOver, bool isDown) override;

    private:
        ArrangerComponent::Button& m_owner;
    };

    /*  Where the lamps of the controllers' functions go. The default walks the MIDI
        controllers in order and drives the feedback output of each one that has one.
    */
    class Feedback
    {
    public:
        virtual ~Feedback() = default;
        virtual void on(int function) = 0;
        virtual void off(int function) = 0;
        /** Back to "not present" where the lamp is not neutral already. */
        virtual void neutral(int function) = 0;
    };

    /** Captions inside every button, whatever its height (ui::arranger_buttons_text_inside). */
    static inline bool m_forceTextInside = false;

    static constexpr int STRIP_HEIGHT = 13;
    static constexpr int MIN_HEIGHT_FOR_STRIP = 38;
    static constexpr juce::uint32 FRAME_COLOUR = 0xFF0B1C30;
    static constexpr juce::uint32 LIGHT_BEVEL = 0xFF9696A0;
    static constexpr juce::uint32 LAMP_HOUSING = 0xFF323232;
    static constexpr juce::uint32 LAMP_OFF = 0xFF787882;

    Button();
    ~Button() override;

    /** The caption; textInside asks for it inside the body from the next layout on. */
    void setText(juce::String const& text, bool textInside = false);
    juce::String getText() const { return m_button->getButtonText(); }
    /** Appends a controller function id; chainable. */
    Button& func(int id);
    std::vector<int> const& funcs() const noexcept { return m_funcs; }

    /** Sets the state silently; feedback true lights or darkens the functions' lamps
        (ids 359 to 363 inverted), false returns them to neutral. */
    void setToggleState(bool state, bool feedback);
    /** setToggleState(state, true) unless the state already holds. */
    void setToggleStateIfNeeded(bool state);
    /** Returns function's lamp to neutral wherever it is not, without a button (feedback: as setFeedback's). */
    static void neutralLamp(int function, Feedback* feedback = nullptr);
    /** Where this button's lamps go from now on (not owned, outlives the button); null: the controllers' outputs. */
    void setFeedback(Feedback* feedback) noexcept { m_pFeedback = feedback; }
    bool getToggleState() const noexcept { return m_button->getToggleState(); }

    void addListener(Listener* listener);
    juce::Button* inner() const noexcept { return m_button.get(); }
    bool isTextInside() const noexcept { return m_drawTextInside; }
    bool isStripVisible() const noexcept { return m_child.isVisible(); }

    void resized() override;

    /** Paints the caption into area of the strip above the body (shortened when it does not fit). */
    void paintCaptionStrip(juce::Graphics& g, juce::Rectangle<int> const& area);

    /** Paints the body into area (changed in place to the inner body). */
    virtual void paintButton(juce::Graphics& g, juce::Rectangle<float>& area, bool isMouseOver, bool isDown);
    /*  The body's vertical gradient over body (the inner body paintButton fills): the
        fill colours with getFillColours' changes, from body's top to getGradientFactor()
        of its height. With the caption inside, each end is shaded (hue kept) until
        BUTTON_CAPTION reads on it at 4.5:1.
    */
    juce::ColourGradient bodyGradient(juce::Rectangle<float> body);
    /** The inner button's click: tells the listeners. */
    virtual void clicked(juce::ModifierKeys const& modifiers);
    /** Lets a derived button change the body's colours before painting. */
    virtual void getFillColours(juce::Colour& top, juce::Colour& bottom, juce::Colour& lamp)
    {
        juce::ignoreUnused(top, bottom, lamp);
    }
    virtual float getGradientFactor() { return 0.5f; }

    /*  The caption rule: a caption of exactly two space-separated tokens becomes the
        first character of the first, ". " and the second ("Right Hand" -> "R. Hand");
        any other caption stays whole.
    */
    static juce::String shortCaption(juce::String const& caption);

    kormi::ui::IDrawablePool* m_pDrawablePool = nullptr;
    float m_fontHeight = 11.0f;
    juce::Colour m_lampColour;

    /** The lamp height the last paint used (7 when no lamp); for layout checks. */
    int m_lastLampHeight = 7;
    /** The text box the last paint used (empty when the caption was not inside). */
    juce::Rectangle<float> m_lastTextBox;
    /** The inner body the last paint filled with bodyGradient, in the inner button's coordinates. */
    juce::Rectangle<float> m_lastBody;

private:
    /** The caption strip over the whole button; it takes no clicks and the button paints it. */
    class CaptionStrip : public juce::Component
    {
    public:
        explicit CaptionStrip(Button& owner) : m_owner(owner) { setInterceptsMouseClicks(false, false); }
        void paint(juce::Graphics& g) override { m_owner.paintCaptionStrip(g, getLocalBounds()); }

    private:
        Button& m_owner;
    };

    CaptionStrip m_child { *this };
    std::unique_ptr<PrivateButton> m_button;
    bool m_drawTextInside = false;
    bool m_textInside = false;
    std::vector<int> m_funcs;
    Feedback* m_pFeedback = nullptr;
    std::vector<Listener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Button)
};

/*  A row of buttons: equal columns with 7-pixel gaps, 7 pixels of margin left, right and
    below, none above, unless the owner lays the row out itself (m_pResizer).
*/
class ArrangerComponent::Buttons : public juce::Component
{
public:
    Buttons() = default;

    /** Shows the button in the row; chainable. The row never owns its buttons. */
    Buttons& push(ArrangerComponent::Button& button);
    /** Any other child of the row that the owner's layout places (the tempo knob). */
    void addItem(juce::Component& component) { addAndMakeVisible(component); }
    void resized() override;
    /** The row's grid area: 7 px cut on the left, right and bottom (each no more than is left). */
    static juce::Rectangle<int> rowArea(juce::Rectangle<int> bounds);

    kormi::ui::IComponentResizer* m_pResizer = nullptr;
    std::vector<ArrangerComponent::Button*> m_buttons;

    static constexpr int GAP = 7;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Buttons)
};
/** Runs work(owner) on the message thread: at once when called there, else posted and
    run only if owner still lives then. */
template <class C, class Work>
void onMessageThreadOf(C* owner, Work&& work)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        work(*owner);
        return;
    }
    juce::Component::SafePointer<C> safe(owner);
    juce::MessageManager::callAsync([safe, work = std::forward<Work>(work)]() mutable {
        if (auto* live = safe.getComponent())
            work(*live);
    });
}

/** A grid item over the lines [row0, row1) x [column0, column1), counted from 1. */
inline juce::GridItem arrangerGridItem(juce::Component& c, int row0, int row1, int column0, int column1)
{
    return juce::GridItem(c).withArea(juce::GridItem::Property(row0), juce::GridItem::Property(column0),
                                      juce::GridItem::Property(row1), juce::GridItem::Property(column1));
}

/** Appends one track of f fractions for each f. */
inline void addGridFractions(juce::Array<juce::Grid::TrackInfo>& tracks, std::initializer_list<int> fractions)
{
    for (auto const f : fractions)
        tracks.add(juce::Grid::TrackInfo(juce::Grid::Fr(f)));
}
} // namespace vantelo::ui
