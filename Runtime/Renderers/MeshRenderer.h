#pragma once

#include "Runtime/Meshes/MeshObjectUser.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;

// Holds the mesh a MeshRenderer on the same game object draws.
class MeshFilter : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(MeshFilter, Voror::Component)
public:
    MeshFilter(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()
    static void InitializeClass();

    void Awake(int awakeMode) override;
    void WillDestroyComponent() override;

    int32_t GetSharedMeshID() const { return m_Mesh; }
    void SetSharedMesh(int32_t meshID);
    // The filter's own copy of its mesh (made once, named "<name> Instance"),
    // which then becomes the filter's and the renderer's mesh.
    Mesh* GetMesh();
    void AssignMeshToRenderer();

private:
    int32_t m_Mesh = 0;
};

// Draws the mesh of its MeshFilter, one material per sub-mesh.
class MeshRenderer : public Renderer
{
    VR_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)
public:
    MeshRenderer(MemLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static void InitializeClass();

    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;
    int GetStaticBatchIndex() const override;
    // One node for this renderer alone (MeshRendererNodes.cpp); -1 without a mesh.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item) override;

    int32_t GetSharedMesh() const { return m_SharedMesh; }
    void SetSharedMesh(int32_t meshID);
    void SetAdditionalVertexStreams(int32_t meshID);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalMesh() const { return m_CachedAdditionalMesh; }

    void UpdateCachedMesh();
    void UpdateLocalAABB();
    AABB GetMeshLocalAABB() const;
    void ForgetCachedMeshes();

private:
    void UnlinkUsers();

    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalMesh = nullptr;
    // Links into the user lists of the two meshes.
    MeshObjectUser m_MainUser;
    MeshObjectUser m_AdditionalUser;
    int32_t m_SharedMesh = 0;
    int32_t m_AdditionalVertexStreams = 0;
};

// The threaded and main-thread node builders of mesh renderers.
void RegisterMeshRendererNodeBuilders();

struct MeshDrawBuffers;
struct RenderNode;
struct RenderNodeMemoryCursor;
struct RenderNodeSubMeshPair;

// The draw callback of nodes whose type data opens with a MeshDrawData head:
// the node's mesh buffers for the pass's channels and the sub-mesh, drawn
// with the node's own property sheet (if any) over the pass's values.
void MeshNodeDraw(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh);
// The buffers of one sub-mesh of `mesh` (with the streams of `additional`);
// false for a sub-mesh it lacks or a mesh without buffers.
bool PrepareSubMeshBuffers(const Mesh* mesh, int subMesh, uint32_t channelMask, Mesh* additional, MeshDrawBuffers& out);
// A run of mesh nodes that share a pass: one instanced draw per batch when the
// pass carries an instancing layout, else each node on its own.
void MeshNodeDrawBatch(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* run, size_t count, const void* pass, uint32_t flags);
// A node that draws `mesh` alone (a command buffer's mesh draw): its data
// holds a reference on the mesh's data until MeshNodeCleanup; sub-meshes past
// the last draw the last.
void WriteMeshDrawNode(RenderNode& node, RenderNodeMemoryCursor& cursor, Mesh& mesh);
void MeshNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);
