#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace kormi::crypto
{
/*  Supplies what the protected-file streams need: the two key texts and the two key
    hints stored in a protected file's header, and the initialisation vector of the
    stream being written.

    A reading stream checks the header's hints (only -1 and 0..31 are accepted, see
    Header) and hands them to the handler (setHintKey1/2) before it asks for the key
    texts, so a handler may pick its texts by hint: -1 names the handler's own key
    text, 0..31 an entry of the content-key table. A writing stream stores the hints
    the handler holds and records the fresh IV here.

    A handler serves one stream at a time: a stream sets its hints, so two streams
    running at once need two handlers. Key texts are never literals in the code.
*/
class AESStreamHandler
{
public:
    virtual juce::String AESKey1() const = 0;
    virtual juce::String AESKey2() const = 0;
    virtual int hintKey1() const { return m_hintKey1; }
    virtual int hintKey2() const { return m_hintKey2; }
    virtual void setHintKey1(int hint) { m_hintKey1 = hint; }
    virtual void setHintKey2(int hint) { m_hintKey2 = hint; }
    virtual ~AESStreamHandler() = default;

    /** The IV of the stream written last with this handler. */
    std::array<uint8_t, 16>& iv() { return m_iv; }
    std::array<uint8_t, 16> const& iv() const { return m_iv; }

    /** Records the IV of a new protected stream; writing streams take their handler as const. */
    void setIV(std::array<uint8_t, 16> const& iv) const { m_iv = iv; }

protected:
    int m_hintKey1 = -1;
    int m_hintKey2 = -1;
    mutable std::array<uint8_t, 16> m_iv {};
};
} // namespace kormi::crypto
