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
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/CollisionMeshes.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQueries.h"
#include "Runtime/Dynamics/PhysicsScriptingClasses.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// One element of a Collision's contact array, as the script ContactPoint lays it out.
struct ScriptContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
// Two vectors of 12 bytes, two IDs and a float make 36 bytes. Array elements are written in place
// through this struct, so a field added, resized or moved here would land in the wrong script
// field.
static_assert(sizeof(ScriptContactPoint) == 36, "the script ContactPoint's layout");

// Null gives 0, so a contact without one of its colliders still writes a defined ID.
int32_t InstanceIDOf(const Object* object)
{
    return object ? object->GetInstanceID() : 0;
}

ScriptRuntime::Object* ScriptObjectOf(Object* object)
{
    return object ? Scripting::GetOrCreateScriptObject(object).Get() : nullptr;
}

// The record as the receiving side sees it: the other side's body and
// collider, its contacts' normals pointing at the receiver.
ScriptRuntime::Object* NewScriptCollision(const Collision& record)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    // Without both script classes there is nothing to build, and the caller gets null instead of a
    // half-filled object.
    if (classes.collision == nullptr || classes.contactPoint == nullptr)
        return nullptr;
    // With flipped 0 the receiver is side 0, so "other" means body1 and collider1; with flipped 1
    // it is side 1, and "other" means body0 and collider0. Every choice below follows this one
    // flag, and the record itself stays unchanged, so it can serve both sides.
    const bool flipped = record.flipped != 0;
    ScriptRuntime::Array* contacts = ScriptRuntime::NewArray(classes.contactPoint, intptr_t(record.contacts.size()));
    for (size_t i = 0; i < record.contacts.size(); ++i)
    {
        const ContactNode& node = record.contacts[i];
        ScriptContactPoint& out = ScriptRuntime::ArrayAt<ScriptContactPoint>(contacts, intptr_t(i));
        out.point = node.point;
        // The stored normal suits side 0. Side 1 gets it negated: (0, 1, 0) becomes (0, -1, 0),
        // together with the swapped collider IDs below.
        out.normal = flipped ? -node.normal : node.normal;
        out.thisColliderInstanceID = InstanceIDOf(flipped ? node.otherCollider : node.thisCollider);
        out.otherColliderInstanceID = InstanceIDOf(flipped ? node.thisCollider : node.otherCollider);
        out.separation = node.separation;
    }
    ScriptingObjectPtr collision = Scripting::NewObject(classes.collision);
    if (collision.Get() == nullptr)
        return nullptr;
    Scripting::SetFieldValue(collision, "m_Impulse", record.impulse);
    // The sign runs opposite to that of the normals: side 0 gets the negated velocity and side 1
    // the stored one.
    Scripting::SetFieldValue(collision, "m_RelativeVelocity", flipped ? record.relativeVelocity : -record.relativeVelocity);
    Scripting::SetFieldValue(collision, "m_Rigidbody", ScriptObjectOf(flipped ? record.body0 : record.body1));
    Scripting::SetFieldValue(collision, "m_Collider", ScriptObjectOf(flipped ? record.collider0 : record.collider1));
    Scripting::SetFieldValue(collision, "m_Contacts", contacts);
    return collision.Get();
}

