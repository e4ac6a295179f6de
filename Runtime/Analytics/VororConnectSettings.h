// The connect services' settings (global manager, table slot 22): the test
// settings the analytics client reads and one stored record per service.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

class VororConnectSettings;

struct BaseConnectSettings
{
    virtual ~BaseConnectSettings() = default;
    void SetOwner(VororConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    virtual void OnOwnerDestroy() {}
    VororConnectSettings* m_Owner = nullptr;
};

struct CrashReportingSettings : BaseConnectSettings
{
    static const char* GetTypeString() { return "CrashReportingSettings"; }
    void Reset() override { m_Enabled = false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
    bool m_Enabled = false;
    core::string m_EventUrl;
};

struct VororPurchasingSettings : BaseConnectSettings
{
    static const char* GetTypeString() { return "VororPurchasingSettings"; }
    void Reset() override { m_Enabled = m_TestMode = false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }
    bool m_Enabled = false;
    bool m_TestMode = false;
};

struct VororAnalyticsSettings : BaseConnectSettings
{
    static const char* GetTypeString() { return "VororAnalyticsSettings"; }
    void Reset() override
    {
        m_Enabled = m_TestMode = false;
        m_InitializeOnStartup = true;
    }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
        transfer.Align();
    }
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
};

struct VororAdsSettings : BaseConnectSettings
{
    static const char* GetTypeString() { return "VororAdsSettings"; }
    void Reset() override
    {
        m_Enabled = m_TestMode = false;
        m_EnabledPlatforms = 0xFFFFFFFFu;
        m_InitializeOnStartup = true;
        m_IosGameId.clear();
        m_AndroidGameId.clear();
    }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
        transfer.Transfer(m_IosGameId, "m_IosGameId");
        transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
    }
    bool m_Enabled = false;
    uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_IosGameId;
    core::string m_AndroidGameId;
};

struct PerformanceReportingSettings : BaseConnectSettings
{
    static const char* GetTypeString() { return "PerformanceReportingSettings"; }
    void Reset() override { m_Enabled = false; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
    bool m_Enabled = false;
};

class VororConnectSettings : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(VororConnectSettings, GlobalGameManager)
public:
    VororConnectSettings(MemLabel label, ObjectCreationMode mode);
    ~VororConnectSettings() override;
    void Reset() override;
    // Settings loaded from the player data bring the connect client into being.
    void Awake(int awakeMode) override;
    bool IgnoreInDependencyTracking() const override { return true; }
    VR_DECLARE_OBJECT_TRANSFERS()

    // The player's cloud user id, 32 hex digits: the stored preference unless
    // it is empty or all zeros, else one an older engine left, else a new
    // one, stored at once. Kept for the rest of the run.
    const core::string& GetCloudUserId();

    CrashReportingSettings m_CrashReporting;
    VororPurchasingSettings m_Purchasing;
    VororAnalyticsSettings m_Analytics;
    VororAdsSettings m_Ads;
    PerformanceReportingSettings m_PerformanceReporting;
    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
    int32_t m_TestInitMode = 0;

private:
    std::vector<BaseConnectSettings*> m_Records;
    core::string m_CloudUserId;
};

// Table slot 22; null when the player data holds none.
VororConnectSettings* GetVororConnectSettingsPtr();

struct ModuleClassRegistrar;
extern ModuleClassRegistrar gVororConnectSettingsClass;
