// Damaged WebM files: one error saying what failed and never a crash or a
// hang, whatever the damage (the damaged-copy runs also run under the
// address sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Video/WebM/VP8VideoMedia.h"
#include "Runtime/Video/WebM/VororVP8Reader.h"
#include "Runtime/Video/WebM/WebmIndex.h"
#include "tests/Runtime/Video/WebM/WebMFixtures.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"

using webmtest::Fixture;

namespace
{
namespace damaged_tests
{
// readFile returns a std::vector, but the tests cut and patch a dynamic_array with
// resize_uninitialized and indexed writes, so the bytes are copied over once here.
dynamic_array<uint8_t> ReadFixture(const char* name)
{
    const std::vector<uint8_t> bytes = testsupport::readFile(Fixture(name));
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

// The way back from ReadFixture: writeFile takes a std::vector. An empty array gives an empty
// file, which the "empty" case below relies on.
void WriteBytes(const std::string& path, const dynamic_array<uint8_t>& bytes)
{
    testsupport::writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Opens and plays the file a little the way a playback does.
bool OpenAndPlay(const std::string& path)
{
    VP8VideoMedia media;
    // A refused file counts as a good outcome too; the caller only tallies how many copies got
    // past Open.
    if (!media.Open(path.c_str()))
        return false;
    webmtest::Planes planes(128, 48);
    ImageBuffer image(64, 48, kTexFormatRGBA32);
    dynamic_array<float> samples;
    for (int i = 0; i < 8; ++i)
    {
        // The results are dropped on purpose. With damaged data each of these calls may fail, and
        // the loop carries on so that decoding after a failure is exercised as well.
        media.DecodeNextPlanes(&planes.y, &planes.u, &planes.v, nullptr);
        media.DecodeNextImage(&image, nullptr);
        media.TakeAudioSamples(0, samples);
    }
    // Seeking, decoding, rewinding and skipping follow whether or not the pictures above decoded,
    // so the jumps also start from a state that a failed decode left behind.
    media.SeekToFrame(20);
    media.DecodeNext(&image);
    media.Rewind();
    media.SkipFrames(3);
    return true;
}
} // namespace damaged_tests
} // namespace

using namespace damaged_tests;

// Each case damages the file one layer deeper than the header check, and the expected text names
// the parser step that gave up. Open must fail, log that text exactly once and leave the media
// closed.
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
    // The case is filled through cases.back(), so this must come before the next push_back. sizeof
    // also counts the text's closing zero byte.
    cases.back().bytes.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + sizeof(text));
    // The EBML header alone (its size byte tells where it ends).
    cases.push_back({ "header only", good, "mkvparser::Segment::CreateInstance() failed" });
    // Five is the four-byte EBML id plus one size byte. In that size byte the top bit marks a
    // one-byte size and the low seven bits hold the value: 0x9F would mean 31 bytes of payload, so
    // 36 bytes are kept.
    cases.back().bytes.resize_uninitialized(5 + (good[4] & 0x7F));
    cases.push_back({ "truncated cluster", good, "mkvparser::Segment::Load() failed" });
    // Two thirds of the file leaves the header and the start of the segment intact, so the failure
    // comes from loading the segment and not from an earlier step.
    cases.back().bytes.resize_uninitialized(good.size() * 2 / 3);
    cases.push_back({ "empty", dynamic_array<uint8_t>(), "mkvparser::EBMLHeader::Parse() failed" });
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // The path is part of the expected message, so each case gets a file name of its own.
        const std::string path = folder.path("case" + std::to_string(i) + ".webm");
        WriteBytes(path, cases[i].bytes);
        // The capture has to exist before Open, which is where the error is logged. A fresh one
        // for each case keeps the count of 1 from including earlier files.
        ConsoleCapture capture;
        VP8VideoMedia media;
        EXPECT_FALSE(media.Open(path.c_str())) << cases[i].what;
        EXPECT_EQ(capture.Count("Error: Unable to read movie header for " + path + "\n\n" + cases[i].message), 1u)
            << cases[i].what << ": " << capture.Get();
        EXPECT_FALSE(media.IsOpen());
    }
    // For a file that does not exist only the refusal is checked, not a message.
    VP8VideoMedia missing;
    EXPECT_FALSE(missing.Open(folder.path("missing.webm").c_str()));
}

