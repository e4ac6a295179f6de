/*
 * Ties a renderer component to the scene table and to the update manager that refreshes its world
 * matrix and bounds. Awake, enabling and deactivation lead to adding or removing the renderer, and
 * m_SceneHandle names its table entry, with -1 for none. While it is registered, changes of layer,
 * shadows and supported messages are copied into that entry. Bounds changes mark the renderer
 * dirty, and the matrix and bounds getters bring it up to date before they answer. Materials, the
 * sorting key and the static batch range are kept here too.
 */
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Camera/SortGroupRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"

namespace
{
    // The hidden game object "InternalIdentityTransform", by instance ID: it
    // may be destroyed with every other object at shutdown.
    int32_t s_IdentityObject = 0;

    // Kept out of every scene (125) until shutdown, when it goes with the rest (61).
    void ReleaseIdentityObjectAtShutdown()
    {
        // The lookup goes by ID, so an object that is already gone is skipped.
        if (Object* identity = Object::IDToPointer(s_IdentityObject))
            identity->SetHideFlags(61);
    }

    uint32_t WillRenderObjectBit(const GameObject* go)
    {
        if (go == nullptr || (kOnWillRenderObject.options & MessageIdentifier::kMessageSupportedMask) == 0)
            return 0;
        // Message indices fold into a 32-bit mask: index 37 would use bit 5.
        const uint32_t bit = 1u << (uint32_t(kOnWillRenderObject.index) % 32);
        return (go->GetSupportedMessages() & bit) != 0 ? uint32_t(kSceneEntryWillRenderObject) : 0u;
    }
}

Renderer::Renderer(MemLabel label, ObjectCreationMode mode, int rendererType)
    : Voror::Component(label, mode), BaseRenderer(rendererType), m_Materials(&m_InlineMaterial, 1, label)
{
    // The array is set up over the single inline slot; clearing it starts the renderer with no
    // materials.
    m_Materials.clear();
    // Each of these fields is two bits wide and is cleared before it is set to 1. Setting alone
    // would turn an earlier 2 into 3.
    m_RendererFlags &= ~((3u << kMotionVectorsShift) | (3u << kReflectionProbeUsageShift) | (3u << kLightProbeUsageShift));
    m_RendererFlags |= (1u << kMotionVectorsShift) | (1u << kReflectionProbeUsageShift) | (1u << kLightProbeUsageShift);
    m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    m_TransformInfo.localAABB = AABB::zero;
}

void Renderer::InitializeClass()
{
    // Cameras cull by the scene entry's copy of the layer: a layer set at run time reaches it here.
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Renderer>(), kOnLayersChanged, [](Object* receiver, int, MessageData*) { static_cast<Renderer*>(receiver)->UpdateLayerInScene(); },
        nullptr);
    RegisterRendererAnimationBindings();
    GlobalCallbacks::List& shutdown = GlobalCallbacks::Get()[kWillCleanupAllObjectsList];
    // Guards against a second registration if the class is initialised again.
    if (!shutdown.IsRegistered(&ReleaseIdentityObjectAtShutdown))
        shutdown.Register(&ReleaseIdentityObjectAtShutdown);
    // Re-parenting a renderer's transform refreshes its sorting group.
    GetSortGroupRegistry();
}

void Renderer::PostInitializeClass()
{
    // A repeated call keeps the existing object instead of creating another.
    if (Object::IDToPointer(s_IdentityObject) != nullptr)
        return;
    GameObject& identity = CreateGameObjectWithHideFlags("InternalIdentityTransform", false, 125, "Transform", nullptr);
    s_IdentityObject = identity.GetInstanceID();
}

void Renderer::CleanupClass()
{
    UnregisterRendererAnimationBindings();
    GlobalCallbacks::Get()[kWillCleanupAllObjectsList].Unregister(&ReleaseIdentityObjectAtShutdown);
    s_IdentityObject = 0;
}

Renderer::~Renderer()
{
    // Only a renderer that was never registered still has to leave here.
    LeaveForDestroy();
    // The sheet is reference counted, so it is released, not deleted: others may still hold it.
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
}

void Renderer::CleanupBeforeDestroy()
{
    // Leaves the scene before the base cleanup, while a visible renderer may still have a game
    // object to send its invisible message through.
    LeaveForDestroy();
    Super::CleanupBeforeDestroy();
}

