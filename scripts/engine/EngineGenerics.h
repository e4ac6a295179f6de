// The generic members of the script API: compiled once, shared by every
// reference type T, which compiled code passes as its script class `t`. Each
// turns T into its System.Type object, calls the non-generic engine call or
// member, and converts the result:
//   strict  null stays null, another class raises InvalidCastException;
//   safe    another class gives null;
//   array   the engine's typed array, taken as T[] (strict).
// (GameObject::AddComponentGeneric and ObjectApi::FindObjectOfTypeGeneric and
// FindObjectsOfTypeGeneric live with their non-generic forms.)
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct GameObjectGenerics
{
    // GetComponent<T>(): the engine writes the component (or null) straight
    // into the caller's result slot; no conversion, no allocation. A missing
    // or destroyed game object raises NullReferenceException (empty message).
    static Component* GetComponent(GameObject* self, ScriptRuntime::Class* t);
    static Component* GetComponentInChildren(GameObject* self, ScriptRuntime::Class* t) { return GetComponentInChildren(self, t, false); }
    static Component* GetComponentInChildren(GameObject* self, ScriptRuntime::Class* t, bool includeInactive);
    // Inactive objects included: the object's own components whatever its state.
    static ScriptRuntime::Array* GetComponents(GameObject* self, ScriptRuntime::Class* t);
    static ScriptRuntime::Array* GetComponentsInChildren(GameObject* self, ScriptRuntime::Class* t) { return GetComponentsInChildren(self, t, false); }
    static ScriptRuntime::Array* GetComponentsInChildren(GameObject* self, ScriptRuntime::Class* t, bool includeInactive);
    static ScriptRuntime::Array* GetComponentsInParent(GameObject* self, ScriptRuntime::Class* t, bool includeInactive);
    // The list-filling forms add to the caller's List<T>.
    static void GetComponents(GameObject* self, ScriptRuntime::Class* t, ScriptRuntime::ListObject* results);
    static void GetComponentsInChildren(GameObject* self, ScriptRuntime::Class* t, bool includeInactive, ScriptRuntime::ListObject* results);
    static void GetComponentsInParent(GameObject* self, ScriptRuntime::Class* t, bool includeInactive, ScriptRuntime::ListObject* results);
};

// Component's forms work on the component's game object.
struct ComponentGenerics
{
    static Component* GetComponent(Component* self, ScriptRuntime::Class* t);
    static Component* GetComponentInChildren(Component* self, ScriptRuntime::Class* t) { return GetComponentInChildren(self, t, false); }
    static Component* GetComponentInChildren(Component* self, ScriptRuntime::Class* t, bool includeInactive);
    static Component* GetComponentInParent(Component* self, ScriptRuntime::Class* t);
    static ScriptRuntime::Array* GetComponents(Component* self, ScriptRuntime::Class* t);
    static ScriptRuntime::Array* GetComponentsInChildren(Component* self, ScriptRuntime::Class* t) { return GetComponentsInChildren(self, t, false); }
    static ScriptRuntime::Array* GetComponentsInChildren(Component* self, ScriptRuntime::Class* t, bool includeInactive);
    static ScriptRuntime::Array* GetComponentsInParent(Component* self, ScriptRuntime::Class* t) { return GetComponentsInParent(self, t, false); }
    static ScriptRuntime::Array* GetComponentsInParent(Component* self, ScriptRuntime::Class* t, bool includeInactive);
    static void GetComponents(Component* self, ScriptRuntime::Class* t, ScriptRuntime::ListObject* results);
    static void GetComponentsInChildren(Component* self, ScriptRuntime::Class* t, ScriptRuntime::ListObject* results)
    {
        GetComponentsInChildren(self, t, false, results);
    }
    static void GetComponentsInChildren(Component* self, ScriptRuntime::Class* t, bool includeInactive, ScriptRuntime::ListObject* results);
    static void GetComponentsInParent(Component* self, ScriptRuntime::Class* t, bool includeInactive, ScriptRuntime::ListObject* results);
};

struct ObjectGenerics
{
    // A null source raises ArgumentException before anything is cloned.
    static Object* Instantiate(Object* source, ScriptRuntime::Class* t);
    static Object* Instantiate(Object* source, Object* parent, ScriptRuntime::Class* t) { return Instantiate(source, parent, false, t); }
    static Object* Instantiate(Object* source, Object* parent, bool worldPositionStays, ScriptRuntime::Class* t);
    static Object* Instantiate(Object* source, Vector3 position, Quaternion rotation, ScriptRuntime::Class* t);
    static Object* Instantiate(Object* source, Vector3 position, Quaternion rotation, Object* parent, ScriptRuntime::Class* t);
};

struct ResourcesGenerics
{
    // Null gives null; otherwise a new T[] of the same length, converted element by element (strict).
    static ScriptRuntime::Array* ConvertObjects(ScriptRuntime::Array* rawObjects, ScriptRuntime::Class* t);
    static ScriptRuntime::Array* FindObjectsOfTypeAll(ScriptRuntime::Class* t);
    static Object* Load(ScriptRuntime::String* path, ScriptRuntime::Class* t);
    static Object* GetBuiltinResource(ScriptRuntime::String* path, ScriptRuntime::Class* t);
};

// ScriptableObject.CreateInstance(Type) and its generic form.
struct ScriptableObjectApi
{
    static ScriptableObject* CreateInstance(ScriptRuntime::Object* type);
    static ScriptableObject* CreateInstanceByName(ScriptRuntime::String* className);
    static ScriptableObject* CreateInstanceGeneric(ScriptRuntime::Class* t);
};

// JsonUtility.FromJson<T>.
ScriptRuntime::Object* FromJsonGeneric(ScriptRuntime::String* json, ScriptRuntime::Class* t);

// The first of the class's custom attributes of type T (inherited ones included), or null.
ScriptRuntime::Object* GetCustomAttributeOfType(ScriptRuntime::Object* klass, ScriptRuntime::Class* t);
// The object's T component; when it has none alive, a new one.
Component* GetOrAddComponent(GameObject* go, ScriptRuntime::Class* t);
// The data as T; null raises NullReferenceException, another class
// ArgumentException naming the data's class and T.
ScriptRuntime::Object* ValidateEventData(ScriptRuntime::Object* data, ScriptRuntime::Class* t);
} // namespace VororEngine
