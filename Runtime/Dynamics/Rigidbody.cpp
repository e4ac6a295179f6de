/*
 * Keeps one kit body in step with a component's stored settings and its Transform. Awake makes the
 * body or moves it into the world through Create, pushes settings and then the pose; Deactivate
 * can take it out again with its state intact, and CleanupBeforeDestroy frees it. The fields
 * outlive the body, so many setters work without one and the values are pushed once it exists.
 * Forces and kinematic targets also need m_InScene. Poses come from the Transform through
 * TransformChanged or from callers through the Set and Move methods, and m_StateFlags records
 * which of the two gave the latest kinematic target.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/KitConversions.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
using KitConversions::FromKit;
using KitConversions::IsFinite;
using KitConversions::KitQuat;
using KitConversions::KitVec;
const char* const kFile = "Runtime/Dynamics/Rigidbody.cpp";
// The floor also applies to loaded values in CheckConsistency; the ceiling is applied in SetMass
// alone.
constexpr float kMinimumMass = 1e-7f;
constexpr float kMaximumMass = 1e9f;
constexpr float kEpsilon = 1.1920929e-7f;

// Accepts lengths within 0.01 of one: (0, 0, 0, 1.005) passes, while (0, 0, 0, 1.02) and the zero
// quaternion fail.
bool IsValidRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

PhysicsKit::Kit& Kit() { return PhysicsKit::GetKit(); }

// A message with a negative index or without a supported bit answers false whatever the mask
// holds. The modulo keeps the shift below 32, since a wider shift of a 32-bit value is undefined.
bool Supported(uint32_t mask, const MessageIdentifier& message)
{
    return (message.options & MessageIdentifier::kMessageSupportedMask) != 0 && message.index >= 0 &&
        (mask & (1u << (uint32_t(message.index) % 32))) != 0;
}
} // namespace

// The low byte of each result is zero, which lets SupportedMessagesDidChange OR it into a filter
// word whose low byte belongs to something else.
uint32_t ContactReportRequest(uint32_t supportedMessages)
{
    // Stay is tested first because its value holds the enter/exit bits plus 0x800, so it covers
    // those messages too.
    if (Supported(supportedMessages, kOnCollisionStay))
        return 0x14020800u;
    if (Supported(supportedMessages, kOnCollisionEnter) || Supported(supportedMessages, kOnCollisionExit))
        return 0x14020000u;
    return 0;
}

Rigidbody::Rigidbody(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode) {}

// The kit body is not freed here but in ReleaseBody, which CleanupBeforeDestroy calls. ReleaseBody
// also nulls this pointer, so the second delete does nothing.
Rigidbody::~Rigidbody()
{
    delete m_Interpolation;
}

// The callbacks are captureless lambdas that cast the receiver back to Rigidbody; the transform
// message carries its change mask as an int, the animator message a pointer to the motion record.
void Rigidbody::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Rigidbody>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) { static_cast<Rigidbody*>(receiver)->TransformChanged(uint32_t(data->value.intValue)); },
        TypeOf<int>());
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Rigidbody>(), kOnAnimatorMoveBuiltin,
        [](Object* receiver, int, MessageData* data) {
            if (data->value.pointer != nullptr)
                static_cast<Rigidbody*>(receiver)->AnimatorMove(*static_cast<RootMotionData*>(data->value.pointer));
        },
        TypeOf<RootMotionData>());
}

// The applied flag in the shared record makes the motion count once: a record already marked is
// ignored, and one used here is marked at the end. Without a body it stays unmarked.
void Rigidbody::AnimatorMove(RootMotionData& motion)
{
    if (m_Body == nullptr || motion.applied)
        return;
    if (m_IsKinematic)
    {
        // The position is a step added to the body's present one, while the rotation is an
        // absolute target.
        SetPosition(GetPosition() + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        // The animation sets the velocity in the body's own frame; the gravity
        // weight keeps that much of the body's own vertical speed, and the
        // rest of gravity is taken away (an acceleration, whatever the mass).
        const Quaternionf rotation = GetRotation();
        const TimeManager* time = GetTimeManagerPtr();
        const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // A step of 0.1 over 0.02 s becomes a velocity of 5. With no time manager or a zero delta
        // the animated velocity is zero, which avoids the division.
        const Vector3f animated = InverseRotateVectorByQuat(rotation, dt > 0.0f ? motion.deltaPosition * (1.0f / dt) : Vector3f(0, 0, 0));
        const Vector3f own = InverseRotateVectorByQuat(rotation, GetVelocity());
        const float w = motion.gravityWeight;
        // With w = 0.25, own.y = -4 and animated.y = 2 the vertical speed is -1 + 1.5 = 0.5; w = 1
        // keeps the body's own speed and w = 0 takes the animated one.
        const Vector3f local(animated.x, w * own.y + (1.0f - w) * animated.y, animated.z);
        // With gravity -9.81 and w = 0.25 this adds +7.3575, leaving a net -2.4525. At w = 1 the
        // vector is zero and AddForce drops it.
        if (m_UseGravity)
            if (const PhysicsManager* manager = GetPhysicsManagerPtr())
                AddForce(manager->GetGravity() * (w - 1.0f), kAcceleration);
        SetVelocity(RotateVectorByQuat(rotation, local));
        MoveRotation(motion.targetRotation);
    }
    motion.applied = true;
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The floats pass through locals so that a value read can be tested before it reaches its
    // field; when writing, the local only carries the field out.
    float mass = m_Mass;
    transfer.Transfer(mass, "m_Mass");
    float drag = m_Drag;
    transfer.Transfer(drag, "m_Drag");
    float angularDrag = m_AngularDrag;
    transfer.Transfer(angularDrag, "m_AngularDrag");
    if constexpr (TransferFunction::IsReading())
    {
        // Non-finite stored numbers keep the values there were.
        if (std::isfinite(mass))
            m_Mass = mass;
        if (std::isfinite(drag))
            m_Drag = drag;
        if (std::isfinite(angularDrag))
            m_AngularDrag = angularDrag;
    }
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // Three one-byte fields end here and 32-bit ones follow.
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        // Version 1 data held a single flag instead of the bit mask: true becomes 0x70, all three
        // rotation bits, and a false or absent flag becomes 0.
        if (transfer.IsVersionAtMost(1))
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = transfer.DidReadLastField() && freezeRotation ? kFreezeRotation : 0;
        }
        else
            transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    // Only the stored mode is read, not the applied copy, so ApplyAllSettings can still see the
    // difference and push it to an existing body.
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

VR_DEFINE_OBJECT_TRANSFERS(Rigidbody)

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also catches NaN, which a plain "mass <= minimum" would let through.
    // A mass of 0 or -5 becomes the minimum.
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
}

// An existing body is reset through the setters so that the kit receives the defaults; without
// one, writing the fields is enough, as Create pushes them later.
void Rigidbody::Reset()
{
    Super::Reset();
    if (m_Body)
    {
        SetMass(1.0f);
        // Both drags are written first and sent together, because the kit takes them in one call.
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        Kit().SetDamping(m_Body, m_Drag, m_AngularDrag);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_Constraints = 0;
        // Stored and applied copies change together, since the setter compares against the applied
        // one and would otherwise see a difference that is not there.
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
    }
    m_Interpolate = kNoInterpolation;
}

// Brings the body to the requested state: does nothing without a physics world or when already
// there, moves an existing body in or out, or makes a new one with the stored settings. A body may
// exist outside the world, as it does for an inactive game object.
void Rigidbody::Create(bool addToScene)
{
    PhysicsKit::World* world = GetPhysicsWorld();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (world == nullptr)
        return;
    if (m_Body && m_InScene == addToScene)
        return;
    PhysicsKit::Kit& kit = Kit();
    if (m_Body)
    {
        // Moving in or out of the world: the body keeps its state.
        if (addToScene)
            kit.AddBody(m_Body);
        else
            kit.RemoveBody(m_Body);
        m_InScene = addToScene;
    }
    else
    {
        m_Body = kit.CreateBody(world, this);
        if (manager)
        {
            // Iteration counts are held to 1..255, so a manager setting of 0 becomes 1 and 300
            // becomes 255.
            kit.SetSolverIterations(m_Body, std::clamp(manager->m_DefaultSolverIterations, 1, 255),
                std::clamp(manager->m_DefaultSolverVelocityIterations, 1, 255));
            kit.SetSleepThreshold(m_Body, manager->m_SleepThreshold);
        }
        // A unit tensor stands in until UpdateMassDistribution works from the shapes; that method
        // uses the same value for a body with no solid shape.
        kit.SetInertia(m_Body, PhysicsKit::Vec3{ 1, 1, 1 });
        kit.SetMass(m_Body, m_Mass);
        kit.SetDamping(m_Body, m_Drag, m_AngularDrag);
        kit.SetGravityEnabled(m_Body, m_UseGravity);
        kit.SetKinematic(m_Body, m_IsKinematic);
        kit.SetContinuous(m_Body, m_CollisionDetection != 0);
        // Marks the mode as pushed, so the ApplyAllSettings that may follow in Awake does not send
        // it again.
        m_AppliedCollisionDetection = m_CollisionDetection;
        PushConstraints();
        m_InScene = addToScene;
        if (addToScene)
            kit.AddBody(m_Body);
    }
    // Shapes need their contact report bits, and the manager its trigger-stay registration, to
    // match the messages the game object handles now.
    if (addToScene && GetGameObjectPtr())
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    // Must come after m_InScene is updated, as the record is kept only for a body in the world.
    UpdateInterpolationNode();
}

void Rigidbody::ReleaseBody()
{
    if (m_Body)
    {
        // The shapes are copied into a local array first, so colliders can let go of theirs during
        // the walk. They do so before DestroyBody, while the body still exists.
        PhysicsKit::Shape* shapes[64];
        const size_t count = std::min<size_t>(Kit().GetShapes(m_Body, shapes, 64), 64);
        for (size_t i = 0; i < count; ++i)
            if (Collider* collider = static_cast<Collider*>(Kit().GetShapeUserData(shapes[i])))
                collider->ReleaseShape();
        Kit().DestroyBody(m_Body);
        m_Body = nullptr;
        m_InScene = false;
    }
    delete m_Interpolation;
    m_Interpolation = nullptr;
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthLink.Unlink();
}

// Feeds each field back through its own setter. The kinematic state goes first because SetMass can
// reach UpdateMassDistribution, which takes a different path for a kinematic body.
void Rigidbody::ApplyAllSettings()
{
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    // SetDrag and SetAngularDrag return early when the value equals the field, as it would here,
    // so the damping is sent directly.
    if (m_Body)
        Kit().SetDamping(m_Body, m_Drag, m_AngularDrag);
    SetUseGravity(m_UseGravity);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
}

void Rigidbody::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    // Has to be read before Create, which fills in m_Body.
    const bool fresh = m_Body == nullptr;
    Create(GetGameObjectPtr() && GetGameObject().IsActive());
    if ((awakeMode & 1) == 0)
        ApplyAllSettings();
    UpdateInterpolationNode();
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        SyncPoseFromTransform();
    // The flag describes a kinematic target, which a dynamic body does not have.
    if (!m_IsKinematic)
        m_StateFlags &= ~kTargetFromTransform;
    // Colliders that woke first made static shapes: they move onto the new body.
    if ((fresh || (awakeMode & kAwakeActivated)) && m_Body && GetGameObjectPtr())
        GetGameObject().GetTransform().BroadcastMessageToSubtree(kForceRecreateCollider);
    UpdateSortingDepth();
}

// Keeps the depth link in the manager's list for the Transform's present depth, or in none while
// the body is out of the world. Awake calls it after Create because it depends on m_InScene.
void Rigidbody::UpdateSortingDepth()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!m_InScene || !manager || !GetGameObjectPtr())
    {
        m_DepthLink.Unlink();
        return;
    }
    // A component is awoken more than once as it is added: a body already in
    // its list stays there (and the depth warning is not repeated).
    const int32_t depth = GetGameObject().GetTransform().GetDepth();
    if (m_DepthLink.IsInList() && depth == m_SortingDepth)
        return;
    m_DepthLink.Unlink();
    m_SortingDepth = depth;
    manager->SetRigidbodyDepth(depth, m_DepthLink);
}

// The caller must make sure there is a game object. A kinematic body gets the pose both as its
// target and directly, so the two agree; the target is set only in the world.
void Rigidbody::SyncPoseFromTransform()
{
    if (!m_Body)
        return;
    Transform& transform = GetGameObject().GetTransform();
    const PhysicsKit::Pose pose{ KitVec(transform.GetPosition()), KitQuat(transform.GetRotation()) };
    if (m_IsKinematic)
    {
        if (m_InScene)
            Kit().SetKinematicTarget(m_Body, pose);
        m_StateFlags |= kTargetFromTransform;
    }
    Kit().SetPose(m_Body, pose);
}

void Rigidbody::Deactivate(int deactivateMode)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveTriggerPairsOfRigidbody(*this);
    // A body about to be destroyed with its game object is not moved out first, as
    // CleanupBeforeDestroy frees it. Otherwise it stays allocated outside the world, ready for the
    // next Awake.
    if (deactivateMode != kWillDestroyGameObjectDeactivate)
        Create(false);
    m_DepthLink.Unlink();
    Super::Deactivate(deactivateMode);
}

void Rigidbody::CleanupBeforeDestroy()
{
    // The pairs are dropped before ReleaseBody, while the body and its shapes still exist.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveTriggerPairsOfRigidbody(*this);
    ReleaseBody();
    Super::CleanupBeforeDestroy();
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (!m_Body)
        return;
    const uint32_t request = ContactReportRequest(mask);
    // Trigger stay is registered with the manager; it has no part in the shapes' report bits.
    if (Supported(mask, kOnTriggerStay))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->EnableTriggerStayForRigidbody(*this);
    PhysicsKit::Shape* shapes[64];
    const size_t count = std::min<size_t>(Kit().GetShapes(m_Body, shapes, 64), 64);
    for (size_t i = 0; i < count; ++i)
    {
        PhysicsKit::FilterData filter = Kit().GetShapeFilter(shapes[i]);
        // Replaces everything above the low byte: 0x14020805 with an enter-only request becomes
        // 0x14020005, and with no request 0x00000005.
        filter.word0 = (filter.word0 & 0xFF) | request;
        Kit().SetShapeFilter(shapes[i], filter);
    }
}

// Infinity and NaN are refused, but a finite value out of range is clamped: 2e9 becomes 1e9 and -1
// becomes 1e-7.
void Rigidbody::SetMass(float mass)
{
    if (!std::isfinite(mass))
        return;
    m_Mass = mass < kMinimumMass ? kMinimumMass : std::min(mass, kMaximumMass);
    // With automatic inertia the recalculation sends the mass itself; with a hand-set tensor only
    // the mass goes to the kit and the tensor stays.
    if (m_AutomaticInertia)
        UpdateMassDistribution();
    else if (m_Body)
        Kit().SetMass(m_Body, m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    if (!std::isfinite(drag) || drag == m_Drag)
        return;
    m_Drag = drag;
    if (m_Body)
        Kit().SetDamping(m_Body, m_Drag, m_AngularDrag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!std::isfinite(drag) || drag == m_AngularDrag)
        return;
    m_AngularDrag = drag;
    if (m_Body)
        Kit().SetDamping(m_Body, m_Drag, m_AngularDrag);
}

// Recomputes whichever of inertia and centre of mass is still automatic and leaves hand-set parts
// as they were. A kinematic body only gets its mass; the rest is worked out when SetIsKinematic
// makes it dynamic.
void Rigidbody::UpdateMassDistribution()
{
    if (!m_Body)
        return;
    PhysicsKit::Kit& kit = Kit();
    if (m_IsKinematic)
    {
        kit.SetMass(m_Body, m_Mass);
        return;
    }
    if (!m_AutomaticInertia && !m_AutomaticCenterOfMass)
        return;
    PhysicsKit::Shape* shapes[64];
    const size_t count = std::min<size_t>(kit.GetShapes(m_Body, shapes, 64), 64);
    bool solid = false;
    // Triggers do not count as matter; one solid shape is enough to end the search.
    for (size_t i = 0; i < count && !solid; ++i)
        solid = !kit.IsShapeTrigger(shapes[i]);
    if (!solid)
    {
        if (m_AutomaticCenterOfMass)
        {
            // Only the position returns to the origin; the pose's rotation holds the inertia axes
            // and is kept.
            PhysicsKit::Pose center = kit.GetCenterOfMass(m_Body);
            center.position = PhysicsKit::Vec3{ 0, 0, 0 };
            kit.SetCenterOfMass(m_Body, center);
        }
        if (m_AutomaticInertia)
        {
            kit.SetMass(m_Body, m_Mass);
            kit.SetInertia(m_Body, PhysicsKit::Vec3{ 1, 1, 1 });
        }
    }
    else
    {
        // Saved because SetMassFromShapes works out mass properties anew; a hand-set tensor and
        // its axes are put back afterwards.
        const PhysicsKit::Vec3 tensor = kit.GetInertia(m_Body);
        const PhysicsKit::Quat axes = kit.GetCenterOfMass(m_Body).rotation;
        kit.SetMassFromShapes(m_Body, m_Mass, m_AutomaticCenterOfMass);
        if (!m_AutomaticInertia)
        {
            PhysicsKit::Pose center = kit.GetCenterOfMass(m_Body);
            center.rotation = axes;
            kit.SetCenterOfMass(m_Body, center);
            kit.SetInertia(m_Body, tensor);
        }
    }
    if (m_Constraints != 0)
        ApplyConstraints();
}

void Rigidbody::SetCenterOfMass(const Vector3f& position)
{
    if (!IsFinite(position))
        return;
    // Cleared before the update below, which would otherwise move the centre back to the origin on
    // a body without solid shapes.
    m_AutomaticCenterOfMass = false;
    if (m_Body)
    {
        PhysicsKit::Pose center = Kit().GetCenterOfMass(m_Body);
        center.position = KitVec(position);
        Kit().SetCenterOfMass(m_Body, center);
    }
    // Inertia that is still automatic has to follow the new centre.
    UpdateMassDistribution();
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutomaticInertia = false;
    if (m_Body && IsValidRotation(rotation))
    {
        PhysicsKit::Pose center = Kit().GetCenterOfMass(m_Body);
        center.rotation = KitQuat(rotation);
        Kit().SetCenterOfMass(m_Body, center);
    }
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutomaticInertia = false;
    // The negated test rejects NaN as well as small values, and IsFinite rejects infinity. One bad
    // axis is enough: (1, 0, 1) is refused.
    if (!(tensor.x > kEpsilon && tensor.y > kEpsilon && tensor.z > kEpsilon) || !IsFinite(tensor))
    {
        DebugLogMessage("Inertia tensor must be larger then zero in all coordinates.", 0, kFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_Body)
        Kit().SetInertia(m_Body, KitVec(tensor));
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (!IsFinite(velocity) || !m_Body)
        return;
    // Frozen world axes are zeroed so that a caller cannot set a speed along them: (3, 2, 1) with
    // only x frozen becomes (0, 2, 1).
    Vector3f v = velocity;
    if (m_Constraints & kFreezePositionX)
        v.x = 0;
    if (m_Constraints & kFreezePositionY)
        v.y = 0;
    if (m_Constraints & kFreezePositionZ)
        v.z = 0;
    Kit().SetLinearVelocity(m_Body, KitVec(v));
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Body ? FromKit(Kit().GetLinearVelocity(m_Body)) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (!IsFinite(velocity) || !m_Body)
        return;
    Vector3f w = velocity;
    if (m_Constraints & kFreezeRotationX)
        w.x = 0;
    if (m_Constraints & kFreezeRotationY)
        w.y = 0;
    if (m_Constraints & kFreezeRotationZ)
        w.z = 0;
    Kit().SetAngularVelocity(m_Body, KitVec(w));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Body ? FromKit(Kit().GetAngularVelocity(m_Body)) : Vector3f(0, 0, 0);
}

// Called after changes that could set a resting body moving. Kinematic bodies and those outside
// the world are left alone.
void Rigidbody::WakeIfSleeping()
{
    if (m_Body && !m_IsKinematic && m_InScene && Kit().IsSleeping(m_Body))
        Kit().WakeUp(m_Body);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Body)
    {
        // Compares with the old field, which is why m_UseGravity is written last. Only switching
        // gravity on wakes the body.
        if (use && !m_UseGravity)
            WakeIfSleeping();
        Kit().SetGravityEnabled(m_Body, use);
    }
    m_UseGravity = use;
}

void Rigidbody::PushConstraints()
{
    if (!m_Body)
        return;
    // A factor of 0 locks an axis and 1 frees it. Mask 0x14 (position y, rotation x) gives linear
    // (1, 0, 1) and angular (0, 1, 1).
    auto free = [this](int32_t bit) { return (m_Constraints & bit) ? 0.0f : 1.0f; };
    Kit().SetLinearFactor(m_Body, PhysicsKit::Vec3{ free(kFreezePositionX), free(kFreezePositionY), free(kFreezePositionZ) });
    Kit().SetAngularFactor(m_Body, PhysicsKit::Vec3{ free(kFreezeRotationX), free(kFreezeRotationY), free(kFreezeRotationZ) });
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // Finds bits that were set and no longer are: 0x0E to 0x0A frees 0x04 and wakes the body,
    // while 0x0A to 0x0E frees nothing and lets it sleep.
    const bool cleared = (m_Constraints & ~constraints) != 0;
    if (cleared)
        WakeIfSleeping();
    m_Constraints = constraints;
    PushConstraints();
    UpdateMassDistribution();
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (!m_Body || Kit().IsKinematic(m_Body) == kinematic)
        return;
    Kit().SetKinematic(m_Body, kinematic);
    UpdateInterpolationNode();
    UpdateMassDistribution();
    // The kit has the last word on the state. WakeIfSleeping tests this field, so it must be right
    // before the call below.
    m_IsKinematic = Kit().IsKinematic(m_Body);
    m_StateFlags &= ~kTargetFromTransform;
    if (!m_IsKinematic)
        WakeIfSleeping();
}

// Needs a body, which both callers check. It rewrites bits 2 to 4 of word2 from the applied copies
// and keeps the rest: mode 1 gives 0x4, mode 2 gives 0xC, and disabled detection adds 0x10, so
// mode 2 without detection gives 0x1C.
void Rigidbody::PushCollisionFilter()
{
    PhysicsKit::Shape* shapes[64];
    const size_t count = std::min<size_t>(Kit().GetShapes(m_Body, shapes, 64), 64);
    for (size_t i = 0; i < count; ++i)
    {
        PhysicsKit::FilterData filter = Kit().GetShapeFilter(shapes[i]);
        filter.word2 &= ~0x1Cu;
        if (m_AppliedCollisionDetection == 1)
            filter.word2 |= 0x4;
        else if (m_AppliedCollisionDetection == 2)
            filter.word2 |= 0xC;
        if (!m_AppliedDetectCollisions)
            filter.word2 |= 0x10;
        Kit().SetShapeFilter(shapes[i], filter);
    }
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // Tests the applied mode, not the stored one, because loading changes only the stored one. The
    // applied copy must then be set before PushCollisionFilter, which reads it.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (!m_Body)
        return;
    Kit().SetContinuous(m_Body, mode != 0);
    PushCollisionFilter();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = detect;
    if (m_Body)
        PushCollisionFilter();
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationNode();
}

// Keeps a record exactly while interpolation is on, the body is in the world and a manager exists.
// A record already there is left as it is, so changing between the two modes keeps its history.
void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate != kNoInterpolation && m_InScene && manager)
    {
        if (m_Interpolation == nullptr)
        {
            m_Interpolation = new RigidbodyInterpolation();
            m_Interpolation->body = this;
            manager->LinkInterpolation(*m_Interpolation);
        }
        return;
    }
    delete m_Interpolation;
    m_Interpolation = nullptr;
}

void Rigidbody::ResetInterpolation()
{
    if (m_Interpolation)
        m_Interpolation->skip = 1;
}

void Rigidbody::TransformChanged(uint32_t mask)
{
    if (!m_Body)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // While the manager has these messages turned off, an awake dynamic body keeps its simulated
    // pose; sleeping and kinematic bodies still follow the Transform.
    if (manager && !manager->GetColliderTransformMessagesEnabled() && !m_IsKinematic && !Kit().IsSleeping(m_Body))
        return;
    Transform& transform = GetGameObject().GetTransform();
    PhysicsKit::Pose pose = Kit().GetPose(m_Body);
    if (!m_IsKinematic && m_Interpolation && m_Interpolation->shown && (mask & kChangedThroughAncestor) && (mask & (kPositionChanged | kRotationChanged)))
    {
        // An ancestor moved a transform that shows an interpolated or extrapolated
        // pose, not the body's: the body keeps its own pose and is carried by the
        // ancestor's move (from the pose shown to the pose now), so its fall goes on.
        CarryByAncestor(transform);
        return;
    }
    // A change of scale alone also sends the full pose. With a single part changed, the other
    // stays as the kit has it, since an interpolated Transform may show something else.
    const bool both = ((mask & kPositionChanged) && (mask & kRotationChanged)) || (mask & kScaleChanged);
    if (both)
        pose = PhysicsKit::Pose{ KitVec(transform.GetPosition()), KitQuat(transform.GetRotation()) };
    else if (mask & kRotationChanged)
        pose.rotation = KitQuat(transform.GetRotation());
    else if (mask & kPositionChanged)
        pose.position = KitVec(transform.GetPosition());
    else
        return;
    if (m_IsKinematic)
    {
        // A move by animation sets only the target, leaving the step to take the body there; other
        // moves also place it at once.
        if (!(mask & kChangedByAnimation))
            Kit().SetPose(m_Body, pose);
        if (both)
        {
            if (m_InScene)
                Kit().SetKinematicTarget(m_Body, pose);
        }
        else if (mask & kRotationChanged)
            SetKinematicTargetRotation(FromKit(pose.rotation));
        else
            SetKinematicTargetPosition(FromKit(pose.position));
        m_StateFlags |= kTargetFromTransform;
    }
    else
    {
        Kit().SetPose(m_Body, pose);
        // The move is a teleport, so the next blend must not start from the old pose. Show then
        // records what the Transform displays, the starting point CarryByAncestor measures from.
        ResetInterpolation();
        if (m_Interpolation)
            m_Interpolation->Show(FromKit(pose.position), FromKit(pose.rotation));
    }
}

// Needs a record that has been shown. If an ancestor shifts the Transform from (0, 5, 0) to (10,
// 5, 0) while the body is at (0, 4.9, 0), the offset of -0.1 in y is kept and the body goes to
// (10, 4.9, 0).
void Rigidbody::CarryByAncestor(Transform& transform)
{
    RigidbodyInterpolation& record = *m_Interpolation;
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    // The conjugate of a unit quaternion is its inverse, so this is the turn from the rotation
    // shown to the present one.
    const Quaternionf turn = rotation * Quaternionf(-record.shownRotation.x, -record.shownRotation.y, -record.shownRotation.z, record.shownRotation.w);
    auto carry = [&](const Vector3f& p) { return position + RotateVectorByQuat(turn, p - record.shownPosition); };
    const PhysicsKit::Pose pose = Kit().GetPose(m_Body);
    Kit().SetPose(m_Body, PhysicsKit::Pose{ KitVec(carry(FromKit(pose.position))), KitQuat(NormalizeSafe(turn * FromKit(pose.rotation))) });
    // The previous pose is carried too, so blending stays between two poses on the same side of
    // the move.
    record.previousPosition = carry(record.previousPosition);
    record.previousRotation = NormalizeSafe(turn * record.previousRotation);
    // Comes last, because carry reads shownPosition through the reference and would go wrong if it
    // changed earlier.
    record.Show(position, rotation);
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    if (!m_InScene)
        return;
    PhysicsKit::Pose target;
    // Builds on a target already set, so a position and a rotation given one after the other both
    // survive. m_InScene implies a body, so m_Body needs no test.
    if (!Kit().GetKinematicTarget(m_Body, target))
        target = Kit().GetPose(m_Body);
    target.position = KitVec(position);
    Kit().SetKinematicTarget(m_Body, target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    if (!m_InScene)
        return;
    PhysicsKit::Pose target;
    if (!Kit().GetKinematicTarget(m_Body, target))
        target = Kit().GetPose(m_Body);
    target.rotation = KitQuat(rotation);
    Kit().SetKinematicTarget(m_Body, target);
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Body ? FromKit(Kit().GetPose(m_Body).position) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Body ? FromKit(Kit().GetPose(m_Body).rotation) : Quaternionf(0, 0, 0, 1);
}

// Teleports: the pose is written at once, a dynamic body's interpolation restarts, and a kinematic
// body's target moves along with the pose and is marked as not coming from the Transform.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (!m_Body || !IsFinite(position))
        return;
    PhysicsKit::Pose pose = Kit().GetPose(m_Body);
    pose.position = KitVec(position);
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(position);
        m_StateFlags &= ~kTargetFromTransform;
    }
    else
        ResetInterpolation();
    Kit().SetPose(m_Body, pose);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!IsValidRotation(rotation))
    {
        DebugLogMessage("Rotation quaternions must be unit length.", 0, kFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (!m_Body)
        return;
    PhysicsKit::Pose pose = Kit().GetPose(m_Body);
    pose.rotation = KitQuat(rotation);
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_StateFlags &= ~kTargetFromTransform;
    }
    else
        ResetInterpolation();
    Kit().SetPose(m_Body, pose);
}

// Unlike SetPosition, a kinematic body gets only a target, and a dynamic one is placed without
// restarting interpolation, so the move is still smoothed.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (!m_Body || !IsFinite(position))
        return;
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(position);
        m_StateFlags &= ~kTargetFromTransform;
        return;
    }
    PhysicsKit::Pose pose = Kit().GetPose(m_Body);
    pose.position = KitVec(position);
    Kit().SetPose(m_Body, pose);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    // Checked before the body, so a bad rotation is reported even when there is none.
    if (!IsValidRotation(rotation))
    {
        DebugLogMessage("Rotation quaternions must be unit length.", 0, kFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (!m_Body)
        return;
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_StateFlags &= ~kTargetFromTransform;
        return;
    }
    PhysicsKit::Pose pose = Kit().GetPose(m_Body);
    pose.rotation = KitQuat(rotation);
    Kit().SetPose(m_Body, pose);
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    if (!m_Body || !m_InScene || m_IsKinematic || !IsFinite(force))
        return;
    if (force.x == 0 && force.y == 0 && force.z == 0)
        return;
    switch (mode)
    {
        case kImpulse:
            Kit().AddForce(m_Body, KitVec(force), PhysicsKit::kImpulse);
            break;
        case kVelocityChange:
            // The kit divides an impulse by the mass, so multiplying first cancels it: a change of
            // 3 at mass 2 is sent as 6. Acceleration below does the same with a force.
            Kit().AddForce(m_Body, KitVec(force * m_Mass), PhysicsKit::kImpulse);
            break;
        case kAcceleration:
            Kit().AddForce(m_Body, KitVec(force * m_Mass), PhysicsKit::kForce);
            break;
        // Takes kForce and any mode value not listed above.
        default:
            Kit().AddForce(m_Body, KitVec(force), PhysicsKit::kForce);
            break;
    }
}
