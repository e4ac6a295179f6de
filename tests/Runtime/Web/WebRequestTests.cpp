// The request object and its rules: error texts, headers, statuses, redirect
// limits and targets, the request's state and references, its asynchronous
// operation and the module's start and shutdown.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/VororWebRequest.h"
#include "Runtime/Web/VororWebRequestAsyncOperation.h"
#include "Runtime/Web/WebRequestModule.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Copies by length, so the text is compared whole even with a zero byte inside.
std::string Text(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// Writes the entries in the map's own order, so one comparison covers names, spelling, values and
// sorting.
std::string Describe(const HeaderMap& map)
{
    std::string text;
    for (const auto& [name, value] : map)
        text += Text(name) + "=" + Text(value) + ";";
    return text;
}

// Module started for the test's length (it may already be).
struct StartedModule
{
    // No destructor shuts the module down, so it stays started for the tests that follow.
    StartedModule() { WebRequestModule::Initialize(); }
};

TEST(WebRequestErrors, EveryErrorCodeHasItsTextAndNoOtherCodeHasOne)
{
    struct Case
    {
        int32_t code;
        const char* text;
    } cases[] = {
        {-1, nullptr}, {0, nullptr}, {1, nullptr}, {2, "Unknown Error"}, {4, "Unsupported Protocol"}, {13, "Out of memory"},
        {14, "Request timeout"}, {17, "Request aborted"}, {18, "Redirect limit exceeded"}, {23, "Destination host has an erroneous SSL certificate"},
        {29, "Redirect limit is invalid"}, {30, "Encountered invalid redirect (missing Location header?)"},
        {34, "Cannot override system-specified headers"}, {38, "No Internet Connection"}, {39, nullptr},
    };
    for (const Case& c : cases)
    {
        // A code without a text gives null and not an empty string, so callers have to check
        // before printing. The two are compared differently below because EXPECT_STREQ looks at
        // the characters.
        const char* text = GetWebRequestErrorText(c.code);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr) << c.code;
        else
            EXPECT_STREQ(text, c.text) << c.code;
    }
}

TEST(HeaderHelper, TheCheckedSetterRefusesBadAndSystemHeaders)
{
    // 32 stands for a bad name, 33 for a bad value and 34 for a reserved name, whatever its case.
    // The reserved prefixes include their dash: Sec-x is refused while Secret is accepted. A line
    // break in a value passes only as CR LF followed by a space or a tab, which folds the line.
    struct Case
    {
        const char* name;
        const char* value;
        int32_t expected;
    } cases[] = {
        {"", "v", 32},
        {"a b", "v", 32},
        {"X:Y", "v", 32},
        {"X\x80", "v", 32},
        {"X-A", "a\nb", 33},                // a line feed that does not follow a CR
        {"X-A", "a\r\nb", 33},              // a CR LF that does not fold
        {"X-A", "a\rb", 33},
        {"X-A", "a\tb", 33},                // a control byte
        {"X-A", "(comment)", 33},           // comments are not allowed
        {"X-A", "a)", 33},
        {"X-A", "a\\b", 33},                // an escape outside quotes
        {"X-A", "\"open", 33},              // a quote never closed
        {"Sec-x", "v", 34},
        {"PROXY-y", "v", 34},
        {"Content-Length", "1", 34},
        {"content-length", "1", 34},        // the reserved names in any case
        {"host", "a.test", 34},
        {"X-VOROR-VERSION", "1", 34},
        {"Secret", "v", 0},
        {"X-A", "\"(a) \\\" b\"", 0},       // parentheses and an escape inside quotes
        {"X-A", "first\r\n second", 0},    // a folded line
        {"X-A", "\r\n\tx", 0},
        {"X-A", "", 0},
    };
    for (const Case& c : cases)
    {
        HeaderMap map;
        EXPECT_EQ(HeaderHelper::SetRequestHeader(map, c.name, c.value, true), c.expected) << "'" << c.name << "' '" << c.value << "'";
        // A refused header must leave no trace, not even an entry with an empty value.
        EXPECT_EQ(map.size(), c.expected == 0 ? 1u : 0u) << c.name;
    }
}

