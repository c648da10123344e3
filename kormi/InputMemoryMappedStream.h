#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kormi
{
/*  A juce::InputStream over a read-only memory-mapped file, or over a byte range of
    one. Positions, lengths and exhaustion are those of the range: position 0 is the
    range's first byte, and a position beyond its end is refused.

    When the mapping fails (missing, empty or unreadable file, or an empty range) the
    stream yields no bytes, is exhausted at once and carries the error text
    "Failed to map the file". Deleting the stream unmaps the file.

    Like any juce::InputStream, one object serves one thread at a time.
*/
class InputMemoryMappedStream : public juce::InputStream
{
public:
    /** Maps the whole file, as long as the file system says it is. */
    explicit InputMemoryMappedStream(juce::File const& file);

    /** Maps the bytes [start, end) of the file; the range is clipped to the file's size. */
    InputMemoryMappedStream(juce::File const& file, juce::int64 start, juce::int64 end);

    ~InputMemoryMappedStream() override;

    /** Empty when the file is mapped. */
    juce::String const& getErrorText() const noexcept { return m_error; }
    bool failedToOpen() const noexcept { return m_error.isNotEmpty(); }

    juce::int64 getTotalLength() override { return m_length; }
    bool isExhausted() override { return m_position >= m_length; }
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    std::unique_ptr<juce::MemoryMappedFile> m_pMapping;
    char const* m_pData = nullptr;
    juce::int64 m_length = 0;
    juce::int64 m_position = 0;
    juce::String m_error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InputMemoryMappedStream)
};
} // namespace kormi
