/*
 * Runs kormi::curl::Request against an HttpServer whose lambda picks the reply, and checks what
 * comes back. get() answers a pointer to a response with curl's result code, the HTTP status, the
 * header and the body; the tests read it before they call get() again on the same Request. Stderr
 * is captured around the transfers that are meant to fail. The transfer slack is static and so
 * outlives a test, which is why the time-out test puts the old value back.
 */
#include "kormi/curl/Request.h"
#include "support/net/HttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace
{
using testing_support::HttpServer;
using kormi::curl::Request;

TEST(CurlRequest, ErrorStatusIsASuccessfulTransfer)
{
    HttpServer server([](HttpServer::Request const&) {
        return HttpServer::Reply { 404, "<html>gone</html>", "text/html" };
    });
    Request request;
    auto const* response = request.get(server.url("/missing").toRawUTF8(), 1000);
    // result tells how the transfer went and status what the server answered, so a 404 with a body
    // still has result 0.
    EXPECT_EQ(response->result, 0);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, "<html>gone</html>");
}

TEST(CurlRequest, BodyIsUtf8AndEachGetStartsAfresh)
{
    HttpServer server([](HttpServer::Request const& r) {
        // The e after \x9F is written as \x65 because a hex escape takes in every hex digit that
        // follows: \x9Fe would be read as one number, too large for a char.
        return HttpServer::Reply { 200, r.path == "/a" ? "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC" : "b" };
    });
    Request request;
    auto const* response = request.get(server.url("/a").toRawUTF8(), 1000);
    EXPECT_EQ(response->body, juce::String(juce::CharPointer_UTF8("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC")));
    EXPECT_EQ(response->header.upToFirstOccurrenceOf("\r\n", false, false), "HTTP/1.0 200 X");

    response = request.get(server.url("/b").toRawUTF8(), 1000);
    EXPECT_EQ(response->body, "b");
    EXPECT_EQ(response->header.indexOf("HTTP/1.0"), 0);
    // With the line before, this allows a single status line, at the very start: a header text
    // that went on growing would hold the second one further on.
    EXPECT_EQ(response->header.lastIndexOf("HTTP/1.0"), 0) << "the first reply's headers were kept";
}

TEST(CurlRequest, CredentialAndUserAgentAreSent)
{
    HttpServer server([](HttpServer::Request const&) { return HttpServer::Reply {}; });
    Request request;
    request.setCredential("mobe:trix");
    request.setUserAgent("Vantelo/5.1.7");
    request.get(server.url("/").toRawUTF8(), 1000);
    auto const requests = server.requests();
    // Stops the test on a wrong count, since requests[0] below needs an entry.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers["authorization"], "Basic " + juce::Base64::toBase64("mobe:trix"));
    EXPECT_EQ(requests[0].headers["user-agent"], "Vantelo/5.1.7");
}

TEST(CurlRequest, SilentServerTimesOutWithCode28)
{
    auto const oldSlack = Request::getTransferSlackMs();
    Request::setTransferSlackMs(300);
    HttpServer server([](HttpServer::Request const&) {
        HttpServer::Reply reply;
        reply.silent = true;
        return reply;
    });
    Request request;
    ::testing::internal::CaptureStderr();
    auto const started = juce::Time::getMillisecondCounter();
    auto const* response = request.get(server.url("/").toRawUTF8(), 200);
    // Unsigned subtraction, so the difference holds even if the counter wraps to 0 in between.
    auto const elapsed = juce::Time::getMillisecondCounter() - started;
    auto const errors = ::testing::internal::GetCapturedStderr();
    Request::setTransferSlackMs(oldSlack);

    EXPECT_EQ(response->result, CURLE_OPERATION_TIMEDOUT);
    // 200 ms of time-out and 300 ms of slack make 500; 450 is far above the 200 alone and leaves
    // 50 for coarse timing.
    EXPECT_GE(elapsed, 450u) << "the transfer may take the slack beyond the connection time-out";
    EXPECT_NE(errors.find("Network Error [28]: "), std::string::npos) << errors;
}

TEST(CurlRequest, OnlyTheAllowedProtocolsAreUsed)
{
    auto const local = juce::File::createTempFile(".txt");
    local.replaceWithText("local secret");
    HttpServer server([](HttpServer::Request const&) { return HttpServer::Reply { 200, "served" }; });

    struct Case
    {
        char const* protocols;
        juce::String url;
        int result;
    };
    // The refusals must come from the protocol list: a real try at the ftp address would end in
    // another code, and the last row shows that the URL of the third is served once http is
    // allowed.
    for (auto const& c : { Case { "http,https", "file://" + local.getFullPathName(), CURLE_UNSUPPORTED_PROTOCOL },
                           Case { "http,https", "ftp://127.0.0.1:1/x", CURLE_UNSUPPORTED_PROTOCOL },
                           Case { "https", server.url("/"), CURLE_UNSUPPORTED_PROTOCOL },
                           Case { "http,https", server.url("/"), CURLE_OK } })
    {
        Request request;
        request.setProtocols(c.protocols);
        ::testing::internal::CaptureStderr();
        auto const* response = request.get(c.url.toRawUTF8(), 1000);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(response->result, c.result) << c.url << " with " << c.protocols;
        EXPECT_FALSE(response->body.contains("secret")) << c.url;
    }
    // createTempFile answers a plain File, which does not delete what it names.
    local.deleteFile();
}

TEST(CurlRequest, ReplyPastItsLimitIsDropped)
{
    HttpServer server([](HttpServer::Request const& r) {
        HttpServer::Reply reply { 200, std::string(r.path == "/big" ? 5000 : 100, 'x') };
        reply.pieces = 5;
        return reply;
    });
    Request request;
    request.setMaxReplyBytes(1000);
    ::testing::internal::CaptureStderr();
    auto const* response = request.get(server.url("/big").toRawUTF8(), 1000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(response->result, CURLE_FILESIZE_EXCEEDED);
    EXPECT_TRUE(response->body.isEmpty());
    EXPECT_TRUE(response->header.isEmpty());

    // The same Request must work again after a dropped reply, with none of the earlier bytes
    // counted against the new 100.
    response = request.get(server.url("/small").toRawUTF8(), 1000);
    EXPECT_EQ(response->result, 0);
    EXPECT_EQ(response->body.length(), 100);
}

TEST(CurlRequest, ProgressFunctionDecidesWhetherTheTransferGoesOn)
{
    Request request;
    // Called directly with the request as client pointer, so no transfer is needed. libcurl goes
    // on when the callback returns 0 and aborts on 1; with no function set the answer is 0.
    EXPECT_EQ(Request::progress_callback_static(&request, 10, 5, 0, 0), 0);
    long seenTotal = 0;
    request.setProgressFunction([&](void*, long total, long, long, long) {
        seenTotal = total;
        return 1;
    });
    EXPECT_EQ(Request::progress_callback_static(&request, 10, 5, 0, 0), 1);
    EXPECT_EQ(seenTotal, 10);
}

TEST(CurlRequest, OwnCodesHaveTheirTexts)
{
    EXPECT_EQ(Request::describe(Request::kCannotOpenFile), "Cannot open file for writing.");
    EXPECT_EQ(Request::describe(Request::kIntegrityFailed),
              "Failed to verify file integrity: Please try downloading again.");
    EXPECT_EQ(Request::describe(CURLE_OPERATION_TIMEDOUT), juce::String(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
}
} // namespace
