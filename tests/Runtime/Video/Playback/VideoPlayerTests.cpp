// The player component over playback doubles (the native factory's), its
// script callbacks heard by a script subscriber, and the video manager.
#include "tests/Runtime/Video/Playback/PlayerTestSupport.h"

#include "EngineBindings.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Video/Playback/VideoPlayerScriptMethods.h"
#include "tests/support/ConsoleCapture.h"

using namespace playertest;

using PlayerEvents = std::vector<std::string>;

// First in the program: nothing has raised a callback yet.
TEST_F(PlayerTest, NeitherClipNorURLRaisesNothingAndBuildsNoTable)
{
    VideoPlayer& player = MakePlayer();
    player.Prepare();
    player.Play();
    EXPECT_EQ(player.GetPlayback(), nullptr);
    EXPECT_EQ(Heard(), PlayerEvents{});
    // Peek reports the table without building it; if it built one, this check could not pass.
    EXPECT_EQ(VideoPlayerScriptMethods::Peek(), nullptr);
}

TEST_F(PlayerTest, NoPlaybackRaisesCantPlayWithTheURLSetting)
{
    VideoClip& fresh = MakeClip(6, "");
    // Source 0 takes the clip and source 1 the URL, but the message quotes m_Url either way. The
    // first row has source 0, no clip and the URL "u", and still reports [u]. Having either a clip
    // or a URL set is enough for the error, even when the chosen source is the empty one; with
    // neither, as in the test above, the player stays silent.
    const struct
    {
        VideoClip* clip;
        int32_t source;
        const char* url;
        const char* heard;
    } cases[] = {
        { nullptr, 0, "u", "error Can't play movie [u]" },
        { &fresh, 1, "", "error Can't play movie []" },
        { &fresh, 0, "", "error Can't play movie []" }, // a fresh clip has no resource path
        { nullptr, 1, "clip.ogv", "error Can't play movie [clip.ogv]" },
    };
    for (const auto& c : cases)
    {
        VideoPlayer& player = MakePlayer();
        player.m_VideoClip = PPtr<VideoClip>(c.clip);
        player.m_DataSource = c.source;
        player.m_Url = c.url;
        // Drops whatever making and activating the player raised, so the comparison below sees
        // Prepare's callbacks alone.
        Heard().clear();
        player.Prepare();
        EXPECT_EQ(player.GetPlayback(), nullptr);
        EXPECT_EQ(Heard(), PlayerEvents{ c.heard }) << c.url;
    }
    EXPECT_NE(VideoPlayerScriptMethods::Peek(), nullptr) << "the first raise built the table";
}

TEST_F(PlayerTest, PlayBeforeTheFirstFrameStartsAtOnceAndPlaysOnceReady)
{
    VideoPlayer& player = MakePlayer();
    player.m_DataSource = 1;
    player.m_Url = "movie.mp4";
    player.Play();
    // The factory remembers the double it made last; the test steers that playback by setting its
    // fields directly.
    NativeDouble* playback = factory.last;
    ASSERT_NE(playback, nullptr);
    EXPECT_EQ(Heard(), PlayerEvents{ "started" });
    EXPECT_FALSE(playback->IsPlaying()) << "waits for the first frame";
    EXPECT_FALSE(player.IsPrepared());
    // An Update before the playback is ready must not count as prepared.
    player.Update();
    EXPECT_FALSE(player.IsPrepared());
    playback->ready = true;
    Heard().clear();
    player.Update();
    EXPECT_TRUE(player.IsPrepared());
    EXPECT_TRUE(playback->IsPlaying());
    ASSERT_FALSE(Heard().empty());
    // Checks the last entry alone, so other callbacks may come before it in the same Update.
    EXPECT_EQ(Heard().back(), "prepareCompleted");
    Heard().clear();
    player.Play();
    EXPECT_EQ(Heard(), PlayerEvents{}) << "Play while playing is a no-op";
}

