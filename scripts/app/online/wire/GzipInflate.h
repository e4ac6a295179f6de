// Capped gzip inflation for the online link's compressed payloads: a payload
// never inflates into more than a fixed amount of memory, whatever its
// header claims, so a small hostile payload cannot exhaust the receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OnlineWire
{
// The most an incoming payload may inflate to.
inline constexpr size_t kMaxInflatedSize = size_t(1) << 20;

enum class InflateStatus
{
    kOk,
    kCorrupt,  // not gzip, damaged, truncated, or bytes after the last member
    kTooLarge, // the content is longer than the limit; inflating stopped there
};
const char* DescribeInflateStatus(InflateStatus status);

// Replaces `out` with the complete content of the gzip data (members one
// after another form one content). Nothing past `limit` bytes is produced.
InflateStatus InflateGzip(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit = kMaxInflatedSize);
} // namespace OnlineWire
