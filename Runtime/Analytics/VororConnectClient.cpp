/*
 * Takes an analytics client from session reports to queued events. A session report asks for a
 * state, RequestState turns it into one step, and the first start goes through the cached
 * configuration file, a download and the file again before ApplyConfig opens the session on the
 * main thread. Events posted meanwhile without flag 1 wait in m_PendingEvents; they go to the
 * service handler once the session runs, or are dropped when the configuration disables the
 * client. Sections of the configuration reach their readers through ConfigListenerMap, and
 * VororConnectClient adds the session callback, the remote settings and the device facts.
 */
#include "Runtime/Analytics/VororConnectClient.h"

#include <string>

#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudWebServicesManager.h"
#include "Runtime/Analytics/VororConnectService.h"
#include "Runtime/Analytics/VororConnectSettings.h"
#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/PlayerConnectionScripts.h"
#include "shims/JsonKit/JsonKit.h"

namespace VororEngine
{
namespace Connect
{
namespace
{
const char* const kAnalyticsValuesKey = "voror.analytics_values";
const char* const kConfigFile = "config";
const char* const kValuesFile = "values";

using CloudWebService::WWWRestHeaderMap;

core::string ToCore(const std::string& s)
{
    return core::string(s.data(), s.size());
}

std::string ToStd(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// A call for the main thread at the next frame that does nothing once its client is gone.
struct ClientJob
{
    std::shared_ptr<BaseVororConnectClient*> client;
    void (*run)(BaseVororConnectClient&);
};

// The shared slot outlives the client, and the client's destructor writes null into it, so a job
// still queued by then finds nothing to run. The job is freed either way.
void RunClientJob(void* userData)
{
    ClientJob* job = static_cast<ClientJob*>(userData);
    if (*job->client != nullptr)
        job->run(**job->client);
    delete job;
}

// Without build settings (no player data) the build counts as a release one.
bool IsDebugBuild()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->isDebugBuild;
}

bool ScheduleOnMainThread(JobFunc function, void* userData)
{
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
        return false;
    queue->ScheduleMainThreadJob(function, userData);
    return true;
}
} // namespace

// Gives the step to run for a wanted state, or -1 for none. Asking a client that is only
// initialized for kClientRunning gives kClientStarted, since a configuration has to be read first;
// ApplyConfig asks again later and then gets kClientRunning, or kClientPaused when the client is
// disabled. kClientNotInitialized can come back as wanted, but RequestState has no step for it.
int32_t ResolveTransition(int32_t current, int32_t wanted, bool enabled, bool configApplied, bool newSession)
{
    if (wanted == current || wanted < kClientNotInitialized || wanted > kClientStopped)
        return -1;
    switch (current)
    {
        case kClientNotInitialized:
        case kClientStopped:
            return wanted == kClientInitialized ? kClientInitialized : -1;
        case kClientInitialized:
            if (wanted == kClientPaused)
                return -1;
            return wanted == kClientRunning ? kClientStarted : wanted;
        case kClientStarted:
            return wanted == kClientRunning && !enabled ? kClientPaused : wanted;
        case kClientPaused:
            if (wanted == kClientRunning)
                return configApplied && !newSession ? kClientRunning : kClientStarted;
            return wanted;
        default:
            return wanted;
    }
}

void ConfigListenerMap::Release()
{
    if (m_ReferenceCount.fetch_sub(1) == 1)
        delete this;
}

void ConfigListenerMap::Register(const core::string& section, List::PlainCallback callback)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lists[section].Register(callback);
}

void ConfigListenerMap::Register(const core::string& section, List::UserDataCallback callback, const void* userData)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lists[section].Register(callback, userData);
}

void ConfigListenerMap::Unregister(const core::string& section, List::PlainCallback callback)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Lists.find(section);
    if (it != m_Lists.end())
        it->second.Unregister(callback);
}

void ConfigListenerMap::Unregister(const core::string& section, List::UserDataCallback callback, const void* userData)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Lists.find(section);
    if (it != m_Lists.end())
        it->second.Unregister(callback, userData);
}

