// One frame of a rich scene in the player (animators, particle systems and a
// pile of falling boxes) with the player's worker pool on four processors,
// against the same frames with every job run inline on the main thread
// (target: the pool within 0.6x of inline). Each run starts the player on the
// same data and times the same frames of 0.02 s, one physics step each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/GameCode/Player.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// Nothing reads this constant. The attribute makes the compiler keep it, and with it the reference
// to gPlayerDataClipExtras.
[[gnu::used]] static ModuleClassRegistrar* const* const kRichSceneClipExtras = &gPlayerDataClipExtras;

namespace
{
const int kAnimators = 64, kParticleSystems = 24, kBoxes = 180;
// At 0.02 s a frame, 150 frames cover 3 seconds of scene time.
const int kFrames = 150;

// Builds the scene as description text. Objects point at each other by number, so the order in
// which they are written decides the references: changing the objects in a group means changing
// the offsets used in it.
std::string RichSceneData()
{
    std::string text = "file globalgamemanagers\nobject 1 PlayerSettings\n  m_ShowVororSplashScreen 0\nobject 2 InputManager\n"
                       "object 3 TagManager\nobject 7 GraphicsSettings\nobject 8 TimeManager\nobject 9 DelayedCallManager\n"
                       "object 10 PhysicsManager\nobject 11 BuildSettings\n  scenes Assets/Main.voror\n  m_Version 5.6.3p4\n"
                       "object 12 QualitySettings\nobject 20 RuntimeInitializeOnLoadManager\n"
                       "file globalgamemanagers.assets\nobject 1 PreloadData\nfile level0\n";
    // The next free number in level0. Each file numbers its objects from 1 on its own.
    int id = 1;
    // Writes one object under the current number and then advances it. A body passed in is built
    // before the call, so ref(id + 1) in it means the object written right after this one.
    auto object = [&](const std::string& type, const std::string& body) {
        text += "object " + std::to_string(id) + " " + type + "\n" + body;
        return id++;
    };
    auto ref = [](int at) { return "@" + std::to_string(at); };
    for (int i = 0; i < kAnimators; ++i)
    {
        // Each mover takes five numbers. The first has GameObject 1, Transform 2, Animator 3,
        // child GameObject 4 and the child's Transform 5, whose father is 2. The 64 movers use 1
        // to 320.
        const int go = id;
        text += "object " + std::to_string(go) + " GameObject\n  m_Name Mover\n  m_IsActive true\n  m_Component " + ref(go + 1) +
                "\n  m_Component " + ref(go + 2) + "\n";
        // The GameObject above was appended without the lambda, so the number is advanced by hand.
        id = go + 1;
        object("Transform", "");
        // The controller lives in another file, so the reference carries the file name: object 1
        // of sharedassets0.assets, written at the end of this function.
        object("Animator", "  m_Enabled true\n  m_Controller @sharedassets0.assets:1\n  m_CullingMode 0\n");
        object("GameObject", "  m_Name Cube\n  m_IsActive true\n  m_Component " + ref(id + 1) + "\n");
        object("Transform", "  m_Father " + ref(go + 1) + "\n");
    }
    for (int i = 0; i < kParticleSystems; ++i)
    {
        // Three numbers per system: GameObject, Transform, ParticleSystem. The first system starts
        // at 321.
        const int go = id;
        object("GameObject", "  m_Name Sparks\n  m_IsActive true\n  m_Component " + ref(go + 1) + "\n  m_Component " + ref(go + 2) + "\n");
        object("Transform", "");
        object("ParticleSystem", "  m_GameObject " + ref(go) +
                                     "\n  EmissionModule.rateOverTime.scalar 400\n  lengthInSec 5\n  SizeModule.enabled 1\n"
                                     "  NoiseModule.enabled 1\n  ColorModule.enabled 1\n");
    }
    object("GameObject", "  m_Name Ground\n  m_IsActive true\n  m_Component " + ref(id + 1) + "\n  m_Component " + ref(id + 2) + "\n");
    // The ground is 40 units wide, far beyond the pile, whose boxes start between -4.0 and 3.5 in
    // x and z.
    object("Transform", "  m_LocalPosition 0 -1 0\n");
    object("BoxCollider", "  m_Enabled true\n  m_Size 40 1 40\n");
    for (int i = 0; i < kBoxes; ++i)
    {
        const int go = id;
        char position[64];
        // Boxes start in layers of 6 by 6, so 180 make five layers. Box 100 is column 4, row 4 of
        // layer 2, which gives "2.00 3.40 2.00". With unit boxes, the steps of 1.5 and 1.2 leave
        // gaps on all sides, so none overlap at the start.
        std::snprintf(position, sizeof(position), "%.2f %.2f %.2f", (i % 6) * 1.5 - 4.0, 1.0 + (i / 36) * 1.2, ((i / 6) % 6) * 1.5 - 4.0);
        object("GameObject", "  m_Name Box\n  m_IsActive true\n  m_Component " + ref(go + 1) + "\n  m_Component " + ref(go + 2) +
                                 "\n  m_Component " + ref(go + 3) + "\n");
        object("Transform", std::string("  m_LocalPosition ") + position + "\n");
        object("BoxCollider", "  m_Enabled true\n  m_Size 1 1 1\n");
        object("Rigidbody", "  m_Mass 1\n");
    }
    // The curve addresses its target by name, so "Cube" here must match the m_Name of each mover's
    // child.
    text += "file sharedassets0.assets\nobject 1 AnimatorController\n  m_Name Mover\n  layer Base\n  state Slide @2\n  default Slide\n"
            "object 2 AnimationClip\n  m_Name Slide\n  loop\n  curve position Cube\n  key 0 0 0 0 2 0 0 2 0 0\n"
            "  key 1 2 0 0 2 0 0 2 0 0\n";
    return text;
}

const std::string& RichSceneFolder()
{
    // Written once and reused, so the inline run and the pool run start from the same files.
    static std::string folder;
    if (!folder.empty())
        return folder;
    char pattern[] = "/tmp/voror-bench-rich-XXXXXX";
    folder = mkdtemp(pattern);
    // The classes are started before the description is parsed and written.
    StartPlayerDataClasses();
    PlayerDataDescription description;
    std::string error;
    if (!ParsePlayerDataDescription(RichSceneData(), description, error) || !WritePlayerData(description, folder, error))
        std::fprintf(stderr, "rich scene data: %s\n", error.c_str());
    return folder;
}

// The clock follows this frame counter and not real time, so a slow run and a fast run simulate
// the same moments: frame 150 is at 3.0 s in both.
long long s_Frames = 0;
double SteppedClock() { return double(s_Frames) * 0.02; }

// state.range(0): 1 the worker pool, 0 every job inline.
void BM_RichSceneFrame(benchmark::State& state)
{
    const bool pool = state.range(0) != 0;
    core::string data(RichSceneFolder().c_str());
    // Set before the runtime starts, so the worker pool is sized for four processors whatever the
    // machine has.
    SetProcessorCountOverride(4);
    TimeManager::SetClockFunction(&SteppedClock);
    // The counter outlives a run, so it goes back to 0 here; otherwise the second run would start
    // with its clock already advanced.
    s_Frames = 0;
    PlayerInitRuntime();
    // The built-in resources come from the player's own Data/.
    if (!PlayerInitEngineNoGraphics(data, VR_BINARY_DIR "/tools/voror-player") || !PlayerInitEngineGraphics() || !PlayerLoadFirstScene(false))
    {
        state.SkipWithError("the player did not start on the rich scene");
        return;
    }
    if (!pool)
    {
        // The player has already started its pool, so the inline variant takes the job system down
        // again. The background queue is then created anew, so that it exists while the frames
        // run.
        DestroyJobSystem();
        CreateBackgroundJobQueue();
    }
    state.counters["workers"] = double(GetJobQueueWorkerThreadCount());
    for (auto _ : state)
    {
        // Advanced before the loop runs, so even the first timed frame sees a step of 0.02 s.
        ++s_Frames;
        EnginePlayerLoopImpl(true, false);
    }
    // What the frames did: particles alive and how far the pile fell.
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<ParticleSystem>(), found);
    size_t particles = 0;
    for (Object* o : found)
        particles += static_cast<ParticleSystem*>(o)->GetParticleCount();
    state.counters["particles"] = double(particles);
    Object::FindObjectsOfType(TypeOf<Rigidbody>(), found);
    // Starts above any height in the scene, so the first box found replaces it.
    float lowest = 1e9f;
    for (Object* o : found)
        lowest = std::min(lowest, static_cast<Rigidbody*>(o)->GetPosition().y);
    state.counters["lowest box"] = double(lowest);
    // The player shuts down while the stepped clock and the processor override are still in place;
    // both return to their defaults afterwards.
    PlayerCleanup(true);
    PlayerCleanupRuntime();
    TimeManager::SetClockFunction(nullptr);
    SetProcessorCountOverride(0);
}
// The iteration count is fixed because the scene changes as it runs: a count chosen by timing
// would give the variants different stretches of it. Real time is used since the main thread's CPU
// time leaves out work done on the pool's threads.
BENCHMARK(BM_RichSceneFrame)->ArgName("pool")->Arg(0)->Arg(1)->Iterations(kFrames)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
