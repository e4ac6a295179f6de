// The event store: how events are grouped, when groups reach the disk and
// close, the session folder's name and line format, damaged stored files, and
// the store against its worker thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudJobScheduler.h"
#include "Runtime/Analytics/DataProducer.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Hashing/XXHash32.h"
#include "tests/support/DamagedBytes.h"
#include "tests/Runtime/Analytics/NoWriteFolder.h"
#include "tests/support/Files.h"

using namespace VororEngine::CloudWebService;

namespace
{
namespace producer_tests
{
// These values show up in the results: the wall time makes the front part of folder names, and the
// startup time drives the group time limit.
uint64_t gWall = 1500000000;
uint64_t gStartup = 100;
uint64_t FakeWall() { return gWall; }
uint64_t FakeStartup() { return gStartup; }

// Runs each job at once on the calling thread, so a test sees its effect on return.
class InlineScheduler : public ICloudJobScheduler
{
public:
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool ScheduleJob(CloudJobFunc function, void* userData) override
    {
        // The job has finished before ScheduleJob returns, so tests may read files and groups
        // right after queueing, with no waiting.
        function(userData);
        return true;
    }
};

// Stands where the dispatcher will: counts and, when asked, keeps the closed groups.
class RecordingListener : public IDataProducerListener
{
public:
    void OnGroupOpened(EventGroup&) override { ++opened; }
    // Notes the number of events at the moment of closing, because a group that is not held can be
    // emptied and used again afterwards.
    void OnGroupClosed(EventGroup& group) override
    {
        ++closed;
        closedEvents.push_back(group.GetEvents().size());
        // A held group is not free for new events. It keeps its events and folder, so a test can
        // look into it after it has closed.
        if (hold)
            group.SetHeldByDispatcher(true);
    }
    bool hold = false;
    int opened = 0;
    int closed = 0;
    std::vector<size_t> closedEvents;
};

// A plain struct and not a gtest fixture, so that a test can build a fresh store with its own
// folder for each case of a loop.
struct StoreFixture
{
    StoreFixture()
    {
        // Sets the times again for each store, since a test before may have moved them.
        gWall = 1500000000;
        gStartup = 100;
        DataProducer::SetClocks(&FakeWall, &FakeStartup);
        archive = folder.path("ArchivedEvents");
        std::filesystem::create_directories(archive);
        producer.Initialize(archive.c_str(), &scheduler);
        producer.SetListener(&listener);
    }
    // The clocks belong to the class and not to one producer, so they are put back for whatever
    // test comes next.
    ~StoreFixture() { DataProducer::SetClocks(nullptr, nullptr); }

    void Queue(const char* text, uint32_t flags, int32_t kind = 0, const char* url = "")
    {
        CloudEventRecord* record = new CloudEventRecord();
        record->text = text;
        record->dispatchFlags = flags;
        record->kind = kind;
        record->customUrl = url;
        producer.QueueEvent(record);
        // Drops the creator's reference. The store takes its own when it accepts a record, and a
        // refused record is freed here.
        record->Release();
    }
    std::vector<std::string> Folders() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(archive))
            names.push_back(entry.path().filename().string());
        // The directory comes in no fixed order. Names start with the block id, so sorting puts
        // the groups made first at the front as long as the ids have the same number of digits.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& folderName, const char* file) const
    {
        return testsupport::readText(archive + "/" + folderName + "/" + file);
    }

    // The producer is declared last and so destroyed first, while the scheduler and listener it
    // points to are still there.
    testsupport::TempFolder folder{"event-store"};
    std::string archive;
    InlineScheduler scheduler;
    RecordingListener listener;
    DataProducer producer;
};
} // namespace producer_tests
} // namespace

using namespace producer_tests;

TEST(DataProducer, FolderNameIsBlockIdAndHeaderHash)
{
    StoreFixture f;
    // Fixes the counter so that the name can be foretold: 1500000000 times 100000 plus 7 gives
    // 150000000000007.
    DataProducer::SetNextBlockCounter(7);
    ASSERT_TRUE(f.producer.Start("{\"h\":1}", 10, 60));
    f.Queue("{\"a\":1}", kCloudEventStoreNow);
    char hex[16];
    // The 7 here is the length of the header text, not the block counter. The padding keeps
    // leading zeros, so the hash part always has eight digits.
    std::snprintf(hex, sizeof(hex), "%08x", ComputeXXHash32("{\"h\":1}", 7));
    const std::vector<std::string> folders = f.Folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0], std::string("150000000000007.") + hex);
    EXPECT_EQ(f.Read(folders[0], "s"), "{\"h\":1}");
    // The number in brackets is the event's dispatch flags, here 2 for storing at once. An event
    // without flags gets no prefix.
    EXPECT_EQ(f.Read(folders[0], "e"), "(2){\"a\":1}\n");
    // An event of kind 0 has an empty mode text, and for that no "g" file is written.
    EXPECT_FALSE(std::filesystem::exists(f.archive + "/" + folders[0] + "/g"));
}

