/*
 * Holds one process-wide hooks pointer; the release store pairs with the acquire load to publish
 * the table's contents.
 */
#include "Runtime/Scripting/ScriptingPlayerHooks.h"

#include <atomic>

namespace
{
std::atomic<const ScriptingPlayerHooks*> gHooks{nullptr};
}

void SetScriptingPlayerHooks(const ScriptingPlayerHooks* hooks)
{
    gHooks.store(hooks, std::memory_order_release);
}

const ScriptingPlayerHooks* GetScriptingPlayerHooks()
{
    return gHooks.load(std::memory_order_acquire);
}
