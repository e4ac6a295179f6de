#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Bounds.h"

class Renderer;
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

    // Types with the same job share one changed list and one batched run.
    void RegisterDispatchUpdate(int rendererType, UpdateTransformsFunction update);
    void UpdateAll(RendererSceneTable& scene);
    void UpdateSingleRenderer(Renderer& renderer, RendererSceneTable& scene);
    bool IsUpToDate(const Renderer& renderer) const;

    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    // The renderer's transform, geometry or material count changed.
    void DirtyDispatchUpdate(Renderer& renderer);
    void Forget(Renderer& renderer);

    // The player loop's render step, once per rendered frame.
    void AdvanceFrame() { ++m_Frame; }
    int32_t GetFrame() const { return m_Frame; }
    int32_t GetLastProcessedFrame() const { return m_LastProcessedFrame; }

private:
    struct TypeEntry
    {
        int system = -1;
        UpdateTransformsFunction update = nullptr;
    };
    struct System
    {
        UpdateTransformsFunction update;
        std::vector<Renderer*> changed;
    };

    TypeEntry m_Types[10];
    std::vector<System> m_Systems;
    struct UpdatedRenderer
    {
        Renderer* renderer;
        int32_t frame;
    };
    void NoteUpdated(Renderer& renderer);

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
