#include "vantelo/resources/AESDeffaultStreamHandler.h"

#include "vantelo/resources/ContentKeys.h"

namespace vantelo
{
juce::String AESDeffaultStreamHandler::AESKey1() const
{
    return ContentKeys::entry(hintKey1() >= 0 ? hintKey1() : 0);
}

juce::String AESDeffaultStreamHandler::AESKey2() const
{
    return ContentKeys::entry(hintKey2() >= 0 ? hintKey2() : 1);
}

Resource::AESHandler::AESHandler(Resource::Type type, int hint) : m_type(type)
{
    m_hintKey1 = hint;
    m_hintKey2 = hint;
}

juce::String Resource::AESHandler::AESKey2() const
{
    return ContentKeys::entry(ContentKeys::kKindBase + juce::jmax(0, static_cast<int>(m_type)));
}
} // namespace vantelo
