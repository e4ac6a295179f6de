// The start-up notice fetch against a loopback service: a notice of up to
// 4,096 characters is kept (and is then unseen); a refusal or a longer one
// is not; a body past what 4,096 characters can take stops there while it
// comes, said in one warning, and the notice kept before stays.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/WebRequestModule.h"
#include "scripts/app/framework/Reachability.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{
namespace notice_fetch_tests
{
using Kavrim::AppManager;

int32_t Reachable() { return 1; }

constexpr const char* kNoticePath = "/answer/pages/notice.txt";
constexpr uint64_t kBoundBytes = 4096 * 3;

class NoticeFetch : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        ASSERT_TRUE(server.running()) << server.error();
        // As the player starts it: requests finish through calls carried to the main thread.
        WebRequestModule::Initialize();
        EngineDouble::Add<&Reachable>("VororEngine.Application::get_internetReachability");
        NewManager(server.url("/answer"));
        auto* monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
        monitor->isReachable = true;
        Kavrim::ReachabilityMonitor::set_Instance(monitor);
        // The title hands its web page screen over; the notice's address is the named service's page.
        manager->pageScreen = world.AddComponent(world.NewGameObject("WebPages"), AppClass("WebPageScreen"));
    }
    void TearDown() override
    {
        Kavrim::ReachabilityMonitor::set_Instance(nullptr);
        ServicesTest::TearDown();
    }

    // Starts the fetch and runs frames until it has said how it ended; what it said.
    std::vector<EngineDouble::LogLine> Fetch()
    {
        world.logs.clear();
        Call(AppClass("AppManager"), "StartNoticeFetch", manager);
        const auto ended = [&] {
            for (const EngineDouble::LogLine& line : world.logs)
                if (line.text.find("the service's notice") != std::string::npos || line.text.find("The service's notice") != std::string::npos) return true;
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended() && std::chrono::steady_clock::now() < deadline)
        {
            DownloadHandlerScript::PumpAll();
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ended()) << "the fetch never ended";
        return world.logs;
    }

    testsupport::LoopbackWebServer server;
    testsupport::ScopedEnvironment service{Kavrim::kServiceBaseSetting, server.url("/answer")};
};

std::string Repeated(const std::string& part, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

TEST_F(NoticeFetch, ANoticePastItsBoundStopsWhileItComesAndTheEarlierOneStays)
{
    const std::string earlier = "Our servers rest on Friday from 8 to 9.";
    const std::string euros = Repeated("\xE2\x82\xAC", 4096); // 4,096 characters of three bytes: the bound exactly
    const struct
    {
        const char* what;
        std::string text;    // answered as it is with `status`, or
        int status;
        uint64_t letters;    // that many letters made as they are sent
        bool kept, stopped;
    } cases[] = {
        {"a notice", "Friday's rest is over: thank you for waiting.", 200, 0, true, false},
        {"4,096 characters in as many bytes as they can take", euros, 200, 0, true, false},
        {"a refusal", "no notice here", 404, 0, false, false},
        {"4,097 letters", "", 200, 4097, false, false},
        {"as many letters as the bound holds", "", 200, kBoundBytes, false, false},
        {"one byte past the bound", "", 200, kBoundBytes + 1, false, true},
        {"256 MiB", "", 200, uint64_t{256} << 20, false, true},
        {"a service that never stops", "", 200, uint64_t{1} << 40, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AppManager::SetLatestNotice(ScriptRuntime::NewString(earlier.c_str()));
        AppManager::SetSeenNotice(ScriptRuntime::NewString(earlier.c_str()));
        if (c.letters)
            server.SetLongAnswer(kNoticePath, c.letters);
        else
            server.SetAnswer(kNoticePath, c.status, c.text);
        const std::vector<EngineDouble::LogLine> said = Fetch();

        const std::string kept = c.kept ? (c.letters ? std::string(c.letters, 'a') : c.text) : earlier;
        EXPECT_EQ(ScriptRuntime::StringToUtf8(AppManager::GetLatestNotice()), kept);
        EXPECT_EQ(AppManager::HasUnseenNotice(), c.kept) << "only a kept notice is one to show";
        std::vector<std::string> warnings;
        for (const EngineDouble::LogLine& line : said)
            if (!line.detail && line.text.find("notice") != std::string::npos) warnings.push_back(line.text);
        if (c.stopped)
        {
            EXPECT_EQ(warnings, std::vector<std::string>{"The service's notice is larger than 12 KiB; its download stopped there and the notice is not kept"});
            // What the service could send before the app stopped taking it: the bound and what the
            // system buffers on the way (at most the socket buffers' ceilings, some MiB).
            EXPECT_LT(server.SentBytes(kNoticePath), uint64_t{64} << 20);
        }
        else
        {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        }
        if (c.letters && !c.stopped)
        {
            EXPECT_EQ(server.SentBytes(kNoticePath), c.letters) << "a body within the bound comes whole";
        }
    }
}
// A notice the service began to give and that was cut short on its way is
// told in one line (not a detail) that names its address and how much came;
// beside it, a refusal whose page comes whole stays a detail (the web
// services say it). The notice kept before stays either way.
TEST_F(NoticeFetch, ANoticeCutShortOnItsWayIsToldInOneLineNamingItsAddress)
{
    const std::string earlier = "Our servers rest on Friday from 8 to 9.";
    const std::string address = server.url(kNoticePath);
    const struct
    {
        const char* what;
        int status;
        std::string body;
        uint64_t announced; // 0: the body whole
        std::string said;   // the one line; empty: none beside the details
    } cases[] = {
        {"six bytes of 513", 200, "Friday", 513,
         "The service's notice did not come from " + address + ": its answer was cut short on the way (6 of 513 bytes came)"},
        {"a refusal announcing 513 bytes and sending none", 400, "", 513,
         "The service's notice did not come from " + address + ": its answer was cut short on the way (0 of 513 bytes came)"},
        {"a refusal with its page whole", 400, "bad request", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AppManager::SetLatestNotice(ScriptRuntime::NewString(earlier.c_str()));
        if (c.announced)
            server.SetShortAnswer(kNoticePath, c.status, c.body, c.announced);
        else
            server.SetAnswer(kNoticePath, c.status, c.body);
        std::vector<std::string> lines;
        for (const EngineDouble::LogLine& line : Fetch())
            if (!line.detail && line.text.find("notice") != std::string::npos) lines.push_back(line.text);
        EXPECT_EQ(lines, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        EXPECT_EQ(ScriptRuntime::StringToUtf8(AppManager::GetLatestNotice()), earlier);
    }
}
} // namespace notice_fetch_tests
} // namespace
