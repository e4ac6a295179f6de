// The cloud service handler: its data folder and what Initialize refuses,
// named files, downloads one at a time against the loopback server, and
// events that reach "ArchivedEvents" before the process goes; the global
// manager that holds the handlers and polls them from the player loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudServiceHandler.h"
#include "Runtime/Analytics/CloudWebServicesManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

using namespace VororEngine::CloudWebService;

// Nothing in the tests uses this pointer. The attribute makes the compiler keep it, and with it
// the reference to the manager's class, so the linker has to bring in the object that defines that
// class.
[[gnu::used]] static ModuleClassRegistrar* const kCloudManagerTestRegistrar = &gCloudWebServicesManagerClass;

namespace
{
namespace handler_tests
{
// Both paths are globals because the sources below are plain functions that carry no state. They
// are read at each call, so a test can still change a path after its fixture is built.
std::string gDocuments;
std::string gCaches;
core::string Documents() { return gDocuments.c_str(); }
core::string Caches() { return gCaches.c_str(); }

std::string HandlerText(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// Declare it before the handlers of a test. Locals are destroyed in reverse order, so the handlers
// then go while the folder sources and the folder are still there.
struct HandlerFixture
{
    HandlerFixture()
    {
        // `folder` is declared last in the struct but is already built here, since members are
        // initialized before the constructor's body runs.
        gDocuments = folder.path("documents");
        gCaches = folder.path("caches");
        std::filesystem::create_directories(gDocuments);
        std::filesystem::create_directories(gCaches);
        CloudServiceHandler::SetBaseFolderSources(&Documents, &Caches);
    }
    // Unhooks both functions, so that a later test is not answered with this fixture's paths.
    ~HandlerFixture() { CloudServiceHandler::SetBaseFolderSources(nullptr, nullptr); }
    testsupport::TempFolder folder{"cloud-handler"};
};

// Heard from the handler, on the main or the worker thread.
struct HandlerListener : ICloudServiceHandlerListener
{
    void OnDownloadFinished(const core::string& fileName, const core::string&, bool, uint32_t status) override
    {
        // The vectors are filled from whichever thread reports, so the callbacks and LoadedCount
        // share this lock.
        std::lock_guard<std::mutex> lock(mutex);
        downloads.push_back(HandlerText(fileName) + ":" + std::to_string(status));
        // Records how many requests the server had received at the moment of this report, which is
        // how the download order is proved later. Without a server it records 0.
        requestsSeen.push_back(server ? server->requests().size() : 0);
    }
    void OnCachedFileLoaded(const core::string& fileName, const core::string& text, bool result) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Name, text and result go into one string, so a single comparison covers all three. A
        // failed load of "missing" becomes "missing= (failed)".
        loaded.push_back(HandlerText(fileName) + "=" + HandlerText(text) + (result ? "" : " (failed)"));
    }
    // The test thread asks this while the worker may still be adding entries, so the size is read
    // under the lock.
    size_t LoadedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return loaded.size();
    }
    std::mutex mutex;
    std::vector<std::string> downloads;
    std::vector<size_t> requestsSeen;
    std::vector<std::string> loaded;
    testsupport::LoopbackWebServer* server = nullptr;
};

// Frames until `done`, a minute at the most (a guard, not a measure).
template<class Frame, class Done>
void FramesUntil(Frame frame, Done done)
{
    // A steady clock is not moved by changes to the system time. Running out of time reports
    // nothing by itself, so the caller has to check the outcome afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // `done` is asked before the first frame, so a condition that already holds runs no frame at
    // all.
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        frame();
        // Lets the server and the transfer make progress between frames instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The manager of table slot 20 for one test, gone with it.
struct ManagerFixture
{
    ManagerFixture()
    {
        // The object model comes up first, because the manager is one of its objects and is later
        // destroyed through it.
        StartObjectModel();
        manager = GetCloudWebServicesManager();
    }
    ~ManagerFixture()
    {
        Object::DestroySingle(manager);
        // Without this the table would keep the address of the destroyed manager, and the next
        // user of the slot could be handed it.
        SetManagerInTable(kCloudWebServicesManagerIndex, static_cast<GameManager*>(nullptr));
    }
    CloudWebServicesManager* manager = nullptr;
};
} // namespace handler_tests
} // namespace

