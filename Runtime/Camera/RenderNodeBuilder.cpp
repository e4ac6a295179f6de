/*
 * Builds render nodes for the visible renderers of five sources and appends them to a queue.
 * Scheduling reserves room for one node per visible entry, splits the concatenated lists into job
 * ranges and lets each job write a prefix of its own slice of the node array; the combine step
 * closes the gaps. Entries that a worker cannot build are recorded and built one by one in
 * FinishRenderNodeBuild, which also appends the extra callback nodes, sets the final counts and
 * frees the header. A header must be finished once, with builders and extra sources unchanged
 * since scheduling.
 */
#include "Runtime/Camera/RenderNodeBuilder.h"

#include <algorithm>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererSceneTable.h"
#include "Runtime/Graphics/LODSelection.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    struct BuilderEntry
    {
        RendererNodeBuilderFunc mainThread = nullptr;
        RendererNodeBuilderFunc worker = nullptr;
        RendererNodeScratchCreateFunc createScratch = nullptr;
        RendererNodeScratchDestroyFunc destroyScratch = nullptr;
    };
    BuilderEntry s_Builders[kMaxRendererNodeBuilderTypes];
    std::vector<ExtraRenderNodeSource> s_ExtraSources;

    // A null renderer gives -1, which no builder can be registered for, so such entries fall
    // through to the default builders.
    int EntryType(const RenderNodeBuildJob& job)
    {
        const BaseRenderer* r = job.CurrentEntry().renderer;
        return r != nullptr ? r->GetRendererType() : -1;
    }

    // The run of same-type entries from the job's position.
    int32_t RunEnd(const RenderNodeBuildJob& job, int type)
    {
        int32_t p = job.position;
        while (p < job.end)
        {
            const BaseRenderer* r = job.sources[job.indices[p]].renderer;
            if (r == nullptr || r->GetRendererType() != type)
                break;
            ++p;
        }
        // A null renderer matches no type and would give an empty run; at least one entry is
        // consumed so that the loop in RunBuildJob advances.
        return std::max(p, job.position + 1);
    }

    // Types without a builder of their own are built on the main thread.
    void DefaultWorkerBuilder(RenderNodeBuildJob& job)
    {
        // Nothing is written here: each live entry is only noted by list and position, and
        // writeIndex stays put, so the slots it leaves free are closed by the combine step.
        const int type = EntryType(job);
        const int32_t end = RunEnd(job, type);
        for (; job.position < end; ++job.position)
            if ((job.CurrentEntry().flags & kSceneEntryPendingRemoval) == 0 && job.CurrentEntry().renderer != nullptr)
                job.RecordFailedNode();
    }

    void DefaultMainThreadBuilder(RenderNodeBuildJob& job)
    {
        const int type = EntryType(job);
        const int32_t end = RunEnd(job, type);
        for (; job.position < end; ++job.position)
        {
            const RendererSceneEntry& e = job.CurrentEntry();
            if (e.renderer == nullptr || (e.flags & kSceneEntryPendingRemoval) != 0)
                continue;
            RenderNodeBuildItem item{ e.renderer, job.CurrentLODFade(), job.writeIndex, &job.cursor };
            const int32_t index = e.renderer->AddAsRenderNode(*job.header->queue, item);
            // An index of -1 means no node was made; the slot is then reused by the next entry.
            if (index != -1)
                job.writeIndex = uint32_t(index) + 1;
        }
    }

    RendererNodeBuilderFunc WorkerFor(int type)
    {
        // A worker builder counts only together with a main-thread one, because the entries it
        // records as failed are retried through MainThreadFor.
        if (type >= 0 && type < kMaxRendererNodeBuilderTypes && s_Builders[type].mainThread != nullptr && s_Builders[type].worker != nullptr)
            return s_Builders[type].worker;
        return &DefaultWorkerBuilder;
    }

    RendererNodeBuilderFunc MainThreadFor(int type)
    {
        if (type >= 0 && type < kMaxRendererNodeBuilderTypes && s_Builders[type].mainThread != nullptr)
            return s_Builders[type].mainThread;
        return &DefaultMainThreadBuilder;
    }

    // Points the job at one list. Position and end index the list's visible indices, not the
    // source's entries.
    void SelectList(RenderNodeBuildJob& job, const RenderNodeBuildInput& input, int list, int32_t position, int32_t end)
    {
        job.listNumber = list;
        job.indices = input.lists[list].indices;
        job.sources = input.sources[list];
        job.position = position;
        job.end = end;
    }

    void RunBuildJob(void* userData, unsigned index)
    {
        RenderNodeBuildJobHeader& h = *static_cast<RenderNodeBuildJobHeader*>(userData);
        RenderNodeBuildJob& job = h.jobs[index];
        // Map the job's range of the concatenated lists onto the lists.
        int64_t first = h.rangeStart[index];
        // Example: lists of 100 and 50 entries and a range of 30 starting at 90 give entries 90 to
        // 99 of list 0, then 0 to 19 of list 1.
        int64_t remaining = h.rangeLength[index];
        int64_t listStart = 0;
        for (int list = 0; list < kRendererSourceCount && remaining > 0; ++list)
        {
            const int64_t count = h.input.lists[list].count;
            if (first < listStart + count)
            {
                const int64_t from = first - listStart;
                const int64_t take = std::min(count - from, remaining);
                SelectList(job, h.input, list, int32_t(from), int32_t(from + take));
                // Each call handles one run of equal type. A registered builder must move
                // job.position forward, or this loop does not end.
                while (job.position < job.end)
                    WorkerFor(EntryType(job))(job);
                first += take;
                remaining -= take;
            }
            listStart += count;
        }
    }

    void CombineBuildJobs(void* userData)
    {
        RenderNodeBuildJobHeader& h = *static_cast<RenderNodeBuildJobHeader*>(userData);
        uint32_t written[kMaxRenderNodeBuildJobs];
        int64_t start[kMaxRenderNodeBuildJobs];
        for (int j = 0; j < h.jobCount; ++j)
        {
            // The ranges count from the first visible entry, so the base turns them into indices
            // of the queue's array.
            start[j] = int64_t(h.base) + h.rangeStart[j];
            written[j] = h.jobs[j].writeIndex - uint32_t(start[j]);
        }
        h.rendererNodeCount = CompactRenderNodeJobs(h.queue->GetNodes(), start, written, h.jobCount);
        // Compaction returns 0 when no job wrote a node; the count then falls back to the nodes
        // that were in the queue before.
        if (h.rendererNodeCount == 0)
            h.rendererNodeCount = h.base;
    }
}

