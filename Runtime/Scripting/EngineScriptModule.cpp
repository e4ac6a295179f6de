// "VororEngine.dll": the engine's script classes the bridge relies on, their
// script-side wrappers and the engine bindings (internal calls) behind them.
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"

using ScriptRuntime::InternalCall;
using ScriptRuntime::String;
typedef ScriptRuntime::Object ScriptObject;

namespace
{
// ---- bindings ----

Object* NativeOrRaise(VororEngine::Object* self)
{
    Object* native = Scripting::GetCachedPtr(self);
    if (native == nullptr)
        Scripting::RaiseNullReferenceException();
    return native;
}

ScriptBehaviour& BehaviourOrRaise(VororEngine::Object* self, bool starting)
{
    ScriptBehaviour* b = ScriptBehaviour::FromObject(NativeOrRaise(self));
    if (b == nullptr)
        Scripting::RaiseArgumentException(starting ? "Coroutines can only be started from a ScriptBehaviour"
                                                   : "Coroutines can only be stopped on a ScriptBehaviour");
    return *b;
}

GameObject& GameObjectOf(VororEngine::Object* self)
{
    Object* native = NativeOrRaise(self);
    if (GameObject* go = dynamic_object_cast<GameObject>(native))
        return *go;
    Voror::Component* c = dynamic_object_cast<Voror::Component>(native);
    if (c == nullptr || c->GetGameObjectPtr() == nullptr)
        Scripting::RaiseNullReferenceException();
    return *c->GetGameObjectPtr();
}

std::string Utf8OrRaise(String* s, const char* parameter)
{
    if (s == nullptr)
        Scripting::RaiseArgumentNullException(parameter);
    return ScriptRuntime::StringToUtf8(s);
}

void Debug_Log(ScriptObject* message)
{
    std::string text;
    if (message == nullptr)
        text = "Null";
    else if (ScriptRuntime::GetObjectClass(message) == ScriptRuntime::FindCorlibClass("System", "String"))
        text = ScriptRuntime::StringToUtf8(static_cast<String*>(message));
    else
        text = ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(message));
    ConsolePrintf("%s\n", text.c_str());
}

void Object_DestroyImmediate(VororEngine::Object* object)
{
    Scripting::DestroyObjectImmediate(NativeOrRaise(object));
}

void ReportNoReceiver(bool found, const std::string& name, int32_t options, int instanceID)
{
    if (!found && options == VororEngine::kRequireReceiver)
        DebugLogMessage(FormatString("SendMessage %s has no receiver!", name.c_str()).c_str(), 0, "", 0, kLogModeError, instanceID);
}

template <bool (*Deliver)(GameObject&, const char*, ScriptingObjectPtr)>
void SendMessageBinding(VororEngine::Object* self, String* methodName, ScriptObject* value, int32_t options)
{
    GameObject& go = GameObjectOf(self);
    const int id = go.GetInstanceID();
    const std::string name = Utf8OrRaise(methodName, "methodName");
    ReportNoReceiver(Deliver(go, name.c_str(), value), name, options, id);
}

VororEngine::GameObject* Component_get_gameObject(VororEngine::Object* self)
{
    return static_cast<VororEngine::GameObject*>(Scripting::GetOrCreateScriptObject(&GameObjectOf(self)).Get());
}

ScriptObject* Component_GetComponent(VororEngine::Object* self, ScriptObject* type)
{
    GameObject& go = GameObjectOf(self);
    if (type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    return Scripting::GetComponentFastPath(go, type);
}

ScriptObject* Component_GetComponentByName(VororEngine::Object* self, String* type)
{
    GameObject& go = GameObjectOf(self);
    const std::string name = Utf8OrRaise(type, "type");
    return Scripting::GetComponentByName(go, name.c_str());
}

bool Behaviour_get_enabled(VororEngine::Object* self)
{
    Voror::Component* c = dynamic_object_cast<Voror::Component>(NativeOrRaise(self));
    return c != nullptr && c->GetEnabled();
}

void Behaviour_set_enabled(VororEngine::Object* self, bool value)
{
    if (Voror::Component* c = dynamic_object_cast<Voror::Component>(NativeOrRaise(self)))
        c->SetEnabled(value);
}

ScriptObject* ScriptBehaviour_StartCoroutine_Auto_Internal(VororEngine::Object* self, ScriptObject* routine)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, true);
    if (routine == nullptr)
        Scripting::RaiseNullReferenceException();
    return b.StartCoroutineFromEnumerator(routine);
}