// Callbacks run with m_Mutex held, and it is not recursive: a callback must not register,
// unregister or dispatch on this map. Each gets the whole document, not just its section.
void ConfigListenerMap::Dispatch(const JsonKit::Value& root)
{
    if (root.kind != JsonKit::Kind::Object)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& [name, list] : m_Lists)
        if (root.Find(std::string_view(name.c_str(), name.size())) != nullptr)
            list.Invoke(name, root);
}

bool RemoteSettingsCache::Fill(const JsonKit::Value& prefs)
{
    if (prefs.kind != JsonKit::Kind::Object)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Settings.clear();
    for (const JsonKit::Member& member : prefs.members)
    {
        const JsonKit::Value& v = member.value;
        Setting setting;
        // 5 is stored as an int32_t, while 0.5 and 3000000000, which does not fit, are stored as
        // v.number. Whatever is not a number, a bool or a string is kept as its JSON text.
        if (v.kind == JsonKit::Kind::Number)
        {
            if (v.integral && v.integer >= INT32_MIN && v.integer <= INT32_MAX)
                setting = int32_t(v.integer);
            else
                setting = v.number;
        }
        else if (v.kind == JsonKit::Kind::Bool)
            setting = v.boolean;
        else if (v.kind == JsonKit::Kind::String)
            setting = ToCore(v.text);
        else
            setting = ToCore(JsonKit::Write(v));
        m_Settings.emplace(ToCore(member.name), setting); // the first of a name stays
    }
    return true;
}

std::optional<RemoteSettingsCache::Setting> RemoteSettingsCache::Get(const core::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Settings.find(key);
    if (it == m_Settings.end())
        return std::nullopt;
    return it->second;
}

size_t RemoteSettingsCache::Count() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Settings.size();
}

core::string GetCloudUserId()
{
    VororConnectSettings* settings = GetVororConnectSettingsPtr();
    return settings ? settings->GetCloudUserId() : core::string();
}

BaseVororConnectClient::BaseVororConnectClient()
    : m_ConfigListeners(new ConfigListenerMap())
    , m_Alive(std::make_shared<BaseVororConnectClient*>(this))
{
}

// Clears the shared slot first so that queued jobs skip this object, and takes itself off the
// handler before releasing it, since the handler may have other owners and live on. The session is
// not stopped here; VororConnectClient's destructor has called Shutdown by then.
BaseVororConnectClient::~BaseVororConnectClient()
{
    *m_Alive = nullptr;
    if (m_Handler != nullptr)
    {
        m_Handler->SetListener(nullptr);
        m_Handler->Release();
        m_Handler = nullptr;
    }
    DropPendingEvents();
    m_ConfigListeners->Release();
}

ConfigValue BaseVororConnectClient::GetConfig() const
{
    std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
    return m_Config;
}

PersistentValues BaseVororConnectClient::GetPersistentValues() const
{
    std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
    return m_Values;
}

size_t BaseVororConnectClient::GetPendingCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_PendingMutex);
    return m_PendingEvents.size();
}

// Takes over the caller's reference on every path: it is released once the handler was given the
// record, released when the event is dropped, or kept by m_PendingEvents. Bit 0 of flags sends the
// event to the handler in any state, as long as there is a handler; without that bit the client
// must be running.
bool BaseVororConnectClient::QueueEvent(CloudEventRecord* record, uint32_t flags)
{
    if (m_Handler != nullptr && ((flags & 1u) != 0 || m_State.load() == kClientRunning))
    {
        const bool queued = m_Handler->QueueEvent(record);
        record->Release();
        return queued;
    }
    // A disabled client would only drop them at the next configuration.
    if (m_ConfigApplied && !m_Enabled)
    {
        record->Release();
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_PendingMutex);
    m_PendingEvents.push_back(record);
    return true;
}

// The time is taken here, so an event that waits in m_PendingEvents keeps the time it was posted.
// Text and kind must follow the same m_EventProtocol: 0 gives kCloudEventDefault, any other value
// kCloudEventLine.
bool BaseVororConnectClient::PostEvent(CloudServiceEvent& event, uint32_t flags)
{
    event.SetTimestamp(uint64_t(VororConnectService::NowMilliseconds()));
    CloudEventRecord* record = new CloudEventRecord();
    CloudServiceEvent::ToJson(event, record->text, uint32_t(m_EventProtocol), m_ServiceName);
    record->dispatchFlags = uint32_t(event.GetDispatchFlags());
    record->kind = m_EventProtocol != 0 ? CloudWebService::kCloudEventLine : CloudWebService::kCloudEventDefault;
    return QueueEvent(record, flags);
}

