/*
 * Turns a mesh's vertices and indices into GPU buffers and hands them out for drawing. Changes
 * elsewhere set dirty flags; UploadMeshData or GetMeshBuffers then has CreateMesh rebuild the
 * buffers that are marked, and CreateMesh clears the flags. Geometry and rendering data are both
 * reference counted and may be shared between meshes, so each is detached before it is changed.
 * Once uploaded, the geometry in memory may be dropped, after which the buffers cannot be rebuilt
 * from it.
 */
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/TriangleStrips.h"

// The order matters: vertex formats are settled first so that the buffers are built from what the
// device can read, and memory is given up only after the upload. The readable flag is only ever
// cleared here, so passing false does not make a mesh readable again.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearDerivedData();
    ConvertVertexFormatsForDevice();
    if (m_DirtyFlags & (kMeshVerticesDirty | kMeshIndicesDirty))
        CreateMesh();
    // A skinned mesh keeps its geometry in memory even when it is not readable.
    if (!m_IsReadable && m_SharedMeshData->m_Skin.empty())
    {
        // Other meshes may hold the same data; detaching first means that only this mesh loses it.
        UnshareMeshData();
        if (!m_KeepVertices)
            m_SharedMeshData->m_VertexData.Deallocate();
        if (!m_KeepIndices)
        {
            m_SharedMeshData->m_IndexBuffer.clear();
            // Clearing alone would keep the capacity, and with it the memory.
            m_SharedMeshData->m_IndexBuffer.shrink_to_fit();
        }
    }
}

void Mesh::ConvertVertexFormatsForDevice()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const VertexData& v = GetVertexData();
    VertexChannelFormats formats = v.GetChannelFormats();
    uint32_t marked = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!v.HasChannel(c))
            continue;
        int format = formats.Format(c);
        // Only small formats the device lacks are replaced; plain floats and colours pass through.
        if ((format == kChannelFormatByte && !caps.has8BitVertex) || (format == kChannelFormatFloat16 && !caps.has16BitFloatVertex))
        {
            // A normal always becomes three floats, whatever its component count was; other
            // channels keep theirs.
            formats.entry[c] = MakeChannelFormat(kChannelFormatFloat, c == kChannelNormal ? 3 : formats.Dimension(c));
            marked |= 1u << c;
        }
    }
    if (marked && v.GetData())
    {
        UnshareMeshData();
        m_SharedMeshData->m_VertexData.Resize(v.GetVertexCount(), marked, 0, GetStreamsLayout(), formats);
    }
    SyncColorOrder(true);
}

// Gives this mesh a rendering object of its own before it changes buffers, and does nothing if it
// is the sole holder. The copy is made before the release, since afterwards this mesh has no claim
// on the source.
void Mesh::UnshareRenderingData()
{
    if (m_RenderingData->RefCount() == 1)
        return;
    SharedMeshRenderingData* copy = new SharedMeshRenderingData(*m_RenderingData);
    m_RenderingData->Release();
    m_RenderingData = copy;
}

void Mesh::ReleaseGPUData()
{
    UnshareRenderingData();
    m_RenderingData->ReleaseBuffers();
    DeleteDerivedBuffers();
    // Both parts are marked so that a later upload builds the buffers anew.
    m_DirtyFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
}