ScriptObject* ScriptBehaviour_StartCoroutine(VororEngine::Object* self, String* methodName, ScriptObject* value)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, true);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    return b.StartCoroutineByName(name.c_str(), value);
}

void ScriptBehaviour_StopCoroutine(VororEngine::Object* self, String* methodName)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, false);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    b.StopCoroutineByName(name.c_str());
}

void ScriptBehaviour_StopCoroutineViaEnumerator_Auto(VororEngine::Object* self, ScriptObject* routine)
{
    BehaviourOrRaise(self, false).StopCoroutineByEnumerator(routine);
}

void ScriptBehaviour_StopCoroutine_Auto(VororEngine::Object* self, VororEngine::Coroutine* routine)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, false);
    if (routine == nullptr)
        Scripting::RaiseNullReferenceException();
    b.StopCoroutine(static_cast<Coroutine*>(routine->m_Ptr));
}

void ScriptBehaviour_StopAllCoroutines(VororEngine::Object* self)
{
    BehaviourOrRaise(self, false).StopAllCoroutines();
}

void ScriptBehaviour_InvokeRepeating(VororEngine::Object* self, String* methodName, float time, float repeatRate)
{
    ScriptBehaviour* b = ScriptBehaviour::FromObject(NativeOrRaise(self));
    if (b == nullptr)
        Scripting::RaiseNullReferenceException();
    const std::string name = Utf8OrRaise(methodName, "methodName");
    b->InvokeRepeatingChecked(name.c_str(), time, repeatRate);
}

void ScriptBehaviour_CancelInvoke(VororEngine::Object* self, String* methodName)
{
    ScriptBehaviour* b = ScriptBehaviour::FromObject(NativeOrRaise(self));
    if (b == nullptr)
        Scripting::RaiseNullReferenceException();
    const std::string name = Utf8OrRaise(methodName, "methodName");
    b->CancelInvoke(name.c_str());
}

struct Binding
{
    const char* name;
    void* function;
};

const Binding kBindings[] = {
    {"VororEngine.Debug::Log", reinterpret_cast<void*>(&Debug_Log)},
    {"VororEngine.Object::DestroyImmediate", reinterpret_cast<void*>(&Object_DestroyImmediate)},
    {"VororEngine.Component::get_gameObject", reinterpret_cast<void*>(&Component_get_gameObject)},
    {"VororEngine.Component::GetComponent(System.Type)", reinterpret_cast<void*>(&Component_GetComponent)},
    {"VororEngine.Component::GetComponent(System.String)", reinterpret_cast<void*>(&Component_GetComponentByName)},
    {"VororEngine.Component::SendMessage", reinterpret_cast<void*>(&SendMessageBinding<&Scripting::SendMessageToGameObject>)},
    {"VororEngine.Component::SendMessageUpwards", reinterpret_cast<void*>(&SendMessageBinding<&Scripting::SendMessageUpwards>)},
    {"VororEngine.Component::BroadcastMessage", reinterpret_cast<void*>(&SendMessageBinding<&Scripting::BroadcastMessage>)},
    {"VororEngine.GameObject::SendMessage", reinterpret_cast<void*>(&SendMessageBinding<&Scripting::SendMessageToGameObject>)},
    {"VororEngine.Behaviour::get_enabled", reinterpret_cast<void*>(&Behaviour_get_enabled)},
    {"VororEngine.Behaviour::set_enabled", reinterpret_cast<void*>(&Behaviour_set_enabled)},
    {"VororEngine.ScriptBehaviour::StartCoroutine_Auto_Internal", reinterpret_cast<void*>(&ScriptBehaviour_StartCoroutine_Auto_Internal)},
    {"VororEngine.ScriptBehaviour::StartCoroutine", reinterpret_cast<void*>(&ScriptBehaviour_StartCoroutine)},
    {"VororEngine.ScriptBehaviour::StopCoroutine", reinterpret_cast<void*>(&ScriptBehaviour_StopCoroutine)},
    {"VororEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto", reinterpret_cast<void*>(&ScriptBehaviour_StopCoroutineViaEnumerator_Auto)},
    {"VororEngine.ScriptBehaviour::StopCoroutine_Auto", reinterpret_cast<void*>(&ScriptBehaviour_StopCoroutine_Auto)},
    {"VororEngine.ScriptBehaviour::StopAllCoroutines", reinterpret_cast<void*>(&ScriptBehaviour_StopAllCoroutines)},
    {"VororEngine.ScriptBehaviour::InvokeRepeating", reinterpret_cast<void*>(&ScriptBehaviour_InvokeRepeating)},
    {"VororEngine.ScriptBehaviour::CancelInvoke", reinterpret_cast<void*>(&ScriptBehaviour_CancelInvoke)},
};

