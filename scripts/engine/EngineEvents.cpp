/*
 * Turns an event's stored calls into runnable ones, keeps them beside listeners added at runtime,
 * and invokes both with the event's argument array. An invocation first rebuilds the stored calls
 * if they are marked dirty: each valid one is resolved to a method by name and parameter classes
 * and becomes a delegate call or a call with a fixed argument. The call list then copies both
 * groups, stored calls first, into an execution snapshot and runs that. Two flags drive this:
 * m_CallsDirty on the event for the stored calls and m_NeedsUpdate on the list for the snapshot.
 * Construct has to run before an event is used, because the other methods reach straight through
 * m_Calls and m_PersistentCalls.
 */
#include "scripts/engine/EngineEvents.h"

#include <cstring>
#include <string>
#include <utility>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::Method;

ScriptRuntime::Image* EngineImage() { return ScriptRuntime::FindLoadedImage("VororEngine.dll"); }
Class* EventsClass(const char* name) { return ScriptRuntime::FindClass(EngineImage(), "VororEngine.Events", name); }

// VororEngine.Object when the assembly has it, else the root class.
Class* EngineObjectClass()
{
    Class* k = ScriptRuntime::FindClass(EngineImage(), "VororEngine", "Object");
    return k ? k : ScriptRuntime::FindCorlibClass("System", "Object");
}

bool IsEngineObject(const ScriptRuntime::Object* o)
{
    for (Class* k = ScriptRuntime::GetObjectClass(o); k; k = ScriptRuntime::GetParentClass(k))
        if (std::strcmp(ScriptRuntime::GetClassName(k), "Object") == 0 && std::strcmp(ScriptRuntime::GetClassNamespace(k), "VororEngine") == 0)
            return true;
    return false;
}

// Arrays of calls hold elements of `elementClass`.
// Only engine objects can be destroyed; other objects have no engine address to read.
bool IsLive(const ScriptRuntime::Object* o)
{
    return o != nullptr && (!IsEngineObject(o) || ObjectIsAlive(o));
}

// Adds a call at the end. A full array is replaced by a larger one, with capacity going from 0 to
// 4, then 8, then 16, and the used entries are copied over before the new array is stored.
void Append(CallArray& calls, ScriptRuntime::Object* call, const char* elementClass = "BaseInvokableCall")
{
    const int32_t capacity = ScriptRuntime::GetArrayLength(calls.items);
    if (calls.count == capacity)
    {
        Array* grown = ScriptRuntime::NewArray(EventsClass(elementClass), capacity < 4 ? 4 : intptr_t(capacity) * 2);
        for (int32_t i = 0; i < calls.count; ++i)
            ScriptRuntime::ArraySetRef(grown, i, ScriptRuntime::ArrayGetRef(calls.items, i));
        calls.items = grown;
    }
    ScriptRuntime::ArraySetRef(calls.items, calls.count++, call);
}

// Empties the run but keeps the backing array for reuse. The slots are set to null as well, since
// a reference left beyond count would keep its call reachable for the garbage collector.
void Clear(CallArray& calls)
{
    for (int32_t i = 0; i < calls.count; ++i)
        ScriptRuntime::ArraySetRef(calls.items, i, nullptr);
    calls.count = 0;
}

// There is no range check against count here, so callers keep i below calls.count; slots past it
// hold null or nothing useful.
BaseInvokableCall* At(const CallArray& calls, int32_t i) { return static_cast<BaseInvokableCall*>(ScriptRuntime::ArrayGetRef(calls.items, i)); }

// An exception from the invoked method comes back through the out pointer and is raised again
// here. Without that step a failing listener would go unnoticed by whoever invoked the event.
void InvokeChecked(const Method* method, ScriptRuntime::Object* target, void** args)
{
    ScriptRuntime::ExceptionObject* exception = nullptr;
    ScriptRuntime::Invoke(method, target, args, &exception);
    if (exception != nullptr)
        ScriptRuntime::Throw(exception);
}

// The test is wider than the name: it holds for value types in the System namespace itself, so
// System.Int32 and System.DateTime both pass, while System.String, a reference type, and
// VororEngine.Vector3 do not.
bool IsPrimitive(Class* k)
{
    return ScriptRuntime::IsClassValueType(k) && std::strcmp(ScriptRuntime::GetClassNamespace(k), "System") == 0;
}

