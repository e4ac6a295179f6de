// The native media loader over our media framework on WebM fixtures: opens
// and their keys, key retries, readiness and the pending play, track facts,
// seeks, the looping end, resource windows served in chunks, direct audio
// and the stall rule.
#include <filesystem>
#include <fstream>
#include <random>

#include "Runtime/Files/File.h"
#include "Runtime/Video/Native/ReadBufferPool.h"
#include "tests/Runtime/Video/Native/NativeTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"

using namespace nativetest;

namespace
{
namespace loader_tests
{
// Joins the chunks a request was answered with, in order, so a test can compare the content with a
// slice of the file. With `sizes` it also notes each chunk's length, which shows how the answer
// was cut up.
std::string RequestedBytes(const media::LoadingRequest& request, std::vector<size_t>* sizes = nullptr)
{
    std::string bytes;
    for (const media::Data& data : request.Responses())
    {
        bytes.append(reinterpret_cast<const char*>(data->bytes), data->size);
        if (sizes) sizes->push_back(data->size);
    }
    return bytes;
}
} // namespace loader_tests
} // namespace

using namespace loader_tests;

TEST(NativeMediaLoader, WebURLsLoadOnlyTracksAndPlayable)
{
    // The hook refers to these two locals and runs off the test's thread. They stand before
    // `hooks`, so they are destroyed after its destructor has removed the hook and drained the
    // queues.
    std::mutex mutex;
    std::set<std::string> keys;
    Hooks hooks;
    hooks.kit.failKey = [&](const std::string&, const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        keys.insert(key);
        return true; // no network: every key fails
    };
    hooks.Install();
    // The upper-case scheme must still be taken as a web URL and not as a relative path.
    Rig rig("HTTPS://127.0.0.1:9/clip.mp4");
    // Status 2 is the failed state, reached here because the hook refuses every key.
    ASSERT_TRUE(PumpUntil([&] { return rig.loader().GetStatus() == 2; }));
    std::lock_guard<std::mutex> lock(mutex);
    // A set folds repeated attempts at a key into one entry, so retries don't matter here, while a
    // request for any third key would break the equality.
    EXPECT_EQ(keys, (std::set<std::string>{"tracks", "playable"}));
}

TEST(NativeMediaLoader, AFileURLOpensTheAbsolutePathAndAnEmptyTextFails)
{
    const std::string path = Fixture("tensec");
    {
        // The scheme is recognised in any case and comes out in lower case; the path after it is
        // kept as it is.
        Rig rig("File://" + path);
        ASSERT_NE(rig.loader().GetAsset(), nullptr);
        EXPECT_EQ(rig.loader().GetAsset()->URL(), "file://" + path);
        ASSERT_TRUE(rig.WaitReady()) << (rig.events.errors.empty() ? "" : rig.events.errors[0]);
        EXPECT_EQ(rig.events.ready, 1);
        EXPECT_EQ(rig.loader().GetWidth(), 64u);
        EXPECT_EQ(rig.loader().GetHeight(), 48u);
        EXPECT_DOUBLE_EQ(rig.loader().GetFrameRate(), 30.0);
    }
    {
        // A relative path is made absolute through the file systems.
        const std::filesystem::path relative = std::filesystem::relative(path);
        Rig rig(relative.string());
        ASSERT_NE(rig.loader().GetAsset(), nullptr);
        EXPECT_EQ(rig.loader().GetAsset()->URL(),
                  std::string("file://") + PathToAbsolutePath(core::string(relative.c_str())).c_str());
    }
    // Nothing is pumped here: an empty text has already failed when the constructor returns, and
    // no asset is made for it.
    Rig empty("");
    EXPECT_EQ(empty.loader().GetStatus(), 2);
    EXPECT_EQ(empty.loader().GetAsset(), nullptr);
}

