#pragma once

// The behaviour that roots a tree of UI elements, and the manager that keeps
// the canvases that sort on their own and the renderers waiting to be synced.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/UI/CanvasBatching.h"

class Camera;
class Transform;
struct ModuleClassRegistrar;
struct PlayerLoopCallbacks;

namespace UI
{
class CanvasBatchIntermediateRenderer;
class CanvasRenderer;
class RectTransform;
struct InstructionRef;
struct CanvasJobRecord;
void DeleteCanvasJobRecord(CanvasJobRecord* record);

enum RenderMode
{
    kRenderModeOverlay = 0,
    kRenderModeCamera = 1,
    kRenderModeWorld = 2,
};

enum CanvasDirtyFlags : uint16_t
{
    kCanvasDirtyBatches = 2,
    kCanvasDirtyInstructions = 4,
    kCanvasDirtyAll = 6,
};

// One renderer's render instruction, owned by its canvas.
struct UIInstruction
{
    int32_t materials[kMaxSubDraws] = {};
    SubMeshRange subMeshes[kMaxSubDraws];
    int32_t subDrawCount = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Vector4f texelSize{ 0, 0, 0, 0 };
    SharedMeshData* mesh = nullptr; // one reference held
    Matrix4x4f matrix = Matrix4x4f::identity;
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    Vector4f overlapMin{ 0, 0, 0, 0 };
    Vector4f overlapMax{ 0, 0, 0, 0 };
    Vector4f color{ 1, 1, 1, 1 };
    float groupAlpha = 1;
    Vector4f clipRect{ 0, 0, 0, 0 };
    bool alpha8 = false;
    bool rectClipping = false;
    bool nested = false;
    bool flat = true;
    bool cull = false;