// Type names whose text from one of these markers on names the assembly version, not the type.
constexpr const char* kTypeNameMarkers[] = {", Version=", ", Culture=", ", PublicKeyToken="};
constexpr const char* kEngineAssemblyQualifier = ", VororEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// The runtime's type lookup for "Ns.Name" or "Ns.Name, Assembly[, ...]".
Class* FindTypeByName(const std::string& name)
{
    const size_t comma = name.find(',');
    std::string typeName = name.substr(0, comma);
    while (!typeName.empty() && typeName.back() == ' ')
        typeName.pop_back();
    const size_t dot = typeName.rfind('.');
    const std::string ns = dot == std::string::npos ? "" : typeName.substr(0, dot);
    const std::string shortName = dot == std::string::npos ? typeName : typeName.substr(dot + 1);
    // A name without an assembly is looked up in the core library alone, so types of other
    // assemblies need the qualified form.
    if (comma == std::string::npos)
        return ScriptRuntime::FindCorlibClass(ns.c_str(), shortName.c_str());
    size_t start = comma + 1;
    while (start < name.size() && name[start] == ' ')
        ++start;
    // When no second comma follows, find returns npos, and npos minus start is still long enough
    // for substr to take the rest of the name.
    const std::string assembly = name.substr(start, name.find(',', start) - start) + ".dll";
    ScriptRuntime::Image* image = assembly == "mscorlib.dll" ? ScriptRuntime::GetCorlibImage() : ScriptRuntime::FindLoadedImage(assembly.c_str());
    return image ? ScriptRuntime::FindClass(image, ns.c_str(), shortName.c_str()) : nullptr;
}
} // namespace

// ---- arguments and calls ----

void ArgumentCache::TrimObjectTypeName()
{
    // Runs both before saving and after loading, so it must be repeatable: a name that holds none
    // of the markers is left as it is.
    if (m_ObjectArgumentAssemblyTypeName == nullptr || ScriptRuntime::GetStringLength(m_ObjectArgumentAssemblyTypeName) == 0)
        return;
    const std::string name = ScriptRuntime::StringToUtf8(m_ObjectArgumentAssemblyTypeName);
    size_t cut = std::string::npos;
    for (const char* marker : kTypeNameMarkers)
        cut = std::min(cut, name.find(marker));
    if (cut != std::string::npos)
        m_ObjectArgumentAssemblyTypeName = ScriptRuntime::NewStringWithLength(name.data(), cut);
}

// Resolves the class in three steps. A name without a comma is first tried in the VororEngine
// assembly, then the name is tried as written, which for a bare name means the core library, and
// last comes the engine's object class. An unknown name therefore widens the type instead of
// failing.
Class* ObjectArgumentType(const ArgumentCache* arguments)
{
    Class* type = EngineObjectClass();
    if (arguments == nullptr || ScriptRuntime::GetStringLength(arguments->m_ObjectArgumentAssemblyTypeName) == 0)
        return type;
    const std::string name = ScriptRuntime::StringToUtf8(arguments->m_ObjectArgumentAssemblyTypeName);
    Class* found = name.find(',') == std::string::npos ? FindTypeByName(name + kEngineAssemblyQualifier) : nullptr;
    if (found == nullptr)
        found = FindTypeByName(name);
    return found ? found : type;
}

// A delegate without a target, such as one over a static method, may run. The delegate itself must
// not be null, which Invoke checks beforehand.
bool BaseInvokableCall::AllowInvoke(const ScriptRuntime::DelegateObject* d)
{
    return d->target == nullptr || IsLive(d->target);
}

namespace
{
// The event's arguments as the listener's method takes them (value types by
// the address of their boxed value); null for a parameterless method.
void** ListenerArguments(const Method* method, Array* args, void* (&slots)[4])
{
    const int count = ScriptRuntime::GetMethodParamCount(method);
    if (count == 0)
        return nullptr;
    // A listener may take fewer arguments than the event passes and then gets the leading ones.
    // Four is the size of the slots array, so a larger count would write past its end.
    if (count > 4 || count > ScriptRuntime::GetArrayLength(args))
        ScriptRuntime::ThrowSystemException("ArgumentException", "The listener takes more arguments than the event passes.");
    for (int i = 0; i < count; ++i)
    {
        ScriptRuntime::Object* a = ScriptRuntime::ArrayGetRef(args, i);
        const bool byValue = ScriptRuntime::IsClassValueType(ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, i)));
        // A value type parameter needs the address of a boxed value, and a null entry has no box
        // to point into.
        if (byValue && a == nullptr)
            ScriptRuntime::ThrowNullReference();
        slots[i] = byValue ? ScriptRuntime::Unbox(a) : static_cast<void*>(a);
    }
    // The result points into the caller's own array, so it is valid only while that array is in
    // scope.
    return slots;
}
} // namespace

