#pragma once

// Draws a mesh deformed by bones: each vertex follows up to four bones, each
// bone's matrix being its transform's (or the bound animator skeleton's)
// world matrix times the mesh's bind pose.

#include <vector>

#include "Runtime/Animation/Animator/BoneMatrices.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Meshes/MeshObjectUser.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;
class SharedMeshData;
class Transform;
struct GfxBuffer;
struct RendererUpdateJobData;
struct SkinData;

enum
{
    kRendererSkinnedMesh = 2,
};

class SkinnedMeshRenderer : public Renderer
{
    VR_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
public:
    SkinnedMeshRenderer(MemLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static void InitializeClass();

    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item) override;

    Mesh* GetMesh() const { return m_CachedMesh; }
    void SetMesh(int32_t meshID);
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const std::vector<PPtr<Transform>>& bones);
    void SetRootBone(int32_t transformID) { m_RootBone = PPtr<Transform>(transformID); }
    // The root bone when set and loaded, else the renderer's own transform.
    Transform& GetActualRootBone() const;
    // Bones per vertex: 0 follows the quality settings, else 1, 2 or 4.
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    void SetBlendShapeWeight(uint32_t index, float weight);
    const std::vector<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // The binding of the bones to the skeleton of an animator above.
    void CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    bool HasAnimatorBinding() const { return m_BoundAnimator != nullptr && !m_BoneBinding.empty(); }
    const std::vector<uint16_t>& GetBoneBinding() const { return m_BoneBinding; }
    uint16_t GetRootIndex() const { return m_RootIndex; }

    // World matrices of the first `count` bones.
    bool CalculateBoneMatrices(Matrix4x4f* out, int count);
    // base × bone × bind pose per bone.
    bool CalculateSkinMatrices(const Matrix4x4f& base, const Matrix4x4f* bindPoses, Matrix4x4f* out, int count);
    // The skin-data record of the current pose, or null (ReleaseSkinData frees it).
    SkinData* PrepareSkinData(const Matrix4x4f& base);
    // Null when the renderer is not bound or no module offers the job; the job frees it.
    BoneMatrixJobRecord* CreateBoneMatrixJob(Matrix4x4f* out, int count, bool takeMeshReference, uint8_t flag);

    // The update job of skinned renderers: the world matrix of their own
    // transform, the space their vertices are skinned into, and bounds that
    // hold the posed mesh.
    static void UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count);

    // Bones per vertex this renderer skins with now.
    int GetBonesPerVertex() const;
    // Skins the vertices of the current pose for drawing (main thread); false
    // when the mesh draws unskinned.
    bool UpdateSkinnedVertices();
    // The skinned replacement of the mesh's stream 0, null until skinned.
    GfxBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertices; }
    // The pose on the device, null while skinning runs on the processor.
    const GfxBuffer* GetSkinPoseBuffer() const { return m_Pose; }

private:
    void UpdateCachedMesh();
    // The mesh's bounds carried by each bone of the current pose, in the
    // renderer's space; the mesh's own bounds when there is no pose.
    AABB CalculatePosedLocalBounds();
    void ReleaseSkinningBuffers();
    static void AnimatorChanged(void* user, Object* sender, int eventCode);

    PPtr<Mesh> m_Mesh;
    std::vector<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    std::vector<uint16_t> m_BoneBinding;
    uint16_t m_RootIndex = 0;
    Object* m_BoundAnimator = nullptr;
    JobFence m_BindingFence;
    std::vector<float> m_BlendShapeWeights;
    uint32_t m_BlendShapeChannelCount = 0;
    int32_t m_Quality = 0;
    int32_t m_SkeletonSlot = -1;

    Mesh* m_CachedMesh = nullptr;
    MeshObjectUser m_MeshUser;
    // The drawing side: the skin and its pose on the device, the skinned
    // vertices, and what they were made for.
    GfxBuffer* m_SkinWeights = nullptr;
    GfxBuffer* m_Pose = nullptr;
    GfxBuffer* m_SkinnedVertices = nullptr;
    uint32_t m_SkinnedFor[3] = {}; // mesh ID, bones per vertex, vertex count
    std::vector<uint8_t> m_CpuVertices;
    std::vector<Matrix4x4f> m_SkinMatrices;
};

struct ModuleClassRegistrar;
extern ModuleClassRegistrar gSkinnedMeshRendererClass;
