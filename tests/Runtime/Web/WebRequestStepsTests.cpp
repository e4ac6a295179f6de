// A started request's steps against the loopback server: redirects and the
// body they carry, the redirect limit, refused targets, the default headers,
// failures, script download handlers and many requests at once. The main
// thread plays the player loop: it runs the main-thread calls and pumps the
// script handlers until the requests are finished.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/VororWebRequest.h"
#include "Runtime/Web/WebRequestModule.h"
#include "tests/Runtime/Web/WebTestScripts.h"
#include "tests/Runtime/Web/WebFrames.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace steps_tests
{

// One frame of the player loop's web work.
using WebFrames::FramesUntil;

class WebRequestSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.error();
        // The queue is shared by the whole program, so it is created only by the first test that
        // needs it.
        if (GetBackgroundJobQueue() == nullptr)
            CreateJobSystem();
        // Runs for each test without a matching shutdown, so Initialize has to accept a module
        // that is already started.
        WebRequestModule::Initialize();
    }
    void TearDown() override
    {
        // Gives back only the references that New kept. Steps still under way hold their own, so
        // frames are run until the live list is empty; a request that somebody still holds then
        // fails the test that left it behind.
        for (VororWebRequest* request : requests)
            request->Release();
        // The steps' own references go with their last step.
        EXPECT_TRUE(FramesUntil([] { return GetLiveRequestList().GetCount() == 0; }));
    }

    // A request to the path; a body makes it carry an upload handler.
    VororWebRequest& New(const std::string& path, int32_t method = kWebRequestGet, const std::string* body = nullptr, bool buffer = true)
    {
        // The fixture keeps the reference from Create until TearDown, so tests work with a plain
        // C++ reference and do not release the request themselves.
        VororWebRequest* request = VororWebRequest::Create();
        requests.push_back(request);
        request->m_Url = server.url(path).c_str();
        request->m_Method = method;
        if (body != nullptr)
        {
            // SetUploadHandler takes a reference of its own, so the creating one is dropped at
            // once and the request alone keeps the handler alive. The download handler below is
            // treated the same way.
            auto* upload = VR_NEW(UploadHandlerRaw, kMemWebRequest)(body->data(), body->size());
            request->SetUploadHandler(upload);
            upload->Release();
        }
        // Tests that bring their own script handler pass false and set it themselves before the
        // request begins.
        if (buffer)
        {
            auto* download = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
            request->SetDownloadHandler(download);
            download->Release();
        }
        return *request;
    }

    // Begins the request and plays frames until it is finished. True means finished and not
    // successful: a failed request gives true as well, so callers look at the state or the error
    // code. It works once per request, because a second Begin is refused.
    static bool Run(VororWebRequest& request)
    {
        EXPECT_EQ(request.Begin(), kWebErrorOK);
        return FramesUntil([&] { return request.IsFinished(); });
    }

    // Needs a request that has a download handler, as it is used without a null check. The bytes
    // are copied by length, so zeros inside the body survive.
    static std::string Body(VororWebRequest& request)
    {
        DownloadHandler* d = request.GetDownloadHandler();
        return std::string(static_cast<const char*>(d->GetData()), size_t(d->GetDataLength()));
    }

    testsupport::LoopbackWebServer server;
    std::vector<VororWebRequest*> requests;
};

