/*
 * Casts rays against the 3D and 2D physics worlds, reads and moves rigid bodies, and intersects
 * rays with planes. Shorter Raycast overloads fill in one default and call the next longer one,
 * while Ray overloads unpack their ray, until the longest form makes the single engine call.
 * Vectors and results cross to the engine by address. The plane test is plain arithmetic done
 * here. DefinePhysicsQueries decides which overloads scripts can see.
 */
#include "scripts/engine/EnginePhysicsQueries.h"

#include <limits>

#include "EngineCallWrappers.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
// The default for distances and, with either sign, for depth limits: no limit.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

// The end of the chain for the plain yes-or-no test. Raycast(origin, direction) adds infinity,
// then the default layers, then 0 for the trigger argument, and arrives here. A change to a
// default therefore belongs in the one overload that adds it, and the shorter ones follow.
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return EngineCall::Physics_INTERNAL_CALL_Internal_RaycastTest(&origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask) { return Raycast(origin, direction, maxDistance, layerMask, 0); }
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance) { return Raycast(origin, direction, maxDistance, kDefaultRaycastLayers); }
bool Physics::Raycast(Vector3 origin, Vector3 direction) { return Raycast(origin, direction, kInfinity); }
// Joins the vector form with all arguments given, so both kinds of call share one engine call.
bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask) { return Raycast(ray, maxDistance, layerMask, 0); }
bool Physics::Raycast(Ray ray, float maxDistance) { return Raycast(ray, maxDistance, kDefaultRaycastLayers); }
bool Physics::Raycast(Ray ray) { return Raycast(ray, kInfinity); }

// The engine writes into the caller's struct directly. Nothing here clears it beforehand, so read
// hitInfo only after a true result.
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return EngineCall::Physics_INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
{
    return Raycast(origin, direction, hitInfo, maxDistance, layerMask, 0);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance)
{
    return Raycast(origin, direction, hitInfo, maxDistance, kDefaultRaycastLayers);
}
// A RaycastHit variable as the third argument selects this family; a number in that place selects
// the plain test.
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo) { return Raycast(origin, direction, hitInfo, kInfinity); }
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}
// The Ray forms shorten among themselves and unpack the ray only in the longest one.
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask) { return Raycast(ray, hitInfo, maxDistance, layerMask, 0); }
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance) { return Raycast(ray, hitInfo, maxDistance, kDefaultRaycastLayers); }
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo) { return Raycast(ray, hitInfo, kInfinity); }

// Returns the engine's array of hits as it comes. Nothing here sorts it, so a caller that needs
// the nearest hit has to compare the distances.
ScriptRuntime::Array* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return EngineCall::Physics_INTERNAL_CALL_RaycastAll(&origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}
ScriptRuntime::Array* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
{
    return RaycastAll(origin, direction, maxDistance, layerMask, 0);
}
ScriptRuntime::Array* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
{
    return RaycastAll(origin, direction, maxDistance, kDefaultRaycastLayers);
}
ScriptRuntime::Array* Physics::RaycastAll(Vector3 origin, Vector3 direction) { return RaycastAll(origin, direction, kInfinity); }
ScriptRuntime::Array* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
}
ScriptRuntime::Array* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask) { return RaycastAll(ray, maxDistance, layerMask, 0); }
ScriptRuntime::Array* Physics::RaycastAll(Ray ray, float maxDistance) { return RaycastAll(ray, maxDistance, kDefaultRaycastLayers); }
// Goes through each Ray overload above: infinite distance, default layers, trigger argument 0,
// then the vector form.
ScriptRuntime::Array* Physics::RaycastAll(Ray ray) { return RaycastAll(ray, kInfinity); }

// The mask and the depth range are packed into a contact filter, so this form and the one that
// takes a filter give the engine the same kind of argument.
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    // Two steps: the script-side filter is built from the loose values, then converted into the
    // form the engine call takes.
    ContactFilter2DNative filter = ContactFilter2DNative::From(ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth));
    // Zeroed first, so if the engine writes nothing the caller gets a hit without a collider.
    RaycastHit2D hit{};
    EngineCall::Physics2D_INTERNAL_CALL_Internal_Raycast(&origin, &direction, distance, &filter, &hit);
    return hit;
}
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth)
{
    return Raycast(origin, direction, distance, layerMask, minDepth, kInfinity);
}
// Minus infinity here and plus infinity in the overload above leave the depth unlimited.
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    return Raycast(origin, direction, distance, layerMask, -kInfinity);
}
// Uses the 3D class's constant, so both worlds share one default mask.
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance) { return Raycast(origin, direction, distance, Physics::kDefaultRaycastLayers); }
RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction) { return Raycast(origin, direction, kInfinity); }