TEST(HeaderHelper, NamesMatchInAnyCaseAndKeepTheirFirstSpelling)
{
    HeaderMap map;
    HeaderHelper::SetHeader(map, "X-Mixed", "1", true);
    // The last argument decides between replacing and joining: false appends to the present value
    // with a comma, giving 1,2, and true overwrites it. Either way the entry keeps the spelling it
    // was first added with.
    HeaderHelper::SetHeader(map, "x-mixed", "2", false);
    EXPECT_EQ(Describe(map), "X-Mixed=1,2;");
    HeaderHelper::SetHeader(map, "X-MIXED", "3", true);
    EXPECT_EQ(Describe(map), "X-Mixed=3;");
    ASSERT_NE(HeaderHelper::GetHeader(map, "x-mIxEd"), nullptr);
    EXPECT_EQ(Text(*HeaderHelper::GetHeader(map, "x-mIxEd")), "3");
    // A name that is only the beginning of a stored one does not match.
    EXPECT_EQ(HeaderHelper::GetHeader(map, "X-Mixe"), nullptr);

    // Folded bytes compare unsigned; a prefix orders first.
    HeaderMap order;
    // The underscore, 0x5f, comes first because names are folded to lower case; folded to upper
    // case, A at 0x41 would come before it. The byte 0xc3 sorts last as 195, while a signed
    // comparison would see a negative number and put it first.
    for (const char* name : {"b", "AB", "a", "\xc3", "_"})
        HeaderHelper::SetHeader(order, name, "", true);
    EXPECT_EQ(Describe(order), "_=;a=;AB=;b=;\xc3=;");
}

TEST(HeaderHelper, ParsedTextJoinsRepeatsAndKeepsEmptyValues)
{
    HeaderMap map;
    // Lines may end in LF or CR LF, and neither a blank line nor one without a colon stops the
    // parsing. Blanks before a value are dropped and those after it are kept, so X-Empty ends up
    // empty and Trailing keeps its two spaces. The repeated x-name joins the first one as
    // first,second.
    HeaderHelper::ParseHeaderText(map, "  \r\nStatus: HTTP/1.1 200 OK\nX-Name: first\r\nno colon here\r\nX-Empty: \t \r\n"
                                       "x-name: second\r\n\r\nTrailing:kept  \n");
    EXPECT_EQ(Describe(map), "Status=HTTP/1.1 200 OK;Trailing=kept  ;X-Empty=;X-Name=first,second;");
    // Written back in map order with a colon and a space, so Trailing gains the space it did not
    // have, and the lone LF after Status becomes CR LF.
    EXPECT_EQ(Text(HeaderHelper::ToHeaderText(map)), "Status: HTTP/1.1 200 OK\r\nTrailing: kept  \r\nX-Empty: \r\nX-Name: first,second\r\n");

    HeaderMap none;
    // Null and empty text are both accepted and add nothing.
    HeaderHelper::ParseHeaderText(none, nullptr);
    HeaderHelper::ParseHeaderText(none, "");
    EXPECT_TRUE(none.empty());
}

TEST(StatusHelper, RedirectsFinalResponsesAndErrors)
{
    // A status is a redirect, final, or neither, as 100 and 101 are. 304, 306 and 309 to 399 are
    // not followed and count as final, while 300 and 305 are treated as redirects. Errors start at
    // 400, and a negative status is final without being one.
    struct Case
    {
        int64_t status;
        bool redirect, done, error;
    } cases[] = {
        {100, false, false, false}, {101, false, false, false}, {200, false, true, false}, {300, true, false, false},
        {301, true, false, false}, {302, true, false, false}, {303, true, false, false}, {304, false, true, false},
        {305, true, false, false}, {306, false, true, false}, {307, true, false, false}, {308, true, false, false},
        {309, false, true, false}, {399, false, true, false}, {400, false, true, true}, {404, false, true, true},
        {-1001, false, true, false},
    };
    for (const Case& c : cases)
    {
        StatusHelper status;
        status.SetStatusCode(c.status);
        EXPECT_EQ(status.GetStatusCode(), c.status);
        EXPECT_EQ(status.IsRedirect(), c.redirect) << c.status;
        EXPECT_EQ(status.IsDone(), c.done) << c.status;
        EXPECT_EQ(status.IsError(), c.error) << c.status;
    }
}

