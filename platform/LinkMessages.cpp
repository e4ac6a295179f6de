/*
 * Builds and checks link packets: LinkEncode writes a whole message, and LinkParseMessage yields a
 * view that LinkParseInputEntries can then read. Shifts fix the byte order, so the machine's own
 * order does not matter.
 */
#include "platform/LinkMessages.h"

#include <cstring>

uint32_t LinkReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would
    // reach the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void LinkWriteU32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

LinkPad LinkNormalisePad(const uint8_t* record)
{
    LinkPad pad{};
    // With only 0 and 1 left, records with the same buttons compare equal, as
    // LinkQueue::PushUnlessNewest needs.
    for (size_t i = 0; i < kLinkPadSize; ++i)
        pad[i] = record[i] != 0 ? 1 : 0;
    return pad;
}

bool LinkParseMessage(const uint8_t* data, size_t size, LinkMessage& out)
{
    if (data == nullptr || size < kLinkHeaderSize) return false;
    const auto declared = static_cast<int32_t>(LinkReadU32(data + 4));
    // A declared 0xFFFFFFFF reads as -1 and is refused before the cast; a 25-byte packet passes
    // only if it declares 17.
    if (declared < 0 || static_cast<size_t>(declared) != size - kLinkHeaderSize) return false;
    out.type = static_cast<int32_t>(LinkReadU32(data));
    // Not a copy: the message is valid only as long as the caller's packet.
    out.payload = data + kLinkHeaderSize;
    out.length = static_cast<size_t>(declared);
    return true;
}

std::vector<uint8_t> LinkEncode(LinkMessageType type, const uint8_t* payload, size_t length)
{
    std::vector<uint8_t> message(kLinkHeaderSize + length);
    LinkWriteU32(message.data(), static_cast<uint32_t>(type));
    LinkWriteU32(message.data() + 4, static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(message.data() + kLinkHeaderSize, payload, length);
    return message;
}

int LinkParseInputEntries(const LinkMessage& message, LinkInputEntry entries[2])
{
    int count = 0;
    if (message.length >= kLinkInputEntrySize && message.length < 2 * kLinkInputEntrySize)
        count = 1;
    else if (message.length >= 2 * kLinkInputEntrySize && message.length < 3 * kLinkInputEntrySize)
        count = 2;
    // The second entry starts at byte 17; of 40 bytes, the last 6 are ignored.
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* p = message.payload + i * kLinkInputEntrySize;
        entries[i].frame = LinkReadU32(p);
        entries[i].pad = p[4];
        entries[i].record = LinkNormalisePad(p + 5);
    }
    return count;
}

void LinkAppendInputEntry(std::vector<uint8_t>& payload, const LinkInputEntry& entry)
{
    uint8_t bytes[kLinkInputEntrySize];
    LinkWriteU32(bytes, entry.frame);
    bytes[4] = entry.pad;
    std::memcpy(bytes + 5, entry.record.data(), kLinkPadSize);
    payload.insert(payload.end(), bytes, bytes + kLinkInputEntrySize);
}
