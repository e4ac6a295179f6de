#pragma once

// What line and trail renderers share to get their strips drawn: the geometry
// jobs that build every strip a camera sees into one dynamic-buffer chunk, the
// node builders over a run of such renderers, and the nodes' draw callbacks.

#include <cstdint>
#include "Runtime/Camera/Overlays/OverlayDrawing.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Renderers/Renderer.h"
#include <vector>

class BaseRenderer;
class LineParameters;
class RenderNodeQueue;
class ThreadSharedObject;
struct RenderNode;
struct RenderNodeBuildJob;
struct RenderNodeMemoryCursor;
struct RenderNodeSubMeshPair;

// A strip's vertices inside this frame's shared chunk.
struct DynamicChunkNodeData
{
    DynamicVBOChunkHandle chunk;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

// Strips are drawn with the overlays' layout: position, colour, texture coordinate 0.
constexpr uint32_t kStripVertexChannels = kPositionColorUVChannels;

// One strip to build. The job holds a reference on the parameters and on the
// positions' owner, released once it has run, so the renderer may change
// either meanwhile by copying it first.
struct StripGeometryJob
{
    LineParameters* parameters;
    ThreadSharedObject* owner;
    // The positions in strip order: either read in place, or written by
    // `gather` into room for `positionCount` of them.
    const Vector3f* positions;
    void (*gather)(const StripGeometryJob& job, Vector3f* out);
    uint32_t positionCount;
    Vector3f current; // for `gather`: the renderer's position this frame
    Matrix4x4f toAlignment, toWorld;
    bool loop;
};

// One camera's preparation at a time, on the main thread: Begin waits for the
// previous preparation's jobs (they may still read their records), Add takes
// the references and places the strip, Schedule starts the jobs.
namespace StripGeometry
{
// False without a device: nothing can be drawn.
bool Begin(const Matrix4x4f& worldToCamera);
// The job's matrix pair: alignment 0 widens the strip in the camera's space,
// any other value in the renderer's own.
void SetAlignment(StripGeometryJob& job, int alignment, const Matrix4x4f& rendererToWorld);
// Places the strip: `geometry` gets its range now and its chunk from Schedule.
void Add(const StripGeometryJob& job, uint32_t vertexCount, DynamicChunkNodeData& geometry);
// Every added strip's chunk (invalid when the device had no room).
void Schedule();
}

// Finishes a node filled from its renderer: one sub-mesh drawn from `data`.
void FinishDynamicChunkNode(RenderNode& node, const DynamicChunkNodeData& data, RenderNodeMemoryCursor& cursor, uint32_t batchFlags);

// Node builders over the job's run of renderers of `rendererType`: `geometry`
// gives a renderer's strip this frame, or null when it draws nothing.
using StripGeometryOfFunc = const DynamicChunkNodeData* (*)(Renderer& renderer);
void BuildDynamicChunkNodes(RenderNodeBuildJob& job, bool threaded, int rendererType, StripGeometryOfFunc geometry, uint32_t batchFlags);

// The draw callbacks of strip nodes: one node, or a run of them in as few
// draws as their chunks allow.
void DrawDynamicChunkNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const void* pass, int subMesh);
void DrawDynamicChunkNodesBatched(const RenderNodeQueue& queue, const RenderNodeSubMeshPair* batch, size_t count, const void* pass, uint32_t flags);

// The renderers of one class among a camera's visible ones of its type.
template<class R>
std::vector<R*> StripRenderersOfType(BaseRenderer* const* renderers, size_t count, int rendererType)
{
    std::vector<R*> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (renderers[i] != nullptr && renderers[i]->GetRendererType() == rendererType)
            out.push_back(static_cast<R*>(static_cast<Renderer*>(renderers[i])));
    return out;
}
