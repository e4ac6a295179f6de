// VideoPlayerPlugin over the real video plug-in on the numbered movie (ten
// pictures at 10 per second) with the media framework's clock moved by hand,
// on the app's test kit; the fitting rules and the download paths as tables;
// the seek bar's settling time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayerInterface.h"
#include "scripts/app/video/VideoPlayerPlugin.h"
#include "scripts/app/video/VideoScreens.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/widgets/Sliders.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/WebRequestModule.h"
#include "shims/MediaFramework/MediaFramework.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
using Kavrim::VideoPlayerPlugin;
using VororEngine::Vector3;

// The clock is not set back between tests, so they may rely on elapsed time but not on its value.
// It is atomic so that another thread can read it while a test moves it.
std::atomic<double> g_MediaNow{50.0};
double MediaNow() { return g_MediaNow.load(); }
// The load and the store are two separate steps, so only one thread may advance the clock.
void AdvanceMedia(double seconds) { g_MediaNow.store(g_MediaNow.load() + seconds); }

// The kit's textures take no native handle: the wrapper's re-pointing is counted.
int g_ExternalUpdates = 0;
// Stands in for Texture2D.UpdateExternalTexture; a test that uses the count sets it to zero first.
void CountExternalUpdate(ScriptRuntime::Object*, void* native)
{
    EXPECT_NE(nullptr, native);
    ++g_ExternalUpdates;
}
void IgnoreTextureSetting(ScriptRuntime::Object*, int32_t) {}

// Two clocks run here independently: RunFrames moves the kit's frame clock and AdvanceMedia moves
// the movie's. Tests usually advance the media time first and then run a frame before they look at
// the player.
class VideoWrapper : public AppKitTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, since it opens the domain in which the component's class is
        // looked up.
        AppKitTest::SetUp();
        CreateBackgroundJobQueue();
        // The clock is in place before a movie is loaded, so playback is timed by hand from its
        // start.
        media::SetHostClock(&MediaNow);
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Video");
        player = static_cast<VideoPlayerPlugin*>(world.AddComponent(go, AppClass("VideoPlayerPlugin")));
    }
    void TearDown() override
    {
        // The slots are freed while the hand-moved clock is still installed, and the base class
        // tears down the world last.
        for (int32_t slot = 0; slot < 8; ++slot)
            VideoPlayerFree(slot);
        media::SetKitHooks(media::KitHooks());
        media::SetHostClock(nullptr);
        AppKitTest::TearDown();
    }
    // Frames until the player's state is `state` (false after the bound).
    bool FramesUntil(int32_t state)
    {
        // Queued completions run before the frame, so the player can act on them in the same
        // round. The media clock stands still meanwhile, so waiting for a state does not move the
        // movie on.
        return testsupport::Eventually(
            [&]
            {
                // The plug-in's completions come through the main thread's queue, as in the player.
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                RunFrames(1);
                return player->GetState() == state;
            },
            30);
    }
    void LoadNumbered()
    {
        // Without this the player would not rest in the ready state that the wait below looks for.
        player->autoPlay = false;
        player->Load(ScriptRuntime::NewString((std::string("file://") + VR_VIDEO_PLUGIN_NUMBERED).c_str()));
        // A fatal failure leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_TRUE(FramesUntil(Kavrim::kVideoReady));
    }
    VideoPlayerPlugin* player = nullptr;
};
} // namespace

TEST_F(VideoWrapper, StopThenPlayStartsAtZeroPauseThenPlayResumes)
{
    ASSERT_NO_FATAL_FAILURE(LoadNumbered());
    player->Play();
    RunFrames(1);
    EXPECT_EQ(Kavrim::kVideoPlaying, player->GetState());
    // Positions are in milliseconds: 0.45 s falls in the middle of the fifth picture, which spans
    // 400 to 500.
    AdvanceMedia(0.45);
    RunFrames(1);
    EXPECT_GT(player->GetPosition(), 400);

    player->Pause();
    EXPECT_EQ(Kavrim::kVideoPaused, player->GetState());
    // A second passes during the pause. If it counted, the position would be at the movie's end
    // instead of near 450.
    AdvanceMedia(1.0);
    player->Play();
    RunFrames(1);
    EXPECT_EQ(Kavrim::kVideoPlaying, player->GetState());
    EXPECT_NEAR(450, player->GetPosition(), 20);

    player->Stop();
    EXPECT_EQ(Kavrim::kVideoStopped, player->GetState());
    EXPECT_EQ(0, player->GetPosition());
    player->Play();
    EXPECT_EQ(Kavrim::kVideoPlaying, player->GetState());
    // After a stop, 0.05 s leads to about 50; a resume from the old position would give about 500.
    AdvanceMedia(0.05);
    RunFrames(1);
    EXPECT_NEAR(50, player->GetPosition(), 20);
}

