#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
constexpr uint32_t kPosColorUV = (1u << kChannelVertex) | (1u << kChannelColor) | (1u << kChannelTexCoord0);

VertexData MakeData(uint32_t count, uint32_t mask, const StreamArrangement& streams = kSingleStreamArrangement,
    const VertexChannelFormats& formats = kDefaultChannelFormats)
{
    VertexData d;
    EXPECT_TRUE(d.Resize(count, mask, 0, streams, formats));
    return d;
}

template<class T>
void Put(std::vector<uint8_t>& out, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}
} // namespace

TEST(VertexDataTest, ChannelSetsLayOutInOneStream)
{
    VertexData d = MakeData(5, kPosColorUV);
    EXPECT_EQ(d.GetStream(0).stride, 24);
    EXPECT_EQ(d.GetChannel(kChannelVertex).offset, 0);
    EXPECT_EQ(d.GetChannel(kChannelColor).offset, 12);
    EXPECT_EQ(d.GetChannel(kChannelTexCoord0).offset, 16);
    EXPECT_EQ(d.GetDataSize(), 24u * 5);
    EXPECT_EQ(d.GetChannelMask(), kPosColorUV);
    EXPECT_TRUE(d.IsLayoutConsistent());
}

TEST(VertexDataTest, SplitStreamsStartOnSixteenByteBoundaries)
{
    const uint32_t mask = kPosColorUV | (1u << kChannelNormal);
    struct Case
    {
        uint32_t vertices, stream1Offset;
    } cases[] = { { 10, 240 }, { 3, 80 } };
    for (const Case& c : cases)
    {
        VertexData d = MakeData(c.vertices, mask, kSplitStreamArrangement);
        EXPECT_EQ(d.GetStream(0).stride, 24);
        EXPECT_EQ(d.GetStream(0).offset, 0u);
        EXPECT_EQ(d.GetStream(1).stride, 12);
        EXPECT_EQ(d.GetStream(1).offset, c.stream1Offset);
        EXPECT_EQ(d.GetChannel(kChannelColor).stream, 1);
    }
}

TEST(VertexDataTest, StrideOverflowIsRefusedAndLeavesTheLayout)
{
    VertexData d = MakeData(4, kPosColorUV);
    VertexChannelFormats wide = kDefaultChannelFormats;
    for (int c = 0; c < kVertexChannelCount; ++c)
        wide.entry[c] = MakeChannelFormat(kChannelFormatUInt32, 8); // 32 bytes each: 256 in all
    EXPECT_FALSE(d.Resize(4, kChannelMaskAll, 0, kSingleStreamArrangement, wide));
    EXPECT_EQ(d.GetChannelMask(), kPosColorUV);
    EXPECT_EQ(d.GetStream(0).stride, 24);
}

TEST(VertexDataTest, ConversionsFillMissingComponents)
{
    VertexData source = MakeData(1, kPosColorUV);
    const float position[3] = { 1, 2, 3 }, uv[2] = { 0.5f, 0.25f };
    std::memcpy(source.MakeStrideIterator(kChannelVertex).pointer, position, sizeof(position));
    std::memcpy(source.MakeStrideIterator(kChannelTexCoord0).pointer, uv, sizeof(uv));

    VertexChannelFormats wide = kDefaultChannelFormats;
    wide.entry[kChannelVertex] = MakeChannelFormat(kChannelFormatFloat, 4);
    wide.entry[kChannelTexCoord0] = MakeChannelFormat(kChannelFormatFloat, 4);
    VertexData destination = MakeData(1, kPosColorUV, kSingleStreamArrangement, wide);
    CopyChannels(1, kPosColorUV, source, destination);
    float p[4], t[4];
    std::memcpy(p, destination.MakeStrideIterator(kChannelVertex).pointer, sizeof(p));
    std::memcpy(t, destination.MakeStrideIterator(kChannelTexCoord0).pointer, sizeof(t));
    EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{ 1, 2, 3, 1 }));
    EXPECT_EQ(std::vector<float>(t, t + 4), (std::vector<float>{ 0.5f, 0.25f, 0, 0 }));
}

