#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Bounds.h"

class Renderer;
class Transform;
struct TransformAccess;
class RendererSceneTable;

struct RendererUpdateJobData
{
    AABB* sceneBounds; // indexed by scene handle
    int32_t frame;
};

// Keeps renderer matrices and bounds current: only renderers marked changed are
// visited, in one batch per update job before cameras read them.
class RendererUpdateManager
{
public:
    typedef void (*UpdateTransformsFunction)(RendererUpdateJobData& data, Renderer* const* renderers, size_t count);

    RendererUpdateManager();

    // Types with the same job share one transform-change system and one batched run.
    void RegisterDispatchUpdate(int rendererType, UpdateTransformsFunction update);
    void UpdateAll(RendererSceneTable& scene);
    void UpdateSingleRenderer(Renderer& renderer, RendererSceneTable& scene);
    bool IsUpToDate(const Renderer& renderer) const;

    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    // The renderer's geometry or material count changed without its transform
    // moving: its transform is marked as an explicit change, so the renderer
    // is updated with the moved ones at the next batched run.
    void DirtyDispatchUpdate(Renderer& renderer);
    // A destroyed renderer. Listed renderers are kept with their instance IDs
    // and checked when read, so only unregistered ones are searched for here.
    void Forget(Renderer& renderer);

    // The player loop's render step, once per rendered frame.
    void AdvanceFrame() { ++m_Frame; }
    int32_t GetFrame() const { return m_Frame; }
    int32_t GetLastProcessedFrame() const { return m_LastProcessedFrame; }
    // Entries in the updated list, destroyed renderers' included.
    size_t GetListedEntryCount() const;

private:
    struct TypeEntry
    {
        int system = -1;
        UpdateTransformsFunction update = nullptr;
    };
    // A renderer with its instance ID when it was listed (0: unregistered).
    struct ListedRenderer
    {
        Renderer* renderer;
        int32_t instanceID;
    };
    struct System
    {
        UpdateTransformsFunction update;
        // Its system in the transform change dispatch: which watched transforms changed.
        int dispatchSystem;
        // The renderers of the run in progress.
        std::vector<Renderer*> batch;
    };
    struct CollectContext
    {
        RendererUpdateManager* manager;
        int system;
    };
    // Batches the in-scene renderers of the system on the game objects of changed transforms.
    static void ListChangedRenderers(void* context, int jobIndex, const TransformAccess* pairs, int count);
    // Every system's batch is gathered before any job runs: marks a job makes
    // (a skinned renderer marks itself again) wait for the next run.
    void CollectChanged();
    int DispatchSystemOf(const Renderer& renderer) const;
    // The transform whose moves the renderer follows, its game object's.
    static Transform* WatchedTransform(const Renderer& renderer);
    bool TransformChanged(const Renderer& renderer) const;

    TypeEntry m_Types[10];
    std::vector<System> m_Systems;
    // The dispatch systems that take explicit changes: a renderer marks its
    // transform for these, as far as the transform is watched by them.
    uint32_t m_InterestMask = 0;
    struct UpdatedRenderer
    {
        ListedRenderer listed;
        int32_t frame;
    };
    ListedRenderer List(Renderer& renderer);
    // The renderer, or null when it was destroyed since it was listed.
    static Renderer* Resolve(const ListedRenderer& listed);
    void NoteUpdated(Renderer& renderer);

    // Entries listed without an instance ID; only these are searched by Forget.
    size_t m_UnregisteredEntries = 0;
    // Renderers destroyed since the lists were last read or compacted; their
    // entries are dropped once they could make up half the lists.
    size_t m_ForgottenSinceCompaction = 0;
    void DropDestroyedEntries();

    // Renderers updated since the last previous-matrix pass, once per frame each.
    std::vector<UpdatedRenderer> m_Updated;
    int32_t m_LastProcessedFrame = 0;
    int32_t m_Frame = 0;
};

RendererUpdateManager& GetRendererUpdateManager();

// The update job shared by the renderers whose bounds are their local bounds in
// the space of GetTransformForRendering.
void UpdateRendererTransformsDefault(RendererUpdateJobData& data, Renderer* const* renderers, size_t count);

// False when any of the six floats is infinite or not a number.
bool IsFinite(const AABB& bounds);
