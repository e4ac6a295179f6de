#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Vector.h"

struct CameraCullingParameters;

// What a group reports for one sphere whose state changed.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "events cross to scripts as 8-byte records");

enum : uint8_t
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7F,
};

// A set of bounding spheres whose visibility and distance band are computed
// for a target camera; changes go to the owner's dispatch function.
class CullingGroup
{
public:
    using Dispatch = void (*)(CullingGroup& group, const CullingGroupEvent* events, int count, void* userData);

    CullingGroup() = default;
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;
    ~CullingGroup() { SetRegistered(false); }

    void SetRegistered(bool on);
    int32_t GetRegistryIndex() const { return m_RegistryIndex; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    // Spheres as centre and radius; states start at 0.
    void SetSpheres(const Vector4f* spheres, int count);
    // Band edges as distances; a sphere is in band k when k edges lie nearer than its surface.
    void SetDistanceBands(const float* distances, int count);
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    // Spheres beyond the last band are never visible unless kept.
    void SetKeepBeyondBands(bool keep) { m_KeepBeyondBands = keep; }
    void SetDispatch(Dispatch dispatch, void* userData)
    {
        m_Dispatch = dispatch;
        m_DispatchData = userData;
    }
    uint8_t GetState(int index) const { return m_States[size_t(index)]; }
    int GetSphereCount() const { return int(m_Spheres.size()); }

    // Fills the states of this group for a camera cull (visibility only for its target camera).
    void Cull(const CameraCullingParameters& parameters, int32_t cameraInstanceID);
    // Sends the visible changes first, then the others, and remembers what it sent.
    void SendEvents();

private:
    int32_t m_RegistryIndex = -1;
    int32_t m_TargetCamera = 0;
    std::vector<Vector4f> m_Spheres;
    std::vector<uint8_t> m_States, m_Previous;
    Vector3f m_ReferencePoint;
    std::vector<float> m_Thresholds; // squared
    bool m_KeepBeyondBands = false;
    Dispatch m_Dispatch = nullptr;
    void* m_DispatchData = nullptr;
};

// Every registered group, in registration order (the last moves into a freed slot).
std::vector<CullingGroup*>& GetCullingGroupRegistry();
// Culls every registered group for a camera and sends the changes of its own groups.
void CullCullingGroupsForCamera(const CameraCullingParameters& parameters, int32_t cameraInstanceID);
