// Video frames to textures on the software rasteriser: the sampling keeps one
// frame's texture, textures are linear and clamped and hold the picture, and
// the host player's texture path follows the playback clock.
#include <gtest/gtest.h>

#include <array>

#include "Classes/Voror/VideoPlayer.h"
#include "Classes/Voror/VideoTextureCache.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "tests/Classes/VideoTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
namespace video_texture_gles_tests
{
using namespace video_test;

// Fills a picture with one opaque colour. The colour arguments follow the byte order in memory,
// blue first: SolidPicture(8, 4, 200, 100, 50) is red 50, green 100, blue 200.
VideoImageBufferRef SolidPicture(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r)
{
    VideoImageBufferRef picture = CreatePixelBufferForCVTextureCache(w, h);
    for (size_t i = 0; i < picture->bgra.size(); i += 4)
    {
        picture->bgra[i] = b;
        picture->bgra[i + 1] = g;
        picture->bgra[i + 2] = r;
        picture->bgra[i + 3] = 255;
    }
    return picture;
}

class VideoTextureGLES : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked here before the device is used.
        if (HasFatalFailure()) return;
        SetGfxDevice(device.get());
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so that nothing finds this test's device
        // through the global afterwards.
        SetGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }
    // The texel as a shader samples it: the stored bytes through the
    // texture's swizzle (the device may keep BGRA bytes in an RGBA texture).
    static std::array<int, 3> Sampled(GLuint texture, int width, int height, int x, int y)
    {
        const std::vector<uint8_t> raw = ReadTexture(texture, width, height);
        // Rows are read as tightly packed, four bytes a texel: (160, 120) in a picture 320 wide
        // starts at byte (120 * 320 + 160) * 4 = 154240.
        const uint8_t* p = raw.data() + (size_t(y) * width + x) * 4;
        std::array<int, 3> rgb{};
        const GLenum names[3] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B};
        for (int c = 0; c < 3; ++c)
        {
            const GLint from = Parameter(texture, names[c]);
            // The swizzle names the stored channel that feeds this one. With bytes 200, 100, 50,
            // 255 and red taken from GL_BLUE, red reads byte 2, which is 50.
            rgb[c] = from == GL_RED ? p[0] : from == GL_GREEN ? p[1] : from == GL_BLUE ? p[2] : p[3];
        }
        return rgb;
    }
    // GL answers for the bound texture, so the texture is bound for the query and the earlier
    // binding is put back, leaving the device's state as it was.
    static GLint Parameter(GLuint texture, GLenum name)
    {
        GLint previous = 0, value = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        return value;
    }
};

