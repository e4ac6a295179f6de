// The identifier of a networked object across systems, its text and wire
// forms, and the allocator that hands identifiers out in batches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NetKit { class BitStream; }

struct NetworkViewID
{
    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    int32_t isSceneID = 0;

    static NetworkViewID Scene(uint32_t prefix, uint32_t id) { return NetworkViewID{prefix, id, 1}; }
    static NetworkViewID Allocated(uint32_t id) { return NetworkViewID{0, id, 0}; }

    bool operator==(const NetworkViewID& other) const
    {
        return levelPrefix == other.levelPrefix && id == other.id && isSceneID == other.isSceneID;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
    bool IsNone() const { return *this == NetworkViewID(); }

    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    std::string ToString() const;
    // 16 or 32 bits; an identifier beyond the long forms' limits writes nothing and answers false.
    bool Write(NetKit::BitStream& stream) const;
    // Fails, reading nothing more, when the stream holds too few bits.
    bool Read(NetKit::BitStream& stream);
};

class ViewIDAllocator
{
public:
    ViewIDAllocator() { Reset(50, 100, 0, -1); }

    void Reset(int32_t batchSize, int32_t minimumIdentifiers, int32_t serverPlayer, int32_t ownPlayer);
    // Server: the new batch's index, owned by `player`.
    int32_t AllocateBatch(int32_t player);
    void AddOwnBatch(int32_t batch);
    // The owning player's index; -1 on a server for a batch never handed out.
    int32_t FindOwner(uint32_t id, bool isScene) const;

    int32_t GetBatchSize() const { return m_BatchSize; }
    int32_t GetMinimumIdentifiers() const { return m_MinimumIdentifiers; }
    // (minimum − 1) / batch size + 1: the batches every new player receives.
    int32_t GetBatchCountPerPlayer() const { return m_BatchSize > 0 ? (m_MinimumIdentifiers - 1) / m_BatchSize + 1 : 0; }
    const std::vector<int32_t>& GetOwnBatches() const { return m_OwnBatches; }
    int32_t outstandingRequests = 0;

    struct Range
    {
        int32_t first;
        int32_t count;
    };
    const std::vector<Range>& GetFreeRanges() const { return m_FreeRanges; }

private:
    std::vector<int32_t> m_BatchOwners;
    std::vector<int32_t> m_OwnBatches;
    std::vector<Range> m_FreeRanges;
    int32_t m_BatchSize = 50;
    int32_t m_MinimumIdentifiers = 100;
    int32_t m_ServerPlayer = 0;
    int32_t m_OwnPlayer = -1;
};
