#pragma once

// A physic material: the friction and bounciness of the colliders that use
// it, and how two touching colliders combine theirs (0 average, 1 minimum,
// 2 multiply, 3 maximum; the higher mode of the two wins). The physics
// manager's default material gives the values of colliders without one.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "shims/PhysicsKit/PhysicsKit.h"

class PhysicMaterial : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)
public:
    PhysicMaterial(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    VR_DECLARE_OBJECT_TRANSFERS()

    void Reset() override;

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    int32_t GetFrictionCombine() const { return m_FrictionCombine; }
    int32_t GetBounceCombine() const { return m_BounceCombine; }
    // The values as the kit takes them (bounciness within [0, 1]).
    PhysicsKit::Material GetKitMaterial() const;

private:
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    int32_t m_FrictionCombine = 0;
    int32_t m_BounceCombine = 0;
};

// The material behind an instance ID (loaded when it must be), or null.
PhysicMaterial* ResolvePhysicMaterial(int32_t instanceID);