TEST(NativeMediaLoader, TracksKeyRetriesFourTimes)
{
    // One first attempt and four retries make five loads of the key. With 5 failures each of them
    // is refused; with 4 the hook sees 4, 3, 2 and 1 left, refuses those, and lets the fifth
    // through.
    const struct
    {
        int failures;
        bool plays;
    } cases[] = {{5, false}, {4, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.failures);
        const std::string path = Fixture("flat");
        // Atomic because the hook counts down away from the test's thread. The countdown comes
        // last in its condition, so other keys and other URLs don't use up failures.
        std::atomic<int> left{c.failures};
        Hooks hooks;
        hooks.kit.failKey = [&](const std::string& url, const std::string& key)
        { return url == "file://" + path && key == "tracks" && left-- > 0; };
        hooks.Install();
        Rig rig(path);
        // Waits for either outcome, so a wrong one fails at the checks below and not by running
        // out the minute.
        ASSERT_TRUE(PumpUntil([&] { return rig.loader().IsReady() || rig.loader().GetStatus() == 2; }));
        if (c.plays)
        {
            EXPECT_TRUE(rig.events.errors.empty());
            EXPECT_EQ(rig.loader().GetStatus(), 0);
        }
        else
        {
            EXPECT_EQ(rig.loader().GetStatus(), 2);
            // The whole list is compared: the failure is reported once, after the last retry, and
            // not once per attempt.
            EXPECT_EQ(rig.events.errors,
                      std::vector<std::string>{"Player failed to load \"file://" + path + "\""});
        }
    }
}

TEST(NativeMediaLoader, PlayBeforeReadyStartsOnceConfiguredAndLoopBeforeReadyIsIgnored)
{
    // The rig doesn't run the main thread's queue by itself, so the loader can't become ready
    // before WaitReady pumps it. Both calls below therefore come early: the play is remembered,
    // the loop flag is dropped.
    Rig rig(Fixture("tensec"));
    rig.loader().Play();
    rig.loader().SetLoop(true);
    EXPECT_FALSE(rig.loader().IsPlaying());
    ASSERT_TRUE(rig.WaitReady());
    EXPECT_TRUE(rig.loader().IsPlaying());
    EXPECT_EQ(rig.loader().GetPlaybackRate(), 1.0f);
    EXPECT_FALSE(rig.loader().GetLoop());
    rig.loader().SetLoop(true);
    EXPECT_TRUE(rig.loader().GetLoop());
    // While looping, the player does nothing of its own at the end; going back to zero is left to
    // the loader's handling of the end notice.
    EXPECT_EQ(rig.loader().GetPlayer()->GetActionAtItemEnd(), media::kActionNone);
}

TEST(NativeMediaLoader, SplitAlphaHalvesTheWidth)
{
    // Offset and size are zero, so this is a plain file and not a window into one. Half of the
    // coded width holds alpha, which leaves 960 columns of colour and gives the pixel format with
    // alpha, 1.
    Rig rig(Fixture("wide"), 0, 0, true);
    ASSERT_TRUE(rig.WaitReady());
    EXPECT_EQ(rig.loader().GetWidth(), 960u);
    EXPECT_EQ(rig.loader().GetPixelFormat(), 1);
}

