#pragma once

// The base of the 3D colliders: one kit shape on the nearest Rigidbody at or
// above the collider's game object, or static in the world without one. A
// concrete collider makes the shape's geometry; the base attaches it, writes
// its filter data (layer in word0, kept in step with the game object's layer;
// its own identity in words 1 and 3), gives it the collider's material and
// keeps the ignore list the pair filter reads.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"
#include "shims/PhysicsKit/PhysicsKit.h"

class Mesh;
class PhysicMaterial;
class Rigidbody;

// What a concrete collider is, in its game object's local space: a box (full
// size), a sphere (radius), a capsule (radius, height, axis 0 X, 1 Y, 2 Z) or
// a mesh.
struct ColliderGeometry
{
    enum Kind
    {
        kNone,
        kBox,
        kSphere,
        kCapsule,
        kMesh,
    };
    Kind kind = kNone;
    Vector3f center{ 0, 0, 0 };
    Vector3f size{ 0, 0, 0 };
    float radius = 0;
    float height = 0;
    int32_t direction = 1;
    Mesh* mesh = nullptr;
};

class Collider : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(Collider, Voror::Component)
public:
    Collider(MemLabel label, ObjectCreationMode mode);
    ~Collider() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    static void InitializeClass();

    void Awake(int awakeMode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    bool IsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    Rigidbody* GetAttachedRigidbody() const { return m_AttachedBody; }
    PhysicsKit::Shape* GetShape() const { return m_Shape; }
    // Whether the collider's own game object also hears triggers when its
    // Rigidbody sits on another game object.
    virtual bool AlsoReceivesTriggerMessages() const { return true; }
    // The concrete collider's shape (kNone for the base).
    virtual ColliderGeometry GetGeometry() const { return ColliderGeometry(); }
    // Capsules store the new height and resize their shape; others ignore it.
    virtual void SetCapsuleHeight(float height) { (void)height; }

    // The collider's material (none: the physics manager's default).
    PhysicMaterial* GetMaterial() const;
    void SetMaterial(PhysicMaterial* material);

    // Makes the shape again, on `body` when given (else the nearest one).
    void Recreate(Rigidbody* body = nullptr);
    // Detaches and frees the shape; the pairs it was in end without messages.
    void ReleaseShape();

    // The identity words 1 and 3 carry.
    uint64_t GetIdentity() const { return uint64_t(reinterpret_cast<uintptr_t>(this)); }
    // Sorted ascending: identities of colliders this one never meets.
    dynamic_array<uint64_t>& GetIgnoreList() { return m_IgnoreList; }

protected:
    // The geometry of a new shape for this collider's current size (none for the base).
    virtual PhysicsKit::Shape* CreateKitShape(PhysicsKit::World* world)
    {
        (void)world;
        return nullptr;
    }
    // The shape's turn from the game object's axes (a capsule lying along X or Z).
    virtual Quaternionf GetShapeRotation() const { return Quaternionf(0, 0, 0, 1); }
    // Whether the shape rides the nearest Rigidbody (a controller never does).
    virtual bool RidesRigidbody() const { return true; }
    // The game object moved a collider without a body of its own.
    virtual void StaticShapeMoved() { Recreate(); }
    // A stored size or place changed: the shape is made again (on the same
    // body), or made at last where it could not be before (a mesh collider
    // given its mesh).
    void GeometryChanged() { Recreate(m_Shape ? m_AttachedBody : nullptr); }
    // The shape's world pose now: where the transform puts the geometry's centre.
    PhysicsKit::Pose GetWorldPose() const;

private:
    void Create(Rigidbody* body);
    Rigidbody* FindBody() const;
    void LayerChanged();

    PhysicsKit::Shape* m_Shape = nullptr;
    Rigidbody* m_AttachedBody = nullptr;
    dynamic_array<uint64_t> m_IgnoreList;
    bool m_Enabled = true;
    bool m_IsTrigger = false;
    PPtr<PhysicMaterial> m_Material;
};