// ---- the assembly ----

void DefineEngineScripts(ScriptRuntime::ModuleBuilder& m)
{
    namespace V = VororEngine;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<V::Object>("VororEngine", "Object")
        .Field("m_CachedPtr", &V::Object::m_CachedPtr, kFieldPrivate)
        .Method<&V::Object::Destroy>("Destroy", {"obj", "t"})
        .Method<&V::Object::DestroyImmediate>("DestroyImmediate", {"obj"});
    m.DefineClass<V::GameObject>("VororEngine", "GameObject")
        .Parent<V::Object>()
        .Method<&V::GameObject::SendMessage>("SendMessage", {"methodName", "value", "options"});
    m.DefineClass<V::Component>("VororEngine", "Component")
        .Parent<V::Object>()
        .Method<&V::Component::get_gameObject>("get_gameObject")
        .Method<&V::Component::SendMessage>("SendMessage", {"methodName", "value", "options"})
        .Method<&V::Component::SendMessageUpwards>("SendMessageUpwards", {"methodName", "value", "options"})
        .Method<&V::Component::BroadcastMessage>("BroadcastMessage", {"methodName", "value", "options"})
        .Method<&V::Component::GetComponent>("GetComponent", {"type"}).ParamType(0, "System.Type");
    m.DefineClass<V::Behaviour>("VororEngine", "Behaviour")
        .Parent<V::Component>()
        .Method<&V::Behaviour::get_enabled>("get_enabled")
        .Method<&V::Behaviour::set_enabled>("set_enabled", {"value"});
    m.DefineClass<V::YieldInstruction>("VororEngine", "YieldInstruction");
    m.DefineClass<V::Coroutine>("VororEngine", "Coroutine")
        .Parent<V::YieldInstruction>()
        .Field("m_Ptr", &V::Coroutine::m_Ptr, kFieldPrivate);
    m.DefineClass<V::WaitForSeconds>("VororEngine", "WaitForSeconds").Parent<V::YieldInstruction>().Field("m_Seconds", &V::WaitForSeconds::m_Seconds);
    m.DefineClass<V::WaitForFixedUpdate>("VororEngine", "WaitForFixedUpdate").Parent<V::YieldInstruction>();
    m.DefineClass<V::WaitForEndOfFrame>("VororEngine", "WaitForEndOfFrame").Parent<V::YieldInstruction>();
    m.DefineClass<V::ScriptBehaviour>("VororEngine", "ScriptBehaviour")
        .Parent<V::Behaviour>()
        .Method<static_cast<V::Coroutine* (V::ScriptBehaviour::*)(ScriptObject*)>(&V::ScriptBehaviour::StartCoroutine)>("StartCoroutine",
                                                                                                                      {"routine"})
        .ParamType(0, "System.Collections.IEnumerator")
        .Method<static_cast<V::Coroutine* (V::ScriptBehaviour::*)(String*, ScriptObject*)>(&V::ScriptBehaviour::StartCoroutine)>(
            "StartCoroutine", {"methodName", "value"})
        .Method<static_cast<void (V::ScriptBehaviour::*)(String*)>(&V::ScriptBehaviour::StopCoroutine)>("StopCoroutine", {"methodName"})
        .Method<&V::ScriptBehaviour::StopAllCoroutines>("StopAllCoroutines")
        .Method<&V::ScriptBehaviour::Invoke>("Invoke", {"methodName", "time"})
        .Method<&V::ScriptBehaviour::InvokeRepeating>("InvokeRepeating", {"methodName", "time", "repeatRate"})
        .Method<&V::ScriptBehaviour::CancelInvoke>("CancelInvoke", {"methodName"});
    m.DefineClass<V::ScriptableObject>("VororEngine", "ScriptableObject").Parent<V::Object>();
    m.DefineClass<ScriptRuntime::ExceptionObject>("VororEngine", "VororException").Parent("System.Exception");
    m.DefineRuntimeClass("VororEngine", "Debug").Method<&V::Debug::Log>("Log", {"message"});
    m.DefineRuntimeClass("VororEngine", "SetupCoroutine")
        .Method<&V::SetupCoroutine::InvokeMoveNext>("InvokeMoveNext", {"enumerator", "returnValueAddress"})
        .Method<&V::SetupCoroutine::InvokeMember>("InvokeMember", {"behaviour", "name", "variable"});
}
} // namespace

