// The physics module's interface objects: IPhysics (what meshes, particles,
// audio and network views ask of 3D physics) and IRaycast (the scene queries),
// installed when the module starts and removed when it stops.
#include "Runtime/Dynamics/PhysicsModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/CollisionMeshes.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQueries.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{

class PhysicsModule final : public IPhysics
{
public:
    bool CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
        int32_t triggerInteraction) override
    {
        // The box sees every overlapping shape; the mask and the trigger rule
        // pick among them.
        const bool triggers = QueriesHitTriggers(triggerInteraction);
        bool found = false;
        GetPhysicsQueries().OverlapBox(center, halfExtents, rotation, [&](Collider* c) {
            if (found || c == nullptr || !c->GetShape() || !c->GetGameObjectPtr())
                return;
            if (c->IsTrigger() && !triggers)
                return;
            const uint32_t layer = PhysicsKit::GetKit().GetShapeFilter(c->GetShape()).word0 & 0xFF;
            found = (uint32_t(layerMask) >> (layer & 31)) & 1;
        });
        return found;
    }

    bool GetColliderShape(Collider* collider, ColliderShapeDescription& out) override
    {
        if (collider == nullptr || !collider->GetGameObjectPtr())
            return false;
        return DescribeColliderShape(*collider, out);
    }

    void GetCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out) override
    {
        dynamic_array<Voror::Component*> found(kMemTempAlloc);
        ::GetComponentsInChildren(go, includeInactive, TypeOf<Collider>(), found);
        out.clear();
        for (Voror::Component* c : found)
            out.push_back(static_cast<Collider*>(c));
        if (includeDisabled)
            return;
        for (size_t i = 0; i < out.size();)
            if (!out[i]->GetEnabled())
            {
                out[i] = out.back();
                out.pop_back();
            }
            else
                ++i;
    }

    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override
    {
        body.SetPosition(state.position);
        body.SetRotation(state.rotation);
        body.SetVelocity(state.velocity);
        body.SetAngularVelocity(state.angularVelocity);
    }
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& out) override
    {
        out.position = body.GetPosition();
        out.rotation = body.GetRotation();
        out.velocity = body.GetVelocity();
        out.angularVelocity = body.GetAngularVelocity();
    }
    Vector3f GetRigidbodyVelocity(Rigidbody& body) override { return body.GetVelocity(); }
    Vector3f GetGravity() override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
    }
    bool IsRigidbodyKinematic(Rigidbody& body) override { return body.GetIsKinematic(); }
    void SetCapsuleHeight(Collider& capsule, float height) override { capsule.SetCapsuleHeight(height); }
    ScriptRuntime::Object* CreateCollisionObject(const Collision&) override { return nullptr; }
    int32_t GetColliderReference(Collider& collider) override { return collider.GetInstanceID(); }
    int32_t GetMeshColliderMesh(Collider& collider) override
    {
        const ColliderGeometry geometry = collider.GetGeometry();
        return geometry.kind == ColliderGeometry::kMesh && geometry.mesh ? geometry.mesh->GetInstanceID() : 0;
    }
    uint8_t* CookMesh(Mesh& mesh, const MeshCookingOptions& options, size_t& byteCount) override
    {
        byteCount = 0;
        MemoryStream stream(nullptr, 0, kMemPhysics);
        if (!::CookMesh(mesh, options, stream) || stream.GetWrittenLength() == 0)
            return nullptr;
        uint8_t* bytes = static_cast<uint8_t*>(AllocateMemory(stream.GetWrittenLength(), 16, kMemPhysics));
        std::copy(stream.GetData(), stream.GetData() + stream.GetWrittenLength(), bytes);
        byteCount = stream.GetWrittenLength();
        return bytes;
    }
    bool CookMeshToStream(Mesh& mesh, const MeshCookingOptions& options, MemoryStream& stream) override
    {
        return ::CookMesh(mesh, options, stream);
    }
    void ReleaseHeightField(PhysicsKit::HeightField* field) override
    {
        if (field)
            PhysicsKit::GetKit().ReleaseHeightField(field);
    }
    PhysicsKit::HeightField* CreateHeightField(const PhysicsKit::HeightFieldDesc& desc) override
    {
        return PhysicsKit::GetKit().CreateHeightField(desc);
    }
    void ReleaseTriangleMesh(void* mesh) override
    {
        if (mesh)
            PhysicsKit::GetKit().ReleaseMesh(static_cast<PhysicsKit::Mesh*>(mesh));
    }
    void ReleaseConvexMesh(void* mesh) override { ReleaseTriangleMesh(mesh); }
    PhysicsKit::Mesh* CreateMeshFromCookedData(bool convex, const void* bytes, size_t byteCount) override
    {
        // No bytes means nothing to read (not a buffer of unset memory).
        return CreateMeshFromCookedBytes(convex, bytes, byteCount);
    }
    void FreeCookedData(uint8_t* bytes) override
    {
        if (bytes)
            FreeMemory(bytes, kMemPhysics);
    }
};

