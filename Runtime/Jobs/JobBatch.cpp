/*
 * Splits item counts into ranges for jobs, packs several lists into batches of equal size, and
 * groups job scheduling. The dispatcher chains new groups and passes the chain to the main queue
 * when enough jobs are pending, on request or at destruction. The fence list gathers the fences of
 * many groups and ends in one job that waits for them.
 */
#include "Runtime/Jobs/JobBatch.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

int CalculateJobBatchCount(int itemCount, int minimumItemsPerBatch)
{
    int workers = static_cast<int>(GetJobQueueWorkerThreadCount());
    if (workers == 0)
        return 1;
    // With 4 workers, 100 items and a minimum of 5, the workers allow 10 batches and the items 20,
    // so the result is 10. The minimum must not be zero, as it is a divisor.
    int byWorkers = 2 * workers + 2;
    int byItems = (itemCount + minimumItemsPerBatch - 1) / minimumItemsPerBatch;
    int n = byWorkers < byItems ? byWorkers : byItems;
    return n < 16 ? n : 16;
}

int FillJobRanges(JobRange* ranges, int itemCount, int batchCount)
{
    if (batchCount <= 0 || itemCount <= 0)
        return 0;
    // Rounding up can leave fewer ranges than asked for, never more: 9 items in 6 batches give 2
    // per batch and 5 ranges, the last holding 1. The array needs room for batchCount entries at
    // most.
    int perBatch = (itemCount + batchCount - 1) / batchCount;
    int n = (itemCount + perBatch - 1) / perBatch;
    for (int i = 0; i < n; ++i)
    {
        ranges[i].start = static_cast<int64_t>(i) * perBatch;
        ranges[i].length = perBatch;
        ranges[i].total = n;
    }
    ranges[n - 1].length = itemCount - static_cast<int64_t>(n - 1) * perBatch;
    return n;
}

int ConfigureJobRanges(JobRange* ranges, int itemCount, int minimumItemsPerBatch)
{
    return FillJobRanges(ranges, itemCount, CalculateJobBatchCount(itemCount, minimumItemsPerBatch));
}

int64_t GetJobRangesFilledEnd(const JobRange* ranges, int rangeCount)
{
    // Empty ranges at the tail are passed over, so the result is the end of the last range that
    // still has items.
    for (int i = rangeCount - 1; i >= 0; --i)
        if (ranges[i].length != 0)
            return ranges[i].start + ranges[i].length;
    return 0;
}

int64_t PopJobRangeLastItem(JobRange* ranges, int rangeCount, int floorIndex)
{
    for (int i = rangeCount - 1; i > floorIndex; --i)
    {
        if (ranges[i].length != 0)
        {
            --ranges[i].length;
            return ranges[i].start + ranges[i].length;
        }
    }
    return -1;
}

// A batch's start and length count sub-ranges, not items. With a batch size of 4, two lists of 3
// items give sub-ranges (0,3), (0,1) and (1,2): the first batch holds two of them, the second one.
// The batch size must be positive, or the loop would never advance.
AppendedSubRanges AppendToJobBatches(JobBatchBuilder& builder, int64_t itemCount, dynamic_array<JobSubRange>& subRanges,
    dynamic_array<int64_t>& listIndices)
{
    AppendedSubRanges added{subRanges.size(), 0};
    int64_t offset = 0;
    while (offset < itemCount)
    {
        if (builder.fill < 0 || builder.fill >= builder.batchSize)
        {
            ++builder.batchIndex;
            // The batches array has to be empty when a fresh builder is first used, since
            // batchIndex counts from -1 and is taken as the index of the entry added here.
            builder.batches->push_back(JobRange{static_cast<int64_t>(subRanges.size()), 0, 0});
            builder.fill = 0;
        }
        int64_t room = builder.batchSize - builder.fill;
        int64_t take = room < itemCount - offset ? room : itemCount - offset;
        subRanges.push_back(JobSubRange{offset, take});
        listIndices.push_back(builder.listIndex);
        ++(*builder.batches)[builder.batchIndex].length;
        builder.fill += take;
        offset += take;
        ++added.count;
    }
    // An empty list also uses up an index, so indices follow the order of calls.
    ++builder.listIndex;
    return added;
}

JobBatchDispatcher::JobBatchDispatcher(uint32_t flags, int batchLimit)
    : m_FirstGroup(nullptr), m_LastGroup(nullptr), m_BatchLimit(batchLimit), m_PendingJobs(0)
{
    if (!(flags & kScheduleNoDefaultDependency) && GetJobQueue())
        m_DefaultDependency = GetJobQueue()->GetSentinelFence();
    if (m_BatchLimit == kWorkerCount)
    {
        int workers = static_cast<int>(GetJobQueueWorkerThreadCount());
        // Without workers the limit is 1, so a group with any job is kicked as soon as it is
        // added.
        m_BatchLimit = workers > 0 ? workers : 1;
    }
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    if (m_PendingJobs > 0)
        KickJobs();
}

