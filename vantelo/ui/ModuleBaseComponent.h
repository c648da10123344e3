#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantelo::ui
{
/*  The frame of an editor page in the main tabs: it owns the page (its upper component)
    and gives it the whole area. Message thread only.
*/
class ModuleBaseComponent : public juce::Component
{
public:
    /** Takes ownership of upper. */
    explicit ModuleBaseComponent(juce::Component* upper);
    ~ModuleBaseComponent() override;

    juce::Component* getUpper() const noexcept { return m_pUpper.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::Component> m_pUpper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleBaseComponent)
};
} // namespace vantelo::ui
