#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/GfxDevice/threaded/GfxCommands.h"

using namespace gfxcmd;

namespace
{
template<class T>
void Randomise(T& value, std::mt19937& rng)
{
    uint8_t bytes[sizeof(T)];
    for (auto& b : bytes)
        b = uint8_t(rng());
    std::memcpy(&value, bytes, sizeof(T));
}

template<class Tuple>
bool SameBytes(const Tuple& a, const Tuple& b)
{
    return std::apply([&](const auto&... x) {
        return std::apply([&](const auto&... y) { return ((std::memcmp(&x, &y, sizeof(x)) == 0) && ...); }, b);
    }, a);
}

struct RoundTrip
{
    std::mt19937 rng{ 1234 };
    int checked = 0;

    // Writes the command after `lead` 4-byte words, so 8-byte fields meet
    // both alignments, then reads it back.
    template<int Id>
    void One(int lead)
    {
        using C = Command<Id>;
        typename C::Payload::Values values;
        std::apply([&](auto&... v) { (Randomise(v, rng), ...); }, values);
        // A flag travels as its first byte only.
        ThreadedStreamBuffer writer(ThreadedStreamBuffer::kModeGrowable, 0);
        for (int i = 0; i < lead; ++i)
            WriteField<U32>(writer, 0xA5A5A5A5u);
        WriteValues<C>(writer, values);
        WriteField<U32>(writer, 0x600DF00Du);

        ThreadedStreamBuffer reader;
        reader.CreateReadOnly(writer.GetBuffer(), writer.GetAllocatedSize());
        for (int i = 0; i < lead; ++i)
            ASSERT_EQ(ReadField<U32>(reader), 0xA5A5A5A5u);
        ASSERT_EQ(ReadField<I32>(reader), Id) << C::kName;
        auto back = Read<C>(reader);
        EXPECT_TRUE(SameBytes(values, back)) << C::kName << " lead " << lead;
        EXPECT_EQ(ReadField<U32>(reader), 0x600DF00Du) << C::kName << " lead " << lead;
        ASSERT_NE(FindCommand(Id), nullptr);
        EXPECT_EQ(FindCommand(Id)->gate, C::kGate);
        ++checked;
        writer.Destroy();
    }

    template<int... Ids>
    void All(std::integer_sequence<int, Ids...>)
    {
        for (int lead : { 0, 1 })
            (Each<Ids>(lead), ...);
    }
    template<int Id>
    void Each(int lead)
    {
        if constexpr (Id != 0)
            One<Id>(lead);
    }
};
} // namespace

TEST(GfxCommandStream, EveryCommandRoundTripsWithItsPayload)
{
    RoundTrip trip;
    trip.All(AllIds{});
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
    for (int32_t id : { 10000, 10021, 10024, 10027, 10038, 10043, 10083, 10111, 10119, 10126, 10132, 10140, 10166, 10172,
             10174, 10183, -1, 0, INT32_MIN })
        EXPECT_EQ(FindCommand(id), nullptr) << id;
    for (int32_t id : { 10001, 10117, 10118, 10182 })
        EXPECT_NE(FindCommand(id), nullptr) << id;
}
