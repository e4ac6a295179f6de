/*
 * Connects a Rigidbody2D component to a body in the 2D physics library. The settings live in
 * m_State and a few members whether or not a body exists; Awake has the manager create the body
 * and then pushes them through the setters. The body's user data points back to this component and
 * a fixture's to its Collider2D, which is how attached colliders are found. Mass and constraints
 * are coupled: UpdateMassData ends in ApplyConstraints, because the joints that freeze an axis are
 * anchored at the centre of mass. Transform changes and root motion arrive as messages and are
 * turned into body poses or velocities.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2DReference.h"

namespace
{
const char* const kFile = "Runtime/Physics2D/Rigidbody2D.cpp";
const float kDegreesPerRadian = 57.29578f;
// Stays above zero because the library replaces a mass of zero or less on a dynamic body with 1.
const float kMinimumMass = 0.0001f;
const float kMaximumValue = 1000000.0f;

// A value that is neither dynamic nor kinematic ends up as a static body.
b2BodyType LibraryType(int32_t type)
{
    return type == Rigidbody2DMotionState::kDynamic ? b2_dynamicBody : type == Rigidbody2DMotionState::kKinematic ? b2_kinematicBody : b2_staticBody;
}

// Falls back to 0.02 seconds, or 50 steps a second, when there is no time manager. The move
// methods divide by this.
float FixedDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFixedDeltaTime() : 0.02f;
}

} // namespace

// The order matters: the library's reset clears the mass of static and kinematic bodies, which
// UpdateMassData leaves alone, and for dynamic ones UpdateMassData then replaces the library's
// result. A body without an owner keeps what the library computed.
void ResetBodyMassData(b2Body* body)
{
    if (body == nullptr)
        return;
    body->ResetMassData();
    if (uintptr_t owner = body->GetUserData().pointer)
        reinterpret_cast<Rigidbody2D*>(owner)->UpdateMassData();
}

Rigidbody2D::Rigidbody2D(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode), m_State(this) {}

Rigidbody2D::~Rigidbody2D() = default;

// Routes three messages to the component. The callbacks are plain functions without captures, so
// the receiver is cast back to the type it was registered for.
void Rigidbody2D::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(
        TypeOf<Rigidbody2D>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) { static_cast<Rigidbody2D*>(receiver)->TransformChanged(uint32_t(data->value.intValue)); },
        TypeOf<int>());
    // The library skips contact updates between bodies that are both asleep, so a layer change on
    // a sleeping body would otherwise go unnoticed until something woke it.
    handler.RegisterMessageCallback(
        TypeOf<Rigidbody2D>(), kOnLayersChanged, [](Object* receiver, int, MessageData*) { static_cast<Rigidbody2D*>(receiver)->SetSleeping(false); },
        nullptr);
    handler.RegisterMessageCallback(
        TypeOf<Rigidbody2D>(), kOnAnimatorMoveBuiltin,
        [](Object* receiver, int, MessageData* data) {
            if (data->value.pointer)
                static_cast<Rigidbody2D*>(receiver)->AnimatorMoveBuiltin(*static_cast<RootMotionData*>(data->value.pointer));
        },
        TypeOf<RootMotionData>());
}

// The sequence of calls is the stored layout. The version checks are compiled in only for the type
// tree reader; the other transfers use the present fields directly.
template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Data before version 4 said kinematic or not; the body type replaced it.
        if (transfer.IsVersionAtMost(3))
        {
            // The body type is replaced only if the old field was really found, so data lacking it
            // keeps the type already set.
            bool kinematic = false;
            transfer.Transfer(kinematic, "m_IsKinematic");
            if (transfer.DidReadLastField())
                m_State.bodyType = kinematic ? Rigidbody2DMotionState::kKinematic : Rigidbody2DMotionState::kDynamic;
        }
        else
            transfer.Transfer(m_State.bodyType, "m_BodyType", 0x800000);
    }
    else
        transfer.Transfer(m_State.bodyType, "m_BodyType", 0x800000);
    transfer.Transfer(m_State.simulated, "m_Simulated");
    transfer.Transfer(m_State.useFullKinematicContacts, "m_UseFullKinematicContacts");
    transfer.Transfer(m_State.useAutoMass, "m_UseAutoMass");
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_State.linearDrag, "m_LinearDrag");
    transfer.Transfer(m_State.angularDrag, "m_AngularDrag");
    transfer.Transfer(m_State.gravityScale, "m_GravityScale");
    PhysicsMaterial2DReference material{ m_Material };
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(m_State.interpolate, "m_Interpolate");
    transfer.Transfer(m_State.sleepingMode, "m_SleepingMode");
    transfer.Transfer(m_State.collisionDetection, "m_CollisionDetection");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Data of version 1 had only a fixed-angle flag: the rotation bit.
        if (transfer.IsVersionAtMost(1))
        {
            // Touches the rotation bit alone: with rotation and X position frozen, a stored false
            // leaves X frozen and frees the rotation.
            bool fixedAngle = false;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            if (transfer.DidReadLastField())
                m_State.constraints = fixedAngle ? (m_State.constraints | kFreezeRotation) : (m_State.constraints & ~kFreezeRotation);
        }
        else
            transfer.Transfer(m_State.constraints, "m_Constraints", 0x400000);
    }
    else
        transfer.Transfer(m_State.constraints, "m_Constraints", 0x400000);
}

VR_DEFINE_OBJECT_TRANSFERS(Rigidbody2D)

void Rigidbody2D::CheckConsistency()
{
    // Brings stored values into the ranges that the setters and the library calls rely on. Nothing
    // is sent to a body here.
    Super::CheckConsistency();
    // NaN fails every comparison: std::clamp would keep it, these do not.
    auto clampTo = [](float v, float low, float high) { return !(v >= low) ? low : (v > high ? high : v); };
    m_Mass = clampTo(m_Mass, kMinimumMass, kMaximumValue);
    m_State.linearDrag = clampTo(m_State.linearDrag, 0.0f, kMaximumValue);
    m_State.angularDrag = clampTo(m_State.angularDrag, 0.0f, kMaximumValue);
    // NaN is handled apart because clampTo turns it into the lower limit, which here would be a
    // gravity scale of -1000000.
    m_State.gravityScale = std::isnan(m_State.gravityScale) ? 1.0f : clampTo(m_State.gravityScale, -kMaximumValue, kMaximumValue);
    // The unsigned cast tests both ends at once: -1 becomes 4294967295 and fails like 3 does. The
    // replacement values here and below match those of Reset.
    if (uint32_t(m_State.interpolate) >= 3)
        m_State.interpolate = Rigidbody2DMotionState::kNone;
    if (uint32_t(m_State.sleepingMode) >= 3)
        m_State.sleepingMode = 1;
    if (uint32_t(m_State.collisionDetection) >= 2)
        m_State.collisionDetection = 0;
    if (uint32_t(m_State.bodyType) >= 3)
        m_State.bodyType = Rigidbody2DMotionState::kDynamic;
}

// Restores the stored defaults without touching a live body; the values reach it when they are
// next applied.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_State.linearDrag = 0.0f;
    m_State.angularDrag = 0.05f;
    m_State.gravityScale = 1.0f;
    m_State.simulated = true;
    m_State.useAutoMass = false;
    m_State.useFullKinematicContacts = false;
    m_State.constraints = 0;
    m_State.interpolate = Rigidbody2DMotionState::kNone;
    m_State.sleepingMode = 1;
    m_State.collisionDetection = 0;
    m_State.bodyType = Rigidbody2DMotionState::kDynamic;
    m_Material = 0;
}

void Rigidbody2D::LogWarningHere(const char* message) const
{
    DebugLogMessage(message, 0, kFile, 0, kLogModeWarning, GetInstanceID());
}

// Collapses both interpolation poses onto the last recorded transform pose and marks the previous
// one invalid, so that nothing is blended across a jump. transformPose has to be up to date before
// the call, as TransformChanged ensures.
void Rigidbody2D::ResetInterpolation()
{
    m_State.previousPoseValid = false;
    m_State.previousPose = m_State.transformPose;
    m_State.currentPose = m_State.transformPose;
}

// Creates the body if the object is active and has none, then applies the stored settings through
// the normal setters. Which parts run depends on the awake mode bits. On an inactive object
// without a body only the base class does anything.
void Rigidbody2D::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager && GetGameObjectPtr() && GetGameObject().IsActive() && m_State.body == nullptr)
    {
        manager->CreateRigidbodyBody(m_State);
        // A dynamic body got its joints with its mass; a kinematic one gets them here.
        ApplyConstraints(false);
    }
    b2Body* body = m_State.body;
    if (body == nullptr)
        return;
    if ((awakeMode & 7) == 0)
    {
        body->SetEnabled(m_State.simulated);
        // The stored type is passed to its own setter, so old and new are equal and the call would
        // return early without the force flag.
        SetBodyType(m_State.bodyType, true);
        // SetMass refuses to work under auto-mass and would log a warning, so the mass is
        // recomputed from the fixtures instead.
        if (m_State.useAutoMass)
            ResetBodyMassData(body);
        else
            SetMass(m_Mass);
        SetLinearDrag(m_State.linearDrag);
        SetAngularDrag(m_State.angularDrag);
        SetGravityScale(m_State.gravityScale);
        ResetInterpolation();
        // A bullet body gets continuous collision checks against other dynamic bodies too, at a
        // higher cost per step.
        body->SetBullet(m_State.collisionDetection == 1);
        SetSleepMode(m_State.sleepingMode);
        // Mode 0 keeps the body awake. On activation mode 2 starts it asleep and mode 1 awake;
        // without the activated bit those two leave the sleep state as it is.
        if (m_State.sleepingMode == 0)
            SetSleeping(false);
        else if (awakeMode & kAwakeActivated)
            SetSleeping(m_State.sleepingMode == 2);
    }
    // Colliders on this object and below it may have been set up before this body existed, so they
    // are told to look again.
    if (awakeMode & kAwakeCreated)
        AttachChildColliders();
    if (awakeMode == 0 || (awakeMode & (kAwakeCreated | 16)))
    {
        SetMaterial(m_Material);
        manager->RefilterRigidbodyColliders(*this);
    }
}

// The body is taken down before the base class runs, while the game object and its attached
// colliders can still be reached.
void Rigidbody2D::Deactivate(int deactivateMode)
{
    DestroyBody(deactivateMode);
    Super::Deactivate(deactivateMode);
}

void Rigidbody2D::CleanupBeforeDestroy()
{
    // A component that has no body left passes through here without effect.
    DestroyBody(kWillDestroyGameObjectDeactivate);
    Super::CleanupBeforeDestroy();
}

// Takes colliders, joints and body down in that order. Destroying a library body also frees its
// fixtures and joints, so the colliders and the joint pointers held here have to let go of them
// first.
void Rigidbody2D::DestroyBody(int deactivateMode)
{
    b2Body* body = m_State.body;
    if (body == nullptr)
        return;
    if (body->GetFixtureList() != nullptr)
    {
        // The colliders are collected up front because remaking one changes the fixture list being
        // walked.
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        // When only this component goes and the object stays active, its colliders still have to
        // exist, so they are remade; otherwise their fixtures are dropped.
        const bool staysActive = GetGameObjectPtr() && GetGameObject().IsActive();
        for (Collider2D* collider : colliders)
        {
            if (staysActive)
                collider->Recreate(this);
            else
                collider->DestroyFixtures(Collider2D::kDeactivation, deactivateMode != kWillDestroyGameObjectDeactivate);
        }
    }
    // Release mode destroys the freeze joints and clears m_FreezeX and m_FreezeY, which would
    // otherwise point at joints freed along with the body.
    ApplyConstraints(true);
    // No engine joint class exists: every joint left on the body is the
    // library's, released with the body.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->DestroyRigidbodyBody(m_State);
    else
    {
        if (b2World* world = GetPhysics2DWorld())
            world->DestroyBody(body);
        m_State.body = nullptr;
    }
}

// Stores the type even without a body, so that it takes effect when one is made. With a body the
// change is a rebuild: contacts are marked as ending while the old fixtures are still there, the
// colliders are remade, and then type, mass, poses, joints and filtering follow.
void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    const int32_t old = m_State.bodyType;
    m_State.bodyType = type;
    b2Body* body = m_State.body;
    if (body == nullptr || (old == type && !force))
        return;
    EndAttachedContacts();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->Recreate(nullptr);
    body->SetType(LibraryType(type));
    // The library recomputes the mass from the fixtures when the type changes, so the component's
    // own mass has to be put back.
    UpdateMassData();
    if (body->GetType() == b2_staticBody)
    {
        body->SetLinearVelocity(b2Vec2(0, 0));
        body->SetAngularVelocity(0.0f);
    }
    ResetInterpolation();
    // Moves still under way belonged to the old type and are ended with it.
    m_State.FinishMovePosition();
    m_State.FinishMoveRotation();
    ApplyConstraints(false);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RefilterRigidbodyColliders(*this);
}

// The value is clamped, so 0 is stored as 0.0001, and NaN is dropped because std::clamp would let
// it through. Without a body just the member changes.
void Rigidbody2D::SetMass(float mass)
{
    if (m_State.useAutoMass)
    {
        LogWarningHere("Mass cannot be set on the rigid-body when it is using auto-mass.");
        return;
    }
    if (std::isnan(mass))
        return;
    m_Mass = std::clamp(mass, kMinimumMass, kMaximumValue);
    ResetBodyMassData(m_State.body);
}

void Rigidbody2D::SetUseAutoMass(bool autoMass)
{
    if (autoMass == m_State.useAutoMass)
        return;
    m_State.useAutoMass = autoMass;
    // The fixtures' densities differ with and without auto-mass.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->Recreate(nullptr);
    // With auto-mass on, this writes the summed fixture mass into m_Mass. Switching it off again
    // does not bring the earlier mass back: a sum of 2.5 stays as the mass until SetMass is
    // called.
    ResetBodyMassData(m_State.body);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    if (std::isnan(scale))
        return;
    m_State.gravityScale = std::clamp(scale, -kMaximumValue, kMaximumValue);
    b2Body* body = m_State.body;
    // Small differences are not passed on, so setting the same scale again does not wake a
    // sleeping body. A scale of zero does not wake it either, since no new pull acts on it.
    if (body && std::fabs(m_State.gravityScale - body->GetGravityScale()) > 0.000001f)
    {
        body->SetGravityScale(m_State.gravityScale);
        if (m_State.gravityScale != 0.0f)
            body->SetAwake(true);
    }
}

void Rigidbody2D::SetLinearDrag(float drag)
{
    if (std::isnan(drag))
        return;
    m_State.linearDrag = std::clamp(drag, 0.0f, kMaximumValue);
    // During a MovePosition the body's damping is held at zero; a new drag is then just stored, or
    // it would slow the move.
    if (m_State.body && !m_State.movePositionActive)
        m_State.body->SetLinearDamping(m_State.linearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    if (std::isnan(drag))
        return;
    m_State.angularDrag = std::clamp(drag, 0.0f, kMaximumValue);
    // The same rule for MoveRotation, which holds the angular damping at zero.
    if (m_State.body && !m_State.moveRotationActive)
        m_State.body->SetAngularDamping(m_State.angularDrag);
}

// Mode 0 forbids sleep and wakes the body at once; any other mode allows it and leaves the current
// state alone.
void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_State.sleepingMode = mode;
    if (b2Body* body = m_State.body)
    {
        body->SetSleepingAllowed(mode != 0);
        if (mode == 0)
            SetSleeping(false);
    }
}

// Putting a body to sleep also clears its velocities and pending forces in the library, so this is
// more than a pause. Static bodies are not woken.
void Rigidbody2D::SetSleeping(bool sleep)
{
    b2Body* body = m_State.body;
    if (body == nullptr)
        return;
    if (sleep)
        body->SetAwake(false);
    else if (body->GetType() != b2_staticBody)
        body->SetAwake(true);
}

void Rigidbody2D::SetConstraints(int32_t constraints)
{
    m_State.constraints = constraints;
    // Both position joints are rebuilt here even if just one bit changed.
    ApplyConstraints(false);
}

void Rigidbody2D::SetInterpolation(int32_t mode)
{
    // An unknown mode is ignored and not clamped, and setting the current mode again keeps the
    // poses collected so far.
    if (uint32_t(mode) >= 3 || mode == m_State.interpolate)
        return;
    m_State.interpolate = mode;
    ResetInterpolation();
    // The manager gathers its interpolated bodies again when its lists change.
    if (Physics2DManager* manager = GetPhysics2DManager(); manager && m_State.body)
        manager->AddRigidbody(m_State);
}

// A disabled body loses its contacts and takes no part in collisions or stepping, but it keeps its
// fixtures and joints, so enabling it again needs no rebuild.
void Rigidbody2D::SetSimulated(bool simulated)
{
    m_State.simulated = simulated;
    if (m_State.body)
        m_State.body->SetEnabled(simulated);
}

void Rigidbody2D::SetMaterial(int32_t instanceID)
{
    m_Material = instanceID;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->UpdateFixtureMaterials();
}

// The body's position wins over the transform's, since an interpolated transform shows a pose that
// differs from the simulated one. Without a body the transform is used, and without a game object
// the result is zero.
Vector2f Rigidbody2D::GetPosition() const
{
    if (b2Body* body = m_State.body)
        return Vector2f(body->GetPosition().x, body->GetPosition().y);
    if (GetGameObjectPtr() == nullptr)
        return Vector2f(0, 0);
    const Vector3f p = GetGameObject().GetTransform().GetPosition();
    return Vector2f(p.x, p.y);
}

// Degrees, from the same sources as GetPosition. The body's angle is not wrapped: after two full
// turns it reads 720, not 0.
float Rigidbody2D::GetRotation() const
{
    if (b2Body* body = m_State.body)
        return body->GetAngle() * kDegreesPerRadian;
    if (GetGameObjectPtr() == nullptr)
        return 0.0f;
    return GetRotationZAngle(GetGameObject().GetTransform().GetRotation()) * kDegreesPerRadian;
}

// Does not teleport: it sets the velocity that covers the distance in one fixed step, so
// collisions along the way still count. From x = 1 to x = 1.5 with a step of 0.02 the velocity is
// 0.5 / 0.02 = 25 units per second.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    b2Body* body = m_State.body;
    if (m_State.bodyType == Rigidbody2DMotionState::kStatic && body)
    {
        LogWarningHere("Cannot use 'MovePosition' on a static body.");
        return;
    }
    if (body == nullptr)
        return;
    // A non-finite target would put NaN into the body and through it into the world.
    if (!std::isfinite(target.x) || !std::isfinite(target.y))
    {
        LogWarningHere("Rigidbody2D.MovePosition needs a finite position; the move is ignored.");
        return;
    }
    // The velocity is saved by the first call alone. A second call before the move has ended would
    // otherwise save the velocity of the move itself.
    if (!m_State.movePositionActive)
    {
        const b2Vec2 v = body->GetLinearVelocity();
        m_State.savedVelocity = Vector2f(v.x, v.y);
    }
    if (body->GetType() != b2_staticBody)
    {
        const float dt = FixedDeltaTime();
        const b2Vec2 velocity = (1.0f / dt) * (b2Vec2(target.x, target.y) - body->GetPosition());
        if (velocity.x != 0.0f || velocity.y != 0.0f)
            body->SetAwake(true);
        body->SetLinearVelocity(velocity);
    }
    // Damping scales the velocity down during the step, and the body would stop short of the
    // target.
    body->SetLinearDamping(0.0f);
    m_State.movePositionActive = true;
}

// The turning counterpart of MovePosition: an angular velocity that reaches the angle in one fixed
// step.
void Rigidbody2D::MoveRotation(float degrees)
{
    b2Body* body = m_State.body;
    if (m_State.bodyType == Rigidbody2DMotionState::kStatic && body)
    {
        LogWarningHere("Cannot use 'MoveRotation' on a static body.");
        return;
    }
    if (body == nullptr)
        return;
    if (!std::isfinite(degrees))
    {
        LogWarningHere("Rigidbody2D.MoveRotation needs a finite angle; the move is ignored.");
        return;
    }
    const float difference = degrees * 0.017453292f - body->GetAngle();
    // Wraps the difference into half a turn either way, so the body takes the shorter path. From
    // 350 to 10 degrees the raw difference is -340 and the wrapped one +20, which at a step of
    // 0.02 gives about 17.45 radians per second.
    const float wrapped = std::atan2(std::sin(difference), std::cos(difference));
    if (!m_State.moveRotationActive)
        m_State.savedAngularVelocity = body->GetAngularVelocity();
    // A body with frozen rotation gets no velocity, but the move still counts as active.
    if (body->GetType() != b2_staticBody && !body->IsFixedRotation())
    {
        const float velocity = wrapped / FixedDeltaTime();
        if (velocity != 0.0f)
            body->SetAwake(true);
        body->SetAngularVelocity(velocity);
    }
    body->SetAngularDamping(0.0f);
    m_State.moveRotationActive = true;
}

// Ignored without a warning for bodies that are not dynamic and for non-finite forces.
void Rigidbody2D::AddForce(const Vector2f& force, int32_t mode)
{
    b2Body* body = m_State.body;
    if (body == nullptr || m_State.bodyType != Rigidbody2DMotionState::kDynamic || !std::isfinite(force.x) || !std::isfinite(force.y))
        return;
    // Mode 0 is a force spread over the coming step, any other mode an impulse that changes the
    // velocity at once. On a mass of 2, a value of 10 adds 0.1 units per second in one step of
    // 0.02 as a force, but 5 as an impulse.
    if (mode == 0)
        body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
    else
        body->ApplyLinearImpulseToCenter(b2Vec2(force.x, force.y), true);
}

// Gives the body the component's mass in place of the fixtures' sum. The fixtures decide the shape
// of the distribution, meaning centre and inertia, and the inertia is then scaled to m_Mass. Both
// ResetBodyMassData and ApplyConstraints come here after the library has reset its own figures.
void Rigidbody2D::UpdateMassData()
{
    b2Body* body = m_State.body;
    // The library's own reset already gave static and kinematic bodies no mass.
    if (body == nullptr || body->GetType() != b2_dynamicBody)
        return;
    float summed = 0.0f;
    float inertia = 0.0f;
    b2Vec2 centroid(0, 0);
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        // Sensors and fixtures without density add neither mass nor inertia, so they do not shift
        // the centre.
        if (fixture->GetDensity() == 0.0f || fixture->IsSensor())
            continue;
        b2MassData data;
        fixture->GetMassData(&data);
        summed += data.mass;
        centroid += data.mass * data.center;
        inertia += data.I;
    }
    // Without any mass the centre stays at the body origin, and the sum becomes 1 to keep the
    // division below valid; auto-mass then yields a mass of 1.
    if (summed > 0.0f)
        centroid *= 1.0f / summed;
    else
        summed = 1.0f;
    if (m_State.useAutoMass)
        summed = m_Mass = std::clamp(summed, kMinimumMass, kMaximumValue);
    float bodyInertia;
    if (body->IsFixedRotation())
        bodyInertia = 0.0f;
    else if (inertia > 0.0f)
    {
        // Fixture inertias are about the body origin, so the parallel-axis share is taken off. For
        // one fixture of mass 2, centre (1, 0) and inertia 3, this leaves 3 - 2 = 1; with m_Mass 4
        // it scales to 1 * 4 / 2 = 2. The tiny minimum keeps rounding from making it zero or
        // negative.
        const float aboutCentre = std::max(inertia - summed * b2Dot(centroid, centroid), 1.1920929e-7f);
        bodyInertia = m_UseCustomInertia ? m_CustomInertia : aboutCentre * m_Mass / summed;
    }
    else
        bodyInertia = m_UseCustomInertia ? m_CustomInertia : 1.0f;
    b2MassData data;
    data.mass = m_Mass;
    data.center = m_UseCustomCenterOfMass ? b2Vec2(m_CustomCenterOfMass.x, m_CustomCenterOfMass.y) : centroid;
    // The library takes the inertia about the body origin.
    data.I = bodyInertia > 0.0f ? bodyInertia + m_Mass * b2Dot(data.center, data.center) : 0.0f;
    body->SetMassData(&data);
    // The centre of mass may have moved, and the freeze joints are anchored there.
    ApplyConstraints(false);
}

// Brings the body's fixed-rotation flag and its two position joints in line with the constraint
// bits. Rotation is a flag on the body; a frozen axis needs a joint to the ground body. With
// releaseOnly the joints are removed and none are left behind.
void Rigidbody2D::ApplyConstraints(bool releaseOnly)
{
    b2Body* body = m_State.body;
    b2World* world = GetPhysics2DWorld();
    if (body == nullptr || world == nullptr)
        return;
    const bool fixed = (m_State.constraints & kFreezeRotation) != 0;
    if (body->IsFixedRotation() != fixed)
    {
        // The library resets the mass data on this change; ours follows and
        // comes back here for the joints.
        body->SetFixedRotation(fixed);
        if (body->GetType() == b2_dynamicBody)
        {
            // UpdateMassData calls back into this method. By then the flag already matches, so the
            // nested call skips this block, makes the joints and ends the recursion. In release
            // mode the code goes on below to destroy the joints that call made.
            UpdateMassData();
            if (!releaseOnly)
                return;
        }
    }
    // Old joints go even when the bits are unchanged, because their anchors hold the place and
    // centre of mass from when they were made.
    for (b2Joint** joint : { &m_FreezeX, &m_FreezeY })
        if (*joint)
        {
            world->DestroyJoint(*joint);
            *joint = nullptr;
        }
    if (releaseOnly || m_State.bodyType == Rigidbody2DMotionState::kStatic)
        return;
    b2Body* ground = GetPhysics2DGroundBody();
    if (ground == nullptr)
        return;
    // A wheel joint lets the body slide along its axis and turn freely, but blocks movement across
    // the axis. That is a frozen coordinate without a frozen rotation.
    auto make = [&](const b2Vec2& axis) {
        b2WheelJointDef def;
        def.Initialize(ground, body, body->GetWorldCenter(), axis);
        // Otherwise the library would suppress contacts between this body and the ground body for
        // as long as the joint exists.
        def.collideConnected = true;
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        // No spring along the free axis.
        b2LinearStiffness(def.stiffness, def.damping, 0.0f, 0.7f, ground, body);
        return world->CreateJoint(&def);
    };
    // The axis is the direction left free.
    if (m_State.constraints & kFreezePositionX)
        m_FreezeX = make(b2Vec2(0, 1));
    // With both joints present the centre of mass is pinned, while the body can still turn unless
    // rotation is frozen too.
    if (m_State.constraints & kFreezePositionY)
        m_FreezeY = make(b2Vec2(1, 0));
}

// Lists each attached collider once, however many fixtures it owns. Fixtures owned by A, B and A
// give a count of 2.
size_t Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    out.clear();
    if (m_State.body == nullptr)
        return 0;
    for (b2Fixture* fixture = m_State.body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (uintptr_t owner = fixture->GetUserData().pointer)
            out.push_back(reinterpret_cast<Collider2D*>(owner));
    // std::unique removes neighbouring duplicates only, so the pointers are sorted first. The
    // resulting order follows addresses and has no other meaning.
    std::sort(out.begin(), out.end());
    out.resize_uninitialized(size_t(std::unique(out.begin(), out.end()) - out.begin()));
    return out.size();
}

// Has to run before the colliders are remade or moved to another type, while their contacts can
// still be found by collider.
void Rigidbody2D::EndAttachedContacts()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        manager->MarkColliderContactsEnding(collider);
}

// Walks the hierarchy with an explicit stack, starting at this object. Children that carry a
// Rigidbody2D of their own are visited as well.
void Rigidbody2D::AttachChildColliders()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&GetGameObject().GetTransform());
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        GameObject* go = t->GetGameObjectPtr();
        // Children are pushed further down, so an inactive object cuts off its whole branch.
        if (go == nullptr || !go->IsActive())
            continue;
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (Collider2D* collider = dynamic_object_cast<Collider2D>(&go->GetComponentAtIndex(i)))
                if (collider->GetEnabled())
                    collider->OnAttachedRigidbodyChanged();
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            stack.push_back(&t->GetChild(i));
    }
}

// Returns the nearest rigidbody at or above the object. The one given as skip is passed over,
// which lets a search ignore a particular body; inactive objects are passed over too, but the walk
// goes on to their parents.
Rigidbody2D* Rigidbody2D::FindRigidbodyForCollider(GameObject& go, const Rigidbody2D* skip)
{
    for (Transform* t = &go.GetTransform(); t != nullptr; t = t->GetParent())
    {
        GameObject* owner = t->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive())
            continue;
        Rigidbody2D* rigidbody = owner->QueryComponent<Rigidbody2D>();
        if (rigidbody && rigidbody != skip)
            return rigidbody;
    }
    return nullptr;
}

// Carries a transform change over to the body. In the mask, bit 1 stands for a changed position
// and bit 2 for a changed rotation, as used below.
void Rigidbody2D::TransformChanged(uint32_t mask)
{
    b2Body* body = m_State.body;
    Physics2DManager* manager = GetPhysics2DManager();
    if (body == nullptr || manager == nullptr)
        return;
    const bool notificationsOn = manager->GetColliderTransformMessagesEnabled();
    // With the messages switched off, the change is dropped for static bodies, for a state that is
    // being written and for awake dynamic bodies. Kinematic and sleeping dynamic bodies still
    // follow their transform.
    if (!notificationsOn)
        if (body->GetType() == b2_staticBody || m_State.writing || (body->GetType() == b2_dynamicBody && body->IsAwake()))
            return;
    if (mask & 0x80)
        manager->AddRigidbody(m_State);
    const bool animationMade = (mask & 0x40) && body->GetType() != b2_staticBody;
    Transform& transform = GetGameObject().GetTransform();
    if (m_State.interpolate != Rigidbody2DMotionState::kNone && body->GetType() == b2_dynamicBody && (mask & kChangedThroughAncestor) && (mask & 3))
    {
        // An ancestor moved a transform that shows an interpolated or extrapolated
        // pose, not the body's: the body keeps its own pose and is carried by the
        // ancestor's move (from the pose shown to the pose now), so its fall goes on.
        CarryByAncestor(transform);
        return;
    }
    bool moved = (mask & 1) != 0;
    // An interpolated transform differs from the body by design. If it is still within 0.0001 of
    // the last recorded pose on both axes, it was not moved, and the body must not be pulled onto
    // the displayed position.
    if (moved && m_State.interpolate == Rigidbody2DMotionState::kInterpolate && m_State.previousPoseValid)
    {
        const Vector3f p = transform.GetPosition();
        moved = std::fabs(p.x - m_State.transformPose.position.x) > 0.0001f || std::fabs(p.y - m_State.transformPose.position.y) > 0.0001f;
    }
    if (mask & 3)
    {
        // Recorded before ResetInterpolation below, which copies this pose into the other two.
        m_State.transformPose.position = transform.GetPosition();
        m_State.transformPose.rotation = transform.GetRotation();
        // The half that did not change is taken from the body, so a pure rotation does not reset
        // its simulated position.
        const b2Vec2 position = (mask & 1) ? b2Vec2(m_State.transformPose.position.x, m_State.transformPose.position.y) : body->GetPosition();
        const float angle = (mask & 2) ? GetRotationZAngle(m_State.transformPose.rotation) : body->GetAngle();
        const bool repositioned = (mask & 2) || moved;
        if (repositioned)
        {
            body->SetTransform(position, angle);
            manager->RefilterRigidbodyColliders(*this);
            // The joints' ground anchors still mark the old place and would drag the body back, so
            // they are made again at the new one.
            ApplyConstraints(false);
        }
        // An outside move cancels interpolation and the pending move of the matching kind. Changes
        // flagged as made by animation reposition the body but leave both running.
        if (notificationsOn && !animationMade)
        {
            if (repositioned)
                ResetInterpolation();
            if (mask & 1)
                m_State.FinishMovePosition();
            if (mask & 2)
                m_State.FinishMoveRotation();
        }
    }
    // Joints of the engine would be made again here; no engine joint class exists.
}

// Applies the ancestor's rigid motion to the body and to both interpolation poses alike, keeping
// their offsets from the shown pose. If the transform was shown at (0, 5) with the body at (0,
// 4.8) and is now at (3, 5), the body goes to (3, 4.8). Its velocity is not changed.
void Rigidbody2D::CarryByAncestor(Transform& transform)
{
    b2Body* body = m_State.body;
    // A copy, since transformPose is overwritten further down while the old pose is still the
    // reference for the calculation.
    const Rigidbody2DPose shown = m_State.transformPose;
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    // The conjugate is the inverse of a unit quaternion, so this is the rotation from the shown
    // pose to the present one.
    const Quaternionf turn = NormalizeSafe(rotation * Quaternionf(-shown.rotation.x, -shown.rotation.y, -shown.rotation.z, shown.rotation.w));
    auto carry = [&](Rigidbody2DPose& pose) {
        pose.position = position + RotateVectorByQuat(turn, pose.position - shown.position);
        pose.rotation = NormalizeSafe(turn * pose.rotation);
    };
    carry(m_State.currentPose);
    carry(m_State.previousPose);
    // The body has no depth of its own; using the shown z keeps the offset within the plane.
    const Vector3f at = position + RotateVectorByQuat(turn, Vector3f(body->GetPosition().x, body->GetPosition().y, shown.position.z) - shown.position);
    body->SetTransform(b2Vec2(at.x, at.y), body->GetAngle() + GetRotationZAngle(rotation) - GetRotationZAngle(shown.rotation));
    // The next carry is measured from here; without this the same ancestor move would be applied
    // twice.
    m_State.transformPose.position = position;
    m_State.transformPose.rotation = rotation;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RefilterRigidbodyColliders(*this);
    ApplyConstraints(false);
}

// Turns an animator's root motion into movement of the body. A kinematic body is placed directly,
// while a dynamic one gets a velocity and a MoveRotation so that it still collides. The applied
// flag is tested first and set last, so one motion is consumed once.
void Rigidbody2D::AnimatorMoveBuiltin(RootMotionData& motion)
{
    b2Body* body = m_State.body;
    if (body == nullptr || body->GetType() == b2_staticBody || motion.applied)
        return;
    Quaternionf rotation = motion.targetRotation;
    // A quaternion and its negative describe the same rotation. A non-negative w keeps the angle
    // within 180 degrees either way: z and w both at -0.7071 give 90 degrees and not -270.
    if (rotation.w < 0.0f)
        rotation = Quaternionf(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
    const float angle = 2.0f * std::atan2(rotation.z, rotation.w);
    if (body->GetType() == b2_kinematicBody)
        body->SetTransform(body->GetPosition() + b2Vec2(motion.deltaPosition.x, motion.deltaPosition.y), angle);
    else
    {
        Physics2DManager* manager = GetPhysics2DManager();
        const Vector2f velocity = manager ? manager->GetRigidbodyVelocity(*this) : Vector2f(0, 0);
        // Cancels the share of gravity that the animation takes over. With weight 0.25, scale 1,
        // mass 2 and gravity -9.81, the force is 0.75 * 2 * 9.81 = 14.715 upwards; at weight 1 it
        // is zero.
        if (m_State.gravityScale > 0.0f)
            if (const Physics2DSettings* settings = GetPhysics2DSettings())
                AddForce(settings->m_Gravity * (-(1.0f - motion.gravityWeight) * m_State.gravityScale * m_Mass), 0);
        TimeManager* time = GetTimeManagerPtr();
        // Root motion is a displacement per frame, so it is divided by the frame time and not the
        // fixed step. A zero frame time gives no animated velocity.
        const float dt = time ? time->GetDeltaTime() : 0.0f;
        const Vector3f animated = dt > 0.0f ? motion.deltaPosition * (1.0f / dt) : Vector3f(0, 0, 0);
        const Quaternionf world = GetGameObject().GetTransform().GetRotation();
        const Vector3f localAnimated = InverseRotateVectorByQuat(world, animated);
        const Vector3f localVelocity = InverseRotateVectorByQuat(world, Vector3f(velocity.x, velocity.y, 0));
        // Blended in the object's own space, so "vertical" follows its rotation. Sideways speed
        // comes from the animation alone; the y part mixes simulated and animated speed, and at
        // weight 1 the body keeps its own fall speed.
        const Vector3f local(localAnimated.x, motion.gravityWeight * localVelocity.y + (1.0f - motion.gravityWeight) * localAnimated.y, localAnimated.z);
        const Vector3f result = RotateVectorByQuat(world, local);
        if (result.x != 0.0f || result.y != 0.0f)
            body->SetAwake(true);
        body->SetLinearVelocity(b2Vec2(result.x, result.y));
        MoveRotation(angle * kDegreesPerRadian);
    }
    body->SetAwake(true);
    motion.applied = true;
}
