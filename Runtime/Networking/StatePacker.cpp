/*
 * Packs a record's fields into a bit stream, or unpacks them, through the same Serialize calls,
 * sending only what differs from a previous state. With a previous state, most field types first
 * carry one bit telling whether a value follows. Each call also appends the field to the new state
 * in the layout TakePrevious reads, so that state can be the previous one of a later pass. Writer
 * and reader must therefore make the same calls in the same order, against matching previous
 * states.
 */
#include "Runtime/Networking/StatePacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

StatePacker::StatePacker(NetKit::BitStream& stream, const std::vector<uint8_t>& previous, std::vector<uint8_t>* newState, bool reading)
    : m_Stream(stream), m_Previous(previous), m_NewState(newState), m_Reading(reading)
{
}

const std::vector<uint8_t> StatePacker::kNoState;

StatePacker::StatePacker(NetKit::BitStream& stream, std::vector<uint8_t>* newState, bool reading)
    : StatePacker(stream, kNoState, newState, reading)
{
}

// A previous state that ends early reads as zeros: with one byte left of four, that byte is copied
// and three stay zero. The position still moves by the full size, so later fields read as zeros
// too.
void StatePacker::TakePrevious(void* out, size_t size)
{
    std::memset(out, 0, size);
    if (m_PreviousRead < m_Previous.size())
        std::memcpy(out, m_Previous.data() + m_PreviousRead, std::min(size, m_Previous.size() - m_PreviousRead));
    m_PreviousRead += size;
}

void StatePacker::Keep(const void* data, size_t size)
{
    if (m_NewState != nullptr)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_NewState->insert(m_NewState->end(), bytes, bytes + size);
    }
}

// When reading, the argument is ignored and the stream decides. A failed read answers false, so
// the caller falls back to the previous value with m_Ok cleared.
bool StatePacker::ChangeBit(bool changed)
{
    if (!m_Reading)
    {
        m_Stream.Write(changed);
        return changed;
    }
    bool bit = false;
    if (!m_Stream.Read(bit))
        m_Ok = false;
    return bit;
}

// Without a previous state no change bit is sent and the value follows directly. A failed read
// then leaves a value-initialized T.
template<class T, class Same, class Put, class Get>
void StatePacker::Delta(T& value, Same same, Put put, Get get)
{
    T previous{};
    const bool delta = HasPrevious();
    if (delta)
        TakePrevious(&previous, sizeof previous);
    if (delta && !ChangeBit(m_Reading || !same(value, previous)))
    {
        // Unchanged: the previous value stands, in the new state and, when reading, in the record.
        if (m_Reading)
            value = previous;
        // Keeps the previous value, not the current one, so small changes add up against what was
        // last sent. With threshold 0.1 and previous 1.00, 1.08 is held back and 1.00 kept; a
        // later 1.16 is then sent.
        Keep(&previous, sizeof previous);
        return;
    }
    if (m_Reading)
    {
        if (!get(value))
        {
            m_Ok = false;
            value = previous;
        }
    }
    else
    {
        put(value);
        m_Changed = true;
    }
    Keep(&value, sizeof value);
}

// A change bit would cost as much as the value, so the value is always sent; m_Changed still
// records only a real difference.
void StatePacker::Serialize(bool& value)
{
    uint8_t previous = 0;
    if (HasPrevious())
        TakePrevious(&previous, 1);
    if (m_Reading)
    {
        if (!m_Stream.Read(value))
        {
            m_Ok = false;
            value = previous != 0;
        }
    }
    else
    {
        m_Stream.Write(value);
        if (!HasPrevious() || value != (previous != 0))
            m_Changed = true;
    }
    const uint8_t kept = value ? 1 : 0;
    Keep(&kept, 1);
}

void StatePacker::Serialize(uint8_t& value)
{
    Delta(
        value, [](uint8_t a, uint8_t b) { return a == b; }, [this](uint8_t v) { m_Stream.Write(v); },
        [this](uint8_t& v) { return m_Stream.Read(v); });
}

void StatePacker::Serialize(int32_t& value)
{
    Delta(
        value, [](int32_t a, int32_t b) { return a == b; }, [this](int32_t v) { m_Stream.Write(v); },
        [this](int32_t& v) { return m_Stream.Read(v); });
}

// A NaN fails the comparison and so counts as changed on each pass.
void StatePacker::Serialize(float& value, float threshold)
{
    Delta(
        value, [threshold](float a, float b) { return std::fabs(a - b) <= threshold; }, [this](float v) { m_Stream.Write(v); },
        [this](float& v) { return m_Stream.Read(v); });
}

// Each component has its own change bit and threshold test, so a move along x alone sends only x.
void StatePacker::Serialize(Vector3f& value, float threshold)
{
    Serialize(value.x, threshold);
    Serialize(value.y, threshold);
    Serialize(value.z, threshold);
}

void StatePacker::Serialize(Quaternionf& value, float threshold)
{
    Serialize(value.x, threshold);
    Serialize(value.y, threshold);
    Serialize(value.z, threshold);
    Serialize(value.w, threshold);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    static_assert(sizeof(NetworkViewID) == 12, "the stored form is prefix, id and flag");
    Delta(
        value, [](const NetworkViewID& a, const NetworkViewID& b) { return a == b; }, [this](const NetworkViewID& v) { v.Write(m_Stream); },
        [this](NetworkViewID& v) { return v.Read(m_Stream); });
}

// The stream carries no length, so both sides must pass the same one. The kept form is a four-byte
// length followed by the bytes.
void StatePacker::Serialize(char* bytes, int32_t length)
{
    if (length < 0)
        length = 0;
    const size_t size = size_t(length);
    // The previous bytes, zero-padded to this length whatever length they were kept with.
    std::vector<char> previous(size + 1, 0);
    const bool delta = HasPrevious();
    if (delta)
    {
        int32_t kept = 0;
        TakePrevious(&kept, sizeof kept);
        const size_t keptSize = kept > 0 ? size_t(kept) : 0;
        const size_t available = m_PreviousRead < m_Previous.size() ? m_Previous.size() - m_PreviousRead : 0;
        const size_t usable = std::min({keptSize, available, size});
        if (usable != 0)
            std::memcpy(previous.data(), m_Previous.data() + m_PreviousRead, usable);
        // Moves by the kept length, not the current one, so the next field lines up: with 10 bytes
        // kept and 4 asked for, 4 are used and 10 passed over.
        m_PreviousRead += std::min(keptSize, available);
    }
    bool send = true;
    if (delta)
        send = ChangeBit(m_Reading || std::strncmp(bytes, previous.data(), size) != 0);
    if (!send)
    {
        if (m_Reading)
            std::memcpy(bytes, previous.data(), size);
    }
    else if (m_Reading)
    {
        if (!m_Stream.ReadBytes(bytes, size))
        {
            m_Ok = false;
            std::memcpy(bytes, previous.data(), size);
        }
    }
    else
    {
        m_Stream.WriteBytes(bytes, size);
        m_Changed = true;
    }
    Keep(&length, sizeof length);
    // strncmp stops at a zero byte, so bytes after it may differ unnoticed. An unchanged write
    // therefore keeps the previous bytes, as the reader does.
    Keep(send || m_Reading ? bytes : previous.data(), size);
}
