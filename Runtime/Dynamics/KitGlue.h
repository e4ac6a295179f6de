#pragma once

// How the physics kit reaches the engine's log and threads: the report
// stream that turns kit reports into log entries, the dispatcher that runs kit
// work as engine jobs, and the completion task the main thread waits on
// (running queued jobs meanwhile) while a step is simulated.

#include <atomic>
#include <cstdint>

namespace KitGlue
{
// Kit report codes.
enum ReportCode : int32_t
{
    kDebugInfo = 1,
    kDebugWarning = 2,
    kInvalidParameter = 4,
    kInvalidOperation = 8,
    kOutOfMemory = 16,
    kInternalError = 32,
    kAbort = 64,
    kPerformanceWarning = 128
};

// Logs one kit report: warnings of the debug and performance kinds are
// dropped, and once the module runs so is everything while reporting is off;
// debug information is also logged plainly first. Texts longer than 10,239
// characters are cut.
void ReportError(int32_t code, const char* message, const char* file, int32_t line);
// Whether ReportError drops reports (the module sets it when it has started).
void SetReportingGate(bool moduleStarted, bool reportErrors);

// The number of threads kit work may run on: the job workers and the caller.
uint32_t GetWorkerCount();
// Runs fn(data) as an engine job started at once (inline without a job queue).
void SubmitTask(void (*fn)(void*), void* data);

// Set by its task when the work it ends has run; Wait returns then.
class CompletionTask
{
public:
    void Prepare() { m_Done.store(false, std::memory_order_relaxed); }
    void Run() { m_Done.store(true, std::memory_order_release); }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Runs queued jobs on the calling thread until done.
    void Wait();

private:
    std::atomic<bool> m_Done{ false };
};

// One kit step of `dt` on a job, the caller waiting on its completion task.
void SimulateOnJob(void* world, float dt);
} // namespace KitGlue
