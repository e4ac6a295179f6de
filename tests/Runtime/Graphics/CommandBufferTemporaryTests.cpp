#include <gtest/gtest.h>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/CommandBuffer.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"

[[gnu::used]] static ModuleClassRegistrar* const kTemporaryRenderTargets = &gRenderTargetClasses;

namespace
{
#pragma pack(push, 1)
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
    EXPECT_EQ(pool.GetTakenCount(), 2);
    RenderTexture* first = b.FindTempRT(name);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 64x32");
    b.ReleaseAfterExecution();
    EXPECT_EQ(pool.GetTakenCount(), 0);
    EXPECT_EQ(pool.GetFreeCount(), 2);
}
