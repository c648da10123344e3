/*
 * Content is enciphered on its way to a target stream. Construction settles whether writing may
 * start and puts out the header; write() then collects content in m_buffer, and drain() enciphers
 * that buffer in place and passes it on. Once m_failed is set it is not cleared, so a half-written
 * target gets no later content. Without a handler the buffer stays empty and write() goes straight
 * to the target.
 */
#include "kormi/crypto/AESOutputStream.h"

#include "kormi/crypto/AESStreamHandler.h"
#include "kormi/crypto/Header.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace kormi::crypto
{
AESOutputStream::AESOutputStream(juce::OutputStream* target, AESStreamHandler const* handler)
    : AESOutputStream(juce::OptionalScopedPointer<juce::OutputStream>(target, true),
                      juce::OptionalScopedPointer<AESStreamHandler const>(handler, true))
{
}

AESOutputStream::AESOutputStream(juce::OptionalScopedPointer<juce::OutputStream> target,
                                 juce::OptionalScopedPointer<AESStreamHandler const> handler)
    : m_target(std::move(target)), m_handler(std::move(handler))
{
    if (m_target == nullptr)
        m_failed = true;
    else if (m_handler != nullptr)
        writeHeader();
}

AESOutputStream::~AESOutputStream()
{
    // A failure here cannot be reported, so a caller that must know calls flush() and then
    // failed() before destruction.
    flush();
}

void AESOutputStream::writeHeader()
{
    Header header;
    header.hint1 = m_handler->hintKey1();
    header.hint2 = m_handler->hintKey2();
    // A header no reader accepts would make the file unreadable: refuse to start it.
    if (!Header::isValidHint(header.hint1) || !Header::isValidHint(header.hint2))
    {
        m_failed = true;
        return;
    }
    // Without key texts (no key file installed) the content would be readable by anyone
    // and unreadable once real keys are installed: write nothing at all.
    if (m_handler->AESKey1().isEmpty() && m_handler->AESKey2().isEmpty())
    {
        m_failed = true;
        m_errorText = "no content key is installed";
        spdlog::error("Protected content cannot be written: no content key is installed");
        return;
    }
    // CFB under one key needs a new IV per stream, since a repeated one gives equal first blocks
    // for equal content.
    if (!Cipher::randomIV(header.iv) || m_cipher.start(*m_handler, header.iv).failed())
    {
        m_failed = true;
        return;
    }
    m_handler->setIV(header.iv);

    uint8_t bytes[Header::size];
    header.serialise(bytes);
    // The header goes out unenciphered and is not counted in m_position, which starts at 0 for the
    // content.
    m_failed = !m_target->write(bytes, Header::size);
    m_buffer.reserve(bufferSize);
}

bool AESOutputStream::drain()
{
    if (m_buffer.empty())
        return !m_failed;
    if (!m_failed)
        m_failed = !m_cipher.process(m_buffer.data(), m_buffer.data(), m_buffer.size())
                   || !m_target->write(m_buffer.data(), m_buffer.size());
    // Cleared after a failure too, so the same bytes are never enciphered or sent twice.
    m_buffer.clear();
    return !m_failed;
}

void AESOutputStream::flush()
{
    if (m_target == nullptr)
        return;
    drain();
    m_target->flush();
}

juce::OutputStream* AESOutputStream::release()
{
    flush();
    // Both ways m_target ends null, so the destructor's flush() leaves the released target alone.
    if (m_target.willDeleteObject())
        return m_target.release();
    auto* target = m_target.get();
    m_target.reset();
    m_failed = true;
    return target;
}

bool AESOutputStream::setPosition(juce::int64 newPosition)
{
    return newPosition == m_position;
}

bool AESOutputStream::write(void const* dataToWrite, size_t numberOfBytes)
{
    if (m_failed || m_target == nullptr)
        return false;
    if (m_handler == nullptr)
    {
        if (!m_target->write(dataToWrite, numberOfBytes))
        {
            m_failed = true;
            return false;
        }
        m_position += static_cast<juce::int64>(numberOfBytes);
        return true;
    }

    auto const* bytes = static_cast<uint8_t const*>(dataToWrite);
    while (numberOfBytes > 0)
    {
        // room is never 0, because a full buffer is drained before the next turn. Writing 10000
        // bytes to an empty buffer sends 8192 and keeps 1808, so true means accepted, not yet
        // written.
        auto const room = bufferSize - m_buffer.size();
        auto const chunk = std::min(room, numberOfBytes);
        m_buffer.insert(m_buffer.end(), bytes, bytes + chunk);
        bytes += chunk;
        numberOfBytes -= chunk;
        m_position += static_cast<juce::int64>(chunk);
        if (m_buffer.size() == bufferSize && !drain())
            return false;
    }
    return true;
}
} // namespace kormi::crypto
