#include "vantelo/ui/settings/SettingsSoundDevices.h"

#include "kormi/ui/MsgBox.h"

namespace vantelo::ui
{
void SettingsComponent::SoundDevices::showMessage(juce::String const& title, juce::String const& text)
{
    if (m_showMessage_S)
    {
        m_showMessage_S(title, text);
        return;
    }
    kormi::ui::MsgBox::show(title, text,
        kormi::ui::MsgBox::Options {}, nullptr);
}
} // namespace vantelo::ui