TEST_F(VideoWrapper, BackgroundedWhilePlayingComesBackAtTheSavedPositionWhilePausedComesBackPaused)
{
    ASSERT_NO_FATAL_FAILURE(LoadNumbered());
    player->Play();
    RunFrames(1);
    AdvanceMedia(0.3);
    RunFrames(1);
    // The position has to be read before the pause, because a backgrounded player reports 0.
    const int32_t saved = player->GetPosition();
    ASSERT_GT(saved, 250);
    player->OnApplicationPause(true);
    EXPECT_EQ(Kavrim::kVideoStopped, player->GetState());
    EXPECT_EQ(0, player->GetPosition());
    // Two seconds is longer than the whole movie, so coming back near the saved position shows
    // that time in the background is not played.
    AdvanceMedia(2.0);
    player->OnApplicationPause(false);
    EXPECT_EQ(Kavrim::kVideoPlaying, player->GetState());
    RunFrames(1);
    EXPECT_NEAR(saved, player->GetPosition(), 20);

    // The second round begins paused, and the return must not start playback.
    player->Pause();
    player->OnApplicationPause(true);
    player->OnApplicationPause(false);
    EXPECT_EQ(Kavrim::kVideoPaused, player->GetState());
}

// A movie that was loaded but never played comes back neither ready nor playing.
TEST_F(VideoWrapper, ReadyInTheBackgroundComesBackStopped)
{
    ASSERT_NO_FATAL_FAILURE(LoadNumbered());
    player->OnApplicationPause(true);
    player->OnApplicationPause(false);
    EXPECT_EQ(Kavrim::kVideoStopped, player->GetState());
}

TEST_F(VideoWrapper, ANonLoadedPlayerHasNoDurationAndFractionZero)
{
    EXPECT_EQ(0, player->GetDuration());
    EXPECT_EQ(0.0f, player->GetSeekFraction());
    // With a duration of 0 there is nothing to take a fraction of, so the seek must leave no
    // trace.
    player->SetSeekFraction(0.5f);
    EXPECT_EQ(0.0f, player->GetSeekFraction());
}

