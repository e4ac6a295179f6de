/*
 * Compares, parses, formats, splits and joins text for the engine, taking mostly plain C strings
 * and handing results back as core::string. The printf-style functions that return a string share
 * one helper, which formats on the stack and copies the text out under a memory label. Case-blind
 * comparisons fold through ToLower, so bytes outside A to Z compare as they are. Nothing is
 * remembered between calls.
 */
#include "Runtime/Core/StringUtility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const size_t kFormatBufferSize = 10240;
const size_t kNumberBufferSize = 255;

core::string VFormatStringLabel(MemLabel label, const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    // A negative count reports a formatting failure; it becomes an empty string, and the buffer's
    // contents are not read.
    if (n < 0)
        n = 0;
    // vsnprintf returns the length the whole text would have had, not what was stored. A
    // 20,000-character result therefore has to be cut to 10,239 here, or the copy below would read
    // past the buffer.
    size_t length = static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1;
    return core::string(buffer, length, label);
}

template<class T>
core::string NumberToString(const char* format, T value)
{
    // The format must match T exactly: the value goes through a variadic call, which converts
    // nothing to fit.
    char buffer[kNumberBufferSize];
    int n = snprintf(buffer, sizeof(buffer), format, value);
    return core::string(buffer, static_cast<size_t>(n), kMemString);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Anything else is the caller's fault; it gives a meaningless digit.
    return (c - 'A' + 10) & 0xF;
}
}

bool BeginsWith(const char* text, const char* prefix)
{
    // A text shorter than the prefix needs no length check: its terminator differs from the
    // prefix's next character and ends the loop. An empty prefix matches any text.
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (ToLower(*text) != ToLower(*prefix))
            return false;
    return true;
}

bool PathBeginsWithIgnoringCase(const char* path, const char* prefix)
{
    size_t length = std::strlen(prefix);
    if (length == 0)
        return true;
    // Besides rejecting short paths, this guarantees that path[length] below is at worst the
    // terminator.
    if (std::strlen(path) < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (ToLower(path[i]) != ToLower(prefix[i]))
            return false;
    // A prefix that ends in a slash has already matched up to a boundary, so "Assets/" begins
    // "Assets/x" although the next character is 'x'.
    return path[length] == 0 || path[length] == '/' || prefix[length - 1] == '/';
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // The length test must come first: the lengths are unsigned, and the pointer arithmetic would
    // otherwise start before the text.
    return textLength >= suffixLength && strncmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    return textLength >= suffixLength && StrNICmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        char ca = ToLower(a[i]);
        char cb = ToLower(b[i]);
        // Equal characters that are both zero end the comparison with 0, so n may exceed the
        // lengths. The order is that of the lowercase forms: '_' (95) sorts before 'A', which
        // counts as 'a' (97).
        if (ca != cb || ca == 0)
            return static_cast<unsigned char>(ca) - static_cast<unsigned char>(cb);
    }
    return 0;
}

int StrICmp(const char* a, const char* b)
{
    // The largest size_t stands for no limit; the terminator check in StrNICmp ends the loop.
    return StrNICmp(a, b, static_cast<size_t>(-1));
}

int StrCmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // Unsigned bytes make characters above 127 sort after ASCII whether or not plain char is
        // signed.
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

long StringToInt(const char* text)
{
    // Leading white space is skipped and reading stops at the first character that is no digit, so
    // "12px" gives 12 and "px" gives 0.
    return atol(text);
}

uint64_t StringToUInt64(const char* text)
{
    return strtoull(text, nullptr, 10);
}

float StringToFloat(const char* text, int* charactersRead)
{
    // Reads an optional sign, digits, and a point with more digits. There is no exponent and no
    // skipping of white space: "1.5e3" gives 1.5 with 3 characters read, and " 1" gives 0 with
    // none. The point is '.' in every locale.
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10.0 + (*p - '0');
    if (*p == '.')
    {
        ++p;
        double scale = 0.1;
        // Each decimal weighs a tenth of the one before: "-2.25" builds 2, then 2.2, then 2.25,
        // and the sign is applied at the end.
        for (; *p >= '0' && *p <= '9'; ++p, scale *= 0.1)
            value += (*p - '0') * scale;
    }
    if (charactersRead)
        *charactersRead = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}

core::string IntToString(int value) { return NumberToString("%i", value); }
core::string UIntToString(unsigned value) { return NumberToString("%u", value); }
core::string Int64ToString(long long value) { return NumberToString("%lli", value); }
core::string UInt64ToString(unsigned long long value) { return NumberToString("%llu", value); }
core::string DoubleToString(double value) { return NumberToString("%f", value); }

