#include "Runtime/Analytics/VororConnectSettings.h"

#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Analytics/AnalyticsStorage.h"
#include "Runtime/Analytics/VororConnectClient.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Misc/GameManager.h"

namespace
{
const char* const kCloudUserIdKey = "voror.cloud_userid";
const char* const kNoUserId = "00000000000000000000000000000000";
} // namespace

VororConnectSettings::VororConnectSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Records = {&m_CrashReporting, &m_Purchasing, &m_Analytics, &m_Ads, &m_PerformanceReporting};
    for (BaseConnectSettings* record : m_Records)
        record->SetOwner(this);
}

VororConnectSettings::~VororConnectSettings()
{
    for (BaseConnectSettings* record : m_Records)
        record->OnOwnerDestroy();
}

void VororConnectSettings::Reset()
{
    Super::Reset();
    m_Enabled = m_TestMode = false;
    m_TestInitMode = 0;
    for (BaseConnectSettings* record : m_Records)
        record->Reset();
}

void VororConnectSettings::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    if (awakeMode == kAwakeFromLoad)
        VororEngine::Connect::GetVororConnectClient();
}

template<class TransferFunction>
void VororConnectSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    transfer.Transfer(m_CrashReporting, "CrashReportingSettings");
    transfer.Transfer(m_Purchasing, "VororPurchasingSettings");
    transfer.Transfer(m_Analytics, "VororAnalyticsSettings");
    transfer.Transfer(m_Ads, "VororAdsSettings");
    transfer.Transfer(m_PerformanceReporting, "PerformanceReportingSettings");
}

VR_DEFINE_OBJECT_TRANSFERS(VororConnectSettings)

const core::string& VororConnectSettings::GetCloudUserId()
{
    if (!m_CloudUserId.empty())
        return m_CloudUserId;
    const std::string stored = PlayerPrefs::GetString(kCloudUserIdKey, "");
    if (!stored.empty() && stored != kNoUserId)
    {
        m_CloudUserId.assign(stored.data(), stored.size());
        return m_CloudUserId;
    }
    core::string id = ReadLegacyAnalyticsUserId();
    const bool fresh = id.empty();
    if (fresh)
        id = GUIDToString(GenerateGUID());
    m_CloudUserId = id;
    PlayerPrefs::TrySetSetString(kCloudUserIdKey, m_CloudUserId.c_str());
    if (fresh)
        PlayerPrefs::Sync();
    return m_CloudUserId;
}

VororConnectSettings* GetVororConnectSettingsPtr()
{
    return dynamic_object_cast<VororConnectSettings>(GetManagerFromTable(kVororConnectSettingsIndex));
}

ModuleClassRegistrar gVororConnectSettingsClass(
    [] { RegisterNativeClass<VororConnectSettings, GlobalGameManager>("VororConnectSettings", "", 310, false); });
