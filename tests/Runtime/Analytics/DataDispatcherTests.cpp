// The dispatcher against the loopback server: batches and their headers,
// skipped lines, expired and delivered-but-undeletable sessions, retries and
// the pause after many requests in a row. Sessions are laid on disk as an
// earlier run would have left them; the clocks are the tests' own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudServiceHandler.h"
#include "tests/Runtime/Analytics/NoWriteFolder.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackWebServer.h"

using namespace VororEngine::CloudWebService;

namespace
{
namespace dispatcher_tests
{
// Both clocks stand still until a test moves them. A wait in the dispatcher therefore ends when a
// test adds to gStartupNow, however long the test really runs, and session ages are exact
// differences from gWallNow.
uint64_t gWallNow = 1700000000;
uint64_t gStartupNow = 50;
uint64_t WallNow() { return gWallNow; }
uint64_t StartupNow() { return gStartupNow; }
// A global, because the base folder source is handed over as a plain function pointer and cannot
// reach into the fixture.
std::string gDocumentsPath;
core::string DocumentsPath() { return gDocumentsPath.c_str(); }

class DispatcherTest : public ::testing::Test
{
protected:
    // Puts the clocks and folders in place before a test calls Start. The configuration is only
    // filled in here and not yet handed over, so a test can still change it.
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.error();
        gWallNow = 1700000000;
        gStartupNow = 50;
        DataProducer::SetClocks(&WallNow, &StartupNow);
        gDocumentsPath = folder.path("documents");
        std::filesystem::create_directories(gDocumentsPath);
        CloudServiceHandler::SetBaseFolderSources(&DocumentsPath, &DocumentsPath);
        // The segment "app" has to match the name given to Initialize. Otherwise the sessions laid
        // here would lie where the handler does not look.
        archive = gDocumentsPath + "/Voror/app/Analytics/ArchivedEvents";
        server.SetAnswer("/answer/events", 200, "{}");
        config.eventsUrl = server.url("/answer/events").c_str();
        // The two formats get different targets, so the target of a received request tells which
        // one the dispatcher chose.
        config.newEventsUrl = server.url("/answer/lines").c_str();
        server.SetAnswer("/answer/lines", 200, "{}");
    }
    void TearDown() override
    {
        // The handler goes first, so that it is finished with the test clocks and folders before
        // they are taken back. Some tests have already shut it down by then, so a second Shutdown
        // must do no harm.
        handler.Shutdown();
        DataProducer::SetClocks(nullptr, nullptr);
        CloudServiceHandler::SetBaseFolderSources(nullptr, nullptr);
    }

    // A session folder as an earlier run leaves it.
    static std::string Name(uint64_t created, uint32_t counter) { return std::to_string(created * 100000 + counter) + ".00000000"; }
    // Must use the same created and counter as Name when a test wants to find the folder again.
    // With created 1699999990 and counter 1 the folder is 169999999000001.00000000; dividing the
    // number by 100000 gives the creation time back, so the counter has to stay below 100000.
    void Lay(uint64_t created, uint32_t counter, const std::string& events, const char* marker = nullptr)
    {
        const std::string dir = archive + "/" + Name(created, counter);
        std::filesystem::create_directories(dir);
        // The text in "s" comes back as the header part of each request body, and "e" holds one
        // event per line.
        testsupport::writeText(dir + "/s", "{\"h\":1}");
        testsupport::writeText(dir + "/e", events);
        // A marker is an empty file; its name alone carries the meaning.
        if (marker)
            testsupport::writeText(dir + "/" + marker, "");
    }
    // Hands over the configuration as it stands at this moment, so changes to config belong before
    // the call. It can be called again after Shutdown, as the client error test does in a loop.
    void Start()
    {
        ASSERT_TRUE(handler.Initialize("app", 0));
        ASSERT_TRUE(handler.SetDispatchConfig(config, WWWRestHeaderMap()));
    }
    // Frames until `done`; false after the guard.
    template<class Done>
    bool Pump(Done done, int seconds = 60)
    {
        return Pump(handler, done, seconds);
    }
    // Static and given the handler, so that a test can also drive a second handler that stands for
    // a later run.
    template<class Done>
    static bool Pump(CloudServiceHandler& pumped, Done done, int seconds = 60)
    {
        // The guard runs on real time. The test clocks stand still and would never reach a
        // deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is checked before the first frame, so one that already holds costs no
        // Update. The short sleep in each frame leaves the worker and the server time to get on.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pumped.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // is_empty throws when the folder is missing, so the archive must exist by the time this is
    // asked.
    bool ArchiveEmpty() const { return std::filesystem::is_empty(archive); }
    // Counts everything the server has received since the fixture was built, across all handlers.
    // Tests that loop therefore remember the count from before each pass.
    size_t Requests() const { return server.requests().size(); }

    // Members are destroyed in reverse order: the handler, declared last, goes first, while the
    // folder and the server it works with still exist.
    testsupport::LoopbackWebServer server;
    ConsoleCapture console; // plain-http notices
    testsupport::TempFolder folder{"dispatcher"};
    std::string archive;
    DispatchConfig config;
    CloudServiceHandler handler{kCloudServiceAnalytics};
};

// Numbers the events so that a body shows which ones it carries and in what order: Lines(2) gives
// {"n":0} and {"n":1}, each ended by a newline.
std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "{\"n\":" + std::to_string(i) + "}\n";
    return text;
}
} // namespace dispatcher_tests
} // namespace

