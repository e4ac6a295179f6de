#pragma once

// The component that gives a game object a body in the 2D world. Its stored
// settings go into the library body; the colliders on it and on descendants
// without a nearer body put their fixtures on that body. Its mass data is
// always ours (SetMassData after every reset of the library's), position
// constraints are wheel joints to the ground body, and the kinematic moves
// last until the end of the next step. The settings the manager reads each
// step live in the embedded motion record. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Physics2D/Physics2DManager.h"

class b2Body;
class b2Joint;
class Collider2D;
struct RootMotionData;

class Rigidbody2D : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(Rigidbody2D, Voror::Component)
public:
    // Constraint bits.
    enum : int32_t
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4
    };

    Rigidbody2D(MemLabel label, ObjectCreationMode mode);
    ~Rigidbody2D() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static void InitializeClass();

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    void CleanupBeforeDestroy() override;

    // Body type 0 dynamic, 1 kinematic, 2 static; `force` re-applies an unchanged type.
    void SetBodyType(int32_t type, bool force = false);
    int32_t GetBodyType() const { return m_State.bodyType; }
    // kg, clamped to [0.0001, 1e6]; refused with a warning under auto-mass.
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetUseAutoMass(bool autoMass);
    bool GetUseAutoMass() const { return m_State.useAutoMass; }
    void SetGravityScale(float scale);
    float GetGravityScale() const { return m_State.gravityScale; }
    void SetLinearDrag(float drag);
    void SetAngularDrag(float drag);
    // 0 never sleeps, 1 starts awake, 2 starts asleep.
    void SetSleepMode(int32_t mode);
    int32_t GetSleepMode() const { return m_State.sleepingMode; }
    void SetSleeping(bool sleep);
    void SetConstraints(int32_t constraints);
    int32_t GetConstraints() const { return m_State.constraints; }
    void SetInterpolation(int32_t mode);
    void SetSimulated(bool simulated);
    bool GetUseFullKinematicContacts() const { return m_State.useFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool full) { m_State.useFullKinematicContacts = full; }
    void SetMaterial(int32_t instanceID);
    int32_t GetMaterial() const { return m_Material; }

    // The body position; without a body the transform's world x, y.
    Vector2f GetPosition() const;
    // Degrees about z; without a body the transform's.
    float GetRotation() const;
    // Moves at the speed that reaches `target` by the end of the next step.
    void MovePosition(const Vector2f& target);
    // Turns the short way to `degrees` by the end of the next step.
    void MoveRotation(float degrees);
    // Mode 0 a force, any other an impulse; dynamic bodies only.
    void AddForce(const Vector2f& force, int32_t mode);

    // Our mass data into the body: run after every library reset of it.
    void UpdateMassData();
    // The wheel joints of the position constraints made again (or, with
    // `releaseOnly`, only released).
    void ApplyConstraints(bool releaseOnly);
    // The distinct colliders whose fixtures are on the body.
    size_t GetAttachedColliders(dynamic_array<Collider2D*>& out) const;
    // The handlers of "OnTransformChanged" and "OnAnimatorMoveBuiltin".
    void TransformChanged(uint32_t mask);
    void AnimatorMoveBuiltin(RootMotionData& motion);

    b2Body* GetBody() const { return m_State.body; }
    b2Joint* GetConstraintJoint(int axis) const { return axis == 0 ? m_FreezeX : m_FreezeY; }
    Rigidbody2DMotionState& GetMotionState() { return m_State; }
    const Rigidbody2DMotionState& GetMotionState() const { return m_State; }
    void ResetInterpolation();

    // The first rigid body on `go` or an ancestor, whose game object is
    // active, other than `skip`.
    static Rigidbody2D* FindRigidbodyForCollider(GameObject& go, const Rigidbody2D* skip);

private:
    void CarryByAncestor(Transform& transform);
    void DestroyBody(int deactivateMode);
    void AttachChildColliders();
    void EndAttachedContacts();
    void LogWarningHere(const char* message) const;

    Rigidbody2DMotionState m_State;
    float m_Mass = 1.0f;
    int32_t m_Material = 0;
    bool m_UseCustomCenterOfMass = false;
    bool m_UseCustomInertia = false;
    Vector2f m_CustomCenterOfMass{ 0, 0 };
    float m_CustomInertia = 1.0f;
    b2Joint* m_FreezeX = nullptr;
    b2Joint* m_FreezeY = nullptr;
};

// The library's reset of a body's mass data followed by ours for a body with
// a rigid body; what every place that changes a body's fixtures or type calls.
void ResetBodyMassData(b2Body* body);
