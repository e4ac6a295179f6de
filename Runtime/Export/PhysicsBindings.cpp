// Bindings of the script Physics ray queries, Rigidbody poses and moves,
// Collider's body and CharacterController's moves, over the 3D physics module.
#include <cstring>

#include "EngineBindings.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsScriptingClasses.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Export/PhysicsRays.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

// Hit lists are copied byte for byte into script arrays, so a change in the struct's size has to
// stop the build.
static_assert(sizeof(RaycastHit) == 48, "the script RaycastHit's layout");

// Gives null when the script hit class is not available; with a count of 0 it otherwise gives an
// empty array.
ScriptRuntime::Array* NewHitArray(size_t count)
{
    ScriptingClassPtr element = GetPhysicsScriptingClasses().raycastHit;
    return element ? ScriptRuntime::NewArray(element, intptr_t(count)) : nullptr;
}

// One list for every RaycastAll: queries run on the main thread, one at a time.
dynamic_array<RaycastHit>& ReusedHitList()
{
    // The list is built on first use and then kept, so later queries can reuse its memory. Its
    // contents last only until the next RaycastAll.
    static dynamic_array<RaycastHit> hits(kMemPhysics);
    return hits;
}
} // namespace

namespace EngineBinding
{
ScriptRuntime::Array* Physics_INTERNAL_CALL_RaycastAll(Vector3f* origin, Vector3f* direction, float maxDistance, int32_t layerMask,
    int32_t queryTriggerInteraction)
{
    Ray3f ray;
    IRaycast* raycast = GetRaycastInterface();
    // Null arguments raise before anything else is decided. A direction too short to use, such as
    // (0, 0, 0), or a missing physics interface gives an empty array. A direction of (0, 3, 4) has
    // length 5 and is cast as (0, 0.6, 0.8).
    if (!Binding::PrepareRay(Binding::ArgumentOrRaise(origin), Binding::ArgumentOrRaise(direction), ray) || raycast == nullptr)
        return NewHitArray(0);
    dynamic_array<RaycastHit>& hits = ReusedHitList();
    // The list outlives the call, so the hits of the previous query are dropped first.
    hits.clear();
    raycast->RaycastAll(ray, Binding::QueryDistance(maxDistance), layerMask, queryTriggerInteraction, hits);
    // Exactly the list's count, copied with that bound.
    const size_t count = hits.size();
    ScriptRuntime::Array* result = NewHitArray(count);
    // An empty result needs no copy, and without an array there is nowhere to copy to.
    if (result == nullptr || count == 0)
        return result;
    std::memcpy(ScriptRuntime::ArrayElementAddress(result, 0), hits.data(), count * sizeof(RaycastHit));
    // Colliders are converted in the script array and not in the reused list, which goes on
    // holding plain engine addresses.
    for (size_t i = 0; i < count; ++i)
        Binding::ToScriptHit(ScriptRuntime::ArrayAt<RaycastHit>(result, intptr_t(i)));
    return result;
}

bool Physics_INTERNAL_CALL_Internal_Raycast(Vector3f* origin, Vector3f* direction, void* hitInfo, float maxDistance, int32_t layerMask,
    int32_t queryTriggerInteraction)
{
    RaycastHit& out = Binding::ArgumentOrRaise(static_cast<RaycastHit*>(hitInfo));
    // Clearing the collider first means that both false returns below leave a hit without a
    // collider. The other fields of the target then keep their old values.
    out.collider = nullptr;
    Ray3f ray;
    IRaycast* raycast = GetRaycastInterface();
    if (!Binding::PrepareRay(Binding::ArgumentOrRaise(origin), Binding::ArgumentOrRaise(direction), ray) || raycast == nullptr)
        return false;
    // The query writes to a local, so a miss cannot leave a half-filled record in the caller's
    // hit.
    RaycastHit hit{};
    if (!raycast->Raycast(ray, Binding::QueryDistance(maxDistance), layerMask, queryTriggerInteraction, hit))
        return false;
    out = hit;
    // The conversion comes after the copy because it rewrites the collider field in place, turning
    // the engine address into the script object.
    Binding::ToScriptHit(out);
    return true;
}

// Answers only whether something is hit: no hit record is filled and no script object is fetched
// for a collider.
bool Physics_INTERNAL_CALL_Internal_RaycastTest(Vector3f* origin, Vector3f* direction, float maxDistance, int32_t layerMask,
    int32_t queryTriggerInteraction)
{
    Ray3f ray;
    IRaycast* raycast = GetRaycastInterface();
    if (!Binding::PrepareRay(Binding::ArgumentOrRaise(origin), Binding::ArgumentOrRaise(direction), ray) || raycast == nullptr)
        return false;
    return raycast->RaycastTest(ray, Binding::QueryDistance(maxDistance), layerMask, queryTriggerInteraction);
}

void Rigidbody_INTERNAL_get_position(ScriptObject* self, Vector3f* out)
{
    Rigidbody& body = Binding::ReceiverOrRaise<Rigidbody>(self);
    // The position is written straight into the caller's struct; a null target raises.
    Binding::ArgumentOrRaise(out) = body.GetPosition();
}

void Rigidbody_INTERNAL_get_rotation(ScriptObject* self, Quaternionf* out)
{
    Rigidbody& body = Binding::ReceiverOrRaise<Rigidbody>(self);
    Binding::ArgumentOrRaise(out) = body.GetRotation();
}

void Rigidbody_INTERNAL_CALL_MovePosition(ScriptObject* self, Vector3f* position)
{
    Rigidbody& body = Binding::ReceiverOrRaise<Rigidbody>(self);
    // The argument is checked before the call, so a null position raises and the body gets no
    // move.
    body.MovePosition(Binding::ArgumentOrRaise(position));
}

void Rigidbody_INTERNAL_CALL_MoveRotation(ScriptObject* self, Quaternionf* rotation)
{
    Rigidbody& body = Binding::ReceiverOrRaise<Rigidbody>(self);
    body.MoveRotation(Binding::ArgumentOrRaise(rotation));
}

ScriptObject* Collider_get_attachedRigidbody(ScriptObject* self)
{
    // A collider without a rigidbody gives null, since ScriptObjectOf passes null through.
    return Binding::ScriptObjectOf(Binding::ReceiverOrRaise<Collider>(self).GetAttachedRigidbody());
}

int32_t CharacterController_INTERNAL_CALL_Move(ScriptObject* self, Vector3f* motion)
{
    CharacterController& controller = Binding::ReceiverOrRaise<CharacterController>(self);
    // The result of the move goes back to script code as a plain integer.
    return int32_t(controller.Move(Binding::ArgumentOrRaise(motion)));
}
} // namespace EngineBinding
