#include "scripts/app/online/wire/GzipInflate.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

namespace OnlineWire
{
namespace
{
struct InflateStream
{
    z_stream z{};
    bool open = false;
    ~InflateStream()
    {
        if (open) inflateEnd(&z);
    }
};

// The last member's trailer holds its content size modulo 2^32: a first guess
// of the room needed, never trusted beyond the limit.
size_t SizeHint(const uint8_t* data, size_t size)
{
    if (size < 18) return 0;
    const uint8_t* t = data + size - 4;
    return size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
}
} // namespace

const char* DescribeInflateStatus(InflateStatus status)
{
    switch (status)
    {
    case InflateStatus::kOk: return "no error";
    case InflateStatus::kCorrupt: return "payload is not valid gzip data";
    case InflateStatus::kTooLarge: return "payload inflates past the size limit";
    }
    return "unknown inflate error";
}

InflateStatus InflateGzip(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit)
{
    out.clear();
    if (!size) return InflateStatus::kCorrupt;
    InflateStream s;
    // 16 + window bits: a gzip wrapper, not zlib's own.
    if (inflateInit2(&s.z, 16 + MAX_WBITS) != Z_OK) return InflateStatus::kCorrupt;
    s.open = true;
    out.resize(std::min(limit, std::max(SizeHint(data, size), size_t(256))));
    const uint8_t* in = data;
    size_t inLeft = size;
    size_t produced = 0;
    for (;;)
    {
        // At the limit, one byte of scratch tells whether any content follows.
        uint8_t probe;
        bool probing = false;
        if (produced == out.size())
        {
            if (out.size() < limit) out.resize(std::min(limit, std::max(out.size() * 2, size_t(4096))));
            else probing = true;
        }
        if (!s.z.avail_in && inLeft)
        {
            s.z.next_in = const_cast<Bytef*>(in);
            s.z.avail_in = uInt(std::min<size_t>(inLeft, UINT_MAX));
            in += s.z.avail_in;
            inLeft -= s.z.avail_in;
        }
        if (probing)
        {
            s.z.next_out = &probe;
            s.z.avail_out = 1;
        }
        else
        {
            s.z.next_out = out.data() + produced;
            s.z.avail_out = uInt(std::min<size_t>(out.size() - produced, UINT_MAX));
        }
        const int r = inflate(&s.z, Z_NO_FLUSH);
        if (probing)
        {
            if (!s.z.avail_out) return InflateStatus::kTooLarge;
        }
        else produced = size_t(s.z.next_out - out.data());

        if (r == Z_STREAM_END)
        {
            if (!s.z.avail_in && !inLeft)
            {
                out.resize(produced);
                return InflateStatus::kOk;
            }
            // Another member follows (or trailing bytes, which the next header refuses).
            if (inflateReset(&s.z) != Z_OK) return InflateStatus::kCorrupt;
            continue;
        }
        if (r == Z_OK) continue;
        // No progress possible: with room left, the input ended inside the stream.
        if (r == Z_BUF_ERROR && !probing && produced == out.size()) continue;
        return InflateStatus::kCorrupt;
    }
}
} // namespace OnlineWire
