/*
 * Drives the playable graphs from ten player-loop hooks. Play, stop and destroy requests go onto
 * an atomic stack, and a phase hook drains it first, moves the graphs between the playing and
 * stopped lists and rebuilds the per-phase schedule. The hook then evaluates the phase's graphs,
 * job-safe ones in parallel and the rest in turn, and ends with the batch callbacks their outputs
 * registered. Time hooks fill the frame or fixed-step record and advance the graphs' frame ids, so
 * they have to run before the phases that read them. A separate table maps script classes to their
 * callback methods through small integer indices that playables keep.
 */
#include "Runtime/Animation/Director/DirectorManager.h"

#include "Runtime/Animation/Director/DirectorMemory.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayablePorts.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"

// Must stay in the order of the enum in ScriptPlayableMethods: ResolveScriptMethods uses one
// number both to pick the name here and to store the method found for it.
const char* const ScriptPlayableMethods::kNames[kMethodCount] = { "PrepareFrame", "ProcessFrame", "OnDestroy", "OnPlayStateChanged",
    "OnGraphStart", "OnGraphStop" };

const int DirectorManager::kHookSlots[10] = { 32, 37, 40, 45, 58, 61, 63, 71, 74, 89 };
// Slots 1-34 run before the fixed steps, 35-47 in each, 48-109 after them;
// the player loop's step tables map each to its field (a test holds the two together).
const int DirectorManager::kHookFields[10] = { 31, 35, 38, 43, 57, 60, 62, 74, 76, 87 };

namespace
{
// A posted request: the graph in payload word 0, the kind in word 1.
struct GraphCommand
{
    // A raw pointer, set to null while a batch is applied if an earlier request in that batch
    // destroyed the graph.
    PlayableGraph* graph;
    int32_t kind;
};

// What the player tells the hooks about each frame.
DirectorFrameFacts (*s_ReadFacts)() = nullptr;
// The loop last given to InstallPlayerLoopHooks. It is not owned, yet the manager's destructor
// writes to its fields, so it must still exist then.
PlayerLoopCallbacks* s_HookedLoop = nullptr;

// A loop callback takes no arguments, so the slot is a template argument and each slot gets a
// function of its own. Until a reader is installed the default facts apply: a playing frame with
// all deltas zero.
template<int Slot>
void DirectorHook()
{
    GetDirectorManager().RunHook(Slot, s_ReadFacts != nullptr ? s_ReadFacts() : DirectorFrameFacts());
}

// Parallel to kHookSlots and kHookFields: the third entry runs slot 40 and is written to field 38.
// A new hook needs an entry in all three tables and a case in RunHook.
const PlayerLoopCallback kHooks[10] = { &DirectorHook<32>, &DirectorHook<37>, &DirectorHook<40>, &DirectorHook<45>, &DirectorHook<58>,
    &DirectorHook<61>, &DirectorHook<63>, &DirectorHook<71>, &DirectorHook<74>, &DirectorHook<89> };

// A plain function, so that the constructor and destructor can register and unregister the same
// pointer.
void ClearMethodCacheAtShutdown()
{
    GetDirectorManager().ClearScriptMethodCache();
}

// Job body for one entry of a phase's job list. It takes the time from the entry and leaves
// NotifyChangedOutputs to EvaluatePhase, which calls it after all jobs have finished.
void EvaluateScheduledGraph(void* userData, unsigned index)
{
    GraphScheduleEntry& entry = static_cast<GraphScheduleEntry*>(userData)[index];
    entry.graph->EvaluateOutputs(kEvaluateFrame, DirectorManager::DeltaForTimeMode(entry.time, entry.graph->GetTimeMode()));
}

// Made with the engine's static objects, or on first use before that.
DirectorManager* s_Manager = nullptr;

void CreateManager(void*)
{
    // GetDirectorManager may have made the manager already; a second one would lose the graphs and
    // hooks of the first.
    if (s_Manager == nullptr)
        s_Manager = DirectorNew<DirectorManager>();
}

void DestroyManager(void*)
{
    // The pointer is cleared only after the destructor has run, so a call to GetDirectorManager
    // during destruction still finds this object instead of making another.
    DirectorDelete(s_Manager);
    s_Manager = nullptr;
}

StaticInitializerRegistration s_ManagerRegistration(&CreateManager, &DestroyManager, 1);
} // namespace

