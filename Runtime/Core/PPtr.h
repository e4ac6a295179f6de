#pragma once

#include <cstdint>
#include "Runtime/Core/HashMap.h"

class Object;

// The object registry's instance-ID map; null until the registry creates it.
typedef core::hash_map<int32_t, Object*> InstanceIDMap;
extern InstanceIDMap* gInstanceIDMap;

// Loads the object of an instance ID that is not in memory (null when it
// cannot). The persistent manager installs its loader; without one nothing loads.
typedef Object* (*LoadByInstanceIDFunction)(int32_t instanceID);
void SetLoadByInstanceIDFunction(LoadByInstanceIDFunction function);
Object* LoadObjectByInstanceID(int32_t instanceID);

template<class T>
class PPtr;

template<>
class PPtr<Object>
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    int32_t GetInstanceID() const { return m_InstanceID; }
    Object* Resolve() const;

private:
    int32_t m_InstanceID;
};