class PhysicsModule final : public IPhysics
{
public:
    bool CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
        int32_t triggerInteraction) override
    {
        // The box sees every overlapping shape; the mask and the trigger rule
        // pick among them.
        const bool triggers = QueriesHitTriggers(triggerInteraction);
        // Set by the visitor. Once it is true, later shapes return at the first test, so a match
        // cannot be overwritten by a shape on an unwanted layer.
        bool found = false;
        GetPhysicsQueries().OverlapBox(center, halfExtents, rotation, [&](Collider* c) {
            if (found || c == nullptr || !c->GetShape() || !c->GetGameObjectPtr())
                return;
            if (c->IsTrigger() && !triggers)
                return;
            // The layer is the low byte of the filter's word0. For layer 8 and a mask of 0x100 the
            // shift leaves 1, a match. The mask is made unsigned so that the shift brings in
            // zeros, and `& 31` keeps the shift count within the word.
            const uint32_t layer = PhysicsKit::GetKit().GetShapeFilter(c->GetShape()).word0 & 0xFF;
            found = (uint32_t(layerMask) >> (layer & 31)) & 1;
        });
        return found;
    }

    bool GetColliderShape(Collider* collider, ColliderShapeDescription& out) override
    {
        // The game object is checked first because the description reads its transform without a
        // test of its own.
        if (collider == nullptr || !collider->GetGameObjectPtr())
            return false;
        return DescribeColliderShape(*collider, out);
    }

    void GetCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out) override
    {
        // The search fills a list of components, so the results pass through this temporary one.
        // The downcast below relies on the search having asked for the Collider type.
        dynamic_array<Voror::Component*> found(kMemTempAlloc);
        ::GetComponentsInChildren(go, includeInactive, TypeOf<Collider>(), found);
        out.clear();
        for (Voror::Component* c : found)
            out.push_back(static_cast<Collider*>(c));
        if (includeDisabled)
            return;
        // A disabled collider is overwritten by the last entry and the list shortened, so `i`
        // stays put to test the entry just moved in. The order is not kept: [A disabled, B, C]
        // becomes [C, B].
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
        // Without a manager the answer is the same value a new manager's m_Gravity starts with.
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
    }
    bool IsRigidbodyKinematic(Rigidbody& body) override { return body.GetIsKinematic(); }
    void SetCapsuleHeight(Collider& capsule, float height) override { capsule.SetCapsuleHeight(height); }
    ScriptRuntime::Object* CreateCollisionObject(const Collision& record) override { return NewScriptCollision(record); }
    int32_t GetColliderReference(Collider& collider) override { return collider.GetInstanceID(); }
    int32_t GetMeshColliderMesh(Collider& collider) override
    {
        // The result is 0 both for a collider of another kind and for a mesh collider whose mesh
        // is not set.
        const ColliderGeometry geometry = collider.GetGeometry();
        return geometry.kind == ColliderGeometry::kMesh && geometry.mesh ? geometry.mesh->GetInstanceID() : 0;
    }
    uint8_t* CookMesh(Mesh& mesh, const MeshCookingOptions& options, size_t& byteCount) override
    {
        // Cleared before any work, so a failed or empty cook returns null together with a count of
        // 0.
        byteCount = 0;
        MemoryStream stream(nullptr, 0, kMemPhysics);
        if (!::CookMesh(mesh, options, stream) || stream.GetWrittenLength() == 0)
            return nullptr;
        // The stream dies with this call, so its bytes are copied to a block the caller owns. It
        // goes back through FreeCookedData, which frees with the same memory label.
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
    // The kit has one mesh type for both kinds, so convex meshes share the release path and its
    // null check.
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

// The single module object; null means stopped, and both functions below test it to make repeated
// calls harmless.
PhysicsModule* s_Module = nullptr;

void CreateModule()
{
    if (s_Module != nullptr)
        return;
    // Placed in memory of the physics label, which is why DestroyModule runs the destructor by
    // hand and then frees with that label instead of using delete.
    s_Module = new (kMemPhysics, 16, "Runtime/Dynamics/PhysicsModule", __LINE__) PhysicsModule();
    SetPhysicsInterface(s_Module);
    SetRaycastInterface(&GetPhysicsQueries());
}

void DestroyModule()
{
    if (s_Module == nullptr)
        return;
    // Both interfaces are withdrawn before the object is destroyed, so that nobody can fetch a
    // pointer to freed memory in between. The raycast object is a function-local static and needs
    // no release here.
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
    // The caller's struct is reset first, and the collider, center and rotation are filled in
    // before the kind is known. After a false return it therefore holds partial data that must not
    // be used.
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
            const float r = SphereColliderWorldRadius(collider, g.radius);
            out.shapeType = ColliderShapeDescription::kSphere;
            // Sizes are full extents, so a sphere gives its diameter on each axis: radius 0.5
            // becomes (1, 1, 1).
            out.size = Vector3f(2 * r, 2 * r, 2 * r);
            return true;
        }
        case ColliderGeometry::kCapsule:
        {
            const CapsuleWorldSize size = CapsuleColliderWorldSize(collider, g.radius, g.height, g.direction);
            out.shapeType = ColliderShapeDescription::kCapsule;
            // Capsules stand along Y; one along X or Z is turned onto its axis first.
            out.rotation = out.rotation * CapsuleAxisRotation(g.direction);
            // The length excludes the two round caps, so they are added back for the full height.
            // Radius 0.5 and length 1 give (1, 2, 1).
            out.size = Vector3f(2 * size.radius, size.length + 2 * size.radius, 2 * size.radius);
            return true;
        }
        case ColliderGeometry::kMesh:
        {
            if (g.mesh == nullptr)
                return false;
            const Matrix4x4f m = transform.GetLocalToWorldMatrix();
            out.shapeType = ColliderShapeDescription::kMesh;
            // Replaces the center worked out above: the mesh is placed by the transform's own
            // origin, not by a collider offset.
            out.center = transform.GetPosition();
            out.size = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
            out.mesh = g.mesh;
            return true;
        }
        default:
            return false;
    }
}

// The start hooks of Rigidbody, Collider and PhysicsManager run their InitializeClass;
// PhysicsManager alone also hands over a cleanup. Base classes are listed before the colliders
// that name them as parent.
ModuleClassRegistrar gPhysicsClasses([] {
    RegisterNativeClass<Rigidbody, Voror::Component>("Rigidbody", "", 54, false, { [] { Rigidbody::InitializeClass(); } });
    RegisterNativeClass<Collider, Voror::Component>("Collider", "", 56, true, { [] { Collider::InitializeClass(); } });
    RegisterNativeClass<BoxCollider, Collider>("BoxCollider", "", 65, false);
    RegisterNativeClass<SphereCollider, Collider>("SphereCollider", "", 135, false);
    RegisterNativeClass<CapsuleCollider, Collider>("CapsuleCollider", "", 136, false);
    RegisterNativeClass<MeshCollider, Collider>("MeshCollider", "", 64, false);
    RegisterNativeClass<CharacterController, Collider>("CharacterController", "", 143, false);
    RegisterNativeClass<PhysicMaterial, NamedObject>("PhysicMaterial", "", 134, false);
    RegisterNativeClass<PhysicsManager, GlobalGameManager>("PhysicsManager", "", 55, false,
        { [] { PhysicsManager::InitializeClass(); }, nullptr, [] { PhysicsManager::CleanupClass(); } });
});

// Ties the interface objects to the life of the module: the first callback installs them and the
// second takes them away.
ModuleClassRegistrar gPhysicsModule([] { SetModuleCallbacks(kModulePhysics, &CreateModule, &DestroyModule); });
