/*
 * Opens a fresh deciphering stream for each request, on the file itself or on a sibling, and hands
 * it out only if it opened without error.
 */
#include "kormi/crypto/AESFileInputSource.h"

#include "kormi/crypto/AESInputStream.h"

namespace kormi::crypto
{
AESFileInputSource::AESFileInputSource(juce::File const& file, HandlerFactory handlerFactory)
    : m_file(file), m_handlerFactory(std::move(handlerFactory))
{
}

AESFileInputSource::~AESFileInputSource() = default;

juce::InputStream* AESFileInputSource::open(juce::File const& file) const
{
    // An empty factory would throw when called, so it yields a null handler instead.
    auto handler = m_handlerFactory ? m_handlerFactory() : std::unique_ptr<AESStreamHandler>();
    auto stream = std::make_unique<AESInputStream>(new juce::FileInputStream(file), handler.release());
    if (stream->getErrorText().isNotEmpty())
        return nullptr;
    // The caller owns the stream, which in turn owns its file stream and handler.
    return stream.release();
}

juce::InputStream* AESFileInputSource::createInputStream()
{
    return open(m_file);
}

juce::InputStream* AESFileInputSource::createInputStreamFor(juce::String const& relatedItemPath)
{
    return open(m_file.getSiblingFile(relatedItemPath));
}

juce::int64 AESFileInputSource::hashCode() const
{
    return m_file.hashCode64();
}
} // namespace kormi::crypto
