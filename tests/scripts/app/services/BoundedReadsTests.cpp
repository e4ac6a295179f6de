// The app's reads of the service that it holds in memory before it uses
// them: the page list, the developer panel's download and a profile's
// download each take their answer up to their reader's bound. An answer at
// the bound is taken whole; one past it stops while it comes, said in one
// warning, and what the app had before stays.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/WebPageScreen.h"
#include "scripts/app/menus/WebServicePanels.h"
#include "scripts/app/services/AppManager.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Files.h"

namespace
{
namespace bounded_reads_tests
{
namespace fs = std::filesystem;

int32_t Reachable() { return 1; }

constexpr uint64_t kMiB = uint64_t{1} << 20;

class BoundedReads : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        ASSERT_TRUE(server.running()) << server.error();
        EngineDouble::Add<&Reachable>("VororEngine.Application::get_internetReachability");
        NewManager(server.url("/answer"));
        auto* monitor = static_cast<Kavrim::ReachabilityMonitor*>(world.AddComponent(world.NewGameObject("Reach"), AppClass("ReachabilityMonitor")));
        monitor->isReachable = true;
        Kavrim::ReachabilityMonitor::set_Instance(monitor);
    }
    void TearDown() override
    {
        Kavrim::ReachabilityMonitor::set_Instance(nullptr);
        ServicesTest::TearDown();
    }

