// The cloud save sync against a loopback fake of the app's services: not
// signed in, an empty list with no slots, equal times, a slot only the
// service has (downloaded and inflated in the background), a damaged copy
// that leaves the slot, a local slot that is newer (compressed and
// uploaded), transfers that outlast the wait, and the stored times.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "scripts/app/frontend/SaveSlotStore.h"
#include "scripts/app/menus/CloudSaveSync.h"
#include "scripts/app/menus/SaveFileCompressor.h"
#include "tests/scripts/app/services/ServicesFixture.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace cloud_sync_tests
{
// The counts are kept in a global because the listener is a runtime object reached through
// delegates; SetUp resets them, and a test that syncs several times in one body must reset them
// itself.
struct SyncHeard
{
    int successes = 0;
    std::vector<int32_t> failures;
};
SyncHeard g_SyncHeard;

// The listener holds no data, so one instance can serve all delegates of a test: Done counts a
// success, Failed keeps the code, and the order of the codes is kept for comparison.
struct SyncListener : ScriptRuntime::Object
{
    void Done() { ++g_SyncHeard.successes; }
    void Failed(int32_t code) { g_SyncHeard.failures.push_back(code); }
};

// The data is pasted in as raw JSON, not quoted: "[]" arrives as an empty list and "null" as a
// JSON null, so a caller that wants a string must bring its own quotes.
std::string SyncEnvelope(const std::string& data) { return "{\"status\": 200, \"code\": 0, \"message\": \"\", \"data\": " + data + "}"; }

// A file that can't be opened reads as an empty string, so a test that cares whether the file is
// there must ask the filesystem as well.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each run of 300 bytes starts with 40 changing bytes and goes on with 260 equal to the seed, so
// it compresses but isn't uniform. With seed 3, byte 0 is 3, byte 1 is 14, bytes 40 to 299 are 3,
// and byte 300 is (3300 + 3) & 255 = 231. Different small seeds give different contents, which
// lets a test tell by comparing which copy a slot holds.
std::string StateOf(int seed, size_t size = 140620)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char(i % 300 < 40 ? (i * 11 + size_t(seed)) & 255 : seed);
    return s;
}

// A failed compression marks the test as failed but doesn't stop it; the caller then goes on with
// whatever was packed.
std::string Gzip(const std::string& bytes)
{
    std::string packed, error;
    EXPECT_TRUE(Kavrim::GzipBytes(bytes.data(), bytes.size(), packed, error)) << error;
    return packed;
}

class CloudSync : public ServicesTest
{
public:
    // The names and parameter counts registered here must match what Success and Failure look up:
    // "Done" with 0 parameters and "Failed" with 1.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<SyncListener>("SyncTests", "SyncListener").Method<&SyncListener::Done>("Done").Method<&SyncListener::Failed>("Failed", {"code"});
    }

protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        g_SyncHeard = SyncHeard();
        // The manager below is built on the server's address, so the server must be up first. A
        // fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(server.running()) << server.error();
        ScriptRuntime::RunClassConstructor(AppClass("WebApiClient"));
        NewManager(server.url("/answer"));
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Sync");
        store = static_cast<Kavrim::SaveSlotStore*>(world.AddComponent(go, AppClass("SaveSlotStore")));
        EngineDouble::Send(store, "Awake");
        sync = static_cast<Kavrim::CloudSaveSync*>(world.AddComponent(go, AppClass("CloudSaveSync")));
        sync->webApi = client;
        sync->slotStore = store;
        // Start runs once both references are set, and before a test loads times or starts a sync.
        Call(AppClass("CloudSaveSync"), "Start", sync);
        listener = ScriptRuntime::NewObject(AppClass("SyncListener", "SyncTests"));
    }
    // The order matters: held answers are let go first, then the background work is waited out,
    // and the base fixture goes last, so that no compressing or inflating runs on into a world
    // being taken down.
    void TearDown() override
    {
        server.ReleaseSlowBodies();
        Kavrim::SaveFileCompressor::WaitForBackgroundWork();
        ServicesTest::TearDown();
    }
    // The delegate type is looked up from the sync's class by its full name, and the delegate is
    // bound to the listener made in SetUp, so this can't be called before SetUp has finished.
    ScriptRuntime::DelegateObject* Success()
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("CloudSaveSync"), "System.Action"), listener,
                                          ScriptRuntime::FindMethod(AppClass("SyncListener", "SyncTests"), "Done", 0));
    }
    // The generic type's name carries its parameter count after the backquote; a delegate of plain
    // System.Action could not carry the failure code.
    ScriptRuntime::DelegateObject* Failure()
    {
        return ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(AppClass("CloudSaveSync"), "System.Action`1[System.Int32]"), listener,
                                          ScriptRuntime::FindMethod(AppClass("SyncListener", "SyncTests"), "Failed", 1));
    }
    // Each pass runs one frame of 0.001 seconds and sleeps at least a millisecond, so the server's
    // side gets time to answer while the sync's own clock runs no faster than real time. The limit
    // of 60 seconds is on the real clock. A timeout is a fatal failure inside this helper, which
    // returns to the test; the lines after the call still run.
    template <class F> void Until(F condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
        {
            RunFrames(1, 0.001);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(condition()) << "the exchange never finished";
    }
    // The fields are set directly, so no sign-in exchange shows up among the server's requests.
    // Without this call a sync ends at once with failure code 0.
    void SignIn()
    {
        client->signedIn = true;
        client->accessToken = ScriptRuntime::NewString("tok");
    }
    // A slot in use: its file in the standard place, the store's entry naming it.
    std::string UseSlot(int slot, const std::string& bytes)
    {
        // The directory must be there first, since opening an output stream does not create one.
        store->EnsureSlotDirectory(slot);
        ScriptRuntime::String* path = store->GetSlotFilePath(slot);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the store's entry names it.
        std::ofstream(ScriptRuntime::StringToUtf8(path), std::ios::binary | std::ios::trunc) << bytes;
        ScriptRuntime::ArraySetRef(store->slots, slot, path);
        return ScriptRuntime::StringToUtf8(path);
    }
    std::string SlotPath(int slot) { return ScriptRuntime::StringToUtf8(store->GetSlotFilePath(slot)); }
    // The record's id is "r" and the slot number, so slot 2 is "r2"; the upload test answers at an
    // address ending in that id and depends on this form.
    std::string Remote(int slot, const std::string& time, const std::string& path)
    {
        return "{\"id\": \"r" + std::to_string(slot) + "\", \"slot\": " + std::to_string(slot) + ", \"time\": \"" + time + "\", \"url\": \"" +
               server.url(path) + "\"}";
    }
    // The text has one line per slot, slot 0 first: "\n\n2026-09-09T00:00:00Z" gives a time to
    // slot 2 and leaves 0 and 1 empty. It goes through the stored preference, so tests use the
    // same reading as the app.
    void StoreTimes(const std::string& text)
    {
        platform.prefs[Kavrim::kSyncedTimesKey] = text;
        sync->LoadSyncedTimes();
    }
    std::string Synced(int slot) { return ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(sync->syncedTimes, slot)); }
    // Targets are matched by their beginning and the method is ignored, so "/answer/data/saves"
    // also counts requests to "/answer/data/saves/r2". The log grows over the whole test; compare
    // with an earlier count where several syncs run.
    size_t Requests(const std::string& prefix) const
    {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.target.rfind(prefix, 0) == 0;
        return n;
    }

    // The server is a member of the test object and so outlasts TearDown, which still calls it.
    testsupport::LoopbackWebServer server;
    Kavrim::SaveSlotStore* store = nullptr;
    Kavrim::CloudSaveSync* sync = nullptr;
    ScriptRuntime::Object* listener = nullptr;
};

