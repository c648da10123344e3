/*
 * Streams are hashed chunk by chunk, with the file overload opening the file and handing it to the
 * stream overload; an empty string stands for failure, while an empty stream still gives a full
 * digest.
 */
#include "kormi/crypto/Digest.h"

#include <openssl/evp.h>

#include <memory>

namespace kormi::crypto
{
juce::String md5Hex(juce::InputStream& input)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return {};

    char buffer[kDigestChunk];
    for (;;)
    {
        // A 10000-byte stream read in full chunks gives 4096, 4096, 1808 and then 0.
        auto const read = input.read(buffer, kDigestChunk);
        if (read < 0)
            return {};
        if (read == 0)
        {
            // read() gives 0 both at the end and on an error; only the end is exhausted.
            if (!input.isExhausted())
                return {};
            break;
        }
        if (EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(read)) != 1)
            return {};
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1 || size != 16)
        return {};
    // Group size 0 puts no spaces between bytes: 16 bytes make 32 digits.
    return juce::String::toHexString(digest, static_cast<int>(size), 0).toLowerCase();
}

juce::String md5Hex(juce::File const& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return {};
    return md5Hex(in);
}
} // namespace kormi::crypto