TEST_F(VideoWrapper, TheSeekBarSeeksOnceForTwoClicksWithinTheSettlingTime)
{
    ASSERT_NO_FATAL_FAILURE(LoadNumbered());
    std::vector<double> seeks;
    media::KitHooks hooks;
    hooks.seeked = [&](double seconds) { seeks.push_back(seconds); };
    // The hook is set after loading, so a seek made while the movie loads would not be counted.
    media::SetKitHooks(hooks);

    EngineDouble::GameObjectRecord* go = world.NewGameObject("Bar");
    auto* slider = static_cast<VororEngine::UI::Slider*>(
        world.AddComponent(go, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", "Slider")));
    auto* bar = static_cast<Kavrim::VideoSeekBar*>(world.AddComponent(go, AppClass("VideoSeekBar")));
    // The references that scene data would normally fill in are set by hand.
    bar->player = player;
    bar->slider = slider;
    bar->following = false;
    // The movie lasts one second, so the slider's middle stands for a seek to 0.5 s.
    slider->SetCurrent(0.5f, false);
    bar->OnClickSeek(nullptr);
    RunFrames(6, 0.02); // 0.12 s
    bar->OnClickSeek(nullptr);
    ASSERT_EQ(1u, seeks.size());
    EXPECT_NEAR(0.5, seeks[0], 0.02);
    // The second click came 0.12 s after the first and was dropped. Ten more frames put the third
    // one 0.32 s after the first, when it must seek again.
    RunFrames(10, 0.02);
    bar->OnClickSeek(nullptr);
    EXPECT_EQ(2u, seeks.size());
}

// The track says 32 x 24 but its pictures are 64 x 48: the first frame is
// wrapped at the track's size, the plug-in then reports the pictures' size.
TEST_F(VideoWrapper, ASizeChangeMakesOneNewTextureOfTheNewSize)
{
    // These are bound before the movie loads, so they are ready when the player makes its first
    // texture.
    EngineDouble::Add<&CountExternalUpdate>("VororEngine.Texture2D::UpdateExternalTexture");
    EngineDouble::Add<&IgnoreTextureSetting>("VororEngine.Texture::set_filterMode");
    EngineDouble::Add<&IgnoreTextureSetting>("VororEngine.Texture::set_wrapMode");
    g_ExternalUpdates = 0;
    RecordingGfxDevice device;
    GfxDevice* previous = IsGfxDevice() ? GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    media::KitHooks hooks;
    // The hook shrinks the video track's stated size and leaves other tracks alone. It must be set
    // before the load, which is when the tracks are read.
    hooks.adjustTracks = [](const std::string&, std::vector<media::AssetTrack>& tracks)
    {
        for (media::AssetTrack& track : tracks)
            if (track.mediaType == media::kMediaVideo)
            {
                track.naturalWidth = 32;
                track.naturalHeight = 24;
            }
    };
    media::SetKitHooks(hooks);
    // Collects the texture records of the whole world, not just the one in use. The checks below
    // take them in the order they were added: the track's size first, the pictures' size second.
    const auto textures = [&]
    {
        std::vector<AppKit::TextureRecord*> made;
        for (const auto& record : world.records)
            if (auto* t = dynamic_cast<AppKit::TextureRecord*>(record.get())) made.push_back(t);
        return made;
    };

    ASSERT_NO_FATAL_FAILURE(LoadNumbered());
    player->Play();
    // Eight steps of 0.1 s stay inside the one-second movie, so the end is not reached while the
    // textures are being counted.
    for (int frame = 0; frame < 8; ++frame)
    {
        AdvanceMedia(0.1);
        RunFrames(1);
    }
    const std::vector<AppKit::TextureRecord*> made = textures();
    ASSERT_EQ(2u, made.size()) << "one texture at the track's size, one after the change";
    EXPECT_EQ(32, made[0]->width);
    EXPECT_EQ(24, made[0]->height);
    EXPECT_EQ(64, made[1]->width);
    EXPECT_EQ(48, made[1]->height);
    ASSERT_NE(nullptr, player->GetTexture());
    EXPECT_EQ(made[1], EngineDouble::RecordOf<AppKit::TextureRecord>(player->GetTexture()));
    // The replaced texture is no longer being held by this time.
    EXPECT_EQ(nullptr, player->retiredTexture);
    EXPECT_EQ(64, player->GetVideoWidth());
    // An existing wrapper is pointed at new pictures instead of a texture being made for each one.
    EXPECT_GE(g_ExternalUpdates, 7);

    // The player unloads while the recording device is still current, before the earlier device,
    // or null if there was none, is put back.
    player->Unload();
    SetGfxDevice(previous);
}

// The ratio v is height over width, and the three sides differ so that a mix-up of axes shows.
// Mode 0 gives y = 2 * 0.5 = 1, mode 2 gives x = 3 / 0.5 = 6, and mode 5 gives y = 4 * 0.5 = 2.
// Modes 4 and 7 leave the scale as it is.
TEST(VideoFitting, ScaleModesFollowTheVideoAspect)
{
    const Vector3 s{2, 3, 4};
    const float v = 0.5f;
    struct Case
    {
        int32_t mode;
        Vector3 expected;
    } cases[] = {
        {0, {2, 1, 4}}, {1, {2, 3, 1}}, {2, {6, 3, 4}}, {3, {2, 3, 6}},
        {4, {2, 3, 4}}, {5, {2, 2, 4}}, {6, {2, 0.5f, 4}}, {7, {2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        const Vector3 got = Kavrim::VideoScaleForMode(s, c.mode, v);
        EXPECT_FLOAT_EQ(c.expected.x, got.x) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.y, got.y) << c.mode;
        EXPECT_FLOAT_EQ(c.expected.z, got.z) << c.mode;
    }
    EXPECT_FLOAT_EQ(Kavrim::VideoScaleForMode(s, 0, v).y / 2, Kavrim::VideoScaleForMode(s, 6, v).y);
}

TEST(VideoFitting, FullScreenScaleShrinksOnlyWhenTheVideoIsRelativelyTaller)
{
    struct Case
    {
        float s, v;
        bool shrunk;
    } cases[] = {
        {16.0f / 9.0f, 2.0f, true},        // portrait screen, a taller portrait video
        {16.0f / 9.0f, 1.5f, false},       // portrait screen, a less tall video
        {9.0f / 16.0f, 0.75f, true},       // landscape screen, landscape video with V > S
        {9.0f / 16.0f, 0.5f, false},       // landscape video with V <= S
        {9.0f / 16.0f, 9.0f / 16.0f, false},
    };
    for (const Case& c : cases)
    {
        const Vector3 got = Kavrim::VideoFullScreenScale(c.s, c.v);
        // When shrunk, s cancels out: x is the full-screen width divided by v, so y comes to that
        // width exactly. Otherwise y is the width times v / s, which does not exceed it.
        const float x = Kavrim::kVideoFullScreenWidth / c.s * (c.shrunk ? c.s / c.v : 1.0f);
        EXPECT_FLOAT_EQ(x, got.x) << c.s << " " << c.v;
        EXPECT_FLOAT_EQ(x * c.v, got.y) << c.s << " " << c.v;
        EXPECT_FLOAT_EQ(c.shrunk ? c.s / c.v : 1.0f, got.z) << c.s << " " << c.v;
    }
}

// The query stays part of the file name, yet "..?x=1" is refused, so the dot names have to be
// recognised with a query behind them. Movies of the same name from different folders share one
// path. A refusal is an empty string.
TEST(VideoDownloads, TheLastSegmentNamesTheFileAndEmptyDotOrDotDotAreRefused)
{
    struct Case
    {
        const char* url;
        const char* path;
    } cases[] = {
        {"http://h/v/clip.webm", "/p/videos/clip.webm"},
        {"http://h/v/clip.webm?x=1", "/p/videos/clip.webm?x=1"},
        {"http://h/a/clip.webm", "/p/videos/clip.webm"},
        {"http://h/v/", ""},
        {"http://h/v/.", ""},
        {"http://h/v/..", ""},
        {"http://h/v/..?x=1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path, Kavrim::VideoDownloadPath("/p", c.url)) << c.url;
}

namespace
{
// A download streams to a file beside the movie's and takes its name only
// whole: a movie comes as it was sent, an endless answer stops at the bound
// and leaves nothing, a link at the movie's name is left as it is.
TEST_F(VideoWrapper, ADownloadIsWrittenWholeWithinItsBoundOrNotAtAll)
{
    // As the player starts: downloads go through the engine's web requests.
    WebRequestModule::Initialize();
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // The file is read in binary so that the download can be compared byte for byte. The temporary
    // stream lives until the end of this statement, long enough for the copy.
    const std::string movie(std::istreambuf_iterator<char>(std::ifstream(VR_VIDEO_PLUGIN_NUMBERED, std::ios::binary).rdbuf()), {});
    server.SetAnswer("/answer/numbered.webm", 200, movie);
    // This is 8 GiB; the 64-bit type is needed because the shift would overflow an int.
    server.SetLongAnswer("/answer/endless.webm", uint64_t{8} << 30);
    const std::string folder = platform.persistentDataPath + "/" + Kavrim::kVideoDownloadFolder;
    const std::string linked = platform.persistentDataPath + "/notes.txt";
    testsupport::writeText(linked, "a person's notes\n");
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(linked, folder + "/linked.webm");
    // The answer is a complete movie, so the link at its name is what must keep it from being
    // written.
    server.SetAnswer("/answer/linked.webm", 200, movie);
    const struct
    {
        const char* name;
        bool written;
    } cases[] = {{"numbered.webm", true}, {"endless.webm", false}, {"linked.webm", false}};
    // The order matters: numbered.webm is downloaded first, and the listing below expects it in
    // every round.
    for (const auto& c : cases)
    {
        ScriptRuntime::Object* routine = VideoPlayerPlugin::DownloadVideo(ScriptRuntime::NewString(server.url(std::string("/answer/") + c.name)), player);
        ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(routine);
        // The routine is stepped by hand, without the kit's frames: each round delivers received
        // data and queued completions, then calls MoveNext, which returns false once the routine
        // has ended.
        const bool ended = testsupport::Eventually(
            [&] {
                DownloadHandlerScript::PumpAll();
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                return !*static_cast<bool*>(ScriptRuntime::Unbox(Call(klass, "MoveNext", routine)));
            },
            60);
        ASSERT_TRUE(ended) << c.name;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        // The first case's movie and the link, and no temporary file.
        EXPECT_EQ(names, (std::vector<std::string>{"linked.webm", "numbered.webm"})) << c.name;
        if (c.written)
        {
            EXPECT_EQ(testsupport::readText(folder + "/" + c.name), movie) << c.name;
        }
        // Both halves are needed: replacing the link would leave a regular file here, and writing
        // through it would change the notes.
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "/linked.webm"));
        EXPECT_EQ(testsupport::readText(linked), "a person's notes\n") << c.name;
    }
}
} // namespace