TEST_F(PlayerTest, PreparedOnlyInALaterFrame)
{
    VideoPlayer& player = MakePlayer();
    player.m_DataSource = 1;
    player.m_Url = "movie.mp4";
    // Reset so that the assert after Prepare proves a new playback was made.
    factory.last = nullptr;
    player.Prepare();
    ASSERT_NE(factory.last, nullptr);
    factory.last->ready = true;
    // The playback is ready, but the player has not looked yet: IsPrepared and GetTexture change
    // in Update, so a script never sees them switch halfway through a frame in which it called
    // Prepare.
    EXPECT_FALSE(player.IsPrepared());
    EXPECT_EQ(player.GetTexture(), nullptr);
    EXPECT_FALSE(factory.last->IsPlaying()) << "Prepare never plays";
    player.Update();
    EXPECT_TRUE(player.IsPrepared());
    EXPECT_EQ(Heard(), PlayerEvents{ "prepareCompleted" });
}

TEST_F(PlayerTest, PlayOnAFinishedClipSeeksToZeroAndReportsTheSeek)
{
    VideoPlayer& player = MakePlayer();
    player.m_DataSource = 1;
    player.m_Url = "movie.mp4";
    // With no wait for a first frame, Play acts on the playback straight away.
    player.m_WaitForFirstFrame = false;
    player.Prepare();
    NativeDouble* playback = factory.last;
    playback->ready = true;
    player.Update();
    // 3.97 × 25 = 99.25, which lies in the last frame, so Play treats the clip as finished and
    // starts over from zero.
    playback->currentTime = 3.97; // frame 99 of 100 at 25 fps
    player.Play();
    ASSERT_EQ(playback->seeks, std::vector<double>{ 0.0 });
    Heard().clear();
    ASSERT_NE(playback->seekCallback, nullptr);
    // The double does not finish the seek by itself. Calling the stored callback with the stored
    // user pointer plays the part of the playback reporting that it is done.
    playback->seekCallback(playback->seekUser);
    EXPECT_EQ(Heard(), PlayerEvents{ "seekCompleted" });

    // Needed because Play does nothing while the playback is playing. At 1.0 s, frame 25 of 100,
    // the next Play goes on from where it stands and the seek count stays at one.
    playback->Pause();
    playback->currentTime = 1.0;
    player.Play();
    EXPECT_EQ(playback->seeks.size(), 1u) << "not at the end: no seek";
}

TEST_F(PlayerTest, FrameReadyOnlyWhenEnabledAndAfterPrepareCompleted)
{
    for (bool enabled : { false, true })
    {
        VideoPlayer& player = MakePlayer();
        player.m_DataSource = 1;
        player.m_Url = "movie.mp4";
        player.m_FrameReadyEventEnabled = enabled;
        player.Prepare();
        factory.last->ready = true;
        // Ready and new frame are set together, so one Update has both to report. The whole list
        // is compared, which fixes the order: prepareCompleted first, then the frame with its
        // index.
        factory.last->newFrame = true;
        Heard().clear();
        player.Update();
        const PlayerEvents expected = enabled ? PlayerEvents{ "prepareCompleted", "frame 0" } : PlayerEvents{ "prepareCompleted" };
        EXPECT_EQ(Heard(), expected) << enabled;
    }
}

TEST_F(PlayerTest, CameraHookKindFollowsModeAlphaAndOpacity)
{
    GameObject& cameraObject = Make("camera");
    Camera* camera = AddComponent<Camera>(cameraObject);
    // Mode 0 gives kind 0 whatever the alpha and format, and mode 2 gives 3. Mode 1 gives 1 when
    // the alpha is 1 and the pixel format is 2, otherwise 2: the row with alpha 0.5 and format 2
    // changes the alpha alone, and the rows with alpha 1 and formats 3 and 1 change the format
    // alone.
    const struct
    {
        int32_t mode;
        float alpha;
        int32_t pixelFormat;
        int32_t kind;
    } cases[] = { { 0, 1.0f, 2, 0 }, { 0, 0.5f, 3, 0 }, { 1, 1.0f, 2, 1 }, { 1, 0.5f, 2, 2 }, { 1, 1.0f, 3, 2 }, { 1, 1.0f, 1, 2 }, { 2, 1.0f, 2, 3 } };
    for (const auto& c : cases)
    {
        VideoPlayer& player = MakePlayer();
        player.m_DataSource = 1;
        player.m_Url = "movie.mp4";
        player.m_RenderMode = c.mode;
        player.m_TargetCameraAlpha = c.alpha;
        player.m_TargetCamera = PPtr<Camera>(camera);
        // Has to come before Prepare, which is when the factory makes the playback.
        factory.pixelFormat = c.pixelFormat;
        player.Prepare();
        EXPECT_EQ(player.GetCameraHookKind(), c.kind) << c.mode << " " << c.alpha << " " << c.pixelFormat;
    }
    factory.pixelFormat = 2;
}

