/*
 * Converts text between UTF-8 and UTF-16 with one core loop for each direction. Each loop moves
 * the caller's source and target pointers forward and, on a problem, stops with the source at the
 * start of the character it could not convert. The buffer functions at the end wrap these loops
 * and turn the result into a success flag and an output length. They write no terminator, so
 * callers must use the returned length.
 */
#include "Runtime/Utilities/ConvertUTF.h"

namespace
{
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kHighSurrogateStart = 0xD800, kHighSurrogateEnd = 0xDBFF;
constexpr uint32_t kLowSurrogateStart = 0xDC00, kLowSurrogateEnd = 0xDFFF;

// Continuation bytes after a lead byte; 4 and 5 mark forms that are never legal.
int TrailingBytes(uint8_t lead)
{
    // Stray continuation bytes, 0x80 to 0xBF, also land here; IsLegalUTF8Sequence then refuses
    // them as one-byte sequences.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    return lead < 0xFC ? 4 : 5;
}

bool IsSurrogate(uint32_t c)
{
    return c >= kHighSurrogateStart && c <= kLowSurrogateEnd;
}
} // namespace

// Accepts exactly one complete character. The caller must guarantee that length bytes are
// readable; a length outside 1 to 4 is refused before any byte is read.
bool IsLegalUTF8Sequence(const uint8_t* bytes, int length)
{
    if (length < 1 || length > 4)
        return false;
    for (int i = 1; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    const uint8_t lead = bytes[0];
    if (length == 1)
        return lead < 0x80;
    if (length > 1)
    {
        const uint8_t second = bytes[1];
        // These leads restrict the second byte further. After 0xE0 and 0xF0 low values would be
        // overlong: E0 9F BF decodes to 0x7FF, which fits in two bytes. After 0xED high values
        // would give surrogates, and after 0xF4 they would pass 0x10FFFF.
        switch (lead)
        {
        case 0xE0:
            if (second < 0xA0)
                return false;
            break;
        case 0xED:
            if (second >= 0xA0)
                return false;
            break;
        case 0xF0:
            if (second < 0x90)
                return false;
            break;
        case 0xF4:
            if (second >= 0x90)
                return false;
            break;
        default:
            break;
        }
    }
    // Leads 0xC0 and 0xC1 could only encode values below 0x80, so two-byte forms start at 0xC2.
    // The length must also be the one the lead announces.
    return lead >= 0xC2 && lead <= 0xF4 && TrailingBytes(lead) == length - 1;
}

// Takes no target limit, so the caller must provide the room. One unit per source byte is enough:
// sequences of one to three bytes give one unit, and four bytes give two.
ConversionResult UTF8ToUTF16Units(const uint8_t** source, const uint8_t* sourceEnd, uint16_t** target, bool lenient)
{
    const uint8_t* s = *source;
    uint16_t* t = *target;
    ConversionResult result = kConversionOK;
    while (s < sourceEnd)
    {
        const int extra = TrailingBytes(*s);
        // Must come before the legality check, which reads all extra + 1 bytes. With E2 82 at the
        // end of the input, extra is 2 and two bytes remain, so the loop stops without reading
        // past the end.
        if (extra >= sourceEnd - s)
        {
            result = kSourceExhausted;
            break;
        }
        // Refuses lengths 5 and 6 too, which keeps the index into kLeadMask at 3 or below.
        if (!IsLegalUTF8Sequence(s, extra + 1))
        {
            result = kSourceIllegal;
            break;
        }
        static constexpr uint8_t kLeadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};
        uint32_t c = s[0] & kLeadMask[extra];
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        for (int i = 1; i <= extra; ++i)
            c = (c << 6) | (s[i] & 0x3F);
        if (IsSurrogate(c) || c > kMaxCodePoint)
        {
            if (!lenient)
            {
                result = kSourceIllegal;
                break;
            }
            c = kReplacement;
        }
        if (c > 0xFFFF)
        {
            // Splits the 20 bits left after the subtraction into two halves: 0x1F600 becomes
            // 0xF600, which gives 0xD83D and 0xDE00.
            c -= 0x10000;
            *t++ = uint16_t(kHighSurrogateStart + (c >> 10));
            *t++ = uint16_t(kLowSurrogateStart + (c & 0x3FF));
        }
        else
            *t++ = uint16_t(c);
        s += extra + 1;
    }
    *source = s;
    *target = t;
    return result;
}

