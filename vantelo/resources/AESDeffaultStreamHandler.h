#pragma once

#include "kormi/crypto/AESStreamHandler.h"
#include "vantelo/resources/Resource.h"

namespace vantelo
{
/*  The default key handler of protected resources. Its key texts come from the
    content-key table (ContentKeys): key 1 is the entry of hint 1 and key 2 the entry of
    hint 2, entries 0 and 1 while a hint is negative. A reading stream sets the hints
    from the file's header before it asks for the texts, so any hint pair written by
    this handler reads back. Not thread-safe: one handler per stream.
*/
class AESDeffaultStreamHandler : public kormi::crypto::AESStreamHandler
{
public:
    AESDeffaultStreamHandler() = default;

    juce::String AESKey1() const override;
    juce::String AESKey2() const override;
};

/*  The key handler of the protected resources of one kind: key 1 as the default
    handler, key 2 the kind's own entry of the content-key table. Both hints start at
    the given value.
*/
class Resource::AESHandler : public AESDeffaultStreamHandler
{
public:
    explicit AESHandler(Resource::Type type, int hint = -1);

    juce::String AESKey2() const override;

    Resource::Type type() const noexcept { return m_type; }

private:
    Resource::Type m_type;
};
} // namespace vantelo
