/*
 * Shrinks a byte stream by replacing repeats with references into a ring of recent bytes, and
 * expands it again. The encoder slides a look-ahead of up to 18 bytes through the ring; Tree finds
 * the longest match for it, and codes are gathered in groups of eight behind one flag byte. The
 * decoder needs no tree: it rebuilds the ring from its own output, so both sides must start with
 * the same fill and the same write position.
 */
#include "utils/Lzss.h"

#include <cstring>
#include <memory>

namespace
{

constexpr int kRing = 4096;     // ring size
constexpr int kMaxMatch = 18;   // longest match
constexpr int kThreshold = 2;   // matches this long or shorter are sent as literals
constexpr int kNil = kRing;     // empty tree link
constexpr uint8_t kFill = 0x20; // the ring's initial content

// The binary-tree match finder: one tree per first byte, keyed on the next
// kMaxMatch bytes of every ring position. Large, so it lives on the heap.
struct Tree
{
    uint8_t text[kRing + kMaxMatch - 1];
    int lson[kRing + 1];
    // The 256 extra entries are the tree roots, one per first byte: 0x41 has its root at 4097 + 65
    // = 4162. Roots use only this right link.
    int rson[kRing + 257];
    // kNil here marks a position that is in no tree. The extra slot dad[kNil] takes the writes
    // made when an absent child is relinked.
    int dad[kRing + 1];
    int matchPosition = 0;
    int matchLength = 0;

    void init()
    {
        for (int i = kRing + 1; i <= kRing + 256; i++)
            rson[i] = kNil;
        for (int i = 0; i < kRing; i++)
            dad[i] = kNil;
    }

