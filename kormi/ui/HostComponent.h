#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kormi::ui
{
/*  Shows one replaceable child that fills it. attach moves a component here from
    wherever it is (a host it leaves is emptied), replacing the shown one, which is
    deleted when this host owned it and otherwise only removed; null empties the host.
    Without the owned flag the caller may delete the child at any time: the host then
    shows nothing. A child moved away by other code is no longer laid out here.
    Message thread only.
*/
class HostComponent : public juce::Component
{
public:
    HostComponent();
    ~HostComponent() override;

    void resized() override;

    /** Shows c (or nothing for null), deleting it with the host when owned. */
    void attach(juce::Component* c, bool owned = false);

    /** The shown component; null once it is deleted, wherever that happens. */
    juce::Component::SafePointer<juce::Component> m_pHosted;

private:
    /** The hosted component when this host owns it. */
    std::unique_ptr<juce::Component> m_owned;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HostComponent)
};
} // namespace kormi::ui
