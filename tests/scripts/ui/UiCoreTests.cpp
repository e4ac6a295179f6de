// The core of the widget library on the engine double: ordered lookup set,
// recycle pools, set-if-different stores, the component base and the canvas
// rebuild queue.
#include <string>
#include <vector>

#include "scripts/ui/core/UICore.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/ui/UiEngineDouble.h"

using namespace VororEngine::UI;
using ScriptRuntime::Object;

namespace
{
// A rebuildable element that records what the queue asks of it.
struct Probe : Object
{
    // Prefix of the probe's entries in g_Calls, and the sort key in the ordered set test.
    int32_t id;
    // May be null. The layout queue test expects a probe without a transform to run ahead of those
    // with a parent above them.
    VororEngine::Transform* where;
    bool destroyed;
    bool throws;
    bool queueGraphicOnRender;

    void RebuildForPhase(int32_t phase);
    VororEngine::Transform* get_transform() { return where; }
    void OnLayoutPassDone();
    void OnGraphicPassDone();
    bool HasBeenDestroyed() { return destroyed; }
};

// Shared by all probes and outliving each test, so SetUp empties it before a test body runs.
std::vector<std::string> g_Calls;

// Records "id:phase" before anything else, so a probe that throws still leaves its entry: probe 2
// failing in phase 3 leaves "2:3". The throw ends the call, so a throwing probe doesn't reach the
// queueing step below.
void Probe::RebuildForPhase(int32_t phase)
{
    g_Calls.push_back(std::to_string(id) + ":" + std::to_string(phase));
    if (throws) ScriptRuntime::ThrowSystemException("InvalidOperationException", "probe failed");
    // Tries to queue the probe again while the queue is calling it. The answer lands right after
    // the phase's own entry, which lets a test read both the result and its moment.
    if (queueGraphicOnRender && phase == kBeforeRender) g_Calls.push_back(CanvasRebuildQueue::TryQueueGraphicRebuild(this) ? "queued" : "refused");
}
void Probe::OnLayoutPassDone() { g_Calls.push_back(std::to_string(id) + ":layoutDone"); }
void Probe::OnGraphicPassDone() { g_Calls.push_back(std::to_string(id) + ":graphicDone"); }

// Makes Probe visible to the script runtime. The reference to the widget library comes first
// because the interface named in Implements lives there. The queue reaches a probe through that
// interface, so the method names bound here have to match the interface's names.
void DefineProbes(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.UI.dll");
    m.DefineClass<Probe>("UiTests", "Probe")
        .Implements("VororEngine.UI.ICanvasRebuildable")
        .Field("id", &Probe::id)
        .Field("where", &Probe::where)
        .Field("destroyed", &Probe::destroyed)
        .Field("throws", &Probe::throws)
        .Field("queueGraphicOnRender", &Probe::queueGraphicOnRender)
        .Method<&Probe::RebuildForPhase>("RebuildForPhase", {"phase"})
        .Method<&Probe::get_transform>("get_transform")
        .Method<&Probe::OnLayoutPassDone>("OnLayoutPassDone")
        .Method<&Probe::OnGraphicPassDone>("OnGraphicPassDone")
        .Method<&Probe::HasBeenDestroyed>("HasBeenDestroyed");
}

// Adds the probe module to the engine double and gives the tests small factories for probes and
// plain objects, plus a way to name a script exception.
class UiCoreTest : public UiDoubleTest
{
protected:
    // The base SetUp has to run first: it creates the domain that the probe assembly is opened in.
    void SetUp() override
    {
        UiDoubleTest::SetUp();
        ScriptRuntime::RegisterModule("UiTestProbes.dll", &DefineProbes);
        m_Probes = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "UiTestProbes.dll");
        ASSERT_NE(m_Probes, nullptr);
        g_Calls.clear();
    }

    // Sets only id and where. The three flags are left as NewObject made them, and the tests rely
    // on them starting false; a test that wants one sets it afterwards.
    Probe* NewProbe(int32_t id, VororEngine::Transform* where = nullptr)
    {
        auto* p = static_cast<Probe*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Probes, "UiTests", "Probe")));
        p->id = id;
        p->where = where;
        return p;
    }
    // An object with no state of its own, so the tests can tell two of them apart only by address.
    Object* Plain() { return ScriptRuntime::NewObject(ScriptRuntime::FindCorlibClass("System", "Object")); }
    // Runs f and returns the class name, without namespace, of the script exception it throws, or
    // an empty string when it returns normally. Other C++ exceptions are not caught and fail the
    // test.
    template <class F> std::string ThrownBy(F f)
    {
        try
        {
            f();
        }
        catch (const ScriptRuntime::ScriptThrow& t)
        {
            return ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(t.exception));
        }
        return "";
    }

    ScriptRuntime::Image* m_Probes = nullptr;
};

