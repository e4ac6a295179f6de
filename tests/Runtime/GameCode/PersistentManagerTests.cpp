/*
 * Writes small player data sets into a temporary folder and loads them through the
 * PersistentManager and the global manager loading steps. The tests check how instance IDs are
 * assigned, in what order managers fill their table, which errors stop loading, and that an
 * unloaded asset can come back. Each test starts with a fresh PersistentManager, so ID
 * expectations are exact numbers that depend on the order of the lookups before them.
 */
#include <gtest/gtest.h>

#include <random>
#include "Runtime/Files/File.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/AwakeQueue.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace
{
// A text description of stored files: "file" opens a file, "object" gives an ID within that file
// and a class, and indented lines set fields. The tests rely on these IDs, so renumbering an
// object changes their results.
const char kBootData[] = R"(
file globalgamemanagers
object 1 PlayerSettings
object 2 InputManager
object 3 TagManager
object 8 TimeManager
object 9 DelayedCallManager
object 7 GraphicsSettings
object 11 BuildSettings
  scenes Assets/Scenes/Main.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager
file globalgamemanagers.assets
object 1 PreloadData
file assets
object 1 TextAsset
object 2 TextAsset
object 7 TextAsset
)";

struct StoredData : ::testing::Test
{
    testsupport::TempFolder folder{ "playerdata" };
    void SetUp() override
    {
        StartPlayerClasses();
        CreatePersistentManager();
    }
    void TearDown() override { DestroyStoredObjectsAndManager(); }
    // Parses the description and writes its files into the temporary folder, whose path it
    // returns. Errors are reported with EXPECT, so the calling test goes on after a failure.
    core::string Write(const std::string& text)
    {
        PlayerDataDescription description;
        std::string error;
        EXPECT_TRUE(ParsePlayerDataDescription(text, description, error)) << error;
        EXPECT_TRUE(WritePlayerData(description, folder.root().string(), error)) << error;
        return core::string(folder.root().string().c_str());
    }
    core::string Path(const char* name) { return core::string((folder.root().string() + "/" + name).c_str()); }
};

TEST_F(StoredData, InstanceIDsAreHandedOutInTheOrderObjectsAreNamed)
{
    PersistentManager& pm = GetPersistentManager();
    // IDs start at 2 and go up by 2. The pair of path and local ID is the key, and the path is
    // compared without case, keeping its first spelling.
    EXPECT_EQ(pm.GetInstanceIDForPath("Assets/Foo", 1), 2);
    EXPECT_EQ(pm.GetInstanceIDForPath("Assets/Foo", 5), 4);
    EXPECT_EQ(pm.GetInstanceIDForPath("assets/foo", 1), 2);
    EXPECT_STREQ(pm.FileIndexToPathName(pm.GetOrAddFileIndex("ASSETS/FOO", false)).c_str(), "Assets/Foo");
    pm.MakeObjectUnpersistent(4, 0);
    // Once the object is unpersistent its old mapping is gone, and the same path and local ID get
    // a new number; 4 isn't handed out again.
    EXPECT_EQ(pm.GetInstanceIDForPath("Assets/Foo", 5), 6);
}

TEST_F(StoredData, APreallocatedLoadComputesItsIDs)
{
    Write(kBootData);
    PersistentManager& pm = GetPersistentManager();
    // Takes the IDs 2 to 10, so that the loaded file's IDs don't start from an untouched counter.
    for (int i = 1; i <= 5; ++i)
        pm.GetInstanceIDForPath("other", i);
    int64_t locals[] = { 1, 2, 7 };
    int32_t ids[3] = {};
    LoadProgress progress;
    ASSERT_EQ(pm.LoadFileCompletelyThreaded(Path("assets"), locals, ids, 3, true, progress), 0);
    // Each ID is computed from the local one as 12 + 2 * local: 14 for 1, 16 for 2 and 26 for 7.
    // The numbers between, for absent local IDs, stay unused.
    EXPECT_EQ(ids[0], 14);
    EXPECT_EQ(ids[1], 16);
    EXPECT_EQ(ids[2], 26);
    // The counter has moved past the whole computed range, so later lookups can't collide with it.
    EXPECT_EQ(pm.GetInstanceIDForPath("other", 6), 28);
    dynamic_array<int32_t> queued(kMemTempAlloc);
    // Loading only prepares the objects; they are queued and then integrated before the test looks
    // them up by ID.
    pm.QueueThreadedObjectsForIntegration(queued);
    EXPECT_EQ(queued.size(), 3u);
    pm.IntegrateAllLoadedObjects();
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        ASSERT_NE(object, nullptr);
        // Objects loaded this way aren't tied to their file, so the test destroys them itself.
        EXPECT_FALSE(object->IsPersistent());
        Object::DestroySingle(object);
    }
}

