#include "scripts/app/menus/NativeCallbackDispatcher.h"

#include <cstdint>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::ListObject;
using ScriptRuntime::String;

NativeCallbackDispatcher* NativeCallbackDispatcher::s_Instance = nullptr;
ListObject* NativeCallbackDispatcher::s_Pending = nullptr;
DelegateObject* NativeCallbackDispatcher::s_Dispatch = nullptr;

namespace
{
// One queued call: the handler and the text it gets (a value in the queue's list).
struct QueuedCall
{
    DelegateObject* handler;
    String* message;
};

ScriptRuntime::Class* s_Dispatcher = nullptr;
ScriptRuntime::Class* s_QueuedCall = nullptr;
ScriptRuntime::Class* s_DispatchCallback = nullptr;
ScriptRuntime::Class* s_Delegate = nullptr;
String* s_DrainLine = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "NativeCallbackDispatcher", &s_Dispatcher},
    {kAppAssembly, kAppNamespace, "NativeCallbackDispatcher/QueuedCall", &s_QueuedCall},
    {kAppAssembly, kAppNamespace, "NativeDispatchCallback", &s_DispatchCallback},
    {"mscorlib.dll", "System", "Delegate", &s_Delegate},
};
const ScriptRuntime::StringLiteral kStrings[] = {{"NativeCallbackDispatcher: running queued native events", &s_DrainLine}};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 4, kStrings, 1, 0};

// Guards s_Pending (the field and the list in it) and the handlers handed to
// native code. Only appends, swaps and look-ups happen under it.
std::mutex g_Mutex;
// Changes whenever the queue is replaced or emptied by set-up or destruction:
// a drain under way then drops what it took out. Main thread.
uint32_t g_QueueEpoch = 0;

// Handlers handed to native code: each one's strong handle is its context,
// which keeps it alive (and in place). Handles are only good in the domain
// that made them; the entry ignores any other context (one of an earlier
// domain, or one never handed out).
struct NativeContexts
{
    std::atomic<uint32_t> generation{0};
    std::vector<std::pair<DelegateObject*, uint32_t>> handles;
};
NativeContexts g_Contexts;

void* ContextOf(DelegateObject* handler)
{
    std::lock_guard lock(g_Mutex);
    const uint32_t generation = ScriptRuntime::GetDomainGeneration();
    if (g_Contexts.generation.load(std::memory_order_relaxed) != generation)
    {
        g_Contexts.handles.clear(); // the runtime freed them with the earlier domain
        g_Contexts.generation.store(generation, std::memory_order_release);
    }
    for (const auto& [target, handle] : g_Contexts.handles)
        if (target == handler) return reinterpret_cast<void*>(uintptr_t(handle));
    const uint32_t handle = ScriptRuntime::NewGCHandle(handler, ScriptRuntime::kHandleStrong);
    g_Contexts.handles.emplace_back(handler, handle);
    return reinterpret_cast<void*>(uintptr_t(handle));
}

// Under g_Mutex.
void AppendLocked(DelegateObject* handler, String* message)
{
    QueuedCall call{handler, message};
    if (NativeCallbackDispatcher::s_Pending) ScriptRuntime::ListAdd(NativeCallbackDispatcher::s_Pending, &call);
}

const QueuedCall& CallAt(ListObject* list, int32_t index) { return *static_cast<QueuedCall*>(ScriptRuntime::ListElementAddress(list, index)); }

// The calls of a drain that did not run, ahead of those queued since.
void PutBack(ListObject* batch, int32_t from, uint32_t epoch)
{
    if (epoch != g_QueueEpoch) return;
    ListObject* rest = ScriptRuntime::NewList(s_QueuedCall);
    for (int32_t i = from; i < ScriptRuntime::ListCount(batch); ++i) ScriptRuntime::ListAdd(rest, &CallAt(batch, i));
    std::lock_guard lock(g_Mutex);
    ListObject* newer = NativeCallbackDispatcher::s_Pending;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(newer); ++i) ScriptRuntime::ListAdd(rest, &CallAt(newer, i));
    NativeCallbackDispatcher::s_Pending = rest;
}

