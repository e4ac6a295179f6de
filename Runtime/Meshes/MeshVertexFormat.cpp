/*
 * Maps vertex layouts to device vertex declarations and fills in channels that a shader wants but
 * a mesh lacks. The manager keeps one format object per distinct layout, and each format remembers
 * the declarations it has made. Declaration layouts number the streams as the mesh's own, then an
 * additional mesh's, then the defaults, and AddDefaultVertexStreams appends buffers behind the
 * others to go with them. Static formats enter themselves in a list when constructed and get their
 * format object later, in InitializeStaticFormats.
 */
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
    // Head of the list of static formats. It is set at compile time, so it is already null when
    // constructors of static objects in other sources link themselves in; a later initialisation
    // would wipe them out.
    constinit StaticVertexFormat* s_StaticFormats = nullptr;

    // Normal and tangent share one default stream, everything else the other.
    bool UsesNormalDefaults(int c) { return c == kChannelNormal || c == kChannelTangent; }
}

// Copies a full set of channels, so the caller's array must have an entry for every channel, with
// dimension 0 for those not present.
MeshVertexFormat::MeshVertexFormat(uint32_t id, const ChannelInfo* channels, bool useRealDevice)
    : m_Id(id), m_AvailableChannels(0), m_UseRealDevice(useRealDevice)
{
    std::memcpy(m_Channels.channels, channels, sizeof(m_Channels));
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (channels[c].dimension != 0)
            m_AvailableChannels |= 1u << c;
}

VertexChannelLayout MeshVertexFormat::BuildDeclarationLayout(uint32_t wanted, const MeshVertexFormat* extra, bool floatDefaults) const
{
    VertexChannelLayout own = m_Channels;
    uint32_t available = m_AvailableChannels;
    int nextStream = 0;
    // Finds the first free stream number: channels in streams 0 and 1 give 2.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (own.channels[c].dimension != 0)
            nextStream = std::max(nextStream, own.channels[c].stream + 1);
    if (extra)
    {
        int extraStreams = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            ChannelInfo e = extra->m_Channels.channels[c];
            if (e.dimension == 0)
                continue;
            extraStreams = std::max(extraStreams, e.stream + 1);
            // The second mesh's streams follow the first's, so its stream 0 becomes 2 if the first
            // uses 0 and 1. Where both have a channel, the second mesh's replaces the first's.
            e.stream = uint8_t(e.stream + nextStream);
            own.channels[c] = e;
            available |= 1u << c;
        }
        nextStream += extraStreams;
    }

    VertexChannelLayout out = {};
    uint32_t defaultMask = GetGraphicsCaps().defaultVertexChannelMask;
    int defaultStream[2] = { -1, -1 };
    int lastTexCoord = -1;
    for (int c = 0; c < kVertexChannelCount && (1u << c) <= wanted; ++c)
    {
        bool present = (available & (1u << c)) != 0;
        bool isTexCoord = c >= kChannelTexCoord0 && c <= kChannelTexCoord3;
        if (!(wanted & (1u << c)))
        {
            // A texture coordinate that is present but not wanted is still remembered, as it can
            // stand in for a later one that is missing.
            if (present && isTexCoord)
                lastTexCoord = c;
            continue;
        }
        if (present)
        {
            out.channels[c] = own.channels[c];
            if (isTexCoord)
                lastTexCoord = c;
        }
        else if (isTexCoord && lastTexCoord >= 0)
            out.channels[c] = own.channels[lastTexCoord];
        else if (defaultMask & (1u << c))
        {
            // The stream number is handed out at the first channel that needs this kind, and later
            // channels of the kind reuse it. It relies on the default buffers being appended in
            // ascending channel order.
            int kind = UsesNormalDefaults(c) ? 1 : 0;
            if (defaultStream[kind] < 0)
                defaultStream[kind] = nextStream++;
            uint8_t s = uint8_t(defaultStream[kind]);
            // The offsets must match the contents of the default buffers. A colour-format normal
            // takes 4 bytes and a float one 12, which is where the tangent starts in each case.
            if (c == kChannelNormal)
                out.channels[c] = floatDefaults ? ChannelInfo{ s, 0, kChannelFormatFloat, 3 } : ChannelInfo{ s, 0, kChannelFormatColor, 4 };
            else if (c == kChannelTangent)
                out.channels[c] = floatDefaults ? ChannelInfo{ s, 12, kChannelFormatFloat, 4 } : ChannelInfo{ s, 4, kChannelFormatColor, 4 };
            else if (c == kChannelColor)
                out.channels[c] = ChannelInfo{ s, 0, kChannelFormatColor, 4 };
            else
                out.channels[c] = ChannelInfo{ s, 4, kChannelFormatColor, 4 };
        }
    }
    // A channel that is wanted but neither present, replaced nor given a default keeps dimension 0
    // and so is absent from the declaration.
    return out;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t wanted, const MeshVertexFormat* extra, bool floatDefaults)
{
    wanted &= m_AvailableChannels | GetGraphicsCaps().defaultVertexChannelMask | 0x78;
    // Channels fill the low bits, the float choice is bit 24 and the second format's id the upper
    // half. Channels 0x0B with float defaults and id 5 give 0x000000050100000B. Channel bits must
    // stay below bit 24 to avoid a clash.
    int64_t key = int64_t(int32_t(wanted)) | (int64_t(floatDefaults ? 1 : 0) << 24) | (extra ? int64_t(extra->m_Id) << 32 : 0);
    auto it = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
        [](const std::pair<int64_t, VertexDeclaration*>& e, int64_t k) { return e.first < k; });
    if (it != m_Declarations.end() && it->first == key)
        return it->second;
    GfxDevice* device = m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
    // Nothing is remembered in this case, so a later call with a device can still succeed.
    if (!device)
        return nullptr;
    VertexDeclaration* declaration = device->GetVertexDeclaration(BuildDeclarationLayout(wanted, extra, floatDefaults));
    // Inserting at the position found by the search keeps the list sorted, which the binary search
    // depends on.
    m_Declarations.insert(it, { key, declaration });
    return declaration;
}