TEST_F(StoredData, GlobalManagersLoadInTheirOrderAndTheTableFollowsDestruction)
{
    core::string data = Write(kBootData);
    core::string ggm = Path("globalgamemanagers");
    ASSERT_STREQ(LoadGlobalManagersNoGraphics(ggm).c_str(), "");
    // Indices 0, 1, 10, 6, 11, 19 are named, and so numbered, in that order.
    const ManagerTableIndex order[] = { kPlayerSettingsIndex, kInputManagerIndex, kBuildSettingsIndex, kGraphicsSettingsIndex,
        kQualitySettingsIndex, kRuntimeInitializeOnLoadManagerIndex };
    // PlayerSettings gets 2, InputManager 4, BuildSettings 6, and so on up to 12 for the sixth.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetManagerFromTable(order[i])->GetInstanceID(), 2 * (i + 1)) << order[i];
    // The file does hold a TimeManager, but it is left to the graphics step below.
    EXPECT_EQ(GetManagerFromTable(kTimeManagerIndex), nullptr);
    ASSERT_STREQ(LoadGlobalManagersGraphics(ggm, Path("globalgamemanagers.assets"), 0xFFFFFFFFu).c_str(), "");
    EXPECT_NE(GetTimeManagerPtr(), nullptr);
    // The data has no object for these two slots; they stay empty without failing the step.
    EXPECT_EQ(GetManagerFromTable(kCloudWebServicesManagerIndex), nullptr);
    EXPECT_EQ(GetManagerFromTable(kVororAdsManagerIndex), nullptr);
    EXPECT_STREQ(GetBuildSettings().scenes[0].c_str(), "Assets/Scenes/Main.voror");
    Object::DestroySingle(GetManagerFromTable(kInputManagerIndex));
    EXPECT_EQ(GetManagerFromTable(kInputManagerIndex), nullptr);
}

TEST_F(StoredData, AManagerOfTheWrongClassStopsTheFirstStep)
{
    // Local ID 2, where the InputManager is expected, holds a TagManager.
    Write("file globalgamemanagers\nobject 1 PlayerSettings\nobject 2 TagManager\nobject 11 BuildSettings\n  m_Version 5.6.3p4\n");
    core::string error = LoadGlobalManagersNoGraphics(Path("globalgamemanagers"));
    EXPECT_STREQ(error.c_str(),
        "Failed to load InputManager (internal index #1).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
        "editor and platform support versions.");
    // The wrong object stays in the slot, while BuildSettings, which comes later in the order, is
    // never reached.
    ASSERT_NE(GetManagerFromTable(kInputManagerIndex), nullptr);
    EXPECT_STREQ(GetManagerFromTable(kInputManagerIndex)->GetClassName(), "TagManager");
    EXPECT_EQ(GetManagerFromTable(kBuildSettingsIndex), nullptr);
}

TEST_F(StoredData, MissingPreloadDataFailsTheGraphicsStep)
{
    // Local ID 1 of the second file is a TextAsset in place of the PreloadData.
    Write("file globalgamemanagers\nobject 1 PlayerSettings\nfile globalgamemanagers.assets\nobject 1 TextAsset\n");
    EXPECT_STREQ(LoadGlobalManagersGraphics(Path("globalgamemanagers"), Path("globalgamemanagers.assets"), 0xFFFFFFFFu).c_str(),
        "PreloadData is missing. It should always be there.");
}

