// Media attributes as a playback and a media exchange them, and the byte
// sources under the WebM reader: a window of a file, a downloaded body.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/VideoDataProvider.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace provider_tests
{
// The tests call this to work out which file byte a read must return, so it has to stay a pure
// function of the index.
uint8_t NumberedByte(size_t i);

std::string WriteNumberedFile(const testsupport::TempFolder& folder, const std::string& name, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = NumberedByte(i);
    testsupport::writeFile(folder.path(name), bytes);
    return folder.path(name);
}

uint8_t NumberedByte(size_t i)
{
    // Seven times i alone repeats after 256 bytes, so i >> 8 shifts each block of 256 by one:
    // index 0 gives 0 and index 256 gives 1. A read that is off by exactly 256 bytes therefore
    // still shows.
    return uint8_t(i * 7 + (i >> 8));
}
} // namespace provider_tests
} // namespace

using namespace provider_tests;

TEST(VideoMediaAttributes, SizeSetsTheCropAndOutOfRangeTracksAnswerNothing)
{
    SimpleMediaAttributes a;
    int32_t x, y, w, h;
    // Before a size is set the rectangle reads as -1, not as an empty one at 0.
    a.GetCropRect(x, y, w, h);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(h, -1);
    // Setting the size also resets the crop to the whole picture.
    a.SetSize(640, 360);
    a.GetCropRect(x, y, w, h);
    EXPECT_EQ((std::vector<int32_t>{ x, y, w, h }), (std::vector<int32_t>{ 0, 0, 640, 360 }));
    a.SetAudioTrackCount(2);
    a.SetAudioLanguage(1, "fra");
    // With two tracks only 0 and 1 exist. Setting track 5 neither grows the list nor fails, and
    // reading it gives an empty string or 0.
    a.SetAudioLanguage(5, "deu");
    EXPECT_EQ(a.GetAudioLanguage(5), "");
    EXPECT_EQ(a.GetAudioChannelCount(5), 0);
    EXPECT_EQ(a.GetMediaKind(), 6);
    EXPECT_EQ(a.GetAuxModeA(), 1);
    EXPECT_EQ(a.GetAuxModeB(), 2);
}

TEST(VideoMediaAttributes, CloneCopiesEveryValueAndTrack)
{
    SimpleMediaAttributes a;
    a.SetTag(9);
    a.SetSize(320, 200);
    // The crop has to follow SetSize, which would otherwise overwrite it with 0, 0, 320, 200.
    a.SetCropRect(1, 2, 300, 190);
    a.SetPixelAspect(2.0f, 0.5f);
    a.SetFrameRate(29.97f);
    a.SetFrameCount(290);
    a.SetPixelFormat(3);
    a.SetAudioTrackCount(2);
    a.SetAudioChannelCount(0, 2);
    a.SetAudioSampleRate(0, 44100);
    a.SetAudioLanguage(0, "eng");
    a.SetAudioChannelCount(1, 6);
    a.SetAudioLanguage(1, "jpn");
    MediaAttributes* copy = a.Clone(kMemVideo);
    int32_t x, y, w, h;
    copy->GetCropRect(x, y, w, h);
    EXPECT_EQ((std::vector<int32_t>{ x, y, w, h }), (std::vector<int32_t>{ 1, 2, 300, 190 }));
    float ax, ay;
    copy->GetPixelAspect(ax, ay);
    EXPECT_EQ(ax, 2.0f);
    EXPECT_EQ(ay, 0.5f);
    EXPECT_EQ(copy->GetTag(), 9);
    EXPECT_EQ(copy->GetFrameRate(), 29.97f);
    EXPECT_EQ(copy->GetFrameCount(), 290u);
    EXPECT_EQ(copy->GetPixelFormat(), 3);
    ASSERT_EQ(copy->GetAudioTrackCount(), 2);
    EXPECT_EQ(copy->GetAudioSampleRate(0), 44100u);
    EXPECT_EQ(copy->GetAudioLanguage(0), "eng");
    EXPECT_EQ(copy->GetAudioChannelCount(1), 6);
    EXPECT_EQ(copy->GetAudioLanguage(1), "jpn");
    // The clone lives in memory taken under kMemVideo, so it is destroyed by hand and then freed
    // under the same label. A plain delete would bypass that allocator.
    copy->~MediaAttributes();
    FreeMemory(copy, kMemVideo);
}

