// Events of the script API (namespace VororEngine.Events): persistent calls
// from serialized data and runtime listeners, called in that order.
#pragma once

#include <cstdint>
#include <type_traits>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
enum PersistentListenerMode : int32_t
{
    kListenerEventDefined = 0,
    kListenerVoid = 1,
    kListenerObject = 2,
    kListenerInt = 3,
    kListenerFloat = 4,
    kListenerString = 5,
    kListenerBool = 6
};

// A growable run of calls: the backing array and how much of it is used.
struct CallArray
{
    ScriptRuntime::Array* items;
    int32_t count;
};

struct ArgumentCache : ScriptRuntime::Object
{
    ScriptRuntime::Object* m_ObjectArgument;
    ScriptRuntime::String* m_ObjectArgumentAssemblyTypeName;
    int32_t m_IntArgument;
    float m_FloatArgument;
    ScriptRuntime::String* m_StringArgument;
    bool m_BoolArgument;

    void TrimObjectTypeName();
    void OnBeforeSerialize() { TrimObjectTypeName(); }
    void OnAfterDeserialize() { TrimObjectTypeName(); }
};

struct VororEventBase;
struct InvokableCallList;

// What kind of call a BaseInvokableCall is, so that invocation dispatches without a lookup.
enum InvokableCallKind : int32_t
{
    kCallDelegate = 1, // InvokableCall: a parameterless delegate chain
    kCallCached = 2    // CachedInvokableCall: one method with a constant argument
};

struct BaseInvokableCall : ScriptRuntime::Object
{
    int32_t m_Kind;

    void Invoke(ScriptRuntime::Array* args);
    bool Matches(ScriptRuntime::Object* target, const ScriptRuntime::Method* method) const;
    // A delegate may be called unless its target is a destroyed engine object.
    static bool AllowInvoke(const ScriptRuntime::DelegateObject* d);
    // ThrowOnInvalidArg<T>: null and instances of T (or derived classes) pass;
    // anything else raises ArgumentException naming its class and T.
    static void ThrowOnInvalidArg(ScriptRuntime::Object* arg, ScriptRuntime::Class* t);
};

struct InvokableCall : BaseInvokableCall
{
    ScriptRuntime::DelegateObject* Delegate;

    static InvokableCall* New(ScriptRuntime::Object* target, const ScriptRuntime::Method* method);
    static InvokableCall* New(ScriptRuntime::DelegateObject* action);
    void AddDelegate(ScriptRuntime::DelegateObject* d);
    void RemoveDelegate(ScriptRuntime::DelegateObject* d);
};

// A call of one method with a constant argument (modes 2 to 6); the argument is
// kept boxed for value types.
struct CachedInvokableCall : BaseInvokableCall
{
    ScriptRuntime::Object* m_Target;
    const ScriptRuntime::Method* m_Method;
    ScriptRuntime::Object* m_Arg1;

    static CachedInvokableCall* New(ScriptRuntime::Object* target, const ScriptRuntime::Method* method, ScriptRuntime::Object* argument);
};

struct PersistentCall : ScriptRuntime::Object
{
    ScriptRuntime::Object* m_Target;
    ScriptRuntime::String* m_MethodName;
    int32_t m_Mode;
    ArgumentCache* m_Arguments;
    int32_t m_CallState;

    static PersistentCall* New();
    // A call with empty arguments that runs at runtime (also what a stored call starts from).
    void Constructor();
    bool IsValid() const;
    BaseInvokableCall* CreateRuntimeCall(VororEventBase* theEvent);
    void ReportMissingMethod() const;
    static BaseInvokableCall* CreateObjectArgumentCall(ScriptRuntime::Object* target, const ScriptRuntime::Method* method, ArgumentCache* arguments);
};

// The stored calls: a List<PersistentCall>, as the serializer stores lists.
struct PersistentCallGroup : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* m_Calls;

    void Constructor();
    int32_t get_Count() const { return ScriptRuntime::ListCount(m_Calls); }
    void Add(PersistentCall* call);
    void Initialize(InvokableCallList* list, VororEventBase* theEvent);
};

struct InvokableCallList : ScriptRuntime::Object
{
    CallArray m_PersistentCalls;
    CallArray m_RuntimeCalls;
    CallArray m_ExecutingCalls;
    bool m_NeedsUpdate;

    void AddPersistentCall(BaseInvokableCall* call);
    void AddListener(BaseInvokableCall* call);
    void RemoveListener(ScriptRuntime::Object* target, const ScriptRuntime::Method* method);
    void ClearRuntimeCalls();
    void ClearPersistentCalls();
    void Invoke(ScriptRuntime::Array* args);
};

struct VororEventBase : ScriptRuntime::Object
{
    InvokableCallList* m_Calls;
    PersistentCallGroup* m_PersistentCalls;
    ScriptRuntime::String* m_TypeName;
    bool m_CallsDirty;

