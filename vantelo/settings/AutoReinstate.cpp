/*
 * Sets one option for a scope through put(), which stores by way of the live manager so that its
 * key mirror follows, or straight into the option table when there is no manager.
 */
#include "vantelo/settings/AutoReinstate.h"

#include "vantelo/settings/Manager.h"

namespace vantelo::Settings
{
AutoReinstate::AutoReinstate(unsigned int id, juce::var const& value) : m_id(id), m_previous(getValue(id))
{
    put(m_id, value);
}

AutoReinstate::~AutoReinstate()
{
    put(m_id, m_previous);
}

void AutoReinstate::put(unsigned int id, juce::var const& value)
{
    if (id >= kOptionsCount || gSettingsOptions[id].isReserved())
    {
        jassertfalse;
        return;
    }
    if (auto* manager = Manager::m_pInstance.load())
        manager->storeInPlace(id, value);
    else
        gSettingsOptions[id].store(value);
}
} // namespace vantelo::Settings