// A renderer destroyed while registered must not leave a dangling entry.
void Renderer::LeaveForDestroy()
{
    // Both CleanupBeforeDestroy and the destructor come here; the flag lets the work run once.
    if (m_LeftForDestroy)
        return;
    m_LeftForDestroy = true;
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererSceneTable().CancelPendingAdd(*this);
    GetRendererUpdateManager().Forget(*this);
}

ShaderPropertySheet& Renderer::GetPropertySheetForWrite()
{
    // Copy on write: a sheet with one reference is edited in place, while a shared one is copied
    // first so that its other holders keep their values. The renderer then gives up its reference
    // on the old sheet.
    if (m_CustomProperties == nullptr)
        m_CustomProperties = new ShaderPropertySheet(kMemShader);
    else if (m_CustomProperties->RefCount() != 1)
    {
        ShaderPropertySheet* own = ShaderPropertySheet::CopyConstruct(*m_CustomProperties, kMemShader);
        m_CustomProperties->Release();
        m_CustomProperties = own;
    }
    return *m_CustomProperties;
}

void Renderer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    RefreshSceneState();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // A batch range can't cover more sub-meshes than there are materials: a count of 3 with two
    // materials becomes 2.
    m_StaticBatchInfo.subMeshCount = std::min<uint16_t>(m_StaticBatchInfo.subMeshCount, uint16_t(m_Materials.size()));
}

void Renderer::Reset()
{
    Super::Reset();
    SetMaterialCount(1);
}

void Renderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Without a scene entry, an add may still be waiting in the table; cancelling it keeps an
    // inactive renderer from being added later.
    if (IsInScene())
        RemoveFromScene();
    else
        GetRendererSceneTable().CancelPendingAdd(*this);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    UpdateSceneRegistration();
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    // The bit lives in the scene entry, so there is nothing to write outside the scene; AddToScene
    // writes it on entry.
    if (IsInScene())
        WriteWillRenderObjectBit();
}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    // The event callbacks run before the message here, and after it in RendererBecameInvisible.
    InvokeEventCallbacks(0);
    if (GetGameObjectPtr() != nullptr)
        SendMessage(kOnBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    if (GetGameObjectPtr() != nullptr)
        SendMessage(kOnBecameInvisible);
    InvokeEventCallbacks(1);
}

int Renderer::GetLayer() const
{
    return GetGameObjectPtr() != nullptr ? int(GetGameObject().GetLayer()) : 0;
}

int Renderer::GetSubsetIndex(int materialIndex) const
{
    const StaticBatchInfo& b = m_StaticBatchInfo;
    // With firstSubMesh 4 and subMeshCount 2, materials 0 and 1 map to sub-meshes 4 and 5, and
    // material 2 falls through to 5 again.
    if (b.subMeshCount == 0 || materialIndex < int(b.subMeshCount))
        return materialIndex + b.firstSubMesh;
    // Extra materials of a batched renderer draw on its last batched sub-mesh.
    return int(b.subMeshCount) - 1 + b.firstSubMesh;
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    // Added slots hold ID 0, meaning no material. The batch range is then cut to the new count, as
    // in CheckConsistency.
    m_Materials.resize_initialized(size_t(count), 0, true);
    m_StaticBatchInfo.subMeshCount = std::min<uint16_t>(m_StaticBatchInfo.subMeshCount, uint16_t(count));
    BoundsChanged();
}

Material* Renderer::GetMaterial(int index)
{
    if (index < 0)
        return nullptr;
    // Asking for a slot past the end grows the array, so this getter can change the renderer.
    if (GetMaterialCount() <= index)
        SetMaterialCount(index + 1);
    Material* slot = dynamic_object_cast<Material>(Object::IDToPointerMaybeLoad(m_Materials[size_t(index)], false));
    // A material this renderer already owns is returned as it is, so repeated calls don't pile up
    // copies.
    if (slot != nullptr && slot->GetOwnerRenderer() == GetInstanceID())
        return slot;
    // An empty slot gets its copy from the default material. The copy replaces the slot's shared
    // material, so later calls find it.
    Material* own = Material::InstantiateForRenderer(slot != nullptr ? slot : GetRenderNodeDefaultMaterial(), GetInstanceID());
    if (own != nullptr)
        SetSharedMaterial(own->GetInstanceID(), index);
    return own;
}

