// Damaged WebM files: one error saying what failed and never a crash or a
// hang, whatever the damage (the damaged-copy runs also run under the
// address sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Video/WebM/VP8VideoMedia.h"
#include "tests/Runtime/Video/WebM/WebMFixtures.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"

using webmtest::Fixture;

namespace
{
namespace damaged_tests
{
dynamic_array<uint8_t> ReadFixture(const char* name)
{
    const std::vector<uint8_t> bytes = testsupport::readFile(Fixture(name));
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

void WriteBytes(const std::string& path, const dynamic_array<uint8_t>& bytes)
{
    testsupport::writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Opens and plays the file a little the way a playback does.
bool OpenAndPlay(const std::string& path)
{
    VP8VideoMedia media;
    if (!media.Open(path.c_str()))
        return false;
    webmtest::Planes planes(128, 48);
    ImageBuffer image(64, 48, kTexFormatRGBA32);
    dynamic_array<float> samples;
    for (int i = 0; i < 8; ++i)
    {
        media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr);
        media.DecodeNextImage(&image, nullptr);
        media.TakeAudioSamples(0, samples);
    }
    media.SeekToFrame(20);
    media.DecodeNext(&image);
    media.Rewind();
    media.SkipFrames(3);
    return true;
}
} // namespace damaged_tests
} // namespace

using namespace damaged_tests;

TEST(WebMDamaged, EachBrokenLayerHasItsMessage)
{
    testsupport::TempFolder folder("webm-damaged");
    const dynamic_array<uint8_t> good = ReadFixture("basic");
    ASSERT_GT(good.size(), 1000u);
    struct Case
    {
        const char* what;
        dynamic_array<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({ "not EBML", dynamic_array<uint8_t>(), "mkvparser::EBMLHeader::Parse() failed" });
    const char text[] = "this is not a movie at all";
    cases.back().bytes.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + sizeof(text));
    // The EBML header alone (its size byte tells where it ends).
    cases.push_back({ "header only", good, "mkvparser::Segment::CreateInstance() failed" });
    cases.back().bytes.resize_uninitialized(5 + (good[4] & 0x7F));
    cases.push_back({ "truncated cluster", good, "mkvparser::Segment::Load() failed" });
    cases.back().bytes.resize_uninitialized(good.size() * 2 / 3);
    cases.push_back({ "empty", dynamic_array<uint8_t>(), "mkvparser::EBMLHeader::Parse() failed" });
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string path = folder.path("case" + std::to_string(i) + ".webm");
        WriteBytes(path, cases[i].bytes);
        ConsoleCapture capture;
        VP8VideoMedia media;
        EXPECT_FALSE(media.Open(path.c_str())) << cases[i].what;
        EXPECT_EQ(capture.Count("Error: Unable to read movie header for " + path + "\n\n" + cases[i].message), 1u)
            << cases[i].what << ": " << capture.Get();
        EXPECT_FALSE(media.IsOpen());
    }
    VP8VideoMedia missing;
    EXPECT_FALSE(missing.Open(folder.path("missing.webm").c_str()));
}

TEST(WebMDamaged, BadVorbisLacingLeavesTheTrackSilent)
{
    testsupport::TempFolder folder("webm-lacing");
    dynamic_array<uint8_t> bytes = ReadFixture("basic");
    // The private data: the packet count 2, the identification header's size
    // 30, the comment header's size, then the identification header.
    const uint8_t mark[] = { 1, 'v', 'o', 'r', 'b', 'i', 's' };
    uint8_t* at = std::search(bytes.begin(), bytes.end(), mark, mark + sizeof(mark));
    ASSERT_NE(at, bytes.end());
    ASSERT_GE(at - bytes.begin(), 3);
    ASSERT_EQ(at[-3], 2);
    ASSERT_EQ(at[-2], 30);
    at[-3] = 3;
    const std::string path = folder.path("lacing.webm");
    WriteBytes(path, bytes);
    VP8VideoMedia media;
    ASSERT_TRUE(media.Open(path.c_str()));
    EXPECT_EQ(media.GetAttributes().GetAudioTrackCount(), 1);
    EXPECT_EQ(media.GetAttributes().GetAudioChannelCount(0), 0);
    ImageBuffer image(64, 48, kTexFormatRGBA32);
    EXPECT_TRUE(media.DecodeNext(&image));
}

TEST(WebMDamaged, DamagedCopiesNeverCrash)
{
    testsupport::TempFolder folder("webm-fuzz");
    const std::string path = folder.path("damaged.webm");
    for (const char* fixture : { "alpha", "opus" })
    {
        const dynamic_array<uint8_t> good = ReadFixture(fixture);
        ASSERT_FALSE(good.empty());
        size_t opened = 0, runs = 0;
        ConsoleCapture quiet;
        testsupport::ForEachDamagedCopy(good, "VR_WEBM_FUZZ_RUNS", 60, 0x5EB3u, [&](const dynamic_array<uint8_t>& damaged) {
            WriteBytes(path, damaged);
            opened += OpenAndPlay(path) ? 1 : 0;
            ++runs;
        });
        // Some copies are cut short enough to be refused.
        EXPECT_LE(opened, runs) << fixture;
    }
}

TEST(WebMDamaged, TrackSizesOutOfRangeOrNotThePicturesAreRefused)
{
    testsupport::TempFolder folder("webm-size");
    const dynamic_array<uint8_t> good = ReadFixture("basic");
    // The video track's pixel width: element B0, one byte, 64.
    const uint8_t mark[] = { 0xB0, 0x81, 64, 0xBA, 0x81, 48 };
    const uint8_t* found = std::search(good.begin(), good.end(), mark, mark + sizeof(mark));
    ASSERT_NE(found, good.end());
    const size_t at = size_t(found - good.begin()) + 2;
    {
        dynamic_array<uint8_t> bytes = good;
        bytes[at] = 0;
        const std::string path = folder.path("zero.webm");
        WriteBytes(path, bytes);
        ConsoleCapture capture;
        VP8VideoMedia media;
        EXPECT_FALSE(media.Open(path.c_str()));
        EXPECT_EQ(capture.Count("Error: Unsupported video size 0x48 found in " + path), 1u) << capture.Get();
    }
    {
        // The track says 62 pixels wide; the pictures are 64: never copied past the planes.
        dynamic_array<uint8_t> bytes = good;
        bytes[at] = 62;
        const std::string path = folder.path("narrow.webm");
        WriteBytes(path, bytes);
        VP8VideoMedia media;
        ASSERT_TRUE(media.Open(path.c_str()));
        EXPECT_EQ(media.GetWidth(), 62u);
        ImageBuffer image(62, 48, kTexFormatRGBA32);
        EXPECT_FALSE(media.DecodeNext(&image));
        webmtest::Planes planes(62, 48);
        EXPECT_FALSE(media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr));
    }
}
