// The WebM media on webm-make's fixtures: how it opens (prefixes, codecs,
// frame rates, counts, split alpha), what it decodes (libvpx's own pictures,
// past the end), and where it seeks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "Runtime/Video/WebM/VP8VideoMedia.h"
#include "Runtime/Video/WebM/VororVP8Reader.h"
#include "Runtime/Video/WebM/WebmIndex.h"
#include "tests/Runtime/Video/WebM/WebMFixtures.h"
#include "tests/support/ConsoleCapture.h"

using webmtest::Fixture;

namespace
{
namespace media_tests
{
// Every picture of the fixture as libvpx decodes its frames, flipped bottom row first: Y, U, V planes.
std::vector<std::vector<uint8_t>> ReferencePlanes(const std::string& path, size_t frames)
{
    // The same reader and index that the media code has supply the frame bytes, so only the
    // decoding is independent of it.
    vp8_types::VororVP8Reader reader;
    reader.Open(path.c_str(), 0, 0);
    vp8_types::WebmIndex index;
    EXPECT_EQ(index.Build(reader), vp8_types::kWebmIndexOk);
    vpx_codec_ctx_t codec;
    vpx_codec_dec_cfg_t config{};
    config.threads = 1;
    vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &config, 0);
    std::vector<std::vector<uint8_t>> out;
    for (const vp8_types::WebmBlock& block : index.blocks)
    {
        // Pictures are on track 1 in the fixtures; blocks of other tracks are passed over, as is
        // everything after the requested number.
        if (block.track != 1 || out.size() >= frames)
            continue;
        // Only the first frame of a block is used, which supposes one picture in each block.
        const vp8_types::WebmFrame& frame = index.frames[block.firstFrame];
        std::vector<uint8_t> bytes(frame.size);
        EXPECT_EQ(reader.Read(int64_t(frame.position), int32_t(frame.size), bytes.data()), 0);
        // Frames go in one after another in file order with none left out, because a VP8 frame may
        // be predicted from earlier ones.
        EXPECT_EQ(vpx_codec_decode(&codec, bytes.data(), unsigned(bytes.size()), nullptr, 0), VPX_CODEC_OK);
        vpx_codec_iter_t iter = nullptr;
        // The image belongs to the codec and lasts only until its next decode, so its rows are
        // copied out at once.
        vpx_image_t* img = vpx_codec_get_frame(&codec, &iter);
        std::vector<uint8_t> planes;
        for (int p = 0; p < 3; ++p)
        {
            // Chroma planes are half the size in both directions: 32x24 for a 64x48 picture.
            const unsigned w = p ? img->d_w / 2 : img->d_w, h = p ? img->d_h / 2 : img->d_h;
            for (unsigned row = 0; row < h; ++row)
            {
                const uint8_t* line = img->planes[p] + ptrdiff_t(h - 1 - row) * img->stride[p];
                planes.insert(planes.end(), line, line + w);
            }
        }
        out.push_back(std::move(planes));
    }
    vpx_codec_destroy(&codec);
    return out;
}

// Joins the planes in the same order as ReferencePlanes and without row padding, so that the two
// vectors can be compared directly. A 64x48 picture gives 3072 + 2 * 768 = 4608 bytes.
std::vector<uint8_t> PlanesOf(const webmtest::Planes& p)
{
    std::vector<uint8_t> out;
    for (const ImageBuffer* image : { &p.y, &p.u, &p.v })
        for (int row = 0; row < image->GetHeight(); ++row)
            out.insert(out.end(), image->GetRow(row), image->GetRow(row) + image->GetWidth());
    return out;
}
} // namespace media_tests
} // namespace

using namespace media_tests;

TEST(VP8VideoMedia, ReaderPicksTheProviderByScheme)
{
    // Only http and https, in any letter case, go to the web provider. A file scheme, a plain path
    // and a drive letter with its colon all stay local.
    const struct
    {
        const char* path;
        bool web;
    } cases[] = { { "http://h/a.webm", true }, { "HTTPS://h/a.webm", true }, { "file:///a.webm", false }, { "FILE://a.webm", false },
        { "a.webm", false }, { "/dir/a.webm", false }, { "c:/a.webm", false } };
    for (const auto& c : cases)
        EXPECT_EQ(vp8_types::VororVP8Reader::IsWebPath(c.path), c.web) << c.path;
    vp8_types::VororVP8Reader reader;
    // A null path is refused, and the reader then answers -1 to every later question as one that
    // was never opened.
    EXPECT_EQ(reader.Open(nullptr, 0, 0), -1);
    EXPECT_EQ(reader.Read(0, 4, nullptr), -1);
    EXPECT_EQ(reader.Length(nullptr, nullptr), -1);
}

TEST(VP8VideoMedia, FileSchemeInAnyCaseOpensTheLocalFile)
{
    for (const char* prefix : { "file://", "FILE://", "File://" })
    {
        VP8VideoMedia media;
        ASSERT_TRUE(media.Open((prefix + Fixture("basic")).c_str())) << prefix;
        EXPECT_EQ(media.GetWidth(), 64u);
        EXPECT_EQ(media.GetHeight(), 48u);
    }
}

