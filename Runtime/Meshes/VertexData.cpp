/*
 * Describes, allocates, converts and serializes blocks of interleaved vertex attributes.
 * UpdateStreams turns channel masks and formats into offsets, strides and a total size; Resize,
 * the channel-subset copy and the reading of stored entries get their layout from it. The block
 * itself is a separate step: AllocateBlock and Resize create it, and FreeBlock releases it only if
 * it is owned. CopyChannels carries values between two layouts, converting component formats where
 * they differ. Reading builds the layout first and then takes the byte count from the stream, so
 * IsLayoutConsistent has to compare the two before the streams are walked.
 */
#include "Runtime/Meshes/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"

// Indexed by channel number, so the order must follow VertexChannel: position, normal, color, four
// texture coordinates, tangent.
const VertexChannelFormats kDefaultChannelFormats = { {
    MakeChannelFormat(kChannelFormatFloat, 3),
    MakeChannelFormat(kChannelFormatFloat, 3),
    MakeChannelFormat(kChannelFormatColor, 4),
    MakeChannelFormat(kChannelFormatFloat, 2),
    MakeChannelFormat(kChannelFormatFloat, 2),
    MakeChannelFormat(kChannelFormatFloat, 2),
    MakeChannelFormat(kChannelFormatFloat, 2),
    MakeChannelFormat(kChannelFormatFloat, 4),
} };

// 0xFF puts all eight channels into stream 0.
const StreamArrangement kSingleStreamArrangement = { { 0xFF, 0, 0, 0 } };
// 0x83 has bits 0, 1 and 7 set, so position, normal and tangent share stream 0; 0x7C has bits 2 to
// 6, so color and the texture coordinates share stream 1.
const StreamArrangement kSplitStreamArrangement = { { 0x83, 0x7C, 0, 0 } };

namespace
{
    // Channels of `mask` in ascending order, stopping past the highest bit.
    template<class F>
    void ForEachChannel(uint32_t mask, F&& f)
    {
        // Mask 0x05 calls f(0) and f(2) and stops at c = 3, because 8 > 5; mask 0 never enters the
        // loop. A return inside f skips just that one channel.
        for (int c = 0; c < kVertexChannelCount && (1u << c) <= mask; ++c)
            if (mask & (1u << c))
                f(c);
    }

    // Gives for a packed entry what ChannelSize gives for a ChannelInfo; the two must agree, or
    // builder offsets and stream strides drift apart.
    uint32_t EntrySize(uint16_t entry) { return uint32_t(GetVertexFormatSize(entry & 0xFF)) * uint32_t(entry >> 8); }

    // The half conversions read lookup tables that must be filled first. call_once lets several
    // threads convert at once while the tables are built a single time.
    void EnsureHalfTables()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            InitHalfTables();
            InitHalfTruncateTables();
        });
    }

    // Everything a vertex block needs past its data: 16 zero bytes.
    constexpr uint64_t kBlockSlack = 16;
    // Larger blocks are refused rather than attempted.
    constexpr uint64_t kMaxBlockBytes = uint64_t(1) << 31;
}

// Writes only the entries of channels in the mask; the caller has to clear the others. With the
// default formats, mask 0x09 puts the position at offset 0 and the first texture coordinate at 12,
// and returns 20.
uint32_t BuildDefaultChannelLayout(int32_t mask, const VertexChannelFormats& formats, ChannelInfo* out)
{
    // The mask is signed here, so a negative value also counts as no channels and leaves `out`
    // unwritten.
    if (mask <= 0)
        return 0;
    uint32_t size = 0;
    ForEachChannel(uint32_t(mask), [&](int c) {
        out[c] = ChannelInfo{ 0, uint8_t(size), uint8_t(formats.Format(c)), uint8_t(formats.Dimension(c)) };
        size += EntrySize(formats.entry[c]);
    });
    return size;
}

