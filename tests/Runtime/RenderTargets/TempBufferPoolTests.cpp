/*
 * Exercises a pool that lends out temporary render textures, takes them back and destroys them
 * once they have sat unused long enough. A texture moves from taken to free on release, and from
 * free back to taken when a later request matches its description. The collector runs once per
 * simulated frame and advances the counter that ages are measured by. The fixture builds a fresh
 * pool for each test and installs a fixed screen size for automatic dimensions. The last tests
 * drive the same pool through stereo pairs, which borrow one or two textures from it.
 */
#include <gtest/gtest.h>

#include "Runtime/RenderTargets/StereoRenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

// Nothing reads this pointer. Taking the registrar's address makes the test program depend on the
// object that defines it, and the attribute keeps the compiler from dropping the variable.
[[gnu::used]] static ModuleClassRegistrar* const kPoolRenderTargets = &gRenderTargetClasses;

namespace
{
// Fixed numbers make automatic sizes predictable: the expectations for zero and negative
// dimensions are worked out from 640 by 480.
bool Screen640x480(int& width, int& height)
{
    width = 640;
    height = 480;
    return true;
}

class TempBufferPoolTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        CreateTempBufferPool();
        pool = GetTempBufferPool();
        SetTempBufferScreenSizeFunction(&Screen640x480);
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: textures go while the pool still exists, and the
        // pool goes before the base fixture is torn down. The pool pointer must not be used after
        // the next line.
        pool->ReleaseAll();
        DestroyTempBufferPool();
        SetTempBufferScreenSizeFunction(nullptr);
        TextureTest::TearDown();
    }
    RenderTexture* Get(int width = 64, int height = 32, uint32_t creationFlags = 0)
    {
        return pool->GetTempBuffer(width, height, 0, 0, creationFlags);
    }
    // Looks the object up by ID instead of through a pointer, so it can be asked after the texture
    // has been destroyed.
    static bool Exists(int32_t id) { return Object::IDToPointer(id) != nullptr; }

    TempBufferPool* pool = nullptr;
};
} // namespace

TEST_F(TempBufferPoolTest, AReleasedTextureIsHandedOutAgainInTheNextFrame)
{
    RenderTexture* first = Get();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 64x32");
    EXPECT_EQ(first->GetHideFlags(), 61u);
    EXPECT_TRUE(first->IsCreated());
    pool->ReleaseTempBuffer(first);
    // One call stands for one frame. The texture has been free for far less than 15 frames, so it
    // survives and the next request gets it back.
    pool->GarbageCollect(15);
    EXPECT_EQ(Get(), first);
    EXPECT_EQ(pool->GetCreatedCount(), 1);
    EXPECT_EQ(pool->GetFreeCount(), 0);
    EXPECT_EQ(pool->GetTakenCount(), 1);
}

TEST_F(TempBufferPoolTest, OnlyTheDescribingFieldsAndMatchedFlagsDecideReuse)
{
    struct Case
    {
        const char* what;
        void (*change)(RenderTextureDesc&);
        bool reused;
    };
    // Each entry changes one thing in the request. Flag bits 0x10, 0x40 and 0x100 must agree for a
    // match, while 0x2 and 0x20 may differ.
    const Case cases[] = {
        { "same", [](RenderTextureDesc&) {}, true },
        { "sampling value", [](RenderTextureDesc& d) { d.shadowSamplingMode = 0; }, true },
        { "unmatched flag 0x2", [](RenderTextureDesc& d) { d.flags &= ~0x2u; }, true },
        { "created on demand", [](RenderTextureDesc& d) { d.flags |= 0x20; }, true },
        { "random write", [](RenderTextureDesc& d) { d.flags |= 0x10; }, false },
        { "depth surface flag", [](RenderTextureDesc& d) { d.flags |= 0x40; }, false },
        { "no resolve", [](RenderTextureDesc& d) { d.flags |= 0x100; }, false },
        { "width", [](RenderTextureDesc& d) { d.width = 65; }, false },
        { "samples", [](RenderTextureDesc& d) { d.antiAliasing = 2; }, false },
        { "colour format", [](RenderTextureDesc& d) { d.colorFormat = 2; }, false },
        { "depth format", [](RenderTextureDesc& d) { d.depthFormat = 1; }, false },
        { "stereo usage", [](RenderTextureDesc& d) { d.vrUsage = 1; }, false },
    };
    RenderTextureDesc base;
    base.width = 64;
    base.height = 64;
    base.depthFormat = 0;
    for (const Case& c : cases)
    {
        RenderTexture* texture = pool->GetTempBuffer(base);
        ASSERT_NE(texture, nullptr) << c.what;
        pool->ReleaseTempBuffer(texture);
        RenderTextureDesc request = base;
        c.change(request);
        RenderTexture* again = pool->GetTempBuffer(request);
        // The first texture is still alive in the free list here, so a newly made one cannot share
        // its address and equal pointers do mean reuse.
        EXPECT_EQ(again == texture, c.reused) << c.what;
        // Empties both lists, so that a texture left by one case cannot satisfy the next.
        pool->ReleaseAll();
    }
}

