/*
 * Steps script enumerators and keeps their records alive by counting references. Run makes one
 * MoveNext call, and if the enumerator moved, ProcessYieldedValue reads the yielded value and sets
 * up the way back: a delayed call, an operation's callback, a download or another coroutine's end.
 * Such a wait holds a reference; delayed calls and callbacks come back through ContinueCoroutine
 * and give theirs back through CleanupCoroutine. Release undoes the links when the last reference
 * goes, and the record itself is freed once script code has let go of it too.
 */
#include "Runtime/Scripting/Coroutine.h"

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Main thread only, as every record operation.
size_t g_LiveRecords = 0;
const CoroutineYieldHooks* g_YieldHooks = nullptr;
} // namespace

void SetCoroutineYieldHooks(const CoroutineYieldHooks* hooks)
{
    g_YieldHooks = hooks;
}

const CoroutineYieldHooks* GetCoroutineYieldHooks()
{
    return g_YieldHooks;
}

Coroutine::Coroutine() { ++g_LiveRecords; }
Coroutine::~Coroutine() { --g_LiveRecords; }
size_t Coroutine::LiveRecords() { return g_LiveRecords; }

ScriptingObjectPtr Coroutine::GetEnumerator() const
{
    return Scripting::GetGCHandleObject(enumerator);
}

int Coroutine::Run(Coroutine* c, bool* threw)
{
    // Holds the record through the step, since the script code may stop this very coroutine.
    ++c->refCount;
    const int contextID = c->behaviour ? c->behaviour->GetInstanceID() : 0;
    // Stays 0 when there is no invoker to call, which then counts as a finished enumerator.
    uint8_t moved = 0;
    ScriptingExceptionPtr exception = nullptr;
    if (ScriptingMethodPtr invokeMoveNext = GetCoreScriptingClasses().invokeMoveNext)
    {
        ScriptingInvocation invocation(invokeMoveNext);
        invocation.AddObject(c->GetEnumerator());
        invocation.AddIntPtr(&moved);
        invocation.objectInstanceIDContextForException = contextID;
        invocation.Invoke(&exception);
    }
    // Read before Release, as c may be freed by it. With one reference at the start the step makes
    // it 2; a stop during the step leaves 1, the step's own, so c must not be touched again.
    const int noted = c->refCount;
    Release(c);
    if (noted == 1)
        return 0;
    if (threw)
        *threw = exception != nullptr;
    // A throw ends the stepping without running the waiter, which Release lets go when c's last
    // reference goes.
    if (exception != nullptr)
        return 1;
    if (moved == 0)
    {
        if (Coroutine* w = c->waiter)
        {
            // Both links are cut before w runs: its step may start a new wait, and Release(c) must
            // not give back w's reference a second time.
            w->waitingFor = nullptr;
            c->waiter = nullptr;
            if (w->behaviour != nullptr)
            {
                // Set before w runs, so that a w that yields c again goes straight on instead of
                // waiting for it.
                c->done = true;
                Run(w, nullptr);
            }
            Release(w);
        }
        return 1;
    }
    if (c->behaviour != nullptr)
        c->ProcessYieldedValue();
    return 1;
}

void Coroutine::Queue(int mode, float delay)
{
    // This reference belongs to the delayed call, whose cleanup gives it back; with no hook to
    // take the call it is dropped at once and nothing is queued to resume the coroutine.
    ++refCount;
    const ScriptingPlayerHooks* hooks = GetScriptingPlayerHooks();
    if (hooks == nullptr || hooks->callDelayed == nullptr)
    {
        Release(this);
        return;
    }
    hooks->callDelayed(&Coroutine::ContinueCoroutine, behaviour ? behaviour->GetInstanceID() : 0, delay, this, 0.0f, &Coroutine::CleanupCoroutine,
                       mode);
}

