/*
 * Checks the job queue from its small rules up to a random load. Worker counts and version tags
 * are compared with tables; the other tests build a ScopedJobSystem, schedule jobs that write to a
 * record on the test's stack, and wait on fences before reading it. Ordering tests hold the only
 * worker in a blocking job, so that what runs next is decided by the waiting thread. The stress
 * test checks run counts, dependency order and leaked allocations, and the last test covers calls
 * posted back to the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"

namespace
{
TEST(JobWorkerCount, FollowsProcessorCountWithinLimits)
{
    struct Case { int requested, processors; unsigned expected; };
    // A request of -1 means one worker fewer than the processors, but at least 1. Other requests
    // are taken as given within 1 to 128, so 0 becomes 1 and 500 becomes 128.
    const Case cases[] = {
        {-1, 1, 1}, {-1, 2, 1}, {-1, 8, 7}, {-1, 200, 128}, {0, 8, 1}, {3, 8, 3}, {500, 8, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, JobWorkerCount(c.requested, c.processors)) << c.requested << " " << c.processors;
}

TEST(JobGroupPhase, TagsCompareAcrossWrapAround)
{
    struct Case { uint64_t version; uint32_t tag; JobGroupPhase expected; };
    // A group has not started while its version is two below the tag, has started at one below,
    // and is complete from the tag onwards. For tag 0 the two versions before it are 0xFFFFFFFE
    // and 0xFFFFFFFF, so a plain less-than on the low 32 bits would give the wrong phase.
    const Case cases[] = {
        {0, 2, kGroupNotStarted},
        {1, 2, kGroupStarted},
        {2, 2, kGroupComplete},
        {40, 2, kGroupComplete},
        {0xFFFFFFFEull, 0, kGroupNotStarted},
        {0xFFFFFFFFull, 0, kGroupStarted},
        {0x100000000ull, 0, kGroupComplete},
        // Versions past 2^32: the tag is the version's low 32 bits plus two.
        {0x100000000ull, 2, kGroupNotStarted},
        {0x100000001ull, 2, kGroupStarted},
        {0x500000002ull, 2, kGroupComplete},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, JobGroupPhaseForTag(c.version, c.tag)) << std::hex << c.version << " " << c.tag;
}

void Increment(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

struct ForEachRecord
{
    std::atomic<int> jobs{0};
    std::atomic<int> combines{0};
    // Plain int, written by the combine and read only once the work is known to be finished. It
    // stays -1 if the combine never ran.
    int jobsSeenByCombine = -1;
};

void ForEachJob(void* user, unsigned)
{
    static_cast<ForEachRecord*>(user)->jobs.fetch_add(1);
}

void ForEachCombine(void* user)
{
    ForEachRecord* r = static_cast<ForEachRecord*>(user);
    r->jobsSeenByCombine = r->jobs.load();
    r->combines.fetch_add(1);
}

TEST(JobQueue, EmptyFencesAndEmptyForEach)
{
    ScopedJobSystem system(4);
    JobFence fence;
    EXPECT_TRUE(IsFenceDone(fence));
    SyncFence(fence);

    ForEachRecord record;
    // With no iterations the combine is skipped as well, and the fence stays empty.
    ScheduleJobForEach(fence, &ForEachJob, &record, 0, &ForEachCombine);
    EXPECT_TRUE(fence.IsEmpty());
    SyncFence(fence);
    EXPECT_EQ(0, record.combines.load());

    ScheduleJobList(fence, nullptr, 0);
    EXPECT_TRUE(fence.IsEmpty());
}

TEST(JobQueue, WithoutAQueueScheduledWorkRunsAtOnceOnTheCaller)
{
    // Relies on earlier tests having destroyed their job systems; with a live queue the immediate
    // results below would not be certain.
    ASSERT_EQ(GetJobQueue(), nullptr);
    ForEachRecord record;
    JobFence fence;
    ScheduleJobForEach(fence, &ForEachJob, &record, 3, &ForEachCombine);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(record.jobs.load(), 3);
    EXPECT_EQ(record.jobsSeenByCombine, 3);
    ScheduleJob(fence, [](void* user) { static_cast<ForEachRecord*>(user)->jobs.fetch_add(10); }, &record);
    const JobListEntry list[] = { { &ForEachCombine, &record } };
    ScheduleJobList(fence, list, 1);
    EXPECT_EQ(record.jobs.load(), 13);
    // One combine came from the for-each and the second from the list, where it was scheduled as
    // an ordinary job.
    EXPECT_EQ(record.combines.load(), 2);
    EXPECT_TRUE(IsFenceDone(fence));
    SyncFence(fence);
}

TEST(JobQueue, ForEachCombineRunsOnceAfterLastJobBeforeWaitersLeave)
{
    ScopedJobSystem system(4);
    for (uint32_t flags : {uint32_t(kScheduleDeferred), uint32_t(kScheduleImmediate)})
    {
        ForEachRecord record;
        JobFence fence;
        ScheduleJobForEach(fence, &ForEachJob, &record, 5, &ForEachCombine, flags);
        SyncFence(fence);
        EXPECT_TRUE(fence.IsEmpty());
        EXPECT_EQ(1, record.combines.load());
        // Seeing 5 shows that the combine ran after the last job; reading it right after SyncFence
        // shows that it ran before the wait ended.
        EXPECT_EQ(5, record.jobsSeenByCombine);
    }
}

struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
};

void BlockUntilOpen(void* user)
{
    Gate* gate = static_cast<Gate*>(user);
    gate->entered = true;
    // Keeps its worker busy until the test opens the gate, so open must be set before anyone waits
    // on this job's fence, or the wait never ends.
    while (!gate->open.load())
        std::this_thread::yield();
}

struct OrderLog
{
    std::atomic<int> next{0};
    int dependencyAt = -1;
    int dependentAt = -1;
    std::thread::id dependencyThread;
};

void DependencyJob(void* user)
{
    OrderLog* log = static_cast<OrderLog*>(user);
    log->dependencyAt = log->next++;
    log->dependencyThread = std::this_thread::get_id();
}

void DependentJob(void* user)
{
    OrderLog* log = static_cast<OrderLog*>(user);
    log->dependentAt = log->next++;
}

TEST(JobQueue, WaitingOnDependentRunsUnstartedDependencyFirst)
{
    // One worker, held by a blocking job: nothing else is started unless the
    // waiting thread does it.
    ScopedJobSystem system(1);
    ASSERT_EQ(1u, GetJobQueueWorkerThreadCount());
    Gate gate;
    JobFence blocker;
    ScheduleJob(blocker, &BlockUntilOpen, &gate);
    // Wait until the worker is really inside the blocker. Otherwise it could still be free to take
    // the dependency, and the thread check below would fail at random.
    while (!gate.entered.load())
        std::this_thread::yield();

    OrderLog log;
    JobFence dependency, dependent;
    ScheduleJob(dependency, &DependencyJob, &log);
    ScheduleJobDepends(dependent, &DependentJob, &log, dependency);
    EXPECT_FALSE(IsFenceDone(dependency));
    SyncFence(dependent);
    EXPECT_EQ(0, log.dependencyAt);
    EXPECT_EQ(1, log.dependentAt);
    EXPECT_EQ(std::this_thread::get_id(), log.dependencyThread);
    EXPECT_TRUE(IsFenceDone(dependency));

    gate.open = true;
    SyncFence(blocker);
}

TEST(JobQueue, SchedulingIntoBusyFenceCompletesItsWorkFirst)
{
    ScopedJobSystem system(1);
    Gate gate;
    JobFence blocker;
    ScheduleJob(blocker, &BlockUntilOpen, &gate);
    while (!gate.entered.load())
        std::this_thread::yield();

    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, &Increment, &counter);
    // The copy keeps the first job's group and tag, since the next call reuses fence for the
    // second job.
    JobFence first = fence;
    ScheduleJob(fence, &Increment, &counter);
    // The first job ran on this thread before the second was scheduled.
    EXPECT_TRUE(IsFenceDone(first));
    EXPECT_GE(counter.load(), 1);
    SyncFence(fence);
    EXPECT_EQ(2, counter.load());
    gate.open = true;
    SyncFence(blocker);
}

// Random graph: every job records that it ran; every job checks that the
// group it depends on had finished all its jobs.
struct StressGroup
{
    int firstJob = 0;
    int jobCount = 0;
    int dependsOn = -1;
    std::atomic<int> finished{0};
};

struct StressState
{
    // Atomics can be neither copied nor moved, so the vector gets its final size in the
    // constructor and must not grow.
    std::vector<std::atomic<int>> runs;
    std::unique_ptr<StressGroup[]> groups;
    std::atomic<int> orderViolations{0};
    explicit StressState(int jobs, int groupCount) : runs(jobs), groups(new StressGroup[groupCount]) {}
};

struct StressJob
{
    StressState* state;
    int group;
};

// The dependency is checked before the job records anything, and finished is raised last, so a
// dependant that sees the full jobCount also sees every run already marked. Index 3 of a group
// whose firstJob is 40 marks runs[43].
void RunStressJob(StressState* s, int groupIndex, unsigned index)
{
    StressGroup& g = s->groups[groupIndex];
    if (g.dependsOn >= 0)
    {
        StressGroup& d = s->groups[g.dependsOn];
        if (d.finished.load() != d.jobCount)
            s->orderViolations++;
    }
    s->runs[g.firstJob + index]++;
    g.finished++;
}

void StressForEach(void* user, unsigned index)
{
    StressJob* j = static_cast<StressJob*>(user);
    RunStressJob(j->state, j->group, index);
}

// Marks index 0 only, so it fits groups of exactly one job.
void StressSingle(void* user)
{
    StressJob* j = static_cast<StressJob*>(user);
    RunStressJob(j->state, j->group, 0);
}

size_t ThreadLabelAllocations()
{
    return GetMemoryManager().GetAllocator(kMemThread)->GetNumberOfAllocations();
}

struct StressCase
{
    int processors;
    int jobs;
};

class JobStress : public ::testing::TestWithParam<StressCase>
{
};

TEST_P(JobStress, RandomDependenciesRunEveryJobExactlyOnce)
{
    const int processors = GetParam().processors;
    // Sanitizer builds take a tenth of the jobs.
#if defined(VR_SANITIZED)
    const int totalJobs = GetParam().jobs / 10;
#else
    const int totalJobs = GetParam().jobs;
#endif
    // A fixed seed per processor count builds the same graph on each run, though the threads may
    // still interleave differently.
    std::mt19937 random(1234u + processors);
    std::vector<int> sizes;
    for (int placed = 0; placed < totalJobs;)
    {
        // About a quarter of the groups hold one job and the rest 1 to 40. The minimum trims the
        // last group so that the sizes add up to totalJobs exactly.
        int n = std::min<int>(totalJobs - placed, random() % 4 == 0 ? 1 : 1 + random() % 40);
        sizes.push_back(n);
        placed += n;
    }
    const int groupCount = static_cast<int>(sizes.size());
    StressState state(totalJobs, groupCount);
    std::vector<StressJob> jobs(groupCount);

    const size_t allocationsBefore = ThreadLabelAllocations();
    {
        // The inner block destroys the job system before allocations are counted again, so
        // anything still held then is a leak.
        ScopedJobSystem system(processors);
        ASSERT_EQ(JobWorkerCount(-1, processors), GetJobQueueWorkerThreadCount());
        std::vector<JobFence> fences(groupCount);
        int firstJob = 0;
        for (int i = 0; i < groupCount; ++i)
        {
            // Fill in the group and its StressJob before scheduling: a worker may read them as
            // soon as the job is queued.
            StressGroup& g = state.groups[i];
            g.firstJob = firstJob;
            g.jobCount = sizes[i];
            firstJob += sizes[i];
            jobs[i] = StressJob{&state, i};
            JobFence dependency;
            if (i > 0 && random() % 3 != 0)
            {
                // Mostly recent groups (often still queued), sometimes old ones.
                int back = 1 + (random() % 2 ? random() % 8 : random() % i);
                // The step back can pass the first group, so it is clamped: at i = 3 a step of 8
                // gives -5, which becomes 0. An index below i also keeps the graph free of cycles.
                g.dependsOn = std::max(0, i - back);
                // A fence that was already waited on is empty by now. That is still correct,
                // because its group has finished and there is nothing left to depend on.
                dependency = fences[g.dependsOn];
            }
            uint32_t flags = random() % 2 ? kScheduleImmediate : kScheduleDeferred;
            if (sizes[i] == 1 && random() % 2)
                ScheduleJobDepends(fences[i], &StressSingle, &jobs[i], dependency, flags);
            else
                ScheduleJobForEachDepends(fences[i], &StressForEach, &jobs[i], sizes[i], nullptr, dependency, flags);
            // Keep a bounded amount of work in flight.
            if (i >= 512 && i % 64 == 0)
                SyncFence(fences[i - 512]);
        }
        // The loop above waited only on every 64th group, starting from 0, so the rest are waited
        // on here while state and jobs are still alive.
        for (JobFence& f : fences)
            SyncFence(f);
    }
    EXPECT_EQ(allocationsBefore, ThreadLabelAllocations()) << "job records or threads leaked";

    // Counts jobs that were skipped as well as jobs that ran more than once.
    int wrong = 0;
    for (int i = 0; i < totalJobs; ++i)
        wrong += state.runs[i].load() != 1;
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(0, state.orderViolations.load());
}

// 200 processors give 128 workers that mostly take turns yielding on a few
// cores, so that case runs a tenth of the jobs to stay within seconds.
INSTANTIATE_TEST_SUITE_P(ProcessorCounts, JobStress,
    ::testing::Values(StressCase{1, 1000000}, StressCase{2, 1000000}, StressCase{8, 1000000}, StressCase{200, 50000}));

struct MainThreadOrder
{
    std::vector<int> seen;
    std::thread::id runner;
};

struct Posted
{
    MainThreadOrder* order;
    int value;
};

void RecordOnMainThread(void* user)
{
    Posted* p = static_cast<Posted*>(user);
    p->order->seen.push_back(p->value);
    p->order->runner = std::this_thread::get_id();
}

struct PosterData
{
    std::vector<Posted>* posts;
};

void PostFromBackground(void* user)
{
    // Each call carries a pointer into the vector, so posts must not grow or go away until the
    // calls have run.
    for (Posted& p : *static_cast<PosterData*>(user)->posts)
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&RecordOnMainThread, &p);
}

TEST(BackgroundJobQueue, MainThreadCallsRunInPostingOrderOnTheCaller)
{
    ScopedJobSystem system(4);
    MainThreadOrder order;
    std::vector<Posted> posts;
    for (int i = 0; i < 100; ++i)
        posts.push_back(Posted{&order, i});
    PosterData data{&posts};
    JobFence fence = GetBackgroundJobQueue()->ScheduleJobDepends(&PostFromBackground, &data, JobFence());
    GetBackgroundJobQueue()->GetQueue().WaitForJobGroup(fence.group, fence.tag);
    // The wait proves that all 100 calls were posted; the empty list proves that posting alone ran
    // none of them.
    EXPECT_TRUE(order.seen.empty());
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    ASSERT_EQ(100u, order.seen.size());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i, order.seen[i]);
    EXPECT_EQ(std::this_thread::get_id(), order.runner);

    // Recycled nodes serve later posts; calls left unrun at shutdown are dropped.
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&RecordOnMainThread, &posts[0]);
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ(101u, order.seen.size());
    // This call must be dropped, not run: order and posts are declared after system, so they are
    // destroyed before it shuts down.
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&RecordOnMainThread, &posts[0]);
}
}