// Writes into an array that the caller supplies and can reuse, and returns the engine's count.
// Entries past that count may be left from an earlier query. The filter replaces the mask and
// depth arguments of the other forms.
int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, ScriptRuntime::Array* results, float distance)
{
    ContactFilter2DNative filter = ContactFilter2DNative::From(contactFilter);
    return EngineCall::Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(&origin, &direction, distance, &filter, results);
}
int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, ScriptRuntime::Array* results)
{
    return Raycast(origin, direction, contactFilter, results, kInfinity);
}

// Takes a 3D ray for a query in the 2D world, for example one that runs from a camera through the
// pointer. The ray is passed whole, not split into origin and direction.
ScriptRuntime::Array* Physics2D::GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
{
    return EngineCall::Physics2D_INTERNAL_CALL_GetRayIntersectionAll(&ray, distance, layerMask);
}
ScriptRuntime::Array* Physics2D::GetRayIntersectionAll(Ray ray, float distance) { return GetRayIntersectionAll(ray, distance, Physics::kDefaultRaycastLayers); }
ScriptRuntime::Array* Physics2D::GetRayIntersectionAll(Ray ray) { return GetRayIntersectionAll(ray, kInfinity); }
Component* Physics2D::GetRigidbodyFromInstanceID(int32_t instanceID)
{
    // An unchecked cast: it relies on the engine returning a component for the ID. A null result
    // stays null.
    return static_cast<Component*>(EngineCall::Physics2D_GetRigidbodyFromInstanceID(instanceID));
}
Component* Physics2D::GetColliderFromInstanceID(int32_t instanceID)
{
    return static_cast<Component*>(EngineCall::Physics2D_GetColliderFromInstanceID(instanceID));
}

// The engine fills the local through its address, and the caller gets a copy; changing that copy
// does not move the body.
Vector3 Rigidbody::get_position()
{
    Vector3 v{};
    EngineCall::Rigidbody_INTERNAL_get_position(this, &v);
    return v;
}
Quaternion Rigidbody::get_rotation()
{
    Quaternion q{};
    EngineCall::Rigidbody_INTERNAL_get_rotation(this, &q);
    return q;
}
void Rigidbody::MovePosition(Vector3 position) { EngineCall::Rigidbody_INTERNAL_CALL_MovePosition(this, &position); }
void Rigidbody::MoveRotation(Quaternion rot) { EngineCall::Rigidbody_INTERNAL_CALL_MoveRotation(this, &rot); }

// The 2D body has a Vector2 position and a single float as its rotation, where the 3D body uses a
// Vector3 and a Quaternion.
Vector2 Rigidbody2D::get_position()
{
    Vector2 v{};
    EngineCall::Rigidbody2D_INTERNAL_get_position(this, &v);
    return v;
}
float Rigidbody2D::get_rotation() { return EngineCall::Rigidbody2D_get_rotation(this); }
void Rigidbody2D::MovePosition(Vector2 position) { EngineCall::Rigidbody2D_INTERNAL_CALL_MovePosition(this, &position); }
void Rigidbody2D::MoveRotation(float angle) { EngineCall::Rigidbody2D_INTERNAL_CALL_MoveRotation(this, angle); }

// Stores the plane so that Dot(normal, p) + distance is 0 for each point p on it. A normal of (0,
// 2, 0) through the point (0, 3, 0) becomes (0, 1, 0) with distance -3.
Plane Plane::Make(Vector3 normal, Vector3 point)
{
    // Normalised before the distance is computed, so that the distance is a real length and both
    // fields belong to the same normal.
    const Vector3 n = Vector3::Normalize(normal);
    return Plane{ n, -Vector3::Dot(n, point) };
}

