#pragma once

// The two callbacks every character controller move uses, kit-neutral: the
// filter that decides whether two controllers meet (layer matrix, ignored
// layers and collider pairs) and the recorder of a move's hits, delivered
// afterwards as "OnControllerColliderHit". The component that moves
// controllers clears the records before a move and sends one message per
// record after it.

#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"
#include "shims/PhysicsKit/PhysicsKit.h"

class Collider;
namespace Voror
{
class Component;
}

// A controller as the callbacks see it: its component and the filter data of
// its first shape.
struct ControllerInfo
{
    Voror::Component* component;
    PhysicsKit::FilterData filter;
};

// One contact of a move, as the kit reports it (positions in double precision).
struct ControllerContact
{
    Voror::Component* controller;
    Collider* collider; // the shape's collider, or the other controller's
    double worldPosition[3];
    Vector3f normal;
    Vector3f direction;
    float length;
};

struct ControllerHitRecord
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f direction;
    float length;
};

class ControllerHitReport
{
public:
    ControllerHitReport() : m_Hits(kMemPhysics) {}
    void OnShapeHit(const ControllerContact& contact) { Record(contact); }
    void OnControllerHit(const ControllerContact& contact) { Record(contact); }
    // Obstacles are never reported to scripts.
    void OnObstacleHit(const ControllerContact& contact) { (void)contact; }

    const dynamic_array<ControllerHitRecord>& GetHits() const { return m_Hits; }
    void Clear() { m_Hits.clear(); }

private:
    void Record(const ControllerContact& contact);
    dynamic_array<ControllerHitRecord> m_Hits;
};

// Whether two controllers push each other.
bool ControllerFilter(const ControllerInfo& a, const ControllerInfo& b);
ControllerHitReport& GetControllerHitReport();