// Builds whichever of the vertex and index buffers is marked dirty. With no device it returns at
// once and leaves the flags set, so the work is done by a later call.
void Mesh::CreateMesh()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    // Strip and quad submeshes get a triangle-list copy after all indices.
    std::vector<uint16_t> converted;
    bool indicesDirty = (m_DirtyFlags & kMeshIndicesDirty) != 0;
    if (indicesDirty && m_SharedMeshData->GetIndexCount() > 0)
    {
        bool needed = false;
        for (const SubMesh& sm : m_SharedMeshData->m_SubMeshes)
            needed = needed || sm.topology == kPrimitiveQuads || sm.topology == kPrimitiveTriangleStrip;
        if (needed)
        {
            // The submeshes are about to be written to, so the data is detached and the reference
            // taken only afterwards.
            UnshareMeshData();
            SharedMeshData& d = *m_SharedMeshData;
            // The original indices stay at the front, which keeps each submesh's firstByte valid
            // in the combined buffer.
            converted.assign(d.GetIndices(), d.GetIndices() + d.GetIndexCount());
            for (SubMesh& sm : d.m_SubMeshes)
            {
                const uint16_t* indices = GetSubMeshIndexData(uint32_t(&sm - d.m_SubMeshes.data()));
                if (!indices)
                    continue;
                size_t start = converted.size();
                if (sm.topology == kPrimitiveTriangleStrip && sm.indexCount >= 3)
                {
                    // The count must agree exactly with what DestripifyIndices writes, because
                    // that function fills the space through a bare pointer.
                    converted.resize(start + 3 * size_t(CountTrianglesInStrip(indices, sm.indexCount)));
                    DestripifyIndices(indices, sm.indexCount, converted.data() + start);
                }
                else if (sm.topology == kPrimitiveQuads && sm.indexCount >= 4)
                {
                    // Each quad a b c d becomes the triangles a b c and a c d. Leftover indices
                    // are dropped: 10 indices give two quads and 12 list entries.
                    for (uint32_t q = 0; q + 3 < sm.indexCount; q += 4)
                        converted.insert(converted.end(),
                            { indices[q], indices[q + 1], indices[q + 2], indices[q], indices[q + 2], indices[q + 3] });
                }
                else
                    continue;
                // Position in bytes, count in indices: a list that starts after 100 indices begins
                // at byte 200.
                sm.triangleFirstByte = uint32_t(2 * start);
                sm.triangleIndexCount = uint32_t(converted.size() - start);
            }
        }
    }

    // The device may read the geometry after this returns; the reference keeps it.
    SharedMeshData* shared = AcquireSharedMeshData();
    // Buffers are replaced below, and meshes sharing the rendering object should not see that.
    UnshareRenderingData();
    int32_t mode = (m_DirtyFlags & kMeshDynamicBuffers) ? kGfxBufferModeDynamic : kGfxBufferModeImmutable;
    const char* name = GetName();
    if (m_DirtyFlags & kMeshVerticesDirty)
    {
        DeleteDerivedBuffers();
        const VertexData& v = shared->m_VertexData;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = v.GetStream(s);
            // A stream that has become empty must lose its buffer, or the old vertices would still
            // be handed out for drawing.
            if (stream.channelMask == 0 || v.GetVertexCount() == 0 || !v.GetData())
            {
                m_RenderingData->ReleaseVertexBuffer(s);
                continue;
            }
            GfxBufferDesc desc{ size_t(stream.stride) * v.GetVertexCount(), kGfxBufferVertex, mode, int32_t(stream.stride) };
            m_RenderingData->UpdateVertexBuffer(s, desc, v.GetData() + stream.offset, stream.stride, name);
        }
        // The format comes from a common table and belongs to it, so meshes of the same layout
        // share one and none deletes it.
        m_RenderingData->m_VertexFormat = GetMeshVertexFormatManager().GetFormat(v.GetChannels());
    }
    if (indicesDirty)
    {
        // The converted list is filled only if some strip or quad submesh exists, and then it
        // includes the originals, so one buffer serves both.
        uint32_t count = converted.empty() ? shared->GetIndexCount() : uint32_t(converted.size());
        if (count > 0)
        {
            GfxBufferDesc desc{ size_t(count) * 2, kGfxBufferIndex, mode, 2 };
            GfxBuffer* before = m_RenderingData->m_IndexBuffer;
            m_RenderingData->UpdateIndexBuffer(desc, converted.empty() ? static_cast<const void*>(shared->GetIndices()) : converted.data());
            // An updated buffer keeps the name it has; only a newly made one is named.
            if (m_RenderingData->m_IndexBuffer && m_RenderingData->m_IndexBuffer != before)
                device->SetBufferName(m_RenderingData->m_IndexBuffer, name);
        }
        else
            m_RenderingData->ReleaseIndexBuffer();
    }
    // Gives back the reference taken above, once both updates have been issued.
    device->ReleaseThreadSharedObject(shared);
    m_DirtyFlags &= ~(kMeshVerticesDirty | kMeshIndicesDirty);
    DeleteDerivedBuffers();
}

