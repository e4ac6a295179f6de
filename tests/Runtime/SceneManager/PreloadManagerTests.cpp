/*
 * Exercises the preload manager, which runs one half of an operation on a loading thread and
 * integrates and finishes it on the main thread, and the block queue that passes records from one
 * producer to one consumer. RecordedOperation logs a line from each half, so a test can compare
 * the order of the work, and its flags let a test hold an operation at a chosen point. The tests
 * share the manager from GetPreloadManager, so each one must finish its operations before its
 * local log goes away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/SceneManager/LockFreeBlockQueue.h"
#include "Runtime/SceneManager/PreloadManager.h"

namespace
{
// Records its halves; its integration can be held back and it can ask for
// immediate completion or stop further loading.
class RecordedOperation : public PreloadManagerOperation
{
public:
    // The log is kept by reference, so it has to outlive the operation.
    RecordedOperation(std::string name, std::vector<std::string>& log, int priority = 0) : m_Name(std::move(name)), m_Log(log)
    {
        SetPriority(priority);
    }
    std::atomic<bool> integrated{ true };
    bool immediate = false;
    bool further = true;
    int priorityWhenFinished = -1;
    // Set on the loading thread and polled by the test. It is stored after the log line, so
    // whoever sees true also finds the "run" line in the log.
    std::atomic<bool> ran{ false };

    bool RequiresImmediateCompletion() const override { return immediate; }
    bool AllowsFurtherLoading() const override { return further; }

protected:
    void RunOnLoadingThread() override
    {
        Append("run " + m_Name);
        ran.store(true);
    }
    // Ignores the budget. False leaves the operation loaded but unfinished, to be tried again in a
    // later update.
    bool IntegrateWithinBudget(int) override { return integrated.load(); }
    void FinishOnMainThread() override
    {
        Append("finish " + m_Name);
        // Sampled here because a raised priority is lowered again before the update returns, so
        // the test could not see it afterwards.
        priorityWhenFinished = GetPreloadManager().GetThreadPriority();
    }

private:
    void Append(const std::string& line)
    {
        // Static, so that there is one lock for all operations: several of them share a log, and
        // their halves run on different threads.
        static std::mutex mutex;
        std::lock_guard<std::mutex> lock(mutex);
        m_Log.push_back(line);
    }
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

// Plays the main thread's part until the condition holds. After ten seconds it returns without
// failing, so the caller's next expectation has to notice a timeout.
void PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(PreloadManager, BudgetTableByThreadPriority)
{
    // Priorities past the listed ones, here 5 and the largest unsigned value, get the same budget
    // of 4 as priorities 1 and 3.
    const struct
    {
        unsigned priority;
        int budget;
    } kCases[] = { { 0, 2 }, { 1, 4 }, { 2, 10 }, { 3, 4 }, { 4, 50 }, { 5, 4 }, { 0xFFFFFFFFu, 4 } };
    for (const auto& c : kCases)
        EXPECT_EQ(c.budget, PreloadManager::GetIntegrationBudget(c.priority)) << c.priority;
    EXPECT_EQ(1, GetPreloadManager().GetThreadPriority());
}

TEST(PreloadManager, HighestPriorityRunsFirstAndTiesKeepQueueOrder)
{
    std::vector<std::string> log;
    auto a = std::make_shared<RecordedOperation>("a", log, 0);
    auto b = std::make_shared<RecordedOperation>("b", log, 5);
    auto c = std::make_shared<RecordedOperation>("c", log, 5);
    auto d = std::make_shared<RecordedOperation>("d", log, 0);
    // Pointers to the shared pointers rather than copies, since a copy would raise the use count
    // that is expected to be 1 below.
    std::shared_ptr<RecordedOperation>* ops[] = { &a, &b, &c, &d };
    // Queued before the thread starts: it starts with the first integration.
    for (auto* op : ops)
        GetPreloadManager().AddToQueue(*op);
    GetPreloadManager().WaitForAllOperations();
    // The two threads may interleave run and finish lines differently each time, so each kind is
    // compared on its own. rfind with position 0 is a prefix test.
    std::vector<std::string> runs, finishes;
    for (const std::string& line : log)
        (line.rfind("run ", 0) == 0 ? runs : finishes).push_back(line);
    EXPECT_EQ(runs, (std::vector<std::string>{ "run b", "run c", "run a", "run d" }));
    EXPECT_EQ(finishes, (std::vector<std::string>{ "finish b", "finish c", "finish a", "finish d" }));
    for (auto* p : ops)
    {
        const std::shared_ptr<RecordedOperation>& op = *p;
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(1.f, op->GetProgress());
        EXPECT_EQ(1, op.use_count()) << "the queue released its reference";
    }
}

TEST(PreloadManager, AnOperationNotIntegratedHoldsBackEveryLaterOne)
{
    std::vector<std::string> log;
    auto first = std::make_shared<RecordedOperation>("first", log);
    auto second = std::make_shared<RecordedOperation>("second", log);
    first->integrated = false;
    GetPreloadManager().AddToQueue(first);
    GetPreloadManager().AddToQueue(second);
    // Waiting for the second one to be loaded shows that only the first still holds it back in the
    // updates that follow.
    PumpUntil([&] { return second->GetState() == PreloadManagerOperation::kStateLoaded; });
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(first->IsDone());
    EXPECT_FALSE(second->IsDone()) << "finished strictly in the order taken";
    first->integrated = true;
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
}

TEST(PreloadManager, ImmediateCompletionWaitsForAllAtTheWaitingPriority)
{
    std::vector<std::string> log;
    auto plain = std::make_shared<RecordedOperation>("plain", log);
    auto urgent = std::make_shared<RecordedOperation>("urgent", log);
    urgent->immediate = true;
    GetPreloadManager().AddToQueue(plain);
    GetPreloadManager().AddToQueue(urgent);
    // A single update, with no pumping: it has to block until the urgent operation is finished,
    // and the plain one queued ahead of it must finish first.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(plain->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_EQ(4, urgent->priorityWhenFinished);
    EXPECT_EQ(1, GetPreloadManager().GetThreadPriority());
}

TEST(PreloadManager, AnOperationStoppingFurtherLoadingBlocksTheThreadUntilFinished)
{
    std::vector<std::string> log;
    auto sweep = std::make_shared<RecordedOperation>("sweep", log);
    auto later = std::make_shared<RecordedOperation>("later", log);
    sweep->further = false;
    sweep->integrated = false;
    GetPreloadManager().AddToQueue(sweep);
    GetPreloadManager().AddToQueue(later);
    PumpUntil([&] { return sweep->GetState() == PreloadManagerOperation::kStateLoaded; });
    // Gives the loading thread time to start the later operation if it were not blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(later->ran.load()) << "the thread waits for the main thread";
    sweep->integrated = true;
    PumpUntil([&] { return later->IsDone(); });
    EXPECT_EQ(log, (std::vector<std::string>{ "run sweep", "finish sweep", "run later", "finish later" }));
}

TEST(PreloadManager, ShutdownFinishesWhatTheThreadTookAndDropsTheRest)
{
    std::vector<std::string> log;
    auto taken = std::make_shared<RecordedOperation>("taken", log);
    taken->integrated = true;
    // The pump waits for the loading half only, so the operation may or may not be finished when
    // Shutdown is called; it must be done afterwards in both cases.
    GetPreloadManager().AddToQueue(taken);
    PumpUntil([&] { return taken->ran.load(); });
    GetPreloadManager().Shutdown();
    EXPECT_TRUE(taken->IsDone());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());

    // The manager starts again on new work.
    auto again = std::make_shared<RecordedOperation>("again", log);
    GetPreloadManager().AddToQueue(again);
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(again->IsDone());
}

struct FenceSized
{
    uint64_t fence[2];
    int32_t id;
    int32_t padding;
};
static_assert(sizeof(FenceSized) == 24, "the fence entries of the loading queue");

TEST(LockFreeBlockQueue, EntriesNeverWrapAndFullBlocksDoubleTheCapacity)
{
    // The trace in bytes: entries 0 and 1 take 0 to 48, and entry 2 needs 24 where 16 are left.
    // The skipped tail counts as used, hence 64 + 24 = 88 in use out of 128.
    LockFreeBlockQueue queue(64);
    EXPECT_EQ(64u, queue.GetTotalCapacity());
    FenceSized entry{};
    for (int i = 0; i < 3; ++i)
    {
        entry.id = i;
        ASSERT_TRUE(queue.Push(&entry, sizeof(entry)));
    }
    // Two entries fill 48 bytes; the 16-byte tail is skipped and the third goes to a new block.
    EXPECT_EQ(2u, queue.GetBlockCount());
    EXPECT_EQ(128u, queue.GetTotalCapacity());
    EXPECT_EQ(64u + 24u, queue.GetBytesInUse());
    for (int i = 0; i < 3; ++i)
    {
        const FenceSized* e = static_cast<const FenceSized*>(queue.Peek(sizeof(FenceSized)));
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(i, e->id);
        queue.Pop(sizeof(FenceSized));
    }
    EXPECT_EQ(nullptr, queue.Peek(sizeof(FenceSized)));
    EXPECT_EQ(1u, queue.GetBlockCount()) << "a read block with a successor is freed";
    EXPECT_EQ(64u, queue.GetTotalCapacity());
    queue.FreeAll();
    EXPECT_EQ(0u, queue.GetBlockCount());
    EXPECT_EQ(nullptr, queue.Peek(4));
    int32_t value = 7;
    EXPECT_TRUE(queue.Push(&value, sizeof(value))) << "usable again after its blocks were freed";
    EXPECT_EQ(7, *static_cast<const int32_t*>(queue.Peek(4)));
}

TEST(LockFreeBlockQueue, ByteLimitRefusesPushes)
{
    // The second argument limits the bytes in use: four pushes of 4 bytes reach 16, the fifth is
    // refused, and popping one entry brings it down to 12 and makes room again.
    LockFreeBlockQueue queue(16, 16);
    int32_t v = 1;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.Push(&v, sizeof(v)));
    EXPECT_FALSE(queue.Push(&v, sizeof(v)));
    queue.Peek(4);
    queue.Pop(4);
    EXPECT_TRUE(queue.Push(&v, sizeof(v)));
}

TEST(LockFreeBlockQueue, OneProducerOneConsumerKeepOrder)
{
    // 4096 bytes hold 170 entries of 24 bytes with 16 left over, so the 200000 entries also
    // exercise the skipped tail.
    LockFreeBlockQueue queue(4096);
    const int kCount = 200000;
    std::thread producer([&] {
        for (int32_t i = 0; i < kCount; ++i)
        {
            FenceSized e{};
            e.id = i;
            queue.Push(&e, sizeof(e));
        }
    });
    int32_t expected = 0;
    bool ordered = true;
    while (expected < kCount)
    {
        const FenceSized* e = static_cast<const FenceSized*>(queue.Peek(sizeof(FenceSized)));
        // Null only means that the producer is not ahead at the moment, so the consumer tries
        // again.
        if (e == nullptr)
            continue;
        // The &= does not short-circuit, so expected advances for each entry even after a
        // mismatch. The entry is read before Pop gives its bytes back.
        ordered &= e->id == expected++;
        queue.Pop(sizeof(FenceSized));
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(nullptr, queue.Peek(sizeof(FenceSized)));
    EXPECT_EQ(0u, queue.GetBytesInUse());
}
}
