/*
 * Transfers run over one reusable libcurl handle, and their outcome is turned into text, codes and
 * messages. get() limits the schemes, sets its options, lets appendBounded() collect header and
 * body in local buffers, then decodes them into m_response, which each call overwrites. Options
 * stay on the handle between transfers, so code that uses handle() directly must set the ones it
 * relies on.
 */
#include "kormi/curl/Request.h"
#include "kormi/Strings.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

namespace kormi::curl
{
namespace
{
/** A reply text that stops growing at its limit. */
struct BoundedText
{
    std::string text;
    juce::int64 limit = 0; // 0: none
    bool exceeded = false;
};

size_t appendBounded(void* data, size_t size, size_t count, void* target)
{
    auto* bounded = static_cast<BoundedText*>(target);
    auto const total = size * count;
    // Tested before appending, so the text never passes the limit: with limit 10 and 8 bytes held,
    // a chunk of 2 fits and one of 3 is refused whole.
    if (bounded->limit > 0 && static_cast<juce::int64>(bounded->text.size() + total) > bounded->limit)
    {
        bounded->exceeded = true;
        return 0; // libcurl ends the transfer
    }
    return Request::write_string_callback_static(data, size, count, &bounded->text);
}
} // namespace

bool Request::restrictProtocols(CURL* handle, juce::String const& protocols)
{
    // The first option covers the URL itself, the second the targets of redirects, which would
    // otherwise follow libcurl's own default list.
    return handle != nullptr && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols.toRawUTF8()) == CURLE_OK
           && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols.toRawUTF8()) == CURLE_OK;
}

Request::Request() : m_pHandle(curl_easy_init()) {}

Request::~Request()
{
    if (m_pHandle != nullptr)
        curl_easy_cleanup(m_pHandle);
}

juce::String Request::describe(int resultCode)
{
    switch (resultCode)
    {
        case kFileMissing: return "Download Failed: Unknown Error";
        case kIntegrityFailed: return "Failed to verify file integrity: Please try downloading again.";
        case kRefusedName: return "Download refused: the file name it was given is not a plain name.";
        case kCannotOpenFile: return "Cannot open file for writing.";
        default: return juce::String(curl_easy_strerror(static_cast<CURLcode>(resultCode)));
    }
}

Request::Response const* Request::get(char const* url, long timeoutMs)
{
    // Cleared first so that the early returns below leave no text of an earlier reply.
    m_response.body.clear();
    m_response.header.clear();
    if (m_pHandle == nullptr)
    {
        m_response.result = CURLE_FAILED_INIT;
        std::fprintf(stderr, "Network Error [%d]: %s\n", m_response.result, curl_easy_strerror(CURLE_FAILED_INIT));
        return &m_response;
    }

    BoundedText body, header;
    body.limit = header.limit = m_maxReplyBytes;
    if (!restrictProtocols(m_pHandle, m_protocols))
    {
        m_response.result = CURLE_UNSUPPORTED_PROTOCOL;
        std::fprintf(stderr, "Network Error [%d]: %s\n", m_response.result,
                     curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
        return &m_response;
    }
    // Refuses a reply whose announced length is too large before its body is taken;
    // appendBounded() catches one that announces none. 0 means no limit in both.
    curl_easy_setopt(m_pHandle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(juce::jmax<juce::int64>(0, m_maxReplyBytes)));
    curl_easy_setopt(m_pHandle, CURLOPT_URL, url);
    curl_easy_setopt(m_pHandle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(m_pHandle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(m_pHandle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_pHandle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(m_pHandle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Covers the whole transfer, connecting included: 3000 with the default slack of 5000 gives
    // 8000 ms.
    curl_easy_setopt(m_pHandle, CURLOPT_TIMEOUT_MS, timeoutMs + m_transferSlackMs);
    curl_easy_setopt(m_pHandle, CURLOPT_USERAGENT, m_userAgent.toRawUTF8());
    if (m_credential.isNotEmpty())
    {
        curl_easy_setopt(m_pHandle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(m_pHandle, CURLOPT_USERPWD, m_credential.toRawUTF8());
    }
    curl_easy_setopt(m_pHandle, CURLOPT_WRITEFUNCTION, &appendBounded);
    curl_easy_setopt(m_pHandle, CURLOPT_WRITEDATA, &body);
    // No header function is set here, so libcurl sends header lines to the write function with
    // this pointer, and the limit applies to each text separately.
    curl_easy_setopt(m_pHandle, CURLOPT_HEADERDATA, &header);

    m_response.result = static_cast<int>(curl_easy_perform(m_pHandle));
    // The handle keeps these pointers; they die with this call.
    curl_easy_setopt(m_pHandle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(m_pHandle, CURLOPT_HEADERDATA, nullptr);

    // A refusal by appendBounded() comes back from libcurl as a write error, so the flags are
    // needed to tell it from other failures.
    if (body.exceeded || header.exceeded || m_response.result == CURLE_FILESIZE_EXCEEDED)
    {
        // Nothing of a reply past its limit is kept.
        m_response.result = CURLE_FILESIZE_EXCEEDED;
        body.text.clear();
        header.text.clear();
    }
    m_response.body = kormi::textFromBytes(body.text.data(), body.text.size());
    m_response.header = kormi::textFromBytes(header.text.data(), header.text.size());
    // A reply such as 404 is still CURLE_OK to libcurl by default; status tells it apart, and is
    // updated only on this path.
    if (m_response.result == CURLE_OK)
        curl_easy_getinfo(m_pHandle, CURLINFO_RESPONSE_CODE, &m_response.status);
    else
        std::fprintf(stderr, "Network Error [%d]: %s\n", m_response.result,
                     curl_easy_strerror(static_cast<CURLcode>(m_response.result)));
    return &m_response;
}

size_t Request::write_string_callback_static(void* data, size_t size, size_t count, void* target)
{
    auto const total = size * count;
    if (total > 0 && data != nullptr && target != nullptr)
    {
        auto const* bytes = static_cast<char const*>(data);
        // A chunk of "ab", a zero byte and "cd" appends just "ab" but counts as 5, since a smaller
        // return would make libcurl end the transfer.
        auto const* end = static_cast<char const*>(std::memchr(bytes, 0, total));
        static_cast<std::string*>(target)->append(bytes, end != nullptr ? static_cast<size_t>(end - bytes) : total);
    }
    return total;
}

size_t Request::write_file_callback_static(void* data, size_t size, size_t count, void* file)
{
    // fwrite counts items, not bytes; the two agree because libcurl passes size as 1.
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

int Request::progress_callback_static(void* client, long long dltotal, long long dlnow, long long ultotal,
                                      long long ulnow)
{
    auto* request = static_cast<Request*>(client);
    if (request == nullptr || !request->m_progress)
        return 0;
    // A non-zero answer makes libcurl end the transfer. get() switches progress off, so this
    // serves transfers set up on handle().
    return request->m_progress(request->m_pUser, static_cast<long>(dltotal), static_cast<long>(dlnow),
                               static_cast<long>(ultotal), static_cast<long>(ulnow));
}
} // namespace kormi::curl
