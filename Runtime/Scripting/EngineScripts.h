// The script classes of the engine assembly "VororEngine.dll" that the bridge
// itself relies on, laid out as script code sees them (docs/scripting.md).
// Script modules derive their components from VororEngine::ScriptBehaviour.
// The assembly is defined and registered by the script API
// (scripts/engine, RegisterEngineApiModule) before the runtime starts.
#pragma once

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
struct Object : ScriptRuntime::Object
{
    void* m_CachedPtr; // the native object; null once it is destroyed

    static void Destroy(Object* object, float delay);
    static void DestroyImmediate(Object* object);
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
};

struct Component;
struct Transform;
struct Scene;
struct GameObject : Object
{
    // Constructors: a new engine game object with a Transform, bound to this
    // script object; the third form then adds each listed type in order.
    void Constructor();
    void ConstructorWithName(ScriptRuntime::String* name);
    void ConstructorWithComponents(ScriptRuntime::String* name, ScriptRuntime::Array* components);
    void SendMessage(ScriptRuntime::String* methodName, ScriptRuntime::Object* value, int32_t options);
    // The new component, or null when the add rules refused it.
    Component* AddComponent(ScriptRuntime::Object* componentType);
    // AddComponent<T>: compiled generic code passes T's script class; the
    // result is type-tested against T.
    Component* AddComponentGeneric(ScriptRuntime::Class* t);
    // Component queries; type: a System.Type object.
    Component* GetComponent(ScriptRuntime::Object* type);
    Component* GetComponentInChildren(ScriptRuntime::Object* type, bool includeInactive);
    Component* GetComponentInParent(ScriptRuntime::Object* type);
    ScriptRuntime::Array* GetComponents(ScriptRuntime::Object* type);
    ScriptRuntime::Array* GetComponentsInChildren(ScriptRuntime::Object* type, bool includeInactive);
    ScriptRuntime::Array* GetComponentsInParent(ScriptRuntime::Object* type, bool includeInactive);
    ScriptRuntime::String* get_tag();
    void set_tag(ScriptRuntime::String* tag);
    Scene get_scene();
};

enum SendMessageOptions : int32_t
{
    kRequireReceiver = 0,
    kDontRequireReceiver = 1
};

struct Component : Object
{
    GameObject* get_gameObject();
    void SendMessage(ScriptRuntime::String* methodName, ScriptRuntime::Object* value, int32_t options);
    void SendMessageUpwards(ScriptRuntime::String* methodName, ScriptRuntime::Object* value, int32_t options);
    void BroadcastMessage(ScriptRuntime::String* methodName, ScriptRuntime::Object* value, int32_t options);
    // type: a System.Type object.
    Component* GetComponent(ScriptRuntime::Object* type);

