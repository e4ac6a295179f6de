#pragma once

// The component that makes a game object's 3D body: one kit body, its stored
// settings (mass, drags, gravity, kinematic state, interpolation, constraints,
// collision detection) pushed into it, its pose kept in step with the
// Transform. Colliders of the game object and its children attach their shapes
// to it; it never makes shapes itself. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsList.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"
#include "shims/PhysicsKit/PhysicsKit.h"

class Collider;
class Rigidbody;

// Owned by an interpolating body, linked into the manager's list: the pose
// before the last fixed step, whether the body was teleported since, and the
// pose last shown on its transform (which lags or leads the body's).
struct RigidbodyInterpolation
{
    PhysicsListNode<RigidbodyInterpolation> link{ this };
    Vector3f previousPosition{ 0, 0, 0 };
    Quaternionf previousRotation{ 0, 0, 0, 1 };
    Vector3f shownPosition{ 0, 0, 0 };
    Quaternionf shownRotation{ 0, 0, 0, 1 };
    bool shown = false;

    void Show(const Vector3f& position, const Quaternionf& rotation)
    {
        shownPosition = position;
        shownRotation = rotation;
        shown = true;
    }
    Rigidbody* body = nullptr;
    int32_t skip = 1;
};

struct RootMotionData;

class Rigidbody : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(Rigidbody, Voror::Component)
public:
    enum Interpolation : uint8_t
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };
    enum ForceMode
    {
        kForce = 0,
        kImpulse = 1,
        kVelocityChange = 2,
        kAcceleration = 5
    };
    // Constraint bits: freeze position x/y/z, freeze rotation x/y/z.
    enum : int32_t
    {
        kFreezePositionX = 1 << 1,
        kFreezePositionY = 1 << 2,
        kFreezePositionZ = 1 << 3,
        kFreezeRotationX = 1 << 4,
        kFreezeRotationY = 1 << 5,
        kFreezeRotationZ = 1 << 6,
        kFreezeRotation = 0x70
    };
    // State bit 0: this step's kinematic target came from the Transform.
    enum : uint32_t
    {
        kTargetFromTransform = 1
    };

    Rigidbody(MemLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static void InitializeClass();

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    // Setters refuse non-finite values (the old value stays).
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    void SetUseGravity(bool use);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetConstraints(int32_t constraints);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    void SetInterpolation(uint8_t mode);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    void SetCenterOfMass(const Vector3f& position);
    void SetInertiaTensor(const Vector3f& tensor);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void AddForce(const Vector3f& force, int32_t mode);

    // Mass properties from the shapes (colliders call it when theirs change).
    void UpdateMassDistribution();
    // Constraints hold through the kit's axis factors; nothing is left to do after a step.
    void ApplyConstraints() {}
    // Hands the depth link to the manager under the Transform's depth.
    void UpdateSortingDepth();
    // The handler of "OnTransformChanged".
    void TransformChanged(uint32_t mask);
    // The handler of "OnAnimatorMoveBuiltin": a kinematic body is moved there,
    // a dynamic one gets the velocity and the turn that take it there.
    void AnimatorMove(RootMotionData& motion);

    PhysicsKit::Body* GetKitBody() const { return m_Body; }
    bool IsInScene() const { return m_InScene; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    RigidbodyInterpolation* GetInterpolationRecord() const { return m_Interpolation; }
    PhysicsListNode<Rigidbody>& GetDepthLink() { return m_DepthLink; }

private:
    void CarryByAncestor(Transform& transform);
    void Create(bool addToScene);
    void ReleaseBody();
    void ApplyAllSettings();
    void PushConstraints();
    void PushCollisionFilter();
    void WakeIfSleeping();
    void SyncPoseFromTransform();
    void UpdateInterpolationNode();
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    void ResetInterpolation();

    PhysicsListNode<Rigidbody> m_DepthLink{ this };
    int32_t m_SortingDepth = -1;
    PhysicsKit::Body* m_Body = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InScene = false;
    bool m_AutomaticInertia = true;
    bool m_AutomaticCenterOfMass = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    uint8_t m_Interpolate = 0;
    uint32_t m_StateFlags = 0;
    RigidbodyInterpolation* m_Interpolation = nullptr;
};

// Messages of a body's supported-message mask (the contact report request of its shapes).
uint32_t ContactReportRequest(uint32_t supportedMessages);
