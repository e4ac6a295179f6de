#pragma once

#include <vector>
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/StripRendering.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class GenericPropertyBinding;
class LineParameters;
struct RendererUpdateJobData;

// A ribbon through a list of positions, facing the camera or lying in the
// object's local XY plane; its geometry is built per camera render on jobs.
class LineRenderer : public Renderer
{
    VR_DECLARE_OBJECT_CLASS(LineRenderer, Renderer)
public:
    VR_DECLARE_OBJECT_TRANSFERS()

    // The positions, shared with geometry jobs by reference.
    class LinePoints : public ThreadSharedObject
    {
    public:
        std::vector<Vector3f> positions;
    };

    LineRenderer(MemLabel label, ObjectCreationMode mode);
    ~LineRenderer() override;

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item) override;
    void PrepareForRender() override;
    static void InitializeClass();
    static void CleanupClass();

    const std::vector<Vector3f>& GetPositions() const { return m_Points->positions; }
    // Refused (false, after an error) when a position is not finite.
    bool SetPositions(const Vector3f* positions, size_t count);
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetParametersForWrite();
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool on);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool on) { m_Loop = on; }
    // Strip vertices of the current positions and parameters.
    uint32_t GetVertexCount() const;
    // Two finite positions at least.
    bool HasGeometry() const;

    // The geometry of every listed line for one camera render, built on jobs
    // into one shared chunk of the device's dynamic vertex buffer.
    static void PrepareGeometry(LineRenderer* const* lines, size_t count, const Matrix4x4f& worldToCamera);
    const DynamicChunkNodeData& GetGeometry() const { return m_Geometry; }

    // The transform update of lines: matrices and the box of the positions,
    // widened by half the width multiplier.
    static void UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count);

private:
    LinePoints& GetPointsForWrite();
    void UpdateBounds();

    LineParameters* m_Parameters;
    LinePoints* m_Points;
    DynamicChunkNodeData m_Geometry{};
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
};

// Adds "m_Parameters.widthMultiplier" to the animation module's binding of the line class.

