#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kormi::ui
{
/*  A scroll view around one child that states its own fixed size (0 on an axis: follow
    the view). The scroll position survives every re-layout; listeners hear of each
    change of the visible area, in registration order. The viewport owns the child.
    Message thread only.
*/
class ScrollableComponent : public juce::Component
{
public:
    class Child : public juce::Component
    {
    public:
        /** Content width in pixels; 0 follows the view. */
        virtual int getFixedWidth() const = 0;
        /** Content height in pixels; 0 follows the view. */
        virtual int getFixedHeight() const = 0;

        ScrollableComponent* m_pScrollable = nullptr;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onVisibleAreaChanged(juce::Rectangle<int> const& newVisibleArea) = 0;
    };

    class OverrideViewPort : public juce::Viewport
    {
    public:
        explicit OverrideViewPort(ScrollableComponent* owner) : juce::Viewport(juce::String()), m_pOwner(owner) {}
        void visibleAreaChanged(juce::Rectangle<int> const& area) override;

    private:
        ScrollableComponent* m_pOwner;
    };

    /** child is owned (through the viewport). */
    explicit ScrollableComponent(Child* child);
    ~ScrollableComponent() override;

    void addListener(Listener* l);
    void removeListener(Listener* l);
    void resized() override;

    OverrideViewPort& getViewport() noexcept { return *m_viewport; }
    Child* getChild() const noexcept { return m_pChild; }

private:
    friend class OverrideViewPort;
    std::unique_ptr<OverrideViewPort> m_viewport;
    Child* m_pChild;
    std::vector<Listener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScrollableComponent)
};
} // namespace kormi::ui
