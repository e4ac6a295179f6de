/*
 * Delivers messages to script methods by name, finds components by type or by name, and creates
 * and destroys script-backed objects. Broadcasts and upward sends go through
 * SendMessageToGameObject, which runs script code that may destroy the very objects being walked.
 * Component queries turn a script type into a Matcher, gather native components into a vector, and
 * only then fetch the script objects for the result. Scriptable objects share the native type
 * ScriptBehaviour with script components; their script or class is bound before FinishCreation
 * runs.
 */
#include "Runtime/Scripting/ScriptingMessages.h"

#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace Scripting
{
// ---- messages by name ----

bool SendMessageToGameObject(GameObject& go, const char* methodName, ScriptingObjectPtr argument)
{
    // An inactive game object takes no messages; the result is false, just as when no script has
    // the method.
    if (!go.IsActive())
        return false;
    // The restriction costs a warning, not the message: delivery goes on below.
    if (GetExecutionRestrictions() & kDisableSendMessage)
        DebugLogMessage("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", 0, "", 0, kLogModeWarning);
    // Taken before any script runs, because a called method may destroy the game object and `go`
    // could then no longer be asked for its ID.
    const int32_t goID = go.GetInstanceID();
    bool found = false;
    // The count is read again on each pass, since a called method can add or remove components.
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Voror::Component* component = go.GetComponentPtrAtIndex(i);
        if (component == nullptr || component->GetType() != TypeOf<ScriptBehaviour>())
            continue;
        ScriptBehaviour* behaviour = ScriptBehaviour::FromObject(component);
        if (behaviour == nullptr || behaviour->GetInstance().Get() == nullptr)
            continue;
        // The lookup uses each behaviour's own class, so a script without the method is passed
        // over and two scripts that both have it are both called.
        ScriptingMethodPtr method = LookupMethodCached(behaviour->GetScriptClass(), methodName);
        if (method == nullptr)
            continue;
        behaviour->CallMethodInactive(method, argument);
        // When the ID no longer resolves, the method destroyed this game object, and the loop must
        // not touch `go` again. The result is true because a method did run.
        if (Object::IDToPointer(goID) == nullptr)
            return true;
        found = true;
    }
    return found;
}

// Sends to the game object first, then to each ancestor from the nearest parent to the root. A hit
// does not end the walk, and the result is true if any level had a receiver.
bool SendMessageUpwards(GameObject& go, const char* methodName, ScriptingObjectPtr argument)
{
    bool found = SendMessageToGameObject(go, methodName, argument);
    Transform* t = go.GetTransformPtr();
    for (Transform* parent = t ? t->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
        if (GameObject* owner = parent->GetGameObjectPtr())
            found |= SendMessageToGameObject(*owner, methodName, argument);
    return found;
}

// Goes depth first: each child receives the message and passes it to its own children before the
// next sibling is reached.
bool BroadcastMessage(GameObject& go, const char* methodName, ScriptingObjectPtr argument)
{
    bool found = SendMessageToGameObject(go, methodName, argument);
    Transform* t = go.GetTransformPtr();
    if (t == nullptr)
        return found;
    // Children are kept as instance IDs, not pointers, because a receiver can destroy or reparent
    // siblings while the broadcast runs.
    std::vector<int32_t> children;
    for (int i = 0; i < t->GetChildrenCount(); ++i)
        if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
            children.push_back(child->GetInstanceID());
    // Each ID is resolved just before use, so a child destroyed by an earlier sibling's script is
    // skipped.
    for (int32_t id : children)
        if (GameObject* child = dynamic_object_cast<GameObject>(Object::IDToPointer(id)))
            found |= BroadcastMessage(*child, methodName, argument);
    return found;
}

// ---- component queries ----

namespace
{
// Selects the test a Matcher applies: native type record, script class or script interface.
enum MatchKind
{
    kMatchNative,
    kMatchScript,
    kMatchInterface
};

// The test for one component query. `native` is read only for kMatchNative; the other two kinds
// compare against `klass`.
struct Matcher
{
    MatchKind kind;
    ScriptingClassPtr klass;
    const TypeRecord* native;

    bool Matches(Voror::Component& component) const
    {
        switch (kind)
        {
        case kMatchNative: return component.IsDerivedFrom(native);
        case kMatchScript:
        {
            ScriptBehaviour* b = ScriptBehaviour::FromObject(&component);
            return b && b->GetScriptClass() && ScriptRuntime::IsDerivedFromClass(b->GetScriptClass(), klass);
        }
        case kMatchInterface:
        {
            // Both sorts of component can implement an interface: a script component answers with
            // its script class, any other with the script class the manager holds for its native
            // type.
            ScriptingClassPtr own = nullptr;
            if (ScriptBehaviour* b = ScriptBehaviour::FromObject(&component))
                own = b->GetScriptClass();
            else if (ScriptRuntimeManager* m = GetScriptRuntimeManagerPtr())
                own = m->GetClassForNativeType(component.GetType());
            return own && ScriptRuntime::IsSubclassOf(own, klass);
        }
        }
        return false;
    }
};

// Appends the matches on one game object in component order. The result means "stop searching",
// not "found": it is true only when `single` is set and a match was added, so a full query gets
// false even after adding several.
bool CollectLevel(GameObject& go, const Matcher& matcher, bool single, std::vector<Voror::Component*>& out)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Voror::Component* c = go.GetComponentPtrAtIndex(i);
        if (c != nullptr && matcher.Matches(*c))
        {
            out.push_back(c);
            if (single)
                return true;
        }
    }
    return false;
}