// Creation takes no lock, so the first call has to be over before several threads use the manager.
DirectorManager& GetDirectorManager()
{
    if (s_Manager == nullptr)
        CreateManager(nullptr);
    return *s_Manager;
}

DirectorManager::DirectorManager()
{
    for (int phase = 0; phase < kPhaseCount; ++phase)
    {
        // The lists are array members that start with the default label, so each is replaced by an
        // empty one under the director's label.
        m_JobLists[phase] = dynamic_array<GraphScheduleEntry>(kMemDirector);
        m_SerialLists[phase] = dynamic_array<GraphScheduleEntry>(kMemDirector);
        m_PhaseCallbacks[phase] = dynamic_array<PhaseCallbackBatch>(kMemDirector);
    }
    GlobalCallbacks::Get()[kPlayerQuitList].Register(&ClearMethodCacheAtShutdown);
}

DirectorManager::~DirectorManager()
{
    GlobalCallbacks::Get()[kPlayerQuitList].Unregister(&ClearMethodCacheAtShutdown);
    // Clears just the fields that still hold the manager's own hook; a callback that someone else
    // has put there since stays.
    if (s_HookedLoop != nullptr)
        for (int i = 0; i < 10; ++i)
            if (s_HookedLoop->fields[kHookFields[i]] == kHooks[i])
                s_HookedLoop->fields[kHookFields[i]] = nullptr;
    s_HookedLoop = nullptr;
    // Requests still waiting are dropped without being applied; only their nodes are freed.
    while (AtomicNode* node = m_Requests.Pop())
        FreeMemory(node, kMemTempJobAlloc);
    m_Playing.Clear();
    m_Stopped.Clear();
}

void DirectorManager::InstallPlayerLoopHooks(PlayerLoopCallbacks& loop, DirectorFrameFacts (*readFacts)())
{
    s_ReadFacts = readFacts;
    s_HookedLoop = &loop;
    for (int i = 0; i < 10; ++i)
        loop.fields[kHookFields[i]] = kHooks[i];
}

// The graph starts on the stopped list and so is in no schedule until a play request for it has
// been applied.
PlayableGraph* DirectorManager::CreateGraph()
{
    PlayableGraph* graph = DirectorNew<PlayableGraph>();
    m_Stopped.PushBack(graph->ListNode());
    return graph;
}

// Only queues: the graph, its list and the schedule stay as they are until ApplyPendingCommands
// runs. The graph is held by raw pointer until then, and a null graph is skipped when the request
// is applied.
void DirectorManager::PostRequest(PlayableGraph* graph, int32_t kind)
{
    AtomicNode* node = new (AllocateMemory(sizeof(AtomicNode), alignof(AtomicNode), kMemTempJobAlloc)) AtomicNode();
    node->data[0] = graph;
    // The kind travels as a pointer-sized integer, not as an address: a destroy request stores the
    // value 2, and ApplyPendingCommands casts it back.
    node->data[1] = reinterpret_cast<void*>(intptr_t(kind));
    m_Requests.Push(node);
}

void DirectorManager::ApplyPendingCommands()
{
    bool applied = false;
    // Applying a request evaluates the graph, which can post further requests; the next round
    // picks those up. The limit of ten rounds keeps graphs that post on every evaluation from
    // holding the frame forever, and what remains waits for the next call.
    for (int round = 0; round < kMaxRequestRounds; ++round)
    {
        dynamic_array<GraphCommand> commands(kMemTempAlloc);
        // The whole stack is emptied before anything is applied, because the posting order is
        // known only once the batch is complete.
        while (AtomicNode* node = m_Requests.Pop())
        {
            commands.push_back(GraphCommand{ static_cast<PlayableGraph*>(node->data[0].Load()), int32_t(intptr_t(node->data[1].Load())) });
            node->~AtomicNode();
            FreeMemory(node, kMemTempJobAlloc);
        }
        if (commands.empty())
            break;
        applied = true;
        // Popped last-posted first: walked backwards they apply in posting order.
        for (size_t i = commands.size(); i-- > 0;)
        {
            GraphCommand command = commands[i];
            if (command.graph == nullptr)
                continue;
            ApplyCommand(*command.graph, command.kind);
            // The graph's memory is gone now. Entries below i were posted later, so a play request
            // posted after the destroy in this batch is blanked instead of reaching a dead
            // pointer.
            if (command.kind == kGraphRequestDestroy)
                for (size_t j = 0; j < i; ++j)
                    if (commands[j].graph == command.graph)
                        commands[j].graph = nullptr;
        }
    }
    // The schedule holds raw graph and output pointers, so it must be rebuilt before the next
    // phase reads it. Without requests the old one is kept.
    if (applied)
        RebuildSchedule();
}