// Finds the t at which origin + t * direction lies on the plane. With the plane y = 3 (distance
// -3), a ray from (0, 10, 0) along (0, -1, 0) gives a = -1 and b = -10 + 3 = -7, so enter is 7 and
// the result is true. The value counts in lengths of the direction vector.
bool Plane::Raycast(Ray ray, float* enter) const
{
    const float a = Vector3::Dot(ray.direction, m_Normal);
    const float b = -Vector3::Dot(ray.origin, m_Normal) - m_Distance;
    // A ray parallel to the plane has a near 0, and the division below would give a huge or
    // undefined value. Such a ray counts as a miss even if it lies in the plane.
    if (Mathf::Approximately(a, 0.0f))
    {
        *enter = 0.0f;
        return false;
    }
    *enter = b / a;
    // A plane behind the origin gives a negative value and false, but enter still holds it, so
    // callers can tell this from the parallel case, where it is 0. A ray that starts on the plane
    // gets 0 and false too.
    return *enter > 0.0f;
}

// The functions are overloaded, so their bare address is ambiguous; the casts to these pointer
// types pick one overload each. An overload that is not listed stays C++ only, such as the Raycast
// with origin, direction and maxDistance.
void DefinePhysicsQueries(ScriptRuntime::ModuleBuilder& m)
{
    typedef bool (*ByPoints)(Vector3, Vector3, float, int32_t, int32_t);
    typedef bool (*ByRay)(Ray, float, int32_t, int32_t);
    typedef bool (*ByPointsHit)(Vector3, Vector3, RaycastHit&, float, int32_t, int32_t);
    typedef bool (*ByRayHit)(Ray, RaycastHit&, float, int32_t);
    typedef ScriptRuntime::Array* (*AllByPoints)(Vector3, Vector3, float, int32_t, int32_t);
    typedef ScriptRuntime::Array* (*AllByRay)(Ray, float, int32_t);
    // The quoted names are the script's parameter names and must follow the order and number of
    // the C++ parameters.
    m.DefineClass<Physics>("VororEngine", "Physics")
        .Method<static_cast<ByPoints>(&Physics::Raycast)>("Raycast", {"origin", "direction", "maxDistance", "layerMask", "queryTriggerInteraction"})
        .Method<static_cast<bool (*)(Vector3, Vector3)>(&Physics::Raycast)>("Raycast", {"origin", "direction"})
        .Method<static_cast<ByRay>(&Physics::Raycast)>("Raycast", {"ray", "maxDistance", "layerMask", "queryTriggerInteraction"})
        .Method<static_cast<bool (*)(Ray)>(&Physics::Raycast)>("Raycast", {"ray"})
        .Method<static_cast<ByPointsHit>(&Physics::Raycast)>("Raycast",
            {"origin", "direction", "hitInfo", "maxDistance", "layerMask", "queryTriggerInteraction"})
        .Method<static_cast<ByRayHit>(&Physics::Raycast)>("Raycast", {"ray", "hitInfo", "maxDistance", "layerMask"})
        .Method<static_cast<bool (*)(Ray, RaycastHit&)>(&Physics::Raycast)>("Raycast", {"ray", "hitInfo"})
        .Method<static_cast<AllByPoints>(&Physics::RaycastAll)>("RaycastAll",
            {"origin", "direction", "maxDistance", "layerMask", "queryTriggerInteraction"})
        .Method<static_cast<AllByRay>(&Physics::RaycastAll)>("RaycastAll", {"ray", "maxDistance", "layerMask"})
        .Method<static_cast<ScriptRuntime::Array* (*)(Ray)>(&Physics::RaycastAll)>("RaycastAll", {"ray"});
    typedef RaycastHit2D (*Segment2D)(Vector2, Vector2, float, int32_t, float, float);
    typedef int32_t (*Segment2DInto)(Vector2, Vector2, ContactFilter2D, ScriptRuntime::Array*, float);
    typedef ScriptRuntime::Array* (*RayAll2D)(Ray, float, int32_t);
    // Here each shorter form of the single-hit Raycast is listed. The form that fills an array is
    // listed only with its distance given.
    m.DefineClass<Physics2D>("VororEngine", "Physics2D")
        .Method<static_cast<Segment2D>(&Physics2D::Raycast)>("Raycast", {"origin", "direction", "distance", "layerMask", "minDepth", "maxDepth"})
        .Method<static_cast<RaycastHit2D (*)(Vector2, Vector2, float, int32_t, float)>(&Physics2D::Raycast)>("Raycast",
            {"origin", "direction", "distance", "layerMask", "minDepth"})
        .Method<static_cast<RaycastHit2D (*)(Vector2, Vector2, float, int32_t)>(&Physics2D::Raycast)>("Raycast",
            {"origin", "direction", "distance", "layerMask"})
        .Method<static_cast<RaycastHit2D (*)(Vector2, Vector2, float)>(&Physics2D::Raycast)>("Raycast", {"origin", "direction", "distance"})
        .Method<static_cast<RaycastHit2D (*)(Vector2, Vector2)>(&Physics2D::Raycast)>("Raycast", {"origin", "direction"})
        .Method<static_cast<Segment2DInto>(&Physics2D::Raycast)>("Raycast", {"origin", "direction", "contactFilter", "results", "distance"})
        .Method<static_cast<RayAll2D>(&Physics2D::GetRayIntersectionAll)>("GetRayIntersectionAll", {"ray", "distance", "layerMask"})
        .Method<static_cast<ScriptRuntime::Array* (*)(Ray, float)>(&Physics2D::GetRayIntersectionAll)>("GetRayIntersectionAll", {"ray", "distance"})
        .Method<static_cast<ScriptRuntime::Array* (*)(Ray)>(&Physics2D::GetRayIntersectionAll)>("GetRayIntersectionAll", {"ray"});
    // The engine writes this struct through the address that Raycast passes, so the order and size
    // of its fields are shared with the engine. Scripts get the private fields' values through the
    // getters.
    m.DefineValueType<RaycastHit>("VororEngine", "RaycastHit")
        .Field("m_Point", &RaycastHit::m_Point, ScriptRuntime::kFieldPrivate)
        .Field("m_Normal", &RaycastHit::m_Normal, ScriptRuntime::kFieldPrivate)
        .Field("m_FaceID", &RaycastHit::m_FaceID, ScriptRuntime::kFieldPrivate)
        .Field("m_Distance", &RaycastHit::m_Distance, ScriptRuntime::kFieldPrivate)
        .Field("m_UV", &RaycastHit::m_UV, ScriptRuntime::kFieldPrivate)
        .Field("m_Collider", &RaycastHit::m_Collider, ScriptRuntime::kFieldPrivate)
        .Method<&RaycastHit::get_point>("get_point")
        .Method<&RaycastHit::get_normal>("get_normal")
        .Method<&RaycastHit::get_distance>("get_distance")
        .Method<&RaycastHit::get_collider>("get_collider");
    // The collider field names its script type explicitly, unlike the one in the 3D hit, so that
    // scripts see a Collider2D whatever type the C++ member has.
    m.DefineValueType<RaycastHit2D>("VororEngine", "RaycastHit2D")
        .Field("m_Centroid", &RaycastHit2D::m_Centroid, ScriptRuntime::kFieldPrivate)
        .Field("m_Point", &RaycastHit2D::m_Point, ScriptRuntime::kFieldPrivate)
        .Field("m_Normal", &RaycastHit2D::m_Normal, ScriptRuntime::kFieldPrivate)
        .Field("m_Distance", &RaycastHit2D::m_Distance, ScriptRuntime::kFieldPrivate)
        .Field("m_Fraction", &RaycastHit2D::m_Fraction, ScriptRuntime::kFieldPrivate)
        .Field("m_Collider", &RaycastHit2D::m_Collider, "VororEngine.Collider2D", ScriptRuntime::kFieldPrivate)
        .Method<&RaycastHit2D::get_point>("get_point")
        .Method<&RaycastHit2D::get_normal>("get_normal")
        .Method<&RaycastHit2D::get_fraction>("get_fraction")
        .Method<&RaycastHit2D::get_collider>("get_collider");
    // The cast picks the overload that takes enter by reference, not the pointer form defined
    // above. Construct serves as the script constructor and takes a normal and a point, like Make.
    m.DefineValueType<Plane>("VororEngine", "Plane")
        .Field("m_Normal", &Plane::m_Normal, ScriptRuntime::kFieldPrivate)
        .Field("m_Distance", &Plane::m_Distance, ScriptRuntime::kFieldPrivate)
        .Method<&Plane::Construct>(".ctor", {"inNormal", "inPoint"})
        .Method<&Plane::get_normal>("get_normal")
        .Method<&Plane::get_distance>("get_distance")
        .Method<static_cast<bool (Plane::*)(Ray, float&) const>(&Plane::Raycast)>("Raycast", {"ray", "enter"});
}
} // namespace VororEngine
