/*
 * Converts between 32-bit floats and 16-bit halves through lookup tables. A static object fills
 * the exact tables at start-up, while FloatToHalfTruncate needs InitHalfTruncateTables to have
 * been called. FloatToHalf takes a table path for most normal halves and works out the remaining
 * cases by hand.
 */
#include "Runtime/Math/Half.h"

uint32_t HalfToFloatTable[65536];
uint16_t HalfExponentTable[512];
uint16_t HalfBaseTable[256];
uint8_t HalfShiftTable[256];

void InitHalfTables()
{
    for (uint32_t h = 0; h < 65536; ++h)
    {
        uint32_t s = (h & 0x8000u) << 16, e = (h >> 10) & 0x1F, m = h & 0x3FF;
        uint32_t bits;
        if (e == 31)
            bits = s | 0x7F800000u | (m << 13);
        else if (e != 0)
            bits = s | ((e + 112) << 23) | (m << 13);
        else if (m == 0)
            bits = s;
        else
        {
            // Normalise the subnormal: one exponent step per shift.
            int32_t exponent = 1;
            // For h = 1 ten shifts bring the leading one to bit 10, leaving exponent at -9; the
            // stored 103 means 2^-24.
            while ((m & 0x400) == 0)
            {
                m <<= 1;
                --exponent;
            }
            m &= 0x3FF;
            bits = s | (uint32_t(exponent + 112) << 23) | (m << 13);
        }
        HalfToFloatTable[h] = bits;
    }
    for (int i = 0; i < 512; ++i)
    {
        int e = i & 0xFF;
        uint16_t entry = 0;
        // Covers half exponents 1 to 29, where a rounding carry still ends in a finite half. A
        // zero entry sends FloatToHalf to its slower path.
        if (e >= 113 && e <= 141)
            entry = uint16_t(((e - 112) << 10) | ((i & 0x100) ? 0x8000 : 0));
        HalfExponentTable[i] = entry;
    }
}

void InitHalfTruncateTables()
{
    for (int e = 0; e < 256; ++e)
    {
        int i = e - 127;
        uint16_t base;
        uint8_t shift;
        if (i < -24)
        {
            base = 0;
            shift = 24;
        }
        else if (i <= -15)
        {
            // Subnormal halves: the base holds the shifted implicit one, so 2^-24 gives base 1 and
            // shift 23.
            base = uint16_t(0x400 >> (-i - 14));
            shift = uint8_t(-i - 1);
        }
        else if (i <= 15)
        {
            base = uint16_t((i + 15) << 10);
            shift = 13;
        }
        else if (i <= 127)
        {
            base = 0x7C00;
            shift = 24;
        }
        else
        {
            base = 0x7C00;
            shift = 13;
        }
        HalfBaseTable[e] = base;
        HalfShiftTable[e] = shift;
    }
}

namespace
{
    // The unit's own start-up: the exact tables are needed by code that runs
    // before the engine's registry.
    struct TablesInitializer
    {
        TablesInitializer() { InitHalfTables(); }
    } s_TablesInitializer;

    uint16_t RaiseOverflow(uint32_t sign)
    {
        // volatile forces the squaring to happen at run time, which sets the flag.
        volatile float f = 1e10f;
        for (int i = 0; i < 10; ++i)
            f = f * f;
        return uint16_t(sign | 0x7C00);
    }
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7FFFFFFFu) == 0)
        return 0;
    uint32_t m = bits & 0x7FFFFF;
    uint16_t e = HalfExponentTable[bits >> 23];
    // Adding lets a mantissa carry move into the exponent: just below 2, 0x3C00 + 0x400 gives
    // 0x4000.
    if (e != 0)
        return uint16_t(e + ((m + 0x1000) >> 13));

    uint32_t s = (bits >> 16) & 0x8000;
    int32_t E = int32_t((bits >> 23) & 0xFF);
    int32_t x = E - 112;
    if (x <= 0)
    {
        if (x < -10)
            return 0;
        // Restores the implicit one before shifting. 2^-25 leaves exactly 0x1000, a tie that
        // rounds up to the smallest subnormal.
        uint32_t q = (m | 0x800000) >> (113 - E);
        if (q & 0x1000)
            q += 0x2000;
        return uint16_t(s | (q >> 13));
    }
    if (E == 255)
    {
        if (m == 0)
            return uint16_t(s | 0x7C00);
        // A NaN stays a NaN even when its upper payload bits are zero.
        uint32_t payload = m >> 13;
        return uint16_t(s | 0x7C00 | (payload ? payload : 0x200));
    }
    if (m & 0x1000)
    {
        // At 65520 the carry raises x to 31, hence infinity; 65504 stays finite.
        m += 0x2000;
        if (m & 0x800000)
        {
            m = 0;
            ++x;
        }
    }
    if (x >= 31)
        return RaiseOverflow(s);
    return uint16_t(s | (uint32_t(x) << 10) | (m >> 13));
}

uint16_t FloatToHalfTruncate(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t E = (bits >> 23) & 0xFF;
    return uint16_t(((bits >> 16) & 0x8000) | HalfBaseTable[E] | ((bits & 0x7FFFFF) >> HalfShiftTable[E]));
}