TEST(DataProducer, StoreNowWritesAndKeepsTheGroupOpenSendNowCloses)
{
    StoreFixture f;
    ASSERT_TRUE(f.producer.Start("h", 10, 60));
    f.Queue("one", kCloudEventStoreNow);
    EXPECT_EQ(f.listener.opened, 1);
    EXPECT_EQ(f.listener.closed, 0);
    ASSERT_EQ(f.Folders().size(), 1u);
    // Without a flag the event waits in memory. The next write brings it to disk together with the
    // one that caused the write, as the last read of the file shows.
    f.Queue("two", 0);
    EXPECT_EQ(f.Read(f.Folders()[0], "e"), "(2)one\n"); // not yet written again
    f.Queue("three", kCloudEventSendNow);
    EXPECT_EQ(f.listener.closed, 1);
    EXPECT_EQ(f.Read(f.Folders()[0], "e"), "(2)one\ntwo\n(1)three\n");
    // An index equal to kGroupCount means that no group is open; the next event has to open one.
    EXPECT_EQ(f.producer.GetCurrentGroupIndex(), DataProducer::kGroupCount);
}

TEST(DataProducer, ModeTextsSplitGroupsAndCustomUrlsTravelAlone)
{
    // Each case queues two events and tells how many folders they make. A null firstMode leaves
    // the first folder's mode unchecked.
    struct Case
    {
        int32_t firstKind;
        int32_t secondKind;
        size_t folders;
        const char* firstMode;
    } cases[] = {
        {2, 0, 2, "2"},
        {0, 2, 2, nullptr},
        {3, 3, 2, "3|https://example.invalid/c"},
        {2, 2, 1, "2"},
        {0, 1, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        StoreFixture f;
        ASSERT_TRUE(f.producer.Start("h", 10, 60));
        // Every event gets the address, whatever its kind, but only kind 3 takes it into the mode
        // text. Kinds 0 and 1 share a group, and two events of kind 3 do not, even with the same
        // address.
        f.Queue("a", kCloudEventStoreNow, c.firstKind, "https://example.invalid/c");
        f.Queue("b", kCloudEventStoreNow, c.secondKind, "https://example.invalid/c");
        const std::vector<std::string> folders = f.Folders();
        EXPECT_EQ(folders.size(), c.folders) << c.firstKind << "," << c.secondKind;
        // Folder 0 belongs to the first event, because its group got the lower block id.
        if (c.firstMode && !folders.empty())
        {
            EXPECT_EQ(f.Read(folders[0], "g"), c.firstMode);
        }
    }
}

TEST(DataProducer, GroupClosesAtItsSizeLimit)
{
    StoreFixture f;
    ASSERT_TRUE(f.producer.Start("h", 3, 60));
    for (int i = 0; i < 7; ++i)
        f.Queue("x", 0);
    // Seven events at a limit of 3 close two groups, after the third and the sixth. The seventh
    // waits in an open group in memory, so there are two folders and not three.
    EXPECT_EQ(f.listener.closedEvents, (std::vector<size_t>{3, 3}));
    EXPECT_EQ(f.Folders().size(), 2u);
}

TEST(DataProducer, TimeLimitCountsFromTheFrameTheTimerSawTheGroup)
{
    StoreFixture f;
    ASSERT_TRUE(f.producer.Start("h", 10, 10));
    f.Queue("x", 0);
    // The event was queued at 100 but the timer first sees its group at 105, so the limit of 10
    // ends at 115. Counted from the event it would end at 110, and the check at 114 would find the
    // group closed.
    gStartup = 105; // first frame after the event
    f.producer.UpdateTimer();
    gStartup = 114;
    f.producer.UpdateTimer();
    EXPECT_EQ(f.listener.closed, 0);
    gStartup = 115;
    f.producer.UpdateTimer();
    EXPECT_EQ(f.listener.closed, 1);
    ASSERT_EQ(f.Folders().size(), 1u);
    EXPECT_EQ(f.Read(f.Folders()[0], "e"), "x\n");
}

TEST(DataProducer, FourGroupsBusyDropsTheEvent)
{
    StoreFixture f;
    // Holding stands for a dispatcher that has not finished with any group, so none of them
    // becomes free again.
    f.listener.hold = true;
    ASSERT_TRUE(f.producer.Start("h", 10, 60));
    for (int i = 0; i < 5; ++i)
        f.Queue("c", 0, 3, "https://example.invalid/c");
    // Four groups with one event each; the fifth found no free group.
    EXPECT_EQ(f.listener.closed, 4);
    // One event in each group shows that the fifth was not squeezed into a group that was already
    // closed.
    for (int i = 0; i < DataProducer::kGroupCount; ++i)
        EXPECT_EQ(f.producer.GetGroup(i).GetEvents().size(), 1u);
    EXPECT_EQ(f.producer.GetCurrentGroupIndex(), DataProducer::kGroupCount);
    EXPECT_EQ(f.Folders().size(), 4u);
}

TEST(DataProducer, EventsAreRefusedUnlessRunningOrPaused)
{
    StoreFixture f;
    CloudEventRecord* record = new CloudEventRecord();
    // Start has not been called yet. A refused record keeps its single reference, so it is still
    // the caller's to release.
    EXPECT_FALSE(f.producer.QueueEvent(record));
    EXPECT_EQ(record->referenceCount.load(), 1);
    record->Release();
    // The fixture has already initialized this producer, and a second call is turned down.
    EXPECT_FALSE(f.producer.Initialize(f.archive.c_str(), &f.scheduler));
}

TEST(DataProducer, StopClosesTheOpenGroup)
{
    StoreFixture f;
    ASSERT_TRUE(f.producer.Start("h", 10, 60));
    f.Queue("x", 0);
    // The group is neither full nor out of time and its event has no flag, so it is Stop itself
    // that writes it out.
    EXPECT_TRUE(f.producer.Stop());
    EXPECT_EQ(f.listener.closed, 0); // a stopped store hands nothing on
    ASSERT_EQ(f.Folders().size(), 1u);
    EXPECT_EQ(f.Read(f.Folders()[0], "e"), "x\n");
}

TEST(EventGroup, LoadReadsFlagsAndJoinsLinesAcrossPieces)
{
    StoreFixture f;
    const std::string name = "150000000000007.0badf00d";
    std::filesystem::create_directories(f.archive + "/" + name);
    // Six lines give five events: the empty one is skipped, (x) is no number and stays part of the
    // text, (4) alone gives an empty text with flags 4, and the last line counts although no
    // newline ends it.
    testsupport::writeText(f.archive + "/" + name + "/e", "(1){\"a\":1}\n{\"b\":2}\n\n(x){\"c\":3}\n(4)\n{\"d\":4}");
    testsupport::writeText(f.archive + "/" + name + "/s", "header");
    testsupport::writeText(f.archive + "/" + name + "/g", "2");
    // The first size takes the file in one piece. The others cut through lines and flag prefixes,
    // so the parts have to be joined before a line is read.
    for (size_t bufferSize : {size_t(2048), size_t(5), size_t(1)})
    {
        EventGroup group;
        // Set up without a producer: reading a stored session needs only the archive folder.
        group.Setup(0, nullptr, f.archive.c_str());
        std::vector<char> buffer(bufferSize);
        ASSERT_TRUE(group.Load(name.c_str(), buffer.data(), buffer.size()));
        EXPECT_EQ(group.GetBlockId(), 150000000000007ull);
        // The creation time is taken from the folder name, 150000000000007 divided by 100000, and
        // not from the file system.
        EXPECT_EQ(group.GetCreationTime(), 1500000000u);
        EXPECT_EQ(group.GetSessionHeader(), "header");
        EXPECT_EQ(group.GetModeText(), "2");
        const std::vector<CloudEventRecord*>& events = group.GetEvents();
        ASSERT_EQ(events.size(), 5u) << bufferSize;
        const char* texts[] = {"{\"a\":1}", "{\"b\":2}", "(x){\"c\":3}", "", "{\"d\":4}"};
        const uint32_t flags[] = {1, 0, 0, 4, 0};
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i]->text, texts[i]) << i;
            EXPECT_EQ(events[i]->dispatchFlags, flags[i]) << i;
            // The mode "2" belongs to the group. It is not written back into the kind of the
            // loaded events.
            EXPECT_EQ(events[i]->kind, 0);
        }
    }
}

