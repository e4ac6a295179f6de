#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Runtime/Core/ChunkedStringBuilder.h"

namespace
{
std::string Text(const ChunkedStringBuilder& builder)
{
    const core::string joined = builder.ToString();
    return std::string(joined.c_str(), joined.size());
}

std::string ChunkText(const ChunkedStringBuilder::Chunk& chunk)
{
    return std::string(chunk.data, chunk.used);
}

TEST(ChunkedStringBuilder, IntegersAppendTheirDecimalText)
{
    const struct
    {
        bool isSigned;
        long long value;
        const char* text;
    } cases[] = {
        {true, 0, "0"}, {false, 0, "0"}, {true, -1, "-1"}, {true, INT_MIN, "-2147483648"}, {true, INT_MAX, "2147483647"},
        {false, UINT_MAX, "4294967295"}, {false, 120, "120"},
    };
    for (const auto& c : cases)
    {
        ChunkedStringBuilder builder(512, kMemString);
        if (c.isSigned)
            builder << int(c.value);
        else
            builder << unsigned(c.value);
        EXPECT_EQ(Text(builder), c.text);
        EXPECT_EQ(builder.GetLength(), std::string(c.text).size());
    }
}

TEST(ChunkedStringBuilder, NumbersChainWithTextWithNothingBetween)
{
    ChunkedStringBuilder builder(512, kMemString);
    builder << "layout(location=" << 2 << ") in vec4 in_tangent;\n";
    EXPECT_EQ(Text(builder), "layout(location=2) in vec4 in_tangent;\n");
    EXPECT_EQ(builder.GetChunks().size(), 1u);
}

TEST(ChunkedStringBuilder, ANumberSplitsAcrossAFullChunkAndTextNeverMoves)
{
    ChunkedStringBuilder builder(512, kMemString);
    const std::string filler(511, 'x');
    builder << filler;
    const char* first = builder.GetChunks()[0].data;
    builder << 123;
    ASSERT_EQ(builder.GetChunks().size(), 2u);
    EXPECT_EQ(builder.GetChunks()[0].data, first);
    EXPECT_EQ(ChunkText(builder.GetChunks()[0]), filler + "1");
    EXPECT_EQ(ChunkText(builder.GetChunks()[1]), "23");
    EXPECT_EQ(builder.GetChunks()[1].capacity, 512u);
    EXPECT_EQ(Text(builder), filler + "123");

    // A long append fills chunk after chunk; nothing for an empty one.
    builder << std::string(1200, 'y') << "";
    EXPECT_EQ(builder.GetChunks().size(), 4u);
    EXPECT_EQ(builder.GetLength(), 511u + 3 + 1200);
    EXPECT_EQ(builder.GetChunks()[0].data, first);
    ChunkedStringBuilder empty(16, kMemString);
    empty.Append("abc", 0);
    EXPECT_TRUE(empty.GetChunks().empty());
    EXPECT_EQ(Text(empty), "");
}
} // namespace
