#pragma once

#include "kormi/crypto/Cipher.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kormi::crypto
{
class AESStreamHandler;

/*  Writes a protected file: with a handler, first the 32-byte header (see Header: the
    handler's two hints and a fresh random IV, which is also recorded in the handler),
    then everything written, enciphered through an 8192-byte buffer. Without a handler
    it writes through unchanged.

    flush() enciphers and writes what is buffered, then flushes the target; so does
    the destructor. release() does the same and hands the target back to the caller,
    after which the stream writes nothing.

    getPosition() counts content bytes; the stream cannot seek (setPosition succeeds
    only for the current position). A failure of the target or of the cipher, or
    handler hints outside -1..31 (which no reader accepts), or a handler whose two key
    texts are both empty (no content key installed; logged, getErrorText() says so),
    make every write return false and nothing is written; failed() tells.

    Ownership as AESInputStream: the first constructor owns both the target and the
    handler; the second says for each. One thread at a time.
*/
class AESOutputStream : public juce::OutputStream
{
public:
    static constexpr std::size_t bufferSize = 8192;

    AESOutputStream(juce::OutputStream* target, AESStreamHandler const* handler);
    AESOutputStream(juce::OptionalScopedPointer<juce::OutputStream> target,
                    juce::OptionalScopedPointer<AESStreamHandler const> handler);
    ~AESOutputStream() override;

    /** Flushes and gives up the target, whose ownership passes to the caller when the stream owned it. */
    juce::OutputStream* release();

    /** True once a write to the target or the cipher has failed. */
    bool failed() const noexcept { return m_failed; }
    /** Why the stream refused to start; empty otherwise. */
    juce::String const& getErrorText() const noexcept { return m_errorText; }

    void flush() override;
    bool setPosition(juce::int64 newPosition) override;
    juce::int64 getPosition() override { return m_position; }
    bool write(void const* dataToWrite, size_t numberOfBytes) override;

private:
    void writeHeader();
    bool drain();

    juce::OptionalScopedPointer<juce::OutputStream> m_target;
    juce::OptionalScopedPointer<AESStreamHandler const> m_handler;
    Cipher m_cipher { true };
    std::vector<uint8_t> m_buffer;
    juce::int64 m_position = 0;
    bool m_failed = false;
    juce::String m_errorText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AESOutputStream)
};
} // namespace kormi::crypto
