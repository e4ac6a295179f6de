// The stored form of meshes, compressed meshes and packed bit vectors, and
// the checks every stored mesh passes before it is used.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/MeshTransferTraits.h"
#include "Runtime/Meshes/PhysicsInterface.h"

// The same body reads and writes, so the order of the calls is the stored layout, and m_Form must
// already be set on the object before a read because it decides which fields are expected.
template<class TransferFunction>
void PackedBitVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    if (m_Form == kFloatForm)
    {
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
    }
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    // A vector in kQuatForm has no bit size in the stream; asking for one would consume bytes that
    // belong to the next field.
    if (m_Form != kQuatForm)
    {
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
}

// Each member is a packed vector that brings its own counts and alignment, so nothing is padded
// here. Moving a line changes the stored layout for plain binary streams.
template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}

namespace
{
    // Reverses the two bytes of each 16-bit index in place: 34 12 becomes 12 34. An odd last byte
    // is left alone, and IsStoredMeshDataConsistent later refuses a buffer of such a size.
    void SwapIndexBuffer(dynamic_array<uint8_t>& bytes)
    {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }

    template<class TransferFunction>
    void TransferRawFields(TransferFunction& transfer, dynamic_array<uint8_t>& indices, std::vector<BoneInfluence>& skin, VertexData& vertices)
    {
        transfer.Transfer(indices, "m_IndexBuffer", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
        transfer.Transfer(vertices, "m_VertexData", kHideInEditorMask);
    }

    // Tells whether byte arrays need their order reversed by hand for this kind of transfer. The
    // overload is picked by type, so a new transfer class needs its own line before
    // TransferGeometry compiles with it.
    bool NeedsSwap(const BinaryStreamWriter& t) { return t.ConvertEndianess(); }
    bool NeedsSwap(const BinaryStreamReader&) { return false; }
    bool NeedsSwap(const SwappedBinaryStreamReader&) { return true; }
    bool NeedsSwap(const TypeTreeReader& t) { return t.ConvertEndianess(); }
    bool NeedsSwap(const TypeTreeGenerator&) { return false; }
    bool NeedsSwap(const ReferenceRemapTransfer&) { return false; }
}

// Moves the geometry either raw or compressed, with the unused form stored empty. When reading,
// m_MeshCompression must have been read already, since it selects the form; a failure is reported
// through m_GeometryRefused and not by a return value.
template<class TransferFunction>
void Mesh::TransferGeometry(TransferFunction& transfer)
{
    constexpr bool reading = TransferFunction::IsReading();
    // The flag forces the raw form even for a mesh with compression set, so writer and reader must
    // be given the same flag or they will look for the geometry in different fields.
    bool raw = m_MeshCompression == 0 || (transfer.GetFlags() & kSerializeRawMesh) != 0;
    bool swap = NeedsSwap(transfer);
    SharedMeshData& d = *m_SharedMeshData;
    // What the form that does not hold the geometry stores in its place.
    dynamic_array<uint8_t> empty(kMemTempAlloc);
    std::vector<BoneInfluence> emptySkin;
    VertexData emptyVertices(kMemTempAlloc);

    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Versions up to 5 are recognised only by the type tree reader, and only for raw meshes; a
        // compressed one of that age goes through the common path below.
        if (raw && transfer.IsVersionAtMost(5))
        {
            // Older meshes stored one array per channel instead of vertex data.
            transfer.Transfer(d.m_IndexBuffer, "m_IndexBuffer", kHideInEditorMask);
            transfer.Align();
            if (swap)
                SwapIndexBuffer(d.m_IndexBuffer);
            transfer.Transfer(d.m_Skin, "m_Skin", kHideInEditorMask);
            ReadChannelArrays(transfer);
            transfer.Align();
            CompressedMesh unused;
            // The field is consumed and dropped, as the geometry has already come from the channel
            // arrays.
            transfer.Transfer(unused, "m_CompressedMesh", kHideInEditorMask);
            return;
        }
    }
    if constexpr (reading)
    {
        if (raw)
        {
            TransferRawFields(transfer, d.m_IndexBuffer, d.m_Skin, d.m_VertexData);
            if (swap)
            {
                // Swapping has to wait until the bytes are in memory, and covers just the two byte
                // blocks. The skin is transferred field by field and needs no such step.
                SwapIndexBuffer(d.m_IndexBuffer);
                d.m_VertexData.SwapEndianness();
            }
        }
        else
            TransferRawFields(transfer, empty, emptySkin, emptyVertices);
    }
    else if (raw && !TransferFunction::IsGeneratingTypeTree())
    {
        if (swap)
        {
            // The other byte order is written from swapped copies.
            dynamic_array<uint8_t> indices(d.m_IndexBuffer);
            SwapIndexBuffer(indices);
            VertexData vertices(d.m_VertexData);
            vertices.SwapEndianness();
            // The skin is passed as it is, because its weights and bone indices go through the
            // transfer one value at a time. The mesh's own buffers stay in native order.
            TransferRawFields(transfer, indices, d.m_Skin, vertices);
        }
        else
            TransferRawFields(transfer, d.m_IndexBuffer, d.m_Skin, d.m_VertexData);
    }
    else
        TransferRawFields(transfer, empty, emptySkin, emptyVertices);
    transfer.Align();