void BaseInvokableCall::Invoke(Array* args)
{
    // Cached calls take nothing from the event: they pass their own argument.
    if (m_Kind == kCallDelegate)
    {
        // m_Kind decides the cast, so it has to agree with the class the object was created as;
        // the New functions set both together.
        ScriptRuntime::DelegateObject* d = static_cast<InvokableCall*>(this)->Delegate;
        if (d == nullptr || !AllowInvoke(d))
            return;
        void* slots[4];
        // The first delegate of the chain supplies the parameter list for the whole chain, and the
        // arguments are prepared once for all of its entries.
        void** arguments = ListenerArguments(ScriptRuntime::GetDelegateAt(d, 0)->method, args, slots);
        ScriptRuntime::ExceptionObject* exception = nullptr;
        ScriptRuntime::InvokeDelegate(d, arguments, &exception);
        if (exception != nullptr)
            ScriptRuntime::Throw(exception);
    }
    else if (m_Kind == kCallCached)
    {
        auto* self = static_cast<CachedInvokableCall*>(this);
        if (!IsLive(self->m_Target))
            return;
        // The fixed argument is passed as the address of its boxed value for a value type
        // parameter and as the reference itself otherwise. The method is expected to have one
        // parameter, and the address of arg serves as the argument array of length one.
        Class* param = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(self->m_Method, 0));
        void* arg = self->m_Arg1 != nullptr && ScriptRuntime::IsClassValueType(param) ? ScriptRuntime::Unbox(self->m_Arg1)
                                                                                       : static_cast<void*>(self->m_Arg1);
        InvokeChecked(self->m_Method, self->m_Target, &arg);
    }
}

bool BaseInvokableCall::Matches(ScriptRuntime::Object* target, const Method* method) const
{
    if (m_Kind == kCallDelegate)
    {
        const ScriptRuntime::DelegateObject* d = static_cast<const InvokableCall*>(this)->Delegate;
        return d != nullptr && d->target == target && d->method == method;
    }
    const auto* self = static_cast<const CachedInvokableCall*>(this);
    return self->m_Target == target && self->m_Method == method;
}

// The delegate is made as the parameterless VororAction whatever the method takes. Invoke reads
// the parameter list from the method, not from the delegate class, so a method matched against a
// typed event still receives its arguments.
InvokableCall* InvokableCall::New(ScriptRuntime::Object* target, const Method* method)
{
    if (target == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("target"));
    if (method == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("function"));
    auto* call = static_cast<InvokableCall*>(ScriptRuntime::NewObject(EventsClass("InvokableCall")));
    call->m_Kind = kCallDelegate;
    call->AddDelegate(ScriptRuntime::NewDelegate(EventsClass("VororAction"), target, method));
    return call;
}

// The action is not checked for null here; a call whose Delegate field ends up null is skipped by
// Invoke.
InvokableCall* InvokableCall::New(ScriptRuntime::DelegateObject* action)
{
    auto* call = static_cast<InvokableCall*>(ScriptRuntime::NewObject(EventsClass("InvokableCall")));
    call->m_Kind = kCallDelegate;
    call->AddDelegate(action);
    return call;
}

// Two argument classes give VororAction`2 closed over them, and zero give the plain VororAction,
// which is not generic and must not be instantiated. More than four have no delegate class, so the
// result is null.
Class* ActionClass(Class* const* argumentTypes, size_t count)
{
    static const char* const kNames[] = {"VororAction", "VororAction`1", "VororAction`2", "VororAction`3", "VororAction`4"};
    if (count >= sizeof(kNames) / sizeof(kNames[0]))
        return nullptr;
    Class* definition = EventsClass(kNames[count]);
    return count == 0 ? definition : ScriptRuntime::GetGenericInstance(definition, argumentTypes, count);
}