// Removal fills the gap with the last element instead of shifting, so order is not kept. From a,
// b, c at 0, 1, 2, removing b puts c at 1 and leaves a at 0. The index lookup has to follow the
// move, hence the IndexOf checks.
TEST_F(UiCoreTest, OrderedSetRemovalMovesTheLastElementIntoTheHole)
{
    OrderedLookupSet* set = OrderedLookupSet::New(ScriptRuntime::FindCorlibClass("System", "Object"));
    Object *a = Plain(), *b = Plain(), *c = Plain();
    set->Add(a);
    set->Add(b);
    set->Add(c);
    EXPECT_FALSE(set->AddUnique(b));
    EXPECT_EQ(set->get_Count(), 3);
    EXPECT_TRUE(set->Remove(b));
    ASSERT_EQ(set->get_Count(), 2);
    EXPECT_EQ(set->get_Item(0), a);
    EXPECT_EQ(set->get_Item(1), c);
    EXPECT_EQ(set->IndexOf(c), 1);
    EXPECT_EQ(set->IndexOf(b), -1);
    EXPECT_FALSE(set->Remove(b));

    // set_Item replaces: the old element leaves the set.
    Object* x = Plain();
    set->set_Item(0, x);
    EXPECT_FALSE(set->Contains(a));
    EXPECT_EQ(set->IndexOf(x), 0);

    // RemoveAll tests the moved element next.
    set->Clear();
    set->Add(a);
    set->Add(b);
    set->Add(c);
    std::vector<Object*> tested;
    // After a is removed from index 0 the set is c, b, so index 0 has to be tested again before
    // moving on. Stepping straight to index 1 would skip c; the expected order a, c, b proves that
    // it is not skipped.
    set->RemoveAllWhere([&](Object* o) {
        tested.push_back(o);
        return o == a;
    });
    EXPECT_EQ(tested, (std::vector<Object*>{a, c, b}));
    set->RemoveAllWhere([](Object*) { return true; });
    EXPECT_EQ(set->get_Count(), 0);

    // Both operations refuse with a script exception instead of acting, although the set does not
    // call itself read-only.
    EXPECT_EQ(ThrownBy([&] { set->Insert(0, a); }), "NotSupportedException");
    EXPECT_EQ(ThrownBy([&] { set->GetEnumerator(); }), "NotSupportedException");
    EXPECT_FALSE(set->get_IsReadOnly());
}

// Sorting ids 5, 2, 9, 1 gives 1, 2, 5, 9, so the probe with id 5 moves from index 0 to 2. Looking
// each probe up and reading back its slot fails if the lookup still holds positions from before
// the sort.
TEST_F(UiCoreTest, OrderedSetSortRecordsNewPositions)
{
    OrderedLookupSet* set = OrderedLookupSet::New(ScriptRuntime::FindCorlibClass("System", "Object"));
    std::vector<Probe*> probes;
    for (int32_t id : {5, 2, 9, 1})
    {
        probes.push_back(NewProbe(id));
        set->Add(probes.back());
    }
    // The comparer gets the addresses of the slots, not the elements, hence the extra level of
    // pointer. Subtracting is fine for these small ids; it could overflow for ids far apart.
    set->SortWith([](const void* a, const void* b, void*) { return (*static_cast<Probe* const*>(a))->id - (*static_cast<Probe* const*>(b))->id; },
                  nullptr);
    for (Probe* p : probes) EXPECT_EQ(set->get_Item(set->IndexOf(p)), p);
    EXPECT_EQ(static_cast<Probe*>(set->get_Item(0))->id, 1);
    EXPECT_EQ(static_cast<Probe*>(set->get_Item(3))->id, 9);
}

