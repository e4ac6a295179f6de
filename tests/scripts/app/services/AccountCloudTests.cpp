// The app manager's sign-in, profile sync and cloud save slots against a
// loopback fake of the app's services: what a failed sign-in restores, the
// requests that follow a sign-in, the profile's upload when the server has
// none, a profile that is no JSON object, which slots a cloud list touches,
// the one list refresh after the last download, a slot's picture after its
// state, the save slot a save picks,
// the operation's time-out, and the server data the manager refuses.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Classes/Voror/EngineHost.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/app/services/PlayerProfile.h"
#include "scripts/app/services/WebApiRecords.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace account_cloud_tests
{
using Kavrim::AppManager;

struct CloudHeard
{
    int done = 0;
    std::vector<int32_t> failures;
    std::vector<bool> results;
};
CloudHeard g_CloudHeard;

struct CloudListener : ScriptRuntime::Object
{
    void Done() { ++g_CloudHeard.done; }
    void Failed(int32_t code) { g_CloudHeard.failures.push_back(code); }
    void Result(bool ok) { g_CloudHeard.results.push_back(ok); }
};

std::string CloudEnvelope(int status, const std::string& data, int code = 0)
{
    return "{\"status\": " + std::to_string(status) + ", \"code\": " + std::to_string(code) + ", \"message\": \"m\", \"data\": " + data + "}";
}

int g_CloudReachability = 2;
int CloudReachability() { return g_CloudReachability; }

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A state-sized body, distinct per seed.
std::string SlotBytes(int seed, size_t size = 140620)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + size_t(seed) * 13) & 255);
    return bytes;
}

class AccountCloud : public ServicesTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<CloudListener>("CloudTests", "CloudListener")
            .Method<&CloudListener::Done>("Done")
            .Method<&CloudListener::Failed>("Failed", {"code"})
            .Method<&CloudListener::Result>("Result", {"ok"});
    }

protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_CloudHeard = CloudHeard();
        ASSERT_TRUE(server.running()) << server.error();
        ScriptRuntime::RunClassConstructor(AppClass("AgeSettings"));
        ScriptRuntime::RunClassConstructor(AppClass("WebApiClient"));
        NewManager(server.url("/answer"));
        manager->tracker = world.AddComponent(world.NewGameObject("Analytics"), AppClass("AnalyticsTracker"));
        Call(AppClass("AppManager"), "Start", manager);
        listener = ScriptRuntime::NewObject(AppClass("CloudListener", "CloudTests"));
        slots = manager->get_Services();
        slots->GetSaveDirectory();
        auto* monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
        monitor->isReachable = true;
        Kavrim::ReachabilityMonitor::set_Instance(monitor);
        g_CloudReachability = 2;
        ApplicationSetInternetReachabilitySource(&CloudReachability);
        // The start's content-list request is not what these tests look at.
        Until([&] { return client->PendingCount() == 0; });
        baseline = server.requests().size();
    }
    void TearDown() override
    {
        ApplicationSetInternetReachabilitySource(nullptr);
        Kavrim::ReachabilityMonitor::set_Instance(nullptr);
        ServicesTest::TearDown();
    }
    ScriptRuntime::DelegateObject* Delegate(const char* type, const char* method, int params)
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("AppManager"), type), listener,
                                          ScriptRuntime::FindMethod(AppClass("CloudListener", "CloudTests"), method, params));
    }
    // Frames (with their coroutines and the client's answers) until the condition holds; bounded.
    template <class F> void Until(F condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
        {
            RunFrames(1, 0.001);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(condition()) << "the loopback exchange never finished";
    }
    // The targets requested since the set-up, in order.
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> out;
        const auto all = server.requests();
        for (size_t i = baseline; i < all.size(); ++i) out.push_back(all[i].target);
        return out;
    }
    size_t Count(const std::string& target) const
    {
        size_t n = 0;
        for (const std::string& t : Targets()) n += t == target;
        return n;
    }
    void WriteSlot(int slot, const std::string& bytes)
    {
        std::ofstream out(SlotPath(slot), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string SlotPath(int slot) { return ScriptRuntime::StringToUtf8(slots->GetSlotPath(slot)); }
    std::string Digest(int slot) { return ScriptRuntime::StringToUtf8(slots->GetSlotDigest(slot)); }
    // A cloud entry as the service lists it (its marker as the web client uploaded it).
    // By default a cloud copy newer than the slot files the tests write.
    std::string Entry(int slot, const std::string& digest, const std::string& label = "en", const std::string& time = "2099-03-04T05:06:07Z")
    {
        return "{\"id\": \"save-" + std::to_string(slot) + "\", \"slot\": " + std::to_string(slot) + ", \"time\": \"" + time + "\", \"label\": \"" + label +
               "\", \"digest\": \"" + digest + "\", \"url\": \"" + server.url("/answer/file/" + std::to_string(slot)) + "\", \"marker\": \"True\"}";
    }
    void SignedIn()
    {
        client->signedIn = true;
        client->accessToken = ScriptRuntime::NewString("tok");
    }
    ScriptRuntime::Array* Listed(const std::string& entries)
    {
        auto* record = static_cast<Kavrim::RecordArrayWrapper*>(Kavrim::ReadRecordText("{\"data\": [" + entries + "]}", AppClass("CloudSlotArray")));
        return record ? record->records : nullptr;
    }

    testsupport::LoopbackWebServer server;
    ScriptRuntime::Object* listener = nullptr;
    Kavrim::AppServices* slots = nullptr;
    size_t baseline = 0;
};

// ---- sign-in ---------------------------------------------------------------------------

// The cloud-save switch is the person's: neither the wait for the server nor its answer turns it on.
TEST_F(AccountCloud, AFailedSignInLeavesTheUsersCloudSetting)
{
    manager->set_CloudAutoSave(false);
    // No answer is set: the service's 404 fails the sign-in.
    Call(AppClass("AppManager"), "SignInWithGameCenter", manager,
         {ScriptRuntime::NewString("a"), ScriptRuntime::NewString("b"), ScriptRuntime::NewString("c"), ScriptRuntime::NewString("d"),
          ScriptRuntime::NewString("e"), ScriptRuntime::NewString("f"), ScriptRuntime::NewString("g"), nullptr});
    EXPECT_FALSE(manager->get_CloudAutoSave()) << "turned on while the server decides";
    Until([&] { return client->PendingCount() == 0; });
    EXPECT_FALSE(manager->get_CloudAutoSave());
    EXPECT_FALSE(manager->IsSignedIn());
    EXPECT_EQ(Targets(), std::vector<std::string>{"/answer/account/signin/details"});
}

TEST_F(AccountCloud, ASignInFetchesTheProfileTheAgeAndTheSlotList)
{
    server.SetAnswer("/answer/account/signin/details", 200, CloudEnvelope(200, R"({"token": "t-1", "refresh": "r", "expires": "2099-01-01T00:00:00Z"})"));
    server.SetAnswer("/answer/data/profile", 200, CloudEnvelope(200, R"({"profile": "pro", "level": 1})"));
    server.SetAnswer("/answer/data/age", 200, CloudEnvelope(200, "30"));
    server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(200, "[]"));
    manager->set_CloudAutoSave(false);
    Call(AppClass("AppManager"), "SignInWithGameCenter", manager,
         {ScriptRuntime::NewString("a"), ScriptRuntime::NewString("b"), ScriptRuntime::NewString("c"), ScriptRuntime::NewString("d"),
          ScriptRuntime::NewString("e"), ScriptRuntime::NewString("f"), ScriptRuntime::NewString("g"), nullptr});
    Until([&] { return Count("/answer/data/saves") == 1 && client->PendingCount() == 0; });
    EXPECT_TRUE(manager->IsSignedIn());
    EXPECT_FALSE(manager->get_CloudAutoSave()) << "a sign-in turned the person's switch on";
    EXPECT_EQ(PrefInt("GameServicesSignedIn", 0), 1);
    EXPECT_EQ(manager->get_UserAge(), 30);
    EXPECT_EQ(Count("/answer/data/profile"), 1u);
    EXPECT_EQ(Count("/answer/data/age"), 1u);
    ASSERT_NE(manager->cloudSlots, nullptr);
    EXPECT_EQ(ScriptRuntime::ListCount(manager->cloudSlots), 0);
}

