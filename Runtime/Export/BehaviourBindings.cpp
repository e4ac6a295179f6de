// Bindings of destruction, components, behaviours and script behaviours: the owning game
// object, component lookups, messages by name, enabling, coroutines and
// repeated calls. Receivers that are null or destroyed raise
// NullReferenceException.
#include <string>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
using ScriptRuntime::String;
typedef ScriptRuntime::Object ScriptObject;

// The one options value under which a message nobody took is logged as an error; any other value
// keeps SendMessageBinding silent.
constexpr int32_t kRequireReceiver = 0;

// Gate of the coroutine calls. A null or destroyed receiver raises NullReferenceException; a live
// object that is no script behaviour raises ArgumentException, and `starting` picks only its text.
ScriptBehaviour& BehaviourOrRaise(const ScriptObject* self, bool starting)
{
    // Asked for as plain Object because EngineObjectOrRaise casts without checking the type;
    // FromObject does the narrowing and its null is tested next.
    ScriptBehaviour* b = ScriptBehaviour::FromObject(&Binding::EngineObjectOrRaise<Object>(self));
    if (b == nullptr)
        Scripting::RaiseArgumentException(starting ? "Coroutines can only be started from a ScriptBehaviour"
                                                   : "Coroutines can only be stopped on a ScriptBehaviour");
    return *b;
}

// Repeated calls only exist on script behaviours; any other receiver counts as missing.
ScriptBehaviour& InvokerOrRaise(const ScriptObject* self)
{
    // Same lookup as in BehaviourOrRaise, but the wrong kind of object raises
    // NullReferenceException too, so scripts see one error for each bad receiver.
    ScriptBehaviour* b = ScriptBehaviour::FromObject(&Binding::EngineObjectOrRaise<Object>(self));
    if (b == nullptr)
        Scripting::RaiseNullReferenceException();
    return *b;
}

// Accepts a game object or a component, which lets the Component and GameObject bindings share
// their helpers. The result is null for a null or destroyed object, for any other kind, and for a
// component without a game object.
GameObject* GameObjectOfOrNull(const ScriptObject* self)
{
    Object* native = static_cast<Object*>(Binding::CachedPtr(self));
    if (native == nullptr)
        return nullptr;
    if (GameObject* go = dynamic_object_cast<GameObject>(native))
        return go;
    Voror::Component* c = dynamic_object_cast<Voror::Component>(native);
    return c != nullptr ? c->GetGameObjectPtr() : nullptr;
}

// The raising form of GameObjectOfOrNull: all its null cases become one NullReferenceException.
GameObject& GameObjectOf(const ScriptObject* self)
{
    GameObject* go = GameObjectOfOrNull(self);
    if (go == nullptr)
        Scripting::RaiseNullReferenceException();
    return *go;
}

// Only null raises, naming the parameter; an empty string is converted and passed on. Callers
// resolve the receiver first, so with both bad the receiver's error is the one reported.
std::string Utf8OrRaise(String* s, const char* parameter)
{
    if (s == nullptr)
        Scripting::RaiseArgumentNullException(parameter);
    return ScriptRuntime::StringToUtf8(s);
}

void DisableBehaviours(GameObject& go)
{
    // The count is read again on each pass, so the bound follows the component list if it changes
    // while behaviours are being disabled. Components that are not behaviours are left as they
    // are.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Behaviour* b = dynamic_object_cast<Behaviour>(go.GetComponentPtrAtIndex(i)))
            b->SetEnabled(false);
}

// Common body of the message calls. The delivery function is a template argument, so the variants
// differ only in whom they reach, while the receiver check, name check and error line stay the
// same.
template <bool (*Deliver)(GameObject&, const char*, ScriptingObjectPtr)>
void SendMessageBinding(ScriptObject* self, String* methodName, ScriptObject* value, int32_t options)
{
    GameObject& go = GameObjectOf(self);
    // Taken before delivery because a handler may destroy the game object; the error line below
    // then needs only this number, not `go`.
    const int id = go.GetInstanceID();
    const std::string name = Utf8OrRaise(methodName, "methodName");
    // Delivery comes first in the condition, so the message is sent whatever the options say; they
    // matter only once nobody received it.
    if (!Deliver(go, name.c_str(), value) && options == kRequireReceiver)
        DebugLogMessage(FormatString("SendMessage %s has no receiver!", name.c_str()).c_str(), 0, "", 0, kLogModeError, id);
}

