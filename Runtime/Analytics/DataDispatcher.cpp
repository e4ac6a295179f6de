#include "Runtime/Analytics/DataDispatcher.h"

#include <cstdio>
#include <set>
#include <string>

#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudJobScheduler.h"
#include "Runtime/Analytics/CloudServiceEvent.h"
#include "Runtime/Analytics/DispatchConfig.h"
#include "Runtime/Core/ChunkedStringBuilder.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Hashing/SpookyHash.h"

namespace VororEngine
{
namespace CloudWebService
{
namespace
{
const size_t kBodyBlockSize = 512;

core::string Decimal(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", (unsigned long long)value);
    return core::string(text);
}

bool IsWellFormedEvent(const core::string& text)
{
    return !text.empty() && text[0] == '{' && text[text.size() - 1] == '}';
}

// The custom URL of a mode-3 text: what follows the first "|" (the whole
// text when nothing does).
core::string CustomUrl(const core::string& mode)
{
    const std::string text(mode.c_str(), mode.size());
    const size_t bar = text.find('|');
    if (bar == std::string::npos || bar + 1 >= text.size())
        return mode;
    return core::string(text.c_str() + bar + 1, text.size() - bar - 1);
}

// Stored mode texts come from disk: only web addresses are sent to.
bool IsWebUrl(const core::string& url)
{
    const std::string text(url.c_str(), url.size());
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

bool IsExpired(uint32_t created, uint64_t now, uint32_t expiry)
{
    return expiry != 0 && created != 0 && created <= now && now - created >= expiry;
}
} // namespace

DataDispatcher::DataDispatcher()
    : m_Downloader(this)
{
}

DataDispatcher::~DataDispatcher() = default;

bool DataDispatcher::IsActive() const
{
    const int32_t state = m_State.load();
    return state == 1 || state == 2;
}

bool DataDispatcher::Initialize(const core::string& archiveFolder, char* buffer, uint64_t bufferSize, ICloudJobScheduler* scheduler, WWWRestClient* client)
{
    if (m_State.load() != 0)
        return false;
    m_ArchiveFolder = archiveFolder;
    m_ReadBuffer = buffer;
    m_ReadBufferSize = bufferSize;
    m_Scheduler = scheduler;
    m_Client = client;
    m_CurrentGroup = nullptr;
    m_OwnGroup.Setup(-1, nullptr, archiveFolder);
    m_FolderBeingWritten.clear();
    m_Client->SetDownloader(&m_Downloader);
    m_State = 3;
    return true;
}

bool DataDispatcher::Stop()
{
    if (m_State.load() == 0)
        return false;
    m_State = 0;
    m_Scheduler = nullptr;
    return true;
}

bool DataDispatcher::SetConfig(std::shared_ptr<const DispatchConfig> config)
{
    const int32_t state = m_State.load();
    if (state == 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_ConfigMutex);
        m_Config = std::move(config);
    }
    if (state == 1)
        return true;
    m_State = 1;
    if (m_CurrentGroup.load() == nullptr)
        m_Scheduler->ScheduleJob(&ProcessArchiveJob, this);
    return true;
}

bool DataDispatcher::Pause()
{
    if (!IsActive())
        return false;
    m_State = 3;
    return true;
}

std::shared_ptr<const DispatchConfig> DataDispatcher::Config() const
{
    std::lock_guard<std::mutex> lock(m_ConfigMutex);
    return m_Config;
}

void DataDispatcher::SetClientHeaders(const WWWRestHeaderMap& headers)
{
    std::lock_guard<std::recursive_mutex> lock(m_ClientMutex);
    for (const auto& header : headers)
        m_Client->SetRequestHeader(header.first, header.second);
}

void DataDispatcher::RestartRetrySchedule()
{
    const std::shared_ptr<const DispatchConfig> config = Config();
    m_RetryIndex = 0;
    if (m_Wait.load() != 0 && config && !config->retrySeconds.empty())
        m_Wait = config->retrySeconds[0];
}

bool DataDispatcher::Flush()
{
    if (m_State.load() == 0 || !m_Scheduler)
        return false;
    m_Scheduler->ScheduleJob(&ProcessArchiveJob, this);
    return true;
}

void DataDispatcher::ProcessArchiveJob(void* self)
{
    static_cast<DataDispatcher*>(self)->ProcessArchive();
}

void DataDispatcher::ContinueJob(void* self)
{
    static_cast<DataDispatcher*>(self)->ContinueAfterResponse();
}

void DataDispatcher::RetryJob(void* self)
{
    static_cast<DataDispatcher*>(self)->Retry();
}

void DataDispatcher::OnGroupOpened(EventGroup& group)
{
    m_FolderBeingWritten = group.GetFolderName();
}

void DataDispatcher::OnGroupClosed(EventGroup& group)
{
    m_FolderBeingWritten.clear();
    if (m_Idle.load())
        DispatchGroup(group);
}

void DataDispatcher::ProcessArchive()
{
    while (m_CurrentGroup.load() == nullptr)
    {
        EventGroup* group = IsActive() ? FindNextSession() : nullptr;
        if (!group)
        {
            m_Idle = true;
            m_ContinuousRequests = 0;
            return;
        }
        if (!DispatchGroup(*group))
        {
            // Nowhere to send to: the sessions wait on disk for a configuration.
            m_Idle = true;
            m_ContinuousRequests = 0;
            return;
        }
    }
}

bool DataDispatcher::ScanListing(EventGroup*& found, bool& stop)
{
    const std::shared_ptr<const DispatchConfig> config = Config();
    std::set<core::string> entries;
    if (!GetFolderContentsAtPath(m_ArchiveFolder, entries, kFolderNamingFull, core::string()) || entries.empty())
    {
        stop = true;
        return false;
    }
    const uint64_t now = DataProducer::WallSeconds();
    for (const core::string& path : entries)
    {
        if (!IsActive())
        {
            stop = true;
            return false;
        }
        if (!IsDirectoryCreated(path))
            continue;
        const core::string name = GetLastPathNameComponent(path);
        if (!m_FolderBeingWritten.empty() && name == m_FolderBeingWritten)
        {
            stop = true;
            return false;
        }
        m_OwnGroup.Reset();
        bool drop = true;
        if (m_FailedFolders.find(name) == m_FailedFolders.end())
        {
            uint64_t blockId = 0;
            for (size_t i = 0; i < name.size() && name[i] >= '0' && name[i] <= '9' && blockId < (1ull << 58); ++i)
                blockId = blockId * 10 + uint64_t(name[i] - '0');
            const uint32_t created = uint32_t(blockId / 100000u);
            if (IsExpired(created, now, config ? config->archivedSessionExpiry : 0))
                ++m_ExpiredDropped;
            else if (m_OwnGroup.Load(name, m_ReadBuffer, m_ReadBufferSize) && !m_OwnGroup.HasDoneMarker())
            {
                if (SessionMode(m_OwnGroup) == 3 && !IsWebUrl(CustomUrl(m_OwnGroup.GetModeText())))
                    ++m_ExpiredDropped; // a stored destination that is no web address is never sent to
                else
                    drop = false;
            }
        }
        if (!drop)
        {
            found = &m_OwnGroup;
            return true;
        }
        if (m_OwnGroup.GetFolderName().empty())
            m_OwnGroup.Load(name, nullptr, 0); // names the folder for the deletion
        if (m_OwnGroup.DeleteFolder())
            m_FailedFolders.erase(name);
        else
            ++m_FailedFolders[name];
        m_OwnGroup.Reset();
    }
    return false;
}

EventGroup* DataDispatcher::FindNextSession()
{
    for (int listing = 0; listing < 2; ++listing)
    {
        EventGroup* found = nullptr;
        bool stop = false;
        if (ScanListing(found, stop))
            return found;
        if (stop)
            return nullptr;
    }
    return nullptr;
}

int32_t DataDispatcher::SessionMode(const EventGroup& group) const
{
    const std::shared_ptr<const DispatchConfig> config = Config();
    const core::string& mode = group.GetModeText();
    if (mode.empty())
        return config ? config->mode : 1;
    int32_t value = 0;
    for (size_t i = 0; i < mode.size() && mode[i] >= '0' && mode[i] <= '9' && value < 1000; ++i)
        value = value * 10 + (mode[i] - '0');
    return value;
}

bool DataDispatcher::DispatchGroup(EventGroup& group)
{
    if (!IsActive())
        return false;
    m_Idle = false;
    group.SetInUse(true);
    group.SetHeldByDispatcher(true);
    m_CurrentGroup = &group;
    if (SendNextBatch(group) != 0)
        return true;
    if (!group.GetEvents().empty())
    {
        // Nowhere to send to yet: the session stays on disk for a later run.
        ReleaseCurrentGroup();
        return false;
    }
    // An empty stored session that will not go is counted as the scan counts
    // it, so that the next scan passes it by instead of loading it again.
    if (group.DeleteFolder())
        m_FailedFolders.erase(group.GetFolderName());
    else
        ++m_FailedFolders[group.GetFolderName()];
    ReleaseCurrentGroup();
    return true;
}

void DataDispatcher::ReleaseCurrentGroup()
{
    if (EventGroup* group = m_CurrentGroup.exchange(nullptr))
        group->Reset();
    m_Idle = true;
}

bool DataDispatcher::BuildBody(const DispatchConfig& config, EventGroup& group, size_t count, int32_t mode)
{
    ChunkedStringBuilder body(kBodyBlockSize, kMemTempAlloc);
    const core::string& header = group.GetSessionHeader();
    m_BatchCount = 0;
    m_Skipped = 0;
    const std::vector<CloudEventRecord*>& events = group.GetEvents();
    if (mode == 1)
    {
        body << "{";
        if (!header.empty())
            body << "\"" << config.headerName << "\":" << header;
        bool first = true;
        for (size_t i = 0; i < count; ++i)
        {
            if (!IsWellFormedEvent(events[i]->text))
            {
                ++m_Skipped;
                continue;
            }
            if (first)
            {
                if (!header.empty())
                    body << ",";
                body << "\"" << config.eventsName << "\":[";
            }
            else
                body << ",";
            body << events[i]->text;
            first = false;
            ++m_BatchCount;
        }
        if (!first)
            body << "]";
        body << "}";
    }
    else
    {
        if (!header.empty())
            body << "{\"" << config.commonName << "\":" << header << "}\n";
        for (size_t i = 0; i < count; ++i)
        {
            if (!IsWellFormedEvent(events[i]->text))
            {
                ++m_Skipped;
                continue;
            }
            body << events[i]->text << "\n";
            ++m_BatchCount;
        }
    }
    m_Body = body.ToString();
    return true;
}

uint64_t DataDispatcher::SendNextBatch(EventGroup& group)
{
    const std::shared_ptr<const DispatchConfig> config = Config();
    if (!config)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_ClientMutex);
    for (;;)
    {
        size_t n = group.GetEvents().size();
        if (config->maxNumInGroup != 0 && n > config->maxNumInGroup)
            n = config->maxNumInGroup;
        if (n == 0)
            return 0;
        const int32_t mode = SessionMode(group);
        if (mode == 3)
        {
            m_Client->SetUrl(CustomUrl(group.GetModeText()));
            m_Body = group.GetEvents()[0]->text;
            m_BatchCount = 1;
            m_Skipped = 0;
        }
        else
        {
            const core::string& url = mode == 1 ? config->eventsUrl : config->newEventsUrl;
            // With no endpoint set nothing is sent; the batch waits on disk.
            if (url.empty())
                return 0;
            m_Client->SetUrl(url);
            BuildBody(*config, group, n, mode);
        }
        if (m_Skipped == n)
        {
            group.RemoveFirst(n);
            continue;
        }
        m_RetryCount = 0;
        SetBatchHeaders();
        ++m_ContinuousRequests;
        if (config->maxContinuousRequest != 0 && m_ContinuousRequests > config->maxContinuousRequest
            && config->maxContinuousRequestTimeout != 0)
        {
            m_WaitStart = uint32_t(DataProducer::SecondsSinceStartup());
            m_ContinuousRequests = 1;
            m_Wait = config->maxContinuousRequestTimeout;
        }
        else
            Send();
        return m_BatchCount + m_Skipped;
    }
}

void DataDispatcher::SetBatchHeaders()
{
    m_Client->SetRequestHeader("Accept", "*/*");
    m_Client->SetRequestHeader("Content-Type", "application/json");
    m_Client->SetRequestHeader("event_count", Decimal(m_BatchCount));
    Hash128 hash;
    SpookyHash::Hash128(m_Body.c_str(), m_Body.size(), &hash.u64[0], &hash.u64[1]);
    m_Client->SetRequestHeader("data_block_id", Hash128ToString(hash));
    m_Client->SetRequestHeader("expired_session_dropped", Decimal(m_ExpiredDropped));
    m_ExpiredDropped = 0;
}

void DataDispatcher::Send()
{
    std::lock_guard<std::recursive_mutex> lock(m_ClientMutex);
    ++m_RetryCount;
    m_Client->SetRequestHeader("data_retry_count", Decimal(m_RetryCount));
    m_Client->SetRequestHeader("continuous_request", Decimal(m_ContinuousRequests));
    m_Client->SetBody(m_Body.empty() ? nullptr : m_Body.c_str(), m_Body.size());
    m_Client->Send();
}

void DataDispatcher::Update()
{
    if (m_State.load() != 1)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ClientMutex);
        m_Client->Update();
    }
    const uint32_t wait = m_Wait.load();
    if (wait != 0 && int32_t(uint32_t(DataProducer::SecondsSinceStartup()) - m_WaitStart.load()) >= int32_t(wait))
    {
        m_Wait = 0;
        m_Scheduler->ScheduleJob(&RetryJob, this);
    }
}

