/*
 * Stores keys and values directly in one power-of-two array of buckets, where a reserved key marks
 * a bucket as empty or deleted. Lookups hash the key and probe until they meet it or an empty
 * bucket. Erasing only marks the bucket; the next insert decides through CheckSize whether to
 * shrink, grow or clear out the marks, and Rebuild does the work. An insert can therefore replace
 * the array and make iterators and references stale, even if the key is already present, while
 * erasing leaves the others usable.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Allocator/MemoryManager.h"

namespace core
{
// Robert Jenkins' 32-bit integer mix.
inline uint32_t JenkinsHash32(uint32_t a)
{
    // The sums wrap modulo 2^32. The mixing matters because the map uses only the low bits of the
    // hash to pick a bucket.
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

// Declared without a body, so a key type with no specialisation needs its own Hash argument.
template<class Key>
struct hash;

template<> struct hash<int32_t> { uint32_t operator()(int32_t k) const { return JenkinsHash32(static_cast<uint32_t>(k)); } };
template<> struct hash<uint32_t> { uint32_t operator()(uint32_t k) const { return JenkinsHash32(k); } };
template<class T> struct hash<T*>
{
    uint32_t operator()(T* p) const
    {
        uintptr_t v = reinterpret_cast<uintptr_t>(p);
        // Folds the upper half of a 64-bit address into the lower. Widening to 64 bits first keeps
        // the shift by 32 valid where pointers have 32 bits.
        return JenkinsHash32(static_cast<uint32_t>(v ^ (static_cast<uint64_t>(v) >> 32)));
    }
};

// Open addressing with triangular probing and reserved empty and deleted keys.
// set_empty_key must be called before use; set_deleted_key before erasing.
template<class Key, class Value, class Hash = hash<Key>, class Equal = std::equal_to<Key> >
class hash_map
{
public:
    struct value_type
    {
        Key first;
        Value second;
    };

    class iterator
    {
    public:
        iterator() : m_Map(nullptr), m_Bucket(nullptr), m_End(nullptr) {}
        iterator(const hash_map* map, value_type* bucket, value_type* end) : m_Map(map), m_Bucket(bucket), m_End(end) {}
        value_type& operator*() const { return *m_Bucket; }
        value_type* operator->() const { return m_Bucket; }
        iterator& operator++()
        {
            // Steps off the current bucket before skipping, or the iterator would stay on the same
            // element.
            ++m_Bucket;
            SkipEmpty();
            return *this;
        }
        bool operator==(const iterator& other) const { return m_Bucket == other.m_Bucket; }
        bool operator!=(const iterator& other) const { return m_Bucket != other.m_Bucket; }
        // Walking the whole table (finding every object of a type) visits each
        // bucket here: the tests compare in place, where is_free's chain of
        // calls costs an unoptimised build several calls a bucket.
        void SkipEmpty()
        {
            const Key& empty = m_Map->emptyEntry.first;
            const Key& deleted = m_Map->deletedEntry.first;
            // The deleted key counts only while marked buckets exist. Before set_deleted_key it is
            // merely a default value, such as 0, which may be a real key.
            const bool checkDeleted = m_Map->useDeleted && m_Map->numDeleted > 0;
            if constexpr (std::is_same_v<Equal, std::equal_to<Key> >)
            {
                while (m_Bucket != m_End && (m_Bucket->first == empty || (checkDeleted && m_Bucket->first == deleted)))
                    ++m_Bucket;
            }
            else
            {
                while (m_Bucket != m_End && m_Map->is_free(m_Bucket->first))
                    ++m_Bucket;
            }
        }

    private:
        const hash_map* m_Map;
        value_type* m_Bucket;
        value_type* m_End;
    };

    // Allocates nothing yet: the buckets are made in set_empty_key, because they need the empty
    // entry to be filled with. An expected count of 100 gives 128 buckets.
    explicit hash_map(size_t expectedCount = 0, MemLabel label = kMemSTL)
        : numDeleted(0), useDeleted(false), useEmpty(false), deletedEntry(), emptyEntry(), buckets(nullptr),
          bucketCount(MinBuckets(expectedCount)), numElements(0), considerShrink(false), m_Label(label)
    {
        ResetThresholds();
    }
    ~hash_map() { FreeBuckets(buckets, bucketCount); }
    hash_map(const hash_map&) = delete;
    hash_map& operator=(const hash_map&) = delete;

    // Drops all the present contents. The new entry must be in place before NewBuckets, which
    // copies it into each bucket.
    void set_empty_key(const Key& key, const Value& value = Value())
    {
        emptyEntry.first = key;
        emptyEntry.second = value;
        useEmpty = true;
        FreeBuckets(buckets, bucketCount);
        buckets = NewBuckets(bucketCount);
        numElements = 0;
        numDeleted = 0;
    }
    void set_deleted_key(const Key& key)
    {
        deletedEntry.first = key;
        deletedEntry.second = Value();
        useDeleted = true;
    }

    iterator begin()
    {
        iterator it(this, buckets, buckets + bucketCount);
        it.SkipEmpty();
        return it;
    }
    iterator end() { return iterator(this, buckets + bucketCount, buckets + bucketCount); }

    iterator find(const Key& key)
    {
        // With no live element, the answer comes without reading a bucket.
        if (numElements == numDeleted)
            return end();
        size_t at = FindBucket(key);
        return at == kNotFound ? end() : iterator(this, buckets + at, buckets + bucketCount);
    }

    // A key already present keeps its value, and the result's second member is false.
    std::pair<iterator, bool> insert(const Key& key, const Value& value)
    {
        // Must run before Search, since a rebuild would make the found index meaningless.
        CheckSize(1);
        size_t insertAt = 0;
        size_t at = Search(key, insertAt);
        if (at != kNotFound)
            return std::make_pair(iterator(this, buckets + at, buckets + bucketCount), false);
        value_type& bucket = buckets[insertAt];
        // A reused deleted bucket is already counted in numElements. With 10 counted and 3 deleted
        // the size is 7; reuse gives 10 and 2, a fresh bucket 11 and 3, and both make 8.
        if (useDeleted && numDeleted > 0 && equals(bucket.first, deletedEntry.first))
            --numDeleted;
        else
            ++numElements;
        bucket.first = key;
        bucket.second = value;
        return std::make_pair(iterator(this, buckets + insertAt, buckets + bucketCount), true);
    }

    Value& operator[](const Key& key) { return insert(key, Value()).first->second; }

    size_t erase(const Key& key)
    {
        iterator it = find(key);
        if (it == end())
            return 0;
        erase(it);
        return 1;
    }
    void erase(iterator it)
    {
        // The bucket becomes deleted and not empty, because an empty one would cut off keys whose
        // probe path runs through it. The iterator must point at a live element.
        it->first = deletedEntry.first;
        it->second = deletedEntry.second;
        ++numDeleted;
        // Shrinking waits for the next insert, so a loop that erases can keep its iterator.
        considerShrink = true;
    }
    // Keeps the bucket array at its present size.
    void clear()
    {
        for (size_t i = 0; i < bucketCount; ++i)
            buckets[i] = emptyEntry;
        numElements = 0;
        numDeleted = 0;
    }

    // Erasures never shrink the map below `buckets` (a power of two), for maps
    // that are sized up front and refilled after mass erasure.
    void set_shrink_floor(size_t buckets) { shrinkFloor = MinBuckets(buckets); }

    size_t size() const { return numElements - numDeleted; }
    bool empty() const { return size() == 0; }
    size_t bucket_count() const { return bucketCount; }

private:
    static const size_t kMinBuckets = 32;
    static const size_t kNotFound = static_cast<size_t>(-1);

    static size_t MinBuckets(size_t n)
    {
        size_t count = kMinBuckets;
        while (count < n)
            count *= 2;
        return count;
    }
    // Smallest power of two, at least 32, of which `n` is less than half.
    static size_t BucketsHolding(size_t n)
    {
        size_t count = kMinBuckets;
        while (!(n < count / 2))
            count *= 2;
        return count;
    }

    bool equals(const Key& a, const Key& b) const { return Equal()(a, b); }
    bool is_free(const Key& key) const
    {
        return equals(key, emptyEntry.first) || (useDeleted && numDeleted > 0 && equals(key, deletedEntry.first));
    }

    // Must follow each change of bucketCount. With 128 buckets the limits are 25 and 64.
    void ResetThresholds()
    {
        shrinkThreshold = static_cast<size_t>(bucketCount * 0.2);
        enlargeThreshold = static_cast<size_t>(bucketCount * 0.5);
    }

    // Index of the key's bucket, or kNotFound with `insertAt` set to where it would go.
    size_t Search(const Key& key, size_t& insertAt) const
    {
        // The mask replaces a modulo and works only because the bucket count is a power of two.
        const size_t mask = bucketCount - 1;
        size_t bucket = Hash()(key) & mask;
        const bool checkDeleted = useDeleted && numDeleted > 0;
        size_t firstDeleted = kNotFound;
        for (size_t probe = 1;; ++probe)
        {
            const Key& k = buckets[bucket].first;
            // The key is never the empty or deleted key, so a match can be tested first.
            if (equals(k, key))
                return bucket;
            if (equals(k, emptyEntry.first))
            {
                // A deleted bucket passed on the way is used only now, once an empty one proves
                // the key absent; taking it earlier could store the key twice.
                insertAt = firstDeleted != kNotFound ? firstDeleted : bucket;
                return kNotFound;
            }
            if (checkDeleted && firstDeleted == kNotFound && equals(k, deletedEntry.first))
                firstDeleted = bucket;
            // Offsets from the first bucket are 1, 3, 6, 10 and so on, which reach all buckets of
            // a power-of-two table. CheckSize keeps at least half of them empty, so the loop ends.
            bucket = (bucket + probe) & mask;
        }
    }

    // The probe sequence of Search without tracking an insertion point.
    size_t FindBucket(const Key& key) const
    {
        const size_t mask = bucketCount - 1;
        size_t bucket = Hash()(key) & mask;
        for (size_t probe = 1;; ++probe)
        {
            const Key& k = buckets[bucket].first;
            if (equals(k, key))
                return bucket;
            if (equals(k, emptyEntry.first))
                return kNotFound;
            bucket = (bucket + probe) & mask;
        }
    }

    void CheckSize(size_t delta)
    {
        const size_t live = numElements - numDeleted;
        if (considerShrink)
        {
            if (live < shrinkThreshold && bucketCount > shrinkFloor)
            {
                // Halves until the live elements fill at least a fifth or the floor is reached.
                // With 256 buckets, 20 live elements and a floor of 32, it tries 128 and stops at
                // 64.
                size_t count = bucketCount / 2;
                while (count > shrinkFloor && live < count * 0.2)
                    count /= 2;
                Rebuild(count);
            }
            considerShrink = false;
        }
        // Deleted buckets count here because they lengthen probing just as live ones do.
        if (numElements + delta <= enlargeThreshold)
            return;
        if (BucketsHolding(numElements + delta) > bucketCount)
            Rebuild(BucketsHolding(numElements - numDeleted + delta));
    }

    void Rebuild(size_t count)
    {
        value_type* old = buckets;
        size_t oldCount = bucketCount;
        // Read before the counters are reset, or deleted entries would be carried over as live
        // ones.
        bool hadDeleted = useDeleted && numDeleted > 0;
        buckets = NewBuckets(count);
        bucketCount = count;
        numElements = 0;
        numDeleted = 0;
        const size_t mask = count - 1;
        for (size_t i = 0; i < oldCount; ++i)
        {
            const Key& k = old[i].first;
            if (equals(k, emptyEntry.first) || (hadDeleted && equals(k, deletedEntry.first)))
                continue;
            size_t bucket = Hash()(k) & mask;
            // Keys in the old array are distinct and the new one has no deleted buckets, so the
            // first empty bucket will do.
            for (size_t probe = 1; !equals(buckets[bucket].first, emptyEntry.first); ++probe)
                bucket = (bucket + probe) & mask;
            buckets[bucket] = old[i];
            ++numElements;
        }
        FreeBuckets(old, oldCount);
        ResetThresholds();
    }

    value_type* NewBuckets(size_t count)
    {
        value_type* b = static_cast<value_type*>(AllocateMemory(count * sizeof(value_type), 16, m_Label, 0, __FILE__, __LINE__));
        // Each bucket holds a constructed entry, even an empty one, which is why FreeBuckets
        // destroys all of them.
        for (size_t i = 0; i < count; ++i)
            new (b + i) value_type(emptyEntry);
        return b;
    }
    void FreeBuckets(value_type* b, size_t count)
    {
        if (!b)
            return;
        for (size_t i = 0; i < count; ++i)
            b[i].~value_type();
        FreeMemory(b, m_Label);
    }

    size_t numDeleted;
    bool useDeleted;
    bool useEmpty;
    value_type deletedEntry;
    value_type emptyEntry;
    value_type* buckets;
    size_t bucketCount;
    // Counts buckets that are not empty, deleted ones included; size() subtracts numDeleted.
    size_t numElements;
    size_t shrinkThreshold;
    size_t enlargeThreshold;
    bool considerShrink;
    size_t shrinkFloor = kMinBuckets;
    MemLabel m_Label;
};
}
