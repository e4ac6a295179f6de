// The director manager: the one engine-wide object that runs every playable
// graph from the player loop. It reads the frame and fixed-step times, applies
// the graphs' pending play, stop and destroy requests, prepares the playables
// of every playing graph once per frame in the graph's phase (in parallel jobs
// where the graph allows it) and calls the batch callbacks the outputs
// registered. It also keeps the six script callbacks of each script playable
// class, looked up once per class.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Utilities/IntrusiveList.h"
#include "Runtime/Animation/Director/PlayableOutput.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/AtomicContainers.h"

class PlayableGraph;
struct PlayerLoopCallbacks;

enum GraphRequestKind : int32_t
{
    kGraphRequestPlay = 0,
    kGraphRequestStop = 1,
    kGraphRequestDestroy = 2
};

struct DirectorTimeRecord
{
    float timeScale = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    // An external clock: nothing feeds it, so mode 0 runs on the delta time.
    uint64_t previousClockPosition = 0;
    uint64_t clockPosition = 0;
    uint32_t clockRate = 0;
    uint32_t clockBufferSize = 0;
    double clockDelta = 0;
    double clockSmoothing = 0;
};

struct GraphScheduleEntry
{
    DirectorTimeRecord time;
    PlayableGraph* graph;
};

struct PhaseCallbackBatch
{
    DirectorPhaseCallback callback = nullptr;
    dynamic_array<PlayableOutput*> outputs{ kMemDynamicArray };
};

struct ScriptPlayableMethods
{
    enum { kPrepareFrame, kProcessFrame, kOnDestroy, kOnPlayStateChanged, kOnGraphStart, kOnGraphStop, kMethodCount };
    static const char* const kNames[kMethodCount];
    ScriptingMethodPtr methods[kMethodCount] = {};
};

// What the player loop tells the hooks about the current frame.
struct DirectorFrameFacts
{
    bool playingFrame = true;
    bool playerUnpaused = true;
    bool deviceValid = true;
    float timeScale = 1.0f;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0;
};

class DirectorManager
{
public:
    enum { kPhaseCount = 7, kMaxRequestRounds = 10 };
    // The player-loop slots (counted in run order) the manager hooks, and the
    // loop's fields that run them.
    static const int kHookSlots[10];
    static const int kHookFields[10];

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // A new stopped graph; the caller takes its handle.
    PlayableGraph* CreateGraph();
    // Safe from any thread; applied at the next hook.
    void PostRequest(PlayableGraph* graph, int32_t kind);
    void ApplyPendingCommands();
    void RebuildSchedule();
    void EvaluatePhase(int phase);
    void RunPhaseCallbacks(int phase);
    // One immediate evaluation's callbacks: per phase, each callback once with its outputs.
    void RunOutputCallbacksNow(PlayableGraph& graph);

    void UpdateFrameTime(float timeScale, float deltaTime, float unscaledDeltaTime);
    void UpdateFixedTime(float timeScale, float fixedDeltaTime, float unscaledDeltaTime);
    const DirectorTimeRecord& GetFrameTime() const { return m_FrameTime; }
    const DirectorTimeRecord& GetFixedTime() const { return m_FixedTime; }
    static double DeltaForTimeMode(const DirectorTimeRecord& time, int32_t mode);

    // What the hook at this player-loop slot does on a frame with these facts.
    void RunHook(int slot, const DirectorFrameFacts& facts);
    // Puts the ten hooks into the player loop; each reads its frame's facts
    // through `readFacts` and runs the manager's hook (made on first use).
    static void InstallPlayerLoopHooks(PlayerLoopCallbacks& loop, DirectorFrameFacts (*readFacts)());

    int16_t ResolveScriptMethods(ScriptingClassPtr klass);
    const ScriptPlayableMethods& GetScriptMethods(int16_t index) const;
    void ClearScriptMethodCache();
    // Past this many classes the 16-bit index would wrap: later classes get no callbacks.
    enum { kMaxScriptMethodEntries = 8191 };

    IntrusiveList<PlayableGraph>& GetPlayingGraphs() { return m_Playing; }
    IntrusiveList<PlayableGraph>& GetStoppedGraphs() { return m_Stopped; }
    const dynamic_array<GraphScheduleEntry>& GetJobList(int phase) const { return m_JobLists[phase]; }
    const dynamic_array<GraphScheduleEntry>& GetSerialList(int phase) const { return m_SerialLists[phase]; }
    const dynamic_array<PhaseCallbackBatch>& GetPhaseCallbacks(int phase) const { return m_PhaseCallbacks[phase]; }

private:
    void RunPhaseHook(int phase);
    // Refills the port pool, fills the record and moves on the frame ids of the phases' graphs.
    void UpdateTime(DirectorTimeRecord& record, float timeScale, float deltaTime, float unscaledDeltaTime, int firstPhase, int endPhase);
    void ApplyCommand(PlayableGraph& graph, int32_t kind);
    void DeleteGraph(PlayableGraph& graph);
    const DirectorTimeRecord& TimeOfPhase(int phase) const { return phase <= 1 ? m_FixedTime : m_FrameTime; }

    DirectorTimeRecord m_FrameTime;
    DirectorTimeRecord m_FixedTime;
    dynamic_array<GraphScheduleEntry> m_JobLists[kPhaseCount];
    dynamic_array<GraphScheduleEntry> m_SerialLists[kPhaseCount];
    dynamic_array<PhaseCallbackBatch> m_PhaseCallbacks[kPhaseCount];
    std::map<ScriptingClassPtr, int16_t> m_ScriptClassMap;
    dynamic_array<ScriptPlayableMethods> m_ScriptMethods{ kMemDirector };
    ScriptPlayableMethods m_EmptyMethods;
    IntrusiveList<PlayableGraph> m_Playing;
    IntrusiveList<PlayableGraph> m_Stopped;
    uint8_t m_MethodTableGeneration = 0;
    bool m_ReportedMethodTableFull = false;
    AtomicStack m_Requests;
};

// The manager, made on first use (or with the engine's static objects).
DirectorManager& GetDirectorManager();
