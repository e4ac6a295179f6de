/*
 * Checks how network view identifiers are written to a bit stream, read back, turned into text and
 * traced to an owning player. The wire tests compare the bits used with the expected width, then
 * feed the reader cut and damaged streams. The allocator test plays a server that hands out
 * batches and then a client that knows just its own batch, because the two answer owner queries
 * differently.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "shims/NetKit/BitStream.h"
#include "tests/support/DamagedBytes.h"

namespace
{
namespace view_id_tests
{
// The cases sit on the edges of the forms. Prefix 15 with number 1023 still fits 16 bits, while
// prefix 16 or number 1024 needs 32. For allocated identifiers 16383 is the last short one, and
// 536870911, which is 2^29 - 1, still fits 32 bits.
TEST(NetworkViewIDWire, FormsTakeTheirWidthsAndReadBack)
{
    const struct
    {
        NetworkViewID id;
        size_t bits;
    } cases[] = {
        {NetworkViewID::Scene(15, 1023), 16},
        {NetworkViewID::Scene(0, 1024), 32},
        {NetworkViewID::Scene(16, 5), 32},
        {NetworkViewID::Scene(32767, 16383), 32},
        {NetworkViewID::Allocated(16383), 16},
        {NetworkViewID::Allocated(16384), 32},
        {NetworkViewID::Allocated(536870911), 32},
    };
    for (const auto& c : cases)
    {
        NetKit::BitStream stream;
        ASSERT_TRUE(c.id.Write(stream)) << c.id.ToString();
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.id.ToString();
        // Starts as an unrelated identifier, so a field that Read leaves untouched fails the
        // comparison.
        NetworkViewID back = NetworkViewID::Scene(99, 99);
        ASSERT_TRUE(back.Read(stream)) << c.id.ToString();
        EXPECT_EQ(back, c.id) << c.id.ToString();
    }
}

TEST(NetworkViewIDWire, IdentifiersBeyondTheLongFormsAreNotWritten)
{
    // Each is one past a long-form limit: 2^29 allocated, 2^14 for the scene number, 2^15 for the
    // prefix.
    for (const NetworkViewID& id : {NetworkViewID::Allocated(536870912), NetworkViewID::Scene(0, 16384), NetworkViewID::Scene(32768, 1)})
    {
        NetKit::BitStream stream;
        EXPECT_FALSE(id.Write(stream)) << id.ToString();
        // The refusal has to come before the first bit, or a failed write would shift whatever
        // follows in the stream.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u) << id.ToString();
    }
}

TEST(NetworkViewIDWire, ShortStreamsFailToRead)
{
    NetKit::BitStream longForm;
    // 20000 is above 16383 and so takes four bytes; each cut below is too short.
    NetworkViewID::Allocated(20000).Write(longForm);
    for (size_t bytes : {size_t(0), size_t(1), size_t(2), size_t(3)})
    {
        NetKit::BitStream cut(longForm.GetData(), bytes);
        NetworkViewID id;
        EXPECT_FALSE(id.Read(cut)) << bytes;
    }
    // A 64-bit form needs 62 more bits after its first two.
    const uint8_t wide[] = {0xC0, 0, 0, 0};
    NetKit::BitStream in(wide, sizeof wide);
    NetworkViewID id;
    EXPECT_FALSE(id.Read(in));
}

TEST(NetworkViewIDText, SceneAndAllocatedTexts)
{
    EXPECT_EQ(NetworkViewID::Scene(3, 12).ToString(), "SceneID: 12 Level Prefix: 3");
    EXPECT_EQ(NetworkViewID::Allocated(7).ToString(), "AllocatedID: 7");
}

TEST(NetworkViewIDWire, DamagedStreamsReadOrFailWithoutHarm)
{
    NetKit::BitStream stream;
    for (const NetworkViewID& id : {NetworkViewID::Scene(15, 1023), NetworkViewID::Allocated(16384), NetworkViewID::Scene(30000, 16000)})
        id.Write(stream);
    dynamic_array<uint8_t> bytes;
    bytes.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    testsupport::ForEachDamagedCopy(bytes, "VR_NETWORK_FUZZ_RUNS", 500, 41u, [](const dynamic_array<uint8_t>& damaged) {
        NetKit::BitStream in(damaged.data(), damaged.size());
        NetworkViewID id;
        // Tries one read more than the three identifiers written; the offset is in bits, hence the
        // size times 8.
        for (int i = 0; i < 4 && id.Read(in); ++i)
            EXPECT_LE(in.GetReadOffset(), damaged.size() * 8);
    });
}

TEST(ViewIDAllocator, OwnersOnAServerAndOnAClient)
{
    ViewIDAllocator server;
    server.Reset(50, 100, 0, 0);
    EXPECT_EQ(server.GetBatchCountPerPlayer(), 2);
    // Batch 0 covers identifiers 0 to 49 and batch 1 covers 50 to 99, so 10 belongs to player 3
    // and 99 to player 4.
    EXPECT_EQ(server.AllocateBatch(3), 0);
    EXPECT_EQ(server.AllocateBatch(4), 1);
    EXPECT_EQ(server.FindOwner(10, false), 3);
    EXPECT_EQ(server.FindOwner(99, false), 4);
    EXPECT_EQ(server.FindOwner(100, false), -1) << "a batch never handed out";
    EXPECT_EQ(server.FindOwner(100, true), 0) << "scene identifiers are the server's";

    ViewIDAllocator client;
    client.Reset(50, 100, 0, 2);
    client.AddOwnBatch(4);
    ASSERT_EQ(client.GetFreeRanges().size(), 1u);
    EXPECT_EQ(client.GetFreeRanges()[0].first, 200);
    EXPECT_EQ(client.GetFreeRanges()[0].count, 50);
    EXPECT_EQ(client.FindOwner(210, false), 2);
    // A client reports identifiers outside its own batches as player 0's, where the server answers
    // -1.
    EXPECT_EQ(client.FindOwner(10, false), 0);
    // Batches whose identifiers pass the 32-bit range, as a damaged server init names them, are not kept.
    client.Reset(1610612775, 100, 0, 2);
    client.AddOwnBatch(19762);
    client.AddOwnBatch(-1);
    EXPECT_TRUE(client.GetOwnBatches().empty());
    EXPECT_TRUE(client.GetFreeRanges().empty());
}
} // namespace view_id_tests
} // namespace