// The created count is the sum of active and inactive: after one Acquire it is 1 = 1 + 0, after
// the return 1 = 0 + 1. Acquiring again reuses the object, so the created count stays 1.
TEST_F(UiCoreTest, PoolCountsReuseAndRefusesADoubleReturn)
{
    RecyclePool* pool = RecyclePool::New(ScriptRuntime::FindCorlibClass("System", "Object"), nullptr, nullptr);
    Object* a = pool->Acquire();
    EXPECT_EQ(pool->get_createdCount(), 1);
    EXPECT_EQ(pool->get_activeCount(), 1);
    EXPECT_EQ(pool->get_inactiveCount(), 0);
    pool->Recycle(a);
    EXPECT_EQ(pool->get_activeCount(), 0);
    EXPECT_EQ(pool->get_inactiveCount(), 1);
    EXPECT_EQ(pool->Acquire(), a);
    EXPECT_EQ(pool->get_createdCount(), 1);

    // The pool is last in, first out: a goes back before b, so b comes out first.
    Object* b = pool->Acquire();
    pool->Recycle(a);
    pool->Recycle(b);
    EXPECT_EQ(pool->Acquire(), b);
    EXPECT_EQ(pool->Acquire(), a);

    // Only the second return is refused, with one log line. Had it been stored twice, the last two
    // Acquire calls would both give a; instead the second finds the pool empty and makes a new
    // object.
    pool->Recycle(a);
    pool->Recycle(a);
    EXPECT_EQ(world.CountLogs(0), 1);
    EXPECT_EQ(pool->get_inactiveCount(), 1); // stored once: never handed to two borrowers
    EXPECT_EQ(pool->Acquire(), a);
    EXPECT_NE(pool->Acquire(), a);
}

// Forty adds make the list grow its array, and the capacity is read only after that. The same list
// coming back with count 0 and an equally long array shows that recycling drops the elements but
// keeps the storage.
TEST_F(UiCoreTest, RecycledListsComeBackEmptyWithTheirCapacity)
{
    ScriptRuntime::Class* intClass = ScriptRuntime::FindCorlibClass("System", "Int32");
    ScriptRuntime::ListObject* list = ListRecycler::Acquire(intClass);
    for (int32_t i = 0; i < 40; ++i) ScriptRuntime::ListAdd(list, &i);
    const int32_t capacity = ScriptRuntime::GetArrayLength(list->items);
    ListRecycler::Recycle(list);
    ScriptRuntime::ListObject* again = ListRecycler::Acquire(intClass);
    EXPECT_EQ(again, list);
    EXPECT_EQ(ScriptRuntime::ListCount(again), 0);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(again->items), capacity);
}

TEST_F(UiCoreTest, PropertySetterStoresOnlyChanges)
{
    VororEngine::Color stored{1, 1, 1, 1};
    EXPECT_FALSE(PropertySetter::AssignColor(stored, {1, 1, 1, 1}));
    // The closest float below 1, about 0.99999994. The setter has to see it as a change, which
    // rules out a comparison with a tolerance.
    const float nextUp = std::nextafter(1.0f, 0.0f);
    EXPECT_TRUE(PropertySetter::AssignColor(stored, {1, 1, nextUp, 1}));
    EXPECT_EQ(stored.b, nextUp);

    int32_t value = 3;
    EXPECT_FALSE(PropertySetter::AssignValue(value, 3));
    EXPECT_TRUE(PropertySetter::AssignValue(value, 4));
    EXPECT_EQ(value, 4);

    Object* ref = nullptr;
    Object* o = Plain();
    // Null over null is no change, but null over an object is, so a reference can be cleared.
    // References compare by identity.
    EXPECT_FALSE(PropertySetter::AssignReference(ref, nullptr));
    EXPECT_TRUE(PropertySetter::AssignReference(ref, o));
    EXPECT_FALSE(PropertySetter::AssignReference(ref, o));
    EXPECT_TRUE(PropertySetter::AssignReference(ref, nullptr));
}

// Live needs both an enabled component and an active game object, and each is switched off alone
// to show that either is enough to end it. IsGone stays false for an inactive component and turns
// true only once it is destroyed; the script object itself can still be called then.
TEST_F(UiCoreTest, ComponentBaseIsLiveAndIsGone)
{
    // A subclass that overrides nothing: the base class's hooks and tests.
    UiDouble::GameObjectRecord* go = world.NewGameObject("plain");
    ScriptRuntime::Class* base = UiClass("UiComponentBase", "VororEngine.EventSystems");
    ASSERT_TRUE(ScriptRuntime::IsClassAbstract(base));
    auto* c = static_cast<UiComponentBase*>(world.AddComponent(go, base));
    EXPECT_TRUE(c->Live());
    UiDouble::Send(c, "OnEnable");
    static_cast<UiDouble::NativeRecord*>(c->m_CachedPtr)->enabled = false;
    EXPECT_FALSE(c->Live());
    static_cast<UiDouble::NativeRecord*>(c->m_CachedPtr)->enabled = true;
    go->active = false;
    EXPECT_FALSE(c->Live());
    EXPECT_FALSE(c->IsGone());
    world.Destroy(c);
    EXPECT_TRUE(c->IsGone());
}