// Searches below `t` in depth-first order, testing each child before its descendants. As in
// CollectLevel, true means that a single query is finished.
bool CollectChildren(Transform& t, const Matcher& matcher, const ComponentQuery& q, std::vector<Voror::Component*>& out)
{
    for (int i = 0; i < t.GetChildrenCount(); ++i)
    {
        Transform& child = t.GetChild(i);
        GameObject* go = child.GetGameObjectPtr();
        // Skipping an inactive child skips its whole subtree. The child's own flag is therefore
        // enough here, as the descent never passes through an inactive parent.
        if (go == nullptr || (!q.includeInactive && !go->IsSelfActive()))
            continue;
        if (CollectLevel(*go, matcher, q.single, out) && q.single)
            return true;
        if (CollectChildren(child, matcher, q, out) && q.single)
            return true;
    }
    return false;
}
} // namespace

ScriptingObjectPtr GetComponentsImplementation(const ComponentQuery& q)
{
    // The raise does not return, so the code below can rely on a type being present.
    if (q.type.Get() == nullptr)
        RaiseArgumentException("Type cannot be null.");
    ScriptingClassPtr klass = ScriptRuntime::ClassFromSystemType(q.type);
    ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
    // Script class is the default kind. A class with a native type is matched natively first, and
    // only one without is checked for being an interface.
    Matcher matcher{kMatchScript, klass, manager ? manager->NativeTypeForClass(klass) : nullptr};
    if (matcher.native != nullptr)
        matcher.kind = kMatchNative;
    else if (klass && ScriptRuntime::IsClassInterface(klass))
        matcher.kind = kMatchInterface;

    std::vector<Voror::Component*> found;
    found.reserve(10);
    // A null game object or unresolved class is not an error: the search is skipped and the result
    // is empty.
    if (q.gameObject != nullptr && klass != nullptr)
    {
        if (!q.recursive)
            CollectLevel(*q.gameObject, matcher, q.single, found);
        else if (q.upwards)
        {
            for (GameObject* go = q.gameObject; go != nullptr;)
            {
                // An inactive level is left out but does not end the climb, so its ancestors are
                // still tested.
                if ((q.includeInactive || go->IsActive()) && CollectLevel(*go, matcher, q.single, found) && q.single)
                    break;
                Transform* t = go->GetTransformPtr();
                Transform* parent = t ? t->GetParent() : nullptr;
                go = parent ? parent->GetGameObjectPtr() : nullptr;
            }
        }
        else if (!(CollectLevel(*q.gameObject, matcher, q.single, found) && q.single))
        {
            if (Transform* t = q.gameObject->GetTransformPtr())
                CollectChildren(*t, matcher, q, found);
        }
    }
    if (q.single)
        return found.empty() ? ScriptingObjectPtr() : GetOrCreateScriptObject(found.front());

    // Fills the caller's list in place by writing its fields directly. The backing array is
    // replaced only when too short: with 6 matches, a length of 4 gives a new array of 6, while
    // with 3 matches it stays and `size` becomes 3.
    if (q.list.Get() != nullptr)
    {
        auto* list = static_cast<ScriptRuntime::ListObject*>(q.list.Get());
        // A replacement array takes its element type from the list's generic argument, not from
        // the queried type, so that it fits the list.
        ScriptingClassPtr elementClass = ScriptRuntime::GetGenericArgument(ScriptRuntime::GetObjectClass(q.list), 0);
        if (ScriptRuntime::GetArrayLength(list->items) < int32_t(found.size()))
            list->items = ScriptRuntime::NewArray(elementClass, intptr_t(found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            ScriptRuntime::ArraySetRef(list->items, intptr_t(i), GetOrCreateScriptObject(found[i]));
        list->size = int32_t(found.size());
        // List enumerators compare this number, so raising it makes an enumeration already under
        // way notice the change.
        ++list->version;
        return nullptr;
    }
    // A typed result is an array of the queried class; otherwise it is an array of the base
    // component class.
    ScriptingClassPtr elementClass = q.typedResult ? klass : GetCoreScriptingClasses().component;
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(elementClass, intptr_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        ScriptRuntime::ArraySetRef(array, intptr_t(i), GetOrCreateScriptObject(found[i]));
    return array;
}

// Classes with a native type are looked up directly, without building a query. Everything else
// goes through the general search, including a null type, which raises its argument exception
// there.
ScriptingObjectPtr GetComponentFastPath(GameObject& go, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type.Get() ? ScriptRuntime::ClassFromSystemType(type) : nullptr;
    ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
    if (const TypeRecord* native = manager && klass ? manager->NativeTypeForClass(klass) : nullptr)
        return GetOrCreateScriptObject(go.FindComponentOfType(native));
    ComponentQuery q;
    q.gameObject = &go;
    q.type = type;
    q.single = true;
    q.includeInactive = true;
    q.typedResult = true;
    return GetComponentsImplementation(q);
}

// Tries a native component type first, then a script asset of that name, then the full class names
// of scripts already on the object.
ScriptingObjectPtr GetComponentByName(GameObject& go, const char* name)
{
    const TypeRecord* native = TypeRegistry::FindTypeByName(name);
    if (native != nullptr && native->IsDerivedFrom(TypeOf<Voror::Component>()))
        return GetOrCreateScriptObject(go.FindComponentOfType(native));
    ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
    ScriptAsset* asset = manager ? manager->FindScriptByClassName(name) : nullptr;
    ScriptingClassPtr klass = asset ? asset->GetClass() : nullptr;
    // Only a missing asset leads to this scan. An asset whose class is null ends in a null result
    // instead.
    if (asset == nullptr)
    {
        if (*name == 0)
            return nullptr;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (ScriptBehaviour* b = ScriptBehaviour::FromObject(go.GetComponentPtrAtIndex(i)))
                if (b->GetScriptFullClassName() == name)
                    klass = b->GetScriptClass();
    }
    if (klass == nullptr)
        return nullptr;
    // Returns the first match in component order that has a live script instance.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (ScriptBehaviour* b = ScriptBehaviour::FromObject(go.GetComponentPtrAtIndex(i)))
            if (b->GetInstance().Get() != nullptr && b->GetScriptClass() && ScriptRuntime::IsSubclassOf(b->GetScriptClass(), klass))
                return b->GetInstance();
    return nullptr;
}

// ---- script components and scriptable objects ----

ScriptBehaviour* AddScriptComponent(GameObject& go, ScriptingClassPtr klass)
{
    // The asset is found or made before the component is added, so that the class already has one
    // when AddComponent binds it.
    ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
    ScriptAsset* asset = manager ? manager->FindScriptForClass(klass) : nullptr;
    if (asset == nullptr && klass != nullptr)
        asset = CreateScriptAssetForClass(klass);
    core::string error;
    ScriptBehaviour* behaviour = ScriptBehaviour::FromObject(AddComponent(go, TypeOf<ScriptBehaviour>(), klass, &error));
    if (behaviour == nullptr)
    {
        if (!error.empty())
            DebugLogMessage(error.c_str(), 0, "", 0, kLogModeError, go.GetInstanceID());
        return nullptr;
    }
    // Adding binds the script already.
    if (klass != nullptr && behaviour->GetScriptClass() == klass)
        return behaviour;
    // Binding through the asset is preferred; the bare class serves when there is none.
    if (asset != nullptr)
        behaviour->SetScript(asset->GetInstanceID());
    else
        behaviour->SetClassIdentifier(klass);
    return behaviour;
}

namespace
{
ScriptBehaviour* NewScriptableObject()
{
    return ScriptBehaviour::FromObject(Object::Produce(TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

ScriptingObjectPtr CreateScriptableObjectByName(const char* className)
{
    ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
    ScriptAsset* asset = manager ? manager->FindScriptByClassName(className) : nullptr;
    const char* failure = nullptr;
    // The order matters: the later checks dereference the asset, so its absence is tested first.
    // Each text takes exactly one %s, the class name.
    if (asset == nullptr)
        failure = "Instance of %s couldn't be created because there is no script with that name.";
    else if (asset->GetScriptType() != kScriptTypeScriptableObject)
        failure = "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.";
    else if (asset->GetClass() == nullptr)
        failure = "Instance of %s couldn't be created. All script needs to successfully compile first!";
    if (failure != nullptr)
    {
        DebugLogMessage(FormatString(failure, className).c_str(), 0, "", 0, kLogModeError);
        return nullptr;
    }
    ScriptBehaviour* object = NewScriptableObject();
    if (object == nullptr)
        return nullptr;
    object->SetScript(asset->GetInstanceID());
    object->FinishCreation(true);
    return object->GetInstance();
}

// Binds by class without looking for an asset. With `finishCreation` false, the instance is
// returned before FinishCreation has run, which is then left to the caller.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr reflectionType, bool finishCreation)
{
    ScriptingClassPtr klass = reflectionType.Get() ? ScriptRuntime::ClassFromSystemType(reflectionType) : nullptr;
    if (klass == nullptr)
        return nullptr;
    ScriptBehaviour* object = NewScriptableObject();
    if (object == nullptr)
        return nullptr;
    object->SetClassIdentifier(klass);
    if (finishCreation)
        object->FinishCreation(true);
    return object->GetInstance();
}

void CreateScriptableObjectForScriptConstructor(ScriptingObjectPtr object)
{
    // An object that already has a native half needs nothing, so a second call on it has no
    // effect.
    if (object.Get() == nullptr || GetCachedPtr(object) != nullptr)
        return;
    ScriptingClassPtr klass = ScriptRuntime::GetObjectClass(object);
    const char* ns = ScriptRuntime::GetClassNamespace(klass);
    const char* name = ScriptRuntime::GetClassName(klass);
    // The namespace and its dot appear only when there is one: "Game" and "Item" give "Game.Item
    // must be instantiated", an empty namespace gives "Item must be instantiated". The warning
    // does not stop the creation below.
    DebugLogMessage(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", ns,
                                 *ns ? "." : "", name, name)
                        .c_str(),
                    0, "", 0, kLogModeWarning);
    if (ScriptBehaviour* native = NewScriptableObject())
    {
        // Hands over the script object that the constructor is already building, so the new native
        // half is tied to that one.
        native->SetClassIdentifier(klass, object);
        native->FinishCreation(true);
    }
}

// Null is ignored, and an object that CheckDestroyAllowed refuses is left alone.
void DestroyObjectImmediate(Object* object)
{
    if (object != nullptr && CheckDestroyAllowed(*object))
        DestroyObjectChecked(object, false);
}
} // namespace Scripting
