#pragma once

// The mesh collider: the collision mesh cooked from "m_Mesh" (a triangle
// mesh, or with "m_Convex" its convex hull, grown by "m_SkinWidth" when
// "m_InflateMesh"), in its game object's local space and scaled by the lossy
// scale. The kit mesh is cooked when a shape is first made and kept while the
// mesh and the cooking settings stay the same.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/Collider.h"

class MeshCollider : public Collider
{
    VR_DECLARE_OBJECT_CLASS(MeshCollider, Collider)
public:
    MeshCollider(MemLabel label, ObjectCreationMode mode) : Collider(label, mode) {}
    ~MeshCollider() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;
    void CleanupBeforeDestroy() override;

    // The mesh (loaded when it must be), or null.
    Mesh* GetSharedMesh() const;
    void SetSharedMesh(Mesh* mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetInflateMesh() const { return m_InflateMesh; }
    void SetInflateMesh(bool inflate);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);

    ColliderGeometry GetGeometry() const override;

protected:
    PhysicsKit::Shape* CreateKitShape(PhysicsKit::World* world) override;

private:
    struct CookedKey
    {
        int32_t mesh = 0;
        bool convex = false;
        bool inflate = false;
        float skinWidth = 0;
        bool operator==(const CookedKey& o) const
        {
            return mesh == o.mesh && convex == o.convex && inflate == o.inflate && skinWidth == o.skinWidth;
        }
    };
    void ReleaseKitMesh();

    PPtr<Mesh> m_Mesh;
    bool m_Convex = false;
    bool m_InflateMesh = false;
    float m_SkinWidth = 0.01f;
    PhysicsKit::Mesh* m_KitMesh = nullptr;
    CookedKey m_Cooked;
};