// Both receivers' fast lookups: the caller's result slot sits just before the
// address it passes; it is cleared first, so a failure leaves null there.
void FastComponentLookup(ScriptObject* self, ScriptObject* type, void* oneFurtherThanResultValue)
{
    // The subtraction is done on a ScriptObject**, so it steps back one whole pointer, not one
    // byte: with 8-byte pointers, a passed address of 0x1008 gives the slot 0x1000. A null address
    // means no slot, and the lookup still runs its checks.
    ScriptObject** slot = oneFurtherThanResultValue ? static_cast<ScriptObject**>(oneFurtherThanResultValue) - 1 : nullptr;
    if (slot != nullptr)
        *slot = nullptr;
    GameObject& go = GameObjectOf(self);
    if (type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    // A component that is not found is no error here: the slot simply receives null.
    ScriptObject* found = Scripting::GetComponentFastPath(go, type);
    if (slot != nullptr)
        *slot = found;
}
} // namespace

namespace EngineBinding
{
// Destroys after the delay (seconds), through the player's delayed calls; with
// no delay, what would still run this frame is disabled at once. Null and
// destroyed objects pass.
void Object_Destroy(ScriptObject* object, float delay)
{
    // The edit mode refusal needs hooks that are installed and carry isPlayMode; without them the
    // call counts as play mode and goes on.
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    if (hooks != nullptr && hooks->isPlayMode != nullptr && !hooks->isPlayMode())
    {
        DebugLogMessage("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy "
                        "something in edit mode. Since this will destroy objects permanently.",
                        0, "", 0, kLogModeError);
        return;
    }
    // Resolved through the instance ID instead of the cached pointer, so an ID that no longer
    // belongs to a living object gives null and the call ends quietly.
    Object* native = Object::IDToPointer(Scripting::GetInstanceIDFromScriptObject(object));
    if (native == nullptr)
        return;
    // Zero and negative delays both count as "now". With a positive delay nothing is disabled
    // here, so the object keeps working until its time comes.
    if (delay <= 0.0f)
    {
        if (Behaviour* b = dynamic_object_cast<Behaviour>(native))
            b->SetEnabled(false);
        else if (GameObject* go = dynamic_object_cast<GameObject>(native))
        {
            // The game object's own behaviours go first, then those of its direct children; the
            // loop goes no deeper than that one level.
            DisableBehaviours(*go);
            if (Transform* t = go->GetTransformPtr())
                for (int i = 0; i < t->GetChildrenCount(); ++i)
                    if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                        DisableBehaviours(*child);
        }
    }
    // A delay of zero takes this route as well; only Object_DestroyImmediate calls for destruction
    // on the spot.
    if (CheckDestroyAllowed(*native))
        DestroyObjectDelayed(native, delay);
}

// Destroys within the call, without the play mode test and the delayed calls that Object_Destroy
// goes through.
void Object_DestroyImmediate(ScriptObject* object, bool allowDestroyingAssets)
{
    (void)allowDestroyingAssets; // the player holds no assets that could be destroyed for good
    // Null and already destroyed objects pass: destroying twice is harmless.
    if (Object* native = static_cast<Object*>(Binding::CachedPtr(object)))
        Scripting::DestroyObjectImmediate(native);
}

ScriptObject* Component_get_gameObject(ScriptObject* self)
{
    // A game object as receiver gives its own script object back, since GameObjectOf accepts both
    // kinds.
    return Scripting::GetOrCreateScriptObject(&GameObjectOf(self)).Get();
}

void Component_GetComponentFastPath(ScriptObject* self, ScriptObject* type, void* oneFurtherThanResultValue)
{
    FastComponentLookup(self, type, oneFurtherThanResultValue);
}

void GameObject_GetComponentFastPath(ScriptObject* self, ScriptObject* type, void* oneFurtherThanResultValue)
{
    FastComponentLookup(self, type, oneFurtherThanResultValue);
}

ScriptObject* Component_GetComponent(ScriptObject* self, String* type)
{
    GameObject& go = GameObjectOf(self);
    const std::string name = Utf8OrRaise(type, "type");
    // The name is handed on as UTF-8 text; both the receiver and the name have been checked by
    // then, in that order.
    return Scripting::GetComponentByName(go, name.c_str());
}

void Component_SendMessage(ScriptObject* self, String* name, ScriptObject* value, int32_t options)
{
    SendMessageBinding<&Scripting::SendMessageToGameObject>(self, name, value, options);
}

void Component_SendMessageUpwards(ScriptObject* self, String* name, ScriptObject* value, int32_t options)
{
    SendMessageBinding<&Scripting::SendMessageUpwards>(self, name, value, options);
}

void Component_BroadcastMessage(ScriptObject* self, String* name, ScriptObject* value, int32_t options)
{
    SendMessageBinding<&Scripting::BroadcastMessage>(self, name, value, options);
}

void GameObject_SendMessage(ScriptObject* self, String* name, ScriptObject* value, int32_t options)
{
    SendMessageBinding<&Scripting::SendMessageToGameObject>(self, name, value, options);
}

ScriptObject* Component_get_transform(ScriptObject* self)
{
    return Scripting::GetOrCreateScriptObject(GameObjectOf(self).GetTransformPtr()).Get();
}

bool Component_CompareTag(ScriptObject* self, String* tag)
{
    GameObjectOf(self);
    // The comparison itself belongs to the game object's binding, which takes a script object, so
    // the owner is wrapped before the call.
    return GameObject_CompareTag(Component_get_gameObject(self), tag);
}

// Collects into the caller's list and returns nothing; inactive objects count as well.
void Component_GetComponentsForListInternal(ScriptObject* self, ScriptObject* type, ScriptObject* list)
{
    Scripting::ComponentQuery q;
    q.gameObject = &GameObjectOf(self);
    q.type = type;
    q.list = list;
    q.includeInactive = true;
    // Without a list there would be nowhere to put the results, so null raises here. The receiver
    // was resolved above, so its error wins.
    if (list == nullptr)
        Scripting::RaiseArgumentNullException("results");
    Scripting::GetComponentsImplementation(q);
}

ScriptObject* GameObject_GetComponent(ScriptObject* self, ScriptObject* type)
{
    return Scripting::GetComponentFastPath(GameObjectOf(self), type).Get();
}

// Searches downwards for one component: `single` asks for one result and `recursive` for the
// hierarchy, while `upwards` keeps its default.
ScriptObject* GameObject_GetComponentInChildren(ScriptObject* self, ScriptObject* type, bool includeInactive)
{
    Scripting::ComponentQuery q;
    q.gameObject = &GameObjectOf(self);
    q.type = type;
    q.single = true;
    q.recursive = true;
    q.includeInactive = includeInactive;
    return Scripting::GetComponentsImplementation(q).Get();
}

ScriptObject* GameObject_GetComponentInParent(ScriptObject* self, ScriptObject* type)
{
    Scripting::ComponentQuery q;
    q.gameObject = &GameObjectOf(self);
    q.type = type;
    q.single = true;
    q.recursive = true;
    // Turns the recursive search towards the parents; this flag is what separates the query from
    // the one for children.
    q.upwards = true;
    return Scripting::GetComponentsImplementation(q).Get();
}

// The general query: the script side's flags are copied one by one, with `reverse` becoming
// `upwards`.
ScriptRuntime::Array* GameObject_GetComponentsInternal(ScriptObject* self, ScriptObject* type, bool typedResult, bool recursive,
                                                       bool includeInactive, bool reverse, ScriptObject* list)
{
    Scripting::ComponentQuery q;
    q.gameObject = &GameObjectOf(self);
    q.type = type;
    q.list = list;
    q.typedResult = typedResult;
    q.recursive = recursive;
    q.includeInactive = includeInactive;
    q.upwards = reverse;
    // `single` was left at its default, so the result is taken as an array rather than as one
    // component. The cast does not check this, so setting `single` here would break the caller.
    return static_cast<ScriptRuntime::Array*>(Scripting::GetComponentsImplementation(q).Get());
}

// Asks any component, not just behaviours. A live object that is no component reads as false, and
// the setter ignores it.
bool Behaviour_get_enabled(ScriptObject* self)
{
    Voror::Component* c = dynamic_object_cast<Voror::Component>(&Binding::EngineObjectOrRaise<Object>(self));
    return c != nullptr && c->GetEnabled();
}

void Behaviour_set_enabled(ScriptObject* self, bool value)
{
    if (Voror::Component* c = dynamic_object_cast<Voror::Component>(&Binding::EngineObjectOrRaise<Object>(self)))
        c->SetEnabled(value);
}

bool Behaviour_get_isActiveAndEnabled(ScriptObject* self)
{
    Voror::Component* c = dynamic_object_cast<Voror::Component>(&Binding::EngineObjectOrRaise<Object>(self));
    // Both conditions must hold: a component that is enabled but whose IsActive is false reports
    // false.
    return c != nullptr && c->GetEnabled() && c->IsActive();
}

// The script object lets go of its record: a finished record goes now, a
// running one when its last continuation returns.
void Coroutine_ReleaseCoroutine(ScriptObject* self)
{
    auto* wrapper = static_cast<VororEngine::Coroutine*>(self);
    if (wrapper == nullptr || wrapper->m_Ptr == nullptr)
        return;
    Coroutine::ReleaseFromScript(static_cast<Coroutine*>(wrapper->m_Ptr));
    // Cleared so that a second release stops at the test above; the record gets one release from
    // its wrapper and is not touched after it.
    wrapper->m_Ptr = nullptr;
}

ScriptObject* ScriptBehaviour_StartCoroutine_Auto_Internal(ScriptObject* self, ScriptObject* routine)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, true);
    if (routine == nullptr)
        Scripting::RaiseNullReferenceException();
    // The behaviour that starts the routine also supplies the script object returned to the
    // caller.
    return b.StartCoroutineFromEnumerator(routine);
}

