#pragma once

// An owner of one animation blob as asset records hold them (a stored size,
// then the root, in the owner's chained allocator), and the transfers the
// tests run on it.

#include "Runtime/Animation/Data/ValueRecords.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace blobtest
{
template<class Root>
struct BlobOwner
{
    roduziz::memory::ChainedAllocator allocator{kMemAnimation};
    uint32_t m_Size = 0;
    Root* m_Root = nullptr;

    static const char* GetTypeString() { return "BlobOwner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        animation::TransferBlobRoot(transfer, m_Size, m_Root, "m_Size", "m_Root", allocator);
    }
};

// Reads `bytes` stored under `tree` into `value` by field name.
template<class T>
bool CheckedRead(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& value, uint32_t flags = 0)
{
    MemoryCacheReader cache(bytes);
    TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), flags, kMemTempAlloc);
    TransferRoot(value, reader);
    return !reader.GetCachedReader().IsOutOfBounds() && !reader.HasFailed();
}

// Writes `value` with its type tree.
template<class T>
void Store(T& value, TypeTree& tree, dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
{
    GenerateTypeTreeOf(value, tree, 0);
    EXPECT_TRUE(WriteValueToBytes(value, bytes, flags));
}
} // namespace blobtest
