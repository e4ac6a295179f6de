#pragma once

// The box collider: a box of full size "m_Size" around "m_Center", both in
// its game object's local space, sized in the world by the transform's lossy
// scale.

#include "Runtime/Dynamics/Collider.h"

class BoxCollider : public Collider
{
    VR_DECLARE_OBJECT_CLASS(BoxCollider, Collider)
public:
    BoxCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);

    ColliderGeometry GetGeometry() const override;

protected:
    PhysicsKit::Shape* CreateKitShape(PhysicsKit::World* world) override;

private:
    Vector3f m_Size{ 1, 1, 1 };
    Vector3f m_Center{ 0, 0, 0 };
};

// A box's full size in the world: per axis 2 x max(|size x lossy scale| / 2,
// 1.1920929e-7). A negative scale or size queues the collider's warning.
Vector3f BoxColliderWorldSize(Collider& collider, const Vector3f& size);