    void ReleaseMesh();
    // Canvas bounds, overlap vectors and the flat flag from the local bounds and the matrix.
    void UpdateCanvasBounds();
};

class Canvas : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Canvas, Behaviour)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<Canvas>";
    Canvas(MemLabel label, ObjectCreationMode mode);
    ~Canvas() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;
    virtual void ResetBatchData();

    // ---- Derived values ----
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas& GetRootCanvas();
    Canvas& GetSortingRoot();
    int GetRenderMode();
    bool IsPixelPerfect();
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    bool IsInManager() const { return m_InManager; }
    Camera* GetCamera() const;

    // ---- Script-facing setters (on the root where the value is the root's) ----
    void SetRenderMode(int mode);
    void SetCamera(Camera* camera);
    float GetScaleFactor() { return GetRootCanvas().m_ScaleFactor; }
    // Below 0.0001 becomes 0.0001; a NaN or an unchanged value does nothing.
    void SetScaleFactor(float factor);
    float GetReferencePixelsPerUnit() { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float value);
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float d);
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool v);
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool v);
    void SetPixelPerfect(bool v);
    int GetSortingOrder() { return GetSortingRoot().m_SortingOrder; }
    void SetSortingOrder(int order);
    int GetSortingLayerID() { return GetSortingRoot().m_SortingLayerID; }
    void SetSortingLayerID(int id);
    int GetSortingLayerValue() { return GetSortingRoot().m_SortingLayerValue; }
    int GetTargetDisplay() { return GetRootCanvas().m_TargetDisplay; }
    void SetTargetDisplay(int display) { m_TargetDisplay = int8_t(display); }
    int GetRenderOrder();
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    void SetAdditionalShaderChannels(int flags);

    // ---- Dirty state, nesting, layout ----
    void MarkDirty(uint16_t flags) { m_DirtyFlags |= flags; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    void UpdateNesting();
    void ApplyOverrideSorting();
    void RefreshRootMatrix();
    const Matrix4x4f& GetRootMatrix() const { return m_RootMatrix; }
    static void UpdateCanvasRectTransform(Canvas& canvas, bool alignWithCamera);
    void AlignWithCamera();
    const std::vector<Canvas*>& GetNestedCanvases() const { return m_Nested; }
    float GetOrderValue() const { return m_OrderValue; }

    // ---- Instructions (filled by the hierarchy walk) ----
    std::vector<UIInstruction>& GetInstructions() { return m_Instructions; }
    UIInstruction& InstructionAt(int i) { return m_Instructions[size_t(i)]; }
    int AppendInstruction(InstructionRef* ref);
    void ClearSlot(int slot) { m_References[size_t(slot)] = nullptr; }
    const std::vector<InstructionRef*>& GetReferences() const { return m_References; }
    void AddTotals(int vertices, int indices)
    {
        m_VertexTotal += vertices;
        m_IndexTotal += indices;
    }
    int GetVertexTotal() const { return m_VertexTotal; }
    int GetIndexTotal() const { return m_IndexTotal; }
    void ClearInstructionList();
    void RebuildInstructionList();
    void AssignAbsoluteDepths();

    // ---- Batches and drawing ----
    // The per-frame entry: instructions, sync, batches, then the nested canvases.
    static void UpdateBatches(Canvas& canvas, bool updateRectTransform);
    void WaitForBatches();
    bool HasBatchJobsInFlight() const { return !m_Batch.fence.IsEmpty(); }
    const CanvasBatchData& GetBatchData() const { return m_Batch; }
    float GetCanvasAlpha() const { return m_Alpha; }
    // What picks an overlay draw call's shader variant: the two keywords'
    // indices and the built-in white texture's ID (0 when not made).
    struct OverlayVariants
    {
        int unclipped = -1;
        int untextured = -1;
        int32_t whiteTexture = 0;
    };
    static void DrawOverlay(Canvas& canvas, const OverlayVariants& variants);
    // Hands the batches of the canvas and its nested canvases to the camera
    // (the scene when null), numbering them from `counter` on. Unless forced,
    // a camera that is not active and enabled gets nothing.
    static void AddBatchesToCamera(Canvas& canvas, Camera* camera, int& counter, bool forced);
    // The batch renderers drawing from this canvas's buffers this frame.
    void AttachBatchRenderer(CanvasBatchIntermediateRenderer& renderer) { m_BatchRenderers.push_back(&renderer); }
    void DetachBatchRenderer(CanvasBatchIntermediateRenderer& renderer);
    size_t GetBatchRendererCount() const { return m_BatchRenderers.size(); }
    MinMaxAABB GetBounds();
    void SetBoundsDirtyUpward();
    // Cell size of the batching grid from the rect transform's size.
    int GetSortingBucketCellSize();
    // Generation count: how many times the batches were regenerated (tests, benchmarks).
    uint32_t GetRegenerationCount() const { return m_Regenerations; }

    // Message handlers.
    void OnTransformChanged(uint32_t flags);
    void OnCanvasHierarchyChanged();
    static void InitializeClass();

    // Where the canvas lays itself out when nothing else says: the screen.
    static Vector2f GetTargetDisplaySize(int display);

private:
    friend class CanvasManager;
    void UpdateManagerState();
    // Applies plane distance, pixel snapping, override sorting and bucket size against the cached values.
    void ApplyChangedSettings();
    void AddToManager();
    void RemoveFromManager();
    void LeaveList();
    void JoinList();
    // The tree's renderers and nested canvases in drawing order, walked with a
    // stack of its own: no depth of tree runs out of the call stack.
    void CollectRenderers(Transform& transform, int& counter);
    // One transform of that walk: whether its children are walked, and its
    // renderer when it is this canvas's (its closing instruction follows them).
    bool EnterRenderer(Transform& transform, int& counter, CanvasRenderer*& own);
    void GenerateBatches(bool screenSpace, float bucketSize, int rectCellSize, int instructionCount);
    void SetupOverlayMatrices();
    void CreateBatchRenderer(const Batch& batch, Camera* camera, int counter);
    // Drops the batch data of every batch renderer; `detach` also cuts their link.
    void ReleaseBatchRenderers(bool detach);
    void MarkNestedRecursive(uint16_t flags);

    // Serialized.
    int32_t m_RenderMode = kRenderModeWorld;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance = 100;
    bool m_PixelPerfect = false;
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_OverridePixelPerfect = false;
    float m_SortingBucketNormalizedSize = 0;
    int32_t m_AdditionalShaderChannelsFlag = 0;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;

    // Run time.
    float m_ScaleFactor = 1;
    float m_ReferencePixelsPerUnit = 100;
    Canvas* m_ParentCanvas = nullptr;
    std::vector<Canvas*> m_Nested;
    float m_OrderValue = 0;
    Matrix4x4f m_RootMatrix = Matrix4x4f::identity;
    uint16_t m_DirtyFlags = 0;
    int16_t m_SortingLayerValue = 0;
    bool m_Disabled = false;
    bool m_InManager = false;
    float m_CachedPlaneDistance = 100;
    bool m_CachedPixelPerfect = false;
    bool m_CachedOverrideSorting = false;
    float m_CachedBucketSize = 0;
    MinMaxAABB m_Bounds;
    bool m_BoundsDirty = true;
    std::vector<UIInstruction> m_Instructions;
    std::vector<InstructionRef*> m_References;
    int32_t m_VertexTotal = 0;
    int32_t m_IndexTotal = 0;
    float m_Alpha = 1;
    CanvasBatchData m_Batch;
    uint32_t m_Regenerations = 0;
    CanvasJobRecord* m_Job = nullptr;
    std::vector<CanvasBatchIntermediateRenderer*> m_BatchRenderers;
};

// The one manager of canvases.
class CanvasManager
{
public:
    static void Create();
    static void Destroy();

    // Strict less-than of the canvas list.
    static bool CompareCanvases(Canvas* a, Canvas* b);
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    void SortCanvases();
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(CanvasRenderer& renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
    void SyncDirtyRenderers(Canvas& canvas);
    void RemoveDirtySet(Canvas& canvas);

    // The frame's steps.
    void UpdateCanvasRectTransforms();
    void AlignCameraCanvases();
    void UpdateCanvases();
    void DrawOverlayCanvases(int display);
    // World canvases and the camera's own camera canvases, even to a camera
    // that is not active (it renders on request).
    void AddCanvasesToCamera(Camera& camera);
    // Every camera of the list gets the world canvases and its own camera
    // canvases; batches are numbered from 1 across the list.
    void AddCanvasesToCameras(const std::vector<int32_t>& cameras);
    static void PrepareOverlayDraw(int display);

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtySets;
};
// Null before Create and after Destroy.
CanvasManager* GetCanvasManagerPtr();
CanvasManager& GetCanvasManager();

// The player loop's canvas steps: rect transforms late in the frame, the
// canvas updates before rendering, overlays after the display's cameras.
void InstallCanvasHooks(PlayerLoopCallbacks& loop);

// The screen size a canvas uses when no screen manager exists.
void SetCanvasFallbackScreenSize(int width, int height);
// The script hook run before the canvases update ("SendWillRenderCanvases").
void SetWillRenderCanvasesHook(void (*hook)());
} // namespace UI

extern ModuleClassRegistrar gUIClasses;
