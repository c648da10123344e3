#pragma once

#include "kormi/crypto/Cipher.h"
#include "kormi/crypto/Header.h"

#include <juce_core/juce_core.h>

namespace kormi::crypto
{
class AESStreamHandler;

/*  Reads a protected file's content, or a plain file unchanged.

    On construction the stream looks at the source's first 32 bytes (see Header).
    With a handler and the magic "QUAM", the header is checked, its hints are handed to
    the handler (setHintKey1, setHintKey2) and the rest is deciphered with the key made
    from the handler's texts. Without the magic, or without a handler, the source is
    set back to 0 and its bytes pass through unchanged.

    Positions, lengths and setPosition speak of the content, never of the header;
    setPosition costs one block read whatever the distance.

    The error text is empty while the stream is usable. It holds the source's own
    failure (a juce::FileInputStream or kormi::InputMemoryMappedStream that could not
    open), or the reason a protected header is unusable (unknown version, a hint
    outside -1..31, a header cut short) or deciphering cannot start. A stream with an
    error reads nothing and has length 0. A wrong key is not detectable here: it gives
    other bytes.

    Ownership: the first constructor owns and deletes both the source and the
    handler. The second says for each whether it is owned; a caller that keeps its
    source or handler passes false. A handler is mutated by the stream that uses it,
    so never give one handler to two streams at once.

    One thread at a time, like any juce::InputStream.
*/
class AESInputStream : public juce::InputStream
{
public:
    AESInputStream(juce::InputStream* source, AESStreamHandler* handler);
    AESInputStream(juce::OptionalScopedPointer<juce::InputStream> source,
                   juce::OptionalScopedPointer<AESStreamHandler> handler);
    ~AESInputStream() override;

    /** True when the source is protected and is being deciphered. */
    bool isEncrypted() const noexcept { return m_encrypted; }

    /** Empty while the stream is usable. */
    juce::String const& getErrorText() const noexcept { return m_error; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

private:
    void open();
    void fail(juce::String const& reason);

    juce::OptionalScopedPointer<juce::InputStream> m_source;
    juce::OptionalScopedPointer<AESStreamHandler> m_handler;
    Cipher m_cipher { false };
    Cipher::IV m_headerIV {};
    bool m_encrypted = false;
    juce::int64 m_position = 0; // in the content
    juce::String m_error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AESInputStream)
};
} // namespace kormi::crypto