core::string VFormatString(const char* format, va_list args)
{
    return VFormatStringLabel(kMemString, format, args);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormatStringLabel(kMemString, format, args);
    va_end(args);
    return result;
}

core::string FormatStringTemp(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormatStringLabel(kMemTempAlloc, format, args);
    va_end(args);
    return result;
}

int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    // Returns the full length the text needed, so a result of size or more means that the buffer
    // holds a cut text.
    return vsnprintf(buffer, size, format, args);
}

int FormatBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

core::string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return core::string("Unknown");
    // Each unit takes over at half of the next one: 511 prints as "511 B", 512 as "0.5 KB".
    if (bytes <= 511)
        return FormatStringTemp("%lld B", static_cast<long long>(bytes));
    if (bytes <= 524287)
        return FormatStringTemp("%01.1f KB", bytes / 1024.0);
    // The integer division drops the partial kilobyte first; 1,572,864 bytes become 1536, then
    // "1.5 MB".
    if (bytes <= 536870911)
        return FormatStringTemp("%01.1f MB", (bytes / 1024) / 1024.0);
    return FormatStringTemp("%01.2f GB", (bytes / 1048576) / 1024.0);
}

void HexStringToBytes(const char* text, size_t byteCount, void* output)
{
    unsigned char* out = static_cast<unsigned char*>(output);
    // The first digit of a pair is the high half: "1f" becomes 1 * 16 + 15 = 31. The text must
    // hold 2 * byteCount characters.
    for (size_t i = 0; i < byteCount; ++i)
        out[i] = static_cast<unsigned char>((HexDigit(text[2 * i]) << 4) | HexDigit(text[2 * i + 1]));
}

void BytesToHexString(const void* data, size_t byteCount, char* output)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < byteCount; ++i)
    {
        output[2 * i] = kDigits[in[i] >> 4];
        output[2 * i + 1] = kDigits[in[i] & 0xF];
    }
}

core::string TrimString(const core::string& text, const char* characters)
{
    size_t first = text.find_first_not_of(characters, 0);
    size_t last = text.find_last_not_of(characters, core::string::npos);
    // Empty text, or text made only of the trimmed characters, has no first character to keep.
    if (first == core::string::npos || last == core::string::npos)
        return core::string();
    return text.substr(first, last - first + 1);
}

void SplitString(const core::string& text, char separator, dynamic_array<core::string>& output, int maximumParts)
{
    size_t start = 0;
    // Parts are appended; what the output already holds stays. A limit of 1 skips the search and
    // yields the whole text. A limit of 0 or less counts down away from 1, so it never stops the
    // loop.
    if (maximumParts != 1)
    {
        for (;;)
        {
            size_t at = text.find(&separator, start, 1);
            if (at == core::string::npos)
                break;
            // Empty parts are dropped without counting towards the limit: "a,,b" gives "a" and
            // "b".
            if (at == start)
            {
                start = at + 1;
                continue;
            }
            output.push_back(text.substr(start, at - start));
            --maximumParts;
            start = at + 1;
            if (maximumParts == 1)
                break;
        }
    }
    // The remainder is taken as it stands, further separators included: "a,b,c" with a limit of 2
    // gives "a" and "b,c". A trailing separator adds no empty part.
    if (start < text.size())
        output.push_back(text.substr(start));
}

core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    core::string result(a);
    // The separator goes in only between two non-empty texts, so joining "" and "b" gives plain
    // "b".
    if (!a.empty() && !b.empty())
        result.append(separator);
    result.append(b);
    return result;
}

core::string ConcatCStrings(const char* a, const char* b)
{
    size_t na = strlen(a);
    size_t nb = strlen(b);
    core::string result;
    result.reserve(na + nb);
    result.assign(a, na);
    result.append(b, nb);
    return result;
}

core::string ConcatStringCString(const core::string& a, const char* b)
{
    size_t nb = strlen(b);
    core::string result;
    result.reserve(a.size() + nb);
    result = a;
    result.append(b, nb);
    return result;
}

bool IsURLWithScheme(const core::string& text)
{
    const char* p = text.c_str();
    const char* letters = p;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        ++p;
    return p != letters && strncmp(p, "://", 3) == 0;
}

FileTimeStamp FileTimeStamp::FromSeconds(int64_t seconds)
{
    FileTimeStamp t;
    // The seconds are split over 48 bits: 4294967297 gives high 1 and low 1. Going through
    // unsigned keeps the bit pattern of negative values, and bits above the 48th are dropped.
    uint64_t s = static_cast<uint64_t>(seconds);
    t.highSeconds = static_cast<uint16_t>(s >> 32);
    t.lowSeconds = static_cast<uint32_t>(s);
    return t;
}
