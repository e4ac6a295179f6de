/*
 * Turns network identifiers into text and tagged 16- or 32-bit words, and works out which player
 * owns an identifier. Write picks the shortest form whose fields fit and Read tells the forms
 * apart by their leading bits, so the two must change together. In the allocator, batch n covers
 * identifiers n * size to n * size + size - 1. AllocateBatch records owners by batch index,
 * AddOwnBatch records batches received, and FindOwner answers from one record or the other.
 */
#include "Runtime/Networking/NetworkViewID.h"

#include <cstdint>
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

// Each form goes out as one 16- or 32-bit word: its leading bits, then its fields.
bool NetworkViewID::Write(NetKit::BitStream& stream) const
{
    if (isSceneID)
    {
        // The two leading zero bits leave four for the prefix and ten for the id: prefix 2 with id
        // 5 goes out as 2 << 10 | 5 = 2053.
        if (id < 1024 && levelPrefix <= 15)
            stream.WriteBits(levelPrefix << 10 | id, 16);
        else if (levelPrefix <= 32767 && id <= 16383)
            stream.WriteBits(4u << 29 | levelPrefix << 14 | id, 32); // 1, 0, 0
        else
            return false;
        return true;
    }
    if (id <= 16383)
        stream.WriteBits(1u << 14 | id, 16); // 0, 1
    else if (id <= 536870911)
        stream.WriteBits(5u << 29 | id, 32); // 1, 0, 1
    else
        return false;
    return true;
}

bool NetworkViewID::Read(NetKit::BitStream& stream)
{
    levelPrefix = 0;
    isSceneID = 0;
    const size_t start = stream.GetReadOffset();
    uint32_t first = 0;
    if (!stream.ReadBits(first, 16))
        return false;
    switch (first >> 14)
    {
    case 0:
        levelPrefix = (first >> 10) & 15;
        id = first & 1023;
        isSceneID = 1;
        return true;
    case 1:
        id = first & 0x3fff;
        return true;
    case 3:
        // The 64-bit form carries nothing this system reads: 62 bits after its first two.
        if (stream.IgnoreBits(48))
            return true;
        break;
    default:
    {
        uint32_t second = 0;
        if (!stream.ReadBits(second, 16))
            break;
        const uint32_t word = first << 16 | second;
        // The leading bits were 1, 0, so bit 29 decides: 0xA0004E20 has it set and gives allocated
        // id 20000.
        if ((word >> 29) & 1)
            id = word & 0x1fffffff;
        else
        {
            levelPrefix = (word >> 14) & 0x7fff;
            id = word & 0x3fff;
            isSceneID = 1;
        }
        return true;
    }
    }
    // A longer form cut short puts the read position back where the identifier began.
    stream.SetReadOffset(start);
    return false;
}

void ViewIDAllocator::Reset(int32_t batchSize, int32_t minimumIdentifiers, int32_t serverPlayer, int32_t ownPlayer)
{
    m_BatchSize = batchSize;
    m_MinimumIdentifiers = minimumIdentifiers;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    // Batch indexes stand for identifiers only under the size they were made with, so the lists go
    // when it changes.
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
    // A batch whose identifiers would pass the 32-bit range (a damaged server init) is not kept.
    const int64_t first = int64_t(batch) * int64_t(m_BatchSize);
    if (batch < 0 || first + int64_t(m_BatchSize) > int64_t(INT32_MAX))
        return;
    m_OwnBatches.push_back(batch);
    m_FreeRanges.push_back(Range{int32_t(first), m_BatchSize});
}

int32_t ViewIDAllocator::FindOwner(uint32_t id, bool isScene) const
{
    if (isScene)
        return m_ServerPlayer;
    if (m_BatchSize <= 0)
        return -1;
    const uint32_t batch = id / uint32_t(m_BatchSize);
    // Without own batches the index looks up the recorded owner: at size 50, id 175 is in batch 3.
    // Otherwise a batch not our own counts as the server's.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (int32_t own : m_OwnBatches)
        if (uint32_t(own) == batch)
            return m_OwnPlayer;
    return m_ServerPlayer;
}
