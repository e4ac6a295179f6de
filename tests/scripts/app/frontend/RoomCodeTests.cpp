// Room codes: the encoding round trip over the whole 32-bit range, either
// case, and the codes that must name no host.
#include <gtest/gtest.h>

#include <random>

#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/frontend/RoomCode.h"

namespace
{
using Kavrim::DecodeRoomCode;
using Kavrim::EncodeRoomCode;

TEST(RoomCode, DecodeUndoesEncodeForRandomValuesAndTheEnds)
{
    std::mt19937 random(75);
    for (int i = 0; i < 1'000'000; ++i)
    {
        const uint32_t v = uint32_t(random());
        const std::u16string code = EncodeRoomCode(v);
        ASSERT_EQ(DecodeRoomCode(code), v) << i;
        std::u16string lower = code;
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        ASSERT_EQ(DecodeRoomCode(lower), v) << i;
    }
    for (uint32_t v : {0u, 1u, 35u, 36u, UINT32_MAX}) EXPECT_EQ(DecodeRoomCode(EncodeRoomCode(v)), v) << v;
    EXPECT_EQ(EncodeRoomCode(UINT32_MAX).size(), 7u);
}

TEST(RoomCode, HostZeroIsOneSymbolAndNoHost)
{
    EXPECT_EQ(EncodeRoomCode(0), u"0");
    EXPECT_EQ(EncodeRoomCode(36), u"10");
    EXPECT_EQ(DecodeRoomCode(u"0"), 0u);
}

TEST(RoomCode, ForeignSymbolsEmptyCodesAndValuesPast32BitsNameNoHost)
{
    // 1Z141Z3 is 2^32 - 1; one more wraps no longer.
    for (const char16_t* code : {u"", u"AB-C", u"ABC ", u"\u00c41", u"1Z141Z4", u"ZZZZZZZ", u"1Z141Z30"})
        EXPECT_EQ(DecodeRoomCode(code), 0u) << std::u16string_view(code).size();
    EXPECT_EQ(DecodeRoomCode(u"0000001Z141Z3"), UINT32_MAX) << "leading zeros add nothing";
}
// An online code as typed: in either case, look-alikes read as the signs they
// stand for, and signs no code holds (and any past the sixth) dropped.
TEST(RoomCode, AnOnlineCodeAsTypedIsTheCodeItMeans)
{
    const struct
    {
        std::u16string_view typed, meant;
    } cases[] = {
        {u"f34w9e", u"F34W9E"}, {u"SZBGV5", u"5286U5"}, {u"O1ILQ0", u""}, {u"F3-4 W9E", u"F34W9E"}, {u"F34W9EAC", u"F34W9E"}, {u"é7", u"7"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Kavrim::MeantRoomCode(k.typed), std::u16string(k.meant)) << std::string(k.typed.begin(), k.typed.end());
}
} // namespace