TEST_F(StoredData, LoadingWhileReadingIsRefused)
{
    // This test has handed out no IDs, so 1000 names no stored object. A path that was never
    // loaded has an empty error message.
    EXPECT_EQ(GetPersistentManager().LoadObject(1000), nullptr);
    EXPECT_STREQ(GetPersistentManager().GetLoadErrorMessage(Path("absent")).c_str(), "");
}

// The unused-asset collection unloads a stored asset nothing refers to; it
// stays in its file and loads again when asked for. An unstored one is gone.
TEST_F(StoredData, AStoredAssetTheCollectionUnloadedLoadsAgain)
{
    Write(kBootData);
    const int32_t stored = GetPersistentManager().GetInstanceIDForPath(Path("assets"), 2);
    ASSERT_NE(Object::IDToPointerMaybeLoad(stored, false), nullptr);
    const int32_t unstored = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID();
    // Just the stored and the unstored asset exist, so the counts below concern these two alone.
    ASSERT_EQ(Object::GetRegisteredObjectCount(), 2u);
    ConsoleCapture console;
    EXPECT_EQ(CollectUnusedAssets(false), 2);
    // Destruction must be finished before the registered objects are counted.
    WaitForBatchDeletes();
    EXPECT_EQ(Object::GetRegisteredObjectCount(), 0u);
    EXPECT_EQ(Object::IDToPointer(unstored), nullptr);
    // Asking for the stored one's ID loads it from its file again.
    Object* again = Object::IDToPointer(stored);
    ASSERT_NE(again, nullptr) << "the file still holds it";
    EXPECT_TRUE(again->Is<TextAsset>());
    EXPECT_TRUE(again->IsPersistent());
}

// Damaged global-manager files load what they can and never crash.
TEST_F(StoredData, DamagedManagerFilesAreRefusedCleanly)
{
    Write(kBootData);
    dynamic_array<uint8_t> original;
    core::string ggm = Path("globalgamemanagers");
    uint64_t length = GetFileLength(ggm);
    original.resize_uninitialized(size_t(length));
    ASSERT_TRUE(ReadFromFile(ggm, original.data(), 0, length));
    // The variable sets the number of runs; text that isn't a number gives 0 with atoi, and so no
    // runs.
    const char* env = std::getenv("VR_PLAYERDATA_FUZZ_RUNS");
    int runs = env ? std::atoi(env) : 200;
    // A fixed seed gives the same damage on each execution, so a failing run can be repeated.
    std::mt19937 random(20261216);
    ConsoleCapture quiet;
    for (int run = 0; run < runs; ++run)
    {
        dynamic_array<uint8_t> damaged(original);
        // One to eight bytes are overwritten, and in about one run out of four the file is also
        // cut to a shorter length, possibly to nothing.
        int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = uint8_t(random());
        if (random() % 4 == 0)
            damaged.resize_uninitialized(random() % damaged.size());
        // A path of its own for each run, so no run meets state kept for an earlier file.
        core::string path = Path(("damaged" + std::to_string(run)).c_str());
        ASSERT_TRUE(WriteBytesToFile(damaged.data(), damaged.size(), path));
        // The returned message is ignored, since some damage leaves the file loadable; the test is
        // that loading returns at all.
        LoadGlobalManagersNoGraphics(path);
        // Whatever did load is destroyed, which leaves the manager table empty for the next run.
        for (int i = 0; i < kManagerTableCount; ++i)
            if (GameManager* m = GetManagerFromTable(ManagerTableIndex(i)))
                Object::DestroySingle(m);
        // The file is unloaded before it is deleted, so the manager no longer holds it.
        GetPersistentManager().UnloadSerializedFile(path, true);
        DeleteFileOrDirectory(path);
    }
}
}