bool IsDispatchEntry(const DelegateObject* dispatch)
{
    if (ScriptRuntime::GetDelegateCount(dispatch) != 1 || dispatch->target) return false;
    const ScriptRuntime::Method* m = dispatch->method;
    if (!m || ScriptRuntime::GetMethodClass(m) != s_Dispatcher) return false;
    const char* name = ScriptRuntime::GetMethodName(m);
    return std::strcmp(name, "OnNativeMessage") == 0 || std::strcmp(name, "OnNativeEvent") == 0;
}
} // namespace

void NativeCallbackDispatcher::Initialize()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    s_Instance = this;
    ListObject* fresh = ScriptRuntime::NewList(s_QueuedCall);
    {
        std::lock_guard lock(g_Mutex);
        s_Pending = fresh;
    }
    ++g_QueueEpoch;
    keptDelegates = ScriptRuntime::NewList(s_Delegate);
}

void NativeCallbackDispatcher::Shutdown()
{
    if (keptDelegates) ScriptRuntime::ListClear(keptDelegates);
    ++g_QueueEpoch;
    std::lock_guard lock(g_Mutex);
    if (s_Pending) ScriptRuntime::ListClear(s_Pending);
}

void NativeCallbackDispatcher::DrainQueue()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    int32_t queued;
    {
        std::lock_guard lock(g_Mutex);
        queued = ScriptRuntime::ListCount(s_Pending);
    }
    if (queued == 0) return;
    VelmoraDebug::Log(s_DrainLine);
    // Made before the lock, so that nothing but the swap happens under it;
    // sized for as many events as came this time.
    ListObject* fresh = ScriptRuntime::NewList(s_QueuedCall, queued);
    ListObject* batch;
    {
        std::lock_guard lock(g_Mutex);
        batch = s_Pending;
        s_Pending = fresh;
    }
    const uint32_t epoch = g_QueueEpoch;
    const int32_t count = ScriptRuntime::ListCount(batch);
    if (count == 0) return; // emptied by a destruction meanwhile
    int32_t next = 0;
    try
    {
        // The batch is this drain's own: its items are read in place.
        const auto* calls = static_cast<const QueuedCall*>(ScriptRuntime::ArrayData(batch->items));
        while (next < count && g_QueueEpoch == epoch)
        {
            const QueuedCall call = calls[next++];
            ScriptRuntime::CallDelegate<void>(call.handler, call.message);
        }
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        PutBack(batch, next, epoch);
        throw;
    }
}

bool NativeCallbackDispatcher::Register(DelegateObject* registration, DelegateObject* handler)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (!keptDelegates) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::ListAdd(keptDelegates, &registration);
    ScriptRuntime::ListAdd(keptDelegates, &handler);
    if (!s_Dispatch)
        s_Dispatch = ScriptRuntime::NewDelegate(s_DispatchCallback, nullptr, ScriptRuntime::FindMethod(s_Dispatcher, "OnNativeMessage", 2));
    ScriptRuntime::CallDelegate<void>(registration, handler, s_Dispatch);
    return true;
}

void NativeCallbackDispatcher::OnNativeMessage(DelegateObject* handler, String* message)
{
    std::lock_guard lock(g_Mutex);
    AppendLocked(handler, message);
}

NativeCallbackPair NativeCallbackDispatcher::ToNative(DelegateObject* handler, DelegateObject* dispatch)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    NativeCallbackPair pair{nullptr, nullptr};
    if (dispatch)
    {
        if (!IsDispatchEntry(dispatch))
            ScriptRuntime::ThrowSystemException("ArgumentException", "Only the native callback dispatcher's entry can be handed to native code.");
        pair.function = &NativeCallbackDispatcher::NativeEntry;
    }
    if (handler) pair.context = ContextOf(handler);
    return pair;
}

