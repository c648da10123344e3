#pragma once

#include "vantelo/ui/settings/SettingsClock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace vantelo::ui
{
/*  "Remote" under "Modules": switches the remote server on or off (option 81) and picks
    the local address it listens on (option 82). Only IPv4 addresses the server can bind
    are offered; the machine's interfaces are listed below, as the system command prints
    them. Everything is read once, in the constructor; the options take effect when the
    settings window closes. Message thread only.
*/
class SettingsComponent::Modules::Remote final : public SettingsComponent::Base
{
public:
    /** The machine's addresses, in the system's interface order. */
    using AddressList = std::function<juce::Array<juce::IPAddress>()>;

    /** The system's addresses and interface listing. */
    Remote();
    /** Over given addresses and a given listing command (program and arguments). */
    Remote(AddressList const& addresses, juce::StringArray const& command, int commandLimitMs = kCommandLimitMs);

    void resized() override;
    int id() const override { return 27; }
    /** False (and a message) when the switch is on without a selected address. */
    bool validate() const override;
    void apply(bool fromApply) override;

    /** Whether an address may be offered: IPv4, neither multicast/reserved nor link-local. */
    static bool isOffered(juce::IPAddress const& address);
    /** The listing command of this platform; empty where there is none. */
    static juce::StringArray interfaceCommand();
    /** Runs command and returns everything it printed; empty when it cannot start or has
        not ended within limitMs (it is then killed). */
    static juce::String runCommand(juce::StringArray const& command, int limitMs);

    /** How long the page waits for the listing. */
    static constexpr int kCommandLimitMs = 2000;

    juce::ToggleButton m_switch { "Listening Vantelo-Remote" };
    juce::ComboBox m_address;
    juce::TextEditor m_interfaces;
};
} // namespace vantelo::ui