void DataDispatcher::OnDownloaderDone(RestDownloader& downloader)
{
    const std::shared_ptr<const DispatchConfig> config = Config();
    if (!IsActive())
        return;
    const uint32_t status = m_Client->GetResponseCode();
    if (downloader.HasFailed() && (status < 400 || status > 499))
    {
        const size_t entries = config ? config->retrySeconds.size() : 0;
        if (m_RetryIndex.load() + 1 < entries)
            ++m_RetryIndex;
        else if (entries != 0)
            m_RetryIndex = entries - 1; // a newer schedule may be shorter
        m_WaitStart = uint32_t(DataProducer::SecondsSinceStartup());
        m_Wait = entries == 0 ? 60u : config->retrySeconds[m_RetryIndex.load()];
        return;
    }
    m_Wait = 0;
    m_RetryIndex = 0;
    m_Scheduler->ScheduleJob(&ContinueJob, this);
}

void DataDispatcher::ContinueAfterResponse()
{
    if (EventGroup* group = m_CurrentGroup.load())
    {
        group->RemoveFirst(size_t(m_BatchCount + m_Skipped));
        if (!IsActive())
        {
            if (group->IsDirty())
            {
                if (group->GetEvents().empty())
                    group->DeleteFolder();
                else
                    group->SaveEvents();
                ReleaseCurrentGroup();
            }
            return;
        }
        if (SendNextBatch(*group) != 0)
            return;
        if (!FinishGroup(*group, true))
            return;
    }
    ProcessArchive();
}

