/*
 * Connects the script runtime's reachability scan to the unused-asset collection through a table
 * of function pointers. A collection calls Begin, then the two scan functions as often as it
 * needs, then End. The instance IDs found come back through the report function given to Begin.
 * All of it shares the one static s_State, so only one scan can run at a time.
 */
#include "Runtime/GameCode/UnusedAssets/Scripting/UnusedAssetsScriptScan.h"

#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace
{
enum { kReportBatch = 1024 };

struct ScanState
{
    ScriptRuntime::ReachabilityScan* scan = nullptr;
    void (*report)(int32_t) = nullptr;
};
ScanState s_State;

void ReportObjects(ScriptRuntime::Object** objects, size_t count, void*)
{
    for (size_t i = 0; i < count; ++i)
    {
        const int id = Scripting::GetInstanceIDFromScriptObject(ScriptingObjectPtr(objects[i]));
        if (id != 0 && s_State.report)
            s_State.report(id);
    }
}

void* Begin(void (*report)(int32_t))
{
    ScriptingClassPtr objectClass = GetCoreScriptingClasses().object;
    if (!objectClass)
        return nullptr;
    s_State.report = report;
    s_State.scan = ScriptRuntime::BeginReachabilityScan(objectClass, kReportBatch, &ReportObjects, nullptr, nullptr, nullptr);
    return s_State.scan ? &s_State : nullptr;
}

void ScanFromObject(void* scan, Object* object)
{
    ScriptingObjectPtr scriptObject = Scripting::GetScriptObject(object);
    if (scan && scriptObject.Get())
        ScriptRuntime::ScanReachableFromObject(scriptObject.Get(), static_cast<ScanState*>(scan)->scan);
}

void ScanStatics(void* scan)
{
    if (scan)
        ScriptRuntime::ScanReachableFromStatics(static_cast<ScanState*>(scan)->scan);
}

void End(void* scan)
{
    if (scan)
        ScriptRuntime::EndReachabilityScan(static_cast<ScanState*>(scan)->scan);
    // Clearing the report pointer as well makes ReportObjects ignore a batch that comes after the
    // end.
    s_State = ScanState();
}

// Has static storage because SetUnusedAssetScriptScan keeps the pointer, not a copy.
const UnusedAssetScriptScan kScan = { &Begin, &ScanFromObject, &ScanStatics, &End };
}

void InstallUnusedAssetScriptScan()
{
    SetUnusedAssetScriptScan(&kScan);
}
