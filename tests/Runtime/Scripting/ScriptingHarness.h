// Starts the object model and the scripting bridge once per test program and
// stands in for the player loop: a delayed-call queue on an injected clock
// and the three per-frame lists.
#pragma once

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "scripts/engine/EngineApiModule.h"
#include "tests/Runtime/Scripting/TestScripts.h"

// A single shared instance, because the hooks are plain functions with no context argument. Clock,
// frame number, queue and lists carry over from one test to the next, so tests should rely on
// differences, not on absolute values.
class FakePlayer
{
public:
    static FakePlayer& Get()
    {
        static FakePlayer player;
        return player;
    }

    double time = 0;
    int frame = 0;

    // One frame: clock, delayed calls, Update, LateUpdate, safe point.
    void Frame(double deltaTime)
    {
        ++frame;
        time += deltaTime;
        RunDelayedCalls();
        RunList(kScriptUpdateList);
        RunList(kScriptLateUpdateList);
        ScriptRuntime::SafePoint();
    }

    size_t PendingCalls() const { return m_Calls.size(); }
    size_t ListSize(ScriptUpdateList list) const { return m_Lists[list].size(); }

    static const ScriptingPlayerHooks* Hooks()
    {
        // Static, so the pointer handed to the runtime stays valid for the whole program.
        static const ScriptingPlayerHooks hooks = {&CallDelayed, &CancelCallDelayed, &HasCallDelayed, &AddToList, &RemoveFromList, nullptr};
        return &hooks;
    }

private:
    struct Call
    {
        ScriptDelayedFunction function;
        int instanceID;
        double due;
        int dueFrame;
        void* userData;
        float repeatRate;
        ScriptDelayedCleanup cleanup;
        uint64_t sequence;
    };

    static void CallDelayed(ScriptDelayedFunction function, int instanceID, float delay, void* userData, float repeatRate,
                            ScriptDelayedCleanup cleanup, int mode)
    {
        FakePlayer& p = Get();
        // Mode bit 8: not before the next frame.
        const int dueFrame = (mode & 8) ? p.frame + 1 : p.frame;
        // A negative delay counts as zero. The sequence number records the order of the requests
        // and stays with a call when it repeats.
        p.m_Calls.push_back(Call{function, instanceID, p.time + std::max(0.0, double(delay)), dueFrame, userData, repeatRate, cleanup, p.m_Sequence++});
    }

    static void CancelCallDelayed(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData)
    {
        FakePlayer& p = Get();
        std::vector<Call> removed;
        for (size_t i = 0; i < p.m_Calls.size();)
        {
            Call& c = p.m_Calls[i];
            if (c.instanceID == instanceID && c.function == function && (match == nullptr || match(c.userData, matchUserData)))
            {
                removed.push_back(c);
                p.m_Calls.erase(p.m_Calls.begin() + long(i));
            }
            else
                ++i;
        }
        // Cleanups run after the loop, on copies: one that queues or cancels calls would otherwise
        // change m_Calls in the middle of the walk.
        for (Call& c : removed)
            if (c.cleanup)
                c.cleanup(c.userData);
    }

    static bool HasCallDelayed(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData)
    {
        for (const Call& c : Get().m_Calls)
            if (c.instanceID == instanceID && c.function == function && (match == nullptr || match(c.userData, matchUserData)))
                return true;
        return false;
    }

    static void AddToList(ScriptUpdateList list, Behaviour* behaviour, int) { Get().m_Lists[list].push_back(behaviour); }

    static void RemoveFromList(ScriptUpdateList list, Behaviour* behaviour)
    {
        std::vector<Behaviour*>& l = Get().m_Lists[list];
        l.erase(std::remove(l.begin(), l.end(), behaviour), l.end());
    }

    void RunDelayedCalls()
    {
        std::vector<Call> due;
        for (size_t i = 0; i < m_Calls.size();)
        {
            // The tolerance absorbs rounding in the summed clock: twenty-five frames of 0.02 may
            // end just below 0.5, and a call due at 0.5 should still run then.
            if (m_Calls[i].due <= time + 1e-9 && m_Calls[i].dueFrame <= frame)
            {
                due.push_back(m_Calls[i]);
                m_Calls.erase(m_Calls.begin() + long(i));
            }
            else
                ++i;
        }
        // A repeating call is put back at the end of m_Calls, so queue order is not request order.
        // If call 0 repeats while call 1 still waits, the queue holds 1, 0; sorting makes them run
        // as 0, 1.
        std::sort(due.begin(), due.end(), [](const Call& a, const Call& b) { return a.sequence < b.sequence; });
        for (Call& c : due)
        {
            // Due calls were taken out of the queue first, so whatever a function queues waits for
            // a later frame. If the object is gone the function is skipped, but the cleanup below
            // still runs.
            if (Object* o = Object::IDToPointer(c.instanceID))
                c.function(o, c.userData);
            // Looked up again because the function may have destroyed its own object. The next due
            // time counts from the current clock: with a rate of 0.05 and frames of 0.02, a call
            // run at 0.06 is due at 0.11 and runs at 0.12.
            if (c.repeatRate > 0 && Object::IDToPointer(c.instanceID))
            {
                c.due = time + c.repeatRate;
                m_Calls.push_back(c);
            }
            else if (c.cleanup)
                c.cleanup(c.userData);
        }
    }

    void RunList(ScriptUpdateList list)
    {
        // Scripts can change the lists while they run. Walking a copy keeps the loop valid, and
        // the check against the live list skips behaviours removed meanwhile, whose pointers may
        // be dead. One added to this list during the walk waits for the next frame.
        std::vector<Behaviour*> copy = m_Lists[list];
        for (Behaviour* b : copy)
        {
            const std::vector<Behaviour*>& live = m_Lists[list];
            if (std::find(live.begin(), live.end(), b) == live.end())
                continue;
            if (list == kScriptUpdateList)
                b->Update();
            else
                b->LateUpdate();
        }
    }

    std::vector<Call> m_Calls;
    std::vector<Behaviour*> m_Lists[kScriptUpdateListCount];
    uint64_t m_Sequence = 0;
};

// The runtime with "VororEngine.dll" and the modules `registerModules`
// registers, opened as `assemblies`, once per test program.
inline ScriptRuntimeManager& StartScriptingWith(void (*registerModules)(), std::vector<core::string> assemblies)
{
    // The first call decides modules and assemblies for the whole program; later calls return the
    // same manager and ignore their arguments.
    static ScriptRuntimeManager* manager = nullptr;
    if (manager != nullptr)
        return *manager;
    StartObjectModel();
    RegisterEngineApiModule();
    registerModules();
    SetScriptingPlayerHooks(FakePlayer::Hooks());
    const char* argv[] = {"tests"};
    ScriptRuntimeManager::InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv);
    manager = static_cast<ScriptRuntimeManager*>(Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The names are set before Awake, so the manager already has its list of assemblies when it
    // wakes.
    manager->GetAssemblyNames() = std::move(assemblies);
    manager->Awake(kAwakeFromLoad);
    return *manager;
}

inline ScriptRuntimeManager& StartScripting()
{
    return StartScriptingWith(
        [] {
            RegisterTestScriptModule();
            RegisterProbeScriptModule();
        },
        {"VororEngine.dll", "ScriptingTests.dll", "ProbeScripts.dll"});
}

inline ScriptingClassPtr TestClass(const char* name)
{
    // Assembly and namespace are fixed, so this finds test script classes only; call
    // StartScripting first so that the assembly is loaded.
    return Scripting::FindClass("ScriptingTests.dll", "ScriptingTests", name);
}
