// The analytics event store: queued events are grouped (a pool of four
// groups) and each group is written as a session folder under the handler's
// "ArchivedEvents" folder, so nothing is lost when the app is suspended or
// killed before delivery. A session folder "<block id>.<xxHash32 of the
// session header, 8 hex>" holds "s" (the session header), "g" (the mode
// text, when there is one), "e" (one event a line, "(<flags>)" before the
// text when the flags are not 0) and "d" (delivered, deletion failed).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/String.h"
#include "Runtime/Threads/Mutex.h"

namespace VororEngine
{
namespace CloudWebService
{
struct CloudEventRecord;
class DataProducer;
class ICloudJobScheduler;

// The most of a stored "s" or "g" file that is read, of one stored event line
// and of a whole "e" file; more is damage.
constexpr uint64_t kStoredHeaderLimit = 64u * 1024;
constexpr size_t kStoredEventLineLimit = 1u << 20;
constexpr uint64_t kStoredEventsLimit = 64u * 1024 * 1024;

class EventGroup
{
public:
    EventGroup() = default;
    ~EventGroup() { Reset(); }
    EventGroup(const EventGroup&) = delete;
    EventGroup& operator=(const EventGroup&) = delete;

    void Setup(int16_t index, DataProducer* owner, const core::string& archiveFolder);

    // Names the folder on first use, creates it (one level) and writes what
    // changed; false when neither the header nor the events were written.
    bool Save();
    // Rewrites "e" when the events changed.
    bool SaveEvents();
    // Reads a stored folder back with `buffer` as the read scratch; lines that
    // do not parse or are too long are skipped. False for an empty, missing
    // or unreadable "e" (and no "s").
    bool Load(const core::string& folderName, char* buffer, size_t bufferSize);
    // Deletes the folder with its contents; on failure records which file
    // held on and spoils the first line of what stays.
    bool DeleteFolder();
    bool HasDoneMarker() const;
    bool WriteDoneMarker();
    void RemoveFirst(size_t count);
    void Reset();

    // Adds the record (one more reference) and gives the group a block id
    // when it has none.
    void Append(CloudEventRecord* record);
    void AssignBlockId();

    core::string GetFolderPath() const;
    const core::string& GetFolderName() const { return m_FolderName; }
    const core::string& GetModeText() const { return m_ModeText; }
    void SetModeText(const core::string& mode) { m_ModeText = mode; m_HeaderDirty = true; }
    const core::string& GetSessionHeader() const { return m_SessionHeader; }
    void SetSessionHeader(const core::string& header) { m_SessionHeader = header; m_HeaderDirty = true; }
    const std::vector<CloudEventRecord*>& GetEvents() const { return m_Events; }
    uint64_t GetBlockId() const { return m_BlockId; }
    uint32_t GetCreationTime() const { return m_CreationTime; }
    int16_t GetIndex() const { return m_Index; }
    bool IsInUse() const { return m_InUse; }
    void SetInUse(bool inUse) { m_InUse = inUse; }
    bool IsDirty() const { return m_Dirty; }
    bool IsHeldByDispatcher() const { return m_HeldByDispatcher; }
    void SetHeldByDispatcher(bool held) { m_HeldByDispatcher = held; }

    struct DeleteResults
    {
        bool folderLocked = false;
        bool eventsDeleted = false;
        bool eventsLocked = false;
        bool headerDeleted = false;
        bool headerLocked = false;
    };
    const DeleteResults& GetDeleteResults() const { return m_DeleteResults; }

private:
    friend class DataProducer;

    bool WriteEventsFile();
    void ParseLine(const char* line, size_t length);

    core::string m_ArchiveFolder;
    core::string m_FolderName;
    DataProducer* m_Owner = nullptr;
    core::string m_ModeText;
    core::string m_SessionHeader;
    std::vector<CloudEventRecord*> m_Events;
    bool m_InUse = false;
    bool m_Dirty = false;
    bool m_HeaderDirty = false;
    bool m_HeldByDispatcher = false;
    // Set by the main thread's timer, read by the worker.
    std::atomic<bool> m_TimerStarted{false};
    std::atomic<bool> m_FlushRequested{false};
    uint64_t m_BlockId = 0;
    int16_t m_Index = 0;
    uint32_t m_CreationTime = 0;
    int32_t m_Counter = 0;
    DeleteResults m_DeleteResults;
};

class IDataProducerListener
{
public:
    virtual void OnGroupOpened(EventGroup& group) = 0;
    virtual void OnGroupClosed(EventGroup& group) = 0;
    virtual ~IDataProducerListener() = default;
};

class DataProducer
{
public:
    enum State : int32_t
    {
        kOff = 0,
        kRunning = 1,
        kPaused = 2,
        kReady = 3,
    };
    static constexpr int kGroupCount = 4;

    // Seconds since 1970 (block ids) and since start-up (group time limits);
    // tests install their own.
    typedef uint64_t (*SecondsSource)();
    static void SetClocks(SecondsSource wallSeconds, SecondsSource secondsSinceStartup);
    static uint64_t WallSeconds();
    static uint64_t SecondsSinceStartup();
    // The process-wide counter that tells apart groups made in one second.
    static void SetNextBlockCounter(uint16_t value);
    static uint16_t TakeBlockCounter();

    DataProducer() = default;
    ~DataProducer() = default;
    DataProducer(const DataProducer&) = delete;
    DataProducer& operator=(const DataProducer&) = delete;

    bool Initialize(const core::string& archiveFolder, ICloudJobScheduler* scheduler);
    bool Start(const core::string& sessionHeader, int32_t maxEventsPerGroup, int32_t maxSecondsOpen);
    bool Pause(bool saveNow);
    bool Stop();
    bool Off();
    bool Flush();
    // Only while running or paused; the record is retained until its job ran.
    bool QueueEvent(CloudEventRecord* record);
    // Main thread, once a frame: closes the open group after its time limit.
    void UpdateTimer();

    void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
    State GetState() const { return State(m_State.load()); }
    EventGroup& GetGroup(int index) { return m_Groups[index]; }
    int GetCurrentGroupIndex() const { return m_CurrentGroup.load(); }

private:
    bool AddEvent(CloudEventRecord* record);
    void CloseGroup(EventGroup& group);
    void CloseCurrentGroup();
    bool IsRunningOrPaused() const;
    static void AddEventJob(void* record);
    static void CloseCurrentGroupJob(void* producer);
    static void TimerExpiredJob(void* group);

    std::atomic<int32_t> m_State{kOff};
    int32_t m_MaxEventsPerGroup = 0;
    int32_t m_MaxSecondsOpen = 0;
    core::string m_SessionHeader;
    Mutex m_Mutex;
    ICloudJobScheduler* m_Scheduler = nullptr;
    IDataProducerListener* m_Listener = nullptr;
    EventGroup m_Groups[kGroupCount];
    std::atomic<int32_t> m_CurrentGroup{kGroupCount};
    std::atomic<int32_t> m_PendingJobs{0};
    std::atomic<uint32_t> m_TimerArmed{0};
    std::atomic<uint64_t> m_TimerToken{0};
    uint64_t m_SeenToken = 0;
    uint32_t m_TimerStart = 0;
};
} // namespace CloudWebService
} // namespace VororEngine
