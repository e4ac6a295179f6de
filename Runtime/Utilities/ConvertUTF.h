// The one converter between UTF-8 and UTF-16 code units, strict or lenient.
// Characters above U+FFFF travel as surrogate pairs both ways.
#pragma once

#include <cstddef>
#include <cstdint>

enum ConversionResult
{
    kConversionOK = 0,
    kSourceExhausted = 1, // a sequence runs past the end of the source
    kTargetExhausted = 2, // the next character does not fit the target
    kSourceIllegal = 3
};

// One UTF-8 sequence of `length` bytes (1..4): legal lead and continuation
// bytes, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsLegalUTF8Sequence(const uint8_t* bytes, int length);

// Decodes sequence by sequence, advancing both cursors. On kSourceExhausted
// the source cursor rests on the first byte of the cut sequence; on
// kSourceIllegal on the first byte of the bad one. Lenient mode writes
// U+FFFD for a decoded surrogate or a value past U+10FFFF where strict mode
// stops. The target must hold one unit per source byte.
ConversionResult UTF8ToUTF16Units(const uint8_t** source, const uint8_t* sourceEnd, uint16_t** target, bool lenient);

// Encodes unit by unit, joining surrogate pairs. Strict mode stops on a lone
// surrogate (kSourceIllegal, or kSourceExhausted for a high one at the end);
// lenient mode encodes a lone surrogate as it is. On kTargetExhausted the
// source cursor rests on the character that did not fit.
ConversionResult UTF16UnitsToUTF8(const uint16_t** source, const uint16_t* sourceEnd, uint8_t** target, uint8_t* targetEnd, bool lenient);

// Lenient UTF-8 to UTF-16 into a target of at least `byteLength` units; a
// sequence cut by the end of the text becomes U+FFFD. False and a count of 0
// on an illegal sequence.
bool ConvertUTF8ToUTF16Buffer(const char* text, size_t byteLength, uint16_t* target, int* unitCount);
// Lenient UTF-16 to UTF-8 into a target of at least 4 bytes per unit.
bool ConvertUTF16ToUTF8Buffer(const uint16_t* units, size_t unitCount, char* target, size_t* byteCount);

// Strict UTF-8 to UTF-16 into a target of at least `byteCount` units: false
// and a count of 0 on an illegal or cut sequence.
bool ConvertUTF8toUTF16(const char* utf8, size_t byteCount, uint16_t* destination, int* count);