TEST_F(AccountCloud, WithoutAnAnalyticsTrackerTheProfileStillBringsTheAgeAndTheSlotList)
{
    SignedIn();
    manager->tracker = nullptr;
    server.SetAnswer("/answer/data/age", 200, CloudEnvelope(200, "30"));
    server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(200, "[]"));
    Call(AppClass("AppManager"), "OnProfileFetched", manager, {ScriptRuntime::NewString("pro")});
    Until([&] { return Count("/answer/data/saves") == 1 && client->PendingCount() == 0; });
    EXPECT_EQ(Count("/answer/data/age"), 1u);
    EXPECT_EQ(manager->get_UserAge(), 30);
}

TEST_F(AccountCloud, WithNoProfileOnTheServerTheLocalOneIsWrittenAndUploadedAndItsFailureOnlyLogged)
{
    SignedIn();
    Kavrim::PlayerProfile* profile = manager->get_Profile();
    profile->text = ScriptRuntime::NewString("local player");
    server.SetAnswer("/answer/data/profiles/kavrim-save", 200, CloudEnvelope(404, "null", 147));
    server.SetAnswer("/answer/data/owners", 200, CloudEnvelope(200, R"({"id": "rec-1", "owner": "kavrim"})"));
    server.SetAnswer("/answer/data/profiles/key", 200, CloudEnvelope(200, R"({"key": "up-key"})"));
    // No answer for the upload itself: its failure is only logged.
    Call(AppClass("AppManager"), "SyncProfile", manager);
    Until([&] { return Count("/answer/data/uploads") == 1 && client->PendingCount() == 0; });
    const std::string written = ReadWhole(platform.persistentDataPath + "/profile.json");
    EXPECT_NE(written.find("\"local player\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"items\":[]"), std::string::npos) << "a profile never loaded has an empty item list\n" << written;
    const auto requests = server.requests();
    EXPECT_NE(requests.back().body.find("local player"), std::string::npos) << "the file's text is what goes up";
    EXPECT_EQ(Count("/answer/data/profiles/kavrim-save"), 1u);

    // Any other failure code uploads nothing.
    server.SetAnswer("/answer/data/profiles/kavrim-save", 200, CloudEnvelope(404, "null", 150));
    Call(AppClass("AppManager"), "SyncProfile", manager);
    Until([&] { return Count("/answer/data/profiles/kavrim-save") == 2 && client->PendingCount() == 0; });
    EXPECT_EQ(Count("/answer/data/uploads"), 1u);
}

