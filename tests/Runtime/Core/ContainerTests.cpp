#include <gtest/gtest.h>

#include <unordered_set>
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/GrowableBuffer.h"
#include "Runtime/Core/HashMap.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "tests/Runtime/Core/RecordingAllocator.h"

// Stand-in for the engine object class: only its address matters here.
class Object
{
};

namespace
{
typedef RecordingAllocator::Request Request;

TEST(DynamicArray, PushBackDoublesFromOne)
{
    RecordingAllocator alloc;
    dynamic_array<int> a(alloc.label());
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i);
        capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], i);
}

TEST(DynamicArray, PushBackOfOwnElementDuringGrowth)
{
    dynamic_array<std::pair<int, int>> a;
    a.push_back({7, 8});
    for (int i = 0; i < 10; ++i)
        a.push_back(a[0]);
    for (const auto& e : a)
        EXPECT_EQ(e, std::make_pair(7, 8));
    a.emplace_back(a.back());
    EXPECT_EQ(a.back(), std::make_pair(7, 8));
}

TEST(DynamicArray, ExternalMemoryIsCopiedOnGrowthAndNeverReleased)
{
    RecordingAllocator alloc;
    int external[3] = {1, 2, 3};
    {
        dynamic_array<int> a(external, 3, alloc.label());
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(a.capacity(), 3u);
        a.push_back(4);
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(a.data(), external);
        EXPECT_EQ(a.capacity(), 6u);
        EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{1, 2, 3, 4}));
        ASSERT_EQ(alloc.requests().size(), 1u);
        EXPECT_EQ(alloc.requests()[0].kind, Request::kAllocate);
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    EXPECT_EQ((std::vector<int>(external, external + 3)), (std::vector<int>{1, 2, 3}));

    {
        // Never grown: the destructor releases nothing.
        alloc.clearRequests();
        dynamic_array<int> a(external, 3, alloc.label());
        a.shrink_to_fit();
    }
    EXPECT_TRUE(alloc.requests().empty());
}

TEST(DynamicArray, ResizeAndShrink)
{
    RecordingAllocator alloc;
    dynamic_array<int, 16> a(alloc.label());
    a.resize_uninitialized(5);
    EXPECT_EQ(a.capacity(), 5u);
    a.resize_uninitialized(6);
    EXPECT_EQ(a.capacity(), 10u) << "growth below twice the capacity doubles";
    a.resize_uninitialized(25);
    EXPECT_EQ(a.capacity(), 25u);
    a.resize_uninitialized(26, true);
    EXPECT_EQ(a.capacity(), 26u) << "exact";
    a.resize_uninitialized(3);
    a.shrink_to_fit();
    EXPECT_EQ(a.capacity(), 3u);
    for (const Request& r : alloc.requests())
        EXPECT_EQ(r.kind == Request::kDeallocate ? 16u : r.alignment, 16u);
}

typedef core::hash_map<int32_t, int> IntMap;

void MakeMap(IntMap& map)
{
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
}

TEST(HashMap, BucketCountsAndGrowth)
{
    IntMap map(100);
    MakeMap(map);
    EXPECT_EQ(map.bucket_count(), 128u);
    for (int i = 0; i < 64; ++i)
        map.insert(i, i);
    EXPECT_EQ(map.bucket_count(), 128u);
    map.insert(64, 64);
    EXPECT_EQ(map.bucket_count(), 256u) << "the 65th element passes half of 128";
    for (int i = 0; i <= 64; ++i)
        ASSERT_NE(map.find(i), map.end());

    struct Case
    {
        size_t expected;
        size_t buckets;
    } cases[] = {{0, 32}, {1, 32}, {32, 32}, {33, 64}, {131072, 131072}};
    for (const Case& c : cases)
        EXPECT_EQ(IntMap(c.expected).bucket_count(), c.buckets) << c.expected;
}

TEST(HashMap, InsertFindErase)
{
    IntMap map;
    MakeMap(map);
    std::unordered_set<int> keys;
    for (int i = 0; i < 1000; ++i)
    {
        int k = i * 7919 % 100003;
        auto r = map.insert(k, i);
        EXPECT_TRUE(r.second);
        EXPECT_EQ(r.first->second, i);
        keys.insert(k);
    }
    EXPECT_FALSE(map.insert(7919, 5).second) << "an existing key is not replaced";
    EXPECT_EQ(map.find(7919)->second, 1);
    EXPECT_EQ(map.find(3), map.end());

    size_t iterated = 0;
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        EXPECT_TRUE(keys.count(it->first));
        ++iterated;
    }
    EXPECT_EQ(iterated, keys.size());

    EXPECT_EQ(map.bucket_count(), 2048u);
    for (int k : keys)
        EXPECT_EQ(map.erase(k), 1u);
    EXPECT_EQ(map.bucket_count(), 2048u) << "erasing only marks buckets";
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.find(0), map.end());
    EXPECT_EQ(map.begin(), map.end());
    map.insert(5, 5);
    EXPECT_EQ(map.bucket_count(), 32u) << "the first insert after mass erasure shrinks as far as it can";
    EXPECT_EQ(map.find(5)->second, 5);
}

