#include "kormi/ui/TooltipSlider.h"

#include "kormi/ui/TooltipWindow.h"

#include <cmath>

namespace kormi::ui
{
namespace
{
constexpr int LINEAR_TIP_OFFSET = 7;
constexpr int ROTARY_TIP_OFFSET = 16;
// How often a drag checks whether a modal component has opened over it.
constexpr int MODAL_CHECK_MS = 50;

} // namespace

/*  Watches a drag while its tip is shown: a focus change to a component outside the
    slider, a button release outside it, or a modal component over it ends the tip. A
    drag cut short that way never delivers its own release to the slider.
*/
class TooltipSlider::DragWatch : private juce::FocusChangeListener, private juce::MouseListener, private juce::Timer
{
public:
    explicit DragWatch(TooltipSlider& owner)
        : m_owner(owner), m_focusAtPress(juce::Component::getCurrentlyFocusedComponent())
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.addFocusChangeListener(this);
        desktop.addGlobalMouseListener(this);
        startTimer(MODAL_CHECK_MS);
    }

    ~DragWatch() override
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.removeGlobalMouseListener(this);
        desktop.removeFocusChangeListener(this);
    }

private:
    bool isOwnerOrInside(juce::Component const* c) const
    {
        return c != nullptr && (c == &m_owner || m_owner.isParentOf(c));
    }

    void globalFocusChanged(juce::Component* focused) override
    {
        // The press itself may have moved the focus before the slider saw it; that
        // change arrives here later and is no interruption.
        if (focused != m_focusAtPress.getComponent() && !isOwnerOrInside(focused))
            m_owner.endTip();
    }

    void mouseUp(juce::MouseEvent const& e) override
    {
        if (!isOwnerOrInside(e.eventComponent))
            m_owner.endTip();
    }

    void timerCallback() override
    {
        if (m_owner.isCurrentlyBlockedByAnotherModalComponent())
            m_owner.endTip();
    }

    TooltipSlider& m_owner;
    juce::Component::SafePointer<juce::Component> m_focusAtPress;
};

TooltipSlider::TooltipSlider(juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox)
    : juce::Slider(style, textBox)
{
    addListener(this);
}

TooltipSlider::~TooltipSlider()
{
    m_dragWatch.reset();
    removeListener(this);
}

juce::Point<int> TooltipSlider::tipOffset(juce::Slider::SliderStyle style)
{
    switch (style)
    {
        case LinearHorizontal:
        case LinearBar:
        case TwoValueHorizontal:
        case ThreeValueHorizontal: return { 0, LINEAR_TIP_OFFSET };
        case LinearVertical:
        case LinearBarVertical:
        case TwoValueVertical:
        case ThreeValueVertical: return { LINEAR_TIP_OFFSET, 0 };
        case Rotary:
        case RotaryHorizontalDrag:
        case RotaryVerticalDrag:
        case RotaryHorizontalVerticalDrag: return { 0, ROTARY_TIP_OFFSET };
        case IncDecButtons: break;
    }
    return {};
}

juce::String TooltipSlider::tipText()
{
    if (m_rangeFormatter)
        return m_rangeFormatter(getMinValue(), getMaxValue());
    return getTextFromValue(getValue());
}

void TooltipSlider::showTip()
{
    auto const text = tipText();
    m_pTooltipWindow->m_holdMs = -1;
    if (text.isNotEmpty())
        m_pTooltipWindow->displayTip(*m_tipPosition, text);
    else
        m_pTooltipWindow->hideTip();
}

void TooltipSlider::endTip()
{
    if (!m_tipPosition.has_value())
        return;
    m_tipPosition.reset();
    if (m_pTooltipWindow != nullptr)
        m_pTooltipWindow->hideTip();
    // Called from the watch's own callbacks: let it go once they have returned.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<TooltipSlider>(this)] {
        if (safe != nullptr && !safe->m_tipPosition.has_value())
            safe->m_dragWatch.reset();
    });
}

void TooltipSlider::mouseEnter(juce::MouseEvent const& e)
{
    m_mouseOver = true;
    juce::Slider::mouseEnter(e);
}

void TooltipSlider::mouseExit(juce::MouseEvent const& e)
{
    m_mouseOver = false;
    juce::Slider::mouseExit(e);
}

void TooltipSlider::mouseDown(juce::MouseEvent const& e)
{
    if (!e.mods.isLeftButtonDown())
        return;
    if (m_pTooltipWindow == nullptr || !isEnabled())
    {
        juce::Slider::mouseDown(e);
        return;
    }

    auto const pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    // Round half to even, as the press point is taken.
    juce::Point<int> const press { (int) std::nearbyint(pointer.x), (int) std::nearbyint(pointer.y) };
    m_tipPosition = press + tipOffset(getSliderStyle());
    m_dragWatch = std::make_unique<DragWatch>(*this);
    showTip();
    juce::Slider::mouseDown(e);
}

void TooltipSlider::mouseUp(juce::MouseEvent const& e)
{
    // Also when the slider was disabled during the drag: no tip outlives its drag.
    if (e.mods.isLeftButtonDown())
        endTip();
    juce::Slider::mouseUp(e);
}

void TooltipSlider::sliderValueChanged(juce::Slider*)
{
    if (m_pTooltipWindow != nullptr && m_tipPosition.has_value())
        showTip();
}
} // namespace kormi::ui