TEST(VP8VideoMedia, OtherVideoCodecsAreRefusedByName)
{
    // The capture has to be in place before Open, which is where the refusal is logged.
    ConsoleCapture capture;
    VP8VideoMedia media;
    const std::string path = Fixture("vp9");
    EXPECT_FALSE(media.Open(path.c_str()));
    EXPECT_EQ(capture.Count("Error: Unsupported video codec 'VP9' found in " + path), 1u) << capture.Get();
    EXPECT_FALSE(media.IsOpen());
    // A refused file leaves the media closed, so even frame 0 cannot be sought.
    EXPECT_FALSE(media.SeekToFrame(0));
}

TEST(VP8VideoMedia, FrameRatesAndCounts)
{
    // The count is the duration times the whole part of the rate, rounded down. For the last row
    // 1.6 * 12 = 19.2 gives 19, where the full rate of 12.5 would give 20.
    const struct
    {
        const char* fixture;
        float rate;
        int64_t count;
    } cases[] = {
        { "basic", 25.0f, 250 },    // 10 s at 25 from the default duration
        { "ntsc", 29.97f, 290 },    // 33,366,666 ns; the whole rate 29 counts
        { "estimate", 25.0f, 40 },  // no default duration: 40 ms frames measured
        { "noduration", 25.0f, 0 }, // no segment duration: nothing to count
        { "trackfps", 12.5f, 19 },  // the track's own frame rate first: 1.6 s at the whole rate 12
    };
    for (const auto& c : cases)
    {
        VP8VideoMedia media;
        ASSERT_TRUE(media.Open(Fixture(c.fixture).c_str())) << c.fixture;
        // The rate comes from a duration in whole nanoseconds and is not exact: 1e9 / 33,366,666
        // is about 29.97003, which is 0.00003 off.
        EXPECT_NEAR(media.GetAttributes().GetFrameRate(), c.rate, 1e-4) << c.fixture;
        EXPECT_EQ(media.GetFrameCount(), c.count) << c.fixture;
        EXPECT_EQ(int64_t(media.GetAttributes().GetFrameCount()), c.count) << c.fixture;
    }
}

TEST(VP8VideoMedia, WithoutADurationEverySeekIsRefused)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("noduration").c_str()));
    // The frame count is 0 here, so no index is in range, not even the first.
    EXPECT_FALSE(media.SeekToFrame(0));
    EXPECT_FALSE(media.SeekToTime(0.1));
    // Pictures still come.
    webmtest::Planes planes(64, 48);
    EXPECT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
}

TEST(VP8VideoMedia, SplitAlphaHalvesTheReportedWidth)
{
    SimpleMediaAttributes request;
    // This format in the request marks the file as carrying its alpha beside the colour. The coded
    // picture is 1280 wide, and half of that is reported.
    request.SetPixelFormat(3);
    VP8VideoMedia media;
    ASSERT_TRUE(media.OpenResource(Fixture("split").c_str(), 0, 0, &request));
    int32_t w = 0, h = 0;
    media.GetAttributes().GetSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 720);
    EXPECT_EQ(media.GetAttributes().GetPixelFormat(), 3);
    EXPECT_EQ(media.GetAttributes().GetMediaKind(), 4);
    // Decoded as RGBA, the alpha comes from the right half of the coded picture.
    ImageBuffer image(640, 720, kTexFormatRGBA32);
    EXPECT_TRUE(media.DecodeNextImage(&image, nullptr));
}

TEST(VP8VideoMedia, AlphaStreamFillsTheRightHalfOfTheLumaPlane)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("alpha").c_str()));
    EXPECT_EQ(media.GetAttributes().GetPixelFormat(), 1);
    // The luma plane has to be twice the picture's width: colour goes into columns 0 to 63 and
    // alpha into 64 to 127.
    webmtest::Planes planes(128, 48);
    ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    // The alpha picture is a disc (235) on black (16): both appear on the right.
    bool sawDisc = false, sawClear = false;
    for (int row = 0; row < 48; ++row)
        for (int x = 64; x < 128; ++x)
        {
            const int a = planes.y.GetRow(row)[x];
            // The coding is lossy, so the disc and the background are recognised by wide limits,
            // not by their exact values.
            sawDisc |= a > 200;
            sawClear |= a < 40;
        }
    EXPECT_TRUE(sawDisc);
    EXPECT_TRUE(sawClear);
    ImageBuffer image(64, 48, kTexFormatRGBA32);
    // This decodes the second picture, because the call for planes has already used up the first.
    // Here alpha is byte 3 of each pixel.
    ASSERT_TRUE(media.DecodeNextImage(&image, nullptr));
    bool transparent = false, opaque = false;
    for (int row = 0; row < 48; ++row)
        for (int x = 0; x < 64; ++x)
        {
            transparent |= image.GetRow(row)[x * 4 + 3] < 40;
            opaque |= image.GetRow(row)[x * 4 + 3] > 200;
        }
    EXPECT_TRUE(transparent);
    EXPECT_TRUE(opaque);
}

