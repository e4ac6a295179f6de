// The connect client through whole sessions: the state sequence, what it
// posts on a first run, a restart and a new version, the configuration
// download on the loopback server (or none without an endpoint), the pending
// list, the stored values read with limits, and the remote settings.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Analytics/CloudServiceHandler.h"
#include "Runtime/Analytics/CloudWebServicesManager.h"
#include "Runtime/Analytics/VororConnectClient.h"
#include "Runtime/Analytics/VororConnectService.h"
#include "Runtime/Analytics/VororConnectSettings.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

using namespace VororEngine::Connect;
using VororEngine::CloudWebService::CloudServiceHandler;

// Taking the registrars' addresses makes the linker keep the code that defines these two classes,
// and the attribute keeps the otherwise unread pointers from being dropped. The fixture needs both
// classes registered to create its manager and settings.
[[gnu::used]] static ModuleClassRegistrar* const kClientTestCloudRegistrar = &gCloudWebServicesManagerClass;
[[gnu::used]] static ModuleClassRegistrar* const kClientTestSettingsRegistrar = &gVororConnectSettingsClass;

namespace
{
namespace client_tests
{
// Wall time in milliseconds that moves only when a test adds to it, so session timeouts can be hit
// to the exact millisecond. It is a global because the service takes its clocks as plain
// functions, which cannot carry a fixture's state.
int64_t gClientNow = 0;
int64_t gClientMonotonic = 0;
int64_t ClientNow() { return gClientNow; }
// Advances by one on each reading, so no two readings are equal and time never appears to go back.
int64_t ClientMonotonic() { return ++gClientMonotonic; }
std::string gClientDocuments;
core::string ClientDocuments() { return gClientDocuments.c_str(); }

std::string Std(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text)
{
    testsupport::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A copy of one event as it was posted, kept after the event object itself is gone.
struct Posted
{
    std::string name;
    uint32_t flags;
    std::string text;
};

// Records the states it enters and the events it posts; the device facts are the test's.
class RecordingClient : public VororConnectClient
{
public:
    // The override notes the state before calling the base, as do the three below it. The list
    // thus shows the order in which steps were entered, including a step whose base call then
    // fails.
    bool Initialize() override
    {
        states.push_back(kClientInitialized);
        return VororConnectClient::Initialize();
    }
    bool Start() override
    {
        states.push_back(kClientStarted);
        // Asks for another state while the client is still inside the change to started. The
        // answer is kept for the test to check, and the outer step then carries on.
        if (requestInsideStart)
            nestedRequestRan = RequestState(kClientStopped);
        return VororConnectClient::Start();
    }
    bool StartSession() override
    {
        states.push_back(kClientRunning);
        return VororConnectClient::StartSession();
    }
    bool Pause() override
    {
        states.push_back(kClientPaused);
        return VororConnectClient::Pause();
    }
    bool PostEvent(CloudServiceEvent& event, uint32_t flags) override
    {
        core::string text;
        // The text is made before the event is handed on, so the record does not depend on what
        // the base class does with it.
        CloudServiceEvent::ToJson(event, text, 1, "analytics");
        posted.push_back({Std(event.GetName()), flags, Std(text)});
        return VororConnectClient::PostEvent(event, flags);
    }
    // With flags, an entry reads like "appStart:1", which lets one comparison check name, flags
    // and order together.
    std::vector<std::string> PostedNames(bool withFlags = false) const
    {
        std::vector<std::string> names;
        for (const Posted& p : posted)
            names.push_back(withFlags ? p.name + ":" + std::to_string(p.flags) : p.name);
        return names;
    }
    // Gives the first event of that name, or null. The pointer goes into the vector, so it must
    // not be used after another event is posted or the list is cleared.
    const Posted* Find(const std::string& name) const
    {
        for (const Posted& p : posted)
            if (p.name == name)
                return &p;
        return nullptr;
    }

    // Change these before the session starts: the client receives a copy when it asks for them.
    QuickDeviceFacts facts{"Linux 6", "1.0", false, false};
    std::vector<int32_t> states;
    std::vector<Posted> posted;
    bool requestInsideStart = false;
    // Starts as true so that the refusal test can pass only if the nested request was really made
    // and returned false.
    bool nestedRequestRan = true;

protected:
    QuickDeviceFacts ReadQuickDeviceFacts() override { return facts; }
};

// One player's world for a test: preferences, the data folder, the managers
// of slots 20 and 22 and the session service on fake clocks.
class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        // The queue is created once and shared by the tests that follow; TearDown does not remove
        // it.
        if (GetBackgroundJobQueue() == nullptr)
            CreateBackgroundJobQueue();
        PlayerPrefsSetPath(folder.path("prefs"));
        PlayerPrefs::DeleteAll();
        gClientDocuments = folder.path("documents");
        std::filesystem::create_directories(gClientDocuments);
        // The folder sources and the clocks are set here, before a test creates its service, so
        // that service never sees the real documents folder or the real time.
        CloudServiceHandler::SetBaseFolderSources(&ClientDocuments, &ClientDocuments);
        gClientNow = 1700000000000;
        VororConnectService::SetClocks(&ClientNow, &ClientMonotonic);
        manager = GetCloudWebServicesManager();
        // The fixture owns this object and destroys it in TearDown. The table entry set below only
        // lets other code find it.
        settings = static_cast<VororConnectSettings*>(
            Object::Produce(TypeOf<VororConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        settings->m_TestMode = true;
        SetManagerInTable(kVororConnectSettingsIndex, settings);
    }
    // The order matters: the frames need a living manager, the manager has to be gone before the
    // folder sources are taken away, and the settings leave the table before they are destroyed.
    void TearDown() override
    {
        Frames(3); // calls queued for the main thread by clients that are gone
        SetManagerInTable(kVororConnectSettingsIndex, static_cast<GameManager*>(nullptr));
        Object::DestroySingle(settings);
        Object::DestroySingle(manager);
        // An empty slot makes the next GetCloudWebServicesManager create a new manager instead of
        // returning the destroyed one.
        SetManagerInTable(kCloudWebServicesManagerIndex, static_cast<GameManager*>(nullptr));
        CloudServiceHandler::SetBaseFolderSources(nullptr, nullptr);
        VororConnectService::SetClocks(nullptr, nullptr);
        PlayerPrefsForget();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    void Frame()
    {
        // The update comes before the main-thread jobs, so calls it queues can run within the same
        // frame.
        manager->Update();
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    }
    // Frames until the condition holds, a minute at the most (a guard, not a measure).
    template<class Done>
    bool FramesUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the first frame, so one that already holds costs no frame
        // and lets no time pass.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            std::this_thread::yield();
        }
        return true;
    }
    // Waits for running only. A client that settles in paused would use up the whole minute and
    // fail, so tests where the configuration may disable the client wait for either state
    // themselves.
    bool Runs(RecordingClient& client)
    {
        return FramesUntil([&] { return client.GetState() == kClientRunning; });
    }
    std::string ValuesFile(const RecordingClient&) const
    {
        return ReadText(ServiceFolder() + "/values");
    }
    // The "local." part is the application identifier used when none is configured, the same value
    // the first session test reads back from GetAppId.
    std::string ServiceFolder() const { return gClientDocuments + "/Voror/local./Analytics"; }
    // A case of a table starts from nothing stored. The manager keeps the last
    // case's service, whose worker may still be archiving its events into the
    // folder: a new manager lets it go, and its shutdown waits for the worker.
    void StartAfresh()
    {
        // Queued calls are run while the old manager still exists. The folder is removed only
        // after that manager is destroyed; otherwise its worker could write files back into the
        // cleared folder.
        Frames(3);
        Object::DestroySingle(manager);
        SetManagerInTable(kCloudWebServicesManagerIndex, static_cast<GameManager*>(nullptr));
        manager = GetCloudWebServicesManager();
        std::filesystem::remove_all(gClientDocuments + "/Voror");
        PlayerPrefs::DeleteAll();
    }

    testsupport::TempFolder folder{"connect-client"};
    ConsoleCapture console;
    CloudWebServicesManager* manager = nullptr;
    VororConnectSettings* settings = nullptr;
};
} // namespace client_tests
} // namespace