// Covers the union of both masks. A channel in both takes its override; one that is only in
// extraMask takes its default.
uint32_t BuildChannelLayoutWithOverrides(uint32_t overrideMask, const VertexChannelFormats& overrides, uint32_t extraMask,
    const VertexChannelFormats& defaults, ChannelInfo* out)
{
    uint32_t size = 0;
    ForEachChannel(overrideMask | extraMask, [&](int c) {
        uint16_t e = (overrideMask & (1u << c)) ? overrides.entry[c] : defaults.entry[c];
        out[c] = ChannelInfo{ 0, uint8_t(size), uint8_t(e & 0xFF), uint8_t(e >> 8) };
        size += EntrySize(e);
    });
    return size;
}

// Runs the same packing but yields 32-bit offsets. A null `offsets` asks for the vertex size
// alone, and slots of channels outside the mask are not written.
uint32_t CalculateChannelOffsets(uint32_t mask, const VertexChannelFormats& formats, uint32_t* offsets)
{
    uint32_t size = 0;
    ForEachChannel(mask, [&](int c) {
        if (offsets)
            offsets[c] = size;
        size += EntrySize(formats.entry[c]);
    });
    return size;
}

bool ComputeFloatGeometryLayout(const ChannelInfo* channels)
{
    for (int c : { int(kChannelVertex), int(kChannelNormal), int(kChannelTangent) })
        if (channels[c].dimension != 0 && channels[c].format != kChannelFormatFloat)
            return false;
    // Absent channels have dimension 0 and add nothing. The sum is what counts, not each channel:
    // two coordinates of 2 bytes each pass, a single one of 2 bytes fails.
    uint32_t uvBytes = 0;
    for (int c = kChannelTexCoord0; c <= kChannelTexCoord3; ++c)
        uvBytes += ChannelSize(channels[c]);
    return uvBytes % 4 == 0;
}

// ---------------------------------------------------------------- VertexData

VertexData::VertexData(MemLabel label)
    : m_Channels{}, m_Streams{}, m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0),
      m_FloatGeometryLayout(true), m_OwnsData(true), m_LayoutRefused(false), m_MemLabel(label)
{
}

// The copy gets a block of its own even when the source only describes external memory. If the
// allocation fails, the layout is still copied but m_Data stays null.
VertexData::VertexData(const VertexData& source) : VertexData(source.m_MemLabel)
{
    std::memcpy(m_Channels, source.m_Channels, sizeof(m_Channels));
    std::memcpy(m_Streams, source.m_Streams, sizeof(m_Streams));
    m_VertexSize = source.m_VertexSize;
    m_CurrentChannels = source.m_CurrentChannels;
    m_VertexCount = source.m_VertexCount;
    m_DataSize = source.m_DataSize;
    m_FloatGeometryLayout = source.m_FloatGeometryLayout;
    m_LayoutRefused = source.m_LayoutRefused;
    if (source.m_Data && AllocateBlock(m_DataSize))
        std::memcpy(m_Data, source.m_Data, m_DataSize);
}

// The new object starts without channels, so UpdateStreams must receive each kept channel as a set
// channel to take over its format. Stream numbers are kept: a stream that loses all its channels
// stays empty and the later ones don't move up.
VertexData::VertexData(const VertexData& source, uint32_t channels, MemLabel label) : VertexData(label)
{
    VertexChannelFormats formats = source.GetChannelFormats();
    if (!UpdateStreams(source.m_VertexCount, channels & source.m_CurrentChannels, 0, source.GetStreamChannelMasks(), formats))
        return;
    // The block is allocated before the source's data is tested, so a source with a layout but no
    // block yields a zeroed block of the right size.
    if (m_DataSize == 0 || !AllocateBlock(m_DataSize) || !source.m_Data)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannels(m_VertexCount, m_CurrentChannels, source, *this);
}

VertexData::~VertexData() { FreeBlock(); }

// External memory is only forgotten, never freed. Ownership returns to true so that a block
// allocated next will be freed.
void VertexData::FreeBlock()
{
    if (m_Data && m_OwnsData)
        FreeMemory(m_Data, kMemVertexData);
    m_Data = nullptr;
    m_OwnsData = true;
}

