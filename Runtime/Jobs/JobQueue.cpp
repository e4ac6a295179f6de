/*
 * Runs groups of jobs on worker threads and on threads that wait, with a compare-and-swap on a
 * 16-byte pair of list and version deciding each change of state. Before a group starts, its
 * version is even and the list holds its own jobs. Starting takes them and makes the version odd;
 * the list then collects jobs and wake-up records that wait for the group. The last job makes the
 * version even again and releases that list. Deferred groups pass through the pending queue,
 * started jobs through the ready stack, and finished records return to shared free lists.
 */
#include "Runtime/Jobs/JobQueue.h"

#include <new>
#include <sched.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicContainers.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// One job: function, user data and flags in the node's payload words, plus the
// owning group.
struct JobInfo : AtomicNode
{
    // Null in a wake-up record, which belongs to a waiting thread and not to a group.
    JobGroup* group;

    void* Function() const { return data[0].Load(); }
    void* UserData() const { return data[1].Load(); }
    uint32_t Flags() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data[2].Load())); }
    JobInfo* NextJob() const { return static_cast<JobInfo*>(Next()); }
    void Set(void* function, void* userData, uint32_t flags)
    {
        data[0] = function;
        data[1] = userData;
        data[2] = reinterpret_cast<void*>(static_cast<uintptr_t>(flags));
    }
};

// The state pair {list, version} is only ever changed as one 16-byte unit.
struct alignas(16) JobGroup
{
    // The group's own job chain before it starts, then the chain of outside jobs and wake-up
    // records to release on completion. It has to stay first and directly before version, since
    // StateOf views the two as one aligned 16-byte value.
    JobInfo* list;
    // Grows by two over one run: a record at version 4 is handed out with tag 6, reads 5 while it
    // runs and 6 once complete.
    uint64_t version;
    // The low 31 bits count jobs still to finish, plus one for a completion function. The top bit
    // stands for the node's place in the pending queue. The record may be recycled only when the
    // whole word is zero.
    std::atomic<uint32_t> pendingCount;
    // Tail of the group's own chain, kept so that the chain can be spliced elsewhere without
    // walking it.
    JobInfo* lastJob;
    JobFunc completionFunction;
    void* completionUserData;
    // The node that carries this record now. Dequeuing can change it, so recycling has to push
    // this one and not a node remembered from earlier.
    AtomicNode* node;
    JobGroup* dependency;
    uint32_t dependencyTag;
    uint32_t scheduleFlags;
};

