// The REST client over the legacy download object, against the loopback
// server: the response reading, GET and POST, ETags and the file downloader.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Analytics/RestClient.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
using namespace VororEngine::CloudWebService;
typedef std::chrono::steady_clock Clock;

// Copies by stored length rather than up to the first zero byte, so a comparison covers the whole
// string.
std::string Text(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// Feeds header text and error text straight to ReadResponse, with no server involved. State 1 goes
// with an outcome that counts as good and 2 with a failed one. The redirect 301 is failed as well,
// though its error text is empty.
TEST(RestResponse, StatusAndHeadersFromTheHeaderTextAndTheErrorText)
{
    struct Case
    {
        const char* headers;
        const char* error;
        // The expected status can be 0: an error text without a number leaves no usable status,
        // even after a "Status" header with 200. A reason phrase such as "Not Found" after a 404
        // header keeps the header's 404.
        uint32_t status;
        uint32_t state;
    } cases[] = {
        {"Etag: x\r\n", "", 200, 1},                         // no status line, no error
        {"", "404 Not Found", 404, 2},                        // the error's number
        {"", "Not Found", 0, 2},                              // an error without one
        {"HTTP/1.1 204 No Content\r\n", "", 204, 1},
        {"HTTP/1.1  500   Oops\n", "", 500, 2},               // empty parts skipped
        {"HTTP/1.1 301 Moved\r\nA: 1\r\nHTTP/1.1 200 OK\r\n", "", 301, 2}, // a status line only before headers
        {"HTTP/1.1\r\n", "", 200, 1},                         // no second part
        // The transport's own form: a "Status" header, sorted among the rest,
        // and the reason phrase as the error text of an HTTP error.
        {"Content-Type: x\r\nStatus: HTTP/1.1 404 Not Found\r\n", "Not Found", 404, 2},
        {"Status: HTTP/1.1 400 Bad Request\r\nX: 1\r\n", "Bad Request", 400, 2},
        {"Status: HTTP/1.1 204 No Content\r\n", "", 204, 1},
        {"Status: HTTP/1.1 200 OK\r\n", "The connection timed out.", 0, 2}, // failed after a good status
        {"Status: HTTP/1.1 503 Busy\r\n", "404 Not Found", 404, 2},          // a numbered error text wins
        {"Status: done\r\n", "", 200, 1},                                      // not a status line
    };
    for (const Case& c : cases)
    {
        // Fresh variables and a fresh map for each case, so nothing read from one row can satisfy
        // the next.
        uint32_t status = 0, state = 0;
        WWWRestHeaderMap headers;
        WWWRestClient::ReadResponse(c.headers, c.error, status, state, headers);
        EXPECT_EQ(status, c.status) << c.headers << c.error;
        EXPECT_EQ(state, c.state) << c.headers << c.error;
    }
}

// Five lines go in and two entries come out. The line without a colon and the blank one are
// dropped, "X-Two: a: b" is split at its first colon only, and the second Etag replaces the first,
// so "y" is what remains.
TEST(RestResponse, NamesAreUpperCasedAndValuesLoseTheirCarriageReturn)
{
    uint32_t status = 0, state = 0;
    WWWRestHeaderMap headers;
    WWWRestClient::ReadResponse("Etag: x\r\nno colon here\r\nX-Two: a: b\r\nEtag: y\r\n\r\n", "", status, state, headers);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(Text(headers.at("ETAG")), "y");
    EXPECT_EQ(Text(headers.at("X-TWO")), "a: b");
}

// Records what the downloader heard.
struct Listener : IRestDownloaderListener
{
    // Counts over the listener's whole life, while the failed flag holds only the latest request's
    // result. A listener shared by several requests therefore shows how often it was told, but not
    // which earlier request failed.
    void OnDownloaderDone(RestDownloader& downloader) override
    {
        ++calls;
        failed = downloader.HasFailed();
    }
    int calls = 0;
    bool failed = false;
};

// Each test gets a server of its own, so the list of recorded requests starts empty and exact
// counts can be expected.
class RestClientTest : public ::testing::Test
{
protected:
    // A fatal check here keeps the test body from running without a server.
    void SetUp() override { ASSERT_TRUE(server.running()) << server.error(); }

    // Update every "frame" until the downloader has heard; false after the guard.
    static bool Run(WWWRestClient& client, RestDownloader& downloader)
    {
        // Tests pass the same downloader in again for a second request. The loop below relies on
        // its done state being cleared by the time Send returns; a stale one would end the wait
        // before the new answer arrived.
        client.SetDownloader(&downloader);
        if (!client.Send())
            return false;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        while (!downloader.IsDone())
        {
            if (Clock::now() > deadline)
                return false;
            // The request is driven by polling from the test's own thread, and the short sleep
            // keeps the wait from spinning.
            client.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    testsupport::LoopbackWebServer server;
    ConsoleCapture console; // plain-http notices
};

TEST_F(RestClientTest, NoBodySendsGetAndABodyPost)
{
    Listener listener;
    RestDownloader downloader(&listener);
    WWWRestClient client;
    client.SetUrl(server.url("/bytes/10").c_str());
    ASSERT_TRUE(Run(client, downloader));
    const char body[] = "{}";
    // The length is given explicitly: the array holds three bytes, and the terminating zero must
    // not be sent. The server should count 2.
    client.SetBody(body, 2);
    ASSERT_TRUE(Run(client, downloader));
    const std::vector<testsupport::LoopbackRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].bodySize, 2u);
    // One report for each request, not one for the downloader's lifetime.
    EXPECT_EQ(listener.calls, 2);
    EXPECT_FALSE(listener.failed);
    EXPECT_EQ(client.GetResponseCode(), 200u);
    EXPECT_EQ(client.GetRequest(), nullptr); // released once reported
}

TEST_F(RestClientTest, TheServersStatusReachesTheCaller)
{
    // 204 has no body and still succeeds; 400, 404, 499 and 500 all come out as state 2. The
    // status code itself must arrive unchanged in either case.
    const struct
    {
        int status;
        uint32_t state;
    } cases[] = {{200, 1}, {204, 1}, {400, 2}, {404, 2}, {499, 2}, {500, 2}};
    for (const auto& c : cases)
    {
        Listener listener;
        RestDownloader downloader(&listener);
        WWWRestClient client;
        client.SetUrl(server.url("/status/" + std::to_string(c.status)).c_str());
        ASSERT_TRUE(Run(client, downloader));
        EXPECT_EQ(client.GetResponseCode(), uint32_t(c.status));
        EXPECT_EQ(client.GetResponseState(), c.state) << c.status;
        EXPECT_EQ(listener.failed, c.state != 1) << c.status;
    }
}

TEST_F(RestClientTest, AnETagEqualToIfNoneMatchIsUnchanged)
{
    // The server answers 200 with the tag "x" both times, so the verdict comes from comparing tags
    // and not from a 304. Having sent "x" means unchanged, having sent "other" means changed.
    for (const char* match : {"x", "other"})
    {
        testsupport::TempFolder folder("rest-etag");
        Listener listener;
        WWWWebFileDownloader downloader(&listener);
        ASSERT_TRUE(downloader.Open(folder.path("config").c_str()));
        WWWRestClient& client = downloader.GetClient();
        client.SetUrl(server.url("/status/200?header=Etag:x").c_str());
        client.SetRequestHeader("If-None-Match", match);
        ASSERT_TRUE(Run(client, downloader));
        // Must follow the finished request, since the tag to compare comes from its response
        // headers.
        downloader.CheckETag();
        // The server sends "Etag" and the lookup asks for "ETag"; the spelling of the name must
        // not matter.
        ASSERT_NE(client.GetResponseHeader("ETag"), nullptr);
        EXPECT_EQ(Text(*client.GetResponseHeader("ETag")), "x");
        EXPECT_EQ(Text(downloader.GetETag()), "x");
        EXPECT_EQ(downloader.IsChanged(), std::string(match) != "x") << match;
        // The body reaches the file in both rounds, even when the tag says nothing changed.
        EXPECT_EQ(testsupport::readText(folder.path("config")), "status 200");
    }
}

TEST_F(RestClientTest, AFailedRequestLeavesTheFileAndAnEmptyBodyEmptiesIt)
{
    testsupport::TempFolder folder("rest-file");
    const std::string path = folder.path("sub/dir/values");
    Listener listener;
    RestFileDownloader downloader(&listener);
    WWWRestClient client;

    ASSERT_TRUE(downloader.Open(path.c_str())); // makes the folders and an empty file
    // Written after Open, so that the file has content a failed request could wrongly wipe out or
    // replace.
    testsupport::writeText(path, "earlier");
    client.SetUrl(server.url("/status/500").c_str());
    ASSERT_TRUE(Run(client, downloader));
    EXPECT_TRUE(listener.failed);
    EXPECT_EQ(client.GetResponseState(), 2u);
    EXPECT_EQ(testsupport::readText(path), "earlier");

    // The downloader is opened again before each request that is to write a file.
    ASSERT_TRUE(downloader.Open(path.c_str()));
    EXPECT_EQ(testsupport::readText(path), "earlier"); // opening alone changes nothing
    client.SetUrl(server.url("/text/0").c_str());
    ASSERT_TRUE(Run(client, downloader));
    EXPECT_FALSE(listener.failed);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(testsupport::readText(path), "");

    ASSERT_TRUE(downloader.Open(path.c_str()));
    client.SetUrl(server.url("/bytes/300").c_str());
    ASSERT_TRUE(Run(client, downloader));
    EXPECT_EQ(testsupport::readFile(path).size(), 300u);
    // The count is for this request alone: the error answer the same downloader received earlier
    // adds nothing to the 300.
    EXPECT_EQ(downloader.GetTotalWritten(), 300u);
}

// Three paths: one that is itself a folder, one whose parent is a plain file and so cannot be made
// into a folder, and an existing file, which opens with its content intact.
TEST_F(RestClientTest, OpenFailsWhereAFolderOrAFileIsInTheWay)
{
    testsupport::TempFolder folder("rest-open");
    testsupport::writeText(folder.path("file"), "x");
    std::filesystem::create_directories(folder.path("folder"));
    RestFileDownloader downloader;
    EXPECT_FALSE(downloader.Open(folder.path("folder").c_str()));
    EXPECT_FALSE(downloader.Open(folder.path("file/below").c_str()));
    EXPECT_TRUE(downloader.Open(folder.path("file").c_str()));
    EXPECT_EQ(testsupport::readText(folder.path("file")), "x");
}
} // namespace
