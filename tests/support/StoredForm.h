#pragma once

// Reads a value through the type-tree reader from what another value wrote:
// `written` may be another type with the same root name, an older stored form.

#include <gtest/gtest.h>
#include "Runtime/Serialize/TransferUtility.h"

namespace testsupport
{
template<class T, class Written>
void ReadThroughTypeTree(T& into, const Written& written)
{
    Written source = written;
    TypeTree tree;
    GenerateTypeTreeOf(source, tree, 0);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteValueToBytes(source, bytes, 0));
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
    TransferRoot(into, reader);
}
}
