// The records the physics glue fills for scripts' collision callbacks
// (Collision, Collision2D, ControllerColliderHit; their field order is the
// engine's) and the 2D query filter with its range normalisation.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
// EnginePhysicsQueries.h only forward declares this type, so code that calls its members needs
// this header.
struct Collider : Component
{
    Component* get_attachedRigidbody();
};

// Which sides of a character controller met something in its last move.
enum class CollisionFlags : int32_t
{
    // The values are single bits and can be combined, so test them with a mask: a result of 6 is
    // Above and Below.
    None = 0,
    Sides = 1,
    Above = 2,
    Below = 4,
};

struct CharacterController : Collider
{
    // Moves by `motion` (world units), sliding along what it meets; one
    // OnControllerColliderHit follows per shape it ended against.
    CollisionFlags Move(Vector3 motion);
};

// One 3D collision as a script receives it. The plain getters return the stored fields unchanged;
// the transform and game object are derived through Side.
struct Collision : ScriptRuntime::Object
{
    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    // Can be null or no longer alive, which is why Side checks it before use.
    Component* m_Rigidbody;
    Collider* m_Collider;
    ScriptRuntime::Array* m_Contacts;

    Vector3 get_collisionImpulse() { return m_Impulse; }
    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    Component* get_rigidbody() { return m_Rigidbody; }
    Collider* get_collider() { return m_Collider; }
    Transform* get_transform();
    GameObject* get_gameObject();
    ScriptRuntime::Array* get_contacts() { return m_Contacts; }
    ScriptRuntime::Object* GetEnumerator();
    Vector3 get_legacyRelativeVelocity() { return m_RelativeVelocity; }
    Vector3 get_legacyZeroVector() { return Vector3{0, 0, 0}; }
    Component* get_legacyOther();

private:
    Component* Side();
};

// The 2D counterpart of Collision. It keeps ids instead of pointers, so its object getters reflect
// what the engine finds at the time of the call.
struct Collision2D : ScriptRuntime::Object
{
    int32_t m_ColliderID;
    int32_t m_OtherColliderID;
    int32_t m_RigidbodyID;
    int32_t m_OtherRigidbodyID;
    ScriptRuntime::Array* m_Contacts;
    Vector2 m_RelativeVelocity;
    // A 32-bit integer flag; get_enabled accepts exactly 1 and reads any other value as false.
    int32_t m_ContactEnabled;

    Component* get_collider();
    Component* get_otherSideCollider();
    Component* get_rigidbody();
    Component* get_otherSideRigidbody();
    Transform* get_transform();
    GameObject* get_gameObject();
    ScriptRuntime::Array* get_contacts() { return m_Contacts; }
    Vector2 get_relativeVelocity() { return m_RelativeVelocity; }
    bool get_enabled() { return m_ContactEnabled == 1; }

private:
    Component* Side();
};

// What a character controller's move ran into. Body, game object and transform are all reached
// through m_HitCollider.
struct ControllerColliderHit : ScriptRuntime::Object
{
    Component* m_Controller;
    Collider* m_HitCollider;
    Vector3 m_HitPoint;
    Vector3 m_HitNormal;
    Vector3 m_MotionDirection;
    float m_MotionLength;
    // Any nonzero value reads as true, while the setter writes only 0 or 1.
    int32_t m_PushFlag;

    Component* get_controller() { return m_Controller; }
    Collider* get_collider() { return m_HitCollider; }
    Component* get_rigidbody();
    GameObject* get_gameObject();
    Transform* get_transform();
    Vector3 get_point() { return m_HitPoint; }
    Vector3 get_normal() { return m_HitNormal; }
    Vector3 get_motionDirection() { return m_MotionDirection; }
    float get_motionLength() { return m_MotionLength; }
    bool get_pushFlag() { return m_PushFlag != 0; }
    void set_pushFlag(bool value) { m_PushFlag = value ? 1 : 0; }
};

// Script-side form of the filter, with one-byte flags. The engine takes ContactFilter2DNative
// instead: with the usual alignment this struct is 28 bytes and that one 44, so the two cannot be
// passed for each other.
struct ContactFilter2D
{
    bool m_HitTriggers;
    bool m_UseLayerMask;
    bool m_UseDepth;
    bool m_DepthOutside;
    bool m_UseNormalAngle;
    bool m_NormalAngleOutside;
    int32_t m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    float m_MinNormalAngle;
    float m_MaxNormalAngle;

    // Just under a full turn, so a clamped angle never reaches 360.
    static constexpr float kNormalAngleUpperLimit = 359.9999f;

    void CheckConsistency();
    // Setting a mask also switches the layer test on, even when the mask is 0.
    void SetLayerMask(int32_t mask)
    {
        m_LayerMask = mask;
        m_UseLayerMask = true;
    }
    // Stores both limits before normalising, because CheckConsistency may swap them; SetDepth(5,
    // -2) leaves -2 and 5.
    void SetDepth(float minDepth, float maxDepth)
    {
        m_MinDepth = minDepth;
        m_MaxDepth = maxDepth;
        m_UseDepth = true;
        CheckConsistency();
    }
    static ContactFilter2D CreateLegacyFilter(int32_t layerMask, float minDepth, float maxDepth);
};

// The engine's layout of a filter: each flag widened to 32 bits.
struct ContactFilter2DNative
{
    int32_t flags[6];
    int32_t layerMask;
    float minDepth, maxDepth, minNormalAngle, maxNormalAngle;

    static ContactFilter2DNative From(const ContactFilter2D& f);
};

void DefinePhysicsResults(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