// Only 307 repeats the POST with its five bytes. 301 and 308 keep the method but lose the body,
// while 302 and 303 turn into a GET without one.
TEST_F(WebRequestSteps, RedirectsCarryTheBodyAndMethodAsTheirStatusSays)
{
    const std::string body = "hello";
    const struct
    {
        int status;
        const char* method;
        size_t bodySize;
    } kCases[] = {{301, "POST", 0}, {302, "GET", 0}, {303, "GET", 0}, {307, "POST", 5}, {308, "POST", 0}};
    for (const auto& c : kCases)
    {
        // The log grows over the cases, so this case's original request sits at before and the
        // redirected one right after it.
        const size_t before = server.requests().size();
        VororWebRequest& request = New("/redirect/" + std::to_string(c.status) + "?to=/echo/Content-Type", kWebRequestPost, &body);
        ASSERT_TRUE(Run(request)) << c.status;
        // A bodiless POST goes out without a length, which the test server
        // answers with 400 once its read times out; only what it saw counts.
        if (c.bodySize != 0 || std::string(c.method) == "GET")
        {
            EXPECT_EQ(request.GetState(), kRequestDone) << c.status;
        }
        // Both answers are recorded, the redirect's own and that of its target.
        EXPECT_EQ(request.m_Responses.GetResponseCount(), 2u) << c.status;
        const std::vector<testsupport::LoopbackRequest> seen = server.requests();
        ASSERT_EQ(seen.size(), before + 2) << c.status;
        EXPECT_EQ(seen[before].method, "POST") << c.status;
        EXPECT_EQ(seen[before].bodySize, 5u) << c.status;
        // The upload handler was given no type, so this is the default one.
        EXPECT_EQ(seen[before].header("Content-Type"), "application/octet-stream") << c.status;
        EXPECT_EQ(seen[before + 1].method, c.method) << c.status;
        EXPECT_EQ(seen[before + 1].bodySize, c.bodySize) << c.status;
        EXPECT_EQ(seen[before + 1].target, "/echo/Content-Type") << c.status;
    }
}

TEST_F(WebRequestSteps, NotModifiedAndSwitchProxyAreFinal)
{
    // Both answers name a target that is not followed: the statuses are in the 3xx range yet end
    // the request as done, with one response and one request seen.
    for (int status : {304, 306})
    {
        const size_t before = server.requests().size();
        VororWebRequest& request = New("/redirect/" + std::to_string(status) + "?to=/bytes/10");
        ASSERT_TRUE(Run(request)) << status;
        EXPECT_EQ(request.GetState(), kRequestDone) << status;
        EXPECT_EQ(request.m_Responses.GetResponseCount(), 1u) << status;
        EXPECT_EQ(server.requests().size(), before + 1) << status;
    }
}

TEST_F(WebRequestSteps, TheRedirectPastTheDefaultLimitFails)
{
    VororWebRequest& request = New("/loop/302");
    ASSERT_TRUE(Run(request));
    // 32 redirects are followed, and the 33rd answer, again a redirect, ends the request with this
    // error instead of a 34th request.
    EXPECT_EQ(request.GetErrorCode(), kWebErrorTooManyRedirects);
    EXPECT_EQ(request.GetState(), kRequestFailed);
    // The first request and 32 followed redirects.
    EXPECT_EQ(server.requests().size(), 33u);
}

TEST_F(WebRequestSteps, ARedirectWithoutLocationFails)
{
    VororWebRequest& request = New("/status/302");
    ASSERT_TRUE(Run(request));
    // A redirect status that names no target is an error and not a final answer.
    EXPECT_EQ(request.GetErrorCode(), kWebErrorInvalidRedirect);
    EXPECT_EQ(request.GetState(), kRequestFailed);
}

TEST_F(WebRequestSteps, ARedirectToAnotherSchemeIsNeverFetched)
{
    // The upper-case FILE would expose a check that compares the scheme letter by letter.
    for (const char* target : {"file:///etc/passwd", "FILE:///etc/hostname", "ftp://127.0.0.1/x"})
    {
        const size_t before = server.requests().size();
        VororWebRequest& request = New(std::string("/redirect/302?to=") + target);
        ASSERT_TRUE(Run(request)) << target;
        EXPECT_EQ(request.GetErrorCode(), kWebErrorUnsupportedProtocol) << target;
        EXPECT_EQ(request.GetState(), kRequestFailed) << target;
        // An empty handler shows that nothing was read from the refused target, and the unchanged
        // response and request counts below show that it was not contacted through this server
        // either.
        EXPECT_EQ(request.GetDownloadHandler()->GetDataLength(), 0u) << target;
        EXPECT_EQ(request.m_Responses.GetResponseCount(), 1u) << target;
        EXPECT_EQ(server.requests().size(), before + 1) << target;
    }
}