TEST_F(CloudSync, NotSignedInFailsWithZeroAndSendsNothing)
{
    // Counting from here keeps requests made during set-up out of the comparison.
    const size_t before = server.requests().size();
    sync->SyncAll(Success(), Failure());
    int32_t slot = 1;
    Call(AppClass("CloudSaveSync"), "SaveSlotToCloud", sync, {&slot, nullptr, Failure()});
    // One zero comes from SyncAll and one from SaveSlotToCloud. No frame has run yet, so both
    // failures must be reported within the calls themselves.
    EXPECT_EQ(g_SyncHeard.failures, (std::vector<int32_t>{0, 0}));
    // The frames give a request that was merely queued the chance to go out before the count is
    // compared.
    RunFrames(3);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(CloudSync, AnEmptyListWithNoSlotsSucceedsAtOnce)
{
    SignIn();
    server.SetAnswer("/answer/data/saves", 200, SyncEnvelope("[]"));
    sync->SyncAll(Success(), Failure());
    Until([&] { return g_SyncHeard.successes == 1; });
    EXPECT_TRUE(g_SyncHeard.failures.empty());
    EXPECT_EQ(Requests("/answer/data/saves"), 1u) << "nothing transferred";
}

TEST_F(CloudSync, EqualTimesMoveNothing)
{
    SignIn();
    const std::string bytes = StateOf(3);
    UseSlot(0, bytes);
    StoreTimes("2026-01-02T03:04:05Z\n\n");
    server.SetAnswer("/answer/data/saves", 200, SyncEnvelope("[" + Remote(0, "2026-01-02T03:04:05Z", "/answer/file/0") + "]"));
    sync->SyncAll(Success(), Failure());
    Until([&] { return g_SyncHeard.successes == 1; });
    EXPECT_EQ(Requests("/answer/file/"), 0u);
    // The total must be made up of list and content requests alone, so a transfer to an address
    // the test didn't think of fails here too.
    EXPECT_EQ(server.requests().size(), Requests("/answer/data/saves") + Requests("/answer/content"));
    EXPECT_EQ(ReadFile(SlotPath(0)), bytes);
}

TEST_F(CloudSync, ASlotOnlyTheServiceHasIsDownloadedAndInflated)
{
    SignIn();
    const std::string remote = StateOf(7);
    server.SetAnswer("/answer/file/1", 200, Gzip(remote));
    server.SetAnswer("/answer/data/saves", 200,
                     SyncEnvelope("[" + Remote(0, "2026-01-01T00:00:00Z", "/answer/none") + "," + Remote(1, "2026-02-02T00:00:00Z", "/answer/file/1") + "]"));
    // Slot 0 is the same copy (equal times); slot 1 is empty here.
    UseSlot(0, StateOf(1));
    // One line without line breaks is enough: slot 0 gets its time, and slot 1, having none,
    // counts as behind the service's copy.
    StoreTimes("2026-01-01T00:00:00Z");
    sync->SyncAll(Success(), Failure());
    Until([&] { return g_SyncHeard.successes == 1; });
    // Success can be heard before the background inflating has written the slot, so the file is
    // read after this wait.
    Kavrim::SaveFileCompressor::WaitForBackgroundWork();
    EXPECT_EQ(ReadFile(SlotPath(1)), remote);
    EXPECT_EQ(Synced(1), "2026-02-02T00:00:00Z");
    EXPECT_EQ(platform.prefs.count(Kavrim::kSyncedTimesKey), 1u);
    // The file alone isn't enough: the store's entry must name it for the slot to count as used.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(store->slots, 1)), SlotPath(1));
    EXPECT_EQ(Requests("/answer/none"), 0u);
}

// A copy is read no further than the slot's reader takes (1 MiB): a service
// that never stops is cut off there, said once, and the slot stays as it was.
TEST_F(CloudSync, ACopyPastTheSlotsBoundStopsThereAndTheSlotStaysEmpty)
{
    SignIn();
    // The announced length is 2 to the 40th, 1 TiB, far more than could be sent within the test,
    // so the exchange can end only by being cut off.
    server.SetLongAnswer("/answer/file/1", uint64_t{1} << 40);
    server.SetAnswer("/answer/data/saves", 200, SyncEnvelope("[" + Remote(1, "2026-02-02T00:00:00Z", "/answer/file/1") + "]"));
    // Earlier lines are dropped so that the comparison below finds this sync's warnings alone;
    // comparing the whole vector also demands that the warning is given exactly once.
    world.logs.clear();
    sync->SyncAll(Success(), Failure());
    Until([&] { return g_SyncHeard.successes + g_SyncHeard.failures.size() == 1; });
    std::vector<std::string> warnings;
    for (const auto& line : world.logs)
        if (line.text.find("larger than") != std::string::npos) warnings.push_back(line.text);
    EXPECT_EQ(warnings, std::vector<std::string>{"cloud sync: slot 1 is larger than 1 MiB; its download stopped there and the slot is kept"});
    // The bound is 64 MiB rather than 1 MiB because the server can hand bytes to the connection
    // before it notices that the reader has stopped.
    EXPECT_LT(server.SentBytes("/answer/file/1"), uint64_t{64} << 20);
    EXPECT_FALSE(std::filesystem::exists(SlotPath(1)));
    // The slot's folder must exist by now, or the iterator throws, and it must be empty: neither a
    // partial download nor a compressed copy may stay behind.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SlotPath(1)).parent_path()))
        ADD_FAILURE() << "left beside the slot: " << entry.path();
}

// The service lists the slots it holds, each filed under its own slot: a
// copy lands in the slot its record names, whatever its place in the list; a
// record with no slot of ours, or a second one for a slot, is never fetched.
TEST_F(CloudSync, EachListedCopyLandsInTheSlotItIsFiledUnder)
{
    SignIn();
    // Copies a, b, c of slots 0, 1, 2; x is one no slot may take.
    const std::map<char, std::string> copies = {{'a', StateOf(21)}, {'b', StateOf(22)}, {'c', StateOf(23)}, {'x', StateOf(29)}};
    for (const auto& [name, bytes] : copies) server.SetAnswer(std::string("/answer/file/") + name, 200, Gzip(bytes));
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, char>> listed; // slot, copy, in the list's order
        // Character i stands for slot i, so "a-c" means slot 0 holds copy a, slot 1 nothing and
        // slot 2 copy c.
        std::string slots;                        // the copy each slot holds after the sync, '-' none
    };
    const Case cases[] = {
        {"in order", {{0, 'a'}, {1, 'b'}, {2, 'c'}}, "abc"},
        {"out of order", {{2, 'c'}, {0, 'a'}, {1, 'b'}}, "abc"},
        {"with a gap", {{0, 'a'}, {2, 'c'}}, "a-c"},
        {"slot 2 alone", {{2, 'c'}}, "--c"},
        {"a repeated slot", {{1, 'b'}, {1, 'x'}}, "-b-"},
        {"slots outside 0 to 2", {{3, 'x'}, {-1, 'x'}, {0, 'a'}}, "a--"},
        {"longer than the slots", {{0, 'a'}, {1, 'b'}, {2, 'c'}, {2, 'x'}}, "abc"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 3; ++i) std::filesystem::remove(SlotPath(i)), std::filesystem::remove(SlotPath(i) + ".gz");
        // All cases use the same time. Without clearing the stored times, a slot filled by the
        // case before would count as equal, and its copy would not be fetched again.
        StoreTimes("");
        g_SyncHeard = SyncHeard();
        const size_t before = Requests("/answer/file/x");
        std::string list;
        for (const auto& [slot, copy] : k.listed)
            list += std::string(list.empty() ? "" : ",") + Remote(slot, "2026-03-03T00:00:00Z", std::string("/answer/file/") + copy);
        server.SetAnswer("/answer/data/saves", 200, SyncEnvelope("[" + list + "]"));
        sync->SyncAll(Success(), Failure());
        Until([&] { return g_SyncHeard.successes + int(g_SyncHeard.failures.size()) == 1; });
        EXPECT_EQ(g_SyncHeard.successes, 1);
        Kavrim::SaveFileCompressor::WaitForBackgroundWork();
        std::string held;
        // Each slot's file is compared with all four copies. In the repeated-slot case the list is
        // b then x, both for slot 1: the first record wins, so the result is "-b-" and x is not
        // requested.
        for (int i = 0; i < 3; ++i)
        {
            char found = '-';
            for (const auto& [name, bytes] : copies)
                if (std::filesystem::exists(SlotPath(i)) && ReadFile(SlotPath(i)) == bytes) found = name;
            held += found;
        }
        EXPECT_EQ(held, k.slots);
        EXPECT_EQ(Requests("/answer/file/x"), before) << "a copy no slot takes is not fetched";
    }
}