TEST_F(TempBufferPoolTest, AFreeTextureAgesOutAfterFifteenFrames)
{
    // Moves the counter to 10 before anything is released, which shows that age counts from the
    // release and not from zero.
    for (int i = 0; i < 10; ++i)
        pool->GarbageCollect(15);
    RenderTexture* texture = Get();
    const int32_t id = texture->GetInstanceID();
    pool->ReleaseTempBuffer(texture);
    ASSERT_EQ(pool->GetFrameCounter(), 10);
    // Fifteen calls take the counter from 10 to 25 and the texture outlives them all. The
    // sixteenth call, below, destroys it.
    while (pool->GetFrameCounter() < 25)
    {
        pool->GarbageCollect(15);
        ASSERT_TRUE(Exists(id)) << "counter " << pool->GetFrameCounter();
    }
    pool->GarbageCollect(15);
    EXPECT_FALSE(Exists(id));
    EXPECT_EQ(pool->GetFreeCount(), 0);
}

TEST_F(TempBufferPoolTest, AutomaticSizesComeFromTheCamera)
{
    struct Case
    {
        int width, height, expectWidth, expectHeight;
    };
    // Zero means the full screen dimension and -n means that dimension divided by n: -2 gives 640
    // / 2 = 320, -3 gives 480 / 3 = 160, and -1 equals the full size.
    for (const Case& c : { Case{ -2, 0, 320, 480 }, Case{ 0, -3, 640, 160 }, Case{ -1, -1, 640, 480 } })
    {
        RenderTexture* texture = Get(c.width, c.height);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), c.expectWidth);
        EXPECT_EQ(texture->GetDataHeight(), c.expectHeight);
    }
    EXPECT_EQ(Get(0, 64, kTempBufferCube), nullptr) << "a cube takes no automatic size";
    SetTempBufferScreenSizeFunction(nullptr);
    EXPECT_EQ(Get(0, 0), nullptr) << "no camera";
}

TEST_F(TempBufferPoolTest, InvalidRequestsGiveNothingAndNoMessage)
{
    ConsoleCapture console;
    // 100 by 100 is square but not a power of two, and 64 by 32 is the reverse. The 64 by 64
    // request further down is both and yields a cube.
    EXPECT_EQ(Get(100, 100, kTempBufferCube), nullptr);
    EXPECT_EQ(Get(64, 32, kTempBufferCube), nullptr);
    EXPECT_EQ(pool->GetTempBuffer(64, 64, 0, 0, 0, 0, 0, 3), nullptr);
    EXPECT_EQ(pool->GetCreatedCount(), 0);
    EXPECT_EQ(console.Get(), "");
    RenderTexture* cube = Get(64, 64, kTempBufferCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    EXPECT_EQ(Get(16, 16, kTempBufferArray)->GetDimension(), kTexDim2DArray);
}

TEST_F(TempBufferPoolTest, TheEarliestReleasedMatchIsReturned)
{
    RenderTexture* a = Get();
    RenderTexture* b = Get();
    // Released in the opposite order to creation, so getting b first can come neither from
    // creation order nor from taking the latest release.
    pool->ReleaseTempBuffer(b);
    pool->ReleaseTempBuffer(a);
    EXPECT_EQ(Get(), b);
    EXPECT_EQ(Get(), a);
}

TEST_F(TempBufferPoolTest, ReleasingAForeignTextureIsRefused)
{
    RenderTexture* foreign = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(foreign);
    ConsoleCapture console;
    pool->ReleaseTempBuffer(foreign);
    pool->ReleaseTempBuffer(nullptr);
    // One message for two calls: the foreign texture is reported, while null is ignored silently.
    EXPECT_EQ(console.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1u);
    EXPECT_EQ(pool->GetFreeCount(), 0);
    RenderTexture* mine = Get();
    pool->ReleaseTempBuffer(mine);
    // After the first release the texture is no longer taken, so this one is refused like a
    // foreign texture. A second free entry would let two callers receive the same texture.
    pool->ReleaseTempBuffer(mine);
    EXPECT_EQ(console.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"), 2u) << "released twice";
    EXPECT_EQ(pool->GetFreeCount(), 1);
}

TEST_F(TempBufferPoolTest, ATextureDestroyedWhileFreeIsSkippedAndDropped)
{
    RenderTexture* texture = Get();
    pool->ReleaseTempBuffer(texture);
    // Destroyed behind the pool's back, its entry stays in the free list. The next request must
    // notice that the object is gone and create a second texture.
    Object::DestroySingle(texture);
    RenderTexture* fresh = Get();
    EXPECT_EQ(pool->GetCreatedCount(), 2);
    EXPECT_EQ(pool->GetFreeCount(), 1);
    pool->GarbageCollect(15);
    EXPECT_EQ(pool->GetFreeCount(), 1) << "kept until it ages out";
    pool->ReleaseTempBuffer(fresh);
    // The fresh texture needs sixteen calls after its release to age out. The dead entry is older,
    // so it has left by then too.
    for (int i = 0; i < 16; ++i)
        pool->GarbageCollect(15);
    EXPECT_EQ(pool->GetFreeCount(), 0);
}

TEST_F(TempBufferPoolTest, AReusedTextureIsPreparedForItsNewUse)
{
    RenderTexture* texture = Get();
    // These values differ from the 1, 1 and 0 expected after reuse, so a setting carried over from
    // the previous user would show.
    texture->GetSettingsForWriting().m_FilterMode = 0;
    texture->GetSettingsForWriting().m_WrapMode = 0;
    texture->GetSettingsForWriting().m_Aniso = 4;
    pool->ReleaseTempBuffer(texture);
    ASSERT_EQ(Get(64, 32, kTempBufferCreateOnDemand), texture);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 0);
    EXPECT_NE(texture->GetRenderTextureFlags() & kRTFlagCreatedOnDemand, 0u);
    EXPECT_EQ(texture->GetColorSurface()->loadAction, 2) << "contents discarded";
    pool->ReleaseTempBuffer(texture);
    // The on-demand flag follows the current request: a plain request has to clear what the
    // previous one set.
    ASSERT_EQ(Get(), texture);
    EXPECT_EQ(texture->GetRenderTextureFlags() & kRTFlagCreatedOnDemand, 0u);
}

TEST_F(TempBufferPoolTest, OnDemandTexturesGetTheirSurfacesLater)
{
    RenderTexture* texture = Get(32, 32, kTempBufferCreateOnDemand);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(texture->GetRenderTextureFlags() & kRTFlagSRGB, 0u) << "gamma space: no sRGB";
}

TEST_F(TempBufferPoolTest, NamesCountEveryCreatedTexture)
{
    RenderTexture* last = nullptr;
    // Nothing is released, so no request can be served by reuse and the number in the name rises
    // by one each time. On-demand creation spares the test 4096 sets of surfaces.
    for (int i = 0; i < 4096; ++i)
        last = Get(256, 256, kTempBufferCreateOnDemand);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetName(), "TempBuffer 4096 256x256");
}