// The old block goes first, so after a failure m_Data is null and the old values are gone.
// m_DataSize is not touched here; keeping it in step is the caller's job.
bool VertexData::AllocateBlock(uint64_t dataSize)
{
    FreeBlock();
    if (dataSize > kMaxBlockBytes)
        return false;
    size_t bytes = size_t(dataSize + kBlockSlack);
    m_Data = static_cast<uint8_t*>(AllocateMemory(bytes, 32, kMemVertexData, kAllowFailure));
    if (!m_Data)
        return false;
    // Clearing the slack along with the data means that a read running up to 16 bytes past the
    // last vertex stays inside the allocation and sees zeros. Gaps between streams are zero too.
    std::memset(m_Data, 0, bytes);
    return true;
}

// The layout, vertex count and data size remain, so with vertices and bytes still described
// IsLayoutConsistent returns false until there is a block again.
void VertexData::Deallocate() { FreeBlock(); }

void VertexData::RecomputeFloatGeometryLayout() { m_FloatGeometryLayout = ComputeFloatGeometryLayout(m_Channels); }

// Works on local copies and commits only at the end, so each early return leaves the object as it
// was. Besides an oversized stride, a total above kMaxBlockBytes is refused as well.
bool VertexData::UpdateStreams(uint32_t vertexCount, uint32_t setChannels, uint32_t removeChannels, const StreamArrangement& streams,
    const VertexChannelFormats& formats)
{
    ChannelInfo channels[kVertexChannelCount];
    std::memcpy(channels, m_Channels, sizeof(channels));
    StreamInfo newStreams[kMaxVertexStreams] = {};
    // Setting wins over removing. Current 0x0B with 0x08 removed and 0x04 set gives 0x03 | 0x04 =
    // 0x07.
    uint32_t wanted = ((m_CurrentChannels & ~removeChannels) | setChannels) & kChannelMaskAll;
    uint32_t current = 0;
    uint64_t position = 0, vertexSize = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // A wanted channel that no stream mask names is dropped, since `current` collects just the
        // channels that were placed.
        uint32_t mask = streams.mask[s] & wanted;
        newStreams[s].channelMask = mask;
        if (mask == 0)
            continue;
        current |= mask;
        uint32_t stride = 0;
        bool ok = true;
        ForEachChannel(mask, [&](int c) {
            channels[c].stream = uint8_t(s);
            channels[c].offset = uint8_t(stride);
            // Channels that merely stay keep their old format and dimension; `formats` matters
            // only for those being set. This has to happen before ChannelSize is added to the
            // stride.
            if (setChannels & (1u << c))
            {
                channels[c].format = uint8_t(formats.Format(c));
                channels[c].dimension = uint8_t(formats.Dimension(c));
            }
            stride += ChannelSize(channels[c]);
            // Stride and offset are stored in 8 bits. Once the running stride passes 255 the flag
            // stays false, and the narrowed values written to the local array are thrown away.
            ok = ok && stride <= 255;
        });
        if (!ok)
            return false;
        // Each used stream starts at a multiple of 16. Three vertices of 40 bytes end at 120, so
        // the next stream starts at 128.
        position = (position + 15) & ~uint64_t(15);
        newStreams[s].offset = uint32_t(position);
        newStreams[s].stride = uint8_t(stride);
        // The 64-bit product cannot wrap for a 32-bit count and a stride of at most 255, which
        // keeps the size check below meaningful.
        position += uint64_t(vertexCount) * stride;
        vertexSize += stride;
        if (position > kMaxBlockBytes)
            return false;
    }
    // Dimension 0 is what marks a channel as absent for HasChannel, MakeStrideIterator and
    // CopyChannels, so leftovers must be cleared.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (!(current & (1u << c)))
            channels[c] = ChannelInfo{};
    std::memcpy(m_Channels, channels, sizeof(channels));
    std::memcpy(m_Streams, newStreams, sizeof(newStreams));
    m_CurrentChannels = current;
    m_VertexCount = vertexCount;
    m_VertexSize = vertexSize;
    m_DataSize = position;
    m_LayoutRefused = false;
    RecomputeFloatGeometryLayout();
    return true;
}