TEST_F(AccountCloud, ADownloadedProfileMustBeAJsonObject)
{
    Kavrim::PlayerProfile* profile = manager->get_Profile();
    profile->text = ScriptRuntime::NewString("kept");
    ScriptRuntime::ExceptionObject* raised =
        CallRaising(AppClass("AppManager"), "OnProfileDownloaded", manager, {ScriptRuntime::NewString("[1, 2]"), nullptr});
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(raised)), "InvalidCastException");
    for (const char* unchanged : {"", "not json {", "null"})
        Call(AppClass("AppManager"), "OnProfileDownloaded", manager, {ScriptRuntime::NewString(unchanged), nullptr});
    EXPECT_EQ(ScriptRuntime::StringToUtf8(profile->text), "kept");
    Call(AppClass("AppManager"), "OnProfileDownloaded", manager, {ScriptRuntime::NewString(R"({"text": "server", "items": [{"a": 1}]})"), nullptr});
    EXPECT_EQ(ScriptRuntime::StringToUtf8(profile->text), "server");
    EXPECT_EQ(ScriptRuntime::ListCount(profile->items), 1);
}

// A damaged profile download is refused with the profile as it was, read
// whole, or (a JSON value that is no object) refused with the cast error;
// nothing else comes out.
TEST_F(AccountCloud, ADamagedProfileDownloadIsRefusedOrReadWhole)
{
    Kavrim::PlayerProfile* profile = manager->get_Profile();
    const std::string good = R"({"text": "server", "items": [{"a": 1}, {"b": [true, null, "x"]}]})";
    testsupport::ForEachDamagedText(good, "{}[]\":,0123456789.aetrunlx", "VR_WEB_SERVICES_FUZZ_RUNS", 300, 2121u, [&](const std::string& damaged) {
        profile->text = ScriptRuntime::NewString("kept");
        ScriptRuntime::ExceptionObject* raised =
            CallRaising(AppClass("AppManager"), "OnProfileDownloaded", manager, {ScriptRuntime::NewString(damaged.c_str()), nullptr});
        if (raised)
        {
            EXPECT_STREQ(ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(raised)), "InvalidCastException") << damaged;
        }
        ASSERT_NE(profile->text, nullptr);
        ASSERT_NE(profile->items, nullptr);
    });
}

// A damaged slot list is refused whole or read into records whose facts the
// refresh stores only for slots on the device with a readable time; nothing
// raises and no request goes out.
TEST_F(AccountCloud, ADamagedSlotListIsRefusedOrStoresOnlyReadableFacts)
{
    WriteSlot(0, SlotBytes(1));
    const std::string good = "{\"data\": [" + Entry(0, "d0", "fr", "2026-01-02T03:04:05Z") + "," + Entry(1, "d1", "de") + "]}";
    testsupport::ForEachDamagedText(good, "{}[]\":,0123456789-TZ.x", "VR_WEB_SERVICES_FUZZ_RUNS", 300, 2122u, [&](const std::string& damaged) {
        auto* record = static_cast<Kavrim::RecordArrayWrapper*>(Kavrim::ReadRecordText(damaged, AppClass("CloudSlotArray")));
        if (!record || !record->records) return;
        ScriptRuntime::ExceptionObject* raised = CallRaising(AppClass("AppManager"), "OnCloudSlotsRefreshed", manager, {record->records});
        EXPECT_EQ(raised, nullptr) << ScriptRuntime::DescribeException(raised) << "\n" << damaged;
        EXPECT_FALSE(slots->SlotExists(1)) << "facts are never a file";
    });
    RunFrames(3);
    EXPECT_TRUE(Targets().empty());
}

TEST_F(AccountCloud, AChangedRecordIdFetchesTheProfileRecordAgain)
{
    SignedIn();
    const std::string stored = "{\"text\": \"from server\", \"items\": []}";
    server.SetAnswer("/answer/file/profile", 200, stored);
    auto* info = static_cast<Kavrim::ProfileRecord*>(ScriptRuntime::NewObject(AppClass("ProfileRecord")));
    info->owner = ScriptRuntime::NewString("rec-A");
    info->url = ScriptRuntime::NewString(server.url("/answer/file/profile").c_str());
    manager->profileInfo = info;
    platform.prefs["WebApiRecordId"] = std::string("rec-A");
    Call(AppClass("AppManager"), "SyncProfile", manager);
    Until([&] { return ScriptRuntime::StringToUtf8(manager->get_Profile()->text) == "from server"; });
    EXPECT_EQ(Targets(), std::vector<std::string>{"/answer/file/profile"}) << "the same record: straight to the file";

    platform.prefs["WebApiRecordId"] = std::string("rec-B");
    server.SetAnswer("/answer/data/profiles/kavrim-save", 200,
                     CloudEnvelope(200, "{\"key\": \"k\", \"owner\": \"rec-B\", \"url\": \"" + server.url("/answer/file/profile") + "\"}"));
    Call(AppClass("AppManager"), "SyncProfile", manager);
    Until([&] { return Count("/answer/file/profile") == 2; });
    EXPECT_EQ(Count("/answer/data/profiles/kavrim-save"), 1u);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(static_cast<Kavrim::ProfileRecord*>(manager->profileInfo)->owner), "rec-B");
}

// ---- cloud slots -----------------------------------------------------------------------

