/*
 * Ties engine objects to script objects and looks up classes, methods and fields by name. A
 * binding has two halves: a GC handle in the engine object's record, and the engine object's
 * address in the script object's cached pointer slot. ConnectScriptObject sets both halves and
 * ReleaseScriptObject undoes both, each under BindingLock. The functions that create wrappers end
 * in ConnectScriptObject, so what they return may be an object bound earlier instead of the one
 * just made. Failed lookups return null, and the Checked variants log an error as well.
 */
#include "Runtime/Scripting/ScriptingUtility.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Utilities/ConvertUTF.h"

namespace Scripting
{
namespace
{
// A wrapper bound to a native object other than a script component lets go of
// it when the native object is destroyed (the component does this itself).
void OnWrappedObjectDestroyed(void*, Object* sender, int eventCode)
{
    if (eventCode == kWillDestroyEvent)
        ReleaseScriptObject(sender);
}
} // namespace

void* GetFieldAddress(ScriptingObjectPtr object, const char* name)
{
    if (object.Get() == nullptr)
        return nullptr;
    // The search starts at the object's own class, so a field there hides a base's field of the
    // same name. Offsets count from the start of the object, header included.
    for (ScriptingClassPtr k = ScriptRuntime::GetObjectClass(object.Get()); k != nullptr; k = ScriptRuntime::GetParentClass(k))
        if (ScriptingFieldPtr field = ScriptRuntime::GetFieldByName(k, name))
            return reinterpret_cast<uint8_t*>(object.Get()) + ScriptRuntime::GetFieldOffset(field);
    return nullptr;
}

namespace
{
// Guards an engine object's binding to its script object. Innermost of the
// engine's locks: taken under the object registry lock (a destroy) and on
// the audio threads under the sound kit's and the audio script lock (a
// filter's script touching a component), so whoever holds it waits for
// nothing else. Not the registry lock: a destroy holds that while it waits
// for the audio threads.
std::mutex& BindingLock()
{
    // A function-local static is constructed on first use, and the language makes that
    // thread-safe.
    static std::mutex lock;
    return lock;
}

} // namespace

// Takes no lock: ConnectScriptObject calls this while it holds BindingLock, and a std::mutex must
// not be locked twice by one thread.
ScriptingObjectPtr GetScriptObject(Object* object)
{
    return object ? GetGCHandleObject(object->GetScriptingHandle()) : ScriptingObjectPtr();
}

// The object must not be null; one without a handle is left alone. Afterwards a script object that
// is still referenced reads as destroyed, because its cached pointer is null.
void ReleaseScriptObject(Object* object)
{
    std::lock_guard<std::mutex> lock(BindingLock());
    ScriptingGCHandle& record = object->GetScriptingHandle();
    if (record.handle == -1)
        return;
    // This has to come before the handle is freed, since the handle is the way to the script
    // object. A weak handle may have lost its target, hence the test.
    if (ScriptRuntime::Object* old = GetGCHandleObject(record))
        ScriptObjectCachedPtrSlot(old) = nullptr;
    ReleaseAndClearGCHandle(record);
}

// The first binding wins. If two threads each make a wrapper for one engine object, the second
// finds the first's under the lock and returns that, and its own fresh object stays unbound. The
// fresh object must not be null, because its slot is written.
ScriptingObjectPtr ConnectScriptObject(ScriptingObjectPtr fresh, Object* object)
{
    std::unique_lock<std::mutex> lock(BindingLock());
    ScriptingObjectPtr existing = GetScriptObject(object);
    if (existing.Get() == nullptr)
    {
        ScriptingGCHandle& record = object->GetScriptingHandle();
        if (record.handle != -1)
            ReleaseAndClearGCHandle(record); // a weak target that is gone
        ScriptObjectCachedPtrSlot(fresh) = object;
        // The strong handle keeps the script object alive while the engine object is bound to it.
        AcquireGCHandle(record, fresh, ScriptingGCHandle::kStrong);
        existing = fresh;
    }
    // Whoever holds BindingLock must wait for nothing else, so it is let go before the event
    // callback calls.
    lock.unlock();
    // The callback is added just when the fresh object is the bound one. The HasEventCallback test
    // stops an object that was released and bound again from registering twice.
    if (existing.Get() == fresh.Get() && !object->IsScriptComponent() &&
        !object->HasEventCallback(&OnWrappedObjectDestroyed, nullptr))
        object->AddEventCallback(&OnWrappedObjectDestroyed, nullptr);
    return existing;
}

// Returns the bound object, or makes one of the class mapped to the engine type. An unbound script
// component gives null, as do a missing manager and a type with no mapped class.
ScriptingObjectPtr GetOrCreateScriptObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr bound = GetScriptObject(object))
        return bound;
    const TypeRecord* type = object->GetType();
    if (type == TypeOf<ScriptBehaviour>())
        return nullptr;
    ScriptRuntimeManager* manager = GetScriptRuntimeManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // A type without a mapped class takes that of its nearest mapped base. The walk stops before
    // Object, so a mapping for Object itself is not used.
    for (; type != nullptr && type != TypeOf<Object>(); type = type->base)
    {
        if (ScriptingClassPtr klass = manager->GetClassForNativeType(type))
            return ConnectScriptObject(ScriptRuntime::NewObject(klass), object);
    }
    return nullptr;
}

