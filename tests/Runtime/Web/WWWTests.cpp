// The legacy download object against the loopback server: what it sends, what
// it keeps, the bundle stream hook, cancelling, and the cached download over a
// cache double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/WWWBundleStream.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/iPhoneWWW.h"
#include "shims/GfxHost/GfxHost.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
using testsupport::LoopbackWebServer;
// The steady clock does not jump when the system time is changed, so deadlines computed from it
// hold.
typedef std::chrono::steady_clock Clock;

constexpr double kWwwGuardSeconds = 60; // failure guard only

// Polls the condition about once a millisecond and tells whether it came true before the guard ran
// out. The condition is tested ahead of the deadline, so one that already holds returns true
// without a sleep. A condition that never holds ends in false, which the caller can turn into a
// test failure instead of a hang.
template<class F>
bool Until(F done)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(int(kWwwGuardSeconds));
    while (!done())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Copies by length instead of stopping at the first zero byte, so text with a zero inside is
// compared whole.
std::string WwwText(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// A null data pointer becomes an empty string, so the result cannot tell a missing buffer from an
// empty one. A test that cares about the difference asks GetData itself.
std::string Data(WWW* www)
{
    const uint8_t* data = www->GetData();
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size_t(www->GetSize())) : std::string();
}

// Owns one reference; waits for the end of the transfer.
struct Download
{
    // Takes over the caller's reference without retaining, so a pointer from Create or VR_NEW must
    // not be released again by the test.
    explicit Download(WWW* w) : www(w) {}
    // Also runs when a failed ASSERT returns early from the test body, so the reference is given
    // back on that path too.
    ~Download() { WWW::Release(www); }
    // A copy would release the same single reference a second time.
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;
    // True only once the object itself reports that it is done. The guard covers the polling and
    // not the blocking call before it.
    bool Finish()
    {
        www->BlockUntilDone();
        return Until([&] { return www->IsDone(); });
    }
    WWW* operator->() const { return www; }
    WWW* www;
};

// A null body with length -1 makes this a GET. The caller receives a reference to give back,
// normally by handing the result to a Download.
WWW* Get(const std::string& url, const WWWHeaders& headers = WWWHeaders())
{
    return WWW::Create(url.c_str(), nullptr, -1, headers, false, Hash128(), 0);
}

class WWWTest : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so nothing runs against a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(server.running()) << server.error(); }

    // The server's one request.
    testsupport::LoopbackRequest OnlyRequest() const
    {
        const std::vector<testsupport::LoopbackRequest> requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? testsupport::LoopbackRequest() : requests[0];
    }

    // googletest builds a new fixture for each test, so request counts start from zero. Locals of
    // the test body are destroyed before the fixture, so a Download lets go while the server still
    // exists.
    LoopbackWebServer server;
    ConsoleCapture console;
};

// The outcome hangs on the case of the scheme. With http the engine's value replaces the caller's,
// however the caller spelled the name; with HTTP no version is added and the caller's own value
// goes out as given.
TEST_F(WWWTest, HttpUrlsAnnounceTheEngineVersionOverTheCallersValue)
{
    struct Case
    {
        const char* what;
        std::string url;
        std::vector<std::pair<const char*, const char*>> headers;
        const char* sent; // what the server sees, "" for nothing
    } cases[] = {
        {"plain", server.url("/bytes/1"), {}, "5.6.3p4"},
        {"caller's value", server.url("/bytes/1"), {{"X-Voror-Version", "1.0"}}, "5.6.3p4"},
        {"caller's value in other case", server.url("/bytes/1"), {{"x-voror-version", "1.0"}}, "5.6.3p4"},
        {"upper-case scheme", "HTTP" + server.url("/bytes/1").substr(4), {}, ""},
        {"upper-case scheme keeps the caller's", "HTTP" + server.url("/bytes/1").substr(4), {{"x-voror-version", "1.0"}}, "1.0"},
    };
    // The server's log grows over the cases, so the entry at this index belongs to the current
    // case. The exact size check also catches a case that sent nothing or sent twice.
    size_t index = 0;
    for (const Case& c : cases)
    {
        WWWHeaders headers;
        for (const auto& [name, value] : c.headers)
            headers[core::string(name)] = value;
        Download d(Get(c.url, headers));
        ASSERT_TRUE(d.Finish()) << c.what;
        const std::vector<testsupport::LoopbackRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), index + 1) << c.what;
        EXPECT_EQ(requests[index++].header("X-Voror-Version"), c.sent) << c.what;
    }
}

