// The transport against the loopback server (127.0.0.1) and a TLS server with
// a certificate of its own: what is sent, what comes back into the response
// record and the download handler, time-outs, aborts and the error table.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/ResponseHelper.h"
#include "Runtime/Web/TransportiPhone.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WebRequestErrors.h"
#include "tests/Runtime/Core/RecordingAllocator.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/SelfSignedTlsServer.h"

namespace
{
using testsupport::LoopbackWebServer;
typedef std::chrono::steady_clock Clock;

// Bounds the waits on other threads; a passing test goes on as soon as its condition holds.
constexpr double kGuardSeconds = 60; // failure guard only

std::string TransportText(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// Byte i is i modulo 256, so byte 255 is 255 and byte 256 is 0 again. The tests compare this with
// what the server's /bytes/n answers, so the two patterns must stay equal.
std::string Bytes(size_t n)
{
    std::string bytes(n, 0);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char(i & 255);
    return bytes;
}

// The defaults describe a plain GET with no time limit, no upload handler and no extra headers.
struct Options
{
    int32_t method = 0;
    std::string customMethod;
    // In milliseconds; with 0 the transmission waits as long as the body takes.
    uint64_t timeout = 0;
    // Kept apart from the body, because an upload handler with no bytes differs from no handler at
    // all: the first sends Content-Length 0, the second sends none.
    bool upload = false;
    std::string body;
    HeaderMap headers;
};

struct Result
{
    // Not a success value, so a result that was never filled in cannot pass a check for 0.
    int32_t error = -1;
    int64_t status = 0;
    std::string body;
    HeaderMap headers;
    std::string message;

    // An absent header gives "(none)" and not an empty text, so a check can tell it from a header
    // sent with no value.
    std::string Header(const char* name) const
    {
        const core::string* value = HeaderHelper::GetHeader(headers, name);
        return value != nullptr ? TransportText(*value) : "(none)";
    }
};

// One transmission with manual redirects into a buffer, as a request's transmit step makes it.
Result Send(const std::string& url, const Options& o = Options())
{
    TransportiPhone transport;
    ResponseRecord response;
    auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    UploadHandlerRaw* upload = o.upload ? VR_NEW(UploadHandlerRaw, kMemWebRequest)(o.body.data(), o.body.size()) : nullptr;
    Result r;
    // Blocks until the transmission has ended, so the record and the buffer can be read straight
    // afterwards.
    r.error = transport.Send(url.c_str(), o.timeout, o.method, o.customMethod.c_str(), true, true, &o.headers, upload, buffer, &response);
    r.status = response.status.GetStatusCode();
    // The bytes belong to the handler, so they are copied out before its release below.
    r.body.assign(static_cast<const char*>(buffer->GetData()), buffer->GetDataLength());
    r.headers = response.headers;
    r.message = TransportText(transport.GetErrorMessage());
    // The transport's own getters must agree with the returned code and the response record; this
    // is checked on each call of the helper.
    EXPECT_EQ(transport.GetError(), r.error);
    EXPECT_EQ(transport.GetStatusCode(), r.status);
    buffer->Release();
    if (upload != nullptr)
        upload->Release();
    return r;
}

// Every test gets its own server and so starts with an empty request list. The assertion in SetUp
// keeps the test body from running against a server that did not start.
class Transport : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << server.error(); }

    LoopbackWebServer server;
    // Plain-http notices of the host are not what is tested.
    ConsoleCapture console;
};

TEST_F(Transport, ABodyComesBackWithItsStatusAndHeaders)
{
    Options o;
    // Quotes, comma and space inside the value must arrive unchanged, as one header.
    HeaderHelper::SetRequestHeader(o.headers, "X-Probe", "\"a, b\"", true);
    const Result r = Send(server.url("/bytes/100000"), o);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.status, 200);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 100000 bytes.
    EXPECT_TRUE(r.body == Bytes(100000));
    // The status line is kept in the header map under the name "Status", beside the real headers.
    EXPECT_EQ(r.Header("Status"), "HTTP/1.1 200 OK");
    EXPECT_EQ(r.Header("content-length"), "100000");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].header("X-Probe"), "\"a, b\"");
}

TEST_F(Transport, AnHttpErrorKeepsItsBodyAndStatus)
{
    const Result r = Send(server.url("/status/404"));
    // An HTTP status of 404 is an error for the caller, yet the status, the body and the reason
    // text all stay readable.
    EXPECT_EQ(r.error, kWebErrorUnknown);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "status 404");
    EXPECT_EQ(r.message, "Not Found");
}

