/*
 * Offers free functions that schedule and wait on one main job queue, and posts work to the main
 * thread through a background queue. A scheduling call waits for what its fence still holds, then
 * overwrites the fence with the new one. With no main queue the work runs inside the call and the
 * fence comes back empty. The queue pointers are plain globals, so creating and destroying must
 * not overlap with other calls.
 */
#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
JobQueue* gMainQueue = nullptr;
BackgroundJobQueue* gBackgroundQueue = nullptr;

const size_t kWorkerTempAllocatorSize = 0x40000;

JobQueue& MainQueue()
{
    return *gMainQueue;
}

// Scheduling into a fence first finishes what it still holds.
void SyncPrevious(JobFence& fence)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
}
}

void CreateJobQueue(const char* groupName, const char* threadName, int threads)
{
    unsigned workers = JobWorkerCount(threads, GetProcessorCount());
    gMainQueue = VR_NEW(JobQueue, kMemNewDelete)(workers, kWorkerTempAllocatorSize, -1, 3, groupName, threadName);
}

void CreateJobSystem()
{
    CreateJobQueue("Voror Job System", "Worker Thread", -1);
    CreateBackgroundJobQueue();
}

void CreateBackgroundJobQueue()
{
    if (gBackgroundQueue == nullptr)
        gBackgroundQueue = VR_NEW(BackgroundJobQueue, kMemThread)();
}

// Clearing the pointers sends later scheduling calls down the path without a queue and makes
// PostToMainThread drop its work.
void DestroyJobSystem()
{
    DeleteWithLabel(gBackgroundQueue, kMemThread);
    gBackgroundQueue = nullptr;
    DeleteWithLabel(gMainQueue, kMemNewDelete);
    gMainQueue = nullptr;
}

JobQueue* GetJobQueue()
{
    return gMainQueue;
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return gBackgroundQueue;
}

namespace
{
// Owns the function object that PostToMainThread allocated and deletes it after the call.
void RunPostedWork(void* user)
{
    std::function<void()>* work = static_cast<std::function<void()>*>(user);
    (*work)();
    delete work;
}
} // namespace

// The callback carries a single pointer, so the function object travels on the heap. Without a
// background queue the work is dropped and never called.
void PostToMainThread(std::function<void()> work)
{
    if (gBackgroundQueue == nullptr) return;
    gBackgroundQueue->ScheduleMainThreadJob(&RunPostedWork, new std::function<void()>(std::move(work)));
}

unsigned GetJobQueueWorkerThreadCount()
{
    return gMainQueue ? gMainQueue->GetThreadCount() : 0;
}

bool ExecuteOneJobIfAny()
{
    return gMainQueue && gMainQueue->ExecuteOneJob();
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, uint32_t flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, uint32_t flags)
{
    // The dependency may be the same object as the fence: this call then finishes and empties it,
    // and the new job depends on nothing.
    SyncPrevious(fence);
    // Without a queue (the player makes none) the work runs here and now:
    // every fence it hands out is already done.
    if (gMainQueue == nullptr)
    {
        function(userData);
        fence = JobFence();
        return;
    }
    fence = MainQueue().ScheduleJob(function, userData, dependency.group, dependency.tag, flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, JobFunc combine, uint32_t flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, combine, JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
    const JobFence& dependency, uint32_t flags)
{
    SyncPrevious(fence);
    if (gMainQueue == nullptr)
    {
        for (unsigned i = 0; i < count; ++i)
            function(userData, i);
        // As in the queue, combine follows the last item and is skipped when count is 0.
        if (combine && count)
            combine(userData);
        fence = JobFence();
        return;
    }
    fence = MainQueue().ScheduleJobForEach(function, userData, count, combine, dependency.group, dependency.tag, flags);
}

void ScheduleJobList(JobFence& fence, const JobListEntry* jobs, unsigned count, uint32_t flags)
{
    ScheduleJobListDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleJobListDepends(JobFence& fence, const JobListEntry* jobs, unsigned count, const JobFence& dependency, uint32_t flags)
{
    // Returns before the sync, so an empty list leaves the fence on its former work. An empty
    // for-each instead waits for that work and empties the fence.
    if (count == 0)
        return;
    SyncPrevious(fence);
    if (gMainQueue == nullptr)
    {
        for (unsigned i = 0; i < count; ++i)
            jobs[i].function(jobs[i].userData);
        fence = JobFence();
        return;
    }
    fence = MainQueue().ScheduleJobList(jobs, count, dependency.group, dependency.tag, flags);
}

void SyncFence(JobFence& fence)
{
    SyncFenceNoClear(fence);
    fence = JobFence();
}

// May be called again for the same fence, even after its record was reused, since a tag the
// version has passed counts as complete.
void SyncFenceNoClear(const JobFence& fence)
{
    if (!fence.IsEmpty() && gMainQueue)
        MainQueue().WaitForJobGroup(fence.group, fence.tag);
}

bool IsFenceDone(const JobFence& fence)
{
    // The sentinel never runs, so the phase check below would report its fence as unfinished.
    if (gMainQueue && gMainQueue->IsNoDependency(fence.group))
        return true;
    return JobQueue::IsGroupDone(fence.group, fence.tag);
}