namespace VororEngine
{
// ---- script-side code ----

void Object::Destroy(Object* object, float delay)
{
    static InternalCall<void(Object*, float)> call("VororEngine.Object::Destroy(VororEngine.Object,System.Single)");
    call(object, delay);
}

void Object::DestroyImmediate(Object* object)
{
    static InternalCall<void(Object*)> call("VororEngine.Object::DestroyImmediate(VororEngine.Object,System.Boolean)");
    call(object);
}

void GameObject::SendMessage(String* methodName, ScriptObject* value, int32_t options)
{
    static InternalCall<void(Object*, String*, ScriptObject*, int32_t)> call(
        "VororEngine.GameObject::SendMessage(System.String,System.Object,VororEngine.SendMessageOptions)");
    call(this, methodName, value, options);
}

GameObject* Component::get_gameObject()
{
    static InternalCall<GameObject*(Object*)> call("VororEngine.Component::get_gameObject()");
    return call(this);
}

void Component::SendMessage(String* methodName, ScriptObject* value, int32_t options)
{
    static InternalCall<void(Object*, String*, ScriptObject*, int32_t)> call(
        "VororEngine.Component::SendMessage(System.String,System.Object,VororEngine.SendMessageOptions)");
    call(this, methodName, value, options);
}

void Component::SendMessageUpwards(String* methodName, ScriptObject* value, int32_t options)
{
    static InternalCall<void(Object*, String*, ScriptObject*, int32_t)> call(
        "VororEngine.Component::SendMessageUpwards(System.String,System.Object,VororEngine.SendMessageOptions)");
    call(this, methodName, value, options);
}

void Component::BroadcastMessage(String* methodName, ScriptObject* value, int32_t options)
{
    static InternalCall<void(Object*, String*, ScriptObject*, int32_t)> call(
        "VororEngine.Component::BroadcastMessage(System.String,System.Object,VororEngine.SendMessageOptions)");
    call(this, methodName, value, options);
}

Component* Component::GetComponent(ScriptObject* type)
{
    static InternalCall<ScriptObject*(Object*, ScriptObject*)> call("VororEngine.Component::GetComponent(System.Type)");
    return static_cast<Component*>(call(this, type));
}

bool Behaviour::get_enabled()
{
    static InternalCall<bool(Object*)> call("VororEngine.Behaviour::get_enabled()");
    return call(this);
}

void Behaviour::set_enabled(bool value)
{
    static InternalCall<void(Object*, bool)> call("VororEngine.Behaviour::set_enabled(System.Boolean)");
    call(this, value);
}

Coroutine* ScriptBehaviour::StartCoroutine(ScriptObject* routine)
{
    static InternalCall<ScriptObject*(Object*, ScriptObject*)> call(
        "VororEngine.ScriptBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)");
    return static_cast<Coroutine*>(call(this, routine));
}

Coroutine* ScriptBehaviour::StartCoroutine(String* methodName, ScriptObject* value)
{
    static InternalCall<ScriptObject*(Object*, String*, ScriptObject*)> call("VororEngine.ScriptBehaviour::StartCoroutine(System.String,System.Object)");
    return static_cast<Coroutine*>(call(this, methodName, value));
}

void ScriptBehaviour::StopCoroutine(String* methodName)
{
    static InternalCall<void(Object*, String*)> call("VororEngine.ScriptBehaviour::StopCoroutine(System.String)");
    call(this, methodName);
}

void ScriptBehaviour::StopCoroutine(Coroutine* routine)
{
    static InternalCall<void(Object*, Coroutine*)> call("VororEngine.ScriptBehaviour::StopCoroutine_Auto(VororEngine.Coroutine)");
    call(this, routine);
}

void ScriptBehaviour::StopCoroutineViaEnumerator(ScriptObject* routine)
{
    static InternalCall<void(Object*, ScriptObject*)> call(
        "VororEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)");
    call(this, routine);
}

void ScriptBehaviour::StopAllCoroutines()
{
    static InternalCall<void(Object*)> call("VororEngine.ScriptBehaviour::StopAllCoroutines()");
    call(this);
}

void ScriptBehaviour::Invoke(String* methodName, float time)
{
    InvokeRepeating(methodName, time, 0.0f);
}

void ScriptBehaviour::InvokeRepeating(String* methodName, float time, float repeatRate)
{
    static InternalCall<void(Object*, String*, float, float)> call(
        "VororEngine.ScriptBehaviour::InvokeRepeating(System.String,System.Single,System.Single)");
    call(this, methodName, time, repeatRate);
}

void ScriptBehaviour::CancelInvoke(String* methodName)
{
    static InternalCall<void(Object*, String*)> call("VororEngine.ScriptBehaviour::CancelInvoke(System.String)");
    call(this, methodName);
}

void Debug::Log(ScriptObject* message)
{
    static InternalCall<void(ScriptObject*)> call("VororEngine.Debug::Log(System.Object)");
    call(message);
}

void SetupCoroutine::InvokeMoveNext(ScriptObject* enumerator, void* returnValueAddress)
{
    const ScriptRuntime::Method* moveNext = GetCommonScriptingClasses().iEnumeratorMoveNext;
    if (enumerator == nullptr || moveNext == nullptr)
        ScriptRuntime::ThrowNullReference();
    // Enumerators of one class follow each other: remember the last class's MoveNext.
    static const ScriptRuntime::Class* s_LastClass = nullptr;
    static const ScriptRuntime::Method* s_LastMoveNext = nullptr;
    if (enumerator->klass != s_LastClass)
    {
        s_LastMoveNext = ScriptRuntime::GetVirtualMethod(enumerator, moveNext);
        s_LastClass = enumerator->klass;
    }
    *static_cast<uint8_t*>(returnValueAddress) = ScriptRuntime::CallDirect<bool>(s_LastMoveNext, enumerator) ? 1 : 0;
}

ScriptObject* SetupCoroutine::InvokeMember(ScriptObject* target, String* name, ScriptObject* arg)
{
    if (target == nullptr)
        ScriptRuntime::ThrowNullReference();
    const std::string methodName = ScriptRuntime::StringToUtf8(name);
    const ScriptRuntime::Method* method = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), methodName.c_str(), 1);
    if (method == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(methodName.c_str()));
    ScriptRuntime::Class* param = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, 0));
    void* argument = arg;
    if (arg != nullptr && ScriptRuntime::IsClassValueType(param))
    {
        if (ScriptRuntime::GetObjectClass(arg) != param)
        {
            const std::string text = "Object of type '" + ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(arg)) +
                                     "' cannot be converted to type '" + ScriptRuntime::GetClassFullName(param) + "'.";
            ScriptRuntime::ThrowSystemException("ArgumentException", text.c_str());
        }
        argument = ScriptRuntime::Unbox(arg);
    }
    else if (arg != nullptr && !ScriptRuntime::IsAssignableFrom(param, ScriptRuntime::GetObjectClass(arg)))
        ScriptRuntime::Throw(ScriptRuntime::NewInvalidCastException(ScriptRuntime::GetObjectClass(arg), param));
    ScriptRuntime::ExceptionObject* exception = nullptr;
    ScriptObject* result = ScriptRuntime::Invoke(method, target, &argument, &exception);
    if (exception != nullptr)
        ScriptRuntime::Throw(exception);
    return result;
}

WaitForSeconds* NewWaitForSeconds(float seconds)
{
    static ScriptRuntime::Class* s_Class;
    static const ScriptRuntime::ClassReference kClasses[] = {{"VororEngine.dll", "VororEngine", "WaitForSeconds", &s_Class}};
    static ScriptRuntime::MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* w = static_cast<WaitForSeconds*>(ScriptRuntime::NewObject(s_Class));
    w->m_Seconds = seconds;
    return w;
}

void DeclareEnumeratorMethod(ScriptRuntime::Class* klass, const char* methodName)
{
    for (auto& method : klass->methods)
        if (method->name == methodName)
            method->returnSpec = ScriptRuntime::Detail::ParseTypeSpec("System.Collections.IEnumerator");
}

ScriptObject* TypeOf(ScriptRuntime::Class* klass)
{
    return ScriptRuntime::SystemTypeFromClass(klass);
}
} // namespace VororEngine

void RegisterEngineScriptModule()
{
    static bool s_Registered = false;
    for (const Binding& b : kBindings)
        ScriptRuntime::AddInternalCall(b.name, b.function);
    if (s_Registered)
        return;
    s_Registered = true;
    ScriptRuntime::RegisterModule("VororEngine.dll", &DefineEngineScripts);
}
