// The physics module's interface object: what meshes, particles and audio ask
// of 3D physics. Mesh cooking has no kit here: collision meshes are none.
#include "Runtime/Dynamics/PhysicsModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Meshes/PhysicsInterface.h"

namespace
{
class PhysicsModule final : public IPhysics
{
public:
    void* CreateMeshFromMesh(Mesh&, int, uint32_t, const Matrix4x4f&) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromBakedData(int, const void*, size_t) override { return nullptr; }
    Vector3f GetGravity() override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
    }
    Vector3f GetRigidbodyVelocity(Rigidbody& body) override { return body.GetVelocity(); }
};

PhysicsModule* s_Module = nullptr;

void CreatePhysicsModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = new (kMemPhysics, 16, "Runtime/Dynamics/PhysicsModule", __LINE__) PhysicsModule();
    SetPhysicsInterface(s_Module);
}

void DestroyPhysicsModule()
{
    if (s_Module == nullptr)
        return;
    SetPhysicsInterface(nullptr);
    s_Module->~PhysicsModule();
    FreeMemory(s_Module, kMemPhysics);
    s_Module = nullptr;
}
} // namespace

ModuleClassRegistrar gPhysicsClasses([] {
    RegisterNativeClass<Rigidbody, Voror::Component>("Rigidbody", "", 54, false, { [] { Rigidbody::InitializeClass(); } });
    RegisterNativeClass<Collider, Voror::Component>("Collider", "", 56, true, { [] { Collider::InitializeClass(); } });
    RegisterNativeClass<PhysicsManager, GlobalGameManager>("PhysicsManager", "", 55, false,
        { [] { PhysicsManager::InitializeClass(); }, nullptr, [] { PhysicsManager::CleanupClass(); } });
});

ModuleClassRegistrar gPhysicsModule([] { SetModuleCallbacks(kModulePhysics, &CreatePhysicsModule, &DestroyPhysicsModule); });
