/*
 * Computes the bone matrices, blend shape weights and posed bounds that drawing a deformed mesh
 * needs. Bone matrices come from the transforms in m_Bones or, when that list is empty and the
 * mesh has bind poses, from an animator on or above the game object, through a cached binding of
 * mesh bones to skeleton indices. UpdateTransforms is the batched job that refreshes bounds and
 * winding, and PrepareSkinData packs the input for skinning; both rely on CalculateSkinMatrices.
 * Mesh messages, the mesh and bone setters and the animator's rebind event drop the binding, and a
 * later request for matrices makes it again.
 */
#include "Runtime/Renderers/Skinned/SkinnedMeshRenderer.h"

#include <algorithm>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/VectorKernels.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

void RegisterSkinnedMeshNodeBuilders(); // SkinnedMeshRendering.cpp

namespace
{
// The animator's event that its skeleton is being rebuilt.
const int kAnimatorRebindEvent = 3;

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

Animator* FindAnimatorAbove(const GameObject* go)
{
    for (Transform* t = go != nullptr ? go->GetTransformPtr() : nullptr; t != nullptr; t = t->GetParent())
        if (GameObject* owner = t->GetGameObjectPtr())
            if (Animator* animator = owner->QueryComponent<Animator>())
                return animator;
    return nullptr;
}
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererSkinnedMesh)
{
    m_MeshUser.object = this;
    m_LocalAABB = AABB::zero;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // After CleanupBeforeDestroy m_CachedMesh is null and this does nothing. It serves a
    // destruction without that call, where the mesh would keep a link into freed memory.
    if (m_MeshUser.IsLinked() && m_CachedMesh != nullptr)
        m_CachedMesh->RemoveObjectUser(m_MeshUser);
}

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
}

VR_DEFINE_OBJECT_TRANSFERS(SkinnedMeshRenderer)

// The renderer base comes with this class wherever it is linked in.
[[gnu::used]] static ModuleClassRegistrar* const kBases[] = { &gRendererClasses };

ModuleClassRegistrar gSkinnedMeshRendererClass([] {
    RegisterNativeClass<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer", "", 137, false,
        ClassCallbacks{ &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr });
});

void SkinnedMeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    // The mesh pointer may be the same as before. The binding goes because it was made from the
    // mesh's bone hashes, and UpdateCachedMesh reads the bounds and the channel count again.
    const MessageCallback changed = [](Object* receiver, int, MessageData*) {
        SkinnedMeshRenderer& r = *static_cast<SkinnedMeshRenderer*>(receiver);
        r.ClearCachedAnimatorBinding();
        r.UpdateCachedMesh();
    };
    handler.RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMesh, changed, nullptr);
    handler.RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMeshBounds, changed, nullptr);
    handler.RegisterMessageCallback(
        TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMeshDelete,
        [](Object* receiver, int, MessageData*) {
            SkinnedMeshRenderer& r = *static_cast<SkinnedMeshRenderer*>(receiver);
            // The deleted mesh unlinks its users itself.
            r.m_CachedMesh = nullptr;
            r.ClearCachedAnimatorBinding();
            r.ReleaseSkinningBuffers();
        },
        TypeOf<Mesh>());
    RegisterSkinnedMeshNodeBuilders();
    // UpdateTransforms casts its renderers to this class unchecked, so it must not be registered
    // for another renderer type. Being a function of its own, it also gets a separate system and
    // batch.
    GetRendererUpdateManager().RegisterDispatchUpdate(kRendererSkinnedMesh, &SkinnedMeshRenderer::UpdateTransforms);
}

void SkinnedMeshRenderer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    ClearCachedAnimatorBinding();
    ReleaseSkinningBuffers();
    if (m_MeshUser.IsLinked() && m_CachedMesh != nullptr)
        m_CachedMesh->RemoveObjectUser(m_MeshUser);
    m_CachedMesh = nullptr;
    Super::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::SetMesh(int32_t meshID)
{
    m_Mesh = PPtr<Mesh>(meshID);
    ClearCachedAnimatorBinding();
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::SetBones(const std::vector<PPtr<Transform>>& bones)
{
    m_Bones = bones;
    ClearCachedAnimatorBinding();
}

// Setting index 5 in a list of 2 grows it to 6, with zeros at 2 to 4. The channel count is raised
// as well, because PrepareSkinData ignores weights past it.
void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize(index + 1, 0.0f);
    m_BlendShapeWeights[index] = weight;
    m_BlendShapeChannelCount = std::max<uint32_t>(m_BlendShapeChannelCount, index + 1);
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = dynamic_object_cast<Mesh>(Object::IDToPointerMaybeLoad(m_Mesh.GetInstanceID(), false));
    if (mesh != m_CachedMesh)
    {
        if (m_MeshUser.IsLinked() && m_CachedMesh != nullptr)
            m_CachedMesh->RemoveObjectUser(m_MeshUser);
        m_CachedMesh = mesh;
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUser);
        ReleaseSkinningBuffers();
    }
    if (mesh != nullptr)
        m_BlendShapeChannelCount = uint32_t(mesh->GetBlendShapes().channels.size());
    m_LocalAABB = mesh != nullptr ? mesh->GetLocalAABB() : AABB::zero;
    BoundsChanged();
}

