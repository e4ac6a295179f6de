#pragma once

// One vertex format per distinct channel layout, with the device vertex
// declarations made from it cached per request.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDevice;

class MeshVertexFormat
{
public:
    MeshVertexFormat(uint32_t id, const ChannelInfo* channels, bool useRealDevice = false);

    // The declaration for the wanted channels, with an extra format's streams
    // after this one's and device default streams for wanted channels that
    // neither holds. Cached by (wanted, float defaults, extra format).
    VertexDeclaration* GetVertexDeclaration(uint32_t wanted, const MeshVertexFormat* extra, bool floatDefaults);
    // The layout GetVertexDeclaration asks the device for.
    VertexChannelLayout BuildDeclarationLayout(uint32_t wanted, const MeshVertexFormat* extra, bool floatDefaults) const;

    uint32_t GetId() const { return m_Id; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const ChannelInfo* GetChannels() const { return m_Channels.channels; }
    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }

private:
    uint32_t m_Id;
    uint32_t m_AvailableChannels;
    VertexChannelLayout m_Channels;
    std::vector<std::pair<int64_t, VertexDeclaration*>> m_Declarations; // sorted by key
    bool m_UseRealDevice;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;
    ~MeshVertexFormatManager();

    // Formats are never removed, so the pointer stays valid for the run.
    MeshVertexFormat* GetFormat(const ChannelInfo* channels);
    size_t GetFormatCount() const { return m_Formats.size(); }
    // Resolves every registered StaticVertexFormat.
    void InitializeStaticFormats();

private:
    std::map<VertexChannelLayout, MeshVertexFormat*, VertexChannelLayoutLess> m_Formats;
    uint32_t m_NextId = 0;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// A format for a fixed channel mask in the default formats, declared at static
// initialisation and resolved with the others at the graphics start.
struct StaticVertexFormat
{
    explicit StaticVertexFormat(uint32_t mask);
    // The device's declaration of all the format's channels, for vertices a
    // draw writes in this layout; null before the graphics start resolved it.
    VertexDeclaration* GetDeclaration(GfxDevice& device) const;
    uint32_t mask;
    MeshVertexFormat* format = nullptr;
    // Bytes of one vertex, once resolved.
    uint32_t stride = 0;
    StaticVertexFormat* next = nullptr;
};

// The device's default streams a draw needs for wanted channels the geometry
// lacks: (normal, tangent) from default buffer kind 1, others from kind 0,
// each appended at most once. Returns the new stream count.
int AddDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int streamCount, int maxStreams, uint32_t vertexCount,
    uint32_t wanted, uint32_t available);