// The slot holds an address stored as an Object*, so it must be cast back to exactly that type.
// Null comes back for a null script object and for one whose engine object was released.
Object* GetCachedPtr(ScriptingObjectPtr object)
{
    return object.Get() ? static_cast<Object*>(ScriptObjectCachedPtrSlot(object)) : nullptr;
}

int GetInstanceIDFromScriptObject(ScriptingObjectPtr object)
{
    Object* native = GetCachedPtr(object);
    return native ? native->GetInstanceID() : 0;
}

ScriptingObjectPtr GetScriptObjectForInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptObject(PPtr<Object>(instanceID).Resolve());
}

ScriptingObjectPtr NewObject(ScriptingClassPtr klass)
{
    return klass ? ScriptingObjectPtr(ScriptRuntime::NewObject(klass)) : ScriptingObjectPtr();
}

ScriptingObjectPtr CreateObjectForNativeWrapper(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr fresh = Scripting::NewObject(klass);
    return fresh ? ConnectScriptObject(fresh, object) : fresh;
}

// Binding comes before the constructor, so constructor code can already reach the engine object.
// If the constructor throws, the bound object is still returned and *exception is set, so callers
// must look at both.
ScriptingObjectPtr CreateObjectConnectAndRunConstructor(ScriptingClassPtr klass, Object* object, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr bound = CreateObjectForNativeWrapper(klass, object);
    if (bound.Get() == nullptr)
        return bound;
    if (ScriptingMethodPtr ctor = ScriptRuntime::FindMethod(klass, ".ctor", 0, false))
        ScriptRuntime::Invoke(ctor, bound, nullptr, exception);
    return bound;
}

ScriptingStringPtr NewString(const char* utf8)
{
    return ScriptRuntime::NewString(utf8 ? utf8 : "");
}

core::string StringToCoreString(ScriptingStringPtr s)
{
    if (s == nullptr || s->length <= 0)
        return core::string();
    // Short texts convert on the stack; a lone surrogate is kept, not replaced.
    constexpr size_t kStackUnits = 499;
    // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its two units,
    // so four bytes a unit always fit. 499 units need at most 1996 bytes on the stack; 500 go to
    // the heap.
    const size_t units = size_t(s->length);
    char stackBuffer[4 * kStackUnits];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    if (units > kStackUnits)
    {
        heapBuffer.reset(new char[4 * units]);
        buffer = heapBuffer.get();
    }
    size_t bytes = 0;
    ConvertUTF16ToUTF8Buffer(reinterpret_cast<const uint16_t*>(ScriptRuntime::Chars(s)), units, buffer, &bytes);
    return core::string(buffer, bytes);
}