TEST_F(VideoTextureGLES, TwoSamplesInARowLeaveOneLiveTextureAndOnePicture)
{
    CMVideoSampling sampling;
    CMVideoSamplingOpen(&sampling);
    ASSERT_NE(sampling.cvTextureCache, nullptr);
    EXPECT_EQ(CMVideoSamplingLastTexture(&sampling), 0u);

    uint32_t w = 0, h = 0;
    const uintptr_t first = CMVideoSamplingTakeSample(&sampling, SolidPicture(8, 4, 10, 20, 30), &w, &h);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(CMVideoSamplingLastTexture(&sampling), first);
    // A weak pointer watches the first texture without owning it; a strong one would keep it alive
    // and make the expiry check below fail.
    std::weak_ptr<VideoCacheTexture> firstTexture = sampling.cvTextureCacheTexture;

    VideoImageBufferRef second = SolidPicture(8, 4, 200, 100, 50);
    const uintptr_t secondName = CMVideoSamplingTakeSample(&sampling, second, &w, &h);
    ASSERT_NE(secondName, 0u);
    EXPECT_TRUE(firstTexture.expired());
    // GL may give a deleted name out again, so a name that still exists is accepted if it is now
    // the second texture's.
    EXPECT_TRUE(glIsTexture(GLuint(first)) == GL_FALSE || GLuint(first) == GLuint(secondName))
        << "the first frame's texture outlived the second sample";
    EXPECT_EQ(sampling.cvImageBuffer, second);
    // The sampling holds the sole reference, so replacing or closing it is enough to free the
    // texture.
    EXPECT_EQ(sampling.cvTextureCacheTexture.use_count(), 1);

    const GLuint name = GLuint(secondName);
    EXPECT_EQ(Parameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Parameter(name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Sampled(name, 8, 4, 0, 0), (std::array<int, 3>{50, 100, 200}));

    CMVideoSamplingClose(&sampling);
    EXPECT_EQ(sampling.cvTextureCache, nullptr);
    EXPECT_EQ(sampling.cvImageBuffer, nullptr);
    EXPECT_EQ(CMVideoSamplingLastTexture(&sampling), 0u);
}

TEST_F(VideoTextureGLES, FailuresPrintTheirLineAndGiveNoTexture)
{
    VideoTextureCacheRef cache = CreateCVTextureCache();
    ASSERT_NE(cache, nullptr);
    {
        // The capture has its own scope, so it has ended before the second one below begins.
        ConsoleCapture console;
        // A picture of another size than asked for.
        EXPECT_EQ(CreateTextureFromCVTextureCache(cache, SolidPicture(8, 4, 0, 0, 0), 16, 4), nullptr);
        EXPECT_EQ(console.Get(), "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661");
    }
    // Without a current device the cache itself can't be made, which prints a different line and
    // code from the failed texture above.
    SetGfxDevice(nullptr);
    ConsoleCapture console;
    EXPECT_EQ(CreateCVTextureCache(), nullptr);
    EXPECT_EQ(console.Get(), "Error at CVOpenGLESTextureCacheCreate: -6660");
}

TEST_F(VideoTextureGLES, TheReadablePictureAndItsTextureComeTogether)
{
    VideoTextureCacheRef cache = CreateCVTextureCache();
    VideoImageBufferRef image;
    VideoCacheTextureRef texture = CreateReadableRTFromCVTextureCache(cache, 16, 8, &image);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16u);
    // 16 pixels of 4 bytes make 64, so the rows carry no padding.
    EXPECT_EQ(image->bytesPerRow, 64u);
    EXPECT_NE(GetGLTextureFromCVTextureCache(texture), 0u);
    EXPECT_EQ(GetTextureFromCVTextureCache(texture), uintptr_t(GetGLTextureFromCVTextureCache(texture)));
    EXPECT_NE(GetTextureIDFromCVTextureCache(texture), 0u);
}

class HostPlayerTextureGLES : public VideoTextureGLES
{
protected:
    // Members go in reverse order: the player first, then the delegate it points to, and last the
    // clock scope, which drains the kit's queues once no player is left.
    KitClockScope clock;
    RecordingDelegate events;
    host::VideoPlayer player;
};

TEST_F(HostPlayerTextureGLES, TheFrameAtHalfASecondReadsBackItsColour)
{
    player.delegate = &events;
    ASSERT_TRUE(player.loadVideo(FixtureURL("solid1s.webm")));
    // Waits for any event, not just for "ready", so a load error ends the wait and shows up in the
    // next comparison.
    ASSERT_TRUE(PumpUntil([&] { return !events.events.empty(); }));
    ASSERT_EQ(events.events, std::vector<std::string>{"ready"});
    ASSERT_TRUE(player.playToTexture());
    // The clock has not moved: no sample yet.
    EXPECT_EQ(player.curFrameTexture(), 0u);

    // Moves the kit's clock from 100.0 to 100.5, which puts playback at half a second.
    g_KitNow = g_KitNow + 0.5;
    const uintptr_t texture = player.curFrameTexture();
    ASSERT_NE(texture, 0u);
    // Kept for the comparison after the second call: an unchanged picture shows that no new one
    // was taken.
    const VideoImageBufferRef picture = player.sampling().cvImageBuffer;
    // Again at the same playback time: the same texture, no sample read.
    EXPECT_EQ(player.curFrameTexture(), texture);
    EXPECT_EQ(player.sampling().cvImageBuffer, picture);
    EXPECT_EQ(player.videoSize().width, 320);
    EXPECT_EQ(player.videoSize().height, 240);

    const std::array<int, 3> expected = SolidMovieColour();
    // Reads the middle texel, away from the edges. The tolerance of 2 per channel leaves room for
    // small differences between the decoded movie and the directly converted planes.
    const std::array<int, 3> centre = Sampled(GLuint(texture), 320, 240, 160, 120);
    EXPECT_NEAR(centre[0], expected[0], 2);
    EXPECT_NEAR(centre[1], expected[1], 2);
    EXPECT_NEAR(centre[2], expected[2], 2);
    // Unloaded inside the test, while the device is still set; the player member itself is
    // destroyed only after TearDown has cleared it.
    player.unloadPlayer();
    EXPECT_EQ(player.curFrameTexture(), 0u);
}
} // namespace video_texture_gles_tests
} // namespace
