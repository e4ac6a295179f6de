#pragma once

// The geometry asset: vertex channels, 16-bit indices split into submeshes,
// skin, blend shapes and bounds, held in a counted record shared with the
// render thread and copied before any write while someone else holds it.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/VectorKernels.h" // BoneInfluence2
#include "Runtime/Meshes/MeshObjectUser.h"
#include "Runtime/Meshes/VertexData.h"

class SharedMeshRenderingData;
class MessageIdentifier;
class MeshVertexFormat;

// What the draw code gets of a mesh: its buffers, and one submesh's range.
typedef MeshDrawBuffers MeshBuffers;
typedef DrawBuffersRange SubMeshDrawRange;

enum : uint32_t
{
    kMaxMeshVertices = 65535,
    // Transfer option: store the geometry raw even when the mesh is compressed.
    kSerializeRawMesh = 0x4000,
};

enum MeshDirtyFlags : uint8_t
{
    kMeshVerticesDirty = 1 << 0,
    kMeshIndicesDirty = 1 << 1,
    kMeshDynamicBuffers = 1 << 2,
    kMeshSecondBufferFlag = 1 << 3,
    kMeshColorsInDeviceOrder = 1 << 4,
};

struct SubMesh
{
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};

struct BlendShapeVertex
{
    Vector3f vertex, normal, tangent;
    uint32_t index = 0;
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct MeshBlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

// Per-channel weights and options for applying blend shapes to sampled vertices.
struct BlendShapeApplyState
{
    const float* weights;
    int channelCount;
    bool wantNormals;
};

struct BlendShapeData
{
    // Adds the weighted deltas of every channel to four vertices: positions and
    // normals as x of the four, then y, then z.
    void ApplyToFourVertices(const BlendShapeApplyState& state, const uint32_t indices[4], float positions[3][4], float normals[3][4]) const;

    std::vector<BlendShapeVertex> vertices;
    std::vector<MeshBlendShape> shapes;
    std::vector<MeshBlendShapeChannel> channels;
    std::vector<float> fullWeights;

    void Clear()
    {
        vertices = {};
        shapes = {};
        channels = {};
        fullWeights = {};
    }
};

// The geometry; shared by reference with the render thread and jobs.
class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemLabel label) : m_VertexData(label), m_IndexBuffer(label), m_Label(label) {}
    SharedMeshData(const SharedMeshData& o) = default;

    uint32_t GetIndexCount() const { return uint32_t(m_IndexBuffer.size() / 2); }
    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data()); }
    uint16_t* GetIndices() { return reinterpret_cast<uint16_t*>(m_IndexBuffer.data()); }

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<BoneInfluence> m_Skin;
    std::vector<BoneInfluence2> m_CachedSkin2;
    std::vector<int32_t> m_CachedSkin1;
    MemLabel m_Label;
};

// Whether stored geometry holds together: vertex count and layout, indices
// inside the vertices, sub-meshes inside the indices, one skin entry a vertex.
bool IsStoredMeshDataConsistent(const SharedMeshData& d);

// A mesh's physics meshes (opaque handles of the physics module; null when
// there is none): made at load for the kinds its usage flags ask for (bit 1
// convex, bit 2 triangle) and not supplied by its cooked data, each released
// once. Dirty once the geometry changed under an existing physics mesh; it
// stays so, and nothing rebuilds them.
struct CollisionMeshData
{
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    uint8_t dirty = 0;
    uint32_t glue[2] = {};

    CollisionMeshData() = default;
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;
    ~CollisionMeshData() { Cleanup(); }

    void MarkDirty()
    {
        if (convexMesh || triangleMesh)
            dirty = 1;
    }
    // The triangle mesh is asked for before the convex one.
    void CreateRequestedMeshes(class Mesh& mesh);
    void Cleanup();
    void OnMeshAwake() {}
};

// Listeners (intermediate renderers) told when the asset goes or its bounds change.
class MeshAssetUser
{
public:
    virtual ~MeshAssetUser() {}
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetBoundsChanged() = 0;
    MeshAssetUser* prev = nullptr;
    MeshAssetUser* next = nullptr;
};

