// Bindings of engine objects and game objects: names, flags, activation,
// layers and tags. Receivers that are null or destroyed raise through
// Binding::EngineObjectOrRaise.
#include <string>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingObjectModel.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"

namespace
{
using ScriptRuntime::String;
typedef ScriptRuntime::Object ScriptObject;

// Resolving takes two steps: a null or destroyed script object raises first, then a live engine
// object of another class raises NullReferenceException. The reference returned is therefore
// usable without a null check.
GameObject& GameObjectOrRaise(const ScriptObject* self) { return Binding::ReceiverOrRaise<GameObject>(self); }

// The tag number of a name, or -1 when the name is not defined.
int TagOfName(const std::string& name)
{
    // With no tag manager the answer is also -1, so callers need one test, for a negative number,
    // to cover both cases.
    TagManager* tags = GetTagManagerPtr();
    return tags ? tags->StringToTag(core::string(name.c_str())) : -1;
}
} // namespace

namespace EngineBinding
{
// ---- VororEngine.Object ----

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return Object::GetOffsetOfInstanceIDInCPlusPlusObject();
}

void Object_EnsureRunningOnMainThread()
{
    if (!Thread::CurrentThreadIsMainThread())
        Binding::RaiseVororException("EnsureRunningOnMainThread can only be called from the main thread");
}

String* Object_get_name(ScriptObject* self)
{
    return ScriptRuntime::NewString(Binding::EngineObjectOrRaise<Object>(self).GetName());
}

void Object_set_name(ScriptObject* self, String* name)
{
    // The receiver is resolved before the name is converted, so a destroyed object raises before
    // any string work. The converted text is a temporary that lives until SetName returns.
    Object& object = Binding::EngineObjectOrRaise<Object>(self);
    object.SetName(ScriptRuntime::StringToUtf8(name).c_str());
}

int32_t Object_get_hideFlags(ScriptObject* self)
{
    return int32_t(Binding::EngineObjectOrRaise<Object>(self).GetHideFlags());
}

void Object_set_hideFlags(ScriptObject* self, int32_t flags)
{
    Binding::EngineObjectOrRaise<Object>(self).SetHideFlags(uint32_t(flags));
}

String* Object_ToString(ScriptObject* obj)
{
    // CachedPtr is used here instead of the raising look-up, so that printing a null or destroyed
    // object gives the text "null" and no exception.
    const Object* object = static_cast<const Object*>(Binding::CachedPtr(obj));
    if (object == nullptr)
        return ScriptRuntime::NewString("null");
    // Script components go by their script class, engine objects by their engine type.
    const std::string className = object->IsScriptComponent()
                                      ? std::string(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(obj)))
                                      : std::string("VororEngine.") + object->GetClassName();
    // An object named Door whose engine type name is GameObject reads "Door
    // (VororEngine.GameObject)"; a script component of class Opener on it reads "Door (Opener)",
    // without the namespace prefix.
    const std::string text = std::string(object->GetName()) + " (" + className + ")";
    return ScriptRuntime::NewStringWithLength(text.data(), text.size());
}

bool Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    // ID 0 stands for no object and is answered here without a look-up.
    return instanceID != 0 && Object::IsObjectAvailable(instanceID);
}

// ---- VororEngine.GameObject ----

void GameObject_Internal_CreateGameObject(ScriptObject* self, String* name)
{
    const std::string text = ScriptRuntime::StringToUtf8(name);
    // A null name is passed on as a null pointer, which keeps it distinct from an empty name. The
    // text is a local because its characters must stay alive during the call.
    GameObject& go = CreateGameObjectFromScript(name ? text.c_str() : nullptr);
    // This ties the script object to the new game object; the other bindings find the engine
    // object through that tie.
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), &go);
}

ScriptObject* GameObject_Internal_AddComponentWithType(ScriptObject* self, ScriptObject* type)
{
    return GameObjectOrRaise(self).AddComponentFromScript(type);
}