TEST_F(WWWTest, FileUrlsReadTheFile)
{
    // Declared ahead of the download, so the folder is removed only after the download is gone.
    testsupport::TempFolder folder("www-file");
    testsupport::writeText(folder.path("data.bin"), "file bytes");
    Download d(Get("file://" + folder.path("data.bin")));
    ASSERT_TRUE(d.Finish());
    EXPECT_EQ(Data(d.www), "file bytes");
    EXPECT_EQ(WwwText(d->GetError()), "");
}

// A POST needs both a pointer and a length above zero. "abc" with 0 or -1 goes out as a GET
// without a body, so -1 does not mean that the text is measured; "abc" with 3 is a POST of three
// bytes.
TEST_F(WWWTest, PostBytesMakeAPostAndNoneOrZeroAGet)
{
    struct Case
    {
        const char* data;
        int64_t length;
        const char* method;
        size_t body;
    } cases[] = {{nullptr, -1, "GET", 0}, {"abc", 0, "GET", 0}, {"abc", -1, "GET", 0}, {"abc", 3, "POST", 3}};
    size_t index = 0;
    for (const Case& c : cases)
    {
        Download d(WWW::Create(server.url("/bytes/4").c_str(), c.data, c.length, WWWHeaders(), false, Hash128(), 0));
        ASSERT_TRUE(d.Finish());
        const std::vector<testsupport::LoopbackRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), index + 1);
        EXPECT_EQ(requests[index].method, c.method) << c.length;
        EXPECT_EQ(requests[index++].bodySize, c.body) << c.length;
        // The static_cast checks nothing: it relies on Create making an iPhoneWWW for an http URL.
        EXPECT_EQ(static_cast<iPhoneWWW*>(d.www)->IsPost(), c.body != 0);
    }
}

TEST_F(WWWTest, HeaderTextsPairUpAndAnOddLastOneIsDropped)
{
    // Read as name, value, name, value: seven texts give three pairs and a leftover. The later "A"
    // replaces the value 1 with 3, so two entries remain, and a single text gives an empty map.
    const core::string texts[] = {"A", "1", "b", "2", "A", "3", "Lone"};
    const WWWHeaders headers = WWW::HeadersFromTexts(texts, 7);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(WwwText(headers.at("A")), "3");
    EXPECT_EQ(WwwText(headers.at("b")), "2");
    EXPECT_EQ(WWW::HeadersFromTexts(texts, 1).size(), 0u);
}

TEST_F(WWWTest, TheHeaderMapIsByteWiseAndCaseSensitive)
{
    // "B" is byte 0x42 and "b" is 0x62, so both upper-case names come before "b", and "B" comes
    // before "Ba" as its prefix. Names that differ only in case stay separate entries here, unlike
    // in the web request's HeaderMap.
    WWWHeaders headers;
    headers["b"] = "1";
    headers["B"] = "2";
    headers["Ba"] = "3";
    std::string order;
    for (const auto& [name, value] : headers)
        order += WwwText(name) + "=" + WwwText(value) + " ";
    EXPECT_EQ(order, "B=2 Ba=3 b=1 ");
}