ConversionResult UTF16UnitsToUTF8(const uint16_t** source, const uint16_t* sourceEnd, uint8_t** target, uint8_t* targetEnd, bool lenient)
{
    const uint16_t* s = *source;
    uint8_t* t = *target;
    ConversionResult result = kConversionOK;
    while (s < sourceEnd)
    {
        // Remembered so that a failure can step back, leaving the caller's source pointer at the
        // unconverted character.
        const uint16_t* start = s;
        uint32_t c = *s++;
        if (c >= kHighSurrogateStart && c <= kHighSurrogateEnd)
        {
            // In lenient mode an unpaired surrogate drops through and is encoded like any other
            // three-byte value; D800 becomes ED A0 80.
            if (s < sourceEnd && *s >= kLowSurrogateStart && *s <= kLowSurrogateEnd)
                c = 0x10000 + ((c - kHighSurrogateStart) << 10) + (*s++ - kLowSurrogateStart);
            else if (!lenient)
            {
                s = start;
                // A high surrogate in the last position may still get its partner from more input,
                // so it reports exhaustion; with another unit after it, the input is illegal.
                result = s + 1 < sourceEnd ? kSourceIllegal : kSourceExhausted;
                break;
            }
        }
        else if (!lenient && c >= kLowSurrogateStart && c <= kLowSurrogateEnd)
        {
            s = start;
            result = kSourceIllegal;
            break;
        }
        const int bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Checked before anything is written, so the target never ends in part of a character.
        if (targetEnd - t < bytes)
        {
            s = start;
            result = kTargetExhausted;
            break;
        }
        static constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
        // Fills from the back, taking six bits at a time, until the rest fits the lead byte. For
        // 0xE9, t[1] becomes 0xA9, c drops to 3 and the lead is 0xC0 | 3 = 0xC3.
        for (int i = bytes - 1; i > 0; --i)
        {
            t[i] = uint8_t(0x80 | (c & 0x3F));
            c >>= 6;
        }
        t[0] = uint8_t(c | kFirstByteMark[bytes]);
        t += bytes;
    }
    *source = s;
    *target = t;
    return result;
}

bool ConvertUTF8ToUTF16Buffer(const char* text, size_t byteLength, uint16_t* target, int* unitCount)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = s + byteLength;
    uint16_t* t = target;
    const ConversionResult result = UTF8ToUTF16Units(&s, end, &t, true);
    // Only the count is cleared; units converted before the illegal byte remain in the target.
    if (result == kSourceIllegal)
    {
        *unitCount = 0;
        return false;
    }
    // A text cut inside its last character keeps a mark where it was.
    if (result == kSourceExhausted)
        *t++ = uint16_t(kReplacement);
    *unitCount = int(t - target);
    return true;
}

bool ConvertUTF16ToUTF8Buffer(const uint16_t* units, size_t unitCount, char* target, size_t* byteCount)
{
    const uint16_t* s = units;
    uint8_t* t = reinterpret_cast<uint8_t*>(target);
    // The limit is worked out here, not passed in, so the caller must supply a large enough
    // buffer. A single unit takes at most three bytes and a pair takes four, so the limit itself
    // is never hit.
    const ConversionResult result = UTF16UnitsToUTF8(&s, units + unitCount, &t, t + 4 * unitCount, true);
    if (result == kSourceIllegal)
    {
        *byteCount = 0;
        return false;
    }
    *byteCount = size_t(t - reinterpret_cast<uint8_t*>(target));
    return true;
}

bool ConvertUTF8toUTF16(const char* utf8, size_t byteCount, uint16_t* destination, int* count)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(utf8);
    uint16_t* t = destination;
    // Any result but success fails here, including text cut inside its last character, which
    // ConvertUTF8ToUTF16Buffer accepts.
    if (UTF8ToUTF16Units(&s, s + byteCount, &t, false) != kConversionOK)
    {
        *count = 0;
        return false;
    }
    *count = int(t - destination);
    return true;
}
