#include "Runtime/Core/PPtr.h"

InstanceIDMap* gInstanceIDMap = nullptr;
static LoadByInstanceIDFunction gLoadByInstanceID = nullptr;

void SetLoadByInstanceIDFunction(LoadByInstanceIDFunction function)
{
    gLoadByInstanceID = function;
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID <= 0 || gLoadByInstanceID == nullptr)
        return nullptr;
    return gLoadByInstanceID(instanceID);
}

Object* PPtr<Object>::Resolve() const
{
    int32_t id = m_InstanceID;
    if (id == 0)
        return nullptr;
    if (gInstanceIDMap)
    {
        InstanceIDMap::iterator it = gInstanceIDMap->find(id);
        if (it != gInstanceIDMap->end() && it->second != nullptr)
            return it->second;
    }
    return LoadObjectByInstanceID(id);
}