    // Adds the string at ring position r and, on the way down, leaves its longest match in
    // matchPosition and matchLength. Each call overwrites both.
    void insert(int r)
    {
        int cmp = 1;
        const uint8_t* key = &text[r];
        int p = kRing + 1 + key[0];
        rson[r] = lson[r] = kNil;
        matchLength = 0;
        for (;;)
        {
            if (cmp >= 0)
            {
                if (rson[p] != kNil)
                {
                    p = rson[p];
                }
                else
                {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            else
            {
                if (lson[p] != kNil)
                {
                    p = lson[p];
                }
                else
                {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            // Byte 0 needs no test: every node under this root shares it.
            int i = 1;
            for (; i < kMaxMatch; i++)
            {
                if ((cmp = key[i] - text[p + i]) != 0) break;
            }
            if (i > matchLength)
            {
                matchPosition = p;
                if ((matchLength = i) >= kMaxMatch) break;
            }
        }
        // A full-length match: r replaces p in the tree.
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
        {
            rson[dad[p]] = r;
        }
        else
        {
            lson[dad[p]] = r;
        }
        dad[p] = kNil;
    }

    void remove(int p)
    {
        if (dad[p] == kNil) return;
        int q;
        if (rson[p] == kNil)
        {
            q = lson[p];
        }
        else if (lson[p] == kNil)
        {
            q = rson[p];
        }
        else
        {
            // Two children: the largest string of the left subtree takes p's place, which keeps
            // the order. If the left child has no right link, it is that string itself.
            q = lson[p];
            if (rson[q] != kNil)
            {
                do
                {
                    q = rson[q];
                } while (rson[q] != kNil);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
        {
            rson[dad[p]] = q;
        }
        else
        {
            lson[dad[p]] = q;
        }
        dad[p] = kNil;
    }
};

bool badArguments(const uint8_t* src, const uint8_t* dst, uint32_t srcLen, uint32_t capacity, uint32_t prefix)
{
    return src == nullptr || dst == nullptr || srcLen == 0 || capacity == 0 || prefix >= srcLen;
}

} // namespace

uint32_t LzssEncode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t capacity, uint32_t prefix)
{
    if (badArguments(src, dst, srcLen, capacity, prefix)) return 0;
    std::memcpy(dst, src, prefix);
    const uint8_t* in = src + prefix;
    const uint8_t* inEnd = src + srcLen;
    uint8_t* out = dst + prefix;
    uint32_t written = 0;
    bool overflow = false;
    auto flush = [&](const uint8_t* code, int n)
    {
        if (written + static_cast<uint32_t>(n) > capacity)
        {
            overflow = true;
            return;
        }
        std::memcpy(out + written, code, static_cast<size_t>(n));
        written += static_cast<uint32_t>(n);
    };

    auto tree = std::make_unique<Tree>();
    tree->init();
    uint8_t code[17];
    code[0] = 0;
    int codePtr = 1;
    uint8_t mask = 1;
    int s = 0;
    int r = kRing - kMaxMatch;
    std::memset(tree->text, kFill, static_cast<size_t>(r));
    int len = 0;
    for (; len < kMaxMatch && in < inEnd; len++)
        tree->text[r + len] = *in++;
    // Strings that begin in the filled area let leading spaces match. r goes in last, because the
    // loop reads the match its insert leaves.
    for (int i = 1; i <= kMaxMatch; i++)
        tree->insert(r - i);
    tree->insert(r);
    do
    {
        // Near the end a match can run past the input into other ring bytes; cut it to what is
        // left.
        if (tree->matchLength > len) tree->matchLength = len;
        if (tree->matchLength <= kThreshold)
        {
            // The length is also how far the window slides, so a literal must count as exactly
            // one.
            tree->matchLength = 1;
            code[0] |= mask;
            code[codePtr++] = tree->text[r];
        }
        else
        {
            // Position 0xABC with length 7 becomes 0xBC, 0xA4.
            code[codePtr++] = static_cast<uint8_t>(tree->matchPosition);
            code[codePtr++] = static_cast<uint8_t>(((tree->matchPosition >> 4) & 0xF0) |
                                                   (tree->matchLength - (kThreshold + 1)));
        }
        mask = static_cast<uint8_t>(mask << 1);
        if (mask == 0)
        {
            flush(code, codePtr);
            if (overflow) return 0;
            code[0] = 0;
            codePtr = 1;
            mask = 1;
        }
        const int lastMatchLength = tree->matchLength;
        int i = 0;
        for (; i < lastMatchLength && in < inEnd; i++)
        {
            const uint8_t c = *in++;
            // s leaves the tree before its byte changes, since the tree is ordered by the old
            // text.
            tree->remove(s);
            tree->text[s] = c;
            // Mirror the ring's start past its end so comparisons need no wrap.
            if (s < kMaxMatch - 1) tree->text[s + kRing] = c;
            s = (s + 1) & (kRing - 1);
            r = (r + 1) & (kRing - 1);
            tree->insert(r);
        }
        // Runs only once the input is used up: the window still slides over the coded bytes, and
        // the look-ahead shrinks until nothing is left to code.
        while (i++ < lastMatchLength)
        {
            tree->remove(s);
            s = (s + 1) & (kRing - 1);
            r = (r + 1) & (kRing - 1);
            if (--len) tree->insert(r);
        }
    } while (len > 0);
    if (codePtr > 1) flush(code, codePtr);
    return overflow ? 0 : written;
}

uint32_t LzssEncode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t prefix)
{
    return LzssEncode(src, dst, srcLen, srcLen, prefix);
}

uint32_t LzssDecode(const uint8_t* src, uint8_t* dst, uint32_t srcLen, uint32_t capacity, uint32_t prefix)
{
    // Here the capacity includes the prefix, unlike in LzssEncode; being at least srcLen it also
    // exceeds the prefix, so `room` cannot wrap.
    if (badArguments(src, dst, srcLen, capacity, prefix) || capacity < srcLen) return 0;
    std::memcpy(dst, src, prefix);
    const uint8_t* in = src + prefix;
    const uint8_t* inEnd = src + srcLen;
    uint8_t* out = dst + prefix;
    const uint32_t room = capacity - prefix;
    uint32_t written = 0;

    uint8_t ring[kRing];
    std::memset(ring, kFill, kRing - kMaxMatch);
    std::memset(ring + kRing - kMaxMatch, 0, kMaxMatch);
    int r = kRing - kMaxMatch;
    auto put = [&](uint8_t c)
    {
        if (written < room) out[written++] = c;
        ring[r] = c;
        r = (r + 1) & (kRing - 1);
    };

    unsigned flags = 0;
    for (;;)
    {
        flags >>= 1;
        if ((flags & 0x100) == 0)
        {
            if (in == inEnd) break;
            // The high bits count the flags: after eight shifts bit 8 is clear and the next flag
            // byte is read.
            flags = *in++ | 0xFF00u;
        }
        if (flags & 1)
        {
            if (in == inEnd) break;
            put(*in++);
        }
        else
        {
            if (inEnd - in < 2) break;
            const int lo = *in++;
            const int hi = *in++;
            const int position = lo | ((hi & 0xF0) << 4);
            const int length = (hi & 0x0F) + kThreshold + 1;
            // Byte by byte, because a match may overlap its own output: a position just before r
            // with length 5 repeats the last byte five times.
            for (int k = 0; k < length; k++)
                put(ring[(position + k) & (kRing - 1)]);
        }
    }
    return written;
}
