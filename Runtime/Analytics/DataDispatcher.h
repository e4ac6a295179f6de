// Delivers stored analytics events: the groups the event store closes and the
// session folders earlier runs left in "ArchivedEvents" go out in batches of
// at most max_num_in_group events over the handler's REST client; a session
// folder is deleted once all its events are delivered, dropped when it is
// too old, and a failed request is resent on the retry schedule. Batches are
// built and sent on the handler's worker; the response is polled on the main
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "Runtime/Analytics/DataProducer.h"
#include "Runtime/Analytics/RestClient.h"
#include "Runtime/Core/String.h"

namespace VororEngine
{
namespace CloudWebService
{
struct DispatchConfig;
class ICloudJobScheduler;
class WWWRestClient;

class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
{
public:
    DataDispatcher();
    ~DataDispatcher() override;
    DataDispatcher(const DataDispatcher&) = delete;
    DataDispatcher& operator=(const DataDispatcher&) = delete;

    bool Initialize(const core::string& archiveFolder, char* buffer, uint64_t bufferSize, ICloudJobScheduler* scheduler, WWWRestClient* client);
    bool Stop();
    // Any thread: the batches built from then on use it; one being built or
    // waiting for its answer keeps the one it started with.
    bool SetConfig(std::shared_ptr<const DispatchConfig> config);
    // Headers sent with every batch besides the dispatcher's own.
    void SetClientHeaders(const WWWRestHeaderMap& headers);
    bool Pause();
    void RestartRetrySchedule();
    bool Flush();
    // Main thread, once a frame.
    void Update();

    void OnGroupOpened(EventGroup& group) override;
    void OnGroupClosed(EventGroup& group) override;
    void OnDownloaderDone(RestDownloader& downloader) override;

    // Seconds to wait before the next send; 0 when none.
    uint32_t GetWait() const { return m_Wait.load(); }
    bool IsIdle() const { return m_Idle.load(); }

private:
    bool IsActive() const;
    void ProcessArchive();
    EventGroup* FindNextSession();
    bool ScanListing(EventGroup*& found, bool& stop);
    // False when the group's events have nowhere to go yet (they stay on disk).
    bool DispatchGroup(EventGroup& group);
    uint64_t SendNextBatch(EventGroup& group);
    void SetBatchHeaders();
    void Send();
    void ContinueAfterResponse();
    bool FinishGroup(EventGroup& group, bool report);
    // False when nothing was sent (a custom session).
    bool SendDeleteReport(EventGroup& group);
    void ReleaseCurrentGroup();
    void Retry();
    int32_t SessionMode(const EventGroup& group) const;
    bool BuildBody(const DispatchConfig& config, EventGroup& group, size_t count, int32_t mode);
    std::shared_ptr<const DispatchConfig> Config() const;
    static void ProcessArchiveJob(void* self);
    static void ContinueJob(void* self);
    static void RetryJob(void* self);

    std::atomic<int32_t> m_State{0};
    // Replaced whole by SetConfig while the worker and the main thread read it.
    mutable std::mutex m_ConfigMutex;
    std::shared_ptr<const DispatchConfig> m_Config;
    core::string m_ArchiveFolder;
    ICloudJobScheduler* m_Scheduler = nullptr;
    core::string m_FolderBeingWritten;
    std::atomic<bool> m_Idle{true};
    char* m_ReadBuffer = nullptr;
    uint64_t m_ReadBufferSize = 0;
    uint64_t m_BatchCount = 0;
    uint64_t m_Skipped = 0;
    uint64_t m_RetryCount = 0;
    std::atomic<uint64_t> m_RetryIndex{0};
    std::atomic<uint32_t> m_WaitStart{0};
    std::atomic<uint32_t> m_Wait{0};
    uint32_t m_ContinuousRequests = 0;
    uint32_t m_ExpiredDropped = 0;
    WWWRestClient* m_Client = nullptr;
    // The worker prepares and sends a request while the main thread polls it.
    std::recursive_mutex m_ClientMutex;
    RestDownloader m_Downloader;
    core::string m_Body;
    std::atomic<EventGroup*> m_CurrentGroup{nullptr};
    EventGroup m_OwnGroup;
    std::map<core::string, int32_t> m_FailedFolders;
};
} // namespace CloudWebService
} // namespace VororEngine
