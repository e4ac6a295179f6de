#pragma once

#include <cstdint>

class Object;

// Marking for the unused-asset collection. Root providers registered on the
// GlobalCallbacks list `collectUnusedAssetRoots` (index 7) call MarkInstanceID
// while a collection runs; outside one it does nothing.
class GenericSlowGarbageCollector
{
public:
    static void MarkInstanceID(int32_t instanceID);
};

// What the collection needs of the script runtime: a scan of what script
// objects reach. Absent, scripts hold nothing.
struct UnusedAssetScriptScan
{
    // Starts a scan; `report` is called with the instance IDs of reachable native objects.
    void* (*begin)(void (*report)(int32_t instanceID));
    void (*scanFromObject)(void* scan, Object* object);
    void (*scanStatics)(void* scan);
    void (*end)(void* scan);
};
void SetUnusedAssetScriptScan(const UnusedAssetScriptScan* scan);

// Frees every object that nothing reachable uses: assets and objects made at
// run time that no scene object, manager, script or registered root refers to.
// Returns the number of objects freed.
int CollectUnusedAssets(bool walkScripts);