TEST(NativeMediaLoader, ProResDescriptionsWithDepth32CarryAlpha)
{
    // Subtype and depth must both fit. The second case has the right subtype with depth 24, the
    // third has depth 32 with another subtype, and both stay at format 0.
    const struct
    {
        uint32_t subtype;
        int32_t depth;
        int32_t format;
    } cases[] = {{media::FourCC('a', 'p', '4', 'h'), 32, 1},
                 {media::FourCC('a', 'p', '4', 'h'), 24, 0},
                 {media::FourCC('V', 'P', '8', '0'), 32, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Hooks hooks;
        // Only the description the loader reads is changed. The clip stays the same WebM file, so
        // it still opens and becomes ready.
        hooks.kit.adjustTracks = [&](const std::string&, std::vector<media::AssetTrack>& tracks)
        {
            // The hook can be handed an empty track list, and the lines below index the first
            // track.
            if (tracks.empty()) return;
            tracks[0].formatDescriptions[0].mediaSubType = c.subtype;
            tracks[0].formatDescriptions[0].depth = c.depth;
        };
        hooks.Install();
        Rig rig(Fixture("tensec"));
        ASSERT_TRUE(rig.WaitReady());
        EXPECT_EQ(rig.loader().GetPixelFormat(), c.format);
    }
}

TEST(NativeMediaLoader, AnInterruptedSeekNeverCallsBack)
{
    Rig rig(Fixture("tensec"));
    ASSERT_TRUE(rig.WaitReady());
    Events first, second;
    // The kit's thread is held while both seeks are made, so the first is
    // still running when the second comes.
    std::mutex gate;
    // The mutex has to be locked before the block is dispatched; otherwise the kit's queue could
    // run straight through it and finish the first seek before the second is made.
    std::unique_lock<std::mutex> hold(gate);
    media::Dispatch(media::kQueueKit, [&] { std::lock_guard<std::mutex> wait(gate); });
    rig.loader().SeekTo(1.0, &Events::Seek, &first);
    rig.loader().SeekTo(2.0, &Events::Seek, &second);
    hold.unlock();
    // Also makes sure the block waiting on `gate` has finished, since it refers to a local of this
    // test.
    Settle();
    // A replaced seek gets no callback at all, not even to say it was cut short. A caller that
    // waits for one per seek would wait forever.
    EXPECT_EQ(first.seeks, 0);
    EXPECT_EQ(second.seeks, 1);
    EXPECT_DOUBLE_EQ(rig.loader().GetCurrentTime(), 2.0);
}

TEST(NativeMediaLoader, ALoopingEndSeeksToZeroAndStillReportsTheEnd)
{
    Rig rig(Fixture("tensec"));
    ASSERT_TRUE(rig.WaitReady());
    rig.loader().SetLoop(true);
    // Starting from 9.5 makes the final 0.0 meaningful, as a loader that never moved would still
    // report 9.5.
    rig.loader().SeekTo(9.5, nullptr, nullptr);
    Settle();
    // The notice is posted by hand, so the test doesn't depend on playing out the last half
    // second.
    rig.loader().GetPlayerItem()->PostNotice(media::kNoticeDidPlayToEnd);
    // The end is reported even though the loop goes on, and by then the time already reads zero.
    ASSERT_TRUE(PumpUntil([&] { return rig.events.ends == 1; }));
    EXPECT_DOUBLE_EQ(rig.loader().GetCurrentTime(), 0.0);
}

TEST(NativeMediaLoader, AWindowAskedWholeBeforeTheTracksIsServedInChunksInOneCall)
{
    const std::string path = Fixture("long");
    const std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 400000u);
    // The keys never load: the tracks stay unknown while the test asks.
    Hooks hooks;
    hooks.kit.failKey = [](const std::string&, const std::string&) { return true; };
    hooks.Install();
    // The window starts 1000 bytes into the file and is 300000 long. The size check above
    // guarantees file bytes on both sides of it, so a read that strays outside would show up as
    // wrong content.
    Rig rig(path, 1000, 300000);
    // The loader has failed by now but keeps its asset and still answers resource requests.
    ASSERT_TRUE(PumpUntil([&] { return rig.loader().GetStatus() == 2; }));
    const std::string url = rig.loader().GetAsset()->URL();
    EXPECT_EQ(url.rfind("razodizadi://", 0), 0u) << url;

    // Asks for information without data. The length given back is the window's, not the file's.
    media::LoadingRequest information(url, true, false, 0, 0);
    EXPECT_TRUE(rig.loader().ShouldWaitForLoading(information));
    EXPECT_EQ(information.GetContentInformation()->contentLength, 300000);
    EXPECT_EQ(information.GetContentInformation()->contentType, "public.mpeg-4");
    EXPECT_TRUE(information.GetContentInformation()->byteRangeAccessSupported);

    media::LoadingRequest whole(url, false, true, 0, 300000);
    EXPECT_TRUE(rig.loader().ShouldWaitForLoading(whole));
    EXPECT_TRUE(whole.IsFinished());
    std::vector<size_t> sizes;
    EXPECT_EQ(RequestedBytes(whole, &sizes), bytes.substr(1000, 300000));
    // Two full chunks of 131072 and the rest: 300000 - 262144 = 37856.
    EXPECT_EQ(sizes, (std::vector<size_t>{131072, 131072, 37856}));

    // Never outside the window: a range past its end is cut there, one past it fails.
    media::LoadingRequest tail(url, false, true, 299000, 5000);
    // The range would end at 304000, but the window ends at 300000, so 1000 of the 5000 bytes are
    // served and the request still counts as answered.
    EXPECT_TRUE(rig.loader().ShouldWaitForLoading(tail));
    EXPECT_EQ(RequestedBytes(tail), bytes.substr(1000 + 299000, 1000));
    media::LoadingRequest beyond(url, false, true, 300001, 10);
    EXPECT_FALSE(rig.loader().ShouldWaitForLoading(beyond));
    EXPECT_TRUE(RequestedBytes(beyond).empty());

    // The range would fit the window, so it is the URL alone that gets this request refused.
    media::LoadingRequest other("https://example.org/a.mp4", false, true, 0, 10);
    EXPECT_FALSE(rig.loader().ShouldWaitForLoading(other));
}

