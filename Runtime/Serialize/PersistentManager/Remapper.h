#pragma once

#include <cstdint>
#include <map>
#include "Runtime/Core/DynamicArray.h"

// The identity of a stored object: its file and its key in that file.
struct StoredObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localID = 0;
    bool operator<(const StoredObjectIdentifier& o) const
    {
        return serializedFileIndex != o.serializedFileIndex ? serializedFileIndex < o.serializedFileIndex : localID < o.localID;
    }
    bool operator==(const StoredObjectIdentifier& o) const { return serializedFileIndex == o.serializedFileIndex && localID == o.localID; }
};

// Pairs of stored identities and positive instance IDs (2, 4, 6, ... in the
// order they are first named), plus one computed range for a scene load.
class Remapper
{
public:
    int32_t GetOrCreateInstanceID(const StoredObjectIdentifier& identifier);
    bool InstanceIDToIdentifier(int32_t instanceID, StoredObjectIdentifier& out) const;
    bool IsMapped(int32_t instanceID) const;
    void Remove(int32_t instanceID);
    void RemoveFile(int32_t fileIndex, dynamic_array<int32_t>* removed = nullptr);
    template<class Function>
    void ForEachIDOfFile(int32_t fileIndex, Function&& function) const
    {
        for (auto it = m_ByIdentifier.lower_bound(StoredObjectIdentifier{ fileIndex, INT64_MIN });
             it != m_ByIdentifier.end() && it->first.serializedFileIndex == fileIndex; ++it)
            function(it->second);
    }

    // The largest local ID decides the range's size; IDs are 2l + first.
    void SetupPreallocatedRange(int32_t fileIndex, int64_t largestLocalID);
    void ClearPreallocatedRange();
    int32_t GetPreallocatedFirst() const { return m_PreallocatedFirst; }

    int32_t GetHighestID() const { return m_HighestID; }
    size_t GetPairCount() const { return m_ByID.size(); }

private:
    std::map<StoredObjectIdentifier, int32_t> m_ByIdentifier;
    std::map<int32_t, StoredObjectIdentifier> m_ByID;
    int32_t m_HighestID = 0;
    int32_t m_PreallocatedFirst = 0;
    int32_t m_PreallocatedLast = 0;
    int32_t m_PreallocatedFile = -1;
};