using namespace client_tests;

// A result of -1 means the request is refused; otherwise it is the state to enter next, which need
// not be the one wanted. From 1, a wish for 3 gives 2, because started comes before running. From
// 2, the same wish gives 4 (paused) when the client is disabled. From 4 it gives 3 directly only
// when the configuration is applied and the session is not new; otherwise it goes back through 2.
TEST(ConnectTransitions, TheTableOfRequests)
{
    const struct
    {
        int32_t current, wanted;
        bool enabled, applied, newSession;
        int32_t result;
    } cases[] = {
        {0, 1, true, false, false, 1},  {5, 1, true, false, false, 1},  {0, 3, true, false, false, -1},
        {5, 2, true, false, false, -1}, {1, 4, true, false, false, -1}, {1, 3, true, false, false, 2},
        {1, 5, true, false, false, 5},  {1, 1, true, false, false, -1}, {2, 3, false, false, false, 4},
        {2, 3, true, false, false, 3},  {2, 5, false, false, false, 5}, {3, 4, true, true, false, 4},
        {4, 3, true, true, false, 3},   {4, 3, true, true, true, 2},    {4, 3, true, false, false, 2},
        {4, 5, true, false, false, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveTransition(c.current, c.wanted, c.enabled, c.applied, c.newSession), c.result)
            << c.current << " -> " << c.wanted;
}

TEST_F(ClientTest, OfflineFirstRunStartsInstallsAndSavesTheValues)
{
    // Service and client are not handed to each other here. The tests declare them in this order,
    // so the client is destroyed before the service.
    VororConnectService service;
    RecordingClient client;
    // This only sets the session going; the client reaches running during the frames that follow.
    service.SetSessionState(kSessionStarted);
    ASSERT_TRUE(Runs(client));
    EXPECT_EQ(client.states, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(client.PostedNames(true), (std::vector<std::string>{"appStart:1", "appInstall:1", "deviceInfo:1"}));
    const Posted* install = client.Find("appInstall");
    ASSERT_NE(install, nullptr);
    EXPECT_NE(install->text.find("\"voror_ver\":\"5.6.3p4\",\"app_ver\":\"1.0\""), std::string::npos) << install->text;
    // The flag must be on disk by now, because it is what stops a later start from reporting the
    // installation again.
    EXPECT_NE(ValuesFile(client).find("\"app_installed\":true"), std::string::npos) << ValuesFile(client);
    EXPECT_TRUE(client.IsConfigApplied());
    // No endpoint anywhere: nothing was asked of the network and the defaults hold.
    EXPECT_EQ(client.GetConfig().session.dispatchRetryInSec, (std::vector<int32_t>{1, 2, 30, 60, 120, 300}));
    EXPECT_EQ(Std(client.GetAppId()), "local.");
}

// The three runs share one data folder on purpose: each reads the values the previous one saved.
// The second finds the same version and device and posts only appStart; the third finds "1.0"
// stored while the device says "1.1" and reports an update.
TEST_F(ClientTest, RestartsAndVersionsDecideAppUpdateAndDeviceInfo)
{
    const struct
    {
        const char* appVersion;
        std::vector<std::string> posted;
    } runs[] = {
        {"1.0", {"appStart", "appInstall", "deviceInfo"}},
        {"1.0", {"appStart"}}, // an unchanged device after a restart
        {"1.1", {"appStart", "appUpdate", "deviceInfo"}},
    };
    for (const auto& run : runs)
    {
        PlayerPrefs::DeleteKey("voror.player_sessionid"); // each run a new session
        VororConnectService service;
        RecordingClient client;
        // Set before the session state, as the version is compared with the stored one while the
        // session starts.
        client.facts.appVersion = run.appVersion;
        service.SetSessionState(kSessionStarted);
        ASSERT_TRUE(Runs(client));
        EXPECT_EQ(client.PostedNames(), run.posted) << run.appVersion;
        // Only the third run posts this event. It carries just the version that changed, so the
        // unchanged engine version must be absent.
        if (const Posted* update = client.Find("appUpdate"))
        {
            EXPECT_EQ(update->text.find("voror_ver"), std::string::npos) << update->text;
            EXPECT_NE(update->text.find("\"app_ver\":\"1.1\""), std::string::npos) << update->text;
        }
        service.SetSessionState(kSessionStopped);
        // Stopping takes effect within the call; no frame is run in between.
        EXPECT_EQ(client.GetState(), kClientStopped);
    }
}

TEST_F(ClientTest, HalfAnHourAwayKeepsTheSessionOneMoreMillisecondStartsOne)
{
    // The limit itself still belongs to the old session. Exactly the timeout away gives the states
    // {3} and no appStart; one millisecond more goes through 2 again and posts appStart.
    const struct
    {
        int64_t away;
        std::vector<int32_t> states;
        bool appStart;
    } cases[] = {{kSessionResumeTimeoutMs, {3}, false}, {kSessionResumeTimeoutMs + 1, {2, 3}, true}};
    for (const auto& c : cases)
    {
        // Forgets the session kept in the preferences, so the second case begins with a new one
        // instead of continuing the first.
        PlayerPrefs::DeleteAll();
        VororConnectService service;
        RecordingClient client;
        service.SetSessionState(kSessionStarted);
        ASSERT_TRUE(Runs(client));
        // Ten seconds of running time before the pause, which then posts appRunning as its last
        // event.
        gClientNow += 10000;
        service.SetSessionState(kSessionPaused);
        EXPECT_EQ(client.GetState(), kClientPaused);
        EXPECT_EQ(client.PostedNames().back(), "appRunning");
        // Drops what the first start recorded, so the checks below see only what the resume
        // caused.
        client.states.clear();
        client.posted.clear();
        gClientNow += c.away;
        service.SetSessionState(kSessionResumed);
        ASSERT_TRUE(Runs(client)) << c.away;
        EXPECT_EQ(client.states, c.states) << c.away;
        EXPECT_EQ(client.Find("appStart") != nullptr, c.appStart) << c.away;
    }
}

TEST_F(ClientTest, EventsPostedEarlyWaitAndReachTheServerInOrder)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    server.SetAnswer("/answer/events", 200, "{}");
    settings->m_TestEventUrl = server.url("/answer/events").c_str();
    VororConnectService service;
    RecordingClient client;
    // These calls come before any session state is set, so the client has to hold them. Two are
    // kept: this one and the first advertising identifier.
    client.SendAppRunning();
    client.AdsIdReceived("ads-1", true, "");
    client.AdsIdReceived("", true, "");         // no identifier: nothing
    client.AdsIdReceived("ads-2", true, "fail"); // an error: nothing
    EXPECT_EQ(client.GetPendingCount(), 2u);
    service.SetSessionState(kSessionStarted);
    ASSERT_TRUE(Runs(client));
    // Reaching running has passed the held events on, so none are left behind.
    EXPECT_EQ(client.GetPendingCount(), 0u);
    // The device facts and the early events wait in the open group until a pause sends it.
    service.SetSessionState(kSessionPaused);
    std::string sent;
    // The text is rebuilt from all requests on each try, since the events may arrive spread over
    // several posts. When the wait ends, it holds everything received so far, in order of arrival.
    ASSERT_TRUE(FramesUntil([&] {
        sent.clear();
        for (const auto& r : server.requests())
            sent += r.body;
        return sent.find("adsid") != std::string::npos;
    })) << sent;
    const size_t start = sent.find("appStart"), running = sent.find("appRunning"), ads = sent.find("\"adsid\":\"ads-1\"");
    // Both positions are checked for presence before the comparison: a missing text gives the
    // largest possible value, and a missing appRunning would then pass as coming later.
    ASSERT_NE(start, std::string::npos) << sent;
    ASSERT_NE(running, std::string::npos) << sent;
    EXPECT_LT(start, running);
    EXPECT_LT(running, ads);
    EXPECT_EQ(sent.find("ads-2"), std::string::npos);
}

TEST_F(ClientTest, ARequestDuringATransitionIsRefused)
{
    VororConnectService service;
    RecordingClient client;
    client.requestInsideStart = true;
    service.SetSessionState(kSessionStarted);
    ASSERT_TRUE(Runs(client));
    EXPECT_FALSE(client.nestedRequestRan);
    // The refused request leaves no trace: the outer change completes and the client goes on to
    // running as usual.
    EXPECT_EQ(client.states, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ClientTest, TheConfigurationIsAskedForAndApplied)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // In the first row the retry list [5,0,7] ends up as {5, 7}, because the zero is dropped. The
    // second row ends in paused instead of running. In the third, the error status leaves protocol
    // 1, the same value the second row has without naming one.
    const struct
    {
        const char* answer;
        int status;
        bool running;
        int32_t protocol;
    } cases[] = {
        {R"({"connect":{"protocol_version":0,"session":{"dispatch_retry_in_sec":[5,0,7]}}})", 200, true, 0},
        {R"({"connect":{"enabled":false}})", 200, false, 1},
        {"not json", 500, true, 1}, // a failed download: the defaults stay
    };
    for (const auto& c : cases)
    {
        // Without this, a case could start from the configuration the previous one stored.
        StartAfresh();
        server.SetAnswer("/answer/config", c.status, c.answer);
        settings->m_TestConfigUrl = server.url("/answer/config").c_str();
        // The server outlives the cases, so requests are counted from here; each case must add
        // exactly one.
        const size_t before = server.requests().size();
        VororConnectService service;
        RecordingClient client;
        client.SendAppRunning(); // pending; dropped when the configuration disables the client
        service.SetSessionState(kSessionStarted);
        ASSERT_TRUE(FramesUntil([&] { return client.GetState() == kClientRunning || client.GetState() == kClientPaused; }))
            << c.answer;
        EXPECT_EQ(client.GetState() == kClientRunning, c.running) << c.answer;
        EXPECT_EQ(client.GetEventProtocol(), c.protocol) << c.answer;
        // appStart depends on the downloaded answer: a client disabled by it never posts the
        // event.
        EXPECT_EQ(client.Find("appStart") != nullptr, c.running) << c.answer;
        // Zero in every row, either because the held event was passed on or because it was
        // dropped.
        EXPECT_EQ(client.GetPendingCount(), 0u) << c.answer;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.answer;
        const testsupport::LoopbackRequest& request = requests.back();
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "*/*");
        // Finding the text at position 0 makes this a test of how the body begins; the rest of it
        // is left open.
        EXPECT_EQ(request.body.rfind("{\"common\":{\"appid\":\"local.\"", 0), 0u) << request.body;
        if (c.protocol == 0)
        {
            EXPECT_EQ(client.GetConfig().session.dispatchRetryInSec, (std::vector<int32_t>{5, 7}));
        }
    }
}

