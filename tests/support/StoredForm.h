#pragma once

// Reads a value through the type-tree reader from what another value wrote:
// `written` may be another type with the same root name, an older stored form.

#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace testsupport
{
// Also for a source that cannot be copied: it is written, not changed.
template<class T, class Written>
void ReadThroughTypeTreeInPlace(T& into, Written& source)
{
    TypeTree tree;
    GenerateTypeTreeOf(source, tree, 0);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(source, bytes, 0));
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    TransferRoot(into, reader);
}

template<class T, class Written>
void ReadThroughTypeTree(T& into, const Written& written)
{
    Written source = written;
    ReadThroughTypeTreeInPlace(into, source);
}

// The three ways stored bytes are read: kind 0 the plain reader, 1 the
// byte-swapped one, 2 the type-tree reader under `tree`. Damaged bytes are
// fine: the readers must survive them.
template<class T>
void ReadStoredBytes(T& into, const dynamic_array<uint8_t>& bytes, int kind, const TypeTree& tree)
{
    if (kind == 2)
    {
        MemoryCacheReader cache(bytes);
        TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        TransferRoot(into, reader);
    }
    else
        ReadValueFromBytes(into, bytes, kind == 1 ? uint32_t(kSwapEndianess) : 0u);
}

// Objects: `source` is an older stored form of the object's class (a record
// whose type string is the class name and whose Transfer writes the old
// fields and version), read into `into` by field name.
template<class Written>
void ReadObjectThroughTypeTree(Object& into, Written& source, uint32_t flags = 0)
{
    TypeTree tree;
    GenerateTypeTreeOf(source, tree, flags);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(source, bytes, flags));
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), flags, kMemTempAlloc);
    into.TransferCheckedRead(reader);
}

// An object's own stored form: its type tree and its bytes in the byte
// order `flags` asks for.
inline void WriteObjectBytes(Object& object, TypeTree& tree, dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
{
    tree = TypeTree(kMemTypeTree);
    TypeTreeGenerator generator(tree, flags);
    object.TransferTypeTree(generator);
    bytes.clear();
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer;
    writer.Init(flags).Open(&cache);
    object.TransferWrite(writer);
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
}

// Reads an object's stored bytes as ReadStoredBytes does (kind 1 expects
// bytes written with kSwapEndianess); false when the reader ran past the end.
inline bool ReadObjectStoredBytes(Object& into, const dynamic_array<uint8_t>& bytes, int kind, const TypeTree& tree, uint32_t flags = 0)
{
    MemoryCacheReader cache(bytes);
    if (kind == 2)
    {
        TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), flags, kMemTempAlloc);
        into.TransferCheckedRead(reader);
        return !reader.GetCachedReader().IsOutOfBounds();
    }
    if (kind == 1)
    {
        SwappedBinaryStreamReader reader(flags | kSwapEndianess, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        into.TransferReadSwapped(reader);
        return !reader.GetCachedReader().IsOutOfBounds();
    }
    BinaryStreamReader reader(flags, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    into.TransferRead(reader);
    return !reader.GetCachedReader().IsOutOfBounds();
}
}