using namespace dispatcher_tests;

TEST_F(DispatcherTest, BatchesOfMaxNumInGroupEachWithItsOwnBlockId)
{
    // 65 events at 30 to a batch make 30, 30 and 5. The third batch starts at event 60, which is
    // why its body below runs from 60 to 64.
    config.maxNumInGroup = 30;
    Lay(gWallNow - 10, 1, Lines(65));
    Start();
    // Three requests alone would not be enough: the folder goes only after the last answer has
    // been handled, so both conditions together mark the end.
    ASSERT_TRUE(Pump([&] { return Requests() == 3 && ArchiveEmpty(); }));
    const std::vector<testsupport::LoopbackRequest> requests = server.requests();
    std::set<std::string> blockIds;
    const char* counts[] = {"30", "30", "5"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].header("event_count"), counts[i]);
        // The count includes the first attempt, so a batch that was not repeated carries 1 and not
        // 0.
        EXPECT_EQ(requests[i].header("data_retry_count"), "1");
        EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[i].header("data_block_id").size(), 32u);
        blockIds.insert(requests[i].header("data_block_id"));
    }
    EXPECT_EQ(blockIds.size(), 3u);
    // The stored header goes in as JSON and not as a quoted string, and the event lines are joined
    // with commas.
    EXPECT_EQ(requests[2].body, "{\"header\":{\"h\":1},\"events\":[{\"n\":60},{\"n\":61},{\"n\":62},{\"n\":63},{\"n\":64}]}");
}

TEST_F(DispatcherTest, LineFormatAndMalformedLinesSkipped)
{
    // Mode 2 sends to newEventsUrl, one JSON object per line, with the session header first under
    // "common".
    config.mode = 2;
    // Of the four lines two survive. "{abc" has no closing brace and "abc}" no opening one, while
    // (1){"b":2} is whole once its flag prefix is taken off. The event count covers only the lines
    // that were sent.
    Lay(gWallNow - 10, 1, "{\"a\":1}\n{abc\n(1){\"b\":2}\nabc}\n");
    Start();
    ASSERT_TRUE(Pump([&] { return Requests() == 1 && ArchiveEmpty(); }));
    const testsupport::LoopbackRequest request = server.requests()[0];
    EXPECT_EQ(request.target, "/answer/lines");
    EXPECT_EQ(request.header("event_count"), "2");
    EXPECT_EQ(request.body, "{\"common\":{\"h\":1}}\n{\"a\":1}\n{\"b\":2}\n");
}

TEST_F(DispatcherTest, ExpiredAndMarkedSessionsAreDeletedUnsent)
{
    // 2592000 seconds are 30 days, so the first session, 31 days old, is one day past the limit.
    // The second is only 20 seconds old and goes unsent because of its "d" marker.
    config.archivedSessionExpiry = 2592000;
    Lay(gWallNow - 31 * 86400, 1, Lines(2));
    Lay(gWallNow - 20, 2, Lines(3), "d");
    Lay(gWallNow - 10, 3, Lines(4));
    Start();
    ASSERT_TRUE(Pump([&] { return Requests() == 1 && ArchiveEmpty(); }));
    const testsupport::LoopbackRequest request = server.requests()[0];
    // The sessions hold 2, 3 and 4 events, so the count alone tells which one arrived. The dropped
    // counter is 1 and not 2, because the marked session does not count as expired.
    EXPECT_EQ(request.header("event_count"), "4");
    EXPECT_EQ(request.header("expired_session_dropped"), "1");
}

