#pragma once

// IPhysics: what other modules ask of 3D physics, through GetPhysicsInterface
// (engine modules; null without the physics module, and callers then skip
// their physics work). Twenty operations; the mesh code's names are thin
// forms over the cooking ones.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

class Collider;
class Mesh;
class MemoryStream;
class Rigidbody;
struct Collision;
class GameObject;
namespace PhysicsKit
{
struct Mesh;
struct HeightField;
struct HeightFieldDesc;
} // namespace PhysicsKit
namespace ScriptRuntime
{
struct Object;
}

// A collider as a plain shape in world space.
struct ColliderShapeDescription
{
    enum Type
    {
        kMesh = 0,
        kBox = 1,
        kSphere = 2,
        kCapsule = 3,
    };
    Collider* collider = nullptr;
    int32_t shapeType = kMesh;
    Vector3f center{ 0, 0, 0 };
    Quaternionf rotation{ 0, 0, 0, 1 };
    Vector3f size{ 0, 0, 0 };
    Mesh* mesh = nullptr;
};

struct RigidbodyState
{
    Vector3f position{ 0, 0, 0 };
    Quaternionf rotation{ 0, 0, 0, 1 };
    Vector3f velocity{ 0, 0, 0 };
    Vector3f angularVelocity{ 0, 0, 0 };
};

// How a mesh is cooked: a convex hull (grown by the skin width when inflated)
// or a triangle mesh; positions through `transform` when `transformFlags` is
// not 0 (bit 2: the triangles' winding flipped).
struct MeshCookingOptions
{
    bool convex = false;
    bool inflate = false;
    float skinWidth = 0.01f;
    uint32_t transformFlags = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
};

class IPhysics
{
public:
    enum MeshKind
    {
        kTriangleMesh = 0,
        kConvexMesh = 1,
    };
    enum TriggerInteraction
    {
        kUseGlobal = 0,
        kIgnoreTriggers = 1,
        kCollideTriggers = 2,
    };
    virtual ~IPhysics() {}

    // True when any collider overlaps the box.
    virtual bool CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
        int32_t triggerInteraction) = 0;
    virtual bool GetColliderShape(Collider* collider, ColliderShapeDescription& out) = 0;
    virtual void GetCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out) = 0;
    virtual void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) = 0;
    virtual void GetRigidbodyState(Rigidbody& body, RigidbodyState& out) = 0;
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& body) = 0;
    // The physics manager's gravity (particles fall by it).
    virtual Vector3f GetGravity() = 0;
    virtual bool IsRigidbodyKinematic(Rigidbody& body) = 0;
    virtual void SetCapsuleHeight(Collider& capsule, float height) = 0;
    // The script "Collision" of a collision message's record (none without scripts).
    virtual ScriptRuntime::Object* CreateCollisionObject(const Collision& record) = 0;
    virtual int32_t GetColliderReference(Collider& collider) = 0;
    virtual int32_t GetMeshColliderMesh(Collider& collider) = 0;
    // Cooked bytes of a mesh (our own format), freed with FreeCookedData; null
    // on failure (logged).
    virtual uint8_t* CookMesh(Mesh& mesh, const MeshCookingOptions& options, size_t& byteCount) = 0;
    virtual bool CookMeshToStream(Mesh& mesh, const MeshCookingOptions& options, MemoryStream& stream) = 0;
    virtual void ReleaseHeightField(PhysicsKit::HeightField* field) = 0;
    virtual PhysicsKit::HeightField* CreateHeightField(const PhysicsKit::HeightFieldDesc& desc) = 0;
    virtual void ReleaseTriangleMesh(void* mesh) = 0;
    virtual void ReleaseConvexMesh(void* mesh) = 0;
    // A kit mesh from cooked bytes; none for bytes that do not check out.
    virtual PhysicsKit::Mesh* CreateMeshFromCookedData(bool convex, const void* bytes, size_t byteCount) = 0;
    virtual void FreeCookedData(uint8_t* bytes) = 0;

    // The mesh code's names: a kit mesh cooked from a mesh, or made from the
    // bytes baked into a stored mesh.
    void* CreateMeshFromMesh(Mesh& mesh, int kind, uint32_t transformFlags, const Matrix4x4f& transform)
    {
        MeshCookingOptions options;
        options.convex = kind == kConvexMesh;
        options.transformFlags = transformFlags;
        options.transform = transform;
        size_t size = 0;
        uint8_t* bytes = CookMesh(mesh, options, size);
        if (bytes == nullptr)
            return nullptr;
        PhysicsKit::Mesh* made = CreateMeshFromCookedData(options.convex, bytes, size);
        FreeCookedData(bytes);
        return made;
    }
    void* CreateMeshFromBakedData(int kind, const void* bytes, size_t byteCount)
    {
        return CreateMeshFromCookedData(kind == kConvexMesh, bytes, byteCount);
    }
};