void NativeCallbackDispatcher::NativeEntry(void* context, const char* text)
{
    const uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(context));
    const uint32_t generation = ScriptRuntime::GetDomainGeneration();
    if (g_Contexts.generation.load(std::memory_order_acquire) != generation) return;
    // Native code must never see a script exception: a call that cannot be
    // queued is dropped.
    try
    {
        ScriptRuntime::ManagedScope scope;
        String* message = ScriptRuntime::NewString(text ? text : "");
        std::lock_guard lock(g_Mutex);
        if (g_Contexts.generation.load(std::memory_order_relaxed) != generation) return;
        for (const auto& [handler, h] : g_Contexts.handles)
            if (h == handle) return AppendLocked(handler, message);
    }
    catch (const ScriptRuntime::ScriptThrow& t)
    {
        std::fprintf(stderr, "NativeCallbackDispatcher: a native event was dropped: %s\n", ScriptRuntime::DescribeException(t.exception).c_str());
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "NativeCallbackDispatcher: a native event was dropped: out of memory\n");
    }
}

void DefineNativeCallbackDispatcher(ScriptRuntime::ModuleBuilder& m)
{
    using D = NativeCallbackDispatcher;
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    for (const char* name : {"NativeMessageHandler", "NativeDispatchCallback", "NativeCallbackRegistrar"})
        m.DefineClass<DelegateObject>(kAppNamespace, name).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);

    // Awake, Update and OnDestroy are the engine's names for set-up, drain and
    // shut-down; Start is called too and does nothing.
    ScriptRuntime::Class* dispatcher =
        m.DefineClass<D>(kAppNamespace, "NativeCallbackDispatcher")
            .Parent<VororEngine::ScriptBehaviour>()
            .Field("keptDelegates", &D::keptDelegates, "System.Collections.Generic.List`1[System.Delegate]", kFieldPrivate | kFieldNotSerialized)
            .StaticField("s_Instance", &D::s_Instance, kFieldPrivate)
            .StaticField("s_Pending", &D::s_Pending, "System.Collections.Generic.List`1[NativeCallbackDispatcher/QueuedCall]", kFieldPrivate)
            .StaticField("s_Dispatch", &D::s_Dispatch, "NativeDispatchCallback", kFieldPrivate)
            .Method<&D::Constructor>(".ctor")
            .Method<&D::Initialize>("Awake")
            .Method<&D::Initialize>("Initialize")
            .Method<&D::Start>("Start")
            .Method<&D::DrainQueue>("Update")
            .Method<&D::DrainQueue>("DrainQueue")
            .Method<&D::DrainQueue>("Drain")
            .Method<&D::Shutdown>("OnDestroy")
            .Method<&D::Shutdown>("Shutdown")
            .Method<&D::get_Instance>("get_Instance")
            .Method<&D::Register>("Register", {"registration", "handler"})
            .ParamType(0, "NativeCallbackRegistrar")
            .ParamType(1, "NativeMessageHandler")
            .Method<&D::Register>("RegisterNativeCallback", {"registration", "handler"})
            .ParamType(0, "NativeCallbackRegistrar")
            .ParamType(1, "NativeMessageHandler")
            .Method<&D::OnNativeMessage>("OnNativeMessage", {"handler", "message"})
            .ParamType(0, "NativeMessageHandler")
            .Method<&D::OnNativeMessage>("OnNativeEvent", {"handler", "message"})
            .ParamType(0, "NativeMessageHandler")
            .Get();
    m.DefineValueType<QueuedCall>(kAppNamespace, "QueuedCall")
        .NestedIn(dispatcher)
        .Field("handler", &QueuedCall::handler, "NativeMessageHandler")
        .Field("message", &QueuedCall::message);
}
} // namespace Kavrim