TEST_F(DispatcherTest, StoredCustomDestinationMustBeAWebAddress)
{
    Lay(gWallNow - 10, 1, "{\"a\":1}\n");
    // Spells out the folder name that Lay has just used, so that "g" lands beside its events. The
    // text is the mode, a bar and the destination.
    testsupport::writeText(archive + "/" + std::to_string((gWallNow - 10) * 100000 + 1) + ".00000000/g", "3|file:///etc/passwd");
    Lay(gWallNow - 5, 2, "{\"b\":1}\n");
    Start();
    ASSERT_TRUE(Pump([&] { return Requests() == 1 && ArchiveEmpty(); }));
    // The refused session is deleted unsent and counted with the expired ones. The other has no
    // "g" file and goes to the usual address.
    EXPECT_EQ(server.requests()[0].header("expired_session_dropped"), "1");
    EXPECT_EQ(server.requests()[0].target, "/answer/events");
}

TEST_F(DispatcherTest, NoEventsUrlKeepsTheBatchesOnDisk)
{
    config.eventsUrl = "";
    Lay(gWallNow - 10, 1, Lines(3));
    Start();
    // The scan gives up rather than trying the same session again and again.
    ASSERT_TRUE(Pump([&] { return handler.GetDispatcher().IsIdle(); }));
    // Being idle once could be a pause between two attempts; fifty more frames show that the scan
    // does not start over by itself.
    for (int frame = 0; frame < 50; ++frame)
        handler.Update();
    EXPECT_TRUE(handler.GetDispatcher().IsIdle());
    // Shut down before counting, so that no request can still be on its way.
    handler.Shutdown();
    EXPECT_EQ(Requests(), 0u);
    EXPECT_FALSE(ArchiveEmpty());
}

TEST_F(DispatcherTest, FailuresWaitOnTheRetrySchedule)
{
    config.eventsUrl = server.url("/status/500").c_str();
    Lay(gWallNow - 10, 1, Lines(2));
    Start();
    // The wait turns non-zero only after the failed answer has been handled, so it is a surer sign
    // than the request count.
    ASSERT_TRUE(Pump([&] { return handler.GetDispatcher().GetWait() != 0; }));
    EXPECT_EQ(handler.GetDispatcher().GetWait(), 2u);
    // The clock moves by exactly the wait, from 50 to 52: a retry is due as soon as the full time
    // has passed, not one second later.
    gStartupNow += 2;
    ASSERT_TRUE(Pump([&] { return Requests() == 2 && handler.GetDispatcher().GetWait() != 0; }));
    EXPECT_EQ(handler.GetDispatcher().GetWait(), 30u);
    // The same batch went out a second time, and its session stays on disk for as long as the
    // server has not taken it.
    EXPECT_EQ(server.requests()[1].header("data_retry_count"), "2");
    EXPECT_FALSE(ArchiveEmpty());
}

TEST_F(DispatcherTest, AClientErrorDropsTheBatch)
{
    // Takes both ends of the range tried and the common case between them. Every pass lays the
    // same folder name again, which works because the pass before left the archive empty.
    for (const char* status : {"400", "404", "499"})
    {
        config.maxNumInGroup = 2;
        config.eventsUrl = server.url(std::string("/status/") + status).c_str();
        const size_t before = Requests();
        Lay(gWallNow - 10, 1, Lines(3));
        Start();
        // Three events at two to a batch make two requests. The second carries retry count 1, so
        // it is the next batch and not a repeat of the refused one.
        ASSERT_TRUE(Pump([&] { return Requests() == before + 2 && ArchiveEmpty(); })) << status;
        EXPECT_EQ(handler.GetDispatcher().GetWait(), 0u) << status;
        EXPECT_EQ(server.requests()[before + 1].header("data_retry_count"), "1") << status;
        handler.Shutdown();
    }
}