// No times are stored for the two local files, so the service's copies count as newer and are
// fetched; what keeps the slots is the check of the copy, not the comparison of times.
TEST_F(CloudSync, ADamagedOrOversizedCopyLeavesTheSlot)
{
    SignIn();
    const std::string local0 = StateOf(1), local1 = StateOf(2);
    UseSlot(0, local0);
    UseSlot(1, local1);
    std::string damaged = Gzip(StateOf(9));
    // Half of the compressed data still starts like a proper gzip stream but lacks its end, so the
    // fault shows up only while inflating.
    damaged.resize(damaged.size() / 2);
    server.SetAnswer("/answer/file/0", 200, damaged);
    server.SetAnswer("/answer/file/1", 200, Gzip(StateOf(9, size_t(Kavrim::kStateFileMaxBytes) + 1))); // one byte more than the largest state file
    server.SetAnswer("/answer/data/saves", 200,
                     SyncEnvelope("[" + Remote(0, "2026-05-05T00:00:00Z", "/answer/file/0") + "," + Remote(1, "2026-05-05T00:00:00Z", "/answer/file/1") + "]"));
    sync->SyncAll(Success(), Failure());
    Until([&] { return g_SyncHeard.successes == 1; });
    Kavrim::SaveFileCompressor::WaitForBackgroundWork();
    EXPECT_EQ(ReadFile(SlotPath(0)), local0);
    EXPECT_EQ(ReadFile(SlotPath(1)), local1);
}

