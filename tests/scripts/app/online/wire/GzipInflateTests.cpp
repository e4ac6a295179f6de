// Capped gzip inflation: whole contents, several members, damaged data, and
// contents past the limit, which stop at the limit instead of growing memory.
#include <gtest/gtest.h>

#include "scripts/app/online/wire/GzipInflate.h"
#include "tests/scripts/app/online/support/WireBytes.h"
#include "tests/support/DamagedBytes.h"

namespace
{
using namespace OnlineWire;
using onlinetest::Bytes;
using onlinetest::Concat;
using onlinetest::Gzip;
using onlinetest::SamplePayload;

TEST(OnlineGzip, InflatesWholeContents)
{
    for (size_t size : {size_t(0), size_t(1), size_t(300), size_t(70000), kMaxInflatedSize})
    {
        const Bytes content = SamplePayload(size, uint32_t(size));
        Bytes out{1, 2, 3};
        EXPECT_EQ(InflateGzip(Gzip(content).data(), Gzip(content).size(), out), InflateStatus::kOk) << size;
        EXPECT_EQ(out, content) << size;
    }
}

TEST(OnlineGzip, MembersOneAfterAnotherFormOneContent)
{
    const Bytes a = SamplePayload(5000, 1), b = SamplePayload(100, 2);
    const Bytes data = Concat({Gzip(a), Gzip(b), Gzip({})});
    Bytes out;
    ASSERT_EQ(InflateGzip(data.data(), data.size(), out), InflateStatus::kOk);
    EXPECT_EQ(out, Concat({a, b}));
}

TEST(OnlineGzip, DamagedDataIsCorrupt)
{
    const Bytes good = Gzip(SamplePayload(2000, 3));
    Bytes trailingZero = good;
    trailingZero.push_back(0);
    Bytes badCrc = good;
    badCrc[badCrc.size() - 6] ^= 1;
    const struct
    {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"not gzip", onlinetest::Hex("08 01 12 03 61 62 63")},
        {"zlib's own wrapper", onlinetest::Zlib(SamplePayload(100, 4))},
        {"truncated", Bytes(good.begin(), good.end() - 9)},
        {"header only", Bytes(good.begin(), good.begin() + 10)},
        {"bytes after the last member", trailingZero},
        {"wrong checksum", badCrc},
    };
    for (const auto& c : cases)
    {
        Bytes out;
        EXPECT_EQ(InflateGzip(c.data.data(), c.data.size(), out), InflateStatus::kCorrupt) << c.name;
    }
}

// A bomb: 64 MiB of zeros in about 64 KiB. Inflating stops at the limit; the
// output never grows past it.
TEST(OnlineGzip, ContentsPastTheLimitStopThere)
{
    const Bytes bomb = Gzip(Bytes(size_t(64) << 20, 0), 9);
    ASSERT_LT(bomb.size(), size_t(128) << 10);
    Bytes out;
    EXPECT_EQ(InflateGzip(bomb.data(), bomb.size(), out), InflateStatus::kTooLarge);
    EXPECT_LE(out.capacity(), kMaxInflatedSize);

    // One byte more than the limit, with a trailer that claims less.
    Bytes justOver = Gzip(SamplePayload(kMaxInflatedSize + 1, 5));
    std::fill(justOver.end() - 4, justOver.end(), uint8_t(0));
    EXPECT_EQ(InflateGzip(justOver.data(), justOver.size(), out), InflateStatus::kTooLarge);
    // Two members that each fit but together do not.
    const Bytes half = SamplePayload(kMaxInflatedSize / 2 + 1, 6);
    const Bytes two = Concat({Gzip(half), Gzip(half)});
    EXPECT_EQ(InflateGzip(two.data(), two.size(), out), InflateStatus::kTooLarge);
    // A smaller limit holds the same way.
    const Bytes small = Gzip(SamplePayload(101, 7));
    EXPECT_EQ(InflateGzip(small.data(), small.size(), out, 100), InflateStatus::kTooLarge);
    EXPECT_EQ(InflateGzip(small.data(), small.size(), out, 101), InflateStatus::kOk);
    EXPECT_STRNE(DescribeInflateStatus(InflateStatus::kTooLarge), DescribeInflateStatus(InflateStatus::kCorrupt));
}

// A trailer may claim any size: a lie costs nothing beyond the limit.
TEST(OnlineGzip, ATrailerThatLiesIsOnlyAGuess)
{
    const Bytes content = SamplePayload(3000, 8);
    for (uint8_t claim : {uint8_t(0x00), uint8_t(0xff)})
    {
        Bytes data = Gzip(content);
        std::fill(data.end() - 4, data.end(), claim);
        Bytes out;
        // The size is checked by zlib against the real content.
        EXPECT_EQ(InflateGzip(data.data(), data.size(), out), InflateStatus::kCorrupt);
        EXPECT_LE(out.capacity(), kMaxInflatedSize);
    }
}

TEST(OnlineGzip, DamagedCopiesNeverCrash)
{
    const Bytes good = Concat({Gzip(SamplePayload(4000, 9)), Gzip(Bytes(200000, 7))});
    testsupport::ForEachDamagedCopy(onlinetest::DamageableBytes(good), "VR_ONLINE_FUZZ_RUNS", 300, 23u,
                                    [](const onlinetest::DamageableBytes& damaged) {
        Bytes out;
        const InflateStatus s = InflateGzip(damaged.data(), damaged.size(), out, 100000);
        EXPECT_LE(out.size(), 100000u);
        EXPECT_TRUE(s == InflateStatus::kOk || s == InflateStatus::kCorrupt || s == InflateStatus::kTooLarge);
    });
}
} // namespace
