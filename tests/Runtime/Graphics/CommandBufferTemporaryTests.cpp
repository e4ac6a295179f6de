/*
 * Runs temporary-target and shadow-sampling records through a command buffer, checking what holds
 * during the walk and what is undone after it. Arguments are packed structs whose bytes go
 * straight into the buffer, so field order and size must match what the executor reads.
 * Temporaries come from a global pool that the fixture creates after the base set-up and destroys
 * before the base tear-down. They stay taken after Execute until ReleaseAfterExecution, while
 * sampling changes are already reverted when Execute returns.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

// Naming gRenderTargetClasses here makes the linker bring in the object that defines it; the
// attribute keeps the otherwise unread pointer from being dropped.
[[gnu::used]] static ModuleClassRegistrar* const kTemporaryRenderTargets = &gRenderTargetClasses;

namespace
{
#pragma pack(push, 1)
    // Packed size is 49 bytes: twelve four-byte fields and one byte. Natural alignment would pad
    // it to 52 and change the record's length.
    struct GetTempRTArgs
    {
        int32_t name;
        int32_t width, height, samples, volumeDepth, colorFormat, depthFormat, dimension, sampling, vrUsage;
        uint32_t flags;
        int32_t filter;
        uint8_t stereo;
    };
#pragma pack(pop)

    class CommandBufferTemporaries : public TextureTest
    {
    protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            CreateTempBufferPool();
        }
        void TearDown() override
        {
            // Textures go back before the pool that tracks them is destroyed, and both steps
            // precede the base tear-down, the reverse of SetUp.
            GetTempBufferPool()->ReleaseAll();
            DestroyTempBufferPool();
            TextureTest::TearDown();
        }
    };
}

TEST_F(CommandBufferTemporaries, TwoRecordsOfOneNameMakeTwoTexturesGivenBackAfterwards)
{
    TempBufferPool& pool = *GetTempBufferPool();
    const int32_t name = FastPropertyName::IdOfName("_CommandBufferTemp");
    const GetTempRTArgs args{ name, 64, 32, 1, 1, 0, 0, 2, 2, 0, 0x82, 1, 0 };
    RenderingCommandBuffer b("Temporaries");
    b.AppendRecord(kCommandGetTempRT, &args, sizeof(args));
    b.AppendRecord(kCommandGetTempRT, &args, sizeof(args));
    ShaderFX::ShaderPassState context;
    RenderNodeQueue queue;
    b.Execute(context, queue);
    // A repeated name does not reuse the earlier texture: each record takes its own, and both
    // count as taken until the release below.
    EXPECT_EQ(pool.GetTakenCount(), 2);
    RenderTexture* first = b.FindTempRT(name);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 64x32");
    b.ReleaseAfterExecution();
    EXPECT_EQ(pool.GetTakenCount(), 0);
    // Released textures move to the pool's free list instead of being destroyed.
    EXPECT_EQ(pool.GetFreeCount(), 2);
}

// A sampling-mode record switches a shadow map to raw depth with point
// filtering for the buffer's draws and hands it back comparing depths with its
// own filter; a texture of another format is left alone.
TEST_F(CommandBufferTemporaries, ShadowMapsGetTheirSamplingAndFilterBack)
{
#pragma pack(push, 1)
    struct SamplingArgs
    {
        int32_t object, type, name, mode;
    };
#pragma pack(pop)
    auto makeTexture = [&] {
        Object* o = Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault);
        made.push_back(o);
        return static_cast<RenderTexture*>(o);
    };
    RenderTexture* shadowMap = makeTexture();
    RenderTexture* colour = makeTexture();
    // Only this texture gets format 3, which is what separates it from the colour texture in the
    // checks below.
    ASSERT_TRUE(shadowMap->SetFormat(3));
    shadowMap->SetFilterMode(1);
    colour->SetFilterMode(1);
    RenderingCommandBuffer b("Shadows");
    const SamplingArgs toShadowMap{ shadowMap->GetInstanceID(), 0, -1, 1 };
    const SamplingArgs toColour{ colour->GetInstanceID(), 0, -1, 1 };
    b.AppendRecord(kCommandSetShadowSamplingMode, &toShadowMap, sizeof(toShadowMap));
    b.AppendRecord(kCommandSetShadowSamplingMode, &toColour, sizeof(toColour));

    // Seen from inside the walk: a plug-in event runs between the records and the restore.
    static RenderTexture* s_Watched;
    // The callback is a plain function pointer and cannot capture locals, so it reads and reports
    // through statics.
    static int s_SeenMode, s_SeenFilter;
    s_Watched = shadowMap;
    struct Watch
    {
        static void Event(int)
        {
            s_SeenMode = s_Watched->GetShadowSamplingMode();
            s_SeenFilter = s_Watched->GetSettings().m_FilterMode;
        }
    };
    // Neither value can come from a real observation, so the checks on 1 and 0 also prove that the
    // callback ran.
    s_SeenMode = s_SeenFilter = -1;
#pragma pack(push, 1)
    // Packing drops the tail padding: with eight-byte pointers the record is 12 bytes, not 16.
    struct PluginArgs
    {
        void (*callback)(int);
        int32_t event;
    };
#pragma pack(pop)
    const PluginArgs plugin{ &Watch::Event, 0 };
    b.AppendRecord(kCommandIssuePluginEvent, &plugin, sizeof(plugin));

    ShaderFX::ShaderPassState context;
    RenderNodeQueue queue;
    b.Execute(context, queue);
    EXPECT_EQ(s_SeenMode, 1);
    EXPECT_EQ(s_SeenFilter, 0);
    // The restore is part of Execute itself, as these checks come before ReleaseAfterExecution.
    EXPECT_EQ(shadowMap->GetShadowSamplingMode(), 0);
    EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(colour->GetShadowSamplingMode(), 2);
    EXPECT_EQ(colour->GetSettings().m_FilterMode, 1);
    b.ReleaseAfterExecution();
}