bool VertexData::Resize(uint32_t vertexCount, uint32_t setChannels, uint32_t removeChannels, const StreamArrangement& streams,
    const VertexChannelFormats& formats)
{
    // UpdateStreams overwrites the layout, but the old one is needed twice more: to undo the
    // change if no block can be had, and to find the old values while copying.
    ChannelInfo oldChannels[kVertexChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    uint32_t oldMask = m_CurrentChannels, oldCount = m_VertexCount;
    uint64_t oldDataSize = m_DataSize, oldVertexSize = m_VertexSize;
    auto restore = [&] {
        std::memcpy(m_Channels, oldChannels, sizeof(oldChannels));
        std::memcpy(m_Streams, oldStreams, sizeof(oldStreams));
        m_CurrentChannels = oldMask;
        m_VertexCount = oldCount;
        m_DataSize = oldDataSize;
        m_VertexSize = oldVertexSize;
        RecomputeFloatGeometryLayout();
    };
    if (!UpdateStreams(vertexCount, setChannels, removeChannels, streams, formats))
        return false;
    // With no vertices the block is dropped, while the new channels and formats stay described.
    if (vertexCount == 0)
    {
        FreeBlock();
        return true;
    }
    if (m_DataSize > kMaxBlockBytes)
    {
        restore();
        return false;
    }
    // The new block is allocated while the old one is still alive, so a failure loses no values.
    // Both exist at the peak, which counts for large meshes.
    uint8_t* block = static_cast<uint8_t*>(AllocateMemory(size_t(m_DataSize + kBlockSlack), 32, kMemVertexData, kAllowFailure));
    if (!block)
    {
        restore();
        return false;
    }
    uint8_t* old = m_Data;
    // Stream offsets are compared too. With several streams a new vertex count usually moves the
    // later ones, and then the copy has to go channel by channel.
    bool sameLayout = old && std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0;
    if (sameLayout)
    {
        // One stream whose layout stays: the old bytes are the new prefix.
        uint64_t keep = std::min(oldDataSize, m_DataSize);
        // Growing from 10 to 15 vertices of 20 bytes copies 200 bytes and clears the other 100
        // plus the slack.
        std::memcpy(block, old, size_t(keep));
        std::memset(block + keep, 0, size_t(m_DataSize + kBlockSlack - keep));
    }
    else
    {
        // Channels new to the layout and vertices past the old count keep these zeros. A channel
        // that stays but changes format is converted by CopyChannels.
        std::memset(block, 0, size_t(m_DataSize + kBlockSlack));
        if (old)
            CopyChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldChannels, oldStreams, old, m_Channels,
                m_Streams, block);
    }
    // Must follow the copy, which still reads the old block. It also restores ownership if the old
    // memory was external, so the new block will be freed later.
    FreeBlock();
    m_Data = block;
    return true;
}

// `channel` indexes m_Channels unchecked and must be 0 to 7. The memory must hold tightly packed
// values: 100 vertices of three floats give stride 12 and data size 1200.
void VertexData::AttachExternalChannel(void* memory, uint32_t vertexCount, int channel, uint16_t format)
{
    FreeBlock();
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_Channels[channel] = ChannelInfo{ 0, 0, uint8_t(format & 0xFF), uint8_t(format >> 8) };
    uint32_t size = ChannelSize(m_Channels[channel]);
    m_Data = static_cast<uint8_t*>(memory);
    // Keeps FreeBlock, and with it the destructor, from freeing the caller's memory.
    m_OwnsData = false;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 1u << channel;
    m_Streams[0].channelMask = m_CurrentChannels;
    m_Streams[0].stride = uint8_t(size);
    m_VertexSize = size;
    m_DataSize = uint64_t(vertexCount) * size;
    RecomputeFloatGeometryLayout();
}

// Does nothing to an owned block. For external memory only the pointer is cleared; the channels
// and counts still describe it.
void VertexData::DetachExternal()
{
    if (!m_OwnsData)
        m_Data = nullptr;
    m_OwnsData = true;
}