TEST_F(AccountCloud, AListOfOneTouchesOnlySlotZero)
{
    SignedIn();
    WriteSlot(0, SlotBytes(1));
    WriteSlot(1, SlotBytes(2));
    WriteSlot(2, SlotBytes(3));
    const std::string remote = SlotBytes(9);
    server.SetAnswer("/answer/file/0", 200, remote);
    server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(200, "[" + Entry(0, "different") + "]"));
    Call(AppClass("AppManager"), "OnCloudSlotsListed", manager, {Listed(Entry(0, "different"))});
    EXPECT_TRUE(manager->IsAnySlotBusy());
    Until([&] { return Count("/answer/data/saves") == 1 && client->PendingCount() == 0; });
    EXPECT_EQ(ReadWhole(SlotPath(0)), remote);
    EXPECT_EQ(ReadWhole(SlotPath(1)), SlotBytes(2));
    EXPECT_EQ(ReadWhole(SlotPath(2)), SlotBytes(3));
    EXPECT_EQ(Count("/answer/file/0"), 1u);
    EXPECT_FALSE(manager->IsAnySlotBusy());
}

// A slot saved here after the cloud's copy was made (its upload failed) is
// not replaced by that older copy; a newer copy of another slot still comes down.
TEST_F(AccountCloud, ACloudCopyOlderThanTheSlotHereLeavesTheSlot)
{
    SignedIn();
    WriteSlot(0, SlotBytes(1));
    WriteSlot(1, SlotBytes(2));
    server.SetAnswer("/answer/file/1", 200, SlotBytes(9));
    server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(200, "[]"));
    Call(AppClass("AppManager"), "OnCloudSlotsListed", manager,
         {Listed(Entry(0, "different", "en", "2001-01-01T00:00:00Z") + "," + Entry(1, "different"))});
    Until([&] { return Count("/answer/data/saves") == 1 && client->PendingCount() == 0; });
    EXPECT_EQ(ReadWhole(SlotPath(0)), SlotBytes(1));
    EXPECT_EQ(Count("/answer/file/0"), 0u);
    EXPECT_EQ(ReadWhole(SlotPath(1)), SlotBytes(9));
}

// The sign-in's list against a save here: a save the cloud has not got goes
// up (into the slot's record, or a new one filed under the slot) unless the
// cloud's copy was made later, and then it stays as it is (it is the
// person's only copy); a slot in step with the cloud takes a differing copy;
// equal ones stay. With cloud save off nothing goes up and nothing comes
// down over a save here. Judged by what goes over the wire.
TEST_F(AccountCloud, TheSignInsListSendsUpASaveTheCloudLacksUnlessItsCopyIsNewer)
{
    SignedIn();
    constexpr int64_t kSaved = 1'800'000'000; // 2027-01-15T08:00:00Z, the save's time here
    struct Case
    {
        const char* what;
        int32_t unsent;     // saves here since the slot was last in step
        const char* listed; // slot 0's record: "" none, else its time ("same" digest: the file here)
        bool sameDigest;
        const char* wire; // "up" (its record), "new" (a record made), "down", "" nothing
        bool on = true;   // the cloud-save switch
    };
    const Case cases[] = {
        {"unsent, the cloud's copy older", 1, "2027-01-01T00:00:00Z", false, "up"},
        {"unsent, the cloud's copy of the same second", 2, "2027-01-15T08:00:00Z", false, "up"},
        {"unsent, the cloud's copy made later elsewhere", 1, "2027-02-01T00:00:00Z", false, ""},
        {"unsent, the cloud holding no slot 0", 1, "", false, "new"},
        {"in step, a newer copy", 0, "2027-02-01T00:00:00Z", false, "down"},
        {"in step, kept from before the count: saved after the copy", 0, "2027-01-01T00:00:00Z", false, "up"},
        {"unsent, but the same file", 1, "2027-01-01T00:00:00Z", true, ""},
        {"off: unsent, the cloud's copy older", 1, "2027-01-01T00:00:00Z", false, "", false},
        {"off: unsent, the cloud's copy made later elsewhere", 1, "2027-02-01T00:00:00Z", false, "", false},
        {"off: in step, a newer copy", 0, "2027-02-01T00:00:00Z", false, "", false},
        {"off: unsent, the cloud holding no slot 0", 1, "", false, "", false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        manager->set_CloudAutoSave(k.on);
        WriteSlot(0, SlotBytes(1));
        slots->SetSlotServerTime(0, kSaved);
        slots->SetSlotCounter(0, k.unsent);
        baseline = server.requests().size();
        const std::string entry = *k.listed ? Entry(0, k.sameDigest ? Digest(0) : "other", "en", k.listed) : "";
        server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(200, "[" + entry + "]"));
        Call(AppClass("AppManager"), "OnCloudSlotsListed", manager, {Listed(entry)});
        Until([&] { return client->PendingCount() == 0 && !manager->IsAnySlotBusy(); });
        RunFrames(3);
        bool made = false;
        const auto all = server.requests();
        for (size_t i = baseline; i < all.size(); ++i) made |= all[i].method == "POST" && all[i].target == "/answer/data/saves";
        const std::string wire = Count("/answer/data/saves/save-0") ? "up" : Count("/answer/file/0") ? "down" : made ? "new" : "";
        EXPECT_EQ(wire, k.wire) << ::testing::PrintToString(Targets());
        if (std::string(k.wire) != "down")
        {
            EXPECT_EQ(ReadWhole(SlotPath(0)), SlotBytes(1)) << "the save here stays";
        }
    }
}

