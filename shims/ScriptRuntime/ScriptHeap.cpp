// Heap, collector, GC handles, threads and invocation.
//
// The collector is a precise mark-and-sweep: the reference slots of every
// object come from its class's field metadata (Class::refOffsets), roots are
// strong handles and static fields. It runs only at safe points: on the main
// thread outside script code, while every other thread is outside its
// ManagedScope. Nothing is ever collected under a running script.
#include "shims/ScriptRuntime/ScriptInternal.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace ScriptRuntime
{
// Allocates script objects, collects them, and runs script methods, with one leaked Heap holding
// the shared state. Allocate only sets a flag when enough has been allocated; the main thread acts
// on it in SafePoint or CollectGarbage, where WorldStop waits until the other attached threads
// have left their scopes. Marking starts from handles, statics and queued finalizers, and
// reachability scans use the same Marker. Invoke opens a scope, links a frame for stack traces and
// turns C++ exceptions into script ones. Where locks nest in a collection, the order is
// threadsMutex, then the heap mutex, then handleMutex.
struct ThreadInfo
{
    std::atomic<int> busy{0};
    bool main = false;
};

namespace
{
// Sits directly in front of each object. mark holds the epoch in which the object was last
// reached, and size leaves out this header.
struct AllocHeader
{
    uint32_t mark;
    uint32_t sizeClass; // 0: from the general allocator; else the small-block list's index + 1
    size_t size;
};
static_assert(sizeof(AllocHeader) == 16, "objects keep malloc's 16-byte alignment");

// Steps back 16 bytes from the object; valid only for objects made by Allocate, which places them
// right behind a header.
AllocHeader* HeaderOf(const Object* o)
{
    return reinterpret_cast<AllocHeader*>(reinterpret_cast<char*>(const_cast<Object*>(o)) - sizeof(AllocHeader));
}

struct HandleEntry
{
    // Followed as a root for a strong handle; a weak one is set to null once its object is found
    // unreachable.
    Object* target;
    int kind; // 0 free
    uint32_t nextFree;
};

struct StaticRoot
{
    // Points at the field's storage, which lies outside the collected heap: a reference slot or,
    // for a value type, the value itself.
    void* address;
    Class* klass; // the field's class
};

constexpr size_t kMinCollectThreshold = size_t(4) << 20;

// Small blocks come from per-size free lists carved out of slabs: scripts make
// many short-lived small objects (enumerators, boxes, strings), and a general
// allocator call per object cost more than the script work itself. Sanitized
// builds keep one allocation per object, so that stale references are caught.
constexpr size_t kBlockGranule = 16;
// Includes the 16-byte header, so objects of up to 496 bytes are pooled.
constexpr size_t kMaxPooledBlock = 512;
constexpr size_t kSlabBytes = size_t(256) << 10;

class BlockPool
{
public:
    // Returns zeroed memory of `bytes`, or null where the block is too large to pool.
    AllocHeader* Take(size_t bytes)
    {
#ifdef VR_SANITIZED
        (void)bytes;
        return nullptr;
#else
        if (bytes > kMaxPooledBlock) return nullptr;
        // A 24-byte object asks for 40 bytes with its header: index 39 / 16 = 2, block size 48,
        // sizeClass 3. Storing index + 1 keeps 0 for blocks from calloc.
        const size_t index = (bytes - 1) / kBlockGranule;
        const size_t blockBytes = (index + 1) * kBlockGranule;
        // A free block stores the pointer to the next free one in its first bytes, so the lists
        // need no memory of their own.
        void* block = m_Free[index];
        if (block) m_Free[index] = *static_cast<void**>(block);
        else block = Carve(blockBytes);
        // Granule by granule: for blocks this small a variable-length memset
        // (a string store) costs more than the rest of the allocation.
        for (size_t at = 0; at < blockBytes; at += kBlockGranule) std::memset(static_cast<char*>(block) + at, 0, kBlockGranule);
        auto* a = static_cast<AllocHeader*>(block);
        a->sizeClass = uint32_t(index + 1);
        return a;
#endif
    }
    void Give(AllocHeader* a)
    {
        // Has to be read before the link is written, because the link overwrites the header's
        // first eight bytes, sizeClass among them.
        const size_t index = a->sizeClass - 1;
        *reinterpret_cast<void**>(a) = m_Free[index];
        m_Free[index] = a;
    }
    // Frees the slabs as a whole, which ends the life of each pooled object at once; no pointer
    // into them may be used afterwards.
    void Reset()
    {
        for (void* slab : m_Slabs) std::free(slab);
        m_Slabs.clear();
        std::fill(std::begin(m_Free), std::end(m_Free), nullptr);
        m_Cursor = m_End = nullptr;
    }

private:
    void* Carve(size_t blockBytes)
    {
        // When the current slab has too little room left, its tail is given up and a new slab
        // begins; the tail returns to the system only in Reset.
        if (size_t(m_End - m_Cursor) < blockBytes)
        {
            // Growing the vector first means push_back cannot throw after malloc has succeeded and
            // leave a slab nobody owns.
            m_Slabs.reserve(m_Slabs.size() + 1);
            m_Cursor = static_cast<char*>(std::malloc(kSlabBytes));
            if (!m_Cursor) throw std::bad_alloc();
            m_Slabs.push_back(m_Cursor);
            m_End = m_Cursor + kSlabBytes;
        }
        void* block = m_Cursor;
        m_Cursor += blockBytes;
        return block;
    }

    void* m_Free[kMaxPooledBlock / kBlockGranule] = {};
    std::vector<void*> m_Slabs;
    char* m_Cursor = nullptr;
    char* m_End = nullptr;
};

struct Heap
{
    // Recursive, so the thread holding it during a reachability scan can still call functions here
    // that lock it again.
    std::recursive_mutex mutex;
    std::vector<AllocHeader*> objects;
    BlockPool pool;
    std::vector<StaticRoot> statics;
    std::vector<Object*> finalizable;   // registered, not yet found unreachable
    std::vector<Object*> finalizeQueue; // unreachable, finalizer not yet run: roots until it has
    size_t liveBytes = 0;
    size_t allocatedSinceCollect = 0;
    size_t threshold = kMinCollectThreshold;
    uint64_t collections = 0;
    size_t lastFreed = 0;
    // Starts at 1, as a fresh header has mark 0 and must not count as reached.
    uint32_t epoch = 1;

    std::mutex handleMutex;
    std::vector<HandleEntry> handles;
    // Head of the list of free entries, linked through nextFree; UINT32_MAX ends it.
    uint32_t freeHandle = UINT32_MAX;

    std::mutex threadsMutex; // held while the world is stopped
    std::vector<ThreadInfo*> threads; // attached threads other than the main one
    std::atomic<bool> stopRequested{false};
    std::mutex stopMutex;
    std::condition_variable stopDone;
    ThreadInfo mainInfo;
};

// Returns a block to where it came from: pooled blocks to their free list, the others to the C
// allocator.
void Release(Heap& h, AllocHeader* a)
{
    if (a->sizeClass) h.pool.Give(a);
    else std::free(a);
}

Heap& H()
{
    static Heap* heap = new Heap; // never destroyed: threads may outlive static destruction
    return *heap;
}

// Set by whichever thread crosses the threshold, or by a CollectGarbage call that could not run;
// cleared by the collection itself.
std::atomic<bool> g_collectPending{false};

// A script method running on this thread, entered through Invoke.
struct InvokeFrame
{
    const Method* method;
    const InvokeFrame* caller;
};

// Trivial, so that reading it on every invocation needs no initialisation guard.
struct LocalState
{
    // Number of scopes open on this thread; only the step between 0 and 1 concerns the collector.
    int depth;
    ThreadInfo* info;
    const InvokeFrame* frames;
    bool main;
    bool temporary; // attached by a ManagedScope for its length only
};
thread_local LocalState t_local;

// Detaches a thread that ends while attached; made when the thread first attaches.
struct ThreadExit
{
    ~ThreadExit();
};
thread_local ThreadExit t_exit;

void Unregister(ThreadInfo* info)
{
    Heap& h = H();
    std::lock_guard lock(h.threadsMutex);
    h.threads.erase(std::remove(h.threads.begin(), h.threads.end(), info), h.threads.end());
}

ThreadInfo* RegisterCurrent()
{
    [[maybe_unused]] ThreadExit* exit = &t_exit; // registers the thread's clean-up
    auto* info = new ThreadInfo;
    Heap& h = H();
    std::lock_guard lock(h.threadsMutex);
    h.threads.push_back(info);
    t_local.info = info;
    return info;
}

// The main thread's info is a member of Heap, so it must not be deleted here.
ThreadExit::~ThreadExit()
{
    LocalState& t = t_local;
    if (t.info && !t.main)
    {
        Unregister(t.info);
        delete t.info;
        t.info = nullptr;
    }
}

// Runs when a thread other than the main one opens its outermost scope. A thread that was not
// attached is registered for the length of that scope.
[[gnu::noinline]] void EnterSlow()
{
    LocalState& t = t_local;
    if (!t.info)
    {
        RegisterCurrent();
        t.temporary = true;
    }
    Heap& h = H();
    for (;;)
    {
        // Raises busy first and then reads stopRequested, while WorldStop writes stopRequested
        // first and then reads busy. With sequentially consistent order at least one side sees the
        // other, so a thread cannot slip into script code unnoticed. If a stop is under way, it
        // lowers busy again and waits.
        t.info->busy.store(1, std::memory_order_seq_cst);
        if (!h.stopRequested.load(std::memory_order_seq_cst)) return;
        t.info->busy.store(0, std::memory_order_seq_cst);
        std::unique_lock lock(h.stopMutex);
        h.stopDone.wait(lock, [&] { return !h.stopRequested.load(); });
    }
}

[[gnu::noinline]] void ExitSlow()
{
    LocalState& t = t_local;
    // Must come before Unregister: WorldStop holds threadsMutex while waiting for busy to fall, so
    // a thread asking for that mutex with busy still raised would wait forever.
    t.info->busy.store(0, std::memory_order_seq_cst);
    if (t.temporary)
    {
        Unregister(t.info);
        delete t.info;
        t.info = nullptr;
        t.temporary = false;
    }
}

// Stops every other attached thread at the edge of its managed code.
class WorldStop
{
public:
    // Keeps threadsMutex until destruction, so no thread can register or have its info deleted
    // while the list is walked or the world stands still.
    WorldStop() : m_Lock(H().threadsMutex)
    {
        Heap& h = H();
        h.stopRequested.store(true, std::memory_order_seq_cst);
        // The calling thread is skipped, since waiting for its own busy flag would never end.
        for (ThreadInfo* t : h.threads)
            if (t != t_local.info)
                while (t->busy.load(std::memory_order_seq_cst)) std::this_thread::yield();
    }
    ~WorldStop()
    {
        Heap& h = H();
        {
            // Taken so that a waiter which has just seen the flag raised is already asleep when
            // the notification comes; otherwise it could miss it and sleep on.
            std::lock_guard lock(h.stopMutex);
            h.stopRequested.store(false);
        }
        h.stopDone.notify_all();
    }

private:
    std::unique_lock<std::mutex> m_Lock;
};

// A new epoch makes all old marks stale without touching the objects. When the counter wraps to 0,
// marks are cleared and it restarts at 1, so an old mark cannot match by chance.
uint32_t NextEpoch(Heap& h)
{
    if (++h.epoch == 0)
    {
        for (AllocHeader* a : h.objects) a->mark = 0;
        h.epoch = 1;
    }
    return h.epoch;
}

// Lets the marker skip scanning objects that cannot lead anywhere. An array counts if its elements
// are references or values containing some: a string array does, an Int32 array does not.
bool MayHoldReferences(const Class* k)
{
    if (k->rank) return !k->elementClass->valueType || !k->elementClass->refOffsets.empty();
    return !k->refOffsets.empty();
}

// The mark phase, shared by collections and reachability scans.
struct Marker
{
    uint32_t epoch;
    std::vector<Object*> stack;
    ReachabilityScan* scan = nullptr;

    void Visit(Object* o);
    // Offsets in refOffsets count from the start of a boxed object, but a value inside an array or
    // static field has no object header, so the header size is taken off.
    void VisitValue(const char* value, const Class* valueClass)
    {
        for (uint32_t r : valueClass->refOffsets)
            Visit(*reinterpret_cast<Object* const*>(value + r - kObjectHeaderSize));
    }
    void ScanObject(Object* o)
    {
        const Class* k = o->klass;
        if (k->rank)
        {
            auto* a = static_cast<Array*>(o);
            const char* data = static_cast<const char*>(ArrayData(a));
            const Class* e = k->elementClass;
            if (!e->valueType)
            {
                for (uintptr_t i = 0; i < a->length; ++i) Visit(reinterpret_cast<Object* const*>(data)[i]);
            }
            else
            {
                // Values lie inline one after another, elementSize bytes apart; with size 24,
                // element 2 starts at byte 48.
                for (uintptr_t i = 0; i < a->length; ++i) VisitValue(data + i * size_t(k->elementSize), e);
            }
            return;
        }
        const char* base = reinterpret_cast<const char*>(o);
        for (uint32_t r : k->refOffsets) Visit(*reinterpret_cast<Object* const*>(base + r));
    }
    void Drain()
    {
        // An explicit stack replaces recursion, so a linked list of a million nodes does not
        // exhaust the thread's own stack.
        while (!stack.empty())
        {
            Object* o = stack.back();
            stack.pop_back();
            ScanObject(o);
        }
    }
    void VisitStatics(const Heap& h)
    {
        for (const StaticRoot& s : h.statics)
        {
            if (s.klass->valueType) VisitValue(static_cast<const char*>(s.address), s.klass);
            else Visit(*static_cast<Object* const*>(s.address));
        }
        Drain();
    }
};
} // namespace

struct ReachabilityScan
{
    Class* filter;
    size_t maxCount;
    ReachabilityReport report;
    void* userData;
    void (*onWorldStarted)();
    std::vector<Object*> batch;
    Marker marker;
    std::unique_ptr<WorldStop> stop;
    std::unique_lock<std::recursive_mutex> heapLock;

    void Consider(Object* o)
    {
        // The filter limits only what is reported; objects that do not match are still traversed,
        // as they may lead to some that do.
        if (filter && !IsSubclassOf(o->klass, filter)) return;
        batch.push_back(o);
        if (batch.size() >= maxCount) Flush();
    }
    // Hands over the current batch and empties it. The callback runs while the world is stopped
    // and the heap mutex is held.
    void Flush()
    {
        if (!batch.empty() && report) report(batch.data(), batch.size(), userData);
        batch.clear();
    }
};

namespace
{
void Marker::Visit(Object* o)
{
    if (!o) return;
    AllocHeader* a = HeaderOf(o);
    if (a->mark == epoch) return;
    // Marked before its references are scanned, so cycles end and each object is pushed and
    // reported at most once per epoch.
    a->mark = epoch;
    if (scan) scan->Consider(o);
    if (MayHoldReferences(o->klass)) stack.push_back(o);
}

void CollectNow()
{
    Heap& h = H();
    // Declared before the heap lock, so it is destroyed after it: the other threads resume once
    // the heap mutex is free again.
    WorldStop stop;
    std::lock_guard heapLock(h.mutex);
    g_collectPending.store(false, std::memory_order_relaxed);
    Marker m{NextEpoch(h), {}};
    {
        std::lock_guard lock(h.handleMutex);
        for (const HandleEntry& e : h.handles)
            if (e.kind == kHandleStrong) m.Visit(e.target);
        m.Drain();
        m.VisitStatics(h);
        // Objects queued by an earlier collection still await their finalizer and count as
        // reachable from the start.
        for (Object* o : h.finalizeQueue) m.Visit(o);
        m.Drain();
        // Has to happen before the newly unreachable objects are queued and marked below; by the
        // time their finalizers run, weak handles to them already read null.
        for (HandleEntry& e : h.handles)
            if (e.kind == kHandleWeak && e.target && HeaderOf(e.target)->mark != m.epoch) e.target = nullptr;
    }
    // Unreachable objects with finalizers live on until theirs has run, and so
    // does everything they reference, which the finalizer may still read.
    size_t stillRegistered = 0;
    // Compacts in place: reached objects move to the front in their old order, and the rest join
    // the queue.
    for (Object* o : h.finalizable)
    {
        if (HeaderOf(o)->mark == m.epoch) h.finalizable[stillRegistered++] = o;
        else h.finalizeQueue.push_back(o);
    }
    h.finalizable.resize(stillRegistered);
    // Marks the newly queued objects before the sweep, which would otherwise free them ahead of
    // their finalizers.
    for (Object* o : h.finalizeQueue) m.Visit(o);
    m.Drain();
    size_t kept = 0, freed = 0;
    for (AllocHeader* a : h.objects)
    {
        // Surviving headers slide down over the freed ones, so one pass both frees and compacts
        // the list.
        if (a->mark == m.epoch)
        {
            h.objects[kept++] = a;
            continue;
        }
        h.liveBytes -= a->size;
        ++freed;
        Release(h, a);
    }
    h.objects.resize(kept);
    h.collections++;
    h.lastFreed = freed;
    h.allocatedSinceCollect = 0;
    // Lets the heap grow to about three times its live size before the next request: with 10 MiB
    // live the threshold is 20 MiB, with 1 MiB it stays at the 4 MiB minimum.
    h.threshold = std::max(kMinCollectThreshold, h.liveBytes * 2);
}
} // namespace

namespace Internal
{
// Returns zeroed memory with only the class set, so reference slots start as null. It never
// collects, so native code may hold bare pointers to new objects until the next collection point.
Object* Allocate(Class* klass, size_t size)
{
    Heap& h = H();
    std::lock_guard lock(h.mutex);
    AllocHeader* a = h.pool.Take(sizeof(AllocHeader) + size);
    if (!a)
    {
        a = static_cast<AllocHeader*>(std::calloc(1, sizeof(AllocHeader) + size));
        if (!a) throw std::bad_alloc();
    }
    try
    {
        h.objects.push_back(a);
    }
    catch (...)
    {
        // The block is in no list yet, so it has to be given back here or it would be lost.
        Release(h, a);
        throw;
    }
    a->size = size;
    auto* o = reinterpret_cast<Object*>(a + 1);
    o->klass = klass;
    if (klass->finalizer) h.finalizable.push_back(o);
    h.liveBytes += size;
    h.allocatedSinceCollect += size;
    if (h.allocatedSinceCollect > h.threshold) g_collectPending.store(true, std::memory_order_relaxed);
    return o;
}

void RegisterStaticRoots(Class* klass)
{
    Heap& h = H();
    std::lock_guard lock(h.mutex);
    for (Field* f : klass->staticFields)
    {
        Class* fc = f->type->klass;
        // Skips fields without storage, by-reference fields and values containing no references,
        // none of which can hold a root.
        if (!f->staticAddress || f->type->byRef || (fc->valueType && fc->refOffsets.empty())) continue;
        h.statics.push_back({f->staticAddress, fc});
    }
}

// Empties the heap without running finalizers. Static slots are nulled first because their storage
// outlives the objects they point to.
void ResetHeap()
{
    Heap& h = H();
    WorldStop stop;
    std::lock_guard lock(h.mutex);
    for (const StaticRoot& s : h.statics)
    {
        if (!s.klass->valueType) *static_cast<Object**>(s.address) = nullptr;
        else
            for (uint32_t r : s.klass->refOffsets)
                *reinterpret_cast<Object**>(static_cast<char*>(s.address) + r - kObjectHeaderSize) = nullptr;
    }
    h.statics.clear();
    h.finalizable.clear();
    h.finalizeQueue.clear();
    // Pooled blocks are left out, as Reset frees them with their slabs.
    for (AllocHeader* a : h.objects)
        if (!a->sizeClass) std::free(a);
    h.objects.clear();
    h.pool.Reset();
    h.liveBytes = h.allocatedSinceCollect = h.lastFreed = 0;
    h.collections = 0;
    h.threshold = kMinCollectThreshold;
    {
        std::lock_guard hl(h.handleMutex);
        h.handles.clear();
        h.freeHandle = UINT32_MAX;
    }
    g_collectPending.store(false);
    // The thread stops being the main one and has to call SetMainThread again before it can
    // collect.
    if (t_local.main)
    {
        t_local.main = false;
        t_local.info = nullptr;
    }
}

void SetMainThread()
{
    LocalState& t = t_local;
    // A thread attached earlier as an ordinary one gives up that registration; mainInfo is never
    // in the threads list, so WorldStop does not wait on it.
    if (t.info && !t.main)
    {
        Unregister(t.info);
        delete t.info;
    }
    t.info = &H().mainInfo;
    t.main = true;
    t.temporary = false;
}
} // namespace Internal

// ---- handles ----------------------------------------------------------------

uint32_t NewGCHandle(Object* obj, GCHandleKind kind)
{
    Heap& h = H();
    std::lock_guard lock(h.handleMutex);
    uint32_t index;
    // Reuses the entry freed last before growing the table, so a freed number can soon stand for
    // another object.
    if (h.freeHandle != UINT32_MAX)
    {
        index = h.freeHandle;
        h.freeHandle = h.handles[index].nextFree;
        h.handles[index] = {obj, kind, UINT32_MAX};
    }
    else
    {
        index = static_cast<uint32_t>(h.handles.size());
        h.handles.push_back({obj, kind, UINT32_MAX});
    }
    // Offset by one so that 0 can mean no handle.
    return index + 1;
}

Object* GetGCHandleTarget(uint32_t handle)
{
    Heap& h = H();
    std::lock_guard lock(h.handleMutex);
    // For handle 0 this wraps to UINT32_MAX, which the range check below turns into null.
    const uint32_t index = handle - 1;
    if (index >= h.handles.size() || h.handles[index].kind == 0) return nullptr;
    return h.handles[index].target;
}

void FreeGCHandle(uint32_t handle)
{
    Heap& h = H();
    std::lock_guard lock(h.handleMutex);
    const uint32_t index = handle - 1;
    if (index >= h.handles.size() || h.handles[index].kind == 0) return;
    // Puts the entry at the head of the free list. Kind 0 makes a second call with the same number
    // return early, so an entry is not linked in twice.
    h.handles[index] = {nullptr, 0, h.freeHandle};
    h.freeHandle = index;
}

// ---- collection -----------------------------------------------------------------

bool CollectGarbage()
{
    // Bare pointers on a script's stack are not roots, so a collection has to wait until the main
    // thread is outside all scopes. Otherwise the request is noted for its next SafePoint.
    if (!t_local.main || t_local.depth > 0)
    {
        g_collectPending.store(true, std::memory_order_relaxed);
        return false;
    }
    CollectNow();
    return true;
}

void SafePoint()
{
    if (t_local.main && t_local.depth == 0 && g_collectPending.load(std::memory_order_relaxed)) CollectNow();
    // Called even if nothing was collected, because the queue may still hold objects from an
    // earlier CollectGarbage.
    RunPendingFinalizers();
}

void SuppressFinalize(Object* obj)
{
    if (!obj) ThrowSystemException("ArgumentNullException", "obj");
    Heap& h = H();
    std::lock_guard lock(h.mutex);
    auto it = std::find(h.finalizable.begin(), h.finalizable.end(), obj);
    if (it != h.finalizable.end())
    {
        *it = h.finalizable.back();
        // Together with the line above, fills the gap with the last entry, so nothing has to be
        // shifted.
        h.finalizable.pop_back();
    }
    // Queued but not yet run: it is dropped from the queue and freed by the next collection.
    h.finalizeQueue.erase(std::remove(h.finalizeQueue.begin(), h.finalizeQueue.end(), obj), h.finalizeQueue.end());
}

void ReRegisterForFinalize(Object* obj)
{
    if (!obj) ThrowSystemException("ArgumentNullException", "obj");
    if (!obj->klass->finalizer) return;
    Heap& h = H();
    std::lock_guard lock(h.mutex);
    // Looks in both lists, so a repeated call does not add the object twice and its finalizer is
    // not run twice for one registration.
    if (std::find(h.finalizable.begin(), h.finalizable.end(), obj) == h.finalizable.end() &&
        std::find(h.finalizeQueue.begin(), h.finalizeQueue.end(), obj) == h.finalizeQueue.end())
        h.finalizable.push_back(obj);
}

size_t RunPendingFinalizers()
{
    if (!t_local.main || t_local.depth > 0) return 0;
    Heap& h = H();
    size_t ran = 0;
    for (;;)
    {
        Object* o;
        {
            std::lock_guard lock(h.mutex);
            if (h.finalizeQueue.empty()) return ran;
            // Taken from the front, in the order the collection found them. No collection
            // runs while a finalizer does (it is script code), so o needs no root meanwhile.
            o = h.finalizeQueue.front();
            // Removed before the call and outside any later lock, so the finalizer may itself call
            // ReRegisterForFinalize and be accepted.
            h.finalizeQueue.erase(h.finalizeQueue.begin());
        }
        // Passes no exception slot, so Invoke reports a failing finalizer as unhandled and the
        // loop goes on with the next object.
        Invoke(o->klass->finalizer, o, nullptr, nullptr);
        ++ran;
    }
}

HeapStats GetHeapStats()
{
    Heap& h = H();
    std::lock_guard lock(h.mutex);
    return {h.objects.size(), h.liveBytes, h.collections, h.lastFreed};
}

// Stops the world and returns with it stopped and the heap locked; both last until
// EndReachabilityScan, which therefore has to be called on the same thread. Between the two, any
// number of roots can be scanned.
ReachabilityScan* BeginReachabilityScan(Class* filter, size_t maxCount, ReachabilityReport report, void* userData,
                                        void (*onWorldStopped)(), void (*onWorldStarted)())
{
    // A maxCount of 0 is raised to 1, so each match is then reported by itself.
    auto* s = new ReachabilityScan{filter, std::max<size_t>(maxCount, 1), report, userData, onWorldStarted, {}, {}, {}, {}};
    s->stop = std::make_unique<WorldStop>();
    if (onWorldStopped) onWorldStopped();
    Heap& h = H();
    s->heapLock = std::unique_lock(h.mutex);
    // One epoch serves the whole scan, so an object reachable from several roots is reported for
    // the first one only.
    s->marker.epoch = NextEpoch(h);
    s->marker.scan = s;
    return s;
}

void ScanReachableFromObject(Object* root, ReachabilityScan* scan)
{
    scan->marker.Visit(root);
    scan->marker.Drain();
}

void ScanReachableFromStatics(ReachabilityScan* scan) { scan->marker.VisitStatics(H()); }

void EndReachabilityScan(ReachabilityScan* scan)
{
    // Reports the last, partly filled batch while the objects still stand still; only then are the
    // heap and the other threads let go, and the closing callback runs after both.
    scan->Flush();
    scan->heapLock.unlock();
    scan->stop.reset();
    if (scan->onWorldStarted) scan->onWorldStarted();
    delete scan;
}

// ---- threads --------------------------------------------------------------------

ThreadInfo* AttachCurrentThread(Domain*)
{
    LocalState& t = t_local;
    if (t.info)
    {
        t.temporary = false; // an explicit attach outlives the scope that made it
        return t.info;
    }
    return RegisterCurrent();
}

ThreadInfo* GetCurrentThread() { return t_local.info; }

void DetachThread(ThreadInfo* thread)
{
    LocalState& t = t_local;
    // Detaching inside a scope would delete the info that ExitSlow still needs when the scope
    // closes.
    if (!thread || thread != t.info || t.main || t.depth > 0) return; // only the thread itself, outside script code
    Unregister(thread);
    delete thread;
    t.info = nullptr;
}

bool IsCurrentThreadAttached() { return t_local.info != nullptr; }
bool IsMainThread() { return t_local.main; }

namespace
{
// On the main thread a scope is one counter in thread storage.
[[gnu::always_inline]] inline void EnterScope()
{
    LocalState& t = t_local;
    // Scopes nest: an Invoke inside a ManagedScope takes depth from 1 to 2 and touches nothing
    // else.
    if (t.depth++ == 0 && !t.main) EnterSlow();
}

[[gnu::always_inline]] inline void ExitScope()
{
    LocalState& t = t_local;
    if (--t.depth == 0 && !t.main) ExitSlow();
}

// ManagedScope's body plus the frame of the invoked method, inlined into Invoke.
struct InvokeScope
{
    [[gnu::always_inline]] explicit InvokeScope(const Method* method)
    {
        EnterScope();
        LocalState& t = t_local;
        // The frames form a list through the native stack, innermost first; the destructor takes
        // this one off again, also when an exception passes.
        frame = {method, t.frames};
        t.frames = &frame;
    }
    [[gnu::always_inline]] ~InvokeScope()
    {
        t_local.frames = frame.caller;
        ExitScope();
    }
    InvokeFrame frame;
};
} // namespace

ManagedScope::ManagedScope() { EnterScope(); }
ManagedScope::~ManagedScope() { ExitScope(); }

void Internal::CollectInvokeFrames(std::vector<const Method*>& out)
{
    for (const InvokeFrame* f = t_local.frames; f; f = f->caller)
        if (f->method) out.push_back(f->method);
}

std::string CaptureStackTrace()
{
    std::string text;
    for (const InvokeFrame* f = t_local.frames; f; f = f->caller)
    {
        // A null method still gets a frame, because Invoke opens its scope before checking it.
        if (!f->method) continue;
        text += GetClassFullName(f->method->klass) + ":" + f->method->name + "(";
        for (size_t i = 0; i < f->method->params.size(); ++i)
        {
            if (i) text += ',';
            text += GetTypeName(f->method->params[i].type);
        }
        text += ")\n";
    }
    return text;
}

// ---- invocation -------------------------------------------------------------------

namespace
{
void RaiseUnhandledException(ExceptionObject* exception)
{
    DelegateObject* handlers = nullptr;
    {
        // Held only while the handler chain is fetched; the handlers themselves run after it is
        // released.
        std::lock_guard lock(Internal::MetadataMutex());
        Domain* domain = GetDomain();
        if (domain && domain->unhandledExceptionHandlers)
            handlers = static_cast<DelegateObject*>(GetGCHandleTarget(domain->unhandledExceptionHandlers));
    }
    Class* argsClass = handlers ? FindCorlibClass("System", "UnhandledExceptionEventArgs") : nullptr;
    if (!argsClass) return;
    auto* e = static_cast<UnhandledExceptionEventArgsObject*>(NewObject(argsClass));
    e->exceptionObject = exception;
    e->isTerminating = false;
    // The sender argument is null; the second carries the exception.
    void* args[] = {nullptr, e};
    // Catches what a handler throws, so it is printed and does not start another round of
    // handlers.
    ExceptionObject* failed = nullptr;
    InvokeDelegate(handlers, args, &failed);
    if (failed) std::fprintf(stderr, "Unhandled script exception in an unhandled-exception handler: %s\n", DescribeException(failed).c_str());
}

// Reads the current chain, lets change build the new one and swaps the handles under one lock, so
// two threads cannot lose each other's update. An empty chain is stored as 0.
template <class Change> void ChangeUnhandledExceptionHandlers(Domain* domain, Change change)
{
    if (!domain) return;
    std::lock_guard lock(Internal::MetadataMutex());
    const uint32_t old = domain->unhandledExceptionHandlers;
    DelegateObject* chain = change(old ? static_cast<DelegateObject*>(GetGCHandleTarget(old)) : nullptr);
    domain->unhandledExceptionHandlers = chain ? NewGCHandle(chain, kHandleStrong) : 0;
    // Freed last, so the old chain stays rooted until the new one is held.
    if (old) FreeGCHandle(old);
}
} // namespace

void AddUnhandledExceptionHandler(Domain* domain, DelegateObject* handler)
{
    ChangeUnhandledExceptionHandlers(domain, [handler](DelegateObject* chain) { return CombineDelegates(chain, handler); });
}

void RemoveUnhandledExceptionHandler(Domain* domain, DelegateObject* handler)
{
    ChangeUnhandledExceptionHandlers(domain, [handler](DelegateObject* chain) { return RemoveDelegate(chain, handler); });
}

// Returns null both for a failed call and for a method that yields null; the exception slot,
// cleared on entry, tells them apart. Without a slot, the failure goes to the domain's handlers
// and to stderr.
Object* Invoke(const Method* method, void* self, void** args, ExceptionObject** exception)
{
    ExceptionObject* local = nullptr;
    ExceptionObject** slot = exception ? exception : &local;
    *slot = nullptr;
    {
        // Opened before the checks, so that the exceptions they raise are created inside a scope
        // and caught below like those from the method.
        InvokeScope scope(method);
        try
        {
            if (!method) ThrowNullReference();
            if (!method->invoker)
                Throw(NewSystemException("MissingMethodException", ("Cannot invoke method without a body: " + method->name).c_str()));
            if (!self && !(method->flags & kMethodStatic)) ThrowNullReference();
            return method->invoker(method, self, args);
        }
        catch (const ScriptThrow& t)
        {
            *slot = t.exception;
        }
        catch (const std::bad_alloc&)
        {
            *slot = NewSystemException("OutOfMemoryException", "Insufficient memory to continue the execution of the program.");
        }
        catch (const std::exception& e)
        {
            *slot = NewSystemException("Exception", e.what());
        }
    }
    // Reached only through a catch block, as success returns from inside the try, so local is set
    // here. The scope has closed by now, and the handlers run without the failed method's frame.
    if (!exception)
    {
        RaiseUnhandledException(local);
        std::fprintf(stderr, "Unhandled script exception: %s\n", DescribeException(local).c_str());
    }
    return nullptr;
}
} // namespace ScriptRuntime