TEST(EventGroup, MissingEmptyOrOversizedFilesAreRefused)
{
    StoreFixture f;
    const std::string name = "1.00000000";
    std::filesystem::create_directories(f.archive + "/" + name);
    EventGroup group;
    group.Setup(0, nullptr, f.archive.c_str());
    char buffer[64];
    // The folder exists but has no "e" file yet. The steps below then change one thing at a time:
    // an empty file, a usable file with no buffer, and a header past its limit.
    EXPECT_FALSE(group.Load(name.c_str(), buffer, sizeof(buffer)));
    testsupport::writeText(f.archive + "/" + name + "/e", "");
    EXPECT_FALSE(group.Load(name.c_str(), buffer, sizeof(buffer)));
    testsupport::writeText(f.archive + "/" + name + "/e", "x\n");
    EXPECT_FALSE(group.Load(name.c_str(), buffer, 0));
    testsupport::writeText(f.archive + "/" + name + "/s", std::string(kStoredHeaderLimit + 1, 'h'));
    // A header that is too long does not cost the events: the load succeeds and only the header is
    // left empty.
    EXPECT_TRUE(group.Load(name.c_str(), buffer, sizeof(buffer)));
    EXPECT_TRUE(group.GetSessionHeader().empty());
    // One line longer than any event of ours is skipped, the rest kept.
    testsupport::writeText(f.archive + "/" + name + "/e", "a\n" + std::string(kStoredEventLineLimit + 10, 'z') + "\nb\n");
    ASSERT_TRUE(group.Load(name.c_str(), buffer, sizeof(buffer)));
    // The same group has just loaded "x", so a count of 2 also shows that Load clears the old
    // events first.
    ASSERT_EQ(group.GetEvents().size(), 2u);
    EXPECT_EQ(group.GetEvents()[1]->text, "b");
}

