#pragma once

#include <cstdint>

struct JobGroup;

// A scheduled job group and the tag of that use of its record. An empty fence
// (null group) counts as complete.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t tag = 0;

    JobFence() = default;
    JobFence(JobGroup* g, uint32_t t) : group(g), tag(t) {}
    bool IsEmpty() const { return group == nullptr; }
};

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

struct JobListEntry
{
    JobFunc function;
    void* userData;
};

// Scheduling flags: after bit 1 is removed, 1 publishes the jobs at once;
// anything else leaves the group for a worker to start. Bit 1 drops the
// queue's default dependency.
enum JobScheduleFlags : uint32_t
{
    kScheduleDeferred = 0,
    kScheduleImmediate = 1,
    kScheduleNoDefaultDependency = 2
};
