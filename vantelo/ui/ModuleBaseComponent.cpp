/*
 * Keeps an optional page component visible and as large as the frame; without a page the frame
 * stays empty.
 */
#include "vantelo/ui/ModuleBaseComponent.h"

namespace vantelo::ui
{
ModuleBaseComponent::ModuleBaseComponent(juce::Component* upper) : m_pUpper(upper)
{
    if (m_pUpper != nullptr)
        addAndMakeVisible(*m_pUpper);
}

ModuleBaseComponent::~ModuleBaseComponent() = default;

void ModuleBaseComponent::resized()
{
    if (m_pUpper != nullptr)
        m_pUpper->setBounds(getLocalBounds());
}
} // namespace vantelo::ui