TEST_F(TempBufferPoolTest, ReleaseAllDestroysTakenAndFreeTextures)
{
    const int32_t taken = Get()->GetInstanceID();
    RenderTexture* freeTexture = Get(8, 8);
    const int32_t freed = freeTexture->GetInstanceID();
    pool->ReleaseTempBuffer(freeTexture);
    pool->ReleaseAll();
    EXPECT_FALSE(Exists(taken));
    EXPECT_FALSE(Exists(freed));
    EXPECT_EQ(pool->GetFreeCount() + pool->GetTakenCount(), 0);
}

TEST_F(TempBufferPoolTest, AStereoPairSharesOneTextureUnlessEachEyeHasItsOwn)
{
    RenderTextureDesc desc;
    desc.width = desc.height = 32;
    {
        StereoRenderTexture shared;
        shared.Allocate(desc);
        EXPECT_FALSE(shared.IsNull());
        EXPECT_EQ(shared.GetEye(1), shared.GetEye(0));
        EXPECT_EQ(pool->GetTakenCount(), 1);
    }
    EXPECT_EQ(pool->GetFreeCount(), 1) << "destruction gives the texture back";
    desc.vrUsage = 1;
    StereoRenderTexture perEye;
    perEye.Allocate(desc);
    EXPECT_NE(perEye.GetEye(1), perEye.GetEye(0));
    EXPECT_EQ(pool->GetTakenCount(), 2);
    perEye.Release();
    EXPECT_TRUE(perEye.IsNull());
    EXPECT_EQ(pool->GetTakenCount(), 0);
    // The shared texture has a different stereo usage, so neither eye could reuse it: one from the
    // first pair plus two from this one makes three.
    EXPECT_EQ(pool->GetFreeCount(), 3);
}

TEST_F(TempBufferPoolTest, AStereoPairRefusesADoubleAllocateAndAnEmptyRelease)
{
    RenderTextureDesc desc;
    ConsoleCapture console;
    StereoRenderTexture pair;
    pair.Release();
    EXPECT_EQ(console.Count("Can't release a temp StereoRenderTexture that is not allocated."), 1u);
    pair.Allocate(desc);
    RenderTexture* kept = pair.GetEye(0);
    // The refused call must leave the first texture in place. Replacing it would leave the old one
    // taken with no owner to release it.
    pair.Allocate(desc);
    EXPECT_EQ(console.Count("StereoRenderTexture already allocated."), 1u);
    EXPECT_EQ(pair.GetEye(0), kept);
    EXPECT_EQ(pool->GetTakenCount(), 1);
}
