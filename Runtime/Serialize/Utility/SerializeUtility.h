#pragma once

#include <cstdint>
#include <set>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

// The array holds exactly the object's serialized bytes (replacing what it held).
void SerializeObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags, PersistentReferenceMapper* mapper = nullptr);
void DeserializeObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags);
// Copies the serialized state of one object onto another of the same class,
// then checks and awakens the destination.
void CopyObjectData(Object& source, Object& destination);
// The tree is replaced by the object's layout; a class without fields of its
// own still gets its root node.
void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags);
// Adds the object's ID and the IDs of everything it reaches through owning references.
void CollectOwnedReferences(Object& object, std::set<int32_t>& out);

// Registers the primitive converters with the type registry behind the
// conversions of stored class IDs to "Type*" (registered classes, else the
// registry's placeholder for the ID).
void RegisterPrimitiveConvertersWithTypeRegistry();

// Follows owning references (meta flag 0x40) depth first, each object once.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>& ids) : m_IDs(ids) {}
    int32_t MapInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    std::set<int32_t>& m_IDs;
};
