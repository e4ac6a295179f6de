// Bundle streams: a download's archive decoded while it arrives, completed by
// the frame's sweep; failures, the list's references and the cache's entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Misc/CachingManager/CachingManager.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/WWWBundleStream.h"
#include "Runtime/Web/WebRequestModule.h"
#include "Runtime/Web/iPhoneWWW.h"
#include "tests/Runtime/Files/Archive/ArchiveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace bundle_stream_tests
{
// A streamed LZMA archive of one node: what a bundle download carries.
std::vector<uint8_t> ArchiveBytes(size_t size = 20000)
{
    // The archive exists as a file only inside this function: it is written, read back whole and
    // returned as bytes.
    testsupport::TempFolder folder("bundle-stream-archive");
    const std::vector<uint8_t> data = archivetest::SampleData(size);
    const std::string path = folder.path("archive");
    // The single node starts at 0 and spans all the data. EXPECT is used because a function that
    // returns a value cannot contain ASSERT.
    EXPECT_TRUE(archivetest::WriteArchive(path, data, {{"CAB-5e", 0, int64_t(data.size()), 4}}, {1, true, false, 0}));
    return testsupport::readFile(path);
}

// Only the piece that reaches the end carries the last-chunk flag: 7000 bytes go out as 3000, 3000
// and then 1000 with the flag. Empty input feeds nothing, so the stream would never learn of its
// end.
void FeedInPieces(WWWBundleStream& stream, const std::vector<uint8_t>& bytes, size_t piece = 3000)
{
    for (size_t at = 0; at < bytes.size(); at += piece)
    {
        const size_t n = std::min(piece, bytes.size() - at);
        stream.Feed(bytes.data() + at, n, at + n == bytes.size());
    }
}

using testsupport::Eventually;

// The stream with the test's own reference, as a download holds one.
WWWBundleStream* NewStream(const char* url = "http://127.0.0.1/b", bool useCache = false, uint32_t crc = 0)
{
    auto* stream = VR_NEW(WWWBundleStream, kMemFile)(url, Hash128(), crc, 2, useCache);
    // The list holds a reference of its own; this one keeps the stream readable after a sweep has
    // dropped the other.
    stream->Retain();
    return stream;
}
} // namespace bundle_stream_tests
} // namespace

using namespace bundle_stream_tests;

// Having a bundle and being done are two steps: the last chunk gives the first, the following
// sweep the second.
TEST(WWWBundleStream, DoneOnlyAfterTheSweepThatFollowsTheLastChunk)
{
    // The count is shared by the whole process, so tests compare it with its value at their start.
    const size_t before = WWWBundleStream::GetLiveCount();
    WWWBundleStream* stream = NewStream();
    EXPECT_EQ(WWWBundleStream::GetLiveCount(), before + 1);
    const std::vector<uint8_t> bytes = ArchiveBytes();
    stream->Feed(bytes.data(), 100, false);
    SweepFinishedBundleStreams(); // not fed to its end: stays
    EXPECT_FALSE(stream->IsDone());
    FeedInPieces(*stream, std::vector<uint8_t>(bytes.begin() + 100, bytes.end()));
    EXPECT_EQ(stream->GetFedBytes(), bytes.size());
    EXPECT_TRUE(stream->HasBundle()) << stream->GetError().c_str();
    EXPECT_FALSE(stream->IsDone()) << "the data are complete, but no frame has swept yet";
    SweepFinishedBundleStreams();
    EXPECT_TRUE(stream->IsDone());
    // The count falls although the test still holds the stream, so it follows the list and not the
    // object's lifetime.
    EXPECT_EQ(WWWBundleStream::GetLiveCount(), before) << "the sweep dropped the list's reference";
    SweepFinishedBundleStreams(); // a second sweep finds nothing to release again
    EXPECT_TRUE(stream->IsDone());
    stream->Release();
}

