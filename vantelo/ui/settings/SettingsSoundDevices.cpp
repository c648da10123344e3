#include "vantelo/ui/settings/SettingsSoundDevices.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/MsgBox.h"

namespace vantelo::ui
{
void SettingsComponent::SoundDevices::showMessage(juce::Component const& from, juce::String const& title,
                                                  juce::String const& text)
{
    ViewServices::of(&from).tell(title, text, kormi::ui::MsgBox::Options {});
}
} // namespace vantelo::ui