TEST_F(DispatcherTest, AConfigurationSetWhileBatchesGoOutIsTakenWhole)
{
    // The two differ in batch size and in both names, so a body that paired "ha" with "eb" would
    // show a configuration read halfway through a swap.
    DispatchConfig a = config, b = config;
    a.maxNumInGroup = 1;
    a.headerName = "ha";
    a.eventsName = "ea";
    b.maxNumInGroup = 2;
    b.headerName = "hb";
    b.eventsName = "eb";
    b.retrySeconds = {5};
    config = a;
    Lay(gWallNow - 10, 1, Lines(40));
    Start();
    // Raised before it is tested, so the first frame sees 1 and sets b, the second sets a, and so
    // on in turn.
    int frame = 0;
    ASSERT_TRUE(Pump([&] {
        // Swapped on the main thread while the worker builds the batches.
        EXPECT_TRUE(handler.SetDispatchConfig(++frame % 2 ? b : a, WWWRestHeaderMap()));
        return ArchiveEmpty() && handler.GetDispatcher().IsIdle();
    }));
    size_t events = 0;
    for (const testsupport::LoopbackRequest& request : server.requests())
    {
        const bool fromA = request.body.rfind("{\"ha\":{\"h\":1},\"ea\":[", 0) == 0;
        const bool fromB = request.body.rfind("{\"hb\":{\"h\":1},\"eb\":[", 0) == 0;
        EXPECT_TRUE(fromA || fromB) << request.body;
        events += std::stoul(request.header("event_count"));
    }
    // How many requests go out depends on when the swaps fall, since a batch holds one or two
    // events. The sum must still be 40, so that no event is lost or sent twice.
    EXPECT_EQ(events, 40u);
}

TEST_F(DispatcherTest, PauseAfterMaxContinuousRequests)
{
    config.maxNumInGroup = 1;
    config.maxContinuousRequest = 20;
    config.maxContinuousRequestTimeout = 60;
    // 22 events, one to a request: 20 go out, then comes the pause of 60 seconds, and the last two
    // follow with the count starting again at 1.
    Lay(gWallNow - 10, 1, Lines(22));
    Start();
    ASSERT_TRUE(Pump([&] { return Requests() == 20 && handler.GetDispatcher().GetWait() != 0; }));
    EXPECT_EQ(handler.GetDispatcher().GetWait(), 60u);
    EXPECT_EQ(server.requests()[19].header("continuous_request"), "20");
    gStartupNow += 60;
    ASSERT_TRUE(Pump([&] { return Requests() == 22 && ArchiveEmpty(); }));
    EXPECT_EQ(server.requests()[20].header("continuous_request"), "1");
    EXPECT_EQ(server.requests()[21].header("continuous_request"), "2");
}

TEST_F(DispatcherTest, EventsStoredAtOnceAreSentByTheNextRun)
{
    {
        // Stands for the earlier run. It lives in its own scope so that it is gone before the
        // fixture's handler opens the same archive.
        CloudServiceHandler first(kCloudServiceAnalytics);
        ASSERT_TRUE(first.Initialize("app", 0));
        ASSERT_TRUE(first.StartEventStore("{\"h\":2}", 30, 600));
        for (int i = 0; i < 3; ++i)
        {
            CloudEventRecord* record = new CloudEventRecord();
            record->text = ("{\"n\":" + std::to_string(i) + "}").c_str();
            // Neither the 30 events nor the 600 seconds are reached here, so this flag is what
            // brings the events to disk.
            record->dispatchFlags = kCloudEventStoreNow;
            ASSERT_TRUE(first.QueueEvent(record));
            // Gives up the creator's own reference; the store holds its own for as long as it
            // needs the record.
            record->Release();
        }
        // No configuration came and the process ends without stopping the store.
    }
    EXPECT_EQ(Requests(), 0u);
    Start();
    ASSERT_TRUE(Pump([&] { return Requests() == 1 && ArchiveEmpty(); }));
    const testsupport::LoopbackRequest request = server.requests()[0];
    EXPECT_EQ(request.header("event_count"), "3");
    EXPECT_EQ(request.body, "{\"header\":{\"h\":2},\"events\":[{\"n\":0},{\"n\":1},{\"n\":2}]}");
}

