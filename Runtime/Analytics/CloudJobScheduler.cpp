#include "Runtime/Analytics/CloudJobScheduler.h"

#include "Runtime/Jobs/JobQueue.h"

namespace VororEngine
{
namespace CloudWebService
{
CloudJobScheduler::~CloudJobScheduler()
{
    Stop();
}

bool CloudJobScheduler::Start()
{
    if (m_Started)
        return false;
    m_Queue = new JobQueue(1, 0x8000, -1, 2, "CloudJobScheduler", "Worker Thread");
    m_Queue->SetThreadPriority(1);
    m_Started = true;
    return true;
}

bool CloudJobScheduler::Stop()
{
    if (!m_Started)
        return false;
    m_Queue->Shutdown(JobQueue::kStopWhenIdle);
    delete m_Queue;
    m_Queue = nullptr;
    m_Started = false;
    return true;
}

bool CloudJobScheduler::ScheduleJob(CloudJobFunc function, void* userData)
{
    // Before Start there is no worker: the job runs here rather than being lost.
    if (!m_Started)
    {
        function(userData);
        return true;
    }
    m_Queue->ScheduleJob(function, userData, nullptr, 0, 0);
    return true;
}
} // namespace CloudWebService
} // namespace VororEngine
