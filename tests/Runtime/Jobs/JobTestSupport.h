#pragma once

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

// The job system for one test, sized from an injected processor count.
class ScopedJobSystem
{
public:
    explicit ScopedJobSystem(int processors)
    {
        SetProcessorCountOverride(processors);
        CreateJobSystem();
    }
    ~ScopedJobSystem()
    {
        DestroyJobSystem();
        SetProcessorCountOverride(0);
    }
};