TEST(VideoDataFileProvider, WindowPositionsAreRelativeAndEndAtItsEnd)
{
    testsupport::TempFolder folder("video-provider");
    const std::string path = WriteNumberedFile(folder, "5000.bin", 5000);
    VideoDataFileProvider p;
    // A size of 0 means up to the end of the file: 5000 - 1000 leaves 4000 bytes.
    ASSERT_TRUE(p.Open(path.c_str(), 1000, 0));
    EXPECT_EQ(p.GetSize(), 4000u);
    // The bytes expected below run from 133 to 196, so one left at 0xEE (238) by a short copy
    // fails the comparison.
    std::vector<uint8_t> buffer(100, 0xEE);
    // Only 10 bytes lie between 3990 and the window's end at 4000. Window position 3990 is file
    // position 4990.
    EXPECT_EQ(p.ReadAt(3990, 100, buffer.data()), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(buffer[i], NumberedByte(4990 + i)) << i;
    // At and past the window's end: nothing, never a wrapped-around length.
    EXPECT_EQ(p.ReadAt(4000, 100, buffer.data()), 0u);
    EXPECT_EQ(p.ReadAt(4500, 100, buffer.data()), 0u);
    // Seek and GetPosition count from the window's start, so 100 is file byte 1100, and reading 4
    // bytes moves the position to 104.
    ASSERT_TRUE(p.Seek(100));
    EXPECT_EQ(p.GetPosition(), 100u);
    EXPECT_EQ(p.Read(4, buffer.data()), 4u);
    EXPECT_EQ(buffer[0], NumberedByte(1100));
    EXPECT_EQ(p.GetPosition(), 104u);
}

TEST(VideoDataFileProvider, SizedWindowAndMissingFile)
{
    testsupport::TempFolder folder("video-provider");
    const std::string path = WriteNumberedFile(folder, "300.bin", 300);
    VideoDataFileProvider p;
    // The window ends after 20 bytes although the file goes on to 300, so a read of 64 is cut to
    // 20.
    ASSERT_TRUE(p.Open(path.c_str(), 10, 20));
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(p.ReadAt(0, 64, buffer.data()), 20u);
    EXPECT_EQ(buffer[0], NumberedByte(10));
    // An offset past the file's end is refused rather than wrapping the size.
    EXPECT_FALSE(p.Open(path.c_str(), 301, 0));
    // The failed Open has also let go of the window opened before it, so nothing of the old file
    // can still be read.
    EXPECT_EQ(p.ReadAt(0, 4, buffer.data()), 0u);
    EXPECT_FALSE(p.Open(folder.path("missing.bin").c_str(), 0, 0));
    EXPECT_EQ(p.Read(4, buffer.data()), 0u);
    // With no file open even position 0 is refused.
    EXPECT_FALSE(p.Seek(0));
}

TEST(VideoDataWebProvider, HoldsTheWindowOfTheBody)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    VideoDataWebProvider p;
    // Byte i of this body has the value i, so a window that starts at 10 holds 10 to 99, which is
    // 90 bytes.
    ASSERT_TRUE(p.Open(server.url("/bytes/100").c_str(), 10, 0));
    ASSERT_EQ(p.GetSize(), 90u);
    std::vector<uint8_t> buffer(200);
    EXPECT_EQ(p.ReadAt(0, 200, buffer.data()), 90u);
    for (size_t i = 0; i < 90; ++i)
        ASSERT_EQ(buffer[i], uint8_t(10 + i));
    EXPECT_EQ(p.ReadAt(90, 1, buffer.data()), 0u);
    p.Seek(80);
    // The position moves by the bytes delivered, not by those asked for: 80 + 10 = 90, not 130.
    EXPECT_EQ(p.Read(50, buffer.data()), 10u);
    EXPECT_EQ(p.GetPosition(), 90u);

    VideoDataWebProvider beyond;
    // An offset beyond the 100-byte body fails the Open and leaves a size of 0, where 100 - 150 in
    // unsigned numbers would be huge.
    EXPECT_FALSE(beyond.Open(server.url("/bytes/100").c_str(), 150, 0));
    EXPECT_EQ(beyond.GetSize(), 0u);
    VideoDataWebProvider sized;
    // A size other than 0 caps the window, here at 5 of the 90 bytes after the offset.
    ASSERT_TRUE(sized.Open(server.url("/bytes/100").c_str(), 10, 5));
    EXPECT_EQ(sized.GetSize(), 5u);
}
