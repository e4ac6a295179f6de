// The connect settings manager: its stored form in the three readers, an
// older form without the performance-reporting record, what Reset keeps, and
// the cloud user id it hands out.
#include <gtest/gtest.h>

#include <string>

#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Analytics/VororConnectSettings.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/Files.h"
#include "tests/support/StoredForm.h"

// Nothing here reads this pointer. The attribute keeps it in the object file, and with it the
// reference to the settings class's registrar, so the linker has to bring that in. Without the
// registration the class could not be produced by type.
[[gnu::used]] static ModuleClassRegistrar* const kConnectSettingsTestRegistrar = &gVororConnectSettingsClass;

namespace
{
// Reset runs right after creation, so each test starts from the defaults and not from whatever the
// constructor left. The caller owns the result and ends it with Object::DestroySingle.
VororConnectSettings* NewSettings()
{
    StartObjectModel();
    auto* settings = static_cast<VororConnectSettings*>(Object::Produce(TypeOf<VororConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    return settings;
}

// The stored form as an earlier editor wrote it: no performance reporting.
struct SettingsWithoutPerformanceReporting
{
    // Gives the name of the real class, so the reader takes this data for stored
    // VororConnectSettings.
    static const char* GetTypeString() { return "VororConnectSettings"; }
    // The quoted names are what the type tree records, so they have to match those of the real
    // class, whatever the members here are called.
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(testMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(eventUrl, "m_TestEventUrl");
        transfer.Transfer(configUrl, "m_TestConfigUrl");
        transfer.Transfer(initMode, "m_TestInitMode");
        transfer.Align();
        transfer.Transfer(crash, "CrashReportingSettings");
        transfer.Transfer(purchasing, "VororPurchasingSettings");
        transfer.Transfer(analytics, "VororAnalyticsSettings");
        transfer.Transfer(ads, "VororAdsSettings");
    }
    // The test mode and the init mode differ from what Reset gives (false and 0), so finding true
    // and 2 after the read proves that they came from the stored data.
    bool enabled = true, testMode = true;
    core::string eventUrl = "http://127.0.0.1:9/e", configUrl = "http://127.0.0.1:9/c";
    int32_t initMode = 2;
    CrashReportingSettings crash;
    VororPurchasingSettings purchasing;
    VororAnalyticsSettings analytics;
    VororAdsSettings ads;
};

TEST(VororConnectSettings, StoredFormReadsBackInEveryReader)
{
    VororConnectSettings* written = NewSettings();
    // Each value set here differs from the Reset default, so a reader that skips a field is
    // caught. The platforms, for example, are 5 here and 0xFFFFFFFF in a fresh object.
    written->m_TestMode = true;
    written->m_TestEventUrl = "http://127.0.0.1:1/events";
    written->m_TestInitMode = 1;
    written->m_Ads.m_IosGameId = "123";
    written->m_Ads.m_EnabledPlatforms = 5;
    written->m_Analytics.m_TestConfigUrl = "c";
    written->m_PerformanceReporting.m_Enabled = true;
    // The kind picks the reader. Kind 1 also stores the bytes in swapped order, and the same flag
    // has to go to both the write and the read, or the numbers would come back reversed.
    for (int kind = 0; kind < 3; ++kind)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        // The write fills the tree along with the bytes; the read below gets both, since a reader
        // that goes by the tree needs the layout that was really written.
        testsupport::WriteObjectBytes(*written, tree, bytes, kind == 1 ? uint32_t(kSwapEndianess) : 0u);
        // A new object for every kind, so that values read by one reader cannot pass for those of
        // the next.
        VororConnectSettings* read = NewSettings();
        ASSERT_TRUE(testsupport::ReadObjectStoredBytes(*read, bytes, kind, tree, kind == 1 ? uint32_t(kSwapEndianess) : 0u)) << kind;
        EXPECT_TRUE(read->m_TestMode) << kind;
        EXPECT_EQ(read->m_TestEventUrl, "http://127.0.0.1:1/events") << kind;
        EXPECT_EQ(read->m_TestInitMode, 1) << kind;
        EXPECT_EQ(read->m_Ads.m_IosGameId, "123") << kind;
        EXPECT_EQ(read->m_Ads.m_EnabledPlatforms, 5u) << kind;
        EXPECT_EQ(read->m_Analytics.m_TestConfigUrl, "c") << kind;
        EXPECT_TRUE(read->m_PerformanceReporting.m_Enabled) << kind;
        Object::DestroySingle(read);
    }
    Object::DestroySingle(written);
}

TEST(VororConnectSettings, AnOlderFormWithoutPerformanceReportingLeavesItOff)
{
    VororConnectSettings* read = NewSettings();
    SettingsWithoutPerformanceReporting old;
    // The old record is written with its own type tree and its fields are matched into the new
    // class. Nothing stored mentions performance reporting, so that flag keeps the value it had
    // before the read.
    testsupport::ReadObjectThroughTypeTree(*read, old);
    EXPECT_TRUE(read->m_TestMode);
    EXPECT_EQ(read->m_TestConfigUrl, "http://127.0.0.1:9/c");
    EXPECT_EQ(read->m_TestInitMode, 2);
    EXPECT_FALSE(read->m_PerformanceReporting.m_Enabled);
    Object::DestroySingle(read);
}

TEST(VororConnectSettings, ResetKeepsTheUrlsAndEmptiesTheAdsIds)
{
    VororConnectSettings* settings = NewSettings();
    settings->m_TestMode = true;
    settings->m_TestInitMode = 2;
    settings->m_CrashReporting.m_Enabled = true;
    settings->m_CrashReporting.m_EventUrl = "crash";
    settings->m_Analytics.m_TestMode = true;
    // Set to false because its default is true, unlike the other flags here; a Reset that cleared
    // all flags alike would fail below.
    settings->m_Analytics.m_InitializeOnStartup = false;
    settings->m_Analytics.m_TestEventUrl = "event";
    settings->m_Ads.m_IosGameId = "ios";
    settings->m_Ads.m_AndroidGameId = "android";
    settings->m_Ads.m_EnabledPlatforms = 1;
    settings->Reset();
    EXPECT_FALSE(settings->m_TestMode);
    EXPECT_EQ(settings->m_TestInitMode, 0);
    EXPECT_FALSE(settings->m_CrashReporting.m_Enabled);
    EXPECT_EQ(settings->m_CrashReporting.m_EventUrl, "crash");
    EXPECT_FALSE(settings->m_Analytics.m_TestMode);
    EXPECT_TRUE(settings->m_Analytics.m_InitializeOnStartup);
    EXPECT_EQ(settings->m_Analytics.m_TestEventUrl, "event");
    EXPECT_EQ(settings->m_Ads.m_IosGameId, "");
    EXPECT_EQ(settings->m_Ads.m_AndroidGameId, "");
    // The default is all 32 bits set, not 0, so a Reset turns every platform on again after the 1
    // set above.
    EXPECT_EQ(settings->m_Ads.m_EnabledPlatforms, 0xFFFFFFFFu);
    Object::DestroySingle(settings);
}

// A usable stored id is handed out unchanged. Otherwise a new one of the same 32 characters is
// made, which must differ from the stored text.
TEST(VororConnectSettings, TheCloudUserIdIsKeptAndAllZerosCountAsNone)
{
    testsupport::TempFolder folder("connect-settings");
    PlayerPrefsSetPath(folder.path("prefs"));
    const struct
    {
        const char* stored;
        bool kept;
    } cases[] = {{"0123456789abcdef0123456789abcdef", true}, {"00000000000000000000000000000000", false}, {"", false}};
    for (const auto& c : cases)
    {
        PlayerPrefs::DeleteAll();
        // A case with no text writes no key at all, so it covers a missing entry and not an empty
        // one.
        if (*c.stored)
            PlayerPrefs::TrySetSetString("voror.cloud_userid", c.stored);
        VororConnectSettings* settings = NewSettings();
        const std::string id = settings->GetCloudUserId().c_str();
        EXPECT_EQ(id.size(), 32u) << c.stored;
        EXPECT_EQ(id == c.stored, c.kept) << c.stored;
        // The id is written back in each case, so a newly made one is found again by the next run.
        EXPECT_EQ(PlayerPrefs::GetString("voror.cloud_userid", ""), id);
        // Changes the preference behind the object's back: the second call has to answer with the
        // id already handed out, not with this one.
        PlayerPrefs::TrySetSetString("voror.cloud_userid", "ffffffffffffffffffffffffffffffff");
        EXPECT_EQ(std::string(settings->GetCloudUserId().c_str()), id); // kept for the run
        Object::DestroySingle(settings);
    }
    PlayerPrefsForget();
}
} // namespace