ScriptObject* ScriptBehaviour_StartCoroutine(ScriptObject* self, String* methodName, ScriptObject* value)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, true);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    return b.StartCoroutineByName(name.c_str(), value);
}

void ScriptBehaviour_StopCoroutine(ScriptObject* self, String* methodName)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, false);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    b.StopCoroutineByName(name.c_str());
}

void ScriptBehaviour_StopCoroutineViaEnumerator_Auto(ScriptObject* self, ScriptObject* routine)
{
    BehaviourOrRaise(self, false).StopCoroutineByEnumerator(routine);
}

void ScriptBehaviour_StopCoroutine_Auto(ScriptObject* self, ScriptObject* routine)
{
    ScriptBehaviour& b = BehaviourOrRaise(self, false);
    // Reading the record before the null test is fine because CachedPtr gives null for null. The
    // test below still separates a null routine, which raises, from a wrapper without a record,
    // which is passed on as null.
    Coroutine* record = static_cast<Coroutine*>(Binding::CachedPtr(routine));
    if (routine == nullptr)
        Scripting::RaiseNullReferenceException();
    b.StopCoroutine(record);
}

void ScriptBehaviour_StopAllCoroutines(ScriptObject* self)
{
    BehaviourOrRaise(self, false).StopAllCoroutines();
}

