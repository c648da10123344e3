#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>

typedef void CURL;

namespace kormi::curl
{
/*  One libcurl easy handle and the outcome of its last transfer.

    get() performs a plain GET and collects the reply's header and body as text;
    downloads set their own options on handle() and use the static file-writing and
    progress callbacks. A Request belongs to one thread at a time. libcurl's global
    initialisation is the application's business.
*/
class Request
{
public:
    /** Result codes of our own, beside libcurl's. */
    enum : int
    {
        kFileMissing = 50, // the transfer succeeded but the file is not there
        kIntegrityFailed = 51, // the downloaded file failed its digest check
        kRefusedName = 52, // the download's file name is not a plain name inside the downloads folder
        kCannotOpenFile = 100 // the target file failed to open for writing
    };

    struct Response
    {
        juce::String header;
        juce::String body;
        int result = 0;
        long status = 0;
    };

    using ProgressFunction = std::function<int(void*, long, long, long, long)>;

    Request();
    ~Request();
    Request(Request const&) = delete;
    Request& operator=(Request const&) = delete;

    /** One GET with the connection time-out given; the whole transfer may take
        getTransferSlackMs() longer. The header and body are decoded as UTF-8. The
        result stays valid until the next transfer or the destruction. Blocks. */
    Response const* get(char const* url, long timeoutMs);

    /** "user:password" sent with basic authentication by get(); empty sends none.
        Never logged. */
    void setCredential(juce::String credential) { m_credential = std::move(credential); }
    void setUserAgent(juce::String userAgent) { m_userAgent = std::move(userAgent); }

    /*  The largest reply get() takes, header and body each, in bytes (0: no limit). A
        reply past it ends the transfer with CURLE_FILESIZE_EXCEEDED and empty texts.
    */
    void setMaxReplyBytes(juce::int64 limit) noexcept { m_maxReplyBytes = limit; }

    /*  The protocols get() may use, as libcurl's comma-separated scheme names; default
        "http,https" (never "file" or the others libcurl knows). Anything else ends at once with CURLE_UNSUPPORTED_PROTOCOL.
    */
    void setProtocols(juce::String protocols) { m_protocols = std::move(protocols); }

    /*  Restricts a handle, redirects included, to the given schemes ("https" or
        "http,https"); false when libcurl refused the restriction (then nothing may be
        transferred on the handle).
    */
    static bool restrictProtocols(CURL* handle, juce::String const& protocols);

    /** Time the whole get() may take beyond the connection time-out: 5000 ms. */
    static long getTransferSlackMs() noexcept { return m_transferSlackMs; }
    /** For tests that must not wait five seconds for a silent server. */
    static void setTransferSlackMs(long ms) noexcept { m_transferSlackMs = ms; }

    CURL* handle() const noexcept { return m_pHandle; }
    Response& response() noexcept { return m_response; }
    void setProgressFunction(ProgressFunction function) { m_progress = std::move(function); }

    /** The text shown for a result code: our own codes' texts, else libcurl's. */
    static juce::String describe(int resultCode);

    /** Appends the chunk's bytes up to a zero byte to the std::string at target;
        always returns size * count. */
    static size_t write_string_callback_static(void* data, size_t size, size_t count, void* target);
    /** fwrite into the FILE* at file; a short write fails the transfer. */
    static size_t write_file_callback_static(void* data, size_t size, size_t count, void* file);
    /** libcurl's transfer-information function; client is the Request. 0 goes on. */
    static int progress_callback_static(void* client, long long dltotal, long long dlnow, long long ultotal,
                                        long long ulnow);

private:
    void* m_pUser = nullptr;
    CURL* m_pHandle;
    Response m_response;
    ProgressFunction m_progress;
    juce::String m_credential;
    juce::String m_userAgent;
    juce::String m_protocols { "http,https" };
    juce::int64 m_maxReplyBytes = 0;
    static inline long m_transferSlackMs = 5000;
};
} // namespace kormi::curl