// Steps run synchronously and can lead to another request; m_InTransition refuses such a nested
// one and does not queue it. True means that a step ran, not that it succeeded.
bool BaseVororConnectClient::RequestState(int32_t wanted)
{
    if (m_InTransition)
        return false;
    m_InTransition = true;
    const int32_t resolved = ResolveTransition(m_State.load(), wanted, m_Enabled, m_ConfigApplied, m_NewSession);
    bool ran = true;
    switch (resolved)
    {
        case kClientInitialized: Initialize(); break;
        case kClientStarted: Start(); break;
        case kClientRunning: StartSession(); break;
        case kClientPaused: Pause(); break;
        case kClientStopped: Stop(); break;
        default: ran = false; break;
    }
    m_InTransition = false;
    return ran;
}

// The stop step needs the handler to post and flush its last events, so the handler is released
// only afterwards. A client that has already stopped still gives up its handler here; the next
// session report that starts or resumes then initializes it again.
bool BaseVororConnectClient::Shutdown()
{
    if (m_State.load() == kClientNotInitialized || m_Handler == nullptr || m_InTransition)
        return false;
    RequestState(kClientStopped);
    if (m_ConnectListenerRegistered)
    {
        m_ConfigListeners->Unregister("connect", &OnConnectSection, this);
        m_ConnectListenerRegistered = false;
    }
    m_Handler->SetListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
    return true;
}

void BaseVororConnectClient::OnSessionStateChanged(int32_t sessionState, uint64_t sessionId, int64_t)
{
    // Compared before the next line overwrites the old id. StartSession and ResolveTransition use
    // the flag to tell a new session from a resumed one.
    m_NewSession = sessionId != m_CommonHeader.sessionId;
    m_CommonHeader.sessionId = sessionId;
    if (sessionState == kSessionPaused)
        RequestState(kClientPaused);
    else if (sessionState == kSessionStopped)
        Shutdown();
    else
    {
        const int32_t state = m_State.load();
        if ((state == kClientNotInitialized || state == kClientStopped) && !InitializeFromSettings())
            return;
        const bool ran = RequestState(kClientRunning);
        if (ran && !(sessionState == kSessionResumed && !m_NewSession))
            RequestAdsId();
    }
}

bool BaseVororConnectClient::InitializeFromSettings()
{
    VororConnectSettings* settings = GetVororConnectSettingsPtr();
    if (settings == nullptr)
        return false;
    if (settings->m_TestMode)
    {
        if (!settings->m_TestConfigUrl.empty())
            m_TestConfigUrl = settings->m_TestConfigUrl;
        if (!settings->m_TestEventUrl.empty())
            m_TestEventUrl = m_TestNewEventUrl = settings->m_TestEventUrl;
        m_InitMode = settings->m_TestInitMode >= 0 && settings->m_TestInitMode < 3 ? settings->m_TestInitMode : 0;
    }
    else
    {
        if (!IsInteractiveRun())
            return false;
        m_InitMode = 0;
    }
    core::string cloudProjectId, localProjectId;
    if (PlayerSettings* player = GetPlayerSettingsPtr())
    {
        cloudProjectId = player->cloudProjectId;
        localProjectId = GUIDToString(player->productGUID);
    }
    return SetIdentity(cloudProjectId, localProjectId, m_InitMode);
}

bool BaseVororConnectClient::SetIdentity(const core::string& cloudProjectId, const core::string& localProjectId, int32_t initMode)
{
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_AppId = cloudProjectId.empty() ? ToCore("local." + ToStd(localProjectId)) : cloudProjectId;
    m_InitMode = initMode;
    return RequestState(kClientInitialized);
}

