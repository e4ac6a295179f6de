#pragma once

// The project's 2D physics settings (manager table slot 16): gravity, the
// default material, the solver's iteration counts and tuning values, the query
// and callback switches and the 32x32 layer collision matrix. Its class start
// brings up the module's one 2D world, which lives until its class clean-up.

#include <cstdint>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

class Physics2DSettings : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)
public:
    Physics2DSettings(MemLabel label, ObjectCreationMode mode);
    ~Physics2DSettings() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    // Field renames, the scene-loaded rebuild and the world; the world's end.
    static void InitializeClass();
    static void CleanupClass();

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;

    // True when a and b must not collide; layers outside 0-31 collide (logged).
    bool GetIgnoreLayerCollision(int32_t a, int32_t b) const;
    // Gravity into the world; a changed non-zero gravity wakes the dynamic
    // bodies it acts on. A non-finite gravity is refused.
    void SetGravity(const Vector2f& gravity);
    void ApplyGravity();
    // The tuning values into the module's tuning record.
    void ApplyTuning();

    int32_t m_DefaultMaterial = 0;
    Vector2f m_Gravity{ 0, -9.81f };
    int32_t m_VelocityIterations = 8;
    int32_t m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_DefaultContactOffset = 0.01f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_ChangeStopsCallbacks = false;
    bool m_CallbacksOnDisable = true;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// Null while no settings object is in its slot.
Physics2DSettings* GetPhysics2DSettings();
