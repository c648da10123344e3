#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/Panel.h"
#include "kormi/ui/StretchableContainer.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <memory>

namespace vantelo::ui
{
/*  The lower pane of the arranger page: the controller panel over the "MIXER" panel
    with a bar between them (sizes not stored); the swap option puts the mixer on top.

    Options: 118 shows the controller panel, 119 the virtual keyboard inside it (so the
    panel needs more height), 120 the mixer panel, 121 swaps the two. The pane follows
    them whether the page is active or not. Message thread only.

    When both panels are shown and the pane is lower than the controller's minimum, a
    bar and MIXER_MIN together (the default window leaves it 362 pixels), the two are
    laid out at that height and the pane scrolls them with a vertical scroll bar at its
    right edge (and the mouse wheel): every control keeps its size, and the mixer that
    the View menu shows is there to scroll to.
*/
class ArrangerComponent::Lower : public juce::Component,
                                 public Highlander<ArrangerComponent::Lower>,
                                 public Settings::Manager::Listener,
                                 private juce::ScrollBar::Listener
{
public:
    static constexpr int CONTROLLER_MIN_WITH_KEYBOARD = 364;
    static constexpr int CONTROLLER_MIN = 272;
    /** The least height the shown mixer panel gets: its title and a strip's controls. */
    static constexpr int MIXER_MIN = 240;
    static constexpr int SCROLL_BAR_WIDTH = 12;
    /** Layout slots of the split (the bar is slot 1). */
    static constexpr int TOP_SLOT = 0;
    static constexpr int BOTTOM_SLOT = 2;

    /** makeMixer: the mixer's maker (ArrangerComponent::makeMixer). */
    explicit Lower(MixerMaker const& makeMixer);
    ~Lower() override;

    void resized() override;
    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;
    /** Gives the controller's slot its minimum by option 119 and the mixer's slot (0, -0.8, -0.4). */
    void resetControllerLayout();

    ArrangerMixer& mixer() noexcept { return *m_pMixer; }
    kormi::ui::Panel& mixerPanel() noexcept { return m_mixerPanel; }
    Controller& controller() noexcept { return *m_pController; }
    kormi::ui::StretchableContainer& split() noexcept { return m_split; }
    juce::ScrollBar& scrollBar() noexcept { return m_scroll; }

private:
    static int controllerMinimum();
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;

    kormi::ui::StretchableContainer m_split { nullptr, {}, false };
    std::unique_ptr<ArrangerMixer> m_pMixer;
    kormi::ui::Panel m_mixerPanel { {}, nullptr, false };
    std::unique_ptr<Controller> m_pController;
    juce::ScrollBar m_scroll { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Lower)
};
} // namespace vantelo::ui
