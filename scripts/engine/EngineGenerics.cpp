/*
 * Runs the type-parameterised half of the script API: component lookups, cloning, resource
 * loading, JSON reading and a few engine helpers. A call usually checks its target, hands the
 * engine a type object made from `t`, and casts what comes back to `t` again. Component searches
 * share three routes: FastLookup for a single component, ComponentsOf for a returned array and
 * ComponentsInto for a caller's list. Many Component forms first resolve their game object and
 * reuse the GameObject form, while some have an engine entry of their own. No state is kept
 * between calls.
 */
#include "scripts/engine/EngineGenerics.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::ListObject;

// The engine calls take a System.Type object while the runtime casts take the Class pointer, so
// most methods here use `t` in both forms.
ScriptRuntime::Object* TypeObject(Class* t) { return ScriptRuntime::SystemTypeFromClass(t); }

// The real check is CastClass against `t`; R merely sets the C++ pointer type, so the static_cast
// verifies nothing by itself.
template <class R> R* Strict(ScriptRuntime::Object* o, Class* t) { return static_cast<R*>(ScriptRuntime::CastClass(o, t)); }

// Checks the class of the array itself, as a one-dimensional array of `t`, and not its elements.
// An Object[] that happens to hold nothing but T still raises, which is why ConvertObjects copies
// instead of using this.
Array* StrictArray(Array* a, Class* t) { return static_cast<Array*>(ScriptRuntime::CastClass(a, ScriptRuntime::GetArrayClass(t, 1))); }

// The result slot pair of the fast lookup: the engine receives the address of
// the second slot and writes the component into the first.
template <auto Call> Component* FastLookup(ScriptRuntime::Object* self, Class* t)
{
    // Checked first, so a null target raises before the engine is entered.
    RequireObject(self);
    // Field order is part of the contract. With 8-byte pointers `result` sits at offset 0 and
    // `marker` at 8, so the engine gets base + 8 and writes 8 bytes lower. Swapping the fields or
    // putting one between them would send the write elsewhere. Both start null, so a lookup that
    // writes nothing returns null.
    struct
    {
        Component* result;
        void* marker;
    } slots{nullptr, nullptr};
    Call(self, TypeObject(t), &slots.marker);
    return slots.result;
}

// Asks for a typed result because StrictArray accepts nothing but a T[], and passes null for the
// list so that the matches come back as the return value.
Array* ComponentsOf(GameObject* go, Class* t, bool recursive, bool includeInactive, bool upwards)
{
    RequireObject(go);
    return StrictArray(EngineCall::GameObject_GetComponentsInternal(go, TypeObject(t), true, recursive, includeInactive, upwards, nullptr), t);
}

// The engine's return value is ignored here, since the matches go into `results`.
void ComponentsInto(GameObject* go, Class* t, bool typedResult, bool recursive, bool includeInactive, bool upwards, ListObject* results)
{
    RequireObject(go);
    EngineCall::GameObject_GetComponentsInternal(go, TypeObject(t), typedResult, recursive, includeInactive, upwards, results);
}

GameObject* GameObjectOf(Component* c)
{
    RequireObject(c);
    return c->get_gameObject();
}
} // namespace

// ---- GameObject ------------------------------------------------------------------------

Component* GameObjectGenerics::GetComponent(GameObject* self, Class* t)
{
    return FastLookup<&EngineCall::GameObject_GetComponentFastPath>(self, t);
}

Component* GameObjectGenerics::GetComponentInChildren(GameObject* self, Class* t, bool includeInactive)
{
    RequireObject(self);
    return Strict<Component>(self->GetComponentInChildren(TypeObject(t), includeInactive), t);
}

// The flags read: not recursive, inactive included, not upwards.
Array* GameObjectGenerics::GetComponents(GameObject* self, Class* t) { return ComponentsOf(self, t, false, true, false); }

Array* GameObjectGenerics::GetComponentsInChildren(GameObject* self, Class* t, bool includeInactive)
{
    return ComponentsOf(self, t, true, includeInactive, false);
}

