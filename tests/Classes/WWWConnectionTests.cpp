/*
 * Runs the HostWWW transfer functions against loopback servers and local files, and checks both
 * what they report through callbacks and what the server received. A connection is created with a
 * callback table and a Recorder as user data, sent, waited for if it was only started, and then
 * destroyed. The Recorder turns callbacks into short lines, which the tests join with "|" and
 * compare as one string. Callbacks can arrive on another thread, so its records are guarded by a
 * mutex, and it has to outlive the connection. Fetch and Fetched do a whole transfer; tests of
 * cancelling, polling and thread use call the functions directly.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/WWWConnection.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/SelfSignedTlsServer.h"
#include "tests/support/Player.h"

namespace
{
using testsupport::LoopbackWebServer;

constexpr double kGuardSeconds = 60; // failure guard only

// The transport's side: every callback as one line, the body kept whole.
class Recorder
{
public:
    // One table serves all recorders, because the recorder itself travels as the user data and
    // Of() casts it back.
    static const HostWWWCallbacks kCallbacks;

    // "error <code> <message>", "response <status> <expected length>",
    // "data" (consecutive chunks as one line), "finished"; send progress is
    // kept apart.
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    // Works on the copy that Lines() makes under the lock. Locking here too would deadlock, since
    // std::mutex is not recursive. Three callbacks become, for instance, "response 200
    // 10|data|finished".
    std::string Joined() const
    {
        std::string all;
        for (const std::string& l : Lines())
            all += (all.empty() ? "" : "|") + l;
        return all;
    }
    std::string Body() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Body;
    }
    // Header text of the last response; "(null)" when it had none.
    std::string HeaderText() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_HeaderText;
    }
    // The expected length passed with the latest chunk; -1 means that no data callback has come
    // yet.
    int32_t LastDataExpected() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_DataExpected;
    }
    std::pair<int64_t, int64_t> LastSendProgress() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Sent;
    }
    // True once at least this many bytes have arrived, at once if they already have; false when
    // the guard time runs out. OnData wakes the wait after each chunk.
    bool WaitForBody(size_t bytes) const
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::duration<double>(kGuardSeconds), [&] { return m_Body.size() >= bytes; });
    }
    bool WaitForFinished() const
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::duration<double>(kGuardSeconds),
                                  [&] { return !m_Lines.empty() && m_Lines.back() == "finished"; });
    }
    // Called from inside the next data callback.
    std::function<void()> onData;

private:
    // The caller holds the mutex. How many chunks a body is split into can vary from run to run,
    // so a run of them is folded into one line to keep the expected strings stable.
    void Add(const std::string& line)
    {
        if (line == "data" && !m_Lines.empty() && m_Lines.back() == "data")
            return;
        m_Lines.push_back(line);
    }
    static Recorder& Of(void* udata) { return *static_cast<Recorder*>(udata); }
    static void OnError(void* u, int32_t code, const char* message)
    {
        Recorder& r = Of(u);
        std::lock_guard<std::mutex> lock(r.m_Mutex);
        r.Add("error " + std::to_string(code) + " " + message);
    }
    static void OnResponse(void* u, int32_t status, int32_t expected, const char* headerText)
    {
        Recorder& r = Of(u);
        std::lock_guard<std::mutex> lock(r.m_Mutex);
        r.Add("response " + std::to_string(status) + " " + std::to_string(expected));
        // A null header text is stored as a visible word, so a test can tell it from an empty
        // text.
        r.m_HeaderText = headerText != nullptr ? headerText : "(null)";
    }
    static void OnData(void* u, const void* bytes, int32_t length, int32_t expected)
    {
        Recorder& r = Of(u);
        {
            // The lock covers the records only. It is released before the hook below runs, because
            // the hook calls back into the connection and may wake code that reads this recorder.
            std::lock_guard<std::mutex> lock(r.m_Mutex);
            r.Add("data");
            // The chunk is raw bytes with no terminator, so its length has to be passed.
            r.m_Body.append(static_cast<const char*>(bytes), size_t(length));
            r.m_DataExpected = expected;
        }
        r.m_Changed.notify_all();
        if (r.onData)
        {
            // The hook is taken out before it is called, so it runs for one chunk only. The
            // explicit reset is needed because a moved-from std::function has no specified
            // content. The mutex does not cover onData, so it has to be set before the transfer is
            // sent.
            std::function<void()> once = std::move(r.onData);
            r.onData = nullptr;
            once();
        }
    }
    static void OnSendProgress(void* u, int64_t sent, int64_t expected)
    {
        Recorder& r = Of(u);
        std::lock_guard<std::mutex> lock(r.m_Mutex);
        // Progress overwrites the previous pair and adds no line, since the number of progress
        // calls would make the joined text unpredictable.
        r.m_Sent = {sent, expected};
    }
    static void OnFinished(void* u)
    {
        Recorder& r = Of(u);
        {
            std::lock_guard<std::mutex> lock(r.m_Mutex);
            r.Add("finished");
        }
        r.m_Changed.notify_all();
    }

    // Mutable so that the const readers and waits can lock and block.
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;
    std::string m_Body;
    std::string m_HeaderText;
    // Starts at a value that differs from 0, the length reported when the size is unknown.
    int32_t m_DataExpected = -1;
    std::pair<int64_t, int64_t> m_Sent{0, 0};
};

// The initialisers are positional, so their order has to match the fields of HostWWWCallbacks.
const HostWWWCallbacks Recorder::kCallbacks = {&Recorder::OnError, &Recorder::OnResponse, &Recorder::OnData,
                                               &Recorder::OnSendProgress, &Recorder::OnFinished};

struct FetchOptions
{
    const char* method = "GET";
    std::string body;
    // This flag also selects how the send runs: with true HostWWWSendRequest blocks until the
    // transfer is over, with false it only starts it.
    bool manualRedirect = true;
    HostWWWHeaders headers;
    uint64_t timeoutSeconds = 0;
};

// One whole transfer: blocking with manual redirects, or started and then
// waited for.
void Fetch(Recorder& recorder, const std::string& url, const FetchOptions& o = FetchOptions())
{
    HostWWWConnection* c = HostWWWCreateRequest(Recorder::kCallbacks, &recorder, o.method, o.headers, url.c_str());
    // An empty body goes as a null pointer with length 0. A body that is present stays owned by
    // the options, which live until Fetch has seen the transfer end.
    HostWWWSendRequest(c, o.body.empty() ? nullptr : o.body.data(), uint32_t(o.body.size()), o.manualRedirect, o.timeoutSeconds);
    if (!o.manualRedirect)
        HostWWWWaitForCompletion(c);
    // HostWWWGetRequest tells whether the transfer is over, which has to be true here on both
    // paths.
    EXPECT_TRUE(HostWWWGetRequest(c)) << url;
    HostWWWDestroy(c);
}

// The recorder is local, which works because Fetch destroys the connection before it returns.
std::string Fetched(const std::string& url, const FetchOptions& o = FetchOptions())
{
    Recorder r;
    Fetch(r, url, o);
    return r.Joined();
}

std::vector<std::string> Targets(const LoopbackWebServer& server)
{
    std::vector<std::string> targets;
    for (const testsupport::LoopbackRequest& r : server.requests())
        targets.push_back(r.target);
    return targets;
}

bool Ready(std::future<void>& f)
{
    return f.wait_for(std::chrono::duration<double>(kGuardSeconds)) == std::future_status::ready;
}
} // namespace

// An error status is reported as an error first and then as the response,
// whose body still arrives; a 3xx never announces a length.
TEST(WWWConnection, ResponsesAreReportedInTheTransportsOrder)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    struct Case
    {
        const char* path;
        // The callbacks as Recorder::Joined gives them. The second number is the reported length:
        // "status 404" has 10 bytes, hence "response 404 10". The 204 row reports 10 although no
        // data follows, while the 300 row delivers data after reporting 0.
        const char* lines;
        const char* body;
    } cases[] = {
        {"/status/200", "response 200 10|data|finished", "status 200"},
        {"/status/404", "error 404 Not Found|response 404 10|data|finished", "status 404"},
        {"/status/503", "error 503 Service Unavailable|response 503 10|data|finished", "status 503"},
        {"/status/304", "response 304 0|finished", ""},
        {"/status/204", "response 204 10|finished", ""},
        {"/status/299", "response 299 10|data|finished", "status 299"},
        {"/status/300", "response 300 0|data|finished", "status 300"},
        {"/nowhere", "error 404 Not Found|response 404 9|data|finished", "not found"},
    };
    for (const Case& c : cases)
    {
        // A fresh recorder for each case, as lines and body accumulate over a recorder's life.
        Recorder r;
        Fetch(r, server.url(c.path));
        EXPECT_EQ(r.Joined(), c.lines) << c.path;
        EXPECT_EQ(r.Body(), c.body) << c.path;
    }
    // The 304 did announce a length.
    Recorder r;
    // The header text still holds the server's length of 10, so the 0 in the table above comes
    // from the transport and not from the server.
    Fetch(r, server.url("/status/304"));
    EXPECT_NE(r.HeaderText().find("Content-Length: 10\n"), std::string::npos) << r.HeaderText();
}

TEST(WWWConnection, HeaderTextHasTheStatusLineAndOneLinePerName)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    Recorder r;
    Fetch(r, server.url("/status/299?header=X-Twice:one&header=x-twice:two&header=X-Once:three"));
    const std::string text = r.HeaderText();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Status: HTTP/1.1 299 Success\n", 0), 0u) << text;
    // Header names are compared without regard to case: the values of both spellings are joined in
    // order under the spelling that came first.
    EXPECT_NE(text.find("X-Twice: one, two\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-Once: three\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("x-twice"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    // Every line after the status line is "name: value".
    size_t lines = 0;
    // Counts line ends. The increment steps past the one just found; without it the search would
    // find the same position forever.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
        ++lines;
    // The status line, the two names above and at least one more header.
    EXPECT_GE(lines, 4u) << text;
}

TEST(WWWConnection, ExpectedLengthsBeyondThirtyOneBitsAreUnknown)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    FetchOptions head;
    // HEAD gets the announced length without the body, so sizes of gigabytes cost no transfer.
    head.method = "HEAD";
    EXPECT_EQ(Fetched(server.url("/bytes/1000"), head), "response 200 1000|finished");
    // 2147483647 is the largest value a signed 32-bit length can hold. One more no longer fits and
    // is reported as 0, not as a negative or truncated number.
    EXPECT_EQ(Fetched(server.url("/bytes/2147483647"), head), "response 200 2147483647|finished");
    EXPECT_EQ(Fetched(server.url("/bytes/2147483648"), head), "response 200 0|finished");
    EXPECT_EQ(Fetched(server.url("/bytes/5000000000"), head), "response 200 0|finished");
}

// Bodies arrive decoded; the length announced for the encoded body is not
// theirs, and is given as unknown (0).
TEST(WWWConnection, CompressedBodiesArriveDecoded)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    Recorder r;
    Fetch(r, server.url("/text/100000"));
    EXPECT_EQ(r.Body(), std::string(100000, 'a'));
    // The test sets no such header, so the offer to accept encoded bodies comes from the transport
    // itself.
    EXPECT_NE(server.requests().back().header("Accept-Encoding"), "");
    const std::vector<std::string> lines = r.Lines();
    ASSERT_EQ(lines.size(), 3u) << r.Joined();
    EXPECT_EQ(lines[0], "response 200 0");
    // The header text keeps the encoding header even though the body has already been decoded.
    EXPECT_NE(r.HeaderText().find("\nContent-Encoding: "), std::string::npos) << r.HeaderText();
}

TEST(WWWConnection, FileURLsReportStatus200WithoutHeaderText)
{
    testsupport::TempFolder folder("www-file");
    testsupport::writeText(folder.path("page.txt"), "file body");
    Recorder r;
    Fetch(r, "file://" + folder.path("page.txt"));
    // The file has 9 bytes, yet its length is reported as unknown.
    EXPECT_EQ(r.Joined(), "response 200 0|data|finished");
    EXPECT_EQ(r.HeaderText(), "(null)");
    EXPECT_EQ(r.Body(), "file body");

    // A file is only read, whatever the method.
    FetchOptions put;
    put.method = "PUT";
    put.body = "overwritten";
    EXPECT_EQ(Fetched("file://" + folder.path("page.txt"), put), "response 200 0|data|finished");
    EXPECT_EQ(testsupport::readText(folder.path("page.txt")), "file body");

    // A missing file gives an error and the end, with no response line between them.
    EXPECT_EQ(Fetched("file://" + folder.path("missing.txt")), "error -1100 The requested URL was not found on this server.|finished");
}

TEST(WWWConnection, ManualRedirectsHandTheAbsoluteTargetOver)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    struct Case
    {
        int status;
        // Placed in the query as written. The escaped one stands for ../status/201?x=1, which
        // resolved against /redirect/301 gives /status/201?x=1.
        const char* to;
        std::string target;
    } cases[] = {
        {302, "/status/200", server.url("/status/200")},
        {301, "..%2Fstatus%2F201%3Fx%3D1", server.url("/status/201?x=1")},
        {307, "http://127.0.0.1:1/elsewhere", "http://127.0.0.1:1/elsewhere"},
    };
    for (const Case& c : cases)
    {
        const std::string path = "/redirect/" + std::to_string(c.status) + "?to=" + c.to;
        Recorder r;
        // Counted before the fetch, because all cases share one server; exactly one more request
        // afterwards means the target was not asked for.
        const size_t before = server.requests().size();
        Fetch(r, server.url(path));
        // The 3xx and then the end: no body, no finish, no request of the target.
        EXPECT_EQ(r.Joined(), "response " + std::to_string(c.status) + " 0") << path;
        // The header text has to carry the absolute address even where the case gave a relative
        // one.
        EXPECT_NE(r.HeaderText().find("\nLocation: " + c.target + "\n"), std::string::npos) << r.HeaderText();
        EXPECT_EQ(server.requests().size(), before + 1) << path;
    }
}

TEST(WWWConnection, RedirectsAreFollowedOverHttpOnly)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    FetchOptions follow;
    follow.manualRedirect = false;
    Recorder r;
    Fetch(r, server.url("/redirect/302?to=/status/200"), follow);
    // The followed 302 leaves no trace in the callbacks; only the final response is reported.
    EXPECT_EQ(r.Joined(), "response 200 10|data|finished");
    EXPECT_EQ(r.Body(), "status 200");
    EXPECT_EQ(Targets(server), (std::vector<std::string>{"/redirect/302?to=/status/200", "/status/200"}));

    // A server may not send the transfer to local files.
    testsupport::TempFolder folder("www-redirect");
    testsupport::writeText(folder.path("secret.txt"), "secret");
    // The server offers a file that really exists, so the empty body below shows that it was
    // refused and not merely missing.
    Recorder refused;
    Fetch(refused, server.url("/redirect/302?to=file://" + folder.path("secret.txt")), follow);
    EXPECT_EQ(refused.Joined(), "error -1002 unsupported URL|finished");
    EXPECT_EQ(refused.Body(), "");
}

// Credentials leave the URL (its query stays) and answer the first challenge only.
TEST(WWWConnection, URLCredentialsAnswerTheFirstChallengeOnly)
{
    const char* const cancelled = "error -1012 The user canceled authentication.|finished";
    struct Case
    {
        // Put directly before the host, so it includes the "@" unless it is empty.
        const char* userInfo;
        const char* path;
        std::string lines;
        // An empty string means the request carried no Authorization header. The first request
        // goes out without credentials; a second follows only if the server challenges and the URL
        // has both a user and a password. Rejected credentials are not tried a second time.
        std::vector<std::string> authorizations; // per request the server saw
    } cases[] = {
        {"u:p@", "/auth/a?q=1", "response 200 7|data|finished", {"", "Basic dTpw"}},
        {"u:wrong@", "/auth/a?q=1", cancelled, {"", "Basic dTp3cm9uZw=="}},
        {"", "/auth/a?q=1", cancelled, {""}},
        {"u@", "/auth/a?q=1", cancelled, {""}},
        {"u%40x:p%3A@", "/auth/b", cancelled, {"", "Basic dUB4OnA6"}}, // "u@x", "p:" decoded
        // Never sent where the server does not ask.
        {"u:p@", "/status/200?q=1", "response 200 10|data|finished", {""}},
    };
    for (const Case& c : cases)
    {
        // A new server for each case, so its request list holds this case's requests alone.
        LoopbackWebServer server;
        ASSERT_TRUE(server.running()) << server.error();
        const std::string url = std::string("http://") + c.userInfo + "127.0.0.1:" + std::to_string(server.port()) + c.path;
        EXPECT_EQ(Fetched(url), c.lines) << url;
        const auto seen = server.requests();
        // Has to be fatal, since the loop below indexes both lists by the same position.
        ASSERT_EQ(seen.size(), c.authorizations.size()) << url;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            // The path and query arrive unchanged, without the user part of the URL.
            EXPECT_EQ(seen[i].target, c.path) << url;
            EXPECT_EQ(seen[i].header("Authorization"), c.authorizations[i]) << url << " request " << i;
        }
    }
}

// Plain http is allowed here: a request of any scheme prints nothing.
TEST(WWWConnection, ARequestIsMadeWithoutALogLine)
{
    for (const char* url : {"http://127.0.0.1:1/", "HTTP://127.0.0.1:1/", "https://127.0.0.1:1/", "file:///nowhere"})
    {
        ConsoleCapture console;
        Recorder r;
        // Created and destroyed without being sent: this has to work for each scheme, and no
        // callback may come of it.
        HostWWWDestroy(HostWWWCreateRequest(Recorder::kCallbacks, &r, "GET", {}, url));
        EXPECT_EQ(console.Get(), "") << url;
        EXPECT_EQ(r.Joined(), "") << "never sent";
    }
}

TEST(WWWConnection, BodiesAreSentWithTheirLengthAndProgress)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // The same upload both ways: blocking in the send, and started and then waited for.
    for (bool wait : {true, false})
    {
        FetchOptions post;
        post.method = "PUT";
        post.body.assign(300000, 'b');
        post.manualRedirect = wait;
        post.headers = {{"Content-Type", "application/octet-stream"}};
        Recorder r;
        Fetch(r, server.url("/status/201"), post);
        EXPECT_EQ(r.Joined(), "response 201 10|data|finished");
        // Only the last progress is compared; it has to reach the full size, with sent equal to
        // expected.
        EXPECT_EQ(r.LastSendProgress(), std::make_pair(int64_t(300000), int64_t(300000)));
        const testsupport::LoopbackRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, "PUT");
        EXPECT_EQ(seen.bodySize, 300000u);
        EXPECT_EQ(seen.header("Content-Length"), "300000");
        EXPECT_EQ(seen.header("Content-Type"), "application/octet-stream");
    }
    // An empty body: a method whose requests carry content announces a
    // length of 0, any other nothing.
    const std::pair<const char*, const char*> empties[] = {{"POST", "0"}, {"PUT", "0"}, {"PATCH", "0"}, {"DELETE", ""}, {"OPTIONS", ""}};
    for (const auto& [method, length] : empties)
    {
        FetchOptions empty;
        empty.method = method;
        Recorder r;
        Fetch(r, server.url("/status/200"), empty);
        const testsupport::LoopbackRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, method);
        EXPECT_EQ(seen.bodySize, 0u);
        EXPECT_EQ(seen.header("Content-Length"), length) << method;
    }
}

// A body past 2 GiB announces its real length. The body is a mapping of zero
// pages that is never touched: the server refuses it before it is sent.
TEST(WWWConnection, BodiesPastTwoGiBAnnounceTheirRealLength)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // This is 2147483653, five more than 2^31. Passed through a signed 32-bit integer it would
    // become -2147483643, so the header checked below shows whether the length stayed unsigned or
    // was widened.
    const uint32_t length = 0x80000005u;
    // MAP_NORESERVE and untouched pages let the mapping exist without 2 GiB of memory behind it.
    void* body = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(body, MAP_FAILED);
    Recorder r;
    HostWWWConnection* c = HostWWWCreateRequest(Recorder::kCallbacks, &r, "POST", {}, server.url("/refuse-body").c_str());
    HostWWWSendRequest(c, body, length, true, 0);
    HostWWWDestroy(c);
    // Unmapped only after the connection is destroyed, since the transfer may read the body until
    // then.
    munmap(body, length);
    // Only the first line is compared. at() throws on an empty list, so a transfer that reported
    // nothing fails the test instead of reading out of bounds.
    EXPECT_EQ(r.Lines().at(0), "error 413 Content Too Large");
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().front().header("Content-Length"), "2147483653");
}

TEST(WWWConnection, HeadersAndMethodsThatWouldSplitTheRequestAreNotSent)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    FetchOptions o;
    // A folded value is joined into one line. A value whose line break would start another header
    // is dropped, as the server checks below show, while the valid header still gets through.
    o.headers = {{"X-Folded", "one\r\n two"}, {"X-Split", "a\r\nX-Injected: 1"}, {"Bad Name", "v"}, {"X-Fine", "ok"}};
    EXPECT_EQ(Fetched(server.url("/status/200"), o), "response 200 10|data|finished");
    const testsupport::LoopbackRequest seen = server.requests().back();
    EXPECT_EQ(seen.header("X-Folded"), "one two");
    EXPECT_EQ(seen.header("X-Split"), "");
    EXPECT_EQ(seen.header("X-Injected"), "");
    EXPECT_EQ(seen.header("X-Fine"), "ok");

    const size_t before = server.requests().size();
    FetchOptions method;
    // Written into the request line as it stands, this would end one request and begin another.
    // The transfer fails with an error before the server sees anything, so the request count stays
    // the same.
    method.method = "GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET";
    EXPECT_EQ(Fetched(server.url("/status/200"), method), "error -1 The request's method is not a valid HTTP method.|finished");
    EXPECT_EQ(server.requests().size(), before);
}

TEST(WWWConnection, SelfSignedServersFailTheCertificateCheck)
{
    testsupport::SelfSignedTlsServer tls(kGuardSeconds);
    ASSERT_TRUE(tls.running()) << tls.error();
    // The check fails before any response, so only the error and the end are reported.
    EXPECT_EQ(Fetched(tls.url()), "error -1202 The certificate for this server is invalid.|finished");
}

TEST(WWWConnection, AHeldBodyTimesOut)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    FetchOptions o;
    o.timeoutSeconds = 1;
    // The server announces 9 bytes, sends the first part and holds the rest. What arrived within
    // the second is still reported before the time-out error.
    EXPECT_EQ(Fetched(server.url("/slow"), o), "response 200 9|data|error -1001 The request timed out.|finished");
}

TEST(WWWConnection, CancelReleasesAThreadBlockedInSend)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    Recorder r;
    HostWWWConnection* c = HostWWWCreateRequest(Recorder::kCallbacks, &r, "GET", {}, server.url("/slow").c_str());
    // With manual redirects the send blocks, so it runs on a thread of its own while this one
    // cancels.
    std::future<void> send = std::async(std::launch::async, [c] { HostWWWSendRequest(c, nullptr, 0, true, 0); });
    // Five bytes, "slow ", are what the server sends before it holds the body, so from here the
    // transfer is certain to be in progress.
    ASSERT_TRUE(r.WaitForBody(5)) << r.Joined();
    EXPECT_FALSE(HostWWWGetRequest(c));
    HostWWWCancel(c);
    // The connection counts as over as soon as the cancel returns, without waiting for the server.
    EXPECT_TRUE(HostWWWGetRequest(c));
    ASSERT_TRUE(Ready(send));
    // A waiter after the end returns at once.
    HostWWWWaitForCompletion(c);
    // Taken before the server lets its bodies go and before the destroy, then compared again
    // afterwards to show that neither adds a callback. A cancelled transfer reports neither an
    // error nor "finished".
    const std::string lines = r.Joined();
    server.ReleaseSlowBodies();
    HostWWWDestroy(c);
    EXPECT_EQ(lines, "response 200 9|data");
    EXPECT_EQ(r.Joined(), lines) << "nothing after the cancel";
    EXPECT_EQ(r.Body(), "slow ");
}

TEST(WWWConnection, DestroyRightAfterCancelLeavesNothingBehind)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 8; ++i)
    {
        // Held by pointer, because the connections keep the recorder's address and growing the
        // vector would move recorders stored by value.
        recorders.push_back(std::make_unique<Recorder>());
        Recorder& r = *recorders.back();
        // Alternates a held body, which is idle when the cancel comes, with a large one that may
        // still be delivering chunks.
        HostWWWConnection* c = HostWWWCreateRequest(Recorder::kCallbacks, &r, "GET", {}, server.url(i % 2 ? "/slow" : "/bytes/4000000").c_str());
        HostWWWSendRequest(c, nullptr, 0, false, 0);
        // One byte is enough to know that the transfer is running and its callbacks have begun.
        ASSERT_TRUE(r.WaitForBody(1)) << r.Joined();
        HostWWWCancel(c);
        HostWWWDestroy(c);
        const std::string lines = r.Joined();
        // The recorder may go now: nothing reaches it any more. A held body
        // cannot have finished; a large one may have finished before the cancel.
        EXPECT_EQ(lines.rfind("response 200 ", 0), 0u) << lines;
        if (i % 2)
        {
            EXPECT_EQ(lines.find("finished"), std::string::npos) << lines;
        }
    }
    // The recorders are freed before the server releases the held bodies, so a transfer that had
    // survived its destroy would then call into freed memory.
    recorders.clear();
    server.ReleaseSlowBodies();
}

// The transport's own time-out cancels from inside its data callback.
TEST(WWWConnection, ACallbackMayCancelItsOwnTransfer)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    Recorder r;
    HostWWWConnection* c = HostWWWCreateRequest(Recorder::kCallbacks, &r, "GET", {}, server.url("/bytes/8000000").c_str());
    // Set before the send, because the hook is not under the recorder's lock. It cancels on the
    // thread that is delivering the data, so the cancel must not wait for that same callback to
    // return.
    r.onData = [c] { HostWWWCancel(c); };
    HostWWWSendRequest(c, nullptr, 0, true, 0);
    EXPECT_TRUE(HostWWWGetRequest(c));
    HostWWWDestroy(c);
    EXPECT_EQ(r.Joined(), "response 200 8000000|data");
    // The cancel came with the first chunk, so the rest of the body must not have been delivered.
    EXPECT_LT(r.Body().size(), 8000000u);
}

TEST(WWWConnection, StartedTransfersArePolledAndWaitedFor)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    Recorder r;
    HostWWWConnection* c = HostWWWCreateRequest(Recorder::kCallbacks, &r, "GET", {}, server.url("/bytes/3000000").c_str());
    // With manual redirects off this returns while the transfer runs, so the wait below is what
    // makes the later checks valid.
    HostWWWSendRequest(c, nullptr, 0, false, 0);
    HostWWWWaitForCompletion(c);
    EXPECT_TRUE(HostWWWGetRequest(c));
    HostWWWDestroy(c);
    EXPECT_EQ(r.Joined(), "response 200 3000000|data|finished");
    const std::string body = r.Body();
    ASSERT_EQ(body.size(), 3000000u);
    // Byte i of the server's body is i & 255. The step of 4099 is 16 * 256 + 3, so the expected
    // values go 0, 3, 6 and so on; 732 samples catch lost or shifted chunks without testing all
    // 3000000 bytes.
    for (size_t i = 0; i < body.size(); i += 4099)
        ASSERT_EQ(uint8_t(body[i]), uint8_t(i & 255)) << i;
    EXPECT_EQ(r.LastDataExpected(), 3000000);
}

// Every web thread held by a slow body: a file transfer still runs at once.
TEST(WWWConnection, FileTransfersDoNotWaitBehindTheWeb)
{
    LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // One slow transfer for each web thread: with 4 processors that makes 20.
    const int web = 5 * HostGetProcessorCount();
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<HostWWWConnection*> held;
    for (int i = 0; i < web; ++i)
    {
        recorders.push_back(std::make_unique<Recorder>());
        held.push_back(HostWWWCreateRequest(Recorder::kCallbacks, recorders.back().get(), "GET", {}, server.url("/slow").c_str()));
        HostWWWSendRequest(held.back(), nullptr, 0, false, 0);
    }
    // All of them at once: the web pool runs 5 x the processor count.
    ASSERT_TRUE(server.WaitForSlowBodies(web, kGuardSeconds));

    testsupport::TempFolder folder("www-file-pool");
    testsupport::writeText(folder.path("a.txt"), "local");
    // Fetched blocks until its transfer ends, so it runs on another thread and the wait here can
    // be bounded. The slow bodies stay held until it is done.
    std::future<std::string> file = std::async(std::launch::async, [&] { return Fetched("file://" + folder.path("a.txt")); });
    ASSERT_EQ(file.wait_for(std::chrono::duration<double>(kGuardSeconds)), std::future_status::ready);
    EXPECT_EQ(file.get(), "response 200 0|data|finished");

    server.ReleaseSlowBodies();
    for (size_t i = 0; i < held.size(); ++i)
    {
        HostWWWWaitForCompletion(held[i]);
        HostWWWDestroy(held[i]);
        // recorders[i] belongs to held[i]. Once released, each body arrives whole, so the held
        // transfers were only delayed.
        EXPECT_EQ(recorders[i]->Body(), "slow done");
    }
}

TEST(WWWConnection, BadAndUnsupportedURLsFail)
{
    // A port with a socket bound but not listening refuses connections.
    const int closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0 by the value initialisation, so bind picks a free one and getsockname
    // then reads back which it was.
    socklen_t size = sizeof(address);
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // The port is stored in network byte order. The string has to outlive the table below, which
    // keeps a pointer into it.
    const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    struct Case
    {
        const char* url;
        const char* lines;
    } cases[] = {
        {"", "error -1000 bad URL|finished"},
        {"no scheme", "error -1000 bad URL|finished"},
        {"ftp://127.0.0.1:1/file", "error -1002 unsupported URL|finished"},
        {refused.c_str(), "error -1004 Could not connect to the server.|finished"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fetched(c.url), c.lines) << c.url;
    // Closed only after the cases have run: while the socket is bound, no other program can start
    // listening on that port.
    close(closed);
}
