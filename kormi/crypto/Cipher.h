#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

namespace kormi::crypto
{
class AESStreamHandler;

/*  AES-128-CFB128 through OpenSSL's EVP layer, one direction per object, shared by
    the protected input and output streams. The key is the first 16 bytes of SHA-256
    over the UTF-8 of the handler's key text 1 followed by key text 2; every buffer
    that held key material is wiped with OPENSSL_cleanse.

    CFB needs no padding and keeps its place inside a block between calls, so data
    may be processed in pieces of any size. Because the IV of block n is ciphertext
    block n-1, a reader can restart anywhere with restart().

    Not thread-safe; one stream owns one Cipher.
*/
class Cipher
{
public:
    static constexpr int blockSize = 16;
    using IV = std::array<uint8_t, blockSize>;

    explicit Cipher(bool encrypt);
    ~Cipher();

    Cipher(Cipher const&) = delete;
    Cipher& operator=(Cipher const&) = delete;

    /** Derives the key from the handler's texts and starts at the given IV. */
    juce::Result start(AESStreamHandler const& handler, IV const& iv);

    /** Starts over at a block boundary with a new IV, keeping the key. */
    bool restart(IV const& iv);

    /** Enciphers or deciphers length bytes; in and out may be the same buffer. */
    bool process(uint8_t const* in, uint8_t* out, std::size_t length);

    /** Fills iv with fresh random bytes; false when the random source fails. */
    static bool randomIV(IV& iv);

private:
    struct Context;
    std::unique_ptr<Context> m_pContext;
    bool m_encrypt;
    bool m_started = false;
};
} // namespace kormi::crypto