void ScriptBehaviour_Invoke(ScriptObject* self, String* methodName, float time)
{
    ScriptBehaviour& b = InvokerOrRaise(self);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    // A single call is a repeating one with a rate of 0, so Invoke and InvokeRepeating share one
    // path: Invoke("A", 2) asks for "A" after 2 seconds with no repeat.
    b.InvokeRepeatingChecked(name.c_str(), time, 0.0f);
}

void ScriptBehaviour_InvokeRepeating(ScriptObject* self, String* methodName, float time, float repeatRate)
{
    ScriptBehaviour& b = InvokerOrRaise(self);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    b.InvokeRepeatingChecked(name.c_str(), time, repeatRate);
}

void ScriptBehaviour_CancelInvoke(ScriptObject* self, String* methodName)
{
    ScriptBehaviour& b = InvokerOrRaise(self);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    // Cancels by name; Internal_CancelInvokeAll is the form that needs no name and drops every
    // pending call of the behaviour.
    b.CancelInvoke(name.c_str());
}

bool ScriptBehaviour_IsInvoking(ScriptObject* self, String* methodName)
{
    ScriptBehaviour& b = InvokerOrRaise(self);
    const std::string name = Utf8OrRaise(methodName, "methodName");
    return b.IsInvoking(name.c_str());
}

void ScriptBehaviour_Internal_CancelInvokeAll(ScriptObject* self)
{
    InvokerOrRaise(self).CancelAllInvokes();
}

bool ScriptBehaviour_Internal_IsInvokingAll(ScriptObject* self)
{
    return InvokerOrRaise(self).IsInvokingAny();
}

// InvokerOrRaise is used for its NullReferenceException; the text of BehaviourOrRaise speaks of
// coroutines and would not fit here.
bool ScriptBehaviour_get_useGUILayout(ScriptObject* self) { return InvokerOrRaise(self).GetUseGUILayout(); }
void ScriptBehaviour_set_useGUILayout(ScriptObject* self, bool value) { InvokerOrRaise(self).SetUseGUILayout(value); }
} // namespace EngineBinding