TEST(EventGroup, DamagedStoredFilesNeverCrash)
{
    StoreFixture f;
    const std::string name = "150000000000007.0badf00d";
    const std::string dir = f.archive + "/" + name;
    std::filesystem::create_directories(dir);
    const std::string events = "(1){\"a\":1}\n{\"b\":\"two\"}\n(3){\"c\":[1,2,3]}\n{\"d\":4}\n";
    dynamic_array<uint8_t> bytes;
    bytes.assign(reinterpret_cast<const uint8_t*>(events.data()), reinterpret_cast<const uint8_t*>(events.data()) + events.size());
    testsupport::ForEachDamagedCopy(bytes, "VR_ANALYTICS_FUZZ_RUNS", 300, 0xA11E5u, [&](const dynamic_array<uint8_t>& damaged) {
        const std::vector<uint8_t> copy(damaged.begin(), damaged.end());
        // The same damaged bytes go into all three files, so the reading of header and mode text
        // is put to the test along with the events.
        testsupport::writeFile(dir + "/e", copy);
        testsupport::writeFile(dir + "/s", copy);
        testsupport::writeFile(dir + "/g", copy);
        EventGroup group;
        group.Setup(0, nullptr, f.archive.c_str());
        // Shorter than some of the lines, so that damage also meets lines spread over several
        // pieces.
        char buffer[16];
        // The result is left alone because a damaged file may rightly be refused. Whatever events
        // were kept must still be single lines.
        group.Load(name.c_str(), buffer, sizeof(buffer));
        // The string is built with its length, because damage can put zero bytes in the text and a
        // plain C string would end there.
        for (const CloudEventRecord* record : group.GetEvents())
            EXPECT_EQ(std::string(record->text.c_str(), record->text.size()).find('\n'), std::string::npos);
    });
}