TEST(VideoPlayerAspect, SixRulesPlaceTheVideo)
{
    // Rule 0 keeps the video's size. Rule 1 fits the height: 1920 × 768 / 1080 = 1365.33. Rule 2
    // fits the width: 1080 × 1024 / 1920 = 576. Rule 3 picks the fit that stays inside the target
    // and rule 4 the one that covers it, so 640 × 960 becomes 512 × 768 or 1024 × 1536. Rule 5
    // stretches to the target, as does the unknown rule 9. In the last row the zero height is
    // divided by as 1: 1920 × 768 = 1474560.
    const struct
    {
        int32_t rule;
        float vw, vh, W, H, dw, dh;
    } cases[] = {
        { 0, 1920, 1080, 1024, 768, 1920, 1080 },
        { 1, 1920, 1080, 1024, 768, 1365.3334f, 768 },
        { 2, 1920, 1080, 1024, 768, 1024, 576 },
        { 3, 1920, 1080, 1024, 768, 1024, 576 },  // wider than the target: fill the width
        { 3, 640, 960, 1024, 768, 512, 768 },     // taller: fill the height
        { 4, 1920, 1080, 1024, 768, 1365.3334f, 768 },
        { 4, 640, 960, 1024, 768, 1024, 1536 },
        { 5, 1920, 1080, 1024, 768, 1024, 768 },
        { 9, 1920, 1080, 1024, 768, 1024, 768 },
        { 1, 1920, 0, 1024, 768, 1474560, 768 },   // a zero divisor counts as 1
    };
    for (const auto& c : cases)
    {
        float dw = 0, dh = 0;
        VideoAspectSize(c.rule, c.vw, c.vh, c.W, c.H, dw, dh);
        EXPECT_FLOAT_EQ(dw, c.dw) << c.rule << " " << c.vw << "x" << c.vh;
        EXPECT_FLOAT_EQ(dh, c.dh) << c.rule << " " << c.vw << "x" << c.vh;
    }
    float dw = 0, dh = 0;
    VideoAspectSize(3, 1920, 1080, 1024, 768, dw, dh);
    // Centring the fitted picture leaves (384 − 288) / 768 = 0.125 of the height free on each
    // side.
    EXPECT_FLOAT_EQ((0.5f * 768 - 0.5f * dh) / 768, 0.125f);
}

TEST_F(PlayerTest, ConsistencyLimitsTracksAndTrimsTheURL)
{
    VideoClip& clip = MakeClip(4, "clip.resource");
    // Three audio tracks of two channels each.
    clip.m_AudioChannelCount.resize_initialized(3, 2);
    // For a URL the count is the player's own, capped at 64: 100 becomes 64 and 5 stays. For a
    // clip the clip decides, so 0 becomes 3, and with no clip 7 becomes 0. Spaces and tabs go from
    // the ends of the URL, while the one inside "a b" stays.
    const struct
    {
        int32_t source;
        VideoClip* clip;
        uint16_t tracks;
        const char* url;
        uint16_t expectedTracks;
        const char* expectedURL;
    } cases[] = {
        { 1, nullptr, 100, " \tu\t", 64, "u" },
        { 1, nullptr, 5, "  \t ", 5, "" },
        { 0, &clip, 0, "a b", 3, "a b" },
        { 0, nullptr, 7, "", 0, "" },
    };
    for (const auto& c : cases)
    {
        VideoPlayer& player = MakePlayer();
        player.m_DataSource = c.source;
        player.m_VideoClip = PPtr<VideoClip>(c.clip);
        player.m_ControlledAudioTrackCount = c.tracks;
        player.m_Url = c.url;
        player.CheckConsistency();
        EXPECT_EQ(player.m_ControlledAudioTrackCount, c.expectedTracks);
        EXPECT_EQ(std::string(player.m_Url.c_str()), c.expectedURL);
        // The four per-track arrays must match the count, or code that loops over the tracks would
        // index past an end.
        ASSERT_EQ(player.m_EnabledAudioTracks.size(), c.expectedTracks);
        ASSERT_EQ(player.m_TargetAudioSources.size(), c.expectedTracks);
        ASSERT_EQ(player.m_DirectAudioVolumes.size(), c.expectedTracks);
        ASSERT_EQ(player.m_DirectAudioMutes.size(), c.expectedTracks);
        // With no tracks there is no element 0 to look at. Otherwise a track starts enabled, at
        // full volume and not muted.
        if (c.expectedTracks > 0)
        {
            EXPECT_TRUE(player.m_EnabledAudioTracks[0]);
            EXPECT_EQ(player.m_DirectAudioVolumes[0], 1.0f);
            EXPECT_FALSE(player.m_DirectAudioMutes[0]);
        }
    }
}