TEST_F(WWWTest, ResponseHeadersComeSortedWithEachLineEndingInCrLf)
{
    Download d(Get(server.url("/status/200?header=Zeta:1&header=alpha:2&header=Mid:3")));
    ASSERT_TRUE(d.Finish());
    const std::string text = WwwText(d->GetResponseHeaders());
    std::vector<std::string> names;
    // Cuts the text at each CR LF. A last line without one finds npos and fails, which is how the
    // ending of the final line is checked.
    for (size_t at = 0; at < text.size();)
    {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string line = text.substr(at, end - at);
        ASSERT_NE(line.find(": "), std::string::npos) << line;
        std::string name = line.substr(0, line.find(": "));
        // The order ignores case: by plain bytes Mid and Zeta would come before alpha. The cast to
        // unsigned char is needed because tolower is undefined for negative values other than EOF.
        for (char& ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        names.push_back(name);
        at = end + 2;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << text;
    // The text keeps the spelling the server sent; only the copies made for the order check are in
    // lower case.
    EXPECT_NE(text.find("Zeta: 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("alpha: 2\r\n"), std::string::npos) << text;
}

TEST_F(WWWTest, ABundleBodyStreamsIntoTheBundleStream)
{
    Download bundle(Get(server.url("/bundle/70000")));
    ASSERT_TRUE(bundle.Finish());
    WWWBundleStream* stream = bundle->GetBundleStream();
    ASSERT_NE(stream, nullptr);
    // The signature counts too: 70000 body bytes give 70000 fed bytes.
    EXPECT_EQ(stream->GetFedBytes(), 70000u);
    EXPECT_TRUE(stream->IsFed());

    Download plain(Get(server.url("/bytes/100")));
    ASSERT_TRUE(plain.Finish());
    // A body that is not a bundle gets no stream at all, so callers have to expect null.
    EXPECT_EQ(plain->GetBundleStream(), nullptr);
}

TEST_F(WWWTest, AFailedStreamIsTheDownloadsErrorWithItsUrl)
{
    const std::string url = server.url("/bundle/8"); // the signature and nothing else
    Download d(Get(url));
    ASSERT_TRUE(d.Finish());
    // Eight bytes are enough to create the stream but do not make a bundle, so the object exists
    // and its failure comes out through GetError.
    ASSERT_NE(d->GetBundleStream(), nullptr);
    const std::string error = WwwText(d->GetError());
    EXPECT_NE(error.find(" URL: " + url), std::string::npos) << error;
}

TEST_F(WWWTest, AFirstDeliveryShorterThanTheSignatureNeverStreams)
{
    // Nothing comes from the server: the deliveries are the test's own.
    Download d(Get(server.url("/silent")));
    // Feeding the buffer directly lets the test choose where one delivery ends and the next
    // begins, which a real connection would not promise.
    iPhoneWWWDownloadBuffer* buffer = static_cast<iPhoneWWW*>(d.www)->GetDownloadBuffer();
    // Five of the signature's eight bytes. The next delivery brings the other three, yet no stream
    // appears, so the decision falls on the first delivery and is not taken again.
    buffer->OnReceiveData("Voror", 5);
    // An array and not a pointer, so sizeof counts the zero byte inside and the one at the end: 20
    // bytes here, 25 with the first delivery.
    const char rest[] = "FS\0rest of a bundle";
    buffer->OnReceiveData(rest, sizeof rest);
    EXPECT_EQ(d->GetBundleStream(), nullptr);
    EXPECT_EQ(d->GetSize(), 5 + sizeof rest);
    d->Cancel();
    server.ReleaseSlowBodies();
}

TEST_F(WWWTest, ProgressReadsOneWhenCompleteAndUploadProgressOnceTheResponseStarted)
{
    const std::string body(1000, 'x');
    // A POST with a large answer gives both directions something to measure in one transfer.
    Download d(WWW::Create(server.url("/bytes/200000").c_str(), body.data(), int64_t(body.size()), WWWHeaders(), false, Hash128(), 0));
    ASSERT_TRUE(d.Finish());
    EXPECT_EQ(d->GetProgress(), 1.f);
    EXPECT_EQ(d->GetUploadProgress(), 1.f);
    EXPECT_EQ(d->GetETA(), 0.0);
    EXPECT_TRUE(d->IsDataReady());
    EXPECT_EQ(d->GetSize(), 200000u) << Data(d.www).substr(0, 40) << " " << WwwText(d->GetError()) << " " << WwwText(d->GetResponseHeaders());

    // Upload progress follows the start of the response and not the bytes sent: this request has
    // no body to send and still reads 0 while the server is silent.
    Download waiting(Get(server.url("/silent")));
    EXPECT_EQ(waiting->GetUploadProgress(), 0.f);
    EXPECT_FALSE(waiting->IsDone());
    waiting->Cancel();
    server.ReleaseSlowBodies();
}

TEST_F(WWWTest, AFailedTransferKeepsItsBytesAndErrorText)
{
    Download d(Get(server.url("/status/404")));
    ASSERT_TRUE(d.Finish());
    // The error is the reason text of the status without its number. The body that came with it
    // stays readable, and the data still counts as ready.
    EXPECT_EQ(WwwText(d->GetError()), "Not Found");
    EXPECT_EQ(Data(d.www), "status 404");
    EXPECT_TRUE(d->IsDataReady());
}

TEST_F(WWWTest, DisposeWithCancelReturnsAtOnceAndTheJobEndsTheTransfer)
{
    // The disposal is finished by a job, so the queue must exist first. Another test in the same
    // program may already have created it.
    if (GetJobQueue() == nullptr)
        CreateJobSystem();
    WWW* www = Get(server.url("/silent"));
    WWW::Retain(www); // the test's own look at it
    WWW::Dispose(www, true);
    // The server still holds its answer: Dispose did not wait for the transfer.
    EXPECT_TRUE(Until([&] { return www->IsDone(); }));
    // Polled apart from IsDone, because the transfer can be done before the job has given back the
    // reference that Dispose took over.
    EXPECT_TRUE(Until([&] { return www->GetReferenceCount() == 1; }));
    WWW::Release(www);
    server.ReleaseSlowBodies();
}

// Letting go of the last reference while the answer is still to come ends
// the transfer instead of waiting for an answer that may never come.
TEST_F(WWWTest, TheLastReleaseEndsATransferStillWaitingForItsAnswer)
{
    WWW* www = Get(server.url("/silent"));
    // Written by the releasing thread and read by this one, hence atomic.
    std::atomic<bool> released{false};
    // The release runs on a thread of its own, so one that blocks cannot hang the test.
    std::thread releaser([&] {
        WWW::Release(www);
        released = true;
    });
    // Has to be settled before the server is let go: after that even a release that waited for the
    // answer would come back, and the test would prove nothing.
    const bool ended = Until([&] { return released.load(); });
    server.ReleaseSlowBodies(); // frees a release stuck waiting
    releaser.join();
    EXPECT_TRUE(ended);
}

TEST(WWWEstimate, RemainingOverTheRateSoFarWithoutOverflow)
{
    const double start = GetTimeSinceStartup() - 1000.0; // at least 1000 s ago
    // More bytes than the total, 200 of 100, gives zero and not a negative time.
    EXPECT_EQ(EstimateTimeRemaining(200, 100, start), 0.0);
    EXPECT_EQ(EstimateTimeRemaining(100, 100, start), 0.0);
    // Without a byte received there is no rate to divide by, so the estimate is infinite.
    EXPECT_TRUE(std::isinf(EstimateTimeRemaining(0, 100, start)));
    // 1000 of 3000 bytes in about 1000 s leave 2000 at one byte a second, so roughly 2000 s.
    const double small = EstimateTimeRemaining(1000, 3000, start);
    EXPECT_GT(small, 0.0);
    // Past 2 GiB: the same proportion as below it.
    const double large = EstimateTimeRemaining(3000ull << 31, 9000ull << 31, start);
    // Compared as a ratio with some slack, because the elapsed time grows a little between the two
    // calls. The large pair is the small one times 2^31, about 6.4e12 of 19.3e12 bytes.
    EXPECT_NEAR(large / small, 1.0, 0.01);
}

// ---- The cached download over a cache double ----

struct FakeCacheOperation : WWWCacheOperation
{
    // A test fills these in on its own object, and Begin copies that object. Changes made after
    // the lookup began must go to the copy in FakeCache::last.
    bool done = false;
    int32_t result = 0;
    int32_t bundle = 0;
    bool IsDone() const override { return done; }
    int32_t GetResult() const override { return result; }
    core::string GetErrorText() const override { return core::string("cache error"); }
    int32_t GetBundleInstanceID() const override { return bundle; }
    uint64_t GetBundleDataSize() const override { return 0; }
    void SetPriority(int32_t) override {}
    void Integrate() override
    {
        // The |= keeps the flag once set, so a single check at the end covers all earlier calls.
        integratedOffTheMainThread |= !Thread::CurrentThreadIsMainThread();
        done |= finishOnIntegrate;
    }
    bool finishOnIntegrate = false;
    bool integratedOffTheMainThread = false;
    void UnloadBundle() override {}
};

struct FakeCache : WWWCacheAccess
{
    // Registers the double for the scope of one test, and the destructor puts null back so that no
    // later test reaches a destroyed cache. The tests declare it before their download, so it also
    // outlives that.
    FakeCache() { SetWWWCacheAccess(this); }
    ~FakeCache() override { SetWWWCacheAccess(nullptr); }
    bool IsReady() const override { return true; }
    WWWCacheOperation* Begin(const core::string&, const Hash128&, uint32_t) override
    {
        ++begun;
        // The lookup gets a heap copy of the prepared operation, so next must be set before a
        // cached download is built. This class keeps only a plain pointer to the copy and does not
        // delete it.
        last = new FakeCacheOperation(*next);
        return last;
    }
    FakeCacheOperation* next = nullptr;
    FakeCacheOperation* last = nullptr;
    int begun = 0;
};

TEST_F(WWWTest, ACacheHitDownloadsNothingAndIsDoneWhenTheLookupCompletes)
{
    FakeCacheOperation hit;
    // A bundle other than 0 makes this lookup a hit; the misses in other tests leave it at 0.
    hit.bundle = 1;
    FakeCache cache;
    cache.next = &hit;
    Download d(VR_NEW(WWWCached, kMemWebRequest)(server.url("/bundle/100").c_str(), Hash128(), 0));
    EXPECT_FALSE(d->IsDone());
    // With nothing to transfer the progress already reads 1 while IsDone still waits for the
    // lookup, so progress alone does not mean done.
    EXPECT_EQ(d->GetProgress(), 1.f);
    cache.last->done = true;
    EXPECT_TRUE(d->IsDone());
    EXPECT_EQ(static_cast<WWWCached*>(d.www)->GetDownload(), nullptr);
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(d->GetKind(), WWW::kKindCached);
    EXPECT_EQ(d->GetData(), nullptr);
    EXPECT_EQ(console.Count(kWWWCachedDataMessage), 1u);
}

TEST_F(WWWTest, ACachedDownloadWhoseStreamFailedIsRetriedOnceUncached)
{
    FakeCacheOperation miss;
    miss.done = true;
    FakeCache cache;
    cache.next = &miss;
    const std::string url = server.url("/bundle/8");
    Download d(VR_NEW(WWWCached, kMemWebRequest)(url.c_str(), Hash128(), 0));
    ASSERT_TRUE(Until([&] { return d->IsDone(); }));
    // The first request goes through the cache and its stream fails on the signature-only body;
    // the second fetches the same URL without the cache. That one fails as well, and its error
    // stands without a third try.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_NE(WwwText(d->GetError()).find(" URL: " + url), std::string::npos) << WwwText(d->GetError());
    EXPECT_EQ(console.Count("starting www download: " + url + "\n"), 2u);
    EXPECT_FALSE(d->IsDataReady());
}

TEST_F(WWWTest, ACachedDownloadEndsWithItsTransportsError)
{
    FakeCacheOperation miss;
    miss.done = true;
    FakeCache cache;
    cache.next = &miss;
    Download d(VR_NEW(WWWCached, kMemWebRequest)(server.url("/status/404").c_str(), Hash128(), 0));
    ASSERT_TRUE(Until([&] { return d->IsDone(); }));
    // A transport error is not retried, unlike a failed stream: one request, one lookup.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(WwwText(d->GetError()), "Not Found");
    EXPECT_EQ(cache.begun, 1);
}

TEST_F(WWWTest, AnIncompatibleCachedBundleEndsWithTheCachesError)
{
    FakeCacheOperation refused;
    refused.done = true;
    // A finished lookup with this result ends the download with the operation's own error text,
    // and nothing is fetched in its place.
    refused.result = 6;
    FakeCache cache;
    cache.next = &refused;
    Download d(VR_NEW(WWWCached, kMemWebRequest)(server.url("/bundle/100").c_str(), Hash128(), 0));
    ASSERT_TRUE(Until([&] { return d->IsDone(); }));
    EXPECT_EQ(WwwText(d->GetError()), "cache error");
    EXPECT_EQ(server.requests().size(), 0u);
}
// Cancelling a cached download finishes its lookup through the preload
// manager, which belongs to the main thread: a worker job once did it and
// crashed the program as it exited.
TEST_F(WWWTest, DisposingACachedDownloadWithCancelFinishesItsLookupOnTheMainThread)
{
    if (GetJobQueue() == nullptr)
        CreateJobSystem();
    FakeCacheOperation pending;
    // This lookup completes only when Integrate is called, so done turning true shows that Dispose
    // led to that call.
    pending.finishOnIntegrate = true;
    FakeCache cache;
    cache.next = &pending;
    WWW* www = VR_NEW(WWWCached, kMemWebRequest)(server.url("/bundle/100").c_str(), Hash128(), 0);
    FakeCacheOperation* lookup = cache.last;
    WWW::Retain(www); // the test's own look at it
    WWW::Dispose(www, true);
    // Checked without polling: the lookup has to be finished by the time Dispose returns, whereas
    // the plain download is ended later by a job.
    EXPECT_TRUE(lookup->done);
    EXPECT_FALSE(lookup->integratedOffTheMainThread);
    EXPECT_EQ(www->GetReferenceCount(), 1);
    WWW::Release(www);
}
} // namespace
