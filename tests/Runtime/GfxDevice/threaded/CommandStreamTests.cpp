/*
 * Sends commands through the stream and checks what returns, the exact byte layout and the id
 * lookup. The round-trip test passes one RoundTrip through three part functions, which share its
 * random generator and its count. The parts' half-open id ranges must meet without gap or overlap,
 * or the final count is off.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/Runtime/GfxDevice/threaded/CommandStreamRoundTrip.h"

using namespace gfxcmd;
using namespace commandstream;

void commandstream::RoundTripFirstPart(RoundTrip& trip, int lead)
{
    trip.Part<kFirstId, 10062>(lead, AllIds{});
}

TEST(GfxCommandStream, EveryCommandRoundTripsWithItsPayload)
{
    RoundTrip trip;
    // One leading word shifts the stream by 4 bytes, so each command is tried twice, hence 2 *
    // 151.
    for (int lead : { 0, 1 })
    {
        RoundTripFirstPart(trip, lead);
        RoundTripSecondPart(trip, lead);
        RoundTripThirdPart(trip, lead);
    }
    // 182 ids less the 28 reserved and the three never sent.
    EXPECT_EQ(trip.checked, 2 * 151);
}

TEST(GfxCommandStream, PointerAfterAnOddWordLeavesAHole)
{
    ThreadedStreamBuffer writer(ThreadedStreamBuffer::kModeGrowable, 0);
    const void* record = reinterpret_cast<const void*>(uintptr_t(0x1122334455667788ull));
    Write<SetBlendState>(writer, record);
    Write<SetStencilState>(writer, record, int32_t(7));
    // id at 0, hole at 4, pointer at 8; next id at 16, hole at 20, pointer at 24, ref at 32.
    EXPECT_EQ(writer.GetAllocatedSize(), 36u);
    const uint8_t* bytes = static_cast<const uint8_t*>(writer.GetBuffer());
    uint64_t at8 = 0, at24 = 0;
    std::memcpy(&at8, bytes + 8, 8);
    std::memcpy(&at24, bytes + 24, 8);
    EXPECT_EQ(at8, 0x1122334455667788ull);
    EXPECT_EQ(at24, 0x1122334455667788ull);
    writer.Destroy();
}

TEST(GfxCommandStream, ReservedAndOutsideIdsAreUnknown)
{
    // Includes both neighbours of the table's range, 10000 and 10183.
    for (int32_t id : { 10000, 10021, 10024, 10027, 10038, 10043, 10083, 10111, 10119, 10126, 10132, 10140, 10166, 10172,
             10174, 10183, -1, 0, INT32_MIN })
        EXPECT_EQ(FindCommand(id), nullptr) << id;
    for (int32_t id : { 10001, 10117, 10118, 10182 })
        EXPECT_NE(FindCommand(id), nullptr) << id;
}