namespace
{
const uint32_t kQueuedBit = 0x80000000u;
const uint32_t kCountMask = 0x7fffffffu;
// Marks a for-each job; the bits below hold its index. Item 5 carries 0x40000005, and an index has
// to stay below 2^30.
const uint32_t kForEachFlag = 1u << 30;
const uint32_t kIndexMask = kForEachFlag - 1;
const unsigned kMaxWorkers = 128;

typedef unsigned __int128 Pair;

struct GroupState
{
    JobInfo* list;
    uint64_t version;
};

// The list takes the low 64 bits and the version the high 64, which matches the order of the two
// fields in memory on a little-endian machine.
inline Pair MakePair(const JobInfo* list, uint64_t version)
{
    return static_cast<Pair>(reinterpret_cast<uintptr_t>(list)) | (static_cast<Pair>(version) << 64);
}
inline GroupState Unpack(Pair p)
{
    return GroupState{reinterpret_cast<JobInfo*>(static_cast<uintptr_t>(static_cast<uint64_t>(p))), static_cast<uint64_t>(p >> 64)};
}
inline Pair* StateOf(JobGroup* g)
{
    return reinterpret_cast<Pair*>(&g->list);
}
// Stale fences may look at a recycled record's state while its new owner
// fills it, so even the owner reads the list word atomically.
inline JobInfo* LoadList(const JobGroup* g)
{
    return __atomic_load_n(&g->list, __ATOMIC_ACQUIRE);
}
inline uint64_t LoadVersion(const JobGroup* g)
{
    const uint64_t version = __atomic_load_n(&g->version, __ATOMIC_ACQUIRE);
#if defined(__SANITIZE_THREAD__)
    // The version is written only as half of the 16-byte state swap; the thread
    // sanitizer keys synchronisation by address, so without this it would not
    // see a waiter's read of a completed version order it after the jobs.
    __tsan_acquire(const_cast<JobInfo**>(&g->list));
#endif
    return version;
}
// An exact snapshot: a compare-and-swap that rewrites the value it found.
inline GroupState LoadState(JobGroup* g)
{
    return Unpack(__sync_val_compare_and_swap(StateOf(g), Pair(0), Pair(0)));
}
// Fails when either half differs, so of several threads that try to start the same group just one
// gets its jobs.
inline bool SwapState(JobGroup* g, GroupState expected, GroupState desired)
{
    return __sync_bool_compare_and_swap(StateOf(g), MakePair(expected.list, expected.version), MakePair(desired.list, desired.version));
}
// Replaces the list whatever it holds; returns the old state.
GroupState ExchangeState(JobGroup* g, GroupState desired)
{
    Pair current = __sync_val_compare_and_swap(StateOf(g), Pair(0), Pair(0));
    for (;;)
    {
        Pair seen = __sync_val_compare_and_swap(StateOf(g), current, MakePair(desired.list, desired.version));
        if (seen == current)
            return Unpack(current);
        // The state changed in between, for example because a waiter added its record. Retrying
        // from the state just seen keeps that record in the returned list.
        current = seen;
    }
}
// Links first..last in front of the group's list while its version's low 32
// bits still equal `version`; false once the version moved on.
bool AppendUnderVersion(JobGroup* g, JobInfo* first, JobInfo* last, uint32_t version)
{
    GroupState s = LoadState(g);
    for (;;)
    {
        if (static_cast<uint32_t>(s.version) != version)
            return false;
        // Linked anew on each pass, because the head may have changed. The records stay private
        // until the swap succeeds.
        last->Link(s.list);
        // The swap compares the full version as well, so nothing can be hung on a group that
        // completed after the check above.
        Pair seen = __sync_val_compare_and_swap(StateOf(g), MakePair(s.list, s.version), MakePair(first, s.version));
        if (seen == MakePair(s.list, s.version))
            return true;
        s = Unpack(seen);
    }
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// The process-wide free lists, shared by every queue; the last queue to go
// releases them (a list freed under a live queue would pull nodes from under
// its lock-free pops).
AtomicStack* gFreeGroupNodes = nullptr;
AtomicStack* gFreeJobs = nullptr;
unsigned gQueueCount = 0;
Mutex gFreeListMutex;

void AcquireFreeLists()
{
    Mutex::AutoLock lock(gFreeListMutex);
    if (gQueueCount++ == 0)
    {
        gFreeGroupNodes = CreateAtomicStack();
        gFreeJobs = CreateAtomicStack();
    }
}

void ReleaseFreeLists()
{
    Mutex::AutoLock lock(gFreeListMutex);
    if (--gQueueCount != 0)
        return;
    // Group records are freed here and nowhere else, so a stale fence can still read its group's
    // version as long as some queue lives.
    for (AtomicNode* n = gFreeGroupNodes->PopAll(); n;)
    {
        AtomicNode* next = n->Next();
        JobGroup* g = static_cast<JobGroup*>(n->data[0].Load());
        g->~JobGroup();
        FreeMemory(g, kMemThread);
        n->~AtomicNode();
        FreeMemory(n, kMemThread);
        n = next;
    }
    for (AtomicNode* n = gFreeJobs->PopAll(); n;)
    {
        AtomicNode* next = n->Next();
        static_cast<JobInfo*>(n)->~JobInfo();
        FreeMemory(n, kMemThread);
        n = next;
    }
    DestroyAtomicStack(gFreeGroupNodes);
    DestroyAtomicStack(gFreeJobs);
    gFreeGroupNodes = nullptr;
    gFreeJobs = nullptr;
}

// A reused record still has its former group, payload and link; callers overwrite what they need
// before they publish it.
JobInfo* NewJobInfo()
{
    if (AtomicNode* n = gFreeJobs->Pop())
        return static_cast<JobInfo*>(n);
    void* memory = AllocateMemory(sizeof(JobInfo), 16, kMemThread, 0, "", __LINE__);
    JobInfo* job = new (memory) JobInfo();
    job->group = nullptr;
    return job;
}

void FreeJobInfo(JobInfo* job)
{
    gFreeJobs->Push(job);
}

void RecycleGroup(JobGroup* g)
{
    gFreeGroupNodes->Push(g->node);
}

// Wake-up records carry this function; completing a group signals their
// semaphore instead of running them.
void WakeUpWaiter(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

// The main thread's wake semaphore, made the first time it has to sleep.
struct WakeSemaphoreSlot
{
    Semaphore* semaphore = nullptr;
    ~WakeSemaphoreSlot()
    {
        if (semaphore)
            DeleteWithLabel(semaphore, kMemThread);
    }
};
thread_local WakeSemaphoreSlot tWakeSemaphore;

Semaphore* GetWakeSemaphore()
{
    if (!tWakeSemaphore.semaphore)
        tWakeSemaphore.semaphore = VR_NEW(Semaphore, kMemThread)();
    return tWakeSemaphore.semaphore;
}

std::atomic<int> gProcessorCountOverride{0};
}

// Any version other than the two just below the tag counts as complete, so an old fence stays done
// when its record is reused: tag 2 reads version 3 as complete. Unsigned wrap keeps the test right
// at the edge: for tag 0, 0xfffffffe is not started and 0xffffffff is started.
JobGroupPhase JobGroupPhaseForTag(uint64_t version, uint32_t tag)
{
    // Compared in 32 bits: a tag is the version cut to 32 bits, so widening it
    // would call a long-lived record complete once its version passes 2^32.
    uint32_t v = static_cast<uint32_t>(version);
    if (v == tag - 2)
        return kGroupNotStarted;
    if (v == tag - 1)
        return kGroupStarted;
    return kGroupComplete;
}

// With -1, 8 processors give 7, and 1 processor gives 0, which the last step raises to 1. A
// request for 200 is cut to 128.
unsigned JobWorkerCount(int requestedThreads, int processorCount)
{
    int n = requestedThreads < 0 ? processorCount - 1 : requestedThreads;
    if (n > static_cast<int>(kMaxWorkers))
        n = kMaxWorkers;
    if (n < 1)
        n = 1;
    return static_cast<unsigned>(n);
}

int GetProcessorCount()
{
    int forced = gProcessorCountOverride.load(std::memory_order_relaxed);
    if (forced > 0)
        return forced;
    // The function static asks the host once, even with several first callers. sysconf returns -1
    // on failure, hence the fallback to 1.
    static const int count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return count > 0 ? count : 1;
}

void SetProcessorCountOverride(int count)
{
    gProcessorCountOverride.store(count, std::memory_order_relaxed);
}

JobQueue::JobQueue(unsigned threadCount, size_t tempAllocatorSize, int firstProcessor, unsigned,
    const char* groupName, const char* threadName)
    : m_ThreadCount(threadCount), m_StartedThreads(0), m_PendingJobCount(0), m_ActiveWorkerCount(0), m_QuitMode(kRunning),
      m_GroupName(groupName), m_ThreadName(threadName)
{
    // The free lists, semaphore, stack and queue have to exist before the first Run below, because
    // workers enter WorkerLoop while this constructor is still going.
    AcquireFreeLists();
    m_WakeSemaphore = VR_NEW(CappedSemaphore, kMemThread)(threadCount);
    m_ReadyJobs = CreateAtomicStack();
    m_PendingGroups = CreateAtomicQueue();
    m_SentinelGroup = CreateJobGroup(0, nullptr, 0);
    // The sentinel never starts, so its version stays two below this tag. IsNoDependency therefore
    // recognises it by its address and not by its phase.
    m_SentinelTag = static_cast<uint32_t>(LoadVersion(m_SentinelGroup) + 2);

    m_Threads = static_cast<Thread*>(AllocateMemory(sizeof(Thread) * (threadCount ? threadCount : 1), 16, kMemThread, 0, "", __LINE__));
    for (unsigned i = 0; i < threadCount; ++i)
    {
        Thread* t = new (&m_Threads[i]) Thread();
        t->m_TempAllocatorSize = tempAllocatorSize;
        t->m_Name = threadName;
    }
    for (unsigned i = 0; i < threadCount; ++i)
    {
        // Processors are assigned in turn and wrap at 32: with firstProcessor 30, workers 0, 1 and
        // 2 get bits 30, 31 and 0.
        uint32_t mask = firstProcessor < 0 ? 0xffffffffu : (1u << ((firstProcessor + i) & 31));
        m_Threads[i].Run(&JobQueue::WorkerLoop, this, 0, mask);
        if (m_Threads[i].IsRunning())
            ++m_StartedThreads;
    }
    if (m_StartedThreads < threadCount)
    {
        // Jobs still run (waiting threads help), just with less parallelism.
        LogFormat(kLogModeError, __LINE__, "Job queue '%s': started %u of %u worker threads", groupName ? groupName : "",
            m_StartedThreads, threadCount);
    }
}

JobQueue::~JobQueue()
{
    // Does nothing if Shutdown ran before. The semaphore is deleted afterwards, when no worker can
    // be waiting on it.
    Shutdown(kStopAtOnce);
    DeleteWithLabel(m_WakeSemaphore, kMemThread);
}

void JobQueue::Shutdown(QuitMode mode)
{
    if (m_QuitMode.load(std::memory_order_acquire) != kRunning)
        return;
    // Stored before the signal, so that a worker woken by it sees the new mode.
    m_QuitMode.store(mode, std::memory_order_seq_cst);
    m_WakeSemaphore->Signal(static_cast<int32_t>(m_ThreadCount));
    for (unsigned i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].WaitForExit(true);
    // The threads were built with placement new in one block, so each is destroyed by hand before
    // the block is freed.
    for (unsigned i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].~Thread();
    FreeMemory(m_Threads, kMemThread);
    m_Threads = nullptr;
    // A queued group that a waiting thread started itself stays in the queue
    // until a worker dequeues it; workers that were busy to the end leave such
    // records behind. Groups that never started are dropped with their jobs,
    // marked complete so that no fence waits on them.
    while (AtomicNode* node = m_PendingGroups->Dequeue())
    {
        JobGroup* g = static_cast<JobGroup*>(node->data[0].Load());
        g->node = node;
        GroupState s = LoadState(g);
        // Adding two skips the started state: version 4 becomes 6, which a fence with tag 6 reads
        // as complete.
        if (s.list && (s.version & 1) == 0 && SwapState(g, s, GroupState{nullptr, s.version + 2}))
        {
            for (JobInfo* job = s.list; job;)
            {
                JobInfo* next = job->NextJob();
                FreeJobInfo(job);
                job = next;
            }
            g->pendingCount.store(0, std::memory_order_relaxed);
            RecycleGroup(g);
        }
        else
            ReleaseQueuedGroup(g);
    }
    // Has to come before the free lists are released, since the sentinel's record is freed or
    // reused through them.
    RecycleGroup(m_SentinelGroup);
    ReleaseFreeLists();
    DestroyAtomicQueue(m_PendingGroups);
    DestroyAtomicStack(m_ReadyJobs);
    m_PendingGroups = nullptr;
    m_ReadyJobs = nullptr;
}

void JobQueue::SetThreadPriority(int priority)
{
    for (unsigned i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].SetPriority(priority);
}

// Builds an unscheduled group whose jobs still lack function and user data; callers fill these in
// along the chain. A reused record keeps its version: if its last run ended at 2, this one gets
// tag 4 while the old tag 2 stays complete.
JobGroup* JobQueue::CreateJobGroup(unsigned count, JobGroup* dependency, uint32_t dependencyTag)
{
    JobGroup* g;
    AtomicNode* node = gFreeGroupNodes->Pop();
    if (node)
    {
        g = static_cast<JobGroup*>(node->data[0].Load());
    }
    else
    {
        node = new (AllocateMemory(sizeof(AtomicNode), 16, kMemThread, 0, "", __LINE__)) AtomicNode();
        g = new (AllocateMemory(sizeof(JobGroup), 16, kMemThread, 0, "", __LINE__)) JobGroup();
        __atomic_store_n(&g->list, nullptr, __ATOMIC_RELAXED);
        __atomic_store_n(&g->version, 0, __ATOMIC_RELAXED);
        node->data[0] = g;
    }
    node->Link(nullptr);
    node->data[1] = nullptr;
    node->data[2] = nullptr;
    g->node = node;

    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (unsigned i = 0; i < count; ++i)
    {
        JobInfo* job = NewJobInfo();
        job->group = g;
        job->Link(nullptr);
        if (last)
            last->Link(job);
        else
            first = job;
        last = job;
    }
    g->lastJob = last;
    g->pendingCount.store(count, std::memory_order_relaxed);
    g->completionFunction = nullptr;
    g->completionUserData = nullptr;
    g->dependency = dependency;
    g->dependencyTag = dependencyTag;
    g->scheduleFlags = 0;
    // Stale fences may read the version concurrently; the list word is ours.
    __atomic_store_n(&g->list, first, __ATOMIC_RELEASE);
    return g;
}

JobGroup* JobQueue::CreateForEachGroup(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
    JobGroup* dependency, uint32_t dependencyTag)
{
    JobGroup* g = CreateJobGroup(count, dependency, dependencyTag);
    unsigned i = 0;
    for (JobInfo* job = LoadList(g); job; job = job->NextJob(), ++i)
        job->Set(reinterpret_cast<void*>(function), userData, kForEachFlag | (i & kIndexMask));
    // The combine call counts as one more pending unit: 3 items start at 4, and the job that
    // brings the count down to 1 runs it. With no items it is never called.
    if (combine && count)
    {
        g->completionFunction = combine;
        g->completionUserData = userData;
        g->pendingCount.fetch_add(1, std::memory_order_relaxed);
    }
    return g;
}

// Leaves out the queued bit and the combine unit. The result is the full number of jobs only while
// none has finished, so ask before publishing.
unsigned JobQueue::GetGroupJobCount(const JobGroup* g)
{
    unsigned n = g->pendingCount.load(std::memory_order_relaxed) & kCountMask;
    return g->completionFunction ? n - 1 : n;
}

// Setting the low bit first makes one formula fit both states: versions 4 and 5 both give tag 6.
uint32_t JobQueue::GetGroupTag(const JobGroup* g)
{
    return static_cast<uint32_t>((LoadVersion(g) | 1) + 1);
}

JobFence JobQueue::ScheduleJob(JobFunc function, void* userData, JobGroup* dependency, uint32_t dependencyTag, uint32_t flags)
{
    JobGroup* g = CreateJobGroup(1, dependency, dependencyTag);
    LoadList(g)->Set(reinterpret_cast<void*>(function), userData, 0);
    return ScheduleGroup(g, flags);
}

JobFence JobQueue::ScheduleJobForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
    JobGroup* dependency, uint32_t dependencyTag, uint32_t flags)
{
    return ScheduleGroup(CreateForEachGroup(function, userData, count, combine, dependency, dependencyTag), flags);
}

JobFence JobQueue::ScheduleJobList(const JobListEntry* jobs, unsigned count, JobGroup* dependency, uint32_t dependencyTag, uint32_t flags)
{
    JobGroup* g = CreateJobGroup(count, dependency, dependencyTag);
    unsigned i = 0;
    for (JobInfo* job = LoadList(g); job; job = job->NextJob(), ++i)
        job->Set(reinterpret_cast<void*>(jobs[i].function), jobs[i].userData, 0);
    return ScheduleGroup(g, flags);
}

JobFence JobQueue::ScheduleGroup(JobGroup* g, uint32_t flags)
{
    // Two separate loads are enough here, because nobody else changes the state of a group that is
    // not yet published.
    GroupState s{LoadList(g), LoadVersion(g)};
    if (!s.list)
    {
        // An empty group never runs; its record goes straight back.
        RecycleGroup(g);
        return JobFence();
    }
    // Tag and job count are taken before publishing. After that, another thread may finish the
    // group and recycle the record at any time.
    uint32_t tag = static_cast<uint32_t>(s.version + 2);
    unsigned jobCount = GetGroupJobCount(g);
    // Added before the jobs become visible, so that ExecuteJob cannot subtract a job that has not
    // been counted yet.
    m_PendingJobCount.fetch_add(static_cast<int32_t>(jobCount), std::memory_order_seq_cst);
    g->scheduleFlags = flags;
    if ((flags & ~uint32_t(kScheduleNoDefaultDependency)) == kScheduleImmediate)
    {
        // This path sets no queued bit, so the job that completes the group also recycles it.
        SwapState(g, s, GroupState{nullptr, s.version + 1});
        if (!IsNoDependency(g->dependency))
            AddJobsToDependency(g, s.list, g->lastJob);
        else
            PushReady(s.list, g->lastJob);
    }
    else
    {
        // Set before the node is queued. The bit keeps the record from being recycled while its
        // node is still linked in the queue, even if a waiting thread gets all the jobs run first.
        g->pendingCount.fetch_or(kQueuedBit, std::memory_order_seq_cst);
        m_PendingGroups->Enqueue(g->node);
    }
    WakeWorkers(jobCount);
    return JobFence(g, tag);
}

JobGroup* JobQueue::CreateSingleJobGroup(JobFunc function, void* userData, JobGroup* dependency, uint32_t dependencyTag, JobGroup* previous)
{
    JobGroup* g = CreateJobGroup(1, dependency, dependencyTag);
    LoadList(g)->Set(reinterpret_cast<void*>(function), userData, 0);
    g->pendingCount.fetch_or(kQueuedBit, std::memory_order_relaxed);
    // The chain uses the nodes' own links, so groups have to be created in the order in which they
    // are to be queued.
    if (previous)
        previous->node->Link(g->node);
    return g;
}

JobGroup* JobQueue::CreateForEachJobGroupChained(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
    JobGroup* dependency, uint32_t dependencyTag, JobGroup* previous)
{
    JobGroup* g = CreateForEachGroup(function, userData, count, combine, dependency, dependencyTag);
    g->pendingCount.fetch_or(kQueuedBit, std::memory_order_relaxed);
    if (previous)
        previous->node->Link(g->node);
    return g;
}

// Both ends must belong to one chain with first not after last, or the walk never meets last. The
// total is summed before the enqueue, because afterwards workers may already be using the nodes
// and records.
void JobQueue::KickGroups(JobGroup* first, JobGroup* last)
{
    unsigned total = 0;
    for (AtomicNode* n = first->node;; n = n->Next())
    {
        JobGroup* g = static_cast<JobGroup*>(n->data[0].Load());
        total += GetGroupJobCount(g);
        if (g == last)
            break;
    }
    m_PendingJobCount.fetch_add(static_cast<int32_t>(total), std::memory_order_seq_cst);
    m_PendingGroups->EnqueueAll(first->node, last->node);
    WakeWorkers(total);
}

void JobQueue::WakeWorkers(unsigned jobCount)
{
    // Three jobs on eight workers give three signals, a hundred jobs give eight.
    unsigned n = jobCount < m_ThreadCount ? jobCount : m_ThreadCount;
    if (n)
        m_WakeSemaphore->Signal(static_cast<int32_t>(n));
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last)
{
    m_ReadyJobs->PushAll(first, last);
}

// Gives up the queue's hold on a record. Adding the top bit to a word that has it set clears it by
// overflow: 0x80000002 becomes 2, so the last job will recycle the record; 0x80000000 becomes 0,
// so this call does.
void JobQueue::ReleaseQueuedGroup(JobGroup* g)
{
    uint32_t left = g->pendingCount.fetch_add(kQueuedBit, std::memory_order_seq_cst) + kQueuedBit;
    if (left != 0)
        return;
    // The completing thread may still be publishing the final version.
    while (LoadVersion(g) & 1)
        CpuRelax();
    RecycleGroup(g);
}

// Tries to take an unstarted group's jobs. Returns 1 if the first job, run here, also completed
// the group, -1 if the group started but this call did not complete it, and 0 if another thread
// was faster or the jobs went to the dependency. The decrement includes the queued bit only when
// the caller dequeued the node.
int JobQueue::StartGroup(JobGroup* g, JobInfo* first, uint64_t version, uint32_t decrement, bool runFirst)
{
    if (SwapState(g, GroupState{first, version}, GroupState{nullptr, version + 1}))
    {
        if (IsNoDependency(g->dependency))
        {
            if (!runFirst)
            {
                PushReady(first, g->lastJob);
                return -1;
            }
            // The rest is published before the first job runs, so that other threads can take it
            // meanwhile.
            if (first != g->lastJob)
                PushReady(first->NextJob(), g->lastJob);
            return ExecuteJob(first, version + 2, decrement) ? 1 : -1;
        }
        AddJobsToDependency(g, first, g->lastJob);
    }
    // No job ran here to subtract the queued bit along with its own count, so the bit is given
    // back separately.
    if (decrement & kQueuedBit)
        ReleaseQueuedGroup(g);
    return 0;
}

// Hands jobs to the group they wait for and starts the chain behind it. If C needs B, B needs A
// and none has started, C's jobs go on B's list, B's on A's, and A's become ready; each completion
// then releases the next set.
void JobQueue::AddJobsToDependency(JobGroup* g, JobInfo* first, JobInfo* last)
{
    JobGroup* d = g->dependency;
    uint32_t tag = g->dependencyTag;
    for (;;)
    {
        if (IsNoDependency(d))
            break;
        GroupState s = LoadState(d);
        JobGroupPhase phase = JobGroupPhaseForTag(s.version, tag);
        if (phase == kGroupNotStarted)
        {
            if (SwapState(d, s, GroupState{nullptr, s.version + 1}))
            {
                // Our jobs wait for d; d's own jobs now move on in our place
                // towards d's dependency.
                if (!AppendUnderVersion(d, first, last, tag - 1))
                    PushReady(first, last);
                // These jobs have not run, so d cannot complete or be recycled while its fields
                // are read. Its tag and tail have to be read before d itself is replaced.
                first = s.list;
                last = d->lastJob;
                tag = d->dependencyTag;
                d = d->dependency;
                continue;
            }
            // Another thread started d first, so the jobs join its list. If that fails as well, d
            // has completed and they are ready.
            if (AppendUnderVersion(d, first, last, tag - 1))
                return;
            break;
        }
        if (phase == kGroupStarted && AppendUnderVersion(d, first, last, tag - 1))
            return;
        break;
    }
    PushReady(first, last);
}

// Runs one job and returns true if that completed the group. The decrement is 1, plus the queued
// bit when the caller took the node off the queue: 0x80000003 less 0x80000001 leaves 2 jobs.
bool JobQueue::ExecuteJob(JobInfo* job, uint64_t completeVersion, uint32_t decrement)
{
    // The counter covers jobs not yet begun, which WorkerLoop weighs against the number of active
    // workers.
    m_PendingJobCount.fetch_sub(1, std::memory_order_seq_cst);
    JobGroup* g = job->group;
    // Completion raises the version before it hands over the jobs that waited, so for those this
    // returns at its first check.
    if (!IsNoDependency(g->dependency))
        HelpUntilComplete(g->dependency, g->dependencyTag);

    uint32_t flags = job->Flags();
    if (flags & kForEachFlag)
        reinterpret_cast<JobForEachFunc>(job->Function())(job->UserData(), flags & kIndexMask);
    else
        reinterpret_cast<JobFunc>(job->Function())(job->UserData());

    // Read before the count goes down: from then on another thread may finish the group and the
    // record may be reused.
    JobFunc completion = g->completionFunction;
    void* completionUserData = g->completionUserData;
    uint32_t left = g->pendingCount.fetch_sub(decrement, std::memory_order_seq_cst) - decrement;
    // Just one decrement can leave exactly 1, so the combine function runs once, after all items.
    // Its own unit keeps the group open until it returns.
    if (completion && (left & kCountMask) == 1)
    {
        completion(completionUserData);
        left = g->pendingCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    }
    FreeJobInfo(job);
    if ((left & kCountMask) != 0)
        return false;

    // Nobody can join the list after this, as AppendUnderVersion looks for the odd version. Unless
    // left is 0 this is also the last use of g, since a thread in ReleaseQueuedGroup may recycle
    // it once the version is even.
    GroupState old = ExchangeState(g, GroupState{nullptr, completeVersion});
    JobInfo* readyFirst = nullptr;
    JobInfo* readyLast = nullptr;
    unsigned readyCount = 0;
    for (JobInfo* rec = old.list; rec;)
    {
        JobInfo* next = rec->NextJob();
        if (rec->Function() == reinterpret_cast<void*>(&WakeUpWaiter))
        {
            // Read before the record is freed, because another thread can reuse it at once.
            Semaphore* semaphore = static_cast<Semaphore*>(rec->UserData());
            FreeJobInfo(rec);
            semaphore->Signal();
        }
        else
        {
            // Linking in front reverses the chain, so the first job seen becomes the tail that
            // PushReady needs.
            rec->Link(readyFirst);
            if (!readyFirst)
                readyLast = rec;
            readyFirst = rec;
            ++readyCount;
        }
        rec = next;
    }
    if (readyFirst)
    {
        PushReady(readyFirst, readyLast);
        WakeWorkers(readyCount);
    }
    // If the queued bit is left, the node is still held by the queue side, and ReleaseQueuedGroup
    // recycles the record.
    if (left == 0)
        RecycleGroup(g);
    return true;
}

bool JobQueue::ExecuteReadyJob()
{
    JobInfo* job = static_cast<JobInfo*>(m_ReadyJobs->Pop());
    if (!job)
        return false;
    // The group of a ready job is started and cannot complete without it, so its version is odd
    // and steady: 5 here means completion at 6.
    ExecuteJob(job, LoadVersion(job->group) + 1, 1);
    return true;
}

bool JobQueue::StartPendingGroup()
{
    AtomicNode* node = m_PendingGroups->Dequeue();
    if (!node)
        return false;
    JobGroup* g = static_cast<JobGroup*>(node->data[0].Load());
    // The queue hands out the node before this one; the group moves to it.
    g->node = node;
    GroupState s = LoadState(g);
    // A waiting thread or a dependent group may have started this one already; then only the
    // queue's hold is left to give up.
    if (s.list && (s.version & 1) == 0)
        StartGroup(g, s.list, s.version, kQueuedBit | 1, true);
    else
        ReleaseQueuedGroup(g);
    return true;
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteReadyJob() || StartPendingGroup();
}

// Works on other jobs instead of sleeping; they nest on this thread's stack. StartGroup gets a
// decrement of 1, because the queued bit belongs to whoever dequeues the node.
void JobQueue::HelpUntilComplete(JobGroup* g, uint32_t tag)
{
    for (;;)
    {
        GroupState s = LoadState(g);
        JobGroupPhase phase = JobGroupPhaseForTag(s.version, tag);
        if (phase == kGroupComplete)
            return;
        if (phase == kGroupNotStarted && s.list && StartGroup(g, s.list, s.version, 1, true) > 0)
            return;
        if (!ExecuteOneJob())
            sched_yield();
    }
}

bool JobQueue::IsGroupDone(const JobGroup* g, uint32_t tag)
{
    return g == nullptr || JobGroupPhaseForTag(LoadVersion(g), tag) == kGroupComplete;
}

void JobQueue::WaitForJobGroup(JobGroup* g, uint32_t tag)
{
    if (IsNoDependency(g))
        return;
    if (JobGroupPhaseForTag(LoadVersion(g), tag) == kGroupNotStarted)
    {
        // The version read above is only a cheap filter. Starting the group needs list and version
        // from the same instant.
        GroupState s = LoadState(g);
        if (JobGroupPhaseForTag(s.version, tag) == kGroupNotStarted && s.list && StartGroup(g, s.list, s.version, 1, true) > 0)
            return;
    }
    const bool canSleep = Thread::CurrentThreadIsMainThread();
    while (JobGroupPhaseForTag(LoadVersion(g), tag) == kGroupStarted)
    {
        // Unlike HelpUntilComplete, this loop runs ready jobs only and starts no pending groups.
        if (JobInfo* job = static_cast<JobInfo*>(m_ReadyJobs->Pop()))
        {
            // Read now, because ExecuteJob recycles the job record.
            JobGroup* owner = job->group;
            if (ExecuteJob(job, LoadVersion(owner) + 1, 1) && owner == g)
                return;
            continue;
        }
        if (!canSleep)
        {
            CpuRelax();
            sched_yield();
            continue;
        }
        Semaphore* semaphore = GetWakeSemaphore();
        JobInfo* wake = NewJobInfo();
        wake->group = nullptr;
        wake->Set(reinterpret_cast<void*>(&WakeUpWaiter), semaphore, 0);
        // False means the group completed before the record was in place, so no signal would come;
        // the record goes back and the loop ends at its check.
        if (AppendUnderVersion(g, wake, wake, tag - 1))
            semaphore->WaitForSignal();
        else
            FreeJobInfo(wake);
    }
}

void* JobQueue::WorkerLoop(void* userData)
{
    JobQueue* q = static_cast<JobQueue*>(userData);
    q->m_ActiveWorkerCount.fetch_add(1, std::memory_order_seq_cst);
    while (q->m_QuitMode.load(std::memory_order_acquire) != kStopAtOnce)
    {
        if (q->ExecuteOneJob())
        {
            // A job's temporary allocations end with it.
            GetMemoryManager().ThreadTempAllocFrameMaintenance();
            continue;
        }
        // kStopWhenIdle ends a worker here, once it finds nothing to run, whereas kStopAtOnce ends
        // it after the current job.
        if (q->m_QuitMode.load(std::memory_order_acquire) == kStopWhenIdle)
            break;
        // The active count includes this worker. With 2 jobs not begun, one of 3 active workers
        // goes to sleep, while 2 active workers both yield and try again.
        if (q->m_PendingJobCount.load(std::memory_order_seq_cst) < q->m_ActiveWorkerCount.load(std::memory_order_seq_cst))
        {
            q->m_ActiveWorkerCount.fetch_sub(1, std::memory_order_seq_cst);
            q->m_WakeSemaphore->WaitForSignal();
            q->m_ActiveWorkerCount.fetch_add(1, std::memory_order_seq_cst);
        }
        else
        {
            sched_yield();
        }
    }
    q->m_ActiveWorkerCount.fetch_sub(1, std::memory_order_seq_cst);
    return nullptr;
}