TEST_F(CloudSync, ANewerLocalSlotIsCompressedAndUploaded)
{
    SignIn();
    const std::string local = StateOf(5);
    const std::string path = UseSlot(2, local);
    // Slot 2's stored time, September, is later than the service's January, which makes it the one
    // slot to go up.
    StoreTimes("\n\n2026-09-09T00:00:00Z");
    server.SetAnswer("/answer/data/saves", 200,
                     SyncEnvelope("[" + Remote(0, "2026-01-01T00:00:00Z", "/answer/file/0") + "," + Remote(1, "2026-01-01T00:00:00Z", "/answer/file/1") + "," +
                                  Remote(2, "2026-01-01T00:00:00Z", "/answer/none") + "]"));
    // Slots 0 and 1 are only the service's: they come down while slot 2 goes up.
    server.SetAnswer("/answer/file/0", 200, Gzip(StateOf(10)));
    server.SetAnswer("/answer/file/1", 200, Gzip(StateOf(11)));
    // Into the service's record of slot 2: a new record for a slot it holds is refused.
    server.SetAnswer("POST /answer/data/saves", 409, SyncEnvelope("null"));
    // The reply to the update names where the bytes go and gives the record's new time. That time,
    // 2026-09-10, is what the sync must store for slot 2 afterwards, in place of the 2026-09-09 it
    // started with.
    server.SetAnswer("/answer/data/saves/r2", 200,
                     SyncEnvelope(R"({"uploadUrl": ")" + server.url("/answer/store") + R"(", "id": "r2", "slot": 2, "time": "2026-09-10T00:00:00Z", "status": "made"})"));
    server.SetAnswer("/answer/store", 200, "stored");
    sync->SyncAll(Success(), Failure());
    Until([&] { return g_SyncHeard.successes + int(g_SyncHeard.failures.size()) == 1; });
    EXPECT_EQ(g_SyncHeard.successes, 1) << (g_SyncHeard.failures.empty() ? 0 : g_SyncHeard.failures[0]);
    std::string inflated, error;
    // The compressed copy stays beside the slot under the added ".gz", so it can be inflated here
    // and compared with the local state. The limit passed below, 140620, is StateOf's default
    // size.
    const std::string copy = ReadFile(path + ".gz");
    ASSERT_TRUE(Kavrim::GunzipBytes(copy.data(), copy.size(), 140620, inflated, error)) << error;
    EXPECT_EQ(inflated, local);
    EXPECT_EQ(Requests("/answer/store"), 1u);
    EXPECT_EQ(Synced(2), "2026-09-10T00:00:00Z");
    EXPECT_EQ(Requests("/answer/none"), 0u) << "slot 2 is newer here: not downloaded";
    for (const auto& r : server.requests())
        if (r.target == "/answer/data/saves/r2" && r.method == "POST")
        {
            EXPECT_NE(r.body.find("slot=2"), std::string::npos) << "filed under its own slot: " << r.body;
        }
    Kavrim::SaveFileCompressor::WaitForBackgroundWork();
    EXPECT_EQ(ReadFile(SlotPath(0)), StateOf(10));
    EXPECT_EQ(ReadFile(SlotPath(1)), StateOf(11));
}