// Yields 0 when the entry has no group (group 0), no level mask, no frame data, an index out of
// range, or no level in common with the group's active mask.
float RenderNodeBuildJob::CurrentLODFade() const
{
    const RendererSceneEntry& e = CurrentEntry();
    const uint32_t group = e.flags & kSceneEntryLODGroupMask;
    const LODFrameData* lod = header != nullptr ? header->input.lodData : nullptr;
    if (group == 0 || e.lodMask == 0 || lod == nullptr || e.lodManagerIndex >= lod->managers.size())
        return 0.0f;
    const std::vector<LODGroupFrameState>& groups = lod->managers[e.lodManagerIndex];
    if (group >= groups.size() || (groups[group].activeMask & e.lodMask) == 0)
        return 0.0f;
    return ComputeLODFade(e.lodMask, groups[group].activeMask, groups[group].fade);
}

void RegisterRendererNodeBuilder(int rendererType, RendererNodeBuilderFunc mainThread, RendererNodeBuilderFunc worker,
    RendererNodeScratchCreateFunc createScratch, RendererNodeScratchDestroyFunc destroyScratch)
{
    // Types outside the table are ignored. A second registration for a type replaces the first,
    // scratch functions included.
    if (rendererType < 0 || rendererType >= kMaxRendererNodeBuilderTypes)
        return;
    s_Builders[rendererType] = BuilderEntry{ mainThread, worker, createScratch, destroyScratch };
}

void UnregisterRendererNodeBuilder(int rendererType)
{
    RegisterRendererNodeBuilder(rendererType, nullptr, nullptr);
}

// One scratch object per type serves the whole build, so jobs running in parallel get the same
// pointer.
void* GetRenderNodeBuildScratch(const RenderNodeBuildJob& job, int rendererType)
{
    return rendererType >= 0 && rendererType < kMaxRendererNodeBuilderTypes ? job.header->scratch[rendererType] : nullptr;
}

void SetExtraRenderNodeSources(const ExtraRenderNodeSource* sources, size_t count)
{
    s_ExtraSources.assign(sources, sources + count);
}

void RunJobForEachAndWait(void (*function)(void*, unsigned), void* userData, unsigned count, void (*combine)(void*))
{
    if (GetJobQueue() == nullptr || count <= 1)
    {
        // Without a queue, or with a single index, everything runs on the calling thread in index
        // order. Either way the work and the combine step are done on return.
        for (unsigned i = 0; i < count; ++i)
            function(userData, i);
        if (combine != nullptr)
            combine(userData);
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, function, userData, count, combine, kScheduleImmediate);
    SyncFence(fence);
}

// Fills the holes of earlier ranges with nodes taken from the end of the last non-empty one, so
// node order is not kept. Example: ranges starting at 0 and 128 with 100 and 50 written move 28
// nodes, leaving 128 and 22, and the result is 150.
uint32_t CompactRenderNodeJobs(RenderNode* nodes, const int64_t* rangeStart, uint32_t* written, int jobCount)
{
    int last = jobCount - 1;
    for (int j = 0; j + 1 < jobCount; ++j)
    {
        while (uint64_t(rangeStart[j]) + written[j] < uint64_t(rangeStart[j + 1]))
        {
            while (last > j && written[last] == 0)
                --last;
            // No later range has nodes left, so the nodes are contiguous up to the end of this
            // one's prefix.
            if (last <= j)
                break;
            --written[last];
            nodes[rangeStart[j] + written[j]] = nodes[rangeStart[last] + written[last]];
            ++written[j];
        }
        if (last <= j)
            break;
    }
    // The end of the last non-empty range is an absolute index, so it includes the nodes that lay
    // before the first range.
    for (int j = jobCount - 1; j >= 0; --j)
        if (written[j] != 0)
            return uint32_t(rangeStart[j] + written[j]);
    return 0;
}

