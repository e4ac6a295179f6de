/*
 * Describes how bounds, matrices, submeshes, skin and blend shape records are laid out when
 * stored. A macro declares a SerializeTraits specialisation for each record, and the bodies below
 * name its fields one after another. The same body serves reading, writing and type description,
 * so the order and names of the calls form the stored layout. Records nest: the blend shape block
 * reaches its vertices, shapes and channels through their own traits.
 */
#pragma once

// Stored forms of the geometry records (also used by other classes that store
// bounds, vectors, matrices and submeshes). Include only where transfers run.

#include <type_traits>

#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

// Declares the specialisation without a body for Transfer, which has to be defined below for each
// type named. Neither basic nor container, a record is handled field by field. The specialisation
// must be visible before a transfer first uses the type, or the general template would be picked.
#define VR_MESH_RECORD_TRAITS(Type, name)                                     \
    template<>                                                                \
    struct SerializeTraits<Type>                                              \
    {                                                                         \
        static const char* GetTypeString() { return name; }                   \
        static constexpr bool kIsBasic = false;                               \
        static constexpr bool kIsContainer = false;                           \
        template<class TransferFunction>                                      \
        static void Transfer(Type& data, TransferFunction& transfer);         \
    };

// A colour of older stored meshes: four bytes in one word.
struct StoredColorRGBA
{
    // ReadChannelArrays copies this word byte for byte into a colour channel, so the struct must
    // stay exactly four bytes with no further members.
    uint32_t rgba = 0;
};

VR_MESH_RECORD_TRAITS(StoredColorRGBA, "ColorRGBA")
VR_MESH_RECORD_TRAITS(AABB, "AABB")
VR_MESH_RECORD_TRAITS(Matrix4x4f, "Matrix4x4f")
VR_MESH_RECORD_TRAITS(SubMesh, "SubMesh")
VR_MESH_RECORD_TRAITS(BoneInfluence, "BoneInfluence")
VR_MESH_RECORD_TRAITS(BlendShapeVertex, "BlendShapeVertex")
VR_MESH_RECORD_TRAITS(MeshBlendShape, "MeshBlendShape")
VR_MESH_RECORD_TRAITS(MeshBlendShapeChannel, "MeshBlendShapeChannel")
VR_MESH_RECORD_TRAITS(BlendShapeData, "BlendShapeData")
#undef VR_MESH_RECORD_TRAITS

template<class TransferFunction>
void SerializeTraits<StoredColorRGBA>::Transfer(StoredColorRGBA& c, TransferFunction& transfer)
{
    transfer.Transfer(c.rgba, "rgba");
}

template<class TransferFunction>
void SerializeTraits<AABB>::Transfer(AABB& b, TransferFunction& transfer)
{
    transfer.Transfer(b.m_Center, "m_Center");
    transfer.Transfer(b.m_Extent, "m_Extent");
}

// Stored row by row; kept column by column in memory.
template<class TransferFunction>
void SerializeTraits<Matrix4x4f>::Transfer(Matrix4x4f& m, TransferFunction& transfer)
{
    static const char* const kNames[16] = { "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30",
        "e31", "e32", "e33" };
    // The index into memory and the index into the names run in opposite order: row 1, column 2 is
    // element 9 in memory and name 6, "e12".
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transfer.Transfer(m[4 * c + r], kNames[4 * r + c]);
}

// Offsets are in bytes while counts are in indices. The triangle-list copy of strips and quads is
// not stored; Mesh::CreateMesh works out its place again when it builds the index buffer.
template<class TransferFunction>
void SerializeTraits<SubMesh>::Transfer(SubMesh& s, TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(s.firstByte, "firstByte");
    transfer.Transfer(s.indexCount, "indexCount");
    transfer.Transfer(s.topology, "topology");
    transfer.Transfer(s.firstVertex, "firstVertex");
    transfer.Transfer(s.vertexCount, "vertexCount");
    transfer.Transfer(s.localAABB, "localAABB");
    if constexpr (TransferFunction::IsReading())
    {
        // Version 1 had a strip flag in place of a topology, so whatever the topology field holds
        // after the read above is replaced. Any nonzero flag means a strip.
        if (transfer.IsOldVersion(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            s.topology = isTriStrip ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
}

// The four weights come first and then the four bones, so weight i and bone i belong together
// though they are stored apart.
template<class TransferFunction>
void SerializeTraits<BoneInfluence>::Transfer(BoneInfluence& b, TransferFunction& transfer)
{
    static const char* const kWeights[4] = { "weight[0]", "weight[1]", "weight[2]", "weight[3]" };
    static const char* const kBones[4] = { "boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]" };
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(b.weight[i], kWeights[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(b.boneIndex[i], kBones[i]);
}

// Holds the change for a single mesh vertex, and index says which one. Shapes can thus leave out
// vertices they do not move.
template<class TransferFunction>
void SerializeTraits<BlendShapeVertex>::Transfer(BlendShapeVertex& v, TransferFunction& transfer)
{
    transfer.Transfer(v.vertex, "vertex");
    transfer.Transfer(v.normal, "normal");
    transfer.Transfer(v.tangent, "tangent");
    transfer.Transfer(v.index, "index");
}

template<class TransferFunction>
void SerializeTraits<MeshBlendShape>::Transfer(MeshBlendShape& s, TransferFunction& transfer)
{
    transfer.Transfer(s.firstVertex, "firstVertex");
    transfer.Transfer(s.vertexCount, "vertexCount");
    transfer.Transfer(s.hasNormals, "hasNormals");
    transfer.Transfer(s.hasTangents, "hasTangents");
    // The two flags end the record off a word boundary; without padding the next record in the
    // list would be read from the wrong place.
    transfer.Align();
}

// Names a run of frames: index 2 with count 3 covers entries 2, 3 and 4 of both the shapes and the
// full weights.
template<class TransferFunction>
void SerializeTraits<MeshBlendShapeChannel>::Transfer(MeshBlendShapeChannel& c, TransferFunction& transfer)
{
    transfer.Transfer(c.name, "name");
    transfer.Transfer(c.nameHash, "nameHash");
    transfer.Transfer(c.frameIndex, "frameIndex");
    transfer.Transfer(c.frameCount, "frameCount");
}

// All shapes share flat lists, with channels pointing into shapes and shapes into vertices.
// Mesh::CheckStoredGeometry tests these ranges after a read.
template<class TransferFunction>
void SerializeTraits<BlendShapeData>::Transfer(BlendShapeData& d, TransferFunction& transfer)
{
    transfer.Transfer(d.vertices, "vertices");
    transfer.Transfer(d.shapes, "shapes");
    transfer.Transfer(d.channels, "channels");
    transfer.Transfer(d.fullWeights, "fullWeights");
}