    // Transferred in both forms; for a raw mesh it stays empty when written and is ignored when
    // read.
    CompressedMesh compressed;
    if constexpr (!reading)
    {
        MeshCompressionBits bits;
        // A compression level for which GetMeshCompressionBits gives no settings leaves the object
        // empty. A type tree needs no real data, so the costly packing is skipped there.
        if (!raw && !TransferFunction::IsGeneratingTypeTree() && GetMeshCompressionBits(m_MeshCompression, bits))
            compressed.Compress(*this, bits);
    }
    transfer.Transfer(compressed, "m_CompressedMesh", kHideInEditorMask);
    if constexpr (reading)
    {
        // Only noted here, because the fields that follow still have to be read for the stream to
        // stay in step; Mesh::Transfer empties the mesh at its end.
        if (!raw && !compressed.Decompress(*this))
            m_GeometryRefused = true;
    }
}

// Reads or writes the whole mesh in one fixed field order. A read finishes by checking the
// geometry, and a mesh that fails ends up empty and still marked dirty, so callers never see
// half-loaded buffers.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(8);
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());
    // Must come before the reference below is taken, for it may replace the shared data. Without
    // it a read would overwrite geometry that other meshes hold too.
    UnshareMeshData();
    bool deviceOrder = (m_DirtyFlags & kMeshColorsInDeviceOrder) != 0;
    m_DirtyFlags &= ~kMeshColorsInDeviceOrder;

    SharedMeshData& d = *m_SharedMeshData;
    transfer.Transfer(d.m_SubMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Transfer(m_Shapes, "m_Shapes", kHideInEditorMask);
    transfer.Transfer(d.m_BindPose, "m_BindPose", kHideInEditorMask);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kHideInEditorMask);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kHideInEditorMask);
    // Has to precede TransferGeometry, which reads this value to choose between raw and
    // compressed.
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kHideInEditorMask);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kHideInEditorMask);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kHideInEditorMask);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kHideInEditorMask);
    transfer.Align();

    // The geometry code only ever raises this flag, so a refusal left from an earlier read must be
    // cleared first.
    m_GeometryRefused = false;
    TransferGeometry(transfer);

    if (deviceOrder)
        m_DirtyFlags |= kMeshColorsInDeviceOrder;
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorMask);
    // The round trip through a signed value keeps the bit pattern, so a set top bit survives
    // although it is stored as a negative number.
    int32_t usageFlags = int32_t(m_MeshUsageFlags); // stored as "int"
    transfer.Transfer(usageFlags, "m_MeshUsageFlags", kHideInEditorMask);
    m_MeshUsageFlags = uint32_t(usageFlags);

    std::vector<uint8_t> bakedConvex, bakedTriangle;
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(bakedTriangle, "m_BakedTriangleCollisionMesh", kHideInEditorMask);
    transfer.Align();

    if constexpr (TransferFunction::IsReading())
    {
        // Baked collision data needs the physics module; without it the bytes are skipped.
        if (IPhysics* physics = GetPhysicsInterface())
        {
            // An empty array means nothing was baked for that shape, and the physics module is not
            // asked to build from zero bytes.
            if (!bakedConvex.empty())
                m_CollisionMeshData.convexMesh = physics->CreateMeshFromBakedData(IPhysics::kConvexMesh, bakedConvex.data(), bakedConvex.size());
            if (!bakedTriangle.empty())
                m_CollisionMeshData.triangleMesh =
                    physics->CreateMeshFromBakedData(IPhysics::kTriangleMesh, bakedTriangle.data(), bakedTriangle.size());
        }
        // A refused mesh is emptied without running the check, whose input would be incomplete.
        if (m_GeometryRefused)
            ResetToEmpty();
        else if (!CheckStoredGeometry())
        {
            char text[256];
            // A long name is cut to fit the buffer, and the text stays terminated.
            std::snprintf(text, sizeof(text), "Mesh '%s' holds stored geometry that does not fit its layout; it is loaded empty.", GetName());
            DebugLogMessage(text, 0, "", 0, kLogModeError, GetInstanceID());
            ResetToEmpty();
        }
        // Set for an emptied mesh too, so that the next upload replaces or releases buffers made
        // from the former contents.
        m_DirtyFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
    }
}