// Differs from the children search in the last flag alone, which turns the walk towards the
// parents.
Array* GameObjectGenerics::GetComponentsInParent(GameObject* self, Class* t, bool includeInactive)
{
    return ComponentsOf(self, t, true, includeInactive, true);
}

// This form passes false for typedResult, unlike the two list forms below, which pass true.
void GameObjectGenerics::GetComponents(GameObject* self, Class* t, ListObject* results) { ComponentsInto(self, t, false, false, true, false, results); }

void GameObjectGenerics::GetComponentsInChildren(GameObject* self, Class* t, bool includeInactive, ListObject* results)
{
    ComponentsInto(self, t, true, true, includeInactive, false, results);
}

void GameObjectGenerics::GetComponentsInParent(GameObject* self, Class* t, bool includeInactive, ListObject* results)
{
    ComponentsInto(self, t, true, true, includeInactive, true, results);
}

// ---- Component -------------------------------------------------------------------------

Component* ComponentGenerics::GetComponent(Component* self, Class* t)
{
    // The engine has a separate entry that takes the component, so no get_gameObject step is
    // needed.
    return FastLookup<&EngineCall::Component_GetComponentFastPath>(self, t);
}

Component* ComponentGenerics::GetComponentInChildren(Component* self, Class* t, bool includeInactive)
{
    RequireObject(self);
    return Strict<Component>(self->GetComponentInChildren(TypeObject(t), includeInactive), t);
}

Component* ComponentGenerics::GetComponentInParent(Component* self, Class* t)
{
    RequireObject(self);
    return Strict<Component>(self->GetComponentInParent(TypeObject(t)), t);
}

// A null component raises inside GameObjectOf, before any search starts.
Array* ComponentGenerics::GetComponents(Component* self, Class* t) { return GameObjectGenerics::GetComponents(GameObjectOf(self), t); }

Array* ComponentGenerics::GetComponentsInChildren(Component* self, Class* t, bool includeInactive)
{
    return GameObjectGenerics::GetComponentsInChildren(GameObjectOf(self), t, includeInactive);
}

Array* ComponentGenerics::GetComponentsInParent(Component* self, Class* t, bool includeInactive)
{
    return GameObjectGenerics::GetComponentsInParent(GameObjectOf(self), t, includeInactive);
}

void ComponentGenerics::GetComponents(Component* self, Class* t, ListObject* results)
{
    RequireObject(self);
    // Uses the component's own list call and does not pass through GameObjectGenerics as the two
    // list forms below do.
    self->GetComponentsForListInternal(TypeObject(t), results);
}

void ComponentGenerics::GetComponentsInChildren(Component* self, Class* t, bool includeInactive, ListObject* results)
{
    GameObjectGenerics::GetComponentsInChildren(GameObjectOf(self), t, includeInactive, results);
}

void ComponentGenerics::GetComponentsInParent(Component* self, Class* t, bool includeInactive, ListObject* results)
{
    GameObjectGenerics::GetComponentsInParent(GameObjectOf(self), t, includeInactive, results);
}

// ---- objects, resources, instances -------------------------------------------------------

Object* ObjectGenerics::Instantiate(Object* source, Class* t) { return Strict<Object>(ObjectApi::Instantiate(source), t); }

// The cast looks at the finished clone, so a `t` that does not fit raises after the copy has been
// made.
Object* ObjectGenerics::Instantiate(Object* source, Object* parent, bool worldPositionStays, Class* t)
{
    return Strict<Object>(ObjectApi::Instantiate(source, parent, worldPositionStays), t);
}

Object* ObjectGenerics::Instantiate(Object* source, Vector3 position, Quaternion rotation, Class* t)
{
    return Strict<Object>(ObjectApi::Instantiate(source, position, rotation), t);
}

Object* ObjectGenerics::Instantiate(Object* source, Vector3 position, Quaternion rotation, Object* parent, Class* t)
{
    return Strict<Object>(ObjectApi::Instantiate(source, position, rotation, parent), t);
}