TEST(WWWBundleStream, AFailedStreamIsDoneAtOnceWithNoBundleAndStaysListedUntilItsDownloadLetsGo)
{
    const size_t before = WWWBundleStream::GetLiveCount();
    WWWBundleStream* stream = NewStream();
    std::vector<uint8_t> bytes = ArchiveBytes();
    // The helper flags the last piece of what it is given, so the stream is told that the data end
    // here although half is missing.
    bytes.resize(bytes.size() / 2); // cut short
    FeedInPieces(*stream, bytes);
    EXPECT_TRUE(stream->HasFailed());
    // A failure needs no sweep to be done, unlike a success.
    EXPECT_TRUE(stream->IsDone());
    EXPECT_FALSE(stream->HasBundle());
    EXPECT_FALSE(stream->GetError().empty());
    // 0 stands for no bundle, and asking a failed stream is allowed.
    EXPECT_EQ(stream->GetAssetBundleInstanceID(true), 0);
    SweepFinishedBundleStreams(); // skips a failed stream
    EXPECT_EQ(WWWBundleStream::GetLiveCount(), before + 1);
    // Its download's release frees it: no sweep ever would.
    stream->Release();
    EXPECT_EQ(WWWBundleStream::GetLiveCount(), before);

    // So does a download that lets go before its last chunk.
    WWWBundleStream* abandoned = NewStream();
    // This stream has neither failed nor reached its end; letting go of it must still take it off
    // the list.
    abandoned->Feed(bytes.data(), 100, false);
    abandoned->Release();
    EXPECT_EQ(WWWBundleStream::GetLiveCount(), before);
}

// Nothing sweeps in this test, so WaitUntilDone has to complete the stream itself once the feeder
// has delivered the last piece.
TEST(WWWBundleStream, WaitUntilDoneCompletesOnceTheLastChunkArrivesFromAnotherThread)
{
    WWWBundleStream* stream = NewStream();
    const std::vector<uint8_t> bytes = ArchiveBytes();
    std::thread feeder([&] { FeedInPieces(*stream, bytes, 700); });
    stream->WaitUntilDone();
    feeder.join();
    EXPECT_TRUE(stream->IsDone());
    EXPECT_TRUE(stream->HasBundle());
    stream->Release();
}

TEST(WWWBundleStream, AFailedCachedStreamLeavesNoEntryAndNoTemporaryFolder)
{
    testsupport::TempFolder folder("bundle-stream-cache");
    // The folder is set before the current cache, so that the cache is created inside the test's
    // own folder.
    SetCachingLibraryFolder(core::string(folder.root().string().c_str()));
    GetCachingManager().SetCurrentCache("Shared", INT64_MAX);
    GetCachingManager().GetCurrentCache()->WaitForIndex();
    const char* url = "http://127.0.0.1/cached";
    // URL and hash name the entry. All streams in this test use the same pair, so a leftover of
    // any failed one would appear at this path.
    const std::string entry = folder.path("VororCache/Shared/") + Cache::GetFolderNameForURL(url, Hash128()).c_str();
    const std::string temporary = folder.path("VororCache/Temp");
    // Counts what is left in the temporary folder; a folder that was never created counts as 0.
    auto leftovers = [&] {
        size_t n = 0;
        if (std::filesystem::exists(temporary))
            for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(temporary))
                ++n;
        return n;
    };

    const std::vector<uint8_t> whole = ArchiveBytes();
    // One cut loses only the last 10 bytes, the other half the archive, so the failure is tried
    // both near the end and midway.
    for (const size_t cut : {size_t(10), whole.size() / 2})
    {
        std::vector<uint8_t> bytes(whole.begin(), whole.end() - cut);
        WWWBundleStream* bad = NewStream(url, true);
        FeedInPieces(*bad, bytes);
        EXPECT_TRUE(bad->HasFailed()) << cut;
        EXPECT_FALSE(bad->IsStoredInCache()) << cut;
        bad->Release(); // the list's reference goes with it: nothing completes a failed stream
    }
    // Written out whole, then refused by its CRC.
    WWWBundleStream* mismatch = NewStream(url, true, 0x12345678u);
    FeedInPieces(*mismatch, whole);
    EXPECT_TRUE(mismatch->HasFailed());
    EXPECT_NE(std::string(mismatch->GetError().c_str()).find("CRC Mismatch"), std::string::npos) << mismatch->GetError().c_str();
    mismatch->Release();
    EXPECT_FALSE(std::filesystem::exists(entry)) << "a later load would read half a bundle";
    EXPECT_EQ(leftovers(), 0u);

    // The same URL succeeds after three failures. It also shows that the path checked above is the
    // right one, since the entry now appears there.
    WWWBundleStream* good = NewStream(url, true);
    FeedInPieces(*good, whole);
    // Stored as soon as the last chunk is in, before any sweep.
    EXPECT_TRUE(good->IsStoredInCache()) << good->GetError().c_str();
    EXPECT_TRUE(std::filesystem::exists(entry + "/__data"));
    SweepFinishedBundleStreams();
    good->Release();
    // Ends the caching manager's use of the temporary folder before the folder goes out of scope.
    SetCachingLibraryFolder(core::string());
}