TEST_F(ClientTest, PrefsFillTheRemoteSettingsTyped)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // Six entries with five names. 3 fits a 32-bit integer, while 3000000000 is above 2147483647
    // and so is kept as a double, like 2.5. The second "lives" must not replace the first.
    server.SetAnswer("/answer/config", 200, R"({"prefs":{"lives":3,"speed":2.5,"big":3000000000,"on":true,"name":"x","lives":9}})");
    settings->m_TestConfigUrl = server.url("/answer/config").c_str();
    VororConnectService service;
    RecordingClient client;
    service.SetSessionState(kSessionStarted);
    ASSERT_TRUE(Runs(client));
    // A reference into the client, valid only while the client lives. Reading an entry with
    // std::get also checks its type, because a different stored type would throw.
    const RemoteSettingsCache& cache = client.GetRemoteSettings();
    EXPECT_EQ(cache.Count(), 5u);
    EXPECT_EQ(std::get<int32_t>(*cache.Get("lives")), 3); // the first of a name
    EXPECT_EQ(std::get<double>(*cache.Get("speed")), 2.5);
    EXPECT_EQ(std::get<double>(*cache.Get("big")), 3000000000.0);
    EXPECT_TRUE(std::get<bool>(*cache.Get("on")));
    EXPECT_EQ(Std(std::get<core::string>(*cache.Get("name"))), "x");
    EXPECT_FALSE(cache.Get("missing").has_value());
}

