#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  Paints a component on behalf of its owner: the owner keeps the drawing and the state
    it shows, the component (Child) only gives it a place. Message thread only.
*/
class IComponentPainter
{
public:
    class Child;

    virtual ~IComponentPainter() = default;
    /** Paints area (component's local bounds) of component. */
    virtual void paint(juce::Component* component, juce::Graphics& g, juce::Rectangle<int> const& area) = 0;
};

/** A component whose painting is its painter's; it takes no clicks of its own. */
class IComponentPainter::Child : public juce::Component
{
public:
    explicit Child(IComponentPainter* painter) : m_pPainter(painter) { setInterceptsMouseClicks(false, false); }

    void paint(juce::Graphics& g) override
    {
        if (m_pPainter != nullptr)
            m_pPainter->paint(this, g, getLocalBounds());
    }

    IComponentPainter* m_pPainter; // not owned

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Child)
};

/** Lays out a component on behalf of its owner (the component calls it from resized()). */
class IComponentResizer
{
public:
    virtual ~IComponentResizer() = default;
    virtual void resized(juce::Component* component) = 0;
};

/** Gives a control its icon; owner is the asking control. Null: no icon. */
class IDrawablePool
{
public:
    virtual ~IDrawablePool() = default;
    virtual juce::Drawable* getDrawable(void* owner) = 0;
};
} // namespace kormi::ui
