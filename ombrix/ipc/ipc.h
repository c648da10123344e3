#pragma once

/*  The direct link between Vantelo and the Ombrix plug-in loaded inside its process.

    Each side carries its own copy of JUCE, so nothing but plain C types crosses the
    link: texts are NUL-terminated UTF-8, and every operation that writes text takes
    the size of the caller's buffer (terminator included) and never writes past it.

    Vantelo hands the plug-in its host interface in a 32-byte connect block, given as
    the plug-in's component state. The block carries the random token Vantelo made at
    start-up and put in its environment: the plug-in uses the host address only when
    the token matches, so bytes from a saved preset can never make it call through an
    address of their choosing. Connect blocks are never saved.
*/

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace ombrix::ipc
{
/** First word of a connect block ("VOCB" read little-endian); no instrument file
    starts with it (they start with "HDER"). */
inline constexpr std::uint32_t kConnectMessageId = 0x42434F56u;
inline constexpr std::uint32_t kConnectVersion = 8;
/** The environment variable that holds the process's token, 16 hex digits. */
inline constexpr char const* kTokenVariable = "VANTELO_OMBRIX_LINK_TOKEN";

class client;

/** Offered by Vantelo to the plug-in. */
class host
{
public:
    virtual void set_client(client* c) = 0;
    virtual bool get_primary_display_user_area(int& width, int& height) = 0;
    virtual void set_percussion_instrument(bool percussion) = 0;
    virtual char const* get_default_aes_key(int index) = 0;
    virtual int get_transposition() = 0;
    /*  A key the plug-in's editor left unused, for the application's shortcuts: the key
        code, the modifier flags and the character as JUCE 7 gives them. True when the
        application used it. Called on the message thread. */
    virtual bool key_pressed(int key_code, int modifiers, int text_character) = 0;
    virtual ~host() = default;
};

/** Offered by the plug-in to Vantelo. */
class client
{
public:
    virtual void get_working_directory(char* buffer, int size) = 0;
    /** 0 "Library", 1 the samples folder, 2 "SampleMaps", 3 "Logs"; others: "". */
    virtual void get_directory_of(int code, char* buffer, int size) = 0;
    virtual void set_instrument(char const* storedPath) = 0;
    /** Imports a native package whole into folder and the sampler's own folders; false,
        with nothing of it in place and the cause in the sampler's log, when it fails. */
    virtual bool import_native(char const* package, char const* folder, double* progress) = 0;
    virtual void oinst_file(char* buffer, int size) const = 0;
    virtual bool bundle_begin(char const* data, int size) = 0;
    /** kind: 0 samples map, 1 samples file. */
    virtual bool bundle_next_file(char* buffer, int size, int& kind) = 0;
    virtual void* bundle_create_stream(int kind, char const* name, long long& modificationTime,
                                       char const* keyText) = 0;
    virtual void bundle_end() = 0;
    virtual long long bundle_stream_get_total_length(void* stream) = 0;
    virtual long long bundle_stream_get_position(void* stream) = 0;
    virtual bool bundle_stream_set_position(void* stream, long long position) = 0;
    virtual bool budle_stream_is_exhausted(void* stream) = 0;
    virtual int budle_stream_read(void* stream, void* buffer, int count) = 0;
    virtual void budle_stream_delete(void* stream) = 0;
    virtual ~client() = default;
};

/** The block's memory image (little-endian, 64-bit addresses). */
struct ConnectBlock
{
    std::uint32_t messageId = kConnectMessageId;
    std::uint32_t version = kConnectVersion;
    /** The token, in the reserved and padding words. */
    std::uint32_t tokenLow = 0;
    std::uint32_t tokenHigh = 0;
    std::uint64_t hostAddress = 0;
    std::uint64_t clientAddress = 0;

    std::uint64_t token() const noexcept { return (std::uint64_t(tokenHigh) << 32) | tokenLow; }
    void setToken(std::uint64_t t) noexcept
    {
        tokenLow = static_cast<std::uint32_t>(t);
        tokenHigh = static_cast<std::uint32_t>(t >> 32);
    }
};
static_assert(sizeof(ConnectBlock) == 32, "the connect block is 32 bytes");

/** The process's token from the environment; 0 (never valid) when unset or malformed. */
inline std::uint64_t processToken() noexcept
{
    char const* text = std::getenv(kTokenVariable);
    if (text == nullptr || std::strlen(text) != 16)
        return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < 16; ++i)
    {
        char const c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

/** Host side, at start-up: the process's token, made and put in the environment when
    there is none yet. Never 0. */
inline std::uint64_t ensureProcessToken()
{
    if (auto const existing = processToken(); existing != 0)
        return existing;
    std::random_device device;
    std::uint64_t value = 0;
    while (value == 0)
        value = (std::uint64_t(device()) << 32) ^ device();
    char text[17];
    static char const digits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[i] = digits[value & 0xF];
    text[16] = 0;
    ::setenv(kTokenVariable, text, 1);
    return processToken();
}

/** Copies text into buffer (size bytes, terminator included), cut at a UTF-8
    character boundary; always terminated when size is above 0. */
inline void copyText(char const* text, char* buffer, int size) noexcept
{
    if (buffer == nullptr || size <= 0)
        return;
    std::size_t n = text == nullptr ? 0 : std::strlen(text);
    std::size_t const room = static_cast<std::size_t>(size) - 1;
    if (n > room)
    {
        n = room;
        // Step back over continuation bytes so no character is cut in two.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n > 0)
        std::memcpy(buffer, text, n);
    buffer[n] = 0;
}
} // namespace ombrix::ipc