TEST_F(DispatcherTest, ClosedGroupsGoOutWhileTheStoreRuns)
{
    // Two separate limits are at work: the store closes its group at 5 events, and the dispatcher
    // cuts that group into batches of 2, 2 and 1.
    config.maxNumInGroup = 2;
    Start();
    ASSERT_TRUE(handler.StartEventStore("{\"h\":3}", 5, 600));
    for (int i = 0; i < 5; ++i)
    {
        CloudEventRecord* record = new CloudEventRecord();
        record->text = "{\"e\":1}";
        ASSERT_TRUE(handler.QueueEvent(record));
        record->Release();
    }
    ASSERT_TRUE(Pump([&] { return Requests() == 3 && ArchiveEmpty(); }));
    EXPECT_EQ(server.requests()[2].header("event_count"), "1");
}

// Delivered (or refused with a client error, which drops the batch as if
// delivered) from a session folder its user may not write to: the folder stays
// and cannot be marked, the failure is reported once, and the sessions after
// it still go. A later run sends nothing of it again and passes it by; once it
// can be deleted, a scan deletes it unsent.
TEST_F(DispatcherTest, ASessionThatCannotBeDeletedIsReportedOnceAndNeverSentAgain)
{
    int counter = 0;
    for (const char* answer : {"/answer/events", "/status/404"})
    {
        config.eventsUrl = server.url(answer).c_str();
        const size_t before = Requests();
        // The counter rises from left to right and across both passes, so no name repeats. In the
        // first pass stuck gets 1 and after gets 2, which Lay then matches with counter - 1 and
        // counter.
        const std::string stuck = Name(gWallNow - 10, ++counter), after = Name(gWallNow - 5, ++counter);
        Lay(gWallNow - 10, counter - 1, Lines(3));
        Lay(gWallNow - 5, counter, Lines(1));
        // Locked only after Lay has written the files, since nothing can be added to the folder
        // afterwards.
        testsupport::NoWriteFolder locked(archive + "/" + stuck);
        ASSERT_TRUE(locked.Mounted());
        Start();
        // The three requests are the stuck session, the report and the session after it. An empty
        // archive cannot be the sign here, because the stuck folder stays.
        ASSERT_TRUE(Pump([&] { return Requests() == before + 3 && !std::filesystem::exists(archive + "/" + after); })) << answer;
        std::vector<testsupport::LoopbackRequest> requests = server.requests();
        EXPECT_EQ(requests[before].header("event_count"), "3") << answer;
        EXPECT_EQ(requests[before + 1].header("event_count"), "1") << answer;
        EXPECT_EQ(requests[before + 2].header("event_count"), "1") << answer;
        if (std::string(answer).rfind("/answer/", 0) == 0) // the server keeps the bodies of its answers only
        {
            EXPECT_NE(requests[before + 1].body.find("\"name\":\"delete_failed\""), std::string::npos) << requests[before + 1].body;
            EXPECT_NE(requests[before + 1].body.find("\"folder\":\"" + stuck + "\""), std::string::npos) << requests[before + 1].body;
            EXPECT_EQ(requests[before + 2].body, "{\"header\":{\"h\":1},\"events\":[{\"n\":0}]}");
        }
        handler.Shutdown();

        // The next run, with the folder as it was left and a new session after it.
        const std::string next = Name(gWallNow - 1, ++counter);
        Lay(gWallNow - 1, counter, Lines(2));
        // A new handler remembers nothing of the first, so whatever keeps the stuck events from
        // going out again must come from the disk.
        auto later = std::make_unique<CloudServiceHandler>(kCloudServiceAnalytics);
        ASSERT_TRUE(later->Initialize("app", 0));
        ASSERT_TRUE(later->SetDispatchConfig(config, WWWRestHeaderMap()));
        ASSERT_TRUE(Pump(*later, [&] { return !std::filesystem::exists(archive + "/" + next); }, 20)) << answer << ": the next session waits";
        // Waits until the scan is over before counting, so that a repeated send would still be
        // seen.
        ASSERT_TRUE(Pump(*later, [&] { return later->GetDispatcher().IsIdle(); })) << answer;
        requests = server.requests();
        ASSERT_EQ(requests.size(), before + 4) << answer << ": only the next session went";
        EXPECT_EQ(requests[before + 3].header("event_count"), "2") << answer;

        locked.Lift();
        // Flush asks for another scan now that the folder can be written. The request count must
        // stay the same while the folder disappears.
        ASSERT_TRUE(later->Flush());
        ASSERT_TRUE(Pump(*later, [&] { return ArchiveEmpty(); })) << answer;
        EXPECT_EQ(Requests(), before + 4) << answer;
        later->Shutdown();
    }
}