// A slot sent again whose upload fails is as it was on both sides, and the next sign-in's list sends it again.
TEST_F(AccountCloud, AFailedResendLeavesTheSlotAndIsTriedAtTheNextSignIn)
{
    SignedIn();
    WriteSlot(0, SlotBytes(1));
    slots->SetSlotServerTime(0, 1'800'000'000);
    slots->SetSlotCounter(0, 1);
    server.SetAnswer("/answer/data/saves/save-0", 500, CloudEnvelope(500, "null"));
    for (size_t attempt = 1; attempt <= 2; ++attempt)
    {
        Call(AppClass("AppManager"), "OnCloudSlotsListed", manager, {Listed(Entry(0, "other", "en", "2027-01-01T00:00:00Z"))});
        Until([&] { return client->PendingCount() == 0; });
        EXPECT_EQ(Count("/answer/data/saves/save-0"), attempt);
        EXPECT_EQ(ReadWhole(SlotPath(0)), SlotBytes(1));
        EXPECT_EQ(slots->GetSlotCounter(0), 1) << "still to send";
        EXPECT_EQ(Count("/answer/file/0"), 0u);
    }
    EXPECT_TRUE(g_CloudHeard.results.empty()) << "no save heard of it";
}

TEST_F(AccountCloud, EqualDigestsDownloadNothingAndStartNoOperation)
{
    WriteSlot(0, SlotBytes(1));
    WriteSlot(1, SlotBytes(2));
    Call(AppClass("AppManager"), "OnCloudSlotsListed", manager, {Listed(Entry(0, Digest(0)) + "," + Entry(1, Digest(1)))});
    EXPECT_FALSE(manager->IsAnySlotBusy());
    EXPECT_FALSE(manager->downloadsStarted);
    RunFrames(5);
    EXPECT_TRUE(Targets().empty());
}

TEST_F(AccountCloud, ThreeDownloadsBringOneListRefreshAfterTheThirdWhichStoresTheSlotFacts)
{
    SignedIn();
    std::string entries;
    for (int i = 0; i < 3; ++i)
    {
        server.SetAnswer("/answer/file/" + std::to_string(i), 200, SlotBytes(20 + i));
        entries += (i ? "," : "") + Entry(i, "old", "l" + std::to_string(i));
    }
    server.SetAnswer("/answer/data/saves", 200,
                     CloudEnvelope(200, "[" + Entry(0, "x", "fr", "2026-01-02T03:04:05Z") + "," + Entry(1, "x", "de", "garbled") + "," + Entry(2, "x", "it") + "]"));
    Call(AppClass("AppManager"), "OnCloudSlotsListed", manager, {Listed(entries)});
    float seconds = 1000; // the frames here are not what times it
    Call(AppClass("AppManager"), "BeginOperation", manager,
         {Delegate("System.Action", "Done", 0), Delegate("System.Action`1[System.Int32]", "Failed", 1), &seconds});
    Until([&] { return Count("/answer/data/saves") == 1 && client->PendingCount() == 0; });
    RunFrames(3);
    EXPECT_EQ(Count("/answer/data/saves"), 1u) << "one refresh after the last download";
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ReadWhole(SlotPath(i)), SlotBytes(20 + i)) << i;
        EXPECT_EQ(slots->GetSlotCounter(i), 0);
    }
    EXPECT_EQ(ScriptRuntime::StringToUtf8(slots->GetSlotServerLabel(0)), "fr");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(slots->GetSlotServerLabel(2)), "it");
    EXPECT_TRUE(slots->IsSlotServerMarked(0));
    EXPECT_NE(ScriptRuntime::StringToUtf8(slots->GetSlotServerLabel(1)), "de") << "a garbled date skips the slot";
    EXPECT_EQ(g_CloudHeard.done, 1) << "the operation ends once nothing is busy";
    EXPECT_TRUE(g_CloudHeard.failures.empty());
}

TEST_F(AccountCloud, DownloadsThatEndAsTheyStartStillBringOneListRefresh)
{
    // Refused addresses end their download inside its start, before the next
    // slot is looked at: the last of them still fetches the list once.
    std::string entries;
    for (int i = 0; i < 3; ++i)
    {
        std::string entry = Entry(i, "old");
        entry.replace(entry.find("http://"), server.url("/answer/file/" + std::to_string(i)).size(), "file://" + SlotPath(i));
        entries += (i ? "," : "") + entry;
    }
    server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(200, "[]"));
    Call(AppClass("AppManager"), "OnCloudSlotsListed", manager, {Listed(entries)});
    Until([&] { return Count("/answer/data/saves") == 1 && client->PendingCount() == 0; });
    RunFrames(3);
    EXPECT_EQ(Count("/answer/data/saves"), 1u);
    EXPECT_FALSE(manager->IsAnySlotBusy());
}

