// Its own program: a process that has run threads before keeps their stacks
// for reuse, and then new threads start even under a tight address-space limit.
#include <gtest/gtest.h>

#include <atomic>
#include "Runtime/Jobs/JobQueue.h"

#if !defined(VR_SANITIZED)
#include <sys/resource.h>
#include <cstdio>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

namespace
{
size_t CurrentAddressSpace()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    size_t kb = 0;
    while (f && std::fgets(line, sizeof(line), f))
        if (std::sscanf(line, "VmSize: %zu kB", &kb) == 1)
            break;
    if (f)
        std::fclose(f);
    return kb * 1024;
}

int gLoggedErrors = 0;

bool CountErrors(int, const char* format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    if (std::strstr(text, "started 0 of 4 worker threads"))
        ++gLoggedErrors;
    return false;
}

void Add(void* counter, unsigned)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

// Worker stacks cannot be mapped: the failure is reported and the queue
// still runs everything through its waiting threads.
TEST(JobQueue, FailedWorkerStartIsReportedAndWorkStillRuns)
{
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &saved));
    SetConsolePrintHook(&CountErrors);
    gLoggedErrors = 0;
    rlimit tight = saved;
    tight.rlim_cur = CurrentAddressSpace() + 4 * 1024 * 1024;
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    JobQueue* queue = new JobQueue(4, 0x40000, -1, 0, "Limited", "Limited Worker");
    setrlimit(RLIMIT_AS, &saved);
    SetConsolePrintHook(nullptr);
    EXPECT_EQ(1, gLoggedErrors);

    std::atomic<int> counter{0};
    JobFence fence = queue->ScheduleJobForEach(&Add, &counter, 100, nullptr, nullptr, 0, kScheduleDeferred);
    queue->WaitForJobGroup(fence.group, fence.tag);
    EXPECT_EQ(100, counter.load());
    delete queue;
}
}
#endif