class Mesh : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Mesh, NamedObject)
public:
    Mesh(MemLabel label, ObjectCreationMode mode);
    ~Mesh() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;
    void Awake(int awakeMode) override;
    void AwakeOnLoadingThread() override;
    bool IgnoreInDependencyTracking() const override { return true; }

    // ---- Shared data and copy-on-write ----
    void UnshareMeshData();
    SharedMeshData* AcquireSharedMeshData();
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedMeshData; }
    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }
    SharedMeshRenderingData* GetRenderingData() const { return m_RenderingData; }

    StreamArrangement GetStreamsLayout() const;
    // False (nothing changed) when the layout or block cannot be had.
    bool ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t extraChannels, const StreamArrangement& layout,
        const VertexChannelFormats& formats);
    void AddChannel(int channel);
    void AddChannelWithFormat(int channel, int format, int dimension);
    void RemoveChannel(int channel);
    bool SetVertexChannels(uint32_t vertexCount, uint32_t channelMask);
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    void SyncColorOrder(bool convert);
    void ClearDerivedData();
    void Clear(bool keepVertexLayout);
    static Mesh* GetInstantiatedMesh(Mesh* sharedMesh, Object& owner);

    // ---- Users ----
    void AddObjectUser(MeshObjectUser& node);
    void RemoveObjectUser(MeshObjectUser& node);
    void AddAssetUser(MeshAssetUser& user);
    void RemoveAssetUser(MeshAssetUser& user);
    void NotifyObjectUsers(const MessageIdentifier& message);

    // ---- Skinning ----
    // The skin with 4, 2 or 1 bones per vertex (the reduced forms are built on
    // first request and kept until ClearDerivedData); null without a skin or for
    // another count.
    const void* GetBoneWeights(int bonesPerVertex);
    const std::vector<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const std::vector<uint32_t>& hashes) { m_BoneNameHashes = hashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    // False, logging "Bones do not match bindpose.", when the bone names and the
    // bind poses differ in count.
    bool BonesMatchBindposes() const;

    // ---- Queries and editing ----
    uint32_t GetVertexCount() const { return m_SharedMeshData->m_VertexData.GetVertexCount(); }
    uint32_t GetChannelMask() const { return m_SharedMeshData->m_VertexData.GetChannelMask(); }
    bool HasChannel(int c) const { return m_SharedMeshData->m_VertexData.HasChannel(c); }
    StrideIterator GetChannelIterator(int channel, int format, int minimumDimension) const;
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const float* tangents, uint32_t count);
    void SetColors(const float* colors, uint32_t count);
    void SetColors32(const uint8_t* colors, uint32_t count);
    void SetUVs(int uvIndex, const float* data, int dimension, uint32_t count);
    void GetVertices(Vector3f* out) const;
    void GetColors32(uint8_t* out) const;
    void GetColorsFloat(float* out) const;
    // Any channel as floats of the given dimension (2 to 4).
    void GetChannelAsFloats(int channel, int dimension, float* out) const;

    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedMeshData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t i) const { return m_SharedMeshData->m_SubMeshes[i]; }
    const uint16_t* GetSubMeshIndexData(uint32_t submesh) const;
    void GetIndices(uint32_t submesh, std::vector<int32_t>& out) const;
    enum SetIndicesOptions
    {
        kIndices16Bit = 1 << 0,
        kDontRecalculateBounds = 1 << 5,
    };
    bool SetIndices(const void* indices, uint32_t count, uint32_t submesh, int topology, uint32_t options);
    void SetSubMeshCount(uint32_t count, bool calculateBounds);
    void RecalculateSubMeshIndexRange(uint32_t submesh);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t submesh);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    void SwapIndexBytes();

    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    void SetDirtyFlags(uint8_t flags) { m_DirtyFlags = flags; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    BlendShapeData& GetBlendShapes() { return m_Shapes; }
    const BlendShapeData& GetBlendShapes() const { return m_Shapes; }
    std::vector<BoneInfluence>& GetSkinForWriting()
    {
        UnshareMeshData();
        return m_SharedMeshData->m_Skin;
    }
    std::vector<Matrix4x4f>& GetBindPoseForWriting()
    {
        UnshareMeshData();
        return m_SharedMeshData->m_BindPose;
    }
    uint32_t GetMeshID() const { return m_MeshID; }
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void SetOwnerInstanceID(int32_t id) { m_OwnerInstanceID = id; }
    const CollisionMeshData& GetCollisionMeshData() const { return m_CollisionMeshData; }
    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = flags; }

    // ---- Upload ----
    void UploadMeshData(bool markNoLongerReadable);
    void CreateMesh();
    void ConvertVertexFormatsForDevice();
    void UnshareRenderingData();
    void ReleaseGPUData();
    bool GetMeshBuffers(MeshBuffers& out, uint32_t wantedChannels, Mesh* additionalStreams);
    SubMeshDrawRange GetSubMeshDrawRange(uint32_t submesh, bool stripsAsLists) const;

    // Empties the geometry after a stored mesh was refused.
    void ResetToEmpty();

    // Writable geometry for the mesh's own readers and writers.
    SharedMeshData& GetWritableSharedMeshData()
    {
        UnshareMeshData();
        return *m_SharedMeshData;
    }

private:
    template<class TransferFunction>
    void TransferGeometry(TransferFunction& transfer);
    bool CheckStoredGeometry();
    void ReadChannelArrays(TypeTreeReader& transfer);
    void SetChannelFromArray(int channel, uint16_t format, const void* data, uint32_t count, const char* name);
    void DeleteDerivedBuffers();
    void SendToObjectUsers(const MessageIdentifier& message);
    void UpdateSubMeshBounds(uint32_t submesh);
    void NotifyBoundsChanged();

    SharedMeshData* m_SharedMeshData;
    SharedMeshRenderingData* m_RenderingData;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_DirtyFlags = kMeshVerticesDirty | kMeshIndicesDirty;
    AABB m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    BlendShapeData m_Shapes;
    std::vector<uint32_t> m_BoneNameHashes;
    std::vector<uint8_t> m_DerivedCache;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_DerivedStamp = -1;
    GfxBuffer* m_DerivedBuffers[3] = {};
    CollisionMeshData m_CollisionMeshData;
    uint32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    MeshObjectUser m_ObjectUsers;  // sentinel of a circular list
    MeshAssetUser* m_AssetUsers = nullptr;
    int32_t m_OwnerInstanceID = 0;
    bool m_GeometryRefused = false; // set while reading stored geometry that was refused
};

// Naming it keeps the class linked into a program (static libraries drop
// unreferenced registrars).
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gMeshClass;

// Channel names used in messages ("vertices", "normals", ...).
const char* GetChannelScriptName(int channel);