void InvokableCall::AddDelegate(ScriptRuntime::DelegateObject* d)
{
    // ChangeDelegate may run the lambda again when another thread changes the field in between, so
    // it must only compute a new chain from the one it is given.
    ChangeDelegate(Delegate, [d](ScriptRuntime::DelegateObject* current) { return ScriptRuntime::CombineDelegates(current, d); });
}

void InvokableCall::RemoveDelegate(ScriptRuntime::DelegateObject* d)
{
    ChangeDelegate(Delegate, [d](ScriptRuntime::DelegateObject* current) { return ScriptRuntime::RemoveDelegate(current, d); });
}

// Target and method are required, but the argument may be null: CreateObjectArgumentCall passes
// null for an object that is gone or of the wrong class.
CachedInvokableCall* CachedInvokableCall::New(ScriptRuntime::Object* target, const Method* method, ScriptRuntime::Object* argument)
{
    if (target == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("target"));
    if (method == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("function"));
    auto* call = static_cast<CachedInvokableCall*>(ScriptRuntime::NewObject(EventsClass("CachedInvokableCall")));
    call->m_Kind = kCallCached;
    call->m_Target = target;
    call->m_Method = method;
    call->m_Arg1 = argument;
    return call;
}

// ---- persistent calls ----

PersistentCall* PersistentCall::New()
{
    auto* call = static_cast<PersistentCall*>(ScriptRuntime::NewObject(EventsClass("PersistentCall")));
    call->Constructor();
    return call;
}

// Gives the call its own argument store, which the int, float, string and bool modes of
// CreateRuntimeCall read directly. The state set here differs from 0, the one value for which
// CreateRuntimeCall builds nothing.
void PersistentCall::Constructor()
{
    m_Arguments = static_cast<ArgumentCache*>(ScriptRuntime::NewObject(EventsClass("ArgumentCache")));
    m_CallState = 2;
}

bool PersistentCall::IsValid() const
{
    return IsLive(m_Target) && ScriptRuntime::GetStringLength(m_MethodName) > 0;
}

