// The connect client: follows the session service through its states (not
// initialised, initialised, started, running, paused, stopped), fetches the
// remote configuration, keeps the values that outlive a run and hands the
// standard events to the analytics service handler, which stores and sends
// them from its worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "Classes/Voror/ApplicationRecords.h"
#include "Runtime/Analytics/CloudServiceHandler.h"
#include "Runtime/Analytics/ConnectConfig.h"
#include "Runtime/Analytics/ConnectEvents.h"
#include "Runtime/Core/CallbackArray.h"

namespace VororEngine
{
namespace Connect
{
using CloudWebService::CloudEventRecord;
using CloudWebService::CloudServiceHandler;

enum ConnectClientState : int32_t
{
    kClientNotInitialized = 0,
    kClientInitialized = 1,
    kClientStarted = 2, // waiting for the configuration
    kClientRunning = 3,
    kClientPaused = 4,
    kClientStopped = 5,
};

// The state a request for `wanted` leads to from `current`, or -1 when it is refused.
int32_t ResolveTransition(int32_t current, int32_t wanted, bool enabled, bool configApplied, bool newSession);

// Section name to the callbacks that receive a parsed configuration holding
// that section. Shared by reference count; any thread.
class ConfigListenerMap
{
public:
    typedef CallbackArray<const core::string&, const JsonKit::Value&> List;

    void Retain() { m_ReferenceCount.fetch_add(1); }
    void Release();

    void Register(const core::string& section, List::PlainCallback callback);
    void Register(const core::string& section, List::UserDataCallback callback, const void* userData);
    void Unregister(const core::string& section, List::PlainCallback callback);
    void Unregister(const core::string& section, List::UserDataCallback callback, const void* userData);
    // Every section, in name order, that is a member of the document's root.
    void Dispatch(const JsonKit::Value& root);

private:
    std::mutex m_Mutex;
    std::map<core::string, List> m_Lists;
    std::atomic<int32_t> m_ReferenceCount{1};
};

// The configuration's "prefs" section, typed, for the scripts' remote settings.
class RemoteSettingsCache
{
public:
    typedef std::variant<int32_t, double, bool, core::string> Setting;

    // Replaces the cache with the members of `prefs` (an object; anything
    // else changes nothing), keeping the first of duplicate names.
    bool Fill(const JsonKit::Value& prefs);
    std::optional<Setting> Get(const core::string& key) const;
    size_t Count() const;

private:
    mutable std::mutex m_Mutex;
    std::map<core::string, Setting> m_Settings;
};

// What the device-info check compares between sessions.
struct QuickDeviceFacts
{
    core::string osVersion;
    core::string appVersion;
    bool rooted = false;
    bool debugBuild = false;
};

class BaseVororConnectClient : public CloudWebService::ICloudServiceHandlerListener
{
public:
    BaseVororConnectClient();
    ~BaseVororConnectClient() override;
    BaseVororConnectClient(const BaseVororConnectClient&) = delete;
    BaseVororConnectClient& operator=(const BaseVororConnectClient&) = delete;

    // Main thread, from the handler's per-frame update.
    void OnDownloadFinished(const core::string& fileName, const core::string& etag, bool changed, uint32_t status) override;
    // The handler's worker thread.
    void OnCachedFileLoaded(const core::string& fileName, const core::string& text, bool result) override;

    // Takes over the caller's reference to the record.
    virtual bool QueueEvent(CloudEventRecord* record, uint32_t flags);
    virtual bool PostEvent(CloudServiceEvent& event, uint32_t flags);
    virtual CloudServiceHandler* CreateServiceHandler() = 0;
    virtual bool Initialize();
    virtual bool Start();
    virtual bool StartSession();
    virtual bool ReportRunning();
    virtual bool Pause();
    virtual bool Stop();
    virtual void SendAppRunning() = 0;

    // Main thread. A request made while another runs is refused.
    bool RequestState(int32_t wanted);
    bool Shutdown();
    void OnSessionStateChanged(int32_t sessionState, uint64_t sessionId, int64_t elapsedMs);
    // The test settings or the player's identity, then state 1; false when
    // there are no connect settings or the run is not interactive.
    bool InitializeFromSettings();
    bool SetIdentity(const core::string& cloudProjectId, const core::string& localProjectId, int32_t initMode);

