/*
 * Checks how work is cut into ranges and how jobs are gathered before a queue gets them. The range
 * tests call the splitting functions directly and compare starts, lengths and counts with worked
 * tables. The dispatcher and fence list tests run real jobs under a ScopedJobSystem and count them
 * in a shared atomic. Those tests schedule first, then wait with SyncFence, and only then read the
 * counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>
#include "Runtime/Jobs/JobBatch.h"
#include "tests/Runtime/Jobs/JobTestSupport.h"

namespace
{
TEST(JobRanges, BatchCountFollowsWorkersAndItems)
{
    struct Case { int processors, items, minimum, expected; };
    // With few items the size decides: 5 items at a minimum of 10 give 1 batch, and 25 give 3
    // because 25 / 10 rounds up. For 1000 items that rule would give 100, so the worker limit
    // decides instead.
    const Case cases[] = {
        {4, 1000, 10, 8},   // 3 workers: 2 x 3 + 2
        {11, 1000, 10, 16}, // 10 workers: capped at 16
        {4, 5, 10, 1},
        {4, 25, 10, 3},
    };
    for (const Case& c : cases)
    {
        ScopedJobSystem system(c.processors);
        EXPECT_EQ(c.expected, CalculateJobBatchCount(c.items, c.minimum)) << c.processors << " " << c.items;
    }
}

TEST(JobRanges, FillSplitsEvenlyAndDropsEmptyTail)
{
    struct Case { int items, batches; std::vector<std::pair<int, int>> expected; };
    const Case cases[] = {
        {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {9, 4, {{0, 3}, {3, 3}, {6, 3}}},
        {7, 1, {{0, 7}}},
        {0, 4, {}},
        {5, 0, {}},
    };
    for (const Case& c : cases)
    {
        JobRange ranges[16];
        int n = FillJobRanges(ranges, c.items, c.batches);
        ASSERT_EQ(static_cast<int>(c.expected.size()), n) << c.items << "/" << c.batches;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(c.expected[i].first, ranges[i].start);
            EXPECT_EQ(c.expected[i].second, ranges[i].length);
            // total is the number of ranges really made, not the number asked for: 9 items over 4
            // batches take 3 each, so total is 3.
            EXPECT_EQ(n, ranges[i].total);
        }
    }
}

TEST(JobRanges, GapsCloseFromTheEnd)
{
    // The last argument, 0, names the range that keeps its items. The last range gives up 7 and 6,
    // the middle one 3, and then -1 comes back although items 0 to 2 remain.
    JobRange ranges[3] = {{0, 3, 3}, {3, 1, 3}, {6, 2, 3}};
    EXPECT_EQ(8, GetJobRangesFilledEnd(ranges, 3));
    EXPECT_EQ(7, PopJobRangeLastItem(ranges, 3, 0));
    EXPECT_EQ(6, PopJobRangeLastItem(ranges, 3, 0));
    EXPECT_EQ(4, GetJobRangesFilledEnd(ranges, 3));
    EXPECT_EQ(3, PopJobRangeLastItem(ranges, 3, 0));
    EXPECT_EQ(-1, PopJobRangeLastItem(ranges, 3, 0));
    EXPECT_EQ(3, GetJobRangesFilledEnd(ranges, 3));
    JobRange empty[2] = {{0, 0, 2}, {1, 0, 2}};
    EXPECT_EQ(0, GetJobRangesFilledEnd(empty, 2));
}

TEST(JobBatches, ListsShareBatchesOfFixedSize)
{
    dynamic_array<JobRange> batches;
    dynamic_array<JobSubRange> subRanges;
    dynamic_array<int64_t> lists;
    JobBatchBuilder builder;
    builder.batches = &batches;
    builder.batchSize = 4;
    // Offsets count within one list, while a batch's start indexes subRanges. The 5 items fill
    // batch 0 and put 1 in batch 1; the next list tops batch 1 up with 3 and puts 4 in batch 2.
    AppendedSubRanges a = AppendToJobBatches(builder, 5, subRanges, lists);
    AppendedSubRanges b = AppendToJobBatches(builder, 7, subRanges, lists);
    EXPECT_EQ(0u, a.first);
    EXPECT_EQ(2u, a.count);
    EXPECT_EQ(2u, b.first);
    EXPECT_EQ(2u, b.count);

    const JobSubRange expectedSub[] = {{0, 4}, {4, 1}, {0, 3}, {3, 4}};
    const int64_t expectedList[] = {0, 0, 1, 1};
    ASSERT_EQ(4u, subRanges.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedSub[i].offset, subRanges[i].offset);
        EXPECT_EQ(expectedSub[i].length, subRanges[i].length);
        EXPECT_EQ(expectedList[i], lists[i]);
    }
    const int64_t expectedBatch[][2] = {{0, 1}, {1, 2}, {3, 1}};
    ASSERT_EQ(3u, batches.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expectedBatch[i][0], batches[i].start);
        EXPECT_EQ(expectedBatch[i][1], batches[i].length);
    }
}

void Count(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

void CountEach(void* counter, unsigned)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

TEST(JobBatchDispatcher, HandsOverAtLimitOrWhenKicked)
{
    ScopedJobSystem system(4);
    std::atomic<int> counter{0};
    JobFence a, b, c, d;
    {
        JobBatchDispatcher dispatcher(0, 2);
        dispatcher.ScheduleJobDepends(a, &Count, &counter, JobFence());
        EXPECT_EQ(1, dispatcher.GetPendingJobs());
        // This second job reaches the limit of 2, so both are handed over without a KickJobs call.
        dispatcher.ScheduleJobDepends(b, &Count, &counter, a);
        EXPECT_EQ(0, dispatcher.GetPendingJobs());
    }
    {
        JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNeverKick);
        dispatcher.ScheduleJobForEachDepends(c, &CountEach, &counter, 10, nullptr, JobFence());
        dispatcher.ScheduleJobDepends(d, &Count, &counter, c);
        // A for-each counts once per index: 10 plus the single job make 11.
        EXPECT_EQ(11, dispatcher.GetPendingJobs());
        dispatcher.KickJobs();
        EXPECT_EQ(0, dispatcher.GetPendingJobs());
    }
    SyncFence(b);
    SyncFence(d);
    SyncFence(a);
    SyncFence(c);
    EXPECT_EQ(13, counter.load());
}

TEST(JobBatchDispatcher, WaitingOnAnUnkickedGroupRunsIt)
{
    ScopedJobSystem system(2);
    std::atomic<int> counter{0};
    JobFence fence;
    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNeverKick);
    dispatcher.ScheduleJobForEachDepends(fence, &CountEach, &counter, 3, nullptr, JobFence());
    // The group has not been kicked, so this wait has to get the 3 jobs run itself.
    SyncFence(fence);
    EXPECT_EQ(3, counter.load());
    dispatcher.KickJobs(); // the emptied group passes through the queue harmlessly
}

TEST(JobFenceList, OneFenceWaitsForEverythingCollected)
{
    ScopedJobSystem system(4);
    std::atomic<int> counter{0};
    JobFence fence;
    JobFenceList::Begin(fence, 3);
    for (int i = 0; i < 3; ++i)
        JobFenceList::AddForEach(fence, &CountEach, &counter, 50, JobFence(), nullptr, kScheduleDeferred);
    JobFenceList::End(fence, kScheduleDeferred);
    ASSERT_FALSE(fence.IsEmpty());
    SyncFence(fence);
    EXPECT_EQ(150, counter.load());
}
}
