/*
 * Holds surface values and turns them into the kit's material. Values read from storage are
 * sanitized before they are kept, while bounciness is limited only on the way to the kit.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ObjectTransfer.h"

namespace
{
// Stored numbers that are not finite keep the value there was; frictions are
// never negative, and a mode outside the four is the average.
void KeepFriction(float& field, float stored)
{
    // The finite test must come first, because std::max(NaN, 0) returns the NaN. A stored -0.2
    // becomes 0.
    if (std::isfinite(stored))
        field = std::max(stored, 0.0f);
}
int32_t CombineMode(int32_t stored)
{
    return stored >= 0 && stored <= 3 ? stored : 0;
}
} // namespace

void PhysicMaterial::Reset()
{
    Super::Reset();
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
}

PhysicsKit::Material PhysicMaterial::GetKitMaterial() const
{
    // Only the copy is clamped: a stored bounciness of 1.5 reaches the kit as 1, while
    // GetBounciness still returns 1.5.
    return PhysicsKit::Material{ m_DynamicFriction, m_StaticFriction, std::clamp(m_Bounciness, 0.0f, 1.0f), m_FrictionCombine, m_BounceCombine };
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Copies are transferred so that a bad stored number cannot overwrite the current one before
    // it is checked.
    float dynamicFriction = m_DynamicFriction;
    float staticFriction = m_StaticFriction;
    float bounciness = m_Bounciness;
    transfer.Transfer(dynamicFriction, "dynamicFriction");
    transfer.Transfer(staticFriction, "staticFriction");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    if constexpr (TransferFunction::IsReading())
    {
        KeepFriction(m_DynamicFriction, dynamicFriction);
        KeepFriction(m_StaticFriction, staticFriction);
        if (std::isfinite(bounciness))
            m_Bounciness = bounciness;
        m_FrictionCombine = CombineMode(m_FrictionCombine);
        m_BounceCombine = CombineMode(m_BounceCombine);
    }
}

VR_DEFINE_OBJECT_TRANSFERS(PhysicMaterial)

PhysicMaterial* ResolvePhysicMaterial(int32_t instanceID)
{
    // ID 0 and objects of another type both give null, which the physics manager answers with
    // built-in default values.
    return instanceID != 0 ? dynamic_object_cast<PhysicMaterial>(Object::IDToPointerMaybeLoad(instanceID, false)) : nullptr;
}