// Expects a call that has passed IsValid, since the target's class is read while searching and
// reporting. A null result means there is nothing to run, and Initialize then leaves the call out.
BaseInvokableCall* PersistentCall::CreateRuntimeCall(VororEventBase* theEvent)
{
    if (m_CallState == 0 || theEvent == nullptr)
        return nullptr;
    const Method* method = theEvent->FindMethod(this);
    if (method == nullptr)
    {
        ReportMissingMethod();
        return nullptr;
    }
    // Boxing copies the constant at this moment, so a later change to m_Arguments takes effect
    // only after the event's stored calls are marked dirty and built again.
    auto boxed = [](const char* type, const void* value) { return ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", type), value); };
    switch (m_Mode)
    {
        // Both modes carry no constant. FindMethod has already told them apart by the parameters
        // it asked for, and any arguments come from the event's array at invocation.
        case kListenerEventDefined:
        case kListenerVoid: return InvokableCall::New(m_Target, method);
        case kListenerObject: return CreateObjectArgumentCall(m_Target, method, m_Arguments);
        case kListenerInt: return CachedInvokableCall::New(m_Target, method, boxed("Int32", &m_Arguments->m_IntArgument));
        case kListenerFloat: return CachedInvokableCall::New(m_Target, method, boxed("Single", &m_Arguments->m_FloatArgument));
        case kListenerString: return CachedInvokableCall::New(m_Target, method, m_Arguments->m_StringArgument);
        case kListenerBool: return CachedInvokableCall::New(m_Target, method, boxed("Boolean", &m_Arguments->m_BoolArgument));
        default: return nullptr;
    }
}

// Builds one warning line from the target, the wanted signature and the methods of the same name.
// An int call to a SetLevel that takes a float on object "Door" reads roughly: A persistent call
// finds no method SetLevel(System.Int32) on "Door" (App.Door); it has SetLevel(System.Single).
void PersistentCall::ReportMissingMethod() const
{
    // A wiring that names no method of its target would otherwise do nothing without a word.
    // A scene's wiring names a game object or a component: named as the scene names it.
    ScriptRuntime::Class* targetClass = ScriptRuntime::GetObjectClass(m_Target);
    std::string target = ScriptRuntime::GetClassFullName(targetClass);
    ScriptRuntime::Image* engine = EngineImage();
    for (const char* named : {"GameObject", "Component"})
        if (ScriptRuntime::Class* k = ScriptRuntime::FindClass(engine, "VororEngine", named); k && ScriptRuntime::IsAssignableFrom(k, targetClass))
        {
            std::string named;
            named.append(1, '"').append(ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(m_Target))).append("\" (").append(target).append(1, ')');
            target = std::move(named);
            break;
        }
    // A method of that name with other parameters is named beside the argument the call offers.
    const std::string name = ScriptRuntime::StringToUtf8(m_MethodName);
    std::string others;
    Class* root = ScriptRuntime::FindCorlibClass("System", "Object");
    for (Class* type = targetClass; type != nullptr && type != root; type = ScriptRuntime::GetParentClass(type))
        for (size_t i = 0; const Method* m = ScriptRuntime::GetClassMethod(type, i); ++i)
            if (name == ScriptRuntime::GetMethodName(m) && ScriptRuntime::IsMethodInstance(m))
            {
                std::string signature = name + "(";
                for (int p = 0; p < ScriptRuntime::GetMethodParamCount(m); ++p)
                    signature.append(p > 0 ? "," : "").append(ScriptRuntime::GetTypeName(ScriptRuntime::GetMethodParamType(m, p)));
                signature += ")";
                // An override and the base method it replaces have the same signature, so the
                // class walk meets it twice; it is listed once.
                if (others.find(signature) == std::string::npos)
                    others.append(others.empty() ? "" : ", ").append(signature);
            }
    std::string wanted = name;
    // The parameter list is added only when there are other signatures to compare it with. In the
    // event-defined mode the call offers no argument of its own, so the bare name is used.
    if (!others.empty() && m_Mode != kListenerEventDefined)
    {
        // Indexed by mode minus kListenerVoid, so kListenerInt (3) picks entry 2, "System.Int32".
        // The two empty entries stand for the void mode and for the object mode, whose class name
        // is worked out separately.
        const char* offered[] = {"", "", "System.Int32", "System.Single", "System.String", "System.Boolean"};
        wanted += "(";
        if (m_Mode == kListenerObject)
        {
            Class* argument = ObjectArgumentType(m_Arguments);
            wanted += argument != nullptr ? ScriptRuntime::GetClassFullName(argument) : "VororEngine.Object";
        }
        else if (m_Mode > kListenerObject && m_Mode <= kListenerBool)
            wanted += offered[m_Mode - kListenerVoid];
        wanted += ")";
    }
    std::string line = "A persistent call finds no method ";
    line.append(wanted).append(" on ").append(target);
    if (!others.empty())
        line.append("; it has ").append(others);
    line.append(1, '.');
    DebugApi::LogWarning(ScriptRuntime::NewString(line.c_str()), m_Target);
}

BaseInvokableCall* PersistentCall::CreateObjectArgumentCall(ScriptRuntime::Object* target, const Method* method, ArgumentCache* arguments)
{
    // This is the same type resolution FindMethod used for the method's parameter, so an argument
    // that passes the check below also fits the method found.
    Class* type = ObjectArgumentType(arguments);
    ScriptRuntime::Object* argument = arguments ? arguments->m_ObjectArgument : nullptr;
    // A destroyed object or one of another class reaches the method as null.
    if (argument != nullptr && (!IsLive(argument) || !ScriptRuntime::IsAssignableFrom(type, ScriptRuntime::GetObjectClass(argument))))
        argument = nullptr;
    return CachedInvokableCall::New(target, method, argument);
}

void PersistentCallGroup::Constructor() { m_Calls = ScriptRuntime::NewList(EventsClass("PersistentCall")); }

void PersistentCallGroup::Add(PersistentCall* call)
{
    // Creates the list on first use, for a group that was made without its Constructor being run.
    if (m_Calls == nullptr)
        Constructor();
    ScriptRuntime::ListAdd(m_Calls, &call);
}

// Appends the runnable calls in stored order and leaves out null entries, those with a dead target
// or empty method name, and those whose method is not found. They are not tried again until the
// event is marked dirty. The list has to be empty of stored calls beforehand, or they would be
// there twice.
void PersistentCallGroup::Initialize(InvokableCallList* list, VororEventBase* theEvent)
{
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_Calls); ++i)
    {
        auto* call = *static_cast<PersistentCall**>(ScriptRuntime::ListElementAddress(m_Calls, i));
        if (call == nullptr || !call->IsValid())
            continue;
        if (BaseInvokableCall* runtimeCall = call->CreateRuntimeCall(theEvent))
            list->AddPersistentCall(runtimeCall);
    }
}

