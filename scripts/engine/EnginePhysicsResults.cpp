/*
 * Turns the contact and collision records filled by the physics glue into what scripts can query,
 * and normalises the 2D query filter. The 3D records hold object pointers and answer from them
 * directly, while the 2D ones hold instance ids and ask the engine for the object on each call. A
 * collision's transform or game object is found through Side, which prefers a live rigidbody to
 * the collider, and then through a helper that vets the object. Contacts are walked by an
 * enumerator class that GetEnumerator looks up by name, so DefinePhysicsResults must have
 * registered it first, along with the records, components and filter.
 */
#include "scripts/engine/EnginePhysicsResults.h"

#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "scripts/engine/EngineObjects.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
// The contact records are only passed through: their layout is the glue's.
struct ContactPoint
{
    // Registered in this same order by DefinePhysicsResults; a field added or moved here has to
    // change there and in the glue as well.
    Vector3 m_Point;
    Vector3 m_Normal;
    // The two colliders are held as instance ids, not as pointers.
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;
    float m_Separation;
};

// The 2D contact names both its colliders and its bodies by 32-bit ids. No method here reads the
// fields; they are declared to give an array element its size and the registration its offsets.
struct ContactPoint2D
{
    Vector2 m_Point;
    Vector2 m_Normal;
    Vector2 m_RelativeVelocity;
    float m_Separation;
    float m_NormalImpulse;
    float m_TangentImpulse;
    int32_t m_Collider;
    int32_t m_OtherCollider;
    int32_t m_Rigidbody;
    int32_t m_OtherRigidbody;
    int32_t m_Enabled;
};

// Engine components the records name; their members come with their engines.
struct Collider2D : Component
{
};

// Walks an array of value records, each boxed as it is read.
struct ArrayEnumerator : ScriptRuntime::Object
{
    ScriptRuntime::Array* array;
    // Position of the current element: -1 before the first one, the array's length once the walk
    // is over.
    int32_t index;

    // Steps first and tests afterwards, and stops at the length, so repeated calls at the end keep
    // returning false. With two contacts the index goes -1, 0, 1, 2 and the results are true,
    // true, false. With an empty array the first call moves to 0 and returns false.
    bool MoveNext()
    {
        if (index < ScriptRuntime::GetArrayLength(array))
            ++index;
        return index < ScriptRuntime::GetArrayLength(array);
    }
    ScriptRuntime::Object* get_Current()
    {
        // The index lies outside the array both before the first MoveNext and after the last one,
        // so both ends are tested before an element address is computed.
        if (index < 0 || index >= ScriptRuntime::GetArrayLength(array))
            ScriptRuntime::ThrowSystemException("InvalidOperationException", "Enumeration has either not started or has already finished.");
        // The element class is taken from the array itself, so the box has the type and size of
        // whichever value record the array holds.
        ScriptRuntime::Class* element = ScriptRuntime::GetElementClass(ScriptRuntime::GetObjectClass(array));
        return ScriptRuntime::Box(element, ScriptRuntime::ArrayElementAddress(array, index));
    }
    // Puts the cursor back before the first element; MoveNext has to run again before get_Current
    // gives a value.
    void Reset() { index = -1; }
};

// The engine's answer is cast to Component without a type check. It is looked up again on each
// call and nothing is cached in the record.
Component* ColliderFromId(int32_t id) { return static_cast<Component*>(EngineCall::Physics2D_GetColliderFromInstanceID(id)); }
Component* RigidbodyFromId(int32_t id) { return static_cast<Component*>(EngineCall::Physics2D_GetRigidbodyFromInstanceID(id)); }

// Shared by the transform getters of all three hit records, so that a missing object is caught by
// RequireObject before the member call uses it.
Transform* TransformOf(Component* c)
{
    RequireObject(c);
    return c->get_transform();
}

// Does for the game object getters what TransformOf does for the transform ones.
GameObject* OwnerOf(Component* c)
{
    RequireObject(c);
    return c->get_gameObject();
}

// True for NaN as well as for both infinities.
bool NotFinite(float v) { return !std::isfinite(v); }
} // namespace

Component* Collider::get_attachedRigidbody() { return static_cast<Component*>(EngineCall::Collider_get_attachedRigidbody(this)); }

