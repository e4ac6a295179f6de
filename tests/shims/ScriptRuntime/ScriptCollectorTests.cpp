/*
 * Checks what the garbage collector keeps, frees and reports. Objects are rooted through GC
 * handles or static fields, CollectGarbage is called, and the result is read from weak handles,
 * heap counters or the objects themselves. A collection asked for inside script code is put off,
 * and finalizers run after the collection, at SafePoint or through RunPendingFinalizers. C++
 * pointers in locals and vectors do not root anything, so an object without a handle, static field
 * or live referrer is lost at the next collection.
 */
#include "tests/shims/ScriptRuntime/TestModule.h"

#include <algorithm>

using namespace ScriptRuntime;
using namespace RuntimeTests;

namespace
{
TEST_F(ScriptRuntimeTest, WeakHandlesClearAfterCollectionWhileStrongOnesKeepTheirTarget)
{
    Class* node = ClassNamed("Test.Node");
    auto* kept = static_cast<Node*>(NewObject(node));
    kept->id = 11;
    Object* dropped = NewObject(node);
    const uint32_t strong = NewGCHandle(kept, kHandleStrong);
    const uint32_t weakToKept = NewGCHandle(kept, kHandleWeak);
    const uint32_t weakToDropped = NewGCHandle(dropped, kHandleWeak);
    EXPECT_EQ(GetGCHandleTarget(weakToDropped), dropped) << "alive until a collection";

    // The local variable dropped still points at its object, which is collected all the same
    // because a C++ local is not a root. From here on that pointer must not be followed.
    EXPECT_TRUE(CollectGarbage());
    EXPECT_EQ(GetGCHandleTarget(weakToDropped), nullptr);
    EXPECT_EQ(GetGCHandleTarget(strong), kept);
    EXPECT_EQ(GetGCHandleTarget(weakToKept), kept);
    EXPECT_EQ(static_cast<Node*>(GetGCHandleTarget(strong))->id, 11);

    FreeGCHandle(strong);
    // With the strong handle gone, kept has just a weak one left, which does not save it.
    EXPECT_TRUE(CollectGarbage());
    EXPECT_EQ(GetGCHandleTarget(weakToKept), nullptr);
    EXPECT_EQ(GetGCHandleTarget(strong), nullptr) << "a freed handle has no target";
    FreeGCHandle(weakToKept);
    FreeGCHandle(weakToDropped);
}

// Freed memory is handed out again: a new object must not see its predecessor's fields.
TEST_F(ScriptRuntimeTest, ObjectsMadeAfterACollectionStartZeroed)
{
    Class* node = ClassNamed("Test.Node");
    const uint32_t keep = NewGCHandle(NewObject(node), kHandleStrong);
    for (int i = 0; i < 64; ++i)
    {
        auto* n = static_cast<Node*>(NewObject(node));
        // Fills the fields with non-null values, so that a reused slot which was not cleared would
        // show. Pointing at itself also makes each node a cycle, which must not keep it alive.
        n->next = n->other = n;
        n->id = 7;
    }
    EXPECT_TRUE(CollectGarbage());
    for (int i = 0; i < 64; ++i)
    {
        auto* n = static_cast<Node*>(NewObject(node));
        ASSERT_EQ(n->klass, node);
        EXPECT_EQ(n->next, nullptr);
        EXPECT_EQ(n->other, nullptr);
        EXPECT_EQ(n->id, 0);
    }
    EXPECT_EQ(static_cast<Node*>(GetGCHandleTarget(keep))->klass, node) << "a live object is not handed out again";
    FreeGCHandle(keep);
}

TEST_F(ScriptRuntimeTest, CollectionRequestedInsideScriptCodeWaitsForTheNextSafePoint)
{
    const Method* check = FindMethod(ClassNamed("Test.Probe"), "NewAllocationsAndCheck", 1);
    const uint64_t before = GetHeapStats().collections;
    {
        // While this scope is open the thread counts as running script code, so CollectGarbage
        // answers false and leaves the request pending.
        ManagedScope inScript;
        EXPECT_FALSE(CollectGarbage());
        int32_t count = 100;
        void* args[] = {&count};
        ExceptionObject* exception = nullptr;
        Invoke(check, nullptr, args, &exception);
        EXPECT_EQ(exception, nullptr);
    }
    // Leaving the scope does not collect by itself. The first SafePoint carries out the request
    // and uses it up, so the second finds nothing to do.
    EXPECT_EQ(GetHeapStats().collections, before);
    SafePoint();
    EXPECT_EQ(GetHeapStats().collections, before + 1);
    SafePoint();
    EXPECT_EQ(GetHeapStats().collections, before + 1) << "nothing pending";
}

TEST_F(ScriptRuntimeTest, StaticFieldsAreRoots)
{
    // No handle is made: the static field alone must keep this node, and through next the second
    // one, alive.
    s_StaticRoot = static_cast<Node*>(NewObject(ClassNamed("Test.Node")));
    s_StaticRoot->next = static_cast<Node*>(NewObject(ClassNamed("Test.Node")));
    s_StaticRoot->next->id = 5;
    CollectGarbage();
    EXPECT_EQ(s_StaticRoot->next->id, 5);
    // Counted while both nodes are alive, so clearing the field must lower the figure by exactly
    // two.
    const size_t live = GetHeapStats().liveObjects;
    s_StaticRoot = nullptr;
    CollectGarbage();
    EXPECT_EQ(GetHeapStats().liveObjects, live - 2);
}

// A million nodes in rings of a thousand (every ring a cycle). Live: ring 0, the
// rings chained from it, and one ring held only by a strong handle; the other
// rings point into live ones, which must not keep them alive.
TEST_F(ScriptRuntimeTest, CollectionUnderAMillionObjectsWithCyclesFreesExactlyTheUnreachable)
{
    constexpr int kRings = 1000, kRingSize = 1000;
    Class* nodeClass = ClassNamed("Test.Node");
    // Clears out garbage left by the setup, so that the baseline counts live objects alone and the
    // later sums are exact.
    CollectGarbage();
    const size_t baseline = GetHeapStats().liveObjects;

    // These pointers root nothing. A collection before the handles below exist would free the
    // rings under them.
    std::vector<Node*> first(kRings);
    for (int r = 0; r < kRings; ++r)
    {
        Node* prev = nullptr;
        // Builds from the last node back, so next leads from node i to node i + 1 and prev ends as
        // node 0. The last node still has a null next, which is how the loop below finds it.
        for (int i = kRingSize - 1; i >= 0; --i)
        {
            auto* n = static_cast<Node*>(NewObject(nodeClass));
            // Encodes ring and position: node 7 of ring 3 has id 3007. The walk at the end uses
            // this to spot a damaged or misplaced node.
            n->id = r * kRingSize + i;
            n->next = prev;
            prev = n;
        }
        Node* last = prev;
        while (last->next) last = last->next;
        last->next = prev; // close the cycle
        first[size_t(r)] = prev;
    }
    // False for rings 2, 5, 8 up to 998, which are 333 of the 1000. The other 667 are live, and
    // the handle on ring 2 makes it 668.
    auto reachable = [](int r) { return r % 3 != 2; };
    int previous = 0, liveRings = 1;
    for (int r = 1; r < kRings; ++r)
    {
        if (reachable(r))
        {
            // Links the first node of each reachable ring to the next reachable one, 0 to 1 to 3
            // to 4 and so on, so a root in ring 0 reaches them all.
            first[size_t(previous)]->other = first[size_t(r)];
            previous = r;
            ++liveRings;
        }
        else
        {
            first[size_t(r)]->other = first[size_t((r + 1) % kRings)]->next; // garbage pointing at live nodes
        }
    }
    const uint32_t root = NewGCHandle(first[0], kHandleStrong);
    // Holds the third node, not the first: in a cycle any node leads to all the others, so the
    // whole ring must survive.
    const uint32_t heldRing = NewGCHandle(first[2]->next->next, kHandleStrong); // ring 2, otherwise garbage
    const uint32_t weakToGarbage = NewGCHandle(first[5], kHandleWeak);
    const uint32_t weakToLive = NewGCHandle(first[4], kHandleWeak);
    ++liveRings;
    EXPECT_EQ(GetHeapStats().liveObjects, baseline + size_t(kRings) * kRingSize);

    ASSERT_TRUE(CollectGarbage());
    const HeapStats stats = GetHeapStats();
    EXPECT_EQ(stats.liveObjects, baseline + size_t(liveRings) * kRingSize);
    // 332 rings of a thousand are unreachable, so exactly 332000 objects must go.
    EXPECT_EQ(stats.lastFreedObjects, size_t(kRings - liveRings) * kRingSize);
    EXPECT_EQ(GetGCHandleTarget(weakToGarbage), nullptr);
    EXPECT_EQ(GetGCHandleTarget(weakToLive), first[4]);

    // Every survivor is intact: walk each live ring once around.
    int64_t checked = 0;
    for (int r = 0; r < kRings; ++r)
    {
        if (!reachable(r) && r != 2) continue;
        const Node* n = first[size_t(r)];
        // After a thousand steps n has to be back at its starting node, which shows that the cycle
        // is still closed.
        for (int i = 0; i < kRingSize; ++i, n = n->next)
            if (n->id == r * kRingSize + i) ++checked;
        EXPECT_EQ(n, first[size_t(r)]);
    }
    EXPECT_EQ(checked, int64_t(liveRings) * kRingSize);

    for (uint32_t h : {root, heldRing, weakToGarbage, weakToLive}) FreeGCHandle(h);
    // Without handles nothing leads into the rings, so cycles and links between them must not hold
    // back a single node.
    ASSERT_TRUE(CollectGarbage());
    EXPECT_EQ(GetHeapStats().liveObjects, baseline);
}

TEST_F(ScriptRuntimeTest, ReachabilityScanReportsFilterClassObjectsInBatches)
{
    Class* asset = ClassNamed("Test.Asset");
    Class* node = ClassNamed("Test.Node");
    auto* a = static_cast<Asset*>(NewObject(asset));
    a->dependency = static_cast<Asset*>(NewObject(asset));
    a->dependency->dependency = a; // cycle
    auto* holder = static_cast<Node*>(NewObject(node));
    holder->other = reinterpret_cast<Node*>(NewObject(node)); // not an asset: walked, not reported
    s_StaticAsset = static_cast<Asset*>(NewObject(asset));
    Object* unreachable = NewObject(asset);

    struct Seen
    {
        std::vector<Object*> objects;
        std::vector<size_t> batches;
        int stopped = 0, started = 0;
    };
    // The last two callbacks take no user pointer and capture nothing, so they can reach the
    // record just because it is static. It is reset by hand, as it outlives a run of the test.
    static Seen seen;
    seen = {};
    ReachabilityScan* scan = BeginReachabilityScan(
        asset, 2,
        [](Object** objects, size_t count, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->objects.insert(s->objects.end(), objects, objects + count);
            s->batches.push_back(count);
        },
        &seen, [] { ++seen.stopped; }, [] { ++seen.started; });
    // The stop callback has run by the time the scan has begun; the start callback follows when it
    // ends.
    EXPECT_EQ(seen.stopped, 1);
    ScanReachableFromObject(holder, scan);
    ScanReachableFromObject(a, scan);
    ScanReachableFromObject(a->dependency, scan); // seen already: not reported twice
    ScanReachableFromStatics(scan);
    EndReachabilityScan(scan);
    EXPECT_EQ(seen.started, 1);
    EXPECT_EQ(seen.objects, (std::vector<Object*>{a, a->dependency, s_StaticAsset}));
    // With a batch size of 2, three assets arrive as one full batch and a remainder of one.
    EXPECT_EQ(seen.batches, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(std::count(seen.objects.begin(), seen.objects.end(), unreachable), 0);
    s_StaticAsset = nullptr;
}
} // namespace

namespace
{
// Returns an object that no handle holds, so the caller must root it before a collection or mean
// it to be garbage. From the expected records, Test.Resource's finalizer notes id * 1000 plus the
// payload's id: 2 and 20 give 2020.
Resource* NewResource(const char* klass, int32_t id, int32_t payloadId)
{
    auto* r = static_cast<Resource*>(NewObject(ClassNamed(klass)));
    r->id = id;
    r->payload = static_cast<Node*>(NewObject(ClassNamed("Test.Node")));
    r->payload->id = payloadId;
    return r;
}

TEST_F(ScriptRuntimeTest, FinalizersRunOnceAtTheSafePointAfterTheCollectionThatFoundThemUnreachable)
{
    const uint32_t kept = NewGCHandle(NewResource("Test.Resource", 1, 10), kHandleStrong);
    Resource* dropped = NewResource("Test.Resource", 2, 20);
    const uint32_t weak = NewGCHandle(dropped, kHandleWeak);
    dropped = nullptr;

    EXPECT_TRUE(CollectGarbage());
    EXPECT_TRUE(g_Recorded.empty()) << "finalizers wait for the safe point";
    EXPECT_EQ(GetGCHandleTarget(weak), nullptr) << "a weak handle does not follow the object into finalization";
    SafePoint();
    EXPECT_EQ(g_Recorded, (std::vector<int32_t>{2020})) << "the payload it references is kept for it";

    // Counted after the finalizer has run. The object and its payload outlived the first
    // collection for its sake, and the second must free both.
    const size_t live = GetHeapStats().liveObjects;
    EXPECT_TRUE(CollectGarbage());
    EXPECT_EQ(GetHeapStats().liveObjects, live - 2) << "the finalized object and its payload are freed next";
    SafePoint();
    EXPECT_EQ(g_Recorded.size(), 1u) << "a finalizer runs once";

    FreeGCHandle(kept);
    EXPECT_TRUE(CollectGarbage());
    SafePoint();
    EXPECT_EQ(g_Recorded, (std::vector<int32_t>{2020, 1010}));
    FreeGCHandle(weak);
}

TEST_F(ScriptRuntimeTest, SuppressedAndFailingFinalizers)
{
    Resource* disposed = NewResource("Test.Resource", 3, 30);
    // Without this the list of records would also contain 3030.
    SuppressFinalize(disposed);
    NewResource("Test.FaultyResource", 4, 40);
    NewResource("Test.Resource", 5, 50);
    Resource* revived = NewResource("Test.Resource", 6, 60);
    SuppressFinalize(revived);
    // Undoes the suppression just made, so the object is finalized once, recording 6060.
    ReRegisterForFinalize(revived);
    disposed = revived = nullptr;

    EXPECT_TRUE(CollectGarbage());
    // Counts the finalizers of objects 4, 5 and 6; the one that throws is included.
    EXPECT_EQ(RunPendingFinalizers(), 3u);
    std::vector<int32_t> ran = g_Recorded;
    // The order in which finalizers run is not part of the test, so the records are sorted before
    // the comparison.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int32_t>{-4, 5050, 6060}))
        << "the most derived finalizer runs, its exception stops no other, a suppressed one never runs";
    EXPECT_EQ(RunPendingFinalizers(), 0u);
}
} // namespace