TEST(WWWBundleStream, ADownloadOfABundleStreamsItAndIsDoneAfterTheNextSweep)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    const std::vector<uint8_t> bytes = ArchiveBytes(200000);
    server.SetAnswer("/answer/bundle", 200, std::string(bytes.begin(), bytes.end()));
    WWW* www = WWW::Create(server.url("/answer/bundle").c_str(), nullptr, -1, WWWHeaders(), false, Hash128(), 0);
    // The stream does not exist until the download has created it, so the null check must come
    // first on each try.
    ASSERT_TRUE(Eventually([&] { return www->GetBundleStream() != nullptr && www->GetBundleStream()->IsFed(); }));
    EXPECT_TRUE(www->GetBundleStream()->HasBundle()) << www->GetError().c_str();
    EXPECT_EQ(www->GetBundleStream()->GetFedBytes(), bytes.size());
    // The bundle is there, but the download follows its stream and is not done before the sweep.
    EXPECT_FALSE(www->IsDone());
    SweepFinishedBundleStreams();
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(std::string(www->GetError().c_str()), "");
    WWW::Release(www);

    // An answer that is no bundle gets no stream, so BlockUntilDone completes it without a sweep.
    WWW* plain = WWW::Create(server.url("/bytes/5000").c_str(), nullptr, -1, WWWHeaders(), false, Hash128(), 0);
    plain->BlockUntilDone();
    EXPECT_TRUE(plain->IsDone());
    EXPECT_EQ(plain->GetBundleStream(), nullptr);
    WWW::Release(plain);
}

TEST(WWWBundleStream, TheWebModuleSweepsEarlyInEveryFrame)
{
    // Registers the callbacks, so it must run before the table is read.
    WebRequestModule::Initialize();
    const PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    int field = -1, pump = -1;
    for (int i = 0; i < PlayerLoopCallbacks::kFieldCount; ++i)
    {
        if (loop.fields[i] == &SweepFinishedBundleStreams)
            field = i;
        if (loop.fields[i] == &DownloadHandlerScript::PumpAll)
            pump = i;
    }
    // -1 would mean that the function is not registered in any field.
    ASSERT_GE(field, 0);
    ASSERT_GE(pump, 0);
    // Among the frame's first steps, before the web requests' pump.
    const uint8_t* order = kStepsBeforeFixed;
    // Gives a field's place in the step order. The elements are single bytes, so sizeof is also
    // their number, and a field that is not listed gets that number as its position.
    const auto position = [&](int f) { return std::find(order, order + sizeof kStepsBeforeFixed, f) - order; };
    EXPECT_LT(position(field), 4);
    EXPECT_LT(position(field), position(pump));
}