TEST_F(CloudSync, TransfersStillRunningAfterFiveSecondsFailWithFourOnce)
{
    SignIn();
    server.SetAnswer("/answer/data/saves", 200, SyncEnvelope("[" + Remote(0, "2026-01-01T00:00:00Z", "/silent") + "]"));
    sync->SyncAll(Success(), Failure());
    // The clock is moved by whole seconds only after the request has reached the server, so the
    // wait is measured with a transfer really under way.
    Until([&] { return Requests("/silent") == 1; });
    RunFrames(4, 1.0);
    EXPECT_TRUE(g_SyncHeard.failures.empty()) << "still within the wait";
    // Four seconds were still within the wait; three more bring it to about seven, past the five,
    // and the code is 4. The five frames after that check that the failure isn't repeated.
    RunFrames(3, 1.0);
    EXPECT_EQ(g_SyncHeard.failures, std::vector<int32_t>{4});
    RunFrames(5, 1.0);
    EXPECT_EQ(g_SyncHeard.failures.size(), 1u);
    EXPECT_EQ(g_SyncHeard.successes, 0);
}

TEST_F(CloudSync, StoredTimesRoundTripAndAnEmptyTextIsThreeEmptyTimes)
{
    StoreTimes("");
    for (int i = 0; i < 3; ++i)
    {
        // The entries must be empty strings and not null, which is checked first because the text
        // comparison alone is about content.
        ASSERT_NE(ScriptRuntime::ArrayAt<ScriptRuntime::String*>(sync->syncedTimes, i), nullptr);
        EXPECT_EQ(Synced(i), "");
    }
    ScriptRuntime::ArraySetRef(sync->syncedTimes, 1, ScriptRuntime::NewString("2026-01-01T00:00:00Z"));
    sync->StoreSyncedTimes();
    // Three times are joined by two line breaks: empty, the time of slot 1, empty. The breaks
    // around an empty time must be kept, or the time would come back in another slot.
    EXPECT_EQ(PrefText(Kavrim::kSyncedTimesKey, "unset"), "\n2026-01-01T00:00:00Z\n");
    sync->LoadSyncedTimes();
    EXPECT_EQ(Synced(0), "");
    EXPECT_EQ(Synced(1), "2026-01-01T00:00:00Z");
    EXPECT_EQ(Synced(2), "");
}
} // namespace cloud_sync_tests
} // namespace
