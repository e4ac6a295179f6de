/*
 * Holds the 2D physics settings and passes them on to the two places that use them: the library
 * world and the module's tuning record. Class start creates the world and registers a callback
 * that replaces it with an empty one after a scene load. Awake pushes gravity and tuning out,
 * while CheckConsistency brings stored values into range first where it is run before Awake.
 * Angles are kept in degrees here and become radians in ApplyTuning.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PhysicsMaterial2DReference.h"
#include "Runtime/Physics2D/Physics2DTuning.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
const char* const kFile = "Runtime/Physics2D/Physics2DSettings.cpp";
const float kDegreesToRadians = 0.017453292f;

void Physics2DSceneLoadedCallback()
{
    Physics2DState::RecreateEmptyWorld();
}
} // namespace

// One record shared by the whole module, built on first use with its header defaults and
// overwritten by ApplyTuning.
Physics2DTuning& GetPhysics2DTuning()
{
    static Physics2DTuning tuning;
    return tuning;
}

Physics2DSettings* GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings*>(GetManagerFromTable(kPhysics2DSettingsIndex));
}

Physics2DSettings::Physics2DSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_LayerCollisionMatrix(label)
{
    // Thirty-two rows of 32 bits, where a set bit means the two layers collide. All bits set lets
    // all layers collide with one another.
    m_LayerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::InitializeClass()
{
    // Settings stored under the older field names are read into the present fields, so these names
    // must stay registered for as long as such data is to load.
    RegisterFieldNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    RegisterFieldNameConversion("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterFieldNameConversion("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterFieldNameConversion("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    GlobalCallbacks::Get()[kAfterSceneLoadPlayerStepList].Register(&Physics2DSceneLoadedCallback);
    Physics2DState::Create();
}

void Physics2DSettings::CleanupClass()
{
    // The callback goes before the world does, so that a later scene load cannot build a new world
    // after the clean-up.
    GlobalCallbacks::Get()[kAfterSceneLoadPlayerStepList].Unregister(&Physics2DSceneLoadedCallback);
    Physics2DState::Destroy();
}

void Physics2DSettings::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    ApplyGravity();
    ApplyTuning();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // The solver takes its counts as bytes' worth of passes.
    m_VelocityIterations = std::clamp(m_VelocityIterations, 1, 255);
    m_PositionIterations = std::clamp(m_PositionIterations, 1, 255);
    // The lower limit keeps the offset above zero: it becomes the polygon skin radius in
    // ApplyTuning.
    m_DefaultContactOffset = std::clamp(m_DefaultContactOffset, 0.0001f, 1.0f);
    for (float* value : { &m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
             &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance,
             &m_AngularSleepTolerance })
        *value = std::clamp(*value, 0.0001f, 1000000.0f);
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_DefaultMaterial = 0;
    m_Gravity = Vector2f(0, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_DefaultContactOffset = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_CallbacksOnDisable = true;
    // The defaults reach the tuning record at once; gravity goes to the world through
    // ApplyGravity, which is not called here.
    ApplyTuning();
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
}

// Row a is tested for bit b; row b is not consulted. If row 3 is 0xFFFFFFDF, bit 5 is clear and
// the pair (3, 5) is ignored, while (3, 4) still collides.
bool Physics2DSettings::GetIgnoreLayerCollision(int32_t a, int32_t b) const
{
    if (a < 0 || a > 31 || b < 0 || b > 31)
    {
        DebugLogMessage(FormatString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", 31).c_str(), 0, kFile,
            __LINE__, kLogModeError);
        return false;
    }
    // A stored matrix may be short: its missing words collide.
    if (size_t(a) >= m_LayerCollisionMatrix.size())
        return false;
    return (m_LayerCollisionMatrix[size_t(a)] & (1u << uint32_t(b))) == 0;
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y))
        return;
    m_Gravity = gravity;
    ApplyGravity();
}

// Without a world this does nothing, and m_Gravity keeps the value for the next call.
void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Sleeping bodies are not integrated by the library, so they would hang where they are under a
    // new gravity unless woken. Zero gravity gives them no reason to move, and neither does a
    // gravity scale of zero, so those stay asleep.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
}

// Copies the values and derives the squared limits, so a changed setting has no effect on the
// record until this runs. A rotation correction of 8 degrees becomes about 0.1396 radians, and a
// translation limit of 100 gives a squared limit of 10000.
void Physics2DSettings::ApplyTuning()
{
    Physics2DTuning& t = GetPhysics2DTuning();
    t.polygonRadius = m_DefaultContactOffset;
    t.velocityThreshold = m_VelocityThreshold;
    t.maxLinearCorrection = m_MaxLinearCorrection;
    t.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    t.maxTranslation = m_MaxTranslationSpeed;
    t.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    t.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    // Squared after the conversion, so this is in radians squared.
    t.maxRotationSquared = t.maxRotation * t.maxRotation;
    t.baumgarte = m_BaumgarteScale;
    t.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    t.timeToSleep = m_TimeToSleep;
    t.linearSleepTolerance = m_LinearSleepTolerance;
    t.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

// Serves reading and writing alike, so the order of the calls, the names and the alignment
// together define the stored layout. Changing one of them changes what existing data means.
template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Goes through a local so that a bad value can be rejected after reading; when writing, the
    // local simply carries the current gravity out.
    Vector2f gravity = m_Gravity;
    transfer.Transfer(gravity, "m_Gravity");
    // A non-finite stored gravity keeps the one there was.
    if (std::isfinite(gravity.x) && std::isfinite(gravity.y))
        m_Gravity = gravity;
    // The wrapper holds a reference to the ID, so a read through it lands directly in
    // m_DefaultMaterial.
    PhysicsMaterial2DReference material{ m_DefaultMaterial };
    transfer.Transfer(material, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Transfer(m_CallbacksOnDisable, "m_CallbacksOnDisable");
    // The four switches before this are single flags; the matrix words after them start on an
    // aligned position.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
}

VR_DEFINE_OBJECT_TRANSFERS(Physics2DSettings)
