/*
 * Drives BlobSerializer by writing small structures into a byte array and then inspecting the raw
 * bytes at fixed offsets. A reservation claims zeroed space, TransferStructure fills it, and a
 * non-null WriteOffsetPtr leaves a target for the next structure, so the order of calls decides
 * where each value lands.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/BlobSerializer.h"

namespace
{
int64_t Offset64(const dynamic_array<uint8_t>& blob, size_t at)
{
    int64_t v;
    std::memcpy(&v, blob.data() + at, 8);
    return v;
}

TEST(BlobSerializer, ReservationsAlignAndZeroTheirStretch)
{
    dynamic_array<uint8_t> blob;
    blob.resize_initialized(40, 0xAB);
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget);
    // 40 rounds up to 48, the next multiple of 16, and 24 bytes from there end at 72. The 8
    // skipped bytes must be zero too.
    writer.ReserveAligned(24, nullptr, 16);
    EXPECT_EQ(48u, writer.Top().offset);
    ASSERT_EQ(72u, blob.size());
    for (size_t i = 40; i < 72; ++i)
        EXPECT_EQ(0, blob[i]);
    EXPECT_FALSE(writer.IsReservationPending());
}

// A root {int32 a; OffsetPtr<int64> p; OffsetPtr<int64> q (null); int32 b} and
// p's target, flattened.
TEST(BlobSerializer, OffsetPointersStoreTheDistanceToTheirTarget)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "plain");
        dynamic_array<uint8_t> blob;
        BlobSerializer writer(blob, swap ? BlobSerializer::kSwapBytes : 0, BlobSerializer::kPlayerTarget);
        ASSERT_TRUE(writer.Uses64BitOffsets());
        BlobSerializer::OffsetPtrRecord present{}, absent{};
        // Root layout: a at 0, padding at 4, p at 8, q at 16, b at 24, 4 unused bytes up to 32.
        // The target follows at 32, so p stores 32 - 8 = 24.
        writer.TransferStructure(32, 8, nullptr, [&] {
            writer.TransferBasicData<int32_t>(7);
            writer.TransferBasicData<int32_t>(0); // padding before the pointer
            writer.WriteOffsetPtr(true, &present);
            writer.TransferStructure(8, 8, nullptr, [&] { writer.TransferBasicData<int64_t>(-5); });
            writer.WriteOffsetPtr(false, &absent);
            // A null pointer leaves nothing pending: this stays in the root.
            EXPECT_FALSE(writer.IsReservationPending());
            writer.TransferBasicData<int32_t>(9);
        });
        ASSERT_EQ(40u, blob.size());
        EXPECT_EQ(8u, present.pointerPosition);
        EXPECT_EQ(32u, present.targetPosition);
        EXPECT_EQ(0xFFFFFu, absent.pointerPosition);
        int64_t distance = Offset64(blob, 8);
        int64_t none = Offset64(blob, 16);
        int64_t target = Offset64(blob, 32);
        // Zero reads the same in both byte orders, so none needs no swap.
        if (swap)
        {
            SwapEndianBytes(distance);
            SwapEndianBytes(target);
        }
        EXPECT_EQ(24, distance);
        EXPECT_EQ(0, none);
        EXPECT_EQ(-5, target);
    }
}

TEST(BlobSerializer, OtherTargetsUse32BitOffsets)
{
    dynamic_array<uint8_t> blob;
    BlobSerializer writer(blob, 0, 9);
    EXPECT_FALSE(writer.Uses64BitOffsets());
    writer.ReserveAligned(32, nullptr, 16);
    writer.TransferStructure(32, 4, nullptr, [&] {
        // Four int32 values fill bytes 0 to 15, which puts the pointer at 16. It stores 16, the
        // distance to the end of the 32 reserved bytes.
        for (int i = 0; i < 4; ++i)
            writer.TransferBasicData<int32_t>(i);
        writer.WriteOffsetPtr(true, nullptr);
    });
    int32_t stored;
    std::memcpy(&stored, blob.data() + 16, 4);
    EXPECT_EQ(16, stored);
}
}