TEST_F(AccountCloud, AFailedOrRefusedDownloadLeavesTheSlotFile)
{
    WriteSlot(0, SlotBytes(1));
    WriteSlot(1, SlotBytes(2));
    WriteSlot(2, SlotBytes(3));
    server.SetAnswer("/answer/file/1", 200, SlotBytes(5, size_t(Kavrim::kStateFileMaxBytes) + 1)); // one byte more than the largest state file
    server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(500, "[]"));
    // Slot 0: the server has no file; slot 1: too large; slot 2: a local file's address.
    std::string local = Entry(2, "x");
    local.replace(local.find("http://"), server.url("/answer/file/2").size(), "file://" + SlotPath(0));
    Call(AppClass("AppManager"), "OnCloudSlotsListed", manager, {Listed(Entry(0, "x") + "," + Entry(1, "x") + "," + local)});
    float seconds = 1000;
    Call(AppClass("AppManager"), "BeginOperation", manager,
         {Delegate("System.Action", "Done", 0), Delegate("System.Action`1[System.Int32]", "Failed", 1), &seconds});
    Until([&] { return manager->failureCode == 2 && client->PendingCount() == 0; });
    RunFrames(3);
    // The operation ended once: at the first frame with no slot busy, or by the
    // refresh's failure when that answer came first. The failure stays recorded.
    EXPECT_EQ(g_CloudHeard.done + int(g_CloudHeard.failures.size()), 1);
    EXPECT_EQ(manager->failureCode, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadWhole(SlotPath(i)), SlotBytes(1 + i)) << i;
    EXPECT_EQ(Count("/answer/file/2"), 0u);
}

// A copy listed with a picture: its state comes down, then the picture
// beside it, and the slot is done only then; a state whose download failed
// gets no picture beside the old one (whose own picture went first); and a
// slot that holds the copy's state without its picture gets the picture alone.
TEST_F(AccountCloud, ASlotsPictureComesDownAfterItsStateAndOnlyBesideIt)
{
    SignedIn();
    const auto picturePath = [&](int slot) { return SlotPath(slot).substr(0, SlotPath(slot).size() - 4) + ".png"; };
    const auto pictured = [&](std::string entry, int slot) {
        entry.pop_back();
        return entry + ", \"picture\": \"" + server.url("/answer/picture/" + std::to_string(slot)) + "\"}";
    };
    WriteSlot(0, SlotBytes(10));
    const std::string comingDigest = Digest(0);
    std::filesystem::remove(SlotPath(0));
    WriteSlot(1, SlotBytes(2));
    std::ofstream(picturePath(1)) << "PICTURE OF THE STATE HERE";
    WriteSlot(2, SlotBytes(3));
    server.SetAnswer("/answer/file/0", 200, SlotBytes(10));
    for (int i = 0; i < 3; ++i) server.SetAnswer("/answer/picture/" + std::to_string(i), 200, "PICTURE-" + std::to_string(i));
    server.SetAnswer("/answer/data/saves", 200, CloudEnvelope(200, "[]"));
    // Slot 1's state is not served: its download fails.
    Call(AppClass("AppManager"), "OnCloudSlotsListed", manager,
         {Listed(pictured(Entry(0, comingDigest), 0) + "," + pictured(Entry(1, "x"), 1) + "," + pictured(Entry(2, Digest(2)), 2))});
    float seconds = 1000;
    Call(AppClass("AppManager"), "BeginOperation", manager,
         {Delegate("System.Action", "Done", 0), Delegate("System.Action`1[System.Int32]", "Failed", 1), &seconds});
    Until([&] { return Count("/answer/data/saves") == 1 && client->PendingCount() == 0; });
    RunFrames(3);
    EXPECT_EQ(ReadWhole(SlotPath(0)), SlotBytes(10));
    EXPECT_EQ(ReadWhole(picturePath(0)), "PICTURE-0");
    EXPECT_EQ(ReadWhole(SlotPath(1)), SlotBytes(2));
    EXPECT_FALSE(std::filesystem::exists(picturePath(1))) << "the old state's picture went with the download, and no other came";
    EXPECT_EQ(Count("/answer/picture/1"), 0u);
    EXPECT_EQ(ReadWhole(picturePath(2)), "PICTURE-2");
    EXPECT_EQ(Count("/answer/file/2"), 0u) << "the state here is the copy's";
    const std::vector<std::string> order = Targets();
    const auto at = [&](const std::string& target) { return std::find(order.begin(), order.end(), target) - order.begin(); };
    EXPECT_LT(at("/answer/file/0"), at("/answer/picture/0"));
    EXPECT_LT(at("/answer/picture/0"), at("/answer/data/saves")) << "the list comes again once the pictures are in";
    EXPECT_LT(at("/answer/picture/2"), at("/answer/data/saves"));
    EXPECT_EQ(g_CloudHeard.done, 1);
}

TEST_F(AccountCloud, TheOperationTimesOutAtFifteenSecondsWithThree)
{
    // A download still running: the slot stays busy.
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 0) = true;
    manager->downloadsStarted = true;
    float seconds = 15;
    Call(AppClass("AppManager"), "BeginOperation", manager,
         {Delegate("System.Action", "Done", 0), Delegate("System.Action`1[System.Int32]", "Failed", 1), &seconds});
    manager->AdvanceCloudTimers(14.5f);
    EXPECT_TRUE(g_CloudHeard.failures.empty());
    manager->AdvanceCloudTimers(0.6f);
    EXPECT_EQ(g_CloudHeard.failures, std::vector<int32_t>{3});
    EXPECT_EQ(manager->failureCode, 3);
    manager->AdvanceCloudTimers(20);
    EXPECT_EQ(g_CloudHeard.failures.size(), 1u) << "once";
    EXPECT_EQ(g_CloudHeard.done, 0);
}

