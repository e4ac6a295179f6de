/*
 * Takes, reads and frees a runtime GC handle through a record that the caller owns.
 * AcquireGCHandle overwrites the record without freeing what it held, so a record in use must go
 * through ReleaseAndClearGCHandle first. Reading and freeing both check the record's world before
 * they touch the runtime.
 */
#include "Runtime/ScriptMessages/ScriptingGCHandle.h"

#include "Runtime/Scripting/ScriptingTypes.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Scripting
{
namespace
{
// The added 1 keeps 0 free for records without a stamp: generation 0 gives world 1.
uint32_t CurrentWorld() { return ScriptRuntime::GetDomainGeneration() + 1; }

// Script objects end with their runtime; a record may outlive it, and the
// runtime may have started again since.
bool OfThisWorld(const ScriptingGCHandle& record)
{
    return ScriptRuntime::IsRunning() && (record.world == 0 || record.world == CurrentWorld());
}
} // namespace

ScriptingObjectPtr GetGCHandleObject(const ScriptingGCHandle& record)
{
    if (!OfThisWorld(record))
        return nullptr;
    // A strong record answers from its own pointer; a weak one asks the runtime.
    if (record.kind == ScriptingGCHandle::kStrong)
        return static_cast<ScriptRuntime::Object*>(record.object);
    if (record.handle != -1 && record.kind == ScriptingGCHandle::kWeak)
        return ScriptRuntime::GetGCHandleTarget(uint32_t(record.handle));
    return nullptr;
}

void AcquireGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object, int kind)
{
    record.kind = kind;
    record.world = CurrentWorld();
    if (object.Get() == nullptr)
    {
        record.handle = -1;
        record.object = nullptr;
        return;
    }
    if (kind == ScriptingGCHandle::kWeak)
    {
        record.handle = int(ScriptRuntime::NewGCHandle(object, ScriptRuntime::kHandleWeak));
        record.object = nullptr;
    }
    else
    {
        record.handle = int(ScriptRuntime::NewGCHandle(object, ScriptRuntime::kHandleStrong));
        record.object = object.Get();
    }
}

void ReleaseAndClearGCHandle(ScriptingGCHandle& record)
{
    if (record.handle != -1 && OfThisWorld(record))
        ScriptRuntime::FreeGCHandle(uint32_t(record.handle));
    // Cleared even when nothing was freed, so a second release finds -1 and frees nothing.
    record.handle = -1;
    record.kind = ScriptingGCHandle::kNone;
    record.object = nullptr;
    record.world = 0;
}
} // namespace Scripting
