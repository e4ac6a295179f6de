// The native playback on the software rasteriser: pictures reach a render
// texture through the decode pass of their kind (split alpha only for a
// resource file), and destruction waits for the fence of the last hand-over.
#include <gtest/gtest.h>

#include <filesystem>

#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/RenderTargets/TempBufferPool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/VideoDecodePasses.h"
#include "tests/Runtime/Camera/EngineGLESTest.h"
#include "tests/Runtime/Video/Native/NativeTestSupport.h"

namespace
{
namespace native_gles_tests
{
constexpr int64_t kVideoDecodeLocalID = 20120;

void RegisterNativeClasses()
{
    (void)&gCameraClasses;
    (void)&gTextureClasses;
    (void)&gRenderTargetClasses;
    (void)&gShaderObjectClasses;
}

// The device's fences numbered and the waits for them recorded.
class FencedGLES : public GfxDeviceGLES
{
public:
    // Numbers start at 1, so 0 in `issued` means that no fence was ever inserted. Nothing waits
    // for real here; the test compares numbers only.
    uint32_t InsertCPUFence() override { return ++issued; }
    void WaitOnCPUFence(uint32_t fence) override { waited.push_back(fence); }
    uint32_t issued = 0;
    std::vector<uint32_t> waited;
};

// Records the pass of every blit, then blits.
class PassPlayback : public NativeVideoPlayback
{
public:
    using NativeVideoPlayback::NativeVideoPlayback;
    std::vector<int32_t> passes;

protected:
    // The pass is noted before the blit runs, so a blit that fails is listed as well.
    bool BlitPicture(int32_t entry, Texture* source, Texture* target) override
    {
        passes.push_back(entry);
        return NativeVideoPlayback::BlitPicture(entry, source, target);
    }
};

class NativeVideoGLESTest : public EngineGLESTest
{
protected:
    void SetUp() override
    {
        if (!StartEngine(&RegisterNativeClasses)) return;
        fenced = new FencedGLES();
        // `device` takes ownership, and `fenced` is kept only to read the counters. The new device
        // must be initialised and made current before the pool and the shader below are created.
        device.reset(fenced);
        ASSERT_TRUE(device->Init(kGLLevelES31AEP));
        device->SetViewport({0, 0, kSize, kSize});
        SetGfxDevice(device.get());
        CreateTempBufferPool();
        CreateBackgroundJobQueue();
        ASSERT_NE(KeepBuiltinShader(kVideoDecodeLocalID), nullptr);
    }
    void TearDown() override
    {
        // The pool and the cached materials go first, before the base class takes down the engine
        // they were made in.
        DestroyTempBufferPool();
        CleanupVideoDecodePasses();
        ImageBlit::ForgetCachedMaterials();
        EngineGLESTest::TearDown();
    }
    RenderTexture* Target(int w, int h)
    {
        RenderTexture* target = Keep(static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault)));
        target->SetWidth(w);
        target->SetHeight(h);
        EXPECT_TRUE(target->Create());
        return target;
    }
    FencedGLES* fenced = nullptr;
};
} // namespace native_gles_tests
} // namespace

using namespace native_gles_tests;
using namespace nativetest;

TEST_F(NativeVideoGLESTest, PicturesReachTheTargetThroughThePassOfTheirKind)
{
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(HasVideoDecodeMaterial());
    const std::string path = Fixture("split");
    const uint64_t size = std::filesystem::file_size(path);
    // Both cases open the same clip with the split flag set. Giving the file's size makes it a
    // resource file and picks the split pass; a size of zero makes it a plain path, which gets the
    // ordinary pass.
    const struct
    {
        uint64_t offset, size;
        int32_t pass;
    } cases[] = {{0, size, kVideoDecodeFlipRGBASplitToRGBA}, {0, 0, kVideoDecodeFlipRGBAToRGBA}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pass);
        RenderTexture* target = Target(640, 720);
        Events events;
        PassPlayback* playback = new PassPlayback(path.c_str(), c.offset, c.size, true, &Events::Error,
                                                  &Events::Ready, &Events::End, &events, true);
        ASSERT_TRUE(PumpUntil([&] { return playback->IsReady() || playback->GetStatus() != 0; }));
        ASSERT_TRUE(playback->IsReady());
        EXPECT_EQ(playback->GetWidth(), 640u);
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int64_t frame = -1;
        EXPECT_TRUE(playback->UpdateTextureAtTime(target, &frame, 0.0));
        EXPECT_EQ(frame, 0);
        // One picture, one blit: the list would show a second pass as well as a wrong one.
        EXPECT_EQ(playback->passes, std::vector<int32_t>{c.pass});
        const Texture2D* picture = playback->GetPlayerPriv().blitter.texture;
        ASSERT_NE(picture, nullptr);
        // The decoded texture keeps the full coded width with both halves, 1280 = 2 x 640. Only
        // the reported width is halved.
        EXPECT_EQ(picture->GetDataWidth(), 1280);
        // Nothing newer for the same time: the texture keeps its picture.
        EXPECT_FALSE(playback->UpdateTextureAtTime(target, &frame, 0.0));
        // Read before the playback goes away: this is the latest fence, the one its destructor has
        // to wait for.
        const uint32_t fence = fenced->issued;
        EXPECT_NE(fence, 0u);
        delete playback;
        // Exactly one wait, for that number. Without it the playback could release a picture the
        // device is still using.
        EXPECT_EQ(fenced->waited, std::vector<uint32_t>{fence});
        // The device outlives the case, so its list is emptied for the next one, while its fence
        // numbers go on counting.
        fenced->waited.clear();
        EXPECT_TRUE(events.errors.empty());
    }
}
