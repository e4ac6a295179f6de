/*
 * Resolves the script classes and methods used by 2D physics and builds the Collision2D object
 * that a script message handler receives. Fill looks the entries up, GetPhysics2DScriptingClasses
 * hands out the resulting record, and CreateCollision2DObject uses it to allocate the contact
 * array and the collision object. A collision record is stored once for a pair of colliders, so
 * the object is built from the side of the record's receiver. The result is null when a needed
 * class or the object itself is not available.
 */
#include "Runtime/Physics2D/Physics2DScriptingClasses.h"

#include <algorithm>

#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// One element of a Collision2D's contact array, as the script ContactPoint2D
// lays it out: "collider" is the other side's, "otherCollider" the receiver's.
struct ScriptContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation;
    float normalImpulse;
    float tangentImpulse;
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    int32_t enabled;
};
// Three vectors take 24 bytes, three floats 12 and five 32-bit integers 20. Elements are written
// straight into the script array, so a field added or reordered on one side alone would shift the
// values.
static_assert(sizeof(ScriptContactPoint2D) == 56, "the script ContactPoint2D's layout");

void Fill(Physics2DScriptingClasses& c)
{
    const char* dll = "VororEngine.dll";
    const char* ns = "VororEngine";
    c.collision2D = Scripting::GetClassChecked(dll, ns, "Collision2D");
    c.contactPoint2D = Scripting::FindClass(dll, ns, "ContactPoint2D");
    c.raycast = Scripting::GetMethodChecked(dll, ns, "Physics2D", "Raycast");
    c.getRayIntersectionAll = Scripting::GetMethodChecked(dll, ns, "Physics2D", "GetRayIntersectionAll");
    c.raycastHit2D = Scripting::FindClass(dll, ns, "RaycastHit2D");
}
} // namespace

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    return ModuleScriptingClasses<Physics2DScriptingClasses, &Fill>::Get();
}

ScriptRuntime::Object* Physics2DManager::CreateCollision2DObject(const Collision2D& record)
{
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    if (classes.collision2D == nullptr || classes.contactPoint2D == nullptr)
        return nullptr;
    // Seen from the receiver: normals point from the other side towards it,
    // relative velocities are the other side's less its own.
    const bool flipped = record.receiver == record.secondCollider;
    // With first collider 10, second 20 and receiver 20, the sign is -1: own becomes 20, other 10,
    // and a stored normal of (0, 1) is handed over as (0, -1).
    const float sign = flipped ? -1.0f : 1.0f;
    const int32_t ownCollider = flipped ? record.secondCollider : record.firstCollider;
    const int32_t otherCollider = flipped ? record.firstCollider : record.secondCollider;
    const int32_t ownBody = flipped ? record.secondRigidbody : record.firstRigidbody;
    const int32_t otherBody = flipped ? record.firstRigidbody : record.secondRigidbody;
    // The same clamped count sizes the array and bounds the fill below, so next cannot run past
    // count.
    auto pointsOf = [](const Contact2DEntry& entry) { return std::clamp(entry.pointCount, 0, 2); };
    size_t count = 0;
    for (const Contact2DEntry& entry : record.contacts)
        count += size_t(pointsOf(entry));
    ScriptRuntime::Array* contacts = ScriptRuntime::NewArray(classes.contactPoint2D, intptr_t(count));
    size_t next = 0;
    for (const Contact2DEntry& entry : record.contacts)
        for (int32_t i = 0; i < pointsOf(entry); ++i)
            ScriptRuntime::ArrayAt<ScriptContactPoint2D>(contacts, intptr_t(next++)) = ScriptContactPoint2D{ entry.points[i], entry.normal * sign,
                entry.relativeVelocities[i] * sign, entry.separations[i], entry.normalImpulses[i], entry.tangentImpulses[i], otherCollider,
                ownCollider, otherBody, ownBody, record.enabled ? 1 : 0 };
    ScriptingObjectPtr collision = Scripting::NewObject(classes.collision2D);
    if (collision.Get() == nullptr)
        return nullptr;
    Scripting::SetFieldValue(collision, "m_Collider", otherCollider);
    Scripting::SetFieldValue(collision, "m_OtherCollider", ownCollider);
    Scripting::SetFieldValue(collision, "m_Rigidbody", otherBody);
    Scripting::SetFieldValue(collision, "m_OtherRigidbody", ownBody);
    Scripting::SetFieldValue(collision, "m_Contacts", contacts);
    // The collision as a whole reports the first point of the first contact entry, or zero when
    // the record holds no entries.
    const Vector2f relative = record.contacts.empty() ? Vector2f(0, 0) : record.contacts[0].relativeVelocities[0] * sign;
    Scripting::SetFieldValue(collision, "m_RelativeVelocity", relative);
    Scripting::SetFieldValue(collision, "m_Enabled", int32_t(record.enabled ? 1 : 0));
    return collision.Get();
}
