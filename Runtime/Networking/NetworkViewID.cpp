#include "Runtime/Networking/NetworkViewID.h"

#include <cstdio>

#include "shims/NetKit/BitStream.h"

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (isSceneID)
        snprintf(text, sizeof text, "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        snprintf(text, sizeof text, "AllocatedID: %u", id);
    return text;
}

bool NetworkViewID::Write(NetKit::BitStream& stream) const
{
    if (isSceneID)
    {
        if (id < 1024 && levelPrefix <= 15)
        {
            stream.WriteBits(0, 2);
            stream.WriteBits(levelPrefix, 4);
            stream.WriteBits(id, 10);
            return true;
        }
        if (levelPrefix <= 32767 && id <= 16383)
        {
            stream.WriteBits(4, 3); // 1, 0, 0
            stream.WriteBits(levelPrefix, 15);
            stream.WriteBits(id, 14);
            return true;
        }
        return false;
    }
    if (id <= 16383)
    {
        stream.WriteBits(1, 2); // 0, 1
        stream.WriteBits(id, 14);
        return true;
    }
    if (id <= 536870911)
    {
        stream.WriteBits(5, 3); // 1, 0, 1
        stream.WriteBits(id, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(NetKit::BitStream& stream)
{
    levelPrefix = 0;
    isSceneID = 0;
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    uint32_t lead = 0, value = 0;
    stream.ReadBits(lead, 2);
    if (lead == 0)
    {
        stream.ReadBits(levelPrefix, 4);
        stream.ReadBits(id, 10);
        isSceneID = 1;
        return true;
    }
    if (lead == 1)
    {
        stream.ReadBits(id, 14);
        return true;
    }
    if (lead == 3)
    {
        // The 64-bit form carries nothing this system reads.
        return stream.IgnoreBits(62);
    }
    if (stream.GetNumberOfUnreadBits() < 30)
        return false;
    uint32_t allocated = 0;
    stream.ReadBits(allocated, 1);
    if (allocated)
    {
        stream.ReadBits(value, 29);
        id = value;
        return true;
    }
    stream.ReadBits(levelPrefix, 15);
    stream.ReadBits(id, 14);
    isSceneID = 1;
    return true;
}

void ViewIDAllocator::Reset(int32_t batchSize, int32_t minimumIdentifiers, int32_t serverPlayer, int32_t ownPlayer)
{
    m_BatchSize = batchSize;
    m_MinimumIdentifiers = minimumIdentifiers;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    outstandingRequests = 0;
}

int32_t ViewIDAllocator::AllocateBatch(int32_t player)
{
    m_BatchOwners.push_back(player);
    return int32_t(m_BatchOwners.size() - 1);
}

void ViewIDAllocator::AddOwnBatch(int32_t batch)
{
    m_OwnBatches.push_back(batch);
    m_FreeRanges.push_back(Range{batch * m_BatchSize, m_BatchSize});
}

int32_t ViewIDAllocator::FindOwner(uint32_t id, bool isScene) const
{
    if (isScene)
        return m_ServerPlayer;
    if (m_BatchSize <= 0)
        return -1;
    const uint32_t batch = id / uint32_t(m_BatchSize);
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (int32_t own : m_OwnBatches)
        if (uint32_t(own) == batch)
            return m_OwnPlayer;
    return m_ServerPlayer;
}