// The appInstall event shows whether the file was accepted: it is posted only when app_installed
// did not come through as true.
TEST_F(ClientTest, StoredValuesAreReadWithinTheirLimits)
{
    const std::string installed = R"({"app_installed":true})";
    const struct
    {
        std::string values;
        bool installSent;
    } cases[] = {
        {installed, false},
        {installed + std::string(kMaxPersistentValuesBytes, ' '), true}, // too large: left unread
        {"{\"app_installed\":", true},
    };
    for (const auto& c : cases)
    {
        StartAfresh();
        // StartAfresh has just removed this folder. The file must be in place before the session
        // starts, because that is when the values are read.
        std::filesystem::create_directories(ServiceFolder());
        WriteText(ServiceFolder() + "/values", c.values);
        VororConnectService service;
        RecordingClient client;
        service.SetSessionState(kSessionStarted);
        ASSERT_TRUE(Runs(client));
        EXPECT_EQ(client.Find("appInstall") != nullptr, c.installSent) << c.values.substr(0, 40);
        if (c.values == installed)
        {
            // The other values kept their defaults: no stored versions, so both count as changed.
            const Posted* update = client.Find("appUpdate");
            ASSERT_NE(update, nullptr);
            EXPECT_NE(update->text.find("\"voror_ver\":\"5.6.3p4\",\"app_ver\":\"1.0\""), std::string::npos) << update->text;
            EXPECT_NE(client.Find("deviceInfo"), nullptr);
        }
    }
}

