/*
 * Steps script iterators by hand in place of the engine's coroutine scheduler. Install puts Start
 * and Stop behind the engine's calls; Start takes a routine's first step at once, and StepAll,
 * called after the test has moved the world's time, takes the next one where the wait is over.
 * They share g_Running, which holds the live routines and the end of each timed wait.
 */
#include "tests/scripts/app/framework/CoroutineDouble.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace CoroutineDouble
{
namespace
{
using ScriptRuntime::Object;

Running g_Running;

Object* CurrentOf(Object* e) { return static_cast<ScriptRuntime::IteratorObject*>(e)->current; }

bool IsTrue(Object* boxed) { return boxed && *static_cast<bool*>(ScriptRuntime::Unbox(boxed)); }

void Forget(Object* r)
{
    std::erase(g_Running.routines, r);
    g_Running.resumeAt.erase(r);
}

// One MoveNext; a routine that goes on is kept with the end of its wait.
void Step(Object* r)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(r), "MoveNext", 0);
    ScriptRuntime::ExceptionObject* x = nullptr;
    Object* more = ScriptRuntime::Invoke(m, r, nullptr, &x);
    EXPECT_EQ(x, nullptr) << ScriptRuntime::DescribeException(x);
    if (!IsTrue(more))
    {
        Forget(r);
        return;
    }
    if (std::find(g_Running.routines.begin(), g_Running.routines.end(), r) == g_Running.routines.end()) g_Running.routines.push_back(r);
    // The old end goes first, so a routine that now yields something else is not held by it. A
    // wait of 0.3 s yielded at time 0.2 is stored as 0.5.
    g_Running.resumeAt.erase(r);
    Object* current = CurrentOf(r);
    if (current && ScriptRuntime::IsInstance(current, EngineDouble::EngineClassNamed("WaitForSeconds")))
        g_Running.resumeAt[r] = EngineDouble::TheWorld().time + static_cast<VororEngine::WaitForSeconds*>(current)->m_Seconds;
}

Object* Start(Object*, Object* routine)
{
    Step(routine);
    return nullptr;
}

void Stop(Object*, Object* routine) { Forget(routine); }
} // namespace

Running& TheRunning() { return g_Running; }

void Install()
{
    g_Running = Running{};
    EngineDouble::Add<&Start>("VororEngine.ScriptBehaviour::StartCoroutine_Auto_Internal");
    EngineDouble::Add<&Stop>("VororEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto");
}

void StepAll()
{
    // A copy, because a step can start, end or stop routines and so change the list. A routine
    // started during the pass waits for the next one.
    const std::vector<Object*> routines = g_Running.routines;
    for (Object* r : routines)
    {
        if (std::find(g_Running.routines.begin(), g_Running.routines.end(), r) == g_Running.routines.end()) continue; // stopped meanwhile
        // Strictly less, so a wait ends on the frame that lands exactly on its end.
        if (auto at = g_Running.resumeAt.find(r); at != g_Running.resumeAt.end() && EngineDouble::TheWorld().time < at->second) continue;
        // Whatever was yielded is asked by method name; null, or an object without that method,
        // holds nothing back.
        if (Object* wait = CurrentOf(r))
            if (const ScriptRuntime::Method* keep = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(wait), "get_keepWaiting", 0))
                if (IsTrue(ScriptRuntime::Invoke(keep, wait, nullptr, nullptr))) continue;
        Step(r);
    }
}
} // namespace CoroutineDouble