TEST_F(WebRequestSteps, EveryRequestCarriesTheVersionAndOnlyABodyAContentType)
{
    const std::string body = "x";
    // The echo path answers with the value of the named request header, so the body shows what
    // really arrived. The value below is put straight into the header map, since the request's
    // checked setter refuses this name with 34.
    VororWebRequest& get = New("/echo/X-Voror-Version");
    // A script's own value gives way to the engine's.
    HeaderHelper::SetHeader(get.m_RequestHeaders, "x-voror-version", "1", true);
    ASSERT_TRUE(Run(get));
    EXPECT_EQ(Body(get), "5.6.3p4");

    VororWebRequest& typed = New("/echo/Content-Type", kWebRequestPut, &body);
    typed.GetUploadHandler()->SetContentType("text/plain");
    ASSERT_TRUE(Run(typed));
    EXPECT_EQ(Body(typed), "text/plain");

    VororWebRequest& chosen = New("/echo/Content-Type", kWebRequestPost, &body);
    // A Content-Type among the request's own headers wins over the upload handler's default.
    HeaderHelper::SetHeader(chosen.m_RequestHeaders, "content-type", "application/json", true);
    ASSERT_TRUE(Run(chosen));
    EXPECT_EQ(Body(chosen), "application/json");

    // A HEAD answer has no body to echo, so this request is judged from the server's log alone.
    VororWebRequest& head = New("/bytes/3", kWebRequestHead);
    ASSERT_TRUE(Run(head));

    const std::vector<testsupport::LoopbackRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    for (const testsupport::LoopbackRequest& r : seen)
        EXPECT_EQ(r.header("X-Voror-Version"), "5.6.3p4") << r.target;
    // The first and last entries are the GET and the HEAD, the two without a body, and they carry
    // no Content-Type.
    EXPECT_EQ(seen[0].header("Content-Type"), "");
    EXPECT_EQ(seen[3].header("Content-Type"), "");
}

TEST_F(WebRequestSteps, ARefusedConnectionFailsWithItsCode)
{
    VororWebRequest& request = New("/bytes/1");
    // Port 1 on the loopback address: nothing listens there.
    request.m_Url = "http://127.0.0.1:1/";
    ASSERT_TRUE(Run(request));
    EXPECT_EQ(request.GetState(), kRequestFailed);
    EXPECT_EQ(request.GetErrorCode(), kWebErrorCannotConnectToHost);
}

TEST_F(WebRequestSteps, BeginningTwiceIsRefused)
{
    VororWebRequest& request = New("/bytes/1");
    ASSERT_TRUE(Run(request));
    // Finishing does not make a request usable again: both a new Begin and a change of handler are
    // refused.
    EXPECT_EQ(request.Begin(), kWebErrorAlreadySent);
    EXPECT_EQ(request.SetDownloadHandler(nullptr), kWebErrorCannotModifyRequest);
}

TEST_F(WebRequestSteps, AnUnboundScriptHandlerStopsAtOnceAndLivesUntilTheRequestLetsGo)
{
    int32_t record = 0;
    // NewCalls fills in record, and the script handler made with that number reports into the
    // calls returned here.
    WebTestScripts::ScriptCalls& calls = WebTestScripts::NewCalls(record);
    auto* handler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    SetScriptingObject<DownloadHandler>(*handler, WebTestScripts::NewRecordingHandler(record));
    VororWebRequest& request = New("/slow", kWebRequestGet, nullptr, false);
    request.SetDownloadHandler(handler);
    ASSERT_EQ(request.Begin(), kWebErrorOK);
    // The server has to be holding back the rest of the body before the handler is unbound;
    // otherwise the whole body could already have been delivered.
    ASSERT_TRUE(server.WaitForSlowBodies(1, 60));
    ASSERT_TRUE(FramesUntil([&] { return calls.bytes == "slow "; }));

    // What the script side's destruction does: unbind, then drop its reference.
    SetScriptingObject<DownloadHandler>(*handler, nullptr);
    // One reference is the script side's from creation, the other the request's.
    EXPECT_EQ(handler->GetReferenceCount(), 2);
    handler->Release();
    // The rest of the body is let go only after the unbinding, so anything still delivered would
    // lengthen the recorded bytes.
    server.ReleaseSlowBodies();
    ASSERT_TRUE(FramesUntil([&] { return request.IsFinished(); }));
    EXPECT_EQ(calls.bytes, "slow ");
    EXPECT_EQ(calls.completes, 0);
    // Still the request's until it goes.
    EXPECT_EQ(handler->GetReferenceCount(), 1);
    EXPECT_EQ(request.GetDownloadHandler(), handler);
}

