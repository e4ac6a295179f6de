// Cost of calling into scripts and of engine calls from scripts, against a
// plain C++ virtual call; and collection time per million live objects.
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

#include <benchmark/benchmark.h>

using namespace ScriptRuntime;

namespace
{
struct Ticker : Object
{
    int32_t ticks;
    void Tick() { ++ticks; }
};

struct Node : Object
{
    Node* next;
    Node* other;
    int32_t id;
};

struct NativeBase
{
    virtual ~NativeBase() = default;
    virtual void Tick() = 0;
};
struct NativeTicker : NativeBase
{
    int32_t ticks = 0;
    void Tick() override { ++ticks; }
};
// A second override keeps the compiler from guessing the target of the call.
struct NativeCountdown : NativeBase
{
    int32_t ticks = 0;
    void Tick() override { --ticks; }
};

int32_t g_Sum = 0;
void EngineBinding(int32_t v) { g_Sum += v; }

void CallEngine(int32_t v)
{
    static InternalCall<void(int32_t)> call("Bench.Engine::Add(System.Int32)");
    call(v);
}

void DefineBench(ModuleBuilder& m)
{
    m.DefineClass<Ticker>("Bench", "Ticker").Field("ticks", &Ticker::ticks).Method<&Ticker::Tick>("Tick").Virtual();
    m.DefineClass<Node>("Bench", "Node").Field("next", &Node::next).Field("other", &Node::other).Field("id", &Node::id);
    m.DefineRuntimeClass("Bench", "Calls").Method<&CallEngine>("CallEngine");
}

struct Runtime
{
    Runtime()
    {
        RegisterModule("Bench.dll", &DefineBench);
        AddInternalCall("Bench.Engine::Add", &EngineBinding);
        CreateRootDomain("Bench");
        image = OpenAssembly(GetDomain(), "Bench.dll");
    }
    Class* Get(const char* name) { return FindClass(image, "Bench", name); }
    Image* image;
};

Runtime& R()
{
    static Runtime r;
    return r;
}

void BM_CppVirtualCall(benchmark::State& state)
{
    NativeTicker t;
    NativeCountdown c;
    NativeBase* objects[] = {&t, &c};
    size_t which = 0;
    benchmark::DoNotOptimize(which);
    NativeBase* p = objects[which];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(p);
        p->Tick();
    }
    benchmark::DoNotOptimize(t.ticks);
    benchmark::DoNotOptimize(c.ticks);
}
BENCHMARK(BM_CppVirtualCall);

// A script object held for a benchmark's length, with its Tick method.
struct HeldTicker
{
    HeldTicker() : object(NewObject(R().Get("Ticker"))), handle(NewGCHandle(object, kHandleStrong)), tick(FindMethod(R().Get("Ticker"), "Tick", 0)) {}
    ~HeldTicker() { FreeGCHandle(handle); }
    Object* object;
    uint32_t handle;
    const Method* tick;
};

// The engine calling a script message (Update and the like).
void BM_ScriptInvoke(benchmark::State& state)
{
    HeldTicker t;
    for (auto _ : state)
    {
        ExceptionObject* exception;
        benchmark::DoNotOptimize(Invoke(t.tick, t.object, nullptr, &exception));
    }
}
BENCHMARK(BM_ScriptInvoke);

// Compiled script code calling a virtual script method.
void BM_ScriptVirtualCall(benchmark::State& state)
{
    HeldTicker t;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t.object);
        CallVirtual<void>(t.object, t.tick);
    }
}
BENCHMARK(BM_ScriptVirtualCall);

// A script's engine call through its resolved-binding slot.
void BM_InternalCall(benchmark::State& state)
{
    R();
    int32_t v = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v);
        CallEngine(v);
    }
    benchmark::DoNotOptimize(g_Sum);
}
BENCHMARK(BM_InternalCall);

// A full collection with a million live objects (a linked list, every node
// also pointing back a step) and nothing to free.
void BM_CollectPerMillionLive(benchmark::State& state)
{
    Class* nodeClass = R().Get("Node");
    Node* head = nullptr;
    for (int i = 0; i < 1000000; ++i)
    {
        auto* n = static_cast<Node*>(NewObject(nodeClass));
        n->next = head;
        if (head) head->other = n;
        head = n;
    }
    const uint32_t root = NewGCHandle(head, kHandleStrong);
    for (auto _ : state) CollectGarbage();
    state.counters["live"] = double(GetHeapStats().liveObjects);
    FreeGCHandle(root);
    CollectGarbage();
}
BENCHMARK(BM_CollectPerMillionLive)->Unit(benchmark::kMillisecond);
} // namespace