TEST(VertexDataTest, FormatConversionTable)
{
    struct Case
    {
        int from, to;
        std::vector<float> in;          // as floats when `from` is float
        std::vector<uint8_t> rawIn;     // raw bytes otherwise
        std::vector<uint8_t> expected;  // raw destination bytes
    } cases[] = {
        { kChannelFormatFloat, kChannelFormatColor, { 1.2f, -0.5f, 0.25f, 1 }, {}, { 255, 0, 64, 255 } },
        { kChannelFormatFloat, kChannelFormatByte, { 1, -1, 0.5f, -0.5f }, {}, { 127, 0x81, 64, 0xC1 } },
        { kChannelFormatFloat, kChannelFormatFloat16, { 1, -2, 0.5f, 65504 }, {}, { 0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0xFF, 0x7B } },
        { kChannelFormatColor, kChannelFormatFloat, {}, { 255, 0, 51, 102 }, {} },
        { kChannelFormatByte, kChannelFormatFloat, {}, { 127, 0x81, 0, 0 }, {} },
    };
    for (const Case& c : cases)
    {
        VertexChannelFormats from = kDefaultChannelFormats, to = kDefaultChannelFormats;
        from.entry[kChannelTexCoord0] = MakeChannelFormat(c.from, 4);
        to.entry[kChannelTexCoord0] = MakeChannelFormat(c.to, 4);
        VertexData s = MakeData(1, 1u << kChannelTexCoord0, kSingleStreamArrangement, from);
        VertexData d = MakeData(1, 1u << kChannelTexCoord0, kSingleStreamArrangement, to);
        uint8_t* sp = s.MakeStrideIterator(kChannelTexCoord0).pointer;
        if (c.from == kChannelFormatFloat)
            std::memcpy(sp, c.in.data(), 16);
        else
            std::memcpy(sp, c.rawIn.data(), 4);
        CopyChannels(1, 1u << kChannelTexCoord0, s, d);
        const uint8_t* dp = d.MakeStrideIterator(kChannelTexCoord0).pointer;
        if (c.to != kChannelFormatFloat)
        {
            EXPECT_EQ(std::vector<uint8_t>(dp, dp + c.expected.size()), c.expected) << c.from << "->" << c.to;
            continue;
        }
        float f[4];
        std::memcpy(f, dp, 16);
        for (int k = 0; k < 4; ++k)
        {
            float want = c.from == kChannelFormatColor ? c.rawIn[k] / 255.0f : float(int8_t(c.rawIn[k])) * (1.0f / 127.0f);
            EXPECT_FLOAT_EQ(f[k], want) << c.from << " component " << k;
        }
    }
}

TEST(VertexDataTest, UnsupportedConversionLogsAndKeepsDestination)
{
    ConsoleCapture capture;
    VertexChannelFormats from = kDefaultChannelFormats, to = kDefaultChannelFormats;
    to.entry[kChannelColor] = MakeChannelFormat(kChannelFormatByte, 4);
    VertexData s = MakeData(2, 1u << kChannelColor, kSingleStreamArrangement, from);
    s.FillDefaultValues(0, 2, 1u << kChannelColor);
    VertexData d = MakeData(2, 1u << kChannelColor, kSingleStreamArrangement, to);
    CopyChannels(2, 1u << kChannelColor, s, d);
    EXPECT_EQ(capture.Count("Unsupported conversion of vertex formats"), 1u);
    EXPECT_EQ(d.MakeStrideIterator(kChannelColor).pointer[0], 0);
}

