/*
 * Answers the IPhysics operations as an empty world would: queries find nothing, creations give
 * null and changes are dropped. Nothing is kept between calls, so a state passed to
 * SetRigidbodyState does not come back from GetRigidbodyState. A test derives from the class and
 * overrides just the operations it watches.
 */
#pragma once

// An IPhysics that has nothing: tests override the operations they watch.
#include "Runtime/Dynamics/PhysicsInterface.h"

namespace testsupport
{
class PhysicsDouble : public IPhysics
{
public:
    bool CheckBox(const Vector3f&, const Vector3f&, const Quaternionf&, int32_t, int32_t) override { return false; }
    bool GetColliderShape(Collider*, ColliderShapeDescription&) override { return false; }
    // Emptied rather than left alone, so a caller that reuses its array does not see colliders
    // from an earlier call.
    void GetCollidersInChildren(GameObject&, bool, bool, dynamic_array<Collider*>& out) override { out.clear(); }
    void SetRigidbodyState(Rigidbody&, const RigidbodyState&) override {}
    void GetRigidbodyState(Rigidbody&, RigidbodyState& out) override { out = RigidbodyState(); }
    Vector3f GetRigidbodyVelocity(Rigidbody&) override { return Vector3f(0, 0, 0); }
    Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
    bool IsRigidbodyKinematic(Rigidbody&) override { return false; }
    void SetCapsuleHeight(Collider&, float) override {}
    ScriptRuntime::Object* CreateCollisionObject(const Collision&) override { return nullptr; }
    int32_t GetColliderReference(Collider&) override { return 0; }
    int32_t GetMeshColliderMesh(Collider&) override { return 0; }
    uint8_t* CookMesh(Mesh&, const MeshCookingOptions&, size_t& byteCount) override
    {
        // The size goes with the null result; without this the caller's variable would keep
        // whatever it held before.
        byteCount = 0;
        return nullptr;
    }
    bool CookMeshToStream(Mesh&, const MeshCookingOptions&, MemoryStream&) override { return false; }
    void ReleaseHeightField(PhysicsKit::HeightField*) override {}
    PhysicsKit::HeightField* CreateHeightField(const PhysicsKit::HeightFieldDesc&) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    PhysicsKit::Mesh* CreateMeshFromCookedData(bool, const void*, size_t) override { return nullptr; }
    // CookMesh hands out no buffer, so there is nothing to free; a test whose CookMesh allocates
    // has to override this as well.
    void FreeCookedData(uint8_t*) override {}
};
} // namespace testsupport