// The binding takes the motion by address, so the by-value parameter serves as its storage for the
// length of the call. The integer result is a bit set: 5 means Sides and Below together.
CollisionFlags CharacterController::Move(Vector3 motion) { return CollisionFlags(EngineCall::CharacterController_INTERNAL_CALL_Move(this, &motion)); }

// The object that stands for the other side of the collision. A collider without a body, or whose
// body is no longer alive, is represented by the collider itself.
Component* Collision::Side() { return ObjectIsAlive(m_Rigidbody) ? m_Rigidbody : m_Collider; }
Transform* Collision::get_transform() { return TransformOf(Side()); }
GameObject* Collision::get_gameObject() { return OwnerOf(Side()); }
// Tests only the pointer, whereas Side asks ObjectIsAlive; the two can therefore differ for a body
// that is set but no longer alive.
Component* Collision::get_legacyOther() { return m_Rigidbody != nullptr ? m_Rigidbody : m_Collider; }

// Gives each caller its own cursor over the same contact array. The array is shared, not copied,
// so a change to its elements during a walk is seen by that walk.
ScriptRuntime::Object* Collision::GetEnumerator()
{
    // The name must match the one under which DefinePhysicsResults registers ArrayEnumerator,
    // because the cast does not check the class.
    auto* e = static_cast<ArrayEnumerator*>(ScriptRuntime::NewObject(EngineApiClass("VororEngine", "ContactEnumerator")));
    e->array = m_Contacts;
    // A new object's zeroed index would point at the first element, and the first MoveNext would
    // then skip it.
    e->index = -1;
    return e;
}

Component* Collision2D::get_collider() { return ColliderFromId(m_ColliderID); }
Component* Collision2D::get_otherSideCollider() { return ColliderFromId(m_OtherColliderID); }
Component* Collision2D::get_rigidbody() { return RigidbodyFromId(m_RigidbodyID); }
Component* Collision2D::get_otherSideRigidbody() { return RigidbodyFromId(m_OtherRigidbodyID); }
// Same preference as in Collision, but each get_rigidbody call is a separate engine lookup, so a
// live body is looked up twice.
Component* Collision2D::Side() { return ObjectIsAlive(get_rigidbody()) ? get_rigidbody() : get_collider(); }
Transform* Collision2D::get_transform() { return TransformOf(Side()); }
GameObject* Collision2D::get_gameObject() { return OwnerOf(Side()); }

// The record stores no body, so it is asked from the collider that was hit. The collider is vetted
// first because the call goes through it.
Component* ControllerColliderHit::get_rigidbody()
{
    RequireObject(m_HitCollider);
    return m_HitCollider->get_attachedRigidbody();
}
GameObject* ControllerColliderHit::get_gameObject() { return OwnerOf(m_HitCollider); }
Transform* ControllerColliderHit::get_transform() { return TransformOf(m_HitCollider); }

// Brings the depth and angle ranges into a form where both ends are finite and the minimum is not
// above the maximum. The use and outside flags are left as they are, and running it a second time
// changes nothing.
void ContactFilter2D::CheckConsistency()
{
    // Infinite or NaN depths become the largest finite float of the matching sign, which leaves
    // that end effectively open. This comes before the swap because a comparison with NaN is false
    // and would leave the pair unordered.
    if (NotFinite(m_MinDepth))
        m_MinDepth = -3.40282347e38f;
    if (NotFinite(m_MaxDepth))
        m_MaxDepth = 3.40282347e38f;
    // Reversed limits are accepted: a depth range given as 5 to -2 is stored as -2 to 5.
    if (m_MaxDepth < m_MinDepth)
        std::swap(m_MinDepth, m_MaxDepth);
    // NaN is replaced before clamping, by the widest value for its end: 0 for the minimum and the
    // upper limit for the maximum. Infinities need no case of their own, since the clamp brings
    // them to a limit.
    m_MinNormalAngle = std::isnan(m_MinNormalAngle) ? 0.0f : Mathf::Clamp(m_MinNormalAngle, 0.0f, kNormalAngleUpperLimit);
    m_MaxNormalAngle = std::isnan(m_MaxNormalAngle) ? kNormalAngleUpperLimit : Mathf::Clamp(m_MaxNormalAngle, 0.0f, kNormalAngleUpperLimit);
    // Ordered after clamping. A minimum of 400 with a maximum of 90 is first clamped to 359.9999
    // and 90, then swapped to 90 and 359.9999. A range meant to wrap, such as 350 to 10, becomes
    // 10 to 350.
    if (m_MaxNormalAngle < m_MinNormalAngle)
        std::swap(m_MinNormalAngle, m_MaxNormalAngle);
}