bool BaseVororConnectClient::Initialize()
{
    m_State = kClientInitialized;
    m_ConfigApplied = false;
    m_CommonHeader.appId = m_AppId;
    m_CommonHeader.sdkVersion = ToCore(std::string("u") + kConnectEngineVersion);
    m_CommonHeader.localProjectId = m_LocalProjectId;
    m_CommonHeader.debugDevice = IsDebugBuild();
    m_CommonHeader.userId = GetCloudUserId();
    if (m_Handler == nullptr)
        m_Handler = CreateServiceHandler();
    if (m_Handler == nullptr)
        return false;
    if (!m_ConnectListenerRegistered)
    {
        m_ConfigListeners->Register("connect", &OnConnectSection, this);
        m_ConnectListenerRegistered = true;
    }
    // A handler another client of this run started keeps its folder.
    const bool ready = m_Handler->IsInitialized() || m_Handler->Initialize(m_AppId, m_InitMode);
    // The values live in the data folder when the handler has one.
    m_ValuesInFile = ready && !m_Handler->GetServiceFolder().empty();
    m_Handler->SetListener(this);
    return ready;
}

bool BaseVororConnectClient::Start()
{
    // The previous state decides what is left to do. After a pause that came before the
    // configuration was applied, the earlier read or download still ends in ApplyConfig, which
    // finds the client started again and opens the session.
    const int32_t previous = m_State.exchange(kClientStarted);
    if (previous == kClientPaused && !m_ConfigApplied)
        return true; // a configuration is on its way
    m_ConfigApplied = false;
    // The first start reads the cached file, so that its settings, the endpoint among them, are
    // known before the download; later starts have them in memory and go straight to the endpoint.
    if (m_FirstConfigDone.load())
        RequestRemoteConfig();
    else
        LoadCachedConfig();
    return true;
}

void BaseVororConnectClient::LoadCachedConfig()
{
    if (m_Handler != nullptr)
        m_Handler->LoadFileAsync(kConfigFile);
}

void BaseVororConnectClient::OnConnectSection(const void* self, const core::string&, const JsonKit::Value& document)
{
    // Registered with the base pointer, so it is cast back to the base type. m_DataMutex is taken
    // here inside the listener map's lock; code holding m_DataMutex must therefore not register or
    // dispatch on that map.
    auto& client = *static_cast<BaseVororConnectClient*>(const_cast<void*>(self));
    std::lock_guard<std::recursive_mutex> lock(client.m_DataMutex);
    ReadConnectSection(document, client.m_Config);
}

void BaseVororConnectClient::OnCachedFileLoaded(const core::string& fileName, const core::string& text, bool result)
{
    if (m_State.load() == kClientStopped || fileName != kConfigFile)
        return;
    // Larger than any configuration: left unread, what is in force stays.
    if (result && text.size() <= kMaxCachedConfigBytes)
    {
        JsonKit::Value root;
        if (JsonKit::Parse(std::string_view(text.c_str(), text.size()), root))
            m_ConfigListeners->Dispatch(root);
    }
    // False only for the first read, that of the cached copy; a later read, such as the one after
    // a download, leads to ApplyConfig. A failed or oversized read takes the same path, so the
    // start does not stall on it.
    if (m_FirstConfigDone.exchange(true))
    {
        ScheduleApplyConfig();
        return;
    }
    // Loaded before the download starts: OnDownloadFinished stores the new ETag in m_Values, which
    // a later load could overwrite, and StartSession needs to know whether the install was already
    // reported.
    LoadPersistentValues();
    RequestRemoteConfig();
}

void BaseVororConnectClient::RequestRemoteConfig()
{
    core::string url = m_TestConfigUrl;
    core::string commonName;
    {
        std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
        if (url.empty())
            url = m_Config.configEndPoint;
        commonName = m_DispatchConfig.commonName;
    }
    // Nothing leaves the machine without an endpoint: what was read stays in
    // force, as after a failed download.
    if (url.empty() || m_Handler == nullptr)
    {
        ScheduleApplyConfig();
        return;
    }
    const core::string body = ToCore("{\"" + ToStd(commonName) + "\":" + ToStd(m_CommonHeader.ToJson()) + "}");
    WWWRestHeaderMap headers;
    headers["Accept"] = "*/*";
    headers["Content-Type"] = "application/json";
    // Each way out that starts no download schedules ApplyConfig; otherwise the client would stay
    // in kClientStarted with its events waiting.
    if (!m_Handler->DownloadFile(kConfigFile, url, headers, body))
        ScheduleApplyConfig();
}

