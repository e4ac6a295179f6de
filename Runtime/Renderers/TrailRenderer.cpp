#include "Runtime/Renderers/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
    void (*s_AutodestructHandler)(GameObject&) = nullptr;

    constexpr float kInfinity = std::numeric_limits<float>::infinity();

    float Now()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? float(time->GetCurTime()) : 0.0f;
    }
}

TrailRenderer::TrailRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTrail), m_Points(new TrailPoints()), m_Parameters(new LineParameters()),
      m_PointBoundsMin(kInfinity, kInfinity, kInfinity), m_PointBoundsMax(-kInfinity, -kInfinity, -kInfinity)
{
}

TrailRenderer::~TrailRenderer()
{
    m_Parameters->Release();
    m_Points->Release();
}

void TrailRenderer::InitializeClass()
{
    GetRendererUpdateManager().RegisterDispatchUpdate(kRendererTrail, &TrailRenderer::UpdateTransforms);
}

void TrailRenderer::SetAutodestructHandler(void (*destroy)(GameObject&))
{
    s_AutodestructHandler = destroy;
}

void TrailRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    GetParametersForWrite().Repair();
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetParametersForWrite().Reset();
    m_Points->Release();
    m_Points = new TrailPoints();
    m_PointBoundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_PointBoundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

LineParameters& TrailRenderer::GetParametersForWrite()
{
    return LineParameters::Unshare(m_Parameters);
}

TrailRenderer::TrailPoints& TrailRenderer::GetPointsForWrite()
{
    if (m_Points->RefCount() != 1)
    {
        TrailPoints* own = new TrailPoints(*m_Points);
        m_Points->Release();
        m_Points = own;
    }
    return *m_Points;
}

uint32_t TrailRenderer::GetVertexCount() const
{
    return TrailVertexCount(GetPointCount(), m_Parameters->numCornerVertices, m_Parameters->numCapVertices);
}

void TrailRenderer::AddPoint(const Vector3f& position, float now)
{
    const TrailPointRing& ring = m_Points->ring;
    if (ring.GetCount() != 0)
    {
        const Vector3f d = position - ring.GetSlot(ring.GetHeadIndex()).position;
        if (d.x * d.x + d.y * d.y + d.z * d.z <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    GetPointsForWrite().ring.AddPoint(position, now, m_MinVertexDistance);
}

void TrailRenderer::ExpirePoints(float now, bool fromTransformUpdate)
{
    if (m_Points->ring.GetCount() != 0 && now > m_Points->ring.GetPoint(0).time + m_Time)
    {
        GetPointsForWrite().ring.ExpirePoints(now, m_Time);
        m_BoundsDirty = true;
    }
    if (m_Points->ring.GetCount() != 0)
    {
        m_HadPoints = true;
        return;
    }
    if (!fromTransformUpdate && m_Autodestruct && m_HadPoints && IsPlayMode() && GetGameObjectPtr() != nullptr && s_AutodestructHandler != nullptr)
        s_AutodestructHandler(GetGameObject());
}

void TrailRenderer::RecomputePointBounds(const Vector3f& current)
{
    const TrailPointRing& ring = m_Points->ring;
    if (m_BoundsDirty)
    {
        m_PointBoundsMin = m_PointBoundsMax = current;
        for (uint32_t i = 0; i < ring.GetCount(); ++i)
        {
            m_PointBoundsMin = Min(m_PointBoundsMin, ring.GetPoint(i).position);
            m_PointBoundsMax = Max(m_PointBoundsMax, ring.GetPoint(i).position);
        }
        m_BoundsDirty = false;
    }
    else if (ring.GetCount() != 0)
    {
        const Vector3f& newest = ring.GetSlot(ring.GetHeadIndex()).position;
        m_PointBoundsMin = Min(m_PointBoundsMin, newest);
        m_PointBoundsMax = Max(m_PointBoundsMax, newest);
    }
}

void TrailRenderer::SamplePosition(const Vector3f& position, float now)
{
    AddPoint(position, now);
    ExpirePoints(now, true);
    RecomputePointBounds(position);
}

void TrailRenderer::UpdateTransforms(RendererUpdateJobData& data, Renderer* const* renderers, size_t count)
{
    const float now = Now();
    for (size_t i = 0; i < count; ++i)
    {
        TrailRenderer& r = static_cast<TrailRenderer&>(*renderers[i]);
        Transform* t = r.GetTransformForRendering();
        const Matrix4x4f world = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        const Vector3f position = world.GetPosition();
        r.SamplePosition(position, now);

        // Unset point bounds count as the origin.
        const bool unset = r.m_PointBoundsMin.x == kInfinity && r.m_PointBoundsMin.y == kInfinity && r.m_PointBoundsMin.z == kInfinity;
        const bool unsetMax = r.m_PointBoundsMax.x == -kInfinity && r.m_PointBoundsMax.y == -kInfinity && r.m_PointBoundsMax.z == -kInfinity;
        const Vector3f lo = (unset || unsetMax) ? Vector3f(0, 0, 0) : r.m_PointBoundsMin;
        const Vector3f hi = (unset || unsetMax) ? Vector3f(0, 0, 0) : r.m_PointBoundsMax;
        const Vector3f mn = Min(lo, position), mx = Max(hi, position);
        const float halfWidth = r.m_Parameters->widthMultiplier * 0.5f;
        r.m_WorldAABB = AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f + Vector3f(halfWidth, halfWidth, halfWidth));
        if (r.GetSceneHandle() >= 0)
            data.sceneBounds[r.GetSceneHandle()] = r.m_WorldAABB;
        Matrix4x4f toLocal = t != nullptr ? t->GetWorldToLocalMatrix() : Matrix4x4f::identity;
        TransformAABB(r.m_WorldAABB, toLocal, r.m_LocalAABB);

        if (r.m_LastUpdateFrame != data.frame)
        {
            r.m_PreviousWorldMatrix = r.m_LastUpdateFrame == -1 ? world : r.m_WorldMatrix;
            r.m_LastUpdateFrame = data.frame;
        }
        r.m_WorldMatrix = world;
    }
}

namespace
{
    float GetWidthMultiplier(Object* target, const GenericBoundCurve&)
    {
        const TrailRenderer* r = dynamic_object_cast<TrailRenderer>(target);
        return r != nullptr ? r->GetParameters().widthMultiplier : 0.0f;
    }

    void SetWidthMultiplier(Object* target, const GenericBoundCurve&, float value)
    {
        if (TrailRenderer* r = dynamic_object_cast<TrailRenderer>(target))
            r->GetParametersForWrite().widthMultiplier = value;
    }
}

void AddTrailRendererGenericProperties(GenericPropertyBinding& binding)
{
    static char s_FloatType[] = "float";
    binding.AddProperty("m_Parameters.widthMultiplier", s_FloatType, &GetWidthMultiplier, &SetWidthMultiplier);
}
