/*
 * Maps stored identifiers (file index and local ID) to instance IDs and back. Two maps hold the
 * pairs and must change together, while one file at a time can instead have a preallocated range
 * whose IDs are computed and not stored. New IDs go up in steps of 2 from m_HighestID, which
 * removal does not lower.
 */
#include "Runtime/Serialize/PersistentManager/Remapper.h"

#include "Runtime/Logging/LogAssert.h"

int32_t Remapper::GetOrCreateInstanceID(const StoredObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (identifier.serializedFileIndex == m_PreallocatedFile)
        return int32_t(uint32_t(m_PreallocatedFirst) + 2u * uint32_t(identifier.localID));
    auto it = m_ByIdentifier.find(identifier);
    if (it != m_ByIdentifier.end())
        return it->second;
    m_HighestID += 2;
    m_ByIdentifier.emplace(identifier, m_HighestID);
    m_ByID.emplace(m_HighestID, identifier);
    return m_HighestID;
}

bool Remapper::InstanceIDToIdentifier(int32_t instanceID, StoredObjectIdentifier& out) const
{
    // After a clear both bounds are 0, so without the -1 test instance ID 0 would count as mapped.
    if (m_PreallocatedFile != -1 && instanceID >= m_PreallocatedFirst && instanceID <= m_PreallocatedLast)
    {
        out = StoredObjectIdentifier{ m_PreallocatedFile, (int64_t(instanceID) - m_PreallocatedFirst) / 2 };
        return true;
    }
    auto it = m_ByID.find(instanceID);
    if (it == m_ByID.end())
    {
        out = StoredObjectIdentifier{ -1, 0 };
        return false;
    }
    out = it->second;
    return true;
}

bool Remapper::IsMapped(int32_t instanceID) const
{
    StoredObjectIdentifier unused;
    return InstanceIDToIdentifier(instanceID, unused);
}

void Remapper::Remove(int32_t instanceID)
{
    auto it = m_ByID.find(instanceID);
    if (it == m_ByID.end())
        return;
    // Must come first, since the key is read through the iterator that the next line invalidates.
    m_ByIdentifier.erase(it->second);
    m_ByID.erase(it);
}

void Remapper::RemoveFile(int32_t fileIndex, dynamic_array<int32_t>* removed)
{
    // Relies on the map sorting by file index before local ID, so a file's entries are adjacent.
    auto first = m_ByIdentifier.lower_bound(StoredObjectIdentifier{ fileIndex, INT64_MIN });
    auto last = first;
    for (; last != m_ByIdentifier.end() && last->first.serializedFileIndex == fileIndex; ++last)
    {
        auto byID = m_ByID.find(last->second);
        if (byID != m_ByID.end())
            m_ByID.erase(byID);
        if (removed)
            removed->push_back(last->second);
    }
    m_ByIdentifier.erase(first, last);
}

void Remapper::SetupPreallocatedRange(int32_t fileIndex, int64_t largestLocalID)
{
    if (largestLocalID < 0)
        largestLocalID = 0;
    // With m_HighestID 10 and largest local ID 3, the range is 12 to 18 and the next ordinary ID
    // is 20.
    m_PreallocatedFirst = m_HighestID + 2;
    m_PreallocatedLast = int32_t(uint32_t(m_PreallocatedFirst) + 2u * uint32_t(largestLocalID));
    m_HighestID = m_PreallocatedLast;
    m_PreallocatedFile = fileIndex;
}

// IDs from the range stop resolving here unless they were also stored in the maps.
void Remapper::ClearPreallocatedRange()
{
    m_PreallocatedFirst = 0;
    m_PreallocatedLast = 0;
    m_PreallocatedFile = -1;
}