bool GameObject_get_activeSelf(ScriptObject* self) { return GameObjectOrRaise(self).IsSelfActive(); }
// This asks for the effective state, while activeSelf reads the object's own flag: an object
// switched on under an inactive parent is active itself but not in the hierarchy.
bool GameObject_get_activeInHierarchy(ScriptObject* self) { return GameObjectOrRaise(self).IsActive(); }
void GameObject_SetActive(ScriptObject* self, bool value) { GameObjectOrRaise(self).SetActive(value); }
int32_t GameObject_get_layer(ScriptObject* self) { return int32_t(GameObjectOrRaise(self).GetLayer()); }

// Layer -1, for example, reaches SetLayer as 4294967295.
void GameObject_set_layer(ScriptObject* self, int32_t layer)
{
    // Negative layers wrap to large unsigned values and meet the same range check.
    GameObjectOrRaise(self).SetLayer(uint32_t(layer));
}

ScriptObject* GameObject_get_transform(ScriptObject* self)
{
    GameObject& go = GameObjectOrRaise(self);
    // The transform is taken to be the component at index 0. The count is tested first, so a game
    // object without components gives null and index 0 is not read.
    return go.GetComponentCount() > 0 ? Scripting::GetOrCreateScriptObject(&go.GetComponentAtIndex(0)).Get() : nullptr;
}

String* GameObject_get_tag(ScriptObject* self)
{
    GameObject& go = GameObjectOrRaise(self);
    TagManager* tags = GetTagManagerPtr();
    // The conditional yields a temporary, and binding it to a const reference keeps it alive to
    // the end of the function. Without a tag manager the name is empty and ends in the same
    // exception as an undefined tag.
    const core::string& name = tags ? tags->TagToString(go.GetTag()) : core::string();
    if (name.empty())
        Binding::RaiseVororException("GameObject has undefined tag!");
    return ScriptRuntime::NewStringWithLength(name.c_str(), name.size());
}

void GameObject_set_tag(ScriptObject* self, String* name)
{
    GameObject& go = GameObjectOrRaise(self);
    // A null name is logged and leaves the tag as it was. The receiver is resolved before this
    // test because the log entry carries its instance ID.
    if (name == nullptr)
    {
        DebugLogMessage("Tag: tag name is null.", 0, "", 0, kLogModeError, go.GetInstanceID());
        return;
    }
    const std::string text = ScriptRuntime::StringToUtf8(name);
    const int tag = TagOfName(text);
    // An unknown name is logged too, and the old tag stays. GameObject_CompareTag differs: it
    // looks its name up through StringToTagOrThrow.
    if (tag < 0)
    {
        DebugLogMessage(FormatString("Tag: %s is not defined.", text.c_str()).c_str(), 0, "", 0, kLogModeError, go.GetInstanceID());
        return;
    }
    // The tag is stored in 16 bits. The negative case has to be gone by now, as -1 would turn into
    // 65535.
    go.SetTag(uint16_t(tag));
}

bool GameObject_CompareTag(ScriptObject* self, String* name)
{
    GameObject& go = GameObjectOrRaise(self);
    // Tags are compared by number, so only the given name needs a look-up. The receiver was
    // resolved on its own line, so a missing one raises before the name is looked at.
    return go.GetTag() == StringToTagOrThrow(name);
}

ScriptObject* GameObject_Find(String* path)
{
    // A null path is searched for as an empty one.
    const std::string text = path != nullptr ? ScriptRuntime::StringToUtf8(path) : std::string();
    Transform* found = GameObject::Find(text.c_str());
    // The search yields a transform, so the result is one step further, at its game object. Either
    // of them missing gives null.
    GameObject* go = found != nullptr ? found->GetGameObjectPtr() : nullptr;
    return go != nullptr ? Scripting::GetOrCreateScriptObject(go).Get() : nullptr;
}
} // namespace EngineBinding
