/*
 * Turns an instance ID into an object in two steps: a lookup among registered objects, where the
 * ID's value picks the paged index or the map, then the installed load function if that finds
 * nothing.
 */
#include "Runtime/Core/PPtr.h"

InstanceIDMap* gInstanceIDMap = nullptr;

namespace RuntimeIDIndex
{
    std::atomic<Page*> gPages[kPageCount];
    size_t gCount = 0;
}

Object* FindRegisteredObject(int32_t instanceID)
{
    // 0 is no object; -1 and -2 are the map's empty and deleted keys.
    if (instanceID == 0 || instanceID == -1 || instanceID == -2)
        return nullptr;
    // The map holds no run-time IDs, so a miss in the index is final.
    if (RuntimeIDIndex::Covers(instanceID))
        return RuntimeIDIndex::Find(instanceID);
    if (gInstanceIDMap == nullptr)
        return nullptr;
    InstanceIDMap::iterator it = gInstanceIDMap->find(instanceID);
    return it != gInstanceIDMap->end() ? it->second : nullptr;
}
static LoadByInstanceIDFunction gLoadByInstanceID = nullptr;

void SetLoadByInstanceIDFunction(LoadByInstanceIDFunction function)
{
    gLoadByInstanceID = function;
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    // Negative IDs are not loaded: -12 resolves only while its object is registered.
    if (instanceID <= 0 || gLoadByInstanceID == nullptr)
        return nullptr;
    return gLoadByInstanceID(instanceID);
}

Object* PPtr<Object>::Resolve() const
{
    int32_t id = m_InstanceID;
    if (id == 0)
        return nullptr;
    if (Object* object = FindRegisteredObject(id))
        return object;
    return LoadObjectByInstanceID(id);
}
