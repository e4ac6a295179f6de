/*
 * Edits, reads back and copies a mesh's vertex channels, indices, submeshes and bounds, and blends
 * shape deltas into vertices. Vertices come first: channel setters accept only arrays as long as
 * the current vertex count, and SetIndices checks its input against that count and needs the
 * submesh to exist already. Setters call UnshareMeshData before they write to m_SharedMeshData;
 * the submesh bounds and index-range helpers don't, so it must have happened before they run.
 * Edits to positions and indices then mark dirty flags and collision data, drop the derived cache
 * and notify the mesh's users.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
    // Returns void so that callers can log and leave in one statement; SetIndices adds a comma and
    // false to turn the same call into its failure result. A null context logs with instance ID 0.
    void LogMeshError(const char* message, const Mesh* context)
    {
        DebugLogMessage(message, 0, "", 0, kLogModeError, context ? context->GetInstanceID() : 0);
    }

    // Reads or writes one channel through a one-channel view of the caller's memory.
    void CopyChannelBetween(const VertexData& source, int channel, void* memory, uint32_t count, uint16_t format, bool toMemory,
        VertexData& destination)
    {
        // The view only borrows the memory, which must hold count elements of the given format.
        // CopyChannels does the conversion between that format and the mesh's own, and
        // DetachExternal ends the loan before the view is destroyed.
        VertexData view;
        view.AttachExternalChannel(memory, count, channel, format);
        if (toMemory)
            CopyChannels(count, 1u << channel, source, view);
        else
            CopyChannels(count, 1u << channel, view, destination);
        view.DetachExternal();
    }

    // Starting from inverted infinities lets the first point replace both corners without a
    // special case. The any flag keeps those infinities out of Box when nothing was added.
    struct MinMax
    {
        Vector3f min{ std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() };
        Vector3f max{ -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
        bool any = false;
        void Add(const Vector3f& p)
        {
            min = Min(min, p);
            max = Max(max, p);
            any = true;
        }
        // Turns corners into centre and half size: min (0,0,0) and max (4,2,0) give centre (2,1,0)
        // and extent (2,1,0). With no points the result is a zero box at the origin.
        AABB Box() const { return any ? AABB((min + max) * 0.5f, (max - min) * 0.5f) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    };

    Vector3f ReadPosition(const StrideIterator& it, uint32_t vertex)
    {
        Vector3f p;
        // Copying the bytes puts no alignment demand on the vertex stride, and widening to size_t
        // keeps the offset from wrapping in 32 bits.
        std::memcpy(&p, it.pointer + size_t(vertex) * it.stride, sizeof(p));
        return p;
    }
}

// Yields a null pointer with stride 0 unless the channel number is in range, the format matches
// exactly and the dimension is at least the one asked for. Callers must test the pointer before
// reading.
StrideIterator Mesh::GetChannelIterator(int channel, int format, int minimumDimension) const
{
    const VertexData& v = GetVertexData();
    if (channel < 0 || channel >= kVertexChannelCount)
        return StrideIterator{ nullptr, 0 };
    const ChannelInfo& c = v.GetChannel(channel);
    if (c.format != format || c.dimension < minimumDimension)
        return StrideIterator{ nullptr, 0 };
    return v.MakeStrideIterator(channel, 0);
}

// ---------------------------------------------------------------- Channels

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxMeshVertices)
        return LogMeshError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", this);
    uint32_t oldCount = GetVertexCount();
    // Shrinking is refused while an index still points past the new end: with count 3, an index of
    // 3 fails. The test runs before UnshareMeshData and the resize, so a refusal leaves the mesh
    // as it was.
    if (count < oldCount)
    {
        const SharedMeshData& d = *m_SharedMeshData;
        const uint16_t* indices = d.GetIndices();
        for (uint32_t i = 0, n = d.GetIndexCount(); i < n; ++i)
            if (indices[i] >= count)
                return LogMeshError("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.", this);
    }
    UnshareMeshData();
    if (count != oldCount)
    {
        uint32_t channels = GetChannelMask() | (1u << kChannelVertex);
        if (!ResizeVertices(count, channels, 0, GetStreamsLayout(), kDefaultChannelFormats))
            return LogMeshError("Mesh.vertices could not be resized.", this);
        // Vertices added at the end have no data yet in the other channels, so they get default
        // values from oldCount on. Position is left out because the loop below writes it.
        uint32_t others = GetChannelMask() & ~(1u << kChannelVertex);
        if (count > oldCount && oldCount != 0 && others)
            m_SharedMeshData->m_VertexData.FillDefaultValues(oldCount, count - oldCount, others);
    }
    // The copy loop writes 12 bytes per vertex, so a position channel stored in another format or
    // dimension must first be replaced by three floats.
    const ChannelInfo& position = GetVertexData().GetChannel(kChannelVertex);
    if (position.format != kChannelFormatFloat || position.dimension != 3)
        AddChannel(kChannelVertex);
    StrideIterator it = m_SharedMeshData->m_VertexData.MakeStrideIterator(kChannelVertex);
    uint32_t n = std::min(GetVertexCount(), count);
    for (uint32_t i = 0; it.pointer && i < n; ++i, it.pointer += it.stride)
        std::memcpy(it.pointer, &positions[i], sizeof(Vector3f));
    m_DirtyFlags |= kMeshVerticesDirty;
    m_CollisionMeshData.MarkDirty();
    m_DerivedCache.clear();
    SendToObjectUsers(kOnDidModifyMesh);
    // Bounds are recomputed only when the count changes. After moving the same number of vertices
    // the stored boxes stay as they were until RecalculateBounds is called.
    if (count != oldCount)
        RecalculateBounds();
}

void Mesh::SetChannelFromArray(int channel, uint16_t format, const void* data, uint32_t count, const char* name)
{
    UnshareMeshData();
    // Null or empty input means removal, whatever the vertex count. For colours the device-order
    // flag goes too, since it describes bytes that no longer exist.
    if (data == nullptr || count == 0)
    {
        RemoveChannel(channel);
        if (channel == kChannelColor)
            m_DirtyFlags &= ~kMeshColorsInDeviceOrder;
        SetChannelsDirty(1u << channel, false);
        return;
    }
    if (count != GetVertexCount())
    {
        char text[256];
        std::snprintf(text, sizeof(text), "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", name);
        return LogMeshError(text, nullptr);
    }
    // The format value packs the element type in its low byte and the dimension in the bits above,
    // hence the mask and the shift.
    AddChannelWithFormat(channel, format & 0xFF, format >> 8);
    VertexData& v = m_SharedMeshData->m_VertexData;
    // The const_cast only satisfies the view's signature: with toMemory false the caller's array
    // is the source and is not written.
    CopyChannelBetween(v, channel, const_cast<void*>(data), count, format, false, v);
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetChannelFromArray(kChannelNormal, kDefaultChannelFormats.entry[kChannelNormal], normals, count, "normals");
}

void Mesh::SetTangents(const float* tangents, uint32_t count)
{
    SetChannelFromArray(kChannelTangent, kDefaultChannelFormats.entry[kChannelTangent], tangents, count, "tangents");
}

void Mesh::SetColors(const float* colors, uint32_t count)
{
    SetChannelFromArray(kChannelColor, MakeChannelFormat(kChannelFormatFloat, 4), colors, count, "colors");
    // Float colours replace whatever bytes the flag described, so it is cleared. The count is
    // tested again because a rejected array leaves the old colours, and with them the flag, in
    // force.
    if (colors && count == GetVertexCount())
        m_DirtyFlags &= ~kMeshColorsInDeviceOrder;
}

void Mesh::SetColors32(const uint8_t* colors, uint32_t count)
{
    SetChannelFromArray(kChannelColor, kDefaultChannelFormats.entry[kChannelColor], colors, count, "colors");
    // The flag must change only if the colours were stored. The test for a zero count keeps it
    // from being set after SetChannelFromArray has taken the removal path on a mesh without
    // vertices.
    if (colors && count != 0 && count == GetVertexCount())
    {
        if (GetGraphicsCaps().vertexColorsInDeviceOrder)
            m_DirtyFlags |= kMeshColorsInDeviceOrder;
        else
            m_DirtyFlags &= ~kMeshColorsInDeviceOrder;
    }
}

void Mesh::SetUVs(int uvIndex, const float* data, int dimension, uint32_t count)
{
    // Four UV sets of one to four components are accepted; other values return silently without
    // touching the mesh.
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    int channel = kChannelTexCoord0 + uvIndex;
    SetChannelFromArray(channel, MakeChannelFormat(kChannelFormatFloat, dimension), data, count, GetChannelScriptName(channel));
}

// The output must have room for vertex count times dimension floats. If the channel is absent or
// there are no vertices, it is left untouched, so callers can't rely on it being filled.
void Mesh::GetChannelAsFloats(int channel, int dimension, float* out) const
{
    uint32_t n = GetVertexCount();
    if (n == 0 || !HasChannel(channel))
        return;
    // The helper wants a destination reference even when it copies to memory. That path does not
    // use it, so the const_cast leads to no write.
    VertexData& unused = const_cast<VertexData&>(GetVertexData());
    CopyChannelBetween(GetVertexData(), channel, out, n, MakeChannelFormat(kChannelFormatFloat, dimension), true, unused);
}

void Mesh::GetVertices(Vector3f* out) const { GetChannelAsFloats(kChannelVertex, 3, reinterpret_cast<float*>(out)); }
void Mesh::GetColorsFloat(float* out) const { GetChannelAsFloats(kChannelColor, 4, out); }

void Mesh::GetColors32(uint8_t* out) const
{
    uint32_t n = GetVertexCount();
    if (n == 0 || !HasChannel(kChannelColor))
        return;
    VertexData& unused = const_cast<VertexData&>(GetVertexData());
    CopyChannelBetween(GetVertexData(), kChannelColor, out, n, MakeChannelFormat(kChannelFormatColor, 4), true, unused);
}

// ---------------------------------------------------------------- Indices and submeshes

const uint16_t* Mesh::GetSubMeshIndexData(uint32_t submesh) const
{
    const SharedMeshData& d = *m_SharedMeshData;
    // An offset equal to the buffer size is also refused; an empty submesh at the end has exactly
    // that offset. Null therefore means no indices here, not necessarily a bad submesh number.
    if (submesh >= d.m_SubMeshes.size() || d.m_IndexBuffer.empty() || d.m_SubMeshes[submesh].firstByte >= d.m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(d.m_IndexBuffer.data() + d.m_SubMeshes[submesh].firstByte);
}

void Mesh::GetIndices(uint32_t submesh, std::vector<int32_t>& out) const
{
    // Clearing first means a bad submesh number or a submesh without data gives an empty list
    // instead of stale values.
    out.clear();
    if (submesh >= GetSubMeshCount())
        return LogMeshError("Failed getting indices. Submesh index is out of bounds.", this);
    const uint16_t* indices = GetSubMeshIndexData(submesh);
    if (!indices)
        return;
    const SubMesh& sm = GetSubMesh(submesh);
    out.assign(indices, indices + sm.indexCount);
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t submesh, int topology, uint32_t options)
{
    UnshareMeshData();
    if (indices == nullptr && count > 0)
        return LogMeshError("failed setting triangles. triangles is NULL", this), false;
    if (submesh >= GetSubMeshCount())
        return LogMeshError("Failed setting triangles. Submesh index is out of bounds.", this), false;
    if (topology == kPrimitiveTriangles && count % 3 != 0)
        return LogMeshError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", this), false;
    uint32_t vertexCount = GetVertexCount();
    bool sixteen = (options & kIndices16Bit) != 0;
    // The whole input is checked before the index buffer is touched, so a bad index can't leave a
    // half-written submesh. An index equal to the vertex count is already out of bounds.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t index = sixteen ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
        if (index >= vertexCount)
        {
            char text[200];
            std::snprintf(text, sizeof(text),
                "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d", int(count),
                int(vertexCount));
            return LogMeshError(text, this), false;
        }
    }

    SharedMeshData& d = *m_SharedMeshData;
    SubMesh& sm = d.m_SubMeshes[submesh];
    // The new indices are spliced into one buffer shared by the submeshes. In a 24-byte buffer,
    // replacing 3 indices at byte 6 with 6 gives oldBytes 6, newBytes 12 and tail 12: the buffer
    // grows to 30 and the tail moves from byte 12 to 18. The min calls keep a stale offset or
    // count inside the buffer.
    size_t size = d.m_IndexBuffer.size();
    size_t first = std::min<size_t>(sm.firstByte, size);
    size_t oldBytes = std::min<size_t>(size_t(sm.indexCount) * 2, size - first);
    size_t newBytes = size_t(count) * 2;
    size_t tail = size - first - oldBytes;
    if (newBytes > oldBytes)
    {
        // When growing, the resize must come first so the tail has somewhere to go; when
        // shrinking, the tail must move down before the resize cuts it off. The regions can
        // overlap, hence memmove.
        d.m_IndexBuffer.resize_uninitialized(size + newBytes - oldBytes);
        std::memmove(d.m_IndexBuffer.data() + first + newBytes, d.m_IndexBuffer.data() + first + oldBytes, tail);
    }
    else if (newBytes < oldBytes)
    {
        std::memmove(d.m_IndexBuffer.data() + first + newBytes, d.m_IndexBuffer.data() + first + oldBytes, tail);
        d.m_IndexBuffer.resize_uninitialized(size - oldBytes + newBytes);
    }
    sm.firstByte = uint32_t(first);
    sm.indexCount = count;
    sm.topology = topology;
    uint16_t* out = reinterpret_cast<uint16_t*>(d.m_IndexBuffer.data() + first);
    // Indices are stored in 16 bits. Narrowing loses nothing because each index was checked
    // against a vertex count that SetVertices caps at kMaxMeshVertices.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(sixteen ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i]);
    // Later submeshes have shifted, so their offsets are rebuilt from their predecessors. This
    // relies on submeshes lying back to back in order, at two bytes per index.
    for (size_t i = submesh + 1; i < d.m_SubMeshes.size(); ++i)
        d.m_SubMeshes[i].firstByte = d.m_SubMeshes[i - 1].firstByte + 2 * d.m_SubMeshes[i - 1].indexCount;

    // The vertex range depends on the new offset, count and data, so it is computed after they are
    // stored.
    RecalculateSubMeshIndexRange(submesh);
    if (!(options & kDontRecalculateBounds))
        RecalculateSubMeshBounds(submesh);
    m_DirtyFlags |= kMeshIndicesDirty;
    m_CollisionMeshData.MarkDirty();
    m_DerivedCache.clear();
    SendToObjectUsers(kOnDidModifyMesh);
    return true;
}

void Mesh::SetSubMeshCount(uint32_t count, bool calculateBounds)
{
    UnshareMeshData();
    SharedMeshData& d = *m_SharedMeshData;
    if (count == 0)
    {
        d.m_IndexBuffer.clear();
        d.m_IndexBuffer.shrink_to_fit();
        d.m_SubMeshes = {};
        return;
    }
    if (count < d.m_SubMeshes.size())
    {
        // Cuts the buffer where the first dropped submesh begins: with starts at 0, 12 and 30, a
        // count of 2 keeps 30 bytes. The offset must be read before the submesh list is shortened.
        d.m_IndexBuffer.resize_uninitialized(std::min<size_t>(d.m_SubMeshes[count].firstByte, d.m_IndexBuffer.size()));
        d.m_SubMeshes.resize(count);
    }
    else if (count > d.m_SubMeshes.size())
    {
        // New submeshes are empty and share the buffer's end as their offset, which keeps the
        // back-to-back order SetIndices depends on.
        SubMesh added;
        added.firstByte = uint32_t(d.m_IndexBuffer.size());
        d.m_SubMeshes.resize(count, added);
        if (calculateBounds)
            RecalculateBounds();
    }
}

void Mesh::RecalculateSubMeshIndexRange(uint32_t submesh)
{
    SubMesh& sm = m_SharedMeshData->m_SubMeshes[submesh];
    const uint16_t* indices = GetSubMeshIndexData(submesh);
    if (!indices || sm.indexCount == 0)
    {
        sm.firstVertex = sm.vertexCount = 0;
        return;
    }
    // The range spans lowest to highest index, gaps included: indices 5, 9 and 7 give firstVertex
    // 5 and vertexCount 5.
    auto range = std::minmax_element(indices, indices + sm.indexCount);
    sm.firstVertex = *range.first;
    sm.vertexCount = uint32_t(*range.second) - *range.first + 1;
}

// ---------------------------------------------------------------- Bounds

void Mesh::RecalculateBounds()
{
    // Needed although only bounds change, because the submesh boxes live in the shared data.
    UnshareMeshData();
    const VertexData& v = GetVertexData();
    StrideIterator it = v.MakeStrideIterator(kChannelVertex);
    bool floatPositions = it.pointer && v.GetChannel(kChannelVertex).format == kChannelFormatFloat && v.GetChannel(kChannelVertex).dimension >= 3;
    MinMax all;
    uint32_t n = v.GetVertexCount();
    if (floatPositions)
    {
        for (uint32_t i = 0; i < n; ++i)
            all.Add(ReadPosition(it, i));
        // Each delta is added on its own to its base position, so the box covers single deltas at
        // full strength but not sums of several shapes. Entries beyond the vertex count are
        // skipped.
        for (const BlendShapeVertex& b : m_Shapes.vertices)
            if (b.index < n)
                all.Add(ReadPosition(it, b.index) + b.vertex);
    }
    m_LocalAABB = all.Box();
    // Uses the variant without notification, so users hear of the change once, after the mesh box
    // and submesh boxes are all up to date.
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        UpdateSubMeshBounds(s);
    NotifyBoundsChanged();
}

void Mesh::UpdateSubMeshBounds(uint32_t submesh)
{
    const VertexData& v = GetVertexData();
    StrideIterator it = v.MakeStrideIterator(kChannelVertex);
    bool floatPositions = it.pointer && v.GetChannel(kChannelVertex).format == kChannelFormatFloat && v.GetChannel(kChannelVertex).dimension >= 3;
    SubMesh& sm = m_SharedMeshData->m_SubMeshes[submesh];
    MinMax box;
    const uint16_t* indices = GetSubMeshIndexData(submesh);
    // Only vertices this submesh references count, and blend-shape deltas are not included.
    // Missing or non-float positions, or no indices, give the zero box.
    for (uint32_t i = 0; floatPositions && indices && i < sm.indexCount; ++i)
        if (indices[i] < v.GetVertexCount())
            box.Add(ReadPosition(it, indices[i]));
    sm.localAABB = box.Box();
}

void Mesh::NotifyBoundsChanged()
{
    SendToObjectUsers(kOnDidModifyMeshBounds);
    for (MeshAssetUser* u = m_AssetUsers; u;)
    {
        // The next link is read before the callback, so a user may unlink itself while being told.
        MeshAssetUser* next = u->next;
        u->OnAssetBoundsChanged();
        u = next;
    }
}

void Mesh::RecalculateSubMeshBounds(uint32_t submesh)
{
    UpdateSubMeshBounds(submesh);
    NotifyBoundsChanged();
}

// ---------------------------------------------------------------- Copies

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    const VertexData& sv = source.GetVertexData();
    uint32_t channels = sv.GetChannelMask();
    SharedMeshData& d = *m_SharedMeshData;
    if (!d.m_VertexData.Resize(sv.GetVertexCount(), channels, ~channels & kChannelMaskAll, sv.GetStreamChannelMasks(), sv.GetChannelFormats()))
        return LogMeshError("Mesh could not be resized for the copy.", this);
    VertexData& dv = d.m_VertexData;
    uint32_t n = sv.GetVertexCount();
    // Channels that don't depend on the matrix are copied as they are; position, normal and
    // tangent are handled one by one below.
    CopyChannels(n, channels & ~((1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelTangent)), sv, dv);

    auto isFloat = [&](int c, int dim) { return sv.GetChannel(c).format == kChannelFormatFloat && sv.GetChannel(c).dimension >= dim; };
    auto transform = [&](int c, int dim, auto&& f) {
        if (!sv.HasChannel(c))
            return;
        // The callbacks read and write raw floats, so a channel in another format or with too few
        // components is copied untransformed.
        if (!isFloat(c, dim))
            return CopyChannels(n, 1u << c, sv, dv);
        StrideIterator s = sv.MakeStrideIterator(c), t = dv.MakeStrideIterator(c);
        for (uint32_t i = 0; s.pointer && t.pointer && i < n; ++i, s.pointer += s.stride, t.pointer += t.stride)
            f(s.pointer, t.pointer);
    };
    // Vectors of almost no length become zero, which avoids dividing by a magnitude near zero.
    auto normalised = [](Vector3f v) { float m = Magnitude(v); return m > 0.00001f ? v / m : Vector3f(0, 0, 0); };
    transform(kChannelVertex, 3, [&](const uint8_t* s, uint8_t* t) {
        Vector3f p;
        std::memcpy(&p, s, 12);
        p = matrix.MultiplyPoint3(p);
        std::memcpy(t, &p, 12);
    });
    // The inverse transpose keeps normals perpendicular to the surface under uneven scale. With x
    // scaled by 2, normal (1,1,0) becomes (0.5,1,0) and surface direction (1,-1,0) becomes
    // (2,-1,0), whose dot product is still 0. Tangents lie in the surface and use the plain
    // matrix.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    Matrix3x3f tangentMatrix(matrix);
    transform(kChannelNormal, 3, [&](const uint8_t* s, uint8_t* t) {
        Vector3f v;
        std::memcpy(&v, s, 12);
        v = normalised(normalMatrix.MultiplyVector3(v));
        std::memcpy(t, &v, 12);
    });
    transform(kChannelTangent, 3, [&](const uint8_t* s, uint8_t* t) {
        Vector3f v;
        std::memcpy(&v, s, 12);
        v = normalised(tangentMatrix.MultiplyVector3(v));
        std::memcpy(t, &v, 12);
        // A fourth tangent component is not part of the direction, so it is carried over
        // unchanged.
        if (sv.GetChannel(kChannelTangent).dimension > 3)
            std::memcpy(t + 12, s + 12, 4);
    });

    const SharedMeshData& sd = source.GetSharedMeshData();
    d.m_IndexBuffer = sd.m_IndexBuffer;
    d.m_SubMeshes = sd.m_SubMeshes;
    d.m_Skin = sd.m_Skin;
    // The flag describes the byte order of the colours just copied, so it must come from the
    // source while the other flags stay this mesh's own.
    m_DirtyFlags = uint8_t((m_DirtyFlags & ~kMeshColorsInDeviceOrder) | (source.m_DirtyFlags & kMeshColorsInDeviceOrder));
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionMeshData.MarkDirty();
    SetChannelsDirty(channels, true);
    ClearDerivedData();
}

void Mesh::SwapIndexBytes()
{
    UnshareMeshData();
    dynamic_array<uint8_t>& b = m_SharedMeshData->m_IndexBuffer;
    // Swaps the two bytes of each index in place, so 0x0102 becomes 0x0201 and a second call
    // restores it. The bound leaves an odd last byte alone.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
}

// ---------------------------------------------------------------- Blend shapes

void BlendShapeData::ApplyToFourVertices(const BlendShapeApplyState& state, const uint32_t indices[4], float positions[3][4],
    float normals[3][4]) const
{
    // Adds one frame's deltas, scaled, to the four vertices. Results accumulate, so the arrays
    // must already hold the base values; they are laid out by axis first, then vertex. Weights are
    // capped at 1 and negligible ones skipped.
    auto applyFrame = [&](size_t frame, float weight) {
        if (weight <= 0.0001f || frame >= shapes.size())
            return;
        weight = std::min(weight, 1.0f);
        const MeshBlendShape& shape = shapes[frame];
        // The sum is taken in 64 bits so that large values can't wrap round and pass the range
        // test.
        if (uint64_t(shape.firstVertex) + shape.vertexCount > vertices.size())
            return;
        const BlendShapeVertex* begin = vertices.data() + shape.firstVertex;
        const BlendShapeVertex* end = begin + shape.vertexCount;
        for (int k = 0; k < 4; ++k)
        {
            // A shape stores only the vertices it moves, and the binary search requires them
            // sorted by index. A vertex that isn't found gets no change from this frame.
            const BlendShapeVertex* v =
                std::lower_bound(begin, end, indices[k], [](const BlendShapeVertex& b, uint32_t index) { return b.index < index; });
            if (v == end || v->index != indices[k])
                continue;
            positions[0][k] += v->vertex.x * weight;
            positions[1][k] += v->vertex.y * weight;
            positions[2][k] += v->vertex.z * weight;
            if (state.wantNormals && shape.hasNormals && normals)
            {
                normals[0][k] += v->normal.x * weight;
                normals[1][k] += v->normal.y * weight;
                normals[2][k] += v->normal.z * weight;
            }
        }
    };
    int count = std::min<int>(state.channelCount, int(channels.size()));
    for (int c = 0; c < count; ++c)
    {
        float w = state.weights[c];
        if (w <= 0.0001f)
            continue;
        const MeshBlendShapeChannel& channel = channels[size_t(c)];
        if (channel.frameIndex < 0 || channel.frameCount <= 0 || size_t(channel.frameIndex) + size_t(channel.frameCount) > fullWeights.size())
            continue;
        size_t f = size_t(channel.frameIndex);
        int n = channel.frameCount;
        float w0 = fullWeights[f];
        // Below the first frame's full weight the shape fades in from the base mesh: weight 25
        // against a full weight of 50 applies half of it. A single frame also lands here, with
        // applyFrame capping the ratio at 1.
        if (w < w0 || n == 1)
        {
            applyFrame(f, w0 != 0 ? w / w0 : 0);
            continue;
        }
        int j = 0;
        // Finds the pair of frames around the weight. For full weights 30, 60 and 100 and weight
        // 75, j stops at 1 and t is 15/40 = 0.375, so the second frame gets 0.625 and the third
        // 0.375.
        while (j + 1 < n - 1 && fullWeights[f + size_t(j) + 1] < w)
            ++j;
        // Past the last frame's full weight the last frame is held.
        if (j + 1 >= n || fullWeights[f + size_t(j) + 1] < w)
        {
            applyFrame(f + size_t(n) - 1, 1.0f);
            continue;
        }
        float lo = fullWeights[f + size_t(j)], hi = fullWeights[f + size_t(j) + 1];
        // Two frames with equal full weights would divide by zero, so the later one is taken
        // whole.
        float t = hi != lo ? (w - lo) / (hi - lo) : 1.0f;
        applyFrame(f + size_t(j), 1 - t);
        applyFrame(f + size_t(j) + 1, t);
    }
}
