#pragma once

#include "Runtime/Jobs/JobFence.h"

class AtomicQueue;
class AtomicStack;
class JobQueue;

// Long-running work on 16 low-priority "BackgroundWorker" threads, and calls
// carried back to the main thread.
class BackgroundJobQueue
{
public:
    BackgroundJobQueue();
    // Lets the workers drain their queue; main-thread calls still queued are
    // dropped unrun.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    JobFence ScheduleJobDepends(JobFunc function, void* userData, const JobFence& dependency);
    // Any thread; the call runs on the main thread at the next ExecuteMainThreadJobs.
    void ScheduleMainThreadJob(JobFunc function, void* userData);
    // Once per frame on the main thread: runs queued calls in posting order.
    void ExecuteMainThreadJobs();

    JobQueue& GetQueue() { return *m_Queue; }

private:
    JobQueue* m_Queue;
    AtomicQueue* m_MainThreadJobs;
    AtomicStack* m_FreeMainThreadNodes;
};
