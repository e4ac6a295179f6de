#pragma once

// The sphere collider: a sphere of "m_Radius" around "m_Center" (local space),
// its world radius the radius times the largest axis of the lossy scale.

#include "Runtime/Dynamics/Collider.h"

class SphereCollider : public Collider
{
    VR_DECLARE_OBJECT_CLASS(SphereCollider, Collider)
public:
    SphereCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    ColliderGeometry GetGeometry() const override;

protected:
    PhysicsKit::Shape* CreateKitShape(PhysicsKit::World* world) override;

private:
    float m_Radius = 0.5f;
    Vector3f m_Center{ 0, 0, 0 };
};

// |radius| times the largest absolute component of the collider's lossy scale.
float SphereColliderWorldRadius(const Collider& collider, float radius);