    // Runs the routine frame by frame until it ends; the warnings it gave.
    std::vector<std::string> Drive(ScriptRuntime::Object* routine)
    {
        world.logs.clear();
        const ScriptRuntime::Method* next = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(routine), "MoveNext", 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool running = true;
        while ((running = ScriptRuntime::CallDirect<bool>(next, routine)) && std::chrono::steady_clock::now() < deadline)
        {
            DownloadHandlerScript::PumpAll();
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(running) << "the read never ended";
        std::vector<std::string> warnings;
        for (const EngineDouble::LogLine& line : world.logs)
            if (!line.detail && line.text.find("larger than") != std::string::npos) warnings.push_back(line.text);
        return warnings;
    }

    void ExpectFileDownloads(const std::string& small, uint64_t bound, const std::function<ScriptRuntime::Object*(const std::string&, const std::string&)>& start,
                             const std::function<std::string(const std::string&)>& warning);

    testsupport::LoopbackWebServer server;
    testsupport::ScopedEnvironment service{Kavrim::kServiceBaseSetting, server.url("/answer")};
    testsupport::TempFolder home{"bounded-reads"};
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
size_t EntriesIn(const fs::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

// An answer as a table case gives it: a body as it is, or that many letters made as they are sent.
struct Answer
{
    const char* what;
    std::string body;
    uint64_t letters;
    bool stopped;
};

void Serve(testsupport::LoopbackWebServer& server, const std::string& path, const Answer& a)
{
    if (a.letters)
        server.SetLongAnswer(path, a.letters);
    else
        server.SetAnswer(path, 200, a.body);
}

// What the service could send before the app stopped taking it: the bound and what the
// system buffers on the way (at most the socket buffers' ceilings, some MiB).
void ExpectStoppedOrWhole(testsupport::LoopbackWebServer& server, const std::string& path, const Answer& a, const std::vector<std::string>& warnings,
                          const std::string& warning)
{
    if (a.stopped)
    {
        EXPECT_EQ(warnings, std::vector<std::string>{warning});
        EXPECT_LT(server.SentBytes(path), uint64_t{64} << 20);
    }
    else
    {
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        if (a.letters)
        {
            EXPECT_EQ(server.SentBytes(path), a.letters) << "a body within the bound comes whole";
        }
    }
}

std::string PaddedTo(std::string text, uint64_t size)
{
    text.resize(size_t(size), ' ');
    return text;
}

TEST_F(BoundedReads, ThePageListIsTakenUpToItsBoundAndTheEarlierAddressesStay)
{
    const std::string list = R"([{"name":"promo","url":"https://b.example/"}])";
    const Answer cases[] = {
        {"a list", list, 0, false},
        {"a list as long as the bound", PaddedTo(list, kMiB), 0, false},
        {"a list one byte past it", PaddedTo(list, kMiB + 1), 0, true},
        {"a service that never stops", "", uint64_t{1} << 40, true},
    };
    const std::string path = std::string("/answer") + Kavrim::kWebServiceList;
    for (const Answer& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* screen = static_cast<Kavrim::WebPageScreen*>(world.AddComponent(world.NewGameObject("WebPages"), AppClass("WebPageScreen")));
        const std::string earlier = ScriptRuntime::StringToUtf8(screen->GetPageAddressD());
        Serve(server, path, c);
        const std::vector<std::string> warnings = Drive(Call(AppClass("WebPageScreen"), "FetchPageList", screen));
        EXPECT_EQ(ScriptRuntime::StringToUtf8(screen->GetPageAddressD()), c.stopped ? earlier : "https://b.example/");
        ExpectStoppedOrWhole(server, path, c, warnings, "WebPageScreen: the page list is larger than 1 MiB; its download stopped there");
    }
}

// A download into a file over an earlier one, for a table of answers made
// from its bound: a small answer, the bound exactly, one byte past it, and a
// service that never stops. `start` makes the routine for an address and a target.
void BoundedReads::ExpectFileDownloads(const std::string& small, uint64_t bound, const std::function<ScriptRuntime::Object*(const std::string&, const std::string&)>& start,
                                       const std::function<std::string(const std::string&)>& warning)
{
    const Answer cases[] = {
        {"a small answer", small, 0, false},
        {"as long as the bound", "", bound, false},
        {"one byte past it", "", bound + 1, true},
        {"a service that never stops", "", uint64_t{1} << 40, true},
    };
    for (const Answer& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path folder = home.root() / "target";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path target = folder / "file";
        std::ofstream(target, std::ios::binary) << "the earlier file";
        Serve(server, "/answer/file", c);
        const std::vector<std::string> warnings = Drive(start(server.url("/answer/file"), target.string()));
        const std::string kept = ReadAll(target);
        if (c.stopped)
            EXPECT_EQ(kept, "the earlier file");
        else if (c.letters)
            EXPECT_EQ(kept, std::string(size_t(c.letters), 'a'));
        else
            EXPECT_EQ(kept, c.body);
        EXPECT_EQ(EntriesIn(folder), 1u) << "nothing beside it";
        ExpectStoppedOrWhole(server, "/answer/file", c, warnings, warning(target.string()));
    }
}

TEST_F(BoundedReads, ThePanelsDownloadWritesUpToItsBoundAndElseKeepsTheFile)
{
    ExpectFileDownloads(
        "a save's bytes", 16 * kMiB,
        [&](const std::string& address, const std::string& target) {
            auto* download = static_cast<Kavrim::PanelDownload*>(ScriptRuntime::NewObject(AppClass("PanelDownload")));
            download->address = ScriptRuntime::NewString(address.c_str());
            download->path = ScriptRuntime::NewString(target.c_str());
            return download;
        },
        [](const std::string&) { return std::string("panel download: the file is larger than 16 MiB; its download stopped there"); });
}

TEST_F(BoundedReads, AProfilesDownloadWritesUpToItsBoundAndElseKeepsTheFile)
{
    ExpectFileDownloads(
        R"({"name":"Ada"})", kMiB,
        [&](const std::string& address, const std::string& target) {
            auto* routine = static_cast<Kavrim::DownloadRoutine*>(
                ScriptRuntime::NewObject(ScriptRuntime::FindClassByTypeName(AppClass("AppManager"), "AppManager/DownloadRoutine")));
            routine->path = ScriptRuntime::NewString(target.c_str());
            routine->address = ScriptRuntime::NewString(address.c_str());
            routine->maxBytes = int32_t(kMiB); // what the profile's download takes
            return routine;
        },
        [](const std::string& target) { return "download: " + target + " is larger than 1 MiB; its download stopped there and the file is kept"; });
}
} // namespace bounded_reads_tests
} // namespace
