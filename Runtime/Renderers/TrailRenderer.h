#pragma once

#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/StripRendering.h"
#include "Runtime/Renderers/TrailGeometry.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class GenericPropertyBinding;
class LineParameters;
struct RendererUpdateJobData;

// A ribbon left behind a moving object: its transform's world positions are
// recorded as it moves further than a minimum distance and dropped after a
// lifetime; the strip through them is drawn from one dynamic-buffer chunk.
class TrailRenderer : public Renderer
{
    VR_DECLARE_OBJECT_CLASS(TrailRenderer, Renderer)
public:
    VR_DECLARE_OBJECT_TRANSFERS()

    // The recorded points, shared with geometry jobs by reference.
    class TrailPoints : public ThreadSharedObject
    {
    public:
        TrailPointRing ring;
    };

    TrailRenderer(MemLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    void CheckConsistency() override;
    void Reset() override;
    // Only while in the scene is the transform watched for moves.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, RenderNodeBuildItem& item) override;
    void PrepareForRender() override;
    static void InitializeClass();
    static void CleanupClass();

    // Records `position` at `now` unless it is within the minimum distance of the newest point.
    void AddPoint(const Vector3f& position, float now);
    // Drops points older than the lifetime. When none is left outside a transform
    // update, an autodestruct trail that had points destroys its game object (in play mode).
    void ExpirePoints(float now, bool fromTransformUpdate);
    // One moved-transform sample: record, expire, then the point bounds.
    void SamplePosition(const Vector3f& position, float now);

    const TrailPointRing& GetPoints() const { return m_Points->ring; }
    uint32_t GetPointCount() const { return m_Points->ring.GetCount(); }
    // Strip vertices this frame: the live points and the current position.
    uint32_t GetVertexCount() const;
    // A strip needs two positions: at least one live point.
    bool HasGeometry() const { return GetPointCount() + 1 >= 2; }
    void GetPointBounds(Vector3f& min, Vector3f& max) const
    {
        min = m_PointBoundsMin;
        max = m_PointBoundsMax;
    }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetParametersForWrite();
    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool on) { m_Autodestruct = on; }
    bool HadPoints() const { return m_HadPoints; }

    // The strips of every listed trail for one camera render (points past
    // their lifetime dropped first), built on jobs into one shared chunk of
    // the device's dynamic vertex buffer.
    static void PrepareGeometry(TrailRenderer* const* trails, size_t count, const Matrix4x4f& worldToCamera);
    const DynamicChunkNodeData& GetGeometry() const { return m_Geometry; }

    // The transform update of trails: samples each moved trail's position, then
    // its matrices and bounds (the point bounds and the current position,
    // widened by half the width).
    static void UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count);
    // Destroys a run-out autodestruct trail's game object; the player installs it.
    static void SetAutodestructHandler(void (*destroy)(GameObject& gameObject));

private:
    template<class TransferFunction>
    void ReadOlderFields(TransferFunction& transfer);
    TrailPoints& GetPointsForWrite();
    void RecomputePointBounds(const Vector3f& current);

    TrailPoints* m_Points;
    LineParameters* m_Parameters;
    DynamicChunkNodeData m_Geometry{};
    Vector3f m_PointBoundsMin;
    Vector3f m_PointBoundsMax;
    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    bool m_Autodestruct = false;
    bool m_BoundsDirty = true;
    bool m_HadPoints = false;
};

// Adds "m_Parameters.widthMultiplier" to the animation module's binding of the trail class.