void DirectorManager::ApplyCommand(PlayableGraph& graph, int32_t kind)
{
    // The graph leaves its list first and joins the new one only after its evaluation, so while
    // the start or stop is being reported it is on neither.
    graph.ListNode().Unlink();
    graph.IncrementFrameId();
    switch (kind)
    {
        case kGraphRequestPlay:
            graph.EvaluateOutputs(kEvaluateGraphStarted, 0.0);
            m_Playing.PushBack(graph.ListNode());
            break;
        case kGraphRequestStop:
            graph.EvaluateOutputs(kEvaluateGraphStopped, 0.0);
            m_Stopped.PushBack(graph.ListNode());
            break;
        case kGraphRequestDestroy:
            graph.EvaluateOutputs(kEvaluateGraphDestroyed, 0.0);
            DeleteGraph(graph);
            break;
        default:
            break;
    }
}

// Ends the playables first, then the outputs, then the handle slot and last the graph's own
// memory.
void DirectorManager::DeleteGraph(PlayableGraph& graph)
{
    IntrusiveList<Playable>& playables = graph.GetPlayables();
    // The walk reads p's list node after DestroyPlayable, so that call has to leave p allocated
    // and linked. Playables are therefore freed in a separate step after the loop.
    for (Playable* p = playables.Front(); p != nullptr; p = playables.After(p->ListNode()))
        if (!p->IsDestroyed())
            graph.DestroyPlayable(p->GetHandle());
    graph.DeletePendingPlayables();
    graph.DeleteOutputs();
    ReleaseHandleSlot(kGraphHandleKind, graph.GetHandleSlot());
    // The slot has been given back, so the graph must not hold on to it when its destructor runs.
    graph.ForgetHandleSlot();
    DirectorDelete(&graph);
}

void DirectorManager::RebuildSchedule()
{
    for (int phase = 0; phase < kPhaseCount; ++phase)
    {
        m_JobLists[phase].clear();
        m_SerialLists[phase].clear();
        m_PhaseCallbacks[phase].clear();
    }
    dynamic_array<GraphCallbackEntry> callbacks(kMemTempAlloc);
    for (PlayableGraph* graph = m_Playing.Front(); graph != nullptr; graph = m_Playing.After(graph->ListNode()))
    {
        const int phase = graph->GetPhase();
        // A graph whose phase is outside 0 to 6 is not evaluated by the hooks, and its outputs'
        // callbacks are left out too.
        if (phase < 0 || phase >= kPhaseCount)
            continue;
        GraphScheduleEntry entry{ TimeOfPhase(phase), graph };
        (graph->HasFlag(PlayableGraph::kJobSafe) ? m_JobLists[phase] : m_SerialLists[phase]).push_back(entry);
        IntrusiveList<PlayableOutput>& outputs = graph->GetOutputs();
        for (PlayableOutput* output = outputs.Front(); output != nullptr; output = outputs.After(output->ListNode()))
        {
            callbacks.clear();
            output->RegisterGraphCallbacks(callbacks);
            for (const GraphCallbackEntry& c : callbacks)
            {
                if (c.phase < 0 || c.phase >= kPhaseCount)
                    continue;
                dynamic_array<PhaseCallbackBatch>& batches = m_PhaseCallbacks[c.phase];
                PhaseCallbackBatch* batch = nullptr;
                // Outputs that share a callback in a phase share a batch, even across graphs: two
                // graphs with one output each and the same callback give one call with two
                // outputs. Batches keep the order in which their callbacks were first met.
                for (PhaseCallbackBatch& b : batches)
                    if (b.callback == c.callback)
                    {
                        batch = &b;
                        break;
                    }
                if (batch == nullptr)
                {
                    batches.push_back(PhaseCallbackBatch());
                    batch = &batches.back();
                    batch->callback = c.callback;
                }
                batch->outputs.push_back(output);
            }
        }
    }
}

