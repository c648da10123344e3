#include "vantelo/ui/settings/SettingsRemote.h"

#include "support/NewChildProcesses.h"
#include "support/Snapshot.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/settings/SettingsNotices.h"

#include <gtest/gtest.h>

namespace
{
namespace remote_page_test
{
using Remote = vantelo::ui::SettingsComponent::Modules::Remote;
namespace Id = vantelo::Settings::Id;

struct RemoteFixture : vantelo::testing::SettingsFixture
{
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_services.onTell = [this](testing_support::RecordingServices::Told& told) {
            m_messages.add(told.title + ": " + told.text);
        };
    }

    static Remote::AddressList machine()
    {
        return [] {
            juce::Array<juce::IPAddress> list;
            for (auto const* text : { "169.254.1.1", "127.0.0.1", "224.0.0.1", "fe80::1", "192.168.1.5", "::1" })
                list.add(juce::IPAddress(text));
            return list;
        };
    }

    testing_support::RecordingServices m_services; // what the pages it holds tell
    juce::StringArray m_messages;
};

// Link-local, multicast and every IPv6 address are left out and take no id; an empty
// option 82 stands for the loopback address.
TEST_F(RemoteFixture, OffersBindableAddressesOnly)
{
    manager().setValue(Id::vapi_ip, "");
    Remote page(machine(), { "echo", "eth0 up" });
    ASSERT_EQ(page.m_address.getNumItems(), 2);
    EXPECT_EQ(page.m_address.getItemText(0), "127.0.0.1");
    EXPECT_EQ(page.m_address.getItemId(0), 1);
    EXPECT_EQ(page.m_address.getItemText(1), "192.168.1.5");
    EXPECT_EQ(page.m_address.getItemId(1), 2);
    EXPECT_EQ(page.m_address.getSelectedId(), 1);
    EXPECT_FALSE(page.m_switch.getToggleState());
    EXPECT_TRUE(page.m_interfaces.getText().contains("eth0 up"));
    EXPECT_TRUE(page.m_interfaces.isReadOnly());
    EXPECT_EQ(page.id(), 27);

    manager().setValue(Id::vapi_ip, "192.168.1.5");
    Remote stored(machine(), {});
    EXPECT_EQ(stored.m_address.getSelectedId(), 2);
}

// A stored address that is gone: switched on, the page refuses with its message; switched
// off, OK stores 0 and an empty address, each write announced.
TEST_F(RemoteFixture, RefusesToListenWithoutAnAddress)
{
    struct Case
    {
        bool on;
        char const* stored;
        bool valid;
        char const* storedIp;
    } const cases[] = {
        { true, "10.9.9.9", false, nullptr },
        { false, "10.9.9.9", true, "" },
        { true, "192.168.1.5", true, "192.168.1.5" },
    };
    for (auto const& c : cases)
    {
        m_messages.clear();
        manager().setValue(Id::vapi_enabled, c.on ? 1 : 0);
        manager().setValue(Id::vapi_ip, c.stored);
        Remote page(machine(), {});
        m_services.hold(page);
        EXPECT_EQ(page.m_switch.getToggleState(), c.on);
        EXPECT_EQ(page.validate(), c.valid) << c.stored;
        if (!c.valid)
        {
            EXPECT_EQ(
                m_messages,
                juce::StringArray({ "Remote: You have enable Vantelo-Remote without selecting a valid IP address" }));
            continue;
        }
        EXPECT_TRUE(m_messages.isEmpty());
        vantelo::testing::SettingsNotices notices;
        manager().addListener(&notices);
        page.apply(false);
        manager().removeListener(&notices);
        EXPECT_EQ(notices.ids(), std::vector<unsigned>({ Id::vapi_enabled, Id::vapi_ip }));
        EXPECT_EQ(vantelo::Settings::getInt(Id::vapi_enabled), c.on ? 1 : 0);
        EXPECT_EQ(vantelo::Settings::getString(Id::vapi_ip), c.storedIp);
    }
}

// A listing command that never ends is given up: the page is built, its text empty; one
// that cannot start leaves it empty too.
TEST_F(RemoteFixture, ListingCommandIsWaitedForAtMostTheLimit)
{
    // It prints at once and then sleeps: waiting for its end would show the line.
    testing_support::NewChildProcesses newChildren;
    Remote slow(machine(), { "sh", "-c", "echo early; exec sleep 10" }, 300);
    EXPECT_TRUE(slow.m_interfaces.getText().isEmpty()) << "the page waited for the whole command";
    EXPECT_TRUE(newChildren().empty()) << "the command given up is ended and reaped";

    Remote missing(machine(), { "no-such-listing-command-here" });
    EXPECT_TRUE(missing.m_interfaces.getText().isEmpty());
}

TEST_F(RemoteFixture, LayoutAndSnapshot)
{
    Remote page(machine(),
                { "printf", "lo: <LOOPBACK,UP>\n    inet 127.0.0.1/8\neth0: <UP>\n    inet 192.168.1.5/24\n" });
    page.setSize(593, 490);
    EXPECT_EQ(page.m_switch.getBounds(), juce::Rectangle<int>(7, 7, 579, 26));
    EXPECT_EQ(page.m_address.getBounds(), juce::Rectangle<int>(7, 40, 200, 26));
    EXPECT_EQ(page.m_interfaces.getBounds(), juce::Rectangle<int>(7, 73, 579, 410));
    page.setSize(300, 50);
    EXPECT_EQ(page.m_interfaces.getBounds().getHeight(), 0) << "rows below the bottom edge have no height";
    page.setSize(593, 490);
    auto const image = testing_support::snapshotOn(page, juce::Colour(0xff2a2f33), "settings/remote-page.png");
    EXPECT_GT(
        testing_support::countWhere(image, { 7, 73, 579, 60 }, [](juce::Colour c) { return c.getBrightness() > 0.6f; }),
        0)
        << "the listing shows";
}
} // namespace remote_page_test
} // namespace
