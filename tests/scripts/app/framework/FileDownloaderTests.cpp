// The file downloader against a loopback server: an error page told from a
// file by its status, whatever the sizes of either (an earlier file kept when the answer is refused),
// a body the disk cannot hold whole, one request and one callback for a name asked
// twice, a kept destination that frees the name, refused names and
// addresses, the temporary folder that Init empties, and bodies past their
// reader's bound, which stop there.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/WebRequestModule.h"
#include "scripts/app/framework/FileDownloader.h"
#include "tests/scripts/app/support/AppKit.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/SmallDisk.h"

namespace
{
namespace file_downloader_tests
{
namespace fs = std::filesystem;

std::vector<bool> g_DownloadResults;

struct DownloadListener : ScriptRuntime::Object
{
    void Done(bool ok) { g_DownloadResults.push_back(ok); }
};

class Downloads : public AppKitTest
{
public:
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<DownloadListener>("DownloadTests", "DownloadListener").Method<&DownloadListener::Done>("Done", {"ok"});
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // As the player starts it: requests finish through calls carried to the main thread.
        WebRequestModule::Initialize();
        g_DownloadResults.clear();
        ASSERT_TRUE(server.running()) << server.error();
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Framework");
        host = world.AddComponent(go, AppClass("MarkerBehaviour"));
        downloader = static_cast<Kavrim::FileDownloader*>(ScriptRuntime::NewObject(AppClass("FileDownloader")));
        Call(AppClass("FileDownloader"), ".ctor", downloader);
        Call(AppClass("FileDownloader"), "Init", downloader, {host});
        listener = ScriptRuntime::NewObject(AppClass("DownloadListener", "DownloadTests"));
    }
    ScriptRuntime::DelegateObject* Completion()
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("FileDownloader"), "System.Action`1[System.Boolean]"), listener,
                                          ScriptRuntime::FindMethod(AppClass("DownloadListener", "DownloadTests"), "Done", 1));
    }
    void Fetch(const std::string& name, const std::string& path, bool overwrite = false, const std::string& folder = "pictures")
    {
        downloader->Download(ScriptRuntime::NewString(name.c_str()), ScriptRuntime::NewString(folder.c_str()),
                             ScriptRuntime::NewString(server.url(path).c_str()), overwrite, Completion());
    }
    // Frames with the web pumps until `count` callbacks came; bounded.
    void UntilResults(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (g_DownloadResults.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            DownloadHandlerScript::PumpAll();
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(g_DownloadResults.size(), count) << "the downloads never ended";
    }
    std::string Destination(const std::string& name) const { return platform.persistentDataPath + "/pictures/" + name; }
    std::string Temporary() const { return platform.persistentDataPath + "/" + Kavrim::kDownloadTempFolder; }

    testsupport::LoopbackWebServer server;
    ScriptRuntime::Object* host = nullptr;
    ScriptRuntime::Object* listener = nullptr;
    Kavrim::FileDownloader* downloader = nullptr;
};

// With or without a file of the name there before: an error page (small or
// large) or an empty answer leaves what was there; a file of any size
// arrives whole.
TEST_F(Downloads, AnErrorPageIsToldByItsStatusNotItsSize)
{
    struct Case
    {
        const char* path;
        size_t size; // of the file that arrives; 0: refused
    };
    server.SetAnswer("/answer/large-404", 404, std::string(5000, 'x'));
    server.SetAnswer("/answer/small-manifest", 200, std::string(342, 'm'));
    const Case cases[] = {{"/status/500", 0},   {"/status/404", 0},   {"/answer/large-404", 0}, {"/bytes/0", 0}, {"/bytes/1", 1},
                          {"/bytes/18", 18},    {"/bytes/1024", 1024}, {"/bytes/1025", 1025},   {"/answer/small-manifest", 342}};
    fs::create_directories(platform.persistentDataPath + "/pictures");
    for (const bool before : {false, true})
        for (const Case& c : cases)
        {
            const std::string what = std::string(c.path) + (before ? " over an earlier file" : "");
            g_DownloadResults.clear();
            if (before) std::ofstream(Destination("file.bin")) << "old";
            Fetch("file.bin", c.path, true);
            UntilResults(1);
            const bool ok = c.size != 0;
            EXPECT_EQ(g_DownloadResults[0], ok) << what;
            EXPECT_EQ(fs::exists(Destination("file.bin")), ok || before) << what;
            if (ok || before)
            {
                EXPECT_EQ(testsupport::readText(Destination("file.bin")).size(), ok ? c.size : 3u) << what;
            }
            fs::remove(Destination("file.bin"));
            EXPECT_TRUE(fs::is_empty(Temporary())) << "no temporary file stays: " << what;
            EXPECT_FALSE(downloader->IsBusy());
        }
}