Transform& SkinnedMeshRenderer::GetActualRootBone() const
{
    if (Transform* root = m_RootBone.Resolve())
        return *root;
    return *GetGameObjectPtr()->GetTransformPtr();
}

// ---- Matrices and bounds ----

namespace
{
// The transform-type bit of a transform that turns the winding of what it draws.
constexpr uint32_t kOddNegativeScaleBit = 4;

// Whether the matrix's linear part turns the winding (a negative determinant).
bool Mirrors(const Matrix4x4f& m)
{
    // A scale of (-1, 1, 1) gives -1 and turns the winding; (-1, -1, 1) gives 1 and does not,
    // being a half turn. A flattened matrix with determinant 0 counts as not mirrored.
    const float det = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
                      m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
                      m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
    return det < 0.0f;
}
} // namespace

// Leaves its result in two places: the box is returned in the game object's local space, and the
// skin matrices stay in m_SkinMatrices, where UpdateTransforms counts the mirroring ones. An empty
// m_SkinMatrices stands for an unskinned draw.
AABB SkinnedMeshRenderer::CalculatePosedLocalBounds()
{
    if (m_CachedMesh == nullptr)
    {
        m_SkinMatrices.clear();
        return AABB::zero;
    }
    const AABB& mesh = m_CachedMesh->GetLocalAABB();
    const std::vector<Matrix4x4f>& bindPoses = m_CachedMesh->GetSharedMeshData().m_BindPose;
    const Matrix4x4f base = GetGameObjectPtr()->GetTransformPtr()->GetWorldToLocalMatrix();
    // The skinning of the next draw fills these again.
    m_SkinMatrices.resize(bindPoses.size());
    if (bindPoses.empty() || m_CachedMesh->GetBoneWeights(4) == nullptr ||
        !CalculateSkinMatrices(base, bindPoses.data(), m_SkinMatrices.data(), int(bindPoses.size())))
    {
        // Unskinned this time: no bone's mirroring reaches the draw.
        m_SkinMatrices.clear();
        return mesh;
    }
    // A skinned vertex is a weighted mean of its bones' images of it, so it
    // lies in the box around all the bones' images of the mesh's bounds.
    MinMaxAABB posed;
    // Bones that carry no vertex count too, so the box can be larger than the posed mesh.
    for (const Matrix4x4f& skin : m_SkinMatrices)
    {
        AABB carried;
        TransformAABB(mesh, skin, carried);
        posed.Encapsulate(carried.GetMin());
        posed.Encapsulate(carried.GetMax());
    }
    // A minimum of (-1, 0, 0) and a maximum of (3, 2, 0) become centre (1, 1, 0) and half size (2,
    // 1, 0).
    const AABB bounds((posed.m_Min + posed.m_Max) * 0.5f, (posed.m_Max - posed.m_Min) * 0.5f);
    return IsFinite(bounds) ? bounds : mesh;
}

void SkinnedMeshRenderer::UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& r = static_cast<SkinnedMeshRenderer&>(*renderers[i]);
        // Has to be done before the default job, which carries m_LocalAABB into world space.
        r.m_LocalAABB = r.CalculatePosedLocalBounds();
    }
    UpdateRendererTransformsDefault(data, renderers, count);
    // Skinning carries the bones' mirroring into the vertices, which the
    // renderer's own transform type does not know of: where most bones
    // mirror the mesh, its draw takes the other winding.
    for (size_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& r = static_cast<SkinnedMeshRenderer&>(*renderers[i]);
        size_t mirrored = 0;
        for (const Matrix4x4f& skin : r.m_SkinMatrices)
            mirrored += Mirrors(skin);
        // Of 10 bones 6 must mirror; 5 leave the bit alone, and an unskinned renderer has no
        // matrices, so 0 > 0 fails. The bit is flipped, not set, because mirroring bones under a
        // mirrored renderer cancel out. Flips do not build up over frames, as the default job has
        // just computed the type anew.
        if (mirrored * 2 > r.m_SkinMatrices.size())
            r.m_TransformType ^= kOddNegativeScaleBit;
    }
    // Bones and an animator's pose move without the renderer's transform:
    // a skinned renderer is looked at again at every update.
    for (size_t i = 0; i < count; ++i)
        if (renderers[i]->IsInScene())
            GetRendererUpdateManager().DirtyDispatchUpdate(*renderers[i]);
}