TEST_F(AccountCloud, AFailedListRefreshEndsTheOperation)
{
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 0) = true;
    float seconds = 15;
    Call(AppClass("AppManager"), "BeginOperation", manager,
         {Delegate("System.Action", "Done", 0), Delegate("System.Action`1[System.Int32]", "Failed", 1), &seconds});
    manager->OnCloudSlotsRefreshFailed(500, ScriptRuntime::NewString("refused"));
    EXPECT_EQ(g_CloudHeard.failures, std::vector<int32_t>{2});
    // Nothing busy any more: a failed operation is not completed afterwards.
    ScriptRuntime::ArrayAt<bool>(manager->slotBusy, 0) = false;
    manager->AdvanceCloudTimers(0.1f);
    EXPECT_EQ(g_CloudHeard.done, 0);
    EXPECT_EQ(manager->failureCode, 2);
}

TEST_F(AccountCloud, ASaveTakesTheFirstFreeSlotBelowTheCountOrTheTemporaryOneOffline)
{
    struct Case
    {
        std::vector<int> present;
        int32_t count;
        bool online;
        int32_t chosen;
    };
    const Case cases[] = {{{0, 1}, 2, true, 2}, {{0}, 2, true, 1}, {{0, 2}, 3, true, 1}, {{}, 3, true, 0}, {{0, 1}, 2, false, -1}, {{}, 3, false, -1}};
    for (const Case& c : cases)
    {
        for (int i = 0; i < 3; ++i) slots->DeleteSlot(i);
        for (int i : c.present) WriteSlot(i, SlotBytes(i));
        g_CloudReachability = c.online ? 2 : 0;
        EXPECT_EQ(manager->ChooseSaveSlot(c.count), c.chosen) << c.count << " " << c.online;
    }
}

TEST_F(AccountCloud, AnOfflineSaveRaisesThePendingFlagAndUploadsNothing)
{
    SignedIn();
    manager->cloudSlots = ScriptRuntime::NewList(AppClass("CloudSlotRecord"));
    WriteSlot(-1, SlotBytes(4));
    manager->targetSlot = -1;
    manager->saveCallback = Delegate("System.Action`1[System.Boolean]", "Result", 1);
    bool failed = false;
    Call(AppClass("AppManager"), "OnSlotSaved", manager, {&failed});
    bool ok = true;
    Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
    EXPECT_EQ(g_CloudHeard.results, std::vector<bool>{false}) << "the first (failed) save reported; the second had no callback left";
    EXPECT_EQ(PrefInt("PendingOfflineSave", 0), 1);
    RunFrames(20, 0.05);
    EXPECT_TRUE(Targets().empty());
    EXPECT_TRUE(manager->HasPendingOfflineSave());
}

TEST_F(AccountCloud, AnOnlineSaveKeepsAnOfflineSaveTheServerHasNotYetReceived)
{
    WriteSlot(-1, SlotBytes(6));
    platform.prefs["PendingOfflineSave"] = 1;
    int32_t count = 3;
    // No emulator here: the save itself raises, after the temporary slot was or was not removed.
    CallRaising(AppClass("AppManager"), "SaveToFreeSlot", manager, {&count, nullptr});
    EXPECT_EQ(ReadWhole(SlotPath(-1)), SlotBytes(6));
    platform.prefs["PendingOfflineSave"] = 0;
    CallRaising(AppClass("AppManager"), "SaveToFreeSlot", manager, {&count, nullptr});
    EXPECT_FALSE(slots->SlotExists(-1)) << "placed or never pending: the temporary slot goes";
}