TEST_F(Transport, RedirectBodiesNeverReachTheHandler)
{
    // Handed over with its target: the request follows it itself.
    const Result handed = Send(server.url("/redirect/302?to=/bytes/10"));
    // A redirect is no error: the code is 0 and the caller recognises it by the status and the
    // Location header.
    EXPECT_EQ(handed.error, 0);
    EXPECT_EQ(handed.status, 302);
    EXPECT_EQ(handed.body, "");
    EXPECT_EQ(handed.Header("Location"), server.url("/bytes/10"));
    // Without a target the host delivers the body; the transport drops it.
    for (const char* path : {"/status/301", "/status/307", "/status/308"})
    {
        const Result r = Send(server.url(path));
        EXPECT_EQ(r.error, 0) << path;
        // The offset skips the 8 characters of "/status/", so "/status/301" is read as 301.
        EXPECT_EQ(r.status, std::stoi(path + 8)) << path;
        EXPECT_EQ(r.body, "") << path;
    }
    // 304 and 306 are final: their bytes are content.
    EXPECT_EQ(Send(server.url("/status/306")).body, "status 306");
}

TEST_F(Transport, MethodsAndBodiesAsTheServerSeesThem)
{
    // Only method 4 takes its text from the custom string; 7 is outside the known methods and goes
    // out as "unknown". An empty contentLength expects no such header, which differs from the "0"
    // of an empty upload.
    struct Case
    {
        int32_t method;
        const char* custom;
        bool upload;
        std::string body;
        const char* seenMethod;
        const char* contentLength;
    } cases[] = {
        {0, "", false, "", "GET", ""},
        {1, "", true, "", "POST", "0"}, // an empty body still announces its length
        {1, "", true, "abc", "POST", "3"},
        {2, "", true, Bytes(300000), "PUT", "300000"},
        {4, "PATCH", true, "xy", "PATCH", "2"},
        {4, "DELETE", false, "", "DELETE", ""},
        {7, "", false, "", "unknown", ""},
    };
    for (const Case& c : cases)
    {
        Options o;
        o.method = c.method;
        o.customMethod = c.custom;
        o.upload = c.upload;
        o.body = c.body;
        // The server lives through all cases and its list keeps growing, so the count taken here
        // shows that the case adds exactly one request.
        const size_t before = server.requests().size();
        Send(server.url("/status/200"), o);
        // A copy of the list, in which the last entry is the request just sent.
        const std::vector<testsupport::LoopbackRequest> seen = server.requests();
        ASSERT_EQ(seen.size(), before + 1) << c.method << " " << c.custom;
        EXPECT_EQ(seen.back().method, c.seenMethod);
        EXPECT_EQ(seen.back().header("Content-Length"), c.contentLength) << c.seenMethod;
        EXPECT_EQ(seen.back().bodySize, c.body.size()) << c.seenMethod;
    }
}

TEST_F(Transport, ATimeOutEndsTheTransmissionAtItsDeadline)
{
    struct Case
    {
        const char* path;
        uint64_t milliseconds;
    } cases[] = {
        {"/slow", 2000},  // data came, then stopped
        {"/silent", 300}, // nothing ever came (and the host's own wait is below a second: none)
    };
    for (const Case& c : cases)
    {
        Options o;
        o.timeout = c.milliseconds;
        // Taken before the send, so the measured time cannot be shorter than the transmission
        // itself.
        const Clock::time_point start = Clock::now();
        const Result r = Send(server.url(c.path), o);
        EXPECT_EQ(r.error, kWebErrorTimeout) << c.path;
        // The status holds the platform's own code for the time-out, even for /slow, where data
        // had already come. MapPlatformError turns the same -1001 into error 14.
        EXPECT_EQ(r.status, -1001) << c.path;
        // Only the lower bound is checked: ending early is wrong, while a busy machine may end
        // later.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(c.milliseconds)) << c.path;
    }
}

TEST_F(Transport, NoTimeOutWaitsForTheWholeBody)
{
    // Sent from a second thread, because the call blocks until this thread releases the held body.
    std::future<Result> r = std::async(std::launch::async, [this] { return Send(server.url("/slow")); });
    // The server must be holding the body before the release, otherwise the test would not show
    // that the transport waited for it.
    ASSERT_TRUE(server.WaitForSlowBodies(1, kGuardSeconds));
    server.ReleaseSlowBodies();
    ASSERT_EQ(r.wait_for(std::chrono::duration<double>(kGuardSeconds)), std::future_status::ready);
    const Result done = r.get();
    EXPECT_EQ(done.error, 0);
    EXPECT_EQ(done.body, "slow done");
}

