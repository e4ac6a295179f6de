/*
 * Passes command lists between the main thread and one worker thread and counts unfinished work.
 * Main-thread posts gather in one vector, which Update swaps whole into the worker's batch once
 * the worker is idle; worker posts gather in another under a flag lock that Update only tries to
 * take. A command stays counted from its post until its handler returns, and WaitForAll polls that
 * count.
 */
#include "Runtime/Shaders/Substance/SubstanceQueues.h"

#include <chrono>
#include <cstring>

SubstanceQueues::SubstanceQueues(Handler onMain, Handler onWorker)
    : m_OnMain(std::move(onMain)), m_OnWorker(std::move(onWorker))
{
    m_Worker = std::thread([this] { WorkerLoop(); });
}

SubstanceQueues::~SubstanceQueues()
{
    // The flag is set before the wake; otherwise the worker could see it clear, sleep again and
    // leave join waiting.
    m_Stop.store(true);
    m_WorkerWake.release();
    m_Worker.join();
}

void SubstanceQueues::WorkerLoop()
{
    for (;;)
    {
        m_WorkerWake.acquire();
        if (m_Stop.load())
            return;
        // The batch must be empty before the busy flag falls, because Update may then swap the
        // vector from the main thread.
        ProcessCommands(m_WorkerBatch, m_OnWorker);
        m_WorkerBusy.store(0);
    }
}

void SubstanceQueues::ProcessCommands(std::vector<SubstanceCommand>& list, Handler& handler)
{
    // The size is read again each time: a handler may append to the list.
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Copied, since an append by the handler can reallocate the list.
        SubstanceCommand command = list[i];
        if (command.kind >= 0 && command.kind <= 14 && handler)
            handler(command);
        // Counted down after the handler, so work it posts is counted first and the total does not
        // touch zero in between.
        m_PendingCommands.fetch_sub(1);
    }
    if (list.size() <= 32)
        list.clear();
    else
        std::vector<SubstanceCommand>().swap(list);
}

void SubstanceQueues::PostToWorker(const SubstanceCommand& command)
{
    m_PendingCommands.fetch_add(1);
    m_ToWorker.push_back(command);
}

void SubstanceQueues::LockMainQueue()
{
    for (;;)
    {
        int32_t free = 0;
        if (m_MainLock.compare_exchange_strong(free, 1))
            return;
        m_LockWaiter.store(1);
        // The holder may have released between the attempt and the flag: try again soon.
        m_MainWait.try_acquire_for(std::chrono::milliseconds(1));
    }
}

void SubstanceQueues::UnlockMainQueue()
{
    m_MainLock.store(0);
}

void SubstanceQueues::PostToMain(const SubstanceCommand& command, bool lock)
{
    if (lock)
        LockMainQueue();
    m_PendingCommands.fetch_add(1);
    m_ToMain.push_back(command);
    if (lock)
        UnlockMainQueue();
}

void SubstanceQueues::Update()
{
    int32_t free = 0;
    if (m_MainLock.compare_exchange_strong(free, 1))
    {
        ProcessCommands(m_ToMain, m_OnMain);
        m_MainLock.store(0);
        if (m_LockWaiter.exchange(0) == 1)
            m_MainWait.release();
    }
    int32_t idle = 0;
    if (!m_ToWorker.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_ToWorker.swap(m_WorkerBatch);
        m_WorkerWake.release();
    }
}

bool SubstanceQueues::IsProcessing() const
{
    return m_PendingCommands.load() > 0 || pendingOutputs.load() > 0 || pendingFences.load() > 0;
}

void SubstanceQueues::WaitForAll(bool onMainThread)
{
    while (IsProcessing())
    {
        if (onMainThread)
            Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FillSubstanceResourceRecord(uint8_t record[kSubstanceResourceRecordSize], int processorUse, int processors, uint64_t budget)
{
    std::memset(record, 0, kSubstanceResourceRecordSize);
    const int p = processors < 1 ? 1 : processors;
    // With 8 processors and processorUse 2, slots 0 to 3 get 9 and slots 4 to 31 get 1. One
    // processor gives half = 1, which keeps slot 0 in use.
    const int half = p / 2 < 1 ? 1 : p / 2;
    for (int slot = 0; slot < kSubstanceProcessorSlots; ++slot)
    {
        const bool idle = (processorUse == 1 && slot != 0) || (processorUse == 2 && slot >= half);
        record[4 + slot] = idle ? 1 : 9;
    }
    // Lowest byte first on any host: 0x4000000 puts 4 in record[75].
    for (int i = 0; i < 8; ++i)
        record[72 + i] = uint8_t(budget >> (8 * i));
}

uint64_t SubstanceMemoryBudget(int index)
{
    static const uint64_t kBudgets[4] = { 0x4000000, 0x8000000, 0x10000000, 0 };
    return index >= 0 && index <= 3 ? kBudgets[index] : 1;
}
