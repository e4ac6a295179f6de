#pragma once

#include <cstdint>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"

// One slice of an item count handed to a job.
struct JobRange
{
    int64_t start;
    int64_t length;
    int64_t total; // number of ranges
};

// Batches for the main queue's workers: at most 2 x workers + 2 and 16.
int CalculateJobBatchCount(int itemCount, int minimumItemsPerBatch);
int FillJobRanges(JobRange* ranges, int itemCount, int batchCount);
int ConfigureJobRanges(JobRange* ranges, int itemCount, int minimumItemsPerBatch);
// Closing the gaps after batches that wrote a varying number of results.
int64_t GetJobRangesFilledEnd(const JobRange* ranges, int rangeCount);
int64_t PopJobRangeLastItem(JobRange* ranges, int rangeCount, int floorIndex);

// Packs several lists into batches of a fixed size.
struct JobBatchBuilder
{
    int64_t batchIndex = -1;
    int64_t fill = -1; // reads as "full" until the first batch opens
    int64_t listIndex = 0;
    dynamic_array<JobRange>* batches = nullptr;
    int64_t batchSize = 0;
};

struct JobSubRange
{
    int64_t offset;
    int64_t length;
};

struct AppendedSubRanges
{
    size_t first;
    size_t count;
};
AppendedSubRanges AppendToJobBatches(JobBatchBuilder& builder, int64_t itemCount, dynamic_array<JobSubRange>& subRanges,
    dynamic_array<int64_t>& listIndices);

// Collects small groups and hands them to the main queue in batches.
class JobBatchDispatcher
{
public:
    enum { kNeverKick = -1, kWorkerCount = -2 };

    explicit JobBatchDispatcher(uint32_t flags = 0, int batchLimit = kWorkerCount);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency);
    void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
        const JobFence& dependency);
    void KickJobs();

    int GetPendingJobs() const { return m_PendingJobs; }

private:
    void Added(JobFence& fence, JobGroup* group);
    const JobFence& DependencyOr(const JobFence& dependency) const;

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int m_BatchLimit;
    int m_PendingJobs;
};

// Many fences turned into one: Begin, AddForEach for each group, End; the
// fence then waits for everything the list collected.
namespace JobFenceList
{
void Begin(JobFence& fence, unsigned capacity);
void AddForEach(JobFence& fence, JobForEachFunc function, void* userData, unsigned count, const JobFence& dependency,
    JobFunc combine, uint32_t flags);
void End(JobFence& fence, uint32_t flags);
}