// An abort before the first send sticks to the transport: it counts as done at once, and a later
// Send returns the same error without reaching the server.
TEST_F(Transport, AbortWithoutAConnectionStillAnswers17)
{
    TransportiPhone transport;
    transport.Abort();
    EXPECT_EQ(transport.GetError(), kWebErrorAborted);
    EXPECT_EQ(transport.GetStatusCode(), -1);
    EXPECT_TRUE(transport.IsDone());
    ResponseRecord response;
    EXPECT_EQ(transport.Send(server.url("/status/200").c_str(), 0, 0, "", true, true, nullptr, nullptr, nullptr, &response), kWebErrorAborted);
    EXPECT_TRUE(server.requests().empty());
}

// The abort has to end a transfer in two states: waiting for more data from the server, and
// blocked inside the handler's callback because nobody empties the ring.
TEST_F(Transport, AbortStopsATransferMidway)
{
    struct Case
    {
        const char* what;
        const char* path;
        bool script;
    } cases[] = {
        {"held body into a buffer", "/slow", false},
        {"transfer blocked on a script handler's full ring", "/bytes/1000000", true},
    };
    for (const Case& c : cases)
    {
        TransportiPhone transport;
        ResponseRecord response;
        // The cast gives both branches one type; the two handler classes have no common pointer
        // type that the conditional could pick by itself.
        DownloadHandler* download = c.script ? static_cast<DownloadHandler*>(VR_NEW(DownloadHandlerScript, kMemWebRequest)())
                                             : VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        // The lambda uses the transport, the record and the handler by reference, so all three
        // must outlive the transfer. They are released only after the future has delivered its
        // result.
        std::future<int32_t> sent = std::async(std::launch::async, [&] {
            return transport.Send(server.url(c.path).c_str(), 0, 0, "", true, true, nullptr, nullptr, download, &response);
        });
        // Midway: the response is in and the handler holds data (the script
        // handler a full ring, so the transfer waits inside its callback).
        auto midway = [&] {
            // Nothing in this test pumps the script handler, so the incoming bytes stay pending
            // until the ring is exactly full.
            if (c.script)
                return static_cast<DownloadHandlerScript*>(download)->GetPendingByteCount() == DownloadHandlerScript::kRingSize;
            // The whole body would be the 9 bytes of "slow done", so 5 received bytes with the
            // rest held back are a transfer under way.
            return download->GetBytesReceived() >= 5;
        };
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(int(kGuardSeconds));
        while (!midway() && Clock::now() < deadline)
            std::this_thread::yield();
        // Checked again, because the loop also ends when the deadline has passed.
        ASSERT_TRUE(midway()) << c.what;
        transport.Abort();
        ASSERT_EQ(sent.wait_for(std::chrono::duration<double>(kGuardSeconds)), std::future_status::ready) << c.what;
        EXPECT_EQ(sent.get(), kWebErrorAborted) << c.what;
        // The status received before the abort stays in the record, unlike after a time-out, where
        // -1001 takes its place.
        EXPECT_EQ(response.status.GetStatusCode(), 200) << c.what;
        EXPECT_TRUE(transport.IsDone());
        transport.ReleaseConnection();
        download->Release();
    }
}

TEST_F(Transport, AHandlerOutOfMemoryEndsTheTransferWith13)
{
    RecordingAllocator memory;
    // The body has 10000000 bytes and the handler may allocate 65536, so its buffer has to fail
    // while growing.
    memory.setLimit(64 * 1024);
    TransportiPhone transport;
    ResponseRecord response;
    auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)(memory.label());
    EXPECT_EQ(transport.Send(server.url("/bytes/10000000").c_str(), 0, 0, "", true, true, nullptr, nullptr, buffer, &response),
              kWebErrorOutOfMemory);
    // The handler records the failure itself, and the transport ends the transfer with the same
    // code.
    EXPECT_EQ(buffer->GetErrorCode(), kWebErrorOutOfMemory);
    EXPECT_LE(buffer->GetDataLength(), 64u * 1024);
    transport.ReleaseConnection();
    // Released while the allocator still exists, since the buffer's memory came from it.
    buffer->Release();
}

TEST_F(Transport, OneTransportServesEachTransmissionInTurn)
{
    TransportiPhone transport;
    // Two records, because the location used for the second send points into the headers of the
    // first. Filling the first record again would change the text being read.
    ResponseRecord first, second;
    auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    EXPECT_EQ(transport.Send(server.url("/redirect/307?to=/bytes/5").c_str(), 0, 0, "", true, true, nullptr, nullptr, buffer, &first), 0);
    const core::string* location = HeaderHelper::GetHeader(first.headers, "Location");
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(transport.Send(*location, 0, 0, "", true, true, nullptr, nullptr, buffer, &second), 0);
    EXPECT_EQ(first.status.GetStatusCode(), 307);
    EXPECT_EQ(second.status.GetStatusCode(), 200);
    // The buffer served both transmissions, so exactly these 5 bytes show that nothing of the
    // redirect was added to it.
    EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetData()), buffer->GetDataLength()), Bytes(5));
    transport.WaitAndClose();
    transport.ReleaseConnection();
    buffer->Release();
}

