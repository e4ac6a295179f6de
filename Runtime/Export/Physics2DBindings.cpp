// Bindings of the script Physics2D calls (ray casts, the 3D ray's meetings
// with 2D colliders, the trigger setting, look-ups by ID) and of Rigidbody2D
// poses and moves, over the 2D physics module.
#include <cstring>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DScriptingClasses.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

// Hits are copied as whole structs into script memory, so both sides must agree on the size.
static_assert(sizeof(RaycastHit2D) == 40, "the script RaycastHit2D's layout");

// Casts a ray and writes up to capacity hits, returning how many. Their colliders are already
// script objects on return, so callers copy the hits as they are and must not convert them a
// second time.
size_t Physics2DRaycastInto(const Vector2f* origin, const Vector2f* direction, float distance, const void* filter, RaycastHit2D* hits,
    size_t capacity)
{
    const Vector2f& o = Binding::ArgumentOrRaise(origin);
    const Vector2f& d = Binding::ArgumentOrRaise(direction);
    // The filter is taken by value, so Normalize changes this copy and not the one script code
    // passed.
    ContactFilter2D f = Binding::ArgumentOrRaise(static_cast<const ContactFilter2D*>(filter));
    f.Normalize();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool startInColliders = settings ? settings->m_QueriesStartInColliders : true;
    const size_t n = Physics2DQuery::Raycast(o, d, f, nullptr, startInColliders, hits, capacity, distance);
    // Only the first n entries hold hits. The rest may be unset memory, so the loop must not run
    // to capacity.
    for (size_t i = 0; i < n; ++i)
        Binding::ToScriptHit(hits[i]);
    return n;
}

// Gives null when the script hit class is not available, so callers test the result before filling
// it.
ScriptRuntime::Array* NewHit2DArray(size_t count)
{
    ScriptingClassPtr element = GetPhysics2DScriptingClasses().raycastHit2D;
    return element ? ScriptRuntime::NewArray(element, intptr_t(count)) : nullptr;
}

// ID 0 means no object and gives null, as does an ID that resolves to nothing.
ScriptRuntime::Object* ScriptObjectForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* o = PPtr<Object>(instanceID).Resolve();
    return o ? Scripting::GetOrCreateScriptObject(o).Get() : nullptr;
}
} // namespace

namespace EngineBinding
{
bool Physics2D_get_queriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings, the settings' own default: queries hit triggers.
    return settings ? settings->m_QueriesHitTriggers : true;
}

ScriptRuntime::Object* Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID) { return ScriptObjectForInstanceID(instanceID); }
ScriptRuntime::Object* Physics2D_GetColliderFromInstanceID(int32_t instanceID) { return ScriptObjectForInstanceID(instanceID); }

void Physics2D_INTERNAL_CALL_Internal_Raycast(Vector2f* origin, Vector2f* direction, float distance, void* contactFilter, void* raycastHit)
{
    // The target is checked first, so a null one raises before any cast is made.
    RaycastHit2D& out = Binding::ArgumentOrRaise(static_cast<RaycastHit2D*>(raycastHit));
    // The hit starts zeroed: when the ray meets nothing, the target is overwritten with an empty
    // hit and its collider reads as null, with nothing left over from an earlier call.
    RaycastHit2D hit{};
    Physics2DRaycastInto(origin, direction, distance, contactFilter, &hit, 1);
    out = hit;
}

int32_t Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(Vector2f* origin, Vector2f* direction, float distance, void* contactFilter,
    ScriptRuntime::Array* results)
{
    const size_t capacity = size_t(ScriptRuntime::GetArrayLength(results));
    // An empty array has no room for hits, so the cast is skipped, and with it the checks on the
    // other arguments.
    if (capacity == 0)
        return 0;
    // Cast into our own list, then copy no more than the array holds.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The entries are not initialised, which is fine as long as only the n that the cast fills are
    // read.
    hits.resize_uninitialized(capacity);
    const size_t n = Physics2DRaycastInto(origin, direction, distance, contactFilter, hits.data(), capacity);
    // Elements past the count keep what they held. With room for 8 and 3 hits, elements 0 to 2 are
    // written, 3 to 7 stay as they were, and 3 is returned.
    for (size_t i = 0; i < n; ++i)
        ScriptRuntime::ArrayAt<RaycastHit2D>(results, intptr_t(i)) = hits[i];
    return int32_t(n);
}

ScriptRuntime::Array* Physics2D_INTERNAL_CALL_GetRayIntersectionAll(void* rayIn, float distance, int32_t layerMask)
{
    const Ray& ray = Binding::ArgumentOrRaise(static_cast<const Ray*>(rayIn));
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // The query makes the direction unit length, casts +inf as 100000 and finds
    // nothing for a ray parallel to the plane.
    Physics2DQuery::GetRayIntersection(ray.origin, ray.direction, layerMask, nullptr, hits, distance);
    const size_t count = hits.size();
    ScriptRuntime::Array* result = NewHit2DArray(count);
    // This also keeps the copy below from asking for the address of element 0 in an empty array.
    if (result == nullptr || count == 0)
        return result;
    // These hits come straight from the query, so they still hold engine addresses. They are
    // copied in one block, and the loop then replaces each collider inside the script array.
    std::memcpy(ScriptRuntime::ArrayElementAddress(result, 0), hits.data(), count * sizeof(RaycastHit2D));
    for (size_t i = 0; i < count; ++i)
        Binding::ToScriptHit(ScriptRuntime::ArrayAt<RaycastHit2D>(result, intptr_t(i)));
    return result;
}

// The value goes back through a pointer. The body is resolved in its own statement, so a missing
// receiver raises before a null target does.
void Rigidbody2D_INTERNAL_get_position(ScriptObject* self, Vector2f* out)
{
    Rigidbody2D& body = Binding::ReceiverOrRaise<Rigidbody2D>(self);
    Binding::ArgumentOrRaise(out) = body.GetPosition();
}

float Rigidbody2D_get_rotation(ScriptObject* self) { return Binding::ReceiverOrRaise<Rigidbody2D>(self).GetRotation(); }

void Rigidbody2D_INTERNAL_CALL_MovePosition(ScriptObject* self, Vector2f* position)
{
    Rigidbody2D& body = Binding::ReceiverOrRaise<Rigidbody2D>(self);
    // A null position raises here, before the body is asked to move.
    body.MovePosition(Binding::ArgumentOrRaise(position));
}

// A 2D body turns about a single axis, so its rotation is one float where the 3D binding takes a
// quaternion.
void Rigidbody2D_INTERNAL_CALL_MoveRotation(ScriptObject* self, float degrees) { Binding::ReceiverOrRaise<Rigidbody2D>(self).MoveRotation(degrees); }
} // namespace EngineBinding
