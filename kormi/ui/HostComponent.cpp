#include "kormi/ui/HostComponent.h"

namespace kormi::ui
{
HostComponent::HostComponent() = default;

HostComponent::~HostComponent()
{
    m_owned.reset();
}

void HostComponent::attach(juce::Component* c, bool owned)
{
    if (c != nullptr)
        if (auto* parent = c->getParentComponent())
        {
            if (auto* host = dynamic_cast<HostComponent*>(parent); host != nullptr && host->m_pHosted == c)
            {
                host->m_pHosted = nullptr;
                if (host->m_owned.get() == c)
                    (void) host->m_owned.release(); // ownership follows the new attach
            }
            parent->removeChildComponent(c);
        }

    if (m_pHosted != nullptr)
    {
        removeChildComponent(m_pHosted);
        m_pHosted = nullptr;
        m_owned.reset();
    }

    m_pHosted = c;
    if (c != nullptr)
    {
        if (owned)
            m_owned.reset(c);
        addAndMakeVisible(c);
    }
    resized();
}

void HostComponent::resized()
{
    if (m_pHosted != nullptr && m_pHosted->getParentComponent() == this)
        m_pHosted->setBounds(getLocalBounds());
}
} // namespace kormi::ui