TEST(EventGroup, DeleteFolderAndDoneMarker)
{
    StoreFixture f;
    ASSERT_TRUE(f.producer.Start("h", 10, 60));
    // Set before the event is queued: the group closes at once, and only a held one keeps its
    // folder name and events for the checks below.
    f.listener.hold = true;
    f.Queue("x", kCloudEventSendNow);
    EventGroup& group = f.producer.GetGroup(0);
    ASSERT_FALSE(group.GetFolderName().empty());
    EXPECT_FALSE(group.HasDoneMarker());
    EXPECT_TRUE(group.WriteDoneMarker());
    EXPECT_TRUE(group.HasDoneMarker());
    // Asks for more than the one event there is. The group ends up empty and nothing fails.
    group.RemoveFirst(5);
    EXPECT_TRUE(group.GetEvents().empty());
    // The marker written above lies in the folder too and goes with it.
    EXPECT_TRUE(group.DeleteFolder());
    EXPECT_TRUE(f.Folders().empty());
}

// As a user without write permission on the session folder meets it: nothing
// can be deleted or marked, and what stays can never be sent again.
TEST(EventGroup, AFolderThatCannotBeWrittenIsEmptiedOfItsEvents)
{
    StoreFixture f;
    ASSERT_TRUE(f.producer.Start("{\"h\":1}", 10, 60));
    // The group must stay held after it closes, since the test goes on working with it directly.
    f.listener.hold = true;
    f.Queue("{\"a\":1}", 0);
    f.Queue("{\"b\":2}", 0);
    f.Queue("{\"c\":3}", kCloudEventSendNow);
    EventGroup& group = f.producer.GetGroup(0);
    const std::string name = group.GetFolderName().c_str();
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(f.Read(name, "e"), "{\"a\":1}\n{\"b\":2}\n(1){\"c\":3}\n");
    // On Unix systems removing or creating a file needs write permission on the folder, while
    // changing the bytes of an existing one needs it only on the file. That leaves a way to spoil
    // the events although the folder stays.
    testsupport::NoWriteFolder locked(f.archive + "/" + name);
    ASSERT_TRUE(locked.Mounted());

    EXPECT_FALSE(group.DeleteFolder());
    // The single false from DeleteFolder does not say what went wrong; these results record the
    // steps one by one.
    const EventGroup::DeleteResults& results = group.GetDeleteResults();
    EXPECT_FALSE(results.eventsDeleted);
    EXPECT_FALSE(results.headerDeleted);
    EXPECT_FALSE(results.folderLocked);
    EXPECT_FALSE(group.WriteDoneMarker());
    EXPECT_FALSE(group.HasDoneMarker());
    EXPECT_EQ(f.Folders(), std::vector<std::string>{name});

    // A later run finds the folder as it was left: nothing in it parses.
    EventGroup later;
    later.Setup(0, &f.producer, f.archive.c_str());
    char buffer[64];
    // The return value is not looked at, since what counts is that no event can be read back.
    later.Load(name.c_str(), buffer, sizeof(buffer));
    EXPECT_TRUE(later.GetEvents().empty()) << f.Read(name, "e");

    locked.Lift();
    // The group has kept its folder name through the failed attempt, so the same call can simply
    // be made again.
    EXPECT_TRUE(group.DeleteFolder());
    EXPECT_TRUE(f.Folders().empty());
}

TEST(DataProducer, WorkerThreadAgainstTheMainThread)
{
    testsupport::TempFolder folder("event-store-thread");
    const std::string archive = folder.path("ArchivedEvents");
    std::filesystem::create_directories(archive);
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    // A scheduler that is already running refuses a second Start.
    EXPECT_FALSE(scheduler.Start());
    DataProducer producer;
    ASSERT_TRUE(producer.Initialize(archive.c_str(), &scheduler));
    // With 20 events to a group and 600 seconds, size alone closes groups here: 50 events make 20,
    // 20 and 10.
    ASSERT_TRUE(producer.Start("h", 20, 600));
    for (int i = 0; i < 50; ++i)
    {
        CloudEventRecord* record = new CloudEventRecord();
        record->text = "e";
        ASSERT_TRUE(producer.QueueEvent(record));
        record->Release();
        // Called from this thread while the worker takes in events, so that both sides reach for
        // the same groups.
        producer.UpdateTimer();
    }
    EXPECT_TRUE(scheduler.Stop()); // runs what is queued
    // The worker has ended by now, yet the last 10 events still sit in an open group, and Stop has
    // to bring them to disk without it.
    EXPECT_TRUE(producer.Stop());
    size_t lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(archive))
    {
        const std::string text = testsupport::readText(entry.path().string() + "/e");
        // The events carry no flags and their text has no newline, so each newline stands for
        // exactly one event.
        lines += size_t(std::count(text.begin(), text.end(), '\n'));
    }
    EXPECT_EQ(lines, 50u);
}