TEST(RedirectHelper, LimitsAndCounts)
{
    // A limit above 128, or below the redirects already counted, is refused with 29 and leaves the
    // old limit, here the default 32. A limit equal to the count is accepted, and any of the
    // negative values tried here means unlimited.
    struct Case
    {
        const char* what;
        int redirectsFirst; // 301s counted before the limit is set
        int32_t limit;
        int32_t setResult;
        uint32_t limitAfter;
    } cases[] = {
        {"above 128", 0, 129, 29, 32},
        {"128", 0, 128, 0, 128},
        {"negative", 0, -1, 0, RedirectHelper::kUnlimited},
        {"below those taken", 3, 2, 29, 32},
        {"equal to those taken", 3, 3, 0, 3},
        {"negative after some", 3, -5, 0, RedirectHelper::kUnlimited},
    };
    for (const Case& c : cases)
    {
        RedirectHelper r;
        for (int i = 0; i < c.redirectsFirst; ++i)
            EXPECT_EQ(r.OnRedirectStatus(301), 0) << c.what;
        EXPECT_EQ(r.SetRedirectLimit(c.limit), c.setResult) << c.what;
        EXPECT_EQ(r.GetRedirectLimit(), c.limitAfter) << c.what;
    }

    // With a limit of zero, 200 and 304 pass because they are not redirects, and the first real
    // redirect already gives 18.
    RedirectHelper none;
    ASSERT_EQ(none.SetRedirectLimit(0), 0);
    EXPECT_EQ(none.OnRedirectStatus(200), 0);
    EXPECT_EQ(none.OnRedirectStatus(304), 0);
    EXPECT_EQ(none.OnRedirectStatus(302), 18);

    RedirectHelper byDefault;
    // Thirty-two redirects pass and the next one fails, so the default limit is the number that
    // may be followed.
    for (int i = 1; i <= 32; ++i)
        EXPECT_EQ(byDefault.OnRedirectStatus(i % 2 ? 307 : 308), 0) << i;
    EXPECT_EQ(byDefault.OnRedirectStatus(301), 18);

    RedirectHelper unlimited;
    unlimited.SetRedirectLimit(-1);
    // 500 lies well past 128, the highest limit that can be set as a number.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(unlimited.OnRedirectStatus(303), 0);

    // 301 keeps the method, as 307 and 308 do; only 302 and 303 turn the next request into a GET.
    for (int64_t s : {301, 302, 303, 307, 308})
        EXPECT_EQ(RedirectHelper::ChangesMethodToGet(s), s == 302 || s == 303) << s;
}

TEST(RedirectHelper, TheNextURLComesFromTheScriptAndMustBeHttpOrHttps)
{
    // An absolute location is taken as it stands, upper-case letters included, and one starting
    // with a slash is joined to the host of the current URL. Any of the other schemes tried here
    // gives an empty URL with error 4.
    struct Case
    {
        const char* url;
        const char* location;
        const char* next;
        int32_t error;
    } cases[] = {
        {"http://a.test/x", "https://b.test/y", "https://b.test/y", 0},
        {"http://a.test/x", "/z?q=1", "http://a.test/z?q=1", 0},
        {"HTTP://A.test/x", "HTTPS://B.test/", "HTTPS://B.test/", 0},
        {"http://a.test/x", "file:///etc/passwd", "", 4},
        {"https://a.test/x", "ftp://b.test/", "", 4},
        {"https://a.test/x", "javascript://x", "", 4},
    };
    for (const Case& c : cases)
    {
        // Starts at -1, which no case expects, so a call that left it unwritten would be noticed.
        int32_t error = -1;
        EXPECT_EQ(Text(RedirectHelper::ResolveRedirectUrl(c.url, c.location, error)), c.next) << c.location;
        EXPECT_EQ(error, c.error) << c.location;
    }

    ConsoleCapture console;
    int32_t error = -1;
    // The empty result comes with error 0 here, so a caller cannot go by the error code alone: an
    // empty URL also means that there is nothing to follow.
    EXPECT_EQ(Text(RedirectHelper::ResolveRedirectUrl("http://a.test/", "throw", error)), "");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(console.Count("VororWebRequest redirect failed: "), 1u) << console.Get();
}

