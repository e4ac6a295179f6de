/*
 * Holds hash-keyed entries in a vector that is put in order lazily. Changes only append or swap
 * and mark the order and the content hash as stale; reads restore what they need first. Difference
 * builds on both: it compares content hashes, and only if they differ does it walk the two sorted
 * vectors side by side. Because const reads may sort, they count as writes when threads share a
 * set.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <vector>
#include "Runtime/Hashing/Hash128.h"
#include "Runtime/Hashing/SpookyHash.h"

// Orders by the first word and uses the second only to break ties. Sorting, lookup and merging
// must share this order.
inline bool Hash128Less(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}

// Element comparisons made by set differences (benchmarks watch it).
std::atomic<uint64_t>& Hash128SetComparisons();

// A set of entries keyed by a 128-bit hash: appends are cheap, reads sort and
// drop duplicates first, and a cached content hash lets two sets compare in
// constant time.
template<class Entry>
class Hash128Set
{
public:
    static const Hash128& KeyOf(const Entry& e)
    {
        if constexpr (std::is_same_v<Entry, Hash128>)
            return e;
        else
            return e.key;
    }

    // Duplicates are accepted here and dropped at the next sort. If entries with equal keys differ
    // elsewhere, which one survives is unspecified.
    void Insert(const Entry& e)
    {
        m_Entries.push_back(e);
        m_Sorted = false;
        m_HashStale = true;
    }
    bool Remove(const Hash128& key)
    {
        // Sorting first removes duplicates, so taking out one entry removes the key completely.
        Sort();
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (KeyOf(m_Entries[i]) == key)
            {
                // Filling the gap with the last entry avoids shifting the rest but breaks the
                // order.
                m_Entries[i] = m_Entries.back();
                m_Entries.pop_back();
                m_Sorted = false;
                m_HashStale = true;
                return true;
            }
        return false;
    }
    void Clear()
    {
        m_Entries.clear();
        m_Sorted = true;
        m_HashStale = true;
    }
    // The reference shows the live vector, so a later change to the set can reorder or invalidate
    // it.
    const std::vector<Entry>& Entries() const
    {
        Sort();
        return m_Entries;
    }
    size_t Size() const { return Entries().size(); }
    bool Contains(const Hash128& key) const
    {
        const std::vector<Entry>& e = Entries();
        auto it = std::lower_bound(e.begin(), e.end(), key, [](const Entry& x, const Hash128& k) { return Hash128Less(KeyOf(x), k); });
        return it != e.end() && KeyOf(*it) == key;
    }
    const Hash128& ContentHash() const
    {
        if (m_HashStale)
        {
            Sort();
            Hash128 h;
            // Each round starts from the previous result in h, so order matters, hence the sort
            // above. Only keys are hashed: entries that differ in other fields give equal hashes.
            for (const Entry& e : m_Entries)
                SpookyHash::Hash128(KeyOf(e).u64, 16, &h.u64[0], &h.u64[1]);
            m_Hash = h;
            m_HashStale = false;
        }
        return m_Hash;
    }

    // Keys of `wanted` this set lacks, and entries of this set `wanted` lacks;
    // their total count (0 at once when the content hashes agree).
    template<class Other>
    size_t Difference(const Hash128Set<Other>& wanted, std::vector<Other>& toAdd, std::vector<Entry>& toRemove) const
    {
        toAdd.clear();
        toRemove.clear();
        if (ContentHash() == wanted.ContentHash())
            return 0;
        const std::vector<Entry>& a = Entries();
        const std::vector<Other>& b = wanted.Entries();
        size_t i = 0, j = 0;
        uint64_t comparisons = 0;
        while (i < a.size() || j < b.size())
        {
            // Counts merge steps. With keys {1, 3} here and {2, 3} wanted, the steps are remove 1,
            // add 2, skip 3: three steps, and 2 is returned.
            ++comparisons;
            if (j == b.size() || (i < a.size() && Hash128Less(KeyOf(a[i]), Hash128Set<Other>::KeyOf(b[j]))))
                toRemove.push_back(a[i++]);
            else if (i == a.size() || Hash128Less(Hash128Set<Other>::KeyOf(b[j]), KeyOf(a[i])))
                toAdd.push_back(b[j++]);
            else
                ++i, ++j;
        }
        Hash128SetComparisons().fetch_add(comparisons, std::memory_order_relaxed);
        return toAdd.size() + toRemove.size();
    }

private:
    void Sort() const
    {
        if (m_Sorted)
            return;
        std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& x, const Entry& y) { return Hash128Less(KeyOf(x), KeyOf(y)); });
        m_Entries.erase(std::unique(m_Entries.begin(), m_Entries.end(), [](const Entry& x, const Entry& y) { return KeyOf(x) == KeyOf(y); }),
            m_Entries.end());
        m_Sorted = true;
    }

    // Mutable because const reads sort, drop duplicates and refresh the hash.
    mutable std::vector<Entry> m_Entries;
    mutable bool m_Sorted = true;
    mutable bool m_HashStale = true;
    mutable Hash128 m_Hash;
};
