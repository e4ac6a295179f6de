#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/DynamicArray.h"

namespace Voror
{
// Objects that come into being together, awoken bucket by bucket in a fixed
// class order: managers first, script behaviours last.
class AwakeQueue
{
public:
    enum { kBucketCount = 16 };
    struct Item
    {
        Object* object;
        int32_t instanceID;
        uint32_t flags;
        const TypeRecord* type;
    };

    explicit AwakeQueue(MemLabel label = kMemTempAlloc);

    static int BucketOf(const TypeRecord* type);

    void Add(Object& object);
    void Reserve(size_t count);
    void RegisterObjects();
    void AwakeAll();
    void AwakeWithMode(int awakeMode, bool checkConsistency);
    void Clear();

    const dynamic_array<Item>& Bucket(int index) const { return m_Buckets[index]; }
    // Instance IDs of every item, bucket 0 first, each in insertion order.
    void AppendInstanceIDs(dynamic_array<int32_t>& out) const;

    // The order of a script behaviour in AwakeWithMode; the script runtime sets it.
    typedef int (*ExecutionOrderFunction)(Object* object);
    static void SetExecutionOrderFunction(ExecutionOrderFunction function);

private:
    typedef std::array<dynamic_array<Item>, kBucketCount> Buckets;
    // Built in place with their label: a queue is made for every activation.
    template<size_t... I>
    static Buckets MakeBuckets(MemLabel label, std::index_sequence<I...>)
    {
        return Buckets{ { ((void)I, dynamic_array<Item>(label))... } };
    }

    Buckets m_Buckets;
};
}
