// Component and game-object queries of the script API: the component's own
// engine calls and the members it forwards to its game object.
#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineComponents.h"

namespace VororEngine
{
namespace
{
// Shared by the three array queries, which differ only in their flags: the object's own components
// use no recursion, the children query recurses, and the parent query recurses with reverse set.
ScriptRuntime::Array* ComponentsInternal(GameObject* go, ScriptRuntime::Object* type, bool recursive, bool includeInactive, bool reverse)
{
    ScriptRuntime::Array* found = EngineCall::GameObject_GetComponentsInternal(go, type, false, recursive, includeInactive, reverse, nullptr);
    // The result is taken as an array of components.
    ScriptRuntime::Class* expected = ScriptRuntime::GetArrayClass(EngineApiClass("VororEngine", "Component"), 1);
    // CastClass does the runtime check; the static_cast around it merely restores the C++ type.
    // The expected class is a one-dimensional Component array whatever type was asked for.
    return static_cast<ScriptRuntime::Array*>(ScriptRuntime::CastClass(found, expected));
}
} // namespace

// The engine hands back a plain script object and static_cast checks nothing at run time, so this
// and the two lookups below rely on the engine returning a component.
Component* GameObject::GetComponent(ScriptRuntime::Object* type) { return static_cast<Component*>(EngineCall::GameObject_GetComponent(this, type)); }

Component* GameObject::GetComponentInChildren(ScriptRuntime::Object* type, bool includeInactive)
{
    return static_cast<Component*>(EngineCall::GameObject_GetComponentInChildren(this, type, includeInactive));
}

Component* GameObject::GetComponentInParent(ScriptRuntime::Object* type)
{
    return static_cast<Component*>(EngineCall::GameObject_GetComponentInParent(this, type));
}

// Inactive objects are not asked for and there is no recursion, so the search stays on this one
// game object.
ScriptRuntime::Array* GameObject::GetComponents(ScriptRuntime::Object* type) { return ComponentsInternal(this, type, false, false, false); }

ScriptRuntime::Array* GameObject::GetComponentsInChildren(ScriptRuntime::Object* type, bool includeInactive)
{
    return ComponentsInternal(this, type, true, includeInactive, false);
}

ScriptRuntime::Array* GameObject::GetComponentsInParent(ScriptRuntime::Object* type, bool includeInactive)
{
    return ComponentsInternal(this, type, true, includeInactive, true);
}

ScriptRuntime::String* GameObject::get_tag() { return EngineCall::GameObject_get_tag(this); }
void GameObject::set_tag(ScriptRuntime::String* tag) { EngineCall::GameObject_set_tag(this, tag); }

// The owner is fetched from the engine on each call and not cached. RequireObject sits between the
// lookup and the return, so the forwarding methods below can use the result without a check of
// their own.
GameObject* Component::OwnerOrRaise()
{
    GameObject* go = get_gameObject();
    RequireObject(go);
    return go;
}

// Asked of the engine directly for this component, without going through OwnerOrRaise.
Transform* Component::get_transform() { return static_cast<Transform*>(EngineCall::Component_get_transform(this)); }

Component* Component::GetComponentByName(ScriptRuntime::String* type)
{
    return static_cast<Component*>(EngineCall::Component_GetComponent(this, type));
}

// Returns nothing: the matches are delivered through the results object that the caller passes in.
void Component::GetComponentsForListInternal(ScriptRuntime::Object* type, ScriptRuntime::Object* results)
{
    EngineCall::Component_GetComponentsForListInternal(this, type, results);
}

// Compares inside the engine, so no tag string has to be fetched as it would be with get_tag.
bool Component::CompareTag(ScriptRuntime::String* tag) { return EngineCall::Component_CompareTag(this, tag); }

Component* Component::GetComponentInChildren(ScriptRuntime::Object* type, bool includeInactive)
{
    return OwnerOrRaise()->GetComponentInChildren(type, includeInactive);
}

ScriptRuntime::Array* Component::GetComponentsInChildren(ScriptRuntime::Object* type, bool includeInactive)
{
    return OwnerOrRaise()->GetComponentsInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(ScriptRuntime::Object* type) { return OwnerOrRaise()->GetComponentInParent(type); }

ScriptRuntime::Array* Component::GetComponentsInParent(ScriptRuntime::Object* type, bool includeInactive)
{
    return OwnerOrRaise()->GetComponentsInParent(type, includeInactive);
}

ScriptRuntime::Array* Component::GetComponents(ScriptRuntime::Object* type) { return OwnerOrRaise()->GetComponents(type); }
ScriptRuntime::String* Component::get_tag() { return OwnerOrRaise()->get_tag(); }
// The tag belongs to the game object, so setting it through one component changes what get_tag
// gives for every other component on the same object.
void Component::set_tag(ScriptRuntime::String* tag) { OwnerOrRaise()->set_tag(tag); }
} // namespace VororEngine