using namespace handler_tests;

TEST(CloudWebServicesManager, OneHandlerPerKindAndNoneForKindsWithoutAName)
{
    ManagerFixture m;
    ASSERT_NE(m.manager, nullptr);
    EXPECT_EQ(GetManagerFromTable(kCloudWebServicesManagerIndex), m.manager);
    // These values lie on both sides of the two kinds that have a handler, 1 and 2, so both ends
    // of the range are checked.
    for (int32_t kind : {-1, 0, 3, 4})
        EXPECT_EQ(m.manager->GetOrCreateServiceHandler(kind), nullptr) << kind;
    CloudServiceHandler* analytics = m.manager->GetOrCreateServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(m.manager->GetOrCreateServiceHandler(kCloudServiceAnalytics), analytics);
    EXPECT_EQ(analytics->GetKind(), kCloudServiceAnalytics);
    CloudServiceHandler* editor = m.manager->GetOrCreateServiceHandler(kCloudServiceEditor);
    EXPECT_NE(editor, analytics);
    // A caller's reference and the manager's: the handler outlives the first release.
    analytics->Retain();
    // Traced by count: the manager's reference makes 1, Retain makes 2, and this release goes back
    // to 1, so the same handler is returned below.
    analytics->Release();
    EXPECT_EQ(m.manager->GetOrCreateServiceHandler(kCloudServiceAnalytics), analytics);
    // The last one destroys it, and the kind gets a new handler.
    analytics->Release();
    CloudServiceHandler* again = m.manager->GetOrCreateServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->IsInitialized());
}

TEST(CloudWebServicesManager, ThePlayerLoopPollsItsHandlersUntilTheyGo)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    ConsoleCapture console; // plain-http notices
    HandlerFixture f;
    ManagerFixture m;
    // Takes the function from the player loop's own table instead of calling the manager, so the
    // test also fails when the manager is not hooked into the loop.
    PlayerLoopCallback step = GetPlayerLoopCallbacks().fields[9];
    ASSERT_NE(step, nullptr);
    HandlerListener listener;
    CloudServiceHandler* handler = m.manager->GetOrCreateServiceHandler(kCloudServiceAnalytics);
    handler->SetListener(&listener);
    ASSERT_TRUE(handler->Initialize("app", 0));
    ASSERT_TRUE(handler->DownloadFile("one", server.url("/bytes/5").c_str(), WWWRestHeaderMap(), ""));
    // The download is reported only from a frame's poll.
    FramesUntil(step, [&] { return !listener.downloads.empty(); });
    EXPECT_EQ(listener.downloads, (std::vector<std::string>{"one:200"}));

    // Its last reference gone while it runs, it leaves the list and the map
    // (a handler left in the list would be polled after it was freed).
    handler->Release();
    for (int frame = 0; frame < 3; ++frame)
        step();
    CloudServiceHandler* fresh = m.manager->GetOrCreateServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(fresh, nullptr);
    // The new handler may get the freed one's address, so comparing pointers would prove nothing.
    // The old one was initialized, and a fresh one is not.
    EXPECT_FALSE(fresh->IsInitialized());
}

TEST(CloudServiceHandler, KindsWithoutAHandlerHaveNoName)
{
    EXPECT_EQ(CloudServiceHandler::GetServiceName(0), nullptr);
    EXPECT_EQ(CloudServiceHandler::GetServiceName(3), nullptr);
    EXPECT_STREQ(CloudServiceHandler::GetServiceName(1), "Analytics");
    EXPECT_STREQ(CloudServiceHandler::GetServiceName(2), "Editor");
}