// Rebuilds interleavable vertex data from one array per channel. The position count sets the
// vertex count, and the other arrays are fitted to it.
void Mesh::ReadChannelArrays(TypeTreeReader& transfer)
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<StoredColorRGBA> colors;
    transfer.Transfer(positions, "m_Vertices");
    transfer.Transfer(uv0, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");

    // A channel exists in the result only if its array has elements, so a mesh stored without
    // colours gets no colour channel.
    uint32_t channels = 0;
    channels |= positions.empty() ? 0 : 1u << kChannelVertex;
    channels |= normals.empty() ? 0 : 1u << kChannelNormal;
    channels |= colors.empty() ? 0 : 1u << kChannelColor;
    channels |= uv0.empty() ? 0 : 1u << kChannelTexCoord0;
    channels |= uv1.empty() ? 0 : 1u << kChannelTexCoord1;
    channels |= tangents.empty() ? 0 : 1u << kChannelTangent;
    // Checked at full size before the count is narrowed to 32 bits and before any vertex memory is
    // asked for.
    if (positions.size() > kMaxMeshVertices)
    {
        m_GeometryRefused = true;
        return;
    }
    uint32_t count = uint32_t(positions.size());
    // Vertex memory is laid out anew only when the count or the set of channels differs from what
    // the mesh has now.
    if ((count != GetVertexCount() || channels != GetChannelMask()) &&
        !ResizeVertices(count, channels, 0, GetStreamsLayout(), kDefaultChannelFormats))
    {
        m_GeometryRefused = true;
        return;
    }
    VertexData& v = m_SharedMeshData->m_VertexData;
    // A channel is written only where it is held in the form the array has.
    auto fill = [&](int channel, int format, int dimension, const void* data, size_t elements, size_t elementSize) {
        const ChannelInfo& c = v.GetChannel(channel);
        // Copying into a channel of another format or of fewer components would write past the
        // element or store unreadable values, so such a channel is left alone.
        if (c.dimension == 0 || c.format != format || c.dimension < dimension || (format == kChannelFormatColor && c.dimension != 4))
            return;
        StrideIterator it = v.MakeStrideIterator(channel);
        // The shorter side wins: with 100 positions and 80 texture coordinates, 80 vertices are
        // filled; with 120 coordinates, the last 20 are ignored.
        size_t n = std::min<size_t>(count, elements);
        for (size_t i = 0; it.pointer && i < n; ++i, it.pointer += it.stride)
            std::memcpy(it.pointer, static_cast<const uint8_t*>(data) + i * elementSize, elementSize);
    };
    fill(kChannelVertex, kChannelFormatFloat, 3, positions.data(), positions.size(), sizeof(Vector3f));
    fill(kChannelNormal, kChannelFormatFloat, 3, normals.data(), normals.size(), sizeof(Vector3f));
    fill(kChannelTexCoord0, kChannelFormatFloat, 2, uv0.data(), uv0.size(), sizeof(Vector2f));
    fill(kChannelTexCoord1, kChannelFormatFloat, 2, uv1.data(), uv1.size(), sizeof(Vector2f));
    fill(kChannelTangent, kChannelFormatFloat, 4, tangents.data(), tangents.size(), sizeof(Vector4f));
    fill(kChannelColor, kChannelFormatColor, 4, colors.data(), colors.size(), sizeof(StoredColorRGBA));
}

// Checks counts, offsets and indices against each other, so that later code can walk the buffers
// without bounds tests of its own. The order matters: sizes are settled before the indices are
// read.
bool IsStoredMeshDataConsistent(const SharedMeshData& d)
{
    const VertexData& v = d.m_VertexData;
    uint32_t vertexCount = v.GetVertexCount();
    if (vertexCount > kMaxMeshVertices)
        return false;
    // A mesh with neither channels nor bytes has no layout to judge and passes; this is how an
    // empty mesh gets through.
    if ((v.GetChannelMask() != 0 || v.GetDataSize() != 0) && !v.IsLayoutConsistent())
        return false;
    if (v.GetChannelMask() == 0 && vertexCount != 0 && v.GetDataSize() != 0)
        return false;
    if (d.m_IndexBuffer.size() % 2 != 0)
        return false;
    const uint16_t* indices = d.GetIndices();
    for (uint32_t i = 0, n = d.GetIndexCount(); i < n; ++i)
        if (indices[i] >= vertexCount)
            return false;
    for (const SubMesh& sm : d.m_SubMeshes)
    {
        // Offsets are in bytes and indices take two, so an odd start is refused. The sum is done
        // in 64 bits: 4294967290 plus 20 would wrap to 14 in 32 bits and pass.
        if (sm.firstByte % 2 != 0 || uint64_t(sm.firstByte) + 2 * uint64_t(sm.indexCount) > d.m_IndexBuffer.size())
            return false;
        // A submesh that draws nothing may carry any vertex range.
        if (sm.indexCount && uint64_t(sm.firstVertex) + sm.vertexCount > vertexCount)
            return false;
    }
    // The skin is optional, but if present it holds one entry per vertex.
    if (!d.m_Skin.empty() && d.m_Skin.size() != vertexCount)
        return false;
    return true;
}