// Success and failure both read the file again, since that read is what leads to ApplyConfig. An
// empty ETag keeps the earlier one.
void BaseVororConnectClient::OnDownloadFinished(const core::string& fileName, const core::string& etag, bool, uint32_t)
{
    if (m_State.load() == kClientStopped || fileName != kConfigFile)
        return;
    if (!etag.empty())
    {
        std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
        m_Values.configEtag = etag;
    }
    LoadCachedConfig();
}

// ApplyConfig is queued and not called directly: RequestRemoteConfig can get here from inside
// Start, where m_InTransition is set and the request for kClientRunning would be refused. Without
// a queue the job still belongs to this method, which deletes it.
void BaseVororConnectClient::ScheduleApplyConfig()
{
    ClientJob* job = new ClientJob{m_Alive, [](BaseVororConnectClient& client) { client.ApplyConfig(); }};
    if (!ScheduleOnMainThread(&RunClientJob, job))
        delete job;
}

void BaseVororConnectClient::ApplyConfig()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
        m_Enabled = m_Config.enabled;
        if (m_Config.protocolVersion >= 0)
            m_EventProtocol = m_Config.protocolVersion;
    }
    if (!m_Enabled)
        DropPendingEvents();
    // Set before the request below. A disabled client goes from kClientStarted to Pause, whose
    // running event then meets an applied, disabled configuration in QueueEvent and is dropped
    // instead of waiting. A client paused in the meantime stays paused, and a resume of the same
    // session can then go straight to kClientRunning.
    m_ConfigApplied = true;
    if (m_State.load() == kClientStarted)
        RequestState(kClientRunning);
}

void BaseVororConnectClient::DropPendingEvents()
{
    std::lock_guard<std::recursive_mutex> lock(m_PendingMutex);
    for (CloudEventRecord* record : m_PendingEvents)
        record->Release();
    m_PendingEvents.clear();
}

bool BaseVororConnectClient::StartSession()
{
    m_State = kClientRunning;
    if (m_Handler == nullptr)
        return false;
    if (m_NewSession)
        m_Handler->RestartRetrySchedule();
    ConfigValue config = GetConfig();
    m_Handler->StartEventStore(m_CommonHeader.ToJson(), int32_t(config.session.grouping.maxNumInQueue),
                               int32_t(config.session.grouping.maxTimeoutInSec));
    // Held to the end; the mutex is recursive, so SavePersistentValues can take it again.
    // m_PendingMutex is taken inside it, so code that holds m_PendingMutex must not ask for this
    // one.
    std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
    UpdateDispatchConfig(config, m_TestEventUrl, m_TestNewEventUrl, m_DispatchConfig);
    WWWRestHeaderMap headers;
    if (IsDebugBuild())
        headers["debug_device"] = "true";
    m_Handler->SetDispatchConfig(m_DispatchConfig, headers);

    // Kept from before the install event sets the value to true: CheckDeviceInfo must not post an
    // update on the run that reports the install.
    const bool wasInstalled = m_Values.appInstalled;
    if (m_NewSession)
    {
        AppStartEvent start;
        PostEvent(start, 1);
        if (!m_Values.appInstalled)
        {
            AppInstallEvent install;
            install.vororVersion = kConnectEngineVersion;
            install.appVersion = ReadQuickDeviceFacts().appVersion;
            PostEvent(install, 1);
            m_Values.appInstalled = true;
        }
    }
    CheckDeviceInfo(wasInstalled);
    SavePersistentValues();
    {
        // The waiting events follow the start and install events, so the handler gets the
        // session's start first. Each release drops the reference that m_PendingEvents held.
        std::lock_guard<std::recursive_mutex> pending(m_PendingMutex);
        for (CloudEventRecord* record : m_PendingEvents)
        {
            m_Handler->QueueEvent(record);
            record->Release();
        }
        m_PendingEvents.clear();
    }
    // Cleared last, as the steps above test it; from now on a resume of this session can skip the
    // configuration.
    m_NewSession = false;
    return true;
}

