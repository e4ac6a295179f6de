// One frame of the empty player loop (target: under 1% of a 60 Hz frame, 167 us),
// and loading the boot data set against reading its files (target: within 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Files/File.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
// Input for ParsePlayerDataDescription: a "file" line opens a file and the "object" lines after it
// give the number and type of its objects. Here level0 and sharedassets0.assets hold no objects.
const char kBootData[] = R"(
file globalgamemanagers
object 1 PlayerSettings
object 2 InputManager
object 3 TagManager
object 6 ScriptRuntimeManager
object 7 GraphicsSettings
object 8 TimeManager
object 9 DelayedCallManager
object 11 BuildSettings
  scenes Assets/Scenes/Main.voror
  m_Version 5.6.3p4
object 12 QualitySettings
object 20 RuntimeInitializeOnLoadManager
file globalgamemanagers.assets
object 1 PreloadData
file level0
file sharedassets0.assets
)";
// Must match the "file" names in kBootData, because BM_ReadBootFiles opens these names in the
// folder written from it.
const char* const kFiles[] = { "globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets" };

void Start()
{
    StartPlayerDataClasses();
    GameManagerTable::InitializeClasses();
}

std::string BootDataFolder()
{
    // The data is written on the first call; later calls return the same folder, so reading and
    // loading are measured on the same files.
    static std::string folder;
    if (!folder.empty())
        return folder;
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/voror-bench-XXXXXX";
    folder = mkdtemp(pattern);
    PlayerDataDescription description;
    std::string error;
    if (!ParsePlayerDataDescription(kBootData, description, error) || !WritePlayerData(description, folder, error))
        std::fprintf(stderr, "boot data: %s\n", error.c_str());
    return folder;
}

void BM_EmptyPlayerLoopFrame(benchmark::State& state)
{
    Start();
    Object* time = Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    // Reset and Awake run before the time manager goes into the manager table, so the loop finds
    // it initialized there.
    time->Reset();
    time->Awake(kAwakeFromLoad);
    SetManagerInTable(kTimeManagerIndex, static_cast<GameManager*>(time));
    SetManagerInTable(kDelayedCallManagerIndex, static_cast<GameManager*>(calls));
    CreateBehaviourManagers();
    RegisterPlayerLoopCallbacks();
    SetBatchMode(true);
    for (auto _ : state)
        PlayerLoop();
    // The callbacks are cleared before the managers are destroyed, so none stays registered after
    // the objects behind the loop are gone.
    ClearPlayerLoopCallbacks();
    DestroyBehaviourManagers();
    Object::DestroySingle(time);
    Object::DestroySingle(calls);
}
BENCHMARK(BM_EmptyPlayerLoopFrame);

void BM_ReadBootFiles(benchmark::State& state)
{
    std::string folder = BootDataFolder();
    // Kept across rounds: once it has grown to the largest file, resize() no longer allocates and
    // the loop measures mostly file access.
    std::vector<uint8_t> buffer;
    for (auto _ : state)
    {
        for (const char* name : kFiles)
        {
            core::string path((folder + "/" + name).c_str());
            uint64_t length = GetFileLength(path);
            buffer.resize(size_t(length));
            ReadFromFile(path, buffer.data(), 0, length);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
}
BENCHMARK(BM_ReadBootFiles);

void BM_LoadBootData(benchmark::State& state)
{
    Start();
    std::string folder = BootDataFolder();
    core::string ggm((folder + "/globalgamemanagers").c_str());
    core::string assets((folder + "/globalgamemanagers.assets").c_str());
    core::string level((folder + "/level0").c_str());
    core::string shared((folder + "/sharedassets0.assets").c_str());
    for (auto _ : state)
    {
        // Each round starts with a new persistent manager, so nothing loaded in the round before
        // can shorten this one.
        PersistentManager& manager = CreatePersistentManager();
        LoadGlobalManagersNoGraphics(ggm);
        LoadGlobalManagersGraphics(ggm, assets, 0xFFFFFFFFu);
        manager.LoadWholeFile(shared);
        manager.LoadWholeFile(level);
        // Teardown isn't timed, but it has to happen every round: the loaded objects go first,
        // then the manager, and the next round loads from scratch.
        state.PauseTiming();
        DestroyLoadedObjects();
        DestroyPersistentManager();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadBootData);
}