TEST(NativeMediaLoader, OnceTheTracksAreKnownEachRequestGetsOneChunk)
{
    const std::string path = Fixture("long");
    const std::string bytes = ReadBytes(path);
    Rig rig(path, 0, bytes.size());
    ASSERT_TRUE(rig.WaitReady()) << (rig.events.errors.empty() ? "" : rig.events.errors[0]);
    // Asks for the same 300000 bytes as the test before, which got three chunks. With the tracks
    // known the call answers with the first 131072 only.
    media::LoadingRequest request(rig.loader().GetAsset()->URL(), false, true, 0, 300000);
    EXPECT_TRUE(rig.loader().ShouldWaitForLoading(request));
    std::vector<size_t> sizes;
    EXPECT_EQ(RequestedBytes(request, &sizes), bytes.substr(0, 131072));
    EXPECT_EQ(sizes, std::vector<size_t>{131072});
}

TEST(NativeMediaLoader, DirectAudioEntriesAndTheirMix)
{
    Rig rig(Fixture("twotracks"));
    // Both tracks enabled without a source: the framework plays them.
    rig.playback->SetAudioTrackTarget(0, true, nullptr);
    rig.playback->SetAudioTrackTarget(1, true, nullptr);
    ASSERT_TRUE(rig.WaitReady());
    EXPECT_EQ(rig.loader().GetNumAudioTracks(), 2u);
    // Index 2 is one past the last track. Reading it is allowed and gives unmuted and a volume of
    // zero.
    EXPECT_FALSE(rig.loader().GetDirectAudioMute(2));
    EXPECT_EQ(rig.loader().GetDirectAudioVolume(2), 0.0f);
    rig.playback->SetDirectAudioMute(1, true);
    EXPECT_TRUE(rig.loader().GetDirectAudioMute(1));
    EXPECT_FALSE(rig.loader().GetDirectAudioMute(0));
    rig.playback->SetDirectAudioVolume(0, 0.25f);
    media::AudioMix mix = rig.loader().GetPlayerItem()->GetAudioMix();
    ASSERT_EQ(mix.size(), 2u);
    // Mix entries are matched by track ID, so the test doesn't rely on their order.
    const int32_t track1 = rig.loader().GetAsset()->Tracks(media::kMediaAudio)[1].trackID;
    // A mute reaches the mix as volume 0, while the other track keeps the 0.25 set above.
    for (const media::AudioMixInputParameters& p : mix)
        EXPECT_EQ(p.volume, p.trackID == track1 ? 0.0f : 0.25f);
    // Unmuted, the stored volume comes back.
    rig.playback->SetDirectAudioMute(1, false);
    // Track 1 never had a volume set, so what comes back is the default of 1.
    for (const media::AudioMixInputParameters& p : rig.loader().GetPlayerItem()->GetAudioMix())
        EXPECT_EQ(p.volume, p.trackID == track1 ? 1.0f : 0.25f);
}