// Builds the filter for queries that take a plain layer mask and depth range. Both restrictions
// are switched on, even for a mask with every bit set or an unbounded depth.
ContactFilter2D ContactFilter2D::CreateLegacyFilter(int32_t layerMask, float minDepth, float maxDepth)
{
    // The zero initialisation matters: it leaves the normal angle test and both outside flags off,
    // since nothing below sets them.
    ContactFilter2D f{};
    // Read from the engine at each call, so a filter follows the 2D world's trigger setting as it
    // was when the filter was made.
    f.m_HitTriggers = EngineCall::Physics2D_get_queriesHitTriggers();
    f.m_LayerMask = layerMask;
    f.m_UseLayerMask = true;
    f.m_UseDepth = true;
    f.m_MinDepth = minDepth;
    f.m_MaxDepth = maxDepth;
    // Has to follow the depth assignments, since callers may pass infinities or a reversed range.
    f.CheckConsistency();
    return f;
}

ContactFilter2DNative ContactFilter2DNative::From(const ContactFilter2D& f)
{
    // Everything is matched by position, so the order here must follow the fields of
    // ContactFilter2DNative. The inner braces fill the six flags, each bool becoming 0 or 1.
    return {{f.m_HitTriggers, f.m_UseLayerMask, f.m_UseDepth, f.m_DepthOutside, f.m_UseNormalAngle, f.m_NormalAngleOutside},
            f.m_LayerMask, f.m_MinDepth, f.m_MaxDepth, f.m_MinNormalAngle, f.m_MaxNormalAngle};
}