Array* ResourcesGenerics::ConvertObjects(Array* rawObjects, Class* t)
{
    if (rawObjects == nullptr)
        return nullptr;
    const int32_t count = ScriptRuntime::GetArrayLength(rawObjects);
    // A new array is needed because an array's class is fixed when it is created. Length 0 gives
    // an empty T[], null elements stay null, and the first element of another class raises, so no
    // partly converted array is returned.
    Array* typed = ScriptRuntime::NewArray(t, count);
    for (int32_t i = 0; i < count; ++i)
        ScriptRuntime::ArraySetRef(typed, i, ScriptRuntime::CastClass(ScriptRuntime::ArrayGetRef(rawObjects, i), t));
    return typed;
}

Array* ResourcesGenerics::FindObjectsOfTypeAll(Class* t) { return ConvertObjects(Resources::FindObjectsOfTypeAll(TypeObject(t)), t); }

Object* ResourcesGenerics::Load(ScriptRuntime::String* path, Class* t) { return Strict<Object>(EngineCall::Resources_Load(path, TypeObject(t)), t); }

Object* ResourcesGenerics::GetBuiltinResource(ScriptRuntime::String* path, Class* t)
{
    // The engine member takes the type before the path, the reverse of Load.
    return Strict<Object>(Resources::GetBuiltinResource(TypeObject(t), path), t);
}

ScriptableObject* ScriptableObjectApi::CreateInstance(ScriptRuntime::Object* type)
{
    // No class check is made here; CreateInstanceGeneric adds one through Strict.
    return static_cast<ScriptableObject*>(EngineCall::ScriptableObject_CreateInstanceFromType(type));
}

ScriptableObject* ScriptableObjectApi::CreateInstanceByName(ScriptRuntime::String* className)
{
    return static_cast<ScriptableObject*>(EngineCall::ScriptableObject_CreateInstance(className));
}

ScriptableObject* ScriptableObjectApi::CreateInstanceGeneric(Class* t) { return Strict<ScriptableObject>(CreateInstance(TypeObject(t)), t); }

ScriptRuntime::Object* FromJsonGeneric(ScriptRuntime::String* json, Class* t)
{
    return ScriptRuntime::CastClass(EngineCall::JsonUtility_FromJson(json, TypeObject(t)), t);
}

// ---- engine helpers ------------------------------------------------------------------------

ScriptRuntime::Object* GetCustomAttributeOfType(ScriptRuntime::Object* klass, Class* t)
{
    RequireObject(klass);
    // `klass` is a System.Type object and has to be turned back into a Class pointer before its
    // attributes can be read.
    Array* found = ScriptRuntime::GetCustomAttributes(ScriptRuntime::ClassFromSystemType(klass), t, true);
    if (ScriptRuntime::GetArrayLength(found) == 0)
        return nullptr;
    return ScriptRuntime::CastClass(ScriptRuntime::ArrayGetRef(found, 0), t);
}

Component* GetOrAddComponent(GameObject* go, Class* t)
{
    // A null `go` raises in this lookup, so AddComponentGeneric is not reached with it. The test
    // below asks whether the component is alive, not just non-null, so a destroyed one is
    // replaced.
    Component* found = GameObjectGenerics::GetComponent(go, t);
    return ObjectIsAlive(found) ? found : go->AddComponentGeneric(t);
}

ScriptRuntime::Object* ValidateEventData(ScriptRuntime::Object* data, Class* t)
{
    // Null is no instance of any class, so it falls through to RequireObject.
    if (ScriptRuntime::IsInstance(data, t))
        return data;
    RequireObject(data); // its type is asked for first
    const std::string text = "Invalid type: " + ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(data)) +
                             " passed to event expecting " + ScriptRuntime::GetClassFullName(t);
    // Raises and does not come back, hence no return after it. Data of class A.Foo where A.Bar is
    // wanted reads "Invalid type: A.Foo passed to event expecting A.Bar".
    ScriptRuntime::ThrowSystemException("ArgumentException", text.c_str());
}
} // namespace VororEngine
