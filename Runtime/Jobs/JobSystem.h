#pragma once

#include <functional>

#include "Runtime/Jobs/JobFence.h"

class JobQueue;
class BackgroundJobQueue;

// The engine's queues: the main queue ("Voror Job System", "Worker Thread")
// and the background queue.
void CreateJobSystem();
void DestroyJobSystem();
// Only the background queue (its workers and the main-thread calls), for a
// program that runs without the main queue; nothing when it exists already.
void CreateBackgroundJobQueue();
// Only the main queue; threads -1 means processors - 1.
void CreateJobQueue(const char* groupName, const char* threadName, int threads);
JobQueue* GetJobQueue();
BackgroundJobQueue* GetBackgroundJobQueue();
unsigned GetJobQueueWorkerThreadCount();
bool ExecuteOneJobIfAny();
// Work for the main thread, run with the background queue's main-thread
// jobs (once a frame in the player); dropped when there is no such queue.
void PostToMainThread(std::function<void()> work);

// Scheduling on the main queue. A fence that still holds work is completed
// first; an empty dependency fence means none.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, uint32_t flags = kScheduleDeferred);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, uint32_t flags = kScheduleDeferred);
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
    uint32_t flags = kScheduleDeferred);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
    const JobFence& dependency, uint32_t flags = kScheduleDeferred);
void ScheduleJobList(JobFence& fence, const JobListEntry* jobs, unsigned count, uint32_t flags = kScheduleDeferred);
void ScheduleJobListDepends(JobFence& fence, const JobListEntry* jobs, unsigned count, const JobFence& dependency,
    uint32_t flags = kScheduleDeferred);

void SyncFence(JobFence& fence);
void SyncFenceNoClear(const JobFence& fence);
bool IsFenceDone(const JobFence& fence);