void Renderer::SetSortingOrder(int32_t order)
{
    // Keeps the low 16 bits, so orders outside the signed 16-bit range wrap: 40000 is stored as
    // -25536.
    const int16_t stored = int16_t(uint16_t(uint32_t(order) & 0xFFFF));
    if (stored == m_SortingOrder)
        return;
    m_SortingOrder = stored;
    UpdateSortingKey();
}

void Renderer::SetSortingLayer(int16_t layerValue)
{
    m_SortingLayer = layerValue;
    UpdateSortingKey();
}

void Renderer::UpdateSortingKey()
{
    // Adding 32768 makes signed values sort correctly as unsigned ones. For layer 0, order -1
    // gives key 0x80007FFF and order 0 gives 0x80008000; the layer fills the high half, so it
    // outweighs the order.
    const uint32_t layer = uint32_t(int32_t(m_SortingLayer) + 32768) & 0xFFFF;
    const uint32_t order = uint32_t(int32_t(m_SortingOrder) + 32768) & 0xFFFF;
    m_SortingKey = (layer << 16) | order;
}

void Renderer::SetStaticBatchInfo(uint16_t first, uint16_t count)
{
    m_StaticBatchInfo.firstSubMesh = first;
    m_StaticBatchInfo.subMeshCount = count;
}

void Renderer::ClearStaticBatchInfo()
{
    m_StaticBatchInfo = StaticBatchInfo();
    BoundsChanged();
}

Transform* Renderer::GetTransformForRendering() const
{
    // A batched renderer is placed by its batch root, not by its own game object. If no such root
    // is found, the identity transform stands in.
    if (m_StaticBatchInfo.subMeshCount != 0)
    {
        Transform* root = dynamic_object_cast<Transform>(Object::IDToPointer(m_StaticBatchRoot));
        return root != nullptr ? root : &GetRendererIdentityTransform();
    }
    return GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformPtr() : nullptr;
}

void Renderer::BoundsChanged()
{
    if (IsInScene())
        GetRendererUpdateManager().DirtyDispatchUpdate(*this);
}

const Matrix4x4f& Renderer::GetWorldMatrix()
{
    // Brings this one renderer up to date first, so the matrix is current even between the
    // manager's regular updates. The reference is to a member that later updates overwrite.
    GetRendererUpdateManager().UpdateSingleRenderer(*this, GetRendererSceneTable());
    return m_WorldMatrix;
}

void Renderer::GetWorldAABB(AABB& out)
{
    GetRendererUpdateManager().UpdateSingleRenderer(*this, GetRendererSceneTable());
    out = m_WorldAABB;
}

void Renderer::GetLocalAABB(AABB& out)
{
    GetRendererUpdateManager().UpdateSingleRenderer(*this, GetRendererSceneTable());
    out = m_LocalAABB;
}

void Renderer::PrepareForRender()
{
    GetRendererUpdateManager().UpdateSingleRenderer(*this, GetRendererSceneTable());
}

const TransformInfo& Renderer::GetTransformInfo()
{
    // GetWorldMatrix goes first because it runs the update; the local bounds read next are then
    // current as well.
    m_TransformInfo.worldMatrix = GetWorldMatrix();
    m_TransformInfo.localAABB = m_LocalAABB;
    return m_TransformInfo;
}

void Renderer::UpdateSceneRegistration()
{
    if (m_Enabled && GetGameObjectPtr() != nullptr)
    {
        const bool active = GetGameObject().IsActive();
        // Acts just on a difference between the two states, so repeated calls neither add nor
        // remove twice.
        if (active != IsInScene())
        {
            if (active)
                AddToScene();
            else
                RemoveFromScene();
        }
    }
    else if (IsInScene())
        RemoveFromScene();
}

void Renderer::WriteWillRenderObjectBit()
{
    RendererSceneEntry& e = GetRendererSceneTable().GetEntry(m_SceneHandle);
    // The old bit is cleared first, so a game object that stopped handling the message loses it.
    e.flags = (e.flags & ~kSceneEntryWillRenderObject) | WillRenderObjectBit(GetGameObjectPtr());
}