TEST(VertexDataTest, ResizeKeepsOldVerticesAndZeroesNewOnes)
{
    VertexData d = MakeData(2, 1u << kChannelVertex);
    float* p = reinterpret_cast<float*>(d.GetData());
    for (int i = 0; i < 6; ++i)
        p[i] = float(i + 1);
    ASSERT_TRUE(d.Resize(4, 1u << kChannelVertex, 0, kSingleStreamArrangement, kDefaultChannelFormats));
    p = reinterpret_cast<float*>(d.GetData());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p[i], float(i + 1));
    for (int i = 6; i < 12; ++i)
        EXPECT_EQ(p[i], 0.0f);
    ASSERT_TRUE(d.Resize(0, 1u << kChannelVertex, 0, kSingleStreamArrangement, kDefaultChannelFormats));
    EXPECT_EQ(d.GetData(), nullptr);
    EXPECT_EQ(d.GetChannelMask(), 1u << kChannelVertex);
}

TEST(VertexDataTest, ResizeAcrossLayoutsConvertsKeptChannels)
{
    VertexData d = MakeData(3, (1u << kChannelVertex) | (1u << kChannelColor));
    d.FillDefaultValues(0, 3, 1u << kChannelColor);
    ASSERT_TRUE(d.Resize(3, 1u << kChannelNormal, 0, kSplitStreamArrangement, kDefaultChannelFormats));
    EXPECT_EQ(d.GetChannel(kChannelColor).stream, 1);
    StrideIterator c = d.MakeStrideIterator(kChannelColor, 2);
    EXPECT_EQ(c.pointer[0], 0xFF);
    EXPECT_EQ(c.pointer[3], 0xFF);
}

TEST(VertexDataTest, StrideIterators)
{
    VertexData d = MakeData(3, (1u << kChannelVertex) | (1u << kChannelNormal));
    StrideIterator n = d.MakeStrideIterator(kChannelNormal);
    EXPECT_EQ(n.pointer - d.GetData(), 12);
    EXPECT_EQ(n.stride, 24u);
    EXPECT_EQ(d.MakeStrideIterator(kChannelNormal, 2).pointer - d.GetData(), 60);
    StrideIterator missing = d.MakeStrideIterator(kChannelColor);
    EXPECT_EQ(missing.pointer, nullptr);
    EXPECT_EQ(missing.stride, 1u);
    EXPECT_EQ(d.MakeStrideIterator(-1).pointer, nullptr);
}

TEST(VertexDataTest, StoredFormRoundTripsInBothByteOrders)
{
    VertexData d = MakeData(3, kPosColorUV | (1u << kChannelNormal), kSplitStreamArrangement);
    for (uint64_t i = 0; i < d.GetDataSize(); ++i)
        d.GetData()[i] = uint8_t(i * 7);
    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(d, bytes, flags));
        VertexData back;
        ASSERT_TRUE(ReadValueFromBytes(back, bytes, flags));
        EXPECT_EQ(back.GetChannelMask(), d.GetChannelMask());
        EXPECT_EQ(0, std::memcmp(back.GetChannels(), d.GetChannels(), 32));
        ASSERT_EQ(back.GetDataSize(), d.GetDataSize());
        EXPECT_EQ(0, std::memcmp(back.GetData(), d.GetData(), size_t(d.GetDataSize())));
        EXPECT_TRUE(back.IsLayoutConsistent());
    }
}