TEST_F(PlayerTest, AGameObjectMayHoldSeveralPlayers)
{
    GameObject& go = Make("two players");
    core::string error;
    EXPECT_NE(AddComponent(go, TypeOf<VideoPlayer>(), nullptr, &error), nullptr);
    // The second add is the one that a rule against duplicates would refuse. The application pause
    // test below also puts two players on one object.
    EXPECT_NE(AddComponent(go, TypeOf<VideoPlayer>(), nullptr, &error), nullptr) << error.c_str();
}

TEST_F(PlayerTest, ManagerKeepsOneEntryPerPlayer)
{
    VideoManager* manager = GetVideoManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(GetVideoInterface(), manager);
    VideoPlayer& player = MakePlayer();
    ASSERT_TRUE(player.IsInManager()) << "an active player registers itself";
    // Activation has already registered the player, so it is taken out to start from zero entries.
    manager->RemoveVideoPlayer(&player);
    ConsoleCapture console;
    manager->AddVideoPlayer(&player);
    manager->AddVideoPlayer(&player);
    manager->AddVideoPlayer(nullptr);
    EXPECT_EQ(std::count(manager->GetPlayers().begin(), manager->GetPlayers().end(), &player), 1);
    // The first add is accepted; the duplicate and the null one each log the message and change
    // nothing.
    EXPECT_EQ(console.Count("VideoManager::AddVideoPlayer() : Invalid VideoPlayer"), 2u);
    manager->RemoveVideoPlayer(&player);
    EXPECT_EQ(std::count(manager->GetPlayers().begin(), manager->GetPlayers().end(), &player), 0);
}

TEST_F(PlayerTest, ApplicationPausePausesOnlyPlayingPlayersAndResumesThemWithPlay)
{
    GameObject& go = Make("players");
    VideoPlayer* players[2];
    NativeDouble* playbacks[2];
    for (int i = 0; i < 2; ++i)
    {
        players[i] = &MakePlayer(&go);
        // Keeps activation from starting a player, so player 0 plays because of the explicit Play
        // and player 1 not at all.
        players[i]->m_PlayOnAwake = false;
        players[i]->m_DataSource = 1;
        players[i]->m_Url = "movie.mp4";
        players[i]->m_WaitForFirstFrame = false;
        players[i]->Prepare();
        playbacks[i] = factory.last;
        playbacks[i]->ready = true;
        // Update notices that the playback is ready and makes the player prepared.
        players[i]->Update();
    }
    ASSERT_TRUE(players[0]->IsInManager());
    players[0]->Play();
    ASSERT_TRUE(playbacks[0]->IsPlaying());
    VideoManager& manager = *GetVideoManager();
    manager.SetPaused(true);
    EXPECT_FALSE(playbacks[0]->IsPlaying());
    EXPECT_FALSE(playbacks[1]->IsPlaying());
    // Player 0 alone is remembered. Resuming works from this list, which is why player 1, idle
    // before the pause, stays idle after it.
    EXPECT_EQ(manager.GetPausedPlayers().size(), 1u);
    Heard().clear();
    manager.SetPaused(false);
    EXPECT_TRUE(playbacks[0]->IsPlaying());
    EXPECT_FALSE(playbacks[1]->IsPlaying());
    // Resuming goes through the player's Play, so scripts hear "started" a second time.
    EXPECT_EQ(Heard(), PlayerEvents{ "started" });
    EXPECT_TRUE(manager.GetPausedPlayers().empty());
}