// A disk that takes the body's first bytes and refuses its last, held back
// until the file is closed: no file short of its body is put in place, and
// the earlier one is kept.
TEST_F(Downloads, ABodyTheDiskCannotHoldWholeIsNoFile)
{
    // The app's whole data folder on it, so that the file is put in place by a rename on one disk.
    testsupport::SmallDisk disk(platform.persistentDataPath, 64 << 10);
    if (!disk.Mounted()) GTEST_SKIP() << "a small disk of the test's own takes the right to mount one: " << disk.Refusal();
    fs::create_directories(platform.persistentDataPath + "/pictures");
    std::ofstream(Destination("full.bin")) << "old";
    ASSERT_TRUE(disk.Fill());
    // Two pages left: the first 8 KiB go out as the body comes, the rest only at the close.
    const std::string filler = platform.persistentDataPath + "/filler";
    fs::resize_file(filler, fs::file_size(filler) - 8192);
    Fetch("full.bin", "/bytes/" + std::to_string(8192 + 3000), true);
    UntilResults(1);
    EXPECT_FALSE(g_DownloadResults[0]);
    const std::string kept = testsupport::readText(Destination("full.bin"));
    EXPECT_TRUE(kept == "old") << "the earlier file is kept, not " << kept.size() << " bytes of the new one";
    disk.Empty();
    EXPECT_TRUE(fs::is_empty(Temporary())) << "no partial file stays";
}

TEST_F(Downloads, TheSameNameTwiceMakesOneRequestAndOneCallback)
{
    Fetch("twice.bin", "/bytes/3000");
    Fetch("twice.bin", "/bytes/3001");
    EXPECT_TRUE(downloader->IsBusy());
    UntilResults(1);
    RunFrames(5);
    EXPECT_EQ(g_DownloadResults, std::vector<bool>{true});
    EXPECT_EQ(fs::file_size(Destination("twice.bin")), 3000u);
    size_t requests = 0;
    for (const auto& r : server.requests()) requests += r.target.rfind("/bytes/", 0) == 0;
    EXPECT_EQ(requests, 1u);
}

TEST_F(Downloads, AKeptDestinationEndsWithFalseAndFreesTheName)
{
    fs::create_directories(platform.persistentDataPath + "/pictures");
    std::ofstream(Destination("kept.bin")) << "old";
    Fetch("kept.bin", "/bytes/2000");
    UntilResults(1);
    EXPECT_FALSE(g_DownloadResults[0]);
    EXPECT_FALSE(downloader->IsBusy()) << "the name is free again";
    EXPECT_EQ(fs::file_size(Destination("kept.bin")), 3u);
    Fetch("kept.bin", "/bytes/2000", true);
    UntilResults(2);
    EXPECT_TRUE(g_DownloadResults[1]);
    EXPECT_EQ(fs::file_size(Destination("kept.bin")), 2000u);
}

// Overwriting replaces only a file of the destination's: a link or a named
// pipe at its name is refused and stays, and what a link points to is untouched.
TEST_F(Downloads, AnOverwriteRefusesWhatIsNoFileAtTheDestination)
{
    fs::create_directories(platform.persistentDataPath + "/pictures");
    const std::string elsewhere = platform.persistentDataPath + "/notes.txt";
    std::ofstream(elsewhere) << "a person's notes";
    fs::create_symlink(elsewhere, Destination("linked.bin"));
    ASSERT_EQ(mkfifo(Destination("pipe.bin").c_str(), 0600), 0);
    Fetch("linked.bin", "/bytes/2000", true);
    Fetch("pipe.bin", "/bytes/2000", true);
    UntilResults(2);
    EXPECT_EQ(g_DownloadResults, (std::vector<bool>{false, false}));
    EXPECT_TRUE(fs::is_symlink(Destination("linked.bin")));
    EXPECT_EQ(fs::file_size(elsewhere), 16u);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Destination("pipe.bin"))));
}

