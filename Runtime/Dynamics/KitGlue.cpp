/*
 * Connects the physics kit to the engine's log and job system. Reports pass a gate of two atomic
 * flags before they are logged. A simulation step is packed on the caller's stack, submitted as a
 * job and signalled through a completion task, while the caller helps to run queued jobs.
 */
#include "Runtime/Dynamics/KitGlue.h"

#include <cstdio>
#include <thread>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "shims/PhysicsKit/PhysicsKit.h"

namespace KitGlue
{
namespace
{
std::atomic<bool> s_ModuleStarted{ false };
std::atomic<bool> s_ReportErrors{ true };
constexpr size_t kReportBufferSize = 10240;
} // namespace

void SetReportingGate(bool moduleStarted, bool reportErrors)
{
    s_ModuleStarted.store(moduleStarted);
    s_ReportErrors.store(reportErrors);
}

void ReportError(int32_t code, const char* message, const char* file, int32_t line)
{
    if (code == kDebugWarning || code == kPerformanceWarning)
        return;
    if (s_ModuleStarted.load() && !s_ReportErrors.load())
        return;
    char text[kReportBufferSize];
    snprintf(text, sizeof(text), "[Physics.Kit] %s", message ? message : "");
    text[kReportBufferSize - 1] = '\0';
    if (code == kDebugInfo)
        DebugLogMessage(text, 0, "", 0, kLogModeLog);
    DebugLogMessage(text, 0, file ? file : "", line, kLogModeError);
}

uint32_t GetWorkerCount()
{
    return GetJobQueueWorkerThreadCount() + 1;
}

void SubmitTask(void (*fn)(void*), void* data)
{
    if (GetJobQueue() == nullptr)
    {
        fn(data);
        return;
    }
    // The fence is not handed back, so the caller needs its own completion signal and must keep
    // data alive until then.
    JobFence fence;
    ScheduleJob(fence, fn, data, kScheduleImmediate);
}

void CompletionTask::Wait()
{
    while (!IsDone())
        if (!ExecuteOneJobIfAny())
            std::this_thread::yield();
}

namespace
{
struct StepJob
{
    PhysicsKit::World* world;
    float dt;
    CompletionTask* completion;
};
void RunStep(void* data)
{
    StepJob& job = *static_cast<StepJob*>(data);
    PhysicsKit::GetKit().Simulate(job.world, job.dt);
    // This must stay the last access: once the flag is set, the waiting caller may return and end
    // the life of both job and completion.
    job.completion->Run();
}
} // namespace

void SimulateOnJob(void* world, float dt)
{
    CompletionTask completion;
    // Cleared before submitting, because an inline run sets the flag before Wait is reached;
    // clearing it later would make Wait spin forever.
    completion.Prepare();
    StepJob job{ static_cast<PhysicsKit::World*>(world), dt, &completion };
    SubmitTask(&RunStep, &job);
    completion.Wait();
}
} // namespace KitGlue