    void Construct();
    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
    const ScriptRuntime::Method* FindMethod(PersistentCall* call);
    const ScriptRuntime::Method* FindMethod(ScriptRuntime::String* name, ScriptRuntime::Object* listener, int32_t mode,
                                            ScriptRuntime::Class* argumentType);
    void MarkPersistentCallsDirty();
    void RebuildPersistentCalls();
    void AddCall(BaseInvokableCall* call) { m_Calls->AddListener(call); }
    void RemoveListener(ScriptRuntime::Object* target, const ScriptRuntime::Method* method) { m_Calls->RemoveListener(target, method); }
    void RemoveAllListeners() { m_Calls->ClearRuntimeCalls(); }
    int32_t GetPersistentCallCount() const { return m_PersistentCalls->get_Count(); }
    void Invoke(ScriptRuntime::Array* args);
    ScriptRuntime::String* ToString();

    // An instance method of obj's class or its bases named `name` with exactly these parameter classes.
    static const ScriptRuntime::Method* FindListenerMethod(ScriptRuntime::Object* obj, const char* name, ScriptRuntime::Class* const* types,
                                                           int count);
};

struct VororEvent : VororEventBase
{
    ScriptRuntime::Array* m_InvokeArray;

    static VororEvent* New();
    void AddListener(ScriptRuntime::DelegateObject* call);
    void RemoveListener(ScriptRuntime::DelegateObject* call);
    void Invoke() { VororEventBase::Invoke(m_InvokeArray); }
};

// VororEvent`1 to `4: listeners take the event's typed arguments, which reach
// them through the argument array (value types boxed).
struct VororEventTyped : VororEventBase
{
    ScriptRuntime::Array* m_InvokeArray;

    static VororEventTyped* New(ScriptRuntime::Class* const* argumentTypes, size_t count);
    int32_t ArgumentCount() const { return ScriptRuntime::GetArrayLength(m_InvokeArray); }
    ScriptRuntime::Class* ArgumentType(int32_t index) const;
    // The listener must be a VororAction`N over the event's argument classes.
    void AddListener(ScriptRuntime::DelegateObject* call);
    void RemoveListener(ScriptRuntime::DelegateObject* call);

    template <class... A> void Invoke(A... arguments)
    {
        static_assert(sizeof...(A) >= 1 && sizeof...(A) <= 4, "typed events take one to four arguments");
        if (ArgumentCount() != int32_t(sizeof...(A)))
            ScriptRuntime::ThrowSystemException("ArgumentException", "The event takes another number of arguments.");
        int32_t index = 0;
        (SetArgument(index++, arguments), ...);
        VororEventBase::Invoke(m_InvokeArray);
    }

private:
    template <class T> void SetArgument(int32_t index, T value)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            BaseInvokableCall::ThrowOnInvalidArg(reinterpret_cast<ScriptRuntime::Object*>(value), ArgumentType(index));
            ScriptRuntime::ArraySetRef(m_InvokeArray, index, reinterpret_cast<ScriptRuntime::Object*>(value));
        }
        else
            ScriptRuntime::ArraySetRef(m_InvokeArray, index, BoxArgument(index, &value, sizeof(T)));
    }
    ScriptRuntime::Object* BoxArgument(int32_t index, const void* value, size_t size) const;
};

// Replaces a delegate field atomically; a change by another thread in between makes the loop retry.
template <class Change> void ChangeDelegate(ScriptRuntime::DelegateObject*& field, Change change)
{
    ScriptRuntime::Object* seen = field;
    for (;;)
    {
        ScriptRuntime::Object* changed = change(static_cast<ScriptRuntime::DelegateObject*>(seen));
        ScriptRuntime::Object* previous = ScriptRuntime::CompareExchangeReference(reinterpret_cast<ScriptRuntime::Object**>(&field), changed, seen);
        if (previous == seen)
            return;
        seen = previous;
    }
}

// Lock-free change of a static event; a chain of another delegate type raises InvalidCastException.
template <class Change> void ChangeTypedEvent(ScriptRuntime::DelegateObject*& field, ScriptRuntime::Class* type, Change change)
{
    ChangeDelegate(field, [&](ScriptRuntime::DelegateObject* seen) {
        return static_cast<ScriptRuntime::DelegateObject*>(ScriptRuntime::CastClass(change(seen), type));
    });
}

// The delegate class VororEngine.Events.VororAction`N closed over the argument classes.
ScriptRuntime::Class* ActionClass(ScriptRuntime::Class* const* argumentTypes, size_t count);

// The class of a mode-2 argument: the named type when it resolves, else VororEngine.Object.
ScriptRuntime::Class* ObjectArgumentType(const ArgumentCache* arguments);
} // namespace VororEngine