TEST(VP8VideoMedia, PlanesEqualLibvpxsOwnDecode)
{
    const std::vector<std::vector<uint8_t>> reference = ReferencePlanes(Fixture("basic"), 30);
    // Without this check a short reference would let the loop below end early and pass.
    ASSERT_EQ(reference.size(), 30u);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("basic").c_str()));
    webmtest::Planes planes(64, 48);
    for (size_t i = 0; i < reference.size(); ++i)
    {
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, &info));
        EXPECT_EQ(info.frameIndex, int64_t(i));
        // Times follow from the index at 25 per second: picture 29 is at 1.16 s.
        EXPECT_NEAR(info.time, double(i) / 25.0, 1e-9) << i;
        ASSERT_EQ(PlanesOf(planes), reference[i]) << "picture " << i;
    }
}

TEST(VP8VideoMedia, SeeksLandOnTheirPicture)
{
    // The whole clip is decoded, since the targets below reach up to 249.
    const std::vector<std::vector<uint8_t>> reference = ReferencePlanes(Fixture("basic"), 250);
    ASSERT_EQ(reference.size(), 250u);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("basic").c_str()));
    // The current frame: nothing to do.
    EXPECT_TRUE(media.SeekToFrame(0));
    // Valid indices run from 0 to 249; the count itself is already outside.
    EXPECT_FALSE(media.SeekToFrame(250));
    EXPECT_FALSE(media.SeekToFrame(-1));
    webmtest::Planes planes(64, 48);
    // The targets go forward, back, to the last picture, to the first and forward again. Each must
    // decode exactly as in an unbroken run, which fails if the decoder keeps state from the old
    // position.
    for (int64_t target : { 100, 37, 249, 0, 26 })
    {
        ASSERT_TRUE(media.SeekToFrame(target)) << target;
        // A seek only places the media before its target. The decode that follows delivers that
        // picture and moves on by one.
        EXPECT_EQ(media.GetCurrentFrame(), target);
        VideoFrameInfo info;
        ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, &info));
        EXPECT_EQ(info.frameIndex, target);
        EXPECT_EQ(PlanesOf(planes), reference[size_t(target)]) << "after a seek to " << target;
    }
    ASSERT_TRUE(media.Rewind());
    EXPECT_EQ(media.GetCurrentFrame(), 0);
    ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    EXPECT_EQ(PlanesOf(planes), reference[0]);
    // Picture 0 has just been decoded, so skipping nine passes over 1 to 9 and leaves 10 as the
    // next.
    EXPECT_TRUE(media.SkipFrames(9));
    ASSERT_TRUE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    EXPECT_EQ(PlanesOf(planes), reference[10]);
}

TEST(VP8VideoMedia, PastTheLastFrameCountersMoveAndThePictureStays)
{
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(Fixture("noduration").c_str()));
    ImageBuffer image(64, 48, kTexFormatRGBA32);
    // This uses up the fixture's ten pictures, 0 to 9.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(media.DecodeNext(&image));
    // A copy is needed because the next decode is given the same image.
    const std::vector<uint8_t> last(image.GetData(), image.GetData() + 64 * 48 * 4);
    VideoFrameInfo info;
    // Decoding past the end still returns true, so a caller cannot find the end from the result.
    // It has to compare the reported index with the frame count.
    EXPECT_TRUE(media.DecodeNextImage(&image, &info));
    EXPECT_EQ(info.frameIndex, 10);
    EXPECT_EQ(media.GetCurrentFrame(), 11);
    // The time follows the counter and not the picture on show: 11 / 25 = 0.44 s.
    EXPECT_NEAR(media.GetCurrentTime(), 11 / 25.0, 1e-6);
    EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + 64 * 48 * 4), last);
}

TEST(VP8VideoMedia, ClosedMediaAnswersFalse)
{
    VP8VideoMedia media;
    ImageBuffer image(64, 48, kTexFormatRGBA32);
    EXPECT_FALSE(media.DecodeNext(&image));
    // A closed media answers -1, which sets it apart from an open one without a duration, where
    // the count is 0.
    EXPECT_EQ(media.GetFrameCount(), -1);
    ASSERT_TRUE(media.Open(Fixture("basic").c_str()));
    EXPECT_TRUE(media.Close());
    EXPECT_FALSE(media.DecodeNext(&image));
    EXPECT_FALSE(media.Rewind());
    EXPECT_EQ(media.GetFrameCount(), -1);
    // Closing also clears the attributes, so nothing of the old file is reported.
    EXPECT_EQ(media.GetAttributes().GetAudioTrackCount(), 0);
    // Opened again after closing.
    EXPECT_TRUE(media.Open(Fixture("basic").c_str()));
    // Mode 'w' is refused even for a file that has just opened without trouble.
    EXPECT_FALSE(media.OpenRange(Fixture("basic").c_str(), 0, 0, 'w', nullptr));
}
