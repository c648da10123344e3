/*
 * Sends messages through kormi::sendMessageToInternalPlugIn to a plug-in that decodes them, and
 * compares what arrives with what was sent. The sender runs the caller's fill function on a block
 * and hands the result to setStateInformation, where the receiver either records a message or
 * counts a failure. Both records are read after the sends, so delivery has to happen within the
 * call.
 */
#include "kormi/PluginMessages.h"
#include "kormi/audio/PluginInstanceDefaults.h"

#include <gtest/gtest.h>

namespace
{
/*  A plug-in that understands messages sent through its state setter: it unpacks the
    binary XML, takes the component state's base64 block and splits off the id.
*/
class MessageReceiver final : public kormi::audio::PluginInstanceDefaults<>
{
public:
    struct Message
    {
        juce::uint32 id = 0;
        juce::MemoryBlock payload;
    };
    std::vector<Message> m_received;
    int m_undecodable = 0;

    void setStateInformation(void const* data, int size) override
    {
        auto const xml = getXmlFromBinary(data, size);
        auto const* component = xml != nullptr && xml->hasTagName(kormi::PluginMessages::stateTag)
                                    ? xml->getChildByName(kormi::PluginMessages::componentTag)
                                    : nullptr;
        juce::MemoryBlock block;
        // The size check must come before the split below: with fewer than 4 bytes, getSize() - 4
        // would wrap round to a huge unsigned length. Exactly 4 bytes is valid and gives an empty
        // payload.
        if (component == nullptr || !block.fromBase64Encoding(component->getAllSubText()) || block.getSize() < 4)
        {
            ++m_undecodable;
            return;
        }
        Message message;
        // The id's low byte comes first: 0x12345678 travels as 78 56 34 12.
        message.id = juce::ByteOrder::littleEndianInt(block.getData());
        message.payload = juce::MemoryBlock(block.begin() + 4, block.getSize() - 4);
        m_received.push_back(std::move(message));
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = getName(); }
    juce::String const getName() const override { return "MessageReceiver"; }
};
} // namespace

TEST(PluginMessages, ThePluginDecodesIdAndPayload)
{
    MessageReceiver plugin;
    struct Case
    {
        int id;
        std::vector<uint8_t> payload;
    };
    std::vector<Case> const cases {
        { 0x12345678, {} },
        { -1, { 0, 1, 2, 255 } },
        { 7, std::vector<uint8_t>(2048, 0xab) },
    };
    for (auto const& c : cases)
        kormi::sendMessageToInternalPlugIn(&plugin, c.id, [&](juce::MemoryBlock& block) {
            // The id already fills the first 4 bytes when the fill function runs, so it must
            // append and not replace; the 2048-byte payload makes a block of 2052.
            EXPECT_EQ(block.getSize(), 4u);
            block.append(c.payload.data(), c.payload.size());
        });

    EXPECT_EQ(plugin.m_undecodable, 0);
    ASSERT_EQ(plugin.m_received.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Ids are signed when sent and unsigned here, so -1 comes back as 0xffffffff.
        EXPECT_EQ(plugin.m_received[i].id, static_cast<juce::uint32>(cases[i].id));
        auto const& payload = plugin.m_received[i].payload;
        EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.end()), cases[i].payload);
    }
}

TEST(PluginMessages, AnEmptyFillThrowsBeforeAnythingIsSent)
{
    MessageReceiver plugin;
    EXPECT_THROW(kormi::sendMessageToInternalPlugIn(&plugin, 1, {}), std::bad_function_call);
    EXPECT_TRUE(plugin.m_received.empty());
    EXPECT_EQ(plugin.m_undecodable, 0);
}