// ---- the call list ----

void InvokableCallList::AddPersistentCall(BaseInvokableCall* call)
{
    Append(m_PersistentCalls, call);
    m_NeedsUpdate = true;
}

void InvokableCallList::AddListener(BaseInvokableCall* call)
{
    Append(m_RuntimeCalls, call);
    m_NeedsUpdate = true;
}

// Removes every runtime listener that matches, not just the first, and keeps the order of the
// rest; stored calls are untouched. Removing A from A, B, A moves B to slot 0, sets slots 1 and 2
// to null and leaves a count of 1.
void InvokableCallList::RemoveListener(ScriptRuntime::Object* target, const Method* method)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_RuntimeCalls.count; ++i)
    {
        BaseInvokableCall* call = At(m_RuntimeCalls, i);
        if (!call->Matches(target, method))
            ScriptRuntime::ArraySetRef(m_RuntimeCalls.items, kept++, call);
    }
    for (int32_t i = kept; i < m_RuntimeCalls.count; ++i)
        ScriptRuntime::ArraySetRef(m_RuntimeCalls.items, i, nullptr);
    m_RuntimeCalls.count = kept;
    m_NeedsUpdate = true;
}

void InvokableCallList::ClearRuntimeCalls()
{
    Clear(m_RuntimeCalls);
    m_NeedsUpdate = true;
}

void InvokableCallList::ClearPersistentCalls()
{
    Clear(m_PersistentCalls);
    m_NeedsUpdate = true;
}

void InvokableCallList::Invoke(Array* args)
{
    // Listeners run from a copy, so one that adds or removes listeners does not disturb the loop
    // below. The change shows from the next invocation on, or from a nested one, which rebuilds
    // the copy.
    if (m_NeedsUpdate)
    {
        Clear(m_ExecutingCalls);
        for (int32_t i = 0; i < m_PersistentCalls.count; ++i)
            Append(m_ExecutingCalls, At(m_PersistentCalls, i));
        for (int32_t i = 0; i < m_RuntimeCalls.count; ++i)
            Append(m_ExecutingCalls, At(m_RuntimeCalls, i));
        m_NeedsUpdate = false;
    }
    // The count is read again at every step: a nested invocation may rebuild the snapshot.
    for (int32_t i = 0; i < m_ExecutingCalls.count; ++i)
        At(m_ExecutingCalls, i)->Invoke(args);
}

// ---- events ----

void VororEventBase::Construct()
{
    // Starting dirty makes the first invocation build the stored calls, which may be filled in
    // after construction.
    m_CallsDirty = true;
    m_Calls = static_cast<InvokableCallList*>(ScriptRuntime::NewObject(EventsClass("InvokableCallList")));
    m_Calls->m_NeedsUpdate = true;
    m_PersistentCalls = static_cast<PersistentCallGroup*>(ScriptRuntime::NewObject(EventsClass("PersistentCallGroup")));
    m_PersistentCalls->Constructor();
    m_TypeName = ScriptRuntime::NewString(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(this)).c_str());
}

void VororEventBase::OnAfterDeserialize()
{
    // Freshly loaded data may hold different calls, so those built from the earlier data are
    // dropped here and rebuilt at the next invocation.
    MarkPersistentCallsDirty();
    m_TypeName = ScriptRuntime::NewString(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(this)).c_str());
}

const Method* VororEventBase::FindMethod(PersistentCall* call)
{
    // Only the object mode has a type named in its arguments; the other modes ignore this value in
    // the overload called below.
    Class* argumentType = call->m_Mode == kListenerObject ? ObjectArgumentType(call->m_Arguments) : EngineObjectClass();
    return FindMethod(call->m_MethodName, call->m_Target, call->m_Mode, argumentType);
}