TEST(NativeMediaLoader, EveryStallWarnsAndSeeksInPlace)
{
    std::mutex mutex;
    std::vector<double> seeks;
    Hooks hooks;
    // Records every seek that reaches the kit, whether the test or the loader asked for it.
    hooks.kit.seeked = [&](double seconds)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seeks.push_back(seconds);
    };
    hooks.Install();
    Rig rig(Fixture("tensec"));
    ASSERT_TRUE(rig.WaitReady());
    rig.loader().SeekTo(4.0, nullptr, nullptr);
    // The seek has to be done before the stall is posted, because the warning quotes the current
    // time and the resume seeks to it.
    Settle();
    ConsoleCapture capture;
    rig.loader().GetPlayerItem()->PostNotice(media::kNoticePlaybackStalled);
    // The second notice comes before anything is pumped, and the two are still not merged into
    // one.
    rig.loader().GetPlayerItem()->PostNotice(media::kNoticePlaybackStalled);
    Settle();
    EXPECT_EQ(capture.Count("Video playback stalled at 4.00s. Forcing resume.\n\nUnable to maintain "
                            "real-time playback of clip."),
              2u)
        << capture.Get();
    std::lock_guard<std::mutex> lock(mutex);
    // The first 4.0 is the test's own seek; each stall adds one more to the same place.
    EXPECT_EQ(seeks, (std::vector<double>{4.0, 4.0, 4.0}));
}

TEST(NativeMediaLoader, BlocksQueuedAfterStopOutputDoNothing)
{
    Rig rig(Fixture("tensec"));
    // The keys load and hand their work to the main thread…
    media::DrainQueue(media::kQueueLoad);
    rig.loader().StopOutput();
    Settle();
    // …which the terminated loader never runs.
    EXPECT_EQ(rig.loader().GetPlayerItem(), nullptr);
    EXPECT_FALSE(rig.loader().IsReady());
    // Neither outcome is reported: a stopped loader calls back neither as ready nor with an error.
    EXPECT_EQ(rig.events.ready, 0);
    EXPECT_TRUE(rig.events.errors.empty());
}

TEST(NativeMediaLoader, OtherBytesFailTheItemWithTheDecodingError)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "native-loader-not-webm.mp4";
    {
        std::ofstream out(path, std::ios::binary);
        out << "\x00\x00\x00\x18"
            << "ftypmp42 not a movie we can decode";
    }
    // Starts before the rig, so a warning given during opening is counted too.
    ConsoleCapture capture;
    Rig rig(path.string());
    ASSERT_TRUE(PumpUntil([&] { return !rig.events.errors.empty(); }));
    // The message joins the URL that was opened and the reason the item gave.
    EXPECT_EQ(rig.events.errors,
              std::vector<std::string>{"Error decoding file://" + path.string() + "\nCannot Decode"});
    EXPECT_EQ(capture.Count("Video may not be playable."), 1u) << capture.Get();
    EXPECT_FALSE(rig.loader().IsReady());
    std::filesystem::remove(path);
}