void Coroutine::WaitForOperation(std::shared_ptr<PreloadManagerOperation> operation)
{
    if (operation->IsDone())
    {
        Queue(10, 0.0f);
        return;
    }
    if (operation->HasCompletionCallback())
    {
        DebugLogMessage("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                        0, "", 457, kLogModeError);
        Queue(10, 0.0f);
        return;
    }
    // Only a coroutine the operation will resume holds it: the first yielder
    // keeps its wait when a second one ends or is stopped.
    ++refCount;
    operation->SetCompletionCallback(&Coroutine::ContinueCoroutine, behaviour, this, &Coroutine::CleanupCoroutine);
    // Kept so that Release can clear the callback if the coroutine goes before the operation
    // completes.
    asyncOperation = std::move(operation);
}

void Coroutine::ProcessYieldedValue()
{
    const int contextID = behaviour->GetInstanceID();
    ScriptingInvocation invocation(GetEnumerator(), current);
    invocation.objectInstanceIDContextForException = contextID;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    if (exception != nullptr)
        return;
    if (value.Get() == nullptr)
    {
        Queue(10, 0.0f);
        return;
    }
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = ScriptRuntime::GetObjectClass(value);
    // Classes derived from WaitForSeconds count as it, but the two waits below need the exact
    // class; one derived from them falls through to the later tests.
    if (core.waitForSeconds && ScriptRuntime::IsDerivedFromClass(klass, core.waitForSeconds))
    {
        const float seconds = static_cast<VororEngine::WaitForSeconds*>(value.Get())->m_Seconds;
        if (std::isnan(seconds))
            DebugLogMessage("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", 0, "", 349, kLogModeError);
        Queue(10, seconds);
    }
    else if (core.waitForFixedUpdate && klass == core.waitForFixedUpdate)
        Queue(1, 0.0f);
    else if (core.waitForEndOfFrame && klass == core.waitForEndOfFrame)
        Queue(32, -1.0f);
    else if (common.iEnumerator && ScriptRuntime::IsSubclassOf(klass, common.iEnumerator))
    {
        Coroutine* child = nullptr;
        // The reference stands for the wait on the child; a child that cannot
        // start leaves this one unresumed and must not keep it alive forever.
        ++refCount;
        if (!behaviour->CreateCoroutine(value, nullptr, &child))
        {
            Release(this);
            return;
        }
        if (child != nullptr)
        {
            // The child's mark lets MatchesEnumerator and MatchesCoroutine find it by its waiter
            // too, so a match on the outer coroutine also picks the inner one.
            child->nested = true;
            child->waiter = this;
            nested = true;
            waitingFor = child;
        }
        else
        {
            // Success without a record leaves nothing to wait on, so the wait's reference is
            // undone and a delayed call resumes this coroutine.
            --refCount;
            Queue(10, 0.0f);
        }
    }
    else if (core.coroutine && klass == core.coroutine)
    {
        Coroutine* r = static_cast<Coroutine*>(static_cast<VororEngine::Coroutine*>(value.Get())->m_Ptr);
        // Nothing is left to wait for: the next step runs inside this call, not through the queue.
        if (r == nullptr || r->done)
            ContinueCoroutine(behaviour, this);
        else if (r->waiter != nullptr)
            DebugLogMessage("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!", 0,
                            "", 417, kLogModeLog, contextID);
        else
        {
            ++refCount;
            r->waiter = this;
            waitingFor = r;
        }
    }
    else if (core.www && klass == core.www)
    {
        // A WWW without a download (disposed) leaves the coroutine unresumed.
        ++refCount;
        if (g_YieldHooks == nullptr || g_YieldHooks->waitForDownload == nullptr ||
            !g_YieldHooks->waitForDownload(value, &Coroutine::ContinueCoroutine, behaviour, this, &Coroutine::CleanupCoroutine))
            --refCount;
    }
    else if (std::shared_ptr<PreloadManagerOperation> operation =
                 core.asyncOperation && ScriptRuntime::IsDerivedFromClass(klass, core.asyncOperation) && g_YieldHooks && g_YieldHooks->operationOf
                     ? g_YieldHooks->operationOf(value)
                     : nullptr)
        WaitForOperation(std::move(operation));
    else
        Queue(10, 0.0f);
}

int Coroutine::Release(Coroutine* c)
{
    if (--c->refCount > 0)
        return 1;
    c->done = true;
    // Run has already cut this link when the enumerator finished normally. A waiter still here
    // loses its reference and is not run.
    if (Coroutine* w = c->waiter)
    {
        c->waiter = nullptr;
        w->waitingFor = nullptr;
        Release(w);
    }
    if (Coroutine* f = c->waitingFor)
    {
        f->waiter = nullptr;
        c->waitingFor = nullptr;
    }
    c->RemoveFromList();
    if (std::shared_ptr<PreloadManagerOperation> operation = std::move(c->asyncOperation))
        operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    Scripting::ReleaseAndClearGCHandle(c->enumerator);
    // The script object still points at the record: it stays with a count of 0 until
    // ReleaseFromScript deletes it.
    if (c->isReferencedByScript)
        return 1;
    delete c;
    return 0;
}

int Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* c = static_cast<Coroutine*>(userData);
    // No step runs when the host is gone or is not the coroutine's own.
    if (c->behaviour == nullptr || object != static_cast<Object*>(c->behaviour))
    {
        DebugLogMessage("Coroutine continue failure", 0, "", 65, kLogModeError);
        return true;
    }
    // Resumed, it waits for nothing: its operation (if it waited on one) has completed.
    c->asyncOperation.reset();
    Run(c, nullptr);
    return true;
}

void Coroutine::CleanupCoroutine(void* userData)
{
    Release(static_cast<Coroutine*>(userData));
}

void Coroutine::ReleaseFromScript(Coroutine* c)
{
    if (c == nullptr || !c->isReferencedByScript)
        return;
    // Whichever side lets go last frees the record: with engine references left only the flag is
    // cleared, and Release deletes it later.
    if (c->refCount != 0)
    {
        c->isReferencedByScript = 0;
        return;
    }
    if (c->IsInList())
    {
        DebugLogMessage("coroutine->IsInList()", 0, "", 156, kLogModeError);
        c->RemoveFromList();
    }
    delete c;
}

bool Coroutine::MatchesMethodName(void* coroutine, void* name)
{
    const Coroutine* c = static_cast<const Coroutine*>(coroutine);
    return c->coroutineMethod != nullptr && std::strcmp(ScriptRuntime::GetMethodName(c->coroutineMethod), static_cast<const char*>(name)) == 0;
}

bool Coroutine::MatchesEnumerator(void* coroutine, void* enumerator)
{
    const Coroutine* c = static_cast<const Coroutine*>(coroutine);
    // Without this test a record with no enumerator would match a null argument.
    if (c->enumerator.handle == -1)
        return false;
    if (c->GetEnumerator().Get() == enumerator)
        return true;
    if (c->nested && c->waiter != nullptr)
        return c->waiter->GetEnumerator().Get() == enumerator;
    return false;
}

bool Coroutine::MatchesCoroutine(void* coroutine, void* record)
{
    const Coroutine* c = static_cast<const Coroutine*>(coroutine);
    return c == record || (c->nested && c->waiter == record);
}

bool Coroutine::MatchesAny(void*, void*)
{
    return true;
}