const Method* VororEventBase::FindMethod(ScriptRuntime::String* name, ScriptRuntime::Object* listener, int32_t mode, Class* argumentType)
{
    const std::string text = ScriptRuntime::StringToUtf8(name);
    Class* type = nullptr;
    switch (mode)
    {
        case kListenerEventDefined:
        {
            // A typed event's listeners take its arguments; the parameterless event's take none.
            // A class derived from a closed typed event (a widget's or the app's own event
            // class) takes its parent's arguments.
            Class* types[4] = {};
            // The walk climbs to the first class that has generic arguments and counts them. A
            // class derived from VororEvent`2 over Int32 and String gives a count of 2, and a
            // plain VororEvent finds none and asks for a method without parameters.
            int count = 0;
            const Class* k = ScriptRuntime::GetObjectClass(this);
            while (k != nullptr && ScriptRuntime::GetGenericArgument(k, 0) == nullptr)
                k = ScriptRuntime::GetParentClass(k);
            while (k != nullptr && count < 4 && (types[count] = ScriptRuntime::GetGenericArgument(k, size_t(count))))
                ++count;
            return FindListenerMethod(listener, text.c_str(), types, count);
        }
        case kListenerVoid: return FindListenerMethod(listener, text.c_str(), nullptr, 0);
        case kListenerObject: type = argumentType ? argumentType : EngineObjectClass(); break;
        case kListenerInt: type = ScriptRuntime::FindCorlibClass("System", "Int32"); break;
        case kListenerFloat: type = ScriptRuntime::FindCorlibClass("System", "Single"); break;
        case kListenerString: type = ScriptRuntime::FindCorlibClass("System", "String"); break;
        case kListenerBool: type = ScriptRuntime::FindCorlibClass("System", "Boolean"); break;
        default: return nullptr;
    }
    // The remaining modes share one shape, a method with a single parameter of the chosen class.
    return FindListenerMethod(listener, text.c_str(), &type, 1);
}

// Searches from the object's own class upwards, so an override is found before the method it
// replaces. The walk stops short of System.Object, whose own methods are thus not matched. Returns
// null when nothing fits.
const Method* VororEventBase::FindListenerMethod(ScriptRuntime::Object* obj, const char* name, Class* const* types, int count)
{
    if (obj == nullptr)
        return nullptr;
    Class* root = ScriptRuntime::FindCorlibClass("System", "Object");
    for (Class* type = ScriptRuntime::GetObjectClass(obj); type != nullptr && type != root; type = ScriptRuntime::GetParentClass(type))
    {
        for (size_t i = 0; const Method* m = ScriptRuntime::GetClassMethod(type, i); ++i)
        {
            if (std::strcmp(ScriptRuntime::GetMethodName(m), name) != 0 || !ScriptRuntime::IsMethodInstance(m) ||
                ScriptRuntime::GetMethodParamCount(m) != count)
                continue;
            bool agree = true;
            for (int p = 0; p < count && agree; ++p)
            {
                Class* declared = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(m, p));
                // Classes must be identical, with no allowance for inheritance: a method that
                // takes VororEngine.Object is not matched when the wanted type is a class derived
                // from it.
                agree = declared == types[p] && IsPrimitive(declared) == IsPrimitive(types[p]);
            }
            if (agree)
                return m;
        }
    }
    return nullptr;
}

void VororEventBase::MarkPersistentCallsDirty()
{
    // The old calls must go before the rebuild, because RebuildPersistentCalls appends; otherwise
    // each stored call would run twice.
    m_Calls->ClearPersistentCalls();
    m_CallsDirty = true;
}

void VororEventBase::RebuildPersistentCalls()
{
    if (!m_CallsDirty)
        return;
    m_PersistentCalls->Initialize(m_Calls, this);
    m_CallsDirty = false;
}

void VororEventBase::Invoke(Array* args)
{
    // The rebuild comes first because it may add calls to the list, which in turn marks the
    // snapshot as out of date before the list runs it.
    RebuildPersistentCalls();
    m_Calls->Invoke(args);
}

ScriptRuntime::String* VororEventBase::ToString()
{
    const std::string name = ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(this));
    const std::string text = name + " " + name;
    return ScriptRuntime::NewStringWithLength(text.data(), text.size());
}

VororEvent* VororEvent::New()
{
    auto* e = static_cast<VororEvent*>(ScriptRuntime::NewObject(EventsClass("VororEvent")));
    // The event passes no arguments, so one empty array serves for all invocations. A listener
    // that does need parameters then raises ArgumentException in ListenerArguments.
    e->m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 0);
    e->Construct();
    return e;
}

