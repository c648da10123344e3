#include "kormi/InputMemoryMappedStream.h"

#include <algorithm>
#include <cstring>

namespace kormi
{
InputMemoryMappedStream::InputMemoryMappedStream(juce::File const& file)
    : InputMemoryMappedStream(file, 0, file.getSize())
{
}

InputMemoryMappedStream::InputMemoryMappedStream(juce::File const& file, juce::int64 start, juce::int64 end)
{
    auto const fileSize = file.getSize();
    start = std::clamp<juce::int64>(start, 0, fileSize);
    end = std::clamp<juce::int64>(end, start, fileSize);

    if (end > start)
    {
        // The mapping starts at a page boundary at or before the requested start.
        m_pMapping = std::make_unique<juce::MemoryMappedFile>(file, juce::Range<juce::int64>(start, end),
                                                              juce::MemoryMappedFile::readOnly);
        auto const mapped = m_pMapping->getRange();
        if (m_pMapping->getData() != nullptr && mapped.getStart() <= start && mapped.getEnd() >= end)
        {
            m_pData = static_cast<char const*>(m_pMapping->getData()) + (start - mapped.getStart());
            m_length = end - start;
            return;
        }
        m_pMapping.reset();
    }
    m_error = "Failed to map the file";
}

InputMemoryMappedStream::~InputMemoryMappedStream() = default;

int InputMemoryMappedStream::read(void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || m_pData == nullptr)
        return 0;
    auto const count = static_cast<int>(std::min<juce::int64>(maxBytesToRead, m_length - m_position));
    if (count <= 0)
        return 0;
    std::memcpy(destBuffer, m_pData + m_position, static_cast<std::size_t>(count));
    m_position += count;
    return count;
}

bool InputMemoryMappedStream::setPosition(juce::int64 newPosition)
{
    if (newPosition < 0 || newPosition > m_length)
        return false;
    m_position = newPosition;
    return true;
}
} // namespace kormi