void VertexData::Swap(VertexData& o)
{
    std::swap(m_Channels, o.m_Channels);
    std::swap(m_Streams, o.m_Streams);
    std::swap(m_VertexSize, o.m_VertexSize);
    std::swap(m_Data, o.m_Data);
    std::swap(m_CurrentChannels, o.m_CurrentChannels);
    std::swap(m_VertexCount, o.m_VertexCount);
    std::swap(m_DataSize, o.m_DataSize);
    std::swap(m_FloatGeometryLayout, o.m_FloatGeometryLayout);
    // Ownership has to travel with the pointer, or external memory would be freed by the other
    // object and an owned block leaked.
    std::swap(m_OwnsData, o.m_OwnsData);
    std::swap(m_LayoutRefused, o.m_LayoutRefused);
    std::swap(m_MemLabel, o.m_MemLabel);
}

bool VertexData::IsLayoutConsistent() const
{
    // A refused layout has been cleared, and an empty layout would pass every test below, so the
    // flag has to be checked first.
    if (m_LayoutRefused)
        return false;
    uint32_t described = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.channelMask == 0)
            continue;
        described |= stream.channelMask;
        // Done in 64 bits so that large stored counts cannot wrap. A stream at offset 128 with
        // stride 32 and 3 vertices needs 224 bytes.
        if (uint64_t(stream.offset) + uint64_t(stream.stride) * m_VertexCount > m_DataSize)
            return false;
        bool fits = true;
        ForEachChannel(stream.channelMask, [&](int c) {
            const ChannelInfo& ch = m_Channels[c];
            fits = fits && ch.stream == s && ch.format <= kChannelFormatUInt32 && ch.dimension <= 4 &&
                ch.offset + ChannelSize(ch) <= stream.stride;
        });
        if (!fits)
            return false;
    }
    // Both directions count: a channel in the mask without a stream is as wrong as a stream
    // channel missing from the mask.
    if (described != m_CurrentChannels)
        return false;
    return m_DataSize == 0 || m_VertexCount == 0 || m_Data != nullptr;
}

// An invalid or absent channel, or a missing block, gives a null pointer, which callers must test.
// The vertex index is not checked. Stream offset 128, channel offset 8, stride 32 and vertex 2
// lead to byte 128 + 8 + 64 = 200.
StrideIterator VertexData::MakeStrideIterator(int channel, uint32_t vertex) const
{
    if (channel < 0 || channel >= kVertexChannelCount || !m_Data || m_Channels[channel].dimension == 0)
        return StrideIterator{ nullptr, 1 };
    const ChannelInfo& c = m_Channels[channel];
    const StreamInfo& s = m_Streams[c.stream];
    return StrideIterator{ m_Data + s.offset + c.offset + size_t(vertex) * s.stride, s.stride };
}

// Absent channels come out with dimension 0. Together with GetStreamChannelMasks this gives
// UpdateStreams what it needs to rebuild the same arrangement.
VertexChannelFormats VertexData::GetChannelFormats() const
{
    VertexChannelFormats f;
    for (int c = 0; c < kVertexChannelCount; ++c)
        f.entry[c] = MakeChannelFormat(m_Channels[c].format, m_Channels[c].dimension);
    return f;
}

StreamArrangement VertexData::GetStreamChannelMasks() const
{
    StreamArrangement a;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        a.mask[s] = m_Streams[s].channelMask;
    return a;
}

void VertexData::FillDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t mask)
{
    if (!m_Data || firstVertex >= m_VertexCount)
        return;
    // Cannot underflow, because firstVertex is below the vertex count here.
    count = std::min(count, m_VertexCount - firstVertex);
    ForEachChannel(mask & m_CurrentChannels, [&](int c) {
        StrideIterator it = MakeStrideIterator(c, firstVertex);
        uint32_t size = ChannelSize(m_Channels[c]);
        // One byte value fills the whole channel: 0xFF makes a color in the Color format white
        // with full alpha. A position's w becomes 0 here, unlike in CopyChannels.
        uint8_t value = c == kChannelColor ? 0xFF : 0;
        for (uint32_t v = 0; v < count; ++v, it.pointer += it.stride)
            std::memset(it.pointer, value, size);
    });
}