TEST(CloudServiceHandler, InitializeRefusesIdsThatNameAnotherFolder)
{
    HandlerFixture f;
    // "x..y" could be an ordinary folder name, but two dots in a row are refused wherever they
    // stand, and so are both kinds of slash.
    for (const char* id : {"", "a/b", "a\\b", "..", "x..y", "/"})
    {
        CloudServiceHandler handler(kCloudServiceAnalytics);
        // The clear flag is where a wrongly accepted id would cost the most: for ".." the service
        // folder would be Voror/../Analytics, outside Voror, and it would be emptied.
        EXPECT_FALSE(handler.Initialize(id, kCloudServiceClearFolder)) << id;
    }
    std::filesystem::create_directories(f.folder.path("documents/Voror/keep"));
    CloudServiceHandler handler(kCloudServiceAnalytics);
    ASSERT_TRUE(handler.Initialize("app", 0));
    // The path is the documents folder, "Voror", the id, and the name that GetServiceName gives
    // for the kind.
    EXPECT_EQ(HandlerText(handler.GetServiceFolder()), gDocuments + "/Voror/app/Analytics");
    EXPECT_TRUE(std::filesystem::is_directory(gDocuments + "/Voror/app/Analytics/ArchivedEvents"));
    EXPECT_FALSE(handler.Initialize("other", 0)); // a second Initialize changes nothing
    EXPECT_EQ(HandlerText(handler.GetServiceFolder()), gDocuments + "/Voror/app/Analytics");
    EXPECT_TRUE(std::filesystem::is_directory(f.folder.path("documents/Voror/keep")));
}

TEST(CloudServiceHandler, EmptyDocumentsPathUsesTheCachesFolder)
{
    HandlerFixture f;
    // Done after the fixture is built and before Initialize, which asks the source again and gets
    // an empty path.
    gDocuments.clear();
    CloudServiceHandler handler(kCloudServiceAnalytics);
    ASSERT_TRUE(handler.Initialize("app", 0));
    EXPECT_TRUE(std::filesystem::is_directory(gCaches + "/Voror/app/Analytics/ArchivedEvents"));
}

TEST(CloudServiceHandler, FlagsThreeStartEmptyFlagsZeroKeepEarlierSessions)
{
    HandlerFixture f;
    const std::string service = gDocuments + "/Voror/app/Analytics";
    // Stands in for the folder of an earlier session. The three blocks below work on the same tree
    // one after another, and each handler is gone before the next one starts.
    std::filesystem::create_directories(service + "/ArchivedEvents/1.00000000");
    testsupport::writeText(service + "/config", "c");
    {
        CloudServiceHandler handler(kCloudServiceAnalytics);
        ASSERT_TRUE(handler.Initialize("app", 0));
        EXPECT_TRUE(std::filesystem::exists(service + "/ArchivedEvents/1.00000000"));
        EXPECT_TRUE(std::filesystem::exists(service + "/config"));
    }
    {
        CloudServiceHandler handler(kCloudServiceAnalytics);
        ASSERT_TRUE(handler.Initialize("app", kCloudServiceClearArchive));
        // Clearing the archive removes the earlier session but leaves named files such as "config"
        // alone.
        EXPECT_FALSE(std::filesystem::exists(service + "/ArchivedEvents/1.00000000"));
        EXPECT_TRUE(std::filesystem::exists(service + "/config"));
    }
    {
        CloudServiceHandler handler(kCloudServiceAnalytics);
        ASSERT_TRUE(handler.Initialize("app", kCloudServiceClearArchive | kCloudServiceClearFolder));
        EXPECT_FALSE(std::filesystem::exists(service + "/config"));
        // Also proves that the archive folder was made again after the clear, because is_empty
        // throws for a path that does not exist.
        EXPECT_TRUE(std::filesystem::is_empty(service + "/ArchivedEvents"));
    }
}

