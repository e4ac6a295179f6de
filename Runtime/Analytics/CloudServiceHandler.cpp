#include "Runtime/Analytics/CloudServiceHandler.h"

#include <cstdio>
#include <string>

#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudWebServicesManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/PlayerDataPaths.h"

namespace VororEngine
{
namespace CloudWebService
{
namespace
{
const char* const kServiceNames[kCloudServiceKindCount] = {"UnknownType", "Analytics", "Editor"};
const size_t kReadBufferSize = 2048;
// The most of a named file of the data folder that LoadFile reads.
const uint64_t kLoadFileLimit = 16u * 1024 * 1024;

std::atomic<CloudServiceHandler::FolderSource> gDocumentsFolder{&GetPersistentDataPath};
std::atomic<CloudServiceHandler::FolderSource> gCachesFolder{&GetTemporaryCachePath};

bool NamesAnotherFolder(const core::string& id)
{
    const std::string text(id.c_str(), id.size());
    return text.empty() || text.find('/') != std::string::npos || text.find('\\') != std::string::npos
        || text.find("..") != std::string::npos;
}

struct LoadFileJobRecord
{
    core::string fileName;
    CloudServiceHandler* handler;
};
} // namespace

const char* CloudServiceHandler::GetServiceName(int32_t kind)
{
    if (kind <= kCloudServiceUnknown || kind >= kCloudServiceKindCount)
        return nullptr;
    return kServiceNames[kind];
}

void CloudServiceHandler::SetBaseFolderSources(FolderSource documents, FolderSource caches)
{
    gDocumentsFolder = documents ? documents : &GetPersistentDataPath;
    gCachesFolder = caches ? caches : &GetTemporaryCachePath;
}

CloudServiceHandler::CloudServiceHandler(int32_t kind)
    : m_Kind(kind)
{
    if (kind >= 0 && kind < kCloudServiceKindCount)
        m_ServiceName = kServiceNames[kind];
}

CloudServiceHandler::~CloudServiceHandler()
{
    Shutdown();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->ForgetHandler(m_Kind, this);
}

void CloudServiceHandler::Release()
{
    if (m_ReferenceCount.fetch_sub(1) == 1)
        delete this;
}

void CloudServiceHandler::SetListener(ICloudServiceHandlerListener* listener)
{
    Mutex::AutoLock lock(m_ListenerMutex);
    m_Listener = listener;
}

bool CloudServiceHandler::Initialize(const core::string& id, int32_t flags)
{
    if (m_Initialized.load() || NamesAnotherFolder(id))
        return false;
    m_Id = id;
    core::string base = gDocumentsFolder.load()();
    if (base.empty())
        base = gCachesFolder.load()();
    char separator[2] = {'/', 0};
    m_ServiceFolder = base;
    m_ServiceFolder.append(separator).append("Voror").append(separator).append(m_Id).append(separator).append(m_ServiceName);
    if (flags & kCloudServiceClearFolder)
        DeletePath(m_ServiceFolder, true);
    m_ArchiveFolder = AppendPathName(m_ServiceFolder, "ArchivedEvents");
    if (flags & kCloudServiceClearArchive)
        DeletePath(m_ArchiveFolder, true);
    if (!IsDirectoryCreated(m_ArchiveFolder))
        CreateDirectoryRecursive(m_ArchiveFolder);
    m_Scheduler.Start();
    m_ReadBuffer = new char[kReadBufferSize];
    m_EventStore.Initialize(m_ArchiveFolder, &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveFolder, m_ReadBuffer, kReadBufferSize, &m_Scheduler, &m_RestClient);
    m_EventStore.SetListener(&m_Dispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->AddToUpdateList(this);
    m_Initialized = true;
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    bool expected = true;
    if (!m_Initialized.compare_exchange_strong(expected, false))
        return false;
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveFromUpdateList(this);
    m_EventStore.Off();
    m_Dispatcher.Stop();
    m_Scheduler.Stop();
    delete[] m_ReadBuffer;
    m_ReadBuffer = nullptr;
    Mutex::AutoLock lock(m_DownloadsMutex);
    for (Download& download : m_Downloads)
        delete download.downloader;
    m_Downloads.clear();
    return true;
}

bool CloudServiceHandler::StartEventStore(const core::string& sessionHeader, int32_t maxEventsPerGroup, int32_t maxSecondsOpen)
{
    return m_Initialized.load() && m_EventStore.Start(sessionHeader, maxEventsPerGroup, maxSecondsOpen);
}

bool CloudServiceHandler::PauseEventStore(bool saveNow)
{
    return m_Initialized.load() && m_EventStore.Pause(saveNow);
}

bool CloudServiceHandler::StopEventStore()
{
    return m_Initialized.load() && m_EventStore.Stop();
}

bool CloudServiceHandler::QueueEvent(CloudEventRecord* record)
{
    return m_Initialized.load() && m_EventStore.QueueEvent(record);
}

bool CloudServiceHandler::Flush()
{
    if (!m_Initialized.load())
        return false;
    m_Dispatcher.Flush();
    m_EventStore.Flush();
    return true;
}

bool CloudServiceHandler::SetDispatchConfig(const DispatchConfig& config, const WWWRestHeaderMap& headers)
{
    if (!m_Initialized.load())
        return false;
    // A fresh copy each time: the worker may be building a batch from the last one.
    m_DispatchConfig = std::make_shared<const DispatchConfig>(config);
    m_Dispatcher.SetClientHeaders(headers);
    return m_Dispatcher.SetConfig(m_DispatchConfig);
}

bool CloudServiceHandler::PauseDispatch()
{
    return m_Initialized.load() && m_Dispatcher.Pause();
}

bool CloudServiceHandler::RestartRetrySchedule()
{
    if (!m_Initialized.load())
        return false;
    m_Dispatcher.RestartRetrySchedule();
    return true;
}

void CloudServiceHandler::StartFirstDownloadLocked()
{
    if (m_Downloads.empty() || m_Downloads.front().started)
        return;
    Download& first = m_Downloads.front();
    first.started = true;
    WWWRestClient& client = first.downloader->GetClient();
    const core::string& body = first.downloader->GetBody();
    if (!body.empty())
        client.SetBody(body.c_str(), body.size());
    client.Send();
}

bool CloudServiceHandler::DownloadFile(const core::string& fileName, const core::string& url, const WWWRestHeaderMap& headers, const core::string& body)
{
    if (!m_Initialized.load())
        return false;
    WWWWebFileDownloader* downloader = new WWWWebFileDownloader();
    WWWRestClient& client = downloader->GetClient();
    client.SetUrl(url);
    client.SetDownloader(downloader);
    if (!downloader->Open(AppendPathName(m_ServiceFolder, fileName)))
    {
        delete downloader;
        return false;
    }
    for (const auto& header : headers)
        client.SetRequestHeader(header.first, header.second);
    downloader->SetBody(body);
    Mutex::AutoLock lock(m_DownloadsMutex);
    m_Downloads.push_back(Download{downloader, fileName, false});
    StartFirstDownloadLocked();
    return true;
}

bool CloudServiceHandler::SaveFile(const core::string& fileName, const void* bytes, uint64_t count)
{
    if (!m_Initialized.load())
        return false;
    RestFileDownloader file;
    if (!file.Open(AppendPathName(m_ServiceFolder, fileName)))
        return false;
    // The first write truncates, so an empty save empties the file too.
    const bool written = file.Write(bytes, count) == count;
    file.OnSuccess();
    return written;
}

bool CloudServiceHandler::SaveFile(const core::string& fileName, const core::string& text)
{
    return SaveFile(fileName, text.c_str(), text.size());
}

bool CloudServiceHandler::LoadFile(const core::string& fileName, core::string& text)
{
    if (!m_Initialized.load())
        return false;
    File file;
    if (!file.Open(AppendPathName(m_ServiceFolder, fileName), kFileRead))
        return false;
    const uint64_t length = file.GetLength();
    if (length == 0 || length > kLoadFileLimit)
        return false;
    std::string bytes(size_t(length), '\0');
    if (file.Read(bytes.data(), length) != length)
        return false;
    text.assign(bytes.data(), bytes.size());
    return true;
}

void CloudServiceHandler::LoadFileJob(void* userData)
{
    LoadFileJobRecord* record = static_cast<LoadFileJobRecord*>(userData);
    CloudServiceHandler* handler = record->handler;
    if (handler->m_Initialized.load())
    {
        core::string text;
        const bool result = handler->LoadFile(record->fileName, text);
        Mutex::AutoLock lock(handler->m_ListenerMutex);
        if (handler->m_Listener)
            handler->m_Listener->OnCachedFileLoaded(record->fileName, text, result);
    }
    delete record;
}

bool CloudServiceHandler::LoadFileAsync(const core::string& fileName)
{
    if (!m_Initialized.load())
        return false;
    m_Scheduler.ScheduleJob(&LoadFileJob, new LoadFileJobRecord{fileName, this});
    return true;
}

bool CloudServiceHandler::Update()
{
    if (!m_Initialized.load() || m_Kind == kCloudServiceEditor)
        return true;

    WWWWebFileDownloader* finished = nullptr;
    core::string finishedName;
    {
        Mutex::AutoLock lock(m_DownloadsMutex);
        if (!m_Downloads.empty() && m_Downloads.front().started)
        {
            WWWWebFileDownloader* first = m_Downloads.front().downloader;
            first->GetClient().Update();
            if (first->IsDone())
            {
                finished = first;
                finishedName = m_Downloads.front().fileName;
                m_Downloads.erase(m_Downloads.begin());
            }
        }
    }
    if (finished)
    {
        // The next download starts only after the listener heard of this one.
        finished->CheckETag();
        {
            Mutex::AutoLock lock(m_ListenerMutex);
            if (m_Listener)
                m_Listener->OnDownloadFinished(finishedName, finished->GetETag(), finished->IsChanged(),
                                               finished->GetClient().GetResponseCode());
        }
        delete finished;
        Mutex::AutoLock lock(m_DownloadsMutex);
        StartFirstDownloadLocked();
    }

    m_EventStore.UpdateTimer();
    m_Dispatcher.Update();
    return false;
}
} // namespace CloudWebService
} // namespace VororEngine
