/*
 * Builds collision shapes from a mesh asset and caches the cooked kit mesh between them. Setters
 * only store a value and announce the change; CreateKitShape then compares a key of the mesh and
 * cooking settings with the key last cooked. A differing key releases the old kit mesh and cooks a
 * new one.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include <cmath>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CollisionMeshes.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Meshes/Mesh.h"

MeshCollider::~MeshCollider()
{
    // A shape still made (never cleaned up) keeps its mesh rather than point at freed memory.
    if (GetShape() == nullptr)
        ReleaseKitMesh();
}

void MeshCollider::Reset()
{
    Super::Reset();
    m_Convex = false;
    m_InflateMesh = false;
    m_SkinWidth = 0.01f;
}

void MeshCollider::CleanupBeforeDestroy()
{
    // The base cleanup comes first, since the kit mesh must outlive a shape that uses it.
    Super::CleanupBeforeDestroy();
    ReleaseKitMesh();
}

// May be called repeatedly: the pointer and the key are cleared together, so a later shape has to
// cook again.
void MeshCollider::ReleaseKitMesh()
{
    if (m_KitMesh)
        PhysicsKit::GetKit().ReleaseMesh(m_KitMesh);
    m_KitMesh = nullptr;
    m_Cooked = CookedKey();
}

Mesh* MeshCollider::GetSharedMesh() const
{
    const int32_t id = m_Mesh.GetInstanceID();
    return id != 0 ? dynamic_object_cast<Mesh>(Object::IDToPointerMaybeLoad(id, false)) : nullptr;
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    GeometryChanged();
}

void MeshCollider::SetConvex(bool convex)
{
    m_Convex = convex;
    GeometryChanged();
}

void MeshCollider::SetInflateMesh(bool inflate)
{
    m_InflateMesh = inflate;
    GeometryChanged();
}

void MeshCollider::SetSkinWidth(float width)
{
    // Besides being no usable width, a NaN in the cooked key would never equal itself and would
    // force cooking for each new shape.
    if (!std::isfinite(width))
        return;
    m_SkinWidth = width;
    GeometryChanged();
}

ColliderGeometry MeshCollider::GetGeometry() const
{
    ColliderGeometry g;
    g.kind = ColliderGeometry::kMesh;
    g.mesh = GetSharedMesh();
    return g;
}

PhysicsKit::Shape* MeshCollider::CreateKitShape(PhysicsKit::World* world)
{
    Mesh* mesh = GetSharedMesh();
    if (mesh == nullptr)
        return nullptr;
    // Only a convex mesh is inflated; the old shape is gone, so is any use
    // of the old kit mesh.
    const CookedKey key{ mesh->GetInstanceID(), m_Convex, m_Convex && m_InflateMesh, m_SkinWidth };
    // Toggling inflation on a non-convex mesh leaves the key equal, so nothing is cooked. A skin
    // width going from 0.01 to 0.02 does cook again, even without inflation.
    if (!(m_KitMesh && key == m_Cooked))
    {
        ReleaseKitMesh();
        MeshCookingOptions options;
        options.convex = key.convex;
        options.inflate = key.inflate;
        options.skinWidth = key.skinWidth;
        m_KitMesh = CreateKitMesh(*mesh, options);
        if (m_KitMesh == nullptr)
            return nullptr;
        m_Cooked = key;
    }
    // The scale is given to the shape and not cooked in, so a new scale can reuse the kit mesh.
    const Vector3f scale = GetGameObject().GetTransform().GetWorldScaleLossy();
    return PhysicsKit::GetKit().CreateMeshShape(world, m_KitMesh, KitConversions::KitVec(scale), this);
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Transfer(m_InflateMesh, "m_InflateMesh");
    transfer.Align();
    float skinWidth = m_SkinWidth;
    transfer.Transfer(skinWidth, "m_SkinWidth");
    if constexpr (TransferFunction::IsReading())
    {
        if (std::isfinite(skinWidth))
            m_SkinWidth = skinWidth;
    }
    transfer.Transfer(m_Mesh, "m_Mesh");
}

VR_DEFINE_OBJECT_TRANSFERS(MeshCollider)