TEST(HashMap, ErasedKeyReusesDeletedBucketOnItsPath)
{
    IntMap map;
    MakeMap(map);
    for (int i = 0; i < 10; ++i)
        map.insert(i, i);
    map.erase(4);
    size_t bucketsBefore = map.bucket_count();
    auto r = map.insert(4, 40);
    EXPECT_TRUE(r.second);
    EXPECT_EQ(map.bucket_count(), bucketsBefore);
    // Only live entries are visited: the deleted bucket was taken again.
    size_t n = 0;
    for (auto it = map.begin(); it != map.end(); ++it)
        ++n;
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(map.find(4)->second, 40);
}

struct Recorder
{
    static std::vector<int>& calls()
    {
        static std::vector<int> c;
        return c;
    }
    template<int N>
    static void Plain(int value) { calls().push_back(N * 100 + value); }
    static void WithData(const void* data, int value) { calls().push_back(*static_cast<const int*>(data) * 1000 + value); }
};

TEST(CallbackArray, OrderUnregisterAndCapacity)
{
    CallbackArray<int> list;
    static const int data = 7;
    list.Register(&Recorder::Plain<1>);
    list.Register(&Recorder::Plain<2>);
    list.Register(&Recorder::WithData, &data);
    list.Register(&Recorder::Plain<4>);
    list.Register(&Recorder::Plain<5>);
    list.Unregister(&Recorder::WithData, &data);
    Recorder::calls().clear();
    list.Invoke(3);
    EXPECT_EQ(Recorder::calls(), (std::vector<int>{103, 203, 403, 503}));

    list.Unregister(&Recorder::Plain<9>);
    EXPECT_EQ(list.GetNumRegistered(), 4u);



    CallbackArray<int> full;
    for (int i = 0; i < 64; ++i)
        full.Register(&Recorder::Plain<1>);
    testing::internal::CaptureStdout();
    full.Register(&Recorder::Plain<2>);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Callback registration failed. Increase kMaxCallback."), std::string::npos);
    EXPECT_EQ(full.GetNumRegistered(), 64u);
    Recorder::calls().clear();
    full.Invoke(0);
    EXPECT_EQ(Recorder::calls().size(), 64u);
    EXPECT_EQ(Recorder::calls().back(), 100);
}

Object gLoaded;
std::vector<int32_t> gLoaderCalls;
Object* TestLoader(int32_t id)
{
    gLoaderCalls.push_back(id);
    return &gLoaded;
}

TEST(PPtr, ResolveThroughMapThenLoader)
{
    Object inMemory;
    InstanceIDMap map(0x20000);
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
    map.insert(5, &inMemory);
    map.insert(6, nullptr);
    map.insert(-10, &inMemory);

    SetLoadByInstanceIDFunction(&TestLoader);
    gLoaderCalls.clear();
    gInstanceIDMap = nullptr;
    EXPECT_EQ(PPtr<Object>(0).Resolve(), nullptr);
    EXPECT_EQ(PPtr<Object>(5).Resolve(), &gLoaded) << "without a map everything goes to the loader";

    gInstanceIDMap = &map;
    struct Case
    {
        int32_t id;
        Object* expected;
    } cases[] = {{0, nullptr}, {5, &inMemory}, {-10, &inMemory}, {-3, nullptr}, {6, &gLoaded}, {8, &gLoaded}};
    for (const Case& c : cases)
        EXPECT_EQ(PPtr<Object>(c.id).Resolve(), c.expected) << c.id;
    EXPECT_EQ(gLoaderCalls, (std::vector<int32_t>{5, 6, 8}));
    gInstanceIDMap = nullptr;
    SetLoadByInstanceIDFunction(nullptr);
}
}

namespace
{
TEST(GrowableBuffer, CopyTakesReservedSizeAndUsedBytes)
{
    RecordingAllocator alloc;
    {
        GrowableBuffer a(alloc.label());
        a.Reserve(256);
        a.Append("command", 7);
        a.SetExtra(3);
        GrowableBuffer b(a);
        EXPECT_NE(b.GetData(), a.GetData());
        EXPECT_EQ(b.GetReservedSize(), 256u);
        EXPECT_EQ(b.GetUsedSize(), 7u);
        EXPECT_EQ(b.GetExtra(), 3u);
        EXPECT_EQ(memcmp(b.GetData(), "command", 7), 0);
        EXPECT_EQ(b.GetLabel(), alloc.label());
        auto requests = alloc.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].size, 256u);
        EXPECT_EQ(requests[1].alignment, 64u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % 64, 0u);

        for (int i = 0; i < 100; ++i)
            b.Append("0123456789", 10);
        EXPECT_EQ(b.GetUsedSize(), 1007u);
        EXPECT_EQ(memcmp(b.GetData(), "command0123", 11), 0);
        b = a;
        EXPECT_EQ(b.GetUsedSize(), 7u);
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}
}