void VertexData::SwapEndianness()
{
    if (!m_Data)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        // A stream that does not fit the block (stored data not yet checked) is left alone.
        if (stream.stride == 0 || m_VertexCount == 0 || uint64_t(stream.offset) + uint64_t(stream.stride) * m_VertexCount > m_DataSize)
            continue;
        uint8_t* base = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, base += stream.stride)
        {
            ForEachChannel(stream.channelMask, [&](int c) {
                const ChannelInfo& ch = m_Channels[c];
                // Size 0 makes the loop below skip the remaining formats, whose bytes stay as they
                // are.
                int size = ch.format == kChannelFormatFloat ? 4 : ch.format == kChannelFormatFloat16 ? 2 : 0;
                for (int k = 0; size && k < ch.dimension; ++k)
                    std::reverse(base + ch.offset + k * size, base + ch.offset + (k + 1) * size);
            });
        }
    }
}

// ---------------------------------------------------------------- Conversion

namespace
{
    // Halves go through the lookup table, so EnsureHalfTables must have run; CopyChannels sees to
    // that before its loop.
    float ReadComponent(const uint8_t* p, int format, int k)
    {
        switch (format)
        {
        case kChannelFormatFloat:
        {
            float f;
            // memcpy because packed channels may lie at addresses that are not aligned for a
            // float.
            std::memcpy(&f, p + 4 * k, 4);
            return f;
        }
        case kChannelFormatFloat16:
        {
            uint16_t h;
            std::memcpy(&h, p + 2 * k, 2);
            return HalfToFloat(h);
        }
        case kChannelFormatColor: return p[k] / 255.0f;
        // 127 maps to exactly 1, while -128 comes out slightly below -1.
        default: return float(int8_t(p[k])) * (1.0f / 127.0f);
        }
    }

    void WriteComponent(uint8_t* p, int format, int k, float v)
    {
        switch (format)
        {
        case kChannelFormatFloat: std::memcpy(p + 4 * k, &v, 4); break;
        case kChannelFormatFloat16:
        {
            // Needed here as well, since the same-format path of CopyChannels can write a w
            // without passing its own call.
            EnsureHalfTables();
            uint16_t h = FloatToHalfTruncate(v);
            std::memcpy(p + 2 * k, &h, 2);
            break;
        }
        // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
        case kChannelFormatColor: p[k] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); break;
        // floor is needed because the cast cuts toward zero: -1 gives -126.5, which floor turns
        // into -127 where the cast alone would give -126.
        default: p[k] = uint8_t(int8_t(std::floor(std::clamp(v, -1.0f, 1.0f) * 127.0f + 0.5f))); break;
        }
    }

    bool IsConvertible(int from, int to)
    {
        if (from == to)
            return true;
        if (from > kChannelFormatByte || to > kChannelFormatByte)
            return false;
        // Every pair goes through float except between the three non-float codes.
        return from == kChannelFormatFloat || to == kChannelFormatFloat;
    }

    // N is a compile-time constant, so the compiler can expand each memcpy into a few moves
    // instead of a call per vertex.
    template<size_t N>
    void CopyFixed(uint32_t count, const uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds)
    {
        for (uint32_t v = 0; v < count; ++v, s += ss, d += ds)
            std::memcpy(d, s, N);
    }
}

