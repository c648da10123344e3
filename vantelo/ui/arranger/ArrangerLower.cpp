/*
 * Builds the controller panel and the mixer panel, hands both to a split container and lays them
 * out in one of three ways: a single shown panel over the whole area, the split with its own
 * sizes, or a fixed stack moved by a scroll bar when the pane is too low for both. The options
 * handled in onPropertyChanged() all end in resized(), directly or through
 * resetControllerLayout(). Their values are read from Settings at each use and not kept here, so a
 * setting must hold its new value before its listeners are told.
 */
#include "vantelo/ui/arranger/ArrangerLower.h"

#include "vantelo/settings/Options.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"

namespace vantelo::ui
{
ArrangerComponent::Lower::Lower(MixerMaker const& makeMixer)
{
    m_pMixer = ArrangerComponent::makeMixer(makeMixer);
    m_pController = std::make_unique<Controller>();
    m_mixerPanel.setChild(m_pMixer.get(), false);
    m_mixerPanel.m_title.m_title = "MIXER";
    m_mixerPanel.m_title.setVisible(true);
    m_mixerPanel.resized();

    // The three numbers are minimum, maximum and preferred size, the order in which
    // resetControllerLayout() reads and writes them.
    m_split.push(this, m_pController.get(), controllerMinimum(), -1.0, -0.6);
    m_split.push(this, &m_mixerPanel, 0, -0.8, -0.4);
    addChildComponent(m_scroll);
    m_scroll.setAutoHide(false);
    m_scroll.addListener(this);
    // The items were pushed with the controller on top, so a stored swap is applied once here.
    // Both panels must exist by now, because resetControllerLayout() runs resized().
    if (Settings::getBool(Settings::Id::arranger_controller_mixer_swap))
    {
        m_split.swapItems(TOP_SLOT, BOTTOM_SLOT);
        resetControllerLayout();
    }
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->addListener(this);
}

// Listening ends first, so no report finds the pane half taken down. The panel then lets go of the
// mixer while the mixer still exists.
ArrangerComponent::Lower::~Lower()
{
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->removeListener(this);
    m_scroll.removeListener(this);
    m_pController.reset();
    m_mixerPanel.setChild(nullptr, false);
}

int ArrangerComponent::Lower::controllerMinimum()
{
    return Settings::getBool(Settings::Id::arranger_controller_visible) ? CONTROLLER_MIN_WITH_KEYBOARD : CONTROLLER_MIN;
}

void ArrangerComponent::Lower::resized()
{
    auto const controllerShown = Settings::getBool(Settings::Id::arranger_keyboard_visible);
    auto const mixerShown = Settings::getBool(Settings::Id::arranger_mixer_visible);
    m_pController->setVisible(controllerShown);
    m_mixerPanel.setVisible(mixerShown);
    auto area = getLocalBounds();
    // With the taller controller minimum this is 364 + 240 = 604 pixels plus the bar, otherwise
    // 272 + 240 = 512 plus the bar. One panel alone never scrolls.
    auto const needed = controllerMinimum() + kormi::ui::StretchableContainer::BAR_SIZE + MIXER_MIN;
    bool const scrolls = controllerShown && mixerShown && area.getHeight() < needed;
    m_scroll.setVisible(scrolls);
    if (scrolls)
    {
        m_scroll.setBounds(area.removeFromRight(SCROLL_BAR_WIDTH));
        m_scroll.setRangeLimits(0.0, (double) needed, juce::dontSendNotification);
        // The old start is kept and JUCE holds it within the new limits, so a pane that grows
        // leaves no gap below the lower panel. Nothing is notified, since scrollBarMoved() would
        // run resized() again.
        m_scroll.setCurrentRange(m_scroll.getCurrentRangeStart(), (double) area.getHeight(),
                                 juce::dontSendNotification);
        m_scroll.setSingleStepSize(4.0); // a wheel notch (0.25 of a step of ten) moves 10 pixels
        // Each panel at its least height, the bar between them, moved up by the scroll.
        bool const swapped = Settings::getBool(Settings::Id::arranger_controller_mixer_swap);
        int const heights[] = { swapped ? MIXER_MIN : controllerMinimum(), kormi::ui::StretchableContainer::BAR_SIZE,
                                swapped ? controllerMinimum() : MIXER_MIN };
        int y = area.getY() - juce::roundToInt(m_scroll.getCurrentRangeStart());
        for (int slot = TOP_SLOT; slot <= BOTTOM_SLOT; ++slot)
        {
            if (auto* item = m_split.getItem(slot))
                item->setBounds(area.getX(), y, area.getWidth(), heights[slot]);
            y += heights[slot];
        }
        return;
    }
    if (!controllerShown)
        m_mixerPanel.setBounds(area);
    else if (!mixerShown)
        m_pController->setBounds(area);
    else
        m_split.resize(area);
}

void ArrangerComponent::Lower::mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel)
{
    if (m_scroll.isVisible())
        m_scroll.mouseWheelMove(e.getEventRelativeTo(&m_scroll), wheel);
    else
        juce::Component::mouseWheelMove(e, wheel);
}

void ArrangerComponent::Lower::scrollBarMoved(juce::ScrollBar*, double)
{
    // The arguments are not needed: resized() reads the new start from the bar itself.
    resized();
}

void ArrangerComponent::Lower::onPropertyChanged(unsigned int id, juce::var const&)
{
    switch (id)
    {
        case Settings::Id::arranger_keyboard_visible:
        case Settings::Id::arranger_mixer_visible: resized(); break;
        case Settings::Id::arranger_controller_visible: resetControllerLayout(); break;
        case Settings::Id::arranger_controller_mixer_swap:
            // The items change places on each report without a look at the value, so their order
            // follows the option as long as a report means a change.
            m_split.swapItems(TOP_SLOT, BOTTOM_SLOT);
            resetControllerLayout();
            break;
        default: break;
    }
}

void ArrangerComponent::Lower::resetControllerLayout()
{
    auto const swapped = Settings::getBool(Settings::Id::arranger_controller_mixer_swap);
    auto const controllerSlot = swapped ? BOTTOM_SLOT : TOP_SLOT;
    auto const mixerSlot = swapped ? TOP_SLOT : BOTTOM_SLOT;
    auto& layout = m_split.getLayout();
    double minimum = 0, maximum = 0, preferred = 0;
    // Read by slot: the first swap hands the controller the mixer's sizes.
    layout.getItemLayout(controllerSlot, minimum, maximum, preferred);
    layout.setItemLayout(controllerSlot, controllerMinimum(), maximum, preferred);
    layout.setItemLayout(mixerSlot, 0, -0.8, -0.4);
    resized();
}
} // namespace vantelo::ui