TEST(ReadBufferPool, IdleBuffersGoSoonerTheFullerThePoolIs)
{
    // In these cases a buffer is kept for ten ticks less the pool's size, but at least one tick up
    // to ten buffers and none beyond that: 3 gives 7, 10 gives 1, 11 gives 0.
    const struct
    {
        size_t size;
        uint32_t kept;
    } cases[] = {{1, 9}, {3, 7}, {9, 1}, {10, 1}, {11, 0}, {20, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ReadBufferPool::KeptAge(c.size), c.kept) << c.size;

    ReadBufferPool pool(false);
    // None is returned between the takes, so each has to allocate.
    uint8_t* taken[3] = {pool.Take(), pool.Take(), pool.Take()};
    EXPECT_EQ(pool.GetAllocationCount(), 3u);
    for (uint8_t* buffer : taken)
        pool.Return(buffer);
    // The most recently returned goes out first, and no new one is made.
    EXPECT_EQ(pool.Take(), taken[2]);
    // Puts the pool back to three idle buffers, the size the tick count below is worked out for.
    pool.Return(taken[2]);
    EXPECT_EQ(pool.GetAllocationCount(), 3u);
    // Three idle buffers are kept for 7 ticks, so seven calls free nothing and the eighth empties
    // the pool.
    for (int tick = 0; tick < 7; ++tick)
        EXPECT_FALSE(pool.Age()) << tick;
    EXPECT_EQ(pool.GetSize(), 3u);
    EXPECT_TRUE(pool.Age());
    EXPECT_EQ(pool.GetSize(), 0u);
}

// Damaged copies of a movie through the whole native path (the kit's sniff,
// its tracks, readiness and pictures), a WebM and an MP4 one, and random
// ranges asked of a resource window: one clear outcome each, never a crash or
// a hang (VR_NATIVE_VIDEO_FUZZ_RUNS copies of each).
TEST(NativeMediaLoader, DamagedMoviesAndRangesEndCleanly)
{
    for (const char* fixture : {"flat.webm", "h264.mp4"})
    {
        SCOPED_TRACE(fixture);
        // The names carry their extensions because Fixture() would add .webm to the MP4 one.
        const std::string movie = ReadBytes(std::string(VR_WEBM_FIXTURES) + "/" + fixture);
        ASSERT_FALSE(movie.empty());
        const std::filesystem::path path = std::filesystem::temp_directory_path() / (std::string("native-loader-damaged-") + fixture);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(reinterpret_cast<const uint8_t*>(movie.data()),
                     reinterpret_cast<const uint8_t*>(movie.data()) + movie.size());
        testsupport::ForEachDamagedCopy(
            bytes, "VR_NATIVE_VIDEO_FUZZ_RUNS", 60, 0x5EEDu,
            [&](const dynamic_array<uint8_t>& damaged)
            {
                {
                    // The stream is closed at the end of this block, so the whole copy is on disk
                    // before the rig opens it.
                    std::ofstream out(path, std::ios::binary | std::ios::trunc);
                    out.write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
                }
                // Giving a size makes the copy a resource window over the whole file, so the movie
                // is also read through the loader's own requests.
                Rig rig(path.string(), 0, damaged.size());
                ASSERT_TRUE(PumpUntil(
                    [&] {
                        // A damaged copy may still play, so any of these outcomes will do. What
                        // may not happen is none of them before the pump gives up.
                        return rig.loader().IsReady() || rig.loader().GetStatus() != 0 ||
                               !rig.events.errors.empty();
                    }));
                if (rig.loader().IsReady())
                {
                    // The results are not checked, since damage may cost any picture; the calls
                    // only have to return.
                    for (double t = 0.0; t < 2.0; t += 0.1)
                        rig.playback->UpdateTextureAtTime(nullptr, nullptr, t);
                }
                // Seeded from the copy's size, so the same copy is asked for the same ranges on
                // every run.
                std::mt19937 rng(uint32_t(damaged.size()));
                const std::string url =
                    rig.loader().GetAsset() ? rig.loader().GetAsset()->URL() : std::string("razodizadi://x");
                for (int i = 0; i < 8; ++i)
                {
                    // Runs from -16 to 47 past the end, so negative starts and starts beyond the
                    // window both occur.
                    const int64_t offset = int64_t(rng() % (damaged.size() + 64)) - 16;
                    // Runs from -8 to 399991, which takes in negative, zero and far too long
                    // lengths.
                    const int64_t length = int64_t(rng() % 400000) - 8;
                    media::LoadingRequest request(url, (rng() & 1) != 0, true, offset, length);
                    const bool answered = rig.loader().ShouldWaitForLoading(request);
                    size_t served = 0;
                    for (const media::Data& data : request.Responses())
                        served += data->size;
                    // Whatever was asked, no more than the window holds may be handed out.
                    EXPECT_LE(served, damaged.size());
                    // A refused request needs no finish, but an accepted one must be finished by
                    // the time the call returns.
                    if (answered)
                    {
                        EXPECT_TRUE(request.IsFinished());
                    }
                }
            });
        std::filesystem::remove(path);
    }
}