// Publishes the types under their script names. The strings are what scripts and name lookups see,
// and they differ from the C++ names in several places, so renaming a C++ member must leave its
// string alone.
void DefinePhysicsResults(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    const char* ns = "VororEngine";
    m.DefineValueType<ContactPoint>(ns, "ContactPoint")
        .Field("m_Point", &ContactPoint::m_Point, kFieldPrivate)
        .Field("m_Normal", &ContactPoint::m_Normal, kFieldPrivate)
        .Field("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID, kFieldPrivate)
        .Field("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID, kFieldPrivate)
        .Field("m_Separation", &ContactPoint::m_Separation, kFieldPrivate);
    m.DefineValueType<ContactPoint2D>(ns, "ContactPoint2D")
        .Field("m_Point", &ContactPoint2D::m_Point, kFieldPrivate)
        .Field("m_Normal", &ContactPoint2D::m_Normal, kFieldPrivate)
        .Field("m_RelativeVelocity", &ContactPoint2D::m_RelativeVelocity, kFieldPrivate)
        .Field("m_Separation", &ContactPoint2D::m_Separation, kFieldPrivate)
        .Field("m_NormalImpulse", &ContactPoint2D::m_NormalImpulse, kFieldPrivate)
        .Field("m_TangentImpulse", &ContactPoint2D::m_TangentImpulse, kFieldPrivate)
        .Field("m_Collider", &ContactPoint2D::m_Collider, kFieldPrivate)
        .Field("m_OtherCollider", &ContactPoint2D::m_OtherCollider, kFieldPrivate)
        .Field("m_Rigidbody", &ContactPoint2D::m_Rigidbody, kFieldPrivate)
        .Field("m_OtherRigidbody", &ContactPoint2D::m_OtherRigidbody, kFieldPrivate)
        .Field("m_Enabled", &ContactPoint2D::m_Enabled, kFieldPrivate);
    // Registered under another name than its C++ type; GetEnumerator depends on it. Scripts see it
    // as an IEnumerator through these three methods.
    m.DefineClass<ArrayEnumerator>(ns, "ContactEnumerator")
        .Implements("System.Collections.IEnumerator")
        .Field("array", &ArrayEnumerator::array, "VororEngine.ContactPoint[]", kFieldPrivate)
        .Field("index", &ArrayEnumerator::index, kFieldPrivate)
        .Method<&ArrayEnumerator::MoveNext>("MoveNext")
        .Method<&ArrayEnumerator::get_Current>("get_Current")
        .Method<&ArrayEnumerator::Reset>("Reset");
    m.DefineClass<Collider>(ns, "Collider").Parent<Component>().Method<&Collider::get_attachedRigidbody>("get_attachedRigidbody");
    // The two body types are declared in EnginePhysicsQueries.h but registered here with the other
    // components.
    m.DefineClass<Rigidbody>(ns, "Rigidbody")
        .Parent<Component>()
        .Method<&Rigidbody::get_position>("get_position")
        .Method<&Rigidbody::get_rotation>("get_rotation")
        .Method<&Rigidbody::MovePosition>("MovePosition", {"position"})
        .Method<&Rigidbody::MoveRotation>("MoveRotation", {"rot"});
    m.DefineClass<Collider2D>(ns, "Collider2D").Parent<Component>();
    m.DefineClass<Rigidbody2D>(ns, "Rigidbody2D")
        .Parent<Component>()
        .Method<&Rigidbody2D::get_position>("get_position")
        .Method<&Rigidbody2D::get_rotation>("get_rotation")
        .Method<&Rigidbody2D::MovePosition>("MovePosition", {"position"})
        .Method<&Rigidbody2D::MoveRotation>("MoveRotation", {"angle"});
    // Each bit is published under two names with the same value, so either spelling compares equal
    // in a script.
    m.DefineEnum<CollisionFlags>(ns, "CollisionFlags")
        .Value("None", 0)
        .Value("Sides", 1)
        .Value("CollidedSides", 1)
        .Value("Above", 2)
        .Value("CollidedAbove", 2)
        .Value("Below", 4)
        .Value("CollidedBelow", 4);
    m.DefineClass<CharacterController>(ns, "CharacterController").Parent<Collider>().Method<&CharacterController::Move>("Move", {"motion"});
    // The contact array and the body are given explicit script types because their C++ types,
    // Array and Component, say less than scripts need. The obsolete getters stay callable:
    // get_impactForceSum returns the same vector as get_relativeVelocity.
    m.DefineClass<Collision>(ns, "Collision")
        .Field("m_Impulse", &Collision::m_Impulse, kFieldPrivate)
        .Field("m_RelativeVelocity", &Collision::m_RelativeVelocity, kFieldPrivate)
        .Field("m_Rigidbody", &Collision::m_Rigidbody, "VororEngine.Rigidbody", kFieldPrivate)
        .Field("m_Collider", &Collision::m_Collider, kFieldPrivate)
        .Field("m_Contacts", &Collision::m_Contacts, "VororEngine.ContactPoint[]", kFieldPrivate)
        .Method<&Collision::get_collisionImpulse>("get_impulse")
        .Method<&Collision::get_relativeVelocity>("get_relativeVelocity")
        .Method<&Collision::get_rigidbody>("get_rigidbody")
        .Method<&Collision::get_collider>("get_collider")
        .Method<&Collision::get_transform>("get_transform")
        .Method<&Collision::get_gameObject>("get_gameObject")
        .Method<&Collision::get_contacts>("get_contacts")
        .Method<&Collision::GetEnumerator>("GetEnumerator")
        .Method<&Collision::get_legacyRelativeVelocity>("get_impactForceSum")
        .Attribute("System.ObsoleteAttribute", {"Use Collision.relativeVelocity instead."})
        .Method<&Collision::get_legacyZeroVector>("get_frictionForceSum")
        .Attribute("System.ObsoleteAttribute", {"Will always return zero."})
        .Method<&Collision::get_legacyOther>("get_other")
        .Attribute("System.ObsoleteAttribute", {"Please use Collision.rigidbody, Collision.transform or Collision.collider instead"});
    // The first four fields are integers despite their object-like script names; the getters turn
    // them into components. The otherSide getters are published as get_otherCollider and
    // get_otherRigidbody.
    m.DefineClass<Collision2D>(ns, "Collision2D")
        .Field("m_Collider", &Collision2D::m_ColliderID, kFieldPrivate)
        .Field("m_OtherCollider", &Collision2D::m_OtherColliderID, kFieldPrivate)
        .Field("m_Rigidbody", &Collision2D::m_RigidbodyID, kFieldPrivate)
        .Field("m_OtherRigidbody", &Collision2D::m_OtherRigidbodyID, kFieldPrivate)
        .Field("m_Contacts", &Collision2D::m_Contacts, "VororEngine.ContactPoint2D[]", kFieldPrivate)
        .Field("m_RelativeVelocity", &Collision2D::m_RelativeVelocity, kFieldPrivate)
        .Field("m_Enabled", &Collision2D::m_ContactEnabled, kFieldPrivate)
        .Method<&Collision2D::get_collider>("get_collider")
        .Method<&Collision2D::get_otherSideCollider>("get_otherCollider")
        .Method<&Collision2D::get_rigidbody>("get_rigidbody")
        .Method<&Collision2D::get_otherSideRigidbody>("get_otherRigidbody")
        .Method<&Collision2D::get_transform>("get_transform")
        .Method<&Collision2D::get_gameObject>("get_gameObject")
        .Method<&Collision2D::get_contacts>("get_contacts")
        .Method<&Collision2D::get_relativeVelocity>("get_relativeVelocity")
        .Method<&Collision2D::get_enabled>("get_enabled");
    m.DefineClass<ControllerColliderHit>(ns, "ControllerColliderHit")
        .Field("m_Controller", &ControllerColliderHit::m_Controller, "VororEngine.CharacterController", kFieldPrivate)
        .Field("m_HitCollider", &ControllerColliderHit::m_HitCollider, kFieldPrivate)
        .Field("m_HitPoint", &ControllerColliderHit::m_HitPoint, kFieldPrivate)
        .Field("m_HitNormal", &ControllerColliderHit::m_HitNormal, kFieldPrivate)
        .Field("m_MotionDirection", &ControllerColliderHit::m_MotionDirection, kFieldPrivate)
        .Field("m_MotionLength", &ControllerColliderHit::m_MotionLength, kFieldPrivate)
        .Field("m_PushFlag", &ControllerColliderHit::m_PushFlag, kFieldPrivate)
        .Method<&ControllerColliderHit::get_controller>("get_controller")
        .Method<&ControllerColliderHit::get_collider>("get_collider")
        .Method<&ControllerColliderHit::get_rigidbody>("get_rigidbody")
        .Method<&ControllerColliderHit::get_gameObject>("get_gameObject")
        .Method<&ControllerColliderHit::get_transform>("get_transform")
        .Method<&ControllerColliderHit::get_point>("get_point")
        .Method<&ControllerColliderHit::get_normal>("get_normal")
        .Method<&ControllerColliderHit::get_motionDirection>("get_motionDirection")
        .Method<&ControllerColliderHit::get_motionLength>("get_motionLength")
        .Method<&ControllerColliderHit::get_pushFlag>("get_pushFlag")
        .Method<&ControllerColliderHit::set_pushFlag>("set_pushFlag", {"value"});
    // These fields are registered without the private flag, unlike those of the records above.
    // Writing one directly runs no normalisation; SetDepth and CreateLegacyFilter do it
    // themselves, and otherwise CheckConsistency has to be called.
    m.DefineValueType<ContactFilter2D>(ns, "ContactFilter2D")
        .Field("useTriggers", &ContactFilter2D::m_HitTriggers)
        .Field("useLayerMask", &ContactFilter2D::m_UseLayerMask)
        .Field("useDepth", &ContactFilter2D::m_UseDepth)
        .Field("useOutsideDepth", &ContactFilter2D::m_DepthOutside)
        .Field("useNormalAngle", &ContactFilter2D::m_UseNormalAngle)
        .Field("useOutsideNormalAngle", &ContactFilter2D::m_NormalAngleOutside)
        .Field("layerMask", &ContactFilter2D::m_LayerMask)
        .Field("minDepth", &ContactFilter2D::m_MinDepth)
        .Field("maxDepth", &ContactFilter2D::m_MaxDepth)
        .Field("minNormalAngle", &ContactFilter2D::m_MinNormalAngle)
        .Field("maxNormalAngle", &ContactFilter2D::m_MaxNormalAngle)
        .Method<&ContactFilter2D::CheckConsistency>("CheckConsistency")
        .Method<&ContactFilter2D::SetLayerMask>("SetLayerMask", {"layerMask"})
        .Method<&ContactFilter2D::SetDepth>("SetDepth", {"minDepth", "maxDepth"})
        .Method<&ContactFilter2D::CreateLegacyFilter>("CreateLegacyFilter", {"layerMask", "minDepth", "maxDepth"});
}
} // namespace VororEngine
