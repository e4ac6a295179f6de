#pragma once

#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/TypeTree.h"

// Called by the reference-remap transfer for every object reference it visits;
// the result is stored back into the reference.
class GenerateIDFunctor
{
public:
    virtual int32_t MapInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

// Translates object references of a serialized file: a stored (file index,
// local ID) pair to an instance ID when reading, and back when writing.
class PersistentReferenceMapper
{
public:
    virtual ~PersistentReferenceMapper() {}
    virtual int32_t FileReferenceToInstanceID(int32_t fileIndex, int64_t localID) = 0;
    // False for an instance ID that cannot be written (stored as none).
    virtual bool InstanceIDToFileReference(int32_t instanceID, int32_t& fileIndex, int64_t& localID) = 0;
};

// State every transfer kind begins with.
class TransferBase
{
public:
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool NeedsFileReferences() const { return (m_Flags & kSerializeFileReferences) != 0 && m_ReferenceMapper != nullptr; }
    void SetReferenceMapper(PersistentReferenceMapper* mapper) { m_ReferenceMapper = mapper; }
    PersistentReferenceMapper* GetReferenceMapper() const { return m_ReferenceMapper; }
    MemLabel GetMemoryLabel() const { return m_Label; }
    void SetMemoryLabel(MemLabel label) { m_Label = label; }

    // Marks a transfer that cannot complete (stored data asked for memory that
    // could not be had); only the first reason is logged, as an error. What the
    // transfer produced is then to be discarded by its caller.
    void MarkFailed(const char* reason);
    bool HasFailed() const { return m_Failed; }

    void* m_UserData = nullptr;

protected:
    bool m_Failed = false;
    uint32_t m_Flags = 0;
    MemLabel m_Label = kMemBaseObject;
    PersistentReferenceMapper* m_ReferenceMapper = nullptr;
};