TEST(CloudServiceHandler, NotInitializedRefusesAndLeavesTheUpdateList)
{
    CloudServiceHandler handler(kCloudServiceAnalytics);
    core::string text;
    EXPECT_FALSE(handler.SaveFile("a", "x"));
    EXPECT_FALSE(handler.LoadFile("a", text));
    EXPECT_FALSE(handler.LoadFileAsync("a"));
    EXPECT_FALSE(handler.Flush());
    EXPECT_FALSE(handler.DownloadFile("a", "http://127.0.0.1:1/", WWWRestHeaderMap(), ""));
    EXPECT_FALSE(handler.Shutdown());
    // True asks to be taken off the update list. An initialized handler returns false here and
    // stays on it, as the next test shows.
    EXPECT_TRUE(handler.Update());
}

TEST(CloudServiceHandler, SaveLoadAndLoadAsync)
{
    HandlerFixture f;
    HandlerListener listener;
    // Created with new because the last Release destroys the handler, which must not happen to a
    // local variable.
    CloudServiceHandler* handler = new CloudServiceHandler(kCloudServiceAnalytics);
    handler->SetListener(&listener);
    ASSERT_TRUE(handler->Initialize("app", 0));
    EXPECT_FALSE(handler->Update());
    ASSERT_TRUE(handler->SaveFile("config", "first, longer"));
    // The second text is shorter on purpose of the check: if the file were overwritten without
    // being truncated, the load would return "second longer".
    ASSERT_TRUE(handler->SaveFile("config", "second"));
    core::string text;
    ASSERT_TRUE(handler->LoadFile("config", text));
    EXPECT_EQ(HandlerText(text), "second");
    EXPECT_FALSE(handler->LoadFile("missing", text));
    ASSERT_TRUE(handler->LoadFileAsync("config"));
    // Queuing a file that does not exist still succeeds. The failure arrives later, through the
    // callback, with a false result and no text.
    ASSERT_TRUE(handler->LoadFileAsync("missing"));
    // The loads finish on the worker thread, so the test has to wait for both. Once they are in,
    // nothing else is queued and `loaded` can be read without the lock.
    ASSERT_TRUE(testsupport::Eventually([&] { return listener.LoadedCount() == 2; }));
    EXPECT_EQ(listener.loaded, (std::vector<std::string>{"config=second", "missing= (failed)"}));
    handler->Release(); // the last reference shuts it down
}

// The worker stays inside its callback until the main thread has begun to
// replace the listener.
struct HeldListener : ICloudServiceHandlerListener
{
    void OnDownloadFinished(const core::string&, const core::string&, bool, uint32_t) override {}
    void OnCachedFileLoaded(const core::string&, const core::string&, bool) override
    {
        entered = true;
        testsupport::Eventually([&] { return replacing.load(); });
        // Set as the last step of the callback, so seeing it true means that the worker has
        // finished with this listener.
        returned = true;
    }
    // Atomic because the worker and the test thread signal each other through these flags without
    // a lock.
    std::atomic<bool> entered{false}, replacing{false}, returned{false};
};

TEST(CloudServiceHandler, ReplacingTheListenerWaitsForTheCallbackInProgress)
{
    HandlerFixture f;
    HeldListener listener;
    CloudServiceHandler handler(kCloudServiceAnalytics);
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.Initialize("app", 0));
    // No "config" was saved, which does not matter: a failed load calls the listener too.
    ASSERT_TRUE(handler.LoadFileAsync("config"));
    const bool entered = testsupport::Eventually([&] { return listener.entered.load(); });
    // Has to be set before SetListener is called. SetListener waits for the callback and the
    // callback waits for this flag, so in the opposite order the two would hold each other up.
    listener.replacing = true;
    // Checked only now because a failed ASSERT leaves the test at once, and leaving before the
    // flag was set would keep a worker waiting inside its callback.
    ASSERT_TRUE(entered);
    handler.SetListener(nullptr);
    // The client's Shutdown relies on this: past this point its listener may be destroyed.
    EXPECT_TRUE(listener.returned.load());
}

