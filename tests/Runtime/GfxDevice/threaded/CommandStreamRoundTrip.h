#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Runtime/GfxDevice/threaded/GfxCommands.h"

// Every command of the table through the stream and back with random
// payloads. The 151 commands are checked in three parts, one per file, so no
// one file instantiates the whole table; the per-command code only writes and
// reads, the checks run once in RoundTrip::Check.
namespace commandstream
{
using namespace gfxcmd;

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

// What one command's trip through the stream gave back.
struct Trip
{
    bool leadKept = true;
    int32_t id = 0;
    bool same = false;
    uint32_t tail = 0;
};

// Writes the command after `lead` 4-byte words, so 8-byte fields meet both
// alignments, then reads it back.
template<int Id>
Trip Travel(int lead, std::mt19937& rng)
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

    Trip trip;
    ThreadedStreamBuffer reader;
    reader.CreateReadOnly(writer.GetBuffer(), writer.GetAllocatedSize());
    for (int i = 0; i < lead && trip.leadKept; ++i)
        trip.leadKept = ReadField<U32>(reader) == 0xA5A5A5A5u;
    if (trip.leadKept)
        trip.id = ReadField<I32>(reader);
    if (trip.id == Id)
    {
        auto back = Read<C>(reader);
        trip.same = SameBytes(values, back);
        trip.tail = ReadField<U32>(reader);
    }
    writer.Destroy();
    return trip;
}

struct RoundTrip
{
    std::mt19937 rng{ 1234 };
    int checked = 0;

    void Check(const Trip& trip, int32_t id, const char* name, Gate gate, int lead)
    {
        ASSERT_TRUE(trip.leadKept) << name << " lead " << lead;
        ASSERT_EQ(trip.id, id) << name;
        EXPECT_TRUE(trip.same) << name << " lead " << lead;
        EXPECT_EQ(trip.tail, 0x600DF00Du) << name << " lead " << lead;
        ASSERT_NE(FindCommand(id), nullptr);
        EXPECT_EQ(FindCommand(id)->gate, gate);
        ++checked;
    }

    // The ids in [First, End) of the table, in order.
    template<int First, int End, int... Ids>
    void Part(int lead, std::integer_sequence<int, Ids...>)
    {
        (Each<First, End, Ids>(lead), ...);
    }
    template<int First, int End, int Id>
    void Each(int lead)
    {
        if constexpr (Id >= First && Id < End)
            Check(Travel<Id>(lead, rng), Id, Command<Id>::kName, Command<Id>::kGate, lead);
    }
};

// One part of the table each, in id order: 10001-10061, 10062-10122, 10123-10182.
void RoundTripFirstPart(RoundTrip& trip, int lead);
void RoundTripSecondPart(RoundTrip& trip, int lead);
void RoundTripThirdPart(RoundTrip& trip, int lead);
} // namespace commandstream