TEST(VororWebRequest, CreationBeforeTheModuleStartsIsRefused)
{
    // Earlier tests may have left the module running, so it is stopped explicitly.
    WebRequestModule::Shutdown();
    {
        ConsoleCapture console;
        EXPECT_EQ(VororWebRequest::Create(), nullptr);
        EXPECT_EQ(console.Count("Cannot create web request without initializing the system\n"), 1u) << console.Get();
    }
    // Started again both to show that creation now works and to leave the module running for other
    // tests.
    WebRequestModule::Initialize();
    VororWebRequest* request = VororWebRequest::Create();
    ASSERT_NE(request, nullptr);
    request->Release();
}

TEST(VororWebRequest, ANewRequestAndItsReferences)
{
    StartedModule module;
    // Taken as a baseline instead of assuming zero, so requests left alive elsewhere do not upset
    // the comparison.
    const size_t live = GetLiveRequestList().GetCount();
    VororWebRequest* request = VororWebRequest::Create();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(GetLiveRequestList().GetCount(), live + 1);
    EXPECT_EQ(request->GetState(), kRequestCreated);
    EXPECT_EQ(request->m_Method.load(), kWebRequestGet);
    EXPECT_TRUE(request->m_Url.empty());
    EXPECT_EQ(request->m_Redirect.GetRedirectLimit(), 32u);
    EXPECT_EQ(request->GetErrorCode(), 0);
    EXPECT_EQ(request->GetDownloadHandler(), nullptr);
    EXPECT_EQ(request->GetUploadHandler(), nullptr);
    EXPECT_EQ(request->m_Timeout, 0u);
    EXPECT_TRUE(request->m_TransferOption1 && request->m_TransferOption2);

    auto* download = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    auto* upload = VR_NEW(UploadHandlerRaw, kMemWebRequest)("abc", 3);
    EXPECT_EQ(request->SetDownloadHandler(download), 0);
    EXPECT_EQ(request->SetUploadHandler(upload), 0);
    // The test's own reference and the request's. Setting null on the upload side gives the
    // request's reference back, which leaves 1.
    EXPECT_EQ(download->GetReferenceCount(), 2);
    EXPECT_EQ(request->SetUploadHandler(nullptr), 0);
    EXPECT_EQ(upload->GetReferenceCount(), 1);
    EXPECT_EQ(request->SetRequestHeader("X-A", "1", true), 0);
    EXPECT_EQ(request->SetRequestHeader("Host", "h", true), 34);

    // Once sent, nothing changes any more.
    request->SetState(kRequestInFlight);
    EXPECT_EQ(request->SetDownloadHandler(nullptr), 31);
    EXPECT_EQ(request->SetUploadHandler(upload), 31);
    EXPECT_EQ(request->SetRequestHeader("X-B", "2", true), 31);
    EXPECT_EQ(Describe(request->m_RequestHeaders), "X-A=1;");

    // The last reference aborts the download handler and lets go of it.
    request->Acquire();
    // An extra reference taken and given back must not trigger the abort; only the final release
    // does.
    request->Release();
    EXPECT_FALSE(download->IsAborted());
    request->Release();
    EXPECT_TRUE(download->IsAborted());
    // The test's own reference keeps the handler alive past the request, which is what allows it
    // to be asked here.
    EXPECT_EQ(download->GetReferenceCount(), 1);
    EXPECT_EQ(GetLiveRequestList().GetCount(), live);
    download->Release();
    upload->Release();
}