TEST_F(ClientTest, DamagedStoredConfigAndValuesChangeNothing)
{
    // Both texts are valid before the damage and contain no line break, so the first one in the
    // joined text separates them.
    const std::string config = R"({"connect":{"enabled":true,"session":{"dispatch_retry_in_sec":[1,2]}},"prefs":{"a":1}})";
    const std::string values = R"({"config_etag":"e","app_info_hash":7,"app_installed":true,"engine_ver":"5.6.3p4","app_ver":"1.0"})";
    // Joining the two texts lets the damage fall on either file or on the separator. The check is
    // that the client still settles in running or paused within the guard time; the values it ends
    // up with are not compared.
    testsupport::ForEachDamagedText(config + "\n" + values, "{}[]:,\"0123456789-.etruafls\\", "VR_ANALYTICS_FUZZ_RUNS", 40, 0xC11Eu,
                                    [&](const std::string& damaged) {
                                        StartAfresh();
                                        std::filesystem::create_directories(ServiceFolder());
                                        // If the damage removed the separator, cut is npos: the
                                        // whole text then becomes the configuration and the values
                                        // file is left empty.
                                        const size_t cut = damaged.find('\n');
                                        WriteText(ServiceFolder() + "/config", damaged.substr(0, cut));
                                        WriteText(ServiceFolder() + "/values",
                                                               cut == std::string::npos ? "" : damaged.substr(cut + 1));
                                        PlayerPrefs::DeleteAll();
                                        VororConnectService service;
                                        RecordingClient client;
                                        service.SetSessionState(kSessionStarted);
                                        // A disabling configuration may come out of the damage: paused then.
                                        ASSERT_TRUE(FramesUntil([&] {
                                            return client.GetState() == kClientRunning || client.GetState() == kClientPaused;
                                        }));
                                        // Ends the session before service and client go out of
                                        // scope, so the next variant does not begin with one still
                                        // running.
                                        service.SetSessionState(kSessionStopped);
                                    });
}
