// The rows of OnlineMessages.inc as data, for the code that walks every
// message the same way (defaults, encoding, decoding). Internal to the online
// scripts.
#pragma once

#include <cstdint>
#include <vector>

#include "scripts/app/online/OnlineMessages.h"

namespace Kavrim
{
enum class NetFieldKind : uint8_t
{
    kInt32,
    kInt64,
    kBool,
    kEnum,
    kString,
    kBytes,
    kMessage,
};

enum class NetPresence : uint8_t
{
    kAlways,
    kIfPresent,
    kIfNotEmpty,
    kIfNotZero,
    kIfNotOne,
};

struct NetFieldRow
{
    uint32_t number;
    NetFieldKind kind;
    NetPresence presence;
    int32_t offset; // inside the message object
    int32_t refKey; // the enumeration's or nested message's key, else -1
};

struct NetMessageRow
{
    const char* name;
    int32_t key;
    std::vector<NetFieldRow> fields; // numbered 1 to n, in order
};

// The row of a message's key; null for enumeration keys and keys outside 0 to 21.
const NetMessageRow* NetMessageRowForKey(int32_t key);

constexpr uint32_t NetWireType(NetFieldKind kind)
{
    return kind == NetFieldKind::kString || kind == NetFieldKind::kBytes || kind == NetFieldKind::kMessage ? 2 : 0;
}
} // namespace Kavrim