// ---- The animator binding ----

void SkinnedMeshRenderer::AnimatorChanged(void* user, Object*, int eventCode)
{
    // The indices in m_BoneBinding refer to the skeleton being replaced, so they are dropped here
    // and not translated.
    if (eventCode == kAnimatorRebindEvent)
        static_cast<SkinnedMeshRenderer*>(user)->ClearCachedAnimatorBinding();
}

// The members are set only after the root and the bones have both been mapped, so a failure at any
// step leaves no half-made binding, and a later request can try again.
void SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    ClearCachedAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || !mesh->BonesMatchBindposes())
        return;
    Animator* animator = FindAnimatorAbove(GetGameObjectPtr());
    IAnimation* animation = GetAnimationInterface();
    if (animator == nullptr || animation == nullptr)
        return;
    if (!m_BindingFence.IsEmpty())
        SyncFence(m_BindingFence);
    // Index 0 stands when the animator sits on the renderer's own game object; otherwise the root
    // is looked up by hash.
    uint16_t root = 0;
    if (animator->GetGameObjectPtr() != GetGameObjectPtr())
    {
        // The root bone hash stored in the mesh comes first. Where it is 0, a hash is made from
        // the renderer's transform path relative to the animator.
        uint32_t hash = mesh->GetRootBoneNameHash();
        if (hash == 0)
        {
            const std::string path = GetGameObjectPtr()->GetTransformPtr()->CalculateTransformPath(animator->GetGameObjectPtr()->GetTransformPtr());
            hash = CRC32::End(CRC32::Update(CRC32::Begin(), path.data(), path.size()));
        }
        if (hash == 0 || !animation->MapBonesToSkeleton(*animator, &hash, 1, &root))
            return;
    }
    const std::vector<uint32_t>& hashes = mesh->GetBoneNameHashes();
    std::vector<uint16_t> binding(hashes.size());
    if (!animation->MapBonesToSkeleton(*animator, hashes.data(), hashes.size(), binding.data()))
        return;
    m_RootIndex = root;
    m_BoneBinding = std::move(binding);
    m_BoundAnimator = animator;
    animator->AddEventCallback(&AnimatorChanged, this);
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimator->RemoveEventCallback(&AnimatorChanged, this);
    // Bone matrix records point straight into m_BoneBinding, so work under the fence must end
    // before the vector is emptied and its memory given back.
    if (!m_BindingFence.IsEmpty())
        SyncFence(m_BindingFence);
    m_BoneBinding.clear();
    m_BoneBinding.shrink_to_fit();
    m_BoundAnimator = nullptr;
}

// Binds on demand, and returns null when there is no binding, no job function or nothing to write.
// The record borrows m_BoneBinding and the output array, so both must stay in place until the job
// has run.
BoneMatrixJobRecord* SkinnedMeshRenderer::CreateBoneMatrixJob(Matrix4x4f* out, int count, bool takeMeshReference, uint8_t flag)
{
    if (m_BoundAnimator == nullptr)
        CreateCachedAnimatorBinding();
    if (!HasAnimatorBinding() || GetBoneMatrixJobFunction() == nullptr || count <= 0)
        return nullptr;
    void* memory = AllocateMemory(sizeof(BoneMatrixJobRecord), 16, kMemTempJobAlloc, 0, "", __LINE__);
    BoneMatrixJobRecord* record = new (memory) BoneMatrixJobRecord();
    record->animator = static_cast<Animator*>(m_BoundAnimator);
    record->boneIndices = m_BoneBinding.data();
    record->rootIndex = m_RootIndex;
    record->outputCount = std::min(count, int(m_BoneBinding.size()));
    record->sharedMesh = takeMeshReference && m_CachedMesh != nullptr ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    record->flag = flag;
    record->output = out;
    return record;
}

