#include "vantelo/ui/settings/SettingsRemote.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/ui/MsgBox.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/settings/SettingsLayout.h"

namespace vantelo::ui
{
namespace
{
juce::Font remoteListingFont()
{
    static juce::String const wanted = "Courier New";
    auto const names = juce::Font::findAllTypefaceNames();
    return juce::Font(names.contains(wanted) ? wanted : juce::Font::getDefaultMonospacedFontName(), 14.0f,
                      juce::Font::plain);
}
} // namespace

using Remote = SettingsComponent::Modules::Remote;

Remote::Remote() : Remote([] { return juce::IPAddress::getAllAddresses(false); }, interfaceCommand()) {}

Remote::Remote(AddressList const& addresses, juce::StringArray const& command, int commandLimitMs)
{
    m_switch.setToggleState(Settings::getBool(Settings::Id::vapi_enabled), juce::dontSendNotification);
    addAndMakeVisible(m_switch);

    m_address.setEditableText(false);
    auto stored = Settings::getString(Settings::Id::vapi_ip);
    if (stored.isEmpty())
        stored = juce::IPAddress::local(false).toString();
    int nextId = 1;
    for (auto const& address : addresses ? addresses() : juce::Array<juce::IPAddress>())
    {
        if (!isOffered(address))
            continue;
        auto const text = address.toString();
        m_address.addItem(text, nextId);
        if (text == stored)
            m_address.setSelectedId(nextId, juce::dontSendNotification);
        ++nextId;
    }
    addAndMakeVisible(m_address);

    m_interfaces.setMultiLine(true, false);
    m_interfaces.setReadOnly(true);
    m_interfaces.setColour(juce::TextEditor::textColourId, juce::Colours::lightgrey);
    m_interfaces.setFont(remoteListingFont());
    m_interfaces.setText(runCommand(command, commandLimitMs), false);
    addAndMakeVisible(m_interfaces);
}

bool Remote::isOffered(juce::IPAddress const& address)
{
    // The server binds IPv4 addresses only; an IPv6 row would store an address it never opens.
    if (address.isIPv6 || address.isNull())
        return false;
    return address.address[0] <= 223 && !(address.address[0] == 169 && address.address[1] == 254);
}

juce::StringArray Remote::interfaceCommand()
{
#if JUCE_LINUX
    return { "ip", "address" };
#elif JUCE_MAC
    return { "ifconfig" };
#else
    return {};
#endif
}

juce::String Remote::runCommand(juce::StringArray const& command, int limitMs)
{
    if (command.isEmpty())
        return {};
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    if (!process.waitForProcessToFinish(limitMs))
    {
        // JUCE's ChildProcess never reaps a child itself: waiting for the killed one
        // does, or it would stay a zombie for the life of the application.
        process.kill();
        process.waitForProcessToFinish(1000);
        return {};
    }
    return process.readAllProcessOutput();
}

void Remote::resized()
{
    using namespace settings_layout;
    int const w = juce::jmax(0, getWidth() - 2 * kInset);
    int const h = juce::jmax(0, getHeight() - 2 * kInset);
    m_switch.setBounds(cutRow(getHeight(), kInset, kInset, w, kRowHeight));
    m_address.setBounds(cutRow(getHeight(), kInset, 40, juce::jmin(w, 200), kRowHeight));
    m_interfaces.setBounds(cutRow(getHeight(), kInset, 73, w, h - 66));
}

bool Remote::validate() const
{
    if (!m_switch.getToggleState() || m_address.getText().isNotEmpty())
        return true;
    juce::String const title = "Remote";
    juce::String const text = "You have enable Vantelo-Remote without selecting a valid IP address";
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | kormi::ui::MsgBox::Options::SMALL;
    ViewServices::of(this).tell(title, text, options);
    return false;
}

void Remote::apply(bool)
{
    auto* manager = Highlander<Settings::Manager>::instance();
    if (manager == nullptr)
        return;
    manager->setValue(Settings::Id::vapi_enabled, m_switch.getToggleState() ? 1 : 0);
    manager->setValue(Settings::Id::vapi_ip, m_address.getText());
}
} // namespace vantelo::ui