// Posts the device info when it differs from what was last reported. The cached facts settle this
// within one run, the stored hash across runs, and FillFromHost is called only once an event is
// due.
void BaseVororConnectClient::CheckDeviceInfo(bool wasInstalled)
{
    const QuickDeviceFacts facts = ReadQuickDeviceFacts();
    DeviceInfoEvent event(facts.osVersion, facts.appVersion, facts.rooted, facts.debugBuild);
    const uint32_t stored = m_Values.appInfoHash;
    const bool sameAsCache = m_DeviceInfoCache && m_DeviceInfoCache->osVersion == facts.osVersion &&
                             m_DeviceInfoCache->appVersion == facts.appVersion && m_DeviceInfoCache->rooted == facts.rooted &&
                             m_DeviceInfoCache->debugBuild == facts.debugBuild;
    m_DeviceInfoCache = facts;
    if (sameAsCache || event.deviceInfoHash == stored)
        return;
    event.FillFromHost();
    m_Values.appInfoHash = event.deviceInfoHash;
    bool updatePosted = false;
    if (wasInstalled)
    {
        AppUpdateEvent update;
        // Only changed versions are filled in: a new app version on the same engine leaves
        // vororVersion empty. If only the operating system changed, both stay empty and no update
        // is posted, just the device info.
        if (m_Values.engineVersion != kConnectEngineVersion)
            update.vororVersion = kConnectEngineVersion;
        if (m_Values.appVersion != facts.appVersion)
            update.appVersion = facts.appVersion;
        if (!update.vororVersion.empty() || !update.appVersion.empty())
        {
            PostEvent(update, 1);
            updatePosted = true;
        }
    }
    PostEvent(event, 1);
    if (updatePosted || !wasInstalled)
    {
        m_Values.engineVersion = kConnectEngineVersion;
        m_Values.appVersion = facts.appVersion;
    }
}

bool BaseVororConnectClient::ReportRunning()
{
    SendAppRunning();
    std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
    SavePersistentValues();
    return true;
}

// The running event is posted before the state changes, because QueueEvent passes an event without
// flag 1 to the handler only in kClientRunning; posted afterwards it would wait for the next
// StartSession.
bool BaseVororConnectClient::Pause()
{
    ReportRunning();
    m_State = kClientPaused;
    if (m_Handler != nullptr)
    {
        m_Handler->Flush();
        m_Handler->PauseEventStore(true);
    }
    return true;
}

// The stop event carries flag 1, so it reaches the handler from a paused client too, and the flush
// has to follow it. Once the state is kClientStopped, late file and download callbacks are
// ignored.
bool BaseVororConnectClient::Stop()
{
    if (m_State.load() == kClientRunning)
        ReportRunning();
    AppStopEvent stop;
    PostEvent(stop, 1);
    if (m_Handler != nullptr)
        m_Handler->Flush();
    m_State = kClientStopped;
    if (m_Handler != nullptr)
    {
        m_Handler->StopEventStore();
        m_Handler->PauseDispatch();
    }
    return true;
}

void BaseVororConnectClient::LoadPersistentValues()
{
    core::string text;
    if (m_ValuesInFile)
    {
        if (m_Handler == nullptr || !m_Handler->LoadFile(kValuesFile, text))
            return;
    }
    else
        text = ToCore(PlayerPrefs::GetString(kAnalyticsValuesKey, ""));
    // Far larger than any values we write: damaged, left alone.
    if (text.empty() || text.size() > kMaxPersistentValuesBytes)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
    m_Values.ReadJSON(std::string_view(text.c_str(), text.size()));
}

void BaseVororConnectClient::SavePersistentValues()
{
    std::lock_guard<std::recursive_mutex> lock(m_DataMutex);
    const core::string text = m_Values.WriteJSON();
    if (m_ValuesInFile && m_Handler != nullptr)
        m_Handler->SaveFile(kValuesFile, text);
    else
        PlayerPrefs::TrySetSetString(kAnalyticsValuesKey, text.c_str());
}

VororConnectClient::VororConnectClient()
{
    GlobalCallbacks::Get().sessionStateChanged.Register(&OnSessionReport, this);
    GetConfigListeners().Register("prefs", &OnPrefsSection, this);
    m_CallbacksRegistered = true;
}

