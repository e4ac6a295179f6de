#pragma once

// The hand-over between the main thread and the procedural-material worker:
// a main-to-worker queue handed over whole, a worker-to-main queue written
// under a lock the main thread never waits for, and the counters that say
// whether work is pending. The kit-facing work is the handlers'.

#include <atomic>
#include <cstdint>
#include <functional>
#include <semaphore>
#include <thread>
#include <vector>

struct SubstanceCommand
{
    int32_t kind = 4; // 4: nothing
    uint64_t argument = 0;
    uint8_t payload[16] = {};
};

class SubstanceQueues
{
public:
    typedef std::function<void(SubstanceCommand&)> Handler;
    // `onMain` runs worker-to-main commands on the main thread, `onWorker`
    // main-to-worker commands on the worker thread this starts.
    SubstanceQueues(Handler onMain, Handler onWorker);
    ~SubstanceQueues();
    SubstanceQueues(const SubstanceQueues&) = delete;
    SubstanceQueues& operator=(const SubstanceQueues&) = delete;

    // Main thread only.
    void PostToWorker(const SubstanceCommand& command);
    // The main thread's step: drains the worker's commands when the lock is
    // free and hands its own queue over when the worker is idle.
    void Update();
    // Any thread; the main thread drives the updates meanwhile.
    void WaitForAll(bool onMainThread);

    // Worker only. With `lock`, takes and releases the lock around the push;
    // otherwise the caller holds it (a group of posts under one hold).
    void PostToMain(const SubstanceCommand& command, bool lock);
    void LockMainQueue();
    void UnlockMainQueue();

    bool IsProcessing() const;
    bool IsWorkerBusy() const { return m_WorkerBusy.load() > 0; }
    // Main thread: the commands not yet handed to the worker.
    std::vector<SubstanceCommand>& QueuedForWorker() { return m_ToWorker; }
    // Outputs and fences waiting elsewhere also keep the system busy.
    std::atomic<int32_t> pendingOutputs { 0 };
    std::atomic<int32_t> pendingFences { 0 };

private:
    void ProcessCommands(std::vector<SubstanceCommand>& list, Handler& handler);
    void WorkerLoop();

    Handler m_OnMain, m_OnWorker;
    std::vector<SubstanceCommand> m_ToWorker, m_WorkerBatch, m_ToMain;
    std::atomic<int32_t> m_PendingCommands { 0 };
    std::atomic<int32_t> m_WorkerBusy { 0 };
    std::atomic<int32_t> m_MainLock { 0 };
    std::atomic<int32_t> m_LockWaiter { 0 };
    std::atomic<bool> m_Stop { false };
    std::counting_semaphore<> m_WorkerWake { 0 };
    std::counting_semaphore<> m_MainWait { 0 };
    std::thread m_Worker;
};

// The kit's resource record: processor slots and the memory budget.
enum { kSubstanceResourceRecordSize = 112, kSubstanceProcessorSlots = 32 };
void FillSubstanceResourceRecord(uint8_t record[kSubstanceResourceRecordSize], int processorUse, int processors, uint64_t budget);
// 64, 128 or 256 MiB for indices 0 to 2, 0 for 3, 1 byte above.
uint64_t SubstanceMemoryBudget(int index);
