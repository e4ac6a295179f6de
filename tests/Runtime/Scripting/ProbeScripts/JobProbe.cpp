// JobProbe (in "ProbeScripts.dll"): on its first Update hands one job to the
// engine's job queue and, without helping with the queue's work, waits for it;
// then prints "JobProbe workers=<pool size> ran-on=<name of the thread that
// ran the job>". Without a worker pool the job runs at once on the main thread.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct JobRecord
{
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
    char thread[32] = {};
};

void RecordThread(void* user)
{
    JobRecord& record = *static_cast<JobRecord*>(user);
    std::lock_guard<std::mutex> lock(record.mutex);
    pthread_getname_np(pthread_self(), record.thread, sizeof(record.thread));
    record.ran = true;
    record.done.notify_all();
}

struct JobProbe : VororEngine::ScriptBehaviour
{
    bool reported;

    void Update()
    {
        if (reported)
            return;
        reported = true;
        JobRecord record;
        JobFence fence;
        ScheduleJob(fence, &RecordThread, &record);
        {
            // Only a worker can run it while this thread waits here; the
            // bound is a safety net for a pool that never started.
            std::unique_lock<std::mutex> lock(record.mutex);
            record.done.wait_for(lock, std::chrono::seconds(30), [&] { return record.ran; });
        }
        SyncFence(fence);
        char text[96];
        std::snprintf(text, sizeof(text), "JobProbe workers=%u ran-on=%s", GetJobQueueWorkerThreadCount(),
            record.ran ? record.thread : "(not run)");
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineJobProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<JobProbe>("", "JobProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("reported", &JobProbe::reported, ScriptRuntime::kFieldPrivate)
        .Method<&JobProbe::Update>("Update");
}
} // namespace ProbeScripts