void CopyChannels(uint32_t count, uint32_t mask, const ChannelInfo* sourceChannels, const StreamInfo* sourceStreams,
    const uint8_t* source, const ChannelInfo* destChannels, const StreamInfo* destStreams, uint8_t* destination)
{
    // Without either block there is nothing to do, so callers may pass the data of an object that
    // has none.
    if (!source || !destination)
        return;
    ForEachChannel(mask, [&](int c) {
        const ChannelInfo& sc = sourceChannels[c];
        const ChannelInfo& dc = destChannels[c];
        if (sc.dimension == 0 || dc.dimension == 0)
            return;
        const StreamInfo& sst = sourceStreams[sc.stream];
        const StreamInfo& dst = destStreams[dc.stream];
        const uint8_t* s = source + sst.offset + sc.offset;
        uint8_t* d = destination + dst.offset + dc.offset;
        uint32_t sourceSize = ChannelSize(sc), destSize = ChannelSize(dc);
        if (sc.format == dc.format)
        {
            uint32_t n = std::min(sourceSize, destSize);
            // Both channels alone in their streams: one block.
            if (n == destSize && n == sourceSize && sst.stride == n && dst.stride == n)
                return void(std::memcpy(d, s, size_t(count) * n));
            // n == destSize means that the destination is no wider than the source, so nothing
            // needs filling. Four floats into three take the 12-byte path and lose the last one.
            if (n == destSize && n == 4)
                return CopyFixed<4>(count, s, sst.stride, d, dst.stride);
            if (n == destSize && n == 8)
                return CopyFixed<8>(count, s, sst.stride, d, dst.stride);
            if (n == destSize && n == 12)
                return CopyFixed<12>(count, s, sst.stride, d, dst.stride);
            // Missing components are zero, apart from the position's w, which is 1.
            bool fillW = c == kChannelVertex && sc.dimension < 4 && dc.dimension >= 4;
            for (uint32_t v = 0; v < count; ++v, s += sst.stride, d += dst.stride)
            {
                // A position going from three floats to four copies 12 bytes, clears 4 and then
                // writes 1 into w.
                std::memcpy(d, s, n);
                std::memset(d + n, 0, destSize - n);
                if (fillW)
                    WriteComponent(d, dc.format, 3, 1.0f);
            }
            return;
        }
        // The destination keeps what it held for this channel, and the remaining channels are
        // still copied.
        if (!IsConvertible(sc.format, dc.format))
        {
            LogError("Unsupported conversion of vertex formats");
            return;
        }
        EnsureHalfTables();
        int n = std::min(sc.dimension, dc.dimension);
        for (uint32_t v = 0; v < count; ++v, s += sst.stride, d += dst.stride)
        {
            for (int k = 0; k < n; ++k)
                WriteComponent(d, dc.format, k, ReadComponent(s, sc.format, k));
            // Follows the same fill rule as the path above: a texture coordinate of two halves
            // becomes x, y, 0, 0 as four floats.
            for (int k = n; k < dc.dimension; ++k)
                WriteComponent(d, dc.format, k, (c == kChannelVertex && k == 3) ? 1.0f : 0.0f);
        }
    });
}

// ---------------------------------------------------------------- Stored form

#include "Runtime/Meshes/VertexDataTransfer.h"

