#pragma once

// A persistent reference to an object of class T: only the instance ID is held,
// and it is resolved on use (loading the object from its file when it is stored
// but not in memory). A reference to an object of another class resolves to null.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/PPtr.h"

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return Resolve() == nullptr; }

    T* Resolve() const { return dynamic_object_cast<T>(Object::IDToPointer(m_InstanceID)); }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

    static const char* GetTypeString() { return GetPPtrTypeString(TypeOf<T>()); }
    // Defined with the other transfers in ObjectTransfer.h.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    int32_t m_InstanceID;
};
