// The sliding window of reliable packets: a ring of slots, a bit per slot
// marking one already taken (acknowledged), the oldest slot's index and the
// number of slots in use.
#pragma once

#include <cstdint>
#include <vector>

template<class Packet>
class ReliabilityWindow
{
public:
    explicit ReliabilityWindow(uint32_t capacity) : m_Slots(capacity, nullptr), m_Bits((capacity + 31) / 32, 0) {}

    // The newest packet; false when the ring is full.
    bool Push(Packet* packet)
    {
        if (m_Count == m_Slots.size())
            return false;
        const uint32_t slot = Slot(m_Count);
        m_Slots[slot] = packet;
        ClearBit(slot);
        ++m_Count;
        return true;
    }

    // The packet `distance` places behind the newest (0 is the newest),
    // marked taken; null beyond the window or when already taken.
    Packet* TakeAt(uint32_t distance)
    {
        if (distance >= m_Count)
            return nullptr;
        const uint32_t slot = Slot(m_Count - 1 - distance);
        if (IsSet(slot))
            return nullptr;
        SetBit(slot);
        return m_Slots[slot];
    }

    // The oldest packet once it is taken: its slot empties and the window
    // moves on. Null while the oldest is still waiting.
    Packet* TakeOldest()
    {
        if (m_Count == 0 || !IsSet(m_Base))
            return nullptr;
        Packet* packet = m_Slots[m_Base];
        m_Slots[m_Base] = nullptr;
        ClearBit(m_Base);
        m_Base = (m_Base + 1) % uint32_t(m_Slots.size());
        --m_Count;
        return packet;
    }

    uint32_t GetCount() const { return m_Count; }

    // Every packet still held, oldest first; the window empties.
    template<class Release>
    void ReleaseAll(Release release)
    {
        while (m_Count != 0)
        {
            if (Packet* packet = m_Slots[m_Base])
                release(packet);
            m_Slots[m_Base] = nullptr;
            ClearBit(m_Base);
            m_Base = (m_Base + 1) % uint32_t(m_Slots.size());
            --m_Count;
        }
    }

private:
    uint32_t Slot(uint32_t fromOldest) const { return (m_Base + fromOldest) % uint32_t(m_Slots.size()); }
    bool IsSet(uint32_t slot) const { return (m_Bits[slot / 32] >> (slot % 32)) & 1u; }
    void SetBit(uint32_t slot) { m_Bits[slot / 32] |= 1u << (slot % 32); }
    void ClearBit(uint32_t slot) { m_Bits[slot / 32] &= ~(1u << (slot % 32)); }

    std::vector<Packet*> m_Slots;
    std::vector<uint32_t> m_Bits;
    uint32_t m_Base = 0;
    uint32_t m_Count = 0;
};