void Renderer::WriteCastShadowsToScene()
{
    RendererSceneEntry& e = GetRendererSceneTable().GetEntry(m_SceneHandle);
    e.flags = (e.flags & ~(3u << kSceneEntryCastShadowsShift)) | (uint32_t(GetCastShadows()) << kSceneEntryCastShadowsShift);
}

void Renderer::AddToScene()
{
    m_SceneHandle = GetRendererSceneTable().AddRenderer(*this);
    // Without a handle there is no entry to write, so the steps below are skipped.
    if (m_SceneHandle == -1)
        return;
    WriteWillRenderObjectBit();
    WriteCastShadowsToScene();
    UpdateLODInScene();
    m_LastUpdateFrame = -1;
    // Joins the update manager after the entry's flags are in place, and the OnAddedToScene hook
    // runs last, on a fully registered renderer.
    GetRendererUpdateManager().AddRenderer(*this);
    WatchRendererForSortGroups(*this);
    OnAddedToScene();
}

void Renderer::RemoveFromScene()
{
    GetRendererUpdateManager().RemoveRenderer(*this);
    // Copied before the table entry goes, so the test below sees the visibility the renderer had
    // while registered.
    const uint32_t flags = m_RendererFlags;
    GetRendererSceneTable().RemoveRenderer(m_SceneHandle);
    // Reset before the callbacks below, so code they run doesn't find the handle of a removed
    // entry.
    m_SceneHandle = -1;
    if ((flags & kVisibleBit) != 0)
        RendererBecameInvisible();
    OnRemovedFromScene();
}

void Renderer::RefreshSceneState()
{
    // Registration comes first because the shadow bits need an entry. They are written again
    // afterwards for a renderer that was already registered and so did not pass through
    // AddToScene.
    UpdateSceneRegistration();
    UpdateSortingKey();
    if (IsInScene())
        WriteCastShadowsToScene();
}

void Renderer::UpdateLayerInScene()
{
    if (IsInScene())
        GetRendererSceneTable().GetEntry(m_SceneHandle).layer = GetLayer();
}

void Renderer::UpdateLODInScene()
{
    if (!IsInScene())
        return;
    // No level-of-detail group lists renderers yet: mask and group index 0.
    RendererSceneEntry& e = GetRendererSceneTable().GetEntry(m_SceneHandle);
    e.lodManagerIndex = 0;
    e.flags &= ~kSceneEntryLODGroupMask;
    e.lodMask = 0;
}

Transform& GetRendererIdentityTransform()
{
    if (GameObject* identity = dynamic_object_cast<GameObject>(Object::IDToPointer(s_IdentityObject)))
        if (Transform* t = identity->GetTransformPtr())
            return *t;
    // Without the class's post-initialisation (tools, tests): a bare transform.
    static Transform* s_Identity = static_cast<Transform*>(ConstructObjectOfClass<Transform>(kMemBaseObject, kCreateObjectDefault));
    // Created on the first call that gets this far and then shared by later ones.
    return *s_Identity;
}

bool GetRendererBoundsInTransformSpace(GameObject& gameObject, AABB& out)
{
    Renderer* renderer = static_cast<Renderer*>(gameObject.FindComponentOfType(TypeOf<Renderer>()));
    Transform* transform = renderer ? renderer->GetTransformPtr() : nullptr;
    if (renderer == nullptr || transform == nullptr)
    {
        // Every failing path hands back a zero box along with false, so out is set either way.
        out = AABB::zero;
        return false;
    }
    const TransformInfo& info = renderer->GetTransformInfo();
    const Vector3f& e = info.localAABB.m_Extent;
    // Just a box with no size on all three axes counts as empty; a flat one with extents 1, 0, 1
    // goes on.
    if (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f)
    {
        out = AABB::zero;
        return false;
    }
    // Takes the box from the renderer's space to world space and then into the transform's own
    // space. The two differ for a statically batched renderer, whose matrix need not come from its
    // own transform.
    Matrix4x4f m = transform->GetWorldToLocalMatrix();
    m *= info.worldMatrix;
    TransformAABB(info.localAABB, m, out);
    return true;
}