    int32_t GetState() const { return m_State.load(); }
    int32_t GetEventProtocol() const { return m_EventProtocol; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsConfigApplied() const { return m_ConfigApplied; }
    const core::string& GetAppId() const { return m_AppId; }
    const CommonHeader& GetCommonHeader() const { return m_CommonHeader; }
    ConfigValue GetConfig() const;
    PersistentValues GetPersistentValues() const;
    size_t GetPendingCount() const;
    CloudServiceHandler* GetHandler() const { return m_Handler; }
    ConfigListenerMap& GetConfigListeners() { return *m_ConfigListeners; }

protected:
    // The application's and device's facts the device-info check compares.
    virtual QuickDeviceFacts ReadQuickDeviceFacts() = 0;
    virtual void RequestAdsId() {}
    void LoadPersistentValues();
    void SavePersistentValues();
    void CheckDeviceInfo(bool wasInstalled);

    CommonHeader m_CommonHeader;

private:
    void LoadCachedConfig();
    void RequestRemoteConfig();
    void ScheduleApplyConfig();
    void ApplyConfig();
    void DropPendingEvents();
    static void OnConnectSection(const void* self, const core::string& section, const JsonKit::Value& document);

    std::atomic<int32_t> m_State{kClientNotInitialized};
    int32_t m_EventProtocol = 1;
    const char* m_ServiceName = "analytics";
    core::string m_AppId;
    core::string m_CloudProjectId;
    core::string m_LocalProjectId;
    bool m_NewSession = false;
    bool m_ValuesInFile = false;
    bool m_ConfigApplied = false;
    std::atomic<bool> m_FirstConfigDone{false};
    bool m_Enabled = true;
    bool m_InTransition = false;
    core::string m_TestConfigUrl;
    core::string m_TestEventUrl;
    core::string m_TestNewEventUrl;
    CloudWebService::DispatchConfig m_DispatchConfig;
    CloudServiceHandler* m_Handler = nullptr;
    mutable std::recursive_mutex m_PendingMutex;
    int32_t m_InitMode = 0;
    std::optional<QuickDeviceFacts> m_DeviceInfoCache;
    ConfigListenerMap* m_ConfigListeners;
    bool m_ConnectListenerRegistered = false;
    // The worker fills the configuration and the first load of the values
    // while the main thread may pause or resume.
    mutable std::recursive_mutex m_DataMutex;
    ConfigValue m_Config;
    PersistentValues m_Values;
    std::vector<CloudEventRecord*> m_PendingEvents;
    // Main-thread calls queued for later frames find out whether the client still exists.
    std::shared_ptr<BaseVororConnectClient*> m_Alive;
};

class VororConnectClient : public BaseVororConnectClient, public IAdsIdListener
{
public:
    VororConnectClient();
    ~VororConnectClient() override;

    CloudServiceHandler* CreateServiceHandler() override;
    bool Initialize() override;
    void SendAppRunning() override;
    // The advertising identifier's answer: a deviceInfo of its own when there is one.
    void AdsIdReceived(const core::string& identifier, bool trackingEnabled, const core::string& error) override;
    void OnAdsIdResult(const core::string& identifier, bool trackingEnabled, const core::string& error)
    {
        AdsIdReceived(identifier, trackingEnabled, error);
    }
    void RequestAdsId() override;

    const RemoteSettingsCache& GetRemoteSettings() const { return m_RemoteSettings; }

protected:
    QuickDeviceFacts ReadQuickDeviceFacts() override;

private:
    static void OnPrefsSection(const void* self, const core::string& section, const JsonKit::Value& document);
    static void OnSessionReport(const void* self, int32_t state, uint64_t id, int64_t elapsed);

    RemoteSettingsCache m_RemoteSettings;
    bool m_CallbacksRegistered = false;
};

// The one client, made on first use and destroyed by the engine's static clean-up.
VororConnectClient& GetVororConnectClient();

// The largest stored "config" and "values" the client reads; larger ones are
// damaged or foreign and change nothing.
const size_t kMaxCachedConfigBytes = 1u << 20;
const size_t kMaxPersistentValuesBytes = 64u << 10;
} // namespace Connect
} // namespace VororEngine