// Modes other than these three give zero, so the graph is still evaluated but its time stands
// still.
double DirectorManager::DeltaForTimeMode(const DirectorTimeRecord& time, int32_t mode)
{
    switch (mode)
    {
        case kTimeModeClock:
            return time.clockDelta;
        case kTimeModeGameTime:
            return time.deltaTime;
        case kTimeModeUnscaledGameTime:
            return time.unscaledDeltaTime;
        default:
            return 0.0;
    }
}

void DirectorManager::UpdateTime(DirectorTimeRecord& record, float timeScale, float deltaTime, float unscaledDeltaTime, int firstPhase,
    int endPhase)
{
    GetPlayablePortsPool().Refill();
    record.timeScale = timeScale;
    record.deltaTime = deltaTime;
    record.unscaledDeltaTime = unscaledDeltaTime;
    // With no clock position the mode-0 delta is the record's delta time.
    record.clockDelta = record.deltaTime;
    // Frame ids move on here and not in EvaluatePhase. With two fixed steps in a frame, graphs of
    // phases 0 and 1 get two new ids, one for each step.
    for (int phase = firstPhase; phase < endPhase; ++phase)
    {
        for (GraphScheduleEntry& e : m_JobLists[phase])
            e.graph->IncrementFrameId();
        for (GraphScheduleEntry& e : m_SerialLists[phase])
            e.graph->IncrementFrameId();
    }
}

void DirectorManager::UpdateFrameTime(float timeScale, float deltaTime, float unscaledDeltaTime)
{
    // Phases 2 to 6 run on frame time and phases 0 and 1 on fixed time. These ranges have to agree
    // with TimeOfPhase.
    UpdateTime(m_FrameTime, timeScale, deltaTime, unscaledDeltaTime, 2, kPhaseCount);
}

void DirectorManager::UpdateFixedTime(float timeScale, float fixedDeltaTime, float unscaledDeltaTime)
{
    UpdateTime(m_FixedTime, timeScale, fixedDeltaTime, unscaledDeltaTime, 0, 2);
}

void DirectorManager::EvaluatePhase(int phase)
{
    const DirectorTimeRecord& time = TimeOfPhase(phase);
    dynamic_array<GraphScheduleEntry>& jobs = m_JobLists[phase];
    if (!jobs.empty())
    {
        // A job sees only the array and its index, and the time stored when the schedule was built
        // is out of date, so each entry gets the current record.
        for (GraphScheduleEntry& e : jobs)
            e.time = time;
        if (GetJobQueue() != nullptr)
        {
            JobFence fence;
            ScheduleJobForEach(fence, &EvaluateScheduledGraph, jobs.data(), unsigned(jobs.size()), nullptr, kScheduleImmediate);
            // The jobs point into the list's storage, so the list must not change before this wait
            // ends. The serial graphs start only after it.
            SyncFence(fence);
        }
        else
        {
            for (unsigned i = 0; i < jobs.size(); ++i)
                EvaluateScheduledGraph(jobs.data(), i);
        }
    }
    for (GraphScheduleEntry& e : m_SerialLists[phase])
    {
        e.graph->EvaluateOutputs(kEvaluateFrame, DeltaForTimeMode(time, e.graph->GetTimeMode()));
        e.graph->NotifyChangedOutputs();
    }
    // Change notices for the job graphs are sent from the calling thread, after the serial graphs
    // have been evaluated and notified.
    for (GraphScheduleEntry& e : jobs)
        e.graph->NotifyChangedOutputs();
}