// Accepts no entries, six entries or one per channel. Only stream, format and dimension are taken
// from them; offsets are computed anew by UpdateStreams, which packs in ascending channel order.
void VertexData::ApplyStoredChannels(const ChannelInfo* entries, size_t count)
{
    ChannelInfo stored[kVertexChannelCount] = {};
    // Without entries only the mask describes the data, with the tangent at bit 5. It moves to bit
    // 7, so 0x23 becomes 0x83, and the default formats in a single stream apply below.
    if (count == 0)
        m_CurrentChannels = (m_CurrentChannels & 0x1F) | ((m_CurrentChannels & 0x20) ? 0x80 : 0);
    else if (count == 6)
    {
        // The first five channels have the same numbers in the six-entry form; the sixth is the
        // tangent, which is channel 7 here. The last two texture coordinates stay absent.
        for (int c = 0; c < 5; ++c)
            stored[c] = entries[c];
        stored[kChannelTangent] = entries[5];
        // Whatever nonzero dimension was stored, a color in this format counts as four components,
        // which the stride depends on.
        if (stored[kChannelColor].format == kChannelFormatColor && stored[kChannelColor].dimension != 0)
            stored[kChannelColor].dimension = 4;
    }
    else if (count == kVertexChannelCount)
        std::memcpy(stored, entries, sizeof(stored));
    else
    {
        LogError("Unknown shader channel count");
        m_CurrentChannels = 0;
        std::memcpy(stored, m_Channels, sizeof(stored));
    }

    StreamArrangement masks = {};
    VertexChannelFormats formats = {};
    uint32_t present = 0;
    bool refused = false;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        formats.entry[c] = MakeChannelFormat(stored[c].format, stored[c].dimension);
        if (stored[c].dimension == 0)
            continue;
        // A stream past the four streams, an unknown format or more than four
        // components: the layout is refused as a whole.
        if (stored[c].stream >= kMaxVertexStreams || stored[c].format > kChannelFormatUInt32 || stored[c].dimension > 4)
        {
            present = 0;
            masks = {};
            refused = true;
            break;
        }
        masks.mask[stored[c].stream] |= 1u << c;
        present |= 1u << c;
    }
    uint32_t count32 = m_VertexCount;
    m_CurrentChannels &= kChannelMaskAll;
    // Everything not present is passed as removed, so channels the object had before cannot
    // survive in the new layout.
    bool ok = refused ? false : present ? UpdateStreams(count32, present, ~present & kChannelMaskAll, masks, formats)
                      : UpdateStreams(count32, m_CurrentChannels, ~m_CurrentChannels & kChannelMaskAll, kSingleStreamArrangement,
                            kDefaultChannelFormats);
    if (!ok)
    {
        // A layout that cannot be built leaves nothing described.
        std::memset(m_Channels, 0, sizeof(m_Channels));
        std::memset(m_Streams, 0, sizeof(m_Streams));
        m_CurrentChannels = 0;
        m_VertexSize = 0;
        m_DataSize = 0;
        // Keeps IsLayoutConsistent false even after Transfer has set a data size and a block
        // beside the cleared layout.
        m_LayoutRefused = true;
    }
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    // The mask is stored as a signed 32-bit value, hence the local copy in both directions.
    int32_t currentChannels = int32_t(m_CurrentChannels);
    transfer.Transfer(currentChannels, "m_CurrentChannels", kHideInEditorMask);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kHideInEditorMask);
    std::vector<ChannelInfo> channels;
    // Writing emits all eight entries, absent ones included, so reading them back takes the
    // one-entry-per-channel path.
    if constexpr (!TransferFunction::IsReading())
        channels.assign(m_Channels, m_Channels + kVertexChannelCount);
    transfer.Transfer(channels, "m_Channels", kHideInEditorMask);

    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.TransferTypelessData("m_DataSize", kHideInEditorMask);
        transfer.TransferTypelessDataPayload();
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
    }
    else if constexpr (TransferFunction::IsReading())
    {
        // Must precede ApplyStoredChannels, which reads the mask when there are no entries. The
        // vertex count was already read into its member above.
        m_CurrentChannels = uint32_t(currentChannels);
        ApplyStoredChannels(channels.data(), channels.size());
        uint32_t byteCount = 0;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
            transfer.TransferTypelessDataHeader(byteCount, "m_DataSize");
        else
            transfer.TransferTypelessDataHeader(byteCount);
        FreeBlock();
        // The stored byte count replaces the size the layout worked out. If the layout needs 224
        // bytes and 200 were stored, IsLayoutConsistent finds it.
        m_DataSize = byteCount;
        if (byteCount > 0 && !AllocateBlock(byteCount))
            m_Data = nullptr;
        transfer.TransferTypelessDataPayload(byteCount, m_Data);
    }
    else
    {
        // Without a block m_DataSize may still be nonzero, so zero is written to match the empty
        // payload.
        uint32_t byteCount = m_Data ? uint32_t(m_DataSize) : 0;
        transfer.TransferTypelessDataHeader(byteCount);
        transfer.TransferTypelessDataPayload(byteCount, m_Data);
    }
}

// The body of Transfer is visible only here, so each transfer type used elsewhere needs its own
// instantiation or linking fails.
template void VertexData::Transfer(BinaryStreamWriter&);
template void VertexData::Transfer(BinaryStreamReader&);
template void VertexData::Transfer(SwappedBinaryStreamReader&);
template void VertexData::Transfer(TypeTreeGenerator&);
template void VertexData::Transfer(TypeTreeReader&);
template void VertexData::Transfer(ReferenceRemapTransfer&);