// The manager owns the formats, so pointers from GetFormat end with it.
MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Formats)
        delete entry.second;
}

// Returns the same object for equal layouts. A new one is made only on a miss, with a fresh id
// that can be told apart in declaration keys.
MeshVertexFormat* MeshVertexFormatManager::GetFormat(const ChannelInfo* channels)
{
    VertexChannelLayout key;
    std::memcpy(key.channels, channels, sizeof(key));
    auto it = m_Formats.find(key);
    if (it != m_Formats.end())
        return it->second;
    MeshVertexFormat* format = new MeshVertexFormat(++m_NextId, channels);
    m_Formats.emplace(key, format);
    return format;
}

// Must run after the static objects have been constructed; until then their format is null and
// GetDeclaration returns null.
void MeshVertexFormatManager::InitializeStaticFormats()
{
    for (StaticVertexFormat* f = s_StaticFormats; f; f = f->next)
    {
        ChannelInfo channels[kVertexChannelCount] = {};
        f->stride = BuildDefaultChannelLayout(int32_t(f->mask), kDefaultChannelFormats, channels);
        f->format = GetFormat(channels);
    }
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static MeshVertexFormatManager manager;
    return manager;
}

// The old head is saved in next before this object takes its place. The list holds bare addresses,
// so a static format must stay where it is while the list is in use.
StaticVertexFormat::StaticVertexFormat(uint32_t mask_) : mask(mask_), next(s_StaticFormats) { s_StaticFormats = this; }

VertexDeclaration* StaticVertexFormat::GetDeclaration(GfxDevice& device) const
{
    if (format == nullptr)
        return nullptr;
    // Asked of the device each time rather than kept in the format: the
    // format outlives a device, its declaration does not.
    VertexChannelLayout layout;
    std::memcpy(layout.channels, format->GetChannels(), sizeof(layout.channels));
    return device.GetVertexDeclaration(layout);
}

// Appends at most one buffer of each kind and returns the new count. Normal and tangent both
// missing add one stream, not two.
int AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int streamCount, int maxStreams, uint32_t vertexCount,
    uint32_t wanted, uint32_t available)
{
    // Only channels the device lists as having defaults are served; others stay missing.
    uint32_t missing = wanted & ~available & GetGraphicsCaps().defaultVertexChannelMask;
    bool added[2] = { false, false };
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!(missing & (1u << c)))
            continue;
        int kind = UsesNormalDefaults(c) ? 1 : 0;
        // When the array is full the remaining channels are passed over without an error.
        if (added[kind] || streamCount >= maxStreams)
            continue;
        uint32_t stride = 0;
        GfxBuffer* buffer = device.GetDefaultStreamBuffer(kind, vertexCount, stride);
        if (!buffer)
            continue;
        streams[streamCount++] = VertexStreamSource{ buffer, stride };
        // Set only on success, so if the device gives no buffer the next missing channel of this
        // kind asks again.
        added[kind] = true;
    }
    return streamCount;
}
