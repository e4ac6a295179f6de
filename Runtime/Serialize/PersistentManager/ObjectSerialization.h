#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// The type tree of an object's class. A class without fields of its own still
// gets its root node, so that stored data and the current layout compare equal.
void GenerateObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags);

// The object's stored bytes in the byte order the flags ask for.
bool WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& out, uint32_t flags, PersistentReferenceMapper* mapper);

// What SerializedFile::ReadObject needs, over a native object.
class ObjectReadTarget : public SerializedObjectTarget
{
public:
    explicit ObjectReadTarget(Object& object) : m_Object(object) {}
    void GenerateTypeTree(TypeTree& tree, uint32_t flags) override { GenerateObjectTypeTree(m_Object, tree, flags); }
    void TransferCheckedRead(TypeTreeReader& transfer) override { m_Object.TransferCheckedRead(transfer); }
    void TransferRead(BinaryStreamReader& transfer) override { m_Object.TransferRead(transfer); }
    void TransferReadSwapped(SwappedBinaryStreamReader& transfer) override { m_Object.TransferReadSwapped(transfer); }
    void SetIsPersistent(bool persistent) override { m_Object.SetPersistent(persistent); }
    void SetHideFlags(uint32_t flags) override { m_Object.SetHideFlags(flags); }
    MemLabel GetMemoryLabel() const override { return m_Object.GetMemoryLabel(); }
    bool IsScriptBehaviour() const override;
    const char* GetClassName() const override { return m_Object.GetTypeRecord()->className; }

private:
    Object& m_Object;
};