// Adds the blend shape rules to the shared check: deltas must point at existing vertices, shapes
// at existing deltas, and channels at existing shapes and weights.
bool Mesh::CheckStoredGeometry()
{
    if (!IsStoredMeshDataConsistent(*m_SharedMeshData))
        return false;
    const uint32_t vertexCount = m_SharedMeshData->m_VertexData.GetVertexCount();
    for (const BlendShapeVertex& b : m_Shapes.vertices)
        if (b.index >= vertexCount)
            return false;
    for (const MeshBlendShape& s : m_Shapes.shapes)
        if (uint64_t(s.firstVertex) + s.vertexCount > m_Shapes.vertices.size())
            return false;
    // The sign tests must come first. A frame index of -1 with a count of 1 would otherwise turn
    // into a huge unsigned number, wrap to 0 in the sum and pass.
    for (const MeshBlendShapeChannel& c : m_Shapes.channels)
        if (c.frameIndex < 0 || c.frameCount < 0 || uint64_t(c.frameIndex) + uint64_t(c.frameCount) > m_Shapes.shapes.size() ||
            uint64_t(c.frameIndex) + uint64_t(c.frameCount) > m_Shapes.fullWeights.size())
            return false;
    return true;
}

VR_DEFINE_OBJECT_TRANSFERS(Mesh)

Mesh* Mesh::GetInstantiatedMesh(Mesh* sharedMesh, Object& owner)
{
    // A mesh already made for this owner is handed back, so repeated calls do not pile up copies.
    if (sharedMesh && sharedMesh->m_OwnerInstanceID == owner.GetInstanceID())
        return sharedMesh;
    if (sharedMesh && sharedMesh->GetVertexData().GetData())
    {
        // A serialised copy: written raw into memory and read into the new mesh.
        Mesh* copy = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter cache(bytes);
            BinaryStreamWriter writer;
            // Raw form keeps the copy exact even if the source has compression set; the reader
            // below is opened with the same flag for that reason.
            writer.Init(kSerializeRawMesh).Open(&cache);
            sharedMesh->TransferWrite(writer);
            // Ends the write before the bytes are read back in the next block.
            writer.GetCachedWriter().Finish();
        }
        {
            MemoryCacheReader cache(bytes);
            BinaryStreamReader reader(kSerializeRawMesh, kMemTempAlloc);
            reader.GetCachedReader().Open(&cache, 0, bytes.size());
            copy->TransferRead(reader);
            reader.GetCachedReader().Close();
        }
        copy->CheckConsistency();
        copy->Awake(0);
        // The read has given the copy its source's name, so the suffix goes on afterwards: "Rock"
        // becomes "Rock Instance".
        core::string name(sharedMesh->GetName(), kMemString);
        name += " Instance";
        copy->SetName(name.c_str());
        // This mark is what the first test of the method looks for on the next call.
        copy->m_OwnerInstanceID = owner.GetInstanceID();
        return copy;
    }
    // With no vertex data to copy, a mesh that was passed in is itself emptied, renamed and
    // claimed by the owner; a new one is made only for null.
    Mesh* mesh = sharedMesh ? sharedMesh : static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetName(owner.GetName());
    mesh->m_OwnerInstanceID = owner.GetInstanceID();
    mesh->Awake(4);
    return mesh;
}

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}

// The template body is visible only in this source, so other sources can link just the transfer
// types listed here. A further type needs its own line.
template void CompressedAnimationCurve::Transfer(BinaryStreamWriter&);
template void CompressedAnimationCurve::Transfer(BinaryStreamReader&);
template void CompressedAnimationCurve::Transfer(SwappedBinaryStreamReader&);
template void CompressedAnimationCurve::Transfer(TypeTreeGenerator&);
template void CompressedAnimationCurve::Transfer(TypeTreeReader&);
template void CompressedAnimationCurve::Transfer(ReferenceRemapTransfer&);