bool DataDispatcher::FinishGroup(EventGroup& group, bool report)
{
    if (!group.DeleteFolder() && report)
    {
        group.WriteDoneMarker();
        return !SendDeleteReport(group);
    }
    ReleaseCurrentGroup();
    return true;
}

bool DataDispatcher::SendDeleteReport(EventGroup& group)
{
    const std::shared_ptr<const DispatchConfig> config = Config();
    m_FailedFolders[group.GetFolderName()] = 1;
    m_Skipped = 0;
    const int32_t mode = SessionMode(group);
    if (mode == 3)
    {
        // A custom session's report would repeat its last body: the marker is enough.
        ReleaseCurrentGroup();
        return false;
    }
    if (!config)
    {
        ReleaseCurrentGroup();
        return false;
    }
    DataErrorEvent report;
    DataErrorEvent::Parameters& p = report.GetParameters();
    p.path = m_ArchiveFolder;
    p.folder = group.GetFolderName();
    const EventGroup::DeleteResults& results = group.GetDeleteResults();
    p.files[0] = {"e", results.eventsDeleted ? 1 : 0, results.eventsLocked ? 1 : 0};
    p.files[1] = {"s", results.headerDeleted ? 1 : 0, results.headerLocked ? 1 : 0};
    core::string json;
    CloudServiceEvent::ToJson(report, json, 0, nullptr);
    std::lock_guard<std::recursive_mutex> lock(m_ClientMutex);
    const core::string header = group.GetSessionHeader();
    ChunkedStringBuilder body(kBodyBlockSize, kMemTempAlloc);
    if (mode == 1)
    {
        m_Client->SetUrl(config->eventsUrl);
        body << "{";
        if (!header.empty())
            body << "\"" << config->headerName << "\":" << header << ",";
        body << "\"" << config->eventsName << "\":[" << json << "]}";
    }
    else
    {
        m_Client->SetUrl(config->newEventsUrl);
        if (!header.empty())
            body << "{\"" << config->commonName << "\":" << header << "}\n";
        body << json;
    }
    m_Body = body.ToString();
    m_BatchCount = 1;
    ReleaseCurrentGroup();
    SetBatchHeaders();
    Send();
    return true;
}

void DataDispatcher::Retry()
{
    const std::shared_ptr<const DispatchConfig> config = Config();
    EventGroup* group = m_CurrentGroup.load();
    if (!group || !IsActive())
        return;
    if (IsExpired(group->GetCreationTime(), DataProducer::WallSeconds(), config ? config->archivedSessionExpiry : 0))
    {
        ++m_ExpiredDropped;
        if (FinishGroup(*group, true))
            ProcessArchive();
        return;
    }
    Send();
}
} // namespace CloudWebService
} // namespace VororEngine
