// The record of a GC handle on a script object: how a native object holds
// the script object standing for it, and how a pending script callback keeps
// its target alive. Here, below the scripting bridge, so that both take,
// read and free their handles the same way.
#pragma once

#include <cstdint>

class ScriptingObjectPtr;

struct ScriptingGCHandle
{
    enum Kind { kNone = 0, kWeak = 1, kStrong = 2 };
    int handle = -1;
    int kind = kNone;
    void* object = nullptr; // kept with a strong handle
    // The script world the handle was taken in (its generation + 1; 0: no
    // runtime handle). A record that outlives its world must neither read
    // nor free the next world's handle of the same number.
    uint32_t world = 0;
};

namespace Scripting
{
void AcquireGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object, int kind);
void ReleaseAndClearGCHandle(ScriptingGCHandle& record);
ScriptingObjectPtr GetGCHandleObject(const ScriptingGCHandle& record);
} // namespace Scripting
