/*
 * Checks the physical input page's menu, the channels it stores and the text of its box against a
 * fake device with four inputs. Mono ids and default labels count channels from 1, while the
 * source stores them from 0, with -1 for none. The steps build on each other: no device, a device
 * without active inputs, inputs 3 and 4 active, a sibling that holds one of them, and finally an
 * input that goes inactive while in use.
 */
#include "vantelo/ui/style/pages/PagePhysicalInput.h"

#include "PagesKit.h"

#include "support/XServer.h"
#include "support/audio/FakeAudioDeviceType.h"

#include <gtest/gtest.h>

namespace
{
namespace page_physical_input_test
{
using namespace testing_support::track_pages;

// The input menu over a fake device: labels and recorded channels agree; a sibling's taken channel.
TEST(TrackPhysicalInputPage, InputMenu)
{
    testing_support::withDesktopWindows([] {
        testing_support::FakeAudioDeviceType type { "Fake", { "Card" }, false, 4, 2 };
        std::unique_ptr<juce::AudioIODevice> owned(type.createDevice("Card", "Card"));
        auto& device = *owned;
        testing_support::RecordingServices services; // the device the page lists

        // Turns a menu into one string per entry: "--" for a separator, a trailing ">" for a
        // submenu, otherwise the id and text, with "(off)" when disabled. The iterator also enters
        // submenus, so their entries follow their heading in the same flat list.
        auto itemsOf = [](juce::PopupMenu const& menu) {
            juce::StringArray items;
            for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            {
                auto const& item = it.getItem();
                if (item.isSeparator)
                    items.add("--");
                else if (item.subMenu != nullptr)
                    items.add(item.text + ">");
                else
                    items.add(juce::String(item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)"));
            }
            return items;
        };

        AudioSource parent;
        AudioSource input;
        AudioSource sibling;
        // Both sources hang under one parent, which is what makes them siblings when a channel
        // changes hands below.
        input.setAudioParent(&parent, -1);
        sibling.setAudioParent(&parent, -1);
        PageOwner owner;
        owner.m_mask = TrackComponent::PAGE_PHYSICAL_INPUT;
        TrackComponent header(&owner, &input, -1);
        services.hold(header);
        auto* page = pageOf<TrackComponent::PagePhysicalInput>(header);
        ASSERT_NE(page, nullptr);

        EXPECT_EQ(itemsOf(*page->getInputMenu()),
                  juce::StringArray({ "-2 (No Audio Device) (off)", "-1 Clear (off)" }));
        EXPECT_EQ(page->m_input.m_textButton.getButtonText(), TrackComponent::PagePhysicalInput::NO_CHANNEL_TEXT);

        services.m_pDevice = &device;
        // Opening with empty channel sets gives a device that is present but has no active input,
        // which the menu reports differently from no device at all.
        device.open(juce::BigInteger(), juce::BigInteger(), 44100.0, 512);
        EXPECT_EQ(itemsOf(*page->getInputMenu()),
                  juce::StringArray({ "-2 (Not Active Input Channels) (off)", "-1 Clear (off)" }));

        juce::BigInteger active;
        active.setRange(2, 2, true); // inputs 3 and 4
        device.open(active, juce::BigInteger(), 44100.0, 512);
        EXPECT_EQ(itemsOf(*page->getInputMenu()), juce::StringArray({ "Mono>", "3 In 3", "4 In 4", "Stereo>",
                                                                      "2050 In 3 | In 4", "--", "-1 Clear (off)" }));

        struct Case
        {
            int id;
            int left, right;
            char const* shown;
        };
        // Id 0 changes nothing, and mono id 3 stores channel 2 on the left with none on the right.
        // The pair's id 2050 stores 2 and 3, which Clear then resets to -1 and -1.
        for (auto const& c : { Case { 0, -1, -1, TrackComponent::PagePhysicalInput::NO_CHANNEL_TEXT },
                               Case { 3, 2, -1, "In 3" }, Case { 2050, 2, 3, "In 3 | In 4" },
                               Case { TrackComponent::PagePhysicalInput::CLEAR, -1, -1,
                                      TrackComponent::PagePhysicalInput::NO_CHANNEL_TEXT } })
        {
            SCOPED_TRACE(c.id);
            page->onSelectInput(c.id);
            EXPECT_EQ(input.getInputChannel(0), c.left);
            EXPECT_EQ(input.getInputChannel(1), c.right);
            page->updateUI();
            EXPECT_EQ(page->m_input.m_textButton.getButtonText(), c.shown);
            EXPECT_FALSE(page->m_input.m_missing) << "no false warning";
        }

        // A sibling holds input 4: taking the pair leaves it with none, its Clear disabled.
        sibling.setInputChannels(3, -1);
        // The pair covers stored channels 2 and 3. The sibling's only channel is 3, so it ends up
        // with none.
        page->onSelectInput(2050);
        EXPECT_EQ(sibling.getInputChannel(0), -1);
        EXPECT_EQ(sibling.getInputChannel(1), -1);
        // Clear is enabled per source: the sibling has nothing left to clear, while the input now
        // holds the pair.
        EXPECT_EQ(itemsOf(*TrackComponent::PagePhysicalInput::getInputMenuStatic(&sibling, &device)).strings.getLast(),
                  "-1 Clear (off)");
        EXPECT_EQ(itemsOf(*page->getInputMenu()).strings.getLast(), "-1 Clear");

        // Input 4 goes inactive: the box names it by number, in warning colour.
        active.clearBit(3);
        device.open(active, juce::BigInteger(), 44100.0, 512);
        page->updateUI();
        // The stored pair is kept although channel 3 is no longer active. The box shows the name
        // "In 3" for the active half and the plain number 3 + 1 = 4 for the other.
        EXPECT_EQ(page->m_input.m_textButton.getButtonText(), "In 3 | 4");
        EXPECT_TRUE(page->m_input.m_missing);

        // Both children are detached while the parent still exists, before the locals are
        // destroyed in reverse order of declaration.
        input.setAudioParent(nullptr, -1);
        sibling.setAudioParent(nullptr, -1);
    });
}
} // namespace page_physical_input_test
} // namespace
