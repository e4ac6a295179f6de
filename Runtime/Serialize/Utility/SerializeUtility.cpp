/*
 * Saves an object's state to a byte array and reads it back, and builds on that pair to copy one
 * object onto another of the same type. A copy writes the source and reads the bytes into the
 * destination under the same flags; script components first have their generated type trees
 * compared. Separately, a recursive walk gathers the IDs an object owns, and the primitive
 * converters are registered.
 */
#include "Runtime/Serialize/Utility/SerializeUtility.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PrimitiveConverters.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace
{
// Copies of objects leave out the links between game objects and their components.
const uint32_t kCopyFlags = 0x4000;
}

void SerializeObjectToBytes(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags, PersistentReferenceMapper* mapper)
{
    bytes.clear();
    bytes.shrink_to_fit();
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer;
    writer.SetReferenceMapper(mapper);
    writer.Init(flags).Open(&cache);
    object.TransferWrite(writer);
    // The position is taken before Finish and compared with the array's size afterwards; a
    // difference or a failed Finish is logged, not returned, so callers are not told.
    size_t end = writer.GetCachedWriter().GetPosition();
    if (!writer.GetCachedWriter().Finish() || end != bytes.size())
        DebugLogMessage("Error while writing serialized data.", 0, "", 0, kLogModeError, object.GetInstanceID());
}

void DeserializeObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(flags, object.GetMemoryLabel());
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    object.TransferRead(reader);
    // Only running past the end counts as an error; a read that stops short of it passes without a
    // message.
    if (reader.GetCachedReader().Close() > bytes.size())
        DebugLogMessage("Error while reading serialized data.", 0, "", 0, kLogModeError, object.GetInstanceID());
}

void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree = TypeTree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, flags);
        object.TransferTypeTree(generator);
    }
    // An empty root type means the transfer described nothing, so a root is added that carries the
    // class name.
    const char* rootType = tree.Root().Type();
    if (rootType[0] == '\0')
    {
        TypeTreeGenerator generator(tree, flags);
        generator.BeginTransfer("Base", object.GetTypeRecord()->className, &object, 0);
        generator.EndTransfer();
    }
}

void CopyObjectData(Object& source, Object& destination)
{
    const char* mismatch = "Source and Destination Types do not match";
    if (source.GetTypeRecord() != destination.GetTypeRecord())
        return DebugLogMessage(mismatch, 0, "", 0, kLogModeError, destination.GetInstanceID());
    // Script components can share a type record and still differ in their fields, so equal records
    // are not enough and the layouts are compared.
    if (source.IsScriptComponent())
    {
        TypeTree a(kMemTypeTree), b(kMemTypeTree);
        BuildObjectTypeTree(source, a, kCopyFlags);
        BuildObjectTypeTree(destination, b, kCopyFlags);
        if (!a.Root().IsSameLayout(b.Root()))
            return DebugLogMessage(mismatch, 0, "", 0, kLogModeError, destination.GetInstanceID());
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    SerializeObjectToBytes(source, bytes, kCopyFlags);
    DeserializeObjectFromBytes(destination, bytes, kCopyFlags);
    destination.CheckConsistency();
    destination.Awake(0);
}

int32_t IDCollectorFunctor::MapInstanceID(int32_t instanceID, uint32_t metaFlags)
{
    if (!(metaFlags & kOwningReference))
        return instanceID;
    Object* object = Object::IDToPointerMaybeLoad(instanceID, false);
    // The ID goes in before the object is walked, so cycles end: if A owns B and B owns A, the
    // second visit to A finds its ID present and stops. An ID that yields no object is not
    // recorded.
    if (object && m_IDs.insert(instanceID).second)
    {
        ReferenceRemapTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(this);
        object->TransferRemap(transfer);
    }
    return instanceID;
}

void CollectOwnedReferences(Object& object, std::set<int32_t>& out)
{
    IDCollectorFunctor functor(out);
    functor.MapInstanceID(object.GetInstanceID(), kOwningReference);
}

void RegisterPrimitiveConvertersWithTypeRegistry()
{
    SetClassIDToTypeFunction([](int32_t classID) -> const void* {
        if (const TypeRecord* type = TypeRegistry::FindTypeByClassID(classID))
            return type;
        return TypeRegistry::FindOrCreateTypeByClassID(classID);
    });
    RegisterPrimitiveConverters();
}
