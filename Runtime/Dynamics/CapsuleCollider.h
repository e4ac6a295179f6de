#pragma once

// The capsule collider: "m_Height" end to end along the local axis
// "m_Direction" (0 X, 1 Y, 2 Z), "m_Radius" around it, at "m_Center". In the
// world the radius follows the larger lossy scale across the axis, the
// height the scale along it.

#include "Runtime/Dynamics/Collider.h"

class CapsuleCollider : public Collider
{
    VR_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)
public:
    CapsuleCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    // The shape keeps its pairs: only its size changes.
    void SetCapsuleHeight(float height) override;
    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    ColliderGeometry GetGeometry() const override;

protected:
    PhysicsKit::Shape* CreateKitShape(PhysicsKit::World* world) override;
    Quaternionf GetShapeRotation() const override;

private:
    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    int32_t m_Direction = 1;
    Vector3f m_Center{ 0, 0, 0 };
};

// A capsule's world radius r (at least 1e-5) and straight length l (its
// height along the axis less 2r, at least 1e-5).
struct CapsuleWorldSize
{
    float radius;
    float length;
};
CapsuleWorldSize CapsuleColliderWorldSize(const Collider& collider, float radius, float height, int32_t direction);
// The turn from the Y axis onto a capsule's axis (none for Y or a value out of range).
Quaternionf CapsuleAxisRotation(int32_t direction);