// Unregisters first, so no later session report reaches a client that is shutting down. Shutdown
// is called here and not left to the base destructor, because stopping calls this class's
// SendAppRunning, which is out of reach once this part of the object is gone.
VororConnectClient::~VororConnectClient()
{
    if (m_CallbacksRegistered)
    {
        GlobalCallbacks::Get().sessionStateChanged.Unregister(&OnSessionReport, this);
        GetConfigListeners().Unregister("prefs", &OnPrefsSection, this);
        m_CallbacksRegistered = false;
    }
    Shutdown();
}

void VororConnectClient::OnSessionReport(const void* self, int32_t state, uint64_t id, int64_t elapsed)
{
    static_cast<VororConnectClient*>(const_cast<void*>(self))->OnSessionStateChanged(state, id, elapsed);
}

void VororConnectClient::OnPrefsSection(const void* self, const core::string&, const JsonKit::Value& document)
{
    auto& client = *static_cast<VororConnectClient*>(const_cast<void*>(self));
    const JsonKit::Value* prefs = document.Find("prefs");
    if (prefs == nullptr || !client.m_RemoteSettings.Fill(*prefs))
        return;
    // This runs inside ConfigListenerMap's lock, so the script callback is left to a main-thread
    // job. It carries no user data, so there is nothing to free when no queue exists.
    ScheduleOnMainThread([](void*) { Scripting::RemoteSettingsUpdated(); }, nullptr);
}

// The client takes a reference of its own, which Shutdown or the base destructor releases. Null,
// when there is no manager or no handler, makes Initialize return false.
CloudServiceHandler* VororConnectClient::CreateServiceHandler()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    CloudServiceHandler* handler = manager ? manager->GetOrCreateServiceHandler(CloudWebService::kCloudServiceAnalytics) : nullptr;
    if (handler != nullptr)
        handler->Retain();
    return handler;
}

bool VororConnectClient::Initialize()
{
    const char* vendor = HostVendorIdentifier();
    m_CommonHeader.deviceId = vendor ? vendor : "";
    const BuildSettings* build = GetBuildSettingsPtr();
    m_CommonHeader.buildGuid = build ? GUIDToString(build->buildGUID) : core::string();
    return BaseVororConnectClient::Initialize();
}

void VororConnectClient::SendAppRunning()
{
    int64_t elapsed = 0;
    if (VororConnectService* service = VororConnectService::Get())
    {
        elapsed = service->GetElapsedTime();
        const int32_t session = service->GetSessionState();
        // The time since the start is added only when there is a start time; with 0 the whole
        // clock value would be added. With 90000 ms stored and 5500 ms since the start, elapsed is
        // 95500 and the event reports 95 seconds.
        if ((session == kSessionStarted || session == kSessionResumed) && service->GetStartTime() != 0)
            elapsed += VororConnectService::NowMilliseconds() - service->GetStartTime();
    }
    AppRunningEvent running(uint32_t(elapsed / 1000));
    PostEvent(running, 0);
}

void VororConnectClient::AdsIdReceived(const core::string& identifier, bool trackingEnabled, const core::string& error)
{
    if (!error.empty() || identifier.empty())
        return;
    AdsDeviceInfoEvent event(identifier, trackingEnabled);
    PostEvent(event, 0);
}

void VororConnectClient::RequestAdsId()
{
    VororConnectSettings* settings = GetVororConnectSettingsPtr();
    if (settings != nullptr && settings->m_Ads.m_Enabled && IsInteractiveRun())
        RequestAdvertisingIdentifier(this);
}

QuickDeviceFacts VororConnectClient::ReadQuickDeviceFacts()
{
    QuickDeviceFacts facts;
    facts.osVersion = ToCore(SystemInfoGetOperatingSystem());
    if (ApplicationInfo* info = GetApplicationInfo())
        facts.appVersion = info->GetVersion();
    facts.debugBuild = IsDebugBuild();
    return facts;
}

namespace
{
VororConnectClient* gClient = nullptr;

StaticInitializerRegistration gClientRegistration(nullptr, [](void*) {
    delete gClient;
    gClient = nullptr;
});
} // namespace

VororConnectClient& GetVororConnectClient()
{
    // Created on first use without a lock, so the first call must not come from two threads at
    // once. The callback registered above deletes the instance.
    if (gClient == nullptr)
        gClient = new VororConnectClient();
    return *gClient;
}
} // namespace Connect
} // namespace VororEngine
