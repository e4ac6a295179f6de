/*
 * Keeps a sphere's local radius and centre and builds a PhysicsKit sphere shape from them. The
 * setters store the new value before they call GeometryChanged. The stored radius stays unscaled
 * and unclamped: scale, sign and the minimum size are dealt with only when CreateKitShape runs.
 */
#include "Runtime/Dynamics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Math/VectorTransfer.h"

float SphereColliderWorldRadius(const Collider& collider, float radius)
{
    const Vector3f scale = Abs(collider.GetGameObject().GetTransform().GetWorldScaleLossy());
    // A sphere cannot be stretched, so the largest axis wins: radius 0.5 under scale (1, -3, 2)
    // gives 1.5.
    return std::fabs(radius) * std::max({ scale.x, scale.y, scale.z });
}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    GeometryChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    GeometryChanged();
}

ColliderGeometry SphereCollider::GetGeometry() const
{
    ColliderGeometry g;
    g.kind = ColliderGeometry::kSphere;
    g.center = m_Center;
    g.radius = m_Radius;
    return g;
}

PhysicsKit::Shape* SphereCollider::CreateKitShape(PhysicsKit::World* world)
{
    // A point of a sphere still has a shape the queries can meet.
    const float radius = std::max(SphereColliderWorldRadius(*this, m_Radius), 1e-5f);
    return PhysicsKit::GetKit().CreateSphere(world, radius, this);
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The locals start from the current values, so writing emits them, and reading can test a
    // number before it replaces a field. Radius and centre are accepted or refused separately.
    float radius = m_Radius;
    Vector3f center = m_Center;
    transfer.Transfer(radius, "m_Radius");
    transfer.Transfer(center, "m_Center");
    if constexpr (TransferFunction::IsReading())
    {
        // Non-finite stored numbers keep the values there were.
        if (std::isfinite(radius))
            m_Radius = radius;
        if (KitConversions::IsFinite(center))
            m_Center = center;
    }
}

VR_DEFINE_OBJECT_TRANSFERS(SphereCollider)
