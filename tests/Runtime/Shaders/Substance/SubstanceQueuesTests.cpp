/*
 * Runs SubstanceQueues with one handler for commands posted to the main thread and one for
 * commands posted to the worker, and checks that none is lost between them. Requests go out
 * through PostToWorker, the worker's handler posts answers back, and Update or WaitForAll lets the
 * main handler take them. The last test checks the resource record and the memory budgets, which
 * need no queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "Runtime/Shaders/Substance/SubstanceQueues.h"

namespace
{
// The worker answers each computation request (6) with a result (12) and, for
// every fourth, a group of two under one lock hold; the main thread counts them.
TEST(SubstanceQueuesTest, EveryRequestIsAnsweredAcrossTheThreads)
{
    std::atomic<int> onWorker { 0 };
    int results = 0, groups = 0;
    uint64_t argumentSum = 0;
    // The worker's handler has to call the queues it is being passed to, so it goes through this
    // pointer. It is set before the first request is posted, so the handler never sees it null.
    SubstanceQueues* self = nullptr;
    SubstanceQueues queues(
        [&](SubstanceCommand& c) {
            if (c.kind == 12)
                ++results, argumentSum += c.argument;
            else if (c.kind == 0)
                ++groups;
        },
        [&](SubstanceCommand& c) {
            ++onWorker;
            SubstanceCommand answer;
            answer.kind = 12;
            answer.argument = c.argument;
            self->PostToMain(answer, true);
            if (c.argument % 4 == 0)
            {
                SubstanceCommand pair;
                pair.kind = 0;
                self->LockMainQueue();
                self->PostToMain(pair, false);
                self->PostToMain(pair, false);
                self->UnlockMainQueue();
            }
        });
    self = &queues;
    const int kRequests = 2000;
    uint64_t expectedSum = 0;
    for (int i = 1; i <= kRequests; ++i)
    {
        SubstanceCommand request;
        request.kind = 6;
        request.argument = uint64_t(i);
        expectedSum += uint64_t(i);
        queues.PostToWorker(request);
        if (i % 50 == 0)
            queues.Update();
    }
    EXPECT_TRUE(queues.IsProcessing());
    queues.WaitForAll(true);
    EXPECT_FALSE(queues.IsProcessing());
    EXPECT_EQ(onWorker.load(), kRequests);
    EXPECT_EQ(results, kRequests);
    EXPECT_EQ(argumentSum, expectedSum);
    // 500 of the 2000 arguments divide by 4, and each of them posts two commands of kind 0, which
    // makes 1000.
    EXPECT_EQ(groups, 2 * (kRequests / 4));

    queues.pendingOutputs = 1;
    EXPECT_TRUE(queues.IsProcessing()) << "outputs not yet integrated keep it busy";
    queues.pendingOutputs = 0;
}

TEST(SubstanceQueuesTest, UnknownKindsAreCountedButNotHandled)
{
    int handled = 0;
    SubstanceQueues queues([&](SubstanceCommand&) {}, [&](SubstanceCommand&) { ++handled; });
    SubstanceCommand odd;
    odd.kind = 15;
    queues.PostToWorker(odd);
    odd.kind = -1;
    queues.PostToWorker(odd);
    odd.kind = 13;
    queues.PostToWorker(odd);
    queues.WaitForAll(true);
    // One of 15, -1 and 13 reaches the handler, yet the wait returns, so the other two were
    // counted as done.
    EXPECT_EQ(handled, 1);
}

TEST(SubstanceResources, ProcessorSlotsAndBudget)
{
    struct Case
    {
        int use, processors;
        int busySlots; // slots 0 .. busySlots-1 hold 9, the rest 1
    };
    // Use 2 with 6 processors gives 3 busy slots, 0 processors still give one, and use 3 with 64
    // stops at the 32 slots there are.
    const Case cases[] = { { 2, 6, 3 }, { 1, 6, 1 }, { 0, 6, 32 }, { 2, 1, 1 }, { 2, 0, 1 }, { 3, 64, 32 } };
    for (const Case& c : cases)
    {
        uint8_t record[kSubstanceResourceRecordSize];
        // The fill makes a byte that was left unwritten fail the checks for zero.
        std::memset(record, 0xEE, sizeof(record));
        FillSubstanceResourceRecord(record, c.use, c.processors, SubstanceMemoryBudget(0));
        for (int slot = 0; slot < 32; ++slot)
            ASSERT_EQ(record[4 + slot], slot < c.busySlots ? 9 : 1) << c.use << " " << c.processors << " slot " << slot;
        uint64_t budget = 0;
        std::memcpy(&budget, record + 72, 8);
        EXPECT_EQ(budget, 0x4000000u);
        for (int i : { 0, 1, 2, 3, 36, 71, 80, 111 })
            EXPECT_EQ(record[i], 0) << i;
    }
    const uint64_t budgets[] = { 0x4000000, 0x8000000, 0x10000000, 0, 1, 1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(SubstanceMemoryBudget(i), budgets[i]) << i;
}
} // namespace