// Probes are queued as depth 3, 1, 2 and none, yet run as 0, 1, 2, 3 within each phase. Every
// probe finishes phase 0 before any starts phase 1, so a parent's phase is done before its
// children's. The done calls come after the last phase, in the same order.
TEST_F(UiCoreTest, LayoutQueueRunsParentsFirstAndPhasesAsTheOuterLoop)
{
    UiDouble::GameObjectRecord* a = world.NewGameObject("a");
    UiDouble::GameObjectRecord* b = world.NewGameObject("b", a);
    UiDouble::GameObjectRecord* c = world.NewGameObject("c", b);
    UiDouble::GameObjectRecord* d = world.NewGameObject("d", c);
    auto t = [](UiDouble::GameObjectRecord* g) { return static_cast<VororEngine::Transform*>(g->transform); };
    Probe* depth3 = NewProbe(3, t(d));
    Probe* depth1 = NewProbe(1, t(b));
    Probe* depth2 = NewProbe(2, t(c));
    Probe* noTransform = NewProbe(0);
    for (Probe* p : {depth3, depth1, depth2, noTransform}) EXPECT_TRUE(CanvasRebuildQueue::TryQueueLayoutRebuild(p));
    // A probe already waiting is not queued twice.
    EXPECT_FALSE(CanvasRebuildQueue::TryQueueLayoutRebuild(depth1));

    CanvasRebuildQueue::get_shared()->RunRebuilds();
    const std::vector<std::string> expected = {"0:0", "1:0", "2:0", "3:0", "0:1", "1:1", "2:1", "3:1", "0:2", "1:2",
                                               "2:2", "3:2", "0:layoutDone", "1:layoutDone", "2:layoutDone", "3:layoutDone"};
    EXPECT_EQ(g_Calls, expected);
    EXPECT_EQ(CanvasRebuildQueue::get_shared()->m_LayoutQueue->get_Count(), 0);
}

// The probe tries to queue itself during phase 3. It is refused with one log line, but its current
// run still goes on through phase 4 and the done call, and the running flag is down again
// afterwards.
TEST_F(UiCoreTest, GraphicQueueRefusesQueueingDuringItsOwnPhases)
{
    Probe* p = NewProbe(7);
    p->queueGraphicOnRender = true;
    EXPECT_TRUE(CanvasRebuildQueue::TryQueueGraphicRebuild(p));
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"7:3", "refused", "7:4", "7:graphicDone"}));
    EXPECT_EQ(world.CountLogs(0), 1);
    EXPECT_FALSE(CanvasRebuildQueue::IsRunningGraphics());
}

// The destroyed probe 1 gets its done call but no phase. Its removal moves the last entry into its
// place, turning 1, 2, 3 into 3, 2, which is why 3 runs before 2. Probe 2 throws in phases 3 and
// 4, giving two logs, yet stays in the run and still gets its done call.
TEST_F(UiCoreTest, QueueDropsDestroyedEntriesAndLogsThrowingOnes)
{
    Probe* gone = NewProbe(1);
    Probe* failing = NewProbe(2);
    Probe* fine = NewProbe(3);
    failing->throws = true;
    for (Probe* p : {gone, failing, fine}) CanvasRebuildQueue::QueueGraphicRebuild(p);
    // Set after queueing, so that the entry is already in the queue when the run finds it
    // destroyed.
    gone->destroyed = true;
    CanvasRebuildQueue::get_shared()->RunRebuilds();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"1:graphicDone", "3:3", "2:3", "3:4", "2:4", "3:graphicDone", "2:graphicDone"}));
    EXPECT_EQ(world.CountLogs(4), 2);
}

// The probe was never queued, and still gets both done calls without a log.
TEST_F(UiCoreTest, UnqueueOutsideARunCallsBothPassDones)
{
    Probe* p = NewProbe(4);
    CanvasRebuildQueue::UnqueueRebuild(p);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"4:layoutDone", "4:graphicDone"}));
    EXPECT_EQ(world.CountLogs(0), 0);
}
} // namespace