TEST(CloudServiceHandler, AListenerReplacedWhileLoadsAreQueuedHearsNothingAfterwards)
{
    HandlerFixture f;
    HandlerListener listener;
    CloudServiceHandler handler(kCloudServiceAnalytics);
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.Initialize("app", 0));
    // How many of the twenty loads are reported before the listener is replaced depends on timing,
    // so the test compares two counts and expects no fixed number.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(handler.LoadFileAsync("missing"));
    handler.SetListener(nullptr);
    // Taken after SetListener has returned, when no callback can still be running in this
    // listener.
    const size_t heard = listener.LoadedCount();
    // Without this the counts could match merely because the worker had not yet reached the queued
    // loads.
    handler.Shutdown(); // the worker is done with what it had
    EXPECT_EQ(listener.LoadedCount(), heard);
}

TEST(CloudServiceHandler, DownloadsRunOneAtATimeInOrder)
{
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    ConsoleCapture console; // plain-http notices
    HandlerFixture f;
    HandlerListener listener;
    // Lets the listener note the server's request count with each report.
    listener.server = &server;
    CloudServiceHandler handler(kCloudServiceAnalytics);
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.Initialize("app", 0));
    ASSERT_TRUE(handler.DownloadFile("one", server.url("/bytes/5").c_str(), WWWRestHeaderMap(), ""));
    // Queued before the first Update, so both downloads are waiting when the polling begins.
    ASSERT_TRUE(handler.DownloadFile("two", server.url("/bytes/7").c_str(), WWWRestHeaderMap(), ""));
    // `downloads` is read here without the lock. That works because downloads are reported from
    // Update, which runs on this same thread.
    FramesUntil([&] { handler.Update(); }, [&] { return listener.downloads.size() == 2; });
    EXPECT_EQ(listener.downloads, (std::vector<std::string>{"one:200", "two:200"}));
    // When the first was reported the second had not been asked for.
    EXPECT_EQ(listener.requestsSeen, (std::vector<size_t>{1, 2}));
    // A download is stored in the service folder under the name given to DownloadFile, and its
    // size is the number in the URL.
    EXPECT_EQ(testsupport::readFile(gDocuments + "/Voror/app/Analytics/one").size(), 5u);
    EXPECT_EQ(testsupport::readFile(gDocuments + "/Voror/app/Analytics/two").size(), 7u);
}

TEST(CloudServiceHandler, StoredAtOnceEventsOutliveTheProcess)
{
    HandlerFixture f;
    std::string archive;
    {
        CloudServiceHandler handler(kCloudServiceAnalytics);
        ASSERT_TRUE(handler.Initialize("app", 0));
        // Copied out now, because the folder is listed after this handler is gone.
        archive = HandlerText(handler.GetArchiveFolder());
        ASSERT_TRUE(handler.StartEventStore("{\"s\":1}", 30, 60));
        for (int i = 0; i < 3; ++i)
        {
            CloudEventRecord* record = new CloudEventRecord();
            record->text = "{\"n\":1}";
            record->dispatchFlags = kCloudEventStoreNow;
            EXPECT_TRUE(handler.QueueEvent(record));
            // The reference that came with new belongs to the caller and has to be given up even
            // though the event was queued.
            record->Release();
        }
        // Gone without stopping the store, as a killed process would be.
        handler.Shutdown();
    }
    CloudServiceHandler again(kCloudServiceAnalytics);
    // Flags 0 matter here: a clear flag would remove the very events that are counted below.
    ASSERT_TRUE(again.Initialize("app", 0));
    size_t lines = 0;
    // Adds up the "e" files of all folders in the archive, so the count does not depend on how the
    // events were spread over them. A stored line is (2){"n":1} and a newline, 11 bytes, so 33
    // bytes count as three events.
    for (const auto& entry : std::filesystem::directory_iterator(archive))
        lines += testsupport::readText(entry.path().string() + "/e").size() / std::string("(2){\"n\":1}\n").size();
    EXPECT_EQ(lines, 3u);
}
