#pragma once
// Published instruction times by addressing kind, shared by the decode rules
// that fill the cycle table and the handlers that charge a time fixed by their
// own form, so that the two cannot differ.
#include "sarnix/cpu/m68k/m68kInternal.h"

namespace m68k
{

// The size field (0 byte, 1 word, 2 long) of a size in bytes.
constexpr int sizeField(int bytes)
{
    return bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
}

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

// TST: PC-relative operands are no instruction.
constexpr int tstTime(int k, bool isLong)
{
    return isDataAlterable(k) ? 4 + eaTime(k, isLong) : 0;
}

// MOVEA <ea>,An.
constexpr int moveaTime(int k, bool isLong)
{
    return k == kNone ? 0 : 4 + eaTime(k, isLong);
}

// ADDA and SUBA: long register and immediate sources cost 2 more.
constexpr int addressArithmeticTime(int k, bool isLong)
{
    if (k == kNone) return 0;
    if (!isLong) return 8 + eaTime(k, false);
    return 6 + eaTime(k, true) + ((k == kDn || k == kAn || k == kImm) ? 2 : 0);
}

constexpr int cmpaTime(int k, bool isLong)
{
    return k == kNone ? 0 : 6 + eaTime(k, isLong);
}

// NEGX, CLR, NEG, NOT and EOR by size field (2 = long).
constexpr int singleOperandTime(int k, int size)
{
    return rmwTime(k, size, 4, 6);
}
constexpr int eorTime(int k, int size)
{
    return rmwTime(k, size, 4, 8);
}

// Cycles of the control-address instructions by kind: (An), d16(An), d8(An,Xn),
// abs.W, abs.L, d16(PC), d8(PC,Xn); 0 for any other kind.
struct ControlTimes
{
    int times[7];
};

constexpr int controlTime(int k, const ControlTimes& t)
{
    if (k == kInd) return t.times[0];
    if (k >= kDisp && k <= kPcIndex) return t.times[k - kDisp + 1];
    return 0;
}

inline constexpr ControlTimes kLeaTimes{{4, 8, 12, 8, 12, 8, 12}};
inline constexpr ControlTimes kPeaTimes{{12, 16, 20, 16, 20, 16, 20}};
inline constexpr ControlTimes kJsrTimes{{16, 18, 22, 18, 20, 18, 22}};
inline constexpr ControlTimes kJmpTimes{{8, 10, 14, 10, 12, 10, 14}};

// MOVEM before its registers' time: (An)+ to the registers, -(An) from them;
// PC-relative kinds are no instruction from the registers.
constexpr int movemTime(int k, bool toRegisters)
{
    if (toRegisters) return k == kPostInc ? 12 : controlTime(k, {{12, 16, 18, 16, 20, 16, 18}});
    if (k == kPreDec) return 8;
    return controlTime(k, {{8, 12, 14, 12, 16, 0, 0}});
}

// A handler of a fixed kind charges the time its form fixes, time() (a
// constant here); one that decodes its kind at run time the table's.
template <int K, class Time> [[gnu::always_inline]] inline void chargeKind(M68kCpu* c, Time time)
{
    if constexpr (K == kAnyKind)
        chargeTable(c);
    else
    {
        constexpr int fixed = time();
        charge(c, fixed);
    }
}

} // namespace m68k
