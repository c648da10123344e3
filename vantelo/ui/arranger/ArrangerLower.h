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
*/
class ArrangerComponent::Lower : public juce::Component,
                                 public Highlander<ArrangerComponent::Lower>,
                                 public Settings::Manager::Listener
{
public:
    static constexpr int CONTROLLER_MIN_WITH_KEYBOARD = 364;
    static constexpr int CONTROLLER_MIN = 272;
    /** Layout slots of the split (the bar is slot 1). */
    static constexpr int TOP_SLOT = 0;
    static constexpr int BOTTOM_SLOT = 2;

    Lower();
    ~Lower() override;

    void resized() override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;
    /** Gives the controller's slot its minimum by option 119 and the mixer's slot (0, -0.8, -0.4). */
    void resetControllerLayout();

    ArrangerMixer& mixer() noexcept { return *m_pMixer; }
    kormi::ui::Panel& mixerPanel() noexcept { return m_mixerPanel; }
    Controller& controller() noexcept { return *m_pController; }
    kormi::ui::StretchableContainer& split() noexcept { return m_split; }

private:
    static int controllerMinimum();

    kormi::ui::StretchableContainer m_split { nullptr, {}, false };
    std::unique_ptr<ArrangerMixer> m_pMixer;
    kormi::ui::Panel m_mixerPanel { {}, nullptr, false };
    std::unique_ptr<Controller> m_pController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Lower)
};
} // namespace vantelo::ui
