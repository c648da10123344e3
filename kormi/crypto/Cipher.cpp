/*
 * A key is derived from a handler's two texts and drives OpenSSL's cipher context over data in
 * pieces. start() must succeed before restart() or process() do anything; m_started records that,
 * and a failed start() leaves it false even if an earlier one worked. The context carries the key,
 * IV and place in the block from call to call, so process() must be given the data in order.
 */
#include "kormi/crypto/Cipher.h"

#include "kormi/crypto/AESStreamHandler.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace kormi::crypto
{
struct Cipher::Context
{
    Context() : ctx(EVP_CIPHER_CTX_new()) {}
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
    EVP_CIPHER_CTX* ctx;
};

namespace
{
constexpr int keySize = 16;

// Copies the two key texts into one buffer, hashes it and wipes what held them.
bool deriveKey(AESStreamHandler const& handler, std::array<uint8_t, keySize>& key)
{
    auto const text1 = handler.AESKey1();
    auto const text2 = handler.AESKey2();
    auto const size1 = text1.getNumBytesAsUTF8();
    auto const size2 = text2.getNumBytesAsUTF8();

    // The texts are joined with no separator or terminator: "ab" and "c" hash as the three bytes
    // of "abc". Any change here alters the key, and existing files no longer decipher.
    std::vector<uint8_t> material(size1 + size2);
    std::copy_n(reinterpret_cast<uint8_t const*>(text1.toRawUTF8()), size1, material.data());
    std::copy_n(reinterpret_cast<uint8_t const*>(text2.toRawUTF8()), size2, material.data() + size1);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    bool const ok = EVP_Digest(material.data(), material.size(), digest, &digestSize, EVP_sha256(), nullptr) == 1
                    && digestSize >= keySize;
    if (ok)
        std::copy_n(digest, keySize, key.data());

    OPENSSL_cleanse(digest, sizeof(digest));
    if (!material.empty())
        OPENSSL_cleanse(material.data(), material.size());
    return ok;
}
} // namespace

Cipher::Cipher(bool encrypt) : m_pContext(std::make_unique<Context>()), m_encrypt(encrypt) {}

Cipher::~Cipher() = default;

juce::Result Cipher::start(AESStreamHandler const& handler, IV const& iv)
{
    m_started = false;
    if (m_pContext->ctx == nullptr)
        return juce::Result::fail("Failed to create the cipher");

    std::array<uint8_t, keySize> key {};
    if (!deriveKey(handler, key))
    {
        OPENSSL_cleanse(key.data(), key.size());
        return juce::Result::fail("Failed to derive the key");
    }

    int const ok =
        EVP_CipherInit_ex(m_pContext->ctx, EVP_aes_128_cfb128(), nullptr, key.data(), iv.data(), m_encrypt ? 1 : 0);
    // The context holds its own form of the key by now, so this copy can be wiped whatever the
    // outcome.
    OPENSSL_cleanse(key.data(), key.size());
    if (ok != 1)
        return juce::Result::fail("Failed to start the cipher");

    m_started = true;
    return juce::Result::ok();
}

bool Cipher::restart(IV const& iv)
{
    // Without a cipher or key, EVP keeps both and resets the IV and the place in the block.
    return m_started && EVP_CipherInit_ex(m_pContext->ctx, nullptr, nullptr, nullptr, iv.data(), -1) == 1;
}

bool Cipher::process(uint8_t const* in, uint8_t* out, std::size_t length)
{
    if (!m_started)
        return false;
    while (length > 0)
    {
        // EVP takes an int length, so a larger size_t is fed in pieces that fit. CFB gives out as
        // many bytes as it takes in, so any other count is a failure.
        int const chunk = static_cast<int>(std::min<std::size_t>(length, INT_MAX / 2));
        int produced = 0;
        if (EVP_CipherUpdate(m_pContext->ctx, out, &produced, in, chunk) != 1 || produced != chunk)
            return false;
        in += chunk;
        out += chunk;
        length -= static_cast<std::size_t>(chunk);
    }
    return true;
}

bool Cipher::randomIV(IV& iv)
{
    return RAND_bytes(iv.data(), static_cast<int>(iv.size())) == 1;
}
} // namespace kormi::crypto