TEST_F(Downloads, NamesFoldersAndAddressesThatCouldLeaveTheFolderAreRefused)
{
    Fetch("../escape.bin", "/bytes/2000");
    Fetch("ok.bin", "/bytes/2000", false, "../outside");
    downloader->Download(ScriptRuntime::NewString("local.bin"), ScriptRuntime::NewString(""), ScriptRuntime::NewString("file:///etc/hostname"), false,
                         Completion());
    downloader->Download(ScriptRuntime::NewString("plain.bin"), ScriptRuntime::NewString(""), ScriptRuntime::NewString("http://192.0.2.1/x"), false,
                         Completion());
    UntilResults(4);
    EXPECT_EQ(g_DownloadResults, std::vector<bool>(4, false));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(downloader->IsBusy());
    EXPECT_FALSE(fs::exists(platform.persistentDataPath + "/../escape.bin"));
    for (const char* name : {"a.png", ".", "..", "a/b", ""}) EXPECT_EQ(Kavrim::IsPlainFileName(name), std::string(name) == "a.png") << name;
    for (const char* folder : {"", "a", "a/b", "a/../b", "/abs", "a//b"})
        EXPECT_EQ(Kavrim::IsPlainSubFolder(folder), std::string(folder).size() < 4 && std::string(folder) != "/abs") << folder;
}

// A body as long as its reader takes arrives; one byte more, or a server that
// never stops, ends the transfer at the bound, said in one line, with no
// partial file left and the old file at the destination kept.
TEST_F(Downloads, ABodyPastItsReadersBoundStopsThereAndLeavesNoFile)
{
    constexpr uint64_t kBound = uint64_t{1} << 20;
    struct Case
    {
        const char* what;
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"as long as the bound", "/bytes/" + std::to_string(kBound), true},
        {"one byte past it", "/bytes/" + std::to_string(kBound + 1), false},
        {"a server that never stops", "/bytes/" + std::to_string(uint64_t{1} << 40), false},
    };
    fs::create_directories(platform.persistentDataPath + "/pictures");
    for (const Case& c : cases)
    {
        g_DownloadResults.clear();
        world.logs.clear();
        std::ofstream(Destination("manifest.json")) << "old";
        downloader->DownloadAtMost(ScriptRuntime::NewString("manifest.json"), ScriptRuntime::NewString("pictures"),
                                   ScriptRuntime::NewString(server.url(c.path).c_str()), true, kBound, Completion());
        UntilResults(1);
        EXPECT_EQ(g_DownloadResults[0], c.ok) << c.what;
        EXPECT_EQ(fs::file_size(Destination("manifest.json")), c.ok ? kBound : 3u) << c.what << ": a refused body keeps the old file";
        EXPECT_TRUE(fs::is_empty(Temporary())) << c.what << ": no partial file stays";
        EXPECT_FALSE(downloader->IsBusy()) << c.what;
        std::vector<std::string> said;
        for (const EngineDouble::LogLine& line : world.logs)
            if (line.text.find("larger than") != std::string::npos) said.push_back(line.text);
        if (c.ok)
            EXPECT_TRUE(said.empty()) << c.what;
        else
            EXPECT_EQ(said, std::vector<std::string>{"FileDownloader: manifest.json is larger than 1 MiB; the download stopped there"}) << c.what;
        fs::remove(Destination("manifest.json"));
    }
}

TEST_F(Downloads, InitEmptiesTheTemporaryFolder)
{
    fs::create_directories(Temporary() + "/nested");
    std::ofstream(Temporary() + "/left.bin") << "partial";
    std::ofstream(Temporary() + "/nested/deep.bin") << "partial";
    Call(AppClass("FileDownloader"), "Init", downloader, {host});
    ASSERT_TRUE(fs::is_directory(Temporary()));
    EXPECT_TRUE(fs::is_empty(Temporary()));
}
} // namespace file_downloader_tests
} // namespace
