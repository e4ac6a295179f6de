#pragma once
// Published instruction times by addressing kind, shared by the decode rules
// that fill the cycle table and the handlers that charge a time fixed by their
// own form, so that the two cannot differ.
#include "sarnix/cpu/m68k/m68kInternal.h"

namespace m68k
{

// Effective-address calculation time by kind, byte/word and long.
inline constexpr uint8_t kEaTimeWord[13] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4, 0};
inline constexpr uint8_t kEaTimeLong[13] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8, 0};

constexpr int eaTime(int kind, bool isLong)
{
    return isLong ? kEaTimeLong[kind] : kEaTimeWord[kind];
}

constexpr bool isMemoryAlterable(int k)
{
    return k >= kInd && k <= kAbsL;
}
constexpr bool isDataAlterable(int k)
{
    return k == kDn || isMemoryAlterable(k);
}
constexpr bool isData(int k)
{
    return k != kAn && k != kNone;
}

// Read-modify-write of a memory-alterable operand (ADD Dn,<ea>, NEG, ADDQ, ...)
// by size field (2 = long): data register time for Dn, base + EA otherwise, 0
// for words with no instruction.
constexpr int rmwTime(int k, int size, int dnWordTime, int dnLongTime)
{
    const bool isLong = size == 2;
    if (k == kDn) return isLong ? dnLongTime : dnWordTime;
    if (isMemoryAlterable(k)) return (isLong ? 12 : 8) + eaTime(k, isLong);
    return 0;
}

// <ea>,Dn of ADD, SUB, AND, OR: long register and immediate sources cost 2 more.
constexpr int toRegisterTime(int k, bool isLong, bool anAllowed)
{
    if (k == kNone || (k == kAn && !anAllowed)) return 0;
    if (!isLong) return 4 + eaTime(k, false);
    return 6 + eaTime(k, true) + ((k == kDn || k == kAn || k == kImm) ? 2 : 0);
}

// CMP <ea>,Dn by size in bytes: a byte from An is no instruction.
constexpr int cmpTime(int k, int bytes)
{
    if (k == kNone || (bytes == 1 && k == kAn)) return 0;
    return (bytes == 4 ? 6 : 4) + eaTime(k, bytes == 4);
}

// ORI, ANDI, SUBI, ADDI, EORI #,Dn: a long ANDI is 2 faster.
constexpr int immediateToDnTime(bool isLong, bool isAnd)
{
    return isLong ? (isAnd ? 14 : 16) : 8;
}

// CMPI #,<ea>.
constexpr int cmpiTime(int k, bool isLong)
{
    if (!isDataAlterable(k)) return 0;
    return k == kDn ? (isLong ? 14 : 8) : (isLong ? 12 : 8) + eaTime(k, isLong);
}

// TST.B and TST.W: PC-relative operands are no instruction.
constexpr int tstTime(int k)
{
    return isDataAlterable(k) ? 4 + eaTime(k, false) : 0;
}

// A handler of a fixed kind charges the time its form fixes (a constant here),
// one that decodes its kind at run time the table's.
template <int K> [[gnu::always_inline]] inline void chargeKind(M68kCpu* c, int fixedTime)
{
    if constexpr (K == kAnyKind)
        chargeTable(c);
    else
        charge(c, fixedTime);
}

} // namespace m68k