// Collects what a draw needs: index buffer, vertex streams and a matching declaration. Returns
// false with empty output if the mesh has no vertices or has never been given a vertex format.
bool Mesh::GetMeshBuffers(MeshBuffers& out, uint32_t wantedChannels, Mesh* additional)
{
    // A mesh that may have dropped its vertices is not rebuilt here, since that would replace good
    // buffers with nothing.
    if ((m_IsReadable || m_KeepVertices) && (m_DirtyFlags & (kMeshVerticesDirty | kMeshIndicesDirty)))
        CreateMesh();
    out = MeshBuffers();
    if (!m_RenderingData->m_VertexFormat || GetVertexCount() == 0)
        return false;
    out.indexBuffer = m_RenderingData->m_IndexBuffer;
    // Stops at the first stream without a buffer, so the mesh's own streams are taken as an
    // unbroken run from 0.
    for (int s = 0; s < kMaxVertexStreams && m_RenderingData->m_Streams[s].buffer; ++s)
        out.streams[out.streamCount++] = VertexStreamSource{ m_RenderingData->m_Streams[s].buffer, m_RenderingData->m_Streams[s].stride };
    uint32_t available = m_RenderingData->m_VertexFormat->GetAvailableChannels();
    MeshVertexFormat* extra = nullptr;
    // The second mesh adds its streams behind the first one's. Passing the mesh itself is ignored,
    // as its streams are already there.
    if (additional && additional != this)
    {
        if ((additional->m_IsReadable || additional->m_KeepVertices) && (additional->m_DirtyFlags & (kMeshVerticesDirty | kMeshIndicesDirty)))
            additional->CreateMesh();
        int appended = 0;
        for (int s = 0; s < kMaxVertexStreams && out.streamCount < kMaxVertexStreams; ++s)
            if (GfxBuffer* b = additional->m_RenderingData->m_Streams[s].buffer)
            {
                out.streams[out.streamCount++] = VertexStreamSource{ b, additional->m_RenderingData->m_Streams[s].stride };
                ++appended;
            }
        if (appended && additional->m_RenderingData->m_VertexFormat)
        {
            extra = additional->m_RenderingData->m_VertexFormat;
            // Channels the second mesh supplies count as present, so no default stream is added
            // for them.
            available |= extra->GetAvailableChannels();
        }
    }
    if (GfxDevice* device = GetGfxDevice())
        out.streamCount = AddDefaultVertexStreams(*device, out.streams, out.streamCount, kMaxVertexStreams, GetVertexCount(), wantedChannels, available);
    out.declaration = m_RenderingData->m_VertexFormat->GetVertexDeclaration(wantedChannels, extra, false);
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

// The start is given in bytes, not in indices. A submesh number out of range yields a range of all
// zeros, which draws nothing.
SubMeshDrawRange Mesh::GetSubMeshDrawRange(uint32_t submesh, bool stripsAsLists) const
{
    SubMeshDrawRange r{};
    if (submesh >= GetSubMeshCount())
        return r;
    const SubMesh& sm = GetSubMesh(submesh);
    r.topology = sm.topology;
    r.firstIndexByte = int32_t(sm.firstByte);
    r.indexCount = int32_t(sm.indexCount);
    r.firstVertex = int32_t(sm.firstVertex);
    r.vertexCount = int32_t(sm.vertexCount);
    int listed = stripsAsLists ? kPrimitiveTriangleStrip : kPrimitiveQuads;
    if (sm.topology == listed)
    {
        r.topology = kPrimitiveTriangles;
        r.firstIndexByte = int32_t(sm.triangleFirstByte);
        r.indexCount = int32_t(sm.triangleIndexCount);
    }
    return r;
}
