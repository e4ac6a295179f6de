#pragma once

// Particles entering and leaving up to six collider shapes, and what happens
// then: each of the four conditions (inside a collider, outside all, just
// entered, just left) is ignored, kills the particle or reports it in the
// system's list for that condition. 3D colliders are tested through the 3D
// query service, 2D ones through the 2D physics interface.

#include <cstddef>

#include "Runtime/Particles/ParticleSystemModule.h"

class Collider;
class Collider2D;
class IPhysics2D;
class IRaycast;
struct Matrix4x4f;
class ParticleStorage;

// The module's colliders, resolved on the main thread before the update job,
// with the services that test them.
struct ParticleTriggerColliders
{
    Collider* colliders3D[6] = {};
    size_t count3D = 0;
    Collider2D* colliders2D[6] = {};
    size_t count2D = 0;
    IRaycast* raycast = nullptr;
    IPhysics2D* physics2D = nullptr;
};

class TriggerModule : public ParticleSystemModule
{
public:
    enum { kMaxShapes = 6 };
    enum Action : int32_t { kIgnore = 0, kKill = 1, kReport = 2 };
    // The system's lists, one per condition.
    enum List { kInsideList = 0, kOutsideList = 1, kEnterList = 2, kExitList = 3 };

    TriggerModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        for (ModuleReference<ComponentReferenceTag>& shape : collisionShapes)
            shape = {};
        inside = 1;
        outside = 0;
        enter = 0;
        exit = 0;
        radiusScale = 1.0f;
    }

    static const char* GetTypeString() { return "TriggerModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[kMaxShapes] = {"collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5"};
        ParticleSystemModule::Transfer(transfer);
        for (int i = 0; i < kMaxShapes; ++i)
            transfer.Transfer(collisionShapes[i], kNames[i]);
        transfer.Transfer(inside, "inside");
        transfer.Transfer(outside, "outside");
        transfer.Transfer(enter, "enter");
        transfer.Transfer(exit, "exit");
        transfer.Transfer(radiusScale, "radiusScale");
    }

    void CheckConsistency();
    bool IgnoresAll() const { return inside == kIgnore && outside == kIgnore && enter == kIgnore && exit == kIgnore; }
    // Entering and leaving are known only from the previous step's results.
    bool KeepsPreviousInside() const { return enter == kReport || exit == kKill || exit == kReport; }

    // Main thread: the collider of each referenced component's game object,
    // 3D ones here and 2D ones through `physics2D`. Nothing when every action
    // is ignore.
    void ResolveColliders(ParticleTriggerColliders& out, IRaycast* raycast, IPhysics2D* physics2D) const;
    // The particles [first, count) tested after a step of `dt`; positions are
    // turned into world space by `localToWorld` when it is given.
    void Update(ParticleStorage& storage, size_t first, float dt, const ParticleTriggerColliders& colliders, const Matrix4x4f* localToWorld) const;

    ModuleReference<ComponentReferenceTag> collisionShapes[kMaxShapes];
    int32_t inside, outside, enter, exit;
    float radiusScale;
};
