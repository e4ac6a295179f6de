// One cloud service's device side: its data folder with "ArchivedEvents",
// its worker thread, its event store, a queue of file downloads that run one
// at a time, and load and save of named files in the data folder. The
// analytics client hands it everything that must leave the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Analytics/CloudJobScheduler.h"
#include "Runtime/Analytics/DataDispatcher.h"
#include "Runtime/Analytics/DataProducer.h"
#include "Runtime/Analytics/DispatchConfig.h"
#include "Runtime/Analytics/RestClient.h"
#include "Runtime/Core/String.h"
#include "Runtime/Threads/Mutex.h"

namespace VororEngine
{
namespace CloudWebService
{
struct CloudEventRecord;

enum CloudServiceKind : int32_t
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceKindCount = 3,
};

// Initialize flags.
enum CloudServiceInitFlags : int32_t
{
    kCloudServiceClearArchive = 1 << 0, // drop sessions stored by earlier runs
    kCloudServiceClearFolder = 1 << 1,  // start with an empty data folder
};

class ICloudServiceHandlerListener
{
public:
    virtual void OnDownloadFinished(const core::string& fileName, const core::string& etag, bool changed, uint32_t status) = 0;
    // Called on the handler's worker thread.
    virtual void OnCachedFileLoaded(const core::string& fileName, const core::string& text, bool result) = 0;
    virtual ~ICloudServiceHandlerListener() = default;
};

class CloudServiceHandler
{
public:
    // Null for the kinds that get no handler (0 and 3 and beyond).
    static const char* GetServiceName(int32_t kind);

    // The documents and caches folders the data folder is made under; tests
    // install their own.
    typedef core::string (*FolderSource)();
    static void SetBaseFolderSources(FolderSource documents, FolderSource caches);

    explicit CloudServiceHandler(int32_t kind);
    ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    void Retain() { m_ReferenceCount.fetch_add(1); }
    // The last reference shuts the handler down and destroys it.
    void Release();

    // Waits for a callback in progress on the worker to return: once the
    // listener is replaced it hears nothing more and may go.
    void SetListener(ICloudServiceHandlerListener* listener);

    // The id names a folder that flag bit 1 deletes with all it holds, so an
    // empty id or one that could reach outside ("/", "\\", "..") is refused.
    bool Initialize(const core::string& id, int32_t flags);
    bool Shutdown();
    bool IsInitialized() const { return m_Initialized.load(); }

    bool StartEventStore(const core::string& sessionHeader, int32_t maxEventsPerGroup, int32_t maxSecondsOpen);
    bool PauseEventStore(bool saveNow);
    bool StopEventStore();
    bool QueueEvent(CloudEventRecord* record);
    bool Flush();
    // The handler keeps its own copy; the headers go with every batch.
    bool SetDispatchConfig(const DispatchConfig& config, const WWWRestHeaderMap& headers);
    bool PauseDispatch();
    bool RestartRetrySchedule();

    // Main thread or worker thread: queued, and sent when no earlier download is running.
    bool DownloadFile(const core::string& fileName, const core::string& url, const WWWRestHeaderMap& headers, const core::string& body);
    bool SaveFile(const core::string& fileName, const void* bytes, uint64_t count);
    bool SaveFile(const core::string& fileName, const core::string& text);
    bool LoadFile(const core::string& fileName, core::string& text);
    bool LoadFileAsync(const core::string& fileName);

    // Main thread, once a frame; true when the handler is to leave the update list.
    bool Update();

    int32_t GetKind() const { return m_Kind; }
    const core::string& GetServiceFolder() const { return m_ServiceFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    DataProducer& GetEventStore() { return m_EventStore; }
    DataDispatcher& GetDispatcher() { return m_Dispatcher; }
    ICloudJobScheduler& GetScheduler() { return m_Scheduler; }

private:
    struct Download
    {
        WWWWebFileDownloader* downloader;
        core::string fileName;
        bool started;
    };
    void StartFirstDownloadLocked();
    static void LoadFileJob(void* userData);

    int32_t m_Kind;
    core::string m_Id;
    core::string m_ServiceName;
    core::string m_ServiceFolder;
    core::string m_ArchiveFolder;
    std::shared_ptr<const DispatchConfig> m_DispatchConfig;
    CloudJobScheduler m_Scheduler;
    DataProducer m_EventStore;
    DataDispatcher m_Dispatcher;
    WWWRestClient m_RestClient;
    char* m_ReadBuffer = nullptr;
    std::atomic<bool> m_Initialized{false};
    std::atomic<int32_t> m_ReferenceCount{1};
    // The worker may queue a download while the main thread's Update walks the queue.
    Mutex m_DownloadsMutex;
    std::vector<Download> m_Downloads;
    // Held around every callback, so that replacing the listener waits for
    // the one the worker may be making.
    Mutex m_ListenerMutex;
    ICloudServiceHandlerListener* m_Listener = nullptr;
};
} // namespace CloudWebService
} // namespace VororEngine