// Damage confined to the sound's private data must not cost the picture: the movie opens, the
// audio track is still listed but with 0 channels, and video decodes.
TEST(WebMDamaged, BadVorbisLacingLeavesTheTrackSilent)
{
    testsupport::TempFolder folder("webm-lacing");
    dynamic_array<uint8_t> bytes = ReadFixture("basic");
    // The private data: the packet count 2, the identification header's size
    // 30, the comment header's size, then the identification header.
    const uint8_t mark[] = { 1, 'v', 'o', 'r', 'b', 'i', 's' };
    uint8_t* at = std::search(bytes.begin(), bytes.end(), mark, mark + sizeof(mark));
    ASSERT_NE(at, bytes.end());
    // The bytes to check and change lie before the match, so at[-3] must still be inside the
    // array.
    ASSERT_GE(at - bytes.begin(), 3);
    // These two checks pin the layout. Should the fixture ever be written differently, the test
    // stops here instead of changing some unrelated byte.
    ASSERT_EQ(at[-3], 2);
    ASSERT_EQ(at[-2], 30);
    // A stored count of 3 is no longer the layout a Vorbis track needs. One byte is replaced in
    // place, so the sizes of the enclosing elements stay right and only the lacing is damaged.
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

// What fails this test is a crash or a run that does not end, not a wrong picture. Every copy is
// written over the same path and then played by OpenAndPlay.
TEST(WebMDamaged, DamagedCopiesNeverCrash)
{
    testsupport::TempFolder folder("webm-fuzz");
    const std::string path = folder.path("damaged.webm");
    for (const char* fixture : { "alpha", "opus" })
    {
        const dynamic_array<uint8_t> good = ReadFixture(fixture);
        ASSERT_FALSE(good.empty());
        size_t opened = 0, runs = 0;
        // Swallows the errors that the damaged copies log; nothing is read from it.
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
    // Skips the id and the size byte, so the index points at the width's value. An index, unlike
    // the pointer, also works in the copies made below.
    const size_t at = size_t(found - good.begin()) + 2;
    {
        dynamic_array<uint8_t> bytes = good;
        bytes[at] = 0;
        const std::string path = folder.path("zero.webm");
        WriteBytes(path, bytes);
        ConsoleCapture capture;
        VP8VideoMedia media;
        EXPECT_FALSE(media.Open(path.c_str()));
        // "0x48" is width, an x and height, that is 0 by 48, not a hexadecimal number.
        EXPECT_EQ(capture.Count("Error: Unsupported video size 0x48 found in " + path), 1u) << capture.Get();
    }
    {
        // The track says 62 pixels wide; the pictures are 64: never copied past the planes.
        dynamic_array<uint8_t> bytes = good;
        // Open goes by the track's size alone, so it succeeds and reports 62. The mismatch shows
        // only once a picture is decoded, and both the image and the plane path must refuse it
        // there.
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

namespace
{
namespace damaged_tests
{
// An element: its id, its size as an 8-byte number, its payload.
std::vector<uint8_t> Element(std::initializer_list<uint8_t> id, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(id);
    // A leading 0x01 announces an eight-byte EBML size, whose remaining seven bytes carry the
    // value, highest first. A payload of 8 bytes gives 01 00 00 00 00 00 00 08.
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8) out.push_back(uint8_t(payload.size() >> shift));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
// Always eight bytes, highest first, so even a timecode with the top bit set can be written
// unshortened.
std::vector<uint8_t> Number(uint64_t value)
{
    std::vector<uint8_t> out;
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
    return out;
}
// The closing zero byte is left out, since the element's size gives the length.
std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }
std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A one-frame VP8 movie with its cluster's timecode and one cue point.
std::vector<uint8_t> OneClusterMovie(uint64_t clusterTimecode, uint64_t cueTime)
{
    // The value 8 in element 42F3 is the longest size field allowed, which the eight-byte sizes
    // from Element need.
    const auto header = Element({0x1A, 0x45, 0xDF, 0xA3}, Joined({Element({0x42, 0x86}, Number(1)), Element({0x42, 0xF7}, Number(1)),
                                                                  Element({0x42, 0xF2}, Number(4)), Element({0x42, 0xF3}, Number(8)),
                                                                  Element({0x42, 0x82}, Text("webm")), Element({0x42, 0x87}, Number(2)),
                                                                  Element({0x42, 0x85}, Number(2))}));
    // The timecode scale of 1000000 makes one timecode unit a million nanoseconds. The test's
    // limits and expected times use the same factor.
    const auto info = Element({0x15, 0x49, 0xA9, 0x66}, Joined({Element({0x2A, 0xD7, 0xB1}, Number(1000000)), Element({0x4D, 0x80}, Text("t")),
                                                                Element({0x57, 0x41}, Text("t"))}));
    const auto video = Element({0xE0}, Joined({Element({0xB0}, Number(64)), Element({0xBA}, Number(48))}));
    // The track number 1 is what both the cue point and the block refer to.
    const auto tracks = Element({0x16, 0x54, 0xAE, 0x6B}, Element({0xAE}, Joined({Element({0xD7}, Number(1)), Element({0x73, 0xC5}, Number(1)),
                                                                                    Element({0x83}, Number(1)), Element({0x86}, Text("V_VP8")), video})));
    const auto cues = Element({0x1C, 0x53, 0xBB, 0x6B},
                              Element({0xBB}, Joined({Element({0xB3}, Number(cueTime)),
                                                      Element({0xB7}, Joined({Element({0xF7}, Number(1)), Element({0xF1}, Number(0))}))})));
    // The block starts with track 1 (0x81), a relative time of 0 and the key frame flag. A VP8 key
    // frame header follows, with its start code 9D 01 2A and the size 64 by 48, low byte first.
    // With the relative time at 0, the block's time is the cluster's timecode alone.
    const std::vector<uint8_t> block = {0x81, 0x00, 0x00, 0x80, 0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A, 64, 0, 48, 0};
    const auto cluster = Element({0x1F, 0x43, 0xB6, 0x75}, Joined({Element({0xE7}, Number(clusterTimecode)), Element({0xA3}, block)}));
    return Joined({header, Element({0x18, 0x53, 0x80, 0x67}, Joined({info, tracks, cues, cluster}))});
}
} // namespace damaged_tests
} // namespace

// Times in nanoseconds past what 64 bits hold are damage, not times that
// wrap: the movie is refused; the largest that fit are taken.
TEST(WebMDamaged, TimesPastSixtyFourBitsOfNanosecondsAreRefused)
{
    testsupport::TempFolder folder("webm-time");
    struct Case
    {
        uint64_t clusterTimecode, cueTime;
        bool taken;
    };
    // This is 9223372036854. Times 1000000 it gives 9223372036854000000, just below INT64_MAX; one
    // unit more would pass it.
    const uint64_t largest = uint64_t(INT64_MAX) / 1000000;
    // The cluster and the cue are pushed past the limit separately, so each needs its own check.
    // The large values would look harmless after wrapping: 2^63 times 1000000 is 0 in 64 bits, and
    // 2^50 times 1000000 comes out positive.
    const Case cases[] = {{5, 5, true},          {largest, largest, true},    {uint64_t(1) << 50, 5, false}, {5, uint64_t(1) << 50, false},
                          {largest + 1, 5, false}, {5, largest + 1, false}, {uint64_t(1) << 63, 5, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "cluster " << c.clusterTimecode << ", cue " << c.cueTime);
        const std::string path = folder.path("time.webm");
        const std::vector<uint8_t> bytes = OneClusterMovie(c.clusterTimecode, c.cueTime);
        testsupport::writeFile(path, bytes);
        vp8_types::VororVP8Reader reader;
        // Opening the reader succeeds in every case, because the times are judged only when the
        // index is built.
        ASSERT_EQ(reader.Open(path.c_str(), 0, 0), 1);
        vp8_types::WebmIndex index;
        EXPECT_EQ(index.Build(reader) == vp8_types::kWebmIndexOk, c.taken);
        if (!c.taken) continue;
        ASSERT_EQ(index.blocks.size(), 1u);
        // A timecode of 5 becomes 5000000 nanoseconds. The product cannot overflow here, since
        // only the cases that fit get this far.
        EXPECT_EQ(index.blocks[0].time, int64_t(c.clusterTimecode * 1000000));
        ASSERT_EQ(index.cues.size(), 1u);
        EXPECT_EQ(index.cues[0].time, int64_t(c.cueTime * 1000000));
    }
}
