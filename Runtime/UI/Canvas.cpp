/*
 * Keeps a tree of UI canvases sized, ordered and batched for drawing. Roots and override-sorting
 * canvases are listed by the manager, other nested ones in their parent's m_Nested, and hierarchy
 * changes move them between the two. Most changes only raise bits in m_DirtyFlags; UpdateBatches
 * works them off by rebuilding the instruction list from the transform tree, syncing dirty
 * renderers and regenerating batches, a parent before its m_Nested. Batch work can still be in
 * flight when a canvas changes, so ClearInstructionList, ResetBatchData and UpdateBatches begin
 * with WaitForBatches.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIShaderProperties.h"

namespace UI
{
namespace
{
    CanvasManager* s_Manager = nullptr;
    int s_FallbackWidth = 640;
    int s_FallbackHeight = 480;
    void (*s_WillRenderCanvases)() = nullptr;

    // Awake-mode bits of the object model.
    enum
    {
        kAwakeLoaded = 1,
        kAwakeFromClone = 2,
        kAwakeCreated = 4,
        kAwakeActivated = 8,
        kAwakeChanged = 16,
    };

    Canvas* NearestCanvasFrom(Transform* t)
    {
        for (; t != nullptr; t = t->GetParent())
            if (GameObject* go = t->GetGameObjectPtr())
                if (Canvas* c = go->QueryComponent<Canvas>())
                    return c;
        return nullptr;
    }

    bool SameRotation(const Quaternionf& a, const Quaternionf& b)
    {
        // Exact comparison: q and -q are the same rotation but count as different, which costs no
        // more than a redundant write.
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
}

// ---- Instructions ----

void UIInstruction::ReleaseMesh()
{
    if (mesh)
    {
        mesh->Release();
        mesh = nullptr;
    }
}

void UIInstruction::UpdateCanvasBounds()
{
    // A minimum above the maximum marks an empty box. It is replaced by a default box instead of
    // being transformed, and the overlap vectors and the flat test then work on that.
    if (localBounds.m_Min.x > localBounds.m_Max.x)
        canvasBounds = MinMaxAABB();
    else
        TransformMinMaxAABB(localBounds, matrix, canvasBounds);
    ComputeOverlapVectors(canvasBounds, overlapMin, overlapMax);
    flat = IsFlat(canvasBounds);
}

// ---- Component ----

Canvas::Canvas(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Canvas::~Canvas()
{
    ReleaseBatchRenderers(true);
    ReleaseDrawCalls(m_Batch);
    DeleteCanvasJobRecord(m_Job);
}

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 3 data carries its own channel flags. For versions 1 and 2 whatever the member holds
    // after the transfers is replaced by 25 = 1 + 8 + 16, three of the five bits that
    // SetAdditionalShaderChannels keeps.
    transfer.SetVersion(3);
    TransferEnabled(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    // Older data drew with texture coordinate 1, normals and tangents.
    if (transfer.IsOldVersion(1) || transfer.IsOldVersion(2))
        m_AdditionalShaderChannelsFlag = 25;
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID");
    transfer.Transfer(m_SortingOrder, "m_SortingOrder");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
}

VR_DEFINE_OBJECT_TRANSFERS(Canvas)

Canvas& Canvas::GetRootCanvas()
{
    Canvas* c = this;
    while (c->m_ParentCanvas)
        c = c->m_ParentCanvas;
    return *c;
}

Canvas& Canvas::GetSortingRoot()
{
    // A canvas with override sorting starts a drawing order of its own, so the climb ends there.
    // With root A, override canvas B under it and plain C under B, C's sorting root is B while its
    // root canvas is A.
    Canvas* c = this;
    while (c->m_ParentCanvas && !c->m_OverrideSorting)
        c = c->m_ParentCanvas;
    return *c;
}

Camera* Canvas::GetCamera() const
{
    // A nested canvas draws with its root's camera, as it takes its render mode from the root.
    const Canvas* root = this;
    while (root->m_ParentCanvas)
        root = root->m_ParentCanvas;
    return root->m_Camera.Resolve();
}

int Canvas::GetRenderMode()
{
    // Camera mode without a resolvable camera counts as overlay. Code that gets kRenderModeCamera
    // from here may therefore dereference GetCamera without a test, as UpdateCanvasRectTransform
    // does.
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kRenderModeCamera && root.GetCamera() == nullptr)
        return kRenderModeOverlay;
    return root.m_RenderMode;
}

bool Canvas::IsPixelPerfect()
{
    Canvas* c = this;
    while (c->m_ParentCanvas && !c->m_OverridePixelPerfect)
        c = c->m_ParentCanvas;
    return c->m_PixelPerfect;
}

void Canvas::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    m_DirtyFlags |= kCanvasDirtyAll;
    // Has to come first, because the layout below runs only for a canvas that is already in the
    // manager.
    UpdateManagerState();
    Transform* t = GetGameObjectPtr() ? GetGameObject().GetTransformPtr() : nullptr;
    if ((awakeMode & (kAwakeLoaded | kAwakeCreated)) && m_InManager)
    {
        UpdateCanvasRectTransform(*this, true);
        if (t)
            t->BroadcastMessageToSubtree(kOnRectTransformDimensionsChange);
    }
    if (awakeMode & (kAwakeLoaded | kAwakeCreated | kAwakeActivated))
    {
        // The serialised ID is turned into the layer's sort value here, because CompareNested
        // compares values and not IDs.
        const TagManager* tags = GetTagManagerPtr();
        m_SortingLayerValue = int16_t(tags ? tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID)) : 0);
    }
    if (awakeMode & (kAwakeLoaded | kAwakeFromClone))
    {
        // The loaded values become the baseline, so a later ApplyChangedSettings does not mistake
        // them for edits.
        m_CachedPlaneDistance = m_PlaneDistance;
        m_CachedPixelPerfect = m_PixelPerfect;
        m_CachedOverrideSorting = m_OverrideSorting;
        m_CachedBucketSize = m_SortingBucketNormalizedSize;
    }
    if (awakeMode & kAwakeChanged)
        ApplyChangedSettings();
}

void Canvas::ApplyChangedSettings()
{
    // Edits are found by comparing each field with its cached copy, which works both for setters
    // and for an awake call whose fields were overwritten beforehand. Each cache is updated before
    // the reaction runs, so a nested call finds no difference.
    Transform* t = GetGameObjectPtr() ? GetGameObject().GetTransformPtr() : nullptr;
    if (m_PlaneDistance != m_CachedPlaneDistance)
    {
        m_CachedPlaneDistance = m_PlaneDistance;
        if (IsRootCanvas() && s_Manager)
            s_Manager->SortCanvases();
        m_DirtyFlags |= kCanvasDirtyAll;
    }
    if (m_PixelPerfect != m_CachedPixelPerfect)
    {
        m_CachedPixelPerfect = m_PixelPerfect;
        if (t)
            t->BroadcastMessageToSubtree(kOnRectTransformDimensionsChange);
    }
    if (m_OverrideSorting != m_CachedOverrideSorting)
    {
        m_CachedOverrideSorting = m_OverrideSorting;
        ApplyOverrideSorting();
    }
    // clamp lets a NaN through, and a NaN differs from any cached value, so it would mark the
    // canvas dirty on each call. It becomes 0, which later stands for the default bucket size.
    const float bucket = std::isnan(m_SortingBucketNormalizedSize) ? 0.0f : std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
    m_SortingBucketNormalizedSize = bucket;
    if (bucket != m_CachedBucketSize)
    {
        m_CachedBucketSize = bucket;
        m_DirtyFlags |= kCanvasDirtyAll;
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated test also catches a NaN, which then becomes 0.001.
    if (!(m_ScaleFactor >= 0.001f))
        m_ScaleFactor = 0.001f;
    m_SortingBucketNormalizedSize = std::isnan(m_SortingBucketNormalizedSize) ? 0.0f : std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
    if (m_ParentCanvas && m_InManager)
    {
        // Into the list it belongs in.
        LeaveList();
        JoinList();
    }
    if (GetRenderMode() == kRenderModeOverlay && s_Manager)
        s_Manager->SortCanvases();
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    UpdateManagerState();
}

void Canvas::SetEnabled(bool enabled)
{
    Behaviour::SetEnabled(enabled);
    UpdateManagerState();
}

void Canvas::UpdateManagerState()
{
    // The canvas must be enabled, active and not being destroyed. Comparing the result with
    // m_InManager makes repeated notifications harmless: only a real transition adds or removes
    // it.
    const bool want = GetEnabled() && GetGameObjectPtr() && GetGameObject().IsActive() && !GetGameObject().IsDestroying();
    if (want == m_InManager)
        return;
    if (want)
        AddToManager();
    else
        RemoveFromManager();
}

void Canvas::CleanupBeforeDestroy()
{
    // Leaving comes first, while m_ParentCanvas and m_Nested are still intact; its broadcast lets
    // the canvases below look for another parent.
    if (m_InManager)
        RemoveFromManager();
    ClearInstructionList();
    ResetBatchData();
    ReleaseBatchRenderers(true);
    // Dirty sets are keyed by canvas address, so an entry left behind would outlive its canvas.
    if (s_Manager)
        s_Manager->RemoveDirtySet(*this);
    // Children that still point here find their way elsewhere at their next nesting.
    for (Canvas* c : m_Nested)
        if (c->m_ParentCanvas == this)
            c->m_ParentCanvas = nullptr;
    m_Nested.clear();
    Super::CleanupBeforeDestroy();
}

void Canvas::ResetBatchData()
{
    // Batch work in progress may still use the data released below. The dirty bits raised at the
    // end make the next UpdateBatches create it anew.
    WaitForBatches();
    ReleaseBatchRenderers(false);
    ReleaseDrawCalls(m_Batch);
    ReleaseCanvasBuffers(m_Batch);
    m_Batch.batches.clear();
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::AddToManager()
{
    // Both flags change before the broadcast, since UpdateNesting in the canvases below does not
    // accept a disabled canvas as parent. This canvas first enters the manager's list like a root;
    // if its own UpdateNesting finds a parent, it moves from there.
    m_InManager = true;
    m_Disabled = false;
    if (s_Manager)
        s_Manager->AddCanvas(*this);
    if (Transform* t = GetGameObject().GetTransformPtr())
        t->BroadcastMessageToSubtree(kOnCanvasHierarchyChanged);
    RefreshRootMatrix();
    m_DirtyFlags |= kCanvasDirtyAll;
    if (m_ParentCanvas)
        m_ParentCanvas->m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::RemoveFromManager()
{
    // LeaveList needs the old m_ParentCanvas, so it runs before that is cleared. The flags change
    // before the broadcast: canvases below then skip this one in their search, and this one does
    // not nest itself again.
    LeaveList();
    m_InManager = false;
    m_Disabled = true;
    if (GetGameObjectPtr())
        if (Transform* t = GetGameObject().GetTransformPtr())
            t->BroadcastMessageToSubtree(kOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    ClearInstructionList();
}

void Canvas::LeaveList()
{
    if (m_ParentCanvas && !m_OverrideSorting)
    {
        // The parent's instruction list may still hold a placeholder for this canvas; the dirty
        // bit makes the next update rebuild the list without it.
        std::vector<Canvas*>& list = m_ParentCanvas->m_Nested;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_ParentCanvas->m_DirtyFlags |= kCanvasDirtyInstructions;
    }
    else if (s_Manager)
        s_Manager->RemoveCanvas(*this);
    // A nested canvas that moved lists may sit in either.
    if (m_ParentCanvas && s_Manager)
        s_Manager->RemoveCanvas(*this);
}

void Canvas::JoinList()
{
    if (m_ParentCanvas && !m_OverrideSorting)
    {
        std::vector<Canvas*>& list = m_ParentCanvas->m_Nested;
        // A second entry would make NumberTree number this canvas's renderers twice and
        // UpdateBatches visit it twice.
        if (std::find(list.begin(), list.end(), this) == list.end())
            list.push_back(this);
        m_ParentCanvas->m_DirtyFlags |= kCanvasDirtyInstructions;
    }
    else if (s_Manager)
        s_Manager->AddCanvas(*this);
}

void Canvas::SetBoundsDirtyUpward()
{
    // A canvas's bounds take in those of its nested canvases, so a change has to invalidate each
    // ancestor as well.
    for (Canvas* c = this; c; c = c->m_ParentCanvas)
        c->m_BoundsDirty = true;
}

void Canvas::UpdateNesting()
{
    Transform* t = GetGameObject().GetTransformPtr();
    Canvas* found = nullptr;
    // Starts at the parent transform, so the canvas cannot find itself. Disabled canvases are
    // stepped over: with A above disabled B above C, C nests in A.
    for (Transform* from = t ? t->GetParent() : nullptr; from != nullptr;)
    {
        Canvas* c = NearestCanvasFrom(from);
        if (c == nullptr)
            break;
        if ((c->GetGameObject().IsActive() || c->m_InManager) && !c->m_Disabled)
        {
            found = c;
            break;
        }
        from = c->GetGameObject().GetTransformPtr()->GetParent();
    }
    if (found == m_ParentCanvas)
        return;
    // Both chains are marked, because the old ancestors lose this canvas's bounds and the new ones
    // gain them. The old chain is reached through m_ParentCanvas, so this has to precede the
    // assignment below.
    SetBoundsDirtyUpward();
    if (found)
        found->SetBoundsDirtyUpward();
    // LeaveList works on the old parent and JoinList on the new one, so the assignment must stay
    // between them.
    LeaveList();
    m_ParentCanvas = found;
    JoinList();
    RefreshRootMatrix();
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::ApplyOverrideSorting()
{
    if (m_ParentCanvas == nullptr)
        return;
    // Out of the list it was in, into the one the flag names.
    std::vector<Canvas*>& list = m_ParentCanvas->m_Nested;
    // m_OverrideSorting already holds its new value, so LeaveList would choose by the wrong state.
    // Taking the canvas out of both lists works for either direction of the change.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_ParentCanvas->m_DirtyFlags |= kCanvasDirtyInstructions;
    if (s_Manager)
        s_Manager->RemoveCanvas(*this);
    JoinList();
    if (Transform* t = GetGameObject().GetTransformPtr())
        t->BroadcastMessageToSubtree(kOnCanvasHierarchyChanged);
    RefreshRootMatrix();
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::RefreshRootMatrix()
{
    // Each canvas caches the root's world-to-local matrix; multiplied by a local-to-world matrix
    // it leads straight into root space. The copy goes stale when the root moves or the canvas
    // gets another root, and this has to be called then.
    Canvas& root = GetRootCanvas();
    if (root.GetGameObjectPtr() && root.GetGameObject().GetTransformPtr())
        m_RootMatrix = root.GetGameObject().GetTransform().GetWorldToLocalMatrix();
    for (Canvas* c : m_Nested)
        c->RefreshRootMatrix();
}

void Canvas::MarkNestedRecursive(uint16_t flags)
{
    m_DirtyFlags |= flags;
    for (Canvas* c : m_Nested)
        c->MarkNestedRecursive(flags);
}

void Canvas::OnTransformChanged(uint32_t flags)
{
    if (!m_InManager)
        return;
    // Bit 0x80 starts a new search for the parent canvas. Bit 0x200 makes the parent rebuild its
    // instruction list, and with it the order in which its nested canvases were met.
    if (flags & 0x80)
        UpdateNesting();
    if ((flags & 0x200) && m_ParentCanvas)
        m_ParentCanvas->m_DirtyFlags |= kCanvasDirtyInstructions;
    // The renderers that belong to this canvas moved with it.
    struct Walk
    {
        Canvas* canvas;
        void Visit(Transform& t, bool first)
        {
            GameObject* go = t.GetGameObjectPtr();
            if (!go)
                return;
            // A transform with another canvas ends this branch of the walk, as the renderers below
            // it belong elsewhere. The starting transform holds a Canvas too, hence the exception
            // for first.
            if (!first && go->QueryComponent<Canvas>())
                return;
            if (CanvasRenderer* r = go->QueryComponent<CanvasRenderer>())
                if (r->GetCanvas() == canvas)
                    r->SetCanvasMoved();
            for (Transform* child : t.GetChildren())
                Visit(*child, false);
        }
    } walk{ this };
    if (Transform* t = GetGameObject().GetTransformPtr())
        walk.Visit(*t, true);
    RefreshRootMatrix();
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::OnCanvasHierarchyChanged()
{
    // A canvas that comes or goes can change the owner of renderers in other canvases, so the
    // listed canvases and those nested in them all rebuild their instruction lists.
    if (s_Manager)
        for (Canvas* c : s_Manager->GetCanvases())
            c->MarkNestedRecursive(kCanvasDirtyInstructions);
    if (m_InManager)
        UpdateNesting();
}

// ---- Setters ----

void Canvas::SetRenderMode(int mode)
{
    // The render mode belongs to the whole tree, so a call on a nested canvas changes the root.
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
    UpdateCanvasRectTransform(root, true);
    root.m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::SetCamera(Camera* camera)
{
    Canvas& root = GetRootCanvas();
    if (root.m_Camera == PPtr<Camera>(camera))
        return;
    root.m_Camera = PPtr<Camera>(camera);
    if (root.m_RenderMode == kRenderModeCamera)
    {
        UpdateCanvasRectTransform(root, true);
        root.GetGameObject().GetTransform().BroadcastMessageToSubtree(kOnRectTransformDimensionsChange);
    }
}

void Canvas::SetScaleFactor(float factor)
{
    // A NaN would spread into every layout and vertex of the canvas.
    if (std::isnan(factor))
        return;
    Canvas& root = GetRootCanvas();
    // UpdateCanvasRectTransform divides by the factor, so it is kept above zero. Clamping before
    // the comparison means that setting 0 twice lays the canvas out only once.
    factor = std::max(factor, 0.0001f);
    if (factor == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = factor;
    UpdateCanvasRectTransform(root, true);
    root.GetGameObject().GetTransform().BroadcastMessageToSubtree(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    if (std::isnan(value))
        return;
    Canvas& root = GetRootCanvas();
    value = std::max(value, 0.0001f);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.GetGameObject().GetTransform().BroadcastMessageToSubtree(kOnRectTransformDimensionsChange);
}

void Canvas::SetPlaneDistance(float d)
{
    if (d == m_PlaneDistance)
        return;
    m_PlaneDistance = d;
    ApplyChangedSettings();
}

void Canvas::SetOverrideSorting(bool v)
{
    if (IsRootCanvas() || v == m_OverrideSorting)
        return;
    m_OverrideSorting = v;
    // The cache follows at once, otherwise the next ApplyChangedSettings would take this for a new
    // edit and move the canvas between the lists again.
    m_CachedOverrideSorting = v;
    ApplyOverrideSorting();
}

void Canvas::SetOverridePixelPerfect(bool v)
{
    m_OverridePixelPerfect = v;
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::SetPixelPerfect(bool v)
{
    m_PixelPerfect = v;
    ApplyChangedSettings();
}

void Canvas::SetSortingOrder(int order)
{
    if (m_ParentCanvas && !m_OverrideSorting)
        return;
    // Stored in 16 bits, so orders must lie between -32768 and 32767. The manager's list is sorted
    // by this value for overlay canvases only, hence the condition below.
    m_SortingOrder = int16_t(order);
    if (GetRenderMode() == kRenderModeOverlay && s_Manager)
        s_Manager->SortCanvases();
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::SetSortingLayerID(int id)
{
    if ((m_ParentCanvas && !m_OverrideSorting) || GetRenderMode() == kRenderModeOverlay)
        return;
    const TagManager* tags = GetTagManagerPtr();
    // An ID the tag manager does not know falls back to 0, and so does any ID while there is no
    // tag manager. ID and sort value have to change together.
    if (!tags || !tags->IsSortingLayerUniqueIDValid(uint32_t(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    m_SortingLayerValue = int16_t(tags ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0);
    m_DirtyFlags |= kCanvasDirtyAll;
}

void Canvas::SetAdditionalShaderChannels(int flags)
{
    m_AdditionalShaderChannelsFlag = flags & 31;
    m_DirtyFlags |= kCanvasDirtyAll;
}

int Canvas::GetRenderOrder()
{
    if (!s_Manager)
        return 0;
    const std::vector<Canvas*>& list = s_Manager->GetCanvases();
    // A canvas that is not in the manager's list, such as a nested one without override sorting,
    // gets the length of the list.
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

// ---- Layout ----

Vector2f Canvas::GetTargetDisplaySize(int display)
{
    (void)display; // this host has one display
    if (ScreenManager* screen = GetScreenManagerPtr())
        return Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
    return Vector2f(float(s_FallbackWidth), float(s_FallbackHeight));
}

void Canvas::UpdateCanvasRectTransform(Canvas& canvas, bool alignWithCamera)
{
    // This is the effective mode, so a camera canvas without a camera is laid out as an overlay.
    // World canvases keep the transform they were given, and only roots are driven here.
    const int mode = canvas.GetRenderMode();
    RectTransform* rect = canvas.GetGameObjectPtr() ? dynamic_object_cast<RectTransform>(canvas.GetGameObject().GetTransformPtr()) : nullptr;
    if (mode != kRenderModeWorld && canvas.IsRootCanvas() && rect != nullptr)
    {
        // The bits collect what differs: 1 for position, 2 for rotation, 8 for scale. Further down
        // only zero or non-zero matters.
        uint32_t changed = 0;
        if (canvas.m_RenderMode == kRenderModeOverlay)
        {
            Vector3f p = rect->GetLocalPosition();
            if (std::fabs(p.z) > 1e-6f)
            {
                p.z = 0;
                rect->SetLocalPosition(p);
                changed |= 1;
            }
        }
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        float width, height, s;
        if (mode == kRenderModeCamera)
        {
            Camera& camera = *canvas.GetCamera();
            const Rectf pixels = camera.GetCameraRect();
            width = pixels.width;
            height = pixels.height;
            // The scale is the world height visible at the canvas plane divided by the height in
            // pixels, so one canvas unit covers one pixel at factor 1. Orthographic size 5 and
            // 1000 pixels give 2 * 5 / 1000 = 0.01; a 90 degree view at distance 100 gives 2 * 100
            // * tan(45°) / 1000 = 0.2. A height of 0 would divide by zero and takes 1.
            if (height == 0)
                s = 1;
            else if (camera.GetOrthographic())
                s = 2 * camera.GetOrthographicSize() / height;
            else
                s = 2 * canvas.m_PlaneDistance * std::tan(camera.GetFov() * 0.5f / 360.0f * 2.0f * 3.14159265358979f) / height;
            s *= canvas.m_ScaleFactor;
        }
        else
        {
            const Vector2f size = GetTargetDisplaySize(canvas.m_TargetDisplay);
            width = size.x;
            height = size.y;
            s = canvas.m_ScaleFactor;
        }
        // On an overlay, size times scale gives the pixels again: 1920 by 1080 with factor 2
        // becomes a rect of 960 by 540 at scale 2.
        const Vector2f sizeDelta(width / canvas.m_ScaleFactor, height / canvas.m_ScaleFactor);
        if (!(rect->GetSizeDelta() == sizeDelta))
            rect->SetSizeDelta(sizeDelta);
        const Vector3f scale(s, s, s);
        if (mode == kRenderModeCamera)
        {
            if (!(rect->GetLocalScale() == scale))
            {
                rect->SetLocalScale(scale);
                changed |= 8;
            }
            // The layout pass over all canvases passes false and leaves the alignment to
            // AlignCameraCanvases.
            if (alignWithCamera)
                canvas.AlignWithCamera();
        }
        else
        {
            // With the pivot in the centre, half the size puts the lower left corner at the
            // origin: 1920 by 1080 gives (960, 540, 0).
            const Vector3f position(width / 2, height / 2, 0);
            if (!(rect->GetLocalPosition() == position))
                changed |= 1;
            if (!SameRotation(rect->GetLocalRotation(), Quaternionf::identity()))
                changed |= 2;
            if (!(rect->GetLocalScale() == scale))
                changed |= 8;
            if (changed)
                rect->SetLocalTRS(position, Quaternionf::identity(), scale);
        }
        if (changed)
            canvas.RefreshRootMatrix();
    }
    for (Canvas* nested : canvas.m_Nested)
        UpdateCanvasRectTransform(*nested, true);
}

void Canvas::AlignWithCamera()
{
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeCamera)
        return;
    Camera* camera = GetCamera();
    if (camera == nullptr || camera->GetGameObjectPtr() == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Transform& t = GetGameObject().GetTransform();
    Transform& ct = camera->GetGameObject().GetTransform();
    // If the camera hangs below the canvas, moving the canvas would carry the camera along, and
    // each call would push both further on.
    if (ct.IsChildOf(&t))
        return;
    const Quaternionf rotation = ct.GetRotation();
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    // The camera's viewing direction is local z turned by its rotation. An unrotated camera at the
    // origin with plane distance 100 puts the canvas at (0, 0, 100).
    const Vector3f forward = m.MultiplyVector3(Vector3f(0, 0, 1));
    const Vector3f position = ct.GetPosition() + forward * m_PlaneDistance;
    if (!(t.GetPosition() == position))
        t.SetPosition(position);
    if (!SameRotation(t.GetRotation(), rotation))
        t.SetRotation(rotation);
}

int Canvas::GetSortingBucketCellSize()
{
    RectTransform* rect = dynamic_object_cast<RectTransform>(GetGameObject().GetTransformPtr());
    if (rect == nullptr)
        return 120;
    // A stored 0 means the default of 0.1, so a 1920 by 1080 canvas gets cells of 192. The lower
    // limit of 1 covers a rect without size.
    float bucket = GetRootCanvas().m_SortingBucketNormalizedSize;
    if (bucket == 0)
        bucket = 0.1f;
    const Vector2f size = rect->GetSizeDelta();
    return std::max(int(std::max(size.x, size.y) * bucket), 1);
}

// ---- Instruction list ----

int Canvas::AppendInstruction(InstructionRef* ref)
{
    m_Instructions.emplace_back();
    // Placeholders of nested canvases have an instruction but no reference.
    if (ref)
    {
        // The two positions drift apart as soon as a placeholder is added: after renderer,
        // placeholder, renderer, the second renderer has index 2 but slot 1. NumberTree relies on
        // this gap to find the placeholders.
        m_References.push_back(ref);
        ref->canvas = this;
        ref->index = int32_t(m_Instructions.size() - 1);
        ref->slot = int32_t(m_References.size() - 1);
    }
    m_DirtyFlags |= kCanvasDirtyAll;
    return int(m_Instructions.size() - 1);
}

void Canvas::ClearInstructionList()
{
    WaitForBatches();
    // A slot may be null, or its reference may belong to another canvas by now; resetting the
    // latter would cut that canvas's link to its renderer.
    for (InstructionRef* ref : m_References)
        if (ref && ref->canvas == this)
            ref->Reset();
    m_References.clear();
    for (UIInstruction& i : m_Instructions)
        i.ReleaseMesh();
    m_Instructions.clear();
    m_VertexTotal = 0;
    m_IndexTotal = 0;
}

// Decides what one transform adds to the list and returns whether its children are to be visited.
// A renderer of this canvas gets a main instruction; one that belongs to a canvas nested below
// gets no instruction here, and the descent ends, as that canvas walks its own tree. Transforms
// without an active renderer add nothing, but the walk goes on through them.
bool Canvas::EnterRenderer(Transform& transform, int& counter, CanvasRenderer*& own)
{
    own = nullptr;
    GameObject* go = transform.GetGameObjectPtr();
    CanvasRenderer* renderer = go ? go->QueryComponent<CanvasRenderer>() : nullptr;
    if (!renderer || !go->IsActive())
        return true;
    Canvas* owner = CanvasRenderer::FindCanvas(*go);
    if (owner == this)
    {
        renderer->AttachInstruction(*this, CanvasRenderer::kMain);
        own = renderer;
        return true;
    }
    if (owner == nullptr)
        return true;
    // Climbs from the owner to the canvas directly below this one. If C is nested in B and B in
    // this canvas, a renderer of C leads to a placeholder for B.
    Canvas* c = owner;
    while (c && c->m_ParentCanvas != this)
        c = c->m_ParentCanvas;
    if (c == nullptr)
        return true;
    // RebuildInstructionList sets -1 for canvases not met yet, so several renderers of one nested
    // canvas share a single placeholder.
    if (c->m_OrderValue == -1)
    {
        const int index = AppendInstruction(nullptr);
        UIInstruction& p = m_Instructions[size_t(index)];
        p.nested = true;
        Transform& ct = c->GetGameObject().GetTransform();
        p.matrix = MultiplyMatrices(c->m_RootMatrix, ct.GetLocalToWorldMatrix());
        if (RectTransform* rt = dynamic_object_cast<RectTransform>(&ct))
        {
            const RectTransform::Rect r = rt->GetRect();
            // Width or height can be negative, so the corners are put in order: x 10 with width -4
            // gives 6 to 10.
            p.localBounds = MinMaxAABB(Vector3f(std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), 0),
                Vector3f(std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height), 0));
        }
        p.UpdateCanvasBounds();
        c->m_OrderValue = float(counter++);
    }
    // A nested canvas draws its own tree.
    return false;
}

void Canvas::CollectRenderers(Transform& transform, int& counter)
{
    struct Entered
    {
        Transform* transform;
        CanvasRenderer* own;
        size_t next;
        bool descend;
    };
    // An explicit stack replaces recursion, so a deep hierarchy cannot exhaust the call stack.
    // Each entry remembers its next child and stays until its whole subtree has been visited.
    std::vector<Entered> stack;
    CanvasRenderer* own = nullptr;
    const bool descend = EnterRenderer(transform, counter, own);
    stack.push_back({ &transform, own, 0, descend });
    while (!stack.empty())
    {
        Entered& top = stack.back();
        if (top.descend && top.next < top.transform->GetChildren().size())
        {
            // The push below can move the entries in memory, so next is advanced here and top is
            // not used after the push.
            Transform& child = *top.transform->GetChildren()[top.next++];
            const bool walk = EnterRenderer(child, counter, own);
            stack.push_back({ &child, own, 0, walk });
            continue;
        }
        // Reached only when the children are done, so the pop instruction lands behind everything
        // the subtree added.
        if (top.own && top.own->GetHasPopInstruction() && top.transform->GetGameObject().IsActive())
            top.own->AttachInstruction(*this, CanvasRenderer::kPop);
        stack.pop_back();
    }
}

namespace
{
    bool CompareNested(Canvas* p, Canvas* q)
    {
        // Sorting layer comes first, then sorting order, then the position met in the walk. A
        // value of -1 marks a canvas without one; it goes last, and two such canvases compare
        // equal, as a strict ordering requires.
        if (p->GetRenderMode() != kRenderModeOverlay && p->GetSortingLayerValue() != q->GetSortingLayerValue())
            return p->GetSortingLayerValue() < q->GetSortingLayerValue();
        if (p->GetSortingOrder() != q->GetSortingOrder())
            return p->GetSortingOrder() < q->GetSortingOrder();
        const float a = p->GetOrderValue(), b = q->GetOrderValue();
        return a != -1 && (a < b || b == -1);
    }

    // Renderers and nested canvases of a sorting root's tree in drawing order.
    void NumberTree(Canvas& canvas, int& counter)
    {
        const std::vector<InstructionRef*>& refs = canvas.GetReferences();
        const std::vector<Canvas*>& nested = canvas.GetNestedCanvases();
        // j follows the instruction index while slot follows the references. For a renderer, a
        // placeholder and a renderer the indices are 0 and 2: the first gets depth 0, a nested
        // canvas with three renderers takes 1 to 3, and the last gets 4.
        size_t next = 0;
        int j = 0;
        for (size_t slot = 0; slot < refs.size(); ++slot, ++j)
        {
            InstructionRef* ref = refs[slot];
            if (ref == nullptr)
                continue;
            // An index ahead of j means that a placeholder lies in between. Nested canvases are
            // taken in sorted order, so the first placeholder stands for the first sorted canvas,
            // not necessarily for the one that created it.
            while (ref->index > j && next < nested.size())
            {
                NumberTree(*nested[next++], counter);
                ++j;
            }
            ref->absoluteDepth = counter++;
        }
        // Placeholders behind the last renderer have no later reference to reveal them, so the
        // remaining canvases are numbered here.
        while (next < nested.size())
            NumberTree(*nested[next++], counter);
    }
}

void Canvas::AssignAbsoluteDepths()
{
    int counter = 0;
    // Numbering starts again at the sorting root, because one added renderer shifts the depth of
    // whatever is drawn after it, in other canvases too.
    NumberTree(GetSortingRoot(), counter);
}

void Canvas::RebuildInstructionList()
{
    ClearInstructionList();
    // The order of the steps matters: the walk hands out order values to canvases reset here, the
    // sort compares those values, and the numbering follows the sorted list.
    for (Canvas* c : m_Nested)
        c->m_OrderValue = -1;
    int counter = 0;
    if (Transform* t = GetGameObject().GetTransformPtr())
        CollectRenderers(*t, counter);
    std::stable_sort(m_Nested.begin(), m_Nested.end(), CompareNested);
    AssignAbsoluteDepths();
    // Cleared last, because AppendInstruction raised kCanvasDirtyAll during the walk; cleared
    // earlier, the bit would cause a rebuild on each update. The batches bit stays up for
    // UpdateBatches.
    m_DirtyFlags = uint16_t((m_DirtyFlags & ~kCanvasDirtyInstructions) | kCanvasDirtyBatches);
}

// ---- Manager ----

namespace
{
    // A camera rendered outside the frame's lists gets up-to-date canvases first.
    void AddCanvasesToCameraOnRequest(Camera& camera)
    {
        if (!s_Manager)
            return;
        s_Manager->AlignCameraCanvases();
        s_Manager->UpdateCanvases();
        s_Manager->AddCanvasesToCamera(camera);
    }

    // A new or reset device holds none of the old buffers.
    void ResetAllCanvasBatches()
    {
        dynamic_array<Object*> canvases;
        // The search covers canvases outside the manager's list as well, so nested and disabled
        // ones also drop their buffers.
        Object::FindObjectsOfType(TypeOf<Canvas>(), canvases);
        for (Object* o : canvases)
            static_cast<Canvas*>(o)->ResetBatchData();
    }
}

void CanvasManager::Create()
{
    if (s_Manager)
        return;
    s_Manager = new CanvasManager();
    GlobalCallbacks::Get().cameraRenderOnRequest.Register(&AddCanvasesToCameraOnRequest);
    AfterGraphicsCapsCallbacks().Register(&ResetAllCanvasBatches);
}

void InstallCanvasHooks(PlayerLoopCallbacks& loop)
{
    // The hooks test s_Manager at each call, so they can be installed before Create and stay in
    // place after Destroy.
    loop.fields[PlayerLoopCallbacks::kHookCanvasRebuild] = [] {
        if (s_Manager)
            s_Manager->UpdateCanvasRectTransforms();
    };
    loop.fields[PlayerLoopCallbacks::kHookCanvasWillRender] = [] {
        if (!s_Manager)
            return;
        // Alignment can move canvases, so it runs before the update; batches built first would use
        // the old place.
        s_Manager->AlignCameraCanvases();
        s_Manager->UpdateCanvases();
    };
    // Before rendering: the off-screen cameras' canvases, then the displays'.
    loop.fields[PlayerLoopCallbacks::kHookOverlayFirst] = [] {
        if (s_Manager)
            s_Manager->AddCanvasesToCameras(GetCameraRegistry().GetOffscreenCameras());
    };
    loop.fields[PlayerLoopCallbacks::kHookOverlaySecond] = [] {
        if (s_Manager)
            s_Manager->AddCanvasesToCameras(GetCameraRegistry().GetDisplayCameras());
    };
    // After the cameras of the display, before the immediate-mode GUI.
    loop.overlayDisplay = [](int display) {
        if (s_Manager)
            s_Manager->DrawOverlayCanvases(display);
    };
}

void CanvasManager::Destroy()
{
    if (!s_Manager)
        return;
    GlobalCallbacks::Get().cameraRenderOnRequest.Unregister(&AddCanvasesToCameraOnRequest);
    AfterGraphicsCapsCallbacks().Unregister(&ResetAllCanvasBatches);
    delete s_Manager;
    s_Manager = nullptr;
}

CanvasManager* GetCanvasManagerPtr()
{
    return s_Manager;
}

CanvasManager& GetCanvasManager()
{
    return *s_Manager;
}

void SetCanvasFallbackScreenSize(int width, int height)
{
    s_FallbackWidth = std::max(width, 0);
    s_FallbackHeight = std::max(height, 0);
}

void SetWillRenderCanvasesHook(void (*hook)())
{
    s_WillRenderCanvases = hook;
}

bool CanvasManager::CompareCanvases(Canvas* a, Canvas* b)
{
    // Within camera mode the farther canvas comes first, within overlay mode the lower sorting
    // order. The instance ID settles ties, so the result does not depend on the order in which
    // canvases were added.
    const int ma = a->GetRenderMode(), mb = b->GetRenderMode();
    if (ma != mb)
        return ma < mb;
    if (ma == kRenderModeCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (ma == kRenderModeOverlay && a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    return a->GetInstanceID() < b->GetInstanceID();
}

void CanvasManager::AddCanvas(Canvas& canvas)
{
    if (std::find(m_Canvases.begin(), m_Canvases.end(), &canvas) != m_Canvases.end())
        return;
    if (canvas.GetRenderMode() == kRenderModeOverlay)
    {
        const int order = canvas.GetSortingOrder();
        // The new canvas goes behind those of equal order: with 0, 2 and 5 in the list, another 2
        // lands just before the 5. Other modes are appended and find their place at the next
        // SortCanvases.
        auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(), [order](Canvas* c) { return c->GetSortingOrder() > order; });
        m_Canvases.insert(at, &canvas);
    }
    else
        m_Canvases.push_back(&canvas);
}

void CanvasManager::RemoveCanvas(Canvas& canvas)
{
    m_Canvases.erase(std::remove(m_Canvases.begin(), m_Canvases.end(), &canvas), m_Canvases.end());
}

void CanvasManager::SortCanvases()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), CompareCanvases);
}

void CanvasManager::AddDirtyRenderer(CanvasRenderer& renderer)
{
    Canvas* canvas = renderer.GetCanvas();
    // The set holds a renderer once, however often it reports. Without an active canvas nothing is
    // recorded.
    if (canvas && canvas->GetGameObjectPtr() && canvas->GetGameObject().IsActive())
        m_DirtySets[canvas].insert(&renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
{
    auto it = m_DirtySets.find(canvas);
    if (it != m_DirtySets.end())
        it->second.erase(&renderer);
}

void CanvasManager::RemoveDirtySet(Canvas& canvas)
{
    m_DirtySets.erase(&canvas);
}

void CanvasManager::SyncDirtyRenderers(Canvas& canvas)
{
    auto it = m_DirtySets.find(&canvas);
    if (it == m_DirtySets.end() || it->second.empty())
        return;
    // Synchronising may not enter renderers into this set again; swap it out first.
    std::set<CanvasRenderer*> renderers;
    renderers.swap(it->second);
    for (CanvasRenderer* r : renderers)
        r->SyncToInstructions();
}

void CanvasManager::UpdateCanvasRectTransforms()
{
    for (Canvas* c : m_Canvases)
        Canvas::UpdateCanvasRectTransform(*c, false);
}

void CanvasManager::AlignCameraCanvases()
{
    for (Canvas* c : m_Canvases)
        if (c->GetRenderMode() == kRenderModeCamera)
            c->AlignWithCamera();
}

void CanvasManager::UpdateCanvases()
{
    // The hook runs first, so that changes it makes still enter the batches generated below.
    if (s_WillRenderCanvases)
        s_WillRenderCanvases();
    // Indexing stays valid if the list is reallocated while a canvas updates, which an iterator
    // would not.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        Canvas::UpdateBatches(*m_Canvases[i], false);
}

// ---- Per-frame update ----

void Canvas::UpdateBatches(Canvas& canvas, bool updateRectTransform)
{
    canvas.WaitForBatches();
    if (updateRectTransform)
        UpdateCanvasRectTransform(canvas, true);
    Transform* t = canvas.GetGameObjectPtr() ? canvas.GetGameObject().GetTransformPtr() : nullptr;
    Canvas* parent = canvas.m_ParentCanvas;
    Transform* stop = parent ? parent->GetGameObject().GetTransformPtr() : nullptr;
    // The parent's alpha is the starting value and the search stops at the parent's transform, so
    // groups above the parent are not applied twice. This is why the parent has to be updated
    // before the canvases in its m_Nested.
    canvas.m_Alpha = GetGroupAlphaBetween(t, stop, parent ? parent->m_Alpha : 1.0f);
    // The rebuild precedes the sync, because renderers write into the instructions that the
    // rebuild has just created.
    if (canvas.m_DirtyFlags & kCanvasDirtyInstructions)
        canvas.RebuildInstructionList();
    if (s_Manager)
        s_Manager->SyncDirtyRenderers(canvas);
    if (canvas.m_DirtyFlags & kCanvasDirtyBatches)
    {
        float bucket = canvas.GetRootCanvas().m_SortingBucketNormalizedSize;
        if (bucket == 0)
            bucket = 0.1f;
        // A fully transparent canvas passes a count of 0 and so submits no instructions for
        // batching, but its instruction list stays and is used again when the alpha rises.
        const int count = canvas.m_Alpha > 0 ? int(canvas.m_Instructions.size()) : 0;
        canvas.GenerateBatches(canvas.GetRenderMode() != kRenderModeWorld, bucket, canvas.GetSortingBucketCellSize(), count);
        canvas.m_DirtyFlags &= uint16_t(~kCanvasDirtyBatches);
        canvas.SetBoundsDirtyUpward();
    }
    for (size_t i = 0; i < canvas.m_Nested.size(); ++i)
        UpdateBatches(*canvas.m_Nested[i], false);
}

MinMaxAABB Canvas::GetBounds()
{
    if (m_BoundsDirty)
    {
        // The bounds come from the batch data, which is complete only after the wait. The result
        // is cached until SetBoundsDirtyUpward marks it stale.
        WaitForBatches();
        m_Bounds = m_Batch.bounds;
        for (Canvas* c : m_Nested)
        {
            const MinMaxAABB b = c->GetBounds();
            // An empty nested canvas has its minimum above its maximum; taking in those corners
            // would stretch the box to points where nothing is drawn.
            if (b.m_Min.x <= b.m_Max.x)
            {
                m_Bounds.Encapsulate(b.m_Min);
                m_Bounds.Encapsulate(b.m_Max);
            }
        }
        m_BoundsDirty = false;
    }
    return m_Bounds;
}

// ---- Messages and registration ----

void Canvas::InitializeClass()
{
    MessageHandler& h = GetMessageHandler();
    h.RegisterMessageCallback(TypeOf<Canvas>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) { static_cast<Canvas*>(receiver)->OnTransformChanged(uint32_t(data->value.intValue)); },
        kOnTransformChanged.parameterClass);
    h.RegisterMessageCallback(TypeOf<Canvas>(), kOnCanvasHierarchyChanged,
        [](Object* receiver, int, MessageData*) { static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged(); }, nullptr);
}
} // namespace UI
