// The player on the software rasteriser: pictures decoded on the device into
// a render texture of the video's size in place, or drawn into one of another
// size by the video manager, cleared around the picture.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Video/Playback/VideoClip.h"
#include "Runtime/Video/Playback/VideoManager.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/Playback/VideoPlayer.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/support/Eventually.h"

namespace
{
namespace player_gles_tests
{
// Runs the player against a real device on the software rasteriser and judges it by the pixels
// read back from its render textures. The fixture class starts the engine, keeps the decode shader
// loaded and builds a prepared player for a given target. A target of the video's size receives
// the decoded picture directly from Update; for another size the player keeps its own output and
// the manager's RenderToTargetTextures draws it across. Pictures arrive from decoding at their own
// pace, so the tests poll with Eventually.
constexpr int64_t kVideoDecodeLocalID = 20120;

// Taking these addresses makes this program refer to the globals, so a linker that pulls objects
// from a static library on demand keeps the code that defines them.
void RegisterPlayerClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
    (void)&gVideoClasses;
}

class VideoPlayerGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        StartEngine(&RegisterPlayerClasses);
        // A failed ASSERT inside StartEngine leaves that function but not this one, so the failure
        // has to be tested before the engine is used.
        if (!HasFatalFailure())
        {
            CreateTempBufferPool();
            ASSERT_NE(KeepBuiltinShader(kVideoDecodeLocalID), nullptr);
        }
    }
    void TearDown() override
    {
        // Newest first, so a player's game object goes before the clip it refers to. The pool, the
        // decode passes and the blit materials follow, ahead of the base class's own teardown.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it);
        objects.clear();
        DestroyTempBufferPool();
        CleanupVideoDecodePasses();
        ImageBlit::ForgetCachedMaterials();
        EngineGLESTest::TearDown();
    }

    RenderTexture* Target(int w, int h)
    {
        RenderTexture* target = Keep(static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault)));
        target->SetWidth(w);
        target->SetHeight(h);
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(target->Create());
        return target;
    }
    // A player of the 1280 × 720 fixture into `target` (mode 2), prepared.
    VideoPlayer* PreparedPlayer(RenderTexture* target)
    {
        VideoClip* clip = static_cast<VideoClip*>(Object::Produce(TypeOf<VideoClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        objects.push_back(clip);
        clip->m_Format = 4;
        clip->m_ExternalResources.m_Source = VR_WEBM_FIXTURES "/split.webm";
        GameObject& go = CreateGameObjectWithHideFlags("player", true, 0, "Transform", nullptr);
        objects.push_back(&go);
        // Inactive while the settings are filled in, so that the player does not become active
        // with a half-made set of them; Activate comes after the last one.
        go.Deactivate(kNormalDeactivate);
        VideoPlayer* player = AddComponent<VideoPlayer>(go);
        player->m_PlayOnAwake = false;
        player->m_VideoClip = PPtr<VideoClip>(clip);
        player->m_RenderMode = 2;
        player->m_TargetTexture = PPtr<RenderTexture>(target);
        go.Activate();
        player->Play();
        // Update has to run inside the wait: a player turns prepared there, not at the moment its
        // playback becomes ready.
        const bool prepared = testsupport::Eventually([&] {
            player->Update();
            return player->IsPrepared();
        });
        EXPECT_TRUE(prepared);
        return player;
    }
    std::vector<uint8_t> Pixels(RenderTexture* target)
    {
        // The native pointer carries a GL texture name as a number, not an address to read from.
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(target->GetTextureID())));
        return ReadTexture(name, target->GetDataWidth(), target->GetDataHeight());
    }
    void Fill(RenderTexture* target, float r, float g, float b)
    {
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        const float colour[4] = { r, g, b, 1.0f };
        device->Clear(7, colour, 1.0f, 0);
        // Unbinds the target again so that later drawing does not land in it.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }

    std::vector<Object*> objects;
};
} // namespace player_gles_tests
} // namespace

using namespace player_gles_tests;

TEST_F(VideoPlayerGLESTest, ATargetOfTheVideosSizeIsWrittenInPlace)
{
    ASSERT_FALSE(HasFatalFailure());
    RenderTexture* target = Target(1280, 720);
    Fill(target, 1, 0, 0);
    VideoPlayer* player = PreparedPlayer(target);
    EXPECT_TRUE(player->IsOutputTheTarget());
    EXPECT_EQ(player->GetTexture(), target);
    ASSERT_TRUE(testsupport::Eventually([&] {
        player->Update();
        // Red byte of the centre pixel, column 640 of row 360, at four bytes a pixel. Fill left it
        // at 255, so another value means that a picture arrived.
        return Pixels(target)[(360 * 1280 + 640) * 4 + 0] != 255;
    })) << "a decoded picture replaced the red";
}

TEST_F(VideoPlayerGLESTest, AnotherSizeIsClearedAndDrawnCentredByTheManager)
{
    ASSERT_FALSE(HasFatalFailure());
    RenderTexture* target = Target(640, 480);
    Fill(target, 1, 0, 0);
    VideoPlayer* player = PreparedPlayer(target);
    ASSERT_FALSE(player->IsOutputTheTarget());
    ASSERT_NE(player->GetTexture(), nullptr);
    ASSERT_TRUE(testsupport::Eventually([&] {
        player->Update();
        GetVideoManager()->RenderToTargetTextures();
        // Fill the width: 640 × 360, rows 60 to 419 hold the picture.
        const std::vector<uint8_t> pixels = Pixels(target);
        // Row 10 lies above the picture and was red, so black there proves the clear, while a
        // centre that is not black proves the draw. Both come from one readback.
        const uint8_t* border = &pixels[(10 * 640 + 320) * 4];
        const uint8_t* centre = &pixels[(240 * 640 + 320) * 4];
        return border[0] == 0 && border[1] == 0 && border[2] == 0 && !(centre[0] == 0 && centre[1] == 0 && centre[2] == 0);
    }));
}

TEST_F(VideoPlayerGLESTest, AnEmptyTargetSizeDrawsNothing)
{
    ASSERT_FALSE(HasFatalFailure());
    RenderTexture* target = Target(640, 480);
    VideoPlayer* player = PreparedPlayer(target);
    // Changed after preparing, so that the player has a picture to draw and the empty size is the
    // reason for drawing nothing.
    player->m_RenderMode = 4;
    RenderTexture* screen = Target(64, 64);
    Fill(screen, 0, 0, 1);
    for (const auto& size : { std::pair{ 0, 64 }, std::pair{ 64, 0 }, std::pair{ 0, 0 } })
    {
        RenderTexture::SetActive(screen, 0, -1, 0, 0);
        player->DrawToTarget(size.first, size.second);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        const std::vector<uint8_t> pixels = Pixels(screen);
        // Offset 2 is the blue byte; 255 means that neither a draw nor a clear touched the screen.
        EXPECT_EQ(pixels[(32 * 64 + 32) * 4 + 2], 255) << size.first << "x" << size.second;
    }
}