TEST_F(PlayerTest, CallbackTableIsRebuiltWithTheClassCaches)
{
    const VideoPlayerScriptMethods& table = VideoPlayerScriptMethods::Get();
    // One entry for each callback the player can raise; a null one would mean that the script
    // method was not found.
    for (ScriptingMethodPtr method : { table.errorReceived, table.frameDropped, table.frameReady, table.loopPointReached,
             table.prepareCompleted, table.seekCompleted, table.started })
        EXPECT_NE(method, nullptr);
    // Reloading the assemblies invalidates method pointers cached earlier. Peek does not build the
    // table, so finding it afterwards shows that the reload rebuilt it.
    GetScriptRuntimeManager().LoadAssemblies();
    ASSERT_NE(VideoPlayerScriptMethods::Peek(), nullptr);
    EXPECT_NE(VideoPlayerScriptMethods::Peek()->started, nullptr);
    // And the callbacks still reach scripts.
    VideoPlayer& player = MakePlayer();
    player.m_Url = "u";
    player.Prepare();
    EXPECT_EQ(Heard(), PlayerEvents{ "error Can't play movie [u]" });
}

// The five script calls: the output texture only once prepared (the same
// script object every time), preparing and playing through the component,
// and a never-prepared player that is not playing.
TEST_F(PlayerTest, ScriptCallsReachThePlayer)
{
    // Made directly and not through the fixture, so the test destroys it itself at the end.
    RenderTexture* target = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(target, nullptr);
    target->SetWidth(64);
    target->SetHeight(48);
    VideoPlayer& player = MakePlayer();
    player.m_DataSource = 1;
    player.m_Url = "movie.mp4";
    player.m_RenderMode = 2;
    player.m_TargetTexture = PPtr<RenderTexture>(target);
    ScriptRuntime::Object* self = Scripting::GetOrCreateScriptObject(&player).Get();
    // Reading the properties of a player without a playback answers null or false and raises
    // nothing.
    EXPECT_EQ(EngineBinding::Video_VideoPlayer_get_texture(self), nullptr);
    EXPECT_FALSE(EngineBinding::Video_VideoPlayer_get_isPlaying(self));
    EXPECT_FALSE(EngineBinding::Video_VideoPlayer_get_isPrepared(self));
    EXPECT_TRUE(Heard().empty());

    factory.last = nullptr;
    EngineBinding::Video_VideoPlayer_INTERNAL_CALL_Prepare(self);
    ASSERT_NE(factory.last, nullptr);
    // The same size as the target, which lets the player use the target itself as its output; the
    // check against the target's script object below depends on it.
    factory.last->width = 64;
    factory.last->height = 48;
    factory.last->ready = true;
    EXPECT_EQ(EngineBinding::Video_VideoPlayer_get_texture(self), nullptr) << "not prepared yet";
    player.Update();
    EXPECT_TRUE(EngineBinding::Video_VideoPlayer_get_isPrepared(self));
    ScriptRuntime::Object* texture = EngineBinding::Video_VideoPlayer_get_texture(self);
    ASSERT_NE(texture, nullptr);
    // Asking twice must give the same script object, so that scripts can compare textures by
    // reference.
    EXPECT_EQ(EngineBinding::Video_VideoPlayer_get_texture(self), texture);
    EXPECT_EQ(texture, Scripting::GetOrCreateScriptObject(target).Get());
    EngineBinding::Video_VideoPlayer_INTERNAL_CALL_Play(self);
    EXPECT_TRUE(EngineBinding::Video_VideoPlayer_get_isPlaying(self));
    DestroyObjectChecked(target);
}
