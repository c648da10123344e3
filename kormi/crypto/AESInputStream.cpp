/*
 * Presents a source stream as plain bytes, deciphering on the fly when it starts with the
 * protected header and passing it through otherwise. The constructor decides which, once, through
 * open(). In protected mode the source position, the cipher state and m_position must advance
 * together, and positions count from the first byte after the header. Any failure sets m_error,
 * which ends all further reading and seeking.
 */
#include "kormi/crypto/AESInputStream.h"

#include "kormi/InputMemoryMappedStream.h"
#include "kormi/crypto/AESStreamHandler.h"

namespace kormi::crypto
{
namespace
{
constexpr auto headerSize = static_cast<juce::int64>(Header::size);
} // namespace

AESInputStream::AESInputStream(juce::InputStream* source, AESStreamHandler* handler)
    : AESInputStream(juce::OptionalScopedPointer<juce::InputStream>(source, true),
                     juce::OptionalScopedPointer<AESStreamHandler>(handler, true))
{
}

AESInputStream::AESInputStream(juce::OptionalScopedPointer<juce::InputStream> source,
                               juce::OptionalScopedPointer<AESStreamHandler> handler)
    : m_source(std::move(source)), m_handler(std::move(handler))
{
    open();
}

AESInputStream::~AESInputStream() = default;

void AESInputStream::fail(juce::String const& reason)
{
    // The text doubles as the failure flag, so it must never be empty.
    m_error = reason.isNotEmpty() ? reason : juce::String("Failed to read the stream");
    m_encrypted = false;
}

void AESInputStream::open()
{
    // m_source may stay null after this, which is why the other methods test m_error before they
    // touch it.
    if (m_source == nullptr)
        return fail("No source stream");
    if (auto* file = dynamic_cast<juce::FileInputStream*>(m_source.get()); file != nullptr && file->failedToOpen())
        return fail(file->getStatus().getErrorMessage());
    if (auto* mapped = dynamic_cast<InputMemoryMappedStream*>(m_source.get());
        mapped != nullptr && mapped->failedToOpen())
        return fail(mapped->getErrorText());

    // Without a handler even a protected file is delivered raw, header included.
    if (m_handler == nullptr)
    {
        if (!m_source->setPosition(0))
            fail("Failed to rewind the source stream");
        return;
    }

    uint8_t bytes[Header::size] {};
    auto const got = m_source->read(bytes, static_cast<int>(Header::size));
    // A plain file may be shorter than the header, so the magic is tested before the length. A
    // read error of -1 counts as 0 bytes.
    if (!Header::startsWithMagic(bytes, static_cast<std::size_t>(juce::jmax(0, got))))
    {
        if (!m_source->setPosition(0))
            fail("Failed to rewind the source stream");
        return;
    }
    if (got < static_cast<int>(Header::size))
        return fail("Truncated protected file header");

    auto const header = Header::parse(bytes);
    if (auto const checked = header.check(); checked.failed())
        return fail(checked.getErrorMessage());

    // The hints reach the handler before the cipher starts from it.
    m_handler->setHintKey1(header.hint1);
    m_handler->setHintKey2(header.hint2);
    m_headerIV = header.iv;
    if (auto const started = m_cipher.start(*m_handler, m_headerIV); started.failed())
        return fail(started.getErrorMessage());

    // The source now stands just past the header, at the first protected byte.
    m_encrypted = true;
}

juce::int64 AESInputStream::getTotalLength()
{
    if (m_error.isNotEmpty())
        return 0;
    auto const total = m_source->getTotalLength();
    // A negative length means unknown and is passed on unchanged.
    if (!m_encrypted || total < 0)
        return total;
    return juce::jmax<juce::int64>(0, total - headerSize);
}

bool AESInputStream::isExhausted()
{
    // A failed stream reports its end, so loops that read until exhausted terminate.
    return m_error.isNotEmpty() || m_source->isExhausted();
}

int AESInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (m_error.isNotEmpty() || maxBytesToRead <= 0)
        return 0;
    if (!m_encrypted)
        return m_source->read(destBuffer, maxBytesToRead);

    auto const got = m_source->read(destBuffer, maxBytesToRead);
    if (got <= 0)
        return 0;
    // Deciphered in place, and only the bytes received: a short read must not move the cipher
    // further than the source.
    auto* bytes = static_cast<uint8_t*>(destBuffer);
    if (!m_cipher.process(bytes, bytes, static_cast<std::size_t>(got)))
    {
        fail("Failed to decipher the stream");
        return 0;
    }
    m_position += got;
    return got;
}

juce::int64 AESInputStream::getPosition()
{
    if (m_error.isNotEmpty())
        return 0;
    return m_encrypted ? m_position : m_source->getPosition();
}

bool AESInputStream::setPosition(juce::int64 newPosition)
{
    if (m_error.isNotEmpty())
        return false;
    if (!m_encrypted)
        return m_source->setPosition(newPosition);

    auto const length = getTotalLength();
    // The end itself is a valid target. A target out of range is refused without failing the
    // stream, which keeps its old position.
    if (newPosition < 0 || (length >= 0 && newPosition > length))
        return false;

    // In CFB-128 the IV of block n is ciphertext block n - 1: read it back, restart the
    // cipher at the block's start, then decipher and drop the bytes before the target.
    // A source that fails inside its own length is broken: the stream stops reading.
    auto const block = newPosition / Cipher::blockSize;
    // Position 40 with 16-byte blocks gives block 2, offset 8: block 1 is read as the IV,
    // deciphering restarts at byte 32 and 8 bytes are dropped.
    auto const offset = static_cast<int>(newPosition % Cipher::blockSize);
    // Block 0 has no ciphertext before it and uses the IV from the header.
    Cipher::IV iv = m_headerIV;
    bool ok = true;
    if (block > 0)
        ok = m_source->setPosition(headerSize + (block - 1) * Cipher::blockSize)
             && m_source->read(iv.data(), Cipher::blockSize) == Cipher::blockSize;
    ok = ok && m_source->setPosition(headerSize + block * Cipher::blockSize) && m_cipher.restart(iv);
    if (ok && offset > 0)
    {
        uint8_t skipped[Cipher::blockSize];
        // These bytes must pass through the cipher, not just be skipped, to bring its state to the
        // middle of the block.
        ok = m_source->read(skipped, offset) == offset
             && m_cipher.process(skipped, skipped, static_cast<std::size_t>(offset));
    }
    if (!ok)
    {
        // Source and cipher may be out of step by now, so the stream is closed to further reads.
        fail("Failed to seek in the protected stream");
        return false;
    }
    m_position = newPosition;
    return true;
}
} // namespace kormi::crypto
