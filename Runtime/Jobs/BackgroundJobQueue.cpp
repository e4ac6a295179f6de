/*
 * Runs long work on a job queue of its own and carries calls back to the main thread through an
 * atomic queue. Posted calls travel in nodes that go to a free stack once taken out, so a steady
 * flow of calls stops allocating.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/AtomicContainers.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const unsigned kBackgroundThreads = 16;
const size_t kBackgroundTempAllocatorSize = 0x8000;

struct MainThreadCall
{
    JobFunc function;
    void* userData;
};

MainThreadCall* CallOf(AtomicNode* node)
{
    return static_cast<MainThreadCall*>(node->data[0].Load());
}

void FreeNode(AtomicNode* node)
{
    // The pair goes first, since it is reached through the node. The node was built by placement
    // new, so its destructor is called by hand.
    FreeMemory(CallOf(node), kMemThread);
    node->~AtomicNode();
    FreeMemory(node, kMemThread);
}
}

BackgroundJobQueue::BackgroundJobQueue()
{
    m_Queue = VR_NEW(JobQueue, kMemJobScheduler)(kBackgroundThreads, kBackgroundTempAllocatorSize, -1, 0, "BackgroundWorker", "BackgroundWorker");
    m_Queue->SetThreadPriority(kLowPriority);
    m_MainThreadJobs = CreateAtomicQueue();
    m_FreeMainThreadNodes = CreateAtomicStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    // The workers must finish before the call queues go, because a job still running may post a
    // main-thread call.
    m_Queue->Shutdown(JobQueue::kStopWhenIdle);
    DeleteWithLabel(m_Queue, kMemJobScheduler);
    // Each call pair sits in exactly one node handed out by the queue (free or
    // still queued); the queue's dummy only repeats the pair of a node handed
    // out before it, so it goes without its pair.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
        FreeNode(node);
    while (AtomicNode* node = m_FreeMainThreadNodes->Pop())
        FreeNode(node);
    DestroyAtomicQueue(m_MainThreadJobs);
    DestroyAtomicStack(m_FreeMainThreadNodes);
}

JobFence BackgroundJobQueue::ScheduleJobDepends(JobFunc function, void* userData, const JobFence& dependency)
{
    return m_Queue->ScheduleJob(function, userData, dependency.group, dependency.tag, kScheduleDeferred);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunc function, void* userData)
{
    AtomicNode* node = m_FreeMainThreadNodes->Pop();
    MainThreadCall* call;
    if (node)
    {
        // A recycled node still owns its pair, so only the contents need rewriting.
        call = CallOf(node);
    }
    else
    {
        node = new (AllocateMemory(sizeof(AtomicNode), 16, kMemThread, 0, "", __LINE__)) AtomicNode();
        call = static_cast<MainThreadCall*>(AllocateMemory(sizeof(MainThreadCall), 16, kMemThread, 0, "", __LINE__));
        node->data[0] = call;
    }
    call->function = function;
    call->userData = userData;
    m_MainThreadJobs->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        MainThreadCall* call = CallOf(node);
        // Both values are copied out before the push, since from then on another thread may pop
        // the node and overwrite its pair. Pushing before the call also lets the function reuse
        // the node for a call it posts itself, which this same loop then picks up.
        JobFunc function = call->function;
        void* userData = call->userData;
        m_FreeMainThreadNodes->Push(node);
        function(userData);
    }
}
