/*
 * Passes queued native messages on to scripts. DeliverScriptMessages installs DeliverScriptMessage
 * as the queue's hook and drains the queue; the hook finds the target object, converts the
 * argument and sends the message. Conversion recurses for lists and counts its depth in g_Nesting,
 * a plain global, which ties it to one thread.
 */
#include "Runtime/Scripting/ScriptMessageDelivery.h"

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingMessages.h"

namespace
{
constexpr int kMaxNesting = 10;
int g_Nesting = 0;

// The destructor lowers the count on every return path, including the early one at the depth
// limit.
struct NestingScope
{
    NestingScope() { ++g_Nesting; }
    ~NestingScope() { --g_Nesting; }
};

bool NameIs(const Object& o, const char* name, size_t length)
{
    // A path step is not terminated where it ends, so the length has to match too: "Root" cut from
    // "Root/Child" has length 4 and does not match an object named "Roots".
    const char* own = o.GetName();
    return own && std::strlen(own) == length && std::memcmp(own, name, length) == 0;
}

// The next step of a path below `t`.
Transform* ChildNamed(Transform& t, const char* name, size_t length)
{
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        if (GameObject* child = t.GetChild(i).GetGameObjectPtr(); child && NameIs(*child, name, length))
            return &t.GetChild(i);
    return nullptr;
}
} // namespace

GameObject* FindActiveGameObject(const char* nameOrPath)
{
    if (nameOrPath == nullptr || *nameOrPath == 0)
        return nullptr;
    // For "/Root/Child" the path becomes "Root/Child" and firstLength 4: objects named "Root" are
    // the candidates, and the anchor rules out those with a parent.
    const bool anchored = *nameOrPath == '/';
    const char* path = anchored ? nameOrPath + 1 : nameOrPath;
    const char* slash = std::strchr(path, '/');
    const size_t firstLength = slash ? size_t(slash - path) : std::strlen(path);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids, false);
    for (int32_t id : ids)
    {
        GameObject* go = InstanceIDToObject<GameObject>(id);
        if (go == nullptr || !go->IsActive() || !NameIs(*go, path, firstLength))
            continue;
        Transform* t = go->GetTransformPtr();
        if (slash == nullptr && !anchored)
            return go;
        if (t == nullptr || (anchored && t->GetParent() != nullptr))
            continue;
        // Follow the rest of the path down from this object.
        const char* step = slash;
        // A step without a match makes t null and the search moves on to the next candidate, so a
        // second "Root" can still supply the child.
        while (t != nullptr && step != nullptr)
        {
            const char* name = step + 1;
            step = std::strchr(name, '/');
            t = ChildNamed(*t, name, step ? size_t(step - name) : std::strlen(name));
        }
        if (t != nullptr)
            if (GameObject* found = t->GetGameObjectPtr(); found && found->IsActive())
                return found;
    }
    return nullptr;
}

ScriptingObjectPtr ScriptMessageValueToScriptObject(const MessageArgument& value)
{
    NestingScope scope;
    // This value is already counted, so the outermost is level 1: level 10 still converts, level
    // 11 becomes null and the recursion ends.
    if (g_Nesting > kMaxNesting)
        return nullptr;
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    switch (value.kind)
    {
    case kMessageArgumentInt:
        return classes.int32 ? ScriptRuntime::Box(classes.int32, &value.intValue) : nullptr;
    case kMessageArgumentFloat:
        return classes.single ? ScriptRuntime::Box(classes.single, &value.floatValue) : nullptr;
    case kMessageArgumentText:
        return reinterpret_cast<ScriptRuntime::Object*>(ScriptRuntime::NewStringWithLength(value.text.c_str(), value.text.length));
    case kMessageArgumentList:
    {
        if (classes.systemObject == nullptr)
            return nullptr;
        const int32_t count = value.elements.count;
        ScriptRuntime::Array* array = ScriptRuntime::NewArray(classes.systemObject, count);
        // An element that converts to null keeps its place, so the indices match the native list.
        for (int32_t i = 0; i < count; ++i)
            ScriptRuntime::ArraySetRef(array, i, ScriptMessageValueToScriptObject(value.elements.items[i]).Get());
        return reinterpret_cast<ScriptRuntime::Object*>(array);
    }
    default:
        return nullptr;
    }
}

SendMessageResult DeliverScriptMessage(const NativeToScriptMessage& message, void*)
{
    GameObject* go = FindActiveGameObject(message.objectName.c_str());
    // Tested before the conversion, so a message without a target creates no script objects.
    if (go == nullptr)
        return kSendMessageObjectNotFound;
    const ScriptingObjectPtr argument = ScriptMessageValueToScriptObject(message.argument);
    return Scripting::SendMessageToGameObject(*go, message.methodName.c_str(), argument) ? kSendMessageDelivered
                                                                                          : kSendMessageNoReceiver;
}

void DeliverScriptMessages()
{
    // The static's initialiser runs once, so the hook is in place before the first drain and is
    // not set again.
    static const bool installed = [] {
        SetNativeToScriptDeliveryHook(&DeliverScriptMessage, nullptr);
        return true;
    }();
    (void)installed;
    DeliverNativeToScriptMessages();
}
