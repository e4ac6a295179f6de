/*
 * Builds and resizes capsule shapes from a radius, an end-to-end height and an axis, all scaled by
 * the transform. Creation and height changes share one size calculation, so both arrive at the
 * same radius and straight length. Most setters report through GeometryChanged; a height change
 * instead resizes the existing shape in place and updates the attached body itself.
 */
#include "Runtime/Dynamics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/VectorTransfer.h"

CapsuleWorldSize CapsuleColliderWorldSize(const Collider& collider, float radius, float height, int32_t direction)
{
    const Vector3f scale = Abs(collider.GetGameObject().GetTransform().GetWorldScaleLossy());
    // A direction outside 0 to 2 counts as Y, as it does in CapsuleAxisRotation; the two must
    // agree, or size and rotation would follow different axes.
    const int axis = direction >= 0 && direction <= 2 ? direction : 1;
    const float along = axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z;
    const float across = axis == 0 ? std::max(scale.y, scale.z) : axis == 1 ? std::max(scale.x, scale.z) : std::max(scale.x, scale.y);
    const float r = std::max(std::fabs(radius) * across, 1e-5f);
    // The caps take one radius at each end: height 2 and radius 0.5 at scale 1 leave a length of
    // 1. With height 0.5 the difference is -0.5, so the floor applies and the capsule is nearly a
    // sphere, taller than its height asks for.
    const float l = std::max(std::max(std::fabs(height * along), 1e-5f) - 2 * r, 1e-5f);
    return CapsuleWorldSize{ r, l };
}

Quaternionf CapsuleAxisRotation(int32_t direction)
{
    // The kit's capsule is turned from Y onto the chosen axis, so Y itself needs only the
    // identity.
    if (direction == 0)
        return FromToQuaternion(Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    if (direction == 2)
        return FromToQuaternion(Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    return Quaternionf(0, 0, 0, 1);
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::SetRadius(float radius)
{
    m_Radius = radius;
    GeometryChanged();
}

void CapsuleCollider::SetCapsuleHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    // Without a shape, storing the height is enough: CreateKitShape reads it later.
    if (GetShape() == nullptr)
        return;
    const CapsuleWorldSize size = CapsuleColliderWorldSize(*this, m_Radius, m_Height, m_Direction);
    // The kit takes half the straight length, here as in CreateKitShape.
    PhysicsKit::GetKit().ResizeCapsule(GetShape(), size.radius, size.length / 2);
    // This path does not call GeometryChanged, so the body has to be told here that its mass is
    // spread differently.
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    m_Direction = direction;
    GeometryChanged();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    GeometryChanged();
}

ColliderGeometry CapsuleCollider::GetGeometry() const
{
    ColliderGeometry g;
    g.kind = ColliderGeometry::kCapsule;
    g.center = m_Center;
    g.radius = m_Radius;
    g.height = m_Height;
    g.direction = m_Direction;
    return g;
}

Quaternionf CapsuleCollider::GetShapeRotation() const
{
    return CapsuleAxisRotation(m_Direction);
}

PhysicsKit::Shape* CapsuleCollider::CreateKitShape(PhysicsKit::World* world)
{
    const CapsuleWorldSize size = CapsuleColliderWorldSize(*this, m_Radius, m_Height, m_Direction);
    return PhysicsKit::GetKit().CreateCapsule(world, size.radius, size.length / 2, this);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    float radius = m_Radius;
    float height = m_Height;
    Vector3f center = m_Center;
    transfer.Transfer(radius, "m_Radius");
    transfer.Transfer(height, "m_Height");
    // The axis is read straight into its field, unlike the others, and is corrected below once
    // reading is done.
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(center, "m_Center");
    if constexpr (TransferFunction::IsReading())
    {
        // Non-finite stored numbers keep the values there were; an axis
        // outside the three is Y.
        if (std::isfinite(radius))
            m_Radius = radius;
        if (std::isfinite(height))
            m_Height = height;
        if (m_Direction < 0 || m_Direction > 2)
            m_Direction = 1;
        if (KitConversions::IsFinite(center))
            m_Center = center;
    }
}

VR_DEFINE_OBJECT_TRANSFERS(CapsuleCollider)
