#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Jobs/JobFence.h"

class AtomicStack;
class AtomicQueue;
class CappedSemaphore;
class Thread;
struct JobInfo;

// A pool of worker threads running job groups. Groups may depend on another
// group's fence; a thread waiting for a fence runs queued jobs meanwhile and
// only the main thread ever sleeps in a wait. Group and job records are
// recycled through process-wide free lists.
class JobQueue
{
public:
    enum QuitMode
    {
        kRunning = 0,
        kStopAtOnce = 1,
        kStopWhenIdle = 2
    };

    // firstProcessor -1 means no processor preference; flags are recorded only.
    JobQueue(unsigned threadCount, size_t tempAllocatorSize, int firstProcessor, unsigned flags,
        const char* groupName, const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void Shutdown(QuitMode mode);
    void SetThreadPriority(int priority);

    JobFence ScheduleJob(JobFunc function, void* userData, JobGroup* dependency, uint32_t dependencyTag, uint32_t flags);
    JobFence ScheduleJobForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
        JobGroup* dependency, uint32_t dependencyTag, uint32_t flags);
    JobFence ScheduleJobList(const JobListEntry* jobs, unsigned count, JobGroup* dependency, uint32_t dependencyTag, uint32_t flags);

    void WaitForJobGroup(JobGroup* group, uint32_t tag);
    static bool IsGroupDone(const JobGroup* group, uint32_t tag);

    // Unpublished groups (queued bit set) chained after `previous` when given;
    // KickGroups hands such a chain to the workers in one step.
    JobGroup* CreateSingleJobGroup(JobFunc function, void* userData, JobGroup* dependency, uint32_t dependencyTag, JobGroup* previous);
    JobGroup* CreateForEachJobGroupChained(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
        JobGroup* dependency, uint32_t dependencyTag, JobGroup* previous);
    void KickGroups(JobGroup* first, JobGroup* last);
    static unsigned GetGroupJobCount(const JobGroup* group);
    // The fence tag of a group that is created and not yet complete.
    static uint32_t GetGroupTag(const JobGroup* group);

    // Runs one ready job, else starts one pending group; false when there was neither.
    bool ExecuteOneJob();

    unsigned GetThreadCount() const { return m_ThreadCount; }
    JobFence GetSentinelFence() const { return JobFence(m_SentinelGroup, m_SentinelTag); }
    bool IsNoDependency(const JobGroup* group) const { return group == nullptr || group == m_SentinelGroup; }
    const char* GetGroupName() const { return m_GroupName; }

private:
    JobGroup* CreateJobGroup(unsigned count, JobGroup* dependency, uint32_t dependencyTag);
    JobGroup* CreateForEachGroup(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
        JobGroup* dependency, uint32_t dependencyTag);
    JobFence ScheduleGroup(JobGroup* group, uint32_t flags);
    int StartGroup(JobGroup* group, JobInfo* first, uint64_t version, uint32_t decrement, bool runFirst);
    void AddJobsToDependency(JobGroup* group, JobInfo* first, JobInfo* last);
    bool ExecuteJob(JobInfo* job, uint64_t completeVersion, uint32_t decrement);
    bool ExecuteReadyJob();
    bool StartPendingGroup();
    void HelpUntilComplete(JobGroup* group, uint32_t tag);
    void PushReady(JobInfo* first, JobInfo* last);
    void WakeWorkers(unsigned jobCount);
    void ReleaseQueuedGroup(JobGroup* group);
    static void* WorkerLoop(void* queue);

    AtomicStack* m_ReadyJobs;
    AtomicQueue* m_PendingGroups;
    JobGroup* m_SentinelGroup;
    uint32_t m_SentinelTag;
    unsigned m_ThreadCount;
    Thread* m_Threads;
    unsigned m_StartedThreads;
    CappedSemaphore* m_WakeSemaphore;
    std::atomic<int32_t> m_PendingJobCount;
    std::atomic<int32_t> m_ActiveWorkerCount;
    std::atomic<int> m_QuitMode;
    const char* m_GroupName;
    [[maybe_unused]] const char* m_ThreadName;
};

// Workers of the main queue for a requested thread count (-1: processors - 1),
// clamped to 0..128 and then raised to at least 1.
unsigned JobWorkerCount(int requestedThreads, int processorCount);

// The processor count the host reports, asked once and kept. Tests may inject
// a count (0 restores the host's answer).
int GetProcessorCount();
void SetProcessorCountOverride(int count);

// Fence tag arithmetic, safe across wrap-around of the 32-bit tag.
enum JobGroupPhase
{
    kGroupNotStarted,
    kGroupStarted,
    kGroupComplete
};
JobGroupPhase JobGroupPhaseForTag(uint64_t version, uint32_t tag);
