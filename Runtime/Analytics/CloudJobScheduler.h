// The cloud service handler's one worker thread ("Worker Thread" in group
// "CloudJobScheduler"): analytics disk work and batch assembly run there in
// the order they were scheduled.
#pragma once

class JobQueue;

namespace VororEngine
{
namespace CloudWebService
{
typedef void (*CloudJobFunc)(void* userData);

class ICloudJobScheduler
{
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool ScheduleJob(CloudJobFunc function, void* userData) = 0;
    virtual ~ICloudJobScheduler() = default;
};

class CloudJobScheduler : public ICloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    ~CloudJobScheduler() override;
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when already started.
    bool Start() override;
    // Runs what is queued, joins the worker; false when not started.
    bool Stop() override;
    bool ScheduleJob(CloudJobFunc function, void* userData) override;
    bool IsStarted() const { return m_Started; }

private:
    bool m_Started = false;
    JobQueue* m_Queue = nullptr;
};
} // namespace CloudWebService
} // namespace VororEngine