RenderNodeBuildJobHeader* ScheduleRenderNodeBuild(RenderNodeQueue& queue, const RenderNodeBuildInput& input, uint32_t flags)
{
    int64_t n = 0;
    for (const VisibleRendererList& list : input.lists)
        n += list.count;
    // With nothing visible the queue stays untouched, extra sources included;
    // FinishRenderNodeBuild accepts the null and returns false.
    if (n == 0)
        return nullptr;
    RenderNodeBuildJobHeader* h = new RenderNodeBuildJobHeader();
    h->queue = &queue;
    h->input = input;
    h->flags = flags;
    for (int t = 0; t < kMaxRendererNodeBuilderTypes; ++t)
        if (s_Builders[t].createScratch != nullptr)
            h->scratch[t] = s_Builders[t].createScratch();
    const size_t extra = (flags & kBuildNodesAppendProjectors) != 0 ? s_ExtraSources.size() : 0;
    // The array has to reach its full size before the jobs start, since they keep raw pointers
    // into it. Existing nodes stay in front.
    queue.Reserve(queue.GetSize() + size_t(n) + extra);
    const size_t base = queue.GetSize();
    queue.SetSize(base + size_t(n) + extra);

    JobRange ranges[kMaxRenderNodeBuildJobs];
    h->base = uint32_t(base);
    h->jobCount = ConfigureJobRanges(ranges, int(n), 128);
    for (int j = 0; j < h->jobCount; ++j)
    {
        h->rangeStart[j] = ranges[j].start;
        h->rangeLength[j] = ranges[j].length;
        RenderNodeBuildJob& job = h->jobs[j];
        job.nodes = queue.GetNodes();
        // Example: with 40 nodes already queued, a range starting at 128 writes from index 168.
        job.writeIndex = uint32_t(base + size_t(ranges[j].start));
        job.cursor = queue.MakeCursor();
        job.header = h;
    }
    // The jobs run now; FinishRenderNodeBuild waits on the fence.
    RunJobForEachAndWait(&RunBuildJob, h, unsigned(h->jobCount), &CombineBuildJobs);
    return h;
}

bool FinishRenderNodeBuild(RenderNodeBuildJobHeader* header)
{
    if (header == nullptr)
        return false;
    RenderNodeBuildJobHeader& h = *header;
    RenderNodeQueue& queue = *h.queue;
    SyncFence(h.fence);
    uint32_t count = h.rendererNodeCount;
    const uint32_t jobsWrote = count;
    // One cursor is carried through all retries and extra sources, so they share pages instead of
    // each starting a new one.
    RenderNodeMemoryCursor cursor = queue.MakeCursor();
    for (int j = 0; j < h.jobCount; ++j)
    {
        for (const std::pair<int, int32_t>& failed : h.jobs[j].failed)
        {
            RenderNodeBuildJob retry;
            retry.header = &h;
            retry.nodes = queue.GetNodes();
            // Retried nodes go right behind the compacted ones. They fit, because a failed entry
            // left its reserved slot unused.
            retry.writeIndex = count;
            retry.cursor = cursor;
            SelectList(retry, h.input, failed.first, failed.second, failed.second + 1);
            const int type = EntryType(retry);
            // A main-thread builder handles exactly this one entry.
            MainThreadFor(type)(retry);
            cursor = retry.cursor;
            count = retry.writeIndex;
        }
    }
    queue.m_RendererNodeCount = count;
    uint32_t extraCount = 0;
    if ((h.flags & kBuildNodesAppendProjectors) != 0)
    {
        for (const ExtraRenderNodeSource& source : s_ExtraSources)
        {
            // When the source returns false the count stays, and the next source gets the same
            // slot.
            RenderNode& node = queue.GetNode(count + extraCount);
            if (source.function(queue, node, cursor, source.userData))
                ++extraCount;
        }
    }
    queue.m_ExtraNodeCount = extraCount;
    // Drops the reserved slots that no entry or source filled.
    queue.SetSize(count + extraCount);
    // Scratch is released by the function registered now, so a type's registration must outlive
    // the build.
    for (int t = 0; t < kMaxRendererNodeBuilderTypes; ++t)
        if (h.scratch[t] != nullptr && s_Builders[t].destroyScratch != nullptr)
            s_Builders[t].destroyScratch(h.scratch[t]);
    delete header;
    return count + extraCount != jobsWrote;
}

bool BuildRenderNodes(RenderNodeQueue& queue, const RenderNodeBuildInput& input, uint32_t flags)
{
    return FinishRenderNodeBuild(ScheduleRenderNodeBuild(queue, input, flags));
}