void VororEvent::AddListener(ScriptRuntime::DelegateObject* call)
{
    AddCall(InvokableCall::New(call));
}

void VororEvent::RemoveListener(ScriptRuntime::DelegateObject* call)
{
    if (call == nullptr)
        ScriptRuntime::ThrowNullReference();
    // Matching goes by target and method, so a separately created delegate over the same pair
    // removes the listener too. The base class has to be named because this overload hides the one
    // with two parameters.
    VororEventBase::RemoveListener(call->target, call->method);
}

void BaseInvokableCall::ThrowOnInvalidArg(ScriptRuntime::Object* arg, Class* t)
{
    if (arg == nullptr || t == nullptr || ScriptRuntime::IsInstance(arg, t))
        return;
    ScriptRuntime::Array* names = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 2);
    ScriptRuntime::ArraySetRef(names, 0, ScriptRuntime::NewString(ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(arg)).c_str()));
    ScriptRuntime::ArraySetRef(names, 1, ScriptRuntime::NewString(ScriptRuntime::GetClassFullName(t).c_str()));
    ScriptRuntime::String* text = VororString::Format(ScriptRuntime::InternString("Passed argument 'args[0]' is of the wrong type. Type:{0} Expected:{1}"), names);
    ScriptRuntime::ThrowSystemException("ArgumentException", ScriptRuntime::StringToUtf8(text).c_str());
}

VororEventTyped* VororEventTyped::New(Class* const* argumentTypes, size_t count)
{
    static const char* const kNames[] = {"VororEvent`1", "VororEvent`2", "VororEvent`3", "VororEvent`4"};
    if (count < 1 || count > 4)
        ScriptRuntime::ThrowSystemException("ArgumentException", "Typed events take one to four arguments.");
    // The name table starts at one argument, hence count - 1: two arguments select VororEvent`2.
    Class* klass = ScriptRuntime::GetGenericInstance(EventsClass(kNames[count - 1]), argumentTypes, count);
    if (klass == nullptr)
        ScriptRuntime::ThrowNullReference();
    auto* e = static_cast<VororEventTyped*>(ScriptRuntime::NewObject(klass));
    // The array's length is what ArgumentCount reports from now on, and each invocation writes its
    // arguments into these same slots.
    e->m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), intptr_t(count));
    e->Construct();
    return e;
}

Class* VororEventTyped::ArgumentType(int32_t index) const
{
    // A class derived from a closed typed event (a widget's own event class) takes its parent's arguments.
    const Class* k = ScriptRuntime::GetObjectClass(this);
    while (k != nullptr && ScriptRuntime::GetGenericArgument(k, 0) == nullptr)
        k = ScriptRuntime::GetParentClass(k);
    return ScriptRuntime::GetGenericArgument(k, size_t(index));
}

// The caller's value is accepted by size, then boxed as the event's own argument class. An 8-byte
// integer for a System.Int32 argument, which has 4 bytes, raises ArgumentException, as does a
// plain value where the event expects a reference type.
ScriptRuntime::Object* VororEventTyped::BoxArgument(int32_t index, const void* value, size_t size) const
{
    Class* type = ArgumentType(index);
    if (type == nullptr || !ScriptRuntime::IsClassValueType(type) || size_t(ScriptRuntime::GetClassElementSize(type)) != size)
        ScriptRuntime::ThrowSystemException("ArgumentException", "The argument does not match the event's argument type.");
    return ScriptRuntime::Box(type, value);
}

void VororEventTyped::AddListener(ScriptRuntime::DelegateObject* call)
{
    Class* types[4] = {};
    for (int32_t i = 0; i < ArgumentCount() && i < 4; ++i)
        types[i] = ArgumentType(i);
    // The cast serves only as a check and its result is dropped. It comes before AddCall, so a
    // delegate of another type raises an exception and leaves the listeners unchanged.
    ScriptRuntime::CastClass(call, ActionClass(types, size_t(ArgumentCount())));
    AddCall(InvokableCall::New(call));
}

void VororEventTyped::RemoveListener(ScriptRuntime::DelegateObject* call)
{
    if (call == nullptr)
        ScriptRuntime::ThrowNullReference();
    VororEventBase::RemoveListener(call->target, call->method);
}
} // namespace VororEngine
