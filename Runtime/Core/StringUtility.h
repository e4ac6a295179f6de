#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/String.h"
#include "Runtime/Core/DynamicArray.h"

// Text helpers. All case folding is ASCII only.

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
// Case-blind; the match must end at a path component boundary ("Assets" begins
// "Assets/x" and "Assets", not "Assetsx").
bool PathBeginsWithIgnoringCase(const char* path, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

inline char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t n);
int StrCmp(const char* a, const char* b);

long StringToInt(const char* text);
uint64_t StringToUInt64(const char* text);
// `charactersRead` (may be null) receives how many characters made the number.
float StringToFloat(const char* text, int* charactersRead = nullptr);

core::string IntToString(int value);
core::string UIntToString(unsigned value);
core::string Int64ToString(long long value);
core::string UInt64ToString(unsigned long long value);
core::string DoubleToString(double value);

// printf-style formatting into engine strings; texts longer than 10,239
// characters are cut.
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormatString(const char* format, va_list args);
core::string FormatStringTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));
int FormatBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args);

core::string FormatBytes(int64_t bytes);

// No validation: callers pass hex digits.
void HexStringToBytes(const char* text, size_t byteCount, void* output);
// Writes 2 * byteCount lowercase digits; no terminator.
void BytesToHexString(const void* data, size_t byteCount, char* output);

core::string TrimString(const core::string& text, const char* characters = " \t\r\n");
// maximumParts <= 0: no limit.
void SplitString(const core::string& text, char separator, dynamic_array<core::string>& output, int maximumParts = 0);
core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b);
core::string ConcatCStrings(const char* a, const char* b);
core::string ConcatStringCString(const core::string& a, const char* b);
bool IsURLWithScheme(const core::string& text);

struct FileTimeStamp
{
    uint16_t highSeconds = 0;
    uint16_t fraction = 0;
    uint32_t lowSeconds = 0;

    static FileTimeStamp FromSeconds(int64_t seconds);
};