TEST(TransportFiles, AFileReportsStatus200AndNoHeaders)
{
    testsupport::TempFolder folder("transport-file");
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is requested.
    std::ofstream(folder.path("data.bin"), std::ios::binary) << "file bytes";
    const Result r = Send("file://" + folder.path("data.bin"));
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.status, 200);
    // A file has no HTTP response, so the status 200 comes without even the "Status" entry that an
    // HTTP answer leaves in the map.
    EXPECT_TRUE(r.headers.empty());
    EXPECT_EQ(r.body, "file bytes");
}

TEST(TransportTls, ASelfSignedCertificateIsRefused)
{
    testsupport::SelfSignedTlsServer tls(kGuardSeconds);
    ASSERT_TRUE(tls.running()) << tls.error();
    const Result r = Send(tls.url());
    // The connection fails before any HTTP answer, so the status is the platform's code. The table
    // below maps -1202 to 23.
    EXPECT_EQ(r.error, kWebErrorSSLCertificateError);
    EXPECT_EQ(r.status, -1202);
}

TEST(TransportErrors, NoServerThere)
{
    ConsoleCapture console;
    // The test relies on nothing listening on port 1 of this machine, so the connection is refused
    // at once.
    const Result r = Send("http://127.0.0.1:1/");
    EXPECT_EQ(r.error, kWebErrorCannotConnectToHost);
    EXPECT_EQ(r.status, -1004);
}

// The legacy download's start returns at once; a refused connection reports
// its error from the transfer thread, often before Start has returned. That
// error is the transmission's: the start itself succeeded. (The fault this
// guards showed only when the report won the race, so many starts are made.)
TEST(TransportErrors, ALegacyStartIsNotFailedByItsTransmissionsError)
{
    ConsoleCapture console;
    for (int i = 0; i < 200; ++i)
    {
        TransportiPhone transport;
        ResponseRecord response;
        auto* buffer = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        // The return value tells only whether the start worked; the outcome of the transmission
        // comes from WaitForResult.
        const int32_t started = transport.Start("http://127.0.0.1:1/", TransportiPhone::kNoTimeout, 0, "", false, false, nullptr, nullptr,
                                                buffer, &response, false);
        // Stops at the first failing start, and its number shows how many went well before.
        ASSERT_EQ(started, kWebErrorOK) << "start " << i;
        EXPECT_EQ(transport.WaitForResult(), kWebErrorCannotConnectToHost);
        EXPECT_TRUE(buffer->IsDone()) << "the transport completes the handler at the connection's end";
        transport.ReleaseConnection();
        buffer->Release();
    }
}

// Codes without an entry of their own fall back to 2. So does 0, which means the mapping does not
// report success: callers have to know that there was an error before they ask. Several codes may
// share one result, as -1001 and -72007 both give 14. The expected values are plain numbers, so
// renumbering the error constants fails here too.
TEST(TransportErrors, PlatformCodesMapToTheErrorTable)
{
    struct Case
    {
        int32_t platform, error;
    } cases[] = {
        {-999, 17}, {-1000, 2}, {-1001, 14}, {-1003, 7}, {-1004, 8}, {-1005, 2}, {-1007, 18}, {-1009, 38}, {-1010, 30},
        {-1011, 2}, {-1015, 26}, {-1016, 26}, {-1100, 2}, {-1102, 12}, {-1200, 16}, {-1201, 23}, {-1202, 23}, {-1206, 23},
        {-1207, 2}, {-3003, 11}, {-72007, 14}, {300, 20}, {301, 2}, {303, 32}, {304, 2}, {305, 5}, {306, 6}, {122, 27},
        {404, 2}, {500, 2}, {0, 2}, {-1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransportiPhone::MapPlatformError(c.platform), c.error) << c.platform;
}

// The custom text is passed in every case but used only for method 4; numbers outside 0 to 4,
// negative ones included, give "unknown".
TEST(TransportErrors, MethodTexts)
{
    const core::string custom("PROPFIND");
    struct Case
    {
        int32_t method;
        const char* text;
    } cases[] = {{0, "GET"}, {1, "POST"}, {2, "PUT"}, {3, "HEAD"}, {4, "PROPFIND"}, {5, "unknown"}, {7, "unknown"}, {-1, "unknown"}};
    for (const Case& c : cases)
        EXPECT_STREQ(TransportiPhone::GetMethodText(c.method, custom), c.text) << c.method;
}
} // namespace