void DirectorManager::RunPhaseCallbacks(int phase)
{
    const dynamic_array<PhaseCallbackBatch>& batches = m_PhaseCallbacks[phase];
    if (batches.empty())
        return;
    // A copy: a callback may change the schedule under us.
    dynamic_array<DirectorPhaseCallback> callbacks(kMemTempAlloc);
    // For each callback, the end of its outputs in the flat list. Batches of two and three outputs
    // give ends 2 and 5, so the second view starts at 2 and has length 3.
    dynamic_array<size_t> ends(kMemTempAlloc);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (const PhaseCallbackBatch& b : batches)
    {
        callbacks.push_back(b.callback);
        for (PlayableOutput* o : b.outputs)
            outputs.push_back(o);
        ends.push_back(outputs.size());
    }
    size_t begin = 0;
    for (size_t i = 0; i < callbacks.size(); ++i)
    {
        const dynamic_array<PlayableOutput*> view(outputs.data() + begin, ends[i] - begin, kMemTempAlloc);
        callbacks[i](view);
        begin = ends[i];
    }
}

// Collects the callbacks of all outputs before calling the first. It reads the graph directly
// rather than the schedule, so the graph need not be playing.
void DirectorManager::RunOutputCallbacksNow(PlayableGraph& graph)
{
    struct Entry
    {
        DirectorPhaseCallback callback;
        PlayableOutput* output;
    };
    dynamic_array<Entry> perPhase[kPhaseCount];
    for (dynamic_array<Entry>& list : perPhase)
        list = dynamic_array<Entry>(kMemTempAlloc);
    dynamic_array<GraphCallbackEntry> callbacks(kMemTempAlloc);
    IntrusiveList<PlayableOutput>& outputs = graph.GetOutputs();
    for (PlayableOutput* output = outputs.Front(); output != nullptr; output = outputs.After(output->ListNode()))
    {
        callbacks.clear();
        output->RegisterGraphCallbacks(callbacks);
        for (const GraphCallbackEntry& c : callbacks)
            if (c.phase >= 0 && c.phase < kPhaseCount)
                perPhase[c.phase].push_back(Entry{ c.callback, output });
    }
    dynamic_array<PlayableOutput*> batch(kMemTempAlloc);
    for (dynamic_array<Entry>& list : perPhase)
        for (size_t i = 0; i < list.size(); ++i)
        {
            const DirectorPhaseCallback callback = list[i].callback;
            if (callback == nullptr)
                continue;
            batch.clear();
            // Gathers all outputs of this callback and blanks their entries, so that later values
            // of i skip them. For callbacks A, B, A this calls A with the first and third output,
            // then B with the second.
            for (size_t j = i; j < list.size(); ++j)
                if (list[j].callback == callback)
                {
                    batch.push_back(list[j].output);
                    list[j].callback = nullptr;
                }
            callback(batch);
        }
}

// Requests come first, so that a graph asked to play is already evaluated in this phase and a
// destroyed one is out of the schedule before it is read.
void DirectorManager::RunPhaseHook(int phase)
{
    ApplyPendingCommands();
    EvaluatePhase(phase);
    RunPhaseCallbacks(phase);
}

void DirectorManager::RunHook(int slot, const DirectorFrameFacts& facts)
{
    switch (slot)
    {
        // Slots 32 and 37 set the times that the later phase slots use. Slots 40 and 45 run the
        // fixed phases 0 and 1; 58, 61 and 63 run phases 2 to 4.
        case 32:
            UpdateFrameTime(facts.timeScale, facts.deltaTime, facts.unscaledDeltaTime);
            break;
        case 37:
            UpdateFixedTime(facts.timeScale, facts.fixedDeltaTime, facts.unscaledDeltaTime);
            break;
        case 40:
        case 45:
        case 58:
        case 61:
        case 63:
            if (facts.playingFrame)
                RunPhaseHook(slot == 40 ? 0 : slot == 45 ? 1 : slot == 58 ? 2 : slot == 61 ? 3 : 4);
            break;
        case 71:
            if (facts.playingFrame)
                RunPhaseHook(5);
            // Runs on frames that are not playing as well, so playables waiting for deletion and
            // posted requests do not pile up while phases are skipped.
            for (PlayableGraph* graph = m_Playing.Front(); graph != nullptr; graph = m_Playing.After(graph->ListNode()))
                graph->DeletePendingPlayables();
            ApplyPendingCommands();
            break;
        case 74:
            if (facts.playingFrame)
                break;
            // On a frame that is not playing no phase up to 5 runs, so graphs that asked for an
            // evaluation get one here with a zero delta.
            for (PlayableGraph* graph = m_Playing.Front(); graph != nullptr; graph = m_Playing.After(graph->ListNode()))
                if (graph->HasFlag(PlayableGraph::kEvaluationRequested))
                    graph->Evaluate(0.0);
            ApplyPendingCommands();
            break;
        case 89:
            if (facts.playerUnpaused && facts.deviceValid)
                RunPhaseHook(6);
            break;
        default:
            break;
    }
}

