#pragma once

#include "kormi/crypto/AESStreamHandler.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kormi::crypto
{
/*  A juce::InputSource over a file that may be protected: every request gets a new
    AESInputStream over the file with a new handler from the factory, so streams
    made for different threads (a thumbnail reads on its own thread) never share a
    handler. A null factory reads plain files only.

    A stream whose file is missing or whose protected header is unusable is not
    handed out: the request returns null, as juce::FileInputSource does.
*/
class AESFileInputSource : public juce::InputSource
{
public:
    using HandlerFactory = std::function<std::unique_ptr<AESStreamHandler>()>;

    AESFileInputSource(juce::File const& file, HandlerFactory handlerFactory);
    ~AESFileInputSource() override;

    juce::File const& getFile() const noexcept { return m_file; }

    juce::InputStream* createInputStream() override;
    /** A file beside this one, by its relative path, with the same kind of handler. */
    juce::InputStream* createInputStreamFor(juce::String const& relatedItemPath) override;
    juce::int64 hashCode() const override;

private:
    juce::InputStream* open(juce::File const& file) const;

    juce::File m_file;
    HandlerFactory m_handlerFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AESFileInputSource)
};
} // namespace kormi::crypto