// ---- Bone and skin matrices ----

bool SkinnedMeshRenderer::CalculateBoneMatrices(Matrix4x4f* out, int count)
{
    const bool hasBindPoses = m_CachedMesh != nullptr && !m_CachedMesh->GetSharedMeshData().m_BindPose.empty();
    if (m_Bones.empty() && hasBindPoses)
    {
        BoneMatrixJobRecord* job = CreateBoneMatrixJob(out, count, false, 1);
        if (job == nullptr)
            return false;
        GetBoneMatrixJobFunction()(job);
        return true;
    }
    // No shared pose cache is made in this player: the skeleton slot stays
    // -1 and the bones' transforms give the matrices.
    if (count <= 0 || int(m_Bones.size()) < count)
        return false;
    // One live bone is enough: of three bones with the second missing, out[1] is the identity and
    // the result is true. With all of them missing the result is false, though the output has been
    // overwritten.
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[size_t(i)].Resolve();
        if (bone != nullptr)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            any = true;
        }
        else
            out[i].SetIdentity();
    }
    return any;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& base, const Matrix4x4f* bindPoses, Matrix4x4f* out, int count)
{
    if (!CalculateBoneMatrices(out, count))
        return false;
    // Read from the right: the bind pose takes a vertex from mesh space into the bone's space, the
    // bone matrix takes it to the world, and base into the space the caller asked for. The bone
    // matrices are replaced in place.
    for (int i = 0; i < count; ++i)
        out[i] = Multiply(Multiply(base, out[i]), bindPoses[i]);
    return true;
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    int bones = m_Quality;
    // A setting of 0 defers to the quality settings, or to 4 without them. Results other than 1
    // and 2 become 4, so 3 gives 4.
    if (bones == 0)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        bones = quality != nullptr ? quality->GetCurrent().blendWeights : 4;
    }
    return bones == 1 || bones == 2 ? bones : 4;
}

SkinData* SkinnedMeshRenderer::PrepareSkinData(const Matrix4x4f& base)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const std::vector<Matrix4x4f>& bindPoses = mesh->GetSharedMeshData().m_BindPose;
    const int32_t boneCount = int32_t(bindPoses.size());
    // The loop leaves weightCount one past the last weight above 0.0001: weights 0, 50, 0, 0 give
    // 2. Trailing idle channels are cut off, while zeros before the last active one stay, so that
    // a weight's position still names its channel.
    const size_t looked = std::min<size_t>(m_BlendShapeWeights.size(), m_BlendShapeChannelCount);
    int32_t weightCount = 0;
    for (size_t i = 0; i < looked; ++i)
        if (m_BlendShapeWeights[i] > 0.0001f)
            weightCount = int32_t(i + 1);
    bool skinned = boneCount >= 1 && mesh->GetBoneWeights(4) != nullptr;
    // Without bone transforms the pose depends on an animator. If none can be bound, the mesh goes
    // on unskinned, with its blend shapes still possible.
    if (skinned && m_Bones.empty() && !HasAnimatorBinding())
    {
        CreateCachedAnimatorBinding();
        skinned = HasAnimatorBinding();
    }
    SkinData* data = AllocateSkinData(boneCount, weightCount, weightCount == 0);
    if (data == nullptr)
        return nullptr;
    data->boneCount = boneCount;
    data->weightCount = weightCount;
    data->vertexCount = int32_t(mesh->GetVertexCount());
    if (skinned)
    {
        data->bonesPerVertex = GetBonesPerVertex();
        data->skinWeights = mesh->GetBoneWeights(data->bonesPerVertex);
        // Identity matrices leave the vertices where the mesh has them, whatever base is, and
        // replace anything a failed attempt wrote.
        if (!CalculateSkinMatrices(base, bindPoses.data(), data->matrices, boneCount))
            for (int32_t i = 0; i < boneCount; ++i)
                data->matrices[i].SetIdentity();
    }
    // A skinned mesh takes blend shapes only when some weight counts. An unskinned one takes them
    // once the weight list has entries, even if weightCount is 0 and nothing is copied. The shapes
    // are pointed to inside the mesh, so the mesh must outlive this use.
    if ((skinned && weightCount > 0) || (!skinned && !m_BlendShapeWeights.empty()))
    {
        std::copy_n(m_BlendShapeWeights.begin(), weightCount, data->weights);
        data->blendShapes = &mesh->GetBlendShapes();
    }
    return data;
}
