/*
 * Gives the physics kit a box built from a local size and the transform's world scale. The setters
 * store their value and then announce it with GeometryChanged, while CreateKitShape reads the
 * fields and the scale afresh each time it runs. Stored data is checked as it is read, so a
 * non-finite size or centre does not replace a good one.
 */
#include "Runtime/Dynamics/BoxCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/VectorTransfer.h"

namespace
{
const char* const kNegativeBoxWarning =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to give "
    "unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
} // namespace

Vector3f BoxColliderWorldSize(Collider& collider, const Vector3f& size)
{
    const Vector3f scale = collider.GetGameObject().GetTransform().GetWorldScaleLossy();
    const Vector3f scaled(size.x * scale.x, size.y * scale.y, size.z * scale.z);
    // The factors are tested, not their product: a scale of -1 with a size of -1 multiplies to 1
    // and still warns. Without a physics manager the message is dropped, but the size comes out
    // the same.
    if (std::min({ scale.x, scale.y, scale.z, size.x, size.y, size.z }) < 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->QueueColliderMessage(collider, kNegativeBoxWarning, true);
    // A flat box keeps a sliver of thickness.
    const float least = 1.1920929e-7f;
    const Vector3f s = Abs(scaled);
    // The floor applies to each half extent: size (2, 1, 1) under scale (-3, 1, 0) gives 6, 1 and
    // about 2.4e-7.
    return Vector3f(2 * std::max(s.x / 2, least), 2 * std::max(s.y / 2, least), 2 * std::max(s.z / 2, least));
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    GeometryChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    GeometryChanged();
}

ColliderGeometry BoxCollider::GetGeometry() const
{
    ColliderGeometry g;
    g.kind = ColliderGeometry::kBox;
    g.center = m_Center;
    g.size = m_Size;
    return g;
}

PhysicsKit::Shape* BoxCollider::CreateKitShape(PhysicsKit::World* world)
{
    // The kit takes half extents, so a world width of 6 is passed as 3.
    const Vector3f half = BoxColliderWorldSize(*this, m_Size) * 0.5f;
    return PhysicsKit::GetKit().CreateBox(world, KitConversions::KitVec(half), this);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The transfer works on copies, which lets each value be checked before it reaches its field.
    // Size and centre are judged separately: a bad one does not discard the other.
    Vector3f size = m_Size;
    Vector3f center = m_Center;
    transfer.Transfer(size, "m_Size");
    transfer.Transfer(center, "m_Center");
    if constexpr (TransferFunction::IsReading())
    {
        // Non-finite stored numbers keep the values there were.
        if (KitConversions::IsFinite(size))
            m_Size = size;
        if (KitConversions::IsFinite(center))
            m_Center = center;
    }
}

VR_DEFINE_OBJECT_TRANSFERS(BoxCollider)
