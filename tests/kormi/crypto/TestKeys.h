#pragma once

#include "kormi/crypto/AESStreamHandler.h"

#include <juce_core/juce_core.h>

#include <array>

namespace kormi_testing
{
/*  A handler over a content-key table made by the test, so no key text is a literal:
    hint -1 picks the handler's own text, 0..31 an entry of the table.
*/
class TableHandler : public kormi::crypto::AESStreamHandler
{
public:
    explicit TableHandler(juce::String ownText = makeText(99), int hint1 = -1, int hint2 = -1)
        : m_ownText(std::move(ownText))
    {
        m_hintKey1 = hint1;
        m_hintKey2 = hint2;
    }

    juce::String AESKey1() const override { return textFor(m_hintKey1); }
    juce::String AESKey2() const override { return textFor(m_hintKey2); }

    static juce::String makeText(int seed)
    {
        juce::Random random(seed);
        juce::String text;
        for (int i = 0; i < 24; ++i)
            text << juce::String::charToString(static_cast<juce::juce_wchar>('!' + random.nextInt(90)));
        return text;
    }

private:
    juce::String textFor(int hint) const
    {
        if (hint >= 0 && hint < 32)
            return makeText(hint + 1);
        return m_ownText;
    }

    juce::String m_ownText;
};

inline juce::MemoryBlock randomBytes(std::size_t size, int seed)
{
    juce::MemoryBlock block(size);
    juce::Random random(seed);
    for (std::size_t i = 0; i < size; ++i)
        block[i] = static_cast<char>(random.nextInt(256));
    return block;
}
} // namespace kormi_testing