ScriptingClassPtr FindClass(const char* assembly, const char* nameSpace, const char* name)
{
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr)
        return FindImageByAssemblyName(assembly, nameSpace, name);
    std::string outer(name, size_t(slash - name));
    ScriptingClassPtr klass = FindImageByAssemblyName(assembly, nameSpace, outer.c_str());
    // For "A/B/C", A is looked up in the assembly, then B among A's nested classes, then C among
    // B's. A level that is not found makes klass null, which ends the loop and is the result.
    for (const char* part = slash + 1; klass != nullptr;)
    {
        const char* end = std::strchr(part, '/');
        std::string inner = end ? std::string(part, size_t(end - part)) : std::string(part);
        ScriptingClassPtr found = nullptr;
        for (size_t i = 0; ScriptingClassPtr n = ScriptRuntime::GetNestedClass(klass, i); ++i)
            if (inner == ScriptRuntime::GetClassName(n))
            {
                found = n;
                break;
            }
        klass = found;
        if (end == nullptr)
            break;
        part = end + 1;
    }
    return klass;
}

ScriptingClassPtr GetClassChecked(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindClass(assembly, nameSpace, name);
    if (klass == nullptr)
        DebugLogMessage(FormatString("Unable to find type [%s]%s.%s", assembly, nameSpace, name).c_str(), 0, "", 0, kLogModeError);
    return klass;
}

ScriptingClassPtr GetCorlibClassChecked(const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = ScriptRuntime::FindCorlibClass(nameSpace, name);
    if (klass == nullptr)
        DebugLogMessage(FormatString("Unable to find corlib type %s.%s", nameSpace, name).c_str(), 0, "", 0, kLogModeError);
    return klass;
}

// Returns the first match, trying a class before its base, so an override is found before the
// method it overrides. A paramCount of -1 accepts any count and then takes the first overload
// listed; pass a count where overloads exist. Asking for instance-only and static-only together
// matches nothing.
ScriptingMethodPtr GetMethodWithFilter(ScriptingClassPtr klass, const char* name, int paramCount, int filterFlags)
{
    for (; klass != nullptr; klass = ScriptRuntime::GetParentClass(klass))
    {
        for (size_t i = 0; ScriptingMethodPtr m = ScriptRuntime::GetClassMethod(klass, i); ++i)
        {
            if (std::strcmp(ScriptRuntime::GetMethodName(m), name) != 0)
                continue;
            const int count = ScriptRuntime::GetMethodParamCount(m);
            if (paramCount != -1 && paramCount != count)
                continue;
            // A generic definition cannot be called without type arguments, so the search passes
            // over it.
            if (ScriptRuntime::IsMethodGenericDefinition(m))
                continue;
            const bool isStatic = !ScriptRuntime::IsMethodInstance(m);
            if ((filterFlags & kFilterInstanceOnly) && isStatic)
                continue;
            if ((filterFlags & kFilterStaticOnly) && !isStatic)
                continue;
            if ((filterFlags & kFilterNoParameters) && count != 0)
                continue;
            return m;
        }
        if (filterFlags & kFilterNoBaseSearch)
            break;
    }
    return nullptr;
}

ScriptingMethodPtr FindMethodInHierarchy(ScriptingClassPtr klass, const char* name, int filterFlags)
{
    return klass ? GetMethodWithFilter(klass, name, -1, filterFlags) : nullptr;
}

ScriptingMethodPtr FindMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindClass(assembly, nameSpace, className);
    return klass ? GetMethodByName(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr GetMethodChecked(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindMethod(assembly, nameSpace, className, methodName);
    if (method == nullptr)
        DebugLogMessage(FormatString("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className).c_str(), 0, "", 0,
                        kLogModeError);
    return method;
}

core::string GetClassFullName(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return core::string();
    const char* ns = ScriptRuntime::GetClassNamespace(klass);
    if (ns == nullptr || *ns == 0)
        return core::string(ScriptRuntime::GetClassName(klass));
    return FormatString("%s.%s", ns, ScriptRuntime::GetClassName(klass));
}

void CollectAllGarbage()
{
    ScriptRuntime::CollectGarbage();
}
} // namespace Scripting