PhysicsModule* s_Module = nullptr;

void CreatePhysicsModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = new (kMemPhysics, 16, "Runtime/Dynamics/PhysicsModule", __LINE__) PhysicsModule();
    SetPhysicsInterface(s_Module);
    SetRaycastInterface(&GetPhysicsQueries());
}

void DestroyPhysicsModule()
{
    if (s_Module == nullptr)
        return;
    SetRaycastInterface(nullptr);
    SetPhysicsInterface(nullptr);
    s_Module->~PhysicsModule();
    FreeMemory(s_Module, kMemPhysics);
    s_Module = nullptr;
}
} // namespace

bool DescribeColliderShape(Collider& collider, ColliderShapeDescription& out)
{
    const ColliderGeometry g = collider.GetGeometry();
    Transform& transform = collider.GetGameObject().GetTransform();
    const Vector3f scale = Abs(transform.GetWorldScaleLossy());
    out = ColliderShapeDescription();
    out.collider = &collider;
    out.center = transform.TransformPoint(g.center);
    out.rotation = transform.GetRotation();
    switch (g.kind)
    {
        case ColliderGeometry::kBox:
            out.shapeType = ColliderShapeDescription::kBox;
            out.size = BoxColliderWorldSize(collider, g.size);
            return true;
        case ColliderGeometry::kSphere:
        {
            const float r = std::fabs(g.radius) * std::max({ scale.x, scale.y, scale.z });
            out.shapeType = ColliderShapeDescription::kSphere;
            out.size = Vector3f(2 * r, 2 * r, 2 * r);
            return true;
        }
        case ColliderGeometry::kCapsule:
        {
            const int axis = g.direction >= 0 && g.direction <= 2 ? g.direction : 1;
            const float along = axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z;
            const float across = axis == 0 ? std::max(scale.y, scale.z) : axis == 1 ? std::max(scale.x, scale.z) : std::max(scale.x, scale.y);
            const float r = std::max(std::fabs(g.radius) * across, 1e-5f);
            const float l = std::max(std::max(std::fabs(g.height * along), 1e-5f) - 2 * r, 1e-5f);
            out.shapeType = ColliderShapeDescription::kCapsule;
            // Capsules stand along Y; one along X or Z is turned onto its axis first.
            if (axis != 1)
                out.rotation = out.rotation * FromToQuaternion(Vector3f(0, 1, 0), axis == 0 ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1));
            out.size = Vector3f(2 * r, l + 2 * r, 2 * r);
            return true;
        }
        case ColliderGeometry::kMesh:
        {
            if (g.mesh == nullptr)
                return false;
            const Matrix4x4f m = transform.GetLocalToWorldMatrix();
            out.shapeType = ColliderShapeDescription::kMesh;
            out.center = transform.GetPosition();
            out.size = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
            out.mesh = g.mesh;
            return true;
        }
        default:
            return false;
    }
}

ModuleClassRegistrar gPhysicsClasses([] {
    RegisterNativeClass<Rigidbody, Voror::Component>("Rigidbody", "", 54, false, { [] { Rigidbody::InitializeClass(); } });
    RegisterNativeClass<Collider, Voror::Component>("Collider", "", 56, true, { [] { Collider::InitializeClass(); } });
    RegisterNativeClass<BoxCollider, Collider>("BoxCollider", "", 65, false);
    RegisterNativeClass<PhysicsManager, GlobalGameManager>("PhysicsManager", "", 55, false,
        { [] { PhysicsManager::InitializeClass(); }, nullptr, [] { PhysicsManager::CleanupClass(); } });
});

ModuleClassRegistrar gPhysicsModule([] { SetModuleCallbacks(kModulePhysics, &CreatePhysicsModule, &DestroyPhysicsModule); });
