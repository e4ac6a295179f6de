/*
 * Connects live objects with their serialized form: the object describes its fields to a generator
 * to build a type tree, or transfers itself through a writer into a byte array.
 */
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

#include "Runtime/BaseClasses/ClassStandIns.h"

void GenerateObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree = TypeTree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, flags);
        object.TransferTypeTree(generator);
    }
    const char* rootType = tree.Root().Type();
    // An empty root type means that the transfer declared nothing; a second generator then adds a
    // lone Base node.
    if (rootType == nullptr || rootType[0] == '\0')
    {
        TypeTreeGenerator generator(tree, flags);
        generator.BeginTransfer("Base", object.GetTypeRecord()->className, &object, 0);
        generator.EndTransfer();
    }
}

bool WriteObjectToBytes(Object& object, dynamic_array<uint8_t>& out, uint32_t flags, PersistentReferenceMapper* mapper)
{
    out.clear();
    MemoryCacheWriter cache(out);
    BinaryStreamWriter writer;
    writer.SetReferenceMapper(mapper);
    writer.Init(flags).Open(&cache);
    object.TransferWrite(writer);
    size_t end = writer.GetCachedWriter().GetPosition();
    // The position taken before Finish must match the array's final size.
    return writer.GetCachedWriter().Finish() && end == out.size();
}

bool ObjectReadTarget::IsScriptBehaviour() const
{
    return m_Object.Is<ScriptBehaviour>();
}
