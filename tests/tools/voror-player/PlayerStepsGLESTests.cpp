// The player's own steps at its start, in each frame and after a scene load,
// through the host in this process on the software rasteriser, with the
// player's scripting runtime as voror-player starts it: the fixed vertex
// layouts are formats once the engine's graphics start; every frame's
// commands go to the GPU at the end of rendering; a single scene load drops
// the old scene's temporary buffers, the device's cached state, the script
// garbage and whatever a script changed of the quality level; the engine
// waits for the GPU before it cleans up.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/Player/ScriptingPlayerBinding.h"
#include "Runtime/Textures/Texture.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/Eventually.h"
#include "tests/support/ManualClock.h"
#include "tests/tools/voror-player/InProcessPlayer.h"

namespace player_steps
{
namespace
{
const std::string kData = InProcessPlayerData("  m_ShowVororSplashScreen 0\n", InProcessCamera(1, "Main Camera", "0 0 1 1"));

// The device's end-of-frame flushes and its waits for the GPU.
class CountingDevice : public GfxDeviceGLES
{
public:
    void FlushCommands() override
    {
        ++flushes;
        GfxDeviceGLES::FlushCommands();
    }
    void FinishCommands() override
    {
        ++finishes;
        GfxDeviceGLES::FinishCommands();
    }
    int flushes = 0;
    int finishes = 0;
};

// What the clean-up had done when it began on the objects.
int s_FinishesBeforeObjectsWent = -1;
CountingDevice* s_Device = nullptr;
void ObjectsWillGo()
{
    s_FinishesBeforeObjectsWent = s_Device->finishes;
}

// A script object nothing refers to, seen through a weak handle.
uint32_t Garbage()
{
    return ScriptRuntime::NewGCHandle(ScriptRuntime::NewString("left behind by the first scene"), ScriptRuntime::kHandleWeak);
}

class PlayerStepsTest : public InProcessPlayerTest
{
protected:
    void SetUp() override
    {
        InProcessPlayerTest::SetUp();
        device.reset(s_Device = new CountingDevice());
        ASSERT_TRUE(device->Init(kGLLevelES31AEP));
        device->SetViewport({ 0, 0, kSize, kSize });
        PlayerScriptingRuntime scripting;
        scripting.start = &StartScriptingForPlayer;
        scripting.cleanup = &StopScriptingForPlayer;
        SetPlayerScriptingRuntime(scripting);
        GlobalCallbacks::Get()[kWillCleanupAllObjectsList].Register(&ObjectsWillGo);
    }
    void TearDown() override
    {
        InProcessPlayerTest::TearDown();
        GlobalCallbacks::Get()[kWillCleanupAllObjectsList].Unregister(&ObjectsWillGo);
        SetPlayerScriptingRuntime(PlayerScriptingRuntime());
        EXPECT_EQ(s_FinishesBeforeObjectsWent, 1) << "the engine waited for the GPU before the objects went";
        s_Device = nullptr;
    }

    ManualClock clock;

    void Frame()
    {
        clock.Advance(0.1);
        EnginePlayerLoop();
    }
};
} // namespace

TEST_F(PlayerStepsTest, StartFramesAndASceneLoadRunThePlayersSteps)
{
    ASSERT_TRUE(StartPlayer(kData));

    // The layouts lines, trails, particles, overlays, sprites and the variant
    // warm-up write are formats already: asking for one makes none.
    MeshVertexFormatManager& formats = GetMeshVertexFormatManager();
    for (uint32_t mask : { 0x0Du, 0x0Fu, 0x8Du, 0x8Fu, 0x9Fu })
    {
        ChannelInfo channels[kVertexChannelCount] = {};
        BuildDefaultChannelLayout(int32_t(mask), kDefaultChannelFormats, channels);
        const size_t before = formats.GetFormatCount();
        formats.GetFormat(channels);
        EXPECT_EQ(formats.GetFormatCount(), before) << "mask " << mask;
    }

    EngineLoadFirstScene();
    Frame();
    const int flushes = s_Device->flushes;
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_EQ(s_Device->flushes - flushes, 3) << "one flush at the end of each frame's rendering";

    // A single load, held at its activation while the first scene leaves
    // what a script or a camera would: a temporary buffer given back, culling
    // inverted, script garbage, a texture limit other than the level's.
    std::shared_ptr<LoadSceneOperation> load = GetSceneManager().LoadSceneAsync(0, kLoadSceneSingle);
    ASSERT_NE(load, nullptr);
    load->SetAllowSceneActivation(false);
    ASSERT_TRUE(testsupport::Eventually([&] {
        Frame();
        return load->GetState() == PreloadManagerOperation::kStateLoaded;
    }));
    TempBufferPool& pool = *GetTempBufferPool();
    pool.ReleaseTempBuffer(pool.GetTempBuffer(16, 16, 0, 0));
    ASSERT_EQ(pool.GetFreeCount(), 1);
    device->SetUserBackfaceMode(true);
    const uint32_t garbage = Garbage();
    SetMasterTextureLimit(2, false);
    Frame();
    ASSERT_FALSE(load->IsDone()) << "held";
    ASSERT_NE(ScriptRuntime::GetGCHandleTarget(garbage), nullptr);
    ASSERT_TRUE(device->GetUserBackfaceMode());

    load->SetAllowSceneActivation(true);
    Frame();
    ASSERT_TRUE(load->IsDone());
    EXPECT_EQ(pool.GetFreeCount(), 0) << "every temporary buffer went";
    EXPECT_FALSE(device->GetUserBackfaceMode()) << "the device's state was forgotten";
    EXPECT_EQ(ScriptRuntime::GetGCHandleTarget(garbage), nullptr) << "the script heap was collected";
    EXPECT_EQ(GetMasterTextureLimit(), 0) << "the quality level applies again";
    ScriptRuntime::FreeGCHandle(garbage);
}
} // namespace player_steps
