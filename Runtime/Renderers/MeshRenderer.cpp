/*
 * Keeps a mesh filter's mesh ID and the mesh renderer on the same game object in step, and ties
 * the renderer to the loaded mesh. The filter pushes its ID into the renderer on awake, on
 * assignment and when a component is added. The renderer resolves the ID to a pointer, links a
 * user node into that mesh and recomputes its local bounds. Messages about a changed or deleted
 * mesh then refresh those bounds or drop the cached pointers first.
 */
#include "Runtime/Renderers/MeshRenderer.h"

#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
    MeshRenderer* RendererOf(const GameObject* go)
    {
        return go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
    }

    struct MeshReference
    {
        // A reference to the owner's field, so a read through this temporary lands directly in the
        // component.
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<Mesh>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };

    // Follows a reference: relinks the user node when the resolved mesh changed.
    bool Relink(Mesh*& cached, MeshObjectUser& node, int32_t id)
    {
        Mesh* mesh = dynamic_object_cast<Mesh>(Object::IDToPointerMaybeLoad(id, false));
        if (mesh == cached)
            return false;
        // The old mesh is needed to unlink the node, so this comes before the cached pointer is
        // overwritten. A node that is no longer linked is left alone.
        if (node.IsLinked() && cached != nullptr)
            cached->RemoveObjectUser(node);
        cached = mesh;
        if (mesh != nullptr)
            mesh->AddObjectUser(node);
        return true;
    }
}

// ---- MeshFilter ----

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MeshReference mesh{ m_Mesh };
    transfer.Transfer(mesh, "m_Mesh");
}

VR_DEFINE_OBJECT_TRANSFERS(MeshFilter)

void MeshFilter::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<MeshFilter>(), kOnDidAddComponent, [](Object* receiver, int, MessageData*) { static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer(); },
        TypeOf<Voror::Component>());
}

void MeshFilter::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    AssignMeshToRenderer();
}

void MeshFilter::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    MeshRenderer* renderer = RendererOf(GetGameObjectPtr());
    if (renderer != nullptr && renderer->GetSharedMesh() != 0)
        renderer->SetSharedMesh(0);
    if (GetGameObjectPtr() != nullptr)
        SendMessage(kOnMeshFilterChanged);
}

void MeshFilter::AssignMeshToRenderer()
{
    // A filter without a game object has no renderer to feed and nothing to send the message
    // through.
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = RendererOf(GetGameObjectPtr());
    // An ID the renderer already has skips the relinking and the bounds update, but the message
    // below is still sent.
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    SendMessage(kOnMeshFilterChanged);
}

void MeshFilter::SetSharedMesh(int32_t meshID)
{
    m_Mesh = meshID;
    if (MeshRenderer* renderer = RendererOf(GetGameObjectPtr()))
        renderer->SetSharedMesh(meshID);
    if (GetGameObjectPtr() != nullptr)
        SendMessage(kOnMeshFilterChanged);
}

Mesh* MeshFilter::GetMesh()
{
    Mesh* shared = dynamic_object_cast<Mesh>(Object::IDToPointerMaybeLoad(m_Mesh, false));
    Mesh* own = Mesh::GetInstantiatedMesh(shared, *this);
    const int32_t ownID = own != nullptr ? own->GetInstanceID() : 0;
    // If the filter's mesh is 40 and its copy gets ID -12, both components move to -12. On a later
    // call, a mesh that comes back under the same ID leaves everything as it is.
    if (ownID != m_Mesh)
    {
        // A copy of a statically batched mesh keeps the renderer's batch range.
        MeshRenderer* renderer = RendererOf(GetGameObjectPtr());
        // Must be read before SetSharedMesh, because replacing one cached mesh with another clears
        // the renderer's batch range.
        const StaticBatchInfo batch = renderer != nullptr ? renderer->GetStaticBatchInfo() : StaticBatchInfo();
        SetSharedMesh(ownID);
        if (renderer != nullptr)
            renderer->SetStaticBatchInfo(batch.firstSubMesh, batch.subMeshCount);
    }
    return own;
}

// ---- MeshRenderer ----

MeshRenderer::MeshRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh)
{
    // Each node points back at this renderer, so that the mesh's user list leads to the component.
    m_MainUser.object = this;
    m_AdditionalUser.object = this;
    m_LocalAABB = AABB::zero;
}

MeshRenderer::~MeshRenderer()
{
    UnlinkUsers();
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MeshReference streams{ m_AdditionalVertexStreams };
    transfer.Transfer(streams, "m_AdditionalVertexStreams", 1);
}

