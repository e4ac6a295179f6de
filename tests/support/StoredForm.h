#pragma once

// Reads a value through the type-tree reader from what another value wrote:
// `written` may be another type with the same root name, an older stored form.

#include <gtest/gtest.h>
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
}
