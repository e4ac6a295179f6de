// Writes or reads one observed component's values for a state message. With
// a previous state (reliable delta-compressed views) an unchanged value costs
// one bit; every value also lands in the new state, which becomes the view's
// last state. Reading and writing share one code path per value kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "shims/NetKit/BitStream.h"

class StatePacker
{
public:
    // `previous` may be empty (no delta); `newState` may be null (none kept).
    // The packer reads `previous` while it lives: no temporaries.
    StatePacker(NetKit::BitStream& stream, const std::vector<uint8_t>& previous, std::vector<uint8_t>* newState, bool reading);
    StatePacker(NetKit::BitStream& stream, std::vector<uint8_t>&& previous, std::vector<uint8_t>* newState, bool reading) = delete;
    // No previous state.
    StatePacker(NetKit::BitStream& stream, std::vector<uint8_t>* newState, bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float threshold);
    void Serialize(Vector3f& value, float threshold);
    void Serialize(Quaternionf& value, float threshold);
    void Serialize(NetworkViewID& value);
    // A fixed-length run of bytes, compared as zero-terminated text.
    void Serialize(char* bytes, int32_t length);

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    // False once a read ran past the end of the message.
    bool IsOk() const { return m_Ok; }
    NetKit::BitStream& GetStream() { return m_Stream; }

private:
    bool HasPrevious() const { return !m_Previous.empty(); }
    // The next `size` bytes of the previous state, zeros where it ran out.
    void TakePrevious(void* out, size_t size);
    void Keep(const void* data, size_t size);
    // The change bit: written when packing, read when unpacking (false when it is missing).
    bool ChangeBit(bool changed);
    // One plain value: whole without a previous state, else behind its change
    // bit; an unchanged or unreadable value is the previous one.
    template<class T, class Same, class Put, class Get>
    void Delta(T& value, Same same, Put put, Get get);

    NetKit::BitStream& m_Stream;
    static const std::vector<uint8_t> kNoState;
    const std::vector<uint8_t>& m_Previous;
    size_t m_PreviousRead = 0;
    std::vector<uint8_t>* m_NewState;
    bool m_Changed = false;
    bool m_Reading;
    bool m_Ok = true;
};