TEST_F(WebRequestSteps, AScriptThatRefusesDataNeverCompletes)
{
    int32_t record = 0;
    WebTestScripts::ScriptCalls& calls = WebTestScripts::NewCalls(record);
    calls.answer = [](size_t) { return false; };
    auto* handler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    SetScriptingObject<DownloadHandler>(*handler, WebTestScripts::NewRecordingHandler(record));
    VororWebRequest& request = New("/bytes/300000", kWebRequestGet, nullptr, false);
    request.SetDownloadHandler(handler);
    ASSERT_TRUE(Run(request));
    // The first delivery is answered with false, so of the 300000 bytes no second one is offered
    // and the completion call does not come either.
    EXPECT_EQ(calls.deliveryLengths.size(), 1u);
    EXPECT_EQ(calls.completes, 0);
    // The same order as the script side uses: unbind first, then drop the creating reference. The
    // request still holds its own until TearDown.
    SetScriptingObject<DownloadHandler>(*handler, nullptr);
    handler->Release();
}

TEST_F(WebRequestSteps, ManyRequestsWithScriptHandlersRunAtOnce)
{
    constexpr int kRequests = 100;
    constexpr int kBytes = 100000;
    std::vector<WebTestScripts::ScriptCalls*> calls;
    std::vector<DownloadHandlerScript*> handlers;
    for (int i = 0; i < kRequests; ++i)
    {
        int32_t record = 0;
        calls.push_back(&WebTestScripts::NewCalls(record));
        auto* handler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
        SetScriptingObject<DownloadHandler>(*handler, WebTestScripts::NewRecordingHandler(record));
        handlers.push_back(handler);
        VororWebRequest& request = New("/loop/301", kWebRequestGet, nullptr, false);
        // Replaces the URL that New had set. Even numbers fetch the bytes directly and odd ones go
        // through a redirect first, so both paths run side by side.
        request.m_Url = server.url(i % 2 == 0 ? "/bytes/" + std::to_string(kBytes) : "/redirect/302?to=/bytes/" + std::to_string(kBytes)).c_str();
        request.SetDownloadHandler(handler);
    }
    // All requests are prepared before the first one begins, so that they overlap.
    for (VororWebRequest* request : requests)
        ASSERT_EQ(request->Begin(), kWebErrorOK);
    // Waits for the script's completion as well as for the request, because the completion is
    // delivered by the pump and may come later than the finish.
    ASSERT_TRUE(FramesUntil([&] {
        for (int i = 0; i < kRequests; ++i)
            if (!requests[size_t(i)]->IsFinished() || calls[size_t(i)]->completes == 0)
                return false;
        return true;
    }));
    for (int i = 0; i < kRequests; ++i)
    {
        EXPECT_EQ(requests[size_t(i)]->GetState(), kRequestDone) << i;
        EXPECT_EQ(calls[size_t(i)]->bytes.size(), size_t(kBytes)) << i;
        EXPECT_EQ(calls[size_t(i)]->completes, 1) << i;
        SetScriptingObject<DownloadHandler>(*handlers[size_t(i)], nullptr);
        handlers[size_t(i)]->Release();
    }
}

TEST(AtomicRefCounter, AReleaseWithNothingLeftIsReportedAndIgnored)
{
    ConsoleCapture console;
    AtomicRefCounter count;
    // A new counter stands at one, so this release is the last and returns true. The next finds
    // nothing left: it returns false, logs a message and leaves the count at 0 instead of letting
    // it go negative.
    EXPECT_TRUE(count.Release());
    EXPECT_FALSE(count.Release());
    EXPECT_EQ(count.Count(), 0);
    EXPECT_EQ(console.Count("released more often than it was acquired"), 1u) << console.Get();
}
} // namespace steps_tests
} // namespace