// Returns a positive table index, or -1 for a null class or one without callbacks. It never
// returns 0, which Playable uses for "not looked up yet".
int16_t DirectorManager::ResolveScriptMethods(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return -1;
    if (auto found = m_ScriptClassMap.find(klass); found != m_ScriptClassMap.end())
        return found->second;
    const ScriptingClassPtr scriptPlayable = GetCoreScriptingClasses().scriptPlayable;
    // Ends up as the script playable base class or, if the class does not derive from it, as its
    // topmost ancestor. Methods declared on that class or above do not count as callbacks.
    ScriptingClassPtr stop = klass;
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptRuntime::GetParentClass(c))
    {
        stop = c;
        if (c == scriptPlayable)
            break;
    }
    ScriptingClassPtr key = klass;
    // Generic classes are passed over up to the first ancestor that is not generic. The search
    // starts there and the result is stored under that ancestor, so they share its entry.
    while (key != stop && (ScriptRuntime::IsClassGenericInstance(key) || ScriptRuntime::IsClassGenericDefinition(key)))
        key = ScriptRuntime::GetParentClass(key);
    if (auto found = m_ScriptClassMap.find(key); found != m_ScriptClassMap.end())
        return found->second;
    ScriptPlayableMethods methods;
    bool any = false;
    // Each callback is looked for from the key class upwards, so the most derived declaration wins
    // and the six may come from different classes.
    for (int m = 0; m < ScriptPlayableMethods::kMethodCount; ++m)
        for (ScriptingClassPtr c = key; c != nullptr && c != stop; c = ScriptRuntime::GetParentClass(c))
            if (const ScriptRuntime::Method* method = ScriptRuntime::FindMethod(c, ScriptPlayableMethods::kNames[m], -1, false))
            {
                methods.methods[m] = method;
                any = true;
                break;
            }
    int16_t index = -1;
    if (any && m_ScriptMethods.size() >= kMaxScriptMethodEntries)
    {
        // The index is 16 bits wide: one more entry would wrap it onto another class's.
        if (!m_ReportedMethodTableFull)
            DebugLogMessage("Too many script playable classes: the callbacks of further classes will not be called", 0, "", 0, kLogModeError);
        m_ReportedMethodTableFull = true;
    }
    else if (any)
    {
        m_ScriptMethods.push_back(methods);
        // The size already includes the new entry: the first class in generation 0 gets 4. The
        // largest value, 8191 * 4 + 3 = 32767, just fits 16 bits.
        index = int16_t(m_ScriptMethods.size() * 4 + m_MethodTableGeneration);
    }
    // A result of -1 is stored as well, so a class without callbacks is searched only once.
    m_ScriptClassMap[key] = index;
    return index;
}

// The low two bits must match the current generation; the rest is the position plus one. In
// generation 1, index 9 gives 9 / 4 - 1 = 1, the second entry. The reference points into the
// table, so a later ResolveScriptMethods may invalidate it.
const ScriptPlayableMethods& DirectorManager::GetScriptMethods(int16_t index) const
{
    if (index <= 0 || (index & 3) != m_MethodTableGeneration)
        return m_EmptyMethods;
    const size_t position = size_t(index / 4) - 1;
    return position < m_ScriptMethods.size() ? m_ScriptMethods[position] : m_EmptyMethods;
}

void DirectorManager::ClearScriptMethodCache()
{
    m_ScriptClassMap.clear();
    m_ScriptMethods.clear();
    // Indices that playables still hold carry the old generation and now lead to the empty
    // methods, not to whichever class takes their position next.
    m_MethodTableGeneration = uint8_t((m_MethodTableGeneration + 1) % 4);
    m_ReportedMethodTableFull = false;
}
