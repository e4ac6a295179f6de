// A running script enumerator owned by a script component: each step calls
// MoveNext, and the yielded value decides when the next step runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingPlayerHooks.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/IntrusiveList.h"

class ScriptBehaviour;
class PreloadManagerOperation;

// What the engine's bindings tell coroutines of the objects they yield: the
// bindings own the native objects behind those script objects.
struct CoroutineYieldHooks
{
    // The native operation behind a script AsyncOperation, or null.
    std::shared_ptr<PreloadManagerOperation> (*operationOf)(ScriptingObjectPtr operation);
    // Has the download behind a script WWW resume the coroutine once it is
    // done (the continuation, host and cleanup as the delayed calls take
    // them); false when the object holds no download.
    bool (*waitForDownload)(ScriptingObjectPtr download, ScriptDelayedFunction continuation, Object* host, void* coroutine,
                            ScriptDelayedCleanup cleanup);
    // The delayed call such a wait queues for its host.
    ScriptDelayedFunction downloadPoll;
};
void SetCoroutineYieldHooks(const CoroutineYieldHooks* hooks);
// Null until the bindings install them.
const CoroutineYieldHooks* GetCoroutineYieldHooks();

struct Coroutine
{
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Records allocated and not yet freed, across every component.
    static size_t LiveRecords();

    // Membership in the owning component's list.
    IntrusiveListNode<Coroutine> listNode{this};
    ScriptingGCHandle enumerator;
    ScriptingMethodPtr coroutineMethod = nullptr;
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    ScriptBehaviour* behaviour = nullptr;
    int32_t refCount = 1;
    int32_t isReferencedByScript = 0;
    bool done = false;
    Coroutine* waiter = nullptr;
    Coroutine* waitingFor = nullptr;
    // The operation waited on; its completion callback holds a reference.
    std::shared_ptr<PreloadManagerOperation> asyncOperation;
    bool nested = false;

    bool IsInList() const { return listNode.IsInList(); }
    void RemoveFromList() { listNode.Unlink(); }
    ScriptingObjectPtr GetEnumerator() const;

    // One step; 0 when the coroutine was stopped while it ran.
    static int Run(Coroutine* coroutine, bool* threw);
    // Takes one reference away: 1 while the record lives, 0 once freed.
    static int Release(Coroutine* coroutine);
    static int ContinueCoroutine(Object* object, void* userData);
    static void CleanupCoroutine(void* userData);
    static void ReleaseFromScript(Coroutine* coroutine);

    static bool MatchesMethodName(void* coroutine, void* name);
    static bool MatchesEnumerator(void* coroutine, void* enumerator);
    static bool MatchesCoroutine(void* coroutine, void* record);
    static bool MatchesAny(void* coroutine, void* unused);

private:
    void ProcessYieldedValue();
    void Queue(int mode, float delay);
    void WaitForOperation(std::shared_ptr<PreloadManagerOperation> operation);
};

// A component's coroutines, oldest first.
using CoroutineList = IntrusiveList<Coroutine>;