TEST(VororWebRequest, ProgressOfTheRequestAndItsOperation)
{
    StartedModule module;
    VororWebRequest* request = VororWebRequest::Create();
    ASSERT_NE(request, nullptr);
    auto operation = std::make_shared<VororWebRequestAsyncOperation>(request);
    EXPECT_EQ(operation->GetProgress(), 0.f);
    EXPECT_FALSE(operation->IsDone());

    auto* download = VR_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    auto* upload = VR_NEW(UploadHandlerRaw, kMemWebRequest)("0123456789", 10);
    request->SetDownloadHandler(download);
    request->SetUploadHandler(upload);
    // 50 of 100 bytes received make 0.5 and 4 of 10 read make 0.4. The operation reports their
    // mean, 0.45.
    download->OnReceiveContentLength(100);
    const std::string half(50, 'x');
    download->OnReceiveData(half.data(), half.size());
    char four[4];
    upload->Read(four, 1, 4);
    EXPECT_FLOAT_EQ(request->GetDownloadProgress(), 0.5f);
    EXPECT_FLOAT_EQ(request->GetUploadProgress(), 0.4f);
    EXPECT_EQ(request->GetDownloadedBytes(), 50u);
    EXPECT_EQ(request->GetUploadedBytes(), 4u);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.45f);

    request->SetUploadHandler(nullptr);
    // Without an upload handler the operation follows the download alone; averaging with zero
    // would give 0.25.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.5f);

    // Once finished, all progress reads 1, on failure too, although only half of the announced
    // bytes came. Full progress therefore says nothing about success.
    for (RequestState finished : {kRequestDone, kRequestFailed})
    {
        request->SetState(finished);
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetProgress(), 1.f);
        EXPECT_EQ(request->GetDownloadProgress(), 1.f);
        EXPECT_EQ(request->GetUploadProgress(), 1.f);
    }

    // Without an owner object the callback is skipped; its cleanup runs once.
    int completions = 0;
    operation->SetCompletionCallback([](Object*, void*) { return 1; }, nullptr, &completions, [](void* count) { ++*static_cast<int*>(count); });
    operation->InvokeCompletionCallback();
    // The second call finds the callback already used up, so the cleanup does not run again on the
    // same data.
    operation->InvokeCompletionCallback();
    EXPECT_EQ(completions, 1);

    // The operation holds the request until it goes.
    const size_t live = GetLiveRequestList().GetCount();
    // The operation still holds its reference, so the live count stays the same until the reset
    // below takes the request away.
    request->Release();
    EXPECT_EQ(GetLiveRequestList().GetCount(), live);
    operation.reset();
    EXPECT_EQ(GetLiveRequestList().GetCount(), live - 1);
    download->Release();
    upload->Release();
}

TEST(WebRequestModule, ShutdownStopsRequestsInFlightAndTakesThePumpOut)
{
    WebRequestModule::Initialize();
    // Initialize puts the pump into this slot of the player loop and Shutdown clears it, so the
    // script handlers are not pumped by the loop once the module has stopped.
    EXPECT_EQ(GetPlayerLoopCallbacks().fields[11], &DownloadHandlerScript::PumpAll);
    VororWebRequest* sending = VororWebRequest::Create();
    VororWebRequest* waiting = VororWebRequest::Create();
    auto* sendingHandler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    auto* waitingHandler = VR_NEW(DownloadHandlerScript, kMemWebRequest)();
    sending->SetDownloadHandler(sendingHandler);
    waiting->SetDownloadHandler(waitingHandler);
    // The state is all that sets the two requests apart: Shutdown aborts the handler of the one in
    // flight and leaves that of the unsent one alone.
    sending->SetState(kRequestInFlight);

    WebRequestModule::Shutdown();
    EXPECT_FALSE(WebRequestModule::IsInitialized());
    EXPECT_EQ(GetPlayerLoopCallbacks().fields[11], nullptr);
    EXPECT_TRUE(sendingHandler->IsAborted());
    EXPECT_FALSE(waitingHandler->IsAborted());
    ResponseRecord response;
    // The stopped transport refuses with 17, the code for an aborted request, and not with a
    // connection error.
    EXPECT_EQ(sending->m_Transport.Send("http://127.0.0.1:1/", 0, 0, "", true, true, nullptr, nullptr, nullptr, &response), 17);
    EXPECT_EQ(sending->m_Transport.GetError(), 17);

    // Shutdown stops the requests but does not take over their references, so the test still gives
    // back its own.
    sending->Release();
    waiting->Release();
    sendingHandler->Release();
    waitingHandler->Release();
    // Leaves the module started for the tests that follow.
    WebRequestModule::Initialize();
}
} // namespace
