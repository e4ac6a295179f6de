#pragma once

// The vertex vocabulary of meshes: channels, component formats, per-channel
// layout entries, streams, and the interleaved vertex block that owns them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum VertexChannel
{
    kChannelVertex = 0,
    kChannelNormal = 1,
    kChannelColor = 2,
    kChannelTexCoord0 = 3,
    kChannelTexCoord1 = 4,
    kChannelTexCoord2 = 5,
    kChannelTexCoord3 = 6,
    kChannelTangent = 7,
};

enum : uint32_t
{
    kChannelMaskAll = 0xFF,
    // The fifth component format: an unsigned 32-bit integer.
    kChannelFormatUInt32 = 4,
};

// One 16-bit entry per channel: the format code in the low byte, the
// dimension in the high byte.
struct VertexChannelFormats
{
    uint16_t entry[kVertexChannelCount];
    int Format(int c) const { return entry[c] & 0xFF; }
    int Dimension(int c) const { return entry[c] >> 8; }
};
constexpr uint16_t MakeChannelFormat(int format, int dimension) { return uint16_t(format | (dimension << 8)); }

extern const VertexChannelFormats kDefaultChannelFormats;

// Bytes of one channel in one vertex.
inline uint32_t ChannelSize(const ChannelInfo& c) { return uint32_t(GetVertexFormatSize(c.format)) * c.dimension; }

struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
};

// Four channel masks, one per stream.
struct StreamArrangement
{
    uint32_t mask[kMaxVertexStreams];
};
extern const StreamArrangement kSingleStreamArrangement;
extern const StreamArrangement kSplitStreamArrangement;

// A pointer to one channel's value of a vertex and the bytes to the next vertex.
struct StrideIterator
{
    uint8_t* pointer;
    uint32_t stride;
};

// Layout builders: channels in ascending order, all in stream 0, packed
// without gaps. Each returns the bytes of one vertex.
uint32_t BuildDefaultChannelLayout(int32_t mask, const VertexChannelFormats& formats, ChannelInfo* out);
uint32_t BuildChannelLayoutWithOverrides(uint32_t overrideMask, const VertexChannelFormats& overrides, uint32_t extraMask,
    const VertexChannelFormats& defaults, ChannelInfo* out);
uint32_t CalculateChannelOffsets(uint32_t mask, const VertexChannelFormats& formats, uint32_t* offsets);

class VertexData
{
public:
    explicit VertexData(MemLabel label = kMemVertexData);
    // A copy holding only `channels` of the source, in the source's streams and formats.
    VertexData(const VertexData& source, uint32_t channels, MemLabel label);
    VertexData(const VertexData& source);
    VertexData& operator=(const VertexData&) = delete;
    ~VertexData();

    // Rebuilds the layout; the block is not touched. False (layout unchanged)
    // when a stream's stride would pass 255 bytes.
    bool UpdateStreams(uint32_t vertexCount, uint32_t setChannels, uint32_t removeChannels, const StreamArrangement& streams,
        const VertexChannelFormats& formats);
    // Rebuilds the layout and the block, keeping the values of the channels
    // that stay. False (nothing changed) when the layout cannot be built or
    // the block cannot be had.
    bool Resize(uint32_t vertexCount, uint32_t setChannels, uint32_t removeChannels, const StreamArrangement& streams,
        const VertexChannelFormats& formats);
    // Describes caller-owned memory holding one channel; the caller drops it
    // with DetachExternal instead of destroying the memory.
    void AttachExternalChannel(void* memory, uint32_t vertexCount, int channel, uint16_t format);
    void DetachExternal();
    void Deallocate();
    void Swap(VertexData& other);

    // Every stream and channel lies inside the block: what a reader checks
    // before trusting stored data.
    bool IsLayoutConsistent() const;
    StrideIterator MakeStrideIterator(int channel, uint32_t vertex = 0) const;
    VertexChannelFormats GetChannelFormats() const;
    StreamArrangement GetStreamChannelMasks() const;
    void FillDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t mask);
    // Reverses the bytes of every float and half component.
    void SwapEndianness();

    bool HasChannel(int c) const { return c >= 0 && c < kVertexChannelCount && m_Channels[c].dimension != 0; }
    const ChannelInfo& GetChannel(int c) const { return m_Channels[c]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int s) const { return m_Streams[s]; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetVertexSize() const { return m_VertexSize; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    bool IsFloatGeometryLayout() const { return m_FloatGeometryLayout; }
    MemLabel GetMemLabel() const { return m_MemLabel; }

    // Stored form: current channels, vertex count, channel entries, data bytes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }

private:
    void FreeBlock();
    bool AllocateBlock(uint64_t dataSize);
    void RecomputeFloatGeometryLayout();
    // The layout a stored set of channel entries describes.
    void ApplyStoredChannels(const ChannelInfo* entries, size_t count);

    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint64_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_FloatGeometryLayout;
    bool m_OwnsData;
    bool m_LayoutRefused; // stored channel entries that describe no valid layout
    MemLabel m_MemLabel;
};

// Converts the first `count` vertices of the channels in `mask` from one
// layout and block to another. Unsupported pairs are logged per channel.
void CopyChannels(uint32_t count, uint32_t mask, const ChannelInfo* sourceChannels, const StreamInfo* sourceStreams,
    const uint8_t* source, const ChannelInfo* destChannels, const StreamInfo* destStreams, uint8_t* destination);
inline void CopyChannels(uint32_t count, uint32_t mask, const VertexData& source, VertexData& destination)
{
    const ChannelInfo* sc = source.GetChannels();
    StreamInfo ss[kMaxVertexStreams], ds[kMaxVertexStreams];
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        ss[s] = source.GetStream(s);
        ds[s] = destination.GetStream(s);
    }
    CopyChannels(count, mask, sc, ss, source.GetData(), destination.GetChannels(), ds, destination.GetData());
}

// True when position, normal and tangent are absent or float and the
// texture-coordinate bytes add up to a multiple of 4.
bool ComputeFloatGeometryLayout(const ChannelInfo* channels);