const JobFence& JobBatchDispatcher::DependencyOr(const JobFence& dependency) const
{
    return dependency.IsEmpty() ? m_DefaultDependency : dependency;
}

void JobBatchDispatcher::ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency)
{
    // Work the fence still stands for is waited for first, as the fence is about to be
    // overwritten.
    if (!fence.IsEmpty())
        SyncFence(fence);
    const JobFence& d = DependencyOr(dependency);
    Added(fence, GetJobQueue()->CreateSingleJobGroup(function, userData, d.group, d.tag, m_LastGroup));
}

void JobBatchDispatcher::ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
    JobFunc combine, const JobFence& dependency)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
    const JobFence& d = DependencyOr(dependency);
    Added(fence, GetJobQueue()->CreateForEachJobGroupChained(function, userData, count, combine, d.group, d.tag, m_LastGroup));
}

void JobBatchDispatcher::Added(JobFence& fence, JobGroup* group)
{
    if (!m_FirstGroup)
        m_FirstGroup = group;
    m_LastGroup = group;
    // The group's first tag: a record of version V is created for tag V + 2.
    fence = JobQueue::GetGroupJobCount(group) ? JobFence(group, JobQueue::GetGroupTag(group)) : JobFence();
    m_PendingJobs += static_cast<int>(JobQueue::GetGroupJobCount(group));
    // With a limit of 4, groups of 1 and 2 jobs stay pending and a further one kicks all three
    // groups together.
    if (m_BatchLimit != kNeverKick && m_PendingJobs >= m_BatchLimit)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup)
        GetJobQueue()->KickGroups(m_FirstGroup, m_LastGroup);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingJobs = 0;
}

namespace
{
struct FenceListHeader
{
    uint32_t capacity;
    uint32_t count;
    uint32_t sealed;
    uint32_t padding[5];
};
// A 32-byte header keeps the fences behind it on the 16-byte alignment of the allocation.
static_assert(sizeof(FenceListHeader) == 32, "the fence list header is 32 bytes");

JobFence* FencesOf(FenceListHeader* list)
{
    return reinterpret_cast<JobFence*>(list + 1);
}

// While a list is being filled its fence's group word holds the list.
FenceListHeader* ListOf(const JobFence& fence)
{
    return reinterpret_cast<FenceListHeader*>(fence.group);
}

// Runs as the job behind the combined fence. It owns the list and frees it after the last wait.
void WaitForFenceList(void* userData)
{
    FenceListHeader* list = static_cast<FenceListHeader*>(userData);
    for (uint32_t i = 0; i < list->count; ++i)
        GetJobQueue()->WaitForJobGroup(FencesOf(list)[i].group, FencesOf(list)[i].tag);
    FreeMemory(list, kMemTempJobAlloc);
}
}

// Between Begin and End the fence carries a list pointer in place of a group, so it must not be
// waited on or used as a dependency. AddForEach needs a capacity of at least 1, because it reads
// the list at once.
void JobFenceList::Begin(JobFence& fence, unsigned capacity)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
    if (capacity == 0)
        return;
    auto* list = static_cast<FenceListHeader*>(AllocateMemory(sizeof(FenceListHeader) + sizeof(JobFence) * capacity, 16,
        kMemTempJobAlloc, 0, "", __LINE__));
    list->capacity = capacity;
    list->count = 0;
    list->sealed = 0;
    fence = JobFence(reinterpret_cast<JobGroup*>(list), 0);
}

void JobFenceList::AddForEach(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, const JobFence& dependency,
    JobFunc combine, uint32_t flags)
{
    FenceListHeader* list = ListOf(fence);
    JobFence added;
    ScheduleJobForEachDepends(added, function, userData, count, combine, dependency, flags);
    if (list->count < list->capacity)
        FencesOf(list)[list->count++] = added;
    else
        SyncFence(added); // a full list still guarantees the work is done when its fence is
}

void JobFenceList::End(JobFence& fence, uint32_t flags)
{
    FenceListHeader* list = ListOf(fence);
    // The list pointer is taken out first, so the scheduling below does not mistake it for a job
    // group.
    fence = JobFence();
    if (!list)
        return;
    list->sealed = 1;
    if (list->count == 0)
    {
        FreeMemory(list, kMemTempJobAlloc);
        return;
    }
    // Depending on the first fence keeps the waiting job from starting before that group is done;
    // it waits for the others itself.
    ScheduleJobDepends(fence, &WaitForFenceList, list, FencesOf(list)[0], flags);
}
