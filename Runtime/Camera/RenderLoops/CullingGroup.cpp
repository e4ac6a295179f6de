/*
 * Tracks whether a camera sees each bounding sphere of a group and which distance band the sphere
 * lies in, packed into one byte. A camera cull refreshes the states of all registered groups, then
 * lets those that target this camera report what differs from their last report. New spheres reset
 * both the states and the memory of what was sent.
 */
#include "Runtime/Camera/RenderLoops/CullingGroup.h"

#include "Runtime/Camera/CameraCulling.h"

std::vector<CullingGroup*>& GetCullingGroupRegistry()
{
    static std::vector<CullingGroup*> registry;
    return registry;
}

void CullingGroup::SetRegistered(bool on)
{
    std::vector<CullingGroup*>& registry = GetCullingGroupRegistry();
    if (on == (m_RegistryIndex >= 0))
        return;
    if (on)
    {
        m_RegistryIndex = int32_t(registry.size());
        registry.push_back(this);
        return;
    }
    // The last group may be this one, so the index becomes -1 only after the swap. With groups 0,
    // 1 and 2, removing 0 leaves the old 2 at index 0.
    CullingGroup* last = registry.back();
    registry[size_t(m_RegistryIndex)] = last;
    last->m_RegistryIndex = m_RegistryIndex;
    registry.pop_back();
    m_RegistryIndex = -1;
}

void CullingGroup::SetSpheres(const Vector4f* spheres, int count)
{
    m_Spheres.assign(spheres, spheres + (count > 0 ? count : 0));
    m_States.assign(m_Spheres.size(), 0);
    m_Previous.assign(m_Spheres.size(), 0);
}

void CullingGroup::SetDistanceBands(const float* distances, int count)
{
    m_Thresholds.clear();
    // At most 127 edges are taken, so the highest band number still fits below the visible bit.
    // Edges are stored squared, which spares Cull a square root.
    for (int i = 0; i < count && i < kCullingGroupBandMask; ++i)
        m_Thresholds.push_back(distances[i] * distances[i]);
}

void CullingGroup::Cull(const CameraCullingParameters& p, int32_t cameraInstanceID)
{
    const bool visibility = m_TargetCamera == cameraInstanceID;
    const bool bands = !m_Thresholds.empty();
    for (size_t i = 0; i < m_Spheres.size(); ++i)
    {
        const Vector4f& s = m_Spheres[i];
        const Vector3f centre(s.x, s.y, s.z);
        uint8_t state = m_States[i];
        if (bands)
        {
            const Vector3f d = centre - m_ReferencePoint;
            const float distance = Dot(d, d) - s.w * s.w;
            uint8_t band = 0;
            for (float t : m_Thresholds)
                if (distance > t)
                    ++band;
            state = band;
        }
        // Another camera's cull clears the bit but sends no events; the target's own cull works it
        // out anew before SendEvents compares.
        if (!visibility)
            state &= uint8_t(~kCullingGroupVisibleBit);
        else
        {
            bool inside = true;
            for (int k = 0; k < p.planeCount && inside; ++k)
                inside = p.planes[k].GetDistanceToPoint(centre) >= -s.w;
            state = inside ? uint8_t(state | kCullingGroupVisibleBit) : uint8_t(state & ~kCullingGroupVisibleBit);
        }
        // Past every edge the band equals the edge count: with 3 edges, band 3.
        if (bands && !m_KeepBeyondBands && (state & kCullingGroupBandMask) >= m_Thresholds.size())
            state &= uint8_t(~kCullingGroupVisibleBit);
        m_States[i] = state;
    }
}

void CullingGroup::SendEvents()
{
    std::vector<CullingGroupEvent> events;
    // A state is remembered as it is queued, so a change goes out in one pass only. The dispatch
    // runs for both passes, even with no events.
    for (int pass = 0; pass < 2; ++pass)
    {
        events.clear();
        for (size_t i = 0; i < m_States.size(); ++i)
        {
            const bool visible = (m_States[i] & kCullingGroupVisibleBit) != 0;
            if (m_States[i] == m_Previous[i] || visible != (pass == 0))
                continue;
            events.push_back({ int32_t(i), m_Previous[i], m_States[i], { 0, 0 } });
            m_Previous[i] = m_States[i];
        }
        if (m_Dispatch != nullptr)
            m_Dispatch(*this, events.data(), int(events.size()), m_DispatchData);
    }
}

void CullCullingGroupsForCamera(const CameraCullingParameters& parameters, int32_t cameraInstanceID)
{
    const std::vector<CullingGroup*>& registry = GetCullingGroupRegistry();
    for (CullingGroup* group : registry)
        group->Cull(parameters, cameraInstanceID);
    // A dispatch may dispose of groups: index afresh each time, never hold an iterator.
    for (size_t i = 0; i < registry.size(); ++i)
        if (registry[i]->GetTargetCamera() == cameraInstanceID)
            registry[i]->SendEvents();
}
