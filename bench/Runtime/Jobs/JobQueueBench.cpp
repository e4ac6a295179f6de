// 10^5 empty jobs on 4 workers: the lock-free job queue against a plain
// mutex + condition-variable pool doing the same work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
const int kJobs = 100000;
const int kWorkers = 4;

void EmptyJob(void*)
{
}

void EmptyForEach(void*, unsigned)
{
}

// A plain pool in which one mutex guards the queue, the pending count and the quit flag. Push()
// wakes one worker, Run() takes jobs from the front, and WaitAll() sleeps until the count is back
// to zero.
class ConditionVariablePool
{
public:
    ConditionVariablePool()
    {
        for (int i = 0; i < kWorkers; ++i)
            m_Threads.emplace_back([this] { Run(); });
    }
    ~ConditionVariablePool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Set under the lock, so a worker cannot test the flag, miss the change and then sleep
            // through the notification.
            m_Quit = true;
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }
    void Push(void (*job)(void*), void* data)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Jobs.push_back({job, data});
            ++m_Pending;
        }
        // Notified after the lock is released, so the woken worker does not run straight into a
        // held mutex.
        m_Wake.notify_one();
    }
    void WaitAll()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Quit || !m_Jobs.empty(); });
            // Quitting comes before remaining work: jobs still queued are dropped, so call
            // WaitAll() before destruction if they must run.
            if (m_Quit)
                return;
            auto job = m_Jobs.front();
            m_Jobs.pop_front();
            // The job runs unlocked, letting other workers and Push() use the queue meanwhile.
            lock.unlock();
            job.first(job.second);
            lock.lock();
            if (--m_Pending == 0)
                m_Done.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<std::pair<void (*)(void*), void*>> m_Jobs;
    // Counts jobs queued or still running. An empty queue alone would not do for WaitAll(), since
    // the last job may not have finished.
    int m_Pending = 0;
    bool m_Quit = false;
    std::vector<std::thread> m_Threads;
};

struct JobSystemScope
{
    JobSystemScope()
    {
        // One more than the workers wanted, 5 for 4, and set before the job system is created.
        SetProcessorCountOverride(kWorkers + 1);
        CreateJobSystem();
    }
    ~JobSystemScope()
    {
        DestroyJobSystem();
        SetProcessorCountOverride(0);
    }
};

void BM_JobQueueSingleJobs(benchmark::State& state)
{
    JobSystemScope scope;
    // One fence a job, allocated outside the timing and used again in each iteration once synced.
    std::vector<JobFence> fences(kJobs);
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs; ++i)
            ScheduleJob(fences[i], &EmptyJob, nullptr, kScheduleImmediate);
        for (JobFence& f : fences)
            SyncFence(f);
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
// The jobs run on other threads, so the rate is based on wall time, not on the calling thread's
// CPU time.
BENCHMARK(BM_JobQueueSingleJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JobQueueForEach(benchmark::State& state)
{
    JobSystemScope scope;
    for (auto _ : state)
    {
        JobFence fence;
        // All 100,000 indices go out in one call under one fence, against one call and one fence
        // for each job above.
        ScheduleJobForEach(fence, &EmptyForEach, nullptr, kJobs, nullptr, kScheduleImmediate);
        SyncFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_JobQueueForEach)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConditionVariablePool(benchmark::State& state)
{
    // Built before the loop, so starting threads is not timed.
    ConditionVariablePool pool;
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs; ++i)
            pool.Push(&EmptyJob, nullptr);
        pool.WaitAll();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_ConditionVariablePool)->Unit(benchmark::kMillisecond)->UseRealTime();
}
