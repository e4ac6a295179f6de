#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class Mesh;
class Rigidbody;

// What meshes and particles need of the 3D physics module.
class IPhysics
{
public:
    enum MeshKind
    {
        kTriangleMesh = 0,
        kConvexMesh = 1,
    };
    virtual ~IPhysics() {}
    virtual void* CreateMeshFromMesh(Mesh& mesh, int kind, uint32_t flags, const Matrix4x4f& transform) = 0;
    virtual void ReleaseTriangleMesh(void* handle) = 0;
    virtual void ReleaseConvexMesh(void* handle) = 0;
    virtual void* CreateMeshFromBakedData(int kind, const void* bytes, size_t byteCount) = 0;
    // The physics manager's gravity (particles fall by it).
    virtual Vector3f GetGravity() = 0;
    // A body's velocity (audio's Doppler and 3D attributes); at rest until the
    // physics module moves bodies.
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& body)
    {
        (void)body;
        return Vector3f(0, 0, 0);
    }
};
// Reached through GetPhysicsInterface (engine modules): null until the
// physics module registers.