VR_DEFINE_OBJECT_TRANSFERS(MeshRenderer)

void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const MessageCallback bounds = [](Object* receiver, int, MessageData*) { static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB(); };
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMeshBounds, bounds, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMesh, bounds, nullptr);
    handler.RegisterMessageCallback(
        TypeOf<MeshRenderer>(), kOnDidModifyMeshDelete,
        [](Object* receiver, int, MessageData*) {
            MeshRenderer& r = *static_cast<MeshRenderer*>(receiver);
            // Dropping the pointers first makes the bounds update see no mesh and fall back to a
            // zero box.
            r.ForgetCachedMeshes();
            r.UpdateLocalAABB();
        },
        TypeOf<Mesh>());
}

void MeshRenderer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateCachedMesh();
}

void MeshRenderer::CleanupBeforeDestroy()
{
    // Runs here and again from the destructor; nodes that are already unlinked are skipped by the
    // IsLinked tests.
    UnlinkUsers();
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::UnlinkUsers()
{
    if (m_MainUser.IsLinked() && m_CachedMesh != nullptr)
        m_CachedMesh->RemoveObjectUser(m_MainUser);
    if (m_AdditionalUser.IsLinked() && m_CachedAdditionalMesh != nullptr)
        m_CachedAdditionalMesh->RemoveObjectUser(m_AdditionalUser);
}

void MeshRenderer::ForgetCachedMeshes()
{
    // The deleted mesh unlinks its users itself; only the pointers go here.
    UnlinkUsers();
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
}

int MeshRenderer::GetStaticBatchIndex() const
{
    // The mesh's instance ID serves as the batch index, so renderers batched into the same mesh
    // get equal values; 0 means not batched.
    return m_CachedMesh != nullptr && m_StaticBatchInfo.subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::SetSharedMesh(int32_t meshID)
{
    m_SharedMesh = meshID;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshID)
{
    m_AdditionalVertexStreams = meshID;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    // Saved because Relink overwrites the pointer. Going from no mesh to a first mesh keeps the
    // batch range, so a range set before the mesh was resolved survives.
    Mesh* old = m_CachedMesh;
    if (Relink(m_CachedMesh, m_MainUser, m_SharedMesh) && old != nullptr)
        ClearStaticBatchInfo(); // a new mesh ends static batching
    Relink(m_CachedAdditionalMesh, m_AdditionalUser, m_AdditionalVertexStreams);
    UpdateLocalAABB();
}

void MeshRenderer::UpdateLocalAABB()
{
    m_LocalAABB = m_CachedMesh != nullptr ? GetMeshLocalAABB() : AABB::zero;
    BoundsChanged();
}

// Needs a cached mesh; UpdateLocalAABB checks for one before calling.
AABB MeshRenderer::GetMeshLocalAABB() const
{
    const StaticBatchInfo& b = m_StaticBatchInfo;
    const uint32_t subMeshes = m_CachedMesh->GetSubMeshCount();
    // Without a batch range, or with one that starts past the last sub-mesh, the whole mesh's
    // bounds apply.
    if (b.subMeshCount == 0 || b.firstSubMesh >= subMeshes)
        return m_CachedMesh->GetLocalAABB();
    if (b.subMeshCount == 1)
        return m_CachedMesh->GetSubMesh(b.firstSubMesh).localAABB;
    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, so the first sub-mesh sets both corners.
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    // A batch range past the mesh's sub-meshes covers those that exist.
    const uint32_t end = std::min<uint32_t>(subMeshes, uint32_t(b.firstSubMesh) + b.subMeshCount);
    // With firstSubMesh 2, subMeshCount 3 and four sub-meshes, end is 4 and sub-meshes 2 and 3 are
    // merged. The checks above ensure at least one pass.
    for (uint32_t i = b.firstSubMesh; i < end; ++i)
    {
        const AABB& s = m_CachedMesh->GetSubMesh(i).localAABB;
        lo = Vector3f(std::min(lo.x, s.m_Center.x - s.m_Extent.x), std::min(lo.y, s.m_Center.y - s.m_Extent.y), std::min(lo.z, s.m_Center.z - s.m_Extent.z));
        hi = Vector3f(std::max(hi.x, s.m_Center.x + s.m_Extent.x), std::max(hi.y, s.m_Center.y + s.m_Extent.y), std::max(hi.z, s.m_Center.z + s.m_Extent.z));
    }
    // Corners become centre and half size: -1 and 3 on an axis give centre 1 and extent 2.
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}