TEST_F(AccountCloud, ASaveBeforeAnyListReportsAtOnceAndASignedInSaveUploadsAfterTheDelay)
{
    SignedIn();
    WriteSlot(1, SlotBytes(4));
    manager->targetSlot = 1;
    manager->saveCallback = Delegate("System.Action`1[System.Boolean]", "Result", 1);
    bool ok = true;
    Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
    EXPECT_EQ(g_CloudHeard.results, std::vector<bool>{true}) << "no list yet: no upload";

    manager->cloudSlots = ScriptRuntime::NewList(AppClass("CloudSlotRecord"));
    manager->saveCallback = Delegate("System.Action`1[System.Boolean]", "Result", 1);
    server.SetAnswer("/answer/data/saves", 200,
                     CloudEnvelope(200, R"({"id": "new-1", "digest": "d", "time": "2026-05-06T07:08:09Z", "label": "en", "marked": "true", "status": "made"})"));
    server.SetAnswer("/answer/data/saves/new-1", 200,
                     CloudEnvelope(200, "{\"uploadUrl\": \"" + server.url("/answer/store") +
                                            R"(", "id": "new-1", "digest": "d", "time": "2026-05-06T07:08:09Z", "label": "en", "marked": "true", "status": "made"})"));
    server.SetAnswer("/answer/store", 200, "stored");
    Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
    EXPECT_EQ(g_CloudHeard.results.size(), 1u) << "the upload reports";
    Until([&] { return g_CloudHeard.results.size() == 2; });
    EXPECT_TRUE(g_CloudHeard.results[1]);
    ASSERT_EQ(ScriptRuntime::ListCount(manager->cloudSlots), 2) << "an empty entry before slot 1's";
    EXPECT_EQ(ScriptRuntime::StringToUtf8(manager->GetCloudSlotId(1)), "new-1");
    EXPECT_EQ(manager->GetCloudSlotId(0), nullptr);
    EXPECT_TRUE(slots->IsSlotServerMarked(1));
}
// A save kept here whose cloud copy is refused (the sign-in ran out) still
// reports that it is kept: the slot's file is there, only the copy is lost.
TEST_F(AccountCloud, ASaveWhoseUploadFailsIsStillKept)
{
    SignedIn();
    WriteSlot(2, SlotBytes(5));
    manager->targetSlot = 2;
    manager->cloudSlots = ScriptRuntime::NewList(AppClass("CloudSlotRecord"));
    manager->saveCallback = Delegate("System.Action`1[System.Boolean]", "Result", 1);
    server.SetAnswer("/answer/data/saves", 401, CloudEnvelope(401, "null"));
    bool ok = true;
    Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
    Until([&] { return g_CloudHeard.results.size() == 1; });
    EXPECT_EQ(g_CloudHeard.results, std::vector<bool>{true});
    EXPECT_EQ(Count("/answer/data/saves"), 1u);
    EXPECT_EQ(ReadWhole(SlotPath(2)), SlotBytes(5));
}
// What the save's message says of the account: a person whose kept sign-in
// has not come back (the server down at the start) hears that the save is
// not in the account and that it goes up at the next sign-in, as one whose
// account's slots are not read yet; a switch turned off says so; a person who
// signed out hears nothing of an account.
TEST_F(AccountCloud, TheSavesMessageSaysWhereTheSaveIsAndWhenItGoesUp)
{
    struct Case
    {
        const char* what;
        bool signedIn, kept, on, listed;
        const char* note; // the text table's key, none for no word of the account
    };
    const Case cases[] = {
        {"signed in, the slots not read yet", true, true, true, false, "save_cloud_unlisted"},
        {"signed in, cloud save off", true, true, false, true, "save_cloud_off"},
        {"the kept sign-in not back", false, true, true, false, "save_cloud_signed_out"},
        {"the kept sign-in not back, cloud save off", false, true, false, false, "save_cloud_off"},
        {"signed out by the person", false, false, true, false, nullptr},
    };
    WriteSlot(1, SlotBytes(4));
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        client->signedIn = k.signedIn;
        client->accessToken = k.signedIn ? ScriptRuntime::NewString("tok") : nullptr;
        platform.prefs["GameServicesSignedIn"] = k.kept ? 1 : 0;
        manager->set_CloudAutoSave(k.on);
        manager->cloudSlots = k.listed ? ScriptRuntime::NewList(AppClass("CloudSlotRecord")) : nullptr;
        manager->targetSlot = 1;
        manager->saveCallback = Delegate("System.Action`1[System.Boolean]", "Result", 1);
        AppManager::TakeCloudNote();
        bool ok = true;
        Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
        ScriptRuntime::String* note = AppManager::TakeCloudNote();
        EXPECT_EQ(note ? ScriptRuntime::StringToUtf8(note) : "none", k.note ? k.note : "none");
        EXPECT_EQ(Count("/answer/data/saves"), 0u) << "nothing goes up";
    }
    EXPECT_EQ(g_CloudHeard.results, std::vector<bool>(std::size(cases), true)) << "each save is kept";
}
// Another machine of the player made the slot's record after this one listed
// the slots: the service refuses a second record there (409). The slots are
// listed anew and the save goes into that record, the later save standing,
// and the save's message says the account has it.
TEST_F(AccountCloud, ASlotAnotherMachineMadeMeanwhileTakesTheLaterSave)
{
    SignedIn();
    WriteSlot(0, SlotBytes(6));
    manager->targetSlot = 0;
    manager->cloudSlots = ScriptRuntime::NewList(AppClass("CloudSlotRecord"));
    manager->saveCallback = Delegate("System.Action`1[System.Boolean]", "Result", 1);
    const std::string record = R"({"id": "s1", "slot": 0, "digest": "d", "time": "2026-05-06T07:08:09Z", "label": "en", "marked": "false", "status": "stored"})";
    server.SetAnswer("POST /answer/data/saves", 200, CloudEnvelope(409, "null", 409));
    server.SetAnswer("GET /answer/data/saves", 200,
                     CloudEnvelope(200, R"([{"id": "s1", "slot": 0, "time": "2026-05-06T07:08:09Z", "label": "en", "digest": "elsewhere", "url": ")" +
                                            server.url("/answer/file") + R"(", "picture": "", "marker": "False"}])"));
    server.SetAnswer("GET /answer/data/saves/s1", 200, CloudEnvelope(200, "{\"uploadUrl\": \"" + server.url("/answer/store") + R"(", "id": "s1", "key": "k"})"));
    server.SetAnswer("/answer/store", 200, "stored");
    server.SetAnswer("POST /answer/data/saves/s1", 200, CloudEnvelope(200, record));
    bool ok = true;
    Call(AppClass("AppManager"), "OnSlotSaved", manager, {&ok});
    Until([&] { return g_CloudHeard.results.size() == 1; });
    EXPECT_EQ(g_CloudHeard.results, std::vector<bool>{true});
    EXPECT_EQ(Targets(), (std::vector<std::string>{"/answer/data/saves", "/answer/data/saves", "/answer/data/saves/s1", "/answer/store", "/answer/data/saves/s1"}));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(manager->GetCloudSlotId(0)), "s1");
    ScriptRuntime::String* note = Kavrim::AppManager::TakeCloudNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(note), "save_cloud_made") << "the text table's sentence that the account has it";
}
} // namespace account_cloud_tests
} // namespace