    Transform* get_transform();
    Component* GetComponentByName(ScriptRuntime::String* type);
    void GetComponentsForListInternal(ScriptRuntime::Object* type, ScriptRuntime::Object* results);
    bool CompareTag(ScriptRuntime::String* tag);
    // Forwarded to the owning game object (a gone one fails first).
    Component* GetComponentInChildren(ScriptRuntime::Object* type, bool includeInactive);
    Component* GetComponentInChildren(ScriptRuntime::Object* type) { return GetComponentInChildren(type, false); }
    ScriptRuntime::Array* GetComponentsInChildren(ScriptRuntime::Object* type, bool includeInactive);
    ScriptRuntime::Array* GetComponentsInChildren(ScriptRuntime::Object* type) { return GetComponentsInChildren(type, false); }
    Component* GetComponentInParent(ScriptRuntime::Object* type);
    ScriptRuntime::Array* GetComponentsInParent(ScriptRuntime::Object* type, bool includeInactive);
    ScriptRuntime::Array* GetComponentsInParent(ScriptRuntime::Object* type) { return GetComponentsInParent(type, false); }
    ScriptRuntime::Array* GetComponents(ScriptRuntime::Object* type);
    void GetComponents(ScriptRuntime::Object* type, ScriptRuntime::Object* results) { GetComponentsForListInternal(type, results); }
    ScriptRuntime::String* get_tag();
    void set_tag(ScriptRuntime::String* tag);
    // The shorter message forms: no value, RequireReceiver unless given.
    void SendMessage(ScriptRuntime::String* methodName, ScriptRuntime::Object* value) { SendMessage(methodName, value, 0); }
    void SendMessage(ScriptRuntime::String* methodName) { SendMessage(methodName, nullptr, 0); }
    void SendMessageWithOptions(ScriptRuntime::String* methodName, int32_t options) { SendMessage(methodName, nullptr, options); }
    void SendMessageUpwards(ScriptRuntime::String* methodName, ScriptRuntime::Object* value) { SendMessageUpwards(methodName, value, 0); }
    void SendMessageUpwards(ScriptRuntime::String* methodName) { SendMessageUpwards(methodName, nullptr, 0); }
    void SendMessageUpwardsWithOptions(ScriptRuntime::String* methodName, int32_t options) { SendMessageUpwards(methodName, nullptr, options); }
    void BroadcastMessage(ScriptRuntime::String* methodName, ScriptRuntime::Object* value) { BroadcastMessage(methodName, value, 0); }
    void BroadcastMessage(ScriptRuntime::String* methodName) { BroadcastMessage(methodName, nullptr, 0); }
    void BroadcastMessageWithOptions(ScriptRuntime::String* methodName, int32_t options) { BroadcastMessage(methodName, nullptr, options); }

private:
    GameObject* OwnerOrRaise();
};

struct Behaviour : Component
{
    bool get_enabled();
    void set_enabled(bool value);
    bool get_isActiveAndEnabled();
};

struct YieldInstruction : ScriptRuntime::Object
{
    void Construct() {} // the object constructor only, for it and the waits that add nothing
};

struct Coroutine : YieldInstruction
{
    void* m_Ptr; // the native coroutine record

    // Lets go of the record: the engine frees it once it has finished.
    void Finalize();
};

struct WaitForSeconds : YieldInstruction
{
    float m_Seconds;

    void Construct(float seconds) { m_Seconds = seconds; }
};

struct WaitForFixedUpdate : YieldInstruction
{
};

struct WaitForEndOfFrame : YieldInstruction
{
};

struct ScriptBehaviour : Behaviour
{
    Coroutine* StartCoroutine(ScriptRuntime::Object* routine);
    Coroutine* StartCoroutine(ScriptRuntime::String* methodName, ScriptRuntime::Object* value);
    void StopCoroutine(ScriptRuntime::String* methodName);
    void StopCoroutine(Coroutine* routine);
    void StopCoroutineViaEnumerator(ScriptRuntime::Object* routine);
    void StopAllCoroutines();
    void Invoke(ScriptRuntime::String* methodName, float time);
    void InvokeRepeating(ScriptRuntime::String* methodName, float time, float repeatRate);
    void CancelInvoke(ScriptRuntime::String* methodName);
    void CancelInvoke();
    bool IsInvoking(ScriptRuntime::String* methodName);
    bool IsInvoking();
    bool get_useGUILayout();
    void set_useGUILayout(bool value);
};

struct ScriptableObject : Object
{
};

// Runs coroutine steps and by-name calls the native side cannot make directly.
struct SetupCoroutine
{
    static void InvokeMoveNext(ScriptRuntime::Object* enumerator, void* returnValueAddress);
    static ScriptRuntime::Object* InvokeMember(ScriptRuntime::Object* target, ScriptRuntime::String* name, ScriptRuntime::Object* arg);
};

// Marks a method declared in a module's definer as returning
// System.Collections.IEnumerator: the engine runs such methods as coroutines.
void DeclareEnumeratorMethod(ScriptRuntime::Class* klass, const char* methodName);

// New script objects of the engine assembly's classes, for script code.
WaitForSeconds* NewWaitForSeconds(float seconds);
ScriptRuntime::Object* TypeOf(ScriptRuntime::Class* klass);
} // namespace VororEngine