TEST(VertexDataTest, OlderChannelTablesAreMapped)
{
    // Six entries: position, normal, colour, uv0, uv1, tangent.
    std::vector<uint8_t> six;
    Put<int32_t>(six, 0x81);
    Put<uint32_t>(six, 1);
    Put<int32_t>(six, 6);
    const uint8_t entries[6][4] = { { 0, 0, 0, 3 }, {}, {}, {}, {}, { 0, 12, 0, 4 } };
    for (auto& e : entries)
        six.insert(six.end(), e, e + 4);
    Put<uint32_t>(six, 28);
    six.resize(six.size() + 28);

    // No entries: bit 5 moves to bit 7, the default single-stream layout.
    std::vector<uint8_t> none;
    Put<int32_t>(none, 0x21);
    Put<uint32_t>(none, 1);
    Put<int32_t>(none, 0);
    Put<uint32_t>(none, 28);
    none.resize(none.size() + 28);

    for (const std::vector<uint8_t>* stored : { &six, &none })
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(stored->data(), stored->data() + stored->size());
        VertexData d;
        ASSERT_TRUE(ReadValueFromBytes(d, bytes, 0));
        EXPECT_EQ(d.GetChannelMask(), 0x81u);
        EXPECT_EQ(d.GetChannel(kChannelTangent).dimension, 4);
        EXPECT_EQ(d.GetChannel(kChannelTangent).offset, 12);
        EXPECT_EQ(d.GetChannel(kChannelTexCoord2).dimension, 0);
        EXPECT_EQ(d.GetStream(0).stride, 28);
        EXPECT_TRUE(d.IsLayoutConsistent());
    }
}

TEST(VertexDataTest, DamagedStoredLayoutsAreNotConsistent)
{
    ConsoleCapture capture;
    struct Case
    {
        const char* what;
        int32_t entryCount;
        uint8_t entry0[4];
        uint32_t dataBytes;
    } cases[] = {
        { "stream past four", 8, { 4, 0, 0, 3 }, 12 },
        { "unknown format", 8, { 0, 0, 9, 3 }, 12 },
        { "too many components", 8, { 0, 0, 0, 200 }, 12 },
        { "data shorter than the layout", 8, { 0, 0, 0, 3 }, 8 },
        { "unknown entry count", 5, { 0, 0, 0, 3 }, 12 },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> stored;
        Put<int32_t>(stored, 1);
        Put<uint32_t>(stored, 1);
        Put<int32_t>(stored, c.entryCount);
        stored.insert(stored.end(), c.entry0, c.entry0 + 4);
        stored.resize(stored.size() + 4 * size_t(c.entryCount - 1));
        Put<uint32_t>(stored, c.dataBytes);
        stored.resize(stored.size() + c.dataBytes);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(stored.data(), stored.data() + stored.size());
        VertexData d;
        ReadValueFromBytes(d, bytes, 0);
        EXPECT_FALSE(d.IsLayoutConsistent() && d.GetChannelMask() != 0) << c.what;
    }
    EXPECT_EQ(capture.Count("Unknown shader channel count"), 1u);
}

TEST(MeshVertexFormatTest, DeclarationRepeatsEarlierTexCoordsAndDefaultsColour)
{
    ChannelInfo channels[kVertexChannelCount] = {};
    BuildDefaultChannelLayout((1 << kChannelVertex) | (1 << kChannelTexCoord0), kDefaultChannelFormats, channels);
    MeshVertexFormatManager manager;
    MeshVertexFormat* format = manager.GetFormat(channels);
    EXPECT_EQ(format->GetId(), 1u);
    EXPECT_EQ(manager.GetFormat(channels), format);
    uint32_t wanted = (1 << kChannelVertex) | (1 << kChannelColor) | (1 << kChannelTexCoord0) | (1 << kChannelTexCoord1);
    VertexChannelLayout layout = format->BuildDeclarationLayout(wanted, nullptr, false);
    EXPECT_EQ(0, std::memcmp(&layout.channels[kChannelTexCoord1], &channels[kChannelTexCoord0], 4));
    EXPECT_EQ(layout.channels[kChannelColor].stream, 1);
    EXPECT_EQ(layout.channels[kChannelColor].offset, 0);
    EXPECT_EQ(layout.channels[kChannelColor].format, kChannelFormatColor);
    EXPECT_EQ(layout.channels[kChannelColor].dimension, 4);
    EXPECT_EQ(layout.channels[kChannelNormal].dimension, 0);
}
